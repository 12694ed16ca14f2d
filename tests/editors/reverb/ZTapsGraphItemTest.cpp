// The early-reflection taps graph of a reverb module in an offscreen window: the points lie on the generator's tap
// table (its times and levels, its visible taps), drags send one gesture begin, the changes and one end per
// parameter, keep to the ranges and move every selected tap; the picture is saved to be looked at.
#include "library/editors/reverb/ZTapsGraphItem.h"

#include "library/gui/draw/ZBitmap.h"
#include "library/modules/reverb/ZDeepverbPlugin.h"
#include "tests/editors/ZEditRecorder.h"
#include "tests/editors/ZGraphEditingFixture.h"
#include "tests/gui/controls/ZControlsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using editorstest::EditRecorder;

class TapsGraphItemTest : public editorstest::GraphEditingFixture
{
protected:
    void SetUp() override
    {
        StyledFixture::SetUp();
        plugin_ = std::make_unique<ZDeepverbPlugin>();
        plugin_->Initialize();
        MakeEditor(520, 300);
        item_.Bind(&Generator());
        editor_->AddItem(item_, true);
        item_.SetUpAxes(*editor_);
        plugin_->AttachTapsGraph(0, &item_);
        plugin_->UpdateTapVisibility();
        Open();
    }
    void TearDown() override
    {
        plugin_->AttachTapsGraph(0, nullptr);
        StyledFixture::TearDown();
        plugin_->Uninitialize();
        plugin_.reset();
    }

    ZEarlyReflections& Generator() { return plugin_->EarlyGenerators()[0]; }
    ZPoint AtPoint(int32_t index) const { return InWindow(item_.PixelOf(index)); }
    // Pixels of the plot per value unit.
    double XPixels() const { return item_.GetMapping().xScale; }
    double YPixels() const { return -item_.GetMapping().yScale; }

    std::unique_ptr<ZDeepverbPlugin> plugin_;
    ZTapsGraphItem item_;
};
}  // namespace

TEST_F(TapsGraphItemTest, ThePointsAreTheGeneratorsTapTable)
{
    ZEarlyReflections& e = Generator();
    const int32_t complexity = int32_t(std::ceil(e.complexity.GetEffectiveValue()));
    ASSERT_GT(complexity, 0);
    ASSERT_EQ(item_.GetPointCount(), 128);
    const ZGraphMapping& m = item_.GetMapping();
    const ZRect plot = editor_->GetPlotRect();
    for (int32_t set = 0; set < 2; ++set)
        for (int32_t tap = 0; tap < ZEarlyReflections::kTapCount; ++tap)
        {
            const int32_t i = set * ZEarlyReflections::kTapCount + tap;
            const double time = e.TapTime(set, tap).GetCurrentValue();
            const double level = e.TapLevel(set, tap).GetCurrentValue();
            // Across the plot from its left edge at time 0 to its right edge at 1; level -1 at the bottom, 1 at the
            // top.
            EXPECT_EQ(item_.PixelOf(i).x, int32_t(std::lround(plot.left + time * (plot.right - plot.left)))) << i;
            EXPECT_EQ(item_.PixelOf(i).y,
                      int32_t(std::lround(plot.bottom - (level + 1) / 2 * (plot.bottom - plot.top))))
                << i;
            EXPECT_NEAR(m.FromPixelX(m.ToPixelX(time)), time, 1e-12);
            EXPECT_EQ(item_.GetPoint(i).color,
                      set == 0 ? ZTapsGraphItem::kFirstSetColor : ZTapsGraphItem::kSecondSetColor);
        }
    // The taps the stage uses are the visible ones: the first Complexity of each set.
    int32_t delays[2 * ZEarlyReflections::kTapCount];
    float gains[2 * ZEarlyReflections::kTapCount];
    int32_t used = 0, total = 0;
    e.ComputeTaps(0, 48000.0, delays, gains, used, total);
    int32_t visible = 0;
    for (int32_t tap = 0; tap < ZEarlyReflections::kTapCount; ++tap)
        visible += e.tapVisible[size_t(tap)].load() != 0 ? 1 : 0;
    EXPECT_EQ(visible, std::min(complexity, ZEarlyReflections::kTapCount));
    EXPECT_EQ(item_.GetTimeSpanEnd(), e.length.GetEffectiveValue());

    // A hidden tap is never hit; changing Complexity shows more taps.
    const int32_t hidden = complexity;
    ASSERT_LT(hidden, ZEarlyReflections::kTapCount);
    EXPECT_NE(item_.HitTest(item_.PixelOf(hidden)), hidden);
    e.complexity.SetNormalized(1.0);
    e.complexity.SetValueNotify(true, true, true);
    plugin_->UpdateTapVisibility();
    EXPECT_EQ(e.tapVisible[size_t(hidden)].load(), 1);
}

