// The colour editor of a description in a real X11 window of a private Xvfb server, painted by the built-in style:
// a pointer press on a swatch and a drag in the picker's field through XTest reach the editor, and the current
// colour's box shows the picked colour on the screen (AUROVANE_SCREENSHOT_DIR=<folder> writes the picture). Skipped,
// with the reason, when Xvfb cannot start.
#include "library/gui/controls/buttons/ZCaptionButton.h"
#include "library/gui/controls/colour/ZColorButton.h"
#include "library/gui/controls/colour/ZColorEditor.h"
#include "library/gui/controls/colour/ZColorPicker.h"
#include "library/gui/controls/statics/ZColorBox.h"
#include "tests/gui/controls/ZX11ControlsFixture.h"

namespace
{
using namespace controls_x11;

TEST_F(X11ControlsTest, TheColourEditorTakesSwatchesAndPicksFromThePointer)
{
    OpenSystem(0);
    ZCaptionButton::Register();
    ZControl& window =
        OpenDescribed(R"(<window><vertical><coloreditor id="Colors" color="3366CCFF"/></vertical></window>)", 940, 700);
    auto* editor = dynamic_cast<ZColorEditor*>(window.FindChild(ZString("Colors")));
    ASSERT_NE(editor, nullptr);
    editor->LayOut();
    window.Invalidate();
    ASSERT_TRUE(RunUntilPainted(window));
    const auto boxColour = [&](const ZBitmap& shot)
    {
        const ZColorBox& box = editor->GetColorBox();
        const ZPoint o = box.GetOriginInWindow();
        return ZColor(shot.PixelAt(o.x + box.GetWidth() / 2, o.y + box.GetHeight() / 2));
    };
    EXPECT_EQ(boxColour(Capture(window.GetNativeId())), ZColor(0xFF3366CCu));

    // The third grey swatch.
    ZColorButton* grey = nullptr;
    int32_t seen = 0;
    for (ZControl* child : editor->FindChild(ZString("Greys"))->GetChildren())
        if (auto* swatch = dynamic_cast<ZColorButton*>(child); swatch != nullptr && seen++ == 2)
            grey = swatch;
    ASSERT_NE(grey, nullptr);
    const ZPoint at = ScreenPoint(*grey, grey->GetWidth() / 2, grey->GetHeight() / 2);
    host_.FakeMotion(at.x, at.y);
    host_.FakeButton(1, true);
    host_.FakeButton(1, false);
    ASSERT_TRUE(RunUntil([&] { return editor->GetColor() == ZColor(0xFF3F3F3Fu); }));
    // On the screen once the repaint is presented.
    EXPECT_TRUE(RunUntil([&] { return boxColour(Capture(window.GetNativeId())) == ZColor(0xFF3F3F3Fu); }));

    // A drag in the field (hue mode: saturation across, value up) to its top-right corner gives full saturation
    // and value at the grey's hue.
    ZColorPicker& picker = editor->GetPicker();
    const ZPoint from = ScreenPoint(picker, 40, 200);
    host_.FakeMotion(from.x, from.y);
    host_.FakeButton(1, true);
    host_.FakeMotion(from.x + 100, from.y - 100);
    const ZPoint to = ScreenPoint(picker, 255, 0);
    host_.FakeMotion(to.x, to.y);
    host_.FakeButton(1, false);
    ASSERT_TRUE(RunUntil([&] { return picker.saturation == 255 && picker.value == 255; }));
    ZColor expected(0, 0, 0, 255);
    expected.FromHSV(picker.hue, 255, 255);
    ASSERT_TRUE(RunUntil([&] { return editor->GetColor() == expected; }));
    EXPECT_TRUE(RunUntil([&] { return boxColour(Capture(window.GetNativeId())) == expected; }));
    const ZBitmap shot = Capture(window.GetNativeId());
    SaveShot(shot, "color-editor-x11.png");
    EXPECT_EQ(boxColour(shot), expected);
    // The previous colour stays the described one.
    const ZColorBox& previous = editor->GetPreviousBox();
    const ZPoint p = previous.GetOriginInWindow();
    EXPECT_EQ(ZColor(shot.PixelAt(p.x + previous.GetWidth() / 2, p.y + previous.GetHeight() / 2)), ZColor(0xFF3366CCu));
}
}  // namespace
