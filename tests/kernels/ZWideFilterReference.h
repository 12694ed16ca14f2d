#pragma once
// The scalar recursive-filter references both wide builds' tests share: a section's and a fused pair's per-sample
// steps, the one-pole recursion, a pair's look-ahead rows, the soft-clipping section and cascades of sections (with
// the rig that designs and prepares them); and the filter rows both builds state alike, each taking the build's
// kernels. The states a kernel leaves are written to the head of double array 3, so that the comparison covers them.

#include "library/kernels/ZFilterKernels.h"

#include "tests/kernels/ZKernelTestSupport.h"
#include "tests/kernels/ZWideKernelRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace widekerneltest
{
inline double FilterLimit(double y) { return VMax(VMin(y, 100000.0), -100000.0); }

inline void SaveFilterState(Io& io, int32_t k, const ZFilterSectionState& s)
{
    double* at = io.d[3].data() + 4 * k;
    at[0] = s.y1, at[1] = s.x1, at[2] = s.y2, at[3] = s.x2;
}

// The per-sample step of a section: b0*x, then + b1*x1, + b2*x2, + a1*y1, + a2*y2, each fused; limited.
inline double SectionSampleRef(const ZFilterCoefficients& c, ZFilterSectionState& s, double x)
{
    double y = c.b0 * x;
    y = Fma(c.b1, s.x1, y);
    y = Fma(c.b2, s.x2, y);
    y = Fma(c.a1, s.y1, y);
    y = FilterLimit(Fma(c.a2, s.y2, y));
    s = {y, x, s.y1, s.x1};
    return y;
}

// The fused pair's per-sample step: b0*x, + b1..b4 times x1..x4, + a1..a4 times y1..y4, each fused; limited.
inline double FusedSampleRef(const ZSharedKernelState& p, double* h, double x)
{
    const double w[8] = {p.b1, p.b2, p.b3, p.b4, p.a1, p.a2, p.a3, p.a4};
    double y = p.b0 * x;
    for (int k = 0; k < 8; ++k)
        y = Fma(w[k], h[k], y);
    y = FilterLimit(y);
    const double old[8] = {h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7]};
    h[0] = x, h[1] = old[0], h[2] = old[1], h[3] = old[2];
    h[4] = y, h[5] = old[4], h[6] = old[5], h[7] = old[6];
    return y;
}

// The one-pole recursion: steps of `widest` samples (8 or 4) while they fit, then one of four after steps of eight,
// each from the rows f^(k-j)*g (zero below the diagonal) and f^(k+1), the powers by repeated products, summed in
// the order x0..x(lanes-1), y; then a pair and a single step. Returns the last output.
inline double OnePoleRef(const float* src, float* dst, int32_t n, double g, double f, double y, int32_t widest)
{
    if (n <= 0)
        return y;
    double power[9] = {1.0};
    for (int k = 1; k < 9; ++k)
        power[k] = power[k - 1] * f;
    int32_t i = 0;
    const auto group = [&](int lanes)
    {
        double v[8];
        for (int k = 0; k < lanes; ++k)
        {
            v[k] = (power[k] * g) * double(src[i]);
            for (int j = 1; j < lanes; ++j)
                v[k] = Fma(k >= j ? power[k - j] * g : 0.0, double(src[i + j]), v[k]);
            v[k] = Fma(power[k + 1], y, v[k]);
        }
        for (int k = 0; k < lanes; ++k)
            dst[i + k] = float(v[k]);
        y = v[lanes - 1];
        i += lanes;
    };
    for (const int32_t lanes : {8, 4})
        if (lanes <= widest)
            while (n - i >= lanes)
                group(lanes);
    if (n - i >= 2)
    {
        const double x0 = src[i], x1 = src[i + 1];
        const double v0 = Fma(f, y, g * x0);
        const double v1 = Fma(power[2], y, Fma(g, x1, (power[1] * g) * x0));
        dst[i] = float(v0);
        dst[i + 1] = float(v1);
        y = v1;
        i += 2;
    }
    if (i < n)
    {
        y = Fma(f, y, g * double(src[i]));
        dst[i] = float(y);
    }
    return y;
}

