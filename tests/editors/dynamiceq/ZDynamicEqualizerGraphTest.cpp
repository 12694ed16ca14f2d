// The dynamic equaliser's graph in an offscreen window, its response curve under its band points: the drawn curve
// lies on the magnitude of the module's designed sections at every pixel column, for random band sets of every band
// type and for the cut filters at every slope; dragging a point edits the band's frequency and gain parameters as
// host gestures and undo takes them back; the dynamic-gain bars show the depth and drag it through its parameter; a
// pressed band is the module's current band, auditioned while an Alt + Shift drag steers its width. The pictures
// are saved to be looked at.
#include "library/editors/dynamiceq/ZDynamicEqualizerGraph.h"

#include "library/editors/dynamiceq/ZDynamicEqShapeGraphItem.h"
#include "library/gui/draw/ZBitmap.h"
#include "tests/editors/ZEditRecorder.h"
#include "tests/editors/ZGraphEditingFixture.h"
#include "tests/modules/dynamiceq/ZDynamicEqTestSupport.h"
#include "tests/params/ZParamsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double kDynamicEqRate = 48000.0;

class DynamicEqualizerGraphTest : public editorstest::GraphEditingFixture
{
protected:
    void SetUp() override
    {
        StyledFixture::SetUp();
        rig_ = std::make_unique<dyneqtest::Rig>(true, kDynamicEqRate);
        // The rows a standalone plug-in's host sees (the modular host builds its own): the undo records them.
        Plugin().RebuildParameterList(false);
        Plugin().SetClock(clock_);
        Plugin().GetUndoSuppression() = 0;
        MakeEditor(620, 340);
        // The points first: painted last, over the curve, and pressed first.
        graph_ = std::make_unique<ZDynamicEqualizerGraph>(Eq());
        editor_->AddItem(*graph_, true);
        curve_ = std::make_unique<ZDynamicEqShapeGraphItem>(Eq());
        curve_->OwnColor = 0xFFFF8000u;
        editor_->AddItem(*curve_, false);
        graph_->SetUpAxes(*editor_);
        dragSteps = 3;
        Open();
    }
    void TearDown() override
    {
        StyledFixture::TearDown();
        graph_.reset();
        curve_.reset();
        rig_.reset();
    }

    ZDynamicEqPlugin& Plugin() { return *rig_->plugin; }
    ZDynamicEqEngine& Eq() { return Plugin().engine; }
    ZDynamicEqBand& Band(int32_t i) { return Eq().points[i]; }
    ZParameter& Param(int32_t band, int32_t k) { return (*Eq().bandParameters.groups[size_t(band)])[k]; }
    ZPoint AtBand(int32_t band) const { return InWindow(graph_->PixelOfBand(band)); }
    std::vector<std::string>& Edits() { return recorder_.calls; }
    // A band's place and type through its parameters, as a panel sets them (a step of its own in the undo).
    void PlaceBand(int32_t band, int32_t type, double hz, double gainDb)
    {
        SetNormalized(band, ZEqBandPanelParameters::kEnable, 1.0);
        SetNormalized(band, ZEqBandPanelParameters::kType, (type + 0.5) / ZDynamicEqBand::kTypeCount);
        SetNormalized(band, ZEqBandPanelParameters::kFrequency, (std::log10(hz) - ZEqPointList::kMinX) / 3.0);
        SetNormalized(band, ZEqBandPanelParameters::kGain, (gainDb + 24.0) / 48.0);
        ZGlobalEventDispatcher().ReleaseAll();
        clock_.Advance(5000);
        Repaint();
    }
    // An editor change (what the undo records).
    void SetNormalized(int32_t band, int32_t k, double x)
    {
        ZParameter& p = Param(band, k);
        p.SetNormalized(x);
        p.SetValueNotify(true, true, false);
    }

