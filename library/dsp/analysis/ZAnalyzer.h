#pragma once
// ZAnalyzer: the spectrum analyser behind the multiband plug-ins' input and output displays and the dynamic
// equaliser's automatic mode. This is its analysis front end: feeding blocks by channel mode into its spectrum
// sources, decimation of high rates, the FFT frames of up to five resolution levels (each an octave lower than
// the one before), the magnitude spectrum of a frame with optional peak isolation, the four accumulation kinds,
// the logarithmic display tables, and the publication of the settings to the sources. Curves, views, the
// sonogram and the display belong to the editor layers, which attach to the sources' averagers.
//
// Threads. Set-up and publication run on the control thread under the analyser's settings lock and each
// source's lock. Feeding runs on the audio thread and allocates nothing; it only tries the feed and source
// locks and drops a block that finds one taken (a republication in progress), never waiting.

#include "library/core/containers/ZArray.h"
#include "library/core/threads/ZLock.h"
#include "library/dsp/analysis/ZRealFFT.h"
#include "library/dsp/analysis/ZSpectrumAverager.h"
#include "library/dsp/analysis/ZSpectrumBands.h"
#include "library/dsp/analysis/ZWindowTable.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/kernels/ZFilterKernels.h"

#include <cstdint>
#include <memory>

// What a publication gives a source.
struct ZAnalyzerSourceSettings
{
    double averageLength = 0.3;  // seconds
    double overlap = 0.75;  // fraction of the FFT size
    bool multiResolution = false;
    bool logValues = true;
    bool kinds[4] = {false, false, false, false};  // moving average, average, decaying peak, peak hold
};

// One analysed signal: per resolution level a frame being filled, the octave low-pass that feeds the next level
// and an averager of each kind that is switched on.
class ZSpectrumSource
{
public:
    static constexpr int32_t kLevels = 5;
    static constexpr int32_t kKinds = 4;

    struct Level
    {
        ZFloatArray frame;
        int32_t fill = 0;
        ZFilterSectionState lowPass[4] = {};
        bool odd = false;  // the decimation phase of the next level's feed
        std::unique_ptr<ZSpectrumAverager> averagers[kKinds];
        int64_t frames = 0;  // analysed so far
    };

    // The level's frame of fftSize samples, fill 0, its low-pass state zeroed and every averager set up.
    void SetupLevel(int32_t level, int32_t frames, int32_t fftSize, double framesPerSecond);
    // Frees the level's frame and averagers.
    void FreeLevel(int32_t level);

    ZLock lock;
    double averageLength = 0.3;
    int32_t overlapLength = 0;
    bool multiResolution = false;
    bool logValues = true;
    Level levels[kLevels];
    // The decimation low-pass state of the analyser's input rate reduction and its phase.
    ZFilterSectionState decimation[4] = {};
    int32_t decimationPhase = 0;
};

class ZAnalyzer
{
public:
    static constexpr int32_t kDisplayPoints = 1024;
    static constexpr int32_t kLevelFirst[ZSpectrumSource::kLevels] = {613, 408, 203, 0, 0};
    static constexpr int32_t kLevelLast[ZSpectrumSource::kLevels] = {1023, 818, 613, 408, 203};

    ZAnalyzer();
    ZAnalyzer(const ZAnalyzer&) = delete;
    ZAnalyzer& operator=(const ZAnalyzer&) = delete;

    // ---- Settings ----
    bool Enabled = true;
    int32_t Source = 2;  // 0 .. 5; see FeedInputs
    int32_t AnalyzerChannelMode = 2;  // 0 left, 1 right, 2 mix, 3 left and right
    int32_t FFTSizePow = 11;
    bool SuperResolution = false;
    int32_t OverlapPow = 2;
    int32_t WindowType = 2;
    double TimeResolution = 0.0;
    double AverageLength = 0.3;
    bool LogAveraging = true;
    double PeakDetection = 0.0;
    double PeakDetectionThreshold = -40.0;
    bool EnableWhenHidden = false;
    bool Freeze = false;
    double Smoothness = 0.0;
    double Alpha = 0.4;
    // The four accumulation switches of the display (moving average, average, decaying peak, peak hold).
    bool Accumulate[4] = {true, false, false, false};
    // Display state the editor layers keep.
    float CurveFactors[2] = {0.75f, 0.75f};
    bool OffersInput = true;
    bool OffersSideChain = false;
    bool SpectrumActive = false;
    bool SonogramActive = false;
    int32_t ViewCount = 0;

