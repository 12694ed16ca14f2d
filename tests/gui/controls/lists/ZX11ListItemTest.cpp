// A described list box in a real X11 window of a private Xvfb server: its caption rows from the description and
// rows bound to settings' bools beside them, painted by the built-in style (AUROVANE_SCREENSHOT_DIR=<folder>
// writes the picture), a bound row's check box clicked through XTest. Skipped, with the reason, when Xvfb cannot
// start.
#include "library/gui/controls/lists/ZListBox.h"
#include "tests/gui/controls/ZX11ControlsFixture.h"

namespace
{
using namespace controls_x11;

TEST_F(X11ControlsTest, ABoundCheckRowOfADescribedListTogglesItsBoolWhenClicked)
{
    OpenSystem(0);
    ZControl& window = OpenDescribed(R"(<window><top>
  <listbox id="Rows" checkboxes="1" minclientsizey="120">
    <item text="Hall" check="1"/><item text="Plate" enabled="0"/><item text="Chamber"/>
  </listbox></top></window>)",
                                     220, 140);
    auto* list = dynamic_cast<ZItemListBox*>(window.FindChild(ZString("Rows")));
    ASSERT_NE(list, nullptr);
    bool favourites = false;
    list->GetItems().Append(std::make_unique<ZBoundCheckItem>(ZString("Favourites only"), favourites));
    list->Refresh();
    window.Invalidate();
    ASSERT_TRUE(RunUntilPainted(window));
    const ZBitmap before = Capture(window.GetNativeId());
    SaveShot(before, "list-items.png");
    // Each row's caption leaves ink in its rectangle.
    for (int32_t row = 0; row < 4; ++row)
    {
        const ZRect r = list->GetItemRect(row);
        const ZPoint o = list->GetOriginInWindow();
        int32_t differing = 0;
        for (int32_t y = r.top; y <= r.bottom; ++y)
            for (int32_t x = r.left; x <= r.right; ++x)
                differing += before.PixelAt(o.x + x, o.y + y) != before.PixelAt(o.x + r.right - 1, o.y + r.top + 1);
        EXPECT_GT(differing, 20) << row;
    }
    const ZRect box = list->GetCheckBoxRect(3);
    const ZPoint p = ScreenPoint(*list, (box.left + box.right) / 2, (box.top + box.bottom) / 2);
    host_.FakeMotion(p.x, p.y);
    host_.FakeButton(1, true);
    host_.FakeButton(1, false);
    EXPECT_TRUE(RunUntil([&] { return favourites; }));
    EXPECT_EQ(list->GetItem(3)->GetCheck(), 1);
    ASSERT_TRUE(RunUntilPainted(window));
    const ZBitmap after = Capture(window.GetNativeId());
    SaveShot(after, "list-items-checked.png");
    EXPECT_GT(CountDiffering(before, after, 32), 4) << "the box shows its check";
}
}  // namespace
