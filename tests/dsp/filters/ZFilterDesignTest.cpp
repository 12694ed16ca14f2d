/*
 * Checks the filter designs by measuring the frequency response of the finished coefficients and
 * comparing it with formulas computed independently here. Prototype and FirstOrder give the
 * expected complex response, ExpectMatch compares magnitudes in decibels, and the probes and
 * frequencies are shared by the sweeping tests. The remaining tests cover the terms a design
 * stores in the section, which DesignSecondOrder later reads, and what is left in a section when a
 * design is refused.
 */
#include "library/dsp/filters/ZFilterDesign.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZThrown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>

using namespace dsptest;

namespace
{
constexpr double kRate = 48000.0;
using Complex = std::complex<double>;

// The analog prototypes of the cookbook's second-order types, at s = j Omega (Omega prewarped to w0).
Complex Prototype(int32_t type, double omega, double gainDb, double q)
{
    const Complex s(0.0, omega);
    // A is the square root of the linear gain, because a peak applies it twice: at omega = 1 the
    // terms s * s + 1 cancel and (A / q) / (1 / (A * q)) leaves A * A. For 6 dB, A is about 1.413
    // and A * A about 1.995.
    const double A = std::pow(10.0, gainDb / 40.0);
    const double r = std::sqrt(A) / q;
    switch (type)
    {
    case 0:
        return (s * s + s * (A / q) + 1.0) / (s * s + s / (A * q) + 1.0);
    case 2:
        // At s = 0 this gives A * A, the full gain, and for large s it tends to 1. The next case
        // is its mirror image.
        return A * (s * s + r * s + A) / (A * s * s + r * s + 1.0);
    case 3:
        return A * (A * s * s + r * s + 1.0) / (s * s + r * s + A);
    case 4:
        return 1.0 / (s * s + s / q + 1.0);
    case 5:
        return s * s / (s * s + s / q + 1.0);
    case 8:
        // The s / q in the numerator equals the middle term of the denominator, so the peak is 1
        // whatever the quality.
        return (s / q) / (s * s + s / q + 1.0);
    case 9:
        return (s * s + 1.0) / (s * s + s / q + 1.0);
    default:  // 10
        return (s * s - s / q + 1.0) / (s * s + s / q + 1.0);
    }
}

// The first-order types from their poles and zeros: p = exp(-w0).
Complex FirstOrder(int32_t type, double f, double f0)
{
    const double w0 = 2.0 * std::numbers::pi * f0 / kRate;
    const double p = std::exp(-w0);
    // z1 is a delay of one sample at frequency f. It is 1 at DC and -1 at half the sample rate,
    // which is the quick way to check the cases below.
    const Complex z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / kRate);
    // This factor cancels the extra zero's gain at DC: with z1 = 1 the low-pass becomes g * (1 -
    // p) * 1.13015964383300485 / (1 - p) = 1.
    const double g = 1.0 / (1.0 + 0.13015964383300485);
    const Complex lowPassZero = g * (1.0 - p) * (1.0 + 0.13015964383300485 * z1) / (1.0 - p * z1);
    const double omega = Warped(f, f0, kRate);
    const Complex s(0.0, omega);
    switch (type)
    {
    case 6:
        return (1.0 - p) / (1.0 - p * z1);
    case 7:
        // The factor (1 + p) / 2 brings the gain to 1 at half the sample rate, where 1 - z1 is 2
        // and the denominator is 1 + p.
        return (1.0 + p) / 2.0 * (1.0 - z1) / (1.0 - p * z1);
    case 11:
        return (p - z1) / (1.0 - p * z1);
    case 12:
        return lowPassZero;
    case 13:
        // Defined as what the low-pass leaves over, so the two add up to the input and this one is
        // exactly 0 at DC.
        return 1.0 - lowPassZero;
    case 14:
        // The last two cases are analog sections at the prewarped frequency, unlike the ones
        // above, which are written directly in z1.
        return 1.0 / (1.0 + s);
    default:  // 15
        return s / (1.0 + s);
    }
}

struct Probe
{
    double f0;
    double gainDb;
    double q;
};
const Probe kProbes[] = {
    {100.0, -12.0, 0.5}, {1000.0, 6.0, 0.7071067811865476}, {10000.0, 0.0, 4.0}, {3000.0, 18.0, 2.0}};
// The list stays below 24000 Hz, half the sample rate, where the bilinear transform sends the
// analog frequency to infinity. Some entries equal a probe's f0, so the centre of a section is
// measured too.
const double kFrequencies[] = {20.0, 95.0, 200.0, 1000.0, 2999.0, 5000.0, 10000.0, 15000.0, 23000.0};

