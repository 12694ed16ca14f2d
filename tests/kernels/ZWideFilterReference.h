#pragma once
// The scalar recursive-filter references both wide builds' tests share: a section's and a fused pair's per-sample
// steps, the soft-clipping section, and cascades of sections (with the rig that designs and prepares them). The
// states a kernel leaves are written to the head of double array 3, so that the comparison covers them.

#include "library/kernels/ZFilterKernels.h"

#include "tests/kernels/ZKernelTestSupport.h"
#include "tests/kernels/ZWideKernelRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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
}
