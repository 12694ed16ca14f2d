// How fast the module's defaults build up an echo density, and where that density comes from.
#include "library/dsp/analysis/ZImpulseResponseAnalysis.h"
#include "library/modules/reverb/ZDeepverbPlugin.h"

#include "tests/modules/reverb/ZDeepverbTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace reverbtest;

namespace
{
// The module's default answer to an impulse, wet only.
ZImpulseResponseReport MeasureDefaults(double rate, double seconds)
{
    Rig rig(rate);
    Set(rig.plugin->dryWet, 1.0);
    const size_t n = size_t(seconds * rate);
    auto out = rig.Run(Impulse(2, n), 512);
    const float* channels[2] = {out[0].data(), out[1].data()};
    return ZImpulseResponseAnalysis::Analyse(channels, 2, int64_t(n), rate);
}

void Record(const char* key, double value) { ::testing::Test::RecordProperty(key, std::to_string(value)); }
}  // namespace

class ZDeepverbEchoDensity : public ::testing::TestWithParam<double>
{
};

// The defaults' tail becomes smooth (Gaussian-like, normalised density near 1) well after the first 100 ms: the
// ring's 32 lines each feed two lines of the next node, so the echoes only double with every pass through a line
// (6 to 98 ms long). The figures are recorded with the test; the bounds guard what the defaults reach.
TEST_P(ZDeepverbEchoDensity, DefaultsGrowToASmoothTail)
{
    const double rate = GetParam();
    const ZImpulseResponseReport r = MeasureDefaults(rate, 2.0);
    const double at50 = ZImpulseResponseAnalysis::EchoDensityAt(r.echoDensity, 0.05);
    const double at100 = ZImpulseResponseAnalysis::EchoDensityAt(r.echoDensity, 0.1);
    const double at200 = ZImpulseResponseAnalysis::EchoDensityAt(r.echoDensity, 0.2);
    const double at400 = ZImpulseResponseAnalysis::EchoDensityAt(r.echoDensity, 0.4);
    Record("echoDensity50ms", at50);
    Record("echoDensity100ms", at100);
    Record("echoDensity200ms", at200);
    Record("smoothTailSeconds", r.echoDensityRiseSeconds);
    Record("t30Seconds", r.t30.reverbTimeSeconds);
    Record("tailCrossCorrelation", r.tailCrossCorrelation);
    EXPECT_GT(at200, 2.0 * at50);
    EXPECT_GT(at400, at200);
    EXPECT_GT(at200, 0.3);
    // A smooth tail is reached, later at higher rates (the same echoes spread over more samples).
    ASSERT_GE(r.echoDensityRiseSeconds, 0.0);
    EXPECT_LT(r.echoDensityRiseSeconds, 1.2);
    EXPECT_LT(std::fabs(r.tailCrossCorrelation), 0.3);
    EXPECT_LT(std::fabs(r.dcLevel[0]), 1e-4);
    EXPECT_LT(std::fabs(r.dcLevel[1]), 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Rates, ZDeepverbEchoDensity, ::testing::Values(44100.0, 48000.0, 96000.0));

// Nothing in the module thins the late tail: with the shelves off, its output is exactly the feedback network
// that the default text builds from the channel's values, run sample by sample: 8 nodes of 4 lines, line k of
// node i fed by node i + 1's pair matrix, inputs at unit length over sqrt(8), outputs at 2 / their length.
TEST(ZDeepverbEchoDensityCause, LateTailIsTheRingsFeedbackNetwork)
{
    const double rate = 48000.0;
    Rig rig(rate);
    ZDeepverbPlugin& p = *rig.plugin;
    AllGeneratorsOff(p);
    p.LateGenerators()[0].late.SetNormalized(1.0);
    p.LateGenerators()[0].dampLowEnabled.SetNormalized(0.0);
    p.LateGenerators()[0].dampHighEnabled.SetNormalized(0.0);
    p.Reset();
    p.SetProcessingUpdatePending();
    Set(p.dryWet, 1.0);
    const size_t n = size_t(0.6 * rate);
    const auto out = rig.Run(Impulse(2, n), 512);

    ZAlgorithmBuildContext& x = p.LateGenerators()[0].holder[0];
    const int32_t nodes = x.settings.mode;
    ASSERT_EQ(nodes, 8);
    ASSERT_EQ(x.delays.GetCount(), 4 * nodes);
    const size_t lines = size_t(4 * nodes);
    std::vector<std::vector<float>> ring(lines);
    std::vector<size_t> at(lines, 0);
    std::vector<float> feedback(lines), in(lines), outGain(lines);
    for (int32_t i = 0; i < nodes; ++i)
    {
        float inEnergy = 0.0f, outEnergy = 0.0f;
        for (int32_t k = 0; k < 4; ++k)
        {
            const size_t r = size_t(4 * i + k);
            ring[r].assign(size_t(x.delays[int32_t(r)]), 0.0f);
            const float g = std::min(float(std::exp(double(x.delays[int32_t(r)]) * x.decayPerSample)), 1.0f);
            feedback[r] = g * 0.70710677f;
            in[r] = x.poolA[int32_t(r)];
            const float b = x.poolB[int32_t(r)];
            outGain[r] = float(double(b) / std::sqrt(std::max(1.0 / (1.0 - double(g) * g), 0.01)));
            inEnergy += in[r] * in[r];
            outEnergy += b * b;
        }
        for (int32_t k = 0; k < 4; ++k)
        {
            in[size_t(4 * i + k)] *= 1.0f / std::sqrt(inEnergy) * float(1.0 / std::sqrt(double(nodes)));
            outGain[size_t(4 * i + k)] *= 2.0f / std::sqrt(outEnergy);
        }
    }
    std::vector<double> reference(n);
    std::vector<float> y(lines), mixed(lines);
    for (size_t t = 0; t < n; ++t)
    {
        const float input = t == 0 ? 1.0f : 0.0f;
        double sum = 0.0;
        for (size_t r = 0; r < lines; ++r)
        {
            y[r] = ring[r][at[r]];
            sum += double(outGain[r]) * y[r];
        }
        for (size_t i = 0; i < size_t(nodes); ++i)
        {
            const float* u = &y[4 * i];
            const float* f = &feedback[4 * i];
            const float* a = &in[4 * i];
            mixed[4 * i] = f[1] * u[1] + f[2] * u[2] + a[0] * input;
            mixed[4 * i + 1] = -f[0] * u[0] - f[3] * u[3] + a[1] * input;
            mixed[4 * i + 2] = f[0] * u[0] - f[3] * u[3] + a[2] * input;
            mixed[4 * i + 3] = f[1] * u[1] - f[2] * u[2] + a[3] * input;
        }
        for (size_t i = 0; i < size_t(nodes); ++i)
            for (size_t k = 0; k < 4; ++k)
            {
                const size_t r = 4 * i + k;
                ring[r][at[r]] = mixed[4 * ((i + 1) % size_t(nodes)) + k];
                at[r] = (at[r] + 1) % ring[r].size();
            }
        reference[t] = sum;
    }
    // Same shape (one gain for the module's output stages), same echo density.
    double dot = 0.0, referenceEnergy = 0.0, outputEnergy = 0.0;
    for (size_t t = 0; t < n; ++t)
    {
        dot += reference[t] * out[0][t];
        referenceEnergy += reference[t] * reference[t];
        outputEnergy += double(out[0][t]) * out[0][t];
    }
    EXPECT_GT(dot / std::sqrt(referenceEnergy * outputEnergy), 0.99999);
    const std::vector<double> output(out[0].begin(), out[0].end());
    const auto expected = ZImpulseResponseAnalysis::EchoDensity(reference, 0, rate);
    const auto measured = ZImpulseResponseAnalysis::EchoDensity(output, 0, rate);
    ASSERT_EQ(expected.size(), measured.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(measured[i].density, expected[i].density, 0.02) << expected[i].timeSeconds;
}
