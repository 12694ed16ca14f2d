// Gain, pan and mix ramps: a parameter's effective value applied to blocks of audio without steps, and
// the meter parameters' peak hold and decay. Audio thread; nothing allocates and nothing locks (a meter
// refresh takes the library lock only while a display listens).
#include "library/params/host/ZGainRamps.h"
#include "library/kernels/ZVectorKernels.h"
#include "library/params/host/ZAudioPluginBase.h"
#include "library/params/parameters/ZRampHorizon.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>

namespace
{
using ZGainRamps::kTiny;
constexpr int32_t kChunk = 1024;  // stack scratch limit
constexpr double kHalfPi = 1.5707963267948966;

// Callers leave the previous value alone while this is false, so changes below kTiny add up over
// the blocks until they count as a movement.
bool Changed(const ZValueParameter& parameter)
{
    return std::fabs(parameter.GetEffectiveValue() - parameter.GetPreviousEffective()) >= kTiny;
}

void CopyIfDifferent(const float* source, float* destination, int32_t n)
{
    if (source != destination)
        platform::signal::Move(destination, source, n);
}

// A centred pan at rest: each side at unity (ApplyGainRampChannel's choice for a gain of 1).
void PassStereo(const float* sourceLeft, const float* sourceRight, float* destLeft, float* destRight, int32_t n,
                bool accumulate)
{
    if (accumulate)
    {
        // Adding at unity still changes the destination, so the shortcut for equal pointers holds
        // only when replacing.
        ZVectorKernels::MulConstAdd(destLeft, sourceLeft, n, 1.0f);
        ZVectorKernels::MulConstAdd(destRight, sourceRight, n, 1.0f);
    }
    else
    {
        CopyIfDifferent(sourceLeft, destLeft, n);
        CopyIfDifferent(sourceRight, destRight, n);
    }
}

// A gain's ramp: the resting gain when the parameter knows it without work (most blocks), else its answer.
inline bool GainRampOrRest(ZParameter& gain, int32_t n, double& start, double& step, double scale)
{
    // True means a ramp, false a constant gain in start. The step is 0 in the resting case, so a
    // caller may ignore the result and pass both numbers on.
    if (gain.GetRestingGain(scale, start))
    {
        step = 0;
        return false;
    }
    return gain.GetInterpolationRamp(n, start, step, scale);
}

// A pan ramp over n samples from the start position (within -1..1) by the change d, its travel held within the
// range: the step per sample.
double PanStep(double from, double d, int32_t n)
{
    // From 0.8 with a change of 0.5 over 100 samples, the travel is cut to 0.2 and the step is
    // 0.002, which ends at 1. An empty block gives 0 instead of dividing by zero.
    return n > 0 ? (d > 0 ? std::min(1 - from, d) : std::max(-1 - from, d)) / n : 0.0;
}

// A moving pan (e and p: its effective and previous values), kept out of line so that the pans at rest (most
// blocks) save no registers for it.
[[gnu::noinline]] void GainRampsPanMoving(ZValueParameter& pan, double e, double p, const float* sourceLeft,
                                          const float* sourceRight, float* destLeft, float* destRight, int32_t n,
                                          bool accumulate)
{
    // The value at which this block's ramp ends, which need not be e. Stored as the previous
    // value, it lets the next block start where this one stops, without a jump.
    const double reached = ZRampHorizon::Reach(p, e, n);
    pan.SetPreviousEffective(reached);
    // Only the position handed to the kernel is clamped. The change below is taken from the
    // unclamped values, and PanStep cuts it to the room that is left.
    const double from = std::clamp(p, -1.0, 1.0);
    const double panStep = PanStep(from, reached - p, n);
    ZVectorKernels::PanStereoRamp(destLeft, destRight, sourceLeft, sourceRight, n, 1.0f, 0.0f, float(from),
                                  float(panStep), accumulate, nullptr);
}

// A gain with a moving pan (e and p: the pan's effective and previous values), out of line as the moving pan.
[[gnu::noinline]] void GainRampsGainPanMoving(ZParameter& gain, ZValueParameter& pan, double e, double p,
                                              float* const* source, float* const* destination, int32_t n, double scale,
                                              double panOffset, bool accumulate)
{
    const double reached = ZRampHorizon::Reach(p, e, n);
    pan.SetPreviousEffective(reached);
    // The offset moves the start but cancels out of the change. With p 0.2, reached 0.6 and offset
    // 0.5, the ramp starts at 0.7 and its change of 0.4 is cut to 0.3. The stored previous value
    // stays free of the offset.
    const double from = std::clamp(p + panOffset, -1.0, 1.0);
    const double panStep = PanStep(from, reached - p, n);
    double start = 0, step = 0;
    // The result is not needed: a resting gain comes back with step 0, which the ramp kernel takes
    // as a constant gain under the moving pan.
    GainRampOrRest(gain, n, start, step, scale);
    ZVectorKernels::PanStereoRamp(destination[0], destination[1], source[0], source[1], n, float(start), float(step),
                                  float(from), float(panStep), accumulate, nullptr);
}

// A moving stereo amount (v and from: its effective and previous values), out of line as the moving pan.
[[gnu::noinline]] void GainRampsStereoAmountMoving(ZValueParameter& amount, double v, double from, float* left,
                                                   float* right, int32_t n, bool modeFlag)
{
    const double reached = ZRampHorizon::Reach(from, v, n);
    amount.SetPreviousEffective(reached);
    // The kernel takes the amount plus 1, so an amount of 0 becomes 1, the setting that the
    // resting path skips as no change. The added 1 cancels out of the step.
    ZVectorKernels::StereoCrossMixRamp(left, right, left, right, n, from + 1, n > 0 ? (reached - from) / n : 0.0,
                                       modeFlag);
}

// A gain that is not at rest, in place on count channels: out of line, so that the gains at rest (most blocks)
// set up nothing for it.
[[gnu::noinline]] void GainRampsInPlaceMoving(ZParameter& gain, float* const* channels, int32_t count, int32_t n,
                                              double scale)
{
    // The size of the step alone chooses between ramp and constant; the call's own answer is not
    // used.
    double start = 0, step = 0;
    gain.GetInterpolationRamp(n, start, step, scale);
    // Decided once for all channels, as at rest.
    if (std::fabs(step) >= kTiny)
    {
        const float from = float(start);
        const float by = float(step);
        for (int32_t c = 0; c < count; ++c)
            ZVectorKernels::MulRamp(channels[c], channels[c], n, from, by);
    }
    else if (std::fabs(start - 1) >= kTiny)
    {
        // A gain within kTiny of 1 reaches neither branch, and the samples stay as they are.
        const float factor = float(start);
        for (int32_t c = 0; c < count; ++c)
            platform::signal::MulC(channels[c], channels[c], n, factor);
    }
}

// A constant gain on count channels: ApplyGainRampChannel's choice for a step of zero.
[[gnu::always_inline]] inline void GainRampsConstant(float* const* source, float* const* destination, int32_t count,
                                                     int32_t n, double gain, bool accumulate)
{
    // The gain that can be skipped depends on the mode. Adding with gain 0 changes nothing, while
    // replacing with gain 0 must still write silence over the old destination. Replacing at unity
    // is a plain copy, or nothing in place.
    if (accumulate)
    {
        if (std::fabs(gain) >= kTiny)
            for (int32_t c = 0; c < count; ++c)
                ZVectorKernels::MulConstAdd(destination[c], source[c], n, float(gain));
    }
    else if (std::fabs(gain - 1) >= kTiny)
    {
        const float factor = float(gain);
        for (int32_t c = 0; c < count; ++c)
            platform::signal::MulC(destination[c], source[c], n, factor);
    }
    else
        for (int32_t c = 0; c < count; ++c)
            CopyIfDifferent(source[c], destination[c], n);
}

// A gain that is not at rest on count channels, out of line as the one in place.
[[gnu::noinline]] void GainRampsMoving(ZParameter& gain, float* const* source, float* const* destination, int32_t count,
                                       int32_t n, double scale, bool accumulate)
{
    double start = 0, step = 0;
    gain.GetInterpolationRamp(n, start, step, scale);
    if (std::fabs(step) < kTiny)
    {
        // A ramp too flat to count is treated as constant at its start value, and so gets the same
        // skips and copies as a resting gain.
        GainRampsConstant(source, destination, count, n, start, accumulate);
        return;
    }
    const float from = float(start);
    const float by = float(step);
    for (int32_t c = 0; c < count; ++c)
        if (accumulate)
            ZVectorKernels::MulRampAdd(destination[c], source[c], n, from, by);
        else
            ZVectorKernels::MulRamp(destination[c], source[c], n, from, by);
}

// ApplyGainRamp's body, inline for the pan ramps' centred case: ApplyGainRampChannel's choice, made once for all
// channels; at rest (most blocks) without the ramp's set-up.
[[gnu::always_inline]] inline void GainRampsApply(ZParameter& gain, float* const* source, float* const* destination,
                                                  int32_t count, int32_t n, double scale, bool accumulate)
{
    double resting = 0;
    if (gain.GetRestingGain(scale, resting))
        GainRampsConstant(source, destination, count, n, resting, accumulate);
    else
        GainRampsMoving(gain, source, destination, count, n, scale, accumulate);
}
}

