/*
 * Exercises ZEqualizer::AddBandSections by giving it a single band and inspecting the filter
 * sections it appends. Init sets a band's plain fields, and Sections copies them to the effective
 * values, collects the sections and flattens them to Designed records. The fixture prepares the
 * equalizer at 48000 Hz, so Nyquist is 24000 Hz unless a test prepares it again. Where raw filter
 * coefficients matter, a test calls AddBandSections itself and reads the list.
 */
#include "library/dsp/eq/ZEqualizer.h"

#include "library/dsp/filters/ZFilterDesign.h"
#include "tests/dsp/ZDspTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace dsptest;

namespace
{
struct Designed
{
    int32_t type;
    double frequency;
    double gain;
    double q;
};

// The sections one band adds to an empty list.
std::vector<Designed> Sections(ZEqualizer& eq, ZEqBand& band, float allBandGain = 1.0f)
{
    // Tests edit the plain fields, so they are copied across on each call; a band can be changed
    // and passed in again.
    band.CopyToEffective();
    ZEqSectionList list;
    int32_t fill = 0;
    eq.AddBandSections(band, list, fill, allBandGain);
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
    EXPECT_EQ(list.GetCount(), fill) << "the list holds exactly the sections in use";
    std::vector<Designed> out;
    for (int32_t i = 0; i < fill; ++i)
    {
        const ZFilterCoefficients& c = list[i].coefficients;
        EXPECT_EQ(list[i].band, &band);
        out.push_back({int32_t(c.type), c.frequency, c.gain, c.quality});
    }
    return out;
}

void Init(ZEqBand& band, int32_t type, double hz, double gain)
{
    band.type = type;
    // The position is the base-10 logarithm of the frequency, so 1000 Hz is stored as 3. Going
    // there and back rounds, hence the small tolerances on frequencies.
    band.x = std::log10(hz);
    band.y = gain;
}
}

class ZEqBandSectionsTest : public DspTest
{
protected:
    ZEqualizer eq;
    void SetUp() override
    {
        DspTest::SetUp();
        eq.Prepare(2, 48000.0);
    }
};

TEST_F(ZEqBandSectionsTest, APeakWithoutHarmonicsIsOneSection)
{
    ZEqBand band;
    Init(band, 0, 1000.0, 6.0);
    const std::vector<Designed> s = Sections(eq, band);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].frequency, 1000.0, 1e-9);
    EXPECT_EQ(s[0].gain, 6.0);
    EXPECT_NEAR(s[0].q, 1.0 / std::sqrt(2.0), 1e-12);
}

TEST_F(ZEqBandSectionsTest, HarmonicsEndAtNyquistInSerialMode)
{
    ZEqBand band;
    Init(band, 0, 5000.0, 3.0);
    band.harmonicsDepth = 1.0;
    std::vector<Designed> s = Sections(eq, band);
    // The octaves are 5000, 10000 and 20000 Hz. The next, 40000 Hz, lies past Nyquist and is
    // dropped, not pulled down to the limit.
    ASSERT_EQ(s.size(), 3u);
    EXPECT_NEAR(s[0].frequency, 5000.0, 1e-9);
    EXPECT_NEAR(s[1].frequency, 10000.0, 1e-9);
    EXPECT_NEAR(s[2].frequency, 20000.0, 1e-9);
    // With harmonics, switch 0 belongs to the first harmonic and not to the band itself: 10000 Hz
    // disappears while 5000 Hz stays.
    band.sectionSwitches[0] = false;
    s = Sections(eq, band);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NEAR(s[1].frequency, 20000.0, 1e-9) << "a cleared switch leaves a gap without shifting";
}

TEST_F(ZEqBandSectionsTest, HarmonicGainsFadeOut)
{
    ZEqBand band;
    Init(band, 0, 100.0, 1.0);
    band.harmonicsDepth = 0.05;
    const std::vector<Designed> s = Sections(eq, band);
    // Gains run 1, 0.05, 0.0025, multiplied by the depth at each step. A section at 800 Hz would
    // have 0.000125 and is absent, though it is far below Nyquist.
    ASSERT_EQ(s.size(), 3u);
    EXPECT_NEAR(s[1].frequency, 200.0, 1e-9);
    EXPECT_NEAR(s[2].frequency, 400.0, 1e-9);
    EXPECT_NEAR(s[1].gain, 0.05, 1e-12);
    EXPECT_NEAR(s[2].gain, 0.0025, 1e-12);
}

TEST_F(ZEqBandSectionsTest, ParallelLinearHarmonicsFoldIntoTheLowestOctaves)
{
    eq.Prepare(2, 96000.0);
    eq.alternativeMode = true;
    eq.modeValue = 1;
    ZEqBand band;
    Init(band, 0, 8000.0, 3.0);
    band.harmonicsDepth = 1.0;
    band.harmonicsLinear = true;
    band.harmonicsMaxCount = 2;
    const std::vector<Designed> s = Sections(eq, band);
    // Linear harmonics are multiples of 8000 Hz, so the two allowed are 16000 and 24000 Hz.
    // Halving 24000 nine times gives 46.875.
    ASSERT_EQ(s.size(), 3u);
    EXPECT_NEAR(s[1].frequency, 16000.0, 1e-9);
    EXPECT_NEAR(s[2].frequency, 46.875, 1e-9) << "24000 Hz folded down by whole octaves";
    EXPECT_NEAR(s[1].q, 0.9 * (1.0 / std::sqrt(2.0)) + 2.0, 1e-12) << "linear harmonics widen";
}

