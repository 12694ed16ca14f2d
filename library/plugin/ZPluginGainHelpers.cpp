/*
 * Applies gain, pan, dry/wet mix and width to blocks of float channel buffers. A constant setting
 * that would change nothing skips the arithmetic: the block goes to Pass, or the function returns
 * when the result already lies in its buffers. The three pan operations share PanBlock and differ
 * in the gain and law they hand it. No state is kept between calls, so a value that differs from
 * one block to the next steps at the block's edge unless it is given per sample.
 */
#include "library/plugin/ZPluginGainHelpers.h"

#include "library/params/parameters/ZParameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double kDbToLn = 0.11512925464970229;  // ln(10) / 20

// Also serves in-place calls: with the same pointer for input and output there is nothing to copy,
// and memmove rather than memcpy allows buffers that partly overlap. Adding has no such short cut,
// since input plus output is a real change even on one buffer.
void Pass(float* const* inputs, float* const* outputs, int32_t channels, int32_t n, bool accumulate)
{
    for (int32_t c = 0; c < channels; ++c)
    {
        if (accumulate)
            for (int32_t i = 0; i < n; ++i)
                outputs[c][i] += inputs[c][i];
        else if (outputs[c] != inputs[c])
            std::memmove(outputs[c], inputs[c], size_t(n) * sizeof(float));
    }
}

// The pan law of one sample, scaled by gain.
inline void Pan(float l, float r, float p, float gain, float& outL, float& outR)
{
    // With p = 0.5, l = 1 and r = 0 both outputs become 0.5: what leaves one side arrives on the
    // other, so outL + outR stays (l + r) x gain.
    if (p >= 0)
    {
        outL = (1 - p) * l * gain;
        outR = (r + p * l) * gain;
    }
    else
    {
        outL = (l - p * r) * gain;
        outR = (1 + p) * r * gain;
    }
}

void PanBlock(const ZBlockValue& pan, const ZBlockValue& gain, bool squareGain, const ZBlockValue* law,
              float* const* inputs, float* const* outputs, int32_t n, bool accumulate)
{
    for (int32_t i = 0; i < n; ++i)
    {
        // Outside -1 .. 1 the factor 1 - |p| would turn negative and invert a channel, so the pan
        // is held inside first.
        const float p = std::clamp(pan.At(i), -1.0f, 1.0f);
        float g = gain.At(i);
        if (squareGain)
            g *= g;
        if (law != nullptr)
        {
            // The gain is 1 at the centre and reaches extreme at full pan, linear in |p|. A law of
            // 6 dB gives extreme = 1 and no change; a law of 0 dB gives about 0.501, so p = 0.5 is
            // scaled by about 0.75.
            const float extreme = float(std::exp((law->At(i) - 6.0) * kDbToLn));
            g *= (extreme - 1) * std::fabs(p) + 1;
        }
        // Both inputs are read before either output is written, because each output may need both
        // and the buffers may be the same.
        const float l = inputs[0][i];
        const float r = inputs[1][i];
        float outL, outR;
        Pan(l, r, p, g, outL, outR);
        if (accumulate)
        {
            outputs[0][i] += outL;
            outputs[1][i] += outR;
        }
        else
        {
            outputs[0][i] = outL;
            outputs[1][i] = outR;
        }
    }
}
}  // namespace

ZBlockValue ZBlockValue::Of(const ZValueParameter& parameter) { return Constant(parameter.GetCurrentValue()); }

