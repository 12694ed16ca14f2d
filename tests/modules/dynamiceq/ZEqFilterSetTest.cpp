/*
 * Holds the filter set to independent references: analytic magnitudes for the static designs, and
 * plain per-sample recursions or single-channel runs for the dynamic ones. Design and
 * AppendCascade turn a code, gain and width into a row of weighted sections, which the first tests
 * measure through ResponseDb. ProcessDynamic and ProcessDynamicPair then redesign those sections
 * as a gain signal moves, with filter states kept in separate lists. The later tests compare
 * samples, coefficients and states, often bit for bit, so a faster path may not change a result.
 */
#include "library/modules/dynamiceq/ZEqFilterSet.h"

#include "library/dsp/filters/ZFilterDesign.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
constexpr double kPi = 3.141592653589793;

// Textbook bilinear second-order sections (Audio EQ Cookbook), evaluated on the unit circle.
std::complex<double> CookbookResponse(int type, double gainDb, double f0, double fs, double q, double f)
{
    // The square root of the linear gain. In the peak, A multiplies the numerator term and divides
    // the denominator term, so the centre reaches A * A: for 12 dB, A is 1.995 and the centre gain
    // 3.98.
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2 * kPi * f0 / fs;
    const double c = std::cos(w0), s = std::sin(w0), al = s / (2 * q);
    double b0, b1, b2, a0, a1, a2;
    const double sa = 2 * std::sqrt(A) * al;
    switch (type)
    {
    case 0:
        b0 = 1 + al * A;
        b1 = -2 * c;
        b2 = 1 - al * A;
        a0 = 1 + al / A;
        a1 = -2 * c;
        a2 = 1 - al / A;
        break;
    case 2:
        b0 = A * ((A + 1) - (A - 1) * c + sa);
        b1 = 2 * A * ((A - 1) - (A + 1) * c);
        b2 = A * ((A + 1) - (A - 1) * c - sa);
        a0 = (A + 1) + (A - 1) * c + sa;
        a1 = -2 * ((A - 1) + (A + 1) * c);
        a2 = (A + 1) + (A - 1) * c - sa;
        break;
    case 3:
        b0 = A * ((A + 1) + (A - 1) * c + sa);
        b1 = -2 * A * ((A - 1) + (A + 1) * c);
        b2 = A * ((A + 1) + (A - 1) * c - sa);
        a0 = (A + 1) - (A - 1) * c + sa;
        a1 = 2 * ((A - 1) - (A + 1) * c);
        a2 = (A + 1) - (A - 1) * c - sa;
        break;
    case 4:
        b0 = (1 - c) / 2;
        b1 = 1 - c;
        b2 = (1 - c) / 2;
        a0 = 1 + al;
        a1 = -2 * c;
        a2 = 1 - al;
        break;
    case 5:
        b0 = (1 + c) / 2;
        b1 = -(1 + c);
        b2 = (1 + c) / 2;
        a0 = 1 + al;
        a1 = -2 * c;
        a2 = 1 - al;
        break;
    case 8:
        b0 = al;
        b1 = 0;
        b2 = -al;
        a0 = 1 + al;
        a1 = -2 * c;
        a2 = 1 - al;
        break;
    case 9:
        b0 = 1;
        b1 = -2 * c;
        b2 = 1;
        a0 = 1 + al;
        a1 = -2 * c;
        a2 = 1 - al;
        break;
    // An all-pass: the numerator is the denominator in reverse order, so the magnitude is 1 at
    // every frequency. Any type without a case of its own ends up here too.
    default:
        b0 = 1 - al;
        b1 = -2 * c;
        b2 = 1 + al;
        a0 = 1 + al;
        a1 = -2 * c;
        a2 = 1 - al;
        break;
    }
    // This is z to the power -1 at the probed frequency, so the polynomials below are evaluated
    // directly from the coefficients.
    const std::complex<double> z1 = std::polar(1.0, -2 * kPi * f / fs);
    return (b0 + b1 * z1 + b2 * z1 * z1) / (a0 + a1 * z1 + a2 * z1 * z1);
}

double Db(std::complex<double> h) { return 20 * std::log10(std::abs(h)); }

// Two channels' test signals of n samples: gains swinging by 12 dB and tones, each channel at its own rates.
void SwingingPair(std::vector<float> (&gain)[2], std::vector<float> (&x)[2], int n)
{
    for (int k = 0; k < 2; ++k)
    {
        gain[k].resize(size_t(n));
        x[k].resize(size_t(n));
        for (int j = 0; j < n; ++j)
        {
            // The second channel's gain moves at 0.03 radians per sample against 0.01 for the
            // first, and its tone at 0.12 against 0.07. A mix-up of channels therefore cannot go
            // unnoticed.
            gain[k][size_t(j)] = float(12.0 * std::sin(j * (0.01 + 0.02 * k)));
            x[k][size_t(j)] = float(0.5 * std::sin(j * (0.07 + 0.05 * k)));
        }
    }
}

