// The dynamic equaliser's response curve on a graph in an offscreen window: one point per plot column, on the
// module's own response at that column's frequency, drawn in the item's colour; a redesign shows at the next paint.
// The picture is saved to be looked at.
#include "library/editors/dynamiceq/ZDynamicEqShapeGraphItem.h"

#include "library/gui/draw/ZBitmap.h"
#include "tests/editors/ZGraphEditingFixture.h"
#include "tests/modules/dynamiceq/ZDynamicEqTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
class DynamicEqShapeGraphItemTest : public editorstest::GraphEditingFixture
{
protected:
    void SetUp() override
    {
        StyledFixture::SetUp();
        rig_ = std::make_unique<dyneqtest::Rig>(true, 48000.0);
        rig_->SetBand(0, ZDynamicEqBand::kPeak, 120.0, 10.0, 1.0);
        rig_->SetBand(1, ZDynamicEqBand::kHighShelf, 6000.0, -8.0, 0.7);
        MakeEditor(600, 300);
        item_ = std::make_unique<ZDynamicEqShapeGraphItem>(rig_->plugin->engine);
        item_->OwnColor = 0xFFFF8000u;
        editor_->AddItem(*item_, true);
        Open();
    }
    void TearDown() override
    {
        StyledFixture::TearDown();
        item_.reset();
        rig_.reset();
    }
    // Every column's point against the response at its frequency, and the line's colour there.
    void ExpectCurveOnResponse()
    {
        const ZRect plot = editor_->GetPlotRect();
        const auto& curve = item_->GetCurve();
        ASSERT_EQ(int32_t(curve.size()), plot.right - plot.left + 1);
        const ZBitmap* screen = system_->GetScreen(id_);
        int32_t onColour = 0;
        for (const auto& p : curve)
        {
            const double t = (p.x - plot.left) / double(plot.right - plot.left);
            const double x = ZEqPointList::kMinX + t * (ZEqPointList::kMaxX - ZEqPointList::kMinX);
            const double db = std::clamp(item_->GetGraph().ResponseDb(x), -24.0, 24.0);
            ASSERT_NEAR(-24.0 + 48.0 * (plot.bottom - p.y) / double(plot.bottom - plot.top), db, 1e-9) << p.x;
            const ZPoint at = InWindow(ZPoint{int32_t(p.x), int32_t(std::lround(p.y))});
            const uint32_t drawn = screen->PixelAt(at.x, at.y);
            onColour += ((drawn >> 16) & 0xFF) > 200 && ((drawn >> 8) & 0xFF) > 90 && (drawn & 0xFF) < 80 ? 1 : 0;
        }
        EXPECT_GT(onColour, int32_t(curve.size()) * 9 / 10);
    }
    std::unique_ptr<dyneqtest::Rig> rig_;
    std::unique_ptr<ZDynamicEqShapeGraphItem> item_;
};
}  // namespace

TEST_F(DynamicEqShapeGraphItemTest, TheCurveIsTheModulesResponseAtEveryColumn)
{
    ExpectCurveOnResponse();
    controls_test::SaveScreenshot(*system_->GetScreen(id_), "dynamic_eq_shape_graph");
    // The peak's +10 dB at 120 Hz and the shelf's -8 dB at the top.
    EXPECT_NEAR(item_->GetGraph().ResponseDb(std::log10(120.0)), 10.0, 0.05);
    EXPECT_NEAR(item_->GetGraph().ResponseDb(std::log10(18000.0)), -8.0, 0.3);

    // A redesign (the band's gain changed) shows at the next paint.
    rig_->SetBand(0, ZDynamicEqBand::kPeak, 120.0, -12.0, 1.0);
    Repaint();
    EXPECT_NEAR(item_->GetGraph().ResponseDb(std::log10(120.0)), -12.0, 0.05);
    ExpectCurveOnResponse();
    controls_test::SaveScreenshot(*system_->GetScreen(id_), "dynamic_eq_shape_graph_cut");
}