// A pair's rows for a step of `lanes` outputs: row p - 1 (x[n-p]), row 4 + j (x[n+j]), row 4 + lanes + p - 1
// (y[n-p]); lane i the recursion's output i when the row's quantity is 1 and all others 0, each term fused onto
// the sum from zero in the order of the row's formula.
inline std::vector<double> PairRows(const ZSharedKernelState& p, int lanes)
{
    std::vector<double> bs(size_t(2 * lanes + 4), 0.0), as(size_t(2 * lanes + 4), 0.0);
    const double b5[5] = {p.b0, p.b1, p.b2, p.b3, p.b4}, a5[5] = {0.0, p.a1, p.a2, p.a3, p.a4};
    std::copy_n(b5, 5, bs.begin());
    std::copy_n(a5, 5, as.begin());
    std::vector<double> g(static_cast<size_t>(lanes));
    for (int k = 0; k < lanes; ++k)
    {
        g[k] = k == 0 ? 1.0 : 0.0;
        for (int j = 1; j <= k; ++j)
            g[k] = Fma(as[j], g[k - j], g[k]);
    }
    const auto shifted = [&](int s, int i) { return i >= s ? g[i - s] : 0.0; };
    std::vector<double> t(size_t((8 + lanes) * lanes));
    for (int i = 0; i < lanes; ++i)
    {
        for (int q = 1; q <= 4; ++q)
        {
            double fromInput = 0.0, fromOutput = 0.0;
            for (int m = 0; m < lanes; ++m)
            {
                fromInput = Fma(shifted(m, i), bs[m + q], fromInput);
                fromOutput = Fma(shifted(m, i), as[m + q], fromOutput);
            }
            t[(q - 1) * lanes + i] = fromInput;
            t[(4 + lanes + q - 1) * lanes + i] = fromOutput;
        }
        for (int j = 0; j < lanes; ++j)
        {
            double fromBlock = 0.0;
            for (int d = 0; j + d < lanes; ++d)
                fromBlock = Fma(bs[d], shifted(j + d, i), fromBlock);
            t[(4 + j) * lanes + i] = fromBlock;
        }
    }
    return t;
}

// Soft-clipping section: b0*x fused onto (a1*y1 + a2*y2) + (b1*x1 + b2*x2), limited; the fed-back value
// y + m*(S(|y|) - y) with the saturation polynomial by fused steps (a line from 2.65 on).
inline void SoftClipRef(const ZFilterCoefficients& c, ZFilterSectionState& s, const float* src, float* dst, int32_t n,
                        double amount)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const double x = src[i];
        const double sum = Fma(c.a1, s.y1, c.a2 * s.y2) + Fma(c.b1, s.x1, c.b2 * s.x2);
        const double y = FilterLimit(Fma(c.b0, x, sum));
        dst[i] = float(y);
        const double t = std::fabs(y);
        double sat;
        if (t < 2.65)
        {
            double p = 0.006991251452063807;
            for (const double k : {-0.07531478194505326, 0.3059115174837643, -0.5168815521901706, 0.04239076087833382,
                                   0.9987566805102688})
                p = Fma(p, t, k);
            sat = p * t;
        }
        else
            sat = Fma(0.016643047382363805, t, 0.9461024711289657);
        if (y < 0)
            sat = -sat;
        s.y2 = s.y1, s.x2 = s.x1, s.x1 = x;
        s.y1 = Fma(amount, sat - y, y);
    }
}

// Sections of a cascade, designed and prepared (pair records created, states set after that), in an array and
// through pointers.
struct CascadeRig
{
    std::vector<ZFilterCoefficients> c;
    std::vector<ZFilterSectionState> s;
    std::vector<ZFilterCoefficients*> cp;
    std::vector<ZFilterSectionState*> sp;
    CascadeRig(int32_t count, bool pairing) : c(size_t(count)), s(size_t(count))
    {
        for (int32_t k = 0; k < count; ++k)
            DesignFilterSection(c[k], k);
        if (count > 0)
            c[0].pairing = pairing ? 1 : 0;
        ZVectorKernels::PrepareCascade(c.data(), s.data(), count);
        for (int32_t k = 0; k < count; ++k)
        {
            s[k] = StartFilterState(k);
            cp.push_back(&c[k]);
            sp.push_back(&s[k]);
        }
    }
    void Save(Io& io) const
    {
        for (size_t k = 0; k < s.size(); ++k)
            SaveFilterState(io, int32_t(k), s[k]);
    }
};

