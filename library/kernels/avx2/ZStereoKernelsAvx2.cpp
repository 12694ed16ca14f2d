// The 256-bit build of the mid/side, panorama and stereo-width kernels: eight samples per pass (sixteen for the
// constant width and the mid/side pair), then single samples. Compiled for AVX2 and FMA (library/CMakeLists.txt).
//
// Each formula is written once over a lane type: V (eight floats) in the main part, float in the tail, so the two
// parts differ only where the formulas say so (Main is true in the main part).

#include "library/kernels/avx2/ZAvx2Support.h"
#include "library/kernels/avx2/ZKernelsAvx2.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace ZKernelsAVX2
{
using namespace support;

namespace
{
struct V
{
    __m256 v;
    V() = default;
    V(__m256 x) : v(x) {}
    explicit V(float x) : v(_mm256_set1_ps(x)) {}
    friend V operator+(V a, V b) { return _mm256_add_ps(a.v, b.v); }
    friend V operator-(V a, V b) { return _mm256_sub_ps(a.v, b.v); }
    friend V operator*(V a, V b) { return _mm256_mul_ps(a.v, b.v); }
    friend V operator-(V a) { return _mm256_xor_ps(a.v, _mm256_set1_ps(-0.0f)); }
};
inline V Fma(V a, V b, V c) { return _mm256_fmadd_ps(a.v, b.v, c.v); }
inline float Fma(float a, float b, float c) { return FmaScalar(a, b, c); }
inline V Abs(V a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v); }
inline float Abs(float a) { return __builtin_fabsf(a); }
// p >= 0 ? x : y, lane by lane (NaN takes y).
inline V IfRight(V p, V x, V y)
{
    return _mm256_blendv_ps(y.v, x.v, _mm256_cmp_ps(p.v, _mm256_setzero_ps(), _CMP_GE_OQ));
}
inline float IfRight(float p, float x, float y) { return p >= 0.0f ? x : y; }

template <typename T>
inline T Get(const float* p, int32_t i)
{
    if constexpr (sizeof(T) == sizeof(float))
        return p[i];
    else
        return V(_mm256_loadu_ps(p + i));
}
inline void Put(float* p, int32_t i, float x) { p[i] = x; }
inline void Put(float* p, int32_t i, V x) { _mm256_storeu_ps(p + i, x.v); }

// Main part of eight samples per pass, then single samples: body(i, lanes tag) with the lane type as a value.
template <int32_t B, typename Body>
inline void Passes(int32_t n, Body&& body)
{
    int32_t i = 0;
    for (; i + B <= n; i += B)
        for (int32_t k = i; k < i + B; k += 8)
            body(k, V{}, std::true_type{});
    for (; i < n; ++i)
        body(i, 0.0f, std::false_type{});
}

// The four forms (mod or not, accumulate or not) as separate loops, so the inner loops test nothing.
template <typename Body>
inline void WithForms(bool accumulate, const float* mod, Body&& body)
{
    if (mod != nullptr)
    {
        if (accumulate)
            body(std::true_type{}, std::true_type{});
        else
            body(std::true_type{}, std::false_type{});
    }
    else if (accumulate)
        body(std::false_type{}, std::true_type{});
    else
        body(std::false_type{}, std::false_type{});
}

struct Law
{
    float a0, a1, b1, b0;  // L = a0*a + a1*b, R = b1*a + b0*b
};

Law PanLaw(float g, float p)
{
    if (p < 0.0f)
        return {g, (-g) * p, 0.0f, FmaScalar(p, g, g)};
    return {FmaScalar(-p, g, g), 0.0f, p * g, g};
}

// 0.5 / sqrt(h) from the reciprocal square-root estimate and one Newton step.
float HalfRsqrt(float h)
{
    const float e = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(h)));
    return ((e * -0.5f) * 0.5f) * FmaScalar(h * e, e, -3.0f);
}

