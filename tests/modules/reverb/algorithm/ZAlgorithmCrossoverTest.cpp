/*
 * Tests the recursive crossover node through its text, its impulse response and its behaviour with
 * several channels. The spectral tests parse a text, configure the node, run an impulse through it
 * and read single frequencies off the response. Filter state lives in the node, so runs that are
 * to be compared have a Reset between them or use separate nodes. The two-channel tests call
 * CountAutoValues with the stereo settings before they configure each channel in turn.
 */
#include "library/modules/reverb/algorithm/ZAlgorithmCrossover.h"
#include "tests/modules/reverb/algorithm/ZAlgorithmNodeTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <complex>

using namespace nodetest;

namespace
{
// The node's response to a unit impulse, in blocks of the given length.
std::vector<float> Impulse(ZAlgorithmNode& node, int32_t n, int32_t block, int32_t channel = 0)
{
    // x is both input and output, so these runs cover in-place processing as well. n must be at
    // least 1 and block positive.
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    x[0] = 1.0f;
    for (int32_t done = 0; done < n; done += block)
        node.ProcessChannel(channel, x.data() + done, x.data() + done, std::min(block, n - done));
    return x;
}

// |H(f)| in dB from an impulse response.
double MagnitudeDb(const std::vector<float>& h, double f, double rate = 48000.0)
{
    // A direct Fourier sum at one frequency, which need not fall on an FFT bin. It is accurate
    // only if the response has died away within h, hence the full second of 48000 samples used by
    // the callers.
    std::complex<double> sum;
    const double w = -2.0 * std::numbers::pi * f / rate;
    for (size_t i = 0; i < h.size(); ++i)
        sum += double(h[i]) * std::polar(1.0, w * double(i));
    return 20.0 * std::log10(std::abs(sum));
}

// Spread over the audible range on both sides of the corners under test; 1990 Hz lies right beside
// the 2000 Hz split, where an error in the sum of two bands would show most.
const double kProbe[] = {30.0, 100.0, 250.0, 500.0, 1000.0, 1990.0, 4000.0, 9000.0, 15000.0, 20000.0};
}

TEST(ZAlgorithmCrossoverTest, TextGivesSlopeAndFrequencies)
{
    // The first item is the slope, the rest are frequencies held within 20 to 20000 Hz: 10 becomes
    // 20 and 30000 becomes 20000.
    auto node = Make<ZAlgorithmCrossover>("crossover(200;10;300;30000;;5)");
    EXPECT_EQ(node->GetSlope(), 120);
    EXPECT_DOUBLE_EQ(node->GetFrequency(0), 20.0);
    EXPECT_DOUBLE_EQ(node->GetFrequency(1), 300.0);
    EXPECT_DOUBLE_EQ(node->GetFrequency(2), 20000.0);
    EXPECT_DOUBLE_EQ(node->GetFrequency(3), 20.0);  // an empty item reads 0
    EXPECT_DOUBLE_EQ(node->GetFrequency(4), 20.0);
    // Five frequencies were given, indices 0 to 4; an index past them reads -1.
    EXPECT_DOUBLE_EQ(node->GetFrequency(5), -1.0);
    EXPECT_EQ(Make<ZAlgorithmCrossover>("cross(3)")->GetSlope(), 6);
    // Text that is no number also ends at the lowest slope, 6.
    EXPECT_EQ(Make<ZAlgorithmCrossover>("cross(x)")->GetSlope(), 6);
    // A slope between two steps takes the lower one: 23 still has the code of 12, and 47 that of
    // 24.
    const int32_t codes[][2] = {{6, 0},  {11, 0}, {12, 2}, {23, 2}, {24, 3},
                                {47, 3}, {48, 4}, {72, 5}, {96, 6}, {120, 7}};
    for (const auto& c : codes)
        EXPECT_EQ(ZCrossoverFilters::OrderCode(c[0]), c[1]) << c[0];
}

TEST(ZAlgorithmCrossoverTest, MissingFrequenciesSpreadLogarithmically)
{
    auto node = Make<ZAlgorithmCrossover>("crossover(24)[l(0);l(0)]");
    auto context = Context(algotest::Settings());
    node->Configure(0, *context);
    // Two bands need one split, placed halfway between 20 and 20000 Hz on a log scale.
    EXPECT_NEAR(node->GetFrequency(0), 20.0 * std::sqrt(1000.0), 1e-9);
    auto four = Make<ZAlgorithmCrossover>("crossover(24;1000)[l(0);l(0);l(0);l(0)]");
    four->Configure(0, *context);
    EXPECT_DOUBLE_EQ(four->GetFrequency(0), 1000.0);
    // Three splits are needed and one is given, so the other two divide the log range from 1000 to
    // 20000 Hz into three equal steps, at about 2714 and 7368 Hz.
    EXPECT_NEAR(std::log10(four->GetFrequency(1)), 3.0 + 1.0 * (4.301029995663981 - 3.0) / 3.0, 1e-12);
    EXPECT_NEAR(std::log10(four->GetFrequency(2)), 3.0 + 2.0 * (4.301029995663981 - 3.0) / 3.0, 1e-12);
}