// ---- Meters ----

namespace
{
// The last step of the three meter updates. The level is held within the parameter's bounds and
// stored both as effective value and as value before the change is posted, so that whoever reacts
// to the post finds the new level.
void FinishMeter(ZValueParameter& meter, double v)
{
    ZBoundDouble& value = meter.GetValue();
    v = std::clamp(v, value.GetMinimum(), value.GetMaximum());
    meter.StoreEffective(v);
    value.MarkSet();
    value.Replace(v);
    meter.PostValueChanged();
}
}

double ZAudioPluginBase::MeterDecayOver(int32_t n)
{
    // A module's meters decay over the same block length, block after block: one power per length.
    if (n != meterDecayLength_)
    {
        // With a decay of 0.999 and 64 samples the factor is about 0.938. The stored power is tied
        // to the length alone, so code that changes meterDecay_ must also invalidate
        // meterDecayLength_, or blocks of the same length keep the old decay.
        meterDecayPower_ = std::pow(meterDecay_, n);
        meterDecayLength_ = n;
    }
    return meterDecayPower_;
}

void ZAudioPluginBase::UpdateMeterExponential(ZValueParameter& meter, double level, int32_t n)
{
    // A higher level is taken at once, a lower one only as fast as the decay allows: 0.8 with a
    // factor of 0.5 falls to 0.4, but a level of 0.6 holds the meter at 0.6.
    FinishMeter(meter, std::max(meter.GetCurrentValue() * MeterDecayOver(n), level));
}

