// A frequency line over an equaliser graph in an offscreen window: drawn at its frequency's place on the
// 20 Hz .. 20 kHz axis, dragged by the pointer a view's share of the axis per pixel (finely 0.0002 with Ctrl), each
// move firing its change event, held inside the axis. The picture is saved to be looked at.
#include "library/editors/eq/ZEqFrequencyLine.h"

#include "library/core/strings/ZValueText.h"
#include "library/gui/draw/ZBitmap.h"
#include "tests/editors/eq/ZEqOverlayFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
class EqFrequencyLineTest : public editorstest::EqOverlayFixture
{
protected:
    // Before the graph: a press on the line is the line's, not the start of the graph's rubber band.
    void AddItemsBefore() override
    {
        line_.SetValue(&value_);
        line_.OwnColor = 0xFFFF8000u;
        changes_ = std::make_unique<controls_test::EventCounter<ZEvent24>>(line_.GetChangeEvent());
        editor_->AddItem(line_, false);
        dragSteps = 2;
    }
    // Below the band points, which sit on the 0 dB line.
    ZPoint AtLine(int32_t dy = 60) const
    {
        const ZRect plot = editor_->GetPlotRect();
        return InWindow(
            ZPoint{int32_t(std::lrint(line_.PixelOf(*editor_, value_))), (plot.top + plot.bottom) / 2 + dy});
    }

    double value_ = 3.0;  // 1 kHz
    ZEqFrequencyLine line_;
    std::unique_ptr<controls_test::EventCounter<ZEvent24>> changes_;
};
}  // namespace

TEST(ZEqFrequencyLine, PositionsValuesAndTexts)
{
    struct Case
    {
        double value, position;
    };
    for (const Case& c : {Case{ZEqFrequencyLine::kMinValue, 0.0}, Case{3.0, (3.0 - ZEqFrequencyLine::kMinValue) / 3.0},
                          Case{ZEqFrequencyLine::kMaxValue, 1.0}, Case{0.0, 0.0}, Case{9.0, 1.0}})
        EXPECT_NEAR(ZEqFrequencyLine::ValueToPosition(c.value), c.position, 1e-12) << c.value;
    EXPECT_DOUBLE_EQ(ZEqFrequencyLine::PositionToValue(2.0), ZEqFrequencyLine::kMaxValue);
    EXPECT_DOUBLE_EQ(ZEqFrequencyLine::PositionToValue(-1.0), ZEqFrequencyLine::kMinValue);
    EXPECT_DOUBLE_EQ(ZEqFrequencyLine::PositionToValue(0.5), ZEqFrequencyLine::kMinValue + 1.5);
    EXPECT_EQ(ZEqFrequencyLine::FormatValue(3.0), FormatFrequency(1000.0));
}

TEST_F(EqFrequencyLineTest, TheLineStandsAtItsFrequencyAndDragsAlongTheAxis)
{
    const ZBitmap* screen = system_->GetScreen(id_);
    const ZRect plot = editor_->GetPlotRect();
    // 1 kHz: (3 - log10 20) / 3 of the plot's width, in the line's colour.
    const double expected = plot.left + (3.0 - ZEqFrequencyLine::kMinValue) / 3.0 * (plot.right - plot.left);
    EXPECT_NEAR(line_.PixelOf(*editor_, value_), expected, 1e-9);
    const ZPoint at = AtLine(40);
    const uint32_t drawn = screen->PixelAt(at.x, at.y);
    EXPECT_GT((drawn >> 16) & 0xFF, 0xD0u);
    EXPECT_LT(drawn & 0xFF, 0x60u);
    controls_test::SaveScreenshot(*screen, "equalizer_frequency_line");

    // A drag of 60 pixels moves it 60 pixels' worth of the axis: a fifth of a decade per 40 pixels or so.
    const double perPixel = 3.0 / (plot.right - plot.left);
    Drag(AtLine(), ZPoint{AtLine().x + 60, AtLine().y});
    EXPECT_NEAR(value_, 3.0 + 60 * perPixel, 1e-9);
    EXPECT_EQ(changes_->count, 2);
    EXPECT_EQ(changes_->last.sender, static_cast<void*>(&line_));
    EXPECT_FALSE(line_.IsDragging());
    // With Ctrl: 0.0002 of the axis (0.0006 in log10 Hz) per pixel.
    const double before = value_;
    const ZPoint pressed = AtLine();
    Drag(pressed, ZPoint{pressed.x - 50, pressed.y}, kModifierCtrl);
    EXPECT_NEAR(value_, before - 50 * 0.0006, 1e-9);
    EXPECT_EQ(heldPointer, pressed) << "held where it was pressed";
    // Far past the left edge it stops at 20 Hz.
    Drag(AtLine(), ZPoint{plot.left - 2000, AtLine().y});
    EXPECT_DOUBLE_EQ(value_, ZEqFrequencyLine::kMinValue);
}

TEST_F(EqFrequencyLineTest, APressAwayFromTheLineIsLeftToTheGraph)
{
    const ZPoint away{AtLine().x + 40, AtLine().y};
    Drag(away, ZPoint{away.x + 50, away.y});
    EXPECT_DOUBLE_EQ(value_, 3.0);
    EXPECT_EQ(changes_->count, 0);
    // Without a value the line paints nothing and takes nothing.
    line_.SetValue(nullptr);
    Repaint();
    Drag(AtLine(), ZPoint{AtLine().x + 50, AtLine().y});
    EXPECT_DOUBLE_EQ(value_, 3.0);
}
