/*
 * Checks two layers of a saturating effect: a polynomial shaper on its own, then the amp stage
 * built around such shaping. SetCharacter turns type, drive and character into shaper settings,
 * harmonic coefficients and a make-up gain, and the formula tests read those fields directly
 * without running audio. The audio tests call Setup with the sample rate, then SetCharacter, then
 * Process. Settings live in the amp, while what carries over between blocks lives in a state
 * object handed to Process.
 */
#include "library/dsp/shaping/ZAmpSaturator.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace dsptest;

namespace
{
class ZAmpSaturatorTest : public DspTest
{
};

constexpr double kRate = 48000.0;

// Chebyshev polynomials of the first kind.
double T(int k, double u) { return std::cos(double(k) * std::acos(std::max(-1.0, std::min(1.0, u)))); }
}

TEST_F(ZAmpSaturatorTest, OneTermScalesAndNoTermSilences)
{
    ZChebyshevShaper identity;
    std::vector<float> x = Noise(300, 1, 3.0f);
    const std::vector<float> original = x;
    identity.Process(x.data(), 300);
    EXPECT_EQ(x, original);

    ZChebyshevShaper scaled;
    scaled.inputGain = 2.0;
    scaled.c1 = 1.5;
    // x still equals the original because the identity pass left it bit-identical, so the gain is
    // inputGain * c1 = 2.0 * 1.5 = 3.
    scaled.Process(x.data(), 300);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(x[i], original[i] * 3.0f);  // not clamped

    ZChebyshevShaper none;
    // Multiplying by 1e-9 would leave tiny non-zero samples; exact zeros show that so small a
    // coefficient counts as no term.
    none.c1 = 1e-9;
    none.Process(x.data(), 300);
    for (float v : x)
        ASSERT_EQ(v, 0.0f);
}

TEST_F(ZAmpSaturatorTest, TheTermsAreShiftedChebyshevPolynomials)
{
    ZChebyshevShaper s;
    s.inputGain = 0.8;
    s.c1 = 0.5;
    s.c2 = 0.3;
    s.c3 = -0.2;
    s.c4 = 0.1;
    s.c5 = 0.05;
    std::vector<float> x = Noise(2000, 2, 2.0f);
    const std::vector<float> input = x;
    s.Process(x.data(), 2000);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double v = 0.8 * double(input[i]);
        // Only the higher terms see the clamped value; the linear term keeps v. For an input of 2,
        // v = 1.6 and u = 1, so y = 0.8 + 0.6 - 0.2 + 0 + 0.05 = 1.25.
        const double u = std::max(-1.0, std::min(1.0, v));
        const double y = 0.5 * v + 0.3 * (T(2, u) + 1.0) - 0.2 * T(3, u) + 0.1 * (T(4, u) - 1.0) + 0.05 * T(5, u);
        ASSERT_NEAR(x[i], y, 2e-6) << input[i];
    }
}

TEST_F(ZAmpSaturatorTest, SilenceStaysSilentWhateverTheTerms)
{
    // T2(0) = -1 and T4(0) = 1, so the even terms need their shifts of +1 and -1 to cancel
    // exactly, whichever term is the highest in use.
    for (int top = 2; top <= 5; ++top)
    {
        ZChebyshevShaper s;
        s.c2 = 0.7;
        s.c3 = top >= 3 ? -0.4 : 0.0;
        s.c4 = top >= 4 ? 0.9 : 0.0;
        s.c5 = top >= 5 ? 0.3 : 0.0;
        std::vector<float> zeros(64, 0.0f);
        s.Process(zeros.data(), 64);
        for (float v : zeros)
            ASSERT_EQ(v, 0.0f) << top;
    }
}

TEST_F(ZAmpSaturatorTest, NoDriveMeansNoShapingAndASmallMakeUp)
{
    for (double character : {0.0, 0.5, 1.0})
    {
        ZAmpSaturator amp;
        amp.SetCharacter(0, 0.0, character);
        EXPECT_EQ(amp.shaper.mix, 0.0f);
        EXPECT_EQ(amp.harmonics.c3, 0.0);
        EXPECT_EQ(amp.harmonics.c5, 0.0);
        EXPECT_FLOAT_EQ(amp.makeupGain,
                        float(std::pow(10.0, -0.0649834137338 * (1.0 + 0.07280905924 * character) / 20.0)));
        EXPECT_FLOAT_EQ(amp.shaper.evenAmount, float(2.0 * character + 1.0));
    }
}

