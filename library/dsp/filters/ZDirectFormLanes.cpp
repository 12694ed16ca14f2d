#include "library/dsp/filters/ZDirectFormLanes.h"

#include <algorithm>

#include <emmintrin.h>

namespace
{
constexpr double kDirectFormLimit = 100000.0;

struct DirectFormPair
{
    __m128d b0, b1, b2, a1, a2;
    __m128d x1, x2, y1, y2;

    DirectFormPair(const ZFilterCoefficients& f, const ZFilterSectionState& a, const ZFilterSectionState& b)
        : b0(_mm_set1_pd(f.b0)), b1(_mm_set1_pd(f.b1)), b2(_mm_set1_pd(f.b2)), a1(_mm_set1_pd(f.a1)),
          a2(_mm_set1_pd(f.a2)), x1(_mm_set_pd(b.x1, a.x1)), x2(_mm_set_pd(b.x2, a.x2)), y1(_mm_set_pd(b.y1, a.y1)),
          y2(_mm_set_pd(b.y2, a.y2))
    {
    }

    // min(hi, max(lo, y)) keeps std::clamp's answers: lo below, hi above, y itself when it is a NaN.
    __m128d Step(__m128d in)
    {
        __m128d y = _mm_add_pd(_mm_mul_pd(b0, in), _mm_mul_pd(a1, y1));
        y = _mm_add_pd(y, _mm_mul_pd(b1, x1));
        y = _mm_add_pd(y, _mm_mul_pd(a2, y2));
        y = _mm_add_pd(y, _mm_mul_pd(b2, x2));
        y = _mm_min_pd(_mm_set1_pd(kDirectFormLimit), _mm_max_pd(_mm_set1_pd(-kDirectFormLimit), y));
        y2 = y1;
        x2 = x1;
        y1 = y;
        x1 = in;
        return y;
    }

    void Save(ZFilterSectionState& a, ZFilterSectionState& b) const
    {
        a = ZFilterSectionState{_mm_cvtsd_f64(y1), _mm_cvtsd_f64(x1), _mm_cvtsd_f64(y2), _mm_cvtsd_f64(x2)};
        b = ZFilterSectionState{_mm_cvtsd_f64(_mm_unpackhi_pd(y1, y1)), _mm_cvtsd_f64(_mm_unpackhi_pd(x1, x1)),
                                _mm_cvtsd_f64(_mm_unpackhi_pd(y2, y2)), _mm_cvtsd_f64(_mm_unpackhi_pd(x2, x2))};
    }
};

inline __m128d LoadPair(const float* a, const float* b, int32_t i)
{
    return _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(a + i), _mm_load_ss(b + i)));
}

inline void StorePair(__m128 y, float* a, float* b, int32_t i)
{
    _mm_store_ss(a + i, y);
    _mm_store_ss(b + i, _mm_shuffle_ps(y, y, 1));
}
}  // namespace

namespace ZDirectFormLanes
{
void Run(const ZFilterCoefficients& f, ZFilterSectionState& state, float* x, int32_t n)
{
    ZFilterSectionState s = state;
    for (int32_t i = 0; i < n; ++i)
    {
        const double in = double(x[i]);
        const double y = std::clamp(f.b0 * in + f.a1 * s.y1 + f.b1 * s.x1 + f.a2 * s.y2 + f.b2 * s.x2,
                                    -kDirectFormLimit, kDirectFormLimit);
        s.y2 = s.y1;
        s.x2 = s.x1;
        s.y1 = y;
        s.x1 = in;
        x[i] = float(y);
    }
    state = s;
}

void RunPair(const ZFilterCoefficients& section, ZFilterSectionState& stateA, ZFilterSectionState& stateB, float* a,
             float* b, int32_t n)
{
    DirectFormPair lanes(section, stateA, stateB);
    for (int32_t i = 0; i < n; ++i)
        StorePair(_mm_cvtpd_ps(lanes.Step(LoadPair(a, b, i))), a, b, i);
    lanes.Save(stateA, stateB);
}

void RunChannels(const ZFilterCoefficients& section, ZFilterSectionState* states, float* const* x, int32_t channels,
                 int32_t at, int32_t n)
{
    int32_t c = 0;
    for (; c + 1 < channels; c += 2)
        RunPair(section, states[c], states[c + 1], x[c] + at, x[c + 1] + at, n);
    if (c < channels)
        Run(section, states[c], x[c] + at, n);
}

void RunChannelsSeries(const ZFilterCoefficients& first, ZFilterSectionState* firstStates,
                       const ZFilterCoefficients& second, ZFilterSectionState* secondStates, float* const* x,
                       int32_t channels, int32_t n)
{
    int32_t c = 0;
    for (; c + 1 < channels; c += 2)
    {
        DirectFormPair one(first, firstStates[c], firstStates[c + 1]);
        DirectFormPair two(second, secondStates[c], secondStates[c + 1]);
        float* a = x[c];
        float* b = x[c + 1];
        for (int32_t i = 0; i < n; ++i)
        {
            const __m128 between = _mm_cvtpd_ps(one.Step(LoadPair(a, b, i)));
            StorePair(_mm_cvtpd_ps(two.Step(_mm_cvtps_pd(between))), a, b, i);
        }
        one.Save(firstStates[c], firstStates[c + 1]);
        two.Save(secondStates[c], secondStates[c + 1]);
    }
    if (c < channels)
    {
        Run(first, firstStates[c], x[c], n);
        Run(second, secondStates[c], x[c], n);
    }
}
}  // namespace ZDirectFormLanes
