/*
 * Applies one selectable math function per sample to each channel, with a constant or a second
 * input as the other operand. Process cuts a block into chunks, puts silence in place of absent
 * inputs and hands each channel to ProcessChannel, which switches on the mode index. Results that
 * are not finite become 0, and most modes then pass through the output limit. Functions that look
 * back in time keep their memory per channel in a ZMathState, which ResetState must size before
 * processing, since channels beyond its count are skipped.
 */
#include "library/modules/math/ZMath.h"

#include "library/kernels/ZVectorKernels.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>

namespace signal = platform::signal;

// The position in this table is the mode number that UpdateParameterStates and ProcessChannel
// test. Inserting or moving an entry means renumbering both.
const char* const ZMath::kModeNames[kModeCount] = {"Set constant",
                                                   "Add constant",
                                                   "Subtract constant",
                                                   "Multiply by constant",
                                                   "Divide by constant",
                                                   "Modulo by constant",
                                                   "Maximize",
                                                   "Minimize",
                                                   "Limit",
                                                   "Invert polarity",
                                                   "Invert",
                                                   "Derivative",
                                                   "Derivative 2nd order",
                                                   "Convert to dB",
                                                   "Convert from dB",
                                                   "Abs",
                                                   "Sqr",
                                                   "Sqrt",
                                                   "Power by constant",
                                                   "Sin",
                                                   "Cos",
                                                   "Tan",
                                                   "ATan",
                                                   "Tanh",
                                                   "Exp",
                                                   "Ln",
                                                   "Add",
                                                   "Subtract",
                                                   "Multiply",
                                                   "Divide",
                                                   "Modulo",
                                                   "Power",
                                                   "Maximize by sidechain",
                                                   "Minimize by sidechain",
                                                   "Zero-crossing detect",
                                                   "Zero-crossing switch"};

namespace
{
// A divisor or modulus closer to 0 than this is replaced by it, with the divisor's sign (+ for 0).
constexpr double MathkSmallestDivisor = 1e-10;
// Half width of the dead zone around 0 in modes 34 and 35: a signal has to leave it on both sides
// to count as crossing, so tiny noise around 0 does not trigger.
constexpr float MathkCrossing = 1e-8f;

// Keeps divisions finite for ordinary inputs: 0 becomes 1e-10, and -0.0 becomes -1e-10 because its
// sign bit is set. NaN needs its own test, as it fails the comparison, and gives +1e-10.
template <class T>
T MathDivisor(T v)
{
    if (std::fabs(v) < T(MathkSmallestDivisor) || std::isnan(v))
        return std::signbit(v) && !std::isnan(v) ? T(-MathkSmallestDivisor) : T(MathkSmallestDivisor);
    return v;
}

// A value object over minimum .. maximum shown with six decimals.
class ZMathValue : public ZBoundDouble
{
public:
    ZMathValue(double value, double minimum, double maximum)
        : ZBoundDouble(ZValueBinding<double>(value), minimum, maximum)
    {
        format_ = "{0.6}";
    }
};

class ZMathLimitValue : public ZBoundMaxTextQuadratic
{
public:
    ZMathLimitValue() : ZBoundMaxTextQuadratic(ZValueBinding<double>(1.0), 0.0, 10.0) { format_ = "{0.6}"; }
};

// Reads x[i] before it writes y[i], so y may be the same buffer as x; mode 7 relies on this.
template <class F>
void MathMap(float* y, const float* x, int32_t n, F f)
{
    for (int32_t i = 0; i < n; ++i)
        y[i] = f(x[i]);
}

template <class F>
void MathMap2(float* y, const float* x, const float* s, int32_t n, F f)
{
    for (int32_t i = 0; i < n; ++i)
        y[i] = f(x[i], s[i]);
}
}  // namespace

// ---- State ----

void ZMathState::Prepare(int32_t channels)
{
    // A negative count is treated as 0.
    channels = std::max(channels, 0);
    // One or two channels get exact storage, larger counts the next power of two: 3 takes 4, 6
    // takes 8.
    const int32_t capacity = channels <= 2 ? channels : zarray_detail::PowerOfTwoAtOrAbove(channels);
    armed.SetCapacity(capacity);
    switchValue.SetCapacity(capacity);
    previousSample.SetCapacity(capacity);
    previousDifference.SetCapacity(capacity);
    armed.SetCount(channels);
    switchValue.SetCount(channels);
    previousSample.SetCount(channels);
    previousDifference.SetCount(channels);
    // Filled after the counts are set, so channels kept from an earlier call are reset too.
    // Disarmed means that a signal must first go negative before a crossing counts; the switch
    // starts at +1.
    std::fill(armed.begin(), armed.end(), uint8_t(0));
    std::fill(switchValue.begin(), switchValue.end(), 1.0f);
    std::fill(previousSample.begin(), previousSample.end(), 0.0f);
    std::fill(previousDifference.begin(), previousDifference.end(), 0.0f);
}

