/*
 * Both process methods follow one path: the input section writes the adjusted main input into the
 * first output port, the mode is latched, and ZRampHorizon::Take tells whether the ratio moves
 * during this block. A moving ratio gets gains per sample, worked out in stack chunks; a steady
 * one gets a single pair of gains for the whole block. ZRatio then adds the weighted side-chain
 * into that port, while ZRatioSplitter derives a second port from it. Everything after the input
 * section works in place on its result, so that section has to run first.
 */
#include "library/modules/ratio/ZRatio.h"

#include "library/dsp/blocks/ZCrossfadeGains.h"
#include "library/kernels/ZVectorKernels.h"
#include "library/params/parameters/ZRampHorizon.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>

using namespace ZModuleValues;

namespace
{
const char* const kRatioModeNames[ZRatio::kModeCount] = {
    "Squared", "Linear", "Constant power", "Transition", "Fade", "Fade smooth", "Cut", "Cut smooth"};

void RatioMulInPlace(float* y, const float* g, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        y[i] *= g[i];
}
}  // namespace

ZRatio::ZRatio(ZModule& module)
    : ZModulePlugin(module, ZString("ZRatio"), ZString("Tools")), ratio(UnitPercent(0.5)), gain(Decibel()),
      volume(UnitGain(1.0), true), panorama(Panorama()), mode(kRatioModeNames, kModeCount, kDefaultMode)
{
    // Two input ports put the side-chain right behind the main channels, which is why processing
    // reads it at inputs[k + ch].
    SetPortLayout(GetChannelsPerPort(), 2, 1);
    moduleSettings_.multiParameterCount = 2;
    moduleSettings_.modulatorCount = 2;
    settings_.oversamplingPublic = false;
}

void ZRatio::DefineParameters()
{
    ZModulePlugin::DefineParameters();
    ratio.InitReal(this, ZString("Ratio"), ZString("Ratio"),
                   ZString("<name>Ratio</name> defines ratio between the 2 inputs, the main one and side-chain. It is "
                           "the main feature of this plugin. It is often handy when having 2 different signals to mix "
                           "them in requested ratio."));
    gain.InitReal(
        this, ZString("Gain"), ZString("Gain"),
        ZString("<name>Input gain</name> defines the input gain applied to the input only, not the "
                "side-chain. It serves as compensation for volume differences between input and side-chain."));
    gain.SetShortName(ZString("Input"));
    volume.InitReal(this, ZString("Volume"), ZString("Volume"),
                    ZString("<name>Volume</name> defines the input volume adjustment applied to the input only, not "
                            "the side-chain. It is basically only alternative to gain with different range."));
    panorama.InitReal(this, ZString("Panorama"), ZString("panorama"),
                      ZString("<name>Panorama</name> defines the panorama applied to the input."));
    mode.InitChoice(this, ZString("Mode"), ZString("Mode"),
                    ZString("<name>Mode</name> defines how the 2 signals are merged. You can see the profile in the "
                            "bottom of the plugin."),
                    kDefaultMode);
}

void ZRatio::UpdateProcessing()
{
    // Nothing derived to rebuild; the editor reads the values afresh.
}

void ZRatio::TakeRampOrigins()
{
    // Mode is left out below because it has no ramp: it is latched once per block, so a new curve
    // takes effect at a block boundary.
    ZModulePlugin::TakeRampOrigins();
    for (ZValueParameter* p : {static_cast<ZValueParameter*>(&ratio), static_cast<ZValueParameter*>(&gain),
                               static_cast<ZValueParameter*>(&volume), static_cast<ZValueParameter*>(&panorama)})
        p->SetPreviousEffective(p->GetEffectiveValue());
}

// An index past either end goes to the nearest item (9 becomes 7), unlike the static gain
// functions, which fall back to the default mode.
void ZRatio::LatchMode() { latchedMode_ = std::clamp(mode.GetIndex(), 0, kModeCount - 1); }

namespace
{
// Returns the position after the last sample so that the next chunk carries on without a seam:
// from 0.2 with step 0.0001, 1024 samples return about 0.3024. Only the copy handed to the curve
// is rounded to float; the running sum stays double, so that rounding does not build up over the
// block.
double RatioRampGains(int32_t mode, double x, double step, int32_t n, float* side, float* main)
{
    for (int32_t i = 0; i < n; ++i)
    {
        ComputeCrossfadeGains(mode, double(float(x)), side[i], main[i]);
        x += step;
    }
    return x;
}
}  // namespace

void ZRatio::ComputeCrossfadeRampGains(int32_t mode, double x0, double step, int32_t n, float* side, float* main)
{
    if (mode < 0 || mode >= kModeCount)
        mode = kDefaultMode;
    RatioRampGains(mode, x0, step, n, side, main);
}

void ZRatio::ComputeCrossfadeSampleGains(int32_t mode, float* x, int32_t n, float* side, float* main)
{
    if (mode < 0 || mode >= kModeCount)
        mode = kDefaultMode;
    // Each position is copied before the gains of the same index are written, so side or main may
    // be the array x itself.
    for (int32_t i = 0; i < n; ++i)
        ComputeCrossfadeGains(mode, double(x[i]), side[i], main[i]);
}

