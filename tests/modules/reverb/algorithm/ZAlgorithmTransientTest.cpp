/*
 * Feeds level steps to the transient node and checks its gain by dividing output by input. The
 * parsing test pins how the text fields map to values and limits; the others configure a node per
 * channel from a context and then process whole signals. Linked channels share the gain computed
 * for channel 0, so channel 0 has to be processed first.
 */
#include "library/modules/reverb/algorithm/ZAlgorithmTransient.h"
#include "tests/modules/reverb/algorithm/ZAlgorithmNodeTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

using namespace nodetest;

namespace
{
// Silence, then a constant level from sample onset on.
std::vector<float> Step(int32_t n, int32_t onset, float level)
{
    // The onset must lie within 0 to n; at n the result is all silence.
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    std::fill(x.begin() + onset, x.end(), level);
    return x;
}
}

TEST(ZAlgorithmTransientTest, TextSetsAmountReleaseWindowAndLink)
{
    struct Case
    {
        const char* text;
        double amount;
        double release;
        double window;
        bool linked;
    };
    // The amount is 20 times the first number, held within -100 to 100: -0.3 gives -6, and -7
    // would give -140 and ends at -100. A negative release becomes 0 and the window stays within
    // 0.001 to 10. Link is off when its field reads as 0, "0x" included, while an empty or absent
    // field leaves it on.
    const Case cases[] = {{"transient", -6.0, 0.0, 0.05, true},
                          {"transient(-0.3)", -6.0, 0.0, 0.05, true},
                          {"transient(0,3;0.1;0;0)", 6.0, 0.1, 0.001, false},
                          {"transient(0;-1;0.02;1)", 0.0, 0.0, 0.02, true},
                          {"transient(0;0;0.02;0x)", 0.0, 0.0, 0.02, false},
                          {"transient(0;0;0.02;)", 0.0, 0.0, 0.02, true},
                          {"transient(1396)", 100.0, 0.0, 0.05, true},
                          {"transient(-7)", -100.0, 0.0, 0.05, true},
                          {"transient(0;0;100000)", 0.0, 0.0, 10.0, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto node = Make<ZAlgorithmTransient>(c.text);
        EXPECT_DOUBLE_EQ(node->GetAmount(), c.amount);
        EXPECT_DOUBLE_EQ(node->GetRelease(), c.release);
        EXPECT_DOUBLE_EQ(node->GetWindow(), c.window);
        EXPECT_EQ(node->IsLinked(), c.linked);
    }
    // The ceiling is a polynomial of sixth degree in the window, written out here independently of
    // the node's code. At 0.05 it comes to about 0.0039.
    const double t = 0.05;
    const double direct = 0.010402976880000026 - 0.354776623542 * t + 9.19609538838 * t * t -
                          139.423931897 * std::pow(t, 3) + 1110.73858786 * std::pow(t, 4) -
                          4340.17949486 * std::pow(t, 5) + 6571.60321045 * std::pow(t, 6);
    EXPECT_NEAR(ZAlgorithmTransient::Ceiling(t), direct, 1e-12);
    // Steps by a factor of 1.3 give 29 windows up to about 1.55, closest together at the short
    // end, where a fixed step would skip most of the range.
    for (double w = 0.001; w < 2.0; w *= 1.3)
        EXPECT_GT(ZAlgorithmTransient::Ceiling(w), 0.0) << w;
}

TEST(ZAlgorithmTransientTest, GainDipsToTheAmountAtAnOnsetAndRecovers)
{
    // The default amount of -6 dB is a gain of 0.501, so the first sample of the 0.5 step comes
    // out near 0.251.
    auto node = Make<ZAlgorithmTransient>("transient");
    auto context = Context(algotest::Settings());
    node->Configure(0, *context);
    // The onset comes after 0.125 s of silence at 48 kHz, and 18000 samples follow it, enough for
    // the gain to return to unity by the end.
    const int32_t n = 24000, onset = 6000;
    const std::vector<float> x = Step(n, onset, 0.5f);
    std::vector<float> y(static_cast<size_t>(n));
    EXPECT_REALTIME_SAFE(node->ProcessChannel(0, x.data(), y.data(), n));
    for (int32_t i = 0; i < onset; ++i)
        ASSERT_EQ(y[size_t(i)], 0.0f);  // silence: unity gain of nothing
    EXPECT_NEAR(y[size_t(onset)] / 0.5, std::pow(10.0, -6.0 / 20.0), 1e-5);  // the rise hits the ceiling
    // Starts at unity, the gain expected at rest, and keeps the deepest dip found after the onset.
    float lowest = 1.0f;
    for (int32_t i = onset; i < n; ++i)
        lowest = std::min(lowest, y[size_t(i)] / 0.5f);
    EXPECT_GE(lowest, float(std::pow(10.0, -6.0 / 20.0)) - 1e-5f);  // never beyond the amount
    EXPECT_NEAR(y.back() / 0.5, 1.0, 1e-6);  // both windows full: a constant level gets unity

    auto boost = Make<ZAlgorithmTransient>("transient(0.3)");
    boost->Configure(0, *context);
    boost->ProcessChannel(0, x.data(), y.data(), n);
    // A positive amount turns the dip into a boost: +6 dB is a gain of 1.995, which lifts 0.5 to
    // about 0.998.
    EXPECT_NEAR(y[size_t(onset)] / 0.5, std::pow(10.0, 6.0 / 20.0), 1e-4);

    auto flat = Make<ZAlgorithmTransient>("transient(0)");
    flat->Configure(0, *context);
    flat->ProcessChannel(0, x.data(), y.data(), n);
    // With amount 0 the gain has to be exactly 1, so the samples are compared without a tolerance.
    EXPECT_EQ(x, y);
}

TEST(ZAlgorithmTransientTest, LinkedChannelsFollowChannelZero)
{
    auto node = Make<ZAlgorithmTransient>("transient");
    auto context = Context(algotest::Settings(48000.0, 2.0, 2));
    node->Configure(0, *context);
    node->Configure(1, *context);
    EXPECT_EQ(node->GetDetector(1)->sampleRate, 0.0);  // linked: channel 1's detector stays unconfigured
    const int32_t n = 12000, onset = 6000;
    const std::vector<float> left = Step(n, onset, 0.5f);
    // A constant level without an onset of its own: a dip in this channel at sample 6000 can only
    // come from channel 0.
    const std::vector<float> right(static_cast<size_t>(n), 0.25f);
    std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
    // The order matters: channel 1 applies the gains that this call leaves behind.
    node->ProcessChannel(0, left.data(), l.data(), n);
    node->ProcessChannel(1, right.data(), r.data(), n);
    // Dividing by the input levels 0.25 and 0.5 leaves the bare gains, which have to agree. Every
    // 37th sample is compared.
    for (int32_t i = onset; i < n; i += 37)
        ASSERT_FLOAT_EQ(r[size_t(i)] / 0.25f, l[size_t(i)] / 0.5f) << i;
    // Beyond channel 0's computed length a linked channel gets unity gain.
    node->ProcessChannel(0, left.data(), l.data(), 100);
    // Channel 0 has just computed 100 gains, so samples 100 to 199 find none and must pass
    // unchanged.
    node->ProcessChannel(1, right.data(), r.data(), 200);
    for (int32_t i = 100; i < 200; ++i)
        ASSERT_EQ(r[size_t(i)], 0.25f);

    // The last field switches the link off, so both channels run detectors of their own.
    auto unlinked = Make<ZAlgorithmTransient>("transient(-0.3;0;0.05;0)");
    unlinked->Configure(0, *context);
    unlinked->Configure(1, *context);
    unlinked->ProcessChannel(0, left.data(), l.data(), n);
    unlinked->ProcessChannel(1, right.data(), r.data(), n);
    EXPECT_FLOAT_EQ(r[size_t(onset)], 0.25f);  // its own constant input: no dip at channel 0's onset
    // Unconfigured channels pass.
    std::vector<float> z(64);
    // Channels 0 and 1 are configured and channel 4 is not, so it has no detector to work with and
    // its input is copied.
    unlinked->ProcessChannel(4, right.data(), z.data(), 64);
    EXPECT_TRUE(std::equal(z.begin(), z.end(), right.begin()));
}

TEST(ZAlgorithmTransientTest, ReleaseHoldsTheDipLonger)
{
    // Both nodes have the same amount and default window and differ in the release alone, so a gap
    // between their outputs is due to it.
    auto fast = Make<ZAlgorithmTransient>("transient(-0.3;0)");
    auto slow = Make<ZAlgorithmTransient>("transient(-0.3;0.2)");
    auto context = Context(algotest::Settings());
    fast->Configure(0, *context);
    slow->Configure(0, *context);
    const int32_t n = 12000, onset = 1000;
    const std::vector<float> x = Step(n, onset, 0.5f);
    std::vector<float> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    fast->ProcessChannel(0, x.data(), a.data(), n);
    slow->ProcessChannel(0, x.data(), b.data(), n);
    // This is 0.1 s after the onset at 48 kHz. The margin of 0.01 at a level of 0.5 means that the
    // slow node's gain is still at least 0.02 lower.
    const size_t later = size_t(onset + 4800);
    EXPECT_LT(b[later], a[later] - 0.01f);
    // Reset clears the windows: the same step gives the same output again.
    std::vector<float> again(static_cast<size_t>(n));
    // The first run ends with the windows full of the 0.5 level. If any of it survived, the second
    // run would not start from silence and its samples would differ.
    fast->Reset();
    fast->Configure(0, *context);
    fast->ProcessChannel(0, x.data(), again.data(), n);
    EXPECT_EQ(a, again);
}