// ---- Parameters ----

ZMathLimitParameter::ZMathLimitParameter() : ZValueParameter(std::make_unique<ZMathLimitValue>()) {}

// ---- Module ----

ZMath::ZMath(ZModule& module)
    : ZModulePlugin(module, ZString("ZMath"), ZString("Tools")), mode(kModeNames, kModeCount, 0),
      parameter(std::make_unique<ZMathValue>(0.0, -1000.0, 1000.0)),
      minimum(std::make_unique<ZMathValue>(-1.0, -1000.0, 1000.0)),
      maximum(std::make_unique<ZMathValue>(1.0, -1000.0, 1000.0))
{
    // Two inputs and one output. The second input is the side-chain, the other operand in modes 26
    // to 33.
    SetPortLayout(GetChannelsPerPort(), 2, 1);
}

ZMath::~ZMath() = default;

void ZMath::DefineParameters()
{
    ZModulePlugin::DefineParameters();
    mode.InitChoice(this, ZString("Mode"), ZString("Mode"),
                    ZString("<name>Mode</name> defines the function that this unit performs."), 0);
    parameter.InitReal(this, ZString("Parameter"), ZString("P"),
                       ZString("<name>Parameter</name> defines a parameter required for some functions, such as "
                               "<value>add constant</value>."));
    // The last sentence of this text depends on the kLimitOff test at the end of ProcessChannel.
    limit.InitReal(this, ZString("Output limit"), ZString("Limit"),
                   ZString("<name>Output limit</name> limits the output by the specified value and serves as a "
                           "precaution for functions such as division, which may result in infinity or very high "
                           "numbers. Set maximum value to disable this protection."));
    minimum.InitReal(this, ZString("Minimum"), ZString("Min"),
                     ZString("<name>Minimum</name> defines the minimum value for limiting functions such as "
                             "<value>maximize</value> or <value>limit</value>."));
    maximum.InitReal(this, ZString("Maximum"), ZString("Max"),
                     ZString("<name>Maximum</name> defines the maximum value for limiting functions such as "
                             "<value>minimize</value> or <value>limit</value>."));
    // Comes after the mode has been set up, because the flags are derived from it.
    UpdateParameterStates();
}

// Works out which of Parameter, Minimum and Maximum the current mode uses, in that order, and
// returns true if a flag changed. Going from mode 0 to mode 8 turns {true, false, false} into
// {false, true, true}.
bool ZMath::UpdateParameterStates()
{
    const int32_t m = mode.GetIndex();
    const bool next[3] = {m < 6 || m == 18, m == 6 || m == 8, m == 7 || m == 8};
    bool changed = false;
    // The |= lets all three exchanges run; a short-circuiting || would leave the later flags stale
    // after the first change. Relaxed order is enough for the flags themselves, as each is swapped
    // atomically and none publishes other data.
    for (int32_t i = 0; i < 3; ++i)
        changed |= active_[i].exchange(next[i], std::memory_order_relaxed) != next[i];
    return changed;
}

void ZMath::ResetState()
{
    ZModulePlugin::ResetState();
    state_.Prepare(GetChannelCount());
    UpdateParameterStates();
}

void ZMath::ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n)
{
    Process(state_, inputs, outputs, n);
}

