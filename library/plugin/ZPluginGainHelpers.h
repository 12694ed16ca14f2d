#pragma once
// Block operations that apply a parameter to a block in a module's context pass: a gain in decibels, a gain with a
// squared law, a stereo pan (with and without a pan-law gain), gain and pan together, a dry/wet mix and a stereo
// width. Each value is either one number for the block or one per sample.
//
// Threads: the processing thread of the context pass. No allocation, no lock.

#include <cstdint>

class ZValueParameter;

// A parameter's value for one block: one value, or n values (perSample not null).
struct ZBlockValue
{
    double single = 0;
    const float* perSample = nullptr;

    static ZBlockValue Constant(double value) { return ZBlockValue{value, nullptr}; }
    static ZBlockValue Samples(const float* values) { return ZBlockValue{0, values}; }
    // The parameter's current value. Modulated parameters render per-sample values once modulation exists.
    static ZBlockValue Of(const ZValueParameter& parameter);
    float At(int32_t i) const { return perSample != nullptr ? perSample[i] : float(single); }
};

namespace ZPluginGain
{
// The first min(channelLimit, channels) channels: output = input x 10^(g / 20) x factor.
void ApplyGainDB(const ZBlockValue& gainDb, float* const* inputs, float* const* outputs, int32_t channels, int32_t n,
                 float factor, int32_t channelLimit);
// output (+)= input x v^2 on every channel.
void ApplySquaredGain(const ZBlockValue& gain, float* const* inputs, float* const* outputs, int32_t channels, int32_t n,
                      bool accumulate);
// Pan law: p >= 0 moves the fraction p of the left into the right; p < 0 the fraction |p| of the right into the
// left. Only with exactly two channels; otherwise the inputs pass (added with accumulate).
void ApplyStereoPan(const ZBlockValue& pan, float* const* inputs, float* const* outputs, int32_t channels, int32_t n,
                    bool accumulate);
// The same with the gain (G - 1) x |p| + 1, G = 10^((law - 6) / 20).
void ApplyStereoPanWithLaw(const ZBlockValue& pan, const ZBlockValue& lawDb, float* const* inputs,
                           float* const* outputs, int32_t channels, int32_t n, bool accumulate);
// The pan law with the factor v^2; with other than two channels the squared gain alone.
void ApplySquaredGainAndPan(const ZBlockValue& gain, const ZBlockValue& pan, float* const* inputs,
                            float* const* outputs, int32_t channels, int32_t n, bool accumulate);
// outputs hold the wet signal and receive the mix with dry (equal power: sin/cos of m x pi / 2).
void ApplyDryWetMix(const ZBlockValue& mix, float* const* dry, float* const* outputs, int32_t channels, int32_t n,
                    bool equalPower);
// In place on channels 0 and 1: left = M + w S, right = M - w S with w = 1 + v, then a loudness compensation of
// 0.55 v^2 - 4.85 v dB (v >= 0) or -2.3 v dB; per-sample values are taken once per step samples.
void ApplyStereoWidth(const ZBlockValue& width, float* const* channelsIO, int32_t channels, int32_t n, int32_t step);
}  // namespace ZPluginGain