// How a build's cascade goes: the stages of one pass (half as many where pairs are fused) and the kernel that
// forms the pair records as the build's cascade sees them.
struct CascadeForm
{
    int32_t passStages;
    ZVectorKernels::MultiplySectionsFn multiply;
};

// The cascade: every sample through every stage (a section, or a fused pair where the cascade fuses them) by one
// step: (b4*x4 + b3*x3 +) b2*x2 + b1*x1 + b0*x (+ c4*y4 + c3*y3) + c2*y2 + c1*y1, fused in that order, then
// limited. The stages go in passes; in a pass with a fused pair the sections take the third and fourth terms too
// (with zeros).
template <typename T>
void CascadeRef(const CascadeForm& form, CascadeRig& rig, int32_t count, const T* src, T* dst, int32_t n)
{
    if (n <= 0)
        return;
    if (count <= 0)
    {
        std::copy_n(src, n, dst);
        return;
    }
    const bool pairs = rig.c[0].pairing != 0;
    const size_t passStages = size_t(pairs ? form.passStages / 2 : form.passStages);
    struct Stage
    {
        double b[5] = {}, c[5] = {}, x[5] = {}, y[5] = {};  // index 1..4: history and terms
        int32_t first = 0;
        bool fused = false;
    };
    std::vector<double> v(src, src + n);
    for (int32_t k = 0; k < count;)
    {
        std::vector<Stage> pass;
        for (; k < count && pass.size() < passStages;)
        {
            Stage st;
            st.first = k;
            const ZFilterSectionState& a = rig.s[k];
            st.x[1] = a.x1, st.x[2] = a.x2, st.y[1] = a.y1, st.y[2] = a.y2;
            if (pairs && k + 1 < count)
            {
                ZSharedKernelState pair;
                form.multiply(&pair, &rig.c[k], &rig.c[k + 1]);
                const ZFilterSectionState& b = rig.s[k + 1];
                st.x[3] = b.x1, st.x[4] = b.x2, st.y[3] = b.y1, st.y[4] = b.y2;
                const double bs[5] = {pair.b0, pair.b1, pair.b2, pair.b3, pair.b4};
                const double cs[5] = {0.0, pair.a1, pair.a2, pair.a3, pair.a4};
                std::copy_n(bs, 5, st.b);
                std::copy_n(cs, 5, st.c);
                st.fused = true;
                k += 2;
            }
            else
            {
                const ZFilterCoefficients& c = rig.c[k];
                st.b[0] = c.b0, st.b[1] = c.b1, st.b[2] = c.b2, st.c[1] = c.a1, st.c[2] = c.a2;
                k += 1;
            }
            pass.push_back(st);
        }
        const bool fourth = std::any_of(pass.begin(), pass.end(), [](const Stage& st) { return st.fused; });
        for (int32_t i = 0; i < n; ++i)
            for (Stage& st : pass)
            {
                double sum;
                if (fourth)
                {
                    sum = st.b[4] * st.x[4];
                    sum = Fma(st.b[3], st.x[3], sum);
                    sum = Fma(st.b[2], st.x[2], sum);
                }
                else
                    sum = st.b[2] * st.x[2];
                sum = Fma(st.b[1], st.x[1], sum);
                sum = Fma(st.b[0], v[i], sum);
                if (fourth)
                {
                    sum = Fma(st.c[4], st.y[4], sum);
                    sum = Fma(st.c[3], st.y[3], sum);
                }
                sum = Fma(st.c[2], st.y[2], sum);
                const double y = FilterLimit(Fma(st.c[1], st.y[1], sum));
                for (int j = 4; j > 1; --j)
                    st.x[j] = st.x[j - 1], st.y[j] = st.y[j - 1];
                if (!st.fused)
                    st.x[3] = st.x[4] = st.y[3] = st.y[4] = 0.0;
                st.x[1] = v[i], st.y[1] = y;
                v[i] = y;
            }
        for (const Stage& st : pass)
        {
            ZFilterSectionState& a = rig.s[st.first];
            a.x1 = st.x[1], a.x2 = st.x[2], a.y1 = st.y[1], a.y2 = st.y[2];
            if (st.fused)
            {
                ZFilterSectionState& b = rig.s[st.first + 1];
                b.x1 = st.x[3], b.x2 = st.x[4], b.y1 = st.y[3], b.y2 = st.y[4];
            }
        }
    }
    for (int32_t i = 0; i < n; ++i)
        dst[i] = T(v[i]);
}

