/*
 * Turns a filter type, frequency, sample rate, q and gain into the five coefficients of a
 * recursive section. Design checks its arguments, derives w, cosW, alpha and amplitude and lets
 * FirstOrder or SecondOrder work in a local value, which moves into the record once it proves
 * finite; otherwise KeepOrIdentity settles what stays. DesignSecondOrder repeats only the last
 * step, so it needs the type, w, cosW, alpha and q that an earlier Design stored. DesignKWeighting
 * runs two designs and scales the second.
 */
#include "library/dsp/filters/ZFilterDesign.h"

#include "library/core/ZException.h"

#include <cmath>

namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr double kLn10Over40 = 0.05756462732485114;  // A = exp(gainDb * this) = 10^(gainDb / 40)
constexpr double kPiSquared = 9.869604401089358;
constexpr double kEpsilon = 1e-8;

// Zero at z = -kZero12; 1 / (1 + kZero12) makes the DC gain of type 12 exactly 1.
constexpr double kZero12 = 0.13015964383300485;
constexpr double kGain12 = 0.8848307453347383;
constexpr double kOneMinusGain12 = 0.11516925466526173;

[[noreturn]] void ThrowInvalidType() { throw ZException(ZString("Invalid filter type."), kErrorInvalidArgument); }

// Feed-forward and feedback terms alternate, so the braces in Normalised must keep this order. A
// default-made value is the identity section.
struct Coefficients
{
    double b0 = 1.0, a1 = 0.0, b1 = 0.0, a2 = 0.0, b2 = 0.0;

    // Asked after the formulas have run, so that an overflow or a division by zero that reaches
    // the result is caught before Store.
    bool IsFinite() const
    {
        return std::isfinite(b0) && std::isfinite(a1) && std::isfinite(b1) && std::isfinite(a2) && std::isfinite(b2);
    }
};

// Five zeros mean that nothing was designed yet; an identity section has b0 = 1 and counts as a
// design.
bool HoldsDesign(const ZFilterCoefficients& s)
{
    return s.b0 != 0.0 || s.a1 != 0.0 || s.b1 != 0.0 || s.a2 != 0.0 || s.b2 != 0.0;
}

// What invalid values leave behind: the previous design, or the identity section when there is none.
void KeepOrIdentity(ZFilterCoefficients& s)
{
    // A kept design leaves the changed flag as it is, since no coefficient has moved.
    if (HoldsDesign(s))
        return;
    s.b0 = 1.0;
    s.a1 = s.b1 = s.a2 = s.b2 = 0.0;
    s.changed = 1;
}

void Store(ZFilterCoefficients& s, const Coefficients& c)
{
    s.b0 = c.b0;
    s.a1 = c.a1;
    s.b1 = c.b1;
    s.a2 = c.a2;
    s.b2 = c.b2;
    s.changed = 1;
}

// Normalised by a0; feedback stored with the sign with which it is added.
Coefficients Normalised(double b0, double b1, double b2, double a0, double a1, double a2)
{
    return {b0 / a0, -a1 / a0, b1 / a0, -a2 / a0, b2 / a0};
}

Coefficients FirstOrder(int32_t type, double w)
{
    // The pole: 1 at w = 0, moving towards 0 as w grows.
    const double p = std::exp(-w);
    Coefficients c;
    switch (type)
    {
    case 6:
        c.b0 = 1.0 - p;
        c.a1 = p;
        break;
    case 7:
        // b0 and b1 cancel at DC. At Nyquist they add up to 1 + p over a denominator of 1 + p, a
        // gain of 1.
        c.b0 = (1.0 + p) / 2.0;
        c.b1 = -(1.0 + p) / 2.0;
        c.a1 = p;
        break;
    case 11:
        // The numerator is the denominator reversed and negated, so the magnitude stays 1 and only
        // the phase turns.
        c.b0 = p;
        c.b1 = -1.0;
        c.a1 = p;
        break;
    case 12:
        c.b0 = kGain12 * (1.0 - p);
        c.b1 = kZero12 * c.b0;
        c.a1 = p;
        break;
    case 13:
    {
        const double b1Of12 = kZero12 * kGain12 * (1.0 - p);
        // One minus type 12 over the same denominator: b0 is 1 - kGain12 * (1 - p) with the
        // product multiplied out, and b1 is -p minus the b1 of type 12. Their sum is 0, so DC is
        // blocked.
        c.b0 = kGain12 * p + kOneMinusGain12;
        c.b1 = -(b1Of12 + p);
        c.a1 = p;
        break;
    }
    case 14:
    case 15:
    {
        const double s = std::sin(w);
        // At w = pi / 2, s is 1 and the cosine 0, so k = 0.5 and the pole is 0: type 14 gets 0.5
        // and 0.5, type 15 gets 0.5 and -0.5, and the two add up to the input.
        const double k = 1.0 / (1.0 + s + std::cos(w));
        const double pole = (1.0 - s + std::cos(w)) * k;
        if (type == 14)
        {
            c.b0 = s * k;
            c.b1 = s * k;
        }
        else
        {
            c.b0 = 1.0 - s * k;
            c.b1 = -(pole + s * k);
        }
        c.a1 = pole;
        break;
    }
    default:
        break;
    }
    return c;
}

