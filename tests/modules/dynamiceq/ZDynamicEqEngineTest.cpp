#include "library/modules/dynamiceq/ZDynamicEqEngine.h"

#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace
{
constexpr double kPi = 3.141592653589793;

ZXMLNode& NewElement(const char* name)
{
    static std::vector<std::unique_ptr<ZXMLNode>> keep;
    keep.push_back(std::make_unique<ZXMLNode>(ZString(name)));
    return *keep.back();
}

ZStoreContext Saving(ZXMLNode& node) { return ZStoreContext{ZStoreContext::kSaving, &node}; }
ZStoreContext Loading(ZXMLNode& node) { return ZStoreContext{0, &node}; }

std::vector<float> Tone(double f, double amplitude, int n, double fs)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j)
        v[size_t(j)] = float(amplitude * std::sin(2 * kPi * f * j / fs));
    return v;
}

double Rms(const float* v, int n)
{
    double s = 0;
    for (int j = 0; j < n; ++j)
        s += double(v[j]) * v[j];
    return std::sqrt(s / n);
}

// A mono engine with one enabled peak band at 1 kHz.
struct MonoEngine
{
    ZDynamicEqEngine eq;
    explicit MonoEngine(int bands = 5)
    {
        eq.DefineBands(bands);
        eq.Reset(1, 48000);
    }
    ZDynamicEqBand& Band(int i) { return eq.points[i]; }
    void Run(std::vector<float>& buffer, int block)
    {
        for (int done = 0; done < int(buffer.size()); done += block)
        {
            float* p = buffer.data() + done;
            const int n = std::min(block, int(buffer.size()) - done);
            eq.Process(&p, nullptr, &p, n, 1);
        }
    }
};

void MakeDynamicPeak(ZDynamicEqBand& b, double depthDb, double attack, double release)
{
    b.Enabled = true;
    b.Type = ZDynamicEqBand::kPeak;
    b.X = 3.0;
    b.Y = 0.0;
    b.Dynamics.Depth = depthDb;
    b.Dynamics.Attack = attack;
    b.Dynamics.Release = release;
    b.Dynamics.Threshold = std::sqrt(0.01);  // -40 dB
    b.Dynamics.Shape = 2;  // logarithmic
    b.SyncApplied();
}

// Runs a stereo input through fresh engines set up by configure, once per block size (the first is the
// reference), and checks that every split gives the same output.
template <typename Configure, typename Input>
void ExpectBlockSplitInvariance(std::initializer_list<int> sizes, Configure configure, Input input)
{
    std::vector<float> ref[2];
    bool first = true;
    for (const int size : sizes)
    {
        ZDynamicEqEngine eq;
        configure(eq);
        std::vector<float> l, r;
        input(l, r);
        const int total = int(l.size());
        for (int done = 0; done < total; done += size)
        {
            const int n = std::min(size, total - done);
            float* io[2] = {l.data() + done, r.data() + done};
            eq.Process(io, nullptr, io, n, 2);
        }
        if (first)
        {
            ref[0] = l;
            ref[1] = r;
            first = false;
            continue;
        }
        for (int j = 0; j < total; ++j)
        {
            // The section kernels' block paths round differently from their one-sample path in the last bit.
            ASSERT_NEAR(l[size_t(j)], ref[0][size_t(j)], 1e-6) << size << " at " << j;
            ASSERT_NEAR(r[size_t(j)], ref[1][size_t(j)], 1e-6) << size << " at " << j;
        }
    }
}
}

TEST(ZDynamicEqEngineTest, ThreeBandLayout)
{
    ZDynamicEqEngine eq;
    eq.DefineBands(3);
    ASSERT_EQ(eq.points.GetCount(), 3);
    const double x[3] = {2.3010299956639813, 0.5 * 2.3010299956639813 + 2.0, 4.0};
    const double y[3] = {-3, 3, -3};
    const int type[3] = {ZDynamicEqBand::kLowShelfHO, ZDynamicEqBand::kPeak, ZDynamicEqBand::kHighShelfHO};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_DOUBLE_EQ(eq.points[i].X, x[i]);
        EXPECT_DOUBLE_EQ(eq.points[i].Y, y[i]);
        EXPECT_EQ(eq.points[i].Type, type[i]);
        EXPECT_DOUBLE_EQ(eq.points[i].Q, 0.9);
        EXPECT_FALSE(eq.points[i].Enabled);
    }
    EXPECT_NEAR(std::pow(10.0, eq.points[1].X), 1414.2, 0.05);
}

TEST(ZDynamicEqEngineTest, EvenLayoutsAndTheSavedFormOfAFreshFiveBandEqualiser)
{
    ZDynamicEqEngine eq;
    eq.DefineBands(5);
    const double hz[5] = {63.2, 200, 632.5, 2000, 6324.6};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR(std::pow(10.0, eq.points[i].X), hz[i], hz[i] * 1e-3);
        EXPECT_EQ(eq.points[i].Enabled, i == 2);
        EXPECT_EQ(eq.points[i].Type, i == 0 ? 4 : i == 4 ? 5 : 0);
    }
    ZXMLNode& root = NewElement("Eq");
    eq.StoreState(Saving(root));
    ZXMLNode* graph = root.FindSubItem(ZString("Graph"));
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->GetChildCount(), 5);
    int i = 0;
    for (ZXMLNode* p = graph->GetFirstChild(); p; p = p->GetNext(), ++i)
    {
        EXPECT_TRUE(p->HasAttribute(ZXMLKey("X")));
        EXPECT_EQ(p->GetAttributeText(ZXMLKey("Dynamics.Shape"), ZString("")).ToUTF8String(), "Squared");
        EXPECT_EQ(p->HasAttribute(ZXMLKey("type")), i == 0 || i == 4);
        EXPECT_EQ(p->HasAttribute(ZXMLKey("Enabled")), i != 2);
        const int expected = 2 + (i == 0 || i == 4) + (i != 2);
        EXPECT_EQ(p->GetAttributeCount(), expected) << i;
        EXPECT_EQ(p->GetChildCount(), 0);
    }
    EXPECT_FALSE(root.HasAttribute(ZXMLKey("HighPassF")));

    ZDynamicEqEngine seven;
    seven.DefineBands(7);
    EXPECT_NEAR(seven.points[0].X, 1.67603, 1e-5);
    EXPECT_TRUE(seven.points[3].Enabled);
    ZDynamicEqEngine one;
    one.DefineBands(1);
    EXPECT_EQ(one.points[0].Type, ZDynamicEqBand::kHighShelfHO);
    EXPECT_TRUE(one.points[0].Enabled);
}