// The Butterworth magnitude of order 2m after the bilinear transform.
double ButterworthDb(bool low, int m, double fc, double fs, double f)
{
    // The bilinear transform bends the frequency axis by a tangent, so the ratio is taken between
    // tangents. At the cutoff it is 1 and the result -10 * log10(2) = -3.01 dB for any order. The
    // high-pass uses the inverse ratio.
    const double r = std::tan(kPi * f / fs) / std::tan(kPi * fc / fs);
    const double x = low ? r : 1.0 / r;
    return -10 * std::log10(1 + std::pow(x, 2.0 * 2 * m));
}

// Quality of section i, counted from 0, in a row of m. One section gives 1 / (2 * sin(45 degrees))
// = 0.7071, and two give 1.3066 and 0.5412.
double ButterQ(int m, int i) { return 1.0 / (2 * std::sin((2.0 * (i + 1) - 1) * kPi / (4.0 * m))); }

// The expected dB response of a Butterworth row of a shelf type with the gain spread evenly.
double ShelfRowDb(int type, double g, double f0, double fs, int m, double f)
{
    // Sections in series multiply their responses, so their decibels add. With 6 dB over ten
    // sections each one contributes 0.6 dB at full depth.
    double sum = 0;
    for (int i = 0; i < m; ++i)
        sum += Db(CookbookResponse(type, g / m, f0, fs, ButterQ(m, i), f));
    return sum;
}

const double kRates[] = {44100.0, 48000.0, 96000.0};
// The highest probe stays below 22050 Hz, half of the lowest rate, so one list serves all three
// rates.
const double kProbes[] = {31.0, 120.0, 700.0, 2500.0, 9000.0, 15000.0};
constexpr double kTolerance = 0.01;
}

// Pairs a band type, which CodeOfBandType translates for the design, with the type number that
// CookbookResponse expects. The two numberings differ: band type 6 is section type 2.
struct SingleSectionCase
{
    int bandType;
    int sectionType;
    bool usesGain;
};

TEST(ZEqFilterSetTest, SingleSectionCodesMatchTheirAnalyticResponse)
{
    const SingleSectionCase cases[] = {{0, 0, true}, {6, 2, true}, {7, 3, true}, {10, 8, false}, {11, 9, false}};
    for (const auto& k : cases)
        for (double fs : kRates)
        {
            ZEqFilterSet set;
            const double g = 7.5, f0 = 1000.0, q = 1.3;
            // The gain of 7.5 dB is passed to the band-pass and the notch too, so a design that
            // let it leak into them would fail.
            set.Design(ZEqFilterSet::CodeOfBandType(k.bandType), g, f0, fs, q, 0.5, 5);
            ASSERT_EQ(set.count, 1);
            for (double f : kProbes)
                EXPECT_NEAR(set.ResponseDb(f, fs),
                            Db(CookbookResponse(k.sectionType, k.usesGain ? g : 0, f0, fs, q, f)), kTolerance)
                    << "type " << k.bandType << " fs " << fs << " f " << f;
        }
}

TEST(ZEqFilterSetTest, PeakAnalogReachesItsGainAtTheCentre)
{
    for (double fs : kRates)
    {
        ZEqFilterSet set;
        // This type has no formula in CookbookResponse. It is held to its gain at the centre and
        // to almost no effect two decades below.
        set.Design(1, -9.0, 2000.0, fs, 2.0, 0.5, 5);
        EXPECT_NEAR(set.ResponseDb(2000.0, fs), -9.0, kTolerance);
        EXPECT_NEAR(set.ResponseDb(20.0, fs), 0.0, 0.05);
    }
}

TEST(ZEqFilterSetTest, PassTypesAreButterworthRowsOfTheRoundedOrder)
{
    for (double fs : kRates)
        for (int order : {0, 2, 9})
        {
            ZEqFilterSet low, high, all;
            const double q = 0.7071067811865476;
            // The extra 0.4 must be rounded away, since the expected count and response are those
            // of the whole order. Order 0 still means one section, so the count is the order plus
            // one.
            low.Design(ZEqFilterSet::CodeOfBandType(12), 0, 1500, fs, q, 0.5, order + 0.4);
            high.Design(ZEqFilterSet::CodeOfBandType(13), 0, 1500, fs, q, 0.5, order);
            all.Design(ZEqFilterSet::CodeOfBandType(14), 0, 1500, fs, q, 0.5, order);
            EXPECT_EQ(low.count, order + 1);
            for (double f : kProbes)
            {
                EXPECT_NEAR(low.ResponseDb(f, fs), ButterworthDb(true, order + 1, 1500, fs, f), kTolerance);
                EXPECT_NEAR(high.ResponseDb(f, fs), ButterworthDb(false, order + 1, 1500, fs, f), kTolerance);
                // An all-pass turns the phase and leaves the level alone, so 0 dB is expected at
                // each probe.
                EXPECT_NEAR(all.ResponseDb(f, fs), 0.0, kTolerance);
            }
        }
}

