// Direct-form sections over stereo blocks of 512 samples (the reverb's output filters, the equaliser's cut
// filters): both channels side by side in the lanes against the plain loop over each channel in turn, one section
// (a 30 Hz high-pass) and two in series (adding a 12 kHz low-pass, in one pass against two). The two ways are
// checked to agree bit for bit before they are timed. Then the pair kernel against the pair loop it replaced (one
// sample a step, the limit in the recursion), and a four-section cut in one cascade pass against the pair kernel
// section after section. Ratios (lanes / plain) at the end.
#include "bench/dsp/ZBenchRatio.h"
#include "library/dsp/filters/ZDirectFormLanes.h"
#include "library/dsp/filters/ZFilterDesign.h"
#include "platform/ZProcessor.h"

#include <benchmark/benchmark.h>

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kBlock = 512;

// The one-channel loop the lanes give the bits of (the sections' order of summing).
void PlainSection(const ZFilterCoefficients& f, ZFilterSectionState& s, float* x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const double in = double(x[i]);
        const double y =
            std::clamp(f.b0 * in + f.b1 * s.x1 + f.b2 * s.x2 + f.a2 * s.y2 + f.a1 * s.y1, -100000.0, 100000.0);
        s.y2 = s.y1;
        s.x2 = s.x1;
        s.y1 = y;
        s.x1 = in;
        x[i] = float(y);
    }
}

struct Stereo
{
    ZFilterCoefficients high, low;
    ZFilterSectionState first[2] = {}, second[2] = {};
    std::vector<float> input[2];

    Stereo()
    {
        ZFilterDesign::Design(high, ZFilterType::HighPass, 0.0, 30.0, 48000.0, 0.7071);
        ZFilterDesign::Design(low, ZFilterType::LowPass, 0.0, 12000.0, 48000.0, 0.7071);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (auto& channel : input)
        {
            channel.resize(kBlock);
            for (float& v : channel)
                v = d(rng);
        }
    }

    void Run(bool lanes, bool series, float* const* x)
    {
        if (lanes)
        {
            if (series)
                ZDirectFormLanes::RunChannelsSeries(high, first, low, second, x, 2, kBlock);
            else
                ZDirectFormLanes::RunChannels(high, first, x, 2, 0, kBlock);
            return;
        }
        for (int32_t c = 0; c < 2; ++c)
        {
            PlainSection(high, first[c], x[c], kBlock);
            if (series)
                PlainSection(low, second[c], x[c], kBlock);
        }
    }
};

void Run(benchmark::State& state, bool series, bool lanes)
{
    {
        Stereo a, b;
        std::vector<float> x[2] = {a.input[0], a.input[1]}, y[2] = {b.input[0], b.input[1]};
        float* px[2] = {x[0].data(), x[1].data()};
        float* py[2] = {y[0].data(), y[1].data()};
        for (int32_t round = 0; round < 3; ++round)
        {
            a.Run(true, series, px);
            b.Run(false, series, py);
        }
        for (int32_t c = 0; c < 2; ++c)
            if (std::memcmp(x[c].data(), y[c].data(), sizeof(float) * kBlock) != 0)
            {
                state.SkipWithError("the lanes differ from the plain loop");
                return;
            }
    }
    Stereo s;
    std::vector<float> io[2] = {s.input[0], s.input[1]};
    float* p[2] = {io[0].data(), io[1].data()};
    for (auto _ : state)
    {
        s.Run(lanes, series, p);
        benchmark::ClobberMemory();
        for (int32_t c = 0; c < 2; ++c)
            std::memcpy(io[c].data(), s.input[c].data(), sizeof(float) * kBlock);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kBlock);
}
// The pair kernel as first written: both channels one sample a step, the limit in the recursion.
void OneStepPair(const ZFilterCoefficients& f, ZFilterSectionState& sa, ZFilterSectionState& sb, float* a, float* b,
                 int32_t n)
{
    const __m128d b0 = _mm_set1_pd(f.b0), b1 = _mm_set1_pd(f.b1), b2 = _mm_set1_pd(f.b2), a1 = _mm_set1_pd(f.a1),
                  a2 = _mm_set1_pd(f.a2);
    __m128d x1 = _mm_set_pd(sb.x1, sa.x1), x2 = _mm_set_pd(sb.x2, sa.x2), y1 = _mm_set_pd(sb.y1, sa.y1),
            y2 = _mm_set_pd(sb.y2, sa.y2);
    for (int32_t i = 0; i < n; ++i)
    {
        const __m128d in = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(a + i), _mm_load_ss(b + i)));
        __m128d y = _mm_add_pd(_mm_mul_pd(b0, in), _mm_mul_pd(b1, x1));
        y = _mm_add_pd(y, _mm_mul_pd(b2, x2));
        y = _mm_add_pd(y, _mm_mul_pd(a2, y2));
        y = _mm_add_pd(y, _mm_mul_pd(a1, y1));
        y = _mm_min_pd(_mm_set1_pd(100000.0), _mm_max_pd(_mm_set1_pd(-100000.0), y));
        y2 = y1;
        x2 = x1;
        y1 = y;
        x1 = in;
        const __m128 out = _mm_cvtpd_ps(y);
        _mm_store_ss(a + i, out);
        _mm_store_ss(b + i, _mm_shuffle_ps(out, out, 1));
    }
    sa = ZFilterSectionState{_mm_cvtsd_f64(y1), _mm_cvtsd_f64(x1), _mm_cvtsd_f64(y2), _mm_cvtsd_f64(x2)};
    sb = ZFilterSectionState{_mm_cvtsd_f64(_mm_unpackhi_pd(y1, y1)), _mm_cvtsd_f64(_mm_unpackhi_pd(x1, x1)),
                             _mm_cvtsd_f64(_mm_unpackhi_pd(y2, y2)), _mm_cvtsd_f64(_mm_unpackhi_pd(x2, x2))};
}

