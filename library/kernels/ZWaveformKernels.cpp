/*
 * Makes blocks of samples by reading a one-period wavetable at given or generated phases, with
 * linear or cubic interpolation, and by reading a sample array at evenly stepped positions. The
 * first part defines the callable entries, each listing an SSE2, an AVX2 and an AVX-512 build; the
 * rest is the SSE2 build, which falls back to scalar code where SSE2 is absent. Each waveform type
 * is a functor that bends the phase, the table value or both, written once as a template over
 * float and the four-lane F4. A block runs four samples at a time and finishes its tail with the
 * scalar overloads, so the two sets of helpers must compute alike. No state is kept between calls:
 * the phase generators return the phase to go on from.
 */
#include "library/kernels/ZWaveformKernels.h"
#include "library/kernels/avx2/ZKernelsAvx2.h"
#include "library/kernels/avx512/ZKernelsAvx512.h"

#include "library/kernels/ZDoubleKernels.h"
#include "library/kernels/ZKernelDispatch.h"
#include "library/kernels/ZKernelSimd.h"

#include <cmath>
#include <cstddef>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ZVectorKernels
{
// The entry's type comes from its declaration in the header, so the two cannot drift apart.
// constinit makes the compiler reject any start-up code here, so an entry can be called even from
// another file's static initialiser. There is no comma before ZAVX2 and ZAVX512: the macros have
// to bring their own.
constinit decltype(WavetableLookupLinear) WavetableLookupLinear{
    ZKernelSlot<WavetableLookupLinear,
                ZKernelsSSE2::WavetableLookupLinear ZAVX2(WavetableLookupLinear) ZAVX512(WavetableLookupLinear)>{}};
constinit decltype(WavetableLookupCubic) WavetableLookupCubic{
    ZKernelSlot<WavetableLookupCubic,
                ZKernelsSSE2::WavetableLookupCubic ZAVX2(WavetableLookupCubic) ZAVX512(WavetableLookupCubic)>{}};
constinit decltype(PhaseRamp) PhaseRamp{
    ZKernelSlot<PhaseRamp, ZKernelsSSE2::PhaseRamp ZAVX2(PhaseRamp) ZAVX512(PhaseRamp)>{}};
constinit decltype(WavetableLinear) WavetableLinear{
    ZKernelSlot<WavetableLinear, ZKernelsSSE2::WavetableLinear ZAVX2(WavetableLinear) ZAVX512(WavetableLinear)>{}};
constinit decltype(WavetableCubic) WavetableCubic{
    ZKernelSlot<WavetableCubic, ZKernelsSSE2::WavetableCubic ZAVX2(WavetableCubic) ZAVX512(WavetableCubic)>{}};

// The SSE2 build of these types is one template picked by number, while the other two builds are
// named functions. The number in the angle brackets and the one in the name must agree, since all
// 29 types share a signature and a mix-up would compile.
constinit decltype(WaveformType1) WaveformType1{
    ZKernelSlot<WaveformType1, ZKernelsSSE2::WaveformType<1> ZAVX2(WaveformType1) ZAVX512(WaveformType1)>{}};
constinit decltype(WaveformType2) WaveformType2{
    ZKernelSlot<WaveformType2, ZKernelsSSE2::WaveformType<2> ZAVX2(WaveformType2) ZAVX512(WaveformType2)>{}};
constinit decltype(WaveformType3) WaveformType3{
    ZKernelSlot<WaveformType3, ZKernelsSSE2::WaveformType<3> ZAVX2(WaveformType3) ZAVX512(WaveformType3)>{}};
constinit decltype(WaveformType4) WaveformType4{
    ZKernelSlot<WaveformType4, ZKernelsSSE2::WaveformType<4> ZAVX2(WaveformType4) ZAVX512(WaveformType4)>{}};
constinit decltype(WaveformType5) WaveformType5{
    ZKernelSlot<WaveformType5, ZKernelsSSE2::WaveformType<5> ZAVX2(WaveformType5) ZAVX512(WaveformType5)>{}};
constinit decltype(WaveformType6) WaveformType6{
    ZKernelSlot<WaveformType6, ZKernelsSSE2::WaveformType<6> ZAVX2(WaveformType6) ZAVX512(WaveformType6)>{}};
constinit decltype(WaveformType7) WaveformType7{
    ZKernelSlot<WaveformType7, ZKernelsSSE2::WaveformType<7> ZAVX2(WaveformType7) ZAVX512(WaveformType7)>{}};
constinit decltype(WaveformType8) WaveformType8{
    ZKernelSlot<WaveformType8, ZKernelsSSE2::WaveformType<8> ZAVX2(WaveformType8) ZAVX512(WaveformType8)>{}};
constinit decltype(WaveformType9) WaveformType9{
    ZKernelSlot<WaveformType9, ZKernelsSSE2::WaveformType<9> ZAVX2(WaveformType9) ZAVX512(WaveformType9)>{}};
constinit decltype(WaveformType10) WaveformType10{
    ZKernelSlot<WaveformType10, ZKernelsSSE2::WaveformType<10> ZAVX2(WaveformType10) ZAVX512(WaveformType10)>{}};
constinit decltype(WaveformType11) WaveformType11{
    ZKernelSlot<WaveformType11, ZKernelsSSE2::WaveformType<11> ZAVX2(WaveformType11) ZAVX512(WaveformType11)>{}};
constinit decltype(WaveformType12) WaveformType12{
    ZKernelSlot<WaveformType12, ZKernelsSSE2::WaveformType<12> ZAVX2(WaveformType12) ZAVX512(WaveformType12)>{}};
constinit decltype(WaveformType13) WaveformType13{
    ZKernelSlot<WaveformType13, ZKernelsSSE2::WaveformType<13> ZAVX2(WaveformType13) ZAVX512(WaveformType13)>{}};
constinit decltype(WaveformType14) WaveformType14{
    ZKernelSlot<WaveformType14, ZKernelsSSE2::WaveformType<14> ZAVX2(WaveformType14) ZAVX512(WaveformType14)>{}};
constinit decltype(WaveformType15) WaveformType15{
    ZKernelSlot<WaveformType15, ZKernelsSSE2::WaveformType<15> ZAVX2(WaveformType15) ZAVX512(WaveformType15)>{}};
constinit decltype(WaveformType16) WaveformType16{
    ZKernelSlot<WaveformType16, ZKernelsSSE2::WaveformType<16> ZAVX2(WaveformType16) ZAVX512(WaveformType16)>{}};
constinit decltype(WaveformType17) WaveformType17{
    ZKernelSlot<WaveformType17, ZKernelsSSE2::WaveformType<17> ZAVX2(WaveformType17) ZAVX512(WaveformType17)>{}};
constinit decltype(WaveformType18) WaveformType18{
    ZKernelSlot<WaveformType18, ZKernelsSSE2::WaveformType<18> ZAVX2(WaveformType18) ZAVX512(WaveformType18)>{}};
constinit decltype(WaveformType19) WaveformType19{
    ZKernelSlot<WaveformType19, ZKernelsSSE2::WaveformType<19> ZAVX2(WaveformType19) ZAVX512(WaveformType19)>{}};
constinit decltype(WaveformType20) WaveformType20{
    ZKernelSlot<WaveformType20, ZKernelsSSE2::WaveformType<20> ZAVX2(WaveformType20) ZAVX512(WaveformType20)>{}};
constinit decltype(WaveformType21) WaveformType21{
    ZKernelSlot<WaveformType21, ZKernelsSSE2::WaveformType<21> ZAVX2(WaveformType21) ZAVX512(WaveformType21)>{}};
constinit decltype(WaveformType22) WaveformType22{
    ZKernelSlot<WaveformType22, ZKernelsSSE2::WaveformType<22> ZAVX2(WaveformType22) ZAVX512(WaveformType22)>{}};
constinit decltype(WaveformType23) WaveformType23{
    ZKernelSlot<WaveformType23, ZKernelsSSE2::WaveformType<23> ZAVX2(WaveformType23) ZAVX512(WaveformType23)>{}};
constinit decltype(WaveformType24) WaveformType24{
    ZKernelSlot<WaveformType24, ZKernelsSSE2::WaveformType<24> ZAVX2(WaveformType24) ZAVX512(WaveformType24)>{}};
constinit decltype(WaveformType25) WaveformType25{
    ZKernelSlot<WaveformType25, ZKernelsSSE2::WaveformType<25> ZAVX2(WaveformType25) ZAVX512(WaveformType25)>{}};
constinit decltype(WaveformType26) WaveformType26{
    ZKernelSlot<WaveformType26, ZKernelsSSE2::WaveformType<26> ZAVX2(WaveformType26) ZAVX512(WaveformType26)>{}};
constinit decltype(WaveformType27) WaveformType27{
    ZKernelSlot<WaveformType27, ZKernelsSSE2::WaveformType<27> ZAVX2(WaveformType27) ZAVX512(WaveformType27)>{}};
constinit decltype(WaveformType28) WaveformType28{
    ZKernelSlot<WaveformType28, ZKernelsSSE2::WaveformType<28> ZAVX2(WaveformType28) ZAVX512(WaveformType28)>{}};
constinit decltype(WaveformType29) WaveformType29{
    ZKernelSlot<WaveformType29, ZKernelsSSE2::WaveformType<29> ZAVX2(WaveformType29) ZAVX512(WaveformType29)>{}};

constinit decltype(PhaseBlockGenerate) PhaseBlockGenerate{
    ZKernelSlot<PhaseBlockGenerate,
                ZKernelsSSE2::PhaseBlockGenerate ZAVX2(PhaseBlockGenerate) ZAVX512(PhaseBlockGenerate)>{}};
}

