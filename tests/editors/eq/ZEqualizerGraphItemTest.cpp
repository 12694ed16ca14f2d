// The equaliser graph of a side-chain equaliser in an offscreen window: the drawn response lies on the magnitude of
// the designed coefficients at every pixel column for every band type and cut slope; dragging a band point edits its
// frequency and gain parameters as one gesture each, the wheel its Q, a double click its switch; undo takes the
// edits back. The pictures are saved to be looked at.
#include "library/editors/eq/ZEqualizerGraphItem.h"

#include "library/editors/eq/ZDynamicGainHandle.h"
#include "library/editors/eq/ZEqFrequencyProbe.h"

#include "library/dsp/filters/ZFilterDesign.h"
#include "library/dsp/sidechain/ZSideChainFilter.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/eqbands/ZEqBandParameters.h"
#include "tests/dsp/ZDspTestSupport.h"
#include "tests/editors/ZGraphEditingFixture.h"
#include "tests/params/ZParamsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

class EqualizerGraphItemTest : public editorstest::GraphEditingFixture
{
protected:
    void SetUp() override
    {
        StyledFixture::SetUp();
        filter_.SetDefaults();
        filter_.sideChainEqOn = true;
        Eq().bandCount = 6;
        bands_.CreateForBands(Eq(), ZString("Side-chain EQ"));
        Eq().SetupBands(false);
        Eq().highPassCut = {&highPassX_, &highPassSlope_};
        Eq().lowPassCut = {&lowPassX_, &lowPassSlope_};
        filter_.UpdateFilters(kRate);
        filter_.UpdateEq();
        plugin_.SetClock(clock_);
        plugin_.GetProviders(0).Add(&bands_);
        plugin_.Initialize();
        plugin_.GetUndoSuppression() = 0;
        adapter_ = std::make_unique<testsupport::RecordingAdapter>(plugin_);

        MakeEditor(620, 340);
        item_ = std::make_unique<ZEqualizerGraphItem>(Eq(), &bands_);
        editor_->AddItem(*item_, true);
        probe_ = std::make_unique<ZEqFrequencyProbe>(Eq());
        editor_->AddItem(*probe_, false);
        item_->SetUpAxes(*editor_);
        dragSteps = 3;
        Open();
    }
    void TearDown() override
    {
        adapter_.reset();
        StyledFixture::TearDown();
        probe_.reset();
        item_.reset();
    }

    ZEqualizer& Eq() { return filter_.equalizer; }
    ZPoint AtBand(int32_t band) const { return InWindow(item_->PixelOfBand(band)); }
    std::string Row(int32_t band, int32_t parameter)
    {
        return std::to_string(plugin_.IndexOfParameter(&bands_[band][parameter]));
    }

    // The magnitude in dB at f of every section the equaliser designed, and of its cut cascades.
    double DesignedDb(double f)
    {
        double db = 0.0;
        for (int32_t i = 0; i < Eq().sectionsInUse; ++i)
            if (Eq().sections[i].AppliesTo(0))
                db += dsptest::SectionDb(Eq().sections[i].coefficients, f, kRate);
        if (Eq().highPassActive)
            for (int32_t i = 0; i < Eq().highPass.count; ++i)
                db += dsptest::SectionDb(Eq().highPass[i], f, kRate);
        if (Eq().lowPassActive)
            for (int32_t i = 0; i < Eq().lowPass.count; ++i)
                db += dsptest::SectionDb(Eq().lowPass[i], f, kRate);
        return db;
    }
    // The drawn curve against the design at every column.
    void ExpectCurveOnDesign(const std::string& what)
    {
        const auto& curve = item_->GetCurve().GetCurve();
        ExpectEqCurve(
            curve, [this](double f) { return DesignedDb(f); }, what);
        EXPECT_GT(curve.size(), 300u);
    }

    ZSideChainFilter filter_;
    ZEqBandParameterList bands_;
    double highPassX_ = std::log10(20.0);
    int32_t highPassSlope_ = 0;
    double lowPassX_ = std::log10(20000.0);
    int32_t lowPassSlope_ = 0;
    testsupport::FakeClock clock_;
    testsupport::TestPlugin plugin_;
    std::unique_ptr<testsupport::RecordingAdapter> adapter_;
    std::unique_ptr<ZEqualizerGraphItem> item_;
    std::unique_ptr<ZEqFrequencyProbe> probe_;
};
}  // namespace

