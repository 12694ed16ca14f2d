/*
 * Converts left/right pairs to mid/side and back, and applies gain, pan and stereo width as 2x2
 * matrices. Constant settings are reduced to one matrix before the loop starts, while ramped
 * settings work out fresh coefficients for every sample; both kinds finish in ApplyMatrix, written
 * once for a single float and for four lanes. Vector loops take whole groups and a scalar loop
 * takes what is left, or everything when SSE2 is absent. Nothing is remembered between calls, so a
 * caller that continues a ramp over several blocks passes new start values each time. The
 * definitions at the end tie these functions to their dispatch entries.
 */
#include "library/kernels/ZStereoKernels.h"

#include "library/kernels/ZKernelSimd.h"
#include "library/kernels/avx2/ZKernelsAvx2.h"
#include "library/kernels/avx512/ZKernelsAvx512.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace ZKernelsSSE2
{
using namespace simd;

namespace
{
struct Matrix
{
    float ll, lr, rl, rr;  // outL = ll*L + lr*R, outR = rl*L + rr*R
};

// One sample (float) or four (F4) of outL/outR from inL/inR through a 2x2 matrix.
template <bool HasMod, bool Acc, typename T>
inline void ApplyMatrix(float* outL, float* outR, const float* inL, const float* inR, const float* mod, int32_t i, T ll,
                        T lr, T rl, T rr)
{
    T l = LoadLane<T>(inL + i), r = LoadLane<T>(inR + i);
    // The modulation scales the inputs, not the result, so in accumulate mode what the outputs
    // already hold is left unscaled.
    if constexpr (HasMod)
    {
        const T m = LoadLane<T>(mod + i);
        l = l * m;
        r = r * m;
    }
    T ol = l * ll + r * lr, orr = l * rl + r * rr;
    if constexpr (Acc)
    {
        // The old output is added after the matrix. If outL is also inL, the result is the
        // unmodulated input plus its processed copy.
        ol = LoadLane<T>(outL + i) + ol;
        orr = LoadLane<T>(outR + i) + orr;
    }
    StoreLane(outL + i, ol);
    StoreLane(outR + i, orr);
}

// Kept out of line: each mode's loop is a lean function of its own, and the common call (no mod, no
// accumulation) reaches it through two tests and a jump.
template <bool HasMod, bool Acc>
[[gnu::noinline]] void MatrixLoop(float* outL, float* outR, const float* inL, const float* inR, int32_t n, Matrix a,
                                  const float* mod)
{
    // The index runs on through all three loops: n = 15 takes one step of eight, one of four and
    // three single samples. With n <= 0 none of them runs.
    int32_t i = 0;
#if defined(__SSE2__)
    const F4 ll(a.ll), lr(a.lr), rl(a.rl), rr(a.rr);
    // Two groups per step; each group reads its inputs before writing, so in-place calls stay exact.
    for (; i + 8 <= n; i += 8)
    {
        ApplyMatrix<HasMod, Acc>(outL, outR, inL, inR, mod, i, ll, lr, rl, rr);
        ApplyMatrix<HasMod, Acc>(outL, outR, inL, inR, mod, i + 4, ll, lr, rl, rr);
    }
    for (; i + 4 <= n; i += 4)
        ApplyMatrix<HasMod, Acc>(outL, outR, inL, inR, mod, i, ll, lr, rl, rr);
#endif
    for (; i < n; ++i)
        ApplyMatrix<HasMod, Acc>(outL, outR, inL, inR, mod, i, a.ll, a.lr, a.rl, a.rr);
}

// Picks one of the four specialised loops, so no mode test runs per sample.
template <typename Body>
[[gnu::always_inline]] inline void WithModes(bool accumulate, const float* mod, Body body)
{
    // A null mod selects the loops compiled without any read of it. The flags travel as the types
    // of the two arguments, which lets the body use them as template arguments through decltype.
    if (mod != nullptr)
    {
        if (accumulate)
            body(std::true_type{}, std::true_type{});
        else
            body(std::true_type{}, std::false_type{});
    }
    else
    {
        if (accumulate)
            body(std::false_type{}, std::true_type{});
        else
            body(std::false_type{}, std::false_type{});
    }
}

void RunMatrix(float* outL, float* outR, const float* inL, const float* inR, int32_t n, Matrix a, bool accumulate,
               const float* mod)
{
    WithModes(accumulate, mod,
              [&](auto hasMod, auto acc)
              { MatrixLoop<decltype(hasMod)::value, decltype(acc)::value>(outL, outR, inL, inR, n, a, mod); });
}

// Pan law; p >= 0 takes the first row, so the centre is a plain gain. Zero coefficients stay real products.
template <typename T>
inline void PanCoefficients(T g, T p, T& ll, T& lr, T& rl, T& rr)
{
    // With g = 1, p = 0.5 gives ll 0.5, lr 0, rl 0.5, rr 1: half of the left input moves over to
    // the right output and the right input stays whole. p = -0.25 gives ll 1, lr 0.25, rl 0, rr
    // 0.75. Both rows are computed and chosen lane by lane, so a ramp can cross the centre inside
    // one vector. Nothing clamps p: 1.5 would make ll -0.5.
    const auto right = p >= T(0.0f);
    ll = Select(right, (T(1.0f) - p) * g, g);
    lr = Select(right, T(0.0f), (T(0.0f) - p) * g);
    rl = Select(right, p * g, T(0.0f));
    rr = Select(right, g, (T(1.0f) + p) * g);
}

// Gain at full pan: 1 at the centre, edge at either extreme, linear in |p| between.
template <typename T>
inline T PanLawGain(T p, T edge)
{
    // With edge 0.5, p = -0.5 gives (0.5 - 1) * 0.5 + 1 = 0.75. An edge of 1 makes the gain 1 at
    // every finite p.
    return (edge - T(1.0f)) * Abs(p) + T(1.0f);
}

Matrix PanMatrix(float gain, float pan)
{
    Matrix a;
    PanCoefficients(gain, pan, a.ll, a.lr, a.rl, a.rr);
    return a;
}

// Normalised width factor 0.5 / sqrt(w*w/2 + 1/2): keeps each output's squared coefficients summing to 1.
float WidthNormalisation(float w)
{
    // r is at least 0.5 for any real w, so the division below never meets zero. The squares of 1 +
    // w and 1 - w add up to 4r, which 0.25 / r scales to 1. Width 0 gives 0.7071 for both
    // coefficients; width 1 gives a factor of 0.5, thus 1 and 0.
    const float r = w * w * 0.5f + 0.5f;
    return 0.5f / std::sqrt(r);
}

// Steps gain, pan and edge themselves rather than the coefficients, because the coefficients are
// products of them and don't move linearly even when each of them does. Sample i uses start + i *
// step, so the first sample gets the start values exactly and the last gets start + (n - 1) *
// step. Without Edge the pan-law gain is compiled out and the edge values have no effect on the
// output.
template <bool HasMod, bool Acc, bool Edge>
void PanRampLoop(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain, float gainStep,
                 float pan, float panStep, float edge, float edgeStep, const float* mod)
{
    int32_t i = 0;
#if defined(__SSE2__)
    if (n >= 4)
    {
        F4 g = LanesOf(gain, gainStep), p = LanesOf(pan, panStep), e = LanesOf(edge, edgeStep);
        // One pass covers four samples, so every lane moves on by four steps: with gain 1 and
        // gainStep 0.1 the second vector begins at 1.4.
        const F4 dg(4.0f * gainStep), dp(4.0f * panStep), de(4.0f * edgeStep);
        for (; i + 4 <= n; i += 4)
        {
            F4 ll, lr, rl, rr;
            PanCoefficients(g, p, ll, lr, rl, rr);
            if constexpr (Edge)
            {
                const F4 s = PanLawGain(p, e);
                ll = ll * s, lr = lr * s, rl = rl * s, rr = rr * s;
            }
            ApplyMatrix<HasMod, Acc>(outL, outR, inL, inR, mod, i, ll, lr, rl, rr);
            g = g + dg;
            p = p + dp;
            e = e + de;
        }
    }
#endif
    // The tail restarts from start + m*step and adds one step per sample.
    float g = gain + static_cast<float>(i) * gainStep, p = pan + static_cast<float>(i) * panStep;
    // With n = 6 the tail begins at i = 4, from a fresh product instead of the sums the vectors
    // built up. With n < 4 it begins at 0 and covers the whole ramp.
    float e = edge + static_cast<float>(i) * edgeStep;
    for (; i < n; ++i)
    {
        float ll, lr, rl, rr;
        PanCoefficients(g, p, ll, lr, rl, rr);
        if constexpr (Edge)
        {
            const float s = PanLawGain(p, e);
            ll *= s, lr *= s, rl *= s, rr *= s;
        }
        ApplyMatrix<HasMod, Acc>(outL, outR, inL, inR, mod, i, ll, lr, rl, rr);
        g += gainStep;
        p += panStep;
        e += edgeStep;
    }
}

// Width coefficients (b1 own side, b0 other side) of one sample, in double, rounded to float.
template <typename T>
inline void CrossMixCoefficients(T w, bool normalise, T& b1, T& b0)
{
    // The plain form keeps b1 + b0 at 1, so equal left and right inputs pass unchanged at any
    // width: w = 0.5 gives 0.75 and 0.25. The normalised form holds the sum of squares at 1
    // instead, and equal inputs then change level with w, up to 1.414 times at w = 0. Both give
    // exactly 1 and 0 at w = 1.
    if (normalise)
    {
        const T c = T(0.5) / Sqrt(w * w * T(0.5) + T(0.5));
        b1 = c * (T(1.0) + w);
        b0 = c * (T(1.0) - w);
    }
    else
    {
        b0 = T(0.5) - T(0.5) * w;
        b1 = T(0.5) + T(0.5) * w;
    }
}
}

// The halving is done entirely on this side, which is why MidSideToLR needs only a sum and a
// difference: L = 1, R = 0.5 becomes mid 0.75, side 0.25, and adding and subtracting those returns
// 1 and 0.5.
void LRToMidSideHalf(float* mid, float* side, const float* left, const float* right, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const F4 half(0.5f);
    for (; i + 4 <= n; i += 4)
    {
        const F4 l = F4::Load(left + i), r = F4::Load(right + i);
        ((l + r) * half).Store(mid + i);
        ((l - r) * half).Store(side + i);
    }
#endif
    for (; i < n; ++i)
    {
        const float l = left[i], r = right[i];
        mid[i] = (l + r) * 0.5f;
        side[i] = (l - r) * 0.5f;
    }
}

void MidSideToLR(float* left, float* right, const float* mid, const float* side, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8)
    {
        // All eight mid and side values are loaded before the first store, so writing left over
        // mid can't disturb the values still needed for right.
        const F4 m0 = F4::Load(mid + i), s0 = F4::Load(side + i);
        const F4 m1 = F4::Load(mid + i + 4), s1 = F4::Load(side + i + 4);
        (m0 + s0).Store(left + i);
        (m0 - s0).Store(right + i);
        (m1 + s1).Store(left + i + 4);
        (m1 - s1).Store(right + i + 4);
    }
#endif
    for (; i < n; ++i)
    {
        const float m = mid[i], s = side[i];
        left[i] = m + s;
        right[i] = m - s;
    }
}