namespace ZKernelsSSE2
{
namespace
{
// Masking equals a modulo only for a power-of-two size. The factor 8192 in Read and the shift by
// 19 in Accumulate (32 - 13 bits) assume the same table length, so a change of size has to reach
// all three.
constexpr uint32_t kTableMask = kWavetableSize - 1;
constexpr double kCycle = 4294967295.0;  // the accumulator's scale: 2^32 - 1, not 2^32
constexpr float kTwoPi = 6.2831855f;

// Phase or increment in cycles to the 32-bit accumulator: fraction times 2^32 - 1, truncated, low 32 bits.
inline uint32_t ToAccumulator(double p)
{
    // For an infinity the subtraction below would give NaN, and converting NaN to an integer is
    // undefined; such input becomes phase 0, or a step of 0.
    if (!std::isfinite(p))
        return 0;
    // trunc keeps the sign, so p = -0.25 gives c = -1073741823.75 and not a fraction counted up
    // from the cycle below.
    const double c = (p - std::trunc(p)) * kCycle;
    // The way through int64_t keeps negative values defined, as a direct cast of a negative double
    // to uint32_t is not. For p = -0.25 the low 32 bits are 3221225473, about three quarters of a
    // cycle, so adding a negative increment steps backwards through wrap-around.
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(c)));
}

