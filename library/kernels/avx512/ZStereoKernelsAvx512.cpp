// The 512-bit build of the panorama, width-matrix, cross-mix and exchange kernels. Compiled for AVX-512
// (library/CMakeLists.txt); reached only through the table on processors of level 9.
//
// Each formula is written once over the lane type (sixteen, eight or one float), so a sample's value does not
// depend on where the block ends; the ramps alone depend on the sample's place.

#include "library/kernels/avx512/ZAvx512Support.h"
#include "library/kernels/avx512/ZKernelsAvx512.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace ZKernelsAVX512
{
using namespace support;

namespace
{
// outL = ll * L + lr * R, outR = rl * L + rr * R.
struct PanCoefficients
{
    float ll, lr, rl, rr;
};

// The panorama law of a constant pan; a NaN pan takes the right-hand row.
PanCoefficients ConstantPanLaw(float g, float p)
{
    if (p < 0.0f)
        return {g, (-g) * p, 0.0f, FmaScalar(p, g, g)};
    return {FmaScalar(-p, g, g), 0.0f, g * p, g};
}

// 0.5 / sqrt(q) from the reciprocal square-root estimate and one Newton step, formed once per call.
float HalfRsqrtEstimate(float q)
{
    const float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(q)));
    return ((r * -0.5f) * 0.5f) * FmaScalar(q * r, r, -3.0f);
}

// One place of a panorama in one of the four forms (modulation array or not, adding or writing).
template <bool HasMod, bool Acc, typename T>
inline void PanAt(float* outL, float* outR, const float* inL, const float* inR, const float* mod, int32_t i, T ll, T lr,
                  T rl, T rr)
{
    T l = Held(Get(T{}, inL + i)), r = Held(Get(T{}, inR + i));
    if constexpr (HasMod)
    {
        const T m = Held(Get(T{}, mod + i));
        l = Mul(m, l);
        r = Mul(m, r);
    }
    if constexpr (Acc)
    {
        const T oL = Get(T{}, outL + i), oR = Get(T{}, outR + i);
        Put(outL + i, Fused(r, lr, Fused(l, ll, oL)));
        Put(outR + i, Fused(r, rr, Fused(l, rl, oR)));
    }
    else
    {
        const T sL = Fused(r, lr, Mul(l, ll)), sR = Fused(r, rr, Mul(l, rl));
        Put(outL + i, sL);
        Put(outR + i, sR);
    }
}

// The four forms as separate loops, chosen once per call.
template <typename Body>
inline void WithForms(bool accumulate, const float* mod, Body&& body)
{
    if (mod != nullptr)
        accumulate ? body(std::true_type{}, std::true_type{}) : body(std::true_type{}, std::false_type{});
    else
        accumulate ? body(std::false_type{}, std::true_type{}) : body(std::false_type{}, std::false_type{});
}

void ConstantPan(float* outL, float* outR, const float* inL, const float* inR, int32_t n, PanCoefficients c,
                 bool accumulate, const float* mod)
{
    if (n <= 0)
        return;
    WithForms(accumulate, mod,
              [&](auto hasMod, auto acc)
              {
                  // Copies of the law and the pointers that the stores cannot reach, so that they stay in
                  // registers (through the captured references every vector read the pointers again).
                  const PanCoefficients k = c;
                  float* const oL = outL;
                  float* const oR = outR;
                  const float* const iL = inL;
                  const float* const iR = inR;
                  const float* const m = mod;
                  const int32_t count = n;
                  Widths<64>(count,
                             [&](int32_t i, auto t)
                             {
                                 PanAt<decltype(hasMod)::value, decltype(acc)::value>(oL, oR, iL, iR, m, i,
                                                                                      Splat(t, k.ll), Splat(t, k.lr),
                                                                                      Splat(t, k.rl), Splat(t, k.rr));
                             });
              });
}