TEST(ZDynamicEqEngineTest, CutFrequenciesThatAreNotFiniteLoadTheDefaults)
{
    const ZVariant cases[] = {ZVariant(std::numeric_limits<double>::quiet_NaN()), ZVariant(ZString("nan")),
                              ZVariant(std::numeric_limits<double>::infinity()),
                              ZVariant(-std::numeric_limits<double>::infinity())};
    for (const ZVariant& stored : cases)
    {
        ZDynamicEqEngine eq;
        eq.DefineBands(5);
        eq.highPassAttached = eq.lowPassAttached = true;
        eq.highPassFrequency = 2.0;
        eq.lowPassFrequency = 3.0;
        ZXMLNode& root = NewElement("Eq");
        root.SetAttribute(ZXMLKey("HighPassF"), stored);
        root.SetAttribute(ZXMLKey("LowPassF"), stored);
        eq.StoreState(Loading(root));
        EXPECT_EQ(eq.highPassFrequency, ZEqPointList::kMinX) << stored.ToString().ToUTF8String();
        EXPECT_EQ(eq.lowPassFrequency, ZEqPointList::kMaxX) << stored.ToString().ToUTF8String();
        // The defaults save as nothing, and load back as themselves.
        ZXMLNode& again = NewElement("Eq");
        eq.StoreState(Saving(again));
        EXPECT_FALSE(again.HasAttribute(ZXMLKey("HighPassF")));
        EXPECT_FALSE(again.HasAttribute(ZXMLKey("LowPassF")));
    }
}

TEST(ZDynamicEqEngineTest, StateRoundTripAndFaultyValues)
{
    ZDynamicEqEngine eq;
    eq.DefineBands(5);
    eq.highPassAttached = eq.lowPassAttached = true;
    eq.highPassFrequency = 2.0;
    eq.lowPassSlope = 5;
    ZDynamicEqBand& b = eq.points[1];
    b.Y = 4.5;
    b.Q = 1.0;
    b.Type = ZDynamicEqBand::kNotch;
    b.Order = 3;
    b.HarmonicOn[3] = false;
    b.HarmonicsDepth = 0.5;
    b.Dynamics.Depth = -6;
    b.Dynamics.Shape = 2;
    b.Dynamics.LinkGridEnabled = true;
    b.Dynamics.LinkGrid.At(1, 0) = 0.5f;
    ZXMLNode& root = NewElement("Eq");
    eq.StoreState(Saving(root));
    ZXMLNode& point = *root.FindSubItem(ZString("Graph"))->GetFirstChild()->GetNext();
    EXPECT_DOUBLE_EQ(point.GetAttributeText(ZXMLKey("q"), ZString("")).ToDouble(), 0.05);
    EXPECT_TRUE(point.HasAttribute(ZXMLKey("LinkGrid10")));
    EXPECT_FALSE(point.HasAttribute(ZXMLKey("LinkGrid00")));

    ZDynamicEqEngine copy;
    copy.DefineBands(5);
    copy.highPassAttached = copy.lowPassAttached = true;
    copy.StoreState(Loading(root));
    const ZDynamicEqBand& c = copy.points[1];
    EXPECT_DOUBLE_EQ(c.Y, 4.5);
    EXPECT_NEAR(c.Q, 1.0, 1e-12);
    EXPECT_EQ(c.Type, ZDynamicEqBand::kNotch);
    EXPECT_EQ(c.Order, 3);
    EXPECT_FALSE(c.HarmonicOn[3]);
    EXPECT_TRUE(c.HarmonicOn[4]);
    EXPECT_DOUBLE_EQ(c.AppliedDepth, -6);
    EXPECT_EQ(c.Dynamics.Shape, 2);
    EXPECT_FLOAT_EQ(c.Dynamics.LinkGrid.At(1, 0), 0.5f);
    EXPECT_DOUBLE_EQ(copy.highPassFrequency, 2.0);
    EXPECT_EQ(copy.lowPassSlope, 5);
    EXPECT_EQ(copy.points[2].Enabled, true);

    // Out-of-range and malformed values: order and semitones clamped, a switch item without "value" takes the
    // default and the rest still loads, an unknown shape is "Squared", a missing one "Linear".
    ZXMLNode& bad = NewElement("Eq");
    ZXMLNode& p = bad.SubItem(ZString("Graph")).AppendChild(ZString("point"));
    p.SetAttribute(ZXMLKey("X"), ZVariant(0.0));
    p.SetAttribute(ZXMLKey("Order"), ZVariant(int32_t(99)));
    p.SetAttribute(ZXMLKey("Harmonics.Semitones"), ZVariant(100.0));
    p.SetAttribute(ZXMLKey("type"), ZVariant(ZString("lowshelfho")));
    p.SetAttribute(ZXMLKey("Dynamics.Shape"), ZVariant(ZString("Cubic")));
    p.SubItem(ZString("Harmonics")).AppendChild(ZString("Item5"));
    p.SetAttribute(ZXMLKey("Mute"), ZVariant(true));
    bad.SetAttribute(ZXMLKey("HighPassType"), ZVariant(ZString("nonsense")));
    copy.StoreState(Loading(bad));
    const ZDynamicEqBand& l = copy.points[0];
    EXPECT_EQ(l.Order, 9) << "the Butterworth table's last row";
    EXPECT_DOUBLE_EQ(l.HarmonicsSemitones, 48.0);
    EXPECT_DOUBLE_EQ(l.X, ZEqPointList::kMinX);
    EXPECT_EQ(l.Type, ZDynamicEqBand::kLowShelfHO);
    EXPECT_EQ(l.Dynamics.Shape, 1);
    EXPECT_TRUE(l.HarmonicOn[5]);
    EXPECT_TRUE(l.Mute);
    EXPECT_EQ(copy.points[1].Dynamics.Shape, 1) << "a band without an element keeps the layout's reset";
    EXPECT_FALSE(copy.points[1].Enabled);
    EXPECT_EQ(copy.highPassSlope, 2);
}