TEST(ZEqFilterSetTest, ShelfCascadesSpreadTheGainOverButterworthRows)
{
    for (double fs : kRates)
    {
        // Width 0 gives x = 10: the last row, ten sections.
        ZEqFilterSet low;
        low.Design(ZEqFilterSet::CodeOfBandType(4), 6.0, 300, fs, 0.7, 0.0, 5);
        ASSERT_EQ(low.count, 10);
        // Width 0.5 gives x = 2.5: rows 1 and 2 with gains G/2 and G/2.
        ZEqFilterSet high;
        high.Design(ZEqFilterSet::CodeOfBandType(5), -8.0, 3000, fs, 0.7, 0.5, 5);
        ASSERT_EQ(high.count, 5);
        // The row of two sections comes first, then the row of three. Half the gain spread over
        // two sections is 0.25 each, and index 2 is the first section of the longer row, with 0.5
        // / 3.
        EXPECT_NEAR(high.weights[0], 0.25, 1e-12);
        EXPECT_NEAR(high.weights[2], 0.5 / 3, 1e-12);
        for (double f : kProbes)
        {
            EXPECT_NEAR(low.ResponseDb(f, fs), ShelfRowDb(2, 6.0, 300, fs, 10, f), kTolerance);
            EXPECT_NEAR(high.ResponseDb(f, fs),
                        ShelfRowDb(3, -4.0, 3000, fs, 2, f) + ShelfRowDb(3, -4.0, 3000, fs, 3, f), kTolerance);
        }
    }
}

TEST(ZEqFilterSetTest, BandShelvesAreTwoOpposedCascades)
{
    for (double fs : kRates)
    {
        ZEqFilterSet set;
        const double w = 0.5, f0 = 1000;
        set.Design(3, 5.0, f0, fs, 0.7, w, 2.0);  // BandShelfOrderHO, order 2
        ASSERT_EQ(set.count, 4);
        EXPECT_DOUBLE_EQ(set.weights[0], 0.5);
        // With a width of 0.5 the edges lie a factor of 2.828 + 0.1 away from the centre, at about
        // 341 Hz and 2928 Hz. The lower shelf raises everything above it by 5 dB and the upper one
        // takes it back, which leaves a raised band between them.
        const double lo = f0 / (std::pow(8.0, w) + 0.1), hi = f0 * (std::pow(8.0, w) + 0.1);
        for (double f : kProbes)
            EXPECT_NEAR(set.ResponseDb(f, fs), ShelfRowDb(3, 5.0, lo, fs, 2, f) + ShelfRowDb(3, -5.0, hi, fs, 2, f),
                        kTolerance);
    }
}

TEST(ZEqFilterSetTest, SlopesReachTheGainAtTheEdgeOfTheAudibleRange)
{
    for (double fs : kRates)
    {
        ZEqFilterSet low;
        low.Design(6, 12.0, 1000, fs, 0.7, 0.5, 5);
        EXPECT_EQ(low.count, 8);
        // The weight is one over the number of octaves between f0 and 14.14 Hz. From 1000 Hz that
        // is log2(70.7) = 6.14 octaves, so each section takes about 0.163 of the gain.
        EXPECT_NEAR(low.weights[0], 1.0 / std::log2(1000 / 14.142135623730951), 1e-12);
        ZEqFilterSet corrected;
        // With f0 at 30 Hz there is little room below it, yet the full 12 dB has to be reached at
        // 20 Hz. The wider tolerance allows for the slope being an approximation.
        corrected.Design(6, 12.0, 30, fs, 0.7, 0.5, 5);
        EXPECT_NEAR(corrected.ResponseDb(20, fs), 12.0, 0.3);
    }
    ZEqFilterSet high;
    high.Design(7, 6.0, 15000, 44100, 0.7, 0.5, 5);
    // So close to the top one high shelf with the whole gain is enough, and it can be compared
    // with a single analytic section.
    ASSERT_EQ(high.count, 1);
    for (double f : kProbes)
        EXPECT_NEAR(high.ResponseDb(f, 44100), Db(CookbookResponse(3, 6.0, 15000, 44100, 0.7071067811865476, f)),
                    kTolerance);
}