    // The lock that guards analysis data against rebuilds of the owner (its processing lock); null for none.
    void SetLock(ZLock* lock) { ownerLock_ = lock; }
    ZLock* GetLock() const { return ownerLock_; }

    // ---- Set-up (control thread) ----
    // Rates below 1 are ignored; the engine for FFT size 2048 (SuperResolution) or 2^FFTSizePow, 20 kHz and
    // TimeResolution, then Update.
    void SetSampleRate(double rate, bool publish);
    void SetupEngine(double rate, int32_t fftSize, double frequencyLimit, double timeResolution);
    // Publishes the settings to the sources (publish) after a set-up or a settings change.
    void Update(bool publish);
    void PublishTo(int32_t source, const ZAnalyzerSourceSettings& settings);
    void ResetAverages(int32_t source);
    // Sources beyond the two standard ones (a capture of the automatic equaliser).
    int32_t AddSource();
    // Loads or saves the settings on the element.
    void Store(ZStoreContext& context);

    // ---- Feeding (audio thread) ----
    // One block of channelCount channels to a source (-1: the default) by the channel mode.
    void FeedChannels(const float* const* channels, int32_t count, int32_t channelCount, int32_t source);
    // Mono samples into a source's level-0 frame (decimated first when the rate is reduced).
    void Feed(int32_t source, const float* samples, int32_t count);
    // The input and side-chain of a block, by the Source setting and the signals offered.
    void FeedInputs(const float* const* main, const float* const* second, int32_t count, int32_t channels);
    void FeedOutputs(const float* const* outputs, int32_t count, int32_t channels);
    // count samples of silence into every source, as if that much silence had arrived: spectra decay and full
    // frames are analysed while no audio reaches the analyser. Nothing when feeding is not allowed.
    void FeedSilence(int32_t count);
    // One transformed frame (packed order) into the level's averagers.
    void ProcessSpectrumFrame(ZSpectrumSource& source, float* frame, int32_t level);

    // ---- Inspection ----
    int32_t GetSourceCount() const { return sources_.GetCount(); }
    ZSpectrumSource& GetSource(int32_t index) { return *sources_[index]; }
    int32_t GetDecimation() const { return decimation_; }
    double GetAnalysisRate() const { return analysisRate_; }
    int32_t GetFFTSize() const { return fftSize_; }
    int32_t GetWindowLength() const { return window_.GetCount(); }
    const ZSpectrumBands& GetDisplayTable() const { return display_; }
    const ZSpectrumBands& GetLevelTable(int32_t level) const { return levelTables_[level]; }
    const float* GetMagnitudes() const { return magnitudes_.Items(); }
    // The code FeedInputs and FeedOutputs act on: the Source setting by the signals offered; -1 for none.
    int32_t FeedCode() const;

private:
    void Analyze(ZSpectrumSource& source, int32_t level);
    void Append(ZSpectrumSource& source, int32_t level, const float* samples, int32_t count);
    bool FeedAllowed(bool input) const;

    ZLock* ownerLock_ = nullptr;
    ZLock settingsLock_;
    ZLock feedLock_;
    ZOwnedPtrArray<ZSpectrumSource> sources_;
    double sampleRate_ = 0.0;
    double analysisRate_ = 0.0;
    int32_t decimation_ = 1;
    ZFilterCoefficients decimationLowPass_[4];
    ZFilterCoefficients octaveLowPass_[4];
    int32_t fftSize_ = 0;
    ZRealFFT fft_;
    ZWindowTable window_;
    float windowScale_ = 1.0f;
    ZFloatArray frame_;
    ZFloatArray magnitudes_;
    ZSpectrumBands display_;
    ZSpectrumBands levelTables_[ZSpectrumSource::kLevels];
    ZFloatArray work_;  // FFT scratch
};