void ZAudioPluginBase::UpdateMeterLinear(ZValueParameter& meter, double level, int32_t n)
{
    // Falls by a fixed amount per sample: from -10 with a fall of 0.01, a block of 100 samples
    // gives -11, unless the new level is higher.
    FinishMeter(meter, std::max(meter.GetCurrentValue() - n * meterFall_, level));
}

void ZAudioPluginBase::UpdateMeterReduction(ZValueParameter& meter, double gain, int32_t n)
{
    // The meter's value is in decibels, but the decay works on the linear reduction 1 - a, so the
    // meter returns towards 0 dB. From a = 0.5 with a factor of 0.5 the old reduction shrinks to
    // 0.25; a new gain of 0.9 asks for only 0.1, so 0.25 wins and the meter shows about -2.5 dB.
    const double a = std::pow(10.0, meter.GetCurrentValue() / 20);
    const double r = std::max(MeterDecayOver(n) * (1 - a), 1 - gain);
    // A gain of 0 makes r equal to 1, and the floor keeps the logarithm finite at -200 dB before
    // the meter's own bounds apply.
    FinishMeter(meter, 20 * std::log10(std::max(1 - r, 1e-10)));
}

// ---- Channels ----

void ZAudioPluginBase::CopyChannels(float* const* source, float* const* destination, int32_t n) const
{
    for (int32_t c = 0; c < channelCount_; ++c)
        CopyIfDifferent(source[c], destination[c], n);
}