TEST_F(EqualizerGraphItemTest, TheDrawnResponseIsTheDesignedOneForEveryBandTypeAndSlope)
{
    std::mt19937 random(135);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int32_t type = 0; type < ZEqBandListParameter::kTypeCount; ++type)
        for (int32_t round = 0; round < 3; ++round)
        {
            // A random set: every band on at a random place, the band under test of this type, the others any.
            for (int32_t b = 0; b < 6; ++b)
            {
                ZEqBandParameters& group = bands_[b];
                group.SetNormalized(1.0);
                group[ZEqBandParameters::kFrequency].SetNormalized(unit(random));
                group[ZEqBandParameters::kGain].SetNormalized(0.25 + 0.5 * unit(random));
                group[ZEqBandParameters::kQ].SetNormalized(0.3 + 0.7 * unit(random));
                const int32_t bandType = b == round ? type : int32_t(unit(random) * 10) % 10;
                group[ZEqBandParameters::kType].SetNormalized((bandType + 0.5) / 10.0);
                group.CommitEffective();
                ASSERT_EQ(Eq().GetBand(b).type, bandType);
            }
            ZGlobalEventDispatcher().ReleaseAll();
            Repaint();
            ExpectCurveOnDesign("type " + std::to_string(type) + " round " + std::to_string(round));
        }
    // The cut filters at every slope, with the bands flat.
    for (int32_t b = 0; b < 6; ++b)
        bands_[b].SetNormalized(0.0);
    for (int32_t slope = 1; slope <= 11; ++slope)
    {
        highPassSlope_ = slope;
        lowPassSlope_ = 12 - slope;
        highPassX_ = std::log10(60.0 + 20.0 * slope);
        lowPassX_ = std::log10(12000.0 - 500.0 * slope);
        filter_.UpdateEq();
        ASSERT_TRUE(Eq().highPassActive);
        Repaint();
        ExpectCurveOnDesign("slope " + std::to_string(slope));
    }
    const ZBitmap* screen = system_->GetScreen(id_);
    ASSERT_NE(screen, nullptr);
    controls_test::SaveScreenshot(*screen, "equalizer_graph_cuts");
}

TEST_F(EqualizerGraphItemTest, DraggingABandEditsItsFrequencyAndGainAsOneGestureAndUndoTakesItBack)
{
    const ZEqBand& band = Eq().GetBand(3);
    const double x0 = band.x, y0 = band.y;
    ASSERT_EQ(item_->HitTest(item_->PixelOfBand(3)), 3);
    adapter_->calls.clear();
    const ZPoint from = AtBand(3);
    Drag(from, ZPoint{from.x + 60, from.y - 45});
    const double pixelsPerDecade = (editor_->GetPlotRect().right - editor_->GetPlotRect().left) / 3.0;
    const double pixelsPerDb = (editor_->GetPlotRect().bottom - editor_->GetPlotRect().top) / 48.0;
    EXPECT_NEAR(band.x, x0 + 60 / pixelsPerDecade, 1e-9);
    EXPECT_NEAR(band.y, y0 + 45 / pixelsPerDb, 1e-9);
    const std::string f = Row(3, ZEqBandParameters::kFrequency), g = Row(3, ZEqBandParameters::kGain);
    EXPECT_EQ(testsupport::Utf8(plugin_.GetParameterFullName(std::stoi(g))), "Side-chain EQ - EQ 4 - Gain 4");
    ASSERT_GE(adapter_->calls.size(), 4u);
    EXPECT_EQ(adapter_->calls.front(), "begin " + f);
    EXPECT_EQ(adapter_->calls[1], "begin " + g);
    EXPECT_EQ(adapter_->calls[adapter_->calls.size() - 2], "end " + f);
    EXPECT_EQ(adapter_->calls.back(), "end " + g);
    int32_t sets = 0;
    for (size_t i = 2; i + 2 < adapter_->calls.size(); ++i)
    {
        const bool set = adapter_->calls[i] == "set " + f || adapter_->calls[i] == "set " + g;
        EXPECT_TRUE(set) << adapter_->calls[i];
        sets += set ? 1 : 0;
    }
    EXPECT_EQ(sets, 6) << "three moves, each of both values";
    // The band the parameters show, and the equaliser hears of it.
    EXPECT_NEAR(bands_[3][ZEqBandParameters::kFrequency].GetNormalized(), (band.x - ZEqualizer::kMinX) / 3.0, 1e-9);
    EXPECT_TRUE(Eq().bandsChanged);
    Repaint();
    const ZBitmap* screen = system_->GetScreen(id_);
    ASSERT_NE(screen, nullptr);
    controls_test::SaveScreenshot(*screen, "equalizer_graph_drag");

    plugin_.Undo();
    EXPECT_NEAR(band.x, x0, 1e-9);
    EXPECT_NEAR(band.y, y0, 1e-9);

    // Shift keeps the frequency, Alt the gain; the ranges hold the point.
    bands_[3][ZEqBandParameters::kGain].SetNormalized(0.95);
    Drag(AtBand(3), ZPoint{AtBand(3).x + 30, AtBand(3).y - 40}, kModifierShift);
    EXPECT_NEAR(band.x, x0, 1e-9);
    EXPECT_DOUBLE_EQ(band.y, 24.0);
    bands_[3][ZEqBandParameters::kFrequency].SetNormalized(0.01);
    // Alt held at the press is the editor's zoom rectangle: it locks the gain when taken during the drag.
    Drag(AtBand(3), ZPoint{AtBand(3).x - 40, AtBand(3).y + 30}, kModifierAlt, 0);
    EXPECT_DOUBLE_EQ(band.x, ZEqualizer::kMinX);
    EXPECT_DOUBLE_EQ(band.y, 24.0);
}

