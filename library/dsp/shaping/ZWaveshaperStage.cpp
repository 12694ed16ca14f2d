/*
 * Shapes samples with one of nine saturation curves and blends the result with the dry input.
 * Setup turns type, knee, normalisation and the anti-aliasing request into a few scales and a set
 * of function pointers, picked from tables of templates instantiated per curve and form.
 * ProcessRamp and ProcessChannels call the per-sample pointer where a parameter ramps; otherwise
 * they go through ShapeBlock, which runs the block kernel or falls back to the per-sample pointer.
 * The mix and even amount are members shared by all channels, while sample history lives in the
 * state that the caller passes per channel.
 */
#include "library/dsp/shaping/ZWaveshaperStage.h"

#include "library/kernels/ZArrayKernels.h"
#include "platform/signal/ZSignal.h"

#include <atomic>
#include <cfloat>
#include <cmath>

namespace
{
// Setup reads this switch, so a change reaches a stage at its next Setup call. Relaxed order is
// enough because no other data is published along with the flag.
std::atomic<bool> gAntialiasing{true};

// What happens above full scale (held at clipLevel or reflected back) and whether a linear range
// lies below the threshold. As a template argument it gives each combination its own code without
// testing the form per sample.
enum class Form
{
    Clip,
    ClipKnee,
    Fold,
    FoldKnee,
};

// Per type: the curve (types 7 and 8 fold curves 1 and 6), the input scale S and the output scale 1/S.
constexpr int kCurveOfType[9] = {0, 1, 2, 3, 4, 5, 6, 1, 6};
// Places magnitude 1 at a useful point of the curve. For types 0, 1, 2, 3 and 5 that is the point
// where the slope reaches 0, so clipping there leaves no corner: pi/2 for the sine, 1.19419 for
// curve 1, where 1 - 0.3 u - 0.45 u^2 = 0.
constexpr float kInputScale[9] = {1.5707964f, 1.1941919f, 1.0f,       1.0f,      3.1415927f,
                                  3.0f,       6.2831855f, 1.1941919f, 6.2831855f};
// Cancels the input scale and the curve's slope at 0, so quiet samples keep slope 1. Curve 2
// starts with slope 2, hence 0.5 for type 2 with its input scale of 1.
constexpr float kOutputScale[9] = {0.63661975f, 0.83738637f, 0.5f,        1.0f,       0.31830987f,
                                   0.33333334f, 0.15915494f, 0.83738637f, 0.15915494f};
// The anti-aliased form's input scales in double precision, types 0 .. 6.
constexpr double kInputScaleDouble[7] = {1.5707963267948966, 1.1941918983186133, 1.0, 1.0, 3.141592653589793, 3.0,
                                         6.283185307179586};

// Expects a magnitude: curves 1 and 2 hold even powers of u and are not odd by themselves, so
// callers pass |x| and restore the sign afterwards.
template <int Curve>
inline float CurveValue(float u)
{
    if constexpr (Curve == 0)
        return std::sin(u);
    else if constexpr (Curve == 1)
    {
        const float uu = 0.15f * u * u;
        return u - (uu * u + uu);
    }
    else if constexpr (Curve == 2)
        return 1.0f - (u - 1.0f) * (u - 1.0f);
    else if constexpr (Curve == 3)
        return u / (u * u + 1.0f);
    else if constexpr (Curve == 4)
        return std::tanh(u);
    else if constexpr (Curve == 5)
        return (u * u + 27.0f) * u / (9.0f * u * u + 27.0f);
    else
        return std::atan(u);
}

// The scaled curve f(d inScale) outScale of a magnitude d; curve 3 as d / ((inScale d)^2 + 1).
template <int Curve>
inline float Term(const ZWaveshaper* p, float d)
{
    if constexpr (Curve == 3)
    {
        const float u = p->inputScale * d;
        return d / (u * u + 1.0f);
    }
    else
        return CurveValue<Curve>(d * p->inputScale) * p->outputScale;
}

// A magnitude folded into [0, 1] as a triangle. floor keeps magnitudes of 2^31 and more defined.
inline float Fold(float t)
{
    // For example 1.3 gives n = 1, which is odd, and returns 1 - 0.3 = 0.7; 2.3 gives n = 2 and
    // returns 0.3.
    const float n = std::floor(t);
    const float r = t - n;
    return std::fmod(n, 2.0f) != 0.0f ? 1.0f - r : r;
}

// Gives m the sign of x and blends it with x. The squared term has the same sign for both
// polarities, which is what adds even harmonics, and it vanishes where shaping changes nothing.
// With x = -0.8, m = 0.6, mix 1 and evenAmount 0.5: diff = 0.2, e = 0.2, result -0.8 + 0.2 + 0.5 *
// 0.04 = -0.58.
inline float Mixed(const ZWaveshaper* p, float x, float m)
{
    const float y = x < 0.0f ? -m : m;
    const float diff = y - x;
    const float ad = std::fabs(diff);
    const float am = std::fabs(m);
    const float e = ad < am ? ad : am;
    return x + p->mix * (diff + p->evenAmount * (e * e));
}

// The state goes unused; it is a parameter so that memoryless and anti-aliased functions fit the
// same pointer type.
template <int Curve, Form F>
float MixedSample(const ZWaveshaper* p, ZWaveshaperState*, float x)
{
    if (!std::isfinite(x))
        return 0.0f;
    const float a = std::fabs(x);
    const float knee = p->threshold;
    float m;
    if constexpr (F == Form::Clip)
        m = a >= 1.0f ? p->clipLevel : Term<Curve>(p, a) * p->outputGain;
    else if constexpr (F == Form::ClipKnee)
    {
        // Above the knee the curve starts afresh at 0 with slope 1, so both parts meet without a
        // step or a bend. Type 0, knee 0.5, normalised: the scales are 3.1416 and 0.3183,
        // outputGain is 1.222, and a = 0.75 gives (0.7071 * 0.3183 + 0.5) * 1.222 = 0.886.
        if (a < knee)
            m = a * p->outputGain;
        else if (a >= 1.0f)
            m = p->clipLevel;
        else
            m = (Term<Curve>(p, a - knee) + knee) * p->outputGain;
    }
    else if constexpr (F == Form::Fold)
        m = Term<Curve>(p, a > 1.0f ? Fold(a) : a) * p->outputGain;
    else
    {
        if (a < knee)
            m = a * p->outputGain;
        else
        {
            // Only the part above the knee is folded, so the magnitude bounces between the knee
            // and 1 and never re-enters the linear range. With knee 0.5 and a = 1.25: d = 0.75,
            // times foldScale 2 is 1.5, folded 0.5, times 0.5 is 0.25.
            float d = a - knee;
            if (a > 1.0f)
                d = Fold(d * p->foldScale) * (1.0f - knee);
            m = (Term<Curve>(p, d) + knee) * p->outputGain;
        }
    }
    return Mixed(p, x, m);
}

// The plain curve, odd, without clipping, knee or mix.
template <int Curve>
float CurveSample(const ZWaveshaper* p, ZWaveshaperState*, float x)
{
    const float t = Term<Curve>(p, std::fabs(x));
    return x < 0.0f ? -t : t;
}

template <int Curve, Form F>
void MixedBlock(const ZWaveshaper* p, ZWaveshaperState* state, const float* in, float* out, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = MixedSample<Curve, F>(p, state, in[i]);
}

// ---- The anti-aliased form: the difference quotient of the curve's antiderivative F, clipped outside |x| <= 1.

template <int Curve>
inline double Antiderivative(double b, bool inside)
{
    // The antiderivative is even, so the magnitude serves both signs. Past full scale the curve is
    // held at its end value, and its integral continues as a straight line with that slope. The
    // constants join both parts and make the integral 0 at 0, which fits a zeroed history. Curve 0
    // at b = pi/2: 1 - cos(b) = 1 and 1.5708 - 0.5708 = 1.
    const double ab = std::fabs(b);
    if constexpr (Curve == 0)
        return inside ? 1.0 - std::cos(b) : ab - 0.5707963267948966;
    else if constexpr (Curve == 1)
        return inside ? b * b * (b * b * -0.0375 + 0.5 + ab * -0.05) : ab * 0.7248232177119183 - 0.31394781631824953;
    else if constexpr (Curve == 2)
        return inside ? -0.3333333333333333 * ab * b * b + b * b : ab - 0.33333333333333326;
    else if constexpr (Curve == 3)
        return inside ? 0.5 * std::log(b * b + 1.0) : ab * 0.5 - 0.15342640972002736;
    else if constexpr (Curve == 4)
        return inside ? std::log(std::cosh(ab)) : ab * 0.99627207622075 - 0.6795698613736127;
    else if constexpr (Curve == 5)
        return inside ? b * b * 0.05555555555555555 - 4.394449155 + 1.3333333333333333 * std::log(9.0 * b * b + 27.0)
                      : ab - 0.651607518834374;
    else
        return inside ? ab * std::atan(ab) - 0.5 * std::log(b * b + 1.0) : ab * 1.4129651365067377 - 1.8503844667068492;
}

// Returns the curve's mean between the previous and the current sample instead of its value at one
// point. Curve 0 moving from 0 to x = 1 has b = 1.5708 and f = 1, so q = 0.6366. The output scale
// is not applied here.
template <int Curve>
inline double Quotient(ZWaveshaperState* s, float x)
{
    const double b = double(x) * kInputScaleDouble[Curve];
    const double f = Antiderivative<Curve>(b, std::fabs(double(x)) <= 1.0);
    double q = s->previousSlope;
    // Two nearly equal inputs would divide by almost zero; the last slope is repeated instead.
    if (std::fabs(b - s->previousInput) > 1e-10)
        q = (f - s->previousIntegral) / (b - s->previousInput);
    s->previousInput = b;
    s->previousIntegral = f;
    s->previousSlope = q;
    return q;
}

template <int Curve>
float AntialiasedSample(const ZWaveshaper* p, ZWaveshaperState* s, float x)
{
    // A sample that is not finite gives silence and leaves the history as it was.
    if (!std::isfinite(x))
        return 0.0f;
    // The quotient already carries the sign of the curve, so only the blend of Mixed follows.
    const float y = float(Quotient<Curve>(s, x)) * p->outputGain;
    const float diff = y - x;
    const float ad = std::fabs(diff);
    const float ay = std::fabs(y);
    const float e = ad < ay ? ad : ay;
    return x + p->mix * (diff + p->evenAmount * (e * e));
}

template <int Curve>
float AntialiasedCurve(const ZWaveshaper*, ZWaveshaperState* s, float x)
{
    if (!std::isfinite(x))
        return 0.0f;
    return float(Quotient<Curve>(s, x));
}

template <int Curve>
void AntialiasedBlock(const ZWaveshaper* p, ZWaveshaperState* s, const float* in, float* out, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = CurveSample<Curve>(p, s, in[i]) * p->outputGain;
}

float IdentitySample(const ZWaveshaper*, ZWaveshaperState*, float x) { return x; }

void CopyBlock(const ZWaveshaper*, ZWaveshaperState*, const float* in, float* out, int32_t count)
{
    if (in != out)
        platform::signal::Copy(out, in, count);
}

struct Operations
{
    ZWaveshaperSampleFunction mixed;
    ZWaveshaperSampleFunction curve;
    ZWaveshaperBlockFunction block;
};

template <int Curve, Form F>
constexpr Operations kMemoryless = {MixedSample<Curve, F>, CurveSample<Curve>, MixedBlock<Curve, F>};
template <int Curve>
constexpr Operations kAntialiased = {AntialiasedSample<Curve>, AntialiasedCurve<Curve>, AntialiasedBlock<Curve>};

// Indexed by curve number, not by type, so the entries must stay in the order of the template
// arguments.
template <Form F>
constexpr Operations kMemorylessByCurve[7] = {kMemoryless<0, F>, kMemoryless<1, F>, kMemoryless<2, F>,
                                              kMemoryless<3, F>, kMemoryless<4, F>, kMemoryless<5, F>,
                                              kMemoryless<6, F>};
constexpr Operations kAntialiasedByCurve[7] = {kAntialiased<0>, kAntialiased<1>, kAntialiased<2>, kAntialiased<3>,
                                               kAntialiased<4>, kAntialiased<5>, kAntialiased<6>};

// The scaled curve at a magnitude, for the curve's end value.
float CurveAt(int curve, const ZWaveshaper* p, float d)
{
    switch (curve)
    {
    case 0:
        return Term<0>(p, d);
    case 1:
        return Term<1>(p, d);
    case 2:
        return Term<2>(p, d);
    case 3:
        return Term<3>(p, d);
    case 4:
        return Term<4>(p, d);
    case 5:
        return Term<5>(p, d);
    default:
        return Term<6>(p, d);
    }
}

bool IsFoldType(int32_t type) { return type == 7 || type == 8; }
}