TEST(ZEqFilterSetTest, FractionalCountsBlendRowsAndSnapNearWholeNumbers)
{
    struct Case
    {
        double x;
        int sections;
    };
    // 2.999995 lies within 1e-5 of 3 and takes row 2 as 3.0 does, so a sweep never drops a whole section.
    const Case cases[] = {{0.0, 1}, {0.999, 1}, {2.5, 5}, {2.999995, 3}, {3.0, 3}, {10.0, 10}, {12.0, 10}};
    // A count of 2.5 blends the rows of two and three sections, five in all. Below 1 a single
    // section remains, and above 10 the longest row is kept, so 12 gives ten sections.
    for (const auto& k : cases)
    {
        ZEqFilterSet set;
        set.AppendCascade(2, 6.0, 500, 48000, k.x, 1.0);
        EXPECT_EQ(set.count, k.sections) << k.x;
    }
    ZEqFilterSet zero;
    zero.AppendCascade(2, 6.0, 500, 48000, 0.0, 1.0);
    // At zero the row has shrunk to one section, and its quality has dropped to this lower end.
    EXPECT_NEAR(zero.sections[0].quality, 0.38, 1e-12);
}

TEST(ZEqFilterSetTest, ContributionOfAPeakIsTheBandAlone)
{
    ZEqFilterSet set;
    // The peak has a gain of 0 dB and would be inaudible as an equaliser band. Its contribution is
    // what the band covers: full level at the centre and more than 30 dB less at 30 Hz.
    set.DesignContribution(0, 0.0, 1000, 48000, 0.7071, 0.87, 5, false);
    EXPECT_NEAR(set.ResponseDb(1000, 48000), 0.0, 0.01);
    EXPECT_LT(set.ResponseDb(30, 48000), -30.0);
    ZEqFilterSet complement;
    complement.DesignContribution(13, 0.0, 1000, 48000, 0.7071067811865476, 0.87, 1, true);
    ZEqFilterSet high;
    high.Design(14, 0.0, 1000, 48000, 0.7071067811865476, 0.87, 1);
    // The complement asked for by the last argument must match the opposite pass design at each
    // probe, so the tolerance is far tighter than for the analytic checks.
    for (double f : kProbes)
        EXPECT_NEAR(complement.ResponseDb(f, 48000), high.ResponseDb(f, 48000), 1e-9);
}

TEST(ZEqFilterSetTest, DynamicGainIsSpreadOverTheGroup)
{
    // One group of three sections: the first carries weight 1/3 and the others follow it.
    ZEqFilterSet set;
    set.code = 4;
    set.AppendCascade(2, 0.0, 200, 48000, 3.0, 1.0);
    ASSERT_EQ(set.count, 3);
    EXPECT_NEAR(set.weights[0], 1.0 / 3, 1e-12);
    const int n = 64;
    float gain[n], a[n], x[n];
    for (int j = 0; j < n; ++j)
    {
        // The ramp ends at exactly 12 dB on the last sample, because it is divided by n - 1. With
        // a weight of 1/3 each section is left at 4 dB. The input is silent, as the coefficients
        // are what matters here.
        gain[j] = 12.0f * j / (n - 1);
        x[j] = 0;
    }
    ZEqStateList list;
    ZEqStateList* lists[1] = {&list};
    float* buffers[1] = {x};
    set.ProcessDynamic(lists, buffers, n, 1, gain, a, 0.0);
    // At the end of the ramp every section is the 4 dB shelf of its own q.
    for (int i = 0; i < 3; ++i)
    {
        // The reference takes over the section's own quality, because the sections of a
        // Butterworth row differ in it and share just the gain.
        ZEqFilterSet reference;
        reference.AppendSection(2, 4.0, 200, 48000, set.sections[size_t(i)].quality, 1.0);
        EXPECT_NEAR(set.sections[size_t(i)].b0, reference.sections[0].b0, 1e-6) << i;
        EXPECT_NEAR(set.sections[size_t(i)].a1, reference.sections[0].a1, 1e-6) << i;
    }
}

TEST(ZEqFilterSetTest, SaturationStoresTheSaturatedState)
{
    // The curve is odd, so a negative input gives the negated value: -(0.9461 + 0.0499) = -0.9960.
    EXPECT_NEAR(ZEqSaturate(-3.0), -(0.9461024711289657 + 0.016643047382363805 * 3), 1e-15);
    ZEqFilterSet set;
    set.AppendSection(0, 0.0, 1000, 48000, 1.0, 1.0);  // unity peak: the output follows the input
    ZEqStateList list;
    const float in[1] = {-3.0f};
    float gain[1] = {0.0f}, a[1];
    float buffer[1] = {in[0]};
    ZEqStateList* lists[1] = {&list};
    float* buffers[1] = {buffer};
    set.ProcessDynamic(lists, buffers, 1, 1, gain, a, 1.0);
    // Saturation acts on the state and not on the output. The sample leaves as -3, while the
    // recursion remembers about -0.996 for the next one.
    EXPECT_NEAR(buffer[0], -3.0f, 1e-6);
    EXPECT_NEAR(list.states[0].y1, ZEqSaturate(-3.0), 1e-6);
}