TEST_F(ZAmpSaturatorTest, TheCharacterSetsTheHarmonicsAndTheMakeUp)
{
    ZAmpSaturator amp;
    amp.SetCharacter(2, 0.5, 0.4);
    // A drive of 0.5 acts as 0.25 in these formulas, so type 2 gets c3 = -0.1 and c5 = 0.3.
    const double x = 0.25;
    EXPECT_DOUBLE_EQ(amp.harmonics.c3, -0.4 * x);
    EXPECT_DOUBLE_EQ(amp.harmonics.c5, 1.2 * x);
    EXPECT_FLOAT_EQ(amp.shaper.mix, 0.25f);
    // p is a loss in dB and q weights it by character. Here p is about 9.19 and the weight about
    // 1.033, so the gain is about 0.34. At zero drive both reduce to the constants of the test
    // above.
    const double p = 17.5264136643 * x * x * x - 46.6135516388 * x * x + 47.040933354 * x + 0.0649834137338;
    const double q = -0.00296672684567 * x * x + 0.036371507976 * x + 1.07280905924;
    EXPECT_FLOAT_EQ(amp.makeupGain, float(std::pow(10.0, -p * (0.4 * q + 1.0 - 0.4) / 20.0)));
    amp.SetCharacter(1, 0.5, 0.4);
    EXPECT_DOUBLE_EQ(amp.harmonics.c5, x);
}

TEST_F(ZAmpSaturatorTest, OnlyTheHigherTypesClipHard)
{
    // A loud constant-free signal: with type 2 nothing passes 1 before the make-up gain (and the DC blocker).
    for (int32_t type : {0, 1, 2, 3})
    {
        ZAmpSaturator amp;
        amp.Setup(kRate);
        amp.SetCharacter(type, 1.0, 0.0);
        amp.harmonics.inputGain = 4.0;
        // A DC blocker can overshoot after a flat clipped top, which would blur the peak measured
        // here.
        amp.dcBlocker = ZFilterCoefficients();
        amp.dcBlocker.b0 = 1.0;
        ZAmpSaturatorState state;
        std::vector<float> x = Sine(4800, 100.0, kRate, 1.0);
        amp.Process(state, x.data(), x.data(), 4800);
        float peak = 0.0f;
        for (float v : x)
            peak = std::max(peak, std::fabs(v));
        if (type >= 2)
            EXPECT_LE(peak, amp.makeupGain * 1.0f + 1e-6f) << type;
        else
            EXPECT_GT(peak, amp.makeupGain * 1.5f) << type;
    }
}

TEST_F(ZAmpSaturatorTest, TheDCBlockerRemovesAnOffset)
{
    ZAmpSaturator amp;
    amp.Setup(kRate);
    amp.SetCharacter(0, 0.0, 0.0);
    ZAmpSaturatorState state;
    // Two seconds at 48 kHz give the filter time to settle.
    std::vector<float> x(96000, 0.5f);
    std::vector<float> out(x.size());
    amp.Process(state, x.data(), out.data(), int32_t(x.size()));
    EXPECT_NEAR(out.back(), 0.0f, 1e-3);
    EXPECT_EQ(x[0], 0.5f);
}

TEST_F(ZAmpSaturatorTest, BlockSplitsDoNotChangeTheOutputAndNothingIsAllocated)
{
    const std::vector<float> in = Noise(5000, 3, 0.9f);
    const auto make = [](ZAmpSaturator& amp)
    {
        amp.Setup(kRate);
        amp.SetCharacter(2, 0.8, 0.6);
    };
    ZAmpSaturator whole;
    make(whole);
    ZAmpSaturatorState wholeState;
    std::vector<float> reference(in.size());
    whole.Process(wholeState, in.data(), reference.data(), int32_t(in.size()));

    ZAmpSaturator split;
    make(split);
    ZAmpSaturatorState splitState;
    const std::vector<float> out =
        RunInBlocks(in, RandomSplit(5000, 1500, 4),
                    [&](const float* i, float* o, int32_t n) { split.Process(splitState, i, o, n); });
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], reference[i], 1e-6) << i;

    std::vector<float> buffer = in;
    // A parameter change between blocks has to be as free of allocation as the processing itself.
    EXPECT_REALTIME_SAFE(split.SetCharacter(3, 0.7, 0.2));
    EXPECT_REALTIME_SAFE(split.Process(splitState, buffer.data(), buffer.data(), 5000));
}
