// The expression window: the envelope rebuilt from typed text at every keystroke and count change, equally spaced
// from MinX to MaxX and clamped into the Y range; texts that do not compile leave it alone; run modally from the
// envelope menu's button.
#include "library/gui/graphs/ZGraphExpressionWindow.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/values/ZKnob.h"
#include "library/gui/graphs/ZEnvelopeGraphMenu.h"
#include "tests/gui/graphs/ZEnvelopeEditingFixture.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using controls_test::Text;

// Drives the expression window against a live envelope and reads the result back from the
// envelope's points. The fixture opens an editor on two points at half height, sets the X range to
// 2 to 4 and then counts change events. Text reaches the window either as injected characters or
// by setting the field and calling ApplyExpression, and the last test goes through the menu's
// button instead.
class GraphExpressionWindowTest : public graphstest::EnvelopeEditingFixture
{
protected:
    void SetUp() override
    {
        EnvelopeEditingFixture::SetUp();
        OpenEditor({{0.0, 0.5}, {1.0, 0.5}}, 400, 260);
        envelope_.MinX = 2.0;
        envelope_.MaxX = 4.0;
        envelope_.Update();
        // Connected after the range is set, so changes made by the setup are not counted.
        changes_ = std::make_unique<controls_test::EventCounter<ZEvent24>>(envelope_.GetChangeEvent());
    }
    // Characters go to the window, not to the field, so the caller must focus the editor first.
    void Type(ZControl& window, const std::u16string& text)
    {
        for (char16_t c : text)
            system_->InjectCharacter(window.GetNativeId(), c);
        system_->ProcessPendingMessages();
        Tick();
    }
    std::unique_ptr<controls_test::EventCounter<ZEvent24>> changes_;
};

TEST_F(GraphExpressionWindowTest, TypedTextRebuildsTheEnvelopeAtEveryChange)
{
    ZGraphExpressionWindow window(*editor_, item_);
    // The fixture owns the style and the hook gets a plain pointer, which is cleared again at the
    // end of the test.
    window.GetPaintHook().SetStyle(style_.get());
    window.Show();
    window.GetEditor().SetFocus();
    Tick();
    EXPECT_EQ(window.GetTitle(), Text("Expression evaluator"));
    EXPECT_EQ(envelope_.GetPointCount(), 2) << "the empty text changes nothing";

    Type(window, u"(x-2)/2");
    ASSERT_EQ(envelope_.GetPointCount(), ZGraphExpressionWindow::kDefaultPoints);
    for (int32_t i = 0; i < envelope_.GetPointCount(); ++i)
    {
        const ZEnvelopePoint& p = envelope_.GetPoint(i);
        // Sixteen points make 15 gaps: i = 3 gives x = 2.4 and y = 0.2.
        EXPECT_NEAR(p.x, 2.0 + 2.0 * i / 15, 1e-12) << i;
        EXPECT_NEAR(p.y, i / 15.0, 1e-12) << i;
        EXPECT_EQ(p.FlagsB & 0xFF, 0x8C);
    }
    // Only a lower bound, because "(x-2)" on the way is already a complete text that can rebuild
    // the envelope.
    EXPECT_GE(changes_->count, 1);

    const ZBitmap* screen = system_->GetScreen(window.GetNativeId());
    ASSERT_NE(screen, nullptr);
    controls_test::SaveScreenshot(*screen, "graph_expression_window");

    window.GetCount().Set(2);
    // Runs the knob's change handler by hand after the count is set; the typed text stays and is
    // sampled at both ends only.
    window.GetCountKnob().ExecuteOnChange();
    ASSERT_EQ(envelope_.GetPointCount(), 2);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(0).x, 2.0);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(1).x, 4.0);

    // An unfinished call does not compile: the points of the last good text stay.
    const int32_t before = changes_->count;
    // The characters continue the text already typed, making "(x-2)/2*sin(", and the unchanged
    // count shows that no step on the way rebuilt anything.
    Type(window, u"*sin(");
    EXPECT_EQ(envelope_.GetPointCount(), 2);
    EXPECT_EQ(changes_->count, before);
    window.GetPaintHook().SetStyle(nullptr);
}

TEST_F(GraphExpressionWindowTest, ValuesAreClampedIntoTheRangeAndNotANumberIsTheBottom)
{
    ZGraphExpressionWindow window(*editor_, item_);
    struct Case
    {
        const char* text;
        double first, last;
    };
    // x*3-7 runs from -1 to 5 and is cut to 0 and 1. The case before "y" leaves the last point at
    // 1, so its 0 is not a leftover.
    const Case cases[] = {{"x*3-7", 0.0, 1.0}, {"y", 0.0, 0.0}, {"sqrt(0-1)", 0.0, 0.0}, {"0.25", 0.25, 0.25}};
    for (const Case& c : cases)
    {
        window.GetEditor().SetText(Text(c.text));
        ASSERT_TRUE(window.ApplyExpression()) << c.text;
        ASSERT_EQ(envelope_.GetPointCount(), 16);
        EXPECT_DOUBLE_EQ(envelope_.GetPoint(0).y, c.first) << c.text;
        EXPECT_DOUBLE_EQ(envelope_.GetPoint(15).y, c.last) << c.text;
    }
    window.GetEditor().SetText(Text("1+"));
    EXPECT_FALSE(window.ApplyExpression());
}

TEST_F(GraphExpressionWindowTest, TheMenusButtonRunsTheWindowModallyAndTheMenuListsTheNewPoints)
{
    // Made for both starting points, before the window replaces them with sixteen.
    auto menu =
        std::make_unique<ZEnvelopeGraphMenu>(*editor_, item_, ZPoint{200, 100}, std::vector<int32_t>{0, 1}, false);
    ASSERT_TRUE(RunFromButton<ZGraphExpressionWindow>(*menu, "Expression",
                                                      [](ZGraphExpressionWindow& window)
                                                      {
                                                          // Falls from 1 at x = 2 to 0 at x = 4.
                                                          window.GetEditor().SetText(Text("1-(x-2)/2"));
                                                          ClickButton(window, "Ok");
                                                      }));
    ASSERT_EQ(envelope_.GetPointCount(), 16);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(0).y, 1.0);
    EXPECT_NEAR(envelope_.GetPoint(15).y, 0.0, 1e-12);
    // The menu's points are the new ones: mirroring them reaches live points.
    menu->OnInvertY();
    EXPECT_NEAR(envelope_.GetPoint(0).y, 0.0, 1e-12);
}
}  // namespace
