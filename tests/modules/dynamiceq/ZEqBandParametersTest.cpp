/*
 * Checks that the parameters of a band are a view of the band's own fields: text and positions are
 * converted on the way in and out, and the value itself lives in the engine's points. The Engine
 * fixture defines the bands and both cut filters, resets for two channels at 48 kHz, and hands out
 * parameters by band and index. The tests go from pure conversion, through binding and the applied
 * copies used for processing, to the update flag that gathers changes between blocks. The last one
 * sends a whole state through XML into a second engine.
 */
#include "library/modules/dynamiceq/ZEqBandParameters.h"

#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/modules/dynamiceq/ZDynamicEqEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using P = ZEqBandPanelParameters;

std::string Text(const ZString& s) { return s.ToUTF8String(); }

ZStoreContext Saving(ZXMLNode& node) { return ZStoreContext{ZStoreContext::kSaving, &node}; }
ZStoreContext Loading(ZXMLNode& node) { return ZStoreContext{0, &node}; }

struct Engine
{
    ZDynamicEqEngine eq;
    // The bands and both cuts are defined before Reset, so the engine is complete when it is told
    // its channel count and rate. The cuts get an empty key suffix.
    explicit Engine(int bands = 5)
    {
        eq.DefineBands(bands);
        eq.DefineHighPass(nullptr, ZString());
        eq.DefineLowPass(nullptr, ZString());
        eq.Reset(2, 48000);
    }
    ZParameter& Param(int band, int index) { return (*eq.bandParameters.groups[size_t(band)])[index]; }
    void Run()
    {
        // A block of silence is enough here, because the tests look at the update bookkeeping and
        // not at the sound. Input and output are the same buffers.
        std::vector<float> l(64, 0.0f), r(64, 0.0f);
        float* io[2] = {l.data(), r.data()};
        eq.Process(io, nullptr, io, 64, 2);
    }
};

TEST(ZEqBandParameters, PositionToTextTable)
{
    Engine e;
    struct Case
    {
        int parameter;
        int bandType;
        double position;
        const char* text;
    };
    // Several rows show a curve. Frequency is logarithmic over three decades from 20 Hz: 2/3 gives
    // 1.30103 + 2 = 3.30103, which is 2000 Hz. Peak hold follows the fourth power in seconds:
    // 0.5^4 = 0.0625 s, shown as 62 ms. Semitones run from 1 to 48, so 11/47 is 12. A threshold of
    // 0.5 reads 40 * log10(0.5) = -12.04 dB. An attack position as small as 1e-10 still reads as
    // Auto.
    const Case cases[] = {
        {P::kEnable, ZDynamicEqBand::kPeak, 1.0, "On"},
        {P::kEnable, ZDynamicEqBand::kPeak, 0.4, "Off"},
        {P::kFrequency, ZDynamicEqBand::kPeak, 0.0, "20.00 Hz"},
        {P::kFrequency, ZDynamicEqBand::kPeak, 2.0 / 3.0, "2000 Hz"},
        {P::kGain, ZDynamicEqBand::kPeak, 0.5, "0.00 dB"},
        {P::kGain, ZDynamicEqBand::kPeak, 0.75, "+12.00 dB"},
        {P::kQ, ZDynamicEqBand::kPeak, ZEqQPosition::kDefault, "0.71"},
        {P::kQ, ZDynamicEqBand::kLowShelfHO, ZEqQPosition::kDefault, "87.5%"},
        {P::kQ, ZDynamicEqBand::kBandShelfOrderHO, 0.5, "50.0%"},
        {P::kType, ZDynamicEqBand::kPeak, 0.0, "Peak"},
        {P::kType, ZDynamicEqBand::kPeak, 13.0 / 14.0, "HighPass"},
        {P::kType, ZDynamicEqBand::kPeak, 1.0, "AllPass"},
        {P::kHarmonics, ZDynamicEqBand::kPeak, 0.75, "50.0%"},
        {P::kHarmonicsSemitones, ZDynamicEqBand::kPeak, 11.0 / 47.0, "12.00"},
        {P::kDynamics, ZDynamicEqBand::kPeak, 0.25, "-12.00 dB"},
        {P::kAttack, ZDynamicEqBand::kPeak, 0.0, "Auto"},
        {P::kAttack, ZDynamicEqBand::kPeak, 1e-10, "Auto"},
        {P::kRelease, ZDynamicEqBand::kPeak, 0.0, "Auto"},
        {P::kRelease, ZDynamicEqBand::kPeak, 1.0, "10000 ms"},
        {P::kRMSLength, ZDynamicEqBand::kPeak, std::pow(0.002, 0.25), "2.0 ms"},
        {P::kPeakHold, ZDynamicEqBand::kPeak, 0.5, "62 ms"},
        {P::kThreshold, ZDynamicEqBand::kPeak, 0.0, "silence"},
        {P::kThreshold, ZDynamicEqBand::kPeak, 0.5, "-12.0 dB"},
        {P::kLevelGain, ZDynamicEqBand::kPeak, 1.0, "+24.00 dB"},
        {P::kLinkChannels, ZDynamicEqBand::kPeak, 1.0, "100.0%"},
        {P::kDetectorDelay, ZDynamicEqBand::kPeak, 0.5, "500 ms"},
        {P::kTransient, ZDynamicEqBand::kPeak, 0.25, "25.0%"},
    };
    for (const Case& c : cases)
    {
        // The type must be in place before the conversion, because the text of a Q position
        // depends on it: the default position reads 0.71 on a peak and 87.5% on a LowShelfHO.
        e.eq.points[1].Type = c.bandType;
        EXPECT_EQ(Text(e.Param(1, c.parameter).NormalizedToText(c.position)), c.text)
            << "parameter " << c.parameter << " at " << c.position;
    }
}