TEST(ZDynamicEqEngineTest, LinkGridsGrowWithTheChannelsAndNewCellsAreOne)
{
    ZDynamicEqEngine eq;
    eq.DefineBands(5);
    eq.points[0].Dynamics.LinkGrid.At(1, 1) = 0.25f;
    eq.Reset(4, 48000);
    const ZLinkGrid& g = eq.points[0].Dynamics.LinkGrid;
    ASSERT_EQ(g.GetRowCount(), 4);
    EXPECT_FLOAT_EQ(g.At(1, 1), 0.25f);
    EXPECT_FLOAT_EQ(g.At(3, 2), 1.0f);
    EXPECT_FLOAT_EQ(g.At(0, 3), 1.0f);
}

TEST(ZDynamicEqEngineTest, CutFilterActivityLimits)
{
    struct Case
    {
        bool high;
        double hz;
        bool active;
    };
    const Case cases[] = {{true, 20, false},     {true, 21, true},     {true, 24000, false},
                          {false, 20000, false}, {false, 19999, true}, {false, 1000, true}};
    for (const auto& k : cases)
    {
        ZDynamicEqEngine eq;
        eq.DefineBands(5);
        eq.highPassAttached = eq.lowPassAttached = true;
        (k.high ? eq.highPassFrequency : eq.lowPassFrequency) = std::log10(k.hz);
        eq.Reset(2, 48000);
        EXPECT_EQ(k.high ? eq.highPassActive : eq.lowPassActive, k.active) << k.hz;
    }
    ZDynamicEqEngine eq;
    eq.DefineBands(5);
    eq.highPassAttached = true;
    eq.highPassFrequency = 3.0;
    for (int slope : {1, 2, 11})
    {
        eq.highPassSlope = slope;
        eq.Reset(1, 48000);
        EXPECT_EQ(eq.highPassSections.count, slope == 1 ? 1 : slope - 1);
    }
    EXPECT_NEAR(eq.highPassSections[0].quality, ZDynamicEqualizer::ButterworthQ(10, 0), 1e-12);
}

TEST(ZDynamicEqEngineTest, AttackDefaultsFollowTypeAndFrequency)
{
    struct Case
    {
        int type;
        double hz;
        double attack;
    };
    const Case cases[] = {{ZDynamicEqBand::kPeak, 500, 0.002},
                          {ZDynamicEqBand::kPeak, 20, 0.025},
                          {ZDynamicEqBand::kLowShelf, 1500, 1.0 / 750},
                          {ZDynamicEqBand::kPeak, 5000, 0.001}};
    for (const auto& k : cases)
    {
        MonoEngine m;
        ZDynamicEqBand& b = m.Band(2);
        b.Type = k.type;
        b.X = std::log10(k.hz);
        b.Dynamics.Depth = -6;
        b.SyncApplied();
        m.eq.Update();
        ASSERT_EQ(m.eq.unitsInUse, 1);
        EXPECT_NEAR(m.eq.units[0]->detectorAttack, k.attack, 1e-9) << k.hz;
        EXPECT_NEAR(m.eq.units[0]->detectorRelease, 5 * std::max(k.attack, 0.001), 1e-9);
    }
}

TEST(ZDynamicEqEngineTest, UnitsOfBands)
{
    MonoEngine m;
    m.Band(2).Dynamics.Enabled = false;
    m.eq.Update();
    EXPECT_EQ(m.eq.unitsInUse, 0) << "a 0 dB peak without dynamics makes no unit";
    m.Band(2).Type = ZDynamicEqBand::kLowPass;
    m.Band(2).HarmonicsDepth = 0.5;
    m.Band(2).X = 2.0;
    m.Band(2).SyncApplied();
    m.eq.Update();
    EXPECT_EQ(m.eq.unitsInUse, 4) << "gains 0.01, 0.005, 0.0025, 0.00125";
    m.eq.autoListenEnabled = true;
    m.eq.currentBand = 9;
    m.Band(4).Y = 3;
    m.Band(4).SyncApplied();
    m.eq.Update();
    EXPECT_EQ(m.eq.unitsInUse, 0) << "band 4 only, and it is disabled";
    m.eq.listening = true;
    m.eq.listenFrequency = 1000;
    m.eq.Update();
    EXPECT_EQ(m.eq.unitsInUse, 1);
    EXPECT_FALSE(m.eq.anyBandDynamic);
}