// The float ramp rule: sixteen lanes from fma(k, d, u0) advancing by 16 * d; a stage of eight from
// fma(m16, d, u0) advancing by 8 * d; single elements from fma(m8, d, u0) adding d.
struct FloatRamp
{
    float u0, d;
    __m512 wide;
    __m256 eight;
    float single = 0.0f;
    FloatRamp(float start, float step)
        : u0(start), d(step), wide(_mm512_fmadd_ps(_mm512_setr_ps(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                                   _mm512_set1_ps(step), _mm512_set1_ps(start))),
          eight(_mm256_setzero_ps())
    {
    }
    float At(int32_t i) const { return i == 0 ? u0 : FmaScalar(static_cast<float>(i), d, u0); }
    void StartEight(int32_t i)
    {
        eight = _mm256_fmadd_ps(_mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_ps(d), _mm256_set1_ps(At(i)));
    }
    __m512 Value(__m512) const { return wide; }
    __m256 Value(__m256) const { return eight; }
    float Value(float) const { return single; }
    void Advance(__m512) { wide = _mm512_add_ps(wide, _mm512_set1_ps(d * 16.0f)); }
    void Advance(__m256) { eight = _mm256_add_ps(eight, _mm256_set1_ps(d * 8.0f)); }
    void Advance(float) { single += d; }
};

// Groups of sixteen, one stage of eights, then single elements, with the ramps set up for each stage.
template <typename Body, typename Start8, typename Start1>
inline void RampStages(int32_t n, Body&& body, Start8&& start8, Start1&& start1)
{
    int32_t i = 0;
    for (; i + 16 <= n; i += 16)
        body(i, __m512{});
    if (n - i >= 8)
    {
        start8(i);
        for (; i + 8 <= n; i += 8)
            body(i, __m256{});
    }
    start1(i);
    for (; i < n; ++i)
        body(i, 0.0f);
}

// The law of a ramped pan at one place; a NaN pan takes the left-hand row.
template <typename T>
inline void RampPanLaw(T g, T p, T& ll, T& lr, T& rl, T& rr)
{
    const T zero = Splat(T{}, 0.0f);
    ll = IfNotNegative(p, FusedNeg(p, g, g), g);
    lr = IfNotNegative(p, zero, Mul(Mul(g, Splat(T{}, -1.0f)), p));
    rl = IfNotNegative(p, Mul(g, p), zero);
    rr = IfNotNegative(p, g, Fused(p, g, g));
}

template <bool HasMod, bool Acc, bool Edge>
void RampedPan(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float g0, float dg, float p0,
               float dp, float e0, float de, const float* mod)
{
    FloatRamp G(g0, dg), P(p0, dp), E(e0, de);
    RampStages(
        n,
        [&](int32_t i, auto t)
        {
            using T = decltype(t);
            const T g = G.Value(t), p = P.Value(t);
            T ll, lr, rl, rr;
            RampPanLaw(g, p, ll, lr, rl, rr);
            if constexpr (!Edge)
                PanAt<HasMod, Acc>(outL, outR, inL, inR, mod, i, ll, lr, rl, rr);
            else
            {
                // The unscaled sums, then the level toward the extremes.
                T l = Get(t, inL + i), r = Get(t, inR + i);
                if constexpr (HasMod)
                {
                    const T m = Get(t, mod + i);
                    l = Mul(m, l);
                    r = Mul(m, r);
                }
                const T s = Fused(Plus(E.Value(t), Splat(t, -1.0f)), Abs(p), Splat(t, 1.0f));
                const T sL = Fused(r, lr, Mul(l, ll)), sR = Fused(r, rr, Mul(l, rl));
                if constexpr (Acc)
                {
                    const T oL = Get(t, outL + i), oR = Get(t, outR + i);
                    Put(outL + i, Fused(sL, s, oL));
                    Put(outR + i, Fused(sR, s, oR));
                }
                else
                {
                    Put(outL + i, Mul(sL, s));
                    Put(outR + i, Mul(sR, s));
                }
            }
            G.Advance(t);
            P.Advance(t);
            E.Advance(t);
        },
        [&](int32_t i)
        {
            G.StartEight(i);
            P.StartEight(i);
            E.StartEight(i);
        },
        [&](int32_t i)
        {
            G.single = G.At(i);
            P.single = P.At(i);
            E.single = E.At(i);
        });
}

// The cross-mix coefficients of one double width, rounded to float.
inline void CrossMixPair(double w, bool equalPower, float& a, float& b)
{
    if (equalPower)
    {
        const double k = static_cast<double>(static_cast<float>(0.5 / __builtin_sqrt(FmaScalar(w * w, 0.5, 0.5))));
        a = static_cast<float>(FmaScalar(k, w, k));
        b = static_cast<float>(FmaScalar(-k, w, k));
    }
    else
    {
        const double h = w * 0.5;
        a = static_cast<float>(h + 0.5);
        b = static_cast<float>(0.5 - h);
    }
}

inline void CrossMixLanes(__m512d w, bool equalPower, __m256& a, __m256& b)
{
    const __m512d half = _mm512_set1_pd(0.5);
    if (equalPower)
    {
        const __m512d q = _mm512_fmadd_pd(_mm512_mul_pd(w, w), half, half);
        const __m512d k = Widen(Narrow(_mm512_div_pd(half, _mm512_sqrt_pd(q))));
        a = Narrow(_mm512_fmadd_pd(k, w, k));
        b = Narrow(_mm512_fnmadd_pd(k, w, k));
    }
    else
    {
        const __m512d h = _mm512_mul_pd(w, half);
        a = Narrow(_mm512_add_pd(h, half));
        b = Narrow(_mm512_sub_pd(half, h));
    }
}

inline __m512 Join(__m256 low, __m256 high) { return _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1); }
}

