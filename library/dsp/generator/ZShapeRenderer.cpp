/*
 * Renders one 8192-sample cycle from layered shapes or from a list of sine harmonics, and turns a
 * cycle back into harmonics. RenderShape builds the cycle in the first third of the lent work
 * memory and takes it through a fixed chain of stages; the other two thirds hold copies, layers
 * and read positions, and the result moves to the output at the normalise stage. Drawn curves
 * reach it through Compiled, which caches a private form of each. RenderHarmonics and AnalyzeCycle
 * share one FFT and use matching level and phase conventions.
 */
#include "library/dsp/generator/ZShapeRenderer.h"

#include "library/dsp/analysis/ZRealFFT.h"
#include "library/dsp/generator/ZShapeCatalogue.h"
#include "library/kernels/ZVectorKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kRenderCycle = ZShapeRenderer::kCycle;
constexpr double kRenderPi = 3.14159265358979323846;
constexpr double kRenderSkip = 1e-10;  // operations below this magnitude are skipped
constexpr double kRenderLayerOff = 1e-5;  // a layer depth below this is no layer
constexpr double kRenderLayerFull = 0.99999;  // a layer depth from this on hides the layers below it

// The 8192-point real FFT that every generator shares; the inverse divides by 8192. Built on first use, which
// the generators' construction makes (off the audio thread); never destroyed, renders may outlive statics.
const ZRealFFT& GeneratorHarmonicFFT()
{
    static const ZRealFFT* fft = []
    {
        auto* f = new ZRealFFT();
        f->divideInverse = true;
        f->SetSize(kRenderCycle);
        return f;
    }();
    return *fft;
}

// X read at p in double precision; p is held inside the cycle (0 .. 8192, the last interval wrapping to 0).
inline float ReadCycleLinear(const float* x, double p)
{
    // The negated test also sends NaN to 0, which would otherwise reach the integer conversion
    // below.
    if (!(p >= 0.0))
        p = 0.0;
    if (p >= double(kRenderCycle))
        p = std::nextafter(double(kRenderCycle), 0.0);
    const int32_t i = std::min(int32_t(p), kRenderCycle - 1);
    const double f = p - double(i);
    const double a = double(x[i]);
    return float(a + (double(x[(i + 1) & (kRenderCycle - 1)]) - a) * f);
}

// The step curve index a stored type stands for: out-of-range types follow "Default".
inline int32_t StepCurveOfType(int32_t type) { return type >= 0 && type < ZShapeCatalogue::kStepCurveCount ? type : 0; }

void MixCycleInto(float* p, const float* a, const float* b, double ka, double kb)
{
    ZVectorKernels::MixTwo(p, a, b, kRenderCycle, float(ka), float(kb));
}
}  // namespace

int32_t ZShapeRenderer::HarmonicsWorkFloats()
{
    return kRenderCycle + 2 * ZHarmonicSettings::kHarmonics + std::max(GeneratorHarmonicFFT().GetWorkSize(), 1);
}

void ZShapeRenderer::PrepareShared()
{
    ZShapeCatalogue::Get();
    GeneratorHarmonicFFT();
}

// Returns the cached form while it comes from the same envelope at the same change counter.
// Otherwise the points are copied under the lock and compiled after unlocking, so an editor waits
// only for the copying. When the lock is busy the old counter stays, which makes the next call try
// again.
ZCompiledCurve& ZShapeRenderer::Compiled(CurveCache& cache, ZEnvelope& envelope)
{
    const int32_t counter = envelope.GetChangeCounter();
    if (cache.built && cache.source == &envelope && cache.counter == counter)
        return cache.curve;
    // Never wait for an editor: the audio thread renders with the last compiled form and retries next time.
    if (!envelope.GetLock().Lock(kLockTry | kLockExclusive))
        return cache.curve;
    cache.shape.RemoveAllPoints();
    cache.shape.minX = envelope.MinX;
    cache.shape.maxX = envelope.MaxX;
    cache.shape.minY = envelope.MinY;
    cache.shape.maxY = envelope.MaxY;
    for (int32_t i = 0; i < envelope.GetPointCount(); ++i)
    {
        const ZEnvelopePoint& point = envelope.GetPoint(i);
        ZCurveShapePoint& copy = cache.shape.AddPoint(point.x, point.y);
        copy.smoothX1 = point.SmoothX1;
        copy.smoothX2 = point.SmoothX2;
    }
    // Read again under the lock: an edit made since the first read is already in the copied
    // points, and storing the older number would force a needless rebuild.
    const int32_t built = envelope.GetChangeCounter();
    envelope.GetLock().Unlock(kLockExclusive);
    cache.shape.AdvanceChangeCounter();
    cache.curve.Build(cache.shape, true);
    cache.source = &envelope;
    cache.counter = built;
    cache.built = true;
    return cache.curve;
}