// The unit list is laid out again in band order at every update, so a band switched on moves the units of the bands
// after it to other state lists. Those filters start from silence, not from the states of the filters that ran
// the list before: an all-pass at the Nyquist limit running an 80 Hz all-pass's states rang to +48 dB.
TEST(ZDynamicEqEngineTest, UnitsMovedByABandSwitchedOnStartFromSilence)
{
    MonoEngine m;
    for (int i = 0; i < 5; ++i)
    {
        m.Band(i).Enabled = false;
        m.Band(i).Dynamics.Enabled = false;
    }
    const auto allPass = [&](ZDynamicEqBand& b, double hz)
    {
        b.Enabled = true;
        b.Type = ZDynamicEqBand::kAllPass;
        b.X = std::log10(hz);
        b.Q = 1.0;  // the widest
        b.Order = 5;
        b.SyncApplied();
    };
    allPass(m.Band(1), 80.0);
    m.eq.updatePending = true;
    std::vector<float> tone = Tone(80.0, 1.0, 48000, 48000);
    m.Run(tone, 64);
    ASSERT_EQ(m.eq.unitsInUse, 1);
    // Above the Nyquist frequency: designed just below it.
    allPass(m.Band(0), 30000.0);
    m.eq.updatePending = true;
    std::vector<float> more = Tone(80.0, 1.0, 24000, 48000);
    m.Run(more, 64);
    ASSERT_EQ(m.eq.unitsInUse, 2);
    float peak = 0.0f;
    for (float v : more)
        peak = std::max(peak, std::fabs(v));
    // Two all-passes in series, the new one started from silence: the tone stays near full scale.
    EXPECT_LT(peak, 4.0f);
}

// A band switched on before a compressing band moves that band's unit to the next index: its filters and its level
// detector go with it, so the tone it holds down stays down (left behind, the detector started from silence and let
// the tone up by the band's depth).
TEST(ZDynamicEqEngineTest, AUnitMovedByABandSwitchedOnKeepsItsDetectorAndFilters)
{
    MonoEngine m;
    for (int i = 0; i < 5; ++i)
    {
        m.Band(i).Enabled = false;
        m.Band(i).Dynamics.Enabled = false;
        m.Band(i).SyncApplied();
    }
    m.Band(2).Dynamics.Enabled = true;
    MakeDynamicPeak(m.Band(2), -12.0, 0.001, 2.0);
    m.eq.updatePending = true;
    std::vector<float> before = Tone(1000, 0.5, 48000, 48000);
    m.Run(before, 64);
    ASSERT_EQ(m.eq.unitsInUse, 1);
    // A shelf far below the tone: a unit of its own, before the compressing one.
    m.Band(0).Enabled = true;
    m.Band(0).Type = ZDynamicEqBand::kLowShelf;
    m.Band(0).X = 2.0;
    m.Band(0).Y = 3.0;
    m.Band(0).SyncApplied();
    m.eq.updatePending = true;
    // The tone goes on where it stopped.
    std::vector<float> after(4800);
    for (int j = 0; j < 4800; ++j)
        after[size_t(j)] = float(0.5 * std::sin(2 * kPi * 1000 * (48000 + j) / 48000));
    m.Run(after, 64);
    ASSERT_EQ(m.eq.unitsInUse, 2);
    const double held = 20 * std::log10(Rms(before.data() + 48000 - 960, 960));
    const double next = 20 * std::log10(Rms(after.data(), 960));
    EXPECT_NEAR(next, held, 0.5);
}

TEST(ZDynamicEqEngineTest, StaticPeakShapesATone)
{
    MonoEngine m;
    m.Band(2).X = 3.0;
    m.Band(2).Y = 6.0;
    m.Band(2).SyncApplied();
    m.eq.updatePending = true;
    std::vector<float> x = Tone(1000, 0.25, 48000, 48000);
    m.Run(x, 512);
    EXPECT_NEAR(20 * std::log10(Rms(x.data() + 24000, 24000) / (0.25 / std::sqrt(2.0))), 6.0, 0.05);
}

TEST(ZDynamicEqEngineTest, DynamicBandReducesALoudToneByItsDepthWithItsTiming)
{
    auto timeToHalf = [](double attack)
    {
        MonoEngine m;
        MakeDynamicPeak(m.Band(2), -12.0, attack, 0.05);
        m.eq.updatePending = true;
        std::vector<float> x = Tone(1000, 0.5, 48000, 48000);
        const std::vector<float> dry = x;
        int half = -1;
        for (int block = 0; block < 48000 / 64; ++block)
        {
            float* p = x.data() + block * 64;
            m.eq.Process(&p, nullptr, &p, 64, 1);
            if (half < 0 && m.eq.gainHistory[0][0] <= -6.0)
                half = block * 64;
        }
        const double reduction = 20 * std::log10(Rms(x.data() + 36000, 12000) / Rms(dry.data() + 36000, 12000));
        EXPECT_NEAR(reduction, -12.0, 0.3) << attack;
        // Silence afterwards: the gain returns towards 0 dB.
        std::vector<float> quiet(24000, 0.0f);
        m.Run(quiet, 64);
        EXPECT_GT(m.eq.gainHistory[0][0], -0.5);
        return half;
    };
    const int fast = timeToHalf(0.005);
    const int slow = timeToHalf(0.04);
    ASSERT_GT(fast, 0);
    EXPECT_GT(slow, 3 * fast) << "a slower attack takes longer to reach half the depth";
    EXPECT_LT(fast, 48000 * 0.005 * 4);
}

TEST(ZDynamicEqEngineTest, QuietToneBelowThresholdIsUntouched)
{
    MonoEngine m;
    MakeDynamicPeak(m.Band(2), -12.0, 0.005, 0.05);
    m.Band(2).Dynamics.Threshold = std::sqrt(0.5);
    m.eq.updatePending = true;
    std::vector<float> x = Tone(1000, 0.01, 24000, 48000);
    m.Run(x, 256);
    EXPECT_GT(m.eq.gainHistory[0][0], -0.01);
}

