#pragma once
// Everything one crossover build of a multiband plug-in holds: the resolved kind and latency, the analog
// crossover with its per-slot filter banks, the finite impulse response bands with their per-slot states, the
// level curve, the stereo weights and the split engines. A build is described by a ZCrossoverRequest.
//
// Rebuild with realtime set changes the engine only when that needs no allocation (a redesign of the analog,
// level or stereo kinds, "Parallel" and "Serial", at a band count and slot count the engine is prepared for) and
// otherwise answers false, changing nothing: the owner then builds a new engine off the audio thread and hands it
// over (TakeHistory keeps the filter history across the hand-over when the layout is the same). Without realtime
// a rebuild may allocate: set-up code under the owner's processing lock, or a background build.

#include "library/core/containers/ZArray.h"
#include "library/dsp/crossover/ZAnalogCrossover.h"
#include "library/dsp/crossover/ZLevelSplitCurve.h"
#include "library/dsp/crossover/ZLinearPhaseCrossover.h"
#include "library/dsp/crossover/ZStereoBandWeights.h"
#include "library/dsp/filters/ZFFTFilter.h"
#include "library/dsp/split/ZSplitEngine.h"

#include <cstdint>
#include <memory>

// Crossover type codes, the indexes of the "Crossover type" list (11 to 13 act as 10).
enum class ZCrossoverKind : int32_t
{
    Analog = 0,
    AnalogLP = 1,
    LinearPhase = 2,
    Hybrid = 3,
    Level = 4,
    Panorama = 5,
    MidSide = 6,
    Parallel = 7,
    Spectrum = 8,
    TonalTransient = 9,
    Serial = 10,
};

constexpr int32_t kCrossoverKindCount = 11;

struct ZCrossoverRequest
{
    int32_t type = 0;  // clamped to 0 .. 10
    int32_t slope = 3;
    int32_t bandCount = 1;
    double limits[kMaxCrossoverBands] = {};  // bandCount - 1 values, log10 of the frequency in Hz
    double sampleRate = 48000.0;
    int32_t buses = 1;  // input buses
    int32_t stride = 2;  // channel slots per bus
    int32_t channels = 2;  // processed channels per bus
    int32_t maxBlock = 1024;
    double levelSlope = 0.5;  // "CrossoverLevelSlope"
    double tone = 0.0;  // "CSSlope"
    double smoothing = 0.0;  // "CSSmoothing"
    double spectralResolution = 0.5;  // "CSSpectralResolution"
    double transientResolution = 0.05;  // "CSTransientResolution"
    double transientRelease = 0.05;  // "CSTransientRelease"
    bool reset = false;  // drop all filter history
    bool splitInvariant = false;  // the analog filters give the same samples however the blocks are cut
};

class ZCrossoverEngine
{
public:
    ZCrossoverEngine();
    ZCrossoverEngine(const ZCrossoverEngine&) = delete;
    ZCrossoverEngine& operator=(const ZCrossoverEngine&) = delete;

    // Prepares the band-count dependent arrays for up to bands bands (set-up).
    void Reserve(int32_t bands);
    // See the header comment. True when the engine now follows the request.
    bool Rebuild(const ZCrossoverRequest& request, bool realtime);
    // Takes over the filter history of the engine this one replaces when kind, band count, slot layout and
    // FIR size agree (swaps, so the old engine gets this one's fresh states). Audio thread; no allocation.
    void TakeHistory(ZCrossoverEngine& previous);
    // Forgets all filter history of the kind in use; storage stays.
    void ClearHistory();

    // The positions x = (v - log10 20) / 3 of the band limits of a request.
    static double LimitPosition(double log10Hz);
    // 10 p^3 + 0.1, the curve argument of the level slope parameter p.
    static double LevelCurveArgument(double levelSlope) { return 10.0 * levelSlope * levelSlope * levelSlope + 0.1; }
    // FFT size of the spectral split at a rate and spectral resolution r.
    static int32_t SpectralFrameSize(double sampleRate, double resolution);

    int32_t GetKind() const { return kind_; }
    int32_t GetLatency() const { return latency_; }
    int32_t GetBandCount() const { return bandCount_; }
    int32_t GetSlotCount() const { return banks_.GetCount(); }
    int32_t GetFIRSize() const { return firSize_; }

    ZAnalogCrossover& GetAnalog() { return analog_; }
    ZCrossoverBank& GetBank(int32_t slot) { return *banks_[slot]; }
    ZLinearPhaseCrossover* GetLinearPhase() { return fir_.get(); }
    ZFFTFilterState& GetFIRState(int32_t slot, int32_t band) { return *firStates_[slot * bandCount_ + band]; }
    ZLevelSplitCurve& GetLevelCurve() { return level_; }
    ZStereoBandWeights& GetStereoWeights() { return stereo_; }
    int32_t GetSplitEngineCount() const { return split_.GetCount(); }
    ZSplitEngine& GetSplitEngine(int32_t bus) { return *split_[bus]; }

private:
    bool RebuildInPlace(const ZCrossoverRequest& request);
    void PrepareBanks(int32_t slots, int32_t n, int32_t maxBlock);

    int32_t kind_ = 0;
    int32_t latency_ = 0;
    int32_t bandCount_ = 1;
    int32_t slope_ = 3;
    int32_t firSize_ = 0;
    int32_t reserved_ = 1;
    ZAnalogCrossover analog_;
    ZOwnedPtrArray<ZCrossoverBank> banks_;
    std::unique_ptr<ZLinearPhaseCrossover> fir_;
    ZOwnedPtrArray<ZFFTFilterState> firStates_;  // slot * bandCount + band
    ZLevelSplitCurve level_;
    ZStereoBandWeights stereo_;
    ZOwnedPtrArray<ZSplitEngine> split_;
};