// Catmull-Rom between b and c, with a and d as the outer neighbours: t = 0 gives b and t = 1 gives
// c. With a = 0, b = 0, c = 1, d = 0 and t = 0.5 the result is 0.5625, where a straight line gives
// 0.5. ReadAt4 and CubicAtPositions spell out the same expression for F4; changing one alone would
// make a block's tail differ from its vectors.
inline float CubicOf(float a, float b, float c, float d, float t)
{
    return b + t * ((c - a) * 0.5f + t * (a - 2.5f * b + 2.0f * c - 0.5f * d + t * (1.5f * (b - c) + 0.5f * (d - a))));
}

template <bool Cubic>
inline float ReadAt(const float* T, uint32_t i, float t)
{
    // Each neighbour is masked separately, so the table needs no guard samples. At i = 0 the
    // unsigned i - 1 wraps to 4294967295 and the mask turns that into the last index.
    const float b = T[i & kTableMask];
    const float c = T[(i + 1) & kTableMask];
    if constexpr (Cubic)
        return CubicOf(T[(i - 1) & kTableMask], b, c, T[(i + 2) & kTableMask], t);
    else
        return b + (c - b) * t;
}

template <bool Cubic>
inline float Read(const float* T, float phase)
{
    // Whole cycles drop out in the mask: phase 1.25 gives x = 10240, which reads index 2048 of
    // 8192, and phase 1 reads the first sample again. Truncation finds the cell below x only for
    // phases of 0 or more, so a shape has to deliver a phase that is not negative for t to stay in
    // 0 to 1.
    const float x = 8192.0f * phase;
    const int32_t i = simd::TruncToInt32(x);
    return ReadAt<Cubic>(T, static_cast<uint32_t>(i), x - static_cast<float>(i));
}

// Scalar forms of the vector helpers, so each waveform type is written once for both paths.
inline float Select(bool m, float a, float b) { return m ? a : b; }
// With a NaN on either side the comparison is false and a is returned; Max does the same. In Clamp
// the sample is the first argument of both, so in the scalar path a NaN passes through it.
inline float Min(float a, float b) { return b < a ? b : a; }
inline float Max(float a, float b) { return a < b ? b : a; }
inline float Abs(float a) { return std::fabs(a); }
inline float Floor(float a) { return std::floor(a); }
template <typename Fn>
inline float Map(float a, Fn fn)
{
    return fn(a);
}
template <typename Fn>
inline float Map2(float a, float b, Fn fn)
{
    return fn(a, b);
}
// One parameter serves 2^s samples: with s = 3, samples 0 to 7 use params[0] and samples 8 to 15
// use params[1].
inline float LoadParams(const float* params, int32_t i, int32_t s) { return params[i >> s]; }

#if defined(__SSE2__)
// Arithmetic, comparisons, Select, Min, Max and Abs of the lanes come from ZKernelSimd.h (found through F4).
using simd::F4;
using simd::M4;
inline F4 Floor(F4 a)
{
    // Phases times steps stay far inside the 32-bit range.
    const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(a.v));
    // SSE2 has no floor instruction. Truncation moves negative fractions up, so 1 is taken off
    // where that happened: -1.25 truncates to -1, which is greater, and becomes -2. The comparison
    // mask ANDed with 1.0f is either 1.0f or 0.0f.
    return _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, a.v), _mm_set1_ps(1.0f)));
}
// Transcendental functions lane by lane through the standard library.
template <typename Fn>
inline F4 Map(F4 a, Fn fn)
{
    // _mm_store_ps needs a 16-byte aligned address. Each lane goes through the same function as
    // the scalar Map, which keeps a sample's value independent of whether it falls in a vector or
    // in the tail.
    alignas(16) float x[4];
    _mm_store_ps(x, a.v);
    return _mm_setr_ps(fn(x[0]), fn(x[1]), fn(x[2]), fn(x[3]));
}
template <typename Fn>
inline F4 Map2(F4 a, F4 b, Fn fn)
{
    alignas(16) float x[4];
    alignas(16) float y[4];
    _mm_store_ps(x, a.v);
    _mm_store_ps(y, b.v);
    return _mm_setr_ps(fn(x[0], y[0]), fn(x[1], y[1]), fn(x[2], y[2]), fn(x[3], y[3]));
}
inline F4 LoadParams4(const float* params, int32_t i, int32_t s)
{
    // Without a shift the parameters lie side by side and load in one go. The caller guarantees i
    // + 4 <= n, so this reads no parameter beyond sample n - 1.
    if (s == 0)
        return _mm_loadu_ps(params + i);
    // Each index is shifted on its own because four samples can straddle two parameters: i = 4
    // with s = 1 takes params[2], params[2], params[3], params[3].
    return _mm_setr_ps(params[i >> s], params[(i + 1) >> s], params[(i + 2) >> s], params[(i + 3) >> s]);
}