TEST(ZDynamicEqEngineTest, LevelsJustAroundTheThresholdOnEveryShape)
{
    // The whole spectrum feeds the detector, so a tone's detector level is its RMS. One per cent below the
    // threshold the band rests exactly at its static gain; one per cent above it already reduces.
    for (int shape = 0; shape < 3; ++shape)
        for (double factor : {0.99, 1.01})
        {
            MonoEngine m;
            MakeDynamicPeak(m.Band(2), -12.0, 0.002, 0.02);
            m.Band(2).Dynamics.Mode = 2;
            m.Band(2).Dynamics.Shape = shape;
            m.Band(2).Dynamics.Threshold = std::sqrt(0.1);
            m.eq.updatePending = true;
            std::vector<float> x = Tone(1000, 0.1 * factor * std::sqrt(2.0), 24000, 48000);
            m.Run(x, 512);
            const double gain = m.eq.gainHistory[0][0];
            if (factor < 1.0)
            {
                EXPECT_EQ(gain, 0.0) << "shape " << shape;
            }
            else
            {
                EXPECT_LT(gain, -0.005) << "shape " << shape;
                EXPECT_GT(gain, -0.2) << "shape " << shape;
            }
        }
}

TEST(ZDynamicEqEngineTest, BlockSplitInvarianceStereo)
{
    ExpectBlockSplitInvariance(
        {4096, 1, 37, 300},
        [](ZDynamicEqEngine& eq)
        {
            eq.DefineBands(5);
            eq.highPassAttached = true;
            eq.highPassFrequency = 1.6;
            eq.Reset(2, 48000);
            MakeDynamicPeak(eq.points[2], -9.0, 0.003, 0.03);
            eq.points[2].Dynamics.LinkChannels = 0.5;
            eq.points[0].Y = 4;
            eq.points[0].SyncApplied();
            eq.points[0].Enabled = true;
            eq.updatePending = true;
        },
        [](std::vector<float>& l, std::vector<float>& r)
        {
            l = Tone(1000, 0.6, 4096, 48000);
            r = Tone(700, 0.2, 4096, 48000);
        });
}

TEST(ZDynamicEqEngineTest, ManyDynamicBandsInCascadeKeepBlockSplitInvariance)
{
    // Eight dynamic bands, each hearing the output of the ones before it, linked fully, by half and not at all,
    // with every gain shape and a static band among them: block sizes that cut the units' steps anywhere
    // give the same output.
    ExpectBlockSplitInvariance(
        {4096, 1, 37, 300, 33, 511},
        [](ZDynamicEqEngine& eq)
        {
            eq.DefineBands(9);
            eq.Reset(2, 48000);
            for (int i = 0; i < 9; ++i)
            {
                ZDynamicEqBand& b = eq.points[size_t(i)];
                MakeDynamicPeak(b, i % 2 ? -9.0 : 6.0, 0.0005 * (i + 1), 0.01 + 0.004 * i);
                b.X = 2.0 + 0.25 * i;
                b.Y = i % 3 - 1.0;
                b.Dynamics.Depth = i == 4 ? 0.0 : b.Dynamics.Depth;
                b.Dynamics.Shape = i % 3;
                b.Dynamics.Threshold = std::sqrt(0.002 * (i + 1));
                b.Dynamics.LinkChannels = i % 3 == 0 ? 1.0 : i % 3 == 1 ? 0.5 : 0.0;
                b.Dynamics.Release = i == 5 ? 0.0 : b.Dynamics.Release;  // the automatic release
                b.SyncApplied();
            }
            eq.updatePending = true;
        },
        [](std::vector<float>& l, std::vector<float>& r)
        {
            l = Tone(1000, 0.6, 4096, 48000);
            r = Tone(300, 0.3, 4096, 48000);
            for (int j = 0; j < 4096; ++j)
                r[size_t(j)] += float(0.2 * std::sin(j * 0.31) * (j > 2000 ? 1.0 : 0.1));
        });
}

TEST(ZDynamicEqEngineTest, BandsAtRestInQuietStretchesKeepBlockSplitInvariance)
{
    // Bands of one to several sections resting at their static gain through quiet stretches, between bursts
    // that move them: whole slices at rest run their sections together, cut ones band by band, and every split
    // gives the same output. Linked fully, by half, and not at all; one band on the left channel only.
    ExpectBlockSplitInvariance(
        {4096, 1, 37, 512, 31},
        [](ZDynamicEqEngine& eq)
        {
            eq.DefineBands(8);
            eq.Reset(2, 48000);
            const int32_t types[8] = {ZDynamicEqBand::kPeak,        ZDynamicEqBand::kLowShelfHO,
                                      ZDynamicEqBand::kPeak,        ZDynamicEqBand::kHighShelf,
                                      ZDynamicEqBand::kBandShelfHO, ZDynamicEqBand::kPeakAnalog,
                                      ZDynamicEqBand::kHighShelfHO, ZDynamicEqBand::kLowShelf};
            for (int i = 0; i < 8; ++i)
            {
                ZDynamicEqBand& b = eq.points[size_t(i)];
                MakeDynamicPeak(b, i % 2 ? -6.0 : 4.0, 0.001, 0.02);
                b.Type = types[i];
                b.Order = 2 + i;
                b.X = 2.0 + 0.25 * i;
                b.Y = i % 2 ? 2.0 : -3.0;
                b.Dynamics.LinkChannels = i % 3 == 0 ? 1.0 : i % 3 == 1 ? 0.5 : 0.0;
                b.Right = i != 6;
                b.SyncApplied();
            }
            eq.updatePending = true;
        },
        [](std::vector<float>& l, std::vector<float>& r)
        {
            l = Tone(1000, 0.6, 4096, 48000);
            r = Tone(300, 0.5, 4096, 48000);
            for (int j = 0; j < 4096; ++j)
            {
                const float quiet = (j / 700) % 2 == 0 ? 0.002f : 1.0f;
                l[size_t(j)] *= quiet;
                r[size_t(j)] *= j < 2500 ? quiet : 0.002f;
            }
        });
}

