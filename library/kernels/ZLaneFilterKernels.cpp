#include "library/kernels/ZLaneFilterKernels.h"

#include "library/kernels/ZKernelDispatch.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
constexpr double kLimit = 100000.0;

// The single-line kernel's limit: NaN maps to the lower bound.
inline double Limit(double y)
{
    y = y > -kLimit ? y : -kLimit;
    return y < kLimit ? y : kLimit;
}

// The single-line kernel's last odd sample, in its order of operations.
inline void ScalarStep(const ZFilterCoefficients& c, ZFilterSectionState& s, float* p)
{
    const double x = static_cast<double>(*p);
    const double y = Limit(c.b0 * x + c.a1 * s.y1 + c.b1 * s.x1 + c.a2 * s.y2 + c.b2 * s.x2);
    s.y2 = s.y1;
    s.x2 = s.x1;
    s.y1 = y;
    s.x1 = x;
    *p = static_cast<float>(y);
}

// The single-line kernel computes two samples per step: y[n] from the plain recursion and y[n+1] from the
// recursion expanded once, both from the history before the step. These are its coefficients split by sample
// instead of by lane, so that each lane here can hold a line: a row per coefficient, a column per lane.
struct StepRows
{
    enum
    {
        kB0,
        kB1,
        kB2,
        kA1,
        kA2,
        kNextX0,
        kNextX1,
        kNextX2,
        kNextY1,
        kNextY2,
        kRows
    };
    alignas(64) double v[kRows][8];
};

// Lane k takes sections[k]. Never inlined into the wide builds: there a product and a sum could be fused and
// round once, not twice as the single-line kernel does.
[[gnu::noinline]] void FillStepRows(StepRows& t, const ZFilterCoefficients* const* sections, int32_t lanes)
{
    for (int32_t k = 0; k < lanes; ++k)
    {
        const ZFilterCoefficients& c = *sections[k];
        t.v[StepRows::kB0][k] = c.b0;
        t.v[StepRows::kB1][k] = c.b1;
        t.v[StepRows::kB2][k] = c.b2;
        t.v[StepRows::kA1][k] = c.a1;
        t.v[StepRows::kA2][k] = c.a2;
        t.v[StepRows::kNextX0][k] = c.a1 * c.b0 + c.b1;
        t.v[StepRows::kNextX1][k] = c.a1 * c.b1 + c.b2;
        t.v[StepRows::kNextX2][k] = c.a1 * c.b2;
        t.v[StepRows::kNextY1][k] = c.a1 * c.a1 + c.a2;
        t.v[StepRows::kNextY2][k] = c.a1 * c.a2;
    }
}

#if defined(__SSE2__)
struct StepCoefficients
{
    void Set(const ZFilterCoefficients* const* sections, bool each)
    {
        if (!each)
        {
            // One section for every lane: broadcast as it is split, with no table to fill per call.
            const ZFilterCoefficients& c = **sections;
            b0 = _mm_set1_pd(c.b0);
            b1 = _mm_set1_pd(c.b1);
            b2 = _mm_set1_pd(c.b2);
            a1 = _mm_set1_pd(c.a1);
            a2 = _mm_set1_pd(c.a2);
            nextX0 = _mm_set1_pd(c.a1 * c.b0 + c.b1);
            nextX1 = _mm_set1_pd(c.a1 * c.b1 + c.b2);
            nextX2 = _mm_set1_pd(c.a1 * c.b2);
            nextY1 = _mm_set1_pd(c.a1 * c.a1 + c.a2);
            nextY2 = _mm_set1_pd(c.a1 * c.a2);
            return;
        }
        StepRows t;
        FillStepRows(t, sections, 2);
        b0 = _mm_load_pd(t.v[StepRows::kB0]);
        b1 = _mm_load_pd(t.v[StepRows::kB1]);
        b2 = _mm_load_pd(t.v[StepRows::kB2]);
        a1 = _mm_load_pd(t.v[StepRows::kA1]);
        a2 = _mm_load_pd(t.v[StepRows::kA2]);
        nextX0 = _mm_load_pd(t.v[StepRows::kNextX0]);
        nextX1 = _mm_load_pd(t.v[StepRows::kNextX1]);
        nextX2 = _mm_load_pd(t.v[StepRows::kNextX2]);
        nextY1 = _mm_load_pd(t.v[StepRows::kNextY1]);
        nextY2 = _mm_load_pd(t.v[StepRows::kNextY2]);
    }
    __m128d b0, b1, b2, a1, a2, nextX0, nextX1, nextX2, nextY1, nextY2;
};

// Two lines in the two lanes.
struct LanePair
{
    float* a;
    float* b;
    ZFilterSectionState* sa;
    ZFilterSectionState* sb;
    __m128d x1, x2, y1, y2;

    void Load()
    {
        x1 = _mm_set_pd(sb->x1, sa->x1);
        x2 = _mm_set_pd(sb->x2, sa->x2);
        y1 = _mm_set_pd(sb->y1, sa->y1);
        y2 = _mm_set_pd(sb->y2, sa->y2);
    }

    void Save() const
    {
        sa->x1 = _mm_cvtsd_f64(x1);
        sa->x2 = _mm_cvtsd_f64(x2);
        sa->y1 = _mm_cvtsd_f64(y1);
        sa->y2 = _mm_cvtsd_f64(y2);
        sb->x1 = _mm_cvtsd_f64(_mm_unpackhi_pd(x1, x1));
        sb->x2 = _mm_cvtsd_f64(_mm_unpackhi_pd(x2, x2));
        sb->y1 = _mm_cvtsd_f64(_mm_unpackhi_pd(y1, y1));
        sb->y2 = _mm_cvtsd_f64(_mm_unpackhi_pd(y2, y2));
    }