// Four table reads at whole indices idx with fractions t (no gather instruction in SSE2).
template <bool Cubic>
inline F4 ReadAt4(const float* T, __m128i idx, __m128 t)
{
    // The lanes are unpacked as unsigned so that the i - 1 below wraps in a defined way, as in
    // ReadAt.
    alignas(16) uint32_t i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), idx);
    const __m128 b =
        _mm_setr_ps(T[i[0] & kTableMask], T[i[1] & kTableMask], T[i[2] & kTableMask], T[i[3] & kTableMask]);
    const __m128 c = _mm_setr_ps(T[(i[0] + 1) & kTableMask], T[(i[1] + 1) & kTableMask], T[(i[2] + 1) & kTableMask],
                                 T[(i[3] + 1) & kTableMask]);
    if constexpr (Cubic)
    {
        const F4 a = _mm_setr_ps(T[(i[0] - 1) & kTableMask], T[(i[1] - 1) & kTableMask], T[(i[2] - 1) & kTableMask],
                                 T[(i[3] - 1) & kTableMask]);
        const F4 d = _mm_setr_ps(T[(i[0] + 2) & kTableMask], T[(i[1] + 2) & kTableMask], T[(i[2] + 2) & kTableMask],
                                 T[(i[3] + 2) & kTableMask]);
        // The __m128 values are wrapped as F4 so that the operators below apply; the expression
        // then follows CubicOf term by term.
        const F4 fb = b;
        const F4 fc = c;
        const F4 ft = t;
        return fb + ft * ((fc - a) * 0.5f +
                          ft * (a - 2.5f * fb + 2.0f * fc - 0.5f * d + ft * (1.5f * (fb - fc) + 0.5f * (d - a))));
    }
    else
    {
        return _mm_add_ps(b, _mm_mul_ps(_mm_sub_ps(c, b), t));
    }
}

template <bool Cubic>
inline F4 Read(const float* T, F4 phase)
{
    const __m128 x = _mm_mul_ps(_mm_set1_ps(8192.0f), phase.v);
    // The conversion holds for products within the signed 32-bit range, that is for phases below
    // 262144 cycles (2^31 / 8192). Beyond that the instruction returns 0x80000000 and the
    // difference below is no longer a fraction.
    const __m128i i = _mm_cvttps_epi32(x);
    return ReadAt4<Cubic>(T, i, _mm_sub_ps(x, _mm_cvtepi32_ps(i)));
}
#endif

// Hann window over the period, and raised-cosine fades over the first and last quarter; of the input phase.
template <typename V>
inline V Window(V phi)
{
    // The window is 0 at phase 0, 0.5 at 0.25 and 1 at 0.5, and falls back to 0 at phase 1.
    return 0.5f - 0.5f * Map(phi, [](float x) { return std::cos(kTwoPi * x); });
}
template <typename V>
inline V Window4(V phi)
{
    // At twice the rate the cosine completes its rise in a quarter period: 0 at phase 0, 0.5 at
    // 0.125, 1 at 0.25. It therefore meets the flat middle without a step. The fade is computed
    // for every sample and Select then discards it in the middle.
    const V fade = 0.5f - 0.5f * Map(phi, [](float x) { return std::cos(2.0f * kTwoPi * x); });
    return Select((phi < 0.25f) || (phi > 0.75f), fade, V(1.0f));
}
template <typename V>
inline V Clamp(V x, float lo, float hi)
{
    return Min(Max(x, V(lo)), V(hi));
}
// std::pow is overloaded, so its bare name could not be deduced as the Fn argument of Map2. These
// wrappers give Map and Map2 a single float function to take.
inline float Pow(float x, float e) { return std::pow(x, e); }
inline float Exp2(float x) { return std::exp2(x); }

// The squeeze of type 1 (and 14): half the period before the break point m.
template <typename V>
inline V SqueezeHalf(V phi, V p)
{
    // For p in 0 to 1 the break point stays in 0.01 to 0.99, so neither division below meets a
    // zero. That matters for both, because Select gets both branches computed for every sample. p
    // = 0.5 gives m = 0.5 and leaves the phase unchanged; p = 0 gives m = 0.01, and phase 0.005
    // becomes 0.25.
    const V m = 0.98f * p + 0.01f;
    return Select(phi <= m, 0.5f * phi / m, 0.5f + 0.5f * (phi - m) / (1.0f - m));
}

// The power bend of type 2 (and 15); ClampHigh limits the rising branch to 1.
template <bool ClampHigh, typename V>
inline V PowerBend(V phi, V p)
{
    // The exponent is 1 at p = 0.5, where the phase passes unbent, and grows to 8 at both p = 0
    // and p = 1.
    const V e = Map(3.0f * Abs(2.0f * p - 1.0f), Exp2);
    const auto rising = p >= 0.5f;
    // The base is chosen before the call so that the costly pow runs once per sample. For phase
    // 0.5, p = 1 gives 0.5^8 = 0.0039, and p = 0 gives the mirrored 1 - 0.0039 = 0.9961.
    const V pw = Map2(Select(rising, phi, 1.0f - phi), e, Pow);
    const V up = ClampHigh ? Min(pw, V(1.0f)) : pw;
    return Select(rising, up, Max(1.0f - pw, V(0.0f)));
}

