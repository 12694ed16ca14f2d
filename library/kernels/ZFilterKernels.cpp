/*
 * Runs recursive second-order filter sections over blocks of float or double samples, alone or
 * chained into cascades, and fills the dispatch entries through which callers reach the SSE2, AVX2
 * and AVX-512 builds. Coefficient records carry a changed flag, and a cascade that may fuse
 * neighbouring sections needs PrepareCascade first, which creates or refreshes one fourth-order
 * record per pair. The cascade code then takes the block in chunks through 64-bit buffers and
 * finishes a short tail sample by sample. Both paths read and write the same section states, so
 * history carries over from chunks to tail and from one call to the next.
 */
#include "library/kernels/ZFilterKernels.h"
#include "library/kernels/avx512/ZFilterKernelsAvx512.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

#include "library/kernels/ZKernelDispatch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

// Adding or resizing a field ahead of the lock moves it from byte 504 and stops the build here.
static_assert(offsetof(ZSharedKernelState, lock) == 504, "the pair's lock sits in the record's last 8 bytes");

namespace ZVectorKernels
{
#if defined(__GNUC__) && defined(__x86_64__)
// The comma is part of the macro, so that a kernel list closes correctly after the SSE2 entry on
// targets where the macro expands to nothing.
#define ZFILTER_AVX2(name) , ZKernelsAVX2::name
#define ZFILTER_AVX512(name) , ZKernelsAVX512::name
#else
#define ZFILTER_AVX2(name)
#define ZFILTER_AVX512(name)
#endif
// constinit makes the compiler reject an entry that would need code at start-up, so a static
// initializer elsewhere can call through it whatever the initialization order. Each list names the
// builds from narrowest to widest; keep that order when adding one.
constinit decltype(BiquadPairDouble) BiquadPairDouble{
    ZKernelSlot<BiquadPairDouble,
                ZKernelsSSE2::BiquadPairDouble ZFILTER_AVX2(BiquadPairDouble) ZFILTER_AVX512(BiquadPairDouble)>{}};
constinit decltype(BiquadPairDoubleAlias) BiquadPairDoubleAlias{
    ZKernelSlot<BiquadPairDoubleAlias, ZKernelsSSE2::BiquadPairDoubleAlias ZFILTER_AVX2(BiquadPairDoubleAlias)
                                           ZFILTER_AVX512(BiquadPairDoubleAlias)>{}};
#if defined(__GNUC__) && defined(__x86_64__)
constinit decltype(Biquad) Biquad{
    ZKernelSlot<Biquad, ZKernelsSSE2::Biquad, ZKernelsAVX2::Biquad, ZKernelsAVX512::Biquad>{}};
#else
constinit decltype(Biquad) Biquad{ZKernelSlot<Biquad, ZKernelsSSE2::Biquad>{}};
#endif
constinit decltype(BiquadSoftClip) BiquadSoftClip{
    ZKernelSlot<BiquadSoftClip,
                ZKernelsSSE2::BiquadSoftClip ZFILTER_AVX2(BiquadSoftClip) ZFILTER_AVX512(BiquadSoftClip)>{}};
constinit decltype(OnePole) OnePole{
    ZKernelSlot<OnePole, ZKernelsSSE2::OnePole ZFILTER_AVX2(OnePole) ZFILTER_AVX512(OnePole)>{}};
constinit decltype(BiquadInPlaceDouble) BiquadInPlaceDouble{
    ZKernelSlot<BiquadInPlaceDouble, ZKernelsSSE2::BiquadInPlaceDouble ZFILTER_AVX2(BiquadInPlaceDouble)
                                         ZFILTER_AVX512(BiquadInPlaceDouble)>{}};
constinit decltype(MultiplySections) MultiplySections{
    ZKernelSlot<MultiplySections,
                ZKernelsSSE2::MultiplySections ZFILTER_AVX2(MultiplySections) ZFILTER_AVX512(MultiplySections)>{}};
constinit decltype(ResetSectionState) ResetSectionState{
    ZKernelSlot<ResetSectionState,
                ZKernelsSSE2::ResetSectionState ZFILTER_AVX2(ResetSectionState) ZFILTER_AVX512(ResetSectionState)>{}};
constinit decltype(DesignSectionCoefficients) DesignSectionCoefficients{
    ZKernelSlot<DesignSectionCoefficients, ZKernelsSSE2::DesignSectionCoefficients ZFILTER_AVX2(
                                               DesignSectionCoefficients) ZFILTER_AVX512(DesignSectionCoefficients)>{}};
constinit decltype(BiquadCascade) BiquadCascade{
    ZKernelSlot<BiquadCascade,
                ZKernelsSSE2::BiquadCascade ZFILTER_AVX2(BiquadCascade) ZFILTER_AVX512(BiquadCascade)>{}};
constinit decltype(BiquadCascadeMulti) BiquadCascadeMulti{
    ZKernelSlot<BiquadCascadeMulti, ZKernelsSSE2::BiquadCascadeMulti ZFILTER_AVX2(BiquadCascadeMulti)
                                        ZFILTER_AVX512(BiquadCascadeMulti)>{}};
constinit decltype(BiquadCascadeDouble) BiquadCascadeDouble{
    ZKernelSlot<BiquadCascadeDouble, ZKernelsSSE2::BiquadCascadeDouble ZFILTER_AVX2(BiquadCascadeDouble)
                                         ZFILTER_AVX512(BiquadCascadeDouble)>{}};
constinit decltype(BiquadCascadeMultiDouble) BiquadCascadeMultiDouble{
    ZKernelSlot<BiquadCascadeMultiDouble, ZKernelsSSE2::BiquadCascadeMultiDouble ZFILTER_AVX2(BiquadCascadeMultiDouble)
                                              ZFILTER_AVX512(BiquadCascadeMultiDouble)>{}};
#undef ZFILTER_AVX2
#undef ZFILTER_AVX512
}

