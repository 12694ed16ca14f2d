/*
 * Builds filter nodes from their text, configures them, and compares the resulting section with
 * one designed separately through ZFilterDesign. Where a node draws random values, a second
 * context with the same seed replays the draws in the expected order. Equal seeds afterwards show
 * that the node consumed as many draws as the test did. The remaining tests run sines through the
 * nodes and check level, pass-through of unconfigured channels and sweep phase.
 */
#include "library/modules/reverb/algorithm/ZAlgorithmFilter.h"
#include "library/dsp/filters/ZFilterDesign.h"
#include "library/modules/reverb/algorithm/ZAlgorithmNodeValues.h"
#include "tests/modules/reverb/algorithm/ZAlgorithmNodeTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace nodetest;

namespace
{
// Designs the expected section from the same parameters and compares type, frequency and three
// coefficients. Equality is to within a few units in the last place, so callers must compute gain,
// frequency and q with the same arithmetic as the node.
void ExpectSection(const ZFilterCoefficients* section, int32_t type, double gain, double frequency, double rate,
                   double q)
{
    // A fatal assertion in a helper leaves only the helper, so a null section skips the
    // comparisons below while the calling test carries on.
    ASSERT_NE(section, nullptr);
    ZFilterCoefficients expected;
    ZFilterDesign::Design(expected, type, gain, frequency, rate, q);
    EXPECT_EQ(section->type, expected.type);
    EXPECT_DOUBLE_EQ(section->frequency, expected.frequency);
    EXPECT_DOUBLE_EQ(section->b0, expected.b0);
    EXPECT_DOUBLE_EQ(section->a1, expected.a1);
    EXPECT_DOUBLE_EQ(section->b2, expected.b2);
}
}