    // Samples i and i + 1 of both lines, in the single-line kernel's order of operations.
    inline void Step(const StepCoefficients& k, int32_t i)
    {
        const __m128d zero = _mm_setzero_pd();
        const __m128 fa = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + i)));
        const __m128 fb = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + i)));
        const __m128 ab = _mm_unpacklo_ps(fa, fb);  // a[i], b[i], a[i+1], b[i+1]
        const __m128d x0 = _mm_cvtps_pd(ab);
        const __m128d xn = _mm_cvtps_pd(_mm_movehl_ps(ab, ab));
        const __m128d feedNow = _mm_add_pd(_mm_add_pd(_mm_mul_pd(zero, xn), _mm_mul_pd(k.b0, x0)),
                                           _mm_add_pd(_mm_mul_pd(k.b1, x1), _mm_mul_pd(k.b2, x2)));
        __m128d now = _mm_add_pd(feedNow, _mm_add_pd(_mm_mul_pd(k.a1, y1), _mm_mul_pd(k.a2, y2)));
        const __m128d feedNext = _mm_add_pd(_mm_add_pd(_mm_mul_pd(k.b0, xn), _mm_mul_pd(k.nextX0, x0)),
                                            _mm_add_pd(_mm_mul_pd(k.nextX1, x1), _mm_mul_pd(k.nextX2, x2)));
        __m128d next = _mm_add_pd(feedNext, _mm_add_pd(_mm_mul_pd(k.nextY1, y1), _mm_mul_pd(k.nextY2, y2)));
        now = _mm_min_pd(_mm_max_pd(now, _mm_set1_pd(-kLimit)), _mm_set1_pd(kLimit));
        next = _mm_min_pd(_mm_max_pd(next, _mm_set1_pd(-kLimit)), _mm_set1_pd(kLimit));
        const __m128 out = _mm_unpacklo_ps(_mm_cvtpd_ps(now), _mm_cvtpd_ps(next));  // a[i], a[i+1], b[i], b[i+1]
        _mm_storel_epi64(reinterpret_cast<__m128i*>(a + i), _mm_castps_si128(out));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(b + i), _mm_castps_si128(_mm_movehl_ps(out, out)));
        y2 = now;
        y1 = next;
        x2 = x0;
        x1 = xn;
    }

#if defined(__GNUC__) && defined(__x86_64__)
    // The same samples in the fused order of the wider builds (see RunQuads).
    [[gnu::target("avx2,fma"), gnu::optimize("fp-contract=off")]] inline void StepFused(const StepCoefficients& k,
                                                                                        int32_t i)
    {
        const __m128d zero = _mm_setzero_pd();
        const __m128 fa = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + i)));
        const __m128 fb = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + i)));
        const __m128 ab = _mm_unpacklo_ps(fa, fb);  // a[i], b[i], a[i+1], b[i+1]
        const __m128d x0 = _mm_cvtps_pd(ab);
        const __m128d xn = _mm_cvtps_pd(_mm_movehl_ps(ab, ab));
        __m128d now = _mm_mul_pd(k.b0, x0);
        now = _mm_fmadd_pd(zero, xn, now);
        now = _mm_fmadd_pd(k.b1, x1, now);
        now = _mm_fmadd_pd(k.b2, x2, now);
        now = _mm_fmadd_pd(k.a2, y2, now);
        now = _mm_fmadd_pd(k.a1, y1, now);
        __m128d next = _mm_mul_pd(k.nextX0, x0);
        next = _mm_fmadd_pd(k.b0, xn, next);
        next = _mm_fmadd_pd(k.nextX1, x1, next);
        next = _mm_fmadd_pd(k.nextX2, x2, next);
        next = _mm_fmadd_pd(k.nextY2, y2, next);
        next = _mm_fmadd_pd(k.nextY1, y1, next);
        now = _mm_min_pd(_mm_max_pd(now, _mm_set1_pd(-kLimit)), _mm_set1_pd(kLimit));
        next = _mm_min_pd(_mm_max_pd(next, _mm_set1_pd(-kLimit)), _mm_set1_pd(kLimit));
        const __m128 out = _mm_unpacklo_ps(_mm_cvtpd_ps(now), _mm_cvtpd_ps(next));  // a[i], a[i+1], b[i], b[i+1]
        _mm_storel_epi64(reinterpret_cast<__m128i*>(a + i), _mm_castps_si128(out));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(b + i), _mm_castps_si128(_mm_movehl_ps(out, out)));
        y2 = now;
        y1 = next;
        x2 = x0;
        x1 = xn;
    }
#endif
};

// Each: a section per line; otherwise sections[0] for every line. So for the wider builds below.
template <int32_t Pairs, bool Each>
void RunPairs(const ZFilterCoefficients* const* sections, ZFilterSectionState* const* states, float* const* lines,
              int32_t n)
{
    StepCoefficients k[Each ? Pairs : 1];
    for (int32_t j = 0; j < (Each ? Pairs : 1); ++j)
        k[j].Set(sections + 2 * j, Each);
    LanePair p[Pairs];
    for (int32_t j = 0; j < Pairs; ++j)
    {
        p[j].a = lines[2 * j];
        p[j].b = lines[2 * j + 1];
        p[j].sa = states[2 * j];
        p[j].sb = states[2 * j + 1];
        p[j].Load();
    }
    int32_t i = 0;
    for (; i + 2 <= n; i += 2)
        for (int32_t j = 0; j < Pairs; ++j)
            p[j].Step(k[Each ? j : 0], i);
    for (int32_t j = 0; j < Pairs; ++j)
        p[j].Save();
    if (i < n)
        for (int32_t j = 0; j < 2 * Pairs; ++j)
            ScalarStep(*sections[Each ? j : 0], *states[j], lines[j] + i);
}
#endif

#if defined(__GNUC__) && defined(__x86_64__)
// The builds of AVX2 with FMA and of AVX-512 fuse each product into the running sum, in the order of their
// single-line kernel: per sample pair, the input terms first and the feedback terms last,
//   now  = b0*x0 (+) 0*xn (+) b1*x1 (+) b2*x2 (+) a2*y2 (+) a1*y1
//   next = nextX0*x0 (+) b0*xn (+) nextX1*x1 (+) nextX2*x2 (+) nextY2*y2 (+) nextY1*y1
// where (+) is a fused multiply-add. The derived coefficients round as in the SSE2 build (contraction is off).
// The zero term keeps the single-line kernel's NaN of an infinite second input.