void ZAudioPluginBase::ClearChannels(float* const* channels, int32_t n) const
{
    for (int32_t c = 0; c < channelCount_; ++c)
        platform::signal::Zero(channels[c], n);
}

void ZAudioPluginBase::ScaleChannels(float* const* channels, int32_t n, float factor) const
{
    for (int32_t c = 0; c < channelCount_; ++c)
        platform::signal::MulC(channels[c], channels[c], n, factor);
}

// ---- Gain ramps ----

void ZAudioPluginBase::ApplyGainRampInPlace(ZParameter& gain, float* const* channels, int32_t n, double scale)
{
    // At rest (most blocks) a constant gain, decided here without the ramp's set-up; at unity (within 1e-10: the
    // same float) nothing changes.
    double resting = 0;
    if (gain.GetRestingGain(scale, resting))
    {
        if (std::fabs(resting - 1) >= kTiny)
        {
            const float factor = float(resting);
            const int32_t count = channelCount_;
            for (int32_t c = 0; c < count; ++c)
                platform::signal::MulC(channels[c], channels[c], n, factor);
        }
        return;
    }
    GainRampsInPlaceMoving(gain, channels, channelCount_, n, scale);
}

void ZAudioPluginBase::ApplyGainRampPowerInPlace(ZParameter& gain, float* const* channels, int32_t n, double scale,
                                                 double exponent)
{
    // The logarithm needs a positive argument, so a gain of 0 or below gives 0 whatever the
    // exponent.
    auto power = [exponent](double x) { return x > 0 ? std::exp(exponent * std::log(x)) : 0.0; };
    double start = 0, step = 0;
    if (GainRampOrRest(gain, n, start, step, scale))
    {
        // The power is taken at the two ends of the block and joined by a straight line, not
        // worked out for each sample. A gain from 0.25 to 1 with exponent 0.5 runs from 0.5 to 1
        // and passes 0.75 halfway, where the exact curve would give about 0.79.
        const double end = start + step * n;
        const double from = power(start);
        const double stepPower = n > 0 ? (power(end) - from) / n : 0.0;
        for (int32_t c = 0; c < channelCount_; ++c)
        {
            // Tested on the powered values, because a moving gain can have a still power: exponent
            // 0 gives 1 at both ends of a positive ramp, and the channels are left alone.
            if (std::fabs(stepPower) >= kTiny)
                ZVectorKernels::MulRamp(channels[c], channels[c], n, float(from), float(stepPower));
            else if (std::fabs(from - 1) >= kTiny)
                platform::signal::MulC(channels[c], channels[c], n, float(from));
        }
        return;
    }
    // Testing the plain gain is enough, since 1 to any power is 1; the power is then worked out
    // only for gains that need it.
    if (std::fabs(start - 1) >= kTiny)
        for (int32_t c = 0; c < channelCount_; ++c)
            platform::signal::MulC(channels[c], channels[c], n, float(power(start)));
}

void ZAudioPluginBase::ApplyGainRampChannel(const float* source, float* destination, int32_t n, double start,
                                            double step, bool accumulate)
{
    // GainRampsConstant and GainRampsMoving make the same choice for several channels at once. A
    // threshold changed here has to change there too, or single channels and channel groups would
    // differ.
    const bool ramp = std::fabs(step) >= kTiny;
    if (accumulate)
    {
        if (ramp)
            ZVectorKernels::MulRampAdd(destination, source, n, float(start), float(step));
        else if (std::fabs(start) >= kTiny)
            ZVectorKernels::MulConstAdd(destination, source, n, float(start));
        return;
    }
    if (ramp)
        ZVectorKernels::MulRamp(destination, source, n, float(start), float(step));
    else if (std::fabs(start - 1) >= kTiny)
        platform::signal::MulC(destination, source, n, float(start));
    else
        CopyIfDifferent(source, destination, n);
}

void ZAudioPluginBase::ApplyGainRamp(ZParameter& gain, float* const* source, float* const* destination, int32_t n,
                                     double scale, bool accumulate)
{
    GainRampsApply(gain, source, destination, channelCount_, n, scale, accumulate);
}