// Only the magnitude is compared, so a wrong phase or sign passes unnoticed.
void ExpectMatch(const ZFilterCoefficients& c, const Complex& expected, double f, const char* what)
{
    const double want = std::abs(expected);
    // The limit is -80 dB. A notch measured at its own centre, such as type 9 with f0 = 1000 at
    // 1000 Hz, has an expected gain of 0 and no finite decibel value.
    if (want < 1e-4)  // near a zero the dB comparison says nothing
        return;
    EXPECT_NEAR(SectionDb(c, f, kRate), Db(want), 0.01) << what << " at " << f << " Hz";
}
}

class ZFilterDesignTest : public DspTest
{
};

TEST_F(ZFilterDesignTest, SecondOrderTypesFollowTheirAnalogPrototypesThroughTheBilinearTransform)
{
    for (int32_t type : {0, 2, 3, 4, 5, 8, 9, 10})
        for (const Probe& p : kProbes)
        {
            ZFilterCoefficients c;
            ZFilterDesign::Design(c, type, p.gainDb, p.f0, kRate, p.q);
            for (double f : kFrequencies)
                ExpectMatch(c, Prototype(type, Warped(f, p.f0, kRate), p.gainDb, p.q), f,
                            ("type " + std::to_string(type)).c_str());
        }
}

TEST_F(ZFilterDesignTest, FirstOrderTypesMatchTheirPolesAndZeros)
{
    for (int32_t type : {6, 7, 11, 12, 13, 14, 15})
        for (const Probe& p : kProbes)
        {
            ZFilterCoefficients c;
            // A marker value that no probe uses, so a design that wrote the gain would be caught.
            c.gain = 123.0;
            ZFilterDesign::Design(c, type, p.gainDb, p.f0, kRate, p.q);
            EXPECT_EQ(c.gain, 123.0) << "first-order designs leave the gain alone";
            // A first-order section has one pole and one zero, so both second-delay terms must be
            // exactly 0.
            EXPECT_EQ(c.a2, 0.0);
            EXPECT_EQ(c.b2, 0.0);
            for (double f : kFrequencies)
                ExpectMatch(c, FirstOrder(type, f, p.f0), f, ("type " + std::to_string(type)).c_str());
        }
}

TEST_F(ZFilterDesignTest, PeakAnalogHitsItsGainAtTheCentreAndTheAnalogGainAtNyquist)
{
    for (const Probe& p : kProbes)
    {
        // Drops the 10000 Hz probe. Zero gain has its own test, which expects the identity.
        if (p.gainDb == 0.0)
            continue;
        ZFilterCoefficients c;
        ZFilterDesign::Design(c, ZFilterType::PeakAnalog, p.gainDb, p.f0, kRate, p.q);
        EXPECT_NEAR(SectionDb(c, p.f0, kRate), p.gainDb, 0.01) << p.f0;
        EXPECT_NEAR(SectionDb(c, 0.0, kRate), 0.0, 0.01);
        // The analog prototype's squared gain at the Nyquist frequency.
        const double w = 2.0 * std::numbers::pi * p.f0 / kRate;
        const double G = std::pow(10.0, p.gainDb / 20.0);
        const double pi2 = std::numbers::pi * std::numbers::pi;
        const double d0 = (w * w - pi2) * (w * w - pi2);
        // This is the squared magnitude of the peak prototype at pi, with G = A * A. For 3000 Hz,
        // 18 dB and q = 2, R is about 1.0315, a gain of 1.016 or 0.13 dB, whereas a bilinear peak
        // would return to exactly 0 dB there.
        const double R = (d0 + w * w * pi2 * G / (p.q * p.q)) / (d0 + w * w * pi2 / (p.q * p.q * G));
        // The section at z = -1, where odd delays change sign. The feedback terms are added in the
        // difference equation, so they enter the denominator negated: 1 - a1 * z1 - a2 * z1 * z1
        // becomes 1 + a1 - a2.
        const double nyquist = (c.b0 - c.b1 + c.b2) / (1.0 + c.a1 - c.a2);
        EXPECT_NEAR(nyquist, std::sqrt(R), 1e-9 * std::sqrt(R));
    }
}

TEST_F(ZFilterDesignTest, PeakAnalogEqualsPeakForTinyGains)
{
    ZFilterCoefficients a, b;
    ZFilterDesign::Design(a, ZFilterType::Peak, 0.0001, 2000.0, kRate, 1.5);
    ZFilterDesign::Design(b, ZFilterType::PeakAnalog, 0.0001, 2000.0, kRate, 1.5);
    // Exact equality, not a tolerance: at 0.0001 dB both types must arrive at the same
    // coefficients.
    EXPECT_EQ(a.b0, b.b0);
    EXPECT_EQ(a.a1, b.a1);
    EXPECT_EQ(a.b2, b.b2);
}

