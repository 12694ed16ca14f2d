// The sound of the module's defaults, measured on its impulse response.
#include "library/dsp/analysis/ZImpulseResponseAnalysis.h"
#include "library/modules/reverb/ZDeepverbPlugin.h"

#include "tests/modules/reverb/ZDeepverbTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace reverbtest;

namespace
{
ZImpulseResponseReport Measure(Rig& rig, double seconds, int32_t block)
{
    Set(rig.plugin->dryWet, 1.0);
    const size_t n = size_t(seconds * rig.plugin->GetSampleRate());
    auto out = rig.Run(Impulse(2, n), block);
    const float* channels[2] = {out[0].data(), out[1].data()};
    return ZImpulseResponseAnalysis::Analyse(channels, 2, int64_t(n), rig.plugin->GetSampleRate());
}

double BandTime(const ZImpulseResponseReport& report, double centreHz)
{
    for (const auto& b : report.bands)
        if (std::fabs(b.centreHz - centreHz) < 0.1 * centreHz)
            return b.reverbTimeSeconds;
    return 0.0;
}
}  // namespace

class ZDeepverbSound : public ::testing::TestWithParam<double>
{
};

// The dampening shelves (on by default) shorten the lows and highs; the mid band keeps the set Length.
TEST_P(ZDeepverbSound, DefaultsDecayAsTheLengthSaysAndStayDecorrelated)
{
    Rig rig(GetParam());
    const auto report = Measure(rig, 3.0, 512);
    const double length = rig.plugin->LateGenerators()[0].length.GetEffectiveValue();
    ASSERT_TRUE(report.t30.valid);
    // The shelves at 200 Hz and 8 kHz (Q 0.4) still reach the 1 kHz octave by a few percent.
    EXPECT_NEAR(BandTime(report, 1000.0), length, 0.12 * length);
    EXPECT_LT(report.t30.reverbTimeSeconds, length);
    EXPECT_LT(std::fabs(report.tailCrossCorrelation), 0.3);
    EXPECT_LT(std::fabs(report.dcLevel[0]), 1e-4);
    EXPECT_LT(std::fabs(report.dcLevel[1]), 1e-4);
    // The echo density grows from the sparse early reflections towards the tail.
    double early = 0.0;
    double later = 0.0;
    for (const auto& p : report.echoDensity)
    {
        if (p.timeSeconds < 0.03)
            early = std::max(early, p.density);
        if (p.timeSeconds > 0.25 && p.timeSeconds < 0.35)
            later = std::max(later, p.density);
    }
    EXPECT_GT(later, 2.0 * early);
}

TEST_P(ZDeepverbSound, WithoutDampeningTheWholeBandDecaysAsTheLengthSays)
{
    Rig rig(GetParam());
    rig.plugin->LateGenerators()[0].dampLowEnabled.SetNormalized(0.0);
    rig.plugin->LateGenerators()[0].dampHighEnabled.SetNormalized(0.0);
    rig.plugin->SetProcessingUpdatePending();
    const auto report = Measure(rig, 3.0, 256);
    ASSERT_TRUE(report.t30.valid);
    EXPECT_NEAR(report.t30.reverbTimeSeconds, 2.0, 0.2);
}

INSTANTIATE_TEST_SUITE_P(Rates, ZDeepverbSound, ::testing::Values(44100.0, 48000.0, 96000.0));

// The late tail against the decay its Length, lines and shelves allow, per octave band: Length sets every line's
// gain at any rate, and each shelf acts once per pass through the lines it filters.
struct DecayCase
{
    double rate;
    double length;
    int32_t complexity;
    bool damped;
    double highShelfHz;
    int32_t sparse;  // both shelves; 0 keeps the defaults (4 low, 2 high)
};

// By its fields: GoogleTest would print the bytes, padding included.
void PrintTo(const DecayCase& c, std::ostream* out)
{
    *out << c.rate << " Hz, " << c.length << " s, complexity " << c.complexity << (c.damped ? ", damped" : "")
         << ", high shelf " << c.highShelfHz << " Hz, sparse " << c.sparse;
}