TEST(ZAlgorithmCrossoverTest, UnchangedBandsSumToAFlatResponse)
{
    // With three or more bands a flat sum also needs the phase of a split to be matched in bands
    // that do not pass through it. Only the magnitude is measured, so a phase shift common to all
    // bands is allowed.
    for (const char* text :
         {"crossover(6;200;2000)[l(0);l(0);l(0)]", "crossover(12;200;2000)[l(0);l(0);l(0)]",
          "crossover(24;200;2000)[l(0);l(0);l(0)]", "crossover(48;150;1500;6000)[l(0);l(0);l(0);l(0)]",
          "crossover(120;300;3000)[l(0);l(0);l(0)]"})
    {
        SCOPED_TRACE(text);
        auto node = Make<ZAlgorithmCrossover>(text);
        auto context = Context(algotest::Settings());
        node->Configure(0, *context);
        const std::vector<float> h = Impulse(*node, 48000, 1000);
        for (double f : kProbe)
            EXPECT_NEAR(MagnitudeDb(h, f), 0.0, 0.01) << f;
    }
}

TEST(ZAlgorithmCrossoverTest, BandsSplitTheSpectrum)
{
    // Silencing the upper band leaves the low-pass of the crossover: -6 dB at the corner (Linkwitz-Riley).
    auto node = Make<ZAlgorithmCrossover>("crossover(24;1000)[l(0);l(-100)]");
    auto context = Context(algotest::Settings());
    node->Configure(0, *context);
    const std::vector<float> h = Impulse(*node, 48000, 512);
    EXPECT_NEAR(MagnitudeDb(h, 1000.0), -6.02, 0.05);
    EXPECT_NEAR(MagnitudeDb(h, 100.0), 0.0, 0.01);
    // 24 dB per octave is about 80 dB over the decade from 1000 to 10000 Hz, which leaves a margin
    // of 10 dB.
    EXPECT_LT(MagnitudeDb(h, 10000.0), -70.0);
}

TEST(ZAlgorithmCrossoverTest, BlockSplitsMultiChannelAndResetAgree)
{
    auto node = Make<ZAlgorithmCrossover>("crossover(48;300;3000)[l(0);l(-6);l(3)]");
    ZAutoValueCounts counts;
    node->CountAutoValues(algotest::Settings(48000.0, 2.0, 2), counts);
    auto context = Context(algotest::Settings(48000.0, 2.0, 2));
    node->Configure(0, *context);
    node->Configure(1, *context);
    // One block of 5000 against blocks of 7, compared exactly: the split of the blocks must not
    // reach the samples.
    const std::vector<float> whole = Impulse(*node, 5000, 5000);
    node->Reset();
    EXPECT_EQ(Impulse(*node, 5000, 7), whole);
    node->Reset();
    // All channels at once (as a multi-channel container would call it) gives the same as each channel alone.
    std::vector<float> a = Sine(440.0, 3000), b = Sine(5000.0, 3000);
    std::vector<float> a1 = a, b1 = b;
    float* io[2] = {a.data(), b.data()};
    node->Process(io, io, 3000, 2);
    // Both ways have to start from silent filters, or the tail of the joint run would be heard in
    // the single ones.
    node->Reset();
    node->ProcessChannel(0, a1.data(), a1.data(), 3000);
    node->ProcessChannel(1, b1.data(), b1.data(), 3000);
    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_FLOAT_EQ(a[i], a1[i]);
        ASSERT_FLOAT_EQ(b[i], b1[i]);
    }
    EXPECT_REALTIME_SAFE(node->ProcessChannel(1, b1.data(), b1.data(), 3000));
    // No children: a copy; one child: the child alone; unconfigured channels pass.
    auto empty = Make<ZAlgorithmCrossover>("crossover(24;500)");
    std::vector<float> x = Sine(100.0, 64), y(64);
    empty->ProcessChannel(0, x.data(), y.data(), 64);
    EXPECT_EQ(x, y);
    std::vector<float> z(64);
    // Only channels 0 and 1 were configured; the separate output shows that channel 5 is really
    // copied and not merely left alone.
    node->ProcessChannel(5, x.data(), z.data(), 64);
    EXPECT_EQ(x, z);
}

TEST(ZAlgorithmCrossoverTest, MultiChannelChildrenGetAllChannelsOfTheirBand)
{
    const ZAlgorithmSettings stereo = algotest::Settings(48000.0, 2.0, 2);
    // Both bands swap left and right, so each output must be the other channel's complete
    // crossover. This works only if the children receive the two channels of their band together.
    auto swapped = Make<ZAlgorithmCrossover>("crossover(24;1000)[swap;swap]");
    auto plain = Make<ZAlgorithmCrossover>("crossover(24;1000)[l(0);l(0)]");
    ZAutoValueCounts counts;
    swapped->CountAutoValues(stereo, counts);
    plain->CountAutoValues(stereo, counts);
    EXPECT_TRUE(swapped->IsMultiChannel());
    auto context = Context(stereo);
    for (int32_t c = 0; c < 2; ++c)
    {
        swapped->Configure(c, *context);
        plain->Configure(c, *context);
    }
    const int32_t n = 2500;
    std::vector<float> l = Sine(300.0, n), r = Sine(4000.0, n);
    std::vector<float> l1 = l, r1 = r;
    float* io[2] = {l.data(), r.data()};
    // This is also the run whose samples are compared below, so it must happen just once.
    EXPECT_REALTIME_SAFE(swapped->Process(io, io, n, 2));
    plain->ProcessChannel(0, l1.data(), l1.data(), n);
    plain->ProcessChannel(1, r1.data(), r1.data(), n);
    for (int32_t i = 0; i < n; ++i)
    {
        ASSERT_NEAR(l[size_t(i)], r1[size_t(i)], 1e-6f);
        ASSERT_NEAR(r[size_t(i)], l1[size_t(i)], 1e-6f);
    }
}