// One functor per waveform type: output from the input phase phi, the parameter p and the table read R.
template <int Type>
struct Shape;

template <>
struct Shape<1>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        return read(SqueezeHalf(phi, p));
    }
};
template <>
struct Shape<2>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        return read(PowerBend<false>(phi, p));
    }
};
template <>
struct Shape<3>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        // The added 0.01 keeps g above zero at p = 0, so the division below stays finite.
        const V g = 0.99f * p + 0.01f;
        // The whole table is played within the first g of the period, and the rest holds at the
        // table's first sample. With p = 0.5, g is 0.505 and phase 0.25 reads at about 0.495.
        return read(Select(phi <= g, phi / g, V(0.0f)));
    }
};
template <>
struct Shape<4>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        // The table is run through 1 to 16 times per period, the mask in the read doing the
        // wrapping. Where the ratio is not whole the period ends in mid-table: p = 0.1 gives 2.5
        // passes, and the output can jump when the next period starts.
        return read(phi * (1.0f + 15.0f * p));
    }
};
template <>
struct Shape<5>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        // The reading is that of type 4; the window reaches 0 at both ends of the period, so a
        // jump at a ratio that is not whole is faded out.
        return read(phi * (1.0f + 15.0f * p)) * Window4(phi);
    }
};
template <>
struct Shape<6>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        return read(phi * (1.0f + 15.0f * p)) * Window(phi);
    }
};
template <>
struct Shape<7>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        // The sine runs 1 to 16 times per period, so even p = 0 changes the sound: the table is
        // then multiplied by one full sine.
        return read(phi) * Map(kTwoPi * phi * (1.0f + 15.0f * p), [](float x) { return std::sin(x); });
    }
};
template <>
struct Shape<8>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        // The reading speed, 1 + 30 * p * phi, rises along the period. At p = 1 the phase 0.5
        // becomes 4.25, a quarter into the fifth pass, and phase 1 becomes 16.
        return read(phi + 15.0f * p * phi * phi);
    }
};
template <>
struct Shape<9>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        return read(phi + 15.0f * p * phi * phi) * Window4(phi);
    }
};
template <>
struct Shape<10>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        return read(phi + 15.0f * p * phi * phi) * Window(phi);
    }
};
template <>
struct Shape<11>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        // The exponent runs from e^-4 (about 0.018) through 1 at p = 0.5 to e^4 (about 54.6).
        const V k = Map(8.0f * p - 4.0f, [](float x) { return std::exp(x); });
        const auto firstHalf = phi <= 0.5f;
        // The second half is folded onto the first so that one power serves both, and is unfolded
        // below. With k = 2, phase 0.25 gives 0.125 and phase 0.75 gives 0.875; both branches give
        // 0.5 at the middle, so the curve has no step there.
        const V pw = Map2(Select(firstHalf, 2.0f * phi, 2.0f - 2.0f * phi), k, Pow);
        return read(Select(firstHalf, 0.5f * pw, 1.0f - 0.5f * pw));
    }
};
template <>
struct Shape<12>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        // The sum may pass 1; the read wraps it, so this is a plain phase offset.
        return read(phi + p);
    }
};
template <>
struct Shape<13>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        const V m = 0.98f * p + 0.01f;
        // Both branches run from 0 to 1, so two complete periods are played, one before m and one
        // after it; SqueezeHalf, with the same m, plays half a period on each side. At p = 0.5 the
        // phases 0.25 and 0.75 both read at 0.5.
        return read(Select(phi < m, phi / m, 1.0f + (phi - 1.0f) / (1.0f - m)));
    }
};
template <>
struct Shape<14>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        // The folded phase falls from 1 to 0 and climbs back to 1, so the table is played
        // backwards and then forwards. The squeeze acts on the folded phase and both halves stay
        // mirror images.
        return read(SqueezeHalf(Abs(2.0f * phi - 1.0f), p));
    }
};
template <>
struct Shape<15>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        return read(PowerBend<true>(Abs(2.0f * phi - 1.0f), p));
    }
};
template <>
struct Shape<16>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        // From p on the table is read in reverse: with p = 0.5, phase 0.75 reads at 0.25. The Max
        // keeps a phase slightly above 1 from turning negative, which the truncating read relies
        // on.
        return read(Select(phi < p, phi, Max(1.0f - phi, V(0.0f))));
    }
};
template <>
struct Shape<17>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        const V a = read(phi);
        const V b = read(Max(1.0f - phi, V(0.0f)));
        // A crossfade from the table to its reversal; p = 0.5 gives the mean of the two.
        return a + (b - a) * p;
    }
};
template <>
struct Shape<18>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        const V y = read(phi);
        return Select(phi <= p, y, -y);
    }
};
template <>
struct Shape<19>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        const V y = read(phi);
        // Values from 2p - 1 up to 1 are mirrored within that range, the threshold itself becoming
        // 1 and 1 becoming the threshold. With p = 0.5 the threshold is 0, so 0.25 becomes 0.75
        // while -0.25 stays.
        return Select(y < 2.0f * p - 1.0f, y, 2.0f * p - y);
    }
};
template <>
struct Shape<20>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        // The lower limit climbs from -1 at p = 0, which leaves a table within [-1, 1] unchanged,
        // to 1 at p = 1, which flattens it to a constant.
        return Max(read(phi), 2.0f * p - 1.0f);
    }
};
template <>
struct Shape<21>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        const V y = read(phi);
        return Select(Abs(y) >= p, y, V(0.0f));
    }
};
template <>
struct Shape<22>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        // 4.321928 is log2(20) in single precision: the exponent runs from 1/20 to 20.
        const V e = Map((2.0f * p - 1.0f) * 4.321928f, Exp2);
        // The power is taken of the magnitude and the sign put back, because pow of a negative
        // base with a fractional exponent is NaN.
        return Map2(read(phi), e, [](float y, float x) { return std::copysign(std::pow(std::fabs(y), x), y); });
    }
};
template <>
struct Shape<23>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        // The step count runs from 2 to 102 and need not be whole, in which case the last step of
        // the period is shorter. At p = 0 phase 0.7 gives floor(1.4) / 2 = 0.5. Since q is at
        // least 2, the division is always by a nonzero number.
        const V q = 100.0f * p * p + 2.0f;
        return read(Floor(phi * q) / q);
    }
};
template <>
struct Shape<24>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        // At p = 0 both reads coincide and the output is the square of the table, which has no
        // negative values.
        return read(phi) * read(phi + p);
    }
};
template <>
struct Shape<25>
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        const V a = read(phi);
        const V b = read(Max(1.0f - phi, V(0.0f)));
        // At p = 1 this is a * b, the table multiplied by its own reversal; at p = 0 it is a
        // alone.
        return a + (a * b - a) * p;
    }
};
// The table read again, Passes times, at its own value mapped from [-1, 1] to a phase; mixed in by p.
template <int Passes>
struct Reread
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        const V a = read(phi);
        V b = a;
        // The clamp catches table values and cubic overshoot outside [-1, 1], which would
        // otherwise give a negative phase or one past the period. A value of 0 reads at phase 0.5,
        // while -1 and 1 both land on the first sample, since phase 1 wraps.
        for (int k = 0; k < Passes; ++k)
            b = read(Clamp(0.5f * b + 0.5f, 0.0f, 1.0f));
        return a + (b - a) * p;
    }
};
template <>
struct Shape<26> : Reread<1>
{
};
template <>
struct Shape<27> : Reread<2>
{
};
// The table read again, Passes times, at its own value limited to [-1, 1], shifted up by 1 and scaled by
// Spread*p*p + 0.5.
template <int Passes, float Spread>
struct Rescale
{
    template <typename V, typename R>
    V operator()(V phi, V p, R read) const
    {
        // At p = 0 the scale is 0.5, so a value in [-1, 1] covers one pass of the table. At p = 1
        // it covers up to 17 passes with Spread 8 and up to 5 with Spread 2. Nothing of the first
        // read is mixed back in, so even p = 0 outputs the reread table.
        const V scale = Spread * p * p + 0.5f;
        V a = read(phi);
        for (int k = 0; k < Passes; ++k)
            a = read((Clamp(a, -1.0f, 1.0f) + 1.0f) * scale);
        return a;
    }
};
template <>
struct Shape<28> : Rescale<1, 8.0f>
{
};
template <>
struct Shape<29> : Rescale<2, 2.0f>
{
};

