// The response curve an equaliser graph evaluates at every repaint (the snapshot of the designed sections and one
// magnitude per pixel column of a 600-pixel plot, six peak and shelf bands and a 48 dB/octave high-pass), beside the
// loop a programmer writes: the same sections' |H(e^jw)| in double-precision complex arithmetic per column, summed
// in dB. Interleaved in alternating batches; the least time of each is kept. Counters: microseconds per curve of
// each and plain / ours (above 1: ours is faster).
#include "bench/ZBenchBatch.h"
#include "library/dsp/eq/ZEqualizer.h"
#include "library/editors/eq/ZEqualizerGraphItem.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int32_t kColumns = 600;

// Designs its enabled bands into its sections, as the side-chain and dynamic equalisers do.
class DesigningEqualizer : public ZEqualizer
{
public:
    void Update() override
    {
        ZEqualizer::Update();
        sectionsInUse = 0;
        for (auto& band : Bands())
            if (band->enabled)
                AddBandSections(*band, sections, sectionsInUse, 1.0f);
        responseDirty = true;
    }
};

double SectionDb(const ZFilterCoefficients& c, double f)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / kRate);
    const std::complex<double> z2 = z1 * z1;
    return 20.0 * std::log10(std::abs((c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 - c.a1 * z1 - c.a2 * z2)));
}

void PlainCurve(const ZEqualizer& eq, std::vector<double>& rows)
{
    for (int32_t column = 0; column < kColumns; ++column)
    {
        const double f =
            std::pow(10.0, ZEqualizer::kMinX + (ZEqualizer::kMaxX - ZEqualizer::kMinX) * column / (kColumns - 1));
        double db = 0.0;
        for (int32_t i = 0; i < eq.sectionsInUse; ++i)
            db += SectionDb(eq.sections[i].coefficients, f);
        if (eq.highPassActive)
            for (int32_t i = 0; i < eq.highPass.count; ++i)
                db += SectionDb(eq.highPass[i], f);
        rows[size_t(column)] = 150.0 - 300.0 * (std::clamp(db, -24.0, 24.0) + 24.0) / 48.0;
    }
}

void BM_EqualizerGraphCurve(benchmark::State& state)
{
    DesigningEqualizer eq;
    eq.bandCount = 6;
    eq.SetupBands(true);
    for (int32_t b = 0; b < 6; ++b)
    {
        ZEqBand& band = eq.GetBand(b);
        band.enabled = true;
        band.y = b % 2 == 0 ? 6.0 : -4.0;
    }
    double highPassX = std::log10(80.0);
    int32_t highPassSlope = 5;
    eq.highPassCut = {&highPassX, &highPassSlope};
    eq.Prepare(2, kRate);
    EqShapeGraphCurve& curve = eq.GetShapeGraph(0);
    curve.flags = kGraphFollowsHorizontalView | kGraphFollowsVerticalView;
    curve.UpdateMapping(ZGraphViewport{0, 0, kColumns - 1, 300, 0.0, 1.0, 0.0, 1.0});
    curve.Paint();
    std::vector<double> rows(kColumns);

    double ours = 1e300, peer = 1e300;
    int round = 0;
    for (auto _ : state)
    {
        for (int k = 0; k < 2; ++k)
        {
            if ((round + k) % 2 == 0)
                benchbatch::KeepLeast(ours, 16, [&] { curve.Paint(); });
            else
                benchbatch::KeepLeast(peer, 16, [&] { PlainCurve(eq, rows); });
            benchmark::ClobberMemory();
        }
        ++round;
    }
    benchmark::DoNotOptimize(rows.data());
    state.counters["curve_us"] = ours * 1e-3;
    state.counters["plain_curve_us"] = peer * 1e-3;
    state.counters["plain/ours"] = peer / ours;
}
}  // namespace

BENCHMARK(BM_EqualizerGraphCurve)->MinTime(2.0)->Unit(benchmark::kMicrosecond);