TEST_F(EqualizerGraphItemTest, TheWheelChangesTheQAndADoubleClickTheSwitch)
{
    const ZEqBand& band = Eq().GetBand(3);
    const double w0 = band.width;
    // A notch: one pixel of the width indicators, whose near and far distances (point size + 10 and + 50) lie 40
    // pixels apart in the unscaled test style.
    const double pixel = 1.0 / 40.0;
    adapter_->calls.clear();
    WheelAt(AtBand(3), 360);
    EXPECT_NEAR(band.width, w0 + 3 * pixel, 1e-9);
    const std::string q = Row(3, ZEqBandParameters::kQ);
    ASSERT_EQ(adapter_->calls.size(), 3u);
    EXPECT_EQ(adapter_->calls[0], "begin " + q);
    EXPECT_EQ(adapter_->calls[1], "set " + q);
    EXPECT_EQ(adapter_->calls[2], "end " + q);
    WheelAt(AtBand(3), -40, kModifierCtrl);
    EXPECT_NEAR(band.width, w0 + 3 * pixel - 0.0005, 1e-9);
    // Alt leaves the wheel to the editor's zoom.
    const double w1 = band.width;
    WheelAt(AtBand(3), 120, kModifierAlt);
    EXPECT_EQ(band.width, w1);
    clock_.Advance(5000);
    plugin_.Undo();
    EXPECT_NEAR(band.width, w0 + 3 * pixel, 1e-9);

    ASSERT_TRUE(band.enabled);
    DoubleClick(AtBand(3));
    EXPECT_FALSE(band.enabled);
    EXPECT_EQ(bands_[3].GetNormalized(), 0.0);
}

TEST_F(EqualizerGraphItemTest, AShiftPressOnEmptyGroundProbesTheFrequencyUnderThePointer)
{
    const ZRect plot = editor_->GetPlotRect();
    const int32_t row = plot.top + (plot.bottom - plot.top) / 4;
    // Without Shift (and probe mode off) the press starts nothing.
    Mouse(ZNativeEventKind::MouseMove, InWindow(ZPoint{plot.left, row}), ZMouseButton::None);
    Mouse(ZNativeEventKind::ButtonDown, InWindow(ZPoint{plot.left, row}), ZMouseButton::Left, kModifierLeft);
    EXPECT_FALSE(probe_->IsProbing());
    Mouse(ZNativeEventKind::ButtonUp, InWindow(ZPoint{plot.left, row}), ZMouseButton::Left);

    system_->AdvanceClock(1000);
    Mouse(ZNativeEventKind::ButtonDown, InWindow(ZPoint{plot.left, row}), ZMouseButton::Left,
          kModifierLeft | kModifierShift);
    ASSERT_TRUE(probe_->IsProbing());
    EXPECT_NEAR(Eq().probeFrequency, 20.0, 1e-9);
    EXPECT_NEAR(Eq().probeLevel, 0.75, 0.01);
    Mouse(ZNativeEventKind::MouseMove, InWindow(ZPoint{(plot.left + plot.right) / 2, row}), ZMouseButton::None,
          kModifierLeft | kModifierShift);
    EXPECT_NEAR(Eq().probeFrequency, 20.0 * std::pow(1000.0, 0.5), 5.0);
    Mouse(ZNativeEventKind::MouseMove, InWindow(ZPoint{plot.right, row}), ZMouseButton::None,
          kModifierLeft | kModifierShift);
    EXPECT_NEAR(Eq().probeFrequency, 20000.0, 1e-6);
    // The paint runs the pending redesign: the bands give way to the probe's band-pass, which the detector hears
    // (the drawn response stays the bands').
    Repaint();
    ASSERT_EQ(Eq().sectionsInUse, 1);
    EXPECT_EQ(Eq().sections[0].band, nullptr);
    EXPECT_LT(DesignedDb(1000.0), -20.0);
    EXPECT_NEAR(DesignedDb(20000.0), 0.0, 0.01);
    const ZBitmap* screen = system_->GetScreen(id_);
    ASSERT_NE(screen, nullptr);
    controls_test::SaveScreenshot(*screen, "equalizer_graph_probe");
    Mouse(ZNativeEventKind::ButtonUp, InWindow(ZPoint{plot.right, row}), ZMouseButton::Left, kModifierShift);
    EXPECT_FALSE(probe_->IsProbing());
    EXPECT_NEAR(DesignedDb(1000.0), 0.0, 0.01) << "the bands again, flat";
    EXPECT_EQ(Eq().sections[0].band, &Eq().GetBand(3));
}

// A right press and release on the same band asks for its type menu once, at the next tick; a release elsewhere,
// or a right press on empty ground, asks nothing.
TEST_F(EqualizerGraphItemTest, ARightClickOnABandAsksForItsTypeMenu)
{
    controls_test::EventCounter<ZEvent24> menus(item_->GetTypeMenuEvent());
    RightClick(AtBand(2), AtBand(2));
    EXPECT_EQ(menus.count, 1);
    EXPECT_EQ(menus.last.words[0], 2u);
    EXPECT_EQ(menus.last.sender, static_cast<void*>(item_.get()));
    RightClick(AtBand(4), ZPoint{AtBand(4).x, AtBand(4).y + 60});
    RightClick(ZPoint{AtBand(4).x, AtBand(4).y + 60}, AtBand(4));
    EXPECT_EQ(menus.count, 1);
    EXPECT_EQ(Eq().GetBand(4).type, 0) << "a right click edits nothing";
}