// Splits the cycle into n runs and fills each from its step's value and curve. Depth t scales the
// values here, and RenderShape uses it again as the weight of a partial layer: a flat step of 1 at
// t = 0.5 adds 0.25 to the mix.
void ZShapeRenderer::RenderSteps(float* out, double t, const ZShapeSettings& s, const ZShapeModel& model)
{
    const ZShapeCatalogue& catalogue = ZShapeCatalogue::Get();
    const int32_t n = std::clamp(model.StepItemCount, 1, ZShapeSettings::kMaxSteps);
    for (int32_t i = 0; i < n; ++i)
    {
        // Each run ends where the next begins, so rounding leaves no gap: 3 steps cover 0 to 2729,
        // 2730 to 5460 and 5461 to 8191.
        const int32_t first = int32_t(double(i) * kRenderCycle / n);
        const int32_t end = int32_t(double(i + 1) * kRenderCycle / n);
        const int32_t length = end - first;
        const double v = s.StepItems[i] * t;
        const int32_t c = StepCurveOfType(model.StepTypes[i]);
        float* dst = out + first;
        if (c == 0)
        {
            std::fill(dst, dst + length, float(v));
            continue;
        }
        const float* curve = catalogue.StepCurve(c);
        for (int32_t j = 0; j < length; ++j)
        {
            // The 1024 curve values are stretched or thinned to the run's length without
            // interpolation. With StepBaseLowest the curve starts from -1, otherwise from 0: v =
            // 0.5 at g = 0.5 gives -0.25 or 0.25.
            const double g = double(curve[int64_t(j) * ZShapeCatalogue::kStepCurveLength / length]);
            dst[j] = float(model.StepBaseLowest ? (v + 1.0) * g - 1.0 : v * g);
        }
    }
}

ZShapeRenderer::ZShapeRenderer() { smoothing_.Reserve(kMaxSmoothing, kRenderCycle, true); }

void ZShapeRenderer::Smooth(float* p, double smoothness)
{
    // The cycle is one period: the kernel wraps it around at both ends.
    smoothing_.Build(std::max(1.0, std::min(smoothness * kMaxSmoothing, double(kMaxSmoothing))), 0.0);
    smoothing_.ApplyPeriodic(p, p, kRenderCycle, true);
}