TEST(ZEqFilterSetTest, StatesRestartOnlyWhenTheSectionCountChanges)
{
    ZEqFilterSet set;
    set.Design(13, 0, 1000, 48000, 0.7071, 0.5, 2);
    ZEqStateList list;
    float x[32];
    for (float& v : x)
        v = 1.0f;
    set.Process(list, x, x, 32, 0.0);
    const double kept = list.states[0].y1;
    set.Design(13, 0, 1200, 48000, 0.7071, 0.5, 2);
    // A run of zero samples lets the set match the state list to its sections without feeding it
    // anything, so a state seen afterwards was either kept or cleared.
    float none[1] = {0};
    set.Process(list, none, none, 0, 0.0);
    EXPECT_EQ(list.states[0].y1, kept);
    // One order more means one section more. The old states no longer belong to the same sections,
    // so the list starts again from zero.
    set.Design(13, 0, 1200, 48000, 0.7071, 0.5, 3);
    set.Process(list, none, none, 0, 0.0);
    EXPECT_EQ(list.states[0].y1, 0.0);
}

TEST(ZEqFilterSetTest, SteadyDesignsAreReusedOnlyWhileTheyHold)
{
    // A set at rest keeps its design from one block to the next; a swinging gain, a new design, a copy or
    // another gain in between must not leave it stale. The reference forgets its designs before every block
    // (a copy onto itself); outputs, coefficients and scratch stay bit for bit the same.
    enum Step
    {
        // Both rest steps hold the gain constant over a block, at different values, so a design
        // kept from one must not be used for the other.
        kRest,
        kOtherRest,
        kSwing,
        kRedesign,
        kCopy,
        kAddSection,
    };
    for (const bool cascade : {false, true})
    {
        ZEqFilterSet set;
        if (cascade)
            set.AppendCascade(2, 0.0, 200, 48000, 3.0, 1.0);  // the first section weighted, the others follow
        else
            set.AppendSection(0, 0.0, 900, 48000, 1.3, 1.0);
        ZEqFilterSet reference;
        // Both sets start from the same sections, and from here on they go through the same steps
        // with separate states. These states live across the whole sequence, so an error in one
        // block also shows in later ones.
        reference.CopyFrom(set);
        ZEqStateList lists[2], referenceLists[2];
        const int n = 32;
        float gain[n], a[n], b[n], x[2][n], y[2][n];
        // The order matters: a rest is repeated to let a design be kept, and the swing, redesign,
        // copy and added section each come between rests, where a stale design would be used.
        for (const Step step : {kRest, kRest, kSwing, kRest, kRest, kRedesign, kRest, kOtherRest, kOtherRest, kCopy,
                                kOtherRest, kAddSection, kOtherRest, kRest})
        {
            ZEqFilterSet* both[2] = {&set, &reference};
            for (ZEqFilterSet* s : both)
                if (step == kRedesign)
                    s->Design(ZEqDesignCode::kPeak, 0.0, 1500, 48000, 0.9, 0.5, 2);
                else if (step == kAddSection)
                    s->AppendSection(3, 0.0, 4000, 48000, 0.7, 1.0);
                else if (step == kCopy)
                {
                    ZEqFilterSet other;
                    other.AppendSection(2, 0.0, 300, 48000, 0.7, 1.0);
                    s->CopyFrom(other);
                }
            reference.CopyFrom(reference);
            for (int j = 0; j < n; ++j)
            {
                gain[j] = step == kSwing ? float(10.0 * std::sin(j * 0.2)) : step == kOtherRest ? 3.0f : -7.0f;
                x[0][j] = y[0][j] = float(0.5 * std::sin(j * 0.3));
                x[1][j] = y[1][j] = float(0.3 * std::sin(j * 0.11));
            }
            // Both scratch buffers start with the same value, so the later comparison holds
            // whether a path writes the first entry or leaves it, as long as both do the same.
            a[0] = b[0] = 0.25f;
            ZEqStateList* l[2] = {&lists[0], &lists[1]};
            ZEqStateList* r[2] = {&referenceLists[0], &referenceLists[1]};
            float* xs[2] = {x[0], x[1]};
            float* ys[2] = {y[0], y[1]};
            set.ProcessDynamic(l, xs, n, 2, gain, a, 0.0);
            reference.ProcessDynamic(r, ys, n, 2, gain, b, 0.0);
            ASSERT_EQ(set.count, reference.count);
            for (int i = 0; i < set.count; ++i)
            {
                const ZFilterCoefficients& p = set.sections[size_t(i)];
                const ZFilterCoefficients& q = reference.sections[size_t(i)];
                // Exact equality is meant. Reusing a design may save work but must not move a
                // coefficient by even one bit.
                ASSERT_TRUE(p.b0 == q.b0 && p.b1 == q.b1 && p.b2 == q.b2 && p.a1 == q.a1 && p.a2 == q.a2)
                    << "step " << step << " section " << i;
            }
            ASSERT_EQ(a[0], b[0]) << "step " << step;
            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < n; ++j)
                    ASSERT_EQ(x[c][j], y[c][j]) << "step " << step << " channel " << c << " at " << j;
        }
    }
}