void ZAudioPluginBase::ApplyGainRampSingle(ZParameter& gain, const float* source, float* destination, int32_t n,
                                           double scale, bool accumulate)
{
    // At rest at unity in place, or adding silence: nothing to do.
    double resting = 0;
    if (gain.GetRestingGain(scale, resting) &&
        (accumulate ? std::fabs(resting) < kTiny : source == destination && std::fabs(resting - 1) < kTiny))
        return;
    double start = 0, step = 0;
    GainRampOrRest(gain, n, start, step, scale);
    ApplyGainRampChannel(source, destination, n, start, step, accumulate);
}

// ---- Pan ----

void ZAudioPluginBase::ApplyVolumePanThenGain(ZParameter& volume, ZValueParameter& pan, ZParameter& gain,
                                              float* const* source, float* const* destination, int32_t n)
{
    // With the volume at unity and the pan centred, the first stage would only copy, so the gain
    // goes from source to destination in one pass.
    if (ZGainRamps::RestsAtUnity(volume, 1.0) && ZGainRamps::RestsCentred(pan))
    {
        // ApplyGainRamp's body in line: most blocks of every Ratio end here.
        GainRampsApply(gain, source, destination, channelCount_, n, 1.0, false);
        return;
    }
    // This stage writes the destination and the gain then works on it in place. In the other
    // order, this stage would overwrite the gain's result with the source.
    ApplyGainPanRamped(volume, pan, source, destination, n, 1.0, 0.0, false);
    ApplyGainRampInPlace(gain, destination, n, 1.0);
}

void ZAudioPluginBase::ApplyGainPanRamped(ZParameter& gain, ZValueParameter& pan, float* const* source,
                                          float* const* destination, int32_t n, double scale, double panOffset,
                                          bool accumulate)
{
    if (channelCount_ != 2)
    {
        // Panning needs exactly two channels. For another count only the gain is applied, and the
        // pan's previous value is not moved on.
        GainRampsApply(gain, source, destination, channelCount_, n, scale, accumulate);
        return;
    }
    const double e = pan.GetEffectiveValue();
    const double p = pan.GetPreviousEffective();
    // Tested without the offset, which shifts both ends of the movement alike.
    if (std::fabs(e - p) >= kTiny)
    {
        GainRampsGainPanMoving(gain, pan, e, p, source, destination, n, scale, panOffset, accumulate);
        return;
    }
    const double position = std::clamp(e + panOffset, -1.0, 1.0);
    // The offset counts towards the centre: a pan of 0.25 with an offset of -0.25 is centred, and
    // only the gain remains to be applied.
    if (std::fabs(position) < kTiny)
    {
        GainRampsApply(gain, source, destination, 2, n, scale, accumulate);
        return;
    }
    double start = 0, step = 0;
    // The gain may still move while the pan rests, hence the ramp kernel with a pan step of 0.
    // Otherwise start holds the constant gain.
    if (GainRampOrRest(gain, n, start, step, scale))
        ZVectorKernels::PanStereoRamp(destination[0], destination[1], source[0], source[1], n, float(start),
                                      float(step), float(position), 0.0f, accumulate, nullptr);
    else
        ZVectorKernels::PanStereo(destination[0], destination[1], source[0], source[1], n, float(start),
                                  float(position), accumulate, nullptr);
}

void ZAudioPluginBase::ApplyPanRamped(ZValueParameter& pan, const float* sourceLeft, const float* sourceRight,
                                      float* destLeft, float* destRight, int32_t n, bool accumulate)
{
    const double e = pan.GetEffectiveValue();
    const double p = pan.GetPreviousEffective();
    // Centred at rest in place (most blocks): nothing to do, before any set-up.
    if (e == p && std::fabs(e) < kTiny && !accumulate && sourceLeft == destLeft && sourceRight == destRight)
        return;
    if (std::fabs(e - p) >= kTiny)
    {
        GainRampsPanMoving(pan, e, p, sourceLeft, sourceRight, destLeft, destRight, n, accumulate);
        return;
    }
    // A difference below kTiny lands here as well: the current value is used for the whole block,
    // and the previous value stays as it was.
    const double position = std::clamp(e, -1.0, 1.0);
    if (std::fabs(position) < kTiny)
    {
        PassStereo(sourceLeft, sourceRight, destLeft, destRight, n, accumulate);
        return;
    }
    ZVectorKernels::PanStereo(destLeft, destRight, sourceLeft, sourceRight, n, 1.0f, float(position), accumulate,
                              nullptr);
}