template <int Type, bool Cubic>
void RunType(const float* T, float* dst, const float* phases, const float* params, int32_t shift, int32_t n)
{
    // Shifting a 32-bit index by a negative count or by 32 and more is undefined, so the count is
    // reduced to 0 to 31; a shift of 32 acts as 0.
    const int32_t s = shift & 31;
    const Shape<Type> shape;
    // The lambda is generic so that the argument type selects the float or the F4 overload of
    // Read, and a shape can call it without knowing which path it is in.
    const auto read = [T](auto phase) { return Read<Cubic>(T, phase); };
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(dst + i, shape(F4(_mm_loadu_ps(phases + i)), LoadParams4(params, i, s), read).v);
#endif
    // Takes what the vector loop left: for n = 10, samples 8 and 9. Without SSE2 it takes the
    // whole block.
    for (; i < n; ++i)
        dst[i] = shape(phases[i], LoadParams(params, i, s), read);
}

template <bool Cubic>
void Lookup(const float* T, float* dst, const float* phases, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(dst + i, Read<Cubic>(T, F4(_mm_loadu_ps(phases + i))).v);
#endif
    for (; i < n; ++i)
        dst[i] = Read<Cubic>(T, phases[i]);
}

// Reads along the accumulator: the top 13 bits index the table, the low 19 bits are the fraction.
template <bool Cubic>
double Accumulate(const float* T, float* dst, double start, double increment, int32_t n)
{
    uint32_t c = ToAccumulator(start);
    const uint32_t inc = ToAccumulator(increment);
    constexpr float kFraction = 1.0f / 524288.0f;
    int32_t i = 0;
#if defined(__SSE2__)
    if (n >= 4)
    {
        // The lanes start at samples 0 to 3. The sums are unsigned so that passing the end of the
        // cycle is plain wrap-around; the casts are there for the intrinsic's signed parameters.
        __m128i acc = _mm_setr_epi32(static_cast<int32_t>(c), static_cast<int32_t>(c + inc),
                                     static_cast<int32_t>(c + 2 * inc), static_cast<int32_t>(c + 3 * inc));
        const __m128i step = _mm_set1_epi32(static_cast<int32_t>(4 * inc));
        const __m128i low = _mm_set1_epi32(0x7FFFF);
        const __m128 scale = _mm_set1_ps(kFraction);
        for (; i + 4 <= n; i += 4)
        {
            const __m128i idx = _mm_srli_epi32(acc, 19);
            // The masked value stays below 2^19, so the signed conversion cannot see a negative
            // number and a float holds it exactly.
            const __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(acc, low)), scale);
            _mm_storeu_ps(dst + i, ReadAt4<Cubic>(T, idx, t).v);
            acc = _mm_add_epi32(acc, step);
        }
        // Moves the scalar accumulator past the samples already written. Modulo 2^32 the product
        // equals i single additions, so the tail continues exactly where the lanes stopped.
        c += static_cast<uint32_t>(i) * inc;
    }