    // The magnitude in dB at f of the sections the module designed for the first channel (every unit of a band that
    // is heard, then the cut cascades), evaluated here in double precision.
    double DesignedDb(double f)
    {
        std::vector<ZFilterCoefficients> sections;
        for (int32_t u = 0; u < Eq().unitsInUse; ++u)
        {
            ZDynamicEqUnit& unit = *Eq().units[size_t(u)];
            if (unit.band == nullptr || unit.band->Mute || !unit.AppliesTo(0))
                continue;
            const ZEqFilterSet& set = unit.SetFor(0);
            sections.insert(sections.end(), set.sections.begin(), set.sections.begin() + set.count);
        }
        if (Eq().highPassActive)
            sections.insert(sections.end(), Eq().highPassSections.records,
                            Eq().highPassSections.records + Eq().highPassSections.count);
        if (Eq().lowPassActive)
            sections.insert(sections.end(), Eq().lowPassSections.records,
                            Eq().lowPassSections.records + Eq().lowPassSections.count);
        const std::complex<double> z = std::polar(1.0, -2.0 * dyneqtest::kPi * f / kDynamicEqRate);
        double db = 0.0;
        for (const ZFilterCoefficients& k : sections)
        {
            const std::complex<double> num = k.b0 + z * (k.b1 + z * k.b2);
            const std::complex<double> den = 1.0 - z * (k.a1 + z * k.a2);
            db += 20.0 * std::log10(std::abs(num) / std::abs(den));
        }
        return db;
    }
    void ExpectCurveOnDesign(const std::string& what)
    {
        ExpectEqCurve(
            curve_->GetCurve(), [this](double f) { return DesignedDb(f); }, what);
    }
    // Whether the window's pixel at an offset from a band's point has the band's colour.
    bool IsBandColour(int32_t band, int32_t dx, int32_t dy)
    {
        const ZPoint p = graph_->PixelOfBand(band);
        const ZPoint at = InWindow(ZPoint{p.x + dx, p.y + dy});
        const ZColor color = ZEqualizerGraphItem::BandColor(band);
        return (system_->GetScreen(id_)->PixelAt(at.x, at.y) & 0xFFFFFF) == (color.GetARGB() & 0xFFFFFF);
    }

    testsupport::FakeClock clock_;
    editorstest::EditRecorder recorder_;
    std::unique_ptr<dyneqtest::Rig> rig_;
    std::unique_ptr<ZDynamicEqShapeGraphItem> curve_;
    std::unique_ptr<ZDynamicEqualizerGraph> graph_;
};
}  // namespace