// The odd last sample of a fused build, as its single-line kernel ends: the plain recursion, fused in the same
// order (input terms first).
[[gnu::target("avx2,fma"), gnu::optimize("fp-contract=off")]] inline void FusedLastSample(const ZFilterCoefficients& c,
                                                                                          ZFilterSectionState& s,
                                                                                          float* p)
{
    const double x = static_cast<double>(*p);
    double y = c.b0 * x;
    y = __builtin_fma(c.b1, s.x1, y);
    y = __builtin_fma(c.b2, s.x2, y);
    y = __builtin_fma(c.a2, s.y2, y);
    y = Limit(__builtin_fma(c.a1, s.y1, y));
    s.y2 = s.y1;
    s.x2 = s.x1;
    s.y1 = y;
    s.x1 = x;
    *p = static_cast<float>(y);
}

// The SSE2 build's pairs of lines with fused steps, for the lines the wider vectors leave over.
template <int32_t Pairs, bool Each>
[[gnu::target("avx2,fma"), gnu::optimize("fp-contract=off")]] void RunPairsFused(
    const ZFilterCoefficients* const* sections, ZFilterSectionState* const* states, float* const* lines, int32_t n)
{
    StepCoefficients k[Each ? Pairs : 1];
    for (int32_t j = 0; j < (Each ? Pairs : 1); ++j)
        k[j].Set(sections + 2 * j, Each);
    LanePair p[Pairs];
    for (int32_t j = 0; j < Pairs; ++j)
    {
        p[j].a = lines[2 * j];
        p[j].b = lines[2 * j + 1];
        p[j].sa = states[2 * j];
        p[j].sb = states[2 * j + 1];
        p[j].Load();
    }
    int32_t i = 0;
    for (; i + 2 <= n; i += 2)
        for (int32_t j = 0; j < Pairs; ++j)
            p[j].StepFused(k[Each ? j : 0], i);
    for (int32_t j = 0; j < Pairs; ++j)
        p[j].Save();
    if (i < n)
        for (int32_t j = 0; j < 2 * Pairs; ++j)
            FusedLastSample(*sections[Each ? j : 0], *states[j], lines[j] + i);
}

// The same steps four lines to a 256-bit vector.
struct StepCoefficients4
{
    [[gnu::target("avx2,fma"), gnu::optimize("fp-contract=off")]] void Set(const ZFilterCoefficients* const* sections,
                                                                           bool each)
    {
        if (!each)
        {
            // One section for every lane: broadcast as it is split, with no table to fill per call.
            const ZFilterCoefficients& c = **sections;
            b0 = _mm256_set1_pd(c.b0);
            b1 = _mm256_set1_pd(c.b1);
            b2 = _mm256_set1_pd(c.b2);
            a1 = _mm256_set1_pd(c.a1);
            a2 = _mm256_set1_pd(c.a2);
            nextX0 = _mm256_set1_pd(c.a1 * c.b0 + c.b1);
            nextX1 = _mm256_set1_pd(c.a1 * c.b1 + c.b2);
            nextX2 = _mm256_set1_pd(c.a1 * c.b2);
            nextY1 = _mm256_set1_pd(c.a1 * c.a1 + c.a2);
            nextY2 = _mm256_set1_pd(c.a1 * c.a2);
            return;
        }
        StepRows t;
        FillStepRows(t, sections, 4);
        b0 = _mm256_load_pd(t.v[StepRows::kB0]);
        b1 = _mm256_load_pd(t.v[StepRows::kB1]);
        b2 = _mm256_load_pd(t.v[StepRows::kB2]);
        a1 = _mm256_load_pd(t.v[StepRows::kA1]);
        a2 = _mm256_load_pd(t.v[StepRows::kA2]);
        nextX0 = _mm256_load_pd(t.v[StepRows::kNextX0]);
        nextX1 = _mm256_load_pd(t.v[StepRows::kNextX1]);
        nextX2 = _mm256_load_pd(t.v[StepRows::kNextX2]);
        nextY1 = _mm256_load_pd(t.v[StepRows::kNextY1]);
        nextY2 = _mm256_load_pd(t.v[StepRows::kNextY2]);
    }
    __m256d b0, b1, b2, a1, a2, nextX0, nextX1, nextX2, nextY1, nextY2;
};

// In each 128-bit half on its own, rows r[k] (four samples of line k) become columns (sample t of the four
// lines in r[t]), in place.
[[gnu::target("avx")]] inline void TransposeHalves(__m256* r)
{
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    r[0] = _mm256_shuffle_ps(t0, t2, 0x44);
    r[1] = _mm256_shuffle_ps(t0, t2, 0xEE);
    r[2] = _mm256_shuffle_ps(t1, t3, 0x44);
    r[3] = _mm256_shuffle_ps(t1, t3, 0xEE);
}

struct LaneQuad
{
    float* line[4];
    ZFilterSectionState* state[4];
    __m256d x1, x2, y1, y2;

    [[gnu::target("avx2,fma"), gnu::optimize("fp-contract=off")]] void Load()
    {
        x1 = _mm256_set_pd(state[3]->x1, state[2]->x1, state[1]->x1, state[0]->x1);
        x2 = _mm256_set_pd(state[3]->x2, state[2]->x2, state[1]->x2, state[0]->x2);
        y1 = _mm256_set_pd(state[3]->y1, state[2]->y1, state[1]->y1, state[0]->y1);
        y2 = _mm256_set_pd(state[3]->y2, state[2]->y2, state[1]->y2, state[0]->y2);
    }

    [[gnu::target("avx2,fma"), gnu::optimize("fp-contract=off")]] void Save() const
    {
        alignas(32) double v[4][4];
        _mm256_store_pd(v[0], x1);
        _mm256_store_pd(v[1], x2);
        _mm256_store_pd(v[2], y1);
        _mm256_store_pd(v[3], y2);
        for (int32_t k = 0; k < 4; ++k)
            *state[k] = ZFilterSectionState{v[2][k], v[0][k], v[3][k], v[1][k]};
    }