void PanStereo(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain, float pan,
               bool accumulate, const float* mod)
{
    if (n <= 0)
        return;
    RunMatrix(outL, outR, inL, inR, n, PanMatrix(gain, pan), accumulate, mod);
}

void PanStereoRamp(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain, float gainStep,
                   float pan, float panStep, bool accumulate, const float* mod)
{
    if (n <= 0)
        return;
    WithModes(accumulate, mod,
              [&](auto hasMod, auto acc)
              {
                  // The 1 and 0 only fill the edge parameters; this instantiation never applies
                  // them.
                  PanRampLoop<decltype(hasMod)::value, decltype(acc)::value, false>(
                      outL, outR, inL, inR, n, gain, gainStep, pan, panStep, 1.0f, 0.0f, mod);
              });
}

void PanStereoMatrix(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain, float pan,
                     float edge, bool accumulate, const float* mod)
{
    if (n <= 0)
        return;
    Matrix a = PanMatrix(gain, pan);
    const float s = PanLawGain(pan, edge);
    // Folding the pan-law gain into the matrix leaves the loop with no more work than PanStereo
    // has. With gain 1, pan 0.5 and edge 0.5 the gain is 0.75, and the coefficients 0.5, 0, 0.5, 1
    // become 0.375, 0, 0.375, 0.75.
    a = {a.ll * s, a.lr * s, a.rl * s, a.rr * s};
    RunMatrix(outL, outR, inL, inR, n, a, accumulate, mod);
}