TEST(ZEqBandParameters, TextToValueTable)
{
    Engine e;
    struct Case
    {
        int parameter;
        const char* text;
        double value;  // in the value's unit (the band field)
    };
    // Frequencies of zero or below have no logarithm and end at the lower limit instead. Times are
    // typed in milliseconds and held in seconds, so 100 becomes 0.1. The threshold is held as the
    // square root of the amplitude: -6 dB is 10^(-0.3) = 0.501, whose root is 0.7079.
    const Case cases[] = {
        {P::kFrequency, "2 kHz", 3.3010299956639813},
        {P::kFrequency, "0", ZEqPointList::kMinX},
        {P::kFrequency, "-5 Hz", ZEqPointList::kMinX},
        {P::kGain, "-6", -6.0},
        // ((0.71 - 20) / 19.95)^4 = 0.87409..., from the Q form's own formula.
        {P::kQ, "0.71", std::pow((0.71 - 20.0) / 19.95, 4.0)},
        {P::kHarmonics, "-50", -0.5},
        {P::kAttack, "100", 0.1},
        {P::kRelease, "2500", 2.5},
        {P::kRMSLength, "10", 0.01},
        {P::kThreshold, "-6", std::sqrt(std::pow(10.0, -0.3))},
        {P::kLinkChannels, "25", 0.25},
        {P::kDetectorDelay, "20", 0.02},
    };
    for (const Case& c : cases)
    {
        auto& p = static_cast<ZEqBandValueParameter&>(e.Param(2, c.parameter));
        // The text passes through a normalised position and back into the band's unit, so this
        // covers both directions of the curve as well as the parsing. The tolerance leaves room
        // for the rounding of that round trip.
        p.SetNormalized(p.TextToNormalized(c.text));
        EXPECT_NEAR(p.GetBoundValue(), c.value, 1e-9) << c.text;
    }
    EXPECT_NEAR(std::sqrt(std::pow(10.0, -0.3)), 0.7079, 1e-4);
    EXPECT_NEAR(std::pow((0.71 - 20.0) / 19.95, 4.0), 0.87409, 1e-5);
    EXPECT_EQ(e.Param(2, P::kFrequency).TextToNormalized("0"), 0.0);
    // A Q text on a shelf whose width is a percentage is read as one.
    e.eq.points[0].Type = ZDynamicEqBand::kHighShelfHO;
    // The same parser would take 40 as a Q on a peak. Here the type turns it into a width of 40%,
    // and the position equals the fraction.
    EXPECT_NEAR(e.Param(0, P::kQ).TextToNormalized("40"), 0.4, 1e-12);
}