void PanStereo(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain, float pan,
               bool accumulate, const float* mod)
{
    ConstantPan(outL, outR, inL, inR, n, ConstantPanLaw(gain, pan), accumulate, mod);
}

void PanStereoMatrix(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain, float pan,
                     float edge, bool accumulate, const float* mod)
{
    const PanCoefficients c = ConstantPanLaw(gain, pan);
    const float s = FmaScalar(edge + (-1.0f), __builtin_fabsf(pan), 1.0f);
    ConstantPan(outL, outR, inL, inR, n, {c.ll * s, c.lr * s, c.rl * s, c.rr * s}, accumulate, mod);
}

void PanToStereo(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain, float pan,
                 float width, bool accumulate, const float* mod)
{
    if (n <= 0)
        return;
    const float k = HalfRsqrtEstimate(FmaScalar(width * width, 0.5f, 0.5f));
    const float a = (1.0f - width) * k, b = (1.0f + width) * k;
    const PanCoefficients c = ConstantPanLaw(gain, pan);
    // The width stage (b L + a R, a L + b R) folded into the panorama.
    const PanCoefficients m = {FmaScalar(b, c.ll, c.lr * a), FmaScalar(a, c.ll, c.lr * b), FmaScalar(b, c.rl, c.rr * a),
                               FmaScalar(a, c.rl, c.rr * b)};
    ConstantPan(outL, outR, inL, inR, n, m, accumulate, mod);
}

void PanStereoRamp(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain, float gainStep,
                   float pan, float panStep, bool accumulate, const float* mod)
{
    if (n <= 0)
        return;
    WithForms(accumulate, mod,
              [&](auto hasMod, auto acc)
              {
                  RampedPan<decltype(hasMod)::value, decltype(acc)::value, false>(
                      outL, outR, inL, inR, n, gain, gainStep, pan, panStep, 1.0f, 0.0f, mod);
              });
}

void PanStereoMatrixRamp(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain,
                         float gainStep, float pan, float panStep, float edge, float edgeStep, bool accumulate,
                         const float* mod)
{
    if (n <= 0)
        return;
    WithForms(accumulate, mod,
              [&](auto hasMod, auto acc)
              {
                  RampedPan<decltype(hasMod)::value, decltype(acc)::value, true>(
                      outL, outR, inL, inR, n, gain, gainStep, pan, panStep, edge, edgeStep, mod);
              });
}

