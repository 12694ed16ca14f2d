// A compiled envelope rendered over 4096 points through its segments' ramp kernels, beside a plain scalar loop of
// the same formula (the loop a curve without kernels would run), alternately in every iteration. Cases: one span
// of "Mode 2" (quartic), "Mode 3" (power), "Free 1" (Bezier through the square root), "Sines", and a mixed
// envelope of 12 points whose scalar loop is one Evaluate per sample (the virtual call per sample that block
// rendering replaces). Reports ns per point for both and the ratio scalar / ours (above 1: the kernels are faster).
#include "library/io/envelope/ZEnvelopeCurve.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
constexpr int32_t kPoints = 4096;
using Clock = std::chrono::steady_clock;

struct Case
{
    int32_t type;
    double c, cx;
};

void AddPoint(ZEnvelope& envelope, double x, double y, int32_t type, double c, double cx = 0)
{
    ZEnvelopePoint& p = envelope.AddPoint(new ZEnvelopePoint(x, y, c));
    p.Type = type;
    p.cx = cx;
}

template <class Formula>
void Run(benchmark::State& state, ZEnvelopeCurve& curve, Formula scalar)
{
    std::vector<float> ours(kPoints), plain(kPoints);
    const double dx = 1.0 / kPoints;
    double oursNs = 0, plainNs = 0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        curve.Render(ours.data(), 0.0, dx, kPoints);
        benchmark::DoNotOptimize(ours.data());
        const auto t1 = Clock::now();
        double x = 0.0;
        for (int32_t k = 0; k < kPoints; ++k, x += dx)
            plain[size_t(k)] = float(scalar(x));
        benchmark::DoNotOptimize(plain.data());
        const auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        plainNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double n = double(state.iterations()) * kPoints;
    state.counters["ours_ns"] = oursNs / n;
    state.counters["scalar_ns"] = plainNs / n;
    state.counters["scalar/ours"] = plainNs / oursNs;
}

void BM_Span(benchmark::State& state)
{
    static const Case kCases[] = {{1, 0.7, 0}, {2, -0.6, 0}, {3, 0.8, -0.7}, {12, 0.5, 0}};
    const Case& c = kCases[state.range(0)];
    ZEnvelope envelope;
    AddPoint(envelope, 0.0, 0.1, c.type, c.c, c.cx);
    AddPoint(envelope, 1.0, 0.9, 1, 0);
    ZEnvelopeCurve curve;
    curve.Build(envelope, true, true);
    // The span's formula written out, as a scalar loop would run it.
    const ZEnvelopeSegment segment = curve.GetSegment(1);
    const double* k = segment.P;
    switch (c.type)
    {
    case 1:
        Run(state, curve,
            [k](double x)
            {
                const double t = x + k[0];
                return ((k[1] * t + k[2]) * t + k[3]) * t * t + k[4] * t + k[5];
            });
        break;
    case 2:
        Run(state, curve,
            [k](double x)
            { return (1.0 - std::pow(std::max(1.0 - std::pow((x + k[0]) * k[1], k[4]), 0.0), k[5])) * k[3] + k[2]; });
        break;
    case 3:
        Run(state, curve,
            [k](double x)
            {
                const double t = std::sqrt(std::max(x * k[7] + k[6], 0.0)) * k[8] + k[5];
                return (k[0] * t + k[1]) * t + k[2];
            });
        break;
    default:
        Run(state, curve, [k](double x) { return std::sin((x - k[0]) * k[4] - 1.5707963267948966) * k[2] + k[1]; });
        break;
    }
}
// case 0 "Mode 2", 1 "Mode 3", 2 "Free 1", 3 "Sines".
BENCHMARK(BM_Span)->ArgName("case")->Arg(0)->Arg(1)->Arg(2)->Arg(3);

void BM_MixedEnvelope(benchmark::State& state)
{
    ZEnvelope envelope;
    const int32_t types[] = {1, 2, 3, 0, 4, 5, 12, 6, 1, 10, 2, 1};
    for (int32_t i = 0; i < 12; ++i)
    {
        AddPoint(envelope, i / 11.0, 0.5 + 0.4 * std::sin(i * 1.7), types[i], 0.6 - 0.1 * i, 0.3);
        envelope.GetPoint(i).SmoothX1 = i % 3 == 0 ? 0.5 : 0.0;
    }
    ZEnvelopeCurve curve, reference;
    curve.Build(envelope, true, true);
    reference.Build(envelope, true, true);
    Run(state, curve, [&reference](double x) { return reference.Evaluate(x); });
}
BENCHMARK(BM_MixedEnvelope);
}  // namespace