// The record of a pair's first section owns the pair. Clearing the pointer first leaves no
// dangling address in the record, and delete accepts null, so a second call does nothing. No
// kernel may still be running on the pair. The next Get for this section allocates a new pair and
// restarts the history from zero.
void ZFilterCoefficients::ReleaseFusedPair()
{
    ZSharedKernelState* pair = fusedPair;
    fusedPair = nullptr;
    delete pair;
}

// Copies the design values but not fusedPair: the pair is owned by one record, and sharing the
// pointer would lead to a double delete.
void ZFilterCoefficients::CopyDesign(const ZFilterCoefficients& other)
{
    gain = other.gain;
    frequency = other.frequency;
    sampleRate = other.sampleRate;
    quality = other.quality;
    b0 = other.b0;
    a1 = other.a1;
    b1 = other.b1;
    a2 = other.a2;
    b2 = other.b2;
    pairing = other.pairing;
    type = other.type;
    cosW = other.cosW;
    alpha = other.alpha;
    w = other.w;
    // The table would point into the other record; a kept pair record is refreshed through the flag.
    lookAhead = nullptr;
    // Find and RefreshPair test this flag; without it a kept pair would go on filtering with the
    // product of the old coefficients.
    changed = 1;
}

namespace
{
// Brings the pair record up to date with its sections: their look-ahead tables, then the product.
void RefreshPair(ZSharedKernelState& pair, ZFilterCoefficients& a, ZFilterCoefficients& b)
{
    // ResetSectionState also clears the section's changed flag, so the next Find returns the pair
    // without repeating this work.
    if (!a.lookAhead || a.changed)
        ZVectorKernels::ResetSectionState(&a);
    if (!b.lookAhead || b.changed)
        ZVectorKernels::ResetSectionState(&b);
    // Needed when either section changed, since each product coefficient of the pair can mix
    // values of both. It also marks the pair's own look-ahead table as stale.
    ZVectorKernels::MultiplySections(&pair, &a, &b);
}
}

ZSharedKernelState& ZSharedKernelState::Get(ZFilterCoefficients& a, ZFilterCoefficients& b, ZFilterSectionState* stateA,
                                            ZFilterSectionState* stateB)
{
    // An existing pair keeps its history: Find only refreshes the coefficients, so a design change
    // does not restart the filter.
    if (ZSharedKernelState* pair = Find(a, b))
        return *pair;
    // The allocation comes before any change to the sections or states, so a throwing new leaves
    // them as they were. It happens once per pair; later calls return above.
    auto* pair = new ZSharedKernelState{};
    a.fusedPair = pair;
    // The pair's history layout differs from the sections': restart from silence.
    if (stateA)
        *stateA = ZFilterSectionState{};
    if (stateB)
        *stateB = ZFilterSectionState{};
    RefreshPair(*pair, a, b);
    return *pair;
}

// Never allocates: returns null when the first section has no pair. The pair is found through the
// first section alone and does not record its partner, so calls must name the same two sections
// each time. Otherwise the product of the earlier partner comes back as long as neither changed
// flag is set.
ZSharedKernelState* ZSharedKernelState::Find(ZFilterCoefficients& a, ZFilterCoefficients& b)
{
    ZSharedKernelState* pair = a.fusedPair;
    if (pair && (a.changed || b.changed))
        RefreshPair(*pair, a, b);
    return pair;
}

namespace ZVectorKernels
{
namespace
{
template <typename SectionAt, typename StateAt>
void PreparePairs(int32_t sectionCount, SectionAt section, StateAt state)
{
    // The first section's pairing flag decides for the whole cascade, the same test that
    // RunCascade makes. The count is checked first, because section(0) does not exist in an empty
    // cascade.
    if (sectionCount < 2 || !section(0).pairing)
        return;
    // Pairs open at even indices, and an odd last section stays plain: 5 sections give the pairs
    // (0, 1) and (2, 3) and leave section 4 alone.
    for (int32_t k = 0; k + 1 < sectionCount; k += 2)
        ZSharedKernelState::Get(section(k), section(k + 1), state(k), state(k + 1));
}
}

// Call before a cascade that allows pairs, and again after coefficients change. With null states
// the pair records are still built, but the history is not cleared for new pairs, which is then up
// to the caller.
void PrepareCascade(ZFilterCoefficients* sections, ZFilterSectionState* states, int32_t sectionCount)
{
    PreparePairs(
        sectionCount, [&](int32_t k) -> ZFilterCoefficients& { return sections[k]; },
        [&](int32_t k) { return states != nullptr ? states + k : nullptr; });
}

void PrepareCascade(ZFilterCoefficients* const* sections, ZFilterSectionState* const* states, int32_t sectionCount)
{
    PreparePairs(
        sectionCount, [&](int32_t k) -> ZFilterCoefficients& { return *sections[k]; },
        [&](int32_t k) { return states != nullptr ? states[k] : nullptr; });
}

// Filters two independent signals through two cascades of equal section count and equal length.
// Two sections on a wide build go to a joint kernel; otherwise the cascades run one after the
// other. Sections are never fused here, so no PrepareCascade is needed.
void BiquadCascadeMultiTwo(ZFilterCoefficients* const* sectionsA, ZFilterSectionState* const* statesA,
                           ZFilterCoefficients* const* sectionsB, ZFilterSectionState* const* statesB,
                           int32_t sectionCount, const float* srcA, const float* srcB, float* dstA, float* dstB,
                           int32_t n)
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (sectionCount == 2)
    {
        // The 512-bit build runs a cascade of two plain sections by the 256-bit one.
        auto kernel = BiquadCascadeMulti.Load();
        // Before its first use the entry can still hold its resolver, which would match neither
        // kernel below; the kernel for the current CPU level is looked up instead.
        if (kernel == BiquadCascadeMulti.Resolver())
            kernel = BiquadCascadeMulti.KernelFor(GetCPUFeatureLevel());
        // Tests the kernel the entry holds rather than the CPU, so that an entry set to the SSE2
        // build takes the plain calls below.
        if (kernel == &ZKernelsAVX2::BiquadCascadeMulti || kernel == &ZKernelsAVX512::BiquadCascadeMulti)
        {
            ZKernelsAVX2::BiquadCascadeMultiTwo(sectionsA, statesA, sectionsB, statesB, srcA, srcB, dstA, dstB, n);
            return;
        }
    }
#endif
    BiquadCascadeMulti(sectionsA, statesA, sectionCount, srcA, dstA, n, false);
    BiquadCascadeMulti(sectionsB, statesB, sectionCount, srcB, dstB, n, false);
}
}