// One-pole rows of slot 160, from 0.25, for builds whose widest step is `widest` samples.
inline void AddOnePoleRows(std::vector<Row>& rows, int32_t widest, KernelOfLevel<ZVectorKernels::OnePoleFn> kernel)
{
    for (const auto& [gain, feedback] : {std::pair{0.3, 0.9}, std::pair{1.7, -0.5}, std::pair{0.001, 0.999}})
        rows.push_back({"OnePole", 160,
                        [=](int32_t level, Io& io, int32_t n)
                        { io.result[0] = kernel(level)(io.F(0), io.F(1), n, gain, feedback, 0.25); },
                        [=](Io& io, int32_t n)
                        { io.result[0] = OnePoleRef(io.F(1), io.F(0), n, gain, feedback, 0.25, widest); },
                        -2, 2, 1e-6, 1});
}

// Soft-clipping rows of slot 159 over two designs, the fed-back state driven hard.
inline void AddSoftClipRows(std::vector<Row>& rows, KernelOfLevel<ZVectorKernels::BiquadSoftClipFn> kernel)
{
    for (const double amount : {0.0, 0.5, 1.0})
        for (const int32_t design : {1, 3})
        {
            const auto start = [design]
            {
                ZFilterSectionState s = StartFilterState(design);
                s.y1 *= 4.0;
                return s;
            };
            rows.push_back({"BiquadSoftClip", 159,
                            [=](int32_t level, Io& io, int32_t n)
                            {
                                ZFilterCoefficients c;
                                DesignFilterSection(c, design);
                                ZFilterSectionState s = start();
                                kernel(level)(&c, &s, io.F(1), io.F(0), n, amount);
                                SaveFilterState(io, 0, s);
                            },
                            [=](Io& io, int32_t n)
                            {
                                ZFilterCoefficients c;
                                DesignFilterSection(c, design);
                                ZFilterSectionState s = start();
                                SoftClipRef(c, s, io.F(1), io.F(0), n, amount);
                                SaveFilterState(io, 0, s);
                            },
                            -3, 3, 1e-5, 1});
        }
}

// The pair records of designs first and first + 1 as the SSE2 product forms them.
inline void SsePair(int32_t first, ZSharedKernelState& pair)
{
    ZFilterCoefficients a, b;
    DesignFilterSection(a, first);
    DesignFilterSection(b, first + 1);
    ZKernelsSSE2::MultiplySections(&pair, &a, &b);
}

// A build's scalar form of the double section kernels (slots 156 and 157), and of the fused pair in place.
using SectionRefFn = void (*)(int32_t slot, const ZFilterCoefficients& c, ZFilterSectionState& s, const double* src,
                              double* dst, int32_t n);
using FusedRefFn = void (*)(ZSharedKernelState& pair, double* h, double* data, int32_t n);

// Double section rows of slots 156 and 157 over three designs.
inline void AddDoubleSectionRows(std::vector<Row>& rows, KernelOfLevel<ZVectorKernels::BiquadPairDoubleFn> pair,
                                 KernelOfLevel<ZVectorKernels::BiquadPairDoubleFn> alias, SectionRefFn reference)
{
    for (int32_t design = 0; design < 5; design += 2)
        for (const int32_t slot : {156, 157})
        {
            const auto kernel = slot == 156 ? pair : alias;
            Row r{slot == 156 ? "BiquadPairDouble" : "BiquadPairDoubleAlias",
                  slot,
                  [=](int32_t level, Io& io, int32_t n)
                  {
                      ZFilterCoefficients c;
                      DesignFilterSection(c, design);
                      ZFilterSectionState s = StartFilterState(design);
                      kernel(level)(&c, &s, io.D(1), io.D(0), n);
                      SaveFilterState(io, 0, s);
                  },
                  [=](Io& io, int32_t n)
                  {
                      ZFilterCoefficients c;
                      DesignFilterSection(c, design);
                      ZFilterSectionState s = StartFilterState(design);
                      reference(slot, c, s, io.D(1), io.D(0), n);
                      SaveFilterState(io, 0, s);
                  },
                  -2,
                  2,
                  1e-9,
                  1};
            r.doubles = true;
            rows.push_back(std::move(r));
        }
}

