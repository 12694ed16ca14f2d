// The graph items a dynamic equaliser's core owns for its editor: made by the editor layer's factory at the first
// ask (none without it), shown in an editor with the equaliser's axes, one total curve per channel, repainted by the
// module's display refresh while the editor lives and left alone once it is gone. The picture is saved to be looked
// at.
#include "library/editors/dynamiceq/ZDynamicEqGraphItems.h"

#include "library/dsp/eq/ZGraphSettings.h"

#include "library/gui/draw/ZBitmap.h"
#include "tests/editors/ZEditRecorder.h"
#include "tests/editors/ZGraphEditingFixture.h"
#include "tests/modules/dynamiceq/ZDynamicEqTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
class DynamicEqGraphItemsTest : public editorstest::GraphEditingFixture
{
protected:
    void SetUp() override
    {
        StyledFixture::SetUp();
        rig_ = std::make_unique<dyneqtest::Rig>(true, 48000.0);
    }
    void TearDown() override
    {
        StyledFixture::TearDown();
        rig_.reset();
        ZDynamicEqGraphItems::Remove();
    }
    ZDynamicEqEngine& Eq() { return rig_->plugin->engine; }
    // The curve's row at a frequency, in dB of the plot's -24 .. 24 dB span.
    double DrawnDb(const ZDynamicEqShapeGraphItem& curve, double hz) const
    {
        const ZRect plot = editor_->GetPlotRect();
        const double t = (std::log10(hz) - ZEqPointList::kMinX) / (ZEqPointList::kMaxX - ZEqPointList::kMinX);
        const auto& points = curve.GetCurve();
        const double column = plot.left + t * (plot.right - plot.left);
        const auto nearest = std::min_element(points.begin(), points.end(),
                                              [&](const auto& a, const auto& b)
                                              { return std::abs(a.x - column) < std::abs(b.x - column); });
        return -24.0 + 48.0 * (plot.bottom - nearest->y) / double(plot.bottom - plot.top);
    }
    std::unique_ptr<dyneqtest::Rig> rig_;
};
}  // namespace

TEST_F(DynamicEqGraphItemsTest, TheCoreOwnsItsItemsAndTheDisplayRefreshRepaintsThem)
{
    // Without the editor layer's factory the core has none.
    EXPECT_EQ(Eq().GetGraphItems(), nullptr);
    ZDynamicEqGraphItems::Install();
    ZDynamicEqGraphItems* items = ZDynamicEqGraphItems::Of(Eq());
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(ZDynamicEqGraphItems::Of(Eq()), items);

    // A peak on the left channel only: the first curve shows it, the second is flat.
    rig_->SetBand(0, ZDynamicEqBand::kPeak, 300.0, 12.0, 1.0);
    Eq().points[0].Right = false;
    MakeEditor(620, 340);
    items->ShowIn(*editor_);
    items->SetColor(0xFFFF8000u);
    Open();
    EXPECT_EQ(editor_->GetItemCount(), 6 + Eq().points.GetCount());
    EXPECT_EQ(&editor_->GetItem(0), &items->GetCutLine(0));
    EXPECT_EQ(&editor_->GetItem(editor_->GetItemCount() - 1), &items->GetAreas());
    EXPECT_EQ(&editor_->GetItem(2), &items->GetBandGraph());
    EXPECT_NEAR(DrawnDb(items->GetCurve(0), 300.0), 12.0, 0.3);
    EXPECT_NEAR(DrawnDb(items->GetCurve(1), 300.0), 0.0, 0.3);
    EXPECT_EQ(items->GetBandGraph().HitTest(items->GetBandGraph().PixelOfBand(0)), 0);
    controls_test::SaveScreenshot(*system_->GetScreen(id_), "dynamic_equalizer_graph_items");

    // The band changes as automation would change it: the module's display refresh repaints the curves.
    Eq().points[0].Y = -9.0;
    Eq().points[0].SyncApplied();
    Eq().updatePending.store(true);
    Tick();
    EXPECT_NEAR(DrawnDb(items->GetCurve(0), 300.0), 12.0, 0.3) << "nothing asked for a repaint";
    Eq().displayChanged = true;
    rig_->plugin->ProcessUpdate();
    EXPECT_FALSE(Eq().displayChanged.load());
    Tick();
    EXPECT_NEAR(DrawnDb(items->GetCurve(0), 300.0), -9.0, 0.3);
}