TEST(ZDynamicEqEngineTest, NoDenormalsAfterTheSignalStops)
{
    MonoEngine m;
    MakeDynamicPeak(m.Band(2), -6.0, 0.002, 0.02);
    m.Band(0).Enabled = true;
    m.Band(0).Y = 6;
    m.Band(0).SyncApplied();
    m.eq.updatePending = true;
    std::vector<float> x = Tone(200, 0.5, 4800, 48000);
    x.resize(48000 * 4, 0.0f);
    m.Run(x, 512);
    for (size_t j = 48000 * 3; j < x.size(); ++j)
        ASSERT_TRUE(x[j] == 0.0f || std::fabs(x[j]) >= 1.1754944e-38f) << j;
}

TEST(ZDynamicEqEngineTest, ProcessingIsRealtimeSafeAfterPreparation)
{
    // Channels detected apart and fully linked (one detection, both channels through one cascade); five bands
    // and eight (more follower lanes than one group holds).
    // Quiet input leaves the bands at rest, so their sections run together.
    struct Case
    {
        int bands;
        double link;
        double amplitude;
    };
    for (const Case c : {Case{5, 0.7, 0.5}, Case{5, 1.0, 0.5}, Case{8, 0.5, 0.5}, Case{8, 1.0, 0.5},
                         Case{8, 0.5, 0.002}, Case{8, 1.0, 0.002}})
    {
        ZDynamicEqEngine eq;
        eq.DefineBands(c.bands);
        eq.Reset(2, 48000);
        for (int i = 0; i < c.bands; ++i)
        {
            MakeDynamicPeak(eq.points[i], -6.0, 0.003, 0.03);
            eq.points[i].X = 2.0 + 0.4 * i;
            eq.points[i].Dynamics.LinkChannels = c.link;
            eq.points[i].SyncApplied();
        }
        eq.Update();
        std::vector<float> l = Tone(400, c.amplitude, 2048, 48000), r = Tone(900, c.amplitude, 2048, 48000);
        float* io[2] = {l.data(), r.data()};
        eq.Process(io, nullptr, io, 1024, 2);
        SCOPED_TRACE(testing::Message() << c.bands << " bands, link " << c.link << ", amplitude " << c.amplitude);
        EXPECT_REALTIME_SAFE(eq.Process(io, nullptr, io, 1024, 2));
    }
}

TEST(ZDynamicEqEngineTest, SeparateOutputsAndInputMeasurementGiveTheInPlaceValues)
{
    // A boost ahead of two dynamic bands, so that measuring the input and measuring the cascade differ. Each way
    // runs in place and into separate outputs (the inputs left as they were); measuring the input must equal a
    // side chain that carries the same input.
    enum Way
    {
        kInPlace,
        kSeparate,
        kSideChainCopy
    };
    const auto run = [](bool inputMeasurement, Way way, std::vector<float>& l, std::vector<float>& r)
    {
        ZDynamicEqEngine eq;
        eq.DefineBands(3);
        eq.Reset(2, 48000);
        eq.points[0].Enabled = true;
        eq.points[0].X = 3.0;
        eq.points[0].Y = 9.0;
        eq.points[0].SyncApplied();
        for (int i = 1; i < 3; ++i)
        {
            MakeDynamicPeak(eq.points[i], -8.0, 0.002, 0.02);
            eq.points[i].Dynamics.Threshold = 0.3;
            eq.points[i].Dynamics.Shape = 1;
            eq.points[i].Dynamics.LinkChannels = i == 1 ? 1.0 : 0.5;
            eq.points[i].Dynamics.InputMeasurement = inputMeasurement && way != kSideChainCopy;
            eq.points[i].Dynamics.SideChain = way == kSideChainCopy;
            eq.points[i].SyncApplied();
        }
        eq.Update();
        const std::vector<float> inL = Tone(1000, 0.5, 3000, 48000), inR = Tone(1300, 0.3, 3000, 48000);
        l = inL;
        r = inR;
        std::vector<float> outL(3000, 7.0f), outR(3000, 7.0f);
        for (int done = 0, n = 700; done < 3000; done += n)
        {
            n = std::min(n, 3000 - done);
            const float* in[2] = {l.data() + done, r.data() + done};
            const float* side[2] = {inL.data() + done, inR.data() + done};
            float* out[2] = {l.data() + done, r.data() + done};
            if (way == kSeparate)
            {
                out[0] = outL.data() + done;
                out[1] = outR.data() + done;
            }
            const auto counts = testsupport::CountRealtimeViolations(
                [&] { eq.Process(in, way == kSideChainCopy ? side : nullptr, out, n, 2); });
            ASSERT_TRUE(counts.Clean()) << counts;
        }
        if (way == kSeparate)
        {
            EXPECT_EQ(l, inL) << "inputs untouched";
            EXPECT_EQ(r, inR) << "inputs untouched";
            l = outL;
            r = outR;
        }
    };
    std::vector<float> cascade[2];
    run(false, kInPlace, cascade[0], cascade[1]);
    for (const bool inputMeasurement : {false, true})
    {
        SCOPED_TRACE(inputMeasurement ? "input measured" : "cascade measured");
        std::vector<float> inPlace[2], separate[2];
        run(inputMeasurement, kInPlace, inPlace[0], inPlace[1]);
        run(inputMeasurement, kSeparate, separate[0], separate[1]);
        EXPECT_EQ(separate[0], inPlace[0]);
        EXPECT_EQ(separate[1], inPlace[1]);
        if (!inputMeasurement)
            continue;
        std::vector<float> side[2];
        run(false, kSideChainCopy, side[0], side[1]);
        EXPECT_EQ(inPlace[0], side[0]);
        EXPECT_EQ(inPlace[1], side[1]);
        EXPECT_NE(inPlace[0], cascade[0]) << "measuring the input changes the gains";
    }
}