TEST_F(TapsGraphItemTest, ADragMovesTheTapAndTheHostSeesOneGesturePerParameter)
{
    ZEarlyReflections& e = Generator();
    ZTimeParameter& time = e.TapTime(0, 0);
    ZPercentParameter& level = e.TapLevel(0, 0);
    time.GetValue().Set(0.3);
    level.GetValue().Set(0.2);
    time.SetValueNotify(true, true, true);
    level.SetValueNotify(true, true, true);
    Repaint();
    const ZPoint from = AtPoint(0);
    ASSERT_EQ(item_.HitTest(item_.PixelOf(0)), 0);
    EditRecorder edits;
    edits.Watch(time, "T");
    edits.Watch(level, "L");
    Drag(from, ZPoint{from.x + 40, from.y - 30});
    EXPECT_NEAR(time.GetCurrentValue(), 0.3 + 40 / XPixels(), 1e-9);
    EXPECT_NEAR(level.GetCurrentValue(), 0.2 + 30 / YPixels(), 1e-9);
    const std::vector<std::string> expected = {"begin T",  "begin L",  "change T", "change L", "change T", "change L",
                                               "change T", "change L", "change T", "change L", "end T",    "end L"};
    EXPECT_EQ(edits.calls, expected);
    EXPECT_EQ(item_.GetPressedPoint(), -1);

    // Shift moves only the level, Alt only the time; a drag far beyond the ranges stops at their ends.
    Drag(AtPoint(0), ZPoint{AtPoint(0).x + 25, AtPoint(0).y + 20}, kModifierShift);
    EXPECT_NEAR(time.GetCurrentValue(), 0.3 + 40 / XPixels(), 1e-9);
    EXPECT_NEAR(level.GetCurrentValue(), 0.2 + 10 / YPixels(), 1e-9);
    const double levelBefore = level.GetCurrentValue();
    time.GetValue().Set(0.95);
    time.SetValueNotify(true, true, true);
    // Alt held at the press is the editor's zoom rectangle: it locks the level when taken during the drag.
    Drag(AtPoint(0), ZPoint{AtPoint(0).x + 40, AtPoint(0).y + 40}, kModifierAlt, 0);
    EXPECT_DOUBLE_EQ(time.GetCurrentValue(), 1.0);
    EXPECT_DOUBLE_EQ(level.GetCurrentValue(), levelBefore);
    level.GetValue().Set(-0.95);
    level.SetValueNotify(true, true, true);
    Drag(AtPoint(0), ZPoint{AtPoint(0).x - 10, AtPoint(0).y + 40});
    EXPECT_DOUBLE_EQ(level.GetCurrentValue(), -1.0);
    EXPECT_NEAR(time.GetCurrentValue(), 1.0 - 10 / XPixels(), 1e-9);
}

TEST_F(TapsGraphItemTest, ControlDragsFinelyAndARubberBandMovesEverySelectedTap)
{
    ZEarlyReflections& e = Generator();
    for (int32_t tap = 0; tap < 3; ++tap)
    {
        e.TapTime(0, tap).GetValue().Set(0.2 + 0.05 * tap);
        e.TapLevel(0, tap).GetValue().Set(0.5);
    }
    for (int32_t tap = 3; tap < ZEarlyReflections::kTapCount; ++tap)
        e.TapTime(0, tap).GetValue().Set(0.9);
    for (int32_t tap = 0; tap < ZEarlyReflections::kTapCount; ++tap)
        e.TapTime(1, tap).GetValue().Set(0.95);
    Repaint();
    const ZPoint first = AtPoint(0);
    Drag(first, ZPoint{first.x + 10, first.y}, kModifierCtrl);
    EXPECT_NEAR(e.TapTime(0, 0).GetCurrentValue(), 0.2 + 10 * 0.0005, 1e-9);
    // The fine drag held the (hidden) pointer where it was pressed; a plain one lets it go.
    EXPECT_EQ(heldPointer, first);

    // A band around the three taps selects them; dragging one moves all three.
    const ZPoint a = AtPoint(0), c = AtPoint(2);
    Drag(ZPoint{a.x - 12, a.y - 12}, ZPoint{c.x + 12, c.y + 12});
    for (int32_t tap = 0; tap < 3; ++tap)
        EXPECT_TRUE(item_.GetPoint(tap).selected) << tap;
    EXPECT_FALSE(item_.GetPoint(3).selected);
    const double before[3] = {e.TapTime(0, 0).GetCurrentValue(), e.TapTime(0, 1).GetCurrentValue(),
                              e.TapTime(0, 2).GetCurrentValue()};
    Drag(AtPoint(1), ZPoint{AtPoint(1).x + 20, AtPoint(1).y});
    for (int32_t tap = 0; tap < 3; ++tap)
        EXPECT_NEAR(e.TapTime(0, tap).GetCurrentValue(), before[tap] + 20 / XPixels(), 1e-9) << tap;
    EXPECT_DOUBLE_EQ(e.TapTime(0, 3).GetCurrentValue(), 0.9);
}