void PanStereoMatrixRamp(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain,
                         float gainStep, float pan, float panStep, float edge, float edgeStep, bool accumulate,
                         const float* mod)
{
    if (n <= 0)
        return;
    WithModes(accumulate, mod,
              [&](auto hasMod, auto acc)
              {
                  PanRampLoop<decltype(hasMod)::value, decltype(acc)::value, true>(
                      outL, outR, inL, inR, n, gain, gainStep, pan, panStep, edge, edgeStep, mod);
              });
}

void PanToStereo(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain, float pan,
                 float width, bool accumulate, const float* mod)
{
    if (n <= 0)
        return;
    const float c = WidthNormalisation(width);
    // Width 1 gives b1 = 1 and b0 = 0, and the product below is then the pan matrix itself. Width
    // 0 at gain 1 and pan 1 leaves the left output silent and gives the right one 1.414 times the
    // average of both inputs, doubled by their sum: rl and rr are both 0.7071.
    const float b1 = c * (1.0f + width), b0 = c * (1.0f - width);
    const Matrix p = PanMatrix(gain, pan);
    // Pan after width, folded into one matrix: P * [b1 b0; b0 b1].
    const Matrix a = {p.ll * b1 + p.lr * b0, p.ll * b0 + p.lr * b1, p.rl * b1 + p.rr * b0, p.rl * b0 + p.rr * b1};
    RunMatrix(outL, outR, inL, inR, n, a, accumulate, mod);
}