#endif
    for (; i < n; ++i)
    {
        dst[i] = ReadAt<Cubic>(T, c >> 19, static_cast<float>(c & 0x7FFFF) * kFraction);
        c += inc;
    }
    // c already stands one step past the last sample, so this is the phase of the sample that
    // would follow. With n of 0 or less it is start itself, reduced to its fraction.
    return static_cast<double>(c) / kCycle;
}

// Signed 32.32 fixed point, truncated toward zero; saturated so that no input is undefined.
inline int64_t ToFixed32(double x)
{
    const double v = x * 4294967296.0;
    // NaN has to be caught first: it fails both comparisons below and would reach the undefined
    // conversion.
    if (std::isnan(v))
        return 0;
    // 9.2e18 lies just inside the int64_t range, whose end is about 9.223e18, so the casts stay
    // defined. Infinities end here or in the branch below.
    if (v >= 9.2e18)
        return static_cast<int64_t>(9.2e18);
    if (v <= -9.2e18)
        return static_cast<int64_t>(-9.2e18);
    return static_cast<int64_t>(v);
}

// Catmull-Rom reads of src at 32.32 positions.
void CubicAtPositions(float* dst, const int64_t* pos, int32_t m, const float* src)
{
    constexpr float kFraction = 1.0f / 4294967296.0f;
    int32_t j = 0;
#if defined(__SSE2__)
    for (; j + 4 <= m; j += 4)
    {
        const float* w[4];
        float t[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            // The shift rounds down for negative positions too: -0.25 becomes index -1 with
            // fraction 0.75. No mask follows, so src needs valid samples from one before the index
            // to two after it.
            w[lane] = src + static_cast<ptrdiff_t>(pos[j + lane] >> 32);
            // The low 32 bits are the fraction: position 1.5 is 6442450944, giving index 1 and t =
            // 0.5. Fractions very close to 1 can round to exactly 1.0f, where the cubic simply
            // returns the next sample.
            t[lane] = static_cast<float>(static_cast<uint32_t>(pos[j + lane])) * kFraction;
        }
        const F4 a = _mm_setr_ps(w[0][-1], w[1][-1], w[2][-1], w[3][-1]);
        const F4 b = _mm_setr_ps(w[0][0], w[1][0], w[2][0], w[3][0]);
        const F4 c = _mm_setr_ps(w[0][1], w[1][1], w[2][1], w[3][1]);
        const F4 d = _mm_setr_ps(w[0][2], w[1][2], w[2][2], w[3][2]);
        const F4 ft = _mm_loadu_ps(t);
        const F4 y = b + ft * ((c - a) * 0.5f +
                               ft * (a - 2.5f * b + 2.0f * c - 0.5f * d + ft * (1.5f * (b - c) + 0.5f * (d - a))));
        _mm_storeu_ps(dst + j, y.v);
    }
#endif
    for (; j < m; ++j)
    {
        const float* w = src + static_cast<ptrdiff_t>(pos[j] >> 32);
        const float t = static_cast<float>(static_cast<uint32_t>(pos[j])) * kFraction;
        dst[j] = CubicOf(w[-1], w[0], w[1], w[2], t);
    }
}
}

// The table pointer is fetched from the holder once per call, so one block reads a single table
// even if the holder is pointed elsewhere meanwhile.
void WavetableLookupLinear(const float* const* holder, float* dst, const float* phases, int32_t n)
{
    Lookup<false>(*holder, dst, phases, n);
}

void WavetableLookupCubic(const float* const* holder, float* dst, const float* phases, int32_t n)
{
    Lookup<true>(*holder, dst, phases, n);
}