// Fused pairs in place (slot 161), of designs first and first + 1 from a history of their own; the history the
// kernel leaves goes to double array 3.
inline void AddFusedPairRows(std::vector<Row>& rows, KernelOfLevel<ZVectorKernels::BiquadInPlaceDoubleFn> kernel,
                             FusedRefFn reference)
{
    for (const int32_t first : {0, 1, 3})
    {
        const auto run = [first](Io& io, const auto& pass)
        {
            ZSharedKernelState pair;
            SsePair(first, pair);
            double h[8];
            for (int k = 0; k < 8; ++k)
                h[k] = 0.1 * (k + 1) - 0.05 * first;
            pass(pair, h);
            std::copy_n(h, 8, io.d[3].data());
        };
        Row r{"BiquadInPlaceDouble", 161,
              [=](int32_t level, Io& io, int32_t n)
              { run(io, [&](ZSharedKernelState& pair, double* h) { kernel(level)(&pair, h, io.D(0), n); }); },
              [=](Io& io, int32_t n)
              { run(io, [&](ZSharedKernelState& pair, double* h) { reference(pair, h, io.D(0), n); }); },
              // As the paired cascades: the fourth-order form of a pair with poles near z = 1.
              -2, 2, 1e-6};
        r.doubles = true;
        rows.push_back(std::move(r));
    }
}

// Set-up kernels, whatever the count; results go to the first double array. The pair product (slot 162) of
// designs first and first + 1.
inline Row PairProductRow(int32_t first, KernelOfLevel<ZVectorKernels::MultiplySectionsFn> kernel)
{
    const auto fields = [](const ZSharedKernelState& p, double* out)
    {
        const double v[10] = {p.b0, p.b1, p.b2, p.b3, p.b4, p.a1, p.a2, p.a3, p.a4, double(p.changed)};
        std::copy_n(v, 10, out);
    };
    Row product{"MultiplySections",
                162,
                [=](int32_t level, Io& io, int32_t)
                {
                    ZFilterCoefficients a, b;
                    DesignFilterSection(a, first);
                    DesignFilterSection(b, first + 1);
                    ZSharedKernelState pair;
                    kernel(level)(&pair, &a, &b);
                    fields(pair, io.D(0));
                },
                [=](Io& io, int32_t)
                {
                    ZFilterCoefficients a, b;
                    DesignFilterSection(a, first);
                    DesignFilterSection(b, first + 1);
                    ZSharedKernelState p;
                    p.b0 = a.b0 * b.b0;
                    p.b1 = Fma(a.b0, b.b1, b.b0 * a.b1);
                    p.b2 = Fma(a.b0, b.b2, Fma(a.b1, b.b1, b.b0 * a.b2));
                    p.b3 = Fma(a.b1, b.b2, b.b1 * a.b2);
                    p.b4 = a.b2 * b.b2;
                    p.a1 = a.a1 + b.a1;
                    p.a2 = Fma(-a.a1, b.a1, a.a2 + b.a2);
                    p.a3 = -Fma(a.a1, b.a2, b.a1 * a.a2);
                    p.a4 = -(a.a2 * b.a2);
                    p.changed = 1;
                    fields(p, io.D(0));
                },
                -2,
                2,
                1e-12,
                -1,
                false,
                false};
    product.doubles = true;
    return product;
}