TEST_F(ZFilterDesignTest, ZeroGainGivesTheIdentityForTheGainTypes)
{
    for (int32_t type : {0, 1, 2, 3})
    {
        ZFilterCoefficients c;
        ZFilterDesign::Design(c, type, 0.0, 700.0, kRate, 0.9);
        for (double f : kFrequencies)
            EXPECT_NEAR(SectionDb(c, f, kRate), 0.0, 1e-9) << type;
        // The identity section itself, not a flat one whose numerator equals its denominator.
        EXPECT_EQ(c.b0, 1.0) << type;
        EXPECT_EQ(c.b1, 0.0) << type;
        EXPECT_EQ(c.b2, 0.0) << type;
        EXPECT_EQ(c.a1, 0.0) << type;
        EXPECT_EQ(c.a2, 0.0) << type;
        EXPECT_EQ(c.changed, 1) << type;
        // The stored terms stay those of the design, for a later DesignSecondOrder.
        EXPECT_EQ(c.gain, 0.0) << type;
        // 1.8 is twice the quality of 0.9, from alpha = sin(w) / (2 * q).
        EXPECT_NEAR(c.alpha, std::sin(c.w) / 1.8, 1e-15) << type;
    }
}

TEST_F(ZFilterDesignTest, DesignStoresItsTermsAndSetsTheChangedFlag)
{
    ZFilterCoefficients c;
    // Cleared first, so that the 1 found at the end can only come from Design.
    c.changed = 0;
    ZFilterDesign::Design(c, ZFilterType::HighShelf, 3.0, 4000.0, kRate, 0.8);
    EXPECT_EQ(c.type, 3u);
    EXPECT_EQ(c.frequency, 4000.0);
    EXPECT_EQ(c.sampleRate, kRate);
    EXPECT_EQ(c.quality, 0.8);
    EXPECT_EQ(c.gain, 3.0);
    EXPECT_DOUBLE_EQ(c.w, 4000.0 * 6.283185307179586 / kRate);
    EXPECT_DOUBLE_EQ(c.cosW, std::cos(c.w));
    // With w = pi / 6 the sine is 0.5, so alpha is 0.5 / 1.6 = 0.3125, where 1.6 is twice the
    // quality.
    EXPECT_DOUBLE_EQ(c.alpha, std::sin(c.w) / 1.6);
    EXPECT_EQ(c.changed, 1);
}

TEST_F(ZFilterDesignTest, LowPassWithZeroHasUnityGainAtDCAndItsComplementsNone)
{
    for (double f0 : {30.0, 500.0, 8000.0, 20000.0})
    {
        ZFilterCoefficients c12, c13, c15;
        ZFilterDesign::Design(c12, ZFilterType::LowPass6Zero, 0.0, f0, kRate, 1.0);
        ZFilterDesign::Design(c13, ZFilterType::HighPass6Zero, 0.0, f0, kRate, 1.0);
        ZFilterDesign::Design(c15, ZFilterType::HighPass6Bilinear, 0.0, f0, kRate, 1.0);
        EXPECT_NEAR(std::abs(SectionResponse(c12, 0.0, kRate)), 1.0, 1e-12);
        EXPECT_NEAR(std::abs(SectionResponse(c13, 0.0, kRate)), 0.0, 1e-12);
        EXPECT_NEAR(std::abs(SectionResponse(c15, 0.0, kRate)), 0.0, 1e-12);
    }
}

TEST_F(ZFilterDesignTest, AnInvalidTypeThrowsBeforeAnythingChanges)
{
    // Valid types end at 15, so 16 is the first one past the range and -1 the first one below it.
    for (int32_t type : {16, -1, 1000})
    {
        ZFilterCoefficients c;
        ZFilterDesign::Design(c, ZFilterType::Peak, 6.0, 1000.0, kRate, 1.0);
        ZFilterCoefficients before = c;
        // Cleared after the valid design, so a flag raised before the throw would show. The
        // refused call also uses another gain, frequency, rate and quality, so a partial store
        // would show as well.
        c.changed = 0;
        EXPECT_EQ(testsupport::MessageOf([&] { ZFilterDesign::Design(c, type, 3.0, 500.0, 44100.0, 2.0); }),
                  "Invalid filter type.");
        EXPECT_EQ(c.type, before.type);
        EXPECT_EQ(c.frequency, 1000.0);
        EXPECT_EQ(c.sampleRate, kRate);
        EXPECT_EQ(c.w, before.w);
        EXPECT_EQ(c.cosW, before.cosW);
        EXPECT_EQ(c.b0, before.b0);
        EXPECT_EQ(c.changed, 0);
    }
}

