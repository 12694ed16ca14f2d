#include "library/kernels/ZBlockKernels.h"

#include "library/kernels/ZKernelDispatch.h"
#include "library/kernels/avx2/ZKernelsAvx2.h"
#include "library/kernels/avx512/ZKernelsAvx512.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ZVectorKernels
{
constinit decltype(DirectConvolve) DirectConvolve{
    ZKernelSlot<DirectConvolve, ZKernelsSSE2::DirectConvolve ZAVX2(DirectConvolve) ZAVX512(DirectConvolve)>{}};
constinit decltype(GatherStrided) GatherStrided{
    ZKernelSlot<GatherStrided, ZKernelsSSE2::GatherStrided ZAVX2(GatherStrided) ZAVX512(GatherStrided)>{}};
constinit decltype(AccumulateStrided) AccumulateStrided{
    ZKernelSlot<AccumulateStrided,
                ZKernelsSSE2::AccumulateStrided ZAVX2(AccumulateStrided) ZAVX512(AccumulateStrided)>{}};
constinit decltype(ComplexMulConj) ComplexMulConj{
    ZKernelSlot<ComplexMulConj, ZKernelsSSE2::ComplexMulConj ZAVX2(ComplexMulConj) ZAVX512(ComplexMulConj)>{}};
constinit decltype(ChannelPowerSum) ChannelPowerSum{
    ZKernelSlot<ChannelPowerSum, ZKernelsSSE2::ChannelPowerSum ZAVX2(ChannelPowerSum) ZAVX512(ChannelPowerSum)>{}};
constinit decltype(ChannelReduce) ChannelReduce{
    ZKernelSlot<ChannelReduce, ZKernelsSSE2::ChannelReduce ZAVX2(ChannelReduce) ZAVX512(ChannelReduce)>{}};
constinit decltype(StridedDotRows) StridedDotRows{
    ZKernelSlot<StridedDotRows, ZKernelsSSE2::StridedDotRows ZAVX2(StridedDotRows) ZAVX512(StridedDotRows)>{}};
constinit decltype(RunningSum) RunningSum{
    ZKernelSlot<RunningSum, ZKernelsSSE2::RunningSum ZAVX2(RunningSum) ZAVX512(RunningSum)>{}};
constinit decltype(PowerCurveBlocks) PowerCurveBlocks{
    ZKernelSlot<PowerCurveBlocks, ZKernelsSSE2::PowerCurveBlocks ZAVX2(PowerCurveBlocks) ZAVX512(PowerCurveBlocks)>{}};
}