void ZWaveshaperStage::SetAntialiasingEnabled(bool enabled) { gAntialiasing.store(enabled, std::memory_order_relaxed); }

bool ZWaveshaperStage::IsAntialiasingEnabled() { return gAntialiasing.load(std::memory_order_relaxed); }

ZWaveshaperStage::ZWaveshaperStage()
{
    // Setup compares with type, threshold, antialiased and normalized before it stores anything,
    // so they need values first. Type -1 differs from the requested 0 and forces the full
    // selection.
    mix = 1.0f;
    threshold = 0.0f;
    evenAmount = 0.0f;
    type = -1;
    antialiased = true;
    normalized = true;
    Setup(0, 0.0, true, false);
}

void ZWaveshaperStage::Setup(int32_t newType, double knee, bool normalise, bool antialias)
{
    // Worked out before the early return, so that flipping the global switch alone is enough to
    // re-select the operations.
    const bool aa = IsAntialiasingEnabled() && antialias && newType < 7 && knee <= 1e-8;
    if (newType == type && aa == antialiased && normalise == normalized &&
        std::fabs(double(threshold) - double(float(knee))) < 1e-10)
        return;
    type = newType;
    threshold = float(knee);
    antialiased = aa;
    normalized = normalise;

    const bool kneeOn = knee > 1e-8;
    double first = 1.0;
    double second = 1.0;
    foldScale = 1.0f;
    if (kneeOn)
    {
        // Stretches the range from the knee to 1 over the whole curve: knee 0.75 gives q = 4 and
        // second = 0.25, whose product keeps the slope at 1. A knee at 1 would divide by zero, so
        // q falls back to 1 there.
        const double q = knee >= 0.9999999999 ? 1.0 : 1.0 / (1.0 - knee);
        foldScale = float(q < 100000.0 ? q : 100000.0);
        first = q;
        second = 1.0 - knee;
    }

    if (newType < 0 || newType > 8)
    {
        inputScale = float(first);
        outputScale = float(second);
        mixedSampleFunction = IdentitySample;
        curveSampleFunction = IdentitySample;
        blockFunction = CopyBlock;
        blockKernel = CopyBlock;
        endValue = outputGain = clipLevel = 1.0f;
        return;
    }

    inputScale = float(first * double(kInputScale[newType]));
    outputScale = float(second * double(kOutputScale[newType]));

    const int curve = kCurveOfType[newType];
    const bool fold = IsFoldType(newType);
    Operations ops;
    if (aa)
        ops = kAntialiasedByCurve[curve];
    else if (fold)
        ops = kneeOn ? kMemorylessByCurve<Form::FoldKnee>[curve] : kMemorylessByCurve<Form::Fold>[curve];
    else
        ops = kneeOn ? kMemorylessByCurve<Form::ClipKnee>[curve] : kMemorylessByCurve<Form::Clip>[curve];
    mixedSampleFunction = ops.mixed;
    curveSampleFunction = ops.curve;
    blockFunction = ops.block;
    blockKernel = ZVectorKernels::SelectShaper(aa, kneeOn, fold && !aa, newType);
    // Without a matching kernel the template loop for the same curve and form takes over, so
    // blockKernel is never null after Setup.
    if (!blockKernel)
        blockKernel = ops.block;

    endValue = outputGain = clipLevel = 1.0f;
    // CurveAt reads inputScale and outputScale, so both must be set by now. The argument is the
    // distance from the knee to full scale.
    endValue = CurveAt(curve, this, float(1.0 - knee));
    if (normalise)
    {
        // Brings full scale to exactly 1. Type 4 without a knee ends at 0.9963 * 0.3183 = 0.3171,
        // so the gain is 3.153. For the anti-aliased form the output scale is folded in, because
        // AntialiasedSample multiplies an unscaled quotient: 3.153 * 0.3183 = 1.0037.
        outputGain = float(1.0 / (knee + double(endValue)));
        if (aa)
            outputGain *= outputScale;
    }
    else
    {
        clipLevel = endValue;
    }
}