TEST_F(ZFilterDesignTest, DesignSecondOrderRefusesFirstOrderTypes)
{
    for (uint32_t type : {6u, 7u, 11u, 15u, 40u})
    {
        ZFilterCoefficients c;
        // DesignSecondOrder takes its input from the section, so the terms are filled in by hand.
        // They are all usable values, which leaves the type as the only ground for refusal.
        c.type = type;
        c.w = 0.1;
        c.cosW = std::cos(0.1);
        c.alpha = 0.05;
        c.quality = 1.0;
        EXPECT_EQ(testsupport::MessageOf([&] { ZFilterDesign::DesignSecondOrder(c, 1.0); }), "Invalid filter type.");
        // Still the starting value of a new section: the throw comes before a coefficient is
        // written.
        EXPECT_EQ(c.b0, 0.0);
    }
}

TEST_F(ZFilterDesignTest, ValuesThatWouldGiveNonFiniteCoefficientsKeepThePreviousSection)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        int32_t type;
        double gain, frequency, rate, q;
    };
    // The cases reach the refusal in different ways: a zero rate makes w infinite, a zero quality
    // makes alpha infinite, and 1e308 dB overflows the power of ten. The last one has zero gain,
    // which would otherwise give the identity, so a negative rate must be refused ahead of that
    // shortcut.
    const Case cases[] = {
        {0, 6.0, 1000.0, 0.0, 1.0},       {4, 0.0, 1000.0, 48000.0, 0.0}, {5, 0.0, 1000.0, 48000.0, -1.0},
        {0, nan, 1000.0, 48000.0, 1.0},   {2, 3.0, inf, 48000.0, 1.0},    {3, 3.0, 1000.0, nan, 1.0},
        {1, 1e308, 1000.0, 48000.0, 1.0}, {6, 0.0, 1000.0, 0.0, 0.0},     {9, 0.0, 1000.0, 48000.0, nan},
        {0, 0.0, 1000.0, -48000.0, 1.0},
    };
    for (const Case& k : cases)
    {
        ZFilterCoefficients designed;
        ZFilterDesign::Design(designed, ZFilterType::LowShelf, 4.0, 300.0, kRate, 0.7);
        const ZFilterCoefficients before = designed;
        ZFilterDesign::Design(designed, k.type, k.gain, k.frequency, k.rate, k.q);
        EXPECT_EQ(designed.b0, before.b0) << k.type;
        EXPECT_EQ(designed.a1, before.a1);
        EXPECT_EQ(designed.b1, before.b1);
        EXPECT_EQ(designed.a2, before.a2);
        EXPECT_EQ(designed.b2, before.b2);
        // The type is kept together with the coefficients, so the stored description still fits
        // the section that is running.
        EXPECT_EQ(designed.type, before.type);

        // A new section has b0 = 0 and would output silence. With no earlier design to keep, the
        // refused one must leave a section that passes its input unchanged.
        ZFilterCoefficients fresh;
        ZFilterDesign::Design(fresh, k.type, k.gain, k.frequency, k.rate, k.q);
        EXPECT_EQ(fresh.b0, 1.0) << "a section without a design becomes the identity";
        EXPECT_EQ(fresh.a1, 0.0);
        EXPECT_EQ(fresh.b1, 0.0);
        EXPECT_EQ(fresh.a2, 0.0);
        EXPECT_EQ(fresh.b2, 0.0);
    }
}

TEST_F(ZFilterDesignTest, DesignSecondOrderTakesTheCallersAmplitude)
{
    ZFilterCoefficients a, b;
    ZFilterDesign::Design(a, ZFilterType::Peak, 9.0, 2500.0, kRate, 1.2);
    // Zero gain makes b the identity, but its w, cosW and alpha are stored, so the next call can
    // build the 9 dB peak from them with an amplitude of 10^(9 / 40), about 1.679.
    ZFilterDesign::Design(b, ZFilterType::Peak, 0.0, 2500.0, kRate, 1.2);
    ZFilterDesign::DesignSecondOrder(b, std::pow(10.0, 9.0 / 40.0));
    EXPECT_NEAR(b.b0, a.b0, 1e-15);
    EXPECT_NEAR(b.a2, a.a2, 1e-15);
    const double kept = b.b0;
    // The peak's denominator holds alpha / A, so an amplitude of 0 is refused without a throw and
    // the previous coefficients stay.
    ZFilterDesign::DesignSecondOrder(b, 0.0);
    EXPECT_EQ(b.b0, kept) << "an amplitude of 0 would divide by zero";
}