// A constant panorama matrix in the forms of the constant-pan kernels.
template <bool HasMod, bool Acc>
void RunLaw(float* outL, float* outR, const float* inL, const float* inR, int32_t n, Law c, const float* mod)
{
    const V A0(c.a0), A1(c.a1), B1(c.b1), B0(c.b0);
    Passes<8>(n,
              [&](int32_t i, auto lanes, auto)
              {
                  using T = decltype(lanes);
                  const auto k = [&](const V& v, float s) -> T
                  {
                      if constexpr (sizeof(T) == sizeof(float))
                          return s;
                      else
                          return v;
                  };
                  T a = Get<T>(inL, i), b = Get<T>(inR, i);
                  if constexpr (HasMod)
                  {
                      const T m = Get<T>(mod, i);
                      a = m * a;
                      b = m * b;
                  }
                  T l, r;
                  if constexpr (Acc)
                  {
                      l = Fma(b, k(A1, c.a1), Fma(a, k(A0, c.a0), Get<T>(outL, i)));
                      r = Fma(k(B0, c.b0), b, Fma(k(B1, c.b1), a, Get<T>(outR, i)));
                  }
                  else
                  {
                      // The tail fuses like the lanes: a sample's value must not depend on the block size.
                      l = Fma(b, k(A1, c.a1), a * k(A0, c.a0));
                      r = Fma(k(B0, c.b0), b, a * k(B1, c.b1));
                  }
                  Put(outL, i, l);
                  Put(outR, i, r);
              });
}

// The coefficients of a ramped pan at one place: the main part scales G by 1 - p or 1 + p, the tail uses the
// law as written.
template <bool Main, typename T>
inline void RampLaw(T g, T p, T& a0, T& a1, T& b1, T& b0, T& sB)
{
    const T zero = T(0.0f), one = T(1.0f);
    if constexpr (Main)
    {
        const T sA = IfRight(p, one - p, one);
        sB = IfRight(p, one, one + p);
        a0 = sA * g;
        b0 = sB * g;
        a1 = IfRight(p, zero, (-g) * p);
        b1 = IfRight(p, p * g, zero);
    }
    else
    {
        a0 = IfRight(p, Fma(-p, g, g), g);
        b0 = IfRight(p, g, Fma(p, g, g));
        a1 = IfRight(p, zero, p * (-g));
        b1 = IfRight(p, p * g, zero);
        sB = IfRight(p, one, one + p);
    }
}

// Float ramps of eight lanes: lane k at fma(k, step, start), advancing by 8 * step; the tail restarts at
// fma(i0, step, start).
struct FloatRamp
{
    float start, step;
    RampLanesF lanes;
    float value = 0.0f;
    FloatRamp(float s, float d) : start(s), step(d), lanes(s, d) {}
    void Restart(int32_t i0) { value = FmaScalar(static_cast<float>(i0), step, start); }
};

template <bool HasMod, bool Acc, bool Edge>
void PanRamp(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain, float gainStep,
             float pan, float panStep, float edge, float edgeStep, const float* mod)
{
    FloatRamp G(gain, gainStep), P(pan, panStep), E(edge, edgeStep);
    const int32_t main = n - n % 8;
    G.Restart(main);
    P.Restart(main);
    E.Restart(main);
    Passes<8>(n,
              [&](int32_t i, auto lanes, auto part)
              {
                  using T = decltype(lanes);
                  constexpr bool kMain = decltype(part)::value;
                  T g, p, e;
                  if constexpr (kMain)
                      g = G.lanes.value, p = P.lanes.value, e = E.lanes.value;
                  else
                      g = G.value, p = P.value, e = E.value;
                  T a0, a1, b1, b0, sB;
                  RampLaw<kMain>(g, p, a0, a1, b1, b0, sB);
                  T a = Get<T>(inL, i), b = Get<T>(inR, i);
                  if constexpr (HasMod)
                  {
                      const T m = Get<T>(mod, i);
                      a = m * a;
                      b = m * b;
                  }
                  if constexpr (!Edge)
                  {
                      T l, r;
                      if constexpr (Acc)
                      {
                          l = Fma(b, a1, Fma(a, a0, Get<T>(outL, i)));
                          r = Fma(b, b0, Fma(a, b1, Get<T>(outR, i)));
                      }
                      else
                      {
                          T aA0 = a * a0;
                          if constexpr (kMain && !HasMod)
                              aA0 = (a * g) * IfRight(p, T(1.0f) - p, T(1.0f));
                          l = Fma(b, a1, aA0);
                          r = Fma(b, b0, a * b1);
                      }
                      Put(outL, i, l);
                      Put(outR, i, r);
                  }
                  else
                  {
                      const T factor = Fma(Abs(p), e + T(-1.0f), T(1.0f));
                      T sL, sR;
                      if constexpr (HasMod)
                      {
                          sL = Fma(b, a1, a * a0);
                          sR = Fma(b, b0, a * b1);
                      }
                      else if constexpr (Acc)
                      {
                          sL = Fma(a, a0, b * a1);
                          if constexpr (kMain)
                              sR = Fma(a, b1, sB * (b * g));
                          else
                              sR = Fma(a, b1, b * b0);
                      }
                      else
                      {
                          sL = Fma(a, a0, b * a1);
                          sR = Fma(b, b0, a * b1);
                      }
                      if constexpr (Acc)
                      {
                          Put(outL, i, Fma(sL, factor, Get<T>(outL, i)));
                          Put(outR, i, Fma(sR, factor, Get<T>(outR, i)));
                      }
                      else
                      {
                          Put(outL, i, sL * factor);
                          Put(outR, i, sR * factor);
                      }
                  }
                  if constexpr (kMain)
                  {
                      G.lanes.Advance();
                      P.lanes.Advance();
                      E.lanes.Advance();
                  }
                  else
                  {
                      G.value += gainStep;
                      P.value += panStep;
                      E.value += edgeStep;
                  }
              });
}
}

