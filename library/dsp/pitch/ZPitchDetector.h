#pragma once
// Frame-by-frame fundamental frequency of a monophonic signal. An overlap FFT analyser whose time-domain hook
// runs an autocorrelation (deciding whether a low note can be followed by peak tracking) and whose spectrum
// hook computes magnitudes and phase-refined frequencies and picks the pitch by one of three search modes, with
// a level gate, a frequency range, a stability hold, harmonic confirmation and log-frequency slew limiting.
// Owners (the tuner, the LFO's pitch section, the sample pitch analysis) set the analysis' sample rate and
// search settings and the frame size, call SetFrameSize, feed Process and read analysis.pitch (Hz, -1 until
// found) and analysis.pitchBin.

#include "library/core/containers/ZArray.h"
#include "library/dsp/analysis/ZFrequencyAnalysis.h"
#include "library/dsp/analysis/ZOverlapFFT.h"
#include "library/dsp/analysis/ZRealFFT.h"

#include <cstdint>

class ZPitchDetector : public ZOverlapFFTAnalyzer
{
public:
    // Analyser defaults, the analysis' defaults, then overlap 0.5.
    ZPitchDetector();

    // The analyser's frame set-up; then, with a sample rate of at least 1, the analysis set-up, the
    // autocorrelation's scratch and transform (2N) and a reset. Allocates: set-up only.
    void SetFrameSize() override;

    // Candidate selection of the spectrum hook, on the current frame's analysis. Audio thread.
    void FindPeak();
    // Hill-climbs from the tracked bin within [first, last], with an octave check; returns the bin.
    int32_t TrackPeak(int32_t first, int32_t last);
    // Harmonic product search for the fundamental's bin, or -1.
    int32_t HarmonicSearch();
    // Confirms the bin's frequency by its harmonics (median) and applies the slew limit.
    void CommitPitch(int32_t bin);

    ZFrequencyAnalysis analysis;

protected:
    void OnFrame(int32_t n, const float* frame) override;
    void OnSpectrum(int32_t n, const float* spectrum) override;

private:
    ZFloatArray work_;  // N / 2: the harmonic search's copy of the magnitudes
    ZAlignedArray<double> harmonics_;  // N / 2: frequencies confirming a commit
    ZFloatArray autocorrelation_;  // 2N: scratch of the period estimate
};

// The period of the frame in samples by autocorrelation (through an FFT of the smallest power of two at or above
// 2n, set on fft), or -1 for a frame without energy; trackedBin becomes n / period (or -1). scratch holds at
// least that many floats; null takes a pooled block (not on the audio thread then).
int32_t EstimatePeriodByAutocorrelation(int32_t n, const float* frame, int32_t& trackedBin, ZRealFFT& fft,
                                        float* scratch = nullptr);

// Local maxima (above their two neighbours on each side) of values[2 .. n - 3], ascending, at most
// min(maxPeaks, n); with bounds (count + 1 entries) also the minimum between neighbouring peaks, bounds[0] = 1
// and bounds[count] = n. Returns the count.
int32_t FindSpectrumPeaks(const float* values, int32_t n, int32_t* peaks, int32_t* bounds, int32_t maxPeaks);

// destination = source smoothed by three cascaded exponential poles, each run backward (unity gain) and then
// forward; callers pass the sample rate as scale and N / 2 as n.
void CascadedExponentialSmooth(const float* source, float* destination, int32_t n, double scale);
