#pragma once
// ZSpectrumAnalysis: the engine of the spectrum analyser. It reduces high input rates, cuts each source's signal
// into overlapping frames of up to five resolution levels (each an octave lower than the one before), windows and
// transforms them, turns each frame into magnitudes with optional peak isolation and accumulates them into the
// source's curve slots; after every level-0 frame the source's listeners are told. Views then ask for a slot's
// 1024-point display spectrum on the logarithmic axis from 20 Hz to the frequency limit, with the resolution
// levels cross-faded and harmonics suppressed on request.
//
// Magnitudes are 2 |X| / (window sum): a sine of amplitude A reads A at its bin.
//
// Threads. The audio thread only posts samples into a source's lock-free hand-over (Post: no lock, no
// allocation). The analysing thread (the editor's tick) takes them with AnalyzePending, which runs the
// transforms under the analysis lock and each source's lock; Feed is the same analysis for samples in hand. Set-up
// and publication run on the control thread under the same locks. Display spectra share one scratch: a call holds
// the display lock.

#include "library/core/containers/ZArray.h"
#include "library/core/threads/ZLock.h"
#include "library/dsp/analysis/ZRealFFT.h"
#include "library/dsp/analysis/ZSpectrumBands.h"
#include "library/dsp/analysis/ZSpectrumSource.h"
#include "library/dsp/analysis/ZWindowTable.h"
#include "library/kernels/ZFilterKernels.h"

#include <cstdint>

// What a publication gives a source.
struct ZAnalyzerSourceSettings
{
    double averageLength = 0.3;  // seconds
    double overlap = 0.75;  // fraction of the FFT size
    bool multiResolution = false;
    bool logValues = true;
    bool kinds[4] = {false, false, false, false};  // curve slots AP0 .. AP3: moving average, average, decaying
                                                   // peak, peak hold
};

class ZSpectrumAnalysis
{
public:
    static constexpr int32_t kDisplayPoints = 1024;
    static constexpr int32_t kLevelFirst[ZSpectrumSource::kLevels] = {613, 408, 203, 0, 0};
    static constexpr int32_t kLevelLast[ZSpectrumSource::kLevels] = {1023, 818, 613, 408, 203};
    static constexpr int32_t kLevelBoundary[ZSpectrumSource::kLevels + 1] = {1023, 818, 613, 408, 203, 0};
    // The logarithm added per level below the first: the narrower bins of the lower rates meet the noise floor of
    // the levels above.
    static constexpr float kLevelLift = 0.31622776f;

    ZSpectrumAnalysis();
    ZSpectrumAnalysis(const ZSpectrumAnalysis&) = delete;
    ZSpectrumAnalysis& operator=(const ZSpectrumAnalysis&) = delete;
    virtual ~ZSpectrumAnalysis();

    // ---- Display (views; any thread but the audio thread) ----
    // The slot's current 1024-point display curve of linear magnitudes; zeros when the slot is off.
    virtual void GetDisplaySpectrum(ZSpectrumSource& source, float* dst, int32_t slot, double deharmonize);
    // A weighting of a display curve; none here.
    virtual void ApplyPrefilter(float* curve) { (void)curve; }
    // Each bin mixed towards itself times the sum of its second and third harmonics' bins by amount; the maximum
    // restored. Nothing for an amount of 1e-10 or less or a maximum of 1e-5 or less.
    static void SuppressHarmonics(float* bins, int32_t count, double amount);

    // ---- Set-up (control thread) ----
    // The engine for a rate, an FFT size, a frequency limit, a time resolution (0 .. 1, shortens the window) and a
    // window type. Allocates.
    void SetupEngine(double rate, int32_t fftSize, double frequencyLimit, double timeResolution, int32_t window);
    void PublishTo(int32_t source, const ZAnalyzerSourceSettings& settings);
    void ResetAverages(int32_t source);
    // Sources beyond the two standard ones (a capture of the automatic equaliser).
    int32_t AddSource();

    // ---- Feeding ----
    // Audio thread: mono samples handed over to a source; dropped whole when its hand-over is full or not set up.
    // No lock, no allocation.
    void Post(int32_t source, const float* samples, int32_t count);
    // Analysing thread: the samples posted to every source, analysed. Returns how many were taken.
    int64_t AnalyzePending();
    // Analysing thread: mono samples into a source's level-0 frame (decimated first when the rate is reduced).
    void Feed(int32_t source, const float* samples, int32_t count);
    // One transformed frame (packed order) into the level's accumulators.
    void ProcessSpectrumFrame(ZSpectrumSource& source, float* frame, int32_t level);

    // ---- Inspection ----
    int32_t GetSourceCount() const { return sources_.GetCount(); }
    ZSpectrumSource& GetSource(int32_t index) { return *sources_[index]; }
    int32_t GetDecimation() const { return decimation_; }
    double GetSampleRate() const { return sampleRate_; }
    double GetAnalysisRate() const { return analysisRate_; }
    int32_t GetFFTSize() const { return fftSize_; }
    int32_t GetWindowLength() const { return window_.GetCount(); }
    float GetWindowGain() const { return windowScale_; }
    const ZSpectrumBands& GetDisplayTable() const { return display_; }
    const ZSpectrumBands& GetLevelTable(int32_t level) const { return levelTables_[level]; }
    const float* GetMagnitudes() const { return magnitudes_.Items(); }

    // Peak isolation: every bin but the peaks above the frame maximum times 10^(threshold / 20) is lowered by
    // 10^(-6 amount).
    double PeakDetection = 0.0;
    double PeakDetectionThreshold = -40.0;
    // The lowest level the views show, dB.
    double RangeFloor = -120.0;
    // The sonogram's colour stops, low to high (0xAARRGGBB).
    uint32_t ColorMap[5] = {0x00000000u, 0xFF143C78u, 0xFFBE6E00u, 0xFFFFBE00u, 0xFFFFFFFFu};

protected:
    // Held by set-up, publication and the analysis of posted samples.
    ZLock analysisLock_;

private:
    void Analyze(ZSpectrumSource& source, int32_t level);
    void Append(ZSpectrumSource& source, int32_t level, const float* samples, int32_t count);
    void MapLevels(ZSpectrumSource& source, float* dst, int32_t slot, double deharmonize);
    // Copies a slot's accumulated bins into the spectrum buffer as linear magnitudes; false without accumulator.
    bool CopyBins(ZSpectrumSource& source, int32_t level, int32_t slot, double deharmonize);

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
    ZFloatArray drain_;  // posted samples on their way into Feed
    ZLock displayLock_;
    ZFloatArray bins_;  // a slot's bins for the display
    ZFloatArray levelCurve_;  // one level's display curve
};

// A 1024-point curve of magnitudes in decibels, in place: floored at 1e-10, 20 log10 (0 reads -200 dB).
void ZSpectrumToDecibels(float* curve);