// The state is an argument, so the caller decides which memory the run continues. A null output
// skips that channel; a null input or side-chain is processed as silence, which need not give a
// silent output: mode 0 still writes its constant and mode 20 computes cos(0).
void ZMath::Process(ZMathState& state, float* const* inputs, float* const* outputs, int32_t n)
{
    if (outputs == nullptr || n <= 0)
        return;
    // The smaller count guards the per-channel arrays of the state against an index past their
    // end.
    const int32_t channels = std::min(GetChannelCount(), state.GetChannelCount());
    const int32_t stride = GetChannelsPerPort();
    alignas(32) float silence[kMaxChunk];
    bool silent = false;
    for (int32_t done = 0; done < n; done += kMaxChunk)
    {
        // ProcessChannel has a scratch buffer of kMaxChunk samples, so m must not exceed that.
        const int32_t m = std::min(kMaxChunk, n - done);
        for (int32_t c = 0; c < channels; ++c)
        {
            float* y = outputs[c];
            if (y == nullptr)
                continue;
            const float* x = inputs != nullptr ? inputs[c] : nullptr;
            // Side-chain channels follow those of the main port: with 2 channels per port, channel
            // 1 reads inputs[3].
            const float* s = inputs != nullptr && GetInputPortCount() > 1 ? inputs[stride + c] : nullptr;
            if (x == nullptr || s == nullptr)
            {
                // The buffer is uninitialised until the first channel needs it, and is then
                // cleared once for the whole call.
                if (!silent)
                    signal::Zero(silence, kMaxChunk);
                silent = true;
            }
            // The silence buffer is one chunk long, so it is passed without the done offset.
            ProcessChannel(state, c, x != nullptr ? x + done : silence, s != nullptr ? s + done : silence, y + done, m);
        }
    }
}