namespace
{
// Bound on the fed-back output of the sections: a recursion that grows without end stays finite
// instead of reaching infinity.
constexpr double kLimit = 100000.0;

// NaN maps to the lower limit, as the vector min/max do, so a NaN cannot stay in the recursion.
inline double Limit(double y)
{
    // The comparison is written so that NaN fails it and yields the lower limit. Testing y <
    // -kLimit and otherwise returning y would let NaN through.
    y = y > -kLimit ? y : -kLimit;
    return y < kLimit ? y : kLimit;
}

// One plain section step; the history keeps the limited output and the widened input.
template <typename Coefficients>
inline double SectionStep(const Coefficients& c, ZFilterSectionState& s, double x)
{
    // Feedback weights are added, not subtracted, so a1 and a2 carry the opposite sign of the
    // usual denominator coefficients. The template accepts any type with these five names, which
    // lets SingleStage pass itself.
    const double y = Limit(c.b0 * x + c.a1 * s.y1 + c.b1 * s.x1 + c.a2 * s.y2 + c.b2 * s.x2);
    // The older value moves first; storing y in y1 before this would lose the previous output.
    s.y2 = s.y1;
    s.x2 = s.x1;
    s.y1 = y;
    s.x1 = x;
    return y;
}

#if defined(__SSE2__)
inline __m128d LoadTwo(const double* p) { return _mm_loadu_pd(p); }
// Loads exactly 8 bytes, so the last pair of a float array is read without touching memory behind
// it.
inline __m128d LoadTwo(const float* p) { return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64((const __m128i*)p))); }
inline void StoreTwo(double* p, __m128d v) { _mm_storeu_pd(p, v); }
inline void StoreTwo(float* p, __m128d v) { _mm_storel_epi64((__m128i*)p, _mm_castps_si128(_mm_cvtpd_ps(v))); }
#endif

// Section over a block, two samples per step from the expanded recursion.
template <typename T>
void RunSection(const ZFilterCoefficients& c, ZFilterSectionState& s, const T* src, T* dst, int32_t n)
{
    // An empty block leaves the history as it is.
    if (n <= 0)
        return;
    int32_t i = 0;
#if defined(__SSE2__)
    const double a1 = c.a1, a2 = c.a2, b0 = c.b0, b1 = c.b1, b2 = c.b2;
    // Low lane: y[n]; high lane: y[n+1].
    const __m128d kXNext = _mm_set_pd(b0, 0.0);
    // Substituting y[n] into the formula for y[n+1] gives the high lane, so both outputs depend
    // only on values known before the step. With b0 = 1, a1 = 0.5 and the rest 0, the input 1, 0
    // after silence gives 1 in the low lane and a1 * b0 = 0.5 in the high lane, as two single
    // steps would.
    const __m128d kX0 = _mm_set_pd(a1 * b0 + b1, b0);
    const __m128d kX1 = _mm_set_pd(a1 * b1 + b2, b1);
    const __m128d kX2 = _mm_set_pd(a1 * b2, b2);
    const __m128d kY1 = _mm_set_pd(a1 * a1 + a2, a1);
    const __m128d kY2 = _mm_set_pd(a1 * a2, a2);
    const __m128d lo = _mm_set1_pd(-kLimit);
    const __m128d hi = _mm_set1_pd(kLimit);
    // Each history value fills both lanes, because both outputs need it.
    __m128d y1 = _mm_set1_pd(s.y1), y2 = _mm_set1_pd(s.y2);
    __m128d x1 = _mm_set1_pd(s.x1), x2 = _mm_set1_pd(s.x2);
    for (; i + 2 <= n; i += 2)
    {
        const __m128d xv = LoadTwo(src + i);
        const __m128d x0 = _mm_unpacklo_pd(xv, xv);
        const __m128d xn = _mm_unpackhi_pd(xv, xv);
        const __m128d feed = _mm_add_pd(_mm_add_pd(_mm_mul_pd(kXNext, xn), _mm_mul_pd(kX0, x0)),
                                        _mm_add_pd(_mm_mul_pd(kX1, x1), _mm_mul_pd(kX2, x2)));
        __m128d y = _mm_add_pd(feed, _mm_add_pd(_mm_mul_pd(kY1, y1), _mm_mul_pd(kY2, y2)));
        // Operand order matters: _mm_max_pd returns its second operand when one is NaN, so NaN
        // becomes the lower limit as in Limit. Clamping comes after both lanes are formed, so the
        // high lane is built from y[n] before limiting.
        y = _mm_min_pd(_mm_max_pd(y, lo), hi);
        StoreTwo(dst + i, y);
        // The low lane is the older output and becomes y2, the high lane the newer one and becomes
        // y1.
        y2 = _mm_unpacklo_pd(y, y);
        y1 = _mm_unpackhi_pd(y, y);
        x2 = x0;
        x1 = xn;
    }
    // The history must be back in s before the tail loop, which continues from it.
    s.y1 = _mm_cvtsd_f64(y1);
    s.y2 = _mm_cvtsd_f64(y2);
    s.x1 = _mm_cvtsd_f64(x1);
    s.x2 = _mm_cvtsd_f64(x2);
#endif
    // With SSE2 at most one sample is left here, such as the fifth of 5; without it this loop does
    // the whole block.
    for (; i < n; ++i)
        dst[i] = static_cast<T>(SectionStep(c, s, static_cast<double>(src[i])));
}