// A band that is off keeps its handle as a disc at a fifth of its opacity over what lies under it.
TEST_F(EqualizerGraphItemTest, ABandThatIsOffIsAFaintDisc)
{
    ZEqBand& band = Eq().GetBand(0);
    ASSERT_FALSE(band.enabled);
    Repaint();
    const ZPoint point = InWindow(item_->PixelOfBand(0));
    const ZBitmap* screen = system_->GetScreen(id_);
    controls_test::SaveScreenshot(*screen, "equalizer_graph_band_off");
    std::vector<uint32_t> drawn;
    for (int32_t dx : {0, -3, 3})
        drawn.push_back(screen->PixelAt(point.x + dx, point.y));
    // The same pixels with the band away: what the disc lies over.
    band.x += 0.5;
    band.CopyToEffective();
    Repaint();
    const ZColor color = ZEqualizerGraphItem::BandColor(0);
    const double alpha = double((255 * 51) >> 8) / 255.0;
    int32_t i = 0;
    for (int32_t dx : {0, -3, 3})
    {
        const ZColor under(screen->PixelAt(point.x + dx, point.y)), over(drawn[size_t(i++)]);
        const auto expect = [&](int32_t c, int32_t b) { return double(b) + (double(c) - double(b)) * alpha; };
        EXPECT_NEAR(over.GetRed(), expect(color.GetRed(), under.GetRed()), 2.5) << dx;
        EXPECT_NEAR(over.GetGreen(), expect(color.GetGreen(), under.GetGreen()), 2.5) << dx;
        EXPECT_NEAR(over.GetBlue(), expect(color.GetBlue(), under.GetBlue()), 2.5) << dx;
    }
}

// A double click on empty ground brings the band that is off nearest in values: reset to a peak, on, at the place,
// and the press goes on dragging it; with every band on it does nothing.
TEST_F(EqualizerGraphItemTest, ADoubleClickOnEmptyGroundBringsTheNearestBandThatIsOff)
{
    const ZRect plot = editor_->GetPlotRect();
    const auto pixelOf = [&](double hertz, double db)
    {
        const double t = (std::log10(hertz) - ZEqualizer::kMinX) / (ZEqualizer::kMaxX - ZEqualizer::kMinX);
        return InWindow(ZPoint{int32_t(std::lrint(plot.left + t * (plot.right - plot.left))),
                               int32_t(std::lrint(plot.bottom - (db + 24.0) / 48.0 * (plot.bottom - plot.top)))});
    };
    // Band 0 (a low shelf near 54 Hz) is the nearest one that is off to 40 Hz at -9 dB.
    ASSERT_EQ(Eq().GetBand(0).type, 2);
    Eq().GetBand(0).harmonicsDepth = 0.5;
    ASSERT_EQ(item_->NearestDisabledBand(std::log10(40.0), -9.0), 0);
    adapter_->calls.clear();
    const ZPoint at = pixelOf(40.0, -9.0);
    system_->AdvanceClock(1000);
    Mouse(ZNativeEventKind::MouseMove, at, ZMouseButton::None);
    Mouse(ZNativeEventKind::ButtonDown, at, ZMouseButton::Left, kModifierLeft);
    Mouse(ZNativeEventKind::ButtonUp, at, ZMouseButton::Left);
    Mouse(ZNativeEventKind::DoubleClick, at, ZMouseButton::Left, kModifierLeft);
    const ZEqBand& band = Eq().GetBand(0);
    EXPECT_TRUE(band.enabled);
    EXPECT_EQ(band.type, 0);
    EXPECT_EQ(band.harmonicsDepth, 0.0);
    EXPECT_NEAR(ZEqWidth::ToQuality(band.width), 0.7071, 1e-4);
    const double pixelsPerDecade = (plot.right - plot.left) / 3.0;
    const double pixelsPerDb = (plot.bottom - plot.top) / 48.0;
    EXPECT_NEAR(band.x, std::log10(40.0), 1.0 / pixelsPerDecade);
    EXPECT_NEAR(band.y, -9.0, 1.0 / pixelsPerDb);
    EXPECT_EQ(bands_[0].GetNormalized(), 1.0);
    // Still pressed: a move drags the band, then the release ends the gestures.
    Mouse(ZNativeEventKind::MouseMove, ZPoint{at.x + 30, at.y}, ZMouseButton::None, kModifierLeft);
    EXPECT_NEAR(band.x, std::log10(40.0) + 30.0 / pixelsPerDecade, 1.0 / pixelsPerDecade);
    Mouse(ZNativeEventKind::ButtonUp, ZPoint{at.x + 30, at.y}, ZMouseButton::Left);
    EXPECT_EQ(item_->GetPressedBand(), -1);
    // The host saw each field's gesture begin and end.
    const auto& calls = adapter_->calls;
    for (int32_t parameter : {int32_t(ZEqBandParameters::kEnable), int32_t(ZEqBandParameters::kFrequency),
                              int32_t(ZEqBandParameters::kGain)})
    {
        EXPECT_NE(std::find(calls.begin(), calls.end(), "begin " + Row(0, parameter)), calls.end()) << parameter;
        EXPECT_NE(std::find(calls.begin(), calls.end(), "end " + Row(0, parameter)), calls.end()) << parameter;
    }
    Repaint();
    controls_test::SaveScreenshot(*system_->GetScreen(id_), "equalizer_graph_brought_band");

    // With every band on a double click on empty ground changes nothing.
    for (int32_t b = 0; b < 6; ++b)
        bands_[b].SetNormalized(1.0);
    const double x0 = Eq().GetBand(1).x;
    DoubleClick(pixelOf(25.0, 20.0));
    EXPECT_EQ(Eq().GetBand(1).x, x0);
    EXPECT_EQ(item_->GetPressedBand(), -1);
}