// In line in both processes (this file's only callers): every block of every Ratio runs it.
[[gnu::always_inline]] inline void ZRatio::ApplyInputSection(float* const* inputs, float* const* outputs, int32_t n)
{
    if (inputs == nullptr)
    {
        // Without an input the first port has to become silence here. ZRatio then returns, but the
        // splitter goes on and weights that silence, which also fills its second port.
        ClearChannels(outputs, n);
        return;
    }
    ApplyVolumePanThenGain(volume, panorama, gain, inputs, outputs, n);
}

void ZRatio::ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n)
{
    const int32_t k = GetChannelCount();
    ApplyInputSection(inputs, outputs, n);
    // A side-chain on the main input's buffers: the input section is all there is to do.
    if (inputs == nullptr || inputs[k] == nullptr || inputs[k] == inputs[0])
        return;
    // Latched once before either branch, so all chunks and channels of the block use the same
    // curve.
    LatchMode();
    double x = 0.0;
    double step = 0.0;
    // When this answers false, x holds the steady position and the single pair of gains further
    // down is computed from it.
    if (ZRampHorizon::Take(ratio, n, x, step))
    {
        alignas(16) float side[kChunk];
        alignas(16) float main[kChunk];
        for (int32_t start = 0; start < n; start += kChunk)
        {
            // The last chunk takes the remainder: 2500 frames run as 1024, 1024 and 452, which
            // keeps the stack arrays within bounds.
            const int32_t m = std::min(kChunk, n - start);
            // The gains are worked out once per chunk, before the channel loop, so every channel
            // gets the same curve and x advances once per chunk, not once per channel.
            x = RatioRampGains(latchedMode_, x, step, m, side, main);
            for (int32_t ch = 0; ch < k; ++ch)
            {
                float* y = outputs[ch] + start;
                const float* s = inputs[k + ch] + start;
                for (int32_t i = 0; i < m; ++i)
                    y[i] = y[i] * main[i] + s[i] * side[i];
            }
        }
        return;
    }
    float gSide = 0.0f;
    float gMain = 1.0f;
    ComputeCrossfadeGains(latchedMode_, x, gSide, gMain);
    for (int32_t ch = 0; ch < k; ++ch)
    {
        // Scaling comes before adding: the other order would apply gMain to the side-chain too.
        // With 0.5 in the output, 0.2 in the side-chain and both gains 0.7, the result is 0.35 +
        // 0.14 = 0.49.
        platform::signal::MulC(outputs[ch], outputs[ch], n, gMain);
        ZVectorKernels::MulConstAdd(outputs[ch], inputs[k + ch], n, gSide);
    }
}

ZRatioSplitter::ZRatioSplitter(ZModule& module) : ZRatio(module)
{
    SetIdentity(ZString("ZRatioSplitter"), ZString("Tools"));
    // Replaces the layout the base constructor set: the splitter has no side-chain port but a
    // second output port.
    SetPortLayout(GetChannelsPerPort(), 1, 2);
}

void ZRatioSplitter::ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n)
{
    const int32_t k = GetChannelCount();
    // The second port starts at the port width, not at the number of channels processed.
    const int32_t second = GetChannelsPerPort();
    ApplyInputSection(inputs, outputs, n);
    LatchMode();
    double x = 0.0;
    double step = 0.0;
    if (ZRampHorizon::Take(ratio, n, x, step))
    {
        alignas(16) float side[kChunk];
        alignas(16) float main[kChunk];
        for (int32_t start = 0; start < n; start += kChunk)
        {
            const int32_t m = std::min(kChunk, n - start);
            x = RatioRampGains(latchedMode_, x, step, m, side, main);
            for (int32_t ch = 0; ch < k; ++ch)
            {
                float* a = outputs[ch] + start;
                float* b = outputs[second + ch];
                // The null test has to come before start is added, since an offset pointer would
                // no longer compare equal to null.
                if (b == nullptr)
                {
                    RatioMulInPlace(a, main, m);
                    continue;
                }
                b += start;
                if (b == a)
                {
                    // One buffer for both ports: it carries the second output alone.
                    RatioMulInPlace(a, side, m);
                    continue;
                }
                for (int32_t i = 0; i < m; ++i)
                {
                    // b is taken from a before a is overwritten; swapped, the second output would
                    // carry both gains.
                    b[i] = a[i] * side[i];
                    a[i] *= main[i];
                }
            }
        }
        return;
    }
    float gSide = 0.0f;
    float gMain = 1.0f;
    ComputeCrossfadeGains(latchedMode_, x, gSide, gMain);
    for (int32_t ch = 0; ch < k; ++ch)
    {
        float* a = outputs[ch];
        float* b = outputs[second + ch];
        // Tested before anything is written: with a shared buffer, the two scalings below would
        // multiply it by gSide and then by gMain.
        if (b == a)
        {
            platform::signal::MulC(a, a, n, gSide);
            continue;
        }
        // The second output is written while a still holds the unscaled input. If it is absent,
        // the first output still gets its own gain.
        if (b != nullptr)
            platform::signal::MulC(b, a, n, gSide);
        platform::signal::MulC(a, a, n, gMain);
    }
}

ZAudioPlugin* CreateRatioModule(ZModule& module) { return CreateModuleOf<ZRatio>(module, true); }

ZAudioPlugin* CreateRatioSplitterModule(ZModule& module) { return CreateModuleOf<ZRatioSplitter>(module, true); }