void StereoCrossMix(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float width,
                    bool normalise)
{
    if (n <= 0)
        return;
    // The comparison is negated because NaN fails every >= test and so ends up here. Floats next
    // to 1 are at least about 6e-8 away, so 1 itself is the only number that passes as equal.
    if (!(std::fabs(static_cast<double>(width) - 1.0) >= 1e-10))  // width 1 (or NaN): plain copy
    {
        if (outL != inL)
            std::memcpy(outL, inL, static_cast<size_t>(n) * sizeof(float));
        if (outR != inR)
            std::memcpy(outR, inR, static_cast<size_t>(n) * sizeof(float));
        return;
    }
    const float c = normalise ? WidthNormalisation(width) : 0.5f;
    const float b1 = c * (1.0f + width), b0 = c * (1.0f - width);
    // The matrix is symmetric, with b1 on the diagonal: a plain width of 0.5 turns L = 1, R = 0
    // into 0.75 and 0.25, and width -1 swaps the channels. There is no mod or accumulate option
    // here, so the loop is called directly.
    MatrixLoop<false, false>(outL, outR, inL, inR, n, {b1, b0, b0, b1}, nullptr);
}

void StereoCrossMixRamp(float* outL, float* outR, const float* inL, const float* inR, int32_t n, double width,
                        double widthStep, bool normalise)
{
    int32_t i = 0;
#if defined(__SSE2__)
    if (n >= 4)
    {
        // _mm_set_pd takes the high lane first, so wLo holds samples 0 and 1 and wHi samples 2 and
        // 3, in ascending lanes.
        D2 wLo = _mm_set_pd(width + widthStep, width), wHi = _mm_set_pd(width + 3 * widthStep, width + 2 * widthStep);
        const D2 dw(4.0 * widthStep);
        for (; i + 4 <= n; i += 4)
        {
            D2 b1Lo, b0Lo, b1Hi, b0Hi;
            CrossMixCoefficients(wLo, normalise, b1Lo, b0Lo);
            CrossMixCoefficients(wHi, normalise, b1Hi, b0Hi);
            const F4 b1 = ToFloat(b1Lo, b1Hi), b0 = ToFloat(b0Lo, b0Hi);
            ApplyMatrix<false, false>(outL, outR, inL, inR, nullptr, i, b1, b0, b0, b1);
            wLo = wLo + dw;
            wHi = wHi + dw;
        }
    }
#endif
    for (; i < n; ++i)
    {
        double b1, b0;
        // Each width is computed from the index, not by repeated adding, so rounding doesn't build
        // up along the tail.
        CrossMixCoefficients(width + i * widthStep, normalise, b1, b0);
        const float f1 = static_cast<float>(b1), f0 = static_cast<float>(b0);
        ApplyMatrix<false, false>(outL, outR, inL, inR, nullptr, i, f1, f0, f0, f1);
    }
}
}

