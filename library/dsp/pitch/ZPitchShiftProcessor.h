#pragma once
// One channel of the reverb language's pitch node: an overlap FFT analysis and resynthesis processor (overlap
// 0.75, windowed again after the inverse transform) carrying a pitch-detection core, with the phase state and
// the three ratios that steer the shift. The node configures it (frame size from the frame length parameter and
// the rate, ratios, deviation drawn from the build's random state) with Configure.
//
// The per-frame analysis and the shifted-spectrum synthesis belong to the algorithm language: its pitch node
// derives from this class and supplies CheckFrame, ProcessSpectrum and SynthesizeSpectrum.

#include "library/core/containers/ZArray.h"
#include "library/dsp/analysis/ZOverlapFFT.h"
#include "library/dsp/pitch/ZPitchDetectorCore.h"

#include <cstdint>

// The node's values that configuration reads.
struct ZPitchShiftSettings
{
    int32_t frameLength = 1024;  // a power of two, 64 .. 16384
    double semitones = 12.0;
    bool semitonesGiven = false;  // otherwise the build's default pitch
    double deviation = 0.0;  // semitones
    bool deviationGiven = false;  // otherwise drawn per channel
    double amount = 1.0;  // 0 .. 1
};

class ZPitchShiftProcessor : public ZOverlapFFTProcessor
{
public:
    // Unconfigured: frame size 0, overlap 0.75, synthesis window on, ratios 1, empty phase state; the core
    // prepared for overlap 0.75 at rate 0.
    ZPitchShiftProcessor();

    // The frame buffers sized and cleared (frame size set), then the core prepared with its current rate.
    void Reset() override;
    // The overlap values (window rebuilt and buffers reset when the frame size or overlap changed), then the core
    // prepared with the rate. Set-up path.
    void SetSampleRate(double rate);
    // Zeroes count values of a spectrum.
    static void ClearSpectrum(int32_t count, float* spectrum);

    // The node's configuration of this channel: frame size for the rate, sample rate, phase state, ratios.
    // randomState is the build's 48-bit generator, advanced once when the deviation is drawn. Set-up path.
    void Configure(double rate, const ZPitchShiftSettings& settings, double defaultSemitones, uint64_t& randomState);
    // The node's reset: the frame buffers cleared, the phase state emptied and freed, both flags cleared.
    void ResetState();
    // ResetState, then Configure with these values: for a processor configured with them, without preparing the
    // core twice or allocating the phase state again. Set-up path.
    void ClearConfigured(double rate, const ZPitchShiftSettings& settings, double defaultSemitones,
                         uint64_t& randomState);

    // The frame size for a frame length parameter of length at 48 kHz scaled to rate: the power of two nearest
    // to rate x length / 48000 (rounded, ties to even; between two powers the smaller wins a tie).
    static int32_t ChooseFrameSize(double rate, int32_t length);
    // A deviation in octaves from one draw: m in [-1, 1], h = m^4, negative unless m > 0.
    static double DrawDeviation(uint64_t& randomState);

    ZPitchDetectorCore core;
    ZAlignedArray<double> phases;  // running synthesis phase per bin; N / 2 after configuration
    bool restart = false;  // set while the frame level is below 1; phases restart when it rises again
    bool belowUnity = false;  // the pitch ratio is below 1
    double pitchRatio = 1.0;  // 2^(semitones / 12)
    double amount = 1.0;
    double deviationRatio = 1.0;  // 2^(-deviation in octaves)

private:
    bool corePrepared_ = false;  // Reset prepared the core since SetSampleRate began

    // The ratios and amount from the settings (the deviation drawn unless given).
    void SetRatios(const ZPitchShiftSettings& settings, double defaultSemitones, uint64_t& randomState);

protected:
    void OnFrame(int32_t n, float* frame) override { CheckFrame(n, frame); }
    void OnSpectrum(int32_t n, float* spectrum) override { ProcessSpectrum(n, spectrum); }

    // The algorithm language's frame operations. Audio thread.
    virtual void CheckFrame(int32_t n, float* frame) = 0;
    // Analysis in the core, ClearSpectrum, SynthesizeSpectrum.
    virtual void ProcessSpectrum(int32_t n, float* spectrum) = 0;
    virtual void SynthesizeSpectrum(float* spectrum) = 0;
};