void ZWaveshaperStage::ShapeBlock(ZWaveshaperState& state, const float* in, float* out, int32_t count)
{
    if (count <= 0)
        return;
    // The kernels fold through an integer conversion and let non-finite samples through; such blocks take
    // the per-sample path, which folds by floor and silences them.
    const float limit = IsFoldType(type) ? 2147483648.0f : FLT_MAX;
    // The scan finishes before anything is written, since in may be out. NaN compares false and
    // infinity is not below FLT_MAX, so either one clears the flag.
    bool safe = true;
    for (int32_t i = 0; i < count; ++i)
        safe &= std::fabs(in[i]) < limit;
    if (safe || type < 0 || type > 8)
    {
        blockKernel(this, &state, in, out, count);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        out[i] = mixedSampleFunction(this, &state, in[i]);
}

void ZWaveshaperStage::ProcessRamp(ZWaveshaperState& state, const float* in, float* out, int32_t count, double mixStart,
                                   double mixStep)
{
    if (std::fabs(mixStep) < 1e-10)
    {
        mix = float(mixStart);
        ShapeBlock(state, in, out, count);
        return;
    }
    // The position is accumulated in double and narrowed per sample. Start 0 and step 0.25 over
    // four samples use 0, 0.25, 0.5 and 0.75; mix then stays at 0.75 until it is set again.
    double m = mixStart;
    for (int32_t i = 0; i < count; ++i)
    {
        mix = float(m);
        m += mixStep;
        out[i] = mixedSampleFunction(this, &state, in[i]);
    }
}

void ZWaveshaperStage::ProcessChannels(ZWaveshaperState* states, const float* const* inputs, float* const* outputs,
                                       int32_t count, int32_t channels, bool ramp, double mixStart, double mixStep,
                                       double gainStart, double gainStep, double evenStart, double evenStep)
{
    if (count <= 0 || channels <= 0)
        return;
    if (ramp)
    {
        for (int32_t c = 0; c < channels; ++c)
        {
            // Each channel restarts from the same values, so all channels hear the same ramp.
            // Channels must run one after another because mix and evenAmount are overwritten per
            // sample.
            double m = mixStart;
            double v = evenStart;
            double g = gainStart;
            const float* in = inputs[c];
            float* out = outputs[c];
            for (int32_t i = 0; i < count; ++i)
            {
                mix = float(m);
                evenAmount = float(v);
                m += mixStep;
                v += evenStep;
                out[i] = mixedSampleFunction(this, &states[c], float(g) * in[i]);
                g += gainStep;
            }
        }
        return;
    }
    mix = float(mixStart);
    evenAmount = float(evenStart);
    for (int32_t c = 0; c < channels; ++c)
    {
        const float* in = inputs[c];
        float* out = outputs[c];
        if (std::fabs(gainStep) >= 1e-10)
            ZVectorKernels::MulRamp(out, in, count, gainStart, gainStep);
        else if (std::fabs(gainStart - 1.0) >= 1e-10)
            platform::signal::MulC(out, in, count, float(gainStart));
        else if (in != out)
            platform::signal::Copy(out, in, count);
        // Shaping runs on the output after the gain, so the dry share of the mix carries the gain
        // too, as in the ramped branch.
        ShapeBlock(states[c], out, out, count);
    }
}