namespace ZKernelsSSE2
{
void DirectConvolve(const float* x, float* y, int32_t n, const float* h, int32_t m)
{
    if (n <= 0 || m <= 0)
        return;
    // Four taps stay in registers while the block is swept, so each output is loaded and stored once per group.
    int32_t k = 0;
    for (; k + 4 <= m; k += 4)
    {
        const float h0 = h[k];
        const float h1 = h[k + 1];
        const float h2 = h[k + 2];
        const float h3 = h[k + 3];
        const float* xk = x - k;
        int32_t j = 0;
#if defined(__SSE2__)
        const __m128 vh0 = _mm_set1_ps(h0);
        const __m128 vh1 = _mm_set1_ps(h1);
        const __m128 vh2 = _mm_set1_ps(h2);
        const __m128 vh3 = _mm_set1_ps(h3);
        for (; j + 4 <= n; j += 4)
        {
            __m128 acc = _mm_add_ps(_mm_loadu_ps(y + j), _mm_mul_ps(vh0, _mm_loadu_ps(xk + j)));
            const __m128 mid =
                _mm_add_ps(_mm_mul_ps(vh1, _mm_loadu_ps(xk + j - 1)), _mm_mul_ps(vh2, _mm_loadu_ps(xk + j - 2)));
            acc = _mm_add_ps(acc, mid);
            acc = _mm_add_ps(acc, _mm_mul_ps(vh3, _mm_loadu_ps(xk + j - 3)));
            _mm_storeu_ps(y + j, acc);
        }
#endif
        for (; j < n; ++j)
        {
            float acc = y[j] + h0 * xk[j];
            acc = acc + (h1 * xk[j - 1] + h2 * xk[j - 2]);
            y[j] = acc + h3 * xk[j - 3];
        }
    }
    // Taps beyond the last whole group (callers pad to multiples of 16, but every tap counts).
    for (; k < m; ++k)
    {
        const float hk = h[k];
        const float* xk = x - k;
        for (int32_t j = 0; j < n; ++j)
            y[j] = y[j] + hk * xk[j];
    }
}

namespace
{
// Outputs i to n - 1, one at a time.
template <bool Accumulate>
inline void StridedTail(float* dst, const float* src, int32_t i, int32_t n, int32_t stride)
{
    for (; i < n; ++i)
    {
        const float v = src[static_cast<ptrdiff_t>(i) * stride];
        dst[i] = Accumulate ? dst[i] + v : v;
    }
}

template <int32_t Stride, bool Accumulate>
void StridedFixed(float* dst, const float* src, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    if constexpr (Stride == 1)
    {
        for (; i + 8 <= n; i += 8)
        {
            __m128 v0 = _mm_loadu_ps(src + i);
            __m128 v1 = _mm_loadu_ps(src + i + 4);
            if constexpr (Accumulate)
            {
                v0 = _mm_add_ps(_mm_loadu_ps(dst + i), v0);
                v1 = _mm_add_ps(_mm_loadu_ps(dst + i + 4), v1);
            }
            _mm_storeu_ps(dst + i, v0);
            _mm_storeu_ps(dst + i + 4, v1);
        }
    }
    for (; i + 4 <= n; i += 4)
    {
        const float* s = src + static_cast<ptrdiff_t>(i) * Stride;
        __m128 v;
        if constexpr (Stride == 1)
            v = _mm_loadu_ps(s);
        else
            v = _mm_setr_ps(s[0], s[Stride], s[2 * Stride], s[3 * Stride]);
        if constexpr (Accumulate)
            v = _mm_add_ps(_mm_loadu_ps(dst + i), v);
        _mm_storeu_ps(dst + i, v);
    }
#endif
    StridedTail<Accumulate>(dst, src, i, n, Stride);
}

template <bool Accumulate>
void StridedAny(float* dst, const float* src, int32_t n, int32_t stride)
{
    StridedTail<Accumulate>(dst, src, 0, n, stride);
}

// Strides 2 and 4 (the 2x and 4x oversamplers) take whole vectors of the source and pick lanes: sixteen outputs
// per step, then steps of four. A group of four outputs reads up to Stride - 1 floats past its last source element,
// so the groups stop before the block's last output; a last group of exactly four reads vectors that end at the
// last source element instead, and shorter rests go one at a time: nothing past src[(n - 1) * Stride] is read.
template <int32_t Stride, bool Accumulate>
void StrideLanes(float* dst, const float* src, int32_t n)
{
    static_assert(Stride == 2 || Stride == 4);
    int32_t i = 0;
#if defined(__SSE2__)
    const auto group = [](const float* s)
    {
        const __m128 even = _mm_shuffle_ps(_mm_loadu_ps(s), _mm_loadu_ps(s + 4), _MM_SHUFFLE(2, 0, 2, 0));
        if constexpr (Stride == 2)
            return even;
        const __m128 next = _mm_shuffle_ps(_mm_loadu_ps(s + 8), _mm_loadu_ps(s + 12), _MM_SHUFFLE(2, 0, 2, 0));
        return _mm_shuffle_ps(even, next, _MM_SHUFFLE(2, 0, 2, 0));
    };
    const auto put = [](float* d, __m128 v)
    {
        if constexpr (Accumulate)
            v = _mm_add_ps(_mm_loadu_ps(d), v);
        _mm_storeu_ps(d, v);
    };
    for (; i + 16 < n; i += 16)
    {
        const float* s = src + static_cast<ptrdiff_t>(i) * Stride;
        const __m128 v0 = group(s);
        const __m128 v1 = group(s + 4 * Stride);
        const __m128 v2 = group(s + 8 * Stride);
        const __m128 v3 = group(s + 12 * Stride);
        put(dst + i, v0);
        put(dst + i + 4, v1);
        put(dst + i + 8, v2);
        put(dst + i + 12, v3);
    }
    for (; i + 4 < n; i += 4)
        put(dst + i, group(src + static_cast<ptrdiff_t>(i) * Stride));
    if (i + 4 == n && i > 0)
    {
        // The last four outputs: vectors that end exactly at the last source element, taking their top lanes.
        const float* s = src + static_cast<ptrdiff_t>(i) * Stride;
        __m128 last;
        if constexpr (Stride == 2)
            last = _mm_shuffle_ps(_mm_loadu_ps(s - 1), _mm_loadu_ps(s + 3), _MM_SHUFFLE(3, 1, 3, 1));
        else
        {
            const __m128 low = _mm_shuffle_ps(_mm_loadu_ps(s - 3), _mm_loadu_ps(s + 1), _MM_SHUFFLE(3, 3, 3, 3));
            const __m128 high = _mm_shuffle_ps(_mm_loadu_ps(s + 5), _mm_loadu_ps(s + 9), _MM_SHUFFLE(3, 3, 3, 3));
            last = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
        }
        put(dst + i, last);
        return;
    }
#endif
    StridedTail<Accumulate>(dst, src, i, n, Stride);
}

// The oversampler's factors are powers of two, so those strides get loops of their own.
template <bool Accumulate>
void Strided(float* dst, const float* src, int32_t n, int32_t stride)
{
    if (n <= 0)
        return;
    if (stride == 2)
        return StrideLanes<2, Accumulate>(dst, src, n);
    switch (stride)
    {
    case 1:
        if constexpr (!Accumulate)
        {
            std::memmove(dst, src, static_cast<size_t>(n) * sizeof(float));
            return;
        }
        return StridedFixed<1, Accumulate>(dst, src, n);
    case 4:
        return StrideLanes<4, Accumulate>(dst, src, n);
    case 8:
        return StridedFixed<8, Accumulate>(dst, src, n);
    case 16:
        return StridedFixed<16, Accumulate>(dst, src, n);
    case 32:
        return StridedFixed<32, Accumulate>(dst, src, n);
    case 64:
        return StridedFixed<64, Accumulate>(dst, src, n);
    case 128:
        return StridedFixed<128, Accumulate>(dst, src, n);
    case 256:
        return StridedFixed<256, Accumulate>(dst, src, n);
    default:
        return StridedAny<Accumulate>(dst, src, n, stride);
    }
}
}

void GatherStrided(float* dst, const float* src, int32_t n, int32_t stride) { Strided<false>(dst, src, n, stride); }

void AccumulateStrided(float* dst, const float* src, int32_t n, int32_t stride) { Strided<true>(dst, src, n, stride); }

void ComplexMulConj(float* dst, const float* a, const float* b, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
    {
        const __m128 a0 = _mm_loadu_ps(a + 2 * i);
        const __m128 a1 = _mm_loadu_ps(a + 2 * i + 4);
        const __m128 b0 = _mm_loadu_ps(b + 2 * i);
        const __m128 b1 = _mm_loadu_ps(b + 2 * i + 4);
        const __m128 ar = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 ai = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 br = _mm_shuffle_ps(b0, b1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 bi = _mm_shuffle_ps(b0, b1, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 re = _mm_add_ps(_mm_mul_ps(ar, br), _mm_mul_ps(ai, bi));
        const __m128 im = _mm_sub_ps(_mm_mul_ps(ai, br), _mm_mul_ps(ar, bi));
        _mm_storeu_ps(dst + 2 * i, _mm_unpacklo_ps(re, im));
        _mm_storeu_ps(dst + 2 * i + 4, _mm_unpackhi_ps(re, im));
    }
#endif
    for (; i < n; ++i)
    {
        const float ar = a[2 * i];
        const float ai = a[2 * i + 1];
        const float br = b[2 * i];
        const float bi = b[2 * i + 1];
        dst[2 * i] = ar * br + ai * bi;
        dst[2 * i + 1] = ai * br - ar * bi;
    }
}

namespace
{
// One pass over up to four channels: acc = ch0^2 (First) or dst + ch0^2, then + ch^2 per further channel,
// then (Scaled) * k. Passes of four keep the channel pointers in registers; the summation order is channel order.
template <int C, bool First, bool Scaled>
[[gnu::noinline]] void PowerPass(float* dst, const float* const* channels, int32_t n, [[maybe_unused]] float k)
{
    const float* ch[C];
    for (int c = 0; c < C; ++c)
        ch[c] = channels[c];
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128 vk = _mm_set1_ps(k);
    const auto group = [&](int32_t at)
    {
        const __m128 x0 = _mm_loadu_ps(ch[0] + at);
        __m128 acc = _mm_mul_ps(x0, x0);
        if constexpr (!First)
            acc = _mm_add_ps(_mm_loadu_ps(dst + at), acc);
        for (int c = 1; c < C; ++c)
        {
            const __m128 x = _mm_loadu_ps(ch[c] + at);
            acc = _mm_add_ps(acc, _mm_mul_ps(x, x));
        }
        if constexpr (Scaled)
            acc = _mm_mul_ps(acc, vk);
        return acc;
    };
    for (; i + 16 <= n; i += 16)
    {
        // Every group is read before any is written: dst may be channel 0.
        const __m128 g0 = group(i);
        const __m128 g1 = group(i + 4);
        const __m128 g2 = group(i + 8);
        const __m128 g3 = group(i + 12);
        _mm_storeu_ps(dst + i, g0);
        _mm_storeu_ps(dst + i + 4, g1);
        _mm_storeu_ps(dst + i + 8, g2);
        _mm_storeu_ps(dst + i + 12, g3);
    }
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(dst + i, group(i));
#endif
    for (; i < n; ++i)
    {
        float acc = ch[0][i] * ch[0][i];
        if constexpr (!First)
            acc = dst[i] + acc;
        for (int c = 1; c < C; ++c)
            acc = acc + ch[c][i] * ch[c][i];
        if constexpr (Scaled)
            acc = acc * k;
        dst[i] = acc;
    }
}

template <bool First, bool Scaled>
void PowerPassOf(int32_t count, float* dst, const float* const* channels, int32_t n, float k)
{
    switch (count)
    {
    case 1:
        return PowerPass<1, First, Scaled>(dst, channels, n, k);
    case 2:
        return PowerPass<2, First, Scaled>(dst, channels, n, k);
    case 3:
        return PowerPass<3, First, Scaled>(dst, channels, n, k);
    default:
        return PowerPass<4, First, Scaled>(dst, channels, n, k);
    }
}

// More than four channels: passes of up to four, the first writing dst, the later ones adding to it.
template <bool Scaled>
[[gnu::noinline]] void PowerSumPasses(float* dst, const float* const* channels, int32_t channelCount, int32_t n,
                                      float k)
{
    for (int32_t c = 0; c < channelCount; c += 4)
    {
        const int32_t count = channelCount - c < 4 ? channelCount - c : 4;
        const bool last = c + count == channelCount;
        if (c == 0)
            PowerPassOf<true, false>(count, dst, channels, n, k);
        else if (last)
            PowerPassOf<false, Scaled>(count, dst, channels + c, n, k);
        else
            PowerPassOf<false, false>(count, dst, channels + c, n, k);
    }
}

// dst = ch0^2, then + ch^2 per further channel in channel order, then (Scaled) * k. dst may be channel 0.
// Up to four channels (the detectors' usual counts) jump straight to one lean pass.
template <bool Scaled>
inline void PowerSum(float* dst, const float* const* channels, int32_t channelCount, int32_t n, float k)
{
    if (n <= 0)
        return;
    switch (channelCount)
    {
    case 2:
        return PowerPass<2, true, Scaled>(dst, channels, n, k);
    case 3:
        return PowerPass<3, true, Scaled>(dst, channels, n, k);
    case 4:
        return PowerPass<4, true, Scaled>(dst, channels, n, k);
    default:
        if (channelCount <= 1)
            return PowerPass<1, true, Scaled>(dst, channels, n, k);
        return PowerSumPasses<Scaled>(dst, channels, channelCount, n, k);
    }
}
}

void ChannelPowerSum(float* dst, const float* const* channels, int32_t channelCount, int32_t n)
{
    PowerSum<false>(dst, channels, channelCount, n, 1.0f);
}

void ChannelReduce(float* dst, const float* const* channels, int32_t channelCount, int32_t n, float k)
{
    PowerSum<true>(dst, channels, channelCount, n, k);
}

void StridedDotRows(float* out, const float* a, const float* b, int32_t n)
{
    if (n <= 0)
        return;
    for (int32_t i = 0; i < n; ++i)
    {
        const float* row = a + static_cast<ptrdiff_t>(i) * n;
        float* dst = out + static_cast<ptrdiff_t>(i) * n;
        int32_t j = 0;
#if defined(__SSE2__)
        for (; j + 4 <= n; j += 4)
        {
            __m128 acc = _mm_setzero_ps();
            for (int32_t k = 0; k < n; ++k)
                acc = _mm_add_ps(acc,
                                 _mm_mul_ps(_mm_set1_ps(row[k]), _mm_loadu_ps(b + static_cast<ptrdiff_t>(k) * n + j)));
            _mm_storeu_ps(dst + j, acc);
        }
#endif
        for (; j < n; ++j)
        {
            float acc = 0.0f;
            for (int32_t k = 0; k < n; ++k)
                acc = acc + row[k] * b[static_cast<ptrdiff_t>(k) * n + j];
            dst[j] = acc;
        }
    }
}

void RunningSum(float* dst, const float* src, int32_t n, int32_t length, bool clampNegative)
{
    if (n <= 0)
        return;
    // A window shorter than one sample would divide by zero; it is taken as one sample.
    const int32_t L = length < 1 ? 1 : length;
    const int32_t behind = L / 2;
    const int32_t ahead = L - behind;

    double first = 0.0;
    for (int32_t i = 0; i < ahead && i < n; ++i)
        first += src[i];
    double sumAhead = static_cast<float>(first);
    double sumBehind = 0.0;
    for (int32_t i = 0; i < n; ++i)
    {
        dst[i] = static_cast<float>(sumBehind + sumAhead);
        sumBehind += src[i];
        if (i >= behind)
            sumBehind -= src[i - behind];
        sumAhead -= src[i];
        if (i + ahead < n)
            sumAhead += src[i + ahead];
    }

    const float scale = static_cast<float>(1.0 / L);
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128 vScale = _mm_set1_ps(scale);
    const __m128 zero = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4)
    {
        __m128 v = _mm_mul_ps(_mm_loadu_ps(dst + i), vScale);
        // maxps returns its second operand for NaN, so NaN stays NaN and -0 stays -0 like the scalar test.
        if (clampNegative)
            v = _mm_max_ps(zero, v);
        _mm_storeu_ps(dst + i, v);
    }
#endif
    for (; i < n; ++i)
    {
        float v = dst[i] * scale;
        if (clampNegative && v < 0.0f)
            v = 0.0f;
        dst[i] = v;
    }
}

void PowerCurveBlocks(float* dst, const float* src, int32_t n, double slope, double rate)
{
    if (n <= 0)
        return;
    // 40*n is a 32-bit product in the original arithmetic; widened here so huge blocks cannot overflow.
    const double c = 1.0 / static_cast<double>(int64_t{40} * n);
    const float e = static_cast<float>(slope * 0.16609640474436813);
    constexpr int32_t kPiece = 1024;
    float v[kPiece];
    for (int32_t base = 0; base < n; base += kPiece)
    {
        const int32_t count = n - base < kPiece ? n - base : kPiece;
        for (int32_t j = 0; j < count; ++j)
            v[j] = static_cast<float>(static_cast<double>(base + j) * rate * c);
        for (int32_t j = 0; j < count; ++j)
        {
            // max(v, 1)^e is exactly 1 at and below v = 1 (ln 1 = 0, exp 0 = 1), so those bins skip the functions.
            const float x = v[j];
            const float s = src[base + j];
            dst[base + j] = x > 1.0f ? std::exp(e * std::log(x)) * s : 1.0f * s;
        }
    }
}
}