void ZAudioPluginBase::ApplyPanLawRamped(ZValueParameter& pan, ZValueParameter& panLaw, const float* sourceLeft,
                                         const float* sourceRight, float* destLeft, float* destRight, int32_t n,
                                         bool accumulate)
{
    // The law is not ramped: a new value holds for the whole block from its first sample, and only
    // the pan moves gradually.
    const double law = panLaw.GetEffectiveValue();
    // The power is worked out again only when the law changes. The flag covers the first call,
    // when no earlier law can be compared.
    if (!panLawKnown_ || law != panLawDecibels_)
    {
        // A law of 6 gives a gain of 1, a law of 3 about 0.708 and a law of 0 about 0.501.
        panLawGain_ = std::pow(10.0, (law - 6) / 20);
        panLawDecibels_ = law;
        panLawKnown_ = true;
    }
    const double c = panLawGain_;
    // A law within about 0.0001 dB of 6 takes the plain pan, which then also looks after the pan's
    // previous value.
    if (std::fabs(c - 1) < 1e-5)
    {
        ApplyPanRamped(pan, sourceLeft, sourceRight, destLeft, destRight, n, accumulate);
        return;
    }
    const double e = pan.GetEffectiveValue();
    const double p = pan.GetPreviousEffective();
    if (std::fabs(e - p) >= kTiny)
    {
        // The same hand-over as in GainRampsPanMoving: the end of this ramp is stored as the start
        // of the next. The law's gain is passed with a step of 0.
        const double reached = ZRampHorizon::Reach(p, e, n);
        pan.SetPreviousEffective(reached);
        const double from = std::clamp(p, -1.0, 1.0);
        const double panStep = PanStep(from, reached - p, n);
        ZVectorKernels::PanStereoMatrixRamp(destLeft, destRight, sourceLeft, sourceRight, n, 1.0f, 0.0f, float(from),
                                            float(panStep), float(c), 0.0f, accumulate, nullptr);
        return;
    }
    const double position = std::clamp(e, -1.0, 1.0);
    // The centre passes both sides at unity whatever the law, because the matrix kernel is not
    // reached.
    if (std::fabs(position) < kTiny)
    {
        PassStereo(sourceLeft, sourceRight, destLeft, destRight, n, accumulate);
        return;
    }
    ZVectorKernels::PanStereoMatrix(destLeft, destRight, sourceLeft, sourceRight, n, 1.0f, float(position), float(c),
                                    accumulate, nullptr);
}

// ---- Mixes ----