double PhaseRamp(float* dst, double start, double increment, int32_t n)
{
    uint32_t c = ToAccumulator(start);
    const uint32_t inc = ToAccumulator(increment);
    int32_t i = 0;
#if defined(__SSE2__)
    if (n >= 4)
    {
        __m128i acc = _mm_setr_epi32(static_cast<int32_t>(c), static_cast<int32_t>(c + inc),
                                     static_cast<int32_t>(c + 2 * inc), static_cast<int32_t>(c + 3 * inc));
        const __m128i step = _mm_set1_epi32(static_cast<int32_t>(4 * inc));
        const __m128i signBit = _mm_set1_epi32(std::numeric_limits<int32_t>::min());
        const __m128d half = _mm_set1_pd(2147483648.0);
        // c / (2^32 - 1) = c * 2^-32 * (1 + 2^-32 + ...): (c + c * 2^-32) * 2^-32 in double rounds to the same float
        // as the double division for every 32-bit c (checked exhaustively), and needs no divider.
        const __m128d scale = _mm_set1_pd(0x1p-32);
        const auto phase = [&](__m128d x)
        { return _mm_cvtpd_ps(_mm_mul_pd(_mm_add_pd(x, _mm_mul_pd(x, scale)), scale)); };
        for (; i + 4 <= n; i += 4)
        {
            // Unsigned to double: flip the sign bit, convert signed, add 2^31 back (exact).
            const __m128i biased = _mm_xor_si128(acc, signBit);
            // SSE2 converts only signed integers. For c = 3000000000 the flipped value is
            // 852516352, and adding 2147483648 gives 3000000000 again. The conversion takes the
            // two low lanes, so the line below first swaps the upper pair down.
            const __m128d lo = _mm_add_pd(_mm_cvtepi32_pd(biased), half);
            const __m128d hi = _mm_add_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(biased, _MM_SHUFFLE(1, 0, 3, 2))), half);
            _mm_storeu_ps(dst + i, _mm_movelh_ps(phase(lo), phase(hi)));
            acc = _mm_add_epi32(acc, step);
        }
        c += static_cast<uint32_t>(i) * inc;
    }
#endif
    for (; i < n; ++i)
    {
        // Dividing by 2^32 - 1 lets the largest accumulator value give exactly 1.0, so the ramp's
        // range includes 1.
        dst[i] = static_cast<float>(static_cast<double>(c) / kCycle);
        c += inc;
    }
    // The return value is scaled in single precision by 2^-32, not by kCycle as the samples are,
    // so it carries a float's precision although its type is double.
    return static_cast<double>(static_cast<float>(c) * (1.0f / 4294967296.0f));
}

double WavetableLinear(const float* const* holder, float* dst, double start, double increment, int32_t n)
{
    return Accumulate<false>(*holder, dst, start, increment, n);
}

double WavetableCubic(const float* const* holder, float* dst, double start, double increment, int32_t n)
{
    return Accumulate<true>(*holder, dst, start, increment, n);
}

template <int Type>
void WaveformType(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                  int32_t n, bool cubic)
{
    static_assert(Type >= 1 && Type <= 29);
    if (n <= 0)
        return;
    // The interpolation is chosen once per block and compiled into the loop, so no sample pays for
    // the test.
    if (cubic)
        RunType<Type, true>(*holder, dst, phases, params, shift, n);
    else
        RunType<Type, false>(*holder, dst, phases, params, shift, n);
}

// The template's body is in this source file, so each type must be instantiated here for other
// files to link to it. A further type needs a Shape specialisation, an entry above, a line here
// and a higher limit in the static_assert.
template void WaveformType<1>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<2>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<3>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<4>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<5>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<6>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<7>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<8>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<9>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<10>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<11>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<12>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<13>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<14>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<15>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<16>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<17>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<18>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<19>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<20>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<21>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<22>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<23>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<24>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<25>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<26>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<27>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<28>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);
template void WaveformType<29>(const float* const*, float*, const float*, const float*, int32_t, int32_t, bool);

void PhaseBlockGenerate(float* dst, int32_t n, const float* src, int32_t limit, double start, double step)
{
    if (n <= 0)
        return;
    const int64_t fixedStep = ToFixed32(step);
    // The limit is widened before the multiplication, which would overflow in 32 bits for any
    // limit other than 0; it is then in the same 32.32 units as the positions.
    const int64_t fixedLimit = static_cast<int64_t>(limit) * 4294967296LL;
    int64_t position = ToFixed32(start);
    // Positions are generated a stack-sized piece at a time, so no block length needs the heap.
    constexpr int32_t kPiece = 1024;
    int64_t positions[kPiece];
    int32_t done = 0;
    while (done < n)
    {
        const int32_t piece = n - done < kPiece ? n - done : kPiece;
        int32_t valid = 0;
        // The call goes through the public entry and so runs whichever build is bound, not
        // necessarily this one. The returned position is carried into the next piece, so the cuts
        // between pieces do not restart the ramp.
        position = ZVectorKernels::RampInt64Bounded(positions, piece, position, fixedStep, fixedLimit, &valid);
        // Just the first valid positions are read; the remainder of the array is not touched.
        CubicAtPositions(dst + done, positions, valid, src);
        done += valid;
        // A short count means the positions have run out, so no later piece is tried. With n =
        // 2500 the pieces are 1024, 1024 and 452; if the second yields 100, done is 1124 and the
        // loop below clears the other 1376 samples.
        if (valid < piece)
            break;
    }
    for (int32_t j = done; j < n; ++j)
        dst[j] = 0.0f;
}
}