TEST(ZDynamicEqEngineTest, SideChainedBandsWithoutASideChainMeasureTheCascade)
{
    // Bands that listen to a side chain, given none (no list, or a list of absent channels), measure what they
    // would measure without one, in blocks of one chunk and of several.
    enum Side
    {
        kOff,
        kNoList,
        kAbsentChannels
    };
    const auto run = [](Side way, int block)
    {
        ZDynamicEqEngine eq;
        eq.DefineBands(3);
        eq.Reset(2, 48000);
        for (int i = 1; i < 3; ++i)
        {
            MakeDynamicPeak(eq.points[i], -8.0, 0.002, 0.02);
            eq.points[i].Dynamics.Threshold = 0.3;
            eq.points[i].Dynamics.SideChain = way != kOff;
            eq.points[i].SyncApplied();
        }
        eq.Update();
        std::vector<float> l = Tone(1000, 0.5, 5000, 48000), r = Tone(1300, 0.4, 5000, 48000);
        const float* absent[2] = {nullptr, nullptr};
        for (int done = 0; done < 5000; done += block)
        {
            const int n = std::min(block, 5000 - done);
            float* io[2] = {l.data() + done, r.data() + done};
            eq.Process(io, way == kAbsentChannels ? absent : nullptr, io, n, 2);
        }
        return std::vector<std::vector<float>>{l, r};
    };
    const auto reference = run(kOff, 5000);
    EXPECT_LT(Rms(reference[0].data() + 4000, 1000), 0.9 * Rms(Tone(1000, 0.5, 5000, 48000).data() + 4000, 1000))
        << "the bands reduce the tone";
    for (const int block : {5000, 1024, 512, 64})
        for (const Side way : {kNoList, kAbsentChannels})
        {
            SCOPED_TRACE(block);
            EXPECT_EQ(run(way, block), run(kOff, block)) << (way == kNoList ? "no list" : "absent channels");
        }
}

TEST(ZDynamicEqEngineTest, LongAndShortSlicesGiveTheSameOutput)
{
    // The wave of units in slices of 64 and of 32 cuts every unit's steps in different places and fills and
    // drains the wave differently: the output must be the same to the bit. Host blocks of many lengths (whole
    // slices, cut ones, one sample, lengths rising from 1, longer than a chunk), bands switched off and on
    // mid-stream, under the real-time probe. Different block plans agree as the split tests above require.
    struct Setup
    {
        const char* name;
        int channels;
        int bands;
        double link;  // below 0: the mixed set-up of the cascade test
        bool sideChain;
    };
    const Setup setups[] = {{"eight bands linked", 2, 8, 1.0, false}, {"eight bands by half", 2, 8, 0.5, false},
                            {"nine bands mixed", 2, 9, -1.0, false},  {"three channels", 3, 6, 0.5, false},
                            {"one channel", 1, 5, 1.0, false},        {"side chain", 2, 4, 0.0, true}};
    // Host block lengths, cycled; 0 stands for lengths rising 1, 2, 3, ... 70 and again.
    const std::vector<std::vector<int>> plans = {{512}, {0}, {37}, {63, 65, 64}, {1500}, {1}};
    // Samples at which a band is switched (band, position): the block there is cut so both runs see the switch
    // at the same sample.
    const int switches[][2] = {{2, 1000}, {5, 1733}, {2, 2600}, {0, 3100}, {5, 3500}};
    constexpr int kTotal = 4096;
    const auto run = [&](const Setup& s, const std::vector<int>& plan, int32_t slice, std::vector<float>* out)
    {
        ZDynamicEqEngine eq;
        eq.sliceLength = slice;
        eq.DefineBands(s.bands);
        eq.Reset(s.channels, 48000);
        for (int i = 0; i < s.bands; ++i)
        {
            ZDynamicEqBand& b = eq.points[size_t(i)];
            MakeDynamicPeak(b, i % 2 ? -9.0 : 6.0, 0.0005 * (i + 1), 0.01 + 0.004 * i);
            b.X = 2.0 + 0.25 * i;
            b.Y = i % 3 - 1.0;
            b.Dynamics.Threshold = std::sqrt(0.002 * (i + 1));
            b.Dynamics.LinkChannels = s.link;
            b.Dynamics.SideChain = s.sideChain && i % 2 == 0;
            if (s.link < 0.0)
            {
                b.Dynamics.Shape = i % 3;
                b.Dynamics.LinkChannels = i % 3 == 0 ? 1.0 : i % 3 == 1 ? 0.5 : 0.0;
                b.Dynamics.Release = i == 5 ? 0.0 : b.Dynamics.Release;
                b.Type = i == 3 ? ZDynamicEqBand::kLowShelfHO : i == 7 ? ZDynamicEqBand::kHighShelf : b.Type;
                b.Order = 2 + i;
                b.Right = i != 6;
            }
            b.SyncApplied();
        }
        eq.Update();
        std::vector<float> side[3];
        for (int c = 0; c < s.channels; ++c)
        {
            out[c] = Tone(300.0 + 400.0 * c, 0.6 - 0.2 * c, kTotal, 48000);
            side[c] = Tone(2000.0, 0.5, kTotal, 48000);
            for (int j = 0; j < kTotal; ++j)
            {
                out[c][size_t(j)] *= (j / 700 + c) % 2 == 0 ? 0.002f : 1.0f;
                side[c][size_t(j)] *= j > 2000 ? 1.0f : 0.01f;
            }
        }
        size_t next = 0;
        int rising = 0;
        for (int done = 0, k = 0; done < kTotal; ++k)
        {
            int n = plan[size_t(k) % plan.size()];
            if (n == 0)
                n = rising++ % 70 + 1;
            n = std::min(n, kTotal - done);
            bool switching = false;
            if (next < std::size(switches))
            {
                if (switches[next][1] == done)
                {
                    switching = true;
                    ZDynamicEqBand& b = eq.points[size_t(switches[next][0] % s.bands)];
                    b.Enabled = !b.Enabled;
                    b.SyncApplied();
                    eq.updatePending = true;
                    ++next;
                }
                if (next < std::size(switches))
                    n = std::min(n, switches[next][1] - done);
            }
            const float* in[3];
            const float* sc[3];
            float* io[3];
            for (int c = 0; c < s.channels; ++c)
            {
                in[c] = io[c] = out[c].data() + done;
                sc[c] = side[c].data() + done;
            }
            // A block that runs a switch's update may lay units out anew; the others must stay clean.
            const auto counts = testsupport::CountRealtimeViolations(
                [&] { eq.Process(in, s.sideChain ? sc : nullptr, io, n, s.channels); });
            ASSERT_TRUE(switching || counts.Clean()) << counts;
            done += n;
        }
        ASSERT_EQ(next, std::size(switches));
    };
    for (const Setup& s : setups)
    {
        SCOPED_TRACE(s.name);
        std::vector<float> first[3];
        for (size_t p = 0; p < plans.size(); ++p)
        {
            SCOPED_TRACE(testing::Message() << "plan " << p);
            std::vector<float> longSlices[3], shortSlices[3];
            run(s, plans[p], ZDynamicEqEngine::kSlice, longSlices);
            run(s, plans[p], ZDynamicEqEngine::kShortSlice, shortSlices);
            for (int c = 0; c < s.channels; ++c)
            {
                ASSERT_EQ(longSlices[c], shortSlices[c]) << "channel " << c;
                if (p == 0)
                {
                    first[c] = longSlices[c];
                    continue;
                }
                for (int j = 0; j < kTotal; ++j)
                    ASSERT_NEAR(longSlices[c][size_t(j)], first[c][size_t(j)], 1e-6) << "channel " << c << " at " << j;
            }
        }
    }
}