void ZShapeRenderer::RenderShape(float* out, ZShapeSettings& s, ZShapeModel& model, const Options& options,
                                 double& morphFraction, float* work)
{
    const ZShapeCatalogue& catalogue = ZShapeCatalogue::Get();
    // P carries the cycle from stage to stage. Q and R are scratch: the warping stages copy P to Q
    // first because they may read positions they have already overwritten, and R holds the step
    // layer, later the transfer curve's positions.
    float* P = work;
    float* Q = work + kRenderCycle;
    float* R = work + 2 * kRenderCycle;

    // 1. The morph between two neighbouring waveforms.
    if (!(s.ShapePosition >= 0.0))
        s.ShapePosition = 0.0;
    if (s.ShapePosition > 15.0)
        s.ShapePosition = 15.0;
    // The whole part picks the lower waveform and the rest is the upper one's weight: 5.3 mixes
    // 0.7 of waveform 5 with 0.3 of waveform 6. Position 15 becomes 14 with weight 1, since no
    // waveform 16 exists.
    int32_t lower = int32_t(s.ShapePosition);
    double f = s.ShapePosition - double(lower);
    if (lower >= 15)
    {
        lower = 14;
        f = 1.0;
    }
    morphFraction = f;
    const auto table = [&](int32_t index)
    {
        return options.hardRectangle && index == int32_t(ZShapeCatalogue::kRectanglePosition)
                   ? catalogue.PureSquare()
                   : catalogue.Waveform(index);
    };
    const auto morph = [&] { MixCycleInto(P, table(lower), table(lower + 1), 1.0 - f, f); };
    const auto envelope = [&](float* dst)
    {
        for (int32_t n = 0; n < kRenderCycle; ++n)
            dst[n] = float(double(n) / kRenderCycle);
        Compiled(envelope_, model.Envelope).EvaluateBlock(dst, dst, kRenderCycle);
    };

    // 2. and 3. The custom cycle and the layers.
    if (!model.CustomSampleAvailable)
        s.CustomDepth = 0.0;
    const double e = s.EnvelopeDepth;
    const double t = s.StepDepth;
    const double d = s.CustomDepth;
    const bool customFull = model.CustomSampleAvailable && d >= kRenderLayerFull;
    const bool custom = model.CustomSampleAvailable && !customFull && d >= kRenderLayerOff;
    if (customFull)
        std::memcpy(P, model.CustomSample, sizeof(float) * kRenderCycle);
    else if (t >= kRenderLayerFull && !custom)
        RenderSteps(P, t, s, model);
    else if (t < kRenderLayerOff && e >= kRenderLayerFull && !custom)
        envelope(P);
    else if (t < kRenderLayerOff && e < kRenderLayerOff && !custom)
        morph();
    else
    {
        // Partial layers stack from bottom to top: morph, envelope, steps, custom cycle. Each is
        // mixed over the result so far by its own depth, so with e = 0.5, t = 0.5 and no custom
        // cycle the morph keeps 0.25, the envelope 0.25 and the step buffer 0.5.
        if (t >= kRenderLayerOff)
            RenderSteps(R, t, s, model);
        if (e >= kRenderLayerFull && !custom)
        {
            envelope(Q);
            MixCycleInto(P, R, Q, t, 1.0 - t);
        }
        else
        {
            // Starts from silence because the morph is skipped when a full envelope or step layer
            // covers it, yet the mixes below still read P.
            std::fill(P, P + kRenderCycle, 0.0f);
            if (e < kRenderLayerFull && t < kRenderLayerFull)
                morph();
            if (e >= kRenderLayerOff && t < kRenderLayerFull)
            {
                envelope(Q);
                MixCycleInto(P, P, Q, 1.0 - e, e);
            }
            if (t >= kRenderLayerOff)
                MixCycleInto(P, P, R, 1.0 - t, t);
            if (custom)
                MixCycleInto(P, P, model.CustomSample, 1.0 - d, d);
        }
    }

    // 4. Phase: a rotation by whole samples; a whole cycle or more does nothing.
    if (std::fabs(s.Phase) >= kRenderSkip && std::fabs(s.Phase) < 1e6)
    {
        // Phase 0.25 shifts by 2048: sample 0 lands at 2048 and the last 2048 samples wrap to the
        // front. Phase -0.25 becomes a shift of 6144.
        int32_t shift = int32_t(std::nearbyint(s.Phase * kRenderCycle));
        if (shift < 0)
            shift += kRenderCycle;
        if (shift >= 1 && shift < kRenderCycle)
        {
            std::memcpy(Q, P, sizeof(float) * kRenderCycle);
            std::memcpy(P + shift, Q, sizeof(float) * size_t(kRenderCycle - shift));
            std::memcpy(P, Q + kRenderCycle - shift, sizeof(float) * size_t(shift));
        }
    }

    // 5. Skew: a cubic warp with slope 3^Skew at both ends.
    if (std::fabs(s.Skew) >= kRenderSkip && std::isfinite(s.Skew))
    {
        std::memcpy(Q, P, sizeof(float) * kRenderCycle);
        // The warp keeps x = 0, 0.5 and 1 in place. With Skew 1 the slope m is 3 and x = 0.25
        // reads from 0.4375, so the cycle runs fast at its ends and slows in the middle.
        const double m = std::pow(3.0, s.Skew);
        for (int32_t n = 0; n < kRenderCycle; ++n)
        {
            const double x = double(n) / (kRenderCycle - 1);
            const float w = float(((2 * m - 2) * x + (3 - 3 * m)) * x * x + m * x);
            P[n] = ReadCycleLinear(Q, double(w) * (kRenderCycle - 1));
        }
    }

    // 6. FullSkew: a power warp from one end.
    if (std::fabs(s.FullSkew) >= kRenderSkip && std::isfinite(s.FullSkew))
    {
        std::memcpy(Q, P, sizeof(float) * kRenderCycle);
        // FullSkew 1 gives the exponent 10: the middle output sample reads near source position 8,
        // so the start is stretched over much of the cycle. A negative value mirrors this and
        // stretches the end.
        const double k = std::pow(10.0, std::fabs(s.FullSkew));
        for (int32_t n = 0; n < kRenderCycle; ++n)
        {
            const double x = double(n) / (kRenderCycle - 1);
            P[n] = s.FullSkew > 0 ? ReadCycleLinear(Q, std::pow(x, k) * (kRenderCycle - 1))
                                  : ReadCycleLinear(Q, (kRenderCycle - 1) - std::pow(1.0 - x, k) * (kRenderCycle - 1));
        }
    }

    // 7. Halve: each half cycle resampled so that the middle moves by q samples. Halve is held to -1 .. 1.
    if (std::fabs(s.Halve) >= kRenderSkip && std::isfinite(s.Halve))
    {
        // Scaling by 4094 keeps both lengths below at 1 or more, so neither division meets 0.
        // Halve 0.5 gives q = 2047: 6142 samples come before the old middle, and 2048 lie between
        // it and the last sample.
        const int32_t q = int32_t(std::clamp(s.Halve, -1.0, 1.0) * 4094.0);
        if (q != 0)
        {
            std::memcpy(Q, P, sizeof(float) * kRenderCycle);
            const int32_t firstEnd = 4095 + q;
            for (int32_t j = 0; j < firstEnd; ++j)
                P[j] = ReadCycleLinear(Q, double(j) * 4095.0 / double(firstEnd));
            P[firstEnd] = Q[4095];
            const int32_t secondLength = 4095 - q;
            for (int32_t j = 0; j < secondLength; ++j)
            {
                const double y = double(j) * 4095.0 / double(secondLength);
                const int32_t i = std::min(int32_t(y), 4094);
                const double a = double(Q[4096 + i]);
                P[4096 + q + j] = float(a + (double(Q[4097 + i]) - a) * (y - double(i)));
            }
            P[kRenderCycle - 1] = Q[kRenderCycle - 1];
        }
    }

    // 8. The shape's own harmonics 2 to 8: the pre-harmonic cycle played h times per cycle.
    bool anyHarmonic = false;
    for (double level : s.HarmonicLevels)
        anyHarmonic = anyHarmonic || std::fabs(level) >= kRenderSkip;
    if (anyHarmonic)
    {
        // Q keeps the cycle as it was before Fundamental scales it, so the harmonics' strength
        // depends on their own levels alone. Without a harmonic level, Fundamental has no effect.
        std::memcpy(Q, P, sizeof(float) * kRenderCycle);
        if (std::fabs(model.Fundamental - 1.0) >= kRenderSkip)
            ZVectorKernels::MulConstAddConst(P, P, kRenderCycle, float(model.Fundamental), 0.0f);
        for (int32_t h = 2; h <= 8; ++h)
        {
            const double level = s.HarmonicLevels[h - 2];
            if (!(std::fabs(level) >= kRenderSkip) || !std::isfinite(level))
                continue;
            double phase = std::fmod(s.HarmonicPhases[h - 2], 1.0);
            if (!std::isfinite(phase))
                phase = 0.0;
            if (std::fabs(phase) < kRenderSkip)
            {
                // With h = 2, output sample 5000 reads sample 10000 & 8191 = 1808; whole positions
                // need no interpolation.
                for (int32_t n = 0; n < kRenderCycle; ++n)
                    P[n] += float(double(Q[(n * h) & (kRenderCycle - 1)]) * level);
                continue;
            }
            const double offset = phase * kRenderCycle;
            for (int32_t n = 0; n < kRenderCycle; ++n)
            {
                double p = std::fmod(double(n) * h + offset, double(kRenderCycle));
                if (p < 0.0)
                    p += kRenderCycle;
                P[n] += float(level * double(ReadCycleLinear(Q, p)));
            }
        }
    }

    // 9. The phase transfer curve.
    if (model.TransformEnable)
    {
        std::memcpy(Q, P, sizeof(float) * kRenderCycle);
        for (int32_t n = 0; n < kRenderCycle; ++n)
            R[n] = float(double(n) / (kRenderCycle - 1));
        Compiled(transform_, model.Transform).EvaluateBlock(R, R, kRenderCycle);
        ZVectorKernels::Clamp(R, R, kRenderCycle, 0.0f, 1.0f);
        for (int32_t n = 0; n < kRenderCycle; ++n)
        {
            // The clamp above catches a curve that overshoots its range. A curve value of exactly
            // 1 means the start of the next cycle and reads sample 0.
            double p = double(R[n]) * kRenderCycle;
            if (p >= kRenderCycle)
                p -= kRenderCycle;
            P[n] = ReadCycleLinear(Q, p);
        }
    }

    // 10. Smoothness: a symmetric kernel over the cycle as a period.
    if (s.Smoothness - kRenderSkip > 0.0)
        Smooth(P, s.Smoothness);

    // 11. Normalise: peak 1, but never scaled by more than 10.
    if (options.normalize)
    {
        // The floor of 0.1 limits the gain and avoids dividing by 0 on silence: a peak of 0.05 is
        // raised to 0.5, not to 1.
        const float peak = std::max(ZVectorKernels::MaxAbs(P, kRenderCycle), 0.1f);
        ZVectorKernels::MulConstAddConst(out, P, kRenderCycle, 1.0f / peak, 0.0f);
    }
    else
        std::memcpy(out, P, sizeof(float) * kRenderCycle);

    // 12. The amplitude transfer curve.
    if (model.AmplitudeTransformEnable)
        Compiled(amplitude_, model.AmplitudeTransform).EvaluateBlock(out, out, kRenderCycle);

    // 13. Post-processing: scale and offset, then clamp or wrap into -1 .. 1.
    if (s.PostEnable)
    {
        // The offset grows with the scale, so PostAdd 1 lifts an input of -1 to exactly 1 whatever
        // the scale: with PostScale 2, -2 + 3 = 1.
        ZVectorKernels::MulConstAddConst(out, out, kRenderCycle, float(s.PostScale),
                                         float((s.PostScale + 1.0) * s.PostAdd));
        if (!s.PostWrap)
            ZVectorKernels::Clamp(out, out, kRenderCycle, -1.0f, 1.0f);
        else
            for (int32_t n = 0; n < kRenderCycle; ++n)
            {
                const float v = out[n];
                out[n] = std::isfinite(v) ? v - 2.0f * std::nearbyint(v * 0.5f) : 0.0f;
            }
    }

    // 14. Invert.
    if (options.invert)
        ZVectorKernels::Negate(out, kRenderCycle);
    // Settings far outside their ranges (a damaged state) may overflow a step: the table stays finite.
    for (int32_t n = 0; n < kRenderCycle; ++n)
        if (!std::isfinite(out[n]))
            out[n] = 0.0f;
}