TEST_F(DynamicEqualizerGraphTest, TheDrawnResponseIsTheDesignedOneForEveryBandTypeAndSlope)
{
    const int32_t count = Eq().points.GetCount();
    ASSERT_GE(count, ZDynamicEqPlugin::kPlainBands);
    std::mt19937 random(135);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int32_t type = 0; type < ZDynamicEqBand::kTypeCount; ++type)
        for (int32_t round = 0; round < 2; ++round)
        {
            // A random set: every band on at a random place, the band under test of this type, the others any.
            for (int32_t b = 0; b < count; ++b)
            {
                const int32_t bandType =
                    b == round ? type : int32_t(unit(random) * ZDynamicEqBand::kTypeCount) % ZDynamicEqBand::kTypeCount;
                SetNormalized(b, ZEqBandPanelParameters::kEnable, 1.0);
                SetNormalized(b, ZEqBandPanelParameters::kFrequency, unit(random));
                SetNormalized(b, ZEqBandPanelParameters::kGain, 0.25 + 0.5 * unit(random));
                SetNormalized(b, ZEqBandPanelParameters::kQ, 0.3 + 0.7 * unit(random));
                SetNormalized(b, ZEqBandPanelParameters::kType, (bandType + 0.5) / ZDynamicEqBand::kTypeCount);
                ASSERT_EQ(Band(b).Type, bandType);
            }
            Repaint();
            ExpectCurveOnDesign("type " + std::to_string(type) + " round " + std::to_string(round));
        }
    controls_test::SaveScreenshot(*system_->GetScreen(id_), "dynamic_equalizer_graph_bands");
    // The cut filters at every slope, with the bands off.
    for (int32_t b = 0; b < count; ++b)
        SetNormalized(b, ZEqBandPanelParameters::kEnable, 0.0);
    for (int32_t slope = 1; slope <= 11; ++slope)
    {
        ZParameter& highPass = *Eq().highPassParameter;
        ZParameter& lowPass = *Eq().lowPassParameter;
        highPass.SetNormalized(highPass.TextToNormalized(ZString::FromInteger(60 + 20 * slope) + ZString(" Hz")));
        lowPass.SetNormalized(lowPass.TextToNormalized(ZString::FromInteger(12000 - 500 * slope) + ZString(" Hz")));
        Eq().highPassSlopeParameter->SetNormalized(slope / 11.0);
        Eq().lowPassSlopeParameter->SetNormalized((12 - slope) / 11.0);
        for (ZParameter* p : {&highPass, &lowPass, static_cast<ZParameter*>(Eq().highPassSlopeParameter.get()),
                              static_cast<ZParameter*>(Eq().lowPassSlopeParameter.get())})
            p->CommitEffective();
        Eq().updatePending.store(true);
        Repaint();
        ASSERT_TRUE(Eq().highPassActive) << slope;
        ASSERT_TRUE(Eq().lowPassActive) << slope;
        ExpectCurveOnDesign("slope " + std::to_string(slope));
    }
    controls_test::SaveScreenshot(*system_->GetScreen(id_), "dynamic_equalizer_graph_cuts");
}

TEST_F(DynamicEqualizerGraphTest, DraggingABandEditsItsFrequencyAndGainAsGesturesAndUndoTakesThemBack)
{
    PlaceBand(2, ZDynamicEqBand::kPeak, 800.0, 0.0);
    ZDynamicEqBand& band = Band(2);
    const double x0 = band.X, y0 = band.Y;
    ASSERT_EQ(graph_->HitTest(graph_->PixelOfBand(2)), 2);
    recorder_.Watch(Param(2, ZEqBandPanelParameters::kFrequency), "F");
    recorder_.Watch(Param(2, ZEqBandPanelParameters::kGain), "G");
    const ZPoint from = AtBand(2);
    Drag(from, ZPoint{from.x + 60, from.y - 45});
    const ZRect plot = editor_->GetPlotRect();
    const double pixelsPerDecade = (plot.right - plot.left) / 3.0, pixelsPerDb = (plot.bottom - plot.top) / 48.0;
    EXPECT_NEAR(band.X, x0 + 60 / pixelsPerDecade, 1e-9);
    EXPECT_NEAR(band.Y, y0 + 45 / pixelsPerDb, 1e-9);
    // The processing takes the values it is given.
    EXPECT_DOUBLE_EQ(band.AppliedX, band.X);
    EXPECT_DOUBLE_EQ(band.AppliedY, band.Y);
    EXPECT_TRUE(Eq().updatePending.load());
    // One gesture per parameter around the three moves, each of both values.
    const std::vector<std::string> expected = {"begin F",  "begin G",  "change F", "change G", "change F",
                                               "change G", "change F", "change G", "end F",    "end G"};
    EXPECT_EQ(Edits(), expected);
    EXPECT_NEAR(Param(2, ZEqBandPanelParameters::kGain).GetNormalized(), (band.Y + 24.0) / 48.0, 1e-9);
    Repaint();
    // The curve follows the band: its peak now stands at the band's gain.
    EXPECT_NEAR(curve_->GetGraph().ResponseDb(band.X), band.Y, 0.05);
    controls_test::SaveScreenshot(*system_->GetScreen(id_), "dynamic_equalizer_graph_drag");

    Plugin().Undo();
    EXPECT_NEAR(band.X, x0, 1e-9);
    EXPECT_NEAR(band.Y, y0, 1e-9);

    // The ranges hold the point.
    Drag(AtBand(2), ZPoint{AtBand(2).x + 30, AtBand(2).y - 400}, kModifierShift);
    EXPECT_NEAR(band.X, x0, 1e-9);
    EXPECT_DOUBLE_EQ(band.Y, 24.0);
}