TEST(ZEqBandParameters, NamesFlagsAndFrequencyDefaults)
{
    Engine e;
    const char* names[P::kCount] = {
        "Enable",        "Frequency",      "Gain",     "Q",          "Type",      "Harmonics", "Harmonics semitones",
        "Dynamics",      "Attack",         "Release",  "RMS Length", "Peak hold", "Threshold", "Level gain",
        "Link channels", "Detector delay", "Transient"};
    ASSERT_EQ(e.eq.bandParameters.groups.size(), 5u);
    for (int k = 0; k < P::kCount; ++k)
    {
        ZParameter& p = e.Param(2, k);
        // Names count bands from one, so the band at index 2 carries the number 3.
        EXPECT_EQ(Text(p.GetRawName().ToString()), std::string(names[k]) + " 3");
        // The parameters do not store themselves. The engine's StoreState writes the bands, as the
        // round-trip test below relies on.
        EXPECT_FALSE(p.HasFlag(ZParameter::kFlagStored)) << names[k];
        // Smooth and immediate exclude each other: these four continuous values are smoothed, and
        // the remaining parameters take effect at once.
        const bool smoothed = k == P::kFrequency || k == P::kGain || k == P::kQ || k == P::kDynamics;
        EXPECT_EQ(p.HasFlag(ZParameter::kFlagSmooth), smoothed) << names[k];
        EXPECT_EQ(p.HasFlag(ZParameter::kFlagImmediate), !smoothed) << names[k];
        EXPECT_TRUE(p.GetFlags2() & ZParameter::kFlags2Visible);
    }
    EXPECT_EQ(Text(e.Param(2, P::kHarmonicsSemitones).GetShortName().ToString()), "Semitones");

    // Parameter defaults: evenly spaced on the log axis inside 20 Hz .. 20 kHz.
    const double five[] = {1.80103, 2.30103, 2.80103, 3.30103, 3.80103};
    // Band i of n sits at (i + 1) / (n + 1) of the three decades above 20 Hz. With five bands the
    // step is 3 / 6 = 0.5, so the first is at 1.30103 + 0.5 = 1.80103. With seven the step is
    // 0.375, and the first is 10^1.67603 = 47.43 Hz, at position 1/8.
    for (int i = 0; i < 5; ++i)
    {
        auto& f = static_cast<ZEqBandFrequencyParameter&>(e.Param(i, P::kFrequency));
        EXPECT_NEAR(f.GetValue().GetDefault(), five[i], 1e-5);
    }
    ZDynamicEqEngine seven;
    seven.DefineBands(7);
    const double sevenHz[] = {47.4, 112.5, 266.7, 632.5, 1500.0, 3557.0, 8434.0};
    for (int i = 0; i < 7; ++i)
    {
        auto& f = static_cast<ZEqBandFrequencyParameter&>((*seven.bandParameters.groups[size_t(i)])[P::kFrequency]);
        EXPECT_NEAR(std::pow(10.0, f.GetValue().GetDefault()) / sevenHz[i], 1.0, 1e-3) << i;
    }
    EXPECT_EQ(Text((*seven.bandParameters.groups[0])[P::kFrequency].NormalizedToText(1.0 / 8.0)), "47.43 Hz");

    ZDynamicEqEngine hidden;
    // Set ahead of DefineBands, so the flag is there when the parameters are made.
    hidden.bandParameters.hidden = true;
    hidden.DefineBands(2);
    EXPECT_FALSE((*hidden.bandParameters.groups[1])[P::kGain].GetFlags2() & ZParameter::kFlags2Visible);
}