void LRToMidSideHalf(float* mid, float* side, const float* left, const float* right, int32_t n)
{
    Passes<16>(n,
               [&](int32_t i, auto lanes, auto)
               {
                   using T = decltype(lanes);
                   const T l = Get<T>(left, i), r = Get<T>(right, i), half = T(0.5f);
                   Put(mid, i, (r + l) * half);
                   Put(side, i, (l - r) * half);
               });
}

void MidSideToLR(float* left, float* right, const float* mid, const float* side, int32_t n)
{
    Passes<16>(n,
               [&](int32_t i, auto lanes, auto)
               {
                   using T = decltype(lanes);
                   const T m = Get<T>(mid, i), s = Get<T>(side, i);
                   Put(left, i, s + m);
                   Put(right, i, m - s);
               });
}

void PanStereo(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain, float pan,
               bool accumulate, const float* mod)
{
    if (n <= 0)
        return;
    const Law c = PanLaw(gain, pan);
    WithForms(accumulate, mod,
              [&](auto hasMod, auto acc)
              { RunLaw<decltype(hasMod)::value, decltype(acc)::value>(outL, outR, inL, inR, n, c, mod); });
}

void PanStereoMatrix(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain, float pan,
                     float edge, bool accumulate, const float* mod)
{
    if (n <= 0)
        return;
    const Law p = PanLaw(gain, pan);
    const float e = FmaScalar(__builtin_fabsf(pan), edge - 1.0f, 1.0f);
    const Law c = {p.a0 * e, p.a1 * e, p.b1 * e, p.b0 * e};
    WithForms(accumulate, mod,
              [&](auto hasMod, auto acc)
              { RunLaw<decltype(hasMod)::value, decltype(acc)::value>(outL, outR, inL, inR, n, c, mod); });
}

void PanStereoRamp(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain, float gainStep,
                   float pan, float panStep, bool accumulate, const float* mod)
{
    if (n <= 0)
        return;
    WithForms(accumulate, mod,
              [&](auto hasMod, auto acc)
              {
                  PanRamp<decltype(hasMod)::value, decltype(acc)::value, false>(outL, outR, inL, inR, n, gain, gainStep,
                                                                                pan, panStep, 1.0f, 0.0f, mod);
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
                  PanRamp<decltype(hasMod)::value, decltype(acc)::value, true>(outL, outR, inL, inR, n, gain, gainStep,
                                                                               pan, panStep, edge, edgeStep, mod);
              });
}

void PanToStereo(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain, float pan,
                 float width, bool accumulate, const float* mod)
{
    if (n <= 0)
        return;
    const float k = HalfRsqrt(FmaScalar(width * width, 0.5f, 0.5f));
    const float P = FmaScalar(width, k, k), Q = FmaScalar(-width, k, k);
    const Law c = PanLaw(gain, pan);
    const float m00 = FmaScalar(c.a0, P, c.a1 * Q), m01 = FmaScalar(Q, c.a0, c.a1 * P);
    const float m10 = FmaScalar(c.b1, P, c.b0 * Q), m11 = FmaScalar(c.b1, Q, c.b0 * P);
    const V M00(m00), M01(m01), M10(m10), M11(m11);
    WithForms(accumulate, mod,
              [&](auto hasMod, auto acc)
              {
                  Passes<8>(n,
                            [&](int32_t i, auto lanes, auto)
                            {
                                using T = decltype(lanes);
                                const auto k2 = [&](const V& v, float s) -> T
                                {
                                    if constexpr (sizeof(T) == sizeof(float))
                                        return s;
                                    else
                                        return v;
                                };
                                T a = Get<T>(inL, i), b = Get<T>(inR, i);
                                if constexpr (decltype(hasMod)::value)
                                {
                                    const T m = Get<T>(mod, i);
                                    a = m * a;
                                    b = m * b;
                                }
                                if constexpr (decltype(acc)::value)
                                {
                                    Put(outL, i, Fma(b, k2(M01, m01), Fma(a, k2(M00, m00), Get<T>(outL, i))));
                                    Put(outR, i, Fma(k2(M11, m11), b, Fma(k2(M10, m10), a, Get<T>(outR, i))));
                                }
                                else
                                {
                                    Put(outL, i, Fma(b, k2(M01, m01), a * k2(M00, m00)));
                                    Put(outR, i, Fma(k2(M11, m11), b, a * k2(M10, m10)));
                                }
                            });
              });
}

