// The block processing of the Thickbox module: Drive, amplifier, convolution, compressor, the matching gain,
// Gain Out and Dry/Wet.

#include "library/dsp/filters/ZFilterDesign.h"
#include "library/kernels/ZVectorKernels.h"
#include "library/modules/thickbox/ZThickbox.h"
#include "library/params/parameters/ZRampHorizon.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>

namespace sig = platform::signal;

namespace
{
// Makes exp(kNepersPerDb * dB) the linear amplitude factor: 20 dB gives 10.
constexpr double kNepersPerDb = 0.11512925464970228;  // ln 10 / 20
// Lower bound of the mean-square levels, -100 dB, which keeps the divisions in ProcessChain finite
// on silence.
constexpr float kLevelFloor = 1e-10f;
constexpr double kButterworthQ = 0.7071067811865476;
}  // namespace

void ZThickbox::ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n)
{
    // The smallest count wins: the state's arrays were sized at its last Prepare, and the pointer
    // arrays below hold kMaxChannels entries per signal.
    const int32_t nc = std::min({GetChannelCount(), state_.GetChannelCount(), kMaxChannels});
    if (!prepared_ || n <= 0 || nc <= 0)
    {
        ZModulePlugin::ProcessBasicPlugin(inputs, outputs, n);
        return;
    }
    const int32_t stride = GetChannelsPerPort();
    const int32_t capacity = int32_t(state_.amplifier.size());
    float* const base = state_.scratch.Items();
    // Blocks are counted by the state's capacity, not by nc. With capacity 2, blocks 0 and 1 hold
    // the input copies, 2 and 3 the dry copies, 4 the reference, 5 the processed level, 6 the
    // filter output and 7 the zeros.
    const float* zeros = base + size_t(2 * capacity + 3) * ZThickboxState::kPiece;
    const bool hasSideChain = inputs != nullptr && GetInputPortCount() >= 2 && stride >= nc;
    // A moving Dynamics glides over the block, as the gains do, instead of stepping the matching gain (at rest:
    // its value, step 0).
    ZRampHorizon::Take(dynamics, n, amountAt_, amountStep_);
    // Scratch blocks hold kPiece samples, so a block of 2500 runs as 1024, 1024 and 452.
    for (int32_t done = 0; done < n; done += ZThickboxState::kPiece)
    {
        const int32_t m = std::min(ZThickboxState::kPiece, n - done);
        float* in[2 * kMaxChannels];
        float* out[kMaxChannels];
        for (int32_t c = 0; c < nc; ++c)
        {
            // The input is copied: outputs may be the input blocks, and Dry/Wet and Measure input read it last.
            float* copy = base + size_t(c) * ZThickboxState::kPiece;
            if (inputs != nullptr && inputs[c] != nullptr)
                sig::Copy(copy, inputs[c] + done, m);
            else
                sig::Zero(copy, m);
            in[c] = copy;
            // Side-chain blocks are used in place. A missing one reads the shared zero block,
            // which must therefore never be written through this array.
            const float* s = hasSideChain && inputs[stride + c] != nullptr ? inputs[stride + c] + done : zeros;
            in[nc + c] = const_cast<float*>(s);
            out[c] = outputs[c] + done;
        }
        ProcessPiece(in, out, m);
    }
}

void ZThickbox::ProcessPiece(float* const* inputs, float* const* outputs, int32_t n)
{
    // Drive writes to outputs and leaves the input copies as they came, so the final Dry/Wet mixes
    // against the signal before Drive.
    ApplyGainRamp(drive, inputs, outputs, n, 1.0, false);
    ProcessChain(state_, inputs, outputs, n);
    ApplyGainRampInPlace(gainOut, outputs, n, 1.0);
    MixDryWetRamped(dryWet, inputs, outputs, n, false);
}