// Every band has its own curve in its colour under the totals, shown while the equaliser's band curves are.
TEST_F(DynamicEqGraphItemsTest, EachBandHasItsOwnCurveWhileBandCurvesAreShown)
{
    ZDynamicEqGraphItems::Install();
    ZDynamicEqGraphItems* items = ZDynamicEqGraphItems::Of(Eq());
    ASSERT_NE(items, nullptr);
    rig_->SetBand(0, ZDynamicEqBand::kPeak, 200.0, 9.0, 1.0);
    rig_->SetBand(2, ZDynamicEqBand::kPeak, 3000.0, -8.0, 2.0);
    MakeEditor(620, 340);
    items->ShowIn(*editor_);
    Open();
    ASSERT_EQ(items->GetBandCurveCount(), Eq().points.GetCount());
    EXPECT_EQ(editor_->GetItemCount(), 6 + Eq().points.GetCount());
    EXPECT_EQ(items->GetBandCurve(2).OwnColor, ZEqualizerGraphItem::BandColor(2).GetARGB());
    // Each its own band's response alone.
    EXPECT_NEAR(DrawnDb(items->GetBandCurve(0), 200.0), 9.0, 0.3);
    EXPECT_NEAR(DrawnDb(items->GetBandCurve(0), 3000.0), 0.0, 0.3);
    EXPECT_NEAR(DrawnDb(items->GetBandCurve(2), 3000.0), -8.0, 0.3);
    EXPECT_NEAR(DrawnDb(items->GetBandCurve(2), 200.0), 0.0, 0.3);
    controls_test::SaveScreenshot(*system_->GetScreen(id_), "dynamic_equalizer_graph_band_curves");
    const ZBitmap shown = *system_->GetScreen(id_);
    Eq().bandCurvesShown = false;
    Repaint();
    // The band curves' fill under the cut's trough goes.
    const ZRect plot = editor_->GetPlotRect();
    const double t = (std::log10(3000.0) - ZEqPointList::kMinX) / (ZEqPointList::kMaxX - ZEqPointList::kMinX);
    const ZPoint inTrough = InWindow(
        ZPoint{int32_t(std::lround(plot.left + t * (plot.right - plot.left))), (plot.top + plot.bottom) / 2 + 8});
    EXPECT_NE(shown.PixelAt(inTrough.x, inTrough.y), system_->GetScreen(id_)->PixelAt(inTrough.x, inTrough.y));
}

// The equaliser's frequency areas stand as a band-label strip along the plot's bottom, under the curves.
TEST_F(DynamicEqGraphItemsTest, TheFrequencyAreasShowAlongThePlot)
{
    ZDynamicEqGraphItems::Install();
    ZDynamicEqGraphItems* items = ZDynamicEqGraphItems::Of(Eq());
    ASSERT_NE(items, nullptr);
    rig_->SetBand(0, ZDynamicEqBand::kPeak, 1000.0, 6.0, 1.0);
    MakeEditor(620, 340);
    items->ShowIn(*editor_);
    Open();
    const ZBitmap bare = *system_->GetScreen(id_);
    {
        const ZLockGuard guard = ZLockGuard::Wait(Eq().graphSettings.lock);
        auto area = std::make_unique<ZGraphArea>();
        area->name = ZString("Vocal presence");
        area->minimum = std::log10(2000.0);
        area->maximum = std::log10(6000.0);
        area->color = ZColor(0xFF30A0E0u);
        Eq().graphSettings.areas.push_back(std::move(area));
        Eq().graphSettings.maximizeRows = false;
    }
    Repaint();
    controls_test::SaveScreenshot(*system_->GetScreen(id_), "dynamic_equalizer_graph_areas");
    const ZRect plot = editor_->GetPlotRect();
    const double t = (std::log10(3500.0) - ZEqPointList::kMinX) / (ZEqPointList::kMaxX - ZEqPointList::kMinX);
    const ZPoint inBox =
        InWindow(ZPoint{int32_t(std::lround(plot.left + t * (plot.right - plot.left))), plot.bottom - 5});
    EXPECT_NE(bare.PixelAt(inBox.x, inBox.y), system_->GetScreen(id_)->PixelAt(inBox.x, inBox.y));
    const ZPoint above{inBox.x, inBox.y - 3 * Eq().graphSettings.rowHeight};
    EXPECT_EQ(bare.PixelAt(above.x, above.y), system_->GetScreen(id_)->PixelAt(above.x, above.y));
}