TEST_F(ZEqBandSectionsTest, FrequenciesAreLimited)
{
    ZEqBand high;
    Init(high, 4, 30000.0, 0.0);
    // The upper limit is 1 Hz below Nyquist: 24000 - 1.
    EXPECT_NEAR(Sections(eq, high)[0].frequency, 23999.0, 1e-9);
    ZEqBand low;
    Init(low, 4, 10.0, 0.0);
    EXPECT_NEAR(Sections(eq, low)[0].frequency, 20.0, 1e-9);
    eq.frequencyFactor = 2.0;
    ZEqBand shifted;
    Init(shifted, 4, 1000.0, 0.0);
    EXPECT_NEAR(Sections(eq, shifted)[0].frequency, 2000.0, 1e-9);
}

TEST_F(ZEqBandSectionsTest, TheGainCurveReshapesGains)
{
    struct Case
    {
        float curve;
        double in, out;
    };
    // The expected values fit a fourth-power curve over a 24 dB range: 24 * (12/24)^4 = 1.5 for
    // factor 1, and 24 * (1 - 0.5^4) = 22.5 for factor -1. A factor of 0.5 averages the straight
    // and curved gains, giving -6.75 for -12. The ends at 24 and -24 stay fixed.
    for (const Case& c : {Case{1.0f, 12.0, 1.5}, Case{-1.0f, 12.0, 22.5}, Case{1.0f, 24.0, 24.0},
                          Case{-1.0f, -24.0, -24.0}, Case{0.5f, -12.0, -0.5 * 12.0 - 0.5 * 1.5}})
    {
        eq.gainCurveFactor = c.curve;
        ZEqBand band;
        Init(band, 0, 1000.0, c.in);
        EXPECT_NEAR(Sections(eq, band)[0].gain, c.out, 1e-9) << c.curve << " " << c.in;
    }
    eq.gainCurveFactor = 0.0f;
    ZEqBand band;
    Init(band, 0, 1000.0, 6.0);
    EXPECT_NEAR(Sections(eq, band, 0.5f)[0].gain, 3.0, 1e-9) << "the all-band gain factor";
}

TEST_F(ZEqBandSectionsTest, CascadeTypesTakeTheirOrder)
{
    ZEqBand band;
    Init(band, 4, 2000.0, 0.0);
    band.order = 2;
    // Order 2 gives three sections, and here a switch removes one section of the cascade.
    EXPECT_EQ(Sections(eq, band).size(), 3u);
    band.sectionSwitches[1] = false;
    EXPECT_EQ(Sections(eq, band).size(), 2u);
}

TEST_F(ZEqBandSectionsTest, TheListenForm)
{
    eq.autoListen = true;
    eq.listenBand = 0;
    ZEqBand low;
    Init(low, 4, 2000.0, 0.0);
    low.order = 2;
    low.sectionSwitches[0] = false;
    const std::vector<Designed> s = Sections(eq, low);
    ASSERT_EQ(s.size(), 3u) << "the switches are not consulted";
    for (const Designed& d : s)
        EXPECT_EQ(d.type, int32_t(ZFilterType::HighPass));

    ZEqBand peak;
    Init(peak, 0, 1000.0, 0.0);
    ZEqSectionList list;
    int32_t fill = 0;
    peak.CopyToEffective();
    eq.AddBandSections(peak, list, fill, 1.0f);
    ASSERT_EQ(fill, 1);
    const ZFilterCoefficients& c = list[0].coefficients;
    // The band's own gain is 0 dB, yet the listen form designs with about 6.02 dB, a factor of
    // two. At the centre H is then 2 and H - 1 is 1, while far from it H - 1 approaches 0, so what
    // remains is the region around the band.
    EXPECT_NEAR(c.gain, 20.0 * std::log10(2.0), 1e-12);
    // H - 1: the peak's own response minus the unit response.
    ZFilterCoefficients reference;
    ZFilterDesign::Design(reference, ZFilterType::Peak, 20.0 * std::log10(2.0), 1000.0, 48000.0, 1.0 / std::sqrt(2.0));
    for (double f : {100.0, 1000.0, 5000.0})
    {
        const auto h = SectionResponse(c, f, 48000.0);
        const auto r = SectionResponse(reference, f, 48000.0) - 1.0;
        EXPECT_NEAR(std::abs(h - r), 0.0, 1e-6) << f;
    }
}

TEST_F(ZEqBandSectionsTest, UnknownTypesAndNegativeWidthsDesignNothingUnsafe)
{
    ZEqBand odd;
    Init(odd, 11, 1000.0, 3.0);
    // The result is empty in both the normal and the listen form, so callers must not index it
    // without checking.
    EXPECT_TRUE(Sections(eq, odd).empty());
    eq.autoListen = true;
    eq.listenBand = 0;
    EXPECT_TRUE(Sections(eq, odd).empty());
    eq.autoListen = false;

    ZEqBand negative;
    Init(negative, 0, 1000.0, 3.0);
    negative.width = -0.5;  // a negative quality position
    negative.CopyToEffective();
    ZEqSectionList list;
    int32_t fill = 0;
    eq.AddBandSections(negative, list, fill, 1.0f);
    // The section is still counted in the list; it just passes the signal through unchanged.
    ASSERT_EQ(fill, 1);
    const ZFilterCoefficients& c = list[0].coefficients;
    EXPECT_TRUE(std::isfinite(c.b0) && std::isfinite(c.a1) && std::isfinite(c.b1) && std::isfinite(c.a2) &&
                std::isfinite(c.b2));
    EXPECT_EQ(c.b0, 1.0) << "the identity section";
}