TEST(ZEqBandParameters, BindingDrivesTheBandFields)
{
    Engine e;
    ZDynamicEqBand& band = e.eq.points[3];
    auto set = [&](int k, const char* text) { e.Param(3, k).SetNormalized(e.Param(3, k).TextToNormalized(text)); };
    set(P::kFrequency, "1 kHz");
    set(P::kGain, "6");
    set(P::kQ, "2");
    set(P::kHarmonics, "30");
    set(P::kHarmonicsSemitones, "7");
    set(P::kDynamics, "-3");
    set(P::kAttack, "10");
    set(P::kRelease, "200");
    set(P::kRMSLength, "5");
    set(P::kPeakHold, "4");
    set(P::kThreshold, "-20");
    set(P::kLevelGain, "2");
    set(P::kLinkChannels, "40");
    set(P::kDetectorDelay, "3");
    set(P::kTransient, "60");
    // Fifteen types share the range from 0 to 1 in steps of 1/14, so 7/14 picks type 7, the high
    // shelf.
    e.Param(3, P::kType).SetNormalized(7.0 / 14.0);
    e.Param(3, P::kEnable).SetNormalized(0.0);

    EXPECT_NEAR(band.X, 3.0, 1e-9);
    EXPECT_NEAR(band.Y, 6.0, 1e-9);
    EXPECT_NEAR(ZEqQPosition::ToQ(band.Q), 2.0, 1e-9);
    EXPECT_EQ(band.Type, ZDynamicEqBand::kHighShelf);
    EXPECT_FALSE(band.Enabled);
    EXPECT_NEAR(band.HarmonicsDepth, 0.3, 1e-9);
    EXPECT_NEAR(band.HarmonicsSemitones, 7.0, 1e-9);
    const ZBandDynamics& d = band.Dynamics;
    EXPECT_NEAR(d.Depth, -3.0, 1e-9);
    EXPECT_NEAR(d.Attack, 0.01, 1e-9);
    EXPECT_NEAR(d.Release, 0.2, 1e-9);
    EXPECT_NEAR(d.RMSLength, 0.005, 1e-9);
    EXPECT_NEAR(d.PeakHold, 0.004, 1e-9);
    // Typed as -20 dB, which is an amplitude of 0.1. The field holds its square root, hence the
    // square here.
    EXPECT_NEAR(d.Threshold * d.Threshold, 0.1, 1e-9);
    EXPECT_NEAR(d.LevelGain, 2.0, 1e-9);
    EXPECT_NEAR(d.LinkChannels, 0.4, 1e-9);
    EXPECT_NEAR(d.DetectorDelay, 0.003, 1e-9);
    EXPECT_NEAR(d.Transient, 0.6, 1e-9);
    // Other bands are untouched.
    EXPECT_NEAR(e.eq.points[2].Y, 0.0, 1e-12);

    // The applied values follow the effective changes and the commit.
    const double appliedBefore = band.AppliedY;
    // An effective change moves the applied copy of its own value and leaves the band's field
    // alone: 0.25 of the range from -24 to +24 dB is -12, while Dynamics.Depth stays at -3.
    e.Param(3, P::kDynamics).SetEffectiveNormalized(0.25);
    EXPECT_NEAR(band.AppliedDepth, -12.0, 1e-9);
    EXPECT_EQ(band.AppliedY, appliedBefore);
    // Committing one parameter brings the applied copies of the whole band back to its fields.
    // That is why the depth, moved to -12 above, is -3 again after a commit of the gain.
    e.Param(3, P::kGain).CommitEffective();
    EXPECT_NEAR(band.AppliedY, 6.0, 1e-9);
    EXPECT_NEAR(band.AppliedX, 3.0, 1e-9);
    EXPECT_NEAR(band.AppliedDepth, -3.0, 1e-9);

    // Reading a parameter reads the band.
    band.Y = -9.0;
    band.Type = ZDynamicEqBand::kLowShelfHO;
    band.Q = 0.25;
    EXPECT_EQ(Text(e.Param(3, P::kGain).GetValueText()), "-9.00 dB");
    EXPECT_EQ(Text(e.Param(3, P::kType).GetValueText()), "LowShelfHO");
    EXPECT_EQ(Text(e.Param(3, P::kQ).GetValueText()), "25.0%");
    EXPECT_EQ(Text(e.Param(3, P::kEnable).GetValueText()), "Off");
}