// An editor that showed the items is gone: the refresh leaves it alone (the sanitizers see any use of it).
TEST_F(DynamicEqGraphItemsTest, AnEditorGoneIsLeftAlone)
{
    ZDynamicEqGraphItems::Install();
    ZDynamicEqGraphItems* items = ZDynamicEqGraphItems::Of(Eq());
    ASSERT_NE(items, nullptr);
    {
        auto editor = std::make_unique<ZGraphEditorControl>(nullptr, ZString("graph"));
        items->ShowIn(*editor);
        items->Invalidate();
    }
    Eq().displayChanged = true;
    rig_->plugin->ProcessUpdate();
    items->SetColor(0xFF00FF00u);
    EXPECT_FALSE(Eq().displayChanged.load());
}

// The high-pass and low-pass frequencies are lines while their filters are on; a drag of one is one gesture of its
// frequency parameter, a pixel the plot's share of the three decades, and the filter follows.
TEST_F(DynamicEqGraphItemsTest, TheCutFrequenciesAreLinesThatDragTheirParameters)
{
    ZDynamicEqGraphItems::Install();
    ZDynamicEqGraphItems* items = ZDynamicEqGraphItems::Of(Eq());
    ASSERT_NE(items, nullptr);
    MakeEditor(620, 340);
    items->ShowIn(*editor_);
    Open();
    ZValueParameter& highPass = *Eq().highPassParameter;
    const ZRect plot = editor_->GetPlotRect();
    const auto lineAt = [&](double logHz)
    {
        const double t = (logHz - ZEqPointList::kMinX) / (ZEqPointList::kMaxX - ZEqPointList::kMinX);
        return int32_t(std::lround(plot.left + t * (plot.right - plot.left)));
    };
    // Off: no line to grab (the press falls to the band graph's rubber band).
    Eq().highPassSlopeParameter->SetNormalized(0.0);
    highPass.SetNormalized(highPass.TextToNormalized(ZString("100 Hz")));
    highPass.CommitEffective();
    Repaint();
    const double x0 = highPass.GetCurrentValue();
    const ZPoint from{lineAt(x0), (plot.top + plot.bottom) / 2 + 40};
    Drag(InWindow(from), InWindow(ZPoint{from.x + 50, from.y}));
    EXPECT_DOUBLE_EQ(highPass.GetCurrentValue(), x0);

    editorstest::EditRecorder recorder;
    recorder.Watch(highPass, "HP");
    Eq().highPassSlopeParameter->SetNormalized(3.0 / 11.0);
    Repaint();
    Drag(InWindow(from), InWindow(ZPoint{from.x + 50, from.y}));
    const double pixelsPerDecade = (plot.right - plot.left) / 3.0;
    EXPECT_NEAR(highPass.GetCurrentValue(), x0 + 50.0 / pixelsPerDecade, 1e-6);
    ASSERT_GE(recorder.calls.size(), 3u);
    EXPECT_EQ(recorder.calls.front(), "begin HP");
    EXPECT_EQ(recorder.calls[1], "change HP");
    EXPECT_EQ(recorder.calls.back(), "end HP");
    // The filter designed from it: the line stands where the curve falls 3 dB.
    Eq().updatePending.store(true);
    Repaint();
    const double hz = std::pow(10.0, highPass.GetCurrentValue());
    EXPECT_NEAR(items->GetCurve(0).GetGraph().ResponseDb(std::log10(hz)), -3.0, 0.2);
    EXPECT_LT(items->GetCurve(0).GetGraph().ResponseDb(std::log10(hz / 4.0)), -20.0);
    controls_test::SaveScreenshot(*system_->GetScreen(id_), "dynamic_equalizer_graph_cut_line");
}