class ZDeepverbDecayTable : public ::testing::TestWithParam<DecayCase>
{
};

TEST_P(ZDeepverbDecayTable, LateTailDecaysAsItsLinesAndShelvesAllow)
{
    const DecayCase c = GetParam();
    Rig rig(c.rate);
    ZDeepverbPlugin& p = *rig.plugin;
    ZLateReflections& l = p.LateGenerators()[0];
    Set(l.length, c.length);
    Set(l.complexity, c.complexity);
    l.dampLowEnabled.SetNormalized(c.damped ? 1.0 : 0.0);
    l.dampHighEnabled.SetNormalized(c.damped ? 1.0 : 0.0);
    Set(l.dampHighFrequency, c.highShelfHz);
    if (c.sparse > 0)
    {
        Set(l.dampLowSparse, c.sparse);
        Set(l.dampHighSparse, c.sparse);
    }
    Set(p.earlyLate, 1.0);
    p.Reset();
    p.SetProcessingUpdatePending();
    const ZImpulseResponseReport r = Measure(rig, std::max(2.0, 1.2 * c.length), 512);
    ASSERT_TRUE(r.t30.valid);
    for (double f : {500.0, 1000.0, 2000.0})
    {
        const double allowed = AllowedT60(p, f);
        if (!c.damped)
        {
            EXPECT_NEAR(allowed, c.length, 1e-9);
        }
        EXPECT_GT(BandTime(r, f), 0.95 * allowed) << f;
        EXPECT_LT(BandTime(r, f), (c.damped ? 1.12 : 1.05) * allowed) << f;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZDeepverbDecayTable,
    ::testing::Values(DecayCase{44100.0, 1.0, 8, false, 8000.0, 0}, DecayCase{48000.0, 2.345, 32, false, 8000.0, 0},
                      DecayCase{96000.0, 1.5, 8, false, 8000.0, 0}, DecayCase{44100.0, 2.345, 18, true, 1782.5, 0},
                      DecayCase{48000.0, 2.345, 32, true, 1782.5, 0}, DecayCase{96000.0, 2.345, 18, true, 1782.5, 0},
                      DecayCase{48000.0, 2.0, 8, true, 8000.0, 1}, DecayCase{96000.0, 3.0, 8, true, 4000.0, 0}));

// The longest decay on noise: bounded, finite, no subnormal numbers; a Panic change empties the tree.
TEST(ZDeepverbSoundLimits, LongestDecayStaysBoundedAndPanicEmptiesTheTail)
{
    Rig rig(48000);
    ZDeepverbPlugin& p = *rig.plugin;
    Set(p.LateGenerators()[0].length, 60.0);
    Set(p.dryWet, 1.0);
    p.SetProcessingUpdatePending();
    auto noise = testsupport::Noise(2, 48000 * 2, 7);
    auto out = rig.Run(noise, 64);
    float peak = 0.0f;
    int64_t subnormal = 0;
    for (const auto& c : out)
        for (float v : c)
        {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::fabs(v));
            subnormal += (v != 0.0f && std::fpclassify(v) == FP_SUBNORMAL) ? 1 : 0;
        }
    EXPECT_LT(peak, 8.0f);
    EXPECT_EQ(subnormal, 0);
    // Silence in, Panic changed: the tree restarts empty and only the early reflections' last 100 ms ring on.
    Set(p.LateGenerators()[0].panic, 1);
    auto silence = std::vector<std::vector<float>>(2, std::vector<float>(48000 / 2, 0.0f));
    auto tail = rig.Run(silence, 64);
    float late = 0.0f;
    for (const auto& c : tail)
        for (size_t i = 48000 / 4; i < c.size(); ++i)
            late = std::max(late, std::fabs(c[i]));
    EXPECT_EQ(late, 0.0f);
}