// A pair's look-ahead rows for steps of four (slot 164), the pair of designs first and first + 1.
// A section's look-ahead table (slot 163) of a design: the rows of y[n-2] (a2 h) and y[n-1] (h shifted down one),
// then h shifted up by 0 to 3 lanes for u[n] to u[n+3], h the all-pole response with every product rounded.
inline Row SectionLookAheadRow(int32_t design, KernelOfLevel<ZVectorKernels::ResetSectionStateFn> kernel)
{
    Row row{"ResetSectionState",
            163,
            [=](int32_t level, Io& io, int32_t)
            {
                ZFilterCoefficients c;
                DesignFilterSection(c, design);
                kernel(level)(&c);
                std::copy_n(c.lookAheadStorage, 24, io.D(0));
                io.result[0] = c.lookAhead == c.lookAheadStorage ? 1.0 : 0.0;
                io.result[1] = c.changed;
            },
            [=](Io& io, int32_t)
            {
                ZFilterCoefficients c;
                DesignFilterSection(c, design);
                double h[5] = {1.0, c.a1};
                for (int k = 2; k < 5; ++k)
                {
                    const double p1 = c.a1 * h[k - 1], p2 = c.a2 * h[k - 2];
                    h[k] = p1 + p2;
                }
                double* t = io.D(0);
                for (int k = 0; k < 4; ++k)
                {
                    t[k] = c.a2 * h[k];
                    t[4 + k] = h[k + 1];
                    for (int j = 0; j < 4; ++j)
                        t[8 + 4 * j + k] = k >= j ? h[k - j] : 0.0;
                }
                io.result[0] = 1.0;
                io.result[1] = 0.0;
            },
            -2,
            2,
            1e-12,
            -1,
            false,
            false};
    row.doubles = true;
    return row;
}

inline Row PairLookAheadRow(int32_t first, KernelOfLevel<ZVectorKernels::DesignSectionCoefficientsFn> kernel)
{
    Row fused{"DesignSectionCoefficients",
              164,
              [=](int32_t level, Io& io, int32_t)
              {
                  ZSharedKernelState pair;
                  SsePair(first, pair);
                  pair.changed = 1;
                  kernel(level)(&pair);
                  std::copy_n(pair.lookAheadStorage, 48, io.D(0));
                  io.result[0] = pair.lookAhead == pair.lookAheadStorage ? 1.0 : 0.0;
                  io.result[1] = pair.changed;
              },
              [=](Io& io, int32_t)
              {
                  ZSharedKernelState pair;
                  SsePair(first, pair);
                  const std::vector<double> t = PairRows(pair, 4);
                  std::copy(t.begin(), t.end(), io.D(0));
                  io.result[0] = 1.0;
                  io.result[1] = 0.0;
              },
              -2,
              2,
              1e-12,
              -1,
              false,
              false};
    fused.doubles = true;
    return fused;
}

// A build's four cascade forms (slots 165 to 168) at a level, over a rig's sections: the float and double forms
// over the sections in an array and through pointers.
using CascadeSlotFn = void (*)(int32_t slot, int32_t level, CascadeRig& rig, int32_t count, const float* inF,
                               float* outF, const double* inD, double* outD, int32_t n);

// The four cascade forms over sections in series: each count, fused pairs allowed or not.
inline void AddCascadeRows(std::vector<Row>& rows, std::initializer_list<std::pair<int32_t, bool>> stages,
                           CascadeSlotFn run, const CascadeForm& form)
{
    for (const auto& [count, pairing] : stages)
        for (const int32_t slot : {165, 166, 167, 168})
        {
            const bool isDouble = slot >= 167;
            const char* base = slot == 165   ? "BiquadCascade"
                               : slot == 166 ? "BiquadCascadeMulti"
                               : slot == 167 ? "BiquadCascadeDouble"
                                             : "BiquadCascadeMultiDouble";
            Row r{KeepName(std::string(base) + "/" + std::to_string(count) + (pairing ? " paired" : "")), slot,
                  [=](int32_t level, Io& io, int32_t n)
                  {
                      CascadeRig rig(count, pairing);
                      run(slot, level, rig, count, io.F(1), io.F(0), io.D(1), io.D(0), n);
                      rig.Save(io);
                  },
                  [=](Io& io, int32_t n)
                  {
                      CascadeRig rig(count, pairing);
                      if (isDouble)
                          CascadeRef(form, rig, count, io.D(1), io.D(0), n);
                      else
                          CascadeRef(form, rig, count, io.F(1), io.F(0), n);
                      rig.Save(io);
                  },
                  -2, 2,
                  // The SSE2 build runs its fused pairs sample by sample: the fourth-order form of a pair with poles
                  // near z = 1 (the high-pass), started from states that are not its own, magnifies the different
                  // rounding of the block steps to about 1e-7.
                  isDouble ? (pairing && count >= 2 ? 1e-6 : 1e-9) : 2e-5, 1};
            r.doubles = isDouble;
            rows.push_back(std::move(r));
        }
}