TEST_F(TapsGraphItemTest, ThePictureShowsAStemPerVisibleTap)
{
    ZEarlyReflections& e = Generator();
    e.TapTime(0, 0).GetValue().Set(0.25);
    e.TapLevel(0, 0).GetValue().Set(0.8);
    item_.GetPoint(0).selected = true;
    Repaint();
    const ZBitmap* screen = system_->GetScreen(id_);
    ASSERT_NE(screen, nullptr);
    controls_test::SaveScreenshot(*screen, "taps_graph_item");
    const ZPoint origin = editor_->GetOriginInWindow();
    const ZPoint p = item_.PixelOf(0);
    const int32_t zero = int32_t(std::lround(item_.GetMapping().ToPixelY(0.0)));
    // The stem's middle is drawn in the first set's blue.
    const uint32_t stem =
        screen->GetPixels()[size_t(origin.y + (p.y + zero) / 2) * size_t(screen->GetWidth()) + size_t(origin.x + p.x)];
    EXPECT_EQ(stem & 0xFFFFFF, ZTapsGraphItem::kFirstSetColor & 0xFFFFFF);
}

// The owner hears of the taps: a press posts the queued pressed event and fires changed, pressed and (for a tap not
// yet selected) selected; a drag fires changed for every tap it moves; a double click fires double-clicked and
// changed for the other selected taps; a right press and release on the same tap posts right-clicked.
TEST_F(TapsGraphItemTest, TheOwnerHearsOfPressesDragsDoubleClicksAndRightClicks)
{
    ZEarlyReflections& e = Generator();
    for (int32_t tap = 0; tap < 3; ++tap)
    {
        e.TapTime(0, tap).GetValue().Set(0.2 + 0.1 * tap);
        e.TapLevel(0, tap).GetValue().Set(0.5);
    }
    Repaint();
    using Counter = controls_test::EventCounter<ZEvent24>;
    Counter selected(item_.GetSelectedEvent()), changed(item_.GetChangedEvent()), pressed(item_.GetPressedEvent()),
        queued(item_.GetPressedQueuedEvent()), doubled(item_.GetDoubleClickedEvent()),
        right(item_.GetRightClickedEvent());
    Click(AtPoint(1), 0);
    EXPECT_EQ(selected.count, 1);
    EXPECT_EQ(selected.last.words[0], 1u);
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(pressed.count, 1);
    EXPECT_EQ(queued.count, 0) << "queued: delivered at the tick";
    ZGlobalEventDispatcher().ReleaseAll();
    EXPECT_EQ(queued.count, 1);
    EXPECT_EQ(queued.last.words[0], 1u);
    // Pressing the selected tap again selects nothing new.
    Click(AtPoint(1), 0);
    EXPECT_EQ(selected.count, 1);

    Click(AtPoint(2), kModifierShift);
    EXPECT_EQ(selected.count, 2);
    changed.count = 0;
    dragSteps = 3;
    Drag(AtPoint(1), ZPoint{AtPoint(1).x + 15, AtPoint(1).y});
    // Each of the three moves: the pressed tap and the other selected one.
    EXPECT_EQ(changed.count, 1 + 3 * 2);

    changed.count = 0;
    DoubleClick(AtPoint(2));
    EXPECT_EQ(doubled.count, 1);
    EXPECT_EQ(doubled.last.words[0], 2u);
    EXPECT_GE(changed.count, 1);
    EXPECT_EQ(changed.last.words[0], 1u) << "the other selected tap";

    RightClick(AtPoint(0), AtPoint(0));
    EXPECT_EQ(right.count, 1);
    EXPECT_EQ(right.last.words[0], 0u);
    RightClick(AtPoint(0), ZPoint{AtPoint(0).x, AtPoint(0).y + 40});
    EXPECT_EQ(right.count, 1);
}