#if defined(__GNUC__) && defined(__x86_64__)
// The wider builds' section: the same two-sample step, but each product is fused into the running sum (one
// rounding instead of two), the input terms first and the feedback terms last, so that only two fused steps
// wait on the previous outputs. The derived coefficients are rounded as the SSE2 build rounds them. The
// many-line kernels of these builds use this order lane for lane.
template <typename T>
[[gnu::target("avx2,fma"), gnu::optimize("fp-contract=off")]] inline void RunSectionFused(const ZFilterCoefficients& c,
                                                                                          ZFilterSectionState& s,
                                                                                          const T* src, T* dst,
                                                                                          int32_t n)
{
    if (n <= 0)
        return;
    const double a1 = c.a1, a2 = c.a2, b0 = c.b0, b1 = c.b1, b2 = c.b2;
    // Low lane: y[n]; high lane: y[n+1].
    const __m128d kXNext = _mm_set_pd(b0, 0.0);
    // Plain products and sums: fp-contract=off in the function's attributes keeps the compiler
    // from fusing them, which would round the derived coefficients differently from the SSE2
    // build.
    const __m128d kX0 = _mm_set_pd(a1 * b0 + b1, b0);
    const __m128d kX1 = _mm_set_pd(a1 * b1 + b2, b1);
    const __m128d kX2 = _mm_set_pd(a1 * b2, b2);
    const __m128d kY1 = _mm_set_pd(a1 * a1 + a2, a1);
    const __m128d kY2 = _mm_set_pd(a1 * a2, a2);
    const __m128d lo = _mm_set1_pd(-kLimit);
    const __m128d hi = _mm_set1_pd(kLimit);
    __m128d y1 = _mm_set1_pd(s.y1), y2 = _mm_set1_pd(s.y2);
    __m128d x1 = _mm_set1_pd(s.x1), x2 = _mm_set1_pd(s.x2);
    int32_t i = 0;
    for (; i + 2 <= n; i += 2)
    {
        const __m128d xv = LoadTwo(src + i);
        const __m128d x0 = _mm_unpacklo_pd(xv, xv);
        const __m128d xn = _mm_unpackhi_pd(xv, xv);
        // The chain starts with a plain product and each later term is fused into it, so the order
        // of these lines fixes the rounding; reordering them changes the last bits.
        __m128d y = _mm_mul_pd(kX0, x0);
        y = _mm_fmadd_pd(kXNext, xn, y);
        y = _mm_fmadd_pd(kX1, x1, y);
        y = _mm_fmadd_pd(kX2, x2, y);
        y = _mm_fmadd_pd(kY2, y2, y);
        y = _mm_fmadd_pd(kY1, y1, y);
        y = _mm_min_pd(_mm_max_pd(y, lo), hi);
        StoreTwo(dst + i, y);
        y2 = _mm_unpacklo_pd(y, y);
        y1 = _mm_unpackhi_pd(y, y);
        x2 = x0;
        x1 = xn;
    }
    s.y1 = _mm_cvtsd_f64(y1);
    s.y2 = _mm_cvtsd_f64(y2);
    s.x1 = _mm_cvtsd_f64(x1);
    s.x2 = _mm_cvtsd_f64(x2);
    if (i < n)
    {
        // The odd last sample: the plain recursion in the same order.
        const double x = static_cast<double>(src[i]);
        // Takes the terms in the order of the loop's low lane: input, x1, x2, then y2 and y1. The
        // odd sample is thus rounded as if it had opened another pair.
        double y = b0 * x;
        y = __builtin_fma(b1, s.x1, y);
        y = __builtin_fma(b2, s.x2, y);
        y = __builtin_fma(a2, s.y2, y);
        y = Limit(__builtin_fma(a1, s.y1, y));
        s.y2 = s.y1;
        s.x2 = s.x1;
        s.y1 = y;
        s.x1 = x;
        dst[i] = static_cast<T>(y);
    }
}
#endif

// S(t): smooth saturation close to tanh, continuous at 2.65.
inline double Saturate(double t)
{
    // Expects t >= 0: the polynomial is not odd, so the caller passes the magnitude and restores
    // the sign. Above 2.65 a gentle line continues the curve instead of a flat ceiling: t = 100
    // gives about 1.664 + 0.946 = 2.610.
    if (t < 2.65)
        return t * (0.9987566805102688 +
                    t * (0.04239076087833382 +
                         t * (-0.5168815521901706 +
                              t * (0.3059115174837643 + t * (-0.07531478194505326 + t * 0.006991251452063807)))));
    return 0.016643047382363805 * t + 0.9461024711289657;
}

// Two consecutive sections fused: the fourth-order recursion with its history in locals.
struct FusedStage
{
    double b0, b1, b2, b3, b4, a1, a2, a3, a4;
    double x1, x2, x3, x4, y1, y2, y3, y4;