TEST(ZEqFilterSetTest, PairOfSetsEqualsEachSetAloneBitForBit)
{
    // Two sets of one design, each with its own swinging gain, against ProcessDynamic on each in turn with one
    // scratch; the pair declines what it cannot run so (a gain at rest, saturation, sections of other kinds).
    enum Case
    {
        kSwinging,
        kFirstAtRest,
        kSaturating,
        kOtherKinds,
    };
    // Lengths of whole pieces, with a partial last piece, and shorter than one piece.
    for (const int n : {300, 301, 7, 133})
        for (const int type : {0, 1, 2, 3})
            for (const Case c : {kSwinging, kFirstAtRest, kSaturating, kOtherKinds})
            {
                ZEqFilterSet sets[2], alone[2];
                for (int k = 0; k < 2; ++k)
                {
                    // The first section carries the weight and the third has none and follows it.
                    // The low-pass between them also has weight 0 and does not take part in the
                    // gain, so the pair has to handle a mixed row.
                    sets[k].AppendSection(type, 0.0, 900, 48000, 1.3, 1.0);
                    sets[k].AppendSection(int(ZFilterType::LowPass), 0.0, 5000, 48000, 0.7, 0.0);
                    // In this one case the last section of the second set gets the next type, so
                    // the two sets no longer have matching kinds.
                    sets[k].AppendSection(c == kOtherKinds && k == 1 ? (type + 1) % 4 : type, 0.0, 3000, 48000, 0.8,
                                          0.0);
                    alone[k].CopyFrom(sets[k]);
                }
                std::vector<float> gain[2], x[2], want[2];
                SwingingPair(gain, x, n);
                if (c == kFirstAtRest)
                    std::fill(gain[0].begin(), gain[0].end(), -5.0f);
                // Copied before the pair runs, because it works in place and would overwrite the
                // input of the comparison.
                want[0] = x[0];
                want[1] = x[1];
                // One absurd gain in the second set alone. The path with the checks has to be
                // taken there without any effect on the first set.
                gain[1][size_t(n / 3)] = 1e30f;  // designed with the checks
                const double amount = c == kSaturating ? 0.3 : 0.0;
                ZEqStateList lists[2], aloneLists[2];
                std::vector<float> scratch(n, 0.5f), firstScratch(n), aloneScratch(n, 0.5f);
                const bool paired = ZEqFilterSet::ProcessDynamicPair(sets[0], sets[1], lists[0], lists[1], x[0].data(),
                                                                     x[1].data(), n, gain[0].data(), gain[1].data(),
                                                                     firstScratch.data(), scratch.data(), amount);
                // The pair reports whether it ran. When it declines there is nothing to compare,
                // and the loop moves on to the next case.
                EXPECT_EQ(paired, c == kSwinging) << n << " type " << type << " case " << c;
                if (!paired)
                    continue;
                for (int k = 0; k < 2; ++k)
                {
                    ZEqStateList* l[1] = {&aloneLists[k]};
                    float* b[1] = {want[k].data()};
                    alone[k].ProcessDynamic(l, b, n, 1, gain[k].data(), aloneScratch.data(), amount);
                    for (int j = 0; j < n; ++j)
                        ASSERT_EQ(x[k][size_t(j)], want[k][size_t(j)])
                            << n << " type " << type << " set " << k << " at " << j;
                    for (int i = 0; i < sets[k].count; ++i)
                    {
                        const ZFilterCoefficients& p = sets[k].sections[size_t(i)];
                        const ZFilterCoefficients& q = alone[k].sections[size_t(i)];
                        EXPECT_TRUE(p.b0 == q.b0 && p.b1 == q.b1 && p.b2 == q.b2 && p.a1 == q.a1 && p.a2 == q.a2) << i;
                        // The states are compared as well as the samples, since a difference there
                        // would be heard only in the next block.
                        EXPECT_EQ(lists[k].states[size_t(i)].y1, aloneLists[k].states[size_t(i)].y1) << i;
                        EXPECT_EQ(lists[k].states[size_t(i)].x2, aloneLists[k].states[size_t(i)].x2) << i;
                    }
                }
                // The single runs used one scratch buffer in turn, so it holds what the second set
                // left. The pair has to leave the same in its own second scratch, which began with
                // the same 0.5.
                for (int j = 0; j < n; ++j)
                    ASSERT_EQ(scratch[size_t(j)], aloneScratch[size_t(j)]) << "scratch at " << j;
            }
}