// Reduces all channels to one level per sample: the mean of the squared filtered channels,
// smoothed by the follower. Filtered samples 0.6 and 0.2 give (0.36 + 0.04) / 2 = 0.2 at the
// follower's input.
void ZThickbox::Measure(ZThickboxState& state, const float* const* signal, bool reference, float* level, float* filter,
                        int32_t n)
{
    const int32_t nc = std::min(GetChannelCount(), state.GetChannelCount());
    auto& filters = reference ? state.referenceFilters : state.processedFilters;
    for (int32_t c = 0; c < nc; ++c)
    {
        preprocessor.Process(*filters[size_t(c)], signal[c], filter, n, true);
        // The first channel overwrites level, so it needs no clearing. Each channel is summed
        // before the next one reuses the filter block.
        if (c == 0)
            sig::Sqr(level, filter, n);
        else
            sig::AddProduct(level, filter, filter, n);
    }
    if (nc > 1)
        sig::MulC(level, level, n, float(1.0 / nc));
    ZLevelDetector& follower = reference ? referenceFollower : processedFollower;
    follower.Process(reference ? state.referenceFollower : state.processedFollower, level, n);
    // The follower answers in amplitude; the matching works on mean squares.
    sig::Sqr(level, level, n);
    // The floor has to follow the squaring, because the squared level is what gets divided.
    sig::ThresholdLT(level, level, n, kLevelFloor);
}

void ZThickbox::ProcessChain(ZThickboxState& state, float* const* inputs, float* const* outputs, int32_t n)
{
    const int32_t nc = std::min(GetChannelCount(), state.GetChannelCount());
    if (n <= 0 || nc <= 0)
        return;
    const int32_t capacity = int32_t(state.amplifier.size());
    float* const blocks = state.scratch.Items() + size_t(2 * capacity) * ZThickboxState::kPiece;
    float* const r = blocks;
    float* const p = blocks + ZThickboxState::kPiece;
    float* const filter = blocks + 2 * ZThickboxState::kPiece;

    // Both measurements share this preprocessor, so the prefilter is set before the first and
    // weights both levels alike.
    preprocessor.loudnessPrefilter = psychoAcoustic.GetState();
    // The side-chain pointers start right after the nc main channels. Without a side chain, the
    // reference must be measured now, because the stages below overwrite outputs in place.
    const float* const* reference = sideChain.GetState() ? inputs + nc : outputs;
    Measure(state, reference, true, r, filter, n);

    if (enableAmp.GetState())
    {
        amplifier.SetCharacter(ampType.GetIndex(), ampDrive.GetEffectiveValue(), ampCharacter.GetEffectiveValue());
        for (int32_t c = 0; c < nc; ++c)
            amplifier.Process(state.amplifier[size_t(c)], outputs[c], outputs[c], n);
    }
    if (enableConvolution.GetState())
        ProcessConvolution(state, outputs, n);
    // The compressor works on the coloured signal either way; the switch only changes what it
    // measures, and inputs still holds the signal before Drive.
    if (enableComp.GetState())
        compressor.Process(outputs, outputs, compMeasureInput.GetState() ? inputs : outputs, n, nc,
                           state.compressorPointers.data());

    Measure(state, outputs, false, p, filter, n);

    // The matching gain, into r.
    const double rangeDb = range.GetEffectiveValue();
    // The two limits are reciprocal: a Range of 6 dB gives about 0.501 and 1.995. At 0 dB both are
    // 1, and the clamp below then holds the gain at 1.
    const float low = float(std::exp(-kNepersPerDb * rangeDb));
    const float high = float(std::exp(kNepersPerDb * rangeDb));
    switch (mode.GetIndex())
    {
    case 0:
        for (int32_t i = 0; i < n; ++i)
            r[i] = r[i] / p[i];
        break;
    // Capped at 1, so this mode can lower the signal but not raise it.
    case 1:
        for (int32_t i = 0; i < n; ++i)
            r[i] = std::min(r[i] / p[i], 1.0f);
        break;
    // Uses the reference alone: the louder it is, the lower the gain. With low = 0.5, a reference
    // of 0.5 or less gives 1, 0.8 gives 0.625 and 1 gives 0.5.
    default:
        for (int32_t i = 0; i < n; ++i)
            r[i] = std::max(low, std::min(1.0f, low / r[i]));
        break;
    }
    ZVectorKernels::Clamp(r, r, n, low, high);
    for (int32_t i = 0; i < n; ++i)
    {
        // Dynamics blends between unity and the full gain: an amount of 0.5 turns a gain of 0.5
        // into 0.75.
        const float amount = float(amountAt_ + amountStep_ * double(i));
        r[i] = (1.0f - amount) + amount * r[i];
    }
    // Carries the glide into the next piece of the same block; without this, each piece would
    // restart at the block's first value.
    amountAt_ += amountStep_ * double(n);
    // One gain for every channel keeps the balance between them.
    for (int32_t c = 0; c < nc; ++c)
        sig::Mul(outputs[c], outputs[c], r, n);
}