    // Expects the history in the order x1 to x4, then y1 to y4, as GatherPairHistory writes it.
    // The coefficients are copied, so a later change to the pair record does not reach a loaded
    // stage.
    void Load(const ZSharedKernelState& p, const double* h)
    {
        b0 = p.b0, b1 = p.b1, b2 = p.b2, b3 = p.b3, b4 = p.b4;
        a1 = p.a1, a2 = p.a2, a3 = p.a3, a4 = p.a4;
        x1 = h[0], x2 = h[1], x3 = h[2], x4 = h[3];
        y1 = h[4], y2 = h[5], y3 = h[6], y4 = h[7];
    }
    // Must follow the last Step, or the history of the block is lost.
    void Save(double* h) const
    {
        h[0] = x1, h[1] = x2, h[2] = x3, h[3] = x4;
        h[4] = y1, h[5] = y2, h[6] = y3, h[7] = y4;
    }
    double Step(double x)
    {
        const double feed = b0 * x + b1 * x1 + b2 * x2 + b3 * x3 + b4 * x4 + a3 * y3 + a4 * y4;
        // The limit acts on the pair's final output only; the signal between the two original
        // sections does not exist in the fused form. The parentheses fix the order of summation
        // and with it the rounding.
        const double y = Limit(feed + (a1 * y1 + a2 * y2));
        // Both lines shift from the oldest value to the newest, so that nothing is overwritten
        // before it has moved on.
        x4 = x3, x3 = x2, x2 = x1, x1 = x;
        y4 = y3, y3 = y2, y2 = y1, y1 = y;
        return y;
    }
};

// Pair history lives in the pair's two states: the first holds y1, x1, y2, x2; the second y3, x3, y4, x4.
inline void GatherPairHistory(const ZFilterSectionState& a, const ZFilterSectionState& b, double* h)
{
    // For a pair, the second state holds older samples of the pair's own input and output, not the
    // history of the second section. A state written in one layout therefore means something else
    // in the other, which is why Get clears both when it creates a pair.
    h[0] = a.x1, h[1] = a.x2, h[2] = b.x1, h[3] = b.x2;
    h[4] = a.y1, h[5] = a.y2, h[6] = b.y1, h[7] = b.y2;
}

inline void ScatterPairHistory(const double* h, ZFilterSectionState& a, ZFilterSectionState& b)
{
    a.x1 = h[0], a.x2 = h[1], b.x1 = h[2], b.x2 = h[3];
    a.y1 = h[4], a.y2 = h[5], b.y1 = h[6], b.y2 = h[7];
}

// Sections in one array, or reached through arrays of references.
struct ArraySections
{
    // The two access types offer the same Section and State calls, so that the cascade code is
    // written once for both ways of storing sections. Neither owns what it points to.
    ZFilterCoefficients* sections;
    ZFilterSectionState* states;
    ZFilterCoefficients& Section(int32_t k) const { return sections[k]; }
    ZFilterSectionState& State(int32_t k) const { return states[k]; }
};

struct ReferencedSections
{
    ZFilterCoefficients* const* sections;
    ZFilterSectionState* const* states;
    ZFilterCoefficients& Section(int32_t k) const { return *sections[k]; }
    ZFilterSectionState& State(int32_t k) const { return *states[k]; }
};

// The SSE2 cascades run the SSE2 build of their sections, so that a build chosen for a cascade is that build
// throughout (the wider builds have cascades of their own).
inline void RunSingleSection(const ZFilterCoefficients& c, ZFilterSectionState& s, const float* src, float* dst,
                             int32_t n)
{
    ZKernelsSSE2::Biquad(&c, &s, src, dst, n);
}

inline void RunSingleSection(const ZFilterCoefficients& c, ZFilterSectionState& s, const double* src, double* dst,
                             int32_t n)
{
    ZKernelsSSE2::BiquadPairDouble(&c, &s, src, dst, n);
}

// The prepared record of the pair that opens at section k, or null: the pair then runs as two plain sections.
template <typename Access>
ZSharedKernelState* PreparedPair(const Access& access, int32_t k)
{
    // Find also refreshes a pair whose sections changed since PrepareCascade, so the cascade may
    // write to the pair and section records.
    ZSharedKernelState* pair = ZSharedKernelState::Find(access.Section(k), access.Section(k + 1));
    assert(pair != nullptr && "a cascade with pairs runs after ZVectorKernels::PrepareCascade");
    return pair;
}

// One second-order section with its history in locals.
struct SingleStage
{
    double b0, a1, b1, a2, b2;
    ZFilterSectionState s;

    void Load(const ZFilterCoefficients& c, const ZFilterSectionState& state)
    {
        b0 = c.b0, a1 = c.a1, b1 = c.b1, a2 = c.a2, b2 = c.b2;
        s = state;
    }
    // Passes itself as the coefficient source, so a section gives the same steps here as in the
    // scalar tail of RunSection.
    double Step(double x) { return SectionStep(*this, s, x); }
};

// Up to 4 sections, every sample through all of them before the next one is read.
template <typename T, typename Access>
void RunGroup(const Access& access, int32_t first, int32_t count, const T* src, T* dst, int32_t n, bool pairs)
{
    // A lone section goes straight to its block kernel, with no stages to load or save.
    if (count == 1)
    {
        RunSingleSection(access.Section(first), access.State(first), src, dst, n);
        return;
    }
    // Stages in section order: a fused pair stands for two sections.
    FusedStage fused[2];
    // Sized for the largest group: 4 sections make at most 4 single stages or 2 fused ones.
    SingleStage single[4];
    bool isFused[4];
    int32_t stageCount = 0;
    int32_t fusedCount = 0;
    int32_t singleCount = 0;
    for (int32_t k = 0; k < count;)
    {
        // The bound keeps a pair inside its group, so an odd last section becomes a single stage.
        ZSharedKernelState* pair = pairs && k + 1 < count ? PreparedPair(access, first + k) : nullptr;
        if (pair != nullptr)
        {
            double h[8];
            GatherPairHistory(access.State(first + k), access.State(first + k + 1), h);
            fused[fusedCount++].Load(*pair, h);
            isFused[stageCount++] = true;
            k += 2;
        }
        else
        {
            single[singleCount++].Load(access.Section(first + k), access.State(first + k));
            isFused[stageCount++] = false;
            k += 1;
        }
    }
    for (int32_t i = 0; i < n; ++i)
    {
        // Reads src[i] before dst[i] is written, so the block may be filtered in place.
        double v = static_cast<double>(src[i]);
        // f and g restart for each sample and advance only on their own kind, matching the order
        // in which the stages were loaded.
        for (int32_t stage = 0, f = 0, g = 0; stage < stageCount; ++stage)
            v = isFused[stage] ? fused[f++].Step(v) : single[g++].Step(v);
        dst[i] = static_cast<T>(v);
    }
    // Repeats the walk of the loading loop to return each history to the states it came from. k
    // counts sections and stage counts stages; a fused stage moves k by two.
    for (int32_t k = 0, stage = 0, f = 0, g = 0; stage < stageCount; ++stage)
    {
        if (isFused[stage])
        {
            double h[8];
            fused[f++].Save(h);
            ScatterPairHistory(h, access.State(first + k), access.State(first + k + 1));
            k += 2;
        }
        else
        {
            access.State(first + k) = single[g++].s;
            k += 1;
        }
    }
}

