#include "library/modules/reverb/ZEarlyReflections.h"

#include "library/dsp/common/ZStretch.h"
#include "library/kernels/ZKernelDispatch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

const char* const ZEarlyReflections::kModeNames[kModeCount] = {"Direct",   "Diffuser", "Room",  "Reverb 1",
                                                               "Reverb 2", "Canyon",   "Ringer"};

namespace
{
constexpr int32_t kPiece = 1024;
// "Direct" fades from the taps before a change to the new ones over this many samples.
constexpr int32_t kDirectFade = 64;

// One all-pass of the "Room" bank over a contiguous run, in place on the line's samples r.
void RoomRunPlain(float* __restrict out, const float* __restrict in, float* __restrict r, int32_t n, float k)
{
    for (int32_t s = 0; s < n; ++s)
    {
        const float z = r[s];
        const float u = in[s] - k * z;
        out[s] += k * u + z;
        r[s] = u;
    }
}

// Four all-passes of the bank over one run in which none of their lines wraps, in one pass; each sample still
// takes the taps' contributions in tap order, so the sum is the one of four separate passes.
void RoomRun4Plain(float* __restrict out, const float* __restrict in, float* __restrict r0, float* __restrict r1,
                   float* __restrict r2, float* __restrict r3, int32_t n, const float* k)
{
    const float k0 = k[0], k1 = k[1], k2 = k[2], k3 = k[3];
    for (int32_t s = 0; s < n; ++s)
    {
        const float x = in[s];
        float o = out[s];
        const float z0 = r0[s], z1 = r1[s], z2 = r2[s], z3 = r3[s];
        const float u0 = x - k0 * z0, u1 = x - k1 * z1, u2 = x - k2 * z2, u3 = x - k3 * z3;
        o += k0 * u0 + z0;
        o += k1 * u1 + z1;
        o += k2 * u2 + z2;
        o += k3 * u3 + z3;
        out[s] = o;
        r0[s] = u0;
        r1[s] = u1;
        r2[s] = u2;
        r3[s] = u3;
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
// The same eight samples to a 256-bit vector, built for AVX without FMA so that every sample rounds as above.
[[gnu::target("avx")]] inline __m256 AllPassStep(__m256 x, __m256 k, float* r, __m256& o)
{
    const __m256 z = _mm256_loadu_ps(r);
    const __m256 u = _mm256_sub_ps(x, _mm256_mul_ps(k, z));
    o = _mm256_add_ps(o, _mm256_add_ps(_mm256_mul_ps(k, u), z));
    return u;
}

// The same step over the first lanes of eight (those mask selects; the others are neither read nor written).
[[gnu::target("avx")]] inline __m256 AllPassStepMasked(__m256 x, __m256 k, float* r, __m256& o, __m256i mask)
{
    const __m256 z = _mm256_maskload_ps(r, mask);
    const __m256 u = _mm256_sub_ps(x, _mm256_mul_ps(k, z));
    o = _mm256_add_ps(o, _mm256_add_ps(_mm256_mul_ps(k, u), z));
    return u;
}

// Lanes below count (1 to 7) selected: the sign bit of each 32-bit lane.
[[gnu::target("avx")]] inline __m256i RoomTailMask(int32_t count)
{
    static constexpr int32_t kRoomTailMasks[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kRoomTailMasks + 8 - count));
}

// The first four, two or one lanes of a vector, loaded and stored without touching the floats past them.
template <int32_t Lanes>
[[gnu::target("avx")]] inline __m128 RoomLoad(const float* p)
{
    if constexpr (Lanes == 4)
        return _mm_loadu_ps(p);
    else if constexpr (Lanes == 2)
        return _mm_castsi128_ps(_mm_loadu_si64(p));
    else
        return _mm_load_ss(p);
}

template <int32_t Lanes>
[[gnu::target("avx")]] inline void RoomStore(float* p, __m128 v)
{
    if constexpr (Lanes == 4)
        _mm_storeu_ps(p, v);
    else if constexpr (Lanes == 2)
        _mm_storeu_si64(p, _mm_castps_si128(v));
    else
        _mm_store_ss(p, v);
}

// The same step on those lanes.
template <int32_t Lanes>
[[gnu::target("avx")]] inline __m128 AllPassStepPiece(__m128 x, __m128 k, float* r, __m128& o)
{
    const __m128 z = RoomLoad<Lanes>(r);
    const __m128 u = _mm_sub_ps(x, _mm_mul_ps(k, z));
    o = _mm_add_ps(o, _mm_add_ps(_mm_mul_ps(k, u), z));
    return u;
}

template <int32_t Lanes>
[[gnu::target("avx")]] inline void RoomPiece(float* out, const float* in, float* r, __m128 k)
{
    __m128 o = RoomLoad<Lanes>(out);
    const __m128 u = AllPassStepPiece<Lanes>(RoomLoad<Lanes>(in), k, r, o);
    RoomStore<Lanes>(out, o);
    RoomStore<Lanes>(r, u);
}

// The runs between line ends are of any length: their last few samples go as four, two and one lanes (each
// sample's operations are the same either way; masked stores are slow on some processors).
[[gnu::target("avx")]] void RoomRunWide(float* __restrict out, const float* __restrict in, float* __restrict r,
                                        int32_t n, float k)
{
    const __m256 kv = _mm256_set1_ps(k);
    int32_t s = 0;
    for (; s + 8 <= n; s += 8)
    {
        __m256 o = _mm256_loadu_ps(out + s);
        const __m256 u = AllPassStep(_mm256_loadu_ps(in + s), kv, r + s, o);
        _mm256_storeu_ps(out + s, o);
        _mm256_storeu_ps(r + s, u);
    }
    const __m128 k4 = _mm256_castps256_ps128(kv);
    if (n - s >= 4)
    {
        RoomPiece<4>(out + s, in + s, r + s, k4);
        s += 4;
    }
    if (n - s >= 2)
    {
        RoomPiece<2>(out + s, in + s, r + s, k4);
        s += 2;
    }
    if (s < n)
        RoomPiece<1>(out + s, in + s, r + s, k4);
}

[[gnu::target("avx")]] void RoomRun4Wide(float* __restrict out, const float* __restrict in, float* __restrict r0,
                                         float* __restrict r1, float* __restrict r2, float* __restrict r3, int32_t n,
                                         const float* k)
{
    const __m256 k0 = _mm256_set1_ps(k[0]), k1 = _mm256_set1_ps(k[1]), k2 = _mm256_set1_ps(k[2]),
                 k3 = _mm256_set1_ps(k[3]);
    int32_t s = 0;
    for (; s + 8 <= n; s += 8)
    {
        const __m256 x = _mm256_loadu_ps(in + s);
        __m256 o = _mm256_loadu_ps(out + s);
        const __m256 u0 = AllPassStep(x, k0, r0 + s, o);
        const __m256 u1 = AllPassStep(x, k1, r1 + s, o);
        const __m256 u2 = AllPassStep(x, k2, r2 + s, o);
        const __m256 u3 = AllPassStep(x, k3, r3 + s, o);
        _mm256_storeu_ps(out + s, o);
        _mm256_storeu_ps(r0 + s, u0);
        _mm256_storeu_ps(r1 + s, u1);
        _mm256_storeu_ps(r2 + s, u2);
        _mm256_storeu_ps(r3 + s, u3);
    }
    // Four lines' remainder as one masked vector: pieced like the single line's, it measured no faster.
    if (s < n)
    {
        const __m256i m = RoomTailMask(n - s);
        const __m256 x = _mm256_maskload_ps(in + s, m);
        __m256 o = _mm256_maskload_ps(out + s, m);
        const __m256 u0 = AllPassStepMasked(x, k0, r0 + s, o, m);
        const __m256 u1 = AllPassStepMasked(x, k1, r1 + s, o, m);
        const __m256 u2 = AllPassStepMasked(x, k2, r2 + s, o, m);
        const __m256 u3 = AllPassStepMasked(x, k3, r3 + s, o, m);
        _mm256_maskstore_ps(out + s, m, o);
        _mm256_maskstore_ps(r0 + s, m, u0);
        _mm256_maskstore_ps(r1 + s, m, u1);
        _mm256_maskstore_ps(r2 + s, m, u2);
        _mm256_maskstore_ps(r3 + s, m, u3);
    }
}

// Sixteen samples to a 512-bit vector (one all-pass or four), the last few under a mask (lanes it leaves out are
// neither read nor written): the runs between line ends are short, and a tail through the narrower builds cost
// more than the whole vectors. That build brings FMA with it: contraction is turned off, so that every sample
// still rounds as above.
[[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] inline __m512 AllPassStep16(__m512 x, __m512 k, float* r,
                                                                                         __m512& o, __mmask16 m)
{
    const __m512 z = _mm512_maskz_loadu_ps(m, r);
    const __m512 u = _mm512_sub_ps(x, _mm512_mul_ps(k, z));
    o = _mm512_add_ps(o, _mm512_add_ps(_mm512_mul_ps(k, u), z));
    return u;
}

// Lanes below count (at most 16) selected.
inline __mmask16 RoomLanes(int32_t count) { return count >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << count) - 1u); }

[[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] void RoomRun4Wider(
    float* __restrict out, const float* __restrict in, float* __restrict r0, float* __restrict r1, float* __restrict r2,
    float* __restrict r3, int32_t n, const float* k)
{
    const __m512 k0 = _mm512_set1_ps(k[0]), k1 = _mm512_set1_ps(k[1]), k2 = _mm512_set1_ps(k[2]),
                 k3 = _mm512_set1_ps(k[3]);
    for (int32_t s = 0; s < n; s += 16)
    {
        const __mmask16 m = RoomLanes(n - s);
        const __m512 x = _mm512_maskz_loadu_ps(m, in + s);
        __m512 o = _mm512_maskz_loadu_ps(m, out + s);
        const __m512 u0 = AllPassStep16(x, k0, r0 + s, o, m);
        const __m512 u1 = AllPassStep16(x, k1, r1 + s, o, m);
        const __m512 u2 = AllPassStep16(x, k2, r2 + s, o, m);
        const __m512 u3 = AllPassStep16(x, k3, r3 + s, o, m);
        _mm512_mask_storeu_ps(out + s, m, o);
        _mm512_mask_storeu_ps(r0 + s, m, u0);
        _mm512_mask_storeu_ps(r1 + s, m, u1);
        _mm512_mask_storeu_ps(r2 + s, m, u2);
        _mm512_mask_storeu_ps(r3 + s, m, u3);
    }
}

[[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] void RoomRunWider(float* __restrict out,
                                                                               const float* __restrict in,
                                                                               float* __restrict r, int32_t n, float k)
{
    const __m512 kv = _mm512_set1_ps(k);
    for (int32_t s = 0; s < n; s += 16)
    {
        const __mmask16 m = RoomLanes(n - s);
        __m512 o = _mm512_maskz_loadu_ps(m, out + s);
        const __m512 u = AllPassStep16(_mm512_maskz_loadu_ps(m, in + s), kv, r + s, o, m);
        _mm512_mask_storeu_ps(out + s, m, o);
        _mm512_mask_storeu_ps(r + s, m, u);
    }
}

// One stage of the diffuser over a contiguous run, in place on the block o and the line's samples r (which never
// overlap: the loop needs no overlap checks).
inline void DiffuserRunPlain(float* __restrict o, float* __restrict r, int32_t n, float k)
{
    for (int32_t s = 0; s < n; ++s)
    {
        const float z = r[s];
        const float u = o[s] - k * z;
        o[s] = z + k * u;
        r[s] = u;
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
// One diffuser step on the low lanes of a vector (AVX without FMA: every sample rounds as above).
[[gnu::target("avx")]] inline __m128 DiffuserStep4(__m128 o, __m128 z, __m128 k, __m128& u)
{
    u = _mm_sub_ps(o, _mm_mul_ps(k, z));
    return _mm_add_ps(z, _mm_mul_ps(k, u));
}

// One vector of the diffuser's step at x, y and r.
[[gnu::target("avx"), gnu::always_inline]] inline void DiffuserStep8(const float* x, float* y, float* __restrict r,
                                                                     __m256 k8)
{
    const __m256 z = _mm256_loadu_ps(r);
    const __m256 u = _mm256_sub_ps(_mm256_loadu_ps(x), _mm256_mul_ps(k8, z));
    _mm256_storeu_ps(y, _mm256_add_ps(z, _mm256_mul_ps(k8, u)));
    _mm256_storeu_ps(r, u);
}

// Whole vectors of the diffuser's step, from x to y (which may be the same block; r overlaps neither): n a
// multiple of eight (Some: at least eight, no check for none).
template <bool Some = false>
[[gnu::target("avx"), gnu::always_inline]] inline void DiffuserVectors(const float* x, float* y, float* __restrict r,
                                                                       int32_t n, __m256 k8)
{
    if constexpr (Some)
    {
        int32_t s = 0;
        do
        {
            DiffuserStep8(x + s, y + s, r + s, k8);
            s += 8;
        } while (s < n);
    }
    else
        for (int32_t s = 0; s < n; s += 8)
            DiffuserStep8(x + s, y + s, r + s, k8);
}

// The same loop eight samples to a vector over a run of any length. A run ends where the line wraps: its last
// samples go as four, two and one, plain loads and stores (masked ones are slow on some processors, and the loop
// the compiler made ran up to three of them one by one).
[[gnu::target("avx"), gnu::always_inline]] inline void DiffuserRunWide(const float* x, float* y, float* __restrict r,
                                                                       int32_t n, __m256 k8)
{
    int32_t s = n & ~7;
    DiffuserVectors(x, y, r, s, k8);
    if (s == n)
        return;
    const __m128 k4 = _mm256_castps256_ps128(k8);
    __m128 u;
    if (n - s >= 4)
    {
        _mm_storeu_ps(y + s, DiffuserStep4(_mm_loadu_ps(x + s), _mm_loadu_ps(r + s), k4, u));
        _mm_storeu_ps(r + s, u);
        s += 4;
    }
    if (n - s >= 2)
    {
        const __m128 z = _mm_castsi128_ps(_mm_loadu_si64(r + s));
        const __m128 v = _mm_castsi128_ps(_mm_loadu_si64(x + s));
        _mm_storeu_si64(y + s, _mm_castps_si128(DiffuserStep4(v, z, k4, u)));
        _mm_storeu_si64(r + s, _mm_castps_si128(u));
        s += 2;
    }
    if (s < n)
    {
        _mm_store_ss(y + s, DiffuserStep4(_mm_load_ss(x + s), _mm_load_ss(r + s), k4, u));
        _mm_store_ss(r + s, u);
    }
}

// The stages in series over the block, each run by run of its line: the first from in to out, the others in
// place on out (a line not sized yet has nothing to read and passes the block on). One call for the chain: a
// call per stage, and a copy of the input first, were most of a short block's cost. halfGains: each stage's
// coefficient, half its tap's gain. Whole: n is a multiple of eight, and a block that stays before its line's
// end is whole vectors.
template <bool Whole>
[[gnu::target("avx")]] void DiffuserChainWide(ZTapLine* lines, const float* halfGains, int32_t count, const float* in,
                                              float* out, int32_t n)
{
    const float* from = in;
    for (ZTapLine* line = lines; line != lines + count; ++line, ++halfGains)
    {
        // The line's fields in locals: stores through the block could alias them, as far as the compiler knows.
        const int32_t length = line->GetLength();
        if (length == 0)
            continue;
        const __m256 k8 = _mm256_broadcast_ss(halfGains);
        float* const samples = line->Samples();
        int32_t p = line->GetPosition();
        const int32_t head = length - p;
        if (n < head)
        {
            // A line longer than the block, most blocks: one run that does not reach its end.
            if constexpr (Whole)
                DiffuserVectors<true>(from, out, samples + p, n, k8);
            else
                DiffuserRunWide(from, out, samples + p, n, k8);
            p += n;
        }
        else
        {
            // Up to the end, then whole turns of the line from its start, then what is left (maybe nothing),
            // without working out each run's end.
            DiffuserRunWide(from, out, samples + p, head, k8);
            int32_t j = head;
            for (; n - j >= length; j += length)
                DiffuserRunWide(from + j, out + j, samples, length, k8);
            DiffuserRunWide(from + j, out + j, samples, n - j, k8);
            p = n - j;
        }
        line->SetPosition(p);
        from = out;
    }
    if (from != out)
        std::memcpy(out, in, sizeof(float) * size_t(n));
}

// The chain for a block of n samples.
[[gnu::target("avx")]] void DiffuserChain(ZTapLine* lines, const float* halfGains, int32_t count, const float* in,
                                          float* out, int32_t n)
{
    if ((n & 7) == 0)
        DiffuserChainWide<true>(lines, halfGains, count, in, out, n);
    else
        DiffuserChainWide<false>(lines, halfGains, count, in, out, n);
}
#endif

// The builds go by GetCPUFeatureLevel's value, which the callers read once per block: asked for on every run
// between two line ends, the call was a visible part of the bank's cost.
bool Wide(int32_t level) { return level >= ZVectorKernels::kLevelAvx2; }
bool Wider(int32_t level) { return level >= ZVectorKernels::kLevelAvx512; }
#else
bool Wide(int32_t) { return false; }
#endif

void RoomRun([[maybe_unused]] int32_t level, float* __restrict out, const float* __restrict in, float* __restrict r,
             int32_t n, float k)
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (Wider(level))
    {
        RoomRunWider(out, in, r, n, k);
        return;
    }
    if (Wide(level))
    {
        RoomRunWide(out, in, r, n, k);
        return;
    }
#endif
    RoomRunPlain(out, in, r, n, k);
}

void RoomRun4([[maybe_unused]] int32_t level, float* __restrict out, const float* __restrict in, float* __restrict r0,
              float* __restrict r1, float* __restrict r2, float* __restrict r3, int32_t n, const float* k)
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (Wider(level))
    {
        RoomRun4Wider(out, in, r0, r1, r2, r3, n, k);
        return;
    }
    if (Wide(level))
    {
        RoomRun4Wide(out, in, r0, r1, r2, r3, n, k);
        return;
    }
#endif
    RoomRun4Plain(out, in, r0, r1, r2, r3, n, k);
}

// Lines shorter than this wrap too often inside a block to be worth a joint pass.
constexpr int32_t kJointLength = 64;

// Four taps of the multi-tap delay from runs that do not wrap, added in tap order (first: written, not added).
void DirectRun4Plain(float* __restrict out, const float* a0, const float* a1, const float* a2, const float* a3,
                     int32_t n, const float* g, bool first)
{
    const float g0 = g[0], g1 = g[1], g2 = g[2], g3 = g[3];
    if (first)
        for (int32_t j = 0; j < n; ++j)
            out[j] = ((g0 * a0[j] + g1 * a1[j]) + g2 * a2[j]) + g3 * a3[j];
    else
        for (int32_t j = 0; j < n; ++j)
            out[j] = (((out[j] + g0 * a0[j]) + g1 * a1[j]) + g2 * a2[j]) + g3 * a3[j];
}

#if defined(__GNUC__) && defined(__x86_64__)
// The same sums sixteen samples to a 512-bit vector, the last few under a mask: with many taps and short host
// blocks the runs are short, and the plain build spends them in its 4-wide loop and scalar tail. Contraction
// is off, so that every product and sum rounds as above.
template <bool First>
[[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] inline void DirectSixteen(float* out, const float* a0,
                                                                                       const float* a1, const float* a2,
                                                                                       const float* a3, __m512 g0,
                                                                                       __m512 g1, __m512 g2, __m512 g3,
                                                                                       int32_t j, __mmask16 m)
{
    __m512 o;
    if constexpr (First)
        o = _mm512_add_ps(_mm512_mul_ps(g0, _mm512_maskz_loadu_ps(m, a0 + j)),
                          _mm512_mul_ps(g1, _mm512_maskz_loadu_ps(m, a1 + j)));
    else
        o = _mm512_add_ps(
            _mm512_add_ps(_mm512_maskz_loadu_ps(m, out + j), _mm512_mul_ps(g0, _mm512_maskz_loadu_ps(m, a0 + j))),
            _mm512_mul_ps(g1, _mm512_maskz_loadu_ps(m, a1 + j)));
    o = _mm512_add_ps(o, _mm512_mul_ps(g2, _mm512_maskz_loadu_ps(m, a2 + j)));
    o = _mm512_add_ps(o, _mm512_mul_ps(g3, _mm512_maskz_loadu_ps(m, a3 + j)));
    _mm512_mask_storeu_ps(out + j, m, o);
}

template <bool First>
[[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] void DirectRun4Wider(float* __restrict out,
                                                                                  const float* a0, const float* a1,
                                                                                  const float* a2, const float* a3,
                                                                                  int32_t n, const float* g)
{
    const __m512 g0 = _mm512_set1_ps(g[0]), g1 = _mm512_set1_ps(g[1]), g2 = _mm512_set1_ps(g[2]),
                 g3 = _mm512_set1_ps(g[3]);
    int32_t j = 0;
    for (; j + 16 <= n; j += 16)
        DirectSixteen<First>(out, a0, a1, a2, a3, g0, g1, g2, g3, j, __mmask16(0xFFFF));
    if (j < n)
        DirectSixteen<First>(out, a0, a1, a2, a3, g0, g1, g2, g3, j, __mmask16((1u << (n - j)) - 1u));
}
#endif

void DirectRun4([[maybe_unused]] int32_t level, float* __restrict out, const float* a0, const float* a1,
                const float* a2, const float* a3, int32_t n, const float* g, bool first)
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (Wider(level))
    {
        if (first)
            DirectRun4Wider<true>(out, a0, a1, a2, a3, n, g);
        else
            DirectRun4Wider<false>(out, a0, a1, a2, a3, n, g);
        return;
    }
#endif
    DirectRun4Plain(out, a0, a1, a2, a3, n, g, first);
}
}  // namespace

// ---- ZTapLine ----

namespace
{
// The oldest samples a tap line's change stretches at the least.
constexpr int32_t kTapStretchSpan = 512;
}

void ZTapLine::ChangeLength(int32_t n, bool keepNewest)
{
    const int32_t old = length_;
    if (old > 0 && position_ > 0)
        RotateSamples(Items(), position_, old);
    if (n > old)
    {
        if (external_ && n > externalCapacity_)
        {
            // Past the caller's memory: on to storage of the line's own, as an unplaced line grows.
            data_.SetCountForOverwrite(n);
            std::copy(external_, external_ + old, data_.Items());
            external_ = nullptr;
            externalCapacity_ = 0;
        }
        else if (!external_ && data_.GetCount() < n)
            data_.SetCountForOverwrite(n);  // the growth is zeroed here, once
        TrackItems();
        std::fill(Items() + old, Items() + n, 0.0f);
    }
    float* s = Items();
    if (keepNewest)
    {
        // A history ring is read at delays of its own: all of it stretches as it grows, and it keeps the newest
        // samples as it shrinks, where the taps find them.
        if (n > old)
            StretchSamples(s, old, n);
        else
            std::memmove(s, s + (old - n), sizeof(float) * size_t(n));
    }
    else if (old > 0)
    {
        // A tap line is heard at its oldest sample only: the change stretches (or compresses, never trims, which
        // would jump the delayed signal on) the oldest samples, the ones heard next. Stretched whole at every
        // change, the history lost its highs again and again as a host moved Space (the line between samples
        // taking a little each time: 11 dB above 6 kHz over a one-second move up).
        StretchOldest(s, old, n, kTapStretchSpan);
    }
    length_ = n;
    position_ = 0;
}

void ZTapLine::Reserve(int32_t n)
{
    // Capacity only: the pages are touched when the line grows into them, so a reserve the Length never reaches
    // costs address space, not memory.
    if (!external_)
    {
        data_.Reserve(n);
        TrackItems();
    }
}

void ZTapLine::Place(float* memory, int32_t capacity)
{
    if (memory == external_)
    {
        externalCapacity_ = capacity;
        return;
    }
    if (length_ > 0)
        std::memmove(memory, Items(), sizeof(float) * size_t(length_));
    if (!external_)
        data_.Free();
    external_ = memory;
    externalCapacity_ = capacity;
    TrackItems();
}

void ZTapLine::Empty()
{
    length_ = 0;
    position_ = 0;
}

void ZTapLine::TouchRoom(int32_t from, int32_t to)
{
    if (external_ != nullptr)
        return;
    const int32_t start = std::max(from, data_.GetCount());
    const int32_t end = std::min(to, data_.GetCapacity());
    if (start < end)
        std::fill(data_.Items() + start, data_.Items() + end, 0.0f);
}

void ZTapLine::Free()
{
    data_.Free();
    external_ = nullptr;
    externalCapacity_ = 0;
    length_ = 0;
    position_ = 0;
    TrackItems();
}

void ZTapLine::WriteBlock(const float* in, int32_t count)
{
    const int32_t first = std::min(count, length_ - position_);
    std::memcpy(Items() + position_, in, sizeof(float) * size_t(first));
    std::memcpy(Items(), in + first, sizeof(float) * size_t(count - first));
    position_ += count;
    if (position_ >= length_)
        position_ -= length_;
}

// ---- ZEarlyReflections ----

// The taps' times and levels, with their values, in one allocation: five reverb modules hold 5120 of them, and a
// heap block each cost more than the rest of a generator's construction.
class ZEarlyReflections::TapBlock
{
public:
    explicit TapBlock(int32_t count)
        : memory_(static_cast<unsigned char*>(
              ::operator new(size_t(count) * (kTimeStride + kLevelStride + kTimeValueStride + kLevelValueStride),
                             std::align_val_t(kAlign)))),
          count_(count)
    {
        try
        {
            for (; times_ < count_; ++times_)
                Construct<ZTimeParameter, ZBoundTimeLinear>(TimeMemory(times_), TimeValueMemory(times_), 1.0);
            for (; levels_ < count_; ++levels_)
                Construct<ZPercentParameter, ZBoundPercent>(LevelMemory(levels_), LevelValueMemory(levels_), 0.0);
        }
        catch (...)
        {
            Destroy();
            throw;
        }
    }
    ~TapBlock() { Destroy(); }
    TapBlock(const TapBlock&) = delete;
    TapBlock& operator=(const TapBlock&) = delete;

    ZTimeParameter& Time(int32_t i) { return *std::launder(reinterpret_cast<ZTimeParameter*>(TimeMemory(i))); }
    ZPercentParameter& Level(int32_t i) { return *std::launder(reinterpret_cast<ZPercentParameter*>(LevelMemory(i))); }

private:
    static constexpr size_t kAlign = std::max(
        {alignof(ZTimeParameter), alignof(ZPercentParameter), alignof(ZBoundTimeLinear), alignof(ZBoundPercent)});
    static constexpr size_t kTimeStride = (sizeof(ZTimeParameter) + kAlign - 1) / kAlign * kAlign;
    static constexpr size_t kLevelStride = (sizeof(ZPercentParameter) + kAlign - 1) / kAlign * kAlign;
    static constexpr size_t kTimeValueStride = (sizeof(ZBoundTimeLinear) + kAlign - 1) / kAlign * kAlign;
    static constexpr size_t kLevelValueStride = (sizeof(ZBoundPercent) + kAlign - 1) / kAlign * kAlign;

    unsigned char* TimeMemory(int32_t i) const { return memory_ + size_t(i) * kTimeStride; }
    unsigned char* LevelMemory(int32_t i) const
    {
        return memory_ + size_t(count_) * kTimeStride + size_t(i) * kLevelStride;
    }
    unsigned char* TimeValueMemory(int32_t i) const
    {
        return memory_ + size_t(count_) * (kTimeStride + kLevelStride) + size_t(i) * kTimeValueStride;
    }
    unsigned char* LevelValueMemory(int32_t i) const
    {
        return memory_ + size_t(count_) * (kTimeStride + kLevelStride + kTimeValueStride) +
               size_t(i) * kLevelValueStride;
    }

    // The value over 0 .. 1 at start, then the parameter lent it; the value goes again when the parameter throws.
    template <class Parameter, class Value>
    static void Construct(unsigned char* parameter, unsigned char* value, double start)
    {
        Value* made = new (value) Value(ZValueBinding<double>(start), 0.0, 1.0);
        try
        {
            new (parameter) Parameter(ZValueParameter::LentValue{*made});
        }
        catch (...)
        {
            made->~Value();
            throw;
        }
    }
    // Levels first, then times, each from the first: the order the parameters were destroyed in as members. Each
    // value goes right after its parameter, as when the parameter owned it.
    // The next parameter is asked for while one goes.
    void Destroy()
    {
        for (int32_t i = 0; i < levels_; ++i)
        {
            if (i + 1 < levels_)
                Level(i + 1).PrefetchForDestruction();
            else if (times_ > 0)
                Time(0).PrefetchForDestruction();
            Level(i).~ZPercentParameter();
            std::launder(reinterpret_cast<ZBoundPercent*>(LevelValueMemory(i)))->~ZBoundPercent();
        }
        for (int32_t i = 0; i < times_; ++i)
        {
            if (i + 1 < times_)
                Time(i + 1).PrefetchForDestruction();
            Time(i).~ZTimeParameter();
            std::launder(reinterpret_cast<ZBoundTimeLinear*>(TimeValueMemory(i)))->~ZBoundTimeLinear();
        }
        levels_ = times_ = 0;
        ::operator delete(memory_, std::align_val_t(kAlign));
        memory_ = nullptr;
    }

    unsigned char* memory_;
    int32_t count_;
    int32_t times_ = 0;
    int32_t levels_ = 0;
};

ZEarlyReflections::Values::Values()
    : complexity(ZValueBinding<double>(30.0), 1.0, 64.0), length(ZValueBinding<double>(0.1), 0.001, 1.0),
      decay(ZValueBinding<double>(0.0), -24.0, 24.0), deform(ZValueBinding<double>(0.0), -1.0, 1.0),
      predelay(ZValueBinding<double>(0.0), 0.0, 1.0), volume(ZValueBinding<double>(1.0), 0.0, 2.0),
      panorama(ZValueBinding<double>(0.0), -1.0, 1.0), widening(ZValueBinding<double>(0.0), -1.0, 2.0),
      cross(ZValueBinding<double>(0.0), 0.0, 2.0), depth(ZValueBinding<double>(0.5), 0.0, 1.0),
      rate(ZValueBinding<double>(20.0), 20.0, 20000.0),
      highPassFrequency(ZValueBinding<double>(1.3010299956639813), 1.3010299956639813, 4.301029995663981),
      highPassQ(ZValueBinding<double>(0.7071067811865476), 0.05, 100.0),
      lowPassFrequency(ZValueBinding<double>(1.3010299956639813), 1.3010299956639813, 4.301029995663981),
      lowPassQ(ZValueBinding<double>(0.7071067811865476), 0.05, 100.0)
{
    decay.SetDecibelFormat();
}

ZEarlyReflections::ZEarlyReflections()
    : mode(kModeNames, kModeCount, 0), complexity(ZValueParameter::LentValue{values.complexity}),
      length(ZValueParameter::LentValue{values.length}), decay(ZValueParameter::LentValue{values.decay}),
      deform(ZValueParameter::LentValue{values.deform}), predelay(ZValueParameter::LentValue{values.predelay}),
      volume(values.volume, true), panorama(ZValueParameter::LentValue{values.panorama}),
      widening(ZValueParameter::LentValue{values.widening}), cross(ZValueParameter::LentValue{values.cross}),
      input(ZString("{0}% prev, {1}% dry")), output(ZString("{0}% out, {1}% prev")),
      depth(ZValueParameter::LentValue{values.depth}), rate(values.rate),
      highPassFrequency(ZValueParameter::LentValue{values.highPassFrequency}),
      highPassQ(ZValueParameter::LentValue{values.highPassQ}),
      lowPassFrequency(ZValueParameter::LentValue{values.lowPassFrequency}),
      lowPassQ(ZValueParameter::LentValue{values.lowPassQ})
{
    decay.GetValue().SetOriginFraction(0.5);
    panorama.GetValue().SetSteps(0.0005, 0.005);
    highPassFrequency.GetValue().SetDefault(2.6434526764861874);
    lowPassFrequency.GetValue().SetDefault(2.6434526764861874);
    tapBlock_ = std::make_unique<TapBlock>(2 * kTapCount);
    tapTimes.reserve(2 * kTapCount);
    tapLevels.reserve(2 * kTapCount);
    for (int32_t i = 0; i < 2 * kTapCount; ++i)
    {
        tapTimes.push_back(&tapBlock_->Time(i));
        tapLevels.push_back(&tapBlock_->Level(i));
        tapTimes.back()->BindEffective(&tapEffective_[size_t(2 * i)]);
        tapLevels.back()->BindEffective(&tapEffective_[size_t(2 * i + 1)]);
        tapTimes.back()->CountEffectiveChanges(&tapInputChanges_);
        tapLevels.back()->CountEffectiveChanges(&tapInputChanges_);
    }
    for (ZValueParameter* input : {static_cast<ZValueParameter*>(&complexity), static_cast<ZValueParameter*>(&length),
                                   static_cast<ZValueParameter*>(&decay), static_cast<ZValueParameter*>(&deform)})
        input->CountEffectiveChanges(&tapInputChanges_);
    for (auto& v : tapVisible)
        v.store(0, std::memory_order_relaxed);
}

ZEarlyReflections::~ZEarlyReflections() = default;

void ZEarlyReflections::ResetTapState(int32_t channels, double sampleRate)
{
    const size_t k = size_t(std::max(channels, 0));
    // One entry per channel: its history line, its tap lines.
    const auto size = [k](auto& perChannel)
    {
        using Entry = typename std::decay_t<decltype(perChannel)>::value_type::element_type;
        perChannel.resize(std::min(perChannel.size(), k));
        while (perChannel.size() < k)
            perChannel.push_back(std::make_unique<Entry>());
    };
    size(history_);
    size(tapLines_);
    linesSet_.assign(k, LinesSet{});
    directTaps_.assign(k, DirectTaps{});
    steady_.valid = false;
    const bool runs = early.GetState();
    const double longest = length.GetValue().GetMaximum() * std::max(sampleRate, 0.0);
    const int32_t historyRoom = 1025 + int32_t(std::min(std::floor(longest), 2e9));
    directRing_ = historyRoom;
    directTouched_ = 0;
    // A generator that runs again keeps its history storage when it holds the ring (and not much more): a line
    // emptied grows from silence, whatever the storage held.
    for (auto& line : history_)
    {
        if (runs && !line->IsPlaced() && line->GetCapacity() >= historyRoom &&
            int64_t(line->GetCapacity()) <= 2 * int64_t(historyRoom))
            line->Empty();
        else
            line->Free();
    }
    for (auto& lines : tapLines_)
        for (ZTapLine& line : *lines)
            line.Free();
    tapSlabs_.resize(std::min(tapSlabs_.size(), k));
    for (TapSlab& slab : tapSlabs_)
        slab.Unlay();
    linesEmpty = true;
    // Storage for the longest Length, for a generator that runs: the history ring 1025 samples more than it, and
    // in the modes with tap lines each its tap's delay at it (either tap set's, so that the mono switch needs
    // nothing more). Other generators and modes size their lines when they first run.
    if (!runs || Mode(mode.GetIndex()) == Mode::Direct)
        tapSlabs_.clear();
    if (!runs)
        return;
    for (auto& line : history_)
        line->Reserve(historyRoom);
    if (Mode(mode.GetIndex()) == Mode::Direct)
        return;
    std::array<TapLayout, 2> sets;
    for (int32_t set = 0; set < 2; ++set)
    {
        ReadTapInputs(set, sampleRate, sets[size_t(set)]);
        sets[size_t(set)].lengthSamples = longest;
        LayTaps(sets[size_t(set)]);
    }
    const int32_t total = std::max(sets[0].total, sets[1].total);
    int32_t longestDelays[kTapCount];
    for (int32_t i = 0; i < total; ++i)
        longestDelays[i] = std::max(i < sets[0].total ? sets[0].delays[size_t(i)] : 0,
                                    i < sets[1].total ? sets[1].delays[size_t(i)] : 0);
    for (int32_t c = 0; c < int32_t(k); ++c)
        MakeTapSlab(c, longestDelays, total);
    SizeLinesForSettings(int32_t(k), sampleRate);
}

void ZEarlyReflections::SizeLinesForSettings(int32_t channels, double sampleRate)
{
    // The lengths the first block would set, set here: a line growing into reserved pages touches them for the
    // first time, and on the audio thread each such page is a fault the host hears. Lines of silence either way.
    const Mode m = Mode(mode.GetIndex());
    if (m == Mode::Direct)
    {
        const int32_t hlen = DirectRing(sampleRate);
        for (int32_t c = 0; c < channels && size_t(c) < history_.size(); ++c)
            history_[size_t(c)]->SetHistoryLength(hlen);
        return;
    }
    const bool mono = monophonic.GetState();
    for (int32_t c = 0; c < channels && size_t(c) < tapLines_.size(); ++c)
    {
        TapLayout layout;
        ReadTapInputs(mono ? 0 : (c & 1), sampleRate, layout);
        LayTaps(layout);
        const int32_t count = m == Mode::Ringer ? std::max(layout.used, 1) : layout.total;
        FitTapLines(c, layout.delays.data(), count);
        for (int32_t i = 0; i < count; ++i)
            TapLine(c, i).SetLength(layout.delays[size_t(i)]);
    }
}

int64_t ZEarlyReflections::SlabRoom(int32_t length)
{
    const int64_t n = std::max<int64_t>(length, 0);
    return (n + n / 8 + 64 + 15) & ~int64_t(15);
}

void ZEarlyReflections::MakeTapSlab(int32_t c, const int32_t* longest, int32_t lines)
{
    if (int32_t(tapSlabs_.size()) <= c)
        tapSlabs_.resize(size_t(c) + 1);
    TapSlab& slab = tapSlabs_[size_t(c)];
    // The storage of the last laying out serves again when it is large enough: the lines start empty and grow
    // from silence, so what it holds is never read, and its pages are not faulted in afresh.
    std::unique_ptr<float[]> kept = std::move(slab.storage);
    const int64_t keptCapacity = kept ? slab.capacity : 0;
    slab = TapSlab{};
    int64_t size = 0;
    for (int32_t i = 0; i < lines; ++i)
        size += SlabRoom(longest[i]);
    // Beyond this each line keeps storage of its own, reserved for its longest delay.
    constexpr int64_t kLargest = int64_t(1) << 28;
    if (size > kLargest)
    {
        for (int32_t i = 0; i < lines; ++i)
            (*tapLines_[size_t(c)])[size_t(i)].Reserve(longest[i]);
        return;
    }
    if (lines <= 0)
        return;
    // Not written here: the pages are touched as the lines grow into them, so room the Length never reaches
    // costs address space, not memory.
    if (keptCapacity >= size)
    {
        slab.storage = std::move(kept);
        slab.capacity = keptCapacity;
    }
    else
    {
        kept.reset();
        slab.storage.reset(new float[size_t(size) + 16]);
        slab.capacity = size;
    }
    const uintptr_t at = reinterpret_cast<uintptr_t>(slab.storage.get());
    slab.floats = slab.storage.get() + (((at + 63) & ~uintptr_t(63)) - at) / sizeof(float);
    slab.size = size;
    slab.lines = lines;
    int64_t start = 0;
    for (int32_t i = 0; i < lines; ++i)
    {
        ZTapLine& line = (*tapLines_[size_t(c)])[size_t(i)];
        const int64_t room = SlabRoom(line.GetLength());
        line.Place(slab.floats + start, int32_t(room));
        start += room;
    }
}

void ZEarlyReflections::FitTapLines(int32_t c, const int32_t* d, int32_t count)
{
    if (size_t(c) >= tapSlabs_.size() || !tapSlabs_[size_t(c)].floats)
        return;
    TapSlab& slab = tapSlabs_[size_t(c)];
    // The delays of the last call that found them all within their rooms still are: only this function moves
    // the slab's lines, and a line set to a length within its room stays there. Checked on every block.
    if (count == slab.fittedCount && std::equal(d, d + count, slab.fitted.begin()))
        return;
    const auto fitted = [&]()
    {
        if (count >= 0 && count <= kTapCount)
        {
            slab.fittedCount = count;
            std::copy_n(d, count, slab.fitted.begin());
        }
    };
    const int32_t lines = slab.lines;
    const auto line = [this, c](int32_t i) -> ZTapLine& { return (*tapLines_[size_t(c)])[size_t(i)]; };
    const auto wanted = [&](int32_t i) { return i < count ? std::max(d[i], 1) : line(i).GetLength(); };
    bool fits = true;
    for (int32_t i = 0; i < std::min(count, lines) && fits; ++i)
        fits = !line(i).IsPlaced() || wanted(i) <= line(i).GetPlacedCapacity();
    if (fits)
    {
        fitted();
        return;
    }
    int64_t size = 0;
    for (int32_t i = 0; i < lines; ++i)
        if (line(i).IsPlaced())
            size += SlabRoom(wanted(i));
    if (size > slab.size)
        return;  // a delay beyond the longest Length's: the lines that outgrow their room leave as they grow
    // Shrunk first, so that every line then moves no more than its new length.
    for (int32_t i = 0; i < std::min(count, lines); ++i)
        if (line(i).IsPlaced() && wanted(i) < line(i).GetLength())
            line(i).SetLength(wanted(i));
    int64_t starts[kTapCount];
    int64_t start = 0;
    for (int32_t i = 0; i < lines; ++i)
        if (line(i).IsPlaced())
        {
            starts[i] = start;
            start += SlabRoom(wanted(i));
        }
    // Lines moving towards the start in order and those moving towards the end in reverse order: none is
    // written over before it has moved.
    const auto from = [&](int32_t i) { return line(i).Data() - slab.floats; };
    for (int32_t i = 0; i < lines; ++i)
        if (line(i).IsPlaced() && starts[i] <= from(i))
            line(i).Place(slab.floats + starts[i], int32_t(SlabRoom(wanted(i))));
    for (int32_t i = lines - 1; i >= 0; --i)
        if (line(i).IsPlaced() && starts[i] > from(i))
            line(i).Place(slab.floats + starts[i], int32_t(SlabRoom(wanted(i))));
    fitted();
}

bool ZEarlyReflections::ReadTapInputs(int32_t tapSet, double sampleRate, TapLayout& layout) const
{
    // Compared as bits: a NaN input still counts as unchanged when it stays NaN. The differences are gathered
    // without a branch per value: every block reads up to 132 values here.
    uint64_t differ = 0;
    const auto take = [&differ](double& held, double now)
    {
        differ |= std::bit_cast<uint64_t>(held) ^ std::bit_cast<uint64_t>(now);
        held = now;
    };
    take(layout.complexity, complexity.GetEffectiveValue());
    take(layout.lengthSamples, length.GetEffectiveValue() * sampleRate);
    take(layout.decayDb, decay.GetEffectiveValue());
    take(layout.deform, deform.GetEffectiveValue());
    const int32_t total = std::max(int32_t(std::clamp(std::ceil(layout.complexity), 0.0, double(kTapCount))), 1);
    for (int32_t i = 0; i < total; ++i)
    {
        const size_t tap = size_t(tapSet * kTapCount + i);
        take(layout.times[size_t(i)], tapEffective_[2 * tap].load(std::memory_order_relaxed));
        take(layout.levels[size_t(i)], tapEffective_[2 * tap + 1].load(std::memory_order_relaxed));
    }
    return differ != 0 || total != layout.total;
}

void ZEarlyReflections::LayTaps(TapLayout& layout)
{
    const double x = layout.complexity;
    const double nx = std::ceil(x);
    layout.used = int32_t(std::clamp(nx, 0.0, double(kTapCount)));
    layout.total = std::max(layout.used, 1);
    const double lfs = layout.lengthSamples;
    const double decayDb = layout.decayDb;
    const double f = layout.deform;
    const double e = std::exp(-std::log(4.0) * f);
    for (int32_t i = 0; i < layout.total; ++i)
    {
        double t = layout.times[size_t(i)];
        const double a = layout.levels[size_t(i)];
        if (std::fabs(f) >= 1e-10)
            t = std::pow(t, e);
        const double rounded = std::nearbyint(t * lfs);
        layout.delays[size_t(i)] = int32_t(std::max(std::min(rounded, 2147483647.0), 1.0));
        const double w = std::clamp(x - double(i), 0.0, 1.0);
        double g = w * a;
        if (decayDb < -1e-10)
            g *= std::exp(t * decayDb * std::log(10.0) / 20.0);
        else if (decayDb > 1e-10)
            g *= std::exp((1.0 - t) * -decayDb * std::log(10.0) / 20.0);
        layout.gains[size_t(i)] = float(g);
        layout.halfGains[size_t(i)] = 0.5f * layout.gains[size_t(i)];
    }
}

void ZEarlyReflections::ComputeTaps(int32_t tapSet, double sampleRate, int32_t* delays, float* gains, int32_t& used,
                                    int32_t& total) const
{
    TapLayout layout;
    ReadTapInputs(tapSet, sampleRate, layout);
    LayTaps(layout);
    used = layout.used;
    total = layout.total;
    std::copy_n(layout.delays.begin(), total, delays);
    std::copy_n(layout.gains.begin(), total, gains);
}

void ZEarlyReflections::RefreshTaps(int32_t tapSet, double sampleRate, uint32_t changes)
{
    TapLayout& layout = layouts_[size_t(tapSet)];
    layout.inputsKnown = true;
    layout.inputChanges = changes;
    layout.sampleRate = sampleRate;
    if (ReadTapInputs(tapSet, sampleRate, layout))
    {
        LayTaps(layout);
        layout.serial = ++layoutSerial_;
    }
}

void ZEarlyReflections::TakeModeWhileSilent()
{
    if (mode.GetIndex() == lastMode)
        return;
    EmptyTapLines();
    lastMode = mode.GetIndex();
    linesEmpty = true;
}

void ZEarlyReflections::EmptyTapLines()
{
    // Emptied, not freed: this is the audio thread, and the storage serves the new mode as well.
    for (auto& line : history_)
        line->Empty();
    for (auto& lines : tapLines_)
        for (ZTapLine& line : *lines)
            line.Empty();
    for (LinesSet& set : linesSet_)
        set = LinesSet{};
    for (DirectTaps& taps : directTaps_)
        taps = DirectTaps{};
    steady_.valid = false;
}

void ZEarlyReflections::PrepareDirectRing(int32_t n, int32_t fadeSamples, double sampleRate)
{
    const int32_t ring = DirectRing(sampleRate);
    if (directTouched_ >= ring || n <= 0)
        return;
    // Twice the fade's pace: a fade that started part way (a switch back and forth) still ends with it done.
    const int64_t share = 2 * int64_t(ring) * n / std::max(fadeSamples, 1) + 1024;
    const int32_t to = int32_t(std::min<int64_t>(int64_t(directTouched_) + share, ring));
    for (auto& line : history_)
        line->TouchRoom(directTouched_, to);
    directTouched_ = to;
}

int32_t ZEarlyReflections::DirectRing(double sampleRate) const
{
    return std::max(1025 + int32_t(std::floor(length.GetEffectiveValue() * sampleRate)), directRing_);
}

double ZEarlyReflections::ProcessTaps(const float* const* y, float* const* b, int32_t channels, int32_t n,
                                      double sampleRate, int32_t modeIndex, bool zeroed)
{
    const Mode m = Mode(modeIndex >= 0 ? modeIndex : mode.GetIndex());
    if (int32_t(m) != lastMode)
    {
        EmptyTapLines();
        lastMode = int32_t(m);
        linesEmpty = true;
    }
    if (channels <= 0 || n <= 0)
        return 1.7e308;
    linesEmpty = false;
    const bool mono = monophonic.GetState();
    // The count is taken before the values: a write counted after it is read again next block.
    const uint32_t changes = tapInputChanges_.load(std::memory_order_acquire);
    const bool steady = steady_.valid && steady_.changes == changes && steady_.sampleRate == sampleRate &&
                        steady_.mode == int32_t(m) && steady_.mono == mono && steady_.channels == channels;
    // The steady chain writes its channels whole: nothing needs zeroing first.
    if (!zeroed && !(steady && steady_.diffuserChain && steady_.ran == channels))
        for (int32_t c = 0; c < channels; ++c)
            std::fill(b[c], b[c] + n, 0.0f);
    if (steady)
        return RunSteady(y, b, n);
    // A mode fading out for another keeps the taps it had: the new mode's tap count or span, set with it, laid
    // into the old lines would bend the sound the fade is taking away.
    const bool fadingOut = modeIndex >= 0 && modeIndex != mode.GetIndex();
    return ProcessTapsChecked(y, b, channels, n, sampleRate, m, mono, changes, fadingOut);
}

// Out of line: its frame and spills are the steady blocks' cost no more.
double ZEarlyReflections::ProcessTapsChecked(const float* const* y, float* const* b, int32_t channels, int32_t n,
                                             double sampleRate, Mode m, bool mono, uint32_t changes, bool keepTaps)
{
    double v = 1.7e308;
    steady_.valid = false;
    // The history ring's length, for the multi-tap delay alone.
    const int32_t hlen = m == Mode::Direct ? DirectRing(sampleRate) : 0;
    TapRun run;
    run.n = n;
    run.cpuLevel = GetCPUFeatureLevel();
    const size_t available = std::min(history_.size(), tapLines_.size());
    bool allSet = m != Mode::Direct;
    for (int32_t c = 0; c < channels && size_t(c) < available; ++c)
    {
        const int32_t set = mono ? 0 : (c & 1);
        const TapLayout& layout = layouts_[size_t(set)];
        if (!layout.inputsKnown || sampleRate != layout.sampleRate || (changes != layout.inputChanges && !keepTaps))
            RefreshTaps(set, sampleRate, changes);
        run.channel = c;
        run.used = layout.used;
        run.total = layout.total;
        // The layout's own arrays: nothing lays it out again before the channel's block is done.
        const int32_t* d = layout.delays.data();
        const float* g = layout.gains.data();
        run.delays = d;
        run.gains = g;
        run.halfGains = layout.halfGains.data();
        run.in = y[c];
        run.out = b[c];
        // Lines fitted and set to these delays in the channel's last block still are: only the modes set them,
        // and emptying them forgets the record.
        run.linesSet = false;
        if (size_t(c) < linesSet_.size())
        {
            LinesSet& set = linesSet_[size_t(c)];
            run.linesSet = set.serial == layout.serial && set.mode == int32_t(m);
            set = {layout.serial, int32_t(m)};
        }
        else
            allSet = false;
        if (m != Mode::Direct && !run.linesSet)
            FitTapLines(c, d, m == Mode::Ringer ? std::max(run.used, 1) : run.total);
        if (m == Mode::Direct)
            RunDirect(c, run.in, run.out, n, hlen, d, g, run.used, run.total, v);
        else
            RunTapLineMode(m, run, v);
    }
    // Every channel's layout is read for this count and rate, and its lines recorded as set to it in this mode:
    // until one of those moves, the next block would find the same and change nothing of it.
    const int32_t ran = int32_t(std::min(size_t(channels), available));
    // Kept taps are not this count's: the next block reads them again.
    steady_ = {allSet && !keepTaps, changes, sampleRate,
               int32_t(m),          mono,    channels,
               run.cpuLevel,        ran,     m == Mode::Diffuser && Wide(run.cpuLevel)};
    return v;
}

double ZEarlyReflections::RunSteady(const float* const* y, float* const* b, int32_t n)
{
    const Mode m = Mode(steady_.mode);
    const bool mono = steady_.mono;
    const int32_t count = steady_.ran;
    double v = 1.7e308;
#if defined(__GNUC__) && defined(__x86_64__)
    if (steady_.diffuserChain)
    {
        // RunDiffuser's steps with its lines set: the chain alone.
        for (int32_t c = 0; c < count; ++c)
        {
            const TapLayout& layout = layouts_[size_t(mono ? 0 : (c & 1))];
            DiffuserChain(&TapLine(c, 0), layout.halfGains.data(), layout.total, y[c], b[c], n);
            v = 1.0;
        }
        return v;
    }
#endif
    TapRun run;
    run.n = n;
    run.cpuLevel = steady_.cpuLevel;
    run.linesSet = true;
    for (int32_t c = 0; c < count; ++c)
    {
        const TapLayout& layout = layouts_[size_t(mono ? 0 : (c & 1))];
        run.channel = c;
        run.used = layout.used;
        run.total = layout.total;
        run.delays = layout.delays.data();
        run.gains = layout.gains.data();
        run.halfGains = layout.halfGains.data();
        run.in = y[c];
        run.out = b[c];
        RunTapLineMode(m, run, v);
    }
    return v;
}

void ZEarlyReflections::RunTapLineMode(Mode m, const TapRun& run, double& level)
{
    switch (m)
    {
    case Mode::Diffuser:
        RunDiffuser(run, level);
        break;
    case Mode::Room:
        RunRoom(run, level);
        break;
    case Mode::Reverb1:
    case Mode::Reverb2:
        RunReverb(run, m == Mode::Reverb2, level);
        break;
    case Mode::Canyon:
        RunCanyon(run, level);
        break;
    case Mode::Ringer:
        RunRinger(run, level);
        break;
    default:
        break;
    }
}

// All-pass stages in series.
void ZEarlyReflections::RunDiffuser(const TapRun& run, double& level)
{
    level = 1.0;
    if (!run.linesSet)
        for (int32_t i = 0; i < run.total; ++i)
            TapLine(run.channel, i).SetLength(run.delays[i]);
#if defined(__GNUC__) && defined(__x86_64__)
    if (Wide(run.cpuLevel))
    {
        DiffuserChain(&TapLine(run.channel, 0), run.halfGains, run.total, run.in, run.out, run.n);
        return;
    }
#endif
    float* out = run.out;
    std::memcpy(out, run.in, sizeof(float) * size_t(run.n));
    for (int32_t i = 0; i < run.total; ++i)
    {
        const float k = 0.5f * run.gains[i];
        TapLine(run.channel, i)
            .Runs(run.n, [out, k](int32_t j, int32_t length, float* r) { DiffuserRunPlain(out + j, r, length, k); });
    }
}

// All-pass stages side by side on the input, summed.
void ZEarlyReflections::RunRoom(const TapRun& run, double& level)
{
    const int32_t c = run.channel;
    const int32_t n = run.n;
    const int32_t total = run.total;
    const int32_t* d = run.delays;
    const int32_t cpuLevel = run.cpuLevel;
    const float* in = run.in;
    float* out = run.out;
    std::fill(out, out + n, 0.0f);
    level = std::min(level, 1.0 / std::sqrt(double(run.used)));
    float k[kTapCount];
    for (int32_t i = 0; i < total; ++i)
    {
        TapLine(c, i).SetLength(d[i]);
        k[i] = 0.5f * run.gains[i];
    }
    const auto single = [&](int32_t i)
    {
        TapLine(c, i).Runs(n, [&, ki = k[i]](int32_t j, int32_t length, float* r)
                           { RoomRun(cpuLevel, out + j, in + j, r, length, ki); });
    };
    // Four lines at a time, cut where one of them wraps; short lines go alone, unless the block is no longer
    // than the shortest of them: each wraps at most once in it then. (Either way every sample adds the lines in
    // the same order.)
    int32_t i = 0;
    for (; i + 4 <= total; i += 4)
    {
        ZTapLine* group[4] = {&TapLine(c, i), &TapLine(c, i + 1), &TapLine(c, i + 2), &TapLine(c, i + 3)};
        const int32_t shortest = std::min({d[i], d[i + 1], d[i + 2], d[i + 3]});
        if (shortest < kJointLength && n > shortest)
        {
            for (int32_t q = 0; q < 4; ++q)
                single(i + q);
            continue;
        }
        for (int32_t j = 0; j < n;)
        {
            int32_t length = n - j;
            for (ZTapLine* l : group)
                length = std::min(length, l->HeadLength());
            RoomRun4(cpuLevel, out + j, in + j, group[0]->Head(), group[1]->Head(), group[2]->Head(), group[3]->Head(),
                     length, k + i);
            for (ZTapLine* l : group)
                l->Advance(length);
            j += length;
        }
    }
    for (; i < total; ++i)
        single(i);
}

// Comb filters on the input, summed (Reverb 1), or each fed the one before it (Reverb 2, chained).
void ZEarlyReflections::RunReverb(const TapRun& run, bool chained, double& level)
{
    const int32_t c = run.channel;
    const int32_t n = run.n;
    const int32_t total = run.total;
    float g[kTapCount];
    std::copy_n(run.gains, total, g);
    const float* in = run.in;
    float* out = run.out;
    for (int32_t i = 0; i < run.used; ++i)
        g[i] *= 0.9f;
    double energy = 0.0;
    for (int32_t i = 0; i < total; ++i)
    {
        TapLine(c, i).SetLength(run.delays[i]);
        energy += 1.0 / (1.0 - double(g[i]) * double(g[i])) - 1.0;
    }
    level = std::min(level, 1.0 / std::sqrt(std::max(energy, 1e-10)));
    std::fill(out, out + n, 0.0f);
    if (!chained)
    {
        for (int32_t i = 0; i < total; ++i)
            TapLine(c, i).Runs(n,
                               [in, out, gi = g[i]](int32_t j, int32_t length, float* r)
                               {
                                   const float* x = in + j;
                                   float* o = out + j;
                                   for (int32_t s = 0; s < length; ++s)
                                   {
                                       const float u = gi * r[s];
                                       r[s] = x[s] + u;
                                       o[s] += u;
                                   }
                               });
        return;
    }
    float w[kTapCount];
    for (int32_t j = 0; j < n; ++j)
    {
        const float x = in[j];
        float sum = 0.0f;
        for (int32_t i = 0; i < total; ++i)
        {
            const float u = g[i] * TapLine(c, i).Read();
            sum += u;
            w[i] = u + x;
        }
        out[j] = sum;
        TapLine(c, 0).Write(w[total - 1]);
        for (int32_t i = 1; i < total; ++i)
            TapLine(c, i).Write(w[i - 1]);
    }
}

// All-pass stages in series whose lines feed one another crosswise.
void ZEarlyReflections::RunCanyon(const TapRun& run, double& level)
{
    const int32_t c = run.channel;
    const int32_t total = run.total;
    float k[kTapCount];
    for (int32_t i = 0; i < total; ++i)
    {
        TapLine(c, i).SetLength(run.delays[i]);
        k[i] = run.gains[i] < 0.0f ? -0.5f : 0.5f;
    }
    level = 1.0;
    float u[kTapCount];
    for (int32_t j = 0; j < run.n; ++j)
    {
        float x = run.in[j];
        for (int32_t i = 0; i < total; ++i)
        {
            const float z = TapLine(c, i).Read();
            u[i] = x - k[i] * z;
            x = z + k[i] * u[i];
        }
        run.out[j] = x;
        TapLine(c, 0).Write(u[0]);
        for (int32_t i = 1; i <= total - 2; ++i)
            TapLine(c, i).Write(u[i + 1]);
        if (total >= 2)
            TapLine(c, total - 1).Write(u[1]);
    }
}

// A comb filter on the input scaled to unit energy, then further combs in place on its output, each scaled by
// sqrt(1 - k^2).
void ZEarlyReflections::RunRinger(const TapRun& run, double& level)
{
    const int32_t c = run.channel;
    const float* in = run.in;
    float* out = run.out;
    {
        ZTapLine& line = TapLine(c, 0);
        line.SetLength(run.delays[0]);
        const float k = 0.5f * run.gains[0];
        // k^2 / (1 - k^2) formed as such: 1 / (1 - k^2) - 1 cancels to 0 for a small k (a quiet first tap,
        // a steep rising decay), and the scale then jumped from about 1 / k to 1e10.
        const double kk = double(k) * double(k);
        const double r = kk / (1.0 - kk);
        const float scale = float(1.0 / std::max(std::sqrt(r), 1e-10));
        line.Runs(run.n,
                  [in, out, k, scale](int32_t j, int32_t length, float* ring)
                  {
                      for (int32_t s = 0; s < length; ++s)
                      {
                          const float u = k * ring[s];
                          ring[s] = in[j + s] + u;
                          out[j + s] = u * scale;
                      }
                  });
    }
    level = 1.0;
    for (int32_t i = 1; i < run.used; ++i)
    {
        ZTapLine& line = TapLine(c, i);
        line.SetLength(run.delays[i]);
        const float k = 0.5f * run.gains[i];
        const float h = std::sqrt(1.0f - k * k);
        line.Runs(run.n,
                  [out, k, h](int32_t j, int32_t length, float* ring)
                  {
                      for (int32_t s = 0; s < length; ++s)
                      {
                          const float x = k * ring[s] + out[j + s];
                          ring[s] = x;
                          out[j + s] = x * h;
                      }
                  });
    }
}

void ZEarlyReflections::RunDirect(int32_t c, const float* y, float* b, int32_t n, int32_t hlen, const int32_t* d,
                                  const float* g, int32_t used, int32_t total, double& v)
{
    float q = 0.0f;
    for (int32_t i = 0; i < used; ++i)
        q += g[i] * g[i];
    q = std::max(q, 1e-10f);
    const double level = 1.0 / std::sqrt(double(q));
    v = std::min(v, level);
    ZTapLine& h = *history_[size_t(c)];
    h.SetHistoryLength(hlen);
    const int32_t cpu = GetCPUFeatureLevel();
    // The taps of the last block, when they were others: the sound fades from them to this block's over
    // kDirectFade samples, as taps that jump by whole samples would step it (the ring keeps the longest
    // Length's history, so both read it as it was written). The fade counts samples, not calls, so that any
    // host block size gives the same sound. The level the caller applies is this block's: the sound of the taps
    // fading out keeps its own.
    DirectTaps* taps = size_t(c) < directTaps_.size() ? &directTaps_[size_t(c)] : nullptr;
    if (taps != nullptr)
    {
        const DirectTapSet& now = taps->sets[size_t(taps->current)];
        if (now.total != total || !std::equal(d, d + total, now.delays.begin()) ||
            !std::equal(g, g + total, now.gains.begin()))
        {
            // A change during a fade starts the next one from the taps that were fading in.
            taps->fadeLeft = now.total > 0 ? kDirectFade : 0;
            taps->current = 1 - taps->current;
            DirectTapSet& set = taps->sets[size_t(taps->current)];
            std::copy(d, d + total, set.delays.begin());
            std::copy(g, g + total, set.gains.begin());
            set.total = total;
            set.level = level;
        }
    }
    // Pieces of at most 1024 samples keep every tap inside the ring (1025 + floor(Length x fs) samples) for any
    // block length.
    for (int32_t start = 0; start < n; start += kPiece)
    {
        const int32_t m = std::min(kPiece, n - start);
        h.WriteBlock(y + start, m);
        const int32_t p = h.GetPosition();
        float* out = b + start;
        RenderDirectTaps(h.Data(), hlen, p, m, d, g, total, cpu, out);
        if (taps == nullptr || taps->fadeLeft <= 0)
            continue;
        const DirectTapSet& from = taps->sets[size_t(1 - taps->current)];
        // The fade's samples are the piece's first f: the ring position after them.
        const int32_t f = std::min(m, taps->fadeLeft);
        alignas(32) float before[kPiece];
        RenderDirectTaps(h.Data(), hlen, (p - (m - f) + hlen) % hlen, f, from.delays.data(), from.gains.data(),
                         from.total, cpu, before);
        const float keep = float(AppliedLevel(from.level) / AppliedLevel(level));
        const int32_t done = kDirectFade - taps->fadeLeft;
        for (int32_t j = 0; j < f; ++j)
        {
            const float w = float(done + j + 1) * (1.0f / float(kDirectFade));
            const float was = before[j] * keep;
            out[j] = was + (out[j] - was) * w;
        }
        taps->fadeLeft -= f;
    }
}

void ZEarlyReflections::RenderDirectTaps(const float* ring, int32_t hlen, int32_t p, int32_t m, const int32_t* d,
                                         const float* g, int32_t total, int32_t level, float* out)
{
    int32_t starts[kTapCount];
    for (int32_t i = 0; i < total; ++i)
    {
        // Every tap lies within one ring length behind the piece, so the division is almost never needed: a
        // division per tap and block was a visible part of the cost at 64-frame blocks.
        int32_t index = p - m - d[i];
        if (index >= hlen || index <= -hlen)
            index %= hlen;
        starts[i] = index < 0 ? index + hlen : index;
    }
    const auto single = [&](int32_t i)
    {
        // Two contiguous runs: up to the ring's end, then from its start.
        const int32_t index = starts[i];
        const int32_t first = std::min(m, hlen - index);
        const float gi = g[i];
        const float* a = ring + index;
        if (i == 0)
        {
            for (int32_t j = 0; j < first; ++j)
                out[j] = gi * a[j];
            for (int32_t j = first; j < m; ++j)
                out[j] = gi * ring[j - first];
        }
        else
        {
            for (int32_t j = 0; j < first; ++j)
                out[j] += gi * a[j];
            for (int32_t j = first; j < m; ++j)
                out[j] += gi * ring[j - first];
        }
    };
    // Four taps at a time, cut where one of them reaches the ring's end: the block is read and written once
    // per four taps.
    int32_t i = 0;
    for (; i + 4 <= total; i += 4)
    {
        int32_t at[4] = {starts[i], starts[i + 1], starts[i + 2], starts[i + 3]};
        for (int32_t j = 0; j < m;)
        {
            int32_t run = m - j;
            for (int32_t q = 0; q < 4; ++q)
                run = std::min(run, hlen - at[q]);
            DirectRun4(level, out + j, ring + at[0], ring + at[1], ring + at[2], ring + at[3], run, g + i, i == 0);
            for (int32_t q = 0; q < 4; ++q)
                at[q] = at[q] + run == hlen ? 0 : at[q] + run;
            j += run;
        }
    }
    for (; i < total; ++i)
        single(i);
}
