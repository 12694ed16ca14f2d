#pragma once
// Helpers for impulse responses before they reach a convolution.

#include <cstdint>

class ZImpulseResponse
{
public:
    // The gain that makes convolution with the response keep loudness: a fixed pink noise (the same on every
    // call) is K-weighted and measured over its last max(rate, length) samples, then convolved with the
    // response, K-weighted and measured over the same stretch; the result is sqrt(dry) / sqrt(wet), or 1 when
    // the convolved noise is silent or the arguments are unusable (rate below 1, no samples, more than the
    // largest FFT). response holds the first channel's samples; noiseKind 0 is pink noise, the only kind.
    // Set-up path (costs about three seconds of audio through an FFT); takes pooled work memory.
    static double ComputeLoudnessGain(double sampleRate, const float* response, int32_t length, int32_t noiseKind);
};