void ZShapeRenderer::RenderHarmonics(float* out, const ZHarmonicSettings& h, int32_t count, const Options& options,
                                     float* work)
{
    const int32_t k = std::clamp(count, 1, ZHarmonicSettings::kHarmonics);
    std::fill(out, out + kRenderCycle, 0.0f);
    const float twoPi = float(2.0 * kRenderPi);
    for (int32_t i = 1; i <= k; ++i)
    {
        const float a = h.Magnitudes[i - 1];
        const float phi = twoPi * h.Phases[i - 1];
        const float level = a * a;
        // Phase 0 gives the pair (0, -level), which the inverse turns into a sine starting at 0;
        // phase 0.25 gives (level, 0), a cosine. Magnitude 0.5 comes out at level 0.25.
        out[2 * i] = level * std::sin(phi);
        out[2 * i + 1] = -level * std::cos(phi);
    }
    GeneratorHarmonicFFT().Inverse(out, work);
    const float peak = ZVectorKernels::MaxAbs(out, kRenderCycle);
    // After the inverse's division by 8192 a harmonic of level 1 peaks at 1/4096. Without
    // normalising, a gain of 4096 restores the true levels, and only a sum that would pass 1 is
    // brought down to 1. The normalising path leaves silence alone instead of dividing by 0.
    if (options.normalize)
    {
        if (peak > 1e-10f)
            ZVectorKernels::MulConstAddConst(out, out, kRenderCycle, 1.0f / peak, 0.0f);
    }
    else
        ZVectorKernels::MulConstAddConst(out, out, kRenderCycle, peak * 4096.0f <= 1.0f ? 4096.0f : 1.0f / peak, 0.0f);
    if (options.invert)
        ZVectorKernels::Negate(out, kRenderCycle);
}