// Runs only while the convolution is enabled, so a change made while it is off is noticed once it
// is switched on. The values seen are stored before the request, so one change asks for one
// reload.
void ZThickbox::CheckImpulseChange()
{
    const uint32_t version = file.GetVersion();
    const bool resample = resampling.GetState();
    if (version == impulseVersion_ && resample == impulseResampling_)
        return;
    impulseVersion_ = version;
    impulseResampling_ = resample;
    convolution.RequestReload();
}

// L' = 0.5 ((1 + w) L + (1 - w) R), R' likewise, w = 1 + Widening: the side signal times w, the mid unchanged.
// Written out rather than through the shared cross-mix kernel, whose vector body rounds differently from its
// scalar tail: this way the output is the same whatever the block split.
void ZThickbox::ApplyWidening(float* left, float* right, int32_t n)
{
    const double target = convolutionWidth.GetEffectiveValue();
    // A changed Widening glides from its last value across this call. Skipping is allowed only at
    // rest near 0, where w is 1 and the formula returns its input.
    const bool moving = std::fabs(target - widthPrevious_) >= 1e-10;
    if (!moving && std::fabs(target) < 1e-10)
        return;
    const double from = moving ? widthPrevious_ : target;
    const double step = moving ? (target - from) / n : 0.0;
    widthPrevious_ = target;
    for (int32_t i = 0; i < n; ++i)
    {
        const float w = float(1.0 + from + step * i);
        // Both samples are read before either is written, since each result needs both. With
        // Widening 1, w is 2, and L = 1, R = 0 become 1.5 and -0.5: the sum stays 1 and the
        // difference doubles.
        const float l = left[i];
        const float r = right[i];
        left[i] = 0.5f * ((1.0f + w) * l + (1.0f - w) * r);
        right[i] = 0.5f * ((1.0f + w) * r + (1.0f - w) * l);
    }
}

void ZThickbox::ProcessConvolution(ZThickboxState& state, float* const* outputs, int32_t n)
{
    const int32_t nc = std::min({GetChannelCount(), state.GetChannelCount(), convolution.GetChannelCount()});
    if (nc <= 0)
        return;
    CheckImpulseChange();
    const int32_t capacity = int32_t(state.amplifier.size());
    float* dry[kMaxChannels];
    for (int32_t c = 0; c < nc; ++c)
    {
        // The dry copies lie behind the capacity input copies, which the outer Dry/Wet still
        // needs.
        dry[c] = state.scratch.Items() + size_t(capacity + c) * ZThickboxState::kPiece;
        sig::Copy(dry[c], outputs[c], n);
    }
    convolution.Process(dry, outputs, n);
    if (nc >= 2)
        ApplyWidening(outputs[0], outputs[1], n);

    const double fs = GetSampleRate();
    const double hp = highPass.GetEffectiveValue();
    // Below 21 Hz the high-pass is skipped, as it is above 0.499 of the sample rate (23952 Hz at
    // 48 kHz), which keeps the design under the Nyquist frequency.
    if (hp >= 21.0 && hp <= 0.499 * fs)
    {
        // Coefficients are shared by the channels and redesigned only when the frequency changes;
        // the filter history is kept per channel.
        if (hp != highPassDesigned_)
        {
            ZFilterDesign::Design(highPassSection, ZFilterType::HighPass, 0.0, hp, fs, kButterworthQ);
            highPassDesigned_ = hp;
        }
        for (int32_t c = 0; c < nc; ++c)
            ZVectorKernels::Biquad(&highPassSection, &highPassStates[size_t(c)], outputs[c], outputs[c], n);
    }
    const double lp = lowPass.GetEffectiveValue();
    // Above 19999 Hz the low-pass is skipped. At a 32 kHz sample rate the second limit, 15968 Hz,
    // takes effect first.
    if (lp <= 19999.0 && lp <= 0.499 * fs)
    {
        if (lp != lowPassDesigned_)
        {
            ZFilterDesign::Design(lowPassSection, ZFilterType::LowPass, 0.0, lp, fs, kButterworthQ);
            lowPassDesigned_ = lp;
        }
        for (int32_t c = 0; c < nc; ++c)
            ZVectorKernels::Biquad(&lowPassSection, &lowPassStates[size_t(c)], outputs[c], outputs[c], n);
    }
    // The mix comes last, so widening and both cut filters shape only the wet part.
    MixDryWetRamped(convolutionDryWet, dry, outputs, n, true);
}