    [[gnu::target("avx2,fma"), gnu::optimize("fp-contract=off")]] inline void Step(const StepCoefficients4& k,
                                                                                   int32_t i)
    {
        const __m128 fa = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line[0] + i)));
        const __m128 fb = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line[1] + i)));
        const __m128 fc = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line[2] + i)));
        const __m128 fd = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line[3] + i)));
        const __m128 ab = _mm_unpacklo_ps(fa, fb);  // a[i], b[i], a[i+1], b[i+1]
        const __m128 cd = _mm_unpacklo_ps(fc, fd);
        __m256d now, next;
        Advance(k, _mm256_cvtps_pd(_mm_movelh_ps(ab, cd)), _mm256_cvtps_pd(_mm_movehl_ps(cd, ab)), now, next);
        const __m128 n4 = _mm256_cvtpd_ps(now);
        const __m128 x4 = _mm256_cvtpd_ps(next);
        const __m128 outAB = _mm_unpacklo_ps(n4, x4);  // a[i], a[i+1], b[i], b[i+1]
        const __m128 outCD = _mm_unpackhi_ps(n4, x4);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(line[0] + i), _mm_castps_si128(outAB));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(line[1] + i), _mm_castps_si128(_mm_movehl_ps(outAB, outAB)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(line[2] + i), _mm_castps_si128(outCD));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(line[3] + i), _mm_castps_si128(_mm_movehl_ps(outCD, outCD)));
    }

    // One step's arithmetic: every line's outputs now and next for its samples x0 and xn (each limited), the
    // history moved on.
    [[gnu::target("avx2,fma"), gnu::optimize("fp-contract=off")]] inline void Advance(const StepCoefficients4& k,
                                                                                      __m256d x0, __m256d xn,
                                                                                      __m256d& now, __m256d& next)
    {
        const __m256d zero = _mm256_setzero_pd();
        now = _mm256_mul_pd(k.b0, x0);
        now = _mm256_fmadd_pd(zero, xn, now);
        now = _mm256_fmadd_pd(k.b1, x1, now);
        now = _mm256_fmadd_pd(k.b2, x2, now);
        now = _mm256_fmadd_pd(k.a2, y2, now);
        now = _mm256_fmadd_pd(k.a1, y1, now);
        next = _mm256_mul_pd(k.nextX0, x0);
        next = _mm256_fmadd_pd(k.b0, xn, next);
        next = _mm256_fmadd_pd(k.nextX1, x1, next);
        next = _mm256_fmadd_pd(k.nextX2, x2, next);
        next = _mm256_fmadd_pd(k.nextY2, y2, next);
        next = _mm256_fmadd_pd(k.nextY1, y1, next);
        now = _mm256_min_pd(_mm256_max_pd(now, _mm256_set1_pd(-kLimit)), _mm256_set1_pd(kLimit));
        next = _mm256_min_pd(_mm256_max_pd(next, _mm256_set1_pd(-kLimit)), _mm256_set1_pd(kLimit));
        y2 = now;
        y1 = next;
        x2 = x0;
        x1 = xn;
    }

    // The odd last sample i of the four lines: the single-line kernel's plain recursion (FusedLastSample), four
    // lines at once.
    [[gnu::target("avx2,fma"), gnu::optimize("fp-contract=off")]] inline void Last(const StepCoefficients4& k,
                                                                                   int32_t i)
    {
        const __m256d x = _mm256_cvtps_pd(_mm_set_ps(line[3][i], line[2][i], line[1][i], line[0][i]));
        __m256d y = _mm256_mul_pd(k.b0, x);
        y = _mm256_fmadd_pd(k.b1, x1, y);
        y = _mm256_fmadd_pd(k.b2, x2, y);
        y = _mm256_fmadd_pd(k.a2, y2, y);
        y = _mm256_fmadd_pd(k.a1, y1, y);
        y = _mm256_min_pd(_mm256_max_pd(y, _mm256_set1_pd(-kLimit)), _mm256_set1_pd(kLimit));
        alignas(16) float v[4];
        _mm_store_ps(v, _mm256_cvtpd_ps(y));
        for (int32_t m = 0; m < 4; ++m)
            line[m][i] = v[m];
        y2 = y1;
        x2 = x1;
        y1 = y;
        x1 = x;
    }

    // Samples i .. i + 7 of the four lines: the same four steps as Step's, with each line's eight samples loaded
    // and stored whole and turned into columns (sample t of the four lines) and back in registers. Fewer, wider
    // memory accesses than four steps of Step.
    // Inlined at -O2 too, so that the history stays in registers across the runs of eight.
    [[gnu::target("avx2,fma"), gnu::optimize("fp-contract=off"), gnu::always_inline]] inline void Eight(
        const StepCoefficients4& k, int32_t i)
    {
        __m128 in[8], out[8];
        LoadColumns(i, in);
#pragma GCC unroll 4
        for (int32_t t = 0; t < 8; t += 2)
            StepColumns(k, in, out, t);
        StoreColumns(i, out);
    }

    // Eight's parts. in[t]: sample i + t of the four lines.
    [[gnu::target("avx2,fma"), gnu::optimize("fp-contract=off"), gnu::always_inline]] inline void LoadColumns(
        int32_t i, __m128* in) const
    {
        __m256 r[4];
#pragma GCC unroll 4
        for (int32_t m = 0; m < 4; ++m)
            r[m] = _mm256_loadu_ps(line[m] + i);
        TransposeHalves(r);  // r[t]: sample t of the four lines in the low half, sample t + 4 in the high half
#pragma GCC unroll 4
        for (int32_t t = 0; t < 4; ++t)
        {
            in[t] = _mm256_castps256_ps128(r[t]);
            in[t + 4] = _mm256_extractf128_ps(r[t], 1);
        }
    }

    // Samples t and t + 1 of the columns (t even).
    [[gnu::target("avx2,fma"), gnu::optimize("fp-contract=off"), gnu::always_inline]] inline void StepColumns(
        const StepCoefficients4& k, const __m128* in, __m128* out, int32_t t)
    {
        __m256d now, next;
        Advance(k, _mm256_cvtps_pd(in[t]), _mm256_cvtps_pd(in[t + 1]), now, next);
        out[t] = _mm256_cvtpd_ps(now);
        out[t + 1] = _mm256_cvtpd_ps(next);
    }

    [[gnu::target("avx2,fma"), gnu::optimize("fp-contract=off"), gnu::always_inline]] inline void StoreColumns(
        int32_t i, const __m128* out) const
    {
        __m256 r[4];
#pragma GCC unroll 4
        for (int32_t t = 0; t < 4; ++t)
            r[t] = _mm256_insertf128_ps(_mm256_castps128_ps256(out[t]), out[t + 4], 1);
        TransposeHalves(r);
#pragma GCC unroll 4
        for (int32_t m = 0; m < 4; ++m)
            _mm256_storeu_ps(line[m] + i, r[m]);
    }
};