constexpr int32_t kCutSections = 4;

// A pair through a cut of count Butterworth high-pass sections at 40 Hz.
struct CutPair
{
    ZFilterCoefficients sections[kCutSections];
    ZFilterSectionState a[kCutSections] = {}, b[kCutSections] = {};
    int32_t count;

    explicit CutPair(int32_t count_) : count(count_)
    {
        for (int32_t k = 0; k < count; ++k)
            ZFilterDesign::Design(sections[k], ZFilterType::HighPass, 0.0, 40.0, 48000.0,
                                  1.0 / (2.0 * std::sin((2.0 * (k + 1) - 1.0) * 3.141592653589793 / (4.0 * count))));
    }

    // lanes: the cascade in one pass (the pair kernel alone for one section); plain: old one-step loop (one
    // section) or the pair kernel section after section.
    void Run(bool lanes, float* x, float* y)
    {
        if (count == 1)
        {
            if (lanes)
                ZDirectFormLanes::RunPair(sections[0], a[0], b[0], x, y, kBlock);
            else
                OneStepPair(sections[0], a[0], b[0], x, y, kBlock);
            return;
        }
        if (lanes)
        {
            const ZFilterCoefficients* f[kCutSections];
            ZFilterSectionState* sa[kCutSections];
            ZFilterSectionState* sb[kCutSections];
            for (int32_t k = 0; k < count; ++k)
            {
                f[k] = &sections[k];
                sa[k] = &a[k];
                sb[k] = &b[k];
            }
            ZDirectFormLanes::RunPairCascade(f, sa, sb, count, x, y, kBlock);
            return;
        }
        for (int32_t k = 0; k < count; ++k)
            ZDirectFormLanes::RunPair(sections[k], a[k], b[k], x, y, kBlock);
    }
};

void RunCut(benchmark::State& state, int32_t count, bool lanes)
{
    const Stereo signal;
    {
        CutPair p(count), q(count);
        std::vector<float> x[2] = {signal.input[0], signal.input[1]}, y[2] = {signal.input[0], signal.input[1]};
        for (int32_t round = 0; round < 3; ++round)
        {
            p.Run(true, x[0].data(), x[1].data());
            q.Run(false, y[0].data(), y[1].data());
        }
        for (int32_t c = 0; c < 2; ++c)
            if (std::memcmp(x[c].data(), y[c].data(), sizeof(float) * kBlock) != 0)
            {
                state.SkipWithError("the two ways differ");
                return;
            }
    }
    CutPair p(count);
    std::vector<float> io[2] = {signal.input[0], signal.input[1]};
    for (auto _ : state)
    {
        p.Run(lanes, io[0].data(), io[1].data());
        benchmark::ClobberMemory();
        for (int32_t c = 0; c < 2; ++c)
            std::memcpy(io[c].data(), signal.input[c].data(), sizeof(float) * kBlock);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kBlock);
}
}  // namespace

int main(int argc, char** argv)
{
    platform::SetFlushToZero();
    for (bool series : {false, true})
        for (bool lanes : {true, false})
        {
            const std::string name =
                std::string(series ? "high-pass then low-pass" : "high-pass") + "/" + (lanes ? "lanes" : "plain");
            benchmark::RegisterBenchmark(name.c_str(), [series, lanes](benchmark::State& s) { Run(s, series, lanes); });
        }
    for (int32_t count : {1, kCutSections})
        for (bool lanes : {true, false})
        {
            const std::string name = std::string(count == 1 ? "pair kernel, high-pass" : "four-section cut") + "/" +
                                     (lanes ? "lanes" : "plain");
            benchmark::RegisterBenchmark(name.c_str(),
                                         [count, lanes](benchmark::State& s) { RunCut(s, count, lanes); });
        }
    return benchratio::Main(argc, argv, "lanes", "plain");
}