void ZShapeRenderer::AnalyzeCycle(const float* cycle, bool normalize, float* magnitudes, float* phases, float* work)
{
    constexpr int32_t K = ZHarmonicSettings::kHarmonics;
    float* T = work;
    float* M = work + kRenderCycle;
    float* fftWork = work + kRenderCycle + 2 * K;
    std::memcpy(T, cycle, sizeof(float) * kRenderCycle);
    GeneratorHarmonicFFT().Forward(T, fftWork);
    double phi[K];
    for (int32_t k = 1; k <= K; ++k)
    {
        const double re = double(T[2 * k]);
        const double im = double(T[2 * k + 1]);
        M[k - 1] = float(std::sqrt(re * re + im * im));
        phi[k - 1] = std::atan2(im, re);
    }
    if (normalize)
    {
        const auto [lo, hi] = std::minmax_element(M, M + K);
        const float low = *lo;
        const float range = *hi - *lo;
        if (double(range) >= 1e-10)
            for (int32_t k = 0; k < K; ++k)
                M[k] = (M[k] - low) / range;
    }
    else
        for (int32_t k = 0; k < K; ++k)
            M[k] = std::clamp(M[k] / 4096.0f, 0.0f, 1.0f);
    for (int32_t k = 0; k < K; ++k)
    {
        const float m = std::sqrt(std::max(M[k], 0.0f));
        magnitudes[k] = m;
        phases[k] = 0.0f;
        if (m > 0.001f)
        {
            // A sine has the angle -pi/2, and adding 2.5 pi makes that a whole turn, phase 0; the
            // extra turn keeps the sum positive for fmod. Rounding can end just short of a full
            // turn, so values from 0.99999 on also become 0.
            const double e = std::fmod(phi[k] + 2.5 * kRenderPi, 2.0 * kRenderPi) / (2.0 * kRenderPi);
            phases[k] = e < 0.99999 ? float(e) : 0.0f;
        }
    }
}

