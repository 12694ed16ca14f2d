#pragma once
// Per-bin magnitudes and phase-refined frequencies of one analysis frame (the phase-vocoder estimate from the
// phase advance between consecutive frames), with the settings and state of the pitch search: frequency
// limits, level gate, stability hold and smoothing. The pitch detector, the tuner and the spectral processors
// of the reverb language embed it and call ComputeSpectrum from their spectrum hooks.

#include "library/core/containers/ZArray.h"
#include "library/dsp/analysis/ZRealFFT.h"

#include <cstdint>

class ZFrequencyAnalysis
{
public:
    ZFrequencyAnalysis() { Init(); }
    ZFrequencyAnalysis(const ZFrequencyAnalysis&) = delete;
    ZFrequencyAnalysis& operator=(const ZFrequencyAnalysis&) = delete;

    // The defaults: no frame size, overlap 0.875, smoothing off, band 20 .. 1000 Hz, no pitch.
    void Init();
    // Stores the frame size, rate and overlap, derives the hop values, sizes the five arrays to N / 2, clears
    // the phase memory and the pitch, then updates stability, smoothing and bin range. Returns N. Allocates:
    // set-up only.
    int32_t Setup(double overlapFraction, double sampleRateHz, int32_t n);
    // stabilityFrames = rint(stabilityTime * sampleRate / hop). Needs a sample rate of at least 1 and N.
    void UpdateStabilityFrames();
    // The largest pitch change per accepted frame, in decades; smoothing of 1 switches it off.
    void UpdateSmoothing();
    // The bins analysed: floor(min f * N / rate) .. ceil(max f * N / rate), both within N / 2 - 1.
    void UpdateBinRange();

    // Magnitudes of the N / 2 pairs of a packed spectrum, and refined frequencies of the bins [first, last);
    // the other bins keep the frequencies and phases of earlier frames. Then the harmonic product, when
    // productLevels >= 1. Audio thread, no allocation.
    void ComputeSpectrum(const float* spectrum, int32_t first, int32_t last);

    const float* Magnitudes() const { return magnitudes_.Items(); }
    const float* Phases() const { return phases_.Items(); }
    const double* Frequencies() const { return frequencies_.Items(); }
    const double* PreviousPhases() const { return previousPhases_.Items(); }
    int32_t GetBinCount() const { return magnitudes_.GetCount(); }

    int32_t fftSize = 0;
    double overlap = 0.875;
    double overlapFraction = 0.0;
    double hopFraction = 0.0;
    int32_t overlapSamples = 0;
    double sampleRate = 0.0;
    int32_t firstBin = 0;
    int32_t lastBin = 0;
    double phaseAdvance = 0.0;  // 2 pi hop / N: the expected phase advance of bin 1 per hop
    double binWidth = 0.0;  // Hz per bin
    double binsPerHertz = 0.0;
    int32_t trackedBin = 0;
    ZRealFFT fft;  // the pitch search's autocorrelation
    bool trackPeaks = false;
    float maxMagnitude = 0.0f;
    double lastCandidate = 0.0;
    double stabilityTime = 0.0;  // seconds a new pitch must persist
    int32_t stabilityFrames = 0;
    int32_t stabilityCountdown = 0;
    double smoothing = 1.0;  // 0 .. 1; 1 off
    double smoothingDecades = 0.0;
    bool smoothingActive = false;
    int32_t searchMode = 0;  // 0 automatic, 1 harmonic search, 2 strongest bin
    double levelThreshold = -1.0;
    double minFrequency = 20.0;
    double maxFrequency = 1000.0;
    int32_t pitchBin = -1;
    double pitch = -1.0;  // Hz; -1 until one is found
    int32_t harmonicCount = 0;
    int32_t productLevels = 0;  // levels of the harmonic product applied to the magnitudes

private:
    ZFloatArray magnitudes_;
    ZFloatArray phases_;
    ZFloatArray harmonicWork_;
    ZAlignedArray<double> frequencies_;
    ZAlignedArray<double> previousPhases_;
};