namespace ZVectorKernels
{
// The type comes from the extern declaration in the header, so the entry number is written in one
// place. constinit requires initialisation at compile time, which makes the entries usable from
// other static initialisers. No comma stands before ZAVX2 and ZAVX512: each has to supply its own
// or expand to nothing.
constinit decltype(LRToMidSideHalf) LRToMidSideHalf{
    ZKernelSlot<LRToMidSideHalf, ZKernelsSSE2::LRToMidSideHalf ZAVX2(LRToMidSideHalf) ZAVX512(LRToMidSideHalf)>{}};
constinit decltype(MidSideToLR) MidSideToLR{
    ZKernelSlot<MidSideToLR, ZKernelsSSE2::MidSideToLR ZAVX2(MidSideToLR) ZAVX512(MidSideToLR)>{}};
constinit decltype(PanStereo) PanStereo{
    ZKernelSlot<PanStereo, ZKernelsSSE2::PanStereo ZAVX2(PanStereo) ZAVX512(PanStereo)>{}};
constinit decltype(PanStereoRamp) PanStereoRamp{
    ZKernelSlot<PanStereoRamp, ZKernelsSSE2::PanStereoRamp ZAVX2(PanStereoRamp) ZAVX512(PanStereoRamp)>{}};
constinit decltype(PanStereoMatrix) PanStereoMatrix{
    ZKernelSlot<PanStereoMatrix, ZKernelsSSE2::PanStereoMatrix ZAVX2(PanStereoMatrix) ZAVX512(PanStereoMatrix)>{}};
constinit decltype(PanStereoMatrixRamp) PanStereoMatrixRamp{
    ZKernelSlot<PanStereoMatrixRamp,
                ZKernelsSSE2::PanStereoMatrixRamp ZAVX2(PanStereoMatrixRamp) ZAVX512(PanStereoMatrixRamp)>{}};
constinit decltype(PanToStereo) PanToStereo{
    ZKernelSlot<PanToStereo, ZKernelsSSE2::PanToStereo ZAVX2(PanToStereo) ZAVX512(PanToStereo)>{}};
constinit decltype(StereoCrossMix) StereoCrossMix{
    ZKernelSlot<StereoCrossMix, ZKernelsSSE2::StereoCrossMix ZAVX2(StereoCrossMix) ZAVX512(StereoCrossMix)>{}};
constinit decltype(StereoCrossMixRamp) StereoCrossMixRamp{
    ZKernelSlot<StereoCrossMixRamp,
                ZKernelsSSE2::StereoCrossMixRamp ZAVX2(StereoCrossMixRamp) ZAVX512(StereoCrossMixRamp)>{}};
}