// NaN fails the comparison and gives 0 just as a negative value does, so rounding below zero
// cannot spread through PeakAnalog.
inline double PositiveRoot(double x) { return x > 0.0 ? std::sqrt(x) : 0.0; }

// Orfanidis' peaking equaliser with a prescribed Nyquist gain; reference gain 1, differences regularised.
Coefficients PeakAnalog(double w, double q, double A)
{
    const double G = A * A;
    const double GG = G * G;
    const double w2 = w * w;
    const double D0 = (w2 - kPiSquared) * (w2 - kPiSquared);
    // Squared gain of the analog peak at Nyquist. At w = 0 it is 1; at w = pi D0 vanishes and it
    // is G * G, so the prescribed gain G1 runs from 1 to the full peak gain G.
    const double R = (D0 + w2 * kPiSquared * G / (q * q)) / (D0 + w2 * kPiSquared / (q * q * G));
    const double G1 = PositiveRoot(R);
    const double Rplus = R > 0.0 ? R : 0.0;
    const double GB = G1 * G > 0.0 ? G1 * G : 0.0;
    // These differences serve as divisors and under roots. At w = pi both GB and Rplus equal G *
    // G, and without kEpsilon F00 / F11 would divide by zero.
    const double G00 = std::fabs(GG - 1.0) + kEpsilon;
    const double G11 = std::fabs(GG - Rplus) + kEpsilon;
    const double G01 = std::fabs(GG - G1) + kEpsilon;
    const double F00 = std::fabs(GB - 1.0) + kEpsilon;
    const double F11 = std::fabs(GB - Rplus) + kEpsilon;
    const double F01 = std::fabs(GB - G1) + kEpsilon;
    const double F = std::fabs(GG - GB) + kEpsilon;
    const double t = std::tan(w / 2.0);
    const double W2 = PositiveRoot(G11 / G00) * t * t;
    // For a boost G1 lies between 1 and G, so GB - GG and 1 - GB are both negative or zero; for a
    // cut both are positive or zero. The ratio under the root is therefore not negative either
    // way.
    const double DW =
        (1.0 + PositiveRoot(F00 / F11) * W2) * std::tan(PositiveRoot((GB - GG) / (1.0 - GB)) * (w / 2.0) / (q * A));
    const double Cw = F11 * DW * DW - 2.0 * W2 * (F01 - PositiveRoot(F00 * F11));
    const double Dw = 2.0 * W2 * (G01 - PositiveRoot(G00 * G11));
    const double Ahat = PositiveRoot((Cw + Dw) / F);
    const double Bhat = PositiveRoot((GG * Cw + GB * Dw) / F);
    return Normalised(G1 + W2 + Bhat, -2.0 * (G1 - W2), G1 + W2 - Bhat, 1.0 + W2 + Ahat, -2.0 * (1.0 - W2),
                      1.0 + W2 - Ahat);
}