void StereoCrossMix(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float width,
                    bool normalise)
{
    if (n <= 0)
        return;
    // Unity width passes the pair through; so does a NaN width, as in every build.
    if (!(static_cast<double>(__builtin_fabsf(width - 1.0f)) >= 1e-10))
    {
        if (outL != inL)
            std::memcpy(outL, inL, static_cast<size_t>(n) * sizeof(float));
        if (outR != inR)
            std::memcpy(outR, inR, static_cast<size_t>(n) * sizeof(float));
        return;
    }
    const float k = normalise ? HalfRsqrt(FmaScalar(width * width, 0.5f, 0.5f)) : 0.5f;
    const float q = FmaScalar(-width, k, k), p = FmaScalar(width, k, k);
    const V Qv(q), Pv(p);
    Passes<16>(n,
               [&](int32_t i, auto lanes, auto)
               {
                   using T = decltype(lanes);
                   T P, Q;
                   if constexpr (sizeof(T) == sizeof(float))
                       P = p, Q = q;
                   else
                       P = Pv, Q = Qv;
                   const T a = Get<T>(inL, i), b = Get<T>(inR, i);
                   Put(outL, i, Fma(b, Q, a * P));
                   Put(outR, i, Fma(P, b, a * Q));
               });
}

namespace
{
// Width coefficients of one sample in double precision, rounded to float.
inline void CrossMixPair(double w, bool normalise, float& p, float& q)
{
    if (normalise)
    {
        const double h = FmaScalar(w * w, 0.5, 0.5);
        const double k = static_cast<double>(static_cast<float>(0.5 / __builtin_sqrt(h)));
        p = static_cast<float>(FmaScalar(w, k, k));
        q = static_cast<float>(FmaScalar(-w, k, k));
    }
    else
    {
        const double r = w * 0.5;
        p = static_cast<float>(r + 0.5);
        q = static_cast<float>(0.5 - r);
    }
}

inline __m256 ToFloats(__m256d low, __m256d high)
{
    return _mm256_set_m128(_mm256_cvtpd_ps(high), _mm256_cvtpd_ps(low));
}

inline void CrossMixLanes(__m256d w, bool normalise, __m256d& p, __m256d& q)
{
    const __m256d half = _mm256_set1_pd(0.5);
    if (normalise)
    {
        const __m256d h = _mm256_fmadd_pd(_mm256_mul_pd(w, w), half, half);
        const __m256d k = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_div_pd(half, _mm256_sqrt_pd(h))));
        p = _mm256_fmadd_pd(w, k, k);
        q = _mm256_fnmadd_pd(w, k, k);
    }
    else
    {
        const __m256d r = _mm256_mul_pd(w, half);
        p = _mm256_add_pd(r, half);
        q = _mm256_sub_pd(half, r);
    }
}
}

void StereoCrossMixRamp(float* outL, float* outR, const float* inL, const float* inR, int32_t n, double width,
                        double widthStep, bool normalise)
{
    if (n <= 0)
        return;
    int32_t i = 0;
    if (n >= 8)
    {
        RampLanes8 w(width, widthStep);
        for (; i + 8 <= n; i += 8)
        {
            __m256d pl, ql, ph, qh;
            CrossMixLanes(w.low, normalise, pl, ql);
            CrossMixLanes(w.high, normalise, ph, qh);
            const __m256 p = ToFloats(pl, ph), q = ToFloats(ql, qh);
            const __m256 a = Load(inL + i), b = Load(inR + i);
            Store(outL + i, _mm256_fmadd_ps(a, p, _mm256_mul_ps(b, q)));
            Store(outR + i, _mm256_fmadd_ps(a, q, _mm256_mul_ps(b, p)));
            w.Advance();
        }
    }
    double w = FmaScalar(static_cast<double>(i), widthStep, width);
    for (; i < n; ++i)
    {
        float p, q;
        CrossMixPair(w, normalise, p, q);
        const float a = inL[i], b = inR[i];
        outL[i] = FmaScalar(a, p, b * q);
        outR[i] = FmaScalar(a, q, b * p);
        w += widthStep;
    }
}
}