// Groups of 4 sections; from the second group on the signal runs in place through the destination.
template <typename T, typename Access>
void RunSampleBySample(const Access& access, int32_t sectionCount, const T* src, T* dst, int32_t n, bool pairs)
{
    // Groups start at multiples of 4, an even index, so pairs open at the same sections as in
    // PreparePairs and RunChunked. Six sections run as sections 0 to 3 from src to dst, then
    // sections 4 and 5 in place on dst.
    RunGroup(access, 0, std::min<int32_t>(sectionCount, 4), src, dst, n, pairs);
    for (int32_t first = 4; first < sectionCount; first += 4)
        RunGroup(access, first, std::min<int32_t>(sectionCount - first, 4), dst, dst, n, pairs);
}

constexpr int32_t kChunk = 256;

// n is a multiple of 4. Every section runs over a whole chunk in 64-bit work buffers.
template <typename T, typename Access>
void RunChunked(const Access& access, int32_t sectionCount, const T* src, T* dst, int32_t n, bool pairs)
{
    // Each buffer keeps 4 doubles in front (the wider kernels write x2, x1 just before their source) and
    // room behind for a count rounded up to 4.
    alignas(32) double work[2][kChunk + 8];
    // 4 doubles are 32 bytes, and a row of 264 doubles is 2112 = 66 * 32 bytes, so both buffers
    // start on a 32-byte boundary.
    double* buffers[2] = {work[0] + 4, work[1] + 4};
    for (int32_t pos = 0; pos < n; pos += kChunk)
    {
        // n = 300 gives chunks of 256 and 44; since n is a multiple of 4, so is each length.
        const int32_t len = std::min(kChunk, n - pos);
        std::copy_n(src + pos, len, buffers[0]);
        int32_t current = 0;
        int32_t k = 0;
        while (k < sectionCount)
        {
            if (ZSharedKernelState* pair = pairs && k + 1 < sectionCount ? PreparedPair(access, k) : nullptr)
            {
                ZFilterSectionState& stateA = access.State(k);
                ZFilterSectionState& stateB = access.State(k + 1);
                double h[8];
                GatherPairHistory(stateA, stateB, h);
                // Works in place, so current stays as it is, unlike after the plain section below,
                // which writes into the other buffer. Three sections with pairing end in buffer 1:
                // the pair stays in buffer 0 and the third section moves the signal over.
                ZKernelsSSE2::BiquadInPlaceDouble(pair, h, buffers[current], len);
                ScatterPairHistory(h, stateA, stateB);
                k += 2;
                continue;
            }
            ZKernelsSSE2::BiquadPairDoubleAlias(&access.Section(k), &access.State(k), buffers[current],
                                                buffers[current ^ 1], len);
            current ^= 1;
            k += 1;
        }
        // Narrowing to T happens once, after the last section, so float signals keep 64-bit
        // precision between sections.
        const double* out = buffers[current];
        for (int32_t i = 0; i < len; ++i)
            dst[pos + i] = static_cast<T>(out[i]);
    }
}

template <typename T, typename Access>
void RunCascade(const Access& access, int32_t sectionCount, const T* src, T* dst, int32_t n, bool allowPairs)
{
    if (n <= 0)
        return;
    // Without sections the signal passes through unchanged. This comes before the pairing test,
    // which reads section 0.
    if (sectionCount <= 0)
    {
        if (src != dst)
            std::copy_n(src, n, dst);
        return;
    }
    const bool pairs = allowPairs && access.Section(0).pairing != 0;
    int32_t done = 0;
    if (n >= 8)
    {
        // The largest multiple of 4: n = 11 gives 8 samples in chunks and 3 one by one, while n =
        // 7 skips the chunks altogether.
        done = n & ~3;
        RunChunked(access, sectionCount, src, dst, done, pairs);
    }
    if (done < n)
        RunSampleBySample(access, sectionCount, src + done, dst + done, n - done, pairs);
}
}