Coefficients SecondOrder(int32_t type, double c, double alpha, double w, double q, double A)
{
    switch (type)
    {
    case 0:
        return Normalised(1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
    case 1:
        // At A = 1 the bandwidth ratio in PeakAnalog is 0 / 0, which PositiveRoot turns into 0;
        // Ahat then collapses too and a2 / a0 reaches 1, with poles on the unit circle. The type 0
        // formula has no such point.
        if (std::fabs(A - 1.0) <= 1e-5)
            return SecondOrder(0, c, alpha, w, q, A);
        return PeakAnalog(w, q, A);
    case 2:
    {
        // The shelf gain is A * A at DC and 1 at Nyquist; type 3 flips the sign of the cosine
        // terms and swaps the two ends.
        const double r = 2.0 * std::sqrt(A) * alpha;
        return Normalised(A * ((A + 1.0) - (A - 1.0) * c + r), 2.0 * A * ((A - 1.0) - (A + 1.0) * c),
                          A * ((A + 1.0) - (A - 1.0) * c - r), (A + 1.0) + (A - 1.0) * c + r,
                          -2.0 * ((A - 1.0) + (A + 1.0) * c), (A + 1.0) + (A - 1.0) * c - r);
    }
    case 3:
    {
        const double r = 2.0 * std::sqrt(A) * alpha;
        return Normalised(A * ((A + 1.0) + (A - 1.0) * c + r), -2.0 * A * ((A - 1.0) + (A + 1.0) * c),
                          A * ((A + 1.0) + (A - 1.0) * c - r), (A + 1.0) - (A - 1.0) * c + r,
                          2.0 * ((A - 1.0) - (A + 1.0) * c), (A + 1.0) - (A - 1.0) * c - r);
    }
    case 4:
        // At w = pi / 2 and q = 0.5, c is 0 and alpha 1, which gives 0.25, 0.5, 0.25 without
        // feedback: gain 1 at DC, 0 at Nyquist.
        return Normalised((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    case 5:
        return Normalised((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    case 8:
        return Normalised(alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    case 9:
        return Normalised(1.0, -2.0 * c, 1.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    default:  // 10
        // The numerator holds the denominator's coefficients in reverse, which keeps the magnitude
        // at 1.
        return Normalised(1.0 - alpha, -2.0 * c, 1.0 + alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    }
}

bool IsSecondOrder(int32_t type) { return (type >= 0 && type <= 5) || (type >= 8 && type <= 10); }
}

void ZFilterDesign::Design(ZFilterCoefficients& section, int32_t type, double gainDb, double frequencyHz,
                           double sampleRateHz, double q)
{
    if (!IsValidType(type))
        ThrowInvalidType();
    const bool firstOrder = IsFirstOrder(type);
    const bool valid = std::isfinite(gainDb) && std::isfinite(frequencyHz) && std::isfinite(sampleRateHz) &&
                       sampleRateHz > 0.0 && std::isfinite(q) && (firstOrder || q > 0.0);
    if (!valid)
    {
        KeepOrIdentity(section);
        return;
    }
    const double w = frequencyHz * kTwoPi / sampleRateHz;
    if (firstOrder)
    {
        const Coefficients c = FirstOrder(type, w);
        if (!c.IsFinite())
        {
            KeepOrIdentity(section);
            return;
        }
        // cosW, alpha and gain keep their old values on this path; DesignSecondOrder refuses
        // first-order types and so does not read them.
        section.type = uint32_t(type);
        section.frequency = frequencyHz;
        section.sampleRate = sampleRateHz;
        section.quality = q;
        section.w = w;
        Store(section, c);
        return;
    }
    const double cosW = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    // Square root of the linear gain: +12 dB gives about 1.995, whose square is 3.98. Types above
    // 3 ignore it.
    const double A = std::exp(gainDb * kLn10Over40);
    // A flat gain band is the identity section: exact, and cheap for kernels that pass such a section by.
    // DesignSecondOrder keeps the formulas at A = 1, so that a per-sample redesign stays continuous.
    const Coefficients c = gainDb == 0.0 && type <= 3 ? Coefficients{} : SecondOrder(type, cosW, alpha, w, q, A);
    if (!c.IsFinite())
    {
        KeepOrIdentity(section);
        return;
    }
    section.type = uint32_t(type);
    section.frequency = frequencyHz;
    section.sampleRate = sampleRateHz;
    section.quality = q;
    section.w = w;
    section.cosW = cosW;
    section.alpha = alpha;
    section.gain = gainDb;
    Store(section, c);
}

void ZFilterDesign::DesignSecondOrder(ZFilterCoefficients& section, double amplitude)
{
    const int32_t type = int32_t(section.type);
    if (!IsSecondOrder(type))
        ThrowInvalidType();
    // Works on values only, so testing the amplitude afterwards is early enough: the record is
    // still untouched.
    const Coefficients c = SecondOrder(type, section.cosW, section.alpha, section.w, section.quality, amplitude);
    if (!std::isfinite(amplitude) || amplitude <= 0.0 || !c.IsFinite())
    {
        KeepOrIdentity(section);
        return;
    }
    // The record's gain field still holds the decibel value of the last Design, not this
    // amplitude.
    Store(section, c);
}

void ZFilterDesign::DesignKWeighting(ZFilterCoefficients* sections, double sampleRateHz)
{
    Design(sections[0], ZFilterType::HighShelf, 4.0, 1501.5, sampleRateHz, 0.7072);
    Design(sections[1], ZFilterType::HighPass, 0.0, 38.05, sampleRateHz, 0.5);
    constexpr double kHighPassGain = 1.0049859725991726;
    // Scaling the numerator alone raises the level by about 0.04 dB and leaves poles and zeros in
    // place. It has to follow Design, which overwrites these three values.
    sections[1].b0 *= kHighPassGain;
    sections[1].b1 *= kHighPassGain;
    sections[1].b2 *= kHighPassGain;
}