void StereoCrossMix(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float width,
                    bool equalPower)
{
    if (n <= 0)
        return;
    // Unity width (or a NaN one) passes the pair through.
    if (!(__builtin_fabs(static_cast<double>(width) + (-1.0)) >= 1e-10))
    {
        if (outL != inL)
            std::memcpy(outL, inL, static_cast<size_t>(n) * sizeof(float));
        if (outR != inR)
            std::memcpy(outR, inR, static_cast<size_t>(n) * sizeof(float));
        return;
    }
    const float k = equalPower ? HalfRsqrtEstimate(FmaScalar(width * width, 0.5f, 0.5f)) : 0.5f;
    const float a = FmaScalar(k, width, k), b = FmaScalar(-k, width, k);
    Widths<64>(n,
               [&](int32_t i, auto t)
               {
                   const auto l = Held(Get(t, inL + i)), r = Held(Get(t, inR + i));
                   const auto A = Splat(t, a), B = Splat(t, b);
                   const auto sL = Fused(r, B, Mul(l, A)), sR = Fused(A, r, Mul(l, B));
                   Put(outL + i, sL);
                   Put(outR + i, sR);
               });
}

void StereoCrossMixRamp(float* outL, float* outR, const float* inL, const float* inR, int32_t n, double width,
                        double widthStep, bool equalPower)
{
    if (n <= 0)
        return;
    const auto mix = [&](int32_t i, auto l, auto r, auto a, auto b)
    {
        const auto sL = Fused(l, a, Mul(r, b)), sR = Fused(l, b, Mul(r, a));
        Put(outL + i, sL);
        Put(outR + i, sR);
    };
    int32_t i = 0;
    if (n >= 16)
    {
        RampLanes16 w(width, widthStep);
        for (; i + 16 <= n; i += 16)
        {
            __m256 aLow, bLow, aHigh, bHigh;
            CrossMixLanes(w.low, equalPower, aLow, bLow);
            CrossMixLanes(w.high, equalPower, aHigh, bHigh);
            mix(i, Load(inL + i), Load(inR + i), Join(aLow, aHigh), Join(bLow, bHigh));
            w.Advance();
        }
    }
    const auto at = [&](int32_t k) { return k == 0 ? width : FmaScalar(static_cast<double>(k), widthStep, width); };
    if (n - i >= 8)
    {
        __m512d w =
            _mm512_fmadd_pd(_mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7), _mm512_set1_pd(widthStep), _mm512_set1_pd(at(i)));
        const __m512d stride = _mm512_set1_pd(widthStep * 8.0);
        for (; i + 8 <= n; i += 8)
        {
            __m256 a, b;
            CrossMixLanes(w, equalPower, a, b);
            mix(i, Load8(inL + i), Load8(inR + i), a, b);
            w = _mm512_add_pd(w, stride);
        }
    }
    double w = at(i);
    for (; i < n; ++i)
    {
        float a, b;
        CrossMixPair(w, equalPower, a, b);
        mix(i, inL[i], inR[i], a, b);
        w += widthStep;
    }
}

void Swap(float* a, float* b, int32_t n)
{
    Blocks64(
        n,
        [&](int32_t i)
        {
            const __m512i x = _mm512_loadu_si512(a + i), y = _mm512_loadu_si512(b + i);
            _mm512_storeu_si512(a + i, y);
            _mm512_storeu_si512(b + i, x);
        },
        [&](int32_t i)
        {
            const __m256 x = Load8(a + i), y = Load8(b + i);
            Store8(a + i, y);
            Store8(b + i, x);
        },
        [&](int32_t i)
        {
            // Through integers, so a signalling NaN keeps its bits.
            uint32_t x, y;
            std::memcpy(&x, a + i, 4);
            std::memcpy(&y, b + i, 4);
            std::memcpy(a + i, &y, 4);
            std::memcpy(b + i, &x, 4);
        });
}
}