namespace
{
// The twelve rows of the pair's look-ahead table into t (48 doubles).
void FillFusedPairTable(const ZSharedKernelState& pair, double* t)
{
    // Each of the 12 rows belongs to one past or current value and holds its weights in the four
    // outputs y[n] to y[n+3]. Rows 0 to 3 are x[n-1] to x[n-4], rows 4 to 7 are x[n] to x[n+3],
    // and rows 8 to 11 are y[n-1] to y[n-4].
    const double b[5] = {pair.b0, pair.b1, pair.b2, pair.b3, pair.b4};
    // The leading 0 only makes the index equal the delay.
    const double a[5] = {0.0, pair.a1, pair.a2, pair.a3, pair.a4};
    // m + p below reaches 3 + 4 = 7, past the last coefficient, where the weight is 0.
    auto bAt = [&](int k) { return k <= 4 ? b[k] : 0.0; };
    auto aAt = [&](int k) { return k <= 4 ? a[k] : 0.0; };
    // Impulse response of the feedback part.
    double g[4];
    for (int k = 0; k < 4; ++k)
    {
        // g[k] tells how much of a value added at one output remains k outputs later. With a1 =
        // 0.5 and the other weights 0, g is 1, 0.5, 0.25, 0.125.
        g[k] = k == 0 ? 1.0 : 0.0;
        for (int j = 1; j <= k; ++j)
            g[k] += a[j] * g[k - j];
    }
    for (int i = 0; i < 4; ++i)
    {
        for (int p = 1; p <= 4; ++p)
        {
            double fromInput = 0.0;  // x[n-p]
            double fromOutput = 0.0;  // y[n-p]
            for (int m = 0; m <= i; ++m)
            {
                // A past value enters output n+m directly with weight m + p, then reaches output
                // n+i through the feedback over the remaining i - m steps.
                fromInput += g[i - m] * bAt(m + p);
                fromOutput += g[i - m] * aAt(m + p);
            }
            t[(p - 1) * 4 + i] = fromInput;
            t[(8 + p - 1) * 4 + i] = fromOutput;
        }
        for (int j = 0; j < 4; ++j)  // x[n+j]
        {
            double fromBlock = 0.0;
            // For j > i the loop does not run and the weight stays 0: an output does not depend on
            // later inputs.
            for (int d = 0; d <= i - j; ++d)
                fromBlock += bAt(d) * g[i - j - d];
            t[(4 + j) * 4 + i] = fromBlock;
        }
    }
}
}

namespace ZKernelsSSE2
{
// Runs one section on double samples. Input pairs are read before they are written, so src may
// equal dst.
void BiquadPairDouble(const ZFilterCoefficients* section, ZFilterSectionState* state, const double* src, double* dst,
                      int32_t n)
{
    RunSection(*section, *state, src, dst, n);
}

// The SSE2 build treats both forms alike; the separate name serves the dispatch entry and the
// chunked cascade.
void BiquadPairDoubleAlias(const ZFilterCoefficients* section, ZFilterSectionState* state, const double* src,
                           double* dst, int32_t n)
{
    BiquadPairDouble(section, state, src, dst, n);
}

void Biquad(const ZFilterCoefficients* section, ZFilterSectionState* state, const float* src, float* dst, int32_t n)
{
    RunSection(*section, *state, src, dst, n);
}

void BiquadSoftClip(const ZFilterCoefficients* section, ZFilterSectionState* state, const float* src, float* dst,
                    int32_t n, double amount)
{
    const ZFilterCoefficients& c = *section;
    // Works on a copy and writes it back after the loop, only if at least one sample was
    // processed.
    ZFilterSectionState s = *state;
    for (int32_t i = 0; i < n; ++i)
    {
        const double x = static_cast<double>(src[i]);
        const double y = Limit(c.b0 * x + c.a1 * s.y1 + c.b1 * s.x1 + c.a2 * s.y2 + c.b2 * s.x2);
        dst[i] = static_cast<float>(y);
        // The saturation acts on the remembered output only: it tames the resonance that feeds back.
        const double t = Saturate(y < 0.0 ? -y : y);
        const double saturated = y < 0.0 ? -t : t;
        s.y2 = s.y1;
        s.x2 = s.x1;
        // Blends the plain and the saturated output: amount 0 gives the plain section, amount 1
        // remembers the saturated value. With y = 100 and amount 0.5 the output is 100, but about
        // 51.3 is remembered.
        s.y1 = y + (saturated - y) * amount;
        s.x1 = x;
    }
    if (n > 0)
        *state = s;
}

// Returns the last value before rounding to float; pass it as start of the next block to continue
// without a step. For n <= 0 start comes back unchanged.
double OnePole(float* dst, const float* src, int32_t n, double inputGain, double feedback, double start)
{
    double v = start;
    int32_t i = 0;
    // Two samples per step: both depend on the previous value only.
    const double ff = feedback * feedback;
    const double fg = feedback * inputGain;
    for (; i + 2 <= n; i += 2)
    {
        const double x0 = static_cast<double>(src[i]);
        const double x1 = static_cast<double>(src[i + 1]);
        const double v0 = feedback * v + inputGain * x0;
        // The first step inserted into the second. With feedback and gain 0.5, start 0 and inputs
        // 1, 1, v0 is 0.5 and v1 is 0 + 0.25 + 0.5 = 0.75, the same as 0.5 * 0.5 + 0.5.
        const double v1 = ff * v + (fg * x0 + inputGain * x1);
        dst[i] = static_cast<float>(v0);
        dst[i + 1] = static_cast<float>(v1);
        v = v1;
    }
    for (; i < n; ++i)
    {
        v = feedback * v + inputGain * static_cast<double>(src[i]);
        dst[i] = static_cast<float>(v);
    }
    return v;
}

// history is the 8-value array of GatherPairHistory, not a section state; the caller scatters it
// back afterwards. The look-ahead table is not used here.
void BiquadInPlaceDouble(ZSharedKernelState* pair, double* history, double* buffer, int32_t n)
{
    if (n <= 0)
        return;
    FusedStage stage;
    stage.Load(*pair, history);
    for (int32_t i = 0; i < n; ++i)
        buffer[i] = stage.Step(buffer[i]);
    stage.Save(history);
}

void MultiplySections(ZSharedKernelState* pair, const ZFilterCoefficients* first, const ZFilterCoefficients* second)
{
    const double b0 = first->b0, b1 = first->b1, b2 = first->b2, a1 = first->a1, a2 = first->a2;
    const double c0 = second->b0, c1 = second->b1, c2 = second->b2, d1 = second->a1, d2 = second->a2;
    // Multiplies the two input polynomials, so one fourth-order recursion stands for both sections
    // in series.
    pair->b0 = b0 * c0;
    pair->b1 = b0 * c1 + b1 * c0;
    pair->b2 = b0 * c2 + b1 * c1 + b2 * c0;
    pair->b3 = b1 * c2 + b2 * c1;
    pair->b4 = b2 * c2;
    // Feedback weights carry the sign with which they are added, hence the sign changes of the product.
    pair->a1 = a1 + d1;
    // With a1 = 0.5, d1 = 0.25 and both second weights 0, the denominators multiply to 1 - 0.75z +
    // 0.125z^2, where z is one sample of delay, so the weights are 0.75 and -0.125.
    pair->a2 = a2 + d2 - a1 * d1;
    pair->a3 = -(a1 * d2 + a2 * d1);
    pair->a4 = -a2 * d2;
    // Only the coefficients are new; the look-ahead table is rebuilt later, by PairLookAhead, when
    // a kernel asks for it.
    pair->changed = 1;
}

// Builds the section's look-ahead table, with which four outputs follow from the two outputs
// before them. It takes no filter history and clears none.
void ResetSectionState(ZFilterCoefficients* section)
{
    const double a1 = section->a1, a2 = section->a2;
    // Impulse response of the feedback part.
    double h[5];
    h[0] = 1.0;
    h[1] = a1;
    for (int k = 2; k < 5; ++k)
        h[k] = a1 * h[k - 1] + a2 * h[k - 2];
    double* t = section->lookAheadStorage;
    for (int i = 0; i < 4; ++i)
    {
        // Each group of 4 holds the weights of one value in y[n] to y[n+3]. With a1 = 0.5 and a2 =
        // 0 the y[n-1] row is 0.5, 0.25, 0.125, 0.0625. u is the input part of the recursion: no b
        // coefficient enters, so the kernel has to form it first.
        t[0 * 4 + i] = a2 * h[i];  // y[n-2]
        t[1 * 4 + i] = h[i + 1];  // y[n-1]
        for (int j = 0; j < 4; ++j)  // u[n+j]
            t[(2 + j) * 4 + i] = i >= j ? h[i - j] : 0.0;
    }
    // Points into the record itself, so the pointer must not be copied to another record.
    section->lookAhead = t;
    section->changed = 0;
}

// Expects the product coefficients to be current, so it comes after MultiplySections.
// PairLookAhead calls it with the pair's lock held.
void DesignSectionCoefficients(ZSharedKernelState* pair)
{
    FillFusedPairTable(*pair, pair->lookAheadStorage);
    pair->lookAhead = pair->lookAheadStorage;
    pair->changed = 0;
}

// With allowPairs set and pairing on in the first section, PrepareCascade must have run on the
// same sections and states.
void BiquadCascade(ZFilterCoefficients* sections, ZFilterSectionState* states, int32_t sectionCount, const float* src,
                   float* dst, int32_t n, bool allowPairs)
{
    RunCascade(ArraySections{sections, states}, sectionCount, src, dst, n, allowPairs);
}

void BiquadCascadeMulti(ZFilterCoefficients* const* sections, ZFilterSectionState* const* states, int32_t sectionCount,
                        const float* src, float* dst, int32_t n, bool allowPairs)
{
    RunCascade(ReferencedSections{sections, states}, sectionCount, src, dst, n, allowPairs);
}

void BiquadCascadeDouble(ZFilterCoefficients* sections, ZFilterSectionState* states, int32_t sectionCount,
                         const double* src, double* dst, int32_t n, bool allowPairs)
{
    RunCascade(ArraySections{sections, states}, sectionCount, src, dst, n, allowPairs);
}

void BiquadCascadeMultiDouble(ZFilterCoefficients* const* sections, ZFilterSectionState* const* states,
                              int32_t sectionCount, const double* src, double* dst, int32_t n, bool allowPairs)
{
    RunCascade(ReferencedSections{sections, states}, sectionCount, src, dst, n, allowPairs);
}
}