TEST(ZEqFilterSetTest, RunawayOutputsAreClampedOnTwoChannelsAsOnOne)
{
    // A burst drives the recursions of two channels far beyond the clamp at +-100000 in one piece: one set on
    // both channels and a pair of sets give bit for bit what each channel gives alone, without allocating.
    for (const int n : {300, 303})
        for (const bool pair : {false, true})
            for (const int type : {0, 2, 3})
            {
                ZEqFilterSet sets[2], alone[2];
                for (int k = 0; k < 2; ++k)
                {
                    sets[k].AppendSection(type, 0.0, 900, 48000, 1.3, 1.0);
                    alone[k].CopyFrom(sets[k]);
                }
                std::vector<float> gain[2], x[2], want[2];
                SwingingPair(gain, x, n);
                // In a middle piece, or in a partial last piece.
                const int burst = n == 300 ? 150 : n - 30;
                // The two channels get bursts of opposite sign, so both the upper and the lower
                // clamp are reached. The inputs of 3000000 are thirty times the limit.
                for (int k = 0; k < 2; ++k)
                {
                    for (int j = burst; j < burst + 10; ++j)
                        x[k][size_t(j)] = k == 0 ? 3e6f : -3e6f;
                    want[k] = x[k];
                }
                // One set on two channels has a single gain for both, so its reference for the
                // second channel must use the first gain too.
                const std::vector<float>& secondGain = pair ? gain[1] : gain[0];
                ZEqStateList lists[2], aloneLists[2];
                // Room for the one section is made beforehand. Otherwise the state lists could
                // grow inside the run that is checked for allocations.
                lists[0].Reserve(1);
                lists[1].Reserve(1);
                std::vector<float> scratch(n), firstScratch(n), aloneScratch(n);
                // Stays true when a single set is used, so the assertion after the run serves both
                // variants.
                bool paired = true;
                ZEqStateList* l[2] = {&lists[0], &lists[1]};
                float* b[2] = {x[0].data(), x[1].data()};
                const auto run = [&]
                {
                    if (pair)
                        paired = ZEqFilterSet::ProcessDynamicPair(sets[0], sets[1], lists[0], lists[1], x[0].data(),
                                                                  x[1].data(), n, gain[0].data(), gain[1].data(),
                                                                  firstScratch.data(), scratch.data(), 0.0);
                    else
                        sets[0].ProcessDynamic(l, b, n, 2, gain[0].data(), scratch.data(), 0.0);
                };
                EXPECT_REALTIME_SAFE(run());
                ASSERT_TRUE(paired);
                int clamped = 0;
                for (int k = 0; k < 2; ++k)
                {
                    ZEqStateList* l[1] = {&aloneLists[k]};
                    float* b[1] = {want[k].data()};
                    alone[k].ProcessDynamic(l, b, n, 1, k == 0 ? gain[0].data() : secondGain.data(),
                                            aloneScratch.data(), 0.0);
                    for (int j = 0; j < n; ++j)
                    {
                        ASSERT_EQ(x[k][size_t(j)], want[k][size_t(j)])
                            << n << " pair " << pair << " type " << type << " at " << j;
                        // Samples exactly at the limit are counted. Without this the comparison
                        // could pass on a signal that never reached the clamp.
                        clamped += int(std::fabs(x[k][size_t(j)]) == 100000.0f);
                    }
                    EXPECT_EQ(lists[k].states[0].y1, aloneLists[k].states[0].y1);
                    EXPECT_EQ(lists[k].states[0].y2, aloneLists[k].states[0].y2);
                }
                EXPECT_GT(clamped, 2) << pair << " type " << type;
            }
}

TEST(ZEqFilterSetTest, DelayBufferLength)
{
    ZDelayBuffer d;
    EXPECT_TRUE(d.SetLength(480));
    d.samples[3] = 1.0f;
    // The return value says whether the length changed. Asking for the same length again keeps the
    // samples, so a repeated setup does not wipe a running delay.
    EXPECT_FALSE(d.SetLength(480));
    EXPECT_EQ(d.samples[3], 1.0f);
    EXPECT_TRUE(d.SetLength(0));
    // A length of 0 is raised to 1, so the buffer always has a sample to index.
    EXPECT_EQ(d.length, 1);
}