// A press selects the band alone, a Shift press toggles it in the selection; a drag moves every selected band by
// the pressed band's change, a band held at the frequency range's end still moving in gain; undo takes it back.
TEST_F(EqualizerGraphItemTest, ShiftPressesSelectAndADragMovesEverySelectedBand)
{
    for (int32_t b : {1, 3, 5})
        bands_[b].SetNormalized(1.0);
    ZEqBandFieldParameter& lastFrequency = bands_[5].Field(ZEqBandParameters::kFrequency);
    lastFrequency.SetNormalized(1.0);
    Repaint();
    const auto selected = [&]
    {
        std::vector<int32_t> list;
        for (int32_t b = 0; b < 6; ++b)
            if (Eq().GetBand(b).selected)
                list.push_back(b);
        return list;
    };
    Click(AtBand(3), 0);
    EXPECT_EQ(selected(), (std::vector<int32_t>{3}));
    Click(AtBand(1), kModifierShift);
    Click(AtBand(5), kModifierShift);
    EXPECT_EQ(selected(), (std::vector<int32_t>{1, 3, 5}));
    Click(AtBand(1), kModifierShift);
    EXPECT_EQ(selected(), (std::vector<int32_t>{3, 5}));
    Click(AtBand(1), kModifierShift);
    // A plain press on a selected band keeps the selection.
    Click(AtBand(3), 0);
    EXPECT_EQ(selected(), (std::vector<int32_t>{1, 3, 5}));

    double x[6], y[6];
    for (int32_t b = 0; b < 6; ++b)
    {
        x[b] = Eq().GetBand(b).x;
        y[b] = Eq().GetBand(b).y;
    }
    Drag(AtBand(3), ZPoint{AtBand(3).x + 45, AtBand(3).y - 40});
    const double moveX = Eq().GetBand(3).x - x[3], moveY = Eq().GetBand(3).y - y[3];
    EXPECT_GT(moveX, 0.1);
    EXPECT_GT(moveY, 3.0);
    EXPECT_NEAR(Eq().GetBand(1).x - x[1], moveX, 1e-9);
    EXPECT_NEAR(Eq().GetBand(1).y - y[1], moveY, 1e-9);
    EXPECT_DOUBLE_EQ(Eq().GetBand(5).x, ZEqualizer::kMaxX) << "held at 20 kHz";
    EXPECT_NEAR(Eq().GetBand(5).y - y[5], moveY, 1e-9);
    for (int32_t b : {0, 2, 4})
    {
        EXPECT_EQ(Eq().GetBand(b).x, x[b]) << b;
        EXPECT_EQ(Eq().GetBand(b).y, y[b]) << b;
    }
    Repaint();
    controls_test::SaveScreenshot(*system_->GetScreen(id_), "equalizer_graph_selection_drag");
    clock_.Advance(5000);
    plugin_.Undo();
    EXPECT_NEAR(Eq().GetBand(1).x, x[1], 1e-9);
    EXPECT_NEAR(Eq().GetBand(3).y, y[3], 1e-9);
}

// A plain press on empty ground draws a rubber band that selects the bands that are on inside it; Shift (the
// probe's press) and probe mode start none.
TEST_F(EqualizerGraphItemTest, ARubberBandSelectsTheBandsThatAreOnInsideIt)
{
    bands_[4].SetNormalized(1.0);
    Repaint();
    // From above the left of band 2 (off) to below the right of band 4: bands 2, 3 and 4 lie inside.
    const ZPoint from{AtBand(2).x - 20, AtBand(2).y - 40}, to{AtBand(4).x + 20, AtBand(4).y + 40};
    system_->AdvanceClock(1000);
    Mouse(ZNativeEventKind::MouseMove, from, ZMouseButton::None);
    Mouse(ZNativeEventKind::ButtonDown, from, ZMouseButton::Left, kModifierLeft);
    ASSERT_TRUE(item_->IsRubberBanding());
    Mouse(ZNativeEventKind::MouseMove, to, ZMouseButton::None, kModifierLeft);
    for (int32_t b = 0; b < 6; ++b)
        EXPECT_EQ(Eq().GetBand(b).selected, b == 3 || b == 4) << b;
    Repaint();
    controls_test::SaveScreenshot(*system_->GetScreen(id_), "equalizer_graph_rubber_band");
    Mouse(ZNativeEventKind::ButtonUp, to, ZMouseButton::Left);
    EXPECT_FALSE(item_->IsRubberBanding());
    EXPECT_TRUE(Eq().GetBand(4).selected);

    // Shift probes instead, and so does any press while probe mode is on.
    for (bool probeMode : {false, true})
    {
        probe_->probeMode = probeMode;
        probe_->bandGraph = item_.get();
        Repaint();
        system_->AdvanceClock(1000);
        Mouse(ZNativeEventKind::ButtonDown, from, ZMouseButton::Left, kModifierLeft | (probeMode ? 0 : kModifierShift));
        EXPECT_FALSE(item_->IsRubberBanding()) << probeMode;
        EXPECT_TRUE(probe_->IsProbing()) << probeMode;
        Mouse(ZNativeEventKind::ButtonUp, from, ZMouseButton::Left);
    }
}