TEST(ZAlgorithmFilterTest, FilterTextSelectsTypeQAndGain)
{
    struct Case
    {
        const char* text;
        double frequency;
        int32_t type;
        double q;
        double gain;
        // Kept apart from frequency because the node reports the frequency from the text, while
        // the section is designed at a limited one.
        double designed;
    };
    // Semicolons separate arguments and a comma can be the decimal sign, so 0,5 is 0.5. An empty
    // type at the end keeps type 6, but an empty type followed by a Q gives type 0. A frequency of
    // 0 becomes 1 Hz, and 30000 is still reported while the design stops at 0.499 x 48000 = 23952
    // Hz. A Q of 1000 and a gain of -500 end at 100 and -100.
    const Case cases[] = {
        {"filter", 8000.0, 6, 0.7071067811865476, -6.0, 8000.0},
        {"filter(1000;lowpass)", 1000.0, 4, 0.7071067811865476, -6.0, 1000.0},
        {"filter(1000;AllPass)", 1000.0, 0, 0.7071067811865476, -6.0, 1000.0},
        {"filter(1000;)", 1000.0, 6, 0.7071067811865476, -6.0, 1000.0},
        {"filter(1000;;2)", 1000.0, 0, 2.0, -6.0, 1000.0},
        {"f(500;HighShelf;0,5;3)", 500.0, 3, 0.5, 3.0, 500.0},
        {"filter(0)", 1.0, 6, 0.7071067811865476, -6.0, 1.0},
        {"filter(30000)", 30000.0, 6, 0.7071067811865476, -6.0, 23952.0},
        {"filter(100;notch;1000;-500)", 100.0, 9, 100.0, -100.0, 100.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto node = Make<ZAlgorithmFilter>(c.text);
        EXPECT_DOUBLE_EQ(node->GetFrequency(), c.frequency);
        EXPECT_EQ(node->GetFilterType(), c.type);
        EXPECT_DOUBLE_EQ(node->GetQ(), c.q);
        EXPECT_DOUBLE_EQ(node->GetGain(), c.gain);
        auto context = Context(algotest::Settings());
        node->Configure(0, *context);
        ExpectSection(node->GetSection(0), c.type, c.gain, c.designed, 48000.0, c.q);
    }
}

TEST(ZAlgorithmFilterTest, LowPassFiltersAndUnconfiguredChannelsPass)
{
    auto node = Make<ZAlgorithmFilter>("filter(1000;lowpass)");
    auto context = Context(algotest::Settings());
    node->Configure(0, *context);
    std::vector<float> high = Sine(10000.0, 8192);
    std::vector<float> low = Sine(100.0, 8192);
    // Input and output are the same buffer, so this also covers processing in place.
    node->ProcessChannel(0, high.data(), high.data(), 8192);
    // Clears what the 10 kHz run left in the filter, so that it cannot leak into the 100 Hz
    // measurement.
    node->Reset();
    node->ProcessChannel(0, low.data(), low.data(), 8192);
    EXPECT_LT(Level(high, 10000.0, 4096), 0.011);  // about -40 dB a decade above the corner
    EXPECT_NEAR(Level(low, 100.0, 4096), 1.0, 0.01);
    // Only channel 0 was configured. Channel 3 must copy its input bit for bit, hence the exact
    // comparison.
    std::vector<float> x = Sine(10000.0, 64), y(64);
    node->ProcessChannel(3, x.data(), y.data(), 64);
    EXPECT_EQ(x, y);
}

TEST(ZAlgorithmFilterTest, DampeningShelvesFollowThePanelWithSpread)
{
    ZAlgorithmSettings s = algotest::Settings();
    ZAlgorithmDamping::SetLow(s, true, 200.0, 0.4, -6.0);
    ZAlgorithmDamping::SetHigh(s, true, 8000.0, 0.5, -3.0);
    {
        auto node = Make<ZAlgorithmFilterL>("filterl");
        auto context = Context(s, 99);
        node->Configure(0, *context);
        EXPECT_EQ(context->nodeSeed, 99u);  // no spread, no draw
        ExpectSection(node->GetSection(0), 2, -6.0, 200.0, 48000.0, 0.4);
    }
    {
        auto node = Make<ZAlgorithmFilterH>("filterh(0,5;2)");
        EXPECT_DOUBLE_EQ(node->GetFrequencySpread(), 1.0);  // a given spread is at least one octave
        auto context = Context(s, 99);
        auto expected = Context(s, 99);
        // The order of these two lines matters: frequency takes the first draw and Q the second.
        // Spreads are in octaves, so a symmetric draw of 0.5 with spread 1 gives 2^0.5 x 8000,
        // about 11314 Hz, and the same draw with spread 2 gives 2 x 0.5 = 1 for Q.
        const double f = std::exp2(1.0 * ZAlgorithmDraw::Symmetric(*expected)) * 8000.0;
        const double q = std::exp2(2.0 * ZAlgorithmDraw::Symmetric(*expected)) * 0.5;
        node->Configure(0, *context);
        // This limit is 23999.52 Hz, slightly higher than the 23952 Hz that the plain filter is
        // held to.
        ExpectSection(node->GetSection(0), 3, -3.0, std::min(f, 0.49999 * 48000.0), 48000.0, q);
        EXPECT_EQ(context->nodeSeed, expected->nodeSeed);
    }
    {
        // Low dampening off: the audio passes, the two spreads still draw.
        ZAlgorithmDamping::SetLow(s, false, 0.0, 0.0, 0.0);
        auto node = Make<ZAlgorithmFilterL>("filterl(1;1)");
        auto context = Context(s, 5);
        auto expected = Context(s, 5);
        // The results are dropped because only the generator's position counts. As a disabled node
        // still takes its two draws, whatever draws next from this context gets the same values.
        ZAlgorithmDraw::Unit(*expected);
        ZAlgorithmDraw::Unit(*expected);
        node->Configure(0, *context);
        EXPECT_FALSE(node->IsEnabled());
        EXPECT_EQ(context->nodeSeed, expected->nodeSeed);
        std::vector<float> x = Sine(50.0, 256), y(256);
        node->ProcessChannel(0, x.data(), y.data(), 256);
        EXPECT_EQ(x, y);
    }
}

TEST(ZAlgorithmFilterTest, AllPassDrawsFrequencyAndQ)
{
    ZAlgorithmSettings s = algotest::Settings();
    auto node = Make<ZAlgorithmFilterA>("filtera");
    ZAutoValueCounts counts;
    node->CountAutoValues(s, counts);
    EXPECT_EQ(counts.poolA, 3);
    auto context = Context(s, 77);
    auto expected = Context(s, 77);
    // The draw is spread evenly over the logarithm of frequency: 0 gives 20 Hz, 0.5 about 632 Hz
    // and 1 would give 20 kHz.
    const double f = 20.0 * std::pow(1000.0, ZAlgorithmDraw::Unit(*expected));
    const double u = ZAlgorithmDraw::Unit(*expected);
    node->Configure(0, *context);
    // Squaring the second draw favours low Q: 0.5 gives 0.05 + 0.25 x 0.95 = 0.2875.
    ExpectSection(node->GetSection(0), 10, 0.0, f, 48000.0, 0.05 + u * u * (1.0 - 0.05));

    // A frequency in the text takes no draw, which leaves one for Q.
    auto fixed = Make<ZAlgorithmFilterA>("filtera(500)");
    auto one = Context(s, 77);
    fixed->Configure(0, *one);
    auto oneDraw = Context(s, 77);
    ZAlgorithmDraw::Unit(*oneDraw);
    EXPECT_EQ(one->nodeSeed, oneDraw->nodeSeed);
    EXPECT_DOUBLE_EQ(fixed->GetSection(0)->frequency, 500.0);
}

TEST(ZAlgorithmFilterTest, RandomFrequencyOfTheLargestDrawIsTwentyHertz)
{
    // The draw is the state shifted right by 16; a state whose next value has all upper 32 bits set.
    const uint64_t target = 0xFFFFFFFFull << 16;
    // Invert x' = (a x + 11) mod 2^48 for the state before it: a is odd, so it has an inverse mod 2^48.
    const uint64_t mask = (uint64_t(1) << 48) - 1;
    // Newton's iteration for an inverse modulo a power of two. Starting from 1, which is right in
    // the lowest bit for an odd multiplier, each pass doubles the number of correct bits, so six
    // passes cover the 48 needed. Unsigned overflow does no harm, since 2^48 divides 2^64.
    uint64_t inverse = 1;
    for (int i = 0; i < 6; ++i)
        inverse = (inverse * (2 - 25214903917ull * inverse)) & mask;
    // Undoes one generator step: subtract the increment, then multiply by the inverse. The next
    // draw from this state therefore lands on target.
    const uint64_t before = ((target - 11) * inverse) & mask;
    auto context = Context(algotest::Settings(), before);
    EXPECT_DOUBLE_EQ(ZAlgorithmValues::RandomFrequency(*context), 20.0);
}

TEST(ZAlgorithmFilterTest, ModulatedAllPassSweepsWithinItsLimits)
{
    auto node = Make<ZAlgorithmFilterAMod>("filteramod(1;0;0,5;0;100)");
    EXPECT_TRUE(node->IsRateGiven());
    EXPECT_DOUBLE_EQ(node->GetRate(), 0.5);
    EXPECT_DOUBLE_EQ(node->GetMaxQ(), 100.0);
    EXPECT_DOUBLE_EQ(node->GetFrequency(), 1.0);  // a given frequency is at least 1 Hz
    // Both depths are limited in size to 10, with the sign kept.
    auto clamped = Make<ZAlgorithmFilterAMod>("fam(20;-30)");
    EXPECT_DOUBLE_EQ(clamped->GetFrequencyDepth(), 10.0);
    EXPECT_DOUBLE_EQ(clamped->GetQDepth(), -10.0);
    EXPECT_FALSE(clamped->IsRateGiven());

    auto sweep = Make<ZAlgorithmFilterAMod>("filteramod(1;1;0,5;0;100)");
    auto context = Context(algotest::Settings(), 3);
    sweep->Configure(0, *context);
    sweep->Configure(1, *context);
    EXPECT_NEAR(sweep->GetPhaseIncrement(0), 0.5 * 2.0 * std::numbers::pi / 48000.0, 1e-15);
    // Sweep over a quarter period of the sine; the section's Q never exceeds 10 and the output stays bounded.
    std::vector<float> x = Sine(1000.0, 24000), y(24000);
    EXPECT_REALTIME_SAFE(sweep->ProcessChannel(0, x.data(), y.data(), 24000));
    EXPECT_LE(sweep->GetSection(0)->quality, 10.0 + 1e-12);
    // 24000 samples at 0.5 Hz are a quarter turn, so the phase should be near pi / 2. The
    // tolerance leaves room for rounding that builds up when the increment is added sample by
    // sample.
    EXPECT_NEAR(sweep->GetPhase(0), std::fmod(24000.0 * sweep->GetPhaseIncrement(0), 2.0 * std::numbers::pi), 1e-9);
    // The first half is skipped to let the filter settle. A sine of amplitude 1 has an RMS of
    // sqrt(0.5).
    EXPECT_NEAR(Rms(y.data() + 12000, 12000), std::sqrt(0.5), 0.02);  // an all-pass keeps the level
    sweep->Reset();
    EXPECT_EQ(sweep->GetPhase(0), 0.0);
}