// A pressed band is the module's current band until the release; an Alt + Shift drag of its point steers the
// width and auditions the band meanwhile, so that auto-listen or not the module plays it alone.
TEST_F(DynamicEqualizerGraphTest, APressedBandIsTheCurrentOneAndASteeringDragListensToIt)
{
    PlaceBand(1, ZDynamicEqBand::kPeak, 500.0, 6.0);
    ASSERT_EQ(Eq().currentBand, -1);
    const ZPoint from = AtBand(1);
    const double q0 = Band(1).Q;
    system_->AdvanceClock(1000);
    const uint32_t steer = kModifierAlt | kModifierShift;
    Mouse(ZNativeEventKind::MouseMove, from, ZMouseButton::None);
    Mouse(ZNativeEventKind::ButtonDown, from, ZMouseButton::Left, kModifierLeft);
    EXPECT_EQ(Eq().currentBand, 1);
    EXPECT_FALSE(Eq().ListenApplies());
    Mouse(ZNativeEventKind::MouseMove, ZPoint{from.x + 20, from.y + 10}, ZMouseButton::None, steer | kModifierLeft);
    EXPECT_TRUE(Eq().listenWhileDragging);
    EXPECT_TRUE(Eq().ListenApplies());
    // Downwards widens: 10 pixels of 0.005.
    EXPECT_NEAR(Band(1).Q, q0 + 0.05, 1e-9);
    // The drag text: the coordinates, then the width.
    Repaint();
    EXPECT_NE(editor_->GetHint().ToUTF8String().find("\nQ "), std::string::npos) << editor_->GetHint().ToUTF8String();
    Mouse(ZNativeEventKind::ButtonUp, ZPoint{from.x + 20, from.y + 10}, ZMouseButton::Left, steer);
    EXPECT_EQ(Eq().currentBand, -1);
    EXPECT_FALSE(Eq().listenWhileDragging);
    EXPECT_FALSE(Eq().ListenApplies());

    // With auto-listen a plain press listens too.
    Eq().autoListenEnabled = true;
    Mouse(ZNativeEventKind::ButtonDown, AtBand(1), ZMouseButton::Left, kModifierLeft);
    EXPECT_TRUE(Eq().ListenApplies());
    Mouse(ZNativeEventKind::ButtonUp, AtBand(1), ZMouseButton::Left);
    EXPECT_FALSE(Eq().ListenApplies());
}