// A band with a width shows it as two indicators, near the point at width 0 and far at width 1; pressing beside
// the point on its row drags the width (away from the point widens, 0.005 a pixel, 0.0005 with Ctrl) as one host
// gesture, a double click or a right click there brings back the default; the first-order cuts have none.
TEST_F(EqualizerGraphItemTest, TheWidthHandlesShowAndDragTheWidth)
{
    ZEqBand& band = Eq().GetBand(3);
    band.width = 0.5;
    band.CopyToEffective();
    Repaint();
    const ZPoint point = item_->PixelOfBand(3);
    // Near 18 and far 58 pixels (point size 8 + 10 and + 50): width 0.5 sits 38 pixels out.
    ASSERT_EQ(item_->WidthIndicatorDistance(0.5), 38);
    const ZBitmap* screen = system_->GetScreen(id_);
    controls_test::SaveScreenshot(*screen, "equalizer_graph_width_handles");
    const ZColor color = ZEqualizerGraphItem::BandColor(3);
    for (int32_t side : {-1, 1})
    {
        const ZPoint tick = InWindow(ZPoint{point.x + side * 38, point.y - 2});
        EXPECT_EQ(screen->PixelAt(tick.x, tick.y) & 0xFFFFFF, color.GetARGB() & 0xFFFFFF) << side;
        const ZPoint beyond = InWindow(ZPoint{point.x + side * 44, point.y - 2});
        EXPECT_NE(screen->PixelAt(beyond.x, beyond.y) & 0xFFFFFF, color.GetARGB() & 0xFFFFFF) << side;
    }
    EXPECT_EQ(item_->GetCursor(*editor_, ZPoint{point.x + 30, point.y}, 0), ZCursorKind::ResizeHorizontal);
    EXPECT_EQ(item_->GetCursor(*editor_, point, 0), ZCursorKind::Move);
    EXPECT_EQ(item_->GetCursor(*editor_, ZPoint{point.x + 30, point.y + 20}, 0), ZCursorKind::None);

    struct Case
    {
        int32_t pressOffset, move;
        uint32_t modifiers;
        double change;
    };
    const Case cases[] = {
        {30, 20, 0, 0.1},  // right of the point, outwards
        {-30, -10, 0, 0.05},  // left of it, outwards
        {30, -40, 0, -0.2},  // right of it, inwards
        {30, 40, kModifierCtrl, 0.02},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pressOffset * 1000 + c.move);
        const double before = band.width;
        adapter_->calls.clear();
        const ZPoint from = InWindow(ZPoint{point.x + c.pressOffset, point.y});
        Drag(from, ZPoint{from.x + c.move, from.y}, c.modifiers);
        EXPECT_NEAR(band.width, before + c.change, 1e-9);
        // A fine drag holds the pointer where it was pressed.
        EXPECT_EQ(heldPointer.x, c.modifiers != 0 ? from.x : from.x + c.move);
        EXPECT_EQ(band.x, Eq().GetBand(3).x);
        const std::string q = Row(3, ZEqBandParameters::kQ);
        ASSERT_FALSE(adapter_->calls.empty());
        EXPECT_EQ(adapter_->calls.front(), "begin " + q);
        EXPECT_EQ(adapter_->calls.back(), "end " + q);
    }
    // Back to Q 0.71 by a double click on the handle, and by a right click on it (no type menu).
    DoubleClick(InWindow(ZPoint{point.x + 30, point.y}));
    EXPECT_DOUBLE_EQ(band.width, ZEqWidth::kDefault);
    bands_[3][ZEqBandParameters::kQ].SetNormalized(0.2);
    controls_test::EventCounter<ZEvent24> menus(item_->GetTypeMenuEvent());
    const ZPoint handle = InWindow(ZPoint{point.x - 30, point.y});
    RightClick(handle, handle);
    ZGlobalEventDispatcher().ReleaseAll();
    EXPECT_DOUBLE_EQ(band.width, ZEqWidth::kDefault);
    EXPECT_EQ(menus.count, 0);

    // A first-order cut has no width: no indicators, no handle.
    bands_[3][ZEqBandParameters::kType].SetNormalized((int32_t(ZFilterType::LowPass6) + 0.5) / 10.0);
    ASSERT_FALSE(ZEqualizerGraphItem::HasWidth(band.type));
    EXPECT_EQ(item_->HitWidthHandle(ZPoint{point.x + 30, point.y}), -1);
}