void ZAudioPluginBase::MixDryWetRamped(ZValueParameter& mix, float* const* dry, float* const* wet, int32_t n,
                                       bool equalPower)
{
    const double m = mix.GetEffectiveValue();
    if (Changed(mix))
    {
        // Read before the previous value is overwritten below, since the ramp starts from it.
        const double from = mix.GetPreviousEffective();
        const double reached = ZRampHorizon::Reach(from, m, n);
        mix.SetPreviousEffective(reached);
        const double step = n > 0 ? (reached - from) / n : 0.0;
        float wetWeights[kChunk];
        float dryWeights[kChunk];
        // The weights live on the stack, so a long block is cut up: 2500 samples run as 1024, 1024
        // and 452.
        for (int32_t offset = 0; offset < n; offset += kChunk)
        {
            const int32_t count = std::min(kChunk, n - offset);
            for (int32_t i = 0; i < count; ++i)
            {
                // Counted from the start of the block, not of the chunk, so the ramp runs on
                // across chunk borders without a jump.
                const double w = from + double(offset + i) * step;
                if (equalPower)
                {
                    // The squares of the two weights add up to 1, so halfway both are about 0.707;
                    // the linear mix below gives 0.5 each.
                    wetWeights[i] = float(std::sin(w * kHalfPi));
                    dryWeights[i] = float(std::cos(w * kHalfPi));
                }
                else
                {
                    wetWeights[i] = float(w);
                    dryWeights[i] = float(1 - w);
                }
            }
            for (int32_t c = 0; c < channelCount_; ++c)
                ZVectorKernels::MixInPlaceVar(wet[c] + offset, dry[c] + offset, count, wetWeights, dryWeights);
        }
        return;
    }
    // Fully wet needs no work, because the result belongs in the wet buffers. A mix of 0 does go
    // on, since the dry signal has to replace what they hold.
    if (std::fabs(m - 1) < kTiny)
        return;
    const float wetWeight = float(equalPower ? std::sin(m * kHalfPi) : m);
    const float dryWeight = float(equalPower ? std::cos(m * kHalfPi) : 1 - m);
    for (int32_t c = 0; c < channelCount_; ++c)
        ZVectorKernels::MixInPlace(wet[c], dry[c], n, wetWeight, dryWeight);
}

void ZAudioPluginBase::BlendTwoSignalsRamped(ZValueParameter& blend, float* const* first, float* const* second,
                                             int32_t n, bool compensate)
{
    auto weights = [compensate](double x, float& firstWeight, float& secondWeight)
    {
        // The blend runs from 0 (second only) over 1 (both) to 2 (first only). Without
        // compensation both weights are 1 in the middle. With it, k falls from 1 at the ends to
        // about 0.707 in the middle: at 0.5 it is about 0.854, which gives the first signal about
        // 0.427 and the second about 0.854.
        const double distance = std::fabs(x - 1);
        const double k = compensate ? 0.70710677 - 0.70710677 * distance + distance : 1.0;
        firstWeight = float(std::min(x, 1.0) * k);
        secondWeight = float(std::min(2 - x, 1.0) * k);
    };
    const double x = blend.GetEffectiveValue();
    if (Changed(blend))
    {
        const double from = blend.GetPreviousEffective();
        const double reached = ZRampHorizon::Reach(from, x, n);
        blend.SetPreviousEffective(reached);
        const double step = n > 0 ? (reached - from) / n : 0.0;
        for (int32_t i = 0; i < n; ++i)
        {
            float firstWeight, secondWeight;
            // Worked out once per sample and shared by the channels, so that they stay in step.
            weights(from + i * step, firstWeight, secondWeight);
            for (int32_t c = 0; c < channelCount_; ++c)
                second[c][i] = first[c][i] * firstWeight + second[c][i] * secondWeight;
        }
        return;
    }
    // At 0 the second signal has weight 1 and the first 0, with or without compensation, and the
    // second buffers already hold the result.
    if (std::fabs(x) < kTiny)
        return;
    float firstWeight, secondWeight;
    weights(x, firstWeight, secondWeight);
    // The second signal is also the destination, so its weight goes first.
    for (int32_t c = 0; c < channelCount_; ++c)
        ZVectorKernels::MixInPlace(second[c], first[c], n, secondWeight, firstWeight);
}

void ZAudioPluginBase::ApplyStereoAmountRamped(ZValueParameter& amount, float* left, float* right, int32_t n,
                                               bool modeFlag)
{
    // A single channel has nothing to cross-mix, and the amount's previous value is not moved on.
    // With more than two channels, only the two passed in are changed.
    if (channelCount_ < 2)
        return;
    const double v = amount.GetEffectiveValue();
    const double from = amount.GetPreviousEffective();
    if (std::fabs(v - from) >= kTiny)
    {
        GainRampsStereoAmountMoving(amount, v, from, left, right, n, modeFlag);
        return;
    }
    // An amount of 0 leaves both channels untouched; other values reach the kernel with 1 added,
    // as in the moving case.
    if (std::fabs(v) >= kTiny)
        ZVectorKernels::StereoCrossMix(left, right, left, right, n, float(v + 1), modeFlag);
}