// The dynamics depth shows as one bar up for a boost and down for a cut, two short bars at 0 dB, and its handles drag
// it through the band's "Dynamics" parameter (100 pixels up from 0 dB reach +24 dB, with Ctrl 2.4 dB). The types
// without a gain have no bars, the slopes no width bars.
TEST_F(DynamicEqualizerGraphTest, TheDynamicsBarsShowAndDragTheDepth)
{
    PlaceBand(0, ZDynamicEqBand::kPeak, 1000.0, 0.0);
    ZDynamicEqBand& band = Band(0);
    ASSERT_TRUE(band.Dynamics.Enabled);
    ASSERT_EQ(band.Dynamics.Depth, 0.0);
    const ZPoint point = graph_->PixelOfBand(0);
    // In the unscaled test style the bars reach 18 pixels at 0 dB and 58 at 24 dB; off the column by 2 only their
    // ticks show.
    EXPECT_TRUE(IsBandColour(0, 2, -18));
    EXPECT_TRUE(IsBandColour(0, 2, 18));
    controls_test::SaveScreenshot(*system_->GetScreen(id_), "dynamic_equalizer_graph_depth_zero");
    SetNormalized(0, ZEqBandPanelParameters::kDynamics, 0.75);
    ASSERT_DOUBLE_EQ(band.Dynamics.Depth, 12.0);
    Repaint();
    EXPECT_TRUE(IsBandColour(0, 2, -38));
    EXPECT_FALSE(IsBandColour(0, 2, 18));
    EXPECT_FALSE(IsBandColour(0, 2, 38));
    controls_test::SaveScreenshot(*system_->GetScreen(id_), "dynamic_equalizer_graph_depth_boost");
    SetNormalized(0, ZEqBandPanelParameters::kDynamics, 0.25);
    Repaint();
    EXPECT_TRUE(IsBandColour(0, 2, 38));
    EXPECT_FALSE(IsBandColour(0, 2, -38));

    SetNormalized(0, ZEqBandPanelParameters::kDynamics, 0.5);
    Repaint();
    struct Case
    {
        int32_t pressDy, move;
        uint32_t modifiers;
        double depth;
    };
    const Case cases[] = {
        {-30, -100, 0, 24.0},  // 0.5 + 100 * 0.005 clamps at the top
        {30, 200, 0, -24.0},  // below the point, down: lower, to the bottom
        {-30, -100, kModifierCtrl, -21.6},  // fine: 100 * 0.0005 * 48 dB
    };
    recorder_.Watch(Param(0, ZEqBandPanelParameters::kDynamics), "D");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.move);
        Edits().clear();
        const ZPoint from = InWindow(ZPoint{point.x, point.y + c.pressDy});
        Drag(from, ZPoint{from.x, from.y + c.move}, c.modifiers);
        EXPECT_NEAR(band.Dynamics.Depth, c.depth, 1e-9);
        EXPECT_DOUBLE_EQ(band.AppliedDepth, band.Dynamics.Depth);
        EXPECT_EQ(band.Y, 0.0);
        const std::vector<std::string> expected = {"begin D", "change D", "end D"};
        EXPECT_EQ(Edits(), expected);
        Repaint();
    }
    // A double click on a handle puts the depth back to 0 dB.
    DoubleClick(InWindow(ZPoint{point.x, point.y + 40}));
    EXPECT_EQ(band.Dynamics.Depth, 0.0);

    // A notch has no dynamics bars and no dynamics handle; a low slope no width bars, no width handle and no width
    // line in its drag text.
    SetNormalized(0, ZEqBandPanelParameters::kType,
                  (int32_t(ZDynamicEqBand::kNotch) + 0.5) / ZDynamicEqBand::kTypeCount);
    Repaint();
    EXPECT_EQ(graph_->HitDynamicGainHandle(ZPoint{point.x, point.y - 30}), -1);
    const int32_t widthBar = graph_->WidthIndicatorDistance(band.Q);
    controls_test::SaveScreenshot(*system_->GetScreen(id_), "dynamic_equalizer_graph_notch");
    EXPECT_FALSE(IsBandColour(0, 2, -18));
    EXPECT_TRUE(IsBandColour(0, -widthBar, 2));
    SetNormalized(0, ZEqBandPanelParameters::kType,
                  (int32_t(ZDynamicEqBand::kLowSlope) + 0.5) / ZDynamicEqBand::kTypeCount);
    Repaint();
    EXPECT_EQ(graph_->HitWidthHandle(ZPoint{point.x + 30, point.y}), -1);
    EXPECT_FALSE(IsBandColour(0, -widthBar, 2));
    const ZPoint at = AtBand(0);
    Mouse(ZNativeEventKind::MouseMove, at, ZMouseButton::None);
    Mouse(ZNativeEventKind::ButtonDown, at, ZMouseButton::Left, kModifierLeft);
    Repaint();
    EXPECT_EQ(editor_->GetHint().ToUTF8String().find("Q "), std::string::npos) << editor_->GetHint().ToUTF8String();
    Mouse(ZNativeEventKind::ButtonUp, at, ZMouseButton::Left);
}