// Steep cuts on both sides run all their sections in one pass per pair of channels: every channel's samples are
// bit for bit each section's plain loop in turn, however the blocks split the run (an odd channel count and
// blocks longer than a chunk included).
TEST(ZDynamicEqEngineTest, CutCascadesGiveEachSectionsBitsOnEveryChannel)
{
    const auto plain = [](const ZFilterCoefficients& f, ZFilterSectionState& s, std::vector<float>& x)
    {
        for (float& v : x)
        {
            const double in = double(v);
            const double y =
                std::clamp(f.b0 * in + f.b1 * s.x1 + f.b2 * s.x2 + f.a2 * s.y2 + f.a1 * s.y1, -100000.0, 100000.0);
            s.y2 = s.y1;
            s.x2 = s.x1;
            s.y1 = y;
            s.x1 = in;
            v = float(y);
        }
    };
    for (const int channels : {2, 3})
    {
        ZDynamicEqEngine eq;
        eq.DefineBands(5);
        eq.highPassAttached = eq.lowPassAttached = true;
        eq.highPassFrequency = std::log10(80.0);
        eq.lowPassFrequency = std::log10(9000.0);
        eq.highPassSlope = 5;
        eq.lowPassSlope = 3;
        eq.Reset(channels, 48000);
        ASSERT_TRUE(eq.highPassActive && eq.lowPassActive);
        ASSERT_EQ(eq.highPassSections.count, 4);
        ASSERT_EQ(eq.lowPassSections.count, 2);
        constexpr int kLength = 6000;
        std::vector<std::vector<float>> x, expected;
        for (int c = 0; c < channels; ++c)
        {
            x.push_back(Tone(50.0 + 900.0 * c, 0.5, kLength, 48000));
            for (int j = 0; j < kLength; j += 97)
                x.back()[size_t(j)] += 0.7f;
            expected.push_back(x.back());
            ZFilterSectionState s[20] = {};
            for (int k = 0; k < eq.highPassSections.count; ++k)
                plain(eq.highPassSections[k], s[k], expected.back());
            for (int k = 0; k < eq.lowPassSections.count; ++k)
                plain(eq.lowPassSections[k], s[10 + k], expected.back());
        }
        const int blocks[] = {1, 7, 64, 513, 1500, 3};
        for (int done = 0, b = 0; done < kLength; ++b)
        {
            const int n = std::min(blocks[b % 6], kLength - done);
            float* p[3];
            for (int c = 0; c < channels; ++c)
                p[c] = x[size_t(c)].data() + done;
            eq.Process(p, nullptr, p, n, channels);
            done += n;
        }
        for (int c = 0; c < channels; ++c)
            for (int j = 0; j < kLength; ++j)
                ASSERT_EQ(std::bit_cast<uint32_t>(x[size_t(c)][size_t(j)]),
                          std::bit_cast<uint32_t>(expected[size_t(c)][size_t(j)]))
                    << channels << " channels, channel " << c << " sample " << j;
    }
}