template <int32_t Quads, bool Each>
[[gnu::target("avx2,fma"), gnu::optimize("fp-contract=off")]] void RunQuads(const ZFilterCoefficients* const* sections,
                                                                            ZFilterSectionState* const* states,
                                                                            float* const* lines, int32_t n)
{
    StepCoefficients4 k[Each ? Quads : 1];
    for (int32_t j = 0; j < (Each ? Quads : 1); ++j)
        k[j].Set(sections + 4 * j, Each);
    LaneQuad q[Quads];
    for (int32_t j = 0; j < Quads; ++j)
    {
        for (int32_t m = 0; m < 4; ++m)
        {
            q[j].line[m] = lines[4 * j + m];
            q[j].state[m] = states[4 * j + m];
        }
        q[j].Load();
    }
    int32_t i = 0;
    if constexpr (Quads == 2)
    {
        // The two quads' steps taken in turn: each quad's recursion waits on its own last step, and a whole Eight of
        // one quad after the other's left the core too little of the other's work to fill that wait with. The lines
        // do not overlap, so the order between the quads changes no value.
        for (; i + 8 <= n; i += 8)
        {
            __m128 in0[8], in1[8], out0[8], out1[8];
            q[0].LoadColumns(i, in0);
            q[1].LoadColumns(i, in1);
#pragma GCC unroll 4
            for (int32_t t = 0; t < 8; t += 2)
            {
                q[0].StepColumns(k[0], in0, out0, t);
                q[1].StepColumns(k[Each ? 1 : 0], in1, out1, t);
            }
            q[0].StoreColumns(i, out0);
            q[1].StoreColumns(i, out1);
        }
    }
    for (; i + 8 <= n; i += 8)
        for (int32_t j = 0; j < Quads; ++j)
            q[j].Eight(k[Each ? j : 0], i);
    for (; i + 2 <= n; i += 2)
        for (int32_t j = 0; j < Quads; ++j)
            q[j].Step(k[Each ? j : 0], i);
    if (i < n)
        for (int32_t j = 0; j < Quads; ++j)
            q[j].Last(k[Each ? j : 0], i);
    for (int32_t j = 0; j < Quads; ++j)
        q[j].Save();
}

// Every sample of four lines through first and then second (one section each for every line): each run of eight
// samples loaded, transposed and stored once for both. The first section's outputs round to float exactly where
// two passes would store them to the line, so the bits are those of RunQuads twice. Two sections' coefficients do
// not fit the registers beside the histories: the steps take some from memory. Two quads at once spill their
// histories too, and the second section stepping each run right behind the first waits on it (both measured
// slower than two passes).
[[gnu::target("avx2,fma"), gnu::optimize("fp-contract=off")]] void RunQuadSeries(
    const ZFilterCoefficients& first, ZFilterSectionState* const* firstStates, const ZFilterCoefficients& second,
    ZFilterSectionState* const* secondStates, float* const* lines, int32_t n)
{
    StepCoefficients4 k;
    StepCoefficients4 kThen;
    const ZFilterCoefficients* const one = &first;
    const ZFilterCoefficients* const two = &second;
    k.Set(&one, false);
    kThen.Set(&two, false);
    LaneQuad q;
    LaneQuad then;
    for (int32_t m = 0; m < 4; ++m)
    {
        q.line[m] = then.line[m] = lines[m];
        q.state[m] = firstStates[m];
        then.state[m] = secondStates[m];
    }
    q.Load();
    then.Load();
    int32_t i = 0;
    if (n >= 8)
    {
        // Pipelined by a run: the second section steps the run before while the first steps this one, so the two
        // recursions are independent in each step, as two quads' are.
        __m128 in[8], mid[8], out[8];
        q.LoadColumns(0, in);
#pragma GCC unroll 4
        for (int32_t t = 0; t < 8; t += 2)
            q.StepColumns(k, in, mid, t);
        for (i = 8; i + 8 <= n; i += 8)
        {
            q.LoadColumns(i, in);
#pragma GCC unroll 4
            for (int32_t t = 0; t < 8; t += 2)
            {
                then.StepColumns(kThen, mid, out, t);
                q.StepColumns(k, in, mid, t);
            }
            q.StoreColumns(i - 8, out);
        }
#pragma GCC unroll 4
        for (int32_t t = 0; t < 8; t += 2)
            then.StepColumns(kThen, mid, out, t);
        q.StoreColumns(i - 8, out);
    }
    for (; i + 2 <= n; i += 2)
    {
        q.Step(k, i);
        then.Step(kThen, i);
    }
    if (i < n)
    {
        q.Last(k, i);
        then.Last(kThen, i);
    }
    q.Save();
    then.Save();
}