// A cascade's samples do not depend on where its calls start and end: one call over n samples of x, one sample
// per call and uneven splits give the same bits, in place as well, with runaway input (from sample 500 on)
// reaching the limit, and the states end the same. With `same` set, that level gives the first call's bits too.
inline void CheckCascadeSplits(int32_t n, const std::vector<std::vector<int32_t>>& splits,
                               std::initializer_list<std::pair<int32_t, bool>> stages, CascadeSlotFn run, int32_t level,
                               std::optional<int32_t> same)
{
    std::vector<double> x = RandomValues<double>(size_t(n), 41, -1.0, 1.0);
    for (int32_t i = 500; i < 520; ++i)
        x[size_t(i)] = 1e12;
    for (const int32_t slot : {165, 166, 167, 168})
        for (const auto& [count, pairing] : stages)
        {
            std::vector<double> wantD;
            std::vector<float> wantF;
            std::vector<ZFilterSectionState> wantStates;
            for (size_t pattern = 0; pattern < splits.size(); ++pattern)
                for (const bool inPlace : {false, true})
                {
                    CascadeRig rig(count, pairing);
                    std::vector<double> inD = x, outD(size_t(n), 0.0);
                    std::vector<float> inF(x.begin(), x.end()), outF(size_t(n), 0.0f);
                    for (int32_t pos = 0, b = 0; pos < n; ++b)
                    {
                        const std::vector<int32_t>& sizes = splits[pattern];
                        const int32_t len = std::min(sizes[size_t(b) % sizes.size()], n - pos);
                        run(slot, level, rig, count, inF.data() + pos, (inPlace ? inF.data() : outF.data()) + pos,
                            inD.data() + pos, (inPlace ? inD.data() : outD.data()) + pos, len);
                        pos += len;
                    }
                    const std::vector<double>& gotD = inPlace ? inD : outD;
                    const std::vector<float>& gotF = inPlace ? inF : outF;
                    const std::string where = "slot " + std::to_string(slot) + " sections " + std::to_string(count) +
                                              (pairing ? " paired" : "") + " split " + std::to_string(pattern) +
                                              (inPlace ? " in place" : "");
                    if (wantStates.empty())
                    {
                        wantD = gotD, wantF = gotF, wantStates = rig.s;
                        const double peak = slot >= 167 ? *std::max_element(gotD.begin(), gotD.end())
                                                        : double(*std::max_element(gotF.begin(), gotF.end()));
                        if (count == 1)
                        {
                            EXPECT_EQ(peak, 100000.0) << where << ": the runaway input reaches the limit";
                        }
                        if (same)
                        {
                            CascadeRig other(count, pairing);
                            std::vector<double> otherD(static_cast<size_t>(n));
                            std::vector<float> otherF(static_cast<size_t>(n));
                            run(slot, *same, other, count, inF.data(), otherF.data(), inD.data(), otherD.data(), n);
                            for (int32_t i = 0; i < n; ++i)
                                ASSERT_TRUE(slot >= 167 ? SameBits(otherD[size_t(i)], wantD[size_t(i)])
                                                        : SameBits(otherF[size_t(i)], wantF[size_t(i)]))
                                    << where << " against level " << *same << ", sample " << i;
                        }
                        continue;
                    }
                    for (int32_t i = 0; i < n; ++i)
                        ASSERT_TRUE(slot >= 167 ? SameBits(gotD[size_t(i)], wantD[size_t(i)])
                                                : SameBits(gotF[size_t(i)], wantF[size_t(i)]))
                            << where << " sample " << i;
                    for (int32_t k = 0; k < count; ++k)
                        ASSERT_EQ(std::memcmp(&rig.s[size_t(k)], &wantStates[size_t(k)], sizeof(ZFilterSectionState)),
                                  0)
                            << where << " state " << k;
                }
        }
}
}