// p needs room for 8192 samples, or for n if that is more. A single sample has no second point to
// interpolate towards, so it is repeated.
void StretchCycleLinear(float* p, int32_t n)
{
    if (n == kRenderCycle || n <= 0)
        return;
    if (n == 1)
    {
        std::fill(p + 1, p + kRenderCycle, p[0]);
        return;
    }
    const double a = double(n - 1) / (kRenderCycle - 1);
    const auto at = [&](int32_t i)
    {
        const double t = double(i) * a;
        const int32_t k = int32_t(t);
        return float(double(p[k]) + (double(p[k + 1]) - double(p[k])) * (t - double(k)));
    };
    // Shrinking reads at or ahead of the write position, so going forward never meets a sample
    // already replaced.
    if (n > kRenderCycle)
    {
        const float last = p[n - 1];
        for (int32_t i = 1; i <= kRenderCycle - 2; ++i)
            p[i] = at(i);
        p[kRenderCycle - 1] = last;
        return;
    }
    // Growing reads behind the write position: sample i needs k and k + 1, both at most i, so
    // going backward reads them before they are overwritten.
    p[kRenderCycle - 1] = p[n - 1];
    for (int32_t i = kRenderCycle - 2; i >= 1; --i)
        p[i] = at(i);
}

// A step of n / 8192 covers the source once; larger steps wrap around it. step must not be
// negative, or the remainders become negative indices. src and dst must not overlap, as source
// samples are read again after output is written.
void ResampleCycleCubic(const float* src, int32_t n, float* dst, double step)
{
    if (n <= 0)
    {
        std::fill(dst, dst + kRenderCycle, 0.0f);
        return;
    }
    for (int32_t i = 0; i < kRenderCycle; ++i)
    {
        const double t = double(i) * step;
        const int64_t k = int64_t(t);
        const double u = t - double(k);
        // At u = 0 the polynomial returns y0 unchanged, so with step 0.25 every fourth output is a
        // source sample. Adding n keeps the previous sample's index from going below 0.
        const double y0 = src[k % n];
        const double y1 = src[(k + 1) % n];
        const double ym = src[(k + n - 1) % n];
        const double y2 = src[(k + 2) % n];
        dst[i] = float(
            (((0.5 * (y2 - ym) + 1.5 * (y0 - y1)) * u + (ym - 2.5 * y0 + 2.0 * y1 - 0.5 * y2)) * u + 0.5 * (y1 - ym)) *
                u +
            y0);
    }
}