#if defined(__GNUC__) && defined(__x86_64__)
namespace ZKernelsAVX2
{
[[gnu::target("avx2,fma"), gnu::optimize("fp-contract=off")]] void Biquad(const ZFilterCoefficients* section,
                                                                          ZFilterSectionState* state, const float* src,
                                                                          float* dst, int32_t n)
{
    RunSectionFused(*section, *state, src, dst, n);
}
}

namespace ZKernelsAVX2::table
{
// Returns the pair's own table or, when the lock is taken, one written to scratch, which must hold
// all 48 doubles. The result may thus point into scratch and lives no longer than it.
const double* PairLookAhead(ZSharedKernelState* pair, double* scratch)
{
    uint64_t unlocked = 0;
    // A single attempt without waiting: a thread that finds the lock taken computes its own copy
    // instead of stalling in the middle of a block.
    if (pair->lock.compare_exchange_strong(unlocked, 1, std::memory_order_acquire))
    {
        if (pair->changed || pair->lookAhead == nullptr)
            ZVectorKernels::DesignSectionCoefficients(pair);
        // Release pairs with the acquire above, so the next holder of the lock sees the finished
        // table and the cleared flag.
        pair->lock.store(0, std::memory_order_release);
        return pair->lookAhead;
    }
    // The same rows as the slot's 256-bit kernel writes.
    ZKernelsAVX2::FillFusedSectionMatrices(pair, scratch);
    return scratch;
}
}

namespace ZKernelsAVX512
{
// The 256-bit build's steps (a single recursion gains nothing from wider vectors): the same values.
[[gnu::target("avx512f,avx2,fma"), gnu::optimize("fp-contract=off")]] void Biquad(const ZFilterCoefficients* section,
                                                                                  ZFilterSectionState* state,
                                                                                  const float* src, float* dst,
                                                                                  int32_t n)
{
    RunSectionFused(*section, *state, src, dst, n);
}
}
#endif