TEST(ZEqBandParameters, ChangesBetweenBlocksCostOneUpdate)
{
    Engine e;
    // The first block uses up the update left pending by the setup, so the count taken next is a
    // steady starting point.
    e.Run();
    const int before = e.eq.updateCount;
    EXPECT_FALSE(e.eq.updatePending.load());
    e.Param(0, P::kGain).SetNormalized(0.8);
    EXPECT_TRUE(e.eq.updatePending.load());
    e.Param(1, P::kType).SetNormalized(0.5);
    // Two changes on different bands raised the same flag, so this block redesigns once. The block
    // after it finds the flag clear and must not redesign at all.
    e.Run();
    EXPECT_EQ(e.eq.updateCount, before + 1);
    EXPECT_FALSE(e.eq.updatePending.load());
    e.Run();
    EXPECT_EQ(e.eq.updateCount, before + 1);
}

TEST(ZEqBandParameters, StoredStateRoundTripsThroughTheParameters)
{
    Engine a;
    a.Param(1, P::kFrequency).SetNormalized(a.Param(1, P::kFrequency).TextToNormalized("300 Hz"));
    a.Param(1, P::kGain).SetNormalized(a.Param(1, P::kGain).TextToNormalized("-4.5"));
    a.Param(1, P::kType).SetNormalized(10.0 / 14.0);
    a.Param(1, P::kThreshold).SetNormalized(a.Param(1, P::kThreshold).TextToNormalized("-18"));
    a.eq.highPassParameter->SetNormalized(a.eq.highPassParameter->TextToNormalized("80 Hz"));
    a.eq.highPassSlopeParameter->SetNormalized(4.0 / 11.0);
    a.eq.lowPassParameter->SetNormalized(a.eq.lowPassParameter->TextToNormalized("12 kHz"));
    a.eq.lowPassSlopeParameter->SetNormalized(1.0);
    ZXMLNode node(ZString("EQ"));
    a.eq.StoreState(Saving(node));

    Engine b;
    b.eq.StoreState(Loading(node));
    // Comparing the displayed texts covers type-dependent formatting too. Bands left at their
    // defaults are included, so a load that spills from one band into another would show up.
    for (int k = 0; k < P::kCount; ++k)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Text(b.Param(i, k).GetValueText()), Text(a.Param(i, k).GetValueText()))
                << "band " << i << " parameter " << k;
    EXPECT_EQ(Text(b.Param(1, P::kFrequency).GetValueText()), "300.0 Hz");
    EXPECT_EQ(Text(b.Param(1, P::kType).GetValueText()), "BandPass");
    EXPECT_EQ(Text(b.eq.highPassParameter->GetValueText()), "80.00 Hz");
    // The slopes have twelve steps, so position 4/11 is step 4, HP 36, and position 1 is the last,
    // LP 120.
    EXPECT_EQ(Text(b.eq.highPassSlopeParameter->GetValueText()), "HP 36");
    EXPECT_EQ(Text(b.eq.lowPassParameter->GetValueText()), "12.0 kHz");
    EXPECT_EQ(Text(b.eq.lowPassSlopeParameter->GetValueText()), "LP 120");
    // Loading reaches the effective values that the design reads.
    EXPECT_NEAR(b.eq.highPassParameter->GetEffectiveValue(), std::log10(80.0), 1e-9);
    EXPECT_NEAR(b.eq.lowPassParameter->GetEffectiveValue(), std::log10(12000.0), 1e-9);
}
}  // namespace