// With Alt and Shift held the dragged band's frequency follows the pointer and a vertical move turns its width
// (down widens), the gain staying; the help tells every way of editing.
TEST_F(EqualizerGraphItemTest, AltShiftDragsSteerFrequencyAndWidthAndTheHelpTellsTheMouse)
{
    ZEqBand& band = Eq().GetBand(3);
    const double y0 = band.y, w0 = band.width;
    const ZPoint from = AtBand(3), to{from.x - 50, from.y + 12};
    Drag(from, to, kModifierAlt | kModifierShift);
    const ZRect plot = editor_->GetPlotRect();
    const ZPoint origin = editor_->GetOriginInWindow();
    const double t = double(to.x - origin.x - plot.left) / (plot.right - plot.left);
    EXPECT_NEAR(band.x, ZEqualizer::kMinX + 3.0 * t, 3.0 / (plot.right - plot.left));
    EXPECT_EQ(band.y, y0);
    EXPECT_NEAR(band.width, w0 + 12 * 0.005, 1e-9);

    ZXMLNode help("help");
    item_->StoreHelp(help);
    EXPECT_EQ(help.GetAttributeText("controlname", ZString()), ZString("Equalizer"));
    std::vector<std::string> items;
    for (ZXMLNode* child = help.GetChildren().GetFirst(); child != nullptr; child = child->GetNext())
        items.push_back(child->GetValue().ToString().ToUTF8String());
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[1], "<control>Left mouse button double-click</control> enables or disables the point.");
    EXPECT_EQ(items[4], "<control>Right mouse button</control> can be used to change filter type of a band.");
    // The editor's own help carries them.
    ZXMLNode editorHelp("help");
    editor_->StoreHelp(editorHelp);
    EXPECT_NE(editorHelp.GetAttributeText("info", ZString()).ToUTF8String().find("enables or disables the point"),
              std::string::npos);
}

// The owner hears of the bands: a press posts pressed and fires changed, drag started and (for a band not selected
// before) selected; each move of a drag fires changed for every dragged band and the release once more; a width
// handle press fires width pressed; a double click fires enabled, the other selected bands taking its new state.
TEST_F(EqualizerGraphItemTest, TheOwnerHearsOfPressesDragsAndSwitches)
{
    using Counter = controls_test::EventCounter<ZEvent24>;
    Counter pressed(item_->GetPressedEvent()), selected(item_->GetSelectedEvent()), changed(item_->GetChangedEvent()),
        enabled(item_->GetEnabledEvent()), started(item_->GetDragStartedEvent()),
        widthPressed(item_->GetWidthPressedEvent());
    bands_[1].SetNormalized(1.0);
    Repaint();
    Click(AtBand(3));
    EXPECT_EQ(selected.count, 1);
    EXPECT_EQ(started.count, 1);
    EXPECT_EQ(started.last.words[0], 3u);
    EXPECT_EQ(changed.count, 2) << "the press and the release";
    EXPECT_EQ(pressed.count, 0) << "queued";
    ZGlobalEventDispatcher().ReleaseAll();
    EXPECT_EQ(pressed.count, 1);
    EXPECT_EQ(pressed.last.words[0], 3u);

    Click(AtBand(1), kModifierShift);
    EXPECT_EQ(selected.count, 2);
    changed.count = 0;
    dragSteps = 3;
    Drag(AtBand(3), ZPoint{AtBand(3).x + 30, AtBand(3).y - 30});
    // The press, three moves of two bands, the release.
    EXPECT_EQ(changed.count, 1 + 3 * 2 + 1);

    const ZPoint point = item_->PixelOfBand(3);
    Click(InWindow(ZPoint{point.x + 30, point.y}));
    EXPECT_EQ(widthPressed.count, 1);
    EXPECT_EQ(widthPressed.last.words[0], 3u);

    // Bands 1 and 3 are selected (the width press kept the selection): a double click switches both off.
    ASSERT_TRUE(Eq().GetBand(1).selected && Eq().GetBand(3).selected);
    changed.count = 0;
    DoubleClick(AtBand(3));
    EXPECT_EQ(enabled.count, 1);
    EXPECT_EQ(enabled.last.words[0], 3u);
    EXPECT_FALSE(Eq().GetBand(3).enabled);
    EXPECT_FALSE(Eq().GetBand(1).enabled);
    EXPECT_EQ(bands_[1].GetNormalized(), 0.0);
    EXPECT_EQ(changed.last.words[0], 1u);
    ZGlobalEventDispatcher().ReleaseAll();
}