namespace ZPluginGain
{
void ApplyGainDB(const ZBlockValue& gainDb, float* const* inputs, float* const* outputs, int32_t channels, int32_t n,
                 float factor, int32_t channelLimit)
{
    // Channels from k upward are not written at all, neither copied nor cleared.
    const int32_t k = std::min(channelLimit, channels);
    if (gainDb.perSample != nullptr)
    {
        for (int32_t c = 0; c < k; ++c)
            for (int32_t i = 0; i < n; ++i)
            {
                float y = inputs[c][i] * float(std::exp(gainDb.perSample[i] * kDbToLn));
                if (std::fabs(factor - 1.0) >= 1e-10)
                    y *= factor;
                outputs[c][i] = y;
            }
        return;
    }
    if (std::fabs(gainDb.single) < 1e-10 && std::fabs(factor - 1.0) < 1e-10)
    {
        Pass(inputs, outputs, k, n, false);
        return;
    }
    // The exponential is taken once for the block here; the per-sample branch above pays for one
    // per sample and channel.
    const float gain = float(std::exp(gainDb.single * kDbToLn) * factor);
    for (int32_t c = 0; c < k; ++c)
        for (int32_t i = 0; i < n; ++i)
            outputs[c][i] = inputs[c][i] * gain;
}

void ApplySquaredGain(const ZBlockValue& gain, float* const* inputs, float* const* outputs, int32_t channels, int32_t n,
                      bool accumulate)
{
    if (gain.perSample == nullptr && std::fabs(gain.single - 1.0) < 1e-10)
    {
        Pass(inputs, outputs, channels, n, accumulate);
        return;
    }
    for (int32_t c = 0; c < channels; ++c)
        for (int32_t i = 0; i < n; ++i)
        {
            const float v = gain.At(i);
            // The control value is squared, so 0.5 gives a gain of 0.25 (about -12 dB).
            const float y = inputs[c][i] * v * v;
            outputs[c][i] = accumulate ? outputs[c][i] + y : y;
        }
}

void ApplyStereoPan(const ZBlockValue& pan, float* const* inputs, float* const* outputs, int32_t channels, int32_t n,
                    bool accumulate)
{
    if (channels != 2 || (pan.perSample == nullptr && std::fabs(pan.single) < 1e-10))
    {
        Pass(inputs, outputs, channels, n, accumulate);
        return;
    }
    PanBlock(pan, ZBlockValue::Constant(1.0), false, nullptr, inputs, outputs, n, accumulate);
}

void ApplyStereoPanWithLaw(const ZBlockValue& pan, const ZBlockValue& lawDb, float* const* inputs,
                           float* const* outputs, int32_t channels, int32_t n, bool accumulate)
{
    // A constant law does not matter at the centre, because its gain is 1 there whatever the law
    // is; that is why lawDb's value is not tested.
    if (channels != 2 || (pan.perSample == nullptr && lawDb.perSample == nullptr && std::fabs(pan.single) < 1e-10))
    {
        Pass(inputs, outputs, channels, n, accumulate);
        return;
    }
    PanBlock(pan, ZBlockValue::Constant(1.0), false, &lawDb, inputs, outputs, n, accumulate);
}

void ApplySquaredGainAndPan(const ZBlockValue& gain, const ZBlockValue& pan, float* const* inputs,
                            float* const* outputs, int32_t channels, int32_t n, bool accumulate)
{
    // A centred constant pan leaves only the gain, and ApplySquaredGain has its own short cut for
    // a gain of 1.
    if (channels != 2 || (pan.perSample == nullptr && gain.perSample == nullptr && std::fabs(pan.single) < 1e-10))
    {
        ApplySquaredGain(gain, inputs, outputs, channels, n, accumulate);
        return;
    }
    PanBlock(pan, gain, true, nullptr, inputs, outputs, n, accumulate);
}

void ApplyDryWetMix(const ZBlockValue& mix, float* const* dry, float* const* outputs, int32_t channels, int32_t n,
                    bool equalPower)
{
    // The outputs already hold the wet signal, so a full mix has nothing left to do.
    if (mix.perSample == nullptr && mix.single >= 0.9999999999)
        return;
    const float halfPi = 1.5707963267948966f;
    for (int32_t c = 0; c < channels; ++c)
        for (int32_t i = 0; i < n; ++i)
        {
            const float m = mix.At(i);
            const float wet = outputs[c][i];
            const float d = dry[c][i];
            // At m = 0.5 equal power weighs both signals by about 0.707, the linear mix by 0.5.
            // The value m is not clamped here.
            outputs[c][i] = equalPower ? wet * std::sin(m * halfPi) + d * std::cos(m * halfPi) : d + (wet - d) * m;
        }
}

void ApplyStereoWidth(const ZBlockValue& width, float* const* io, int32_t channels, int32_t n, int32_t step)
{
    if (channels < 2)
        return;
    auto apply = [&](int32_t start, int32_t length, double v)
    {
        // For v = -1 the side signal vanishes and both channels carry M, raised by 2.3 dB. For v =
        // 1 the side is doubled and the whole lowered by 4.3 dB, a factor of about 0.61.
        const float w = float(1.0 + v);
        const double c = v >= 0 ? 0.55 * v * v - 4.85 * v : -2.3 * v;
        const float k = float(std::exp(c * kDbToLn));
        for (int32_t i = start; i < start + length; ++i)
        {
            const float m = (io[0][i] + io[1][i]) * 0.5f;
            const float s = (io[0][i] - io[1][i]) * 0.5f;
            io[0][i] = (m + w * s) * k;
            io[1][i] = (m - w * s) * k;
        }
    };
    if (width.perSample == nullptr)
    {
        if (std::fabs(width.single) >= 1e-10)
            apply(0, n, width.single);
        return;
    }
    // A step of 0 would keep the loop below from advancing. With n = 100 and step = 32 the runs
    // start at 0, 32, 64 and 96, the last one 4 samples long, and each holds the value found at
    // its start.
    step = std::max(step, 1);
    for (int32_t start = 0; start < n; start += step)
        apply(start, std::min(step, n - start), width.perSample[start]);
}
}  // namespace ZPluginGain
