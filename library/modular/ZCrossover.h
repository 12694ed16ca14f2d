#pragma once
// ZCrossover: the host's crossover building block (registry type "Crossover"): one input port, one output port per
// band. Nine modes split the input: four filter crossovers by frequency ("Analog", "Analog LP", "Linear-phase",
// "Hybrid"), a level-controlled router ("Level"), left/right and mid/side weights ("Panorama", "Mid/Side") and two
// spectral splits ("Spectrum", "Tonal/Transient"). Every band has a mute flag and a gain. The band count is the
// output count the host's slot gives it, at most the host's pin count; the band parameters follow the pin count.
//
// Threads: construction, DefineParameters, Store and ResetState run on the control thread (under the processing
// lock). UpdateProcessing and ProcessBasicPlugin run on the audio thread and allocate nothing: a change that needs
// no allocation is applied in place; the finite impulse response and spectral modes are built on the shared
// worker pool (or at once when offline, under the set-up) and handed over whole at a block boundary.

#include "library/core/containers/ZArray.h"
#include "library/dsp/crossover/ZCrossoverEngine.h"
#include "library/params/parameters/ZStandardParameters.h"
#include "library/plugin/ZAudioPlugin.h"
#include "library/plugin/multiband/ZAudioPluginMB.h"
#include "library/plugin/multiband/ZBandLimitParameter.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ZCrossover : public ZAudioPlugin
{
public:
    static constexpr int32_t kModeItemCount = 13;
    static constexpr int32_t kSlopeItemCount = 8;
    static constexpr int32_t kDefaultPins = 6;
    // Stack work arrays of the level ramp hold this many samples; longer blocks are worked in chunks.
    static constexpr int32_t kChunk = 1024;

    ZCrossover();
    ~ZCrossover() override;

    void DefineParameters() override;
    // Rebuilds the split; reports a latency change once.
    void UpdateProcessing() override;
    // Filter states cleared, stereo ramps forgotten, spectral history restarted; the band count taken over.
    void ResetState() override;
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override;
    // Asleep nothing sounds to glide: the level ramp starts where its value stands.
    void TakeRampOrigins() override;
    int32_t GetLatency() const override { return latency_.load(std::memory_order_acquire); }
    int32_t GetTailLength() const override;
    // The base's Store, then the mute flags ("Mute" + band index, 1 when set). A flag given as a child element
    // without its "value" throws before anything is loaded.
    void Store(ZStoreContext& context) override;

    // The mode index limited to 8 ("Reserved" items act as "Tonal/Transient").
    int32_t GetRequestedMode() const;
    int32_t GetModeInUse() const { return modeInUse_.load(std::memory_order_acquire); }
    int32_t GetBandCount() const { return bandCount_; }
    int32_t GetPinCount() const { return pins_; }
    bool IsMuted(int32_t band) const { return band >= 0 && band < mutes_.GetCount() && mutes_[band] != 0; }
    void SetMuted(int32_t band, bool on);
    // Whether a background build is queued or running or waiting to be taken.
    bool IsBuildPending() const;
    // Waits for a background build and takes it (tests, control thread).
    void FinishPendingBuild();

    ZListParameter mode;
    ZListParameter slope;
    ZGainParameter levelValue;
    ZPercentParameter levelSlope;
    ZTimeParameter transientRelease;
    ZTimeParameter transientResolution;
    ZPercentParameter smoothing;
    ZPercentParameter spectralResolution;
    ZDecibelParameter tone;
    ZOwnedPtrArray<ZBandLimitParameter> bandLimits;
    ZOwnedPtrArray<ZDecibelParameter> bandGains;
    // Display forms of the band limits in the modes that are no frequency split; never stored.
    ZGainParameter levelDisplay;
    ZPercentParameter percentDisplay;
    ZPanParameter panoramaDisplay;

private:
    // The engine's kind for a mode (the engine numbers its spectral kinds after a "Parallel" kind).
    static int32_t EngineKind(int32_t mode, int32_t slope);
    ZCrossoverRequest MakeRequest(int32_t mode, bool reset) const;
    // The engine now in use becomes visible: mode, latency, band-limit displays.
    void Publish(int32_t mode);
    void TakeReadyBuild();
    void CancelBuild();
    void ApplyBandGain(int32_t band, float* const* outputs, int32_t stride, int32_t n);

    std::unique_ptr<ZCrossoverEngine> engine_;
    ZCrossoverBuildTask buildTask_;
    std::atomic<int32_t> generation_{0};
    int32_t buildMode_ = 0;
    bool buildWaiting_ = false;
    ZCrossoverRequest waitingRequest_;
    int32_t waitingMode_ = 0;
    ZArray<uint8_t, 8> mutes_;
    int32_t pins_ = kDefaultPins;
    int32_t bandCount_ = -1;
    std::atomic<int32_t> modeInUse_{0};
    std::atomic<int32_t> latency_{0};
    int32_t reportedLatency_ = -1;
};