// Eight lines to a 512-bit vector, eight samples at a time: each line's eight samples are loaded whole and
// turned into eight vectors of one sample across the lines (and back), so that the steps need no shuffles of
// their own. Same fused steps, same order of operations as the quads.
struct StepCoefficients8
{
    [[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] void Set(const ZFilterCoefficients* const* sections,
                                                                          bool each)
    {
        if (!each)
        {
            // One section for every lane: broadcast as it is split, with no table to fill per call.
            const ZFilterCoefficients& c = **sections;
            b0 = _mm512_set1_pd(c.b0);
            b1 = _mm512_set1_pd(c.b1);
            b2 = _mm512_set1_pd(c.b2);
            a1 = _mm512_set1_pd(c.a1);
            a2 = _mm512_set1_pd(c.a2);
            nextX0 = _mm512_set1_pd(c.a1 * c.b0 + c.b1);
            nextX1 = _mm512_set1_pd(c.a1 * c.b1 + c.b2);
            nextX2 = _mm512_set1_pd(c.a1 * c.b2);
            nextY1 = _mm512_set1_pd(c.a1 * c.a1 + c.a2);
            nextY2 = _mm512_set1_pd(c.a1 * c.a2);
            return;
        }
        StepRows t;
        FillStepRows(t, sections, 8);
        b0 = _mm512_load_pd(t.v[StepRows::kB0]);
        b1 = _mm512_load_pd(t.v[StepRows::kB1]);
        b2 = _mm512_load_pd(t.v[StepRows::kB2]);
        a1 = _mm512_load_pd(t.v[StepRows::kA1]);
        a2 = _mm512_load_pd(t.v[StepRows::kA2]);
        nextX0 = _mm512_load_pd(t.v[StepRows::kNextX0]);
        nextX1 = _mm512_load_pd(t.v[StepRows::kNextX1]);
        nextX2 = _mm512_load_pd(t.v[StepRows::kNextX2]);
        nextY1 = _mm512_load_pd(t.v[StepRows::kNextY1]);
        nextY2 = _mm512_load_pd(t.v[StepRows::kNextY2]);
    }
    __m512d b0, b1, b2, a1, a2, nextX0, nextX1, nextX2, nextY1, nextY2;
};

// Rows r[k] (line k's eight samples) become columns (sample t of the eight lines), in place.
[[gnu::target("avx")]] inline void TransposeEight(__m256* r)
{
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

// Every lane: the zero-masking forms, whose plain forms GCC 12 builds from an uninitialised source and warns.
constexpr __mmask8 kAll8 = 0xFF;

struct LaneOct
{
    float* line[8];
    ZFilterSectionState* state[8];
    __m512d x1, x2, y1, y2;

    [[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] void Load()
    {
        alignas(64) double v[4][8];
        for (int32_t k = 0; k < 8; ++k)
        {
            v[0][k] = state[k]->x1;
            v[1][k] = state[k]->x2;
            v[2][k] = state[k]->y1;
            v[3][k] = state[k]->y2;
        }
        x1 = _mm512_load_pd(v[0]);
        x2 = _mm512_load_pd(v[1]);
        y1 = _mm512_load_pd(v[2]);
        y2 = _mm512_load_pd(v[3]);
    }

    [[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] void Save() const
    {
        alignas(64) double v[4][8];
        _mm512_store_pd(v[0], x1);
        _mm512_store_pd(v[1], x2);
        _mm512_store_pd(v[2], y1);
        _mm512_store_pd(v[3], y2);
        for (int32_t k = 0; k < 8; ++k)
            *state[k] = ZFilterSectionState{v[2][k], v[0][k], v[3][k], v[1][k]};
    }

    // Samples i .. i + 7 of the eight lines: four steps of two samples. Partial: the first 2 x pairs of them only
    // (mask selects those lanes), the rest neither read nor written.
    template <bool Partial>
    [[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] inline void Eight(const StepCoefficients8& k,
                                                                                   int32_t i, int32_t pairs,
                                                                                   __m256i mask)
    {
        __m256 r[8];
        LoadRows<Partial>(r, i, mask);
        Steps<Partial>(k, r, pairs);
        StoreRows<Partial>(r, i, mask);
    }

    // The same through this section and then through next's (the same lines, next's own history), the rows
    // transposed once for both.
    template <bool Partial>
    [[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] inline void EightThen(LaneOct& next,
                                                                                       const StepCoefficients8& k,
                                                                                       const StepCoefficients8& kNext,
                                                                                       int32_t i, int32_t pairs,
                                                                                       __m256i mask)
    {
        __m256 r[8];
        LoadRows<Partial>(r, i, mask);
        Steps<Partial>(k, r, pairs);
        next.Steps<Partial>(kNext, r, pairs);
        StoreRows<Partial>(r, i, mask);
    }

    // Each line's eight samples from i, as columns (sample t of the eight lines in r[t]).
    template <bool Partial>
    [[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] inline void LoadRows(__m256* r, int32_t i,
                                                                                      __m256i mask) const
    {
        // Unrolled here, not left to -O3: at -O2 the rows and steps stay in loops that keep r in memory.
#pragma GCC unroll 8
        for (int32_t m = 0; m < 8; ++m)
            if constexpr (Partial)
                r[m] = _mm256_maskload_ps(line[m] + i, mask);
            else
                r[m] = _mm256_loadu_ps(line[m] + i);
        TransposeEight(r);
    }

    template <bool Partial>
    [[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] inline void StoreRows(__m256* r, int32_t i,
                                                                                       __m256i mask) const
    {
        TransposeEight(r);
#pragma GCC unroll 8
        for (int32_t m = 0; m < 8; ++m)
            if constexpr (Partial)
                _mm256_maskstore_ps(line[m] + i, mask, r[m]);
            else
                _mm256_storeu_ps(line[m] + i, r[m]);
    }

    // The steps over columns r (in place): four, or pairs when Partial.
    template <bool Partial>
    [[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] inline void Steps(const StepCoefficients8& k,
                                                                                   __m256* r, int32_t pairs)
    {
        const __m512d zero = _mm512_setzero_pd();
        const __m512d lo = _mm512_set1_pd(-kLimit);
        const __m512d hi = _mm512_set1_pd(kLimit);
#pragma GCC unroll 4
        for (int32_t t = 0; t < (Partial ? 2 * pairs : 8); t += 2)
        {
            const __m512d x0 = _mm512_maskz_cvtps_pd(kAll8, r[t]);
            const __m512d xn = _mm512_maskz_cvtps_pd(kAll8, r[t + 1]);
            __m512d now = _mm512_mul_pd(k.b0, x0);
            now = _mm512_fmadd_pd(zero, xn, now);
            now = _mm512_fmadd_pd(k.b1, x1, now);
            now = _mm512_fmadd_pd(k.b2, x2, now);
            now = _mm512_fmadd_pd(k.a2, y2, now);
            now = _mm512_fmadd_pd(k.a1, y1, now);
            __m512d next = _mm512_mul_pd(k.nextX0, x0);
            next = _mm512_fmadd_pd(k.b0, xn, next);
            next = _mm512_fmadd_pd(k.nextX1, x1, next);
            next = _mm512_fmadd_pd(k.nextX2, x2, next);
            next = _mm512_fmadd_pd(k.nextY2, y2, next);
            next = _mm512_fmadd_pd(k.nextY1, y1, next);
            now = _mm512_maskz_min_pd(kAll8, _mm512_maskz_max_pd(kAll8, now, lo), hi);
            next = _mm512_maskz_min_pd(kAll8, _mm512_maskz_max_pd(kAll8, next, lo), hi);
            r[t] = _mm512_maskz_cvtpd_ps(kAll8, now);
            r[t + 1] = _mm512_maskz_cvtpd_ps(kAll8, next);
            y2 = now;
            y1 = next;
            x2 = x0;
            x1 = xn;
        }
    }

    // The odd last sample i of the eight lines: the single-line kernel's plain recursion (FusedLastSample),
    // eight lines at once.
    [[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] inline void Last(const StepCoefficients8& k, int32_t i)
    {
        alignas(32) float v[8];
        for (int32_t m = 0; m < 8; ++m)
            v[m] = line[m][i];
        const __m512d x = _mm512_maskz_cvtps_pd(kAll8, _mm256_load_ps(v));
        __m512d y = _mm512_mul_pd(k.b0, x);
        y = _mm512_fmadd_pd(k.b1, x1, y);
        y = _mm512_fmadd_pd(k.b2, x2, y);
        y = _mm512_fmadd_pd(k.a2, y2, y);
        y = _mm512_fmadd_pd(k.a1, y1, y);
        y = _mm512_maskz_min_pd(kAll8, _mm512_maskz_max_pd(kAll8, y, _mm512_set1_pd(-kLimit)), _mm512_set1_pd(kLimit));
        _mm256_store_ps(v, _mm512_maskz_cvtpd_ps(kAll8, y));
        for (int32_t m = 0; m < 8; ++m)
            line[m][i] = v[m];
        y2 = y1;
        x2 = x1;
        y1 = y;
        x1 = x;
    }
};

// Every sample of 8 x Octs lines: whole eights, the whole pairs left in one masked pass, and an odd last sample
// as the single-line kernel ends it.
template <int32_t Octs, bool Each>
[[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] void RunOcts(const ZFilterCoefficients* const* sections,
                                                                          ZFilterSectionState* const* states,
                                                                          float* const* lines, int32_t n)
{
    StepCoefficients8 k[Each ? Octs : 1];
    for (int32_t j = 0; j < (Each ? Octs : 1); ++j)
        k[j].Set(sections + 8 * j, Each);
    LaneOct q[Octs];
    for (int32_t j = 0; j < Octs; ++j)
    {
        for (int32_t m = 0; m < 8; ++m)
        {
            q[j].line[m] = lines[8 * j + m];
            q[j].state[m] = states[8 * j + m];
        }
        q[j].Load();
    }
    const __m256i all = _mm256_set1_epi32(-1);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (int32_t j = 0; j < Octs; ++j)
            q[j].template Eight<false>(k[Each ? j : 0], i, 4, all);
    if (const int32_t pairs = (n - i) / 2; pairs > 0)
    {
        // Lanes below 2 x pairs selected: the sign bit of each 32-bit mask lane.
        static constexpr int32_t kMasks[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
        const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kMasks + 8 - 2 * pairs));
        for (int32_t j = 0; j < Octs; ++j)
            q[j].template Eight<true>(k[Each ? j : 0], i, pairs, mask);
        i += 2 * pairs;
    }
    if (i < n)
        for (int32_t j = 0; j < Octs; ++j)
            q[j].Last(k[Each ? j : 0], i);
    for (int32_t j = 0; j < Octs; ++j)
        q[j].Save();
}

// Every sample of eight lines through first and then second: RunOcts with a shared section twice over, each run
// of eight samples transposed once for both.
[[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] void RunOctsSeries(
    const ZFilterCoefficients& first, ZFilterSectionState* const* firstStates, const ZFilterCoefficients& second,
    ZFilterSectionState* const* secondStates, float* const* lines, int32_t n)
{
    StepCoefficients8 k;
    StepCoefficients8 kThen;
    const ZFilterCoefficients* const one = &first;
    const ZFilterCoefficients* const two = &second;
    k.Set(&one, false);
    kThen.Set(&two, false);
    LaneOct q;
    LaneOct then;
    for (int32_t m = 0; m < 8; ++m)
    {
        q.line[m] = then.line[m] = lines[m];
        q.state[m] = firstStates[m];
        then.state[m] = secondStates[m];
    }
    q.Load();
    then.Load();
    const __m256i all = _mm256_set1_epi32(-1);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8)
        q.EightThen<false>(then, k, kThen, i, 4, all);
    if (const int32_t pairs = (n - i) / 2; pairs > 0)
    {
        static constexpr int32_t kMasks[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
        const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kMasks + 8 - 2 * pairs));
        q.EightThen<true>(then, k, kThen, i, pairs, mask);
        i += 2 * pairs;
    }
    if (i < n)
    {
        q.Last(k, i);
        then.Last(kThen, i);
    }
    q.Save();
    then.Save();
}

// The lines of RunOctsSeries taken in eights, then those of RunQuadSeries in fours; returns how many were done.
int32_t RunSeriesWide(int32_t level, const ZFilterCoefficients& first, ZFilterSectionState* const* firstStates,
                      const ZFilterCoefficients& second, ZFilterSectionState* const* secondStates, float* const* lines,
                      int32_t count, int32_t n)
{
    if (level < ZVectorKernels::kLevelAvx2 || GetCPUFeatureLevel() < ZVectorKernels::kLevelAvx2)
        return 0;
    int32_t k = 0;
    // Eights only: two sections' coefficients and histories for sixteen lines overflow the registers (measured
    // slower than eights).
    if (level >= ZVectorKernels::kLevelAvx512 && GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx512 && n >= 8)
        for (; k + 8 <= count; k += 8)
            RunOctsSeries(first, firstStates + k, second, secondStates + k, lines + k, n);
    for (; k + 4 <= count; k += 4)
        RunQuadSeries(first, firstStates + k, second, secondStates + k, lines + k, n);
    return k;
}

// Lines taken in sixteens, eights and fours; returns how many were done.
template <bool Each>
int32_t RunWide(int32_t level, const ZFilterCoefficients* const* sections, ZFilterSectionState* const* states,
                float* const* lines, int32_t count, int32_t n)
{
    if (level < ZVectorKernels::kLevelAvx2 || GetCPUFeatureLevel() < ZVectorKernels::kLevelAvx2)
        return 0;
    int32_t k = 0;
    const auto at = [&](int32_t line) { return sections + (Each ? line : 0); };
    if (level >= ZVectorKernels::kLevelAvx512 && GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx512 && n >= 8)
    {
        for (; k + 16 <= count; k += 16)
            RunOcts<2, Each>(at(k), states + k, lines + k, n);
        for (; k + 8 <= count; k += 8)
            RunOcts<1, Each>(at(k), states + k, lines + k, n);
    }
    for (; k + 8 <= count; k += 8)
        RunQuads<2, Each>(at(k), states + k, lines + k, n);
    for (; k + 4 <= count; k += 4)
        RunQuads<1, Each>(at(k), states + k, lines + k, n);
    for (; k + 2 <= count; k += 2)
        RunPairsFused<1, Each>(at(k), states + k, lines + k, n);
    return k;
}
#else
int32_t RunSeriesWide(int32_t, const ZFilterCoefficients&, ZFilterSectionState* const*, const ZFilterCoefficients&,
                      ZFilterSectionState* const*, float* const*, int32_t, int32_t)
{
    return 0;
}

template <bool Each>
int32_t RunWide(int32_t, const ZFilterCoefficients* const*, ZFilterSectionState* const*, float* const*, int32_t,
                int32_t)
{
    return 0;
}
#endif

template <bool Each>
void RunLines(int32_t level, const ZFilterCoefficients* const* sections, ZFilterSectionState* const* states,
              float* const* lines, int32_t count, int32_t n)
{
    if (n <= 0 || count <= 0)
        return;
    const auto at = [&](int32_t line) { return sections + (Each ? line : 0); };
    int32_t k = RunWide<Each>(level, sections, states, lines, count, n);
#if defined(__SSE2__)
    // Four lines (two lane pairs) per pass keep two independent recursions in flight.
    for (; k + 4 <= count; k += 4)
        RunPairs<2, Each>(at(k), states + k, lines + k, n);
    for (; k + 2 <= count; k += 2)
        RunPairs<1, Each>(at(k), states + k, lines + k, n);
#endif
    // The single-line kernel of the same build, whose values the lanes give.
    const ZVectorKernels::BiquadFn single = ZVectorKernels::Biquad.KernelFor(std::min(level, GetCPUFeatureLevel()));
    for (; k < count; ++k)
        single(*at(k), states[k], lines[k], lines[k], n);
}
}  // namespace

namespace ZVectorKernels
{
void BiquadLines(const ZFilterCoefficients& section, ZFilterSectionState* const* states, float* const* lines,
                 int32_t count, int32_t n)
{
    BiquadLinesAtLevel(GetCPUFeatureLevel(), section, states, lines, count, n);
}

void BiquadLinesAtLevel(int32_t level, const ZFilterCoefficients& section, ZFilterSectionState* const* states,
                        float* const* lines, int32_t count, int32_t n)
{
    const ZFilterCoefficients* const shared = &section;
    RunLines<false>(level, &shared, states, lines, count, n);
}

void BiquadLinesEach(const ZFilterCoefficients* const* sections, ZFilterSectionState* const* states,
                     float* const* lines, int32_t count, int32_t n)
{
    BiquadLinesEachAtLevel(GetCPUFeatureLevel(), sections, states, lines, count, n);
}

void BiquadLinesEachAtLevel(int32_t level, const ZFilterCoefficients* const* sections,
                            ZFilterSectionState* const* states, float* const* lines, int32_t count, int32_t n)
{
    RunLines<true>(level, sections, states, lines, count, n);
}

void BiquadLinesSeries(const ZFilterCoefficients& first, ZFilterSectionState* const* firstStates,
                       const ZFilterCoefficients& second, ZFilterSectionState* const* secondStates, float* const* lines,
                       int32_t count, int32_t n)
{
    BiquadLinesSeriesAtLevel(GetCPUFeatureLevel(), first, firstStates, second, secondStates, lines, count, n);
}

void BiquadLinesSeriesAtLevel(int32_t level, const ZFilterCoefficients& first, ZFilterSectionState* const* firstStates,
                              const ZFilterCoefficients& second, ZFilterSectionState* const* secondStates,
                              float* const* lines, int32_t count, int32_t n)
{
    if (n <= 0 || count <= 0)
        return;
    const int32_t k = RunSeriesWide(level, first, firstStates, second, secondStates, lines, count, n);
    const ZFilterCoefficients* const one = &first;
    const ZFilterCoefficients* const two = &second;
    RunLines<false>(level, &one, firstStates + k, lines + k, count - k, n);
    RunLines<false>(level, &two, secondStates + k, lines + k, count - k, n);
}
}  // namespace ZVectorKernels