// Each band that is on has a marker line to the plot's left edge and one through the plot's height, under the
// handles; the wheel over a point turns its Q through the "Q" parameter; a double click on empty ground brings the
// band that is off nearest there as a peak of the default width.
TEST_F(DynamicEqualizerGraphTest, MarkerLinesTheWheelAndBringingABand)
{
    for (int32_t b = 1; b < Eq().points.GetCount(); ++b)
        SetNormalized(b, ZEqBandPanelParameters::kEnable, 0.0);
    PlaceBand(0, ZDynamicEqBand::kPeak, 1000.0, 6.0);
    const ZRect plot = editor_->GetPlotRect();
    const ZPoint p = graph_->PixelOfBand(0);
    const ZPoint probes[] = {
        {plot.left + 4, p.y}, {p.x - 90, p.y}, {p.x, plot.top + 4}, {p.x, plot.bottom - 4}, {plot.right - 4, p.y}};
    const auto pixels = [&]
    {
        std::vector<uint32_t> seen;
        for (const ZPoint at : probes)
            seen.push_back(system_->GetScreen(id_)->PixelAt(InWindow(at).x, InWindow(at).y));
        return seen;
    };
    const std::vector<uint32_t> with = pixels();
    controls_test::SaveScreenshot(*system_->GetScreen(id_), "dynamic_equalizer_graph_markers");
    graph_->markerLines = 0;
    Repaint();
    const std::vector<uint32_t> without = pixels();
    for (size_t i = 0; i + 1 < std::size(probes); ++i)
        EXPECT_NE(with[i], without[i]) << "a marker line at " << probes[i].x << ", " << probes[i].y;
    EXPECT_EQ(with.back(), without.back()) << "none to the right";
    graph_->markerLines =
        ZEqualizerGraphItem::kMarkerLeft | ZEqualizerGraphItem::kMarkerUp | ZEqualizerGraphItem::kMarkerDown;

    // One notch: one pixel of the width bars (40 pixels from width 0 to width 1 in the unscaled style).
    recorder_.Watch(Param(0, ZEqBandPanelParameters::kQ), "Q");
    const double q0 = Band(0).Q;
    WheelAt(AtBand(0), 120);
    EXPECT_NEAR(Band(0).Q, q0 + 1.0 / 40.0, 1e-9);
    EXPECT_DOUBLE_EQ(Band(0).AppliedQ, Band(0).Q);
    const std::vector<std::string> expected = {"begin Q", "change Q", "end Q"};
    EXPECT_EQ(Edits(), expected);

    // Band 3 off near 4 kHz, band 4 off far away: a double click at 5 kHz, -6 dB brings band 3 there.
    PlaceBand(3, ZDynamicEqBand::kNotch, 4000.0, 0.0);
    SetNormalized(3, ZEqBandPanelParameters::kQ, 0.1);
    SetNormalized(3, ZEqBandPanelParameters::kEnable, 0.0);
    PlaceBand(4, ZDynamicEqBand::kPeak, 60.0, 0.0);
    SetNormalized(4, ZEqBandPanelParameters::kEnable, 0.0);
    Repaint();
    const double pixelsPerDecade = (plot.right - plot.left) / 3.0, pixelsPerDb = (plot.bottom - plot.top) / 48.0;
    const ZPoint at{int32_t(std::lround(plot.left + (std::log10(5000.0) - ZEqPointList::kMinX) * pixelsPerDecade)),
                    int32_t(std::lround(plot.bottom - 18.0 * pixelsPerDb))};
    DoubleClick(InWindow(at));
    ZDynamicEqBand& brought = Band(3);
    EXPECT_TRUE(brought.Enabled);
    EXPECT_EQ(brought.Type, ZDynamicEqBand::kPeak);
    EXPECT_NEAR(brought.Q, ZEqQPosition::kDefault, 1e-3);
    EXPECT_NEAR(brought.X, std::log10(5000.0), 1.0 / pixelsPerDecade);
    EXPECT_NEAR(brought.Y, -6.0, 1.0 / pixelsPerDb);
    EXPECT_FALSE(Band(4).Enabled);
}