// Computes one chunk of one channel in three steps: the function itself, the removal of non-finite
// results, the output limit. Settings are read once at the top, so they stay constant over the
// chunk. The state indexed by c carries modes 11, 12, 34 and 35 across chunk and block borders.
void ZMath::ProcessChannel(ZMathState& state, int32_t c, const float* x, const float* s, float* y, int32_t n)
{
    const int32_t m = mode.GetIndex();
    const float p = float(parameter.GetEffectiveValue());
    const float lo = float(minimum.GetEffectiveValue());
    const float hi = float(maximum.GetEffectiveValue());
    alignas(32) float scratch[kMaxChunk];
    switch (m)
    {
    case 0:
        signal::Set(y, n, p);
        break;
    case 1:
        MathMap(y, x, n, [p](float v) { return v + p; });
        break;
    case 2:
        MathMap(y, x, n, [p](float v) { return v - p; });
        break;
    case 3:
        signal::MulC(y, x, n, p);
        break;
    case 4:
        // Multiplies by the reciprocal, worked out in double: 4 gives 0.25, and 0 gives 1e10
        // instead of infinity.
        signal::MulC(y, x, n, float(1.0 / MathDivisor(double(p))));
        break;
    case 5:
        ZVectorKernels::ModConst(y, x, n, MathDivisor(p));
        break;
    case 6:
        signal::Move(y, x, n);
        // Maximize uses the Minimum parameter, as the larger of sample and lo: with lo = -1, -1.5
        // becomes -1 and 0.3 stays.
        signal::ThresholdLT(y, y, n, lo);
        break;
    case 7:
        signal::Move(y, x, n);
        MathMap(y, y, n, [hi](float v) { return std::min(v, hi); });
        break;
    case 8:
        signal::Move(y, x, n);
        ZVectorKernels::Clamp(y, y, n, lo, hi);
        break;
    case 9:
        signal::Move(y, x, n);
        ZVectorKernels::Negate(y, n);
        break;
    case 10:
        // Not guarded by MathDivisor: 1 / 0 is infinite here and is turned into 0 by the sweep
        // after the switch.
        MathMap(y, x, n, [](float v) { return 1.0f / v; });
        break;
    case 11:
        // The returned value is kept as the predecessor of the next chunk's first sample; without
        // it every chunk border would produce a false step. Mode 12 shares this field.
        state.previousSample[c] = ZVectorKernels::Difference(y, x, n, state.previousSample[c]);
        break;
    case 12:
        ZVectorKernels::SecondDifference(y, x, n, state.previousSample[c], state.previousDifference[c]);
        break;
    case 13:
        // The floor keeps the logarithm defined: 0 and negative samples come out as -300 dB. The
        // factor below is 20 / ln(10), so 0.5 gives -0.693 * 8.686 = -6.02.
        signal::ThresholdLT(y, x, n, 1e-15f);
        signal::Ln(y, y, n);
        signal::MulC(y, y, n, 8.68588924f);
        break;
    case 14:
        // Inverse of mode 13, by ln(10) / 20: -6.02 gives about 0.5.
        signal::MulC(y, x, n, 0.115129255f);
        signal::Exp(y, y, n);
        break;
    case 15:
        MathMap(y, x, n, [](float v) { return std::fabs(v); });
        break;
    case 16:
        signal::Sqr(y, x, n);
        break;
    case 17:
        // Negative samples are raised to 0, so their root is 0.
        signal::ThresholdLT(y, x, n, 0.0f);
        signal::Sqrt(y, y, n);
        break;
    case 18:
        // A negative sample works with a whole exponent, (-2)^3 = -8; with a fractional one the
        // result is NaN and ends as 0.
        MathMap(y, x, n, [p](float v) { return std::pow(v, p); });
        break;
    case 19:
        signal::Sin(y, x, n);
        break;
    case 20:
        signal::Cos(y, x, n);
        break;
    case 21:
        MathMap(y, x, n, [](float v) { return std::tan(v); });
        break;
    case 22:
        MathMap(y, x, n, [](float v) { return std::atan(v); });
        break;
    case 23:
        MathMap(y, x, n, [](float v) { return std::tanh(v); });
        break;
    case 24:
        signal::Exp(y, x, n);
        break;
    case 25:
        // The small addend turns the logarithm of 0 into about -34.5. It does not lift negative
        // samples as mode 13 does.
        MathMap(y, x, n, [](float v) { return v + 1e-15f; });
        signal::Ln(y, y, n);
        break;
    case 26:
        signal::Add(y, x, s, n);
        break;
    case 27:
        MathMap2(y, x, s, n, [](float a, float b) { return a - b; });
        break;
    case 28:
        signal::Mul(y, x, s, n);
        break;
    case 29:
        // The guarded divisors go to scratch, so the side-chain input stays unchanged. 0.5 over 0
        // becomes 0.5 / 1e-10 = 5e9, which is left to the output limit.
        MathMap(scratch, s, n, [](float v) { return MathDivisor(v); });
        MathMap2(y, x, scratch, n, [](float a, float b) { return a / b; });
        break;
    case 30:
        MathMap(scratch, s, n, [](float v) { return MathDivisor(v); });
        ZVectorKernels::Mod(y, x, scratch, n);
        break;
    case 31:
        MathMap2(y, x, s, n, [](float a, float b) { return std::pow(a, b); });
        break;
    case 32:
        MathMap2(y, x, s, n, [](float a, float b) { return std::max(a, b); });
        break;
    case 33:
        MathMap2(y, x, s, n, [](float a, float b) { return std::min(a, b); });
        break;
    case 34:
    {
        bool armed = state.armed[c] != 0;
        for (int32_t i = 0; i < n; ++i)
        {
            const float v = x[i];
            float out = 0.0f;
            // Gives 1 for the first sample above the dead zone after one below it, else 0: -0.5,
            // 0.2, 0.3, -0.1, 0.4 gives 0, 1, 0, 0, 1.
            if (v > MathkCrossing && armed)
            {
                out = 1.0f;
                armed = false;
            }
            if (v < -MathkCrossing)
                armed = true;
            y[i] = out;
        }
        state.armed[c] = armed ? 1 : 0;
        break;
    }
    case 35:
    {
        bool armed = state.armed[c] != 0;
        float value = state.switchValue[c];
        for (int32_t i = 0; i < n; ++i)
        {
            const float v = x[i];
            // Same detection as mode 34, with the same armed flag, but each upward crossing flips
            // a held value. From +1, the input -0.5, 0.2, 0.3, -0.1, 0.4 gives 1, -1, -1, -1, 1.
            if (v > MathkCrossing && armed)
            {
                value = -value;
                armed = false;
            }
            if (v < -MathkCrossing)
                armed = true;
            y[i] = value;
        }
        state.armed[c] = armed ? 1 : 0;
        state.switchValue[c] = value;
        break;
    }
    default:
        // A mode index without a case passes the input through.
        signal::Move(y, x, n);
        break;
    }
    // 1 / 0, the logarithm of a negative number, a negative base's power, tan near pi/2: such results are 0.
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(y[i]))
            y[i] = 0.0f;
    // These three modes are bounded by Minimum and Maximum, so a Maximum of 5 is not cut down by
    // the output limit.
    if (m == 6 || m == 7 || m == 8)
        return;
    // Runs after the sweep, so an infinite result stays 0 rather than becoming the limit. A limit
    // of 0 forces the output to 0.
    const float l = float(limit.GetEffectiveValue());
    if (double(l) < kLimitOff)
        ZVectorKernels::Clamp(y, y, n, -l, l);
}

ZAudioPlugin* CreateMathModule(ZModule& module) { return CreateModuleOf<ZMath>(module, true); }
