#pragma once
// ZDynamicsPlugin: the look-ahead peak limiter module (plug-in name "ZLimiter"; registry types "Limiter", lean,
// and "LimiterEx"; the dynamics module is ZDynamics). The shared dynamics processor detects the level and
// applies the gain of a three-point soft-knee transfer curve; the module adds the look-ahead delay of the
// audio, a saturation stage and the output ceiling. As a band of the
// multiband limiter (band mode) it limits against a relative threshold set by its owner, has an output gain
// instead of input gain, ceiling and threshold, and a fixed soft saturation scaled to the band threshold.
//
// Threads: construction, DefineParameters, Store and ResetState on the control thread (ResetState under the
// processing lock). UpdateProcessing and ProcessBasicPlugin run on the audio thread and allocate nothing: the
// look-ahead ring and the hold windows are sized at set-up for the longest setting, and a changed transfer curve
// or detector (whose compilation allocates) is prepared on the shared worker pool in a second processor that
// the audio thread takes over at a block boundary. Before the first block after a set-up, offline, and while the
// pool runs no threads (the live host's reverb modules start them; an instance only created starts none), the
// settings are applied at once.

#include "library/core/threads/ZWorkerPool.h"
#include "library/dsp/dynamics/ZDynamicsProcessor.h"
#include "library/dsp/shaping/ZWaveshaperStage.h"
#include "library/modules/common/ZModulePlugin.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

// The longest-window maximum of the detector's true hold, for any length up to the capacity given at set-up,
// switched without allocating (a monotonic queue of candidates).
class ZLimiterHoldWindow
{
public:
    // Room for windows of up to capacity values. Allocates: set-up only.
    void Reserve(int32_t capacity);
    // Window of max(n, 1) values (at most the capacity); a changed length restarts the window.
    void SetLength(int32_t n);
    void Reset();
    // v[i] becomes the largest |value| of the window after |v[i]| entered it; in may equal out.
    void Process(const float* in, float* out, int32_t count);
    int32_t GetLength() const { return length_; }

private:
    ZArray<float> values_;
    ZArray<int64_t> stamps_;
    int32_t capacity_ = 0;
    int32_t length_ = 1;
    int32_t head_ = 0;
    int32_t size_ = 0;
    int64_t clock_ = 0;
};

class ZDynamicsPlugin;

// Prepares the staged processor of a limiter off the audio thread.
class ZLimiterSetupTask : public ZTask
{
public:
    void Execute(ZWorkerPool& pool, ZWorkerThread& worker) override;

    ZDynamicsProcessor* processor = nullptr;
    ZDynamicsSettings settings;
    int32_t generation = 0;
    std::atomic<bool> ready{false};
};

// The per-instance processing state: detector channels, their pointers, the saturation shaper with one record
// per channel, and the look-ahead ring and hold window of every channel.
class ZLimiterState
{
public:
    static constexpr int32_t kChunk = 1024;

    ZLimiterState() = default;
    ZLimiterState(const ZLimiterState&) = delete;
    ZLimiterState& operator=(const ZLimiterState&) = delete;
    virtual ~ZLimiterState() = default;

    // Channel records for count channels, all reset, with rings of maxDelay samples of look-ahead and hold
    // windows of up to maxHold values. Allocates: set-up only.
    void SetChannelCount(ZDynamicsProcessor& processor, int32_t count, int32_t maxDelay, int32_t maxHold);
    int32_t GetChannelCount() const { return channels.GetCount(); }

    ZDetectorChannelArray channels;
    ZArray<ZDynamicsChannel*, 2> pointers;
    ZWaveshaperStage shaper;
    ZArray<ZWaveshaperState, 2> shaperStates;
    // Look-ahead: one ring per channel of ringLength samples (ringLength >= longest delay + kChunk).
    ZArray<float, 0, ZHeapKind::Aligned32> rings;
    int32_t ringLength = 0;
    int32_t ringPosition = 0;
    int32_t maxDelay = 0;
    ZOwnedPtrArray<ZLimiterHoldWindow> holds;
    // The detector blocks of a chunk: input copies, then their held maxima.
    ZArray<float, 0, ZHeapKind::Aligned32> detector;
};

class ZDynamicsPlugin : public ZModulePlugin
{
public:
    static constexpr int32_t kParameterCount = 17;
    static constexpr int32_t kCurveCount = 8;
    // The detector-shape list of "AttackMode" and "ReleaseMode".
    static const char* const kCurveNames[kCurveCount];

    explicit ZDynamicsPlugin(ZModule& module);
    ~ZDynamicsPlugin() override;

    void DefineParameters() override;
    void UpdateProcessing() override;
    void Store(ZStoreContext& context) override;
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override;
    int32_t GetLatency() const override { return GetProcessor().bypass ? 0 : latency_; }
    // Attack and peak hold at their maxima, look-ahead at its largest.
    int32_t GetLargestLatency() const override { return std::max(GetLatency(), MaxDelay()); }
    // Live, the pool's workers are started: a new curve is prepared on one (else the audio thread prepares it).
    void Setup_Locked() override;
    void ResetState() override;
    // Asleep nothing sounds: the gain and mix ramps start where the values stand when sound comes.
    void TakeRampOrigins() override;
    void ProcessAsleep(int32_t n) override;