// Where the dynamic-gain options show them, a band with active dynamics has a bar up and down at 0 dB, one bar by
// the sign otherwise; its handles above and below drag the gain (up raises it, either side), a double click puts
// it back to 0 dB. Without the options (the side-chain equaliser's graph) there is no handle.
TEST_F(EqualizerGraphItemTest, TheDynamicGainHandlesShowAndDragTheDynamicGain)
{
    ZEqBand& band = Eq().GetBand(3);
    band.y = 0.0;
    band.dynamics.active = true;
    band.CopyToEffective();
    Repaint();
    const ZPoint point = item_->PixelOfBand(3);
    EXPECT_EQ(item_->HitDynamicGainHandle(ZPoint{point.x, point.y - 30}), -1);
    item_->dynamicGainOptions = ZDynamicGainHandle::kShown | ZDynamicGainHandle::kZoneAbove |
                                ZDynamicGainHandle::kZoneBelow | ZDynamicGainHandle::kBipolar;
    Repaint();
    const ZColor color = ZEqualizerGraphItem::BandColor(3);
    // Off the bar's column by 2: only the ticks at the bars' ends.
    const auto isBand = [&](int32_t dy, int32_t dx = 2)
    {
        const ZPoint at = InWindow(ZPoint{point.x + dx, point.y + dy});
        return (system_->GetScreen(id_)->PixelAt(at.x, at.y) & 0xFFFFFF) == (color.GetARGB() & 0xFFFFFF);
    };
    controls_test::SaveScreenshot(*system_->GetScreen(id_), "equalizer_graph_dynamic_gain_zero");
    // 0 dB: both bars at the near distance (18 pixels).
    EXPECT_TRUE(isBand(-18));
    EXPECT_TRUE(isBand(18));
    EXPECT_FALSE(isBand(-24));
    EXPECT_FALSE(isBand(24));
    EXPECT_EQ(item_->GetCursor(*editor_, ZPoint{point.x, point.y - 30}, 0), ZCursorKind::ResizeVertical);
    EXPECT_EQ(item_->GetCursor(*editor_, ZPoint{point.x, point.y + 30}, 0), ZCursorKind::ResizeVertical);

    controls_test::EventCounter<ZEvent24> pressed(item_->GetDynamicPressedEvent());
    struct Case
    {
        int32_t pressDy, move;
        uint32_t modifiers;
        double gain;
    };
    const Case cases[] = {
        {-30, -50, 0, 12.0},  // 50 * 0.005 * 48 dB
        {30, 25, 0, 6.0},  // below the point, down: lower
        {-30, -40, kModifierCtrl, 6.96},
        {-30, -200, 0, 24.0},  // stops at the top
        {40, 100, 0, 0.0},
        {40, 100, 0, -24.0},  // and at the bottom
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pressDy * 1000 + c.move);
        const ZPoint from = InWindow(ZPoint{point.x, point.y + c.pressDy});
        Drag(from, ZPoint{from.x, from.y + c.move}, c.modifiers);
        EXPECT_NEAR(band.dynamics.dynamicGain, c.gain, 1e-9);
        EXPECT_DOUBLE_EQ(band.effectiveDynamicGain, band.dynamics.dynamicGain);
        EXPECT_EQ(band.y, 0.0);
        EXPECT_EQ(item_->GetPressedBand(), -1);
    }
    EXPECT_EQ(pressed.count, int32_t(std::size(cases)));
    EXPECT_EQ(pressed.last.words[0], 3u);
    // -24 dB: one bar down at the far distance (58 pixels), none up.
    Repaint();
    controls_test::SaveScreenshot(*system_->GetScreen(id_), "equalizer_graph_dynamic_gain_cut");
    EXPECT_TRUE(isBand(58));
    EXPECT_TRUE(isBand(40, 0));
    EXPECT_FALSE(isBand(40));
    EXPECT_FALSE(isBand(-18));

    DoubleClick(InWindow(ZPoint{point.x, point.y + 40}));
    EXPECT_DOUBLE_EQ(band.dynamics.dynamicGain, 0.0);
    EXPECT_TRUE(band.enabled);
    // With band 4 selected too, a drag moves both gains by the same step and a right click on the handle puts both
    // back to 0 dB (no type menu).
    ZEqBand& other = Eq().GetBand(4);
    other.dynamics.active = true;
    other.dynamics.dynamicGain = 20.0;
    band.selected = other.selected = true;
    const ZPoint handle = InWindow(ZPoint{point.x, point.y - 30});
    Drag(handle, ZPoint{handle.x, handle.y - 10});
    EXPECT_NEAR(band.dynamics.dynamicGain, 2.4, 1e-9);
    EXPECT_NEAR(other.dynamics.dynamicGain, 22.4, 1e-9);
    Drag(handle, ZPoint{handle.x, handle.y - 20});
    EXPECT_NEAR(band.dynamics.dynamicGain, 7.2, 1e-9);
    EXPECT_DOUBLE_EQ(other.dynamics.dynamicGain, 24.0);  // each stops at its own end
    controls_test::EventCounter<ZEvent24> menus(item_->GetTypeMenuEvent());
    RightClick(handle, handle);
    ZGlobalEventDispatcher().ReleaseAll();
    EXPECT_DOUBLE_EQ(band.dynamics.dynamicGain, 0.0);
    EXPECT_DOUBLE_EQ(other.dynamics.dynamicGain, 0.0);
    EXPECT_EQ(menus.count, 0);
    // A cut type has no dynamic gain.
    band.type = int32_t(ZFilterType::LowPass6);
    EXPECT_EQ(item_->HitDynamicGainHandle(ZPoint{point.x, point.y - 30}), -1);
}