TEST(ZEqFilterSetTest, DynamicCascadeEqualsASectionRedesignedEverySample)
{
    // Peak, low shelf, high shelf and analog peak sections, a gain that swings over +-20 dB with a few samples
    // outside any sane range, on one and on two channels, with and without state saturation; the reference
    // redesigns each section at every sample and runs the plain recursion.
    const int types[] = {0, 2, 3, 1};
    const int n = 700;
    std::vector<float> gain(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j)
        gain[size_t(j)] = float(20.0 * std::sin(j * 0.013));
    gain[300] = 1e30f;
    gain[301] = -1e30f;
    // A copy and not a reference, because gain is overwritten for each combination below and the
    // steady pattern would otherwise destroy the swinging one.
    const std::vector<float> swinging = gain;
    const std::vector<float> steady(n, -7.0f);  // a band at rest: one design per block
    for (const std::vector<float>* pattern : {&swinging, &steady})
        for (int type : types)
            for (int channels = 1; channels <= 3; ++channels)
                for (double amount : {0.0, 0.4})
                {
                    ZEqFilterSet set;
                    set.AppendSection(type, 0.0, 900, 48000, 1.3, 1.0);
                    set.AppendSection(type, 0.0, 3000, 48000, 0.8, 0.0);  // follows the weighted section
                    ZEqFilterSet reference;
                    reference.CopyFrom(set);
                    std::vector<std::vector<float>> x(static_cast<size_t>(channels)), want(x.size());
                    std::vector<ZEqStateList> lists(x.size());
                    std::vector<ZEqStateList*> listPointers;
                    std::vector<float*> buffers;
                    for (int c = 0; c < channels; ++c)
                    {
                        x[size_t(c)].resize(n);
                        for (int j = 0; j < n; ++j)
                            x[size_t(c)][size_t(j)] = float(0.5 * std::sin(j * (0.07 + 0.05 * c)));
                        want[size_t(c)] = x[size_t(c)];
                        listPointers.push_back(&lists[size_t(c)]);
                        buffers.push_back(x[size_t(c)].data());
                    }
                    std::vector<float> a(n);
                    gain = *pattern;
                    set.ProcessDynamic(listPointers.data(), buffers.data(), n, channels, gain.data(), a.data(), amount);

                    for (int c = 0; c < channels; ++c)
                    {
                        ZEqFilterSet r;
                        // Each channel starts from untouched sections and, further down, from
                        // empty states. Channels share the gain but must not influence each other.
                        r.CopyFrom(reference);
                        for (int i = 0; i < r.count; ++i)
                        {
                            ZFilterSectionState st;
                            for (int j = 0; j < n; ++j)
                            {
                                // The constant is ln(10) / 20, and half of it makes this 10^(gain
                                // / 40), the amplitude that the design expects: 20 dB gives 3.162.
                                // The single-precision steps are part of the reference, so the
                                // rounding is comparable.
                                const float A = std::exp(float(float(0.5) * 0.11512925464970228) * gain[size_t(j)]);
                                ZFilterDesign::DesignSecondOrder(r.sections[size_t(i)], double(A));
                                const ZFilterCoefficients& s = r.sections[size_t(i)];
                                const double xi = want[size_t(c)][size_t(j)];
                                // The feedback terms are added, so a1 and a2 are held with the
                                // opposite sign to the denominator in CookbookResponse.
                                double y = s.b0 * xi + s.b1 * st.x1 + s.b2 * st.x2 + s.a1 * st.y1 + s.a2 * st.y2;
                                // The limit comes before the state is stored, so a runaway value
                                // can neither leave the section nor grow in its memory.
                                y = std::clamp(y, -100000.0, 100000.0);
                                st.y2 = st.y1;
                                st.x2 = st.x1;
                                st.x1 = xi;
                                // The amount blends the plain and the saturated output for the
                                // memory: 0.4 keeps 60% of y and takes 40% of the curve. The older
                                // y1 has already moved to y2 and must do so before this line.
                                st.y1 = amount > 0 ? y + (ZEqSaturate(y) - y) * amount : y;
                                // The section's output replaces its input, so the next section in
                                // the loop reads it as a cascade should. It is narrowed to float
                                // at each stage.
                                want[size_t(c)][size_t(j)] = float(y);
                            }
                        }
                        for (int j = 0; j < n; ++j)
                            ASSERT_NEAR(x[size_t(c)][size_t(j)], want[size_t(c)][size_t(j)], 2e-6)
                                << "type " << type << " channels " << channels << " amount " << amount << " at " << j;
                    }
                    // Each section is left with the design of the last sample.
                    ZEqFilterSet last;
                    last.CopyFrom(reference);
                    for (int i = 0; i < last.count; ++i)
                    {
                        // The same amplitude formula, applied to the last gain alone. The next
                        // block starts from the coefficients left behind, so they must not belong
                        // to an earlier sample.
                        const float A = std::exp(float(float(0.5) * 0.11512925464970228) * gain[size_t(n - 1)]);
                        ZFilterDesign::DesignSecondOrder(last.sections[size_t(i)], double(A));
                        EXPECT_NEAR(set.sections[size_t(i)].b0, last.sections[size_t(i)].b0, 1e-12);
                        EXPECT_NEAR(set.sections[size_t(i)].a2, last.sections[size_t(i)].a2, 1e-12);
                    }
                }
}