    bool IsBandMode() const { return bandMode_; }
    // Written by the owner of a band: a linear factor on the threshold (null: none) and an offset in dB.
    void SetThresholdFactor(const double* factor) { thresholdFactor_ = factor; }
    const double* GetThresholdFactor() const { return thresholdFactor_; }
    double thresholdOffset = 0.0;
    // The linear threshold T of the last transfer curve.
    double GetLinearThreshold() const { return linearThreshold_; }
    ZLimiterState& GetState() { return state_; }

    ZValueParameter threshold;  // band: relative threshold, dB
    // The gains ramp in decibels across each block from the value used last, so that a glide sounds the same
    // whatever the block sizes.
    ZValueParameter outputGain;
    ZValueParameter inputGain;  // alone
    ZValueParameter ceiling;  // alone
    ZGainParameter absoluteThreshold;  // alone
    ZPercentParameter kneeSize;
    ZPanelParameter advanced;
    ZListParameter mode;
    ZTimeParameter attack;
    ZTimeParameter release;
    ZTimeParameter peakHold;
    ZPercentParameter lookAhead;
    ZListParameter character;
    ZPanelParameter saturationPanel;  // alone
    ZPercentParameter saturation;  // alone: the saturation's dry/wet; band: its amount
    ZGainParameter saturationThreshold;  // alone
    ZListParameter saturationMode;  // alone

    // The processor in use (the other one is the staged copy the worker prepares).
    ZDynamicsProcessor& GetProcessor() { return processors_[active_]; }
    const ZDynamicsProcessor& GetProcessor() const { return processors_[active_]; }
    // Applies the current settings now. Control thread, under the processing lock or before processing starts.
    void ApplySettingsNow();
    // Whether a background preparation is queued, running or waiting to be taken.
    bool IsPreparing() const;
    bool trueHold = true;
    // The detector's turns from attack to release take their logarithm in the vector unit
    // (ZDetectorSettings::fastTurns): the envelope moves by 1e-12 relative at most. Off: the exact follower. Read by a
    // set-up.
    bool fastTurns = true;
    int32_t attackMode = 3;
    int32_t releaseMode = 3;

private:
    // The look-ahead of the longest attack and peak hold at the largest ratio, at the running rate.
    int32_t MaxDelay() const;
    int32_t MaxHold() const;
    // The look-ahead delay in samples of these attack and peak-hold times and look-ahead ratio at rate fs,
    // within the lines a set-up at that rate reserves.
    static int32_t DelayFor(double attackTime, double holdTime, double ratio, double fs);
    // The limiter's own keys: the processor, the hold switch, the detector shapes and the custom shapes.
    void StoreOwn(ZStoreContext& context);
    void ProcessChunk(float* const* inputs, float* const* outputs, int32_t n, int32_t offset, double gainStart,
                      double gainStep);
    // What a preparation compiles: the curve and the detector. Changes of anything else (the gains) are applied
    // to the processor in use at once.
    struct PreparedKey
    {
        double threshold = -1.0, knee = 0.0, attack = 0.0, release = 0.0, hold = 0.0, rate = 0.0;
        int32_t character = 0, mode = 0, attackMode = 0, releaseMode = 0;
        bool trueHold = true;
        bool SameAs(const PreparedKey& other) const;
    };
    PreparedKey CurrentKey() const;
    double CurrentThreshold() const;
    // The make-up gain of the processor (it divides by the curve's value at full scale, which is T); the input
    // and output gains ramp in the module's own block.
    void ApplyGains(ZDynamicsProcessor& processor) const;
    // Fills a settings record from the parameters; the latency and hold follow at once.
    void BuildSettings(ZDynamicsSettings& s);
    // Prepares the processor in use from its settings and binds every channel (allocates).
    void PrepareNow();
    // Start of a block: takes a finished preparation, queues a pending one.
    void TakePrepared();
    void CancelPreparation();
    void BindChannels(ZDynamicsProcessor& processor);
    void SaturateAndCeil(float* const* outputs, int32_t n);

    bool bandMode_ = false;
    bool metersEnabled_ = false;
    const double* thresholdFactor_ = nullptr;
    double linearThreshold_ = 0.0;
    int32_t latency_ = 0;
    int32_t holdSamples_ = 0;
    double saturationUsed_ = 0.0;
    double inputGainUsed_ = 0.0;  // dB
    double outputGainUsed_ = 0.0;  // dB
    ZDynamicsProcessor processors_[2];
    int32_t active_ = 0;
    ZDynamicsSettings nowSettings_;
    ZLimiterSetupTask task_;
    std::atomic<int32_t> generation_{0};
    bool preparePending_ = false;
    PreparedKey preparedKey_;
    bool applyAtOnce_ = true;
    ZLimiterState state_;
};

// "Limiter": lean; "LimiterEx": the same class, not lean.
ZAudioPlugin* CreateLimiterModule(ZModule& module);
ZAudioPlugin* CreateLimiterExModule(ZModule& module);
