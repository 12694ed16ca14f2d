// Menus painted by the built-in style: the sub-menu arrow (the style's icon when it has one) and the rows' selection
// look.
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "tests/gui/controls/ZControlsTestSupport.h"

namespace styled_menu_test
{
using controls_test::Text;

class StyledMenuTest : public controls_test::StyledFixture
{
};

TEST_F(StyledMenuTest, TheArrowOfASubMenuIsTheStylesIconInTheRightEndOfItsRowOnly)
{
    ZControl& window = StyledWindow(300, 200);
    OpenStyled(window);
    ZPopupMenu menu(&window, Text("menu"));
    menu.GetPaintHook().SetStyle(style_.get());
    menu.AddItem(Text("Plain"), ZString(), -1, 1);
    menu.AddItem(Text("More"), ZString(), -1, 2);
    auto* sub = new ZPopupMenu(&window, Text("sub"));
    sub->AddItem(Text("Inner"), ZString(), -1, 21);
    menu.GetItems().ItemAt(1)->SetSubMenu(sub, true);
    menu.MeasureRows();
    // The style's arrow icon, or a drawn arrow of 8 pixels while the style has no icon set.
    const ZAlphaMask* icon = style_->GetStdIcon(1, &menu, ZControlState::Enabled);
    const int32_t iconWidth = icon != nullptr && icon->GetWidth() > 0 ? icon->GetWidth() : 8;
    EXPECT_EQ(menu.GetArrowWidth(), ZPopupMenu::kArrowGap + iconWidth);
    menu.Relayout();
    menu.Show();
    Tick();
    ZBitmap plain(menu.GetWidth(), menu.GetHeight());
    menu.TakeWindowScreenshot(plain);
    // The arrow's room of the second row against the same pixels of the first.
    const ZRect first = menu.GetRowRect(0), second = menu.GetRowRect(1);
    int32_t differing = 0;
    for (int32_t y = 0; y < first.bottom - first.top + 1; ++y)
        for (int32_t x = first.right - menu.GetArrowWidth() + 1; x < first.right; ++x)
            differing += plain.PixelAt(x, first.top + y) != plain.PixelAt(x, second.top + y);
    EXPECT_GT(differing, 6);
    for (int32_t y = first.top; y <= first.bottom; ++y)
        EXPECT_EQ(plain.PixelAt(first.right - 6, y), plain.PixelAt(first.right - 7, y)) << "no arrow in row 0";

    // The current row takes the style's selection look.
    menu.SetCurrentRow(0);
    Tick();
    ZBitmap picture(menu.GetWidth(), menu.GetHeight());
    menu.TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "styled_menu_arrow");
    const ZPoint middle{first.left + 3, (first.top + first.bottom) / 2};
    EXPECT_NE(picture.PixelAt(middle.x, middle.y), plain.PixelAt(middle.x, middle.y));
    menu.OnClose();
    menu.GetPaintHook().SetStyle(nullptr);
}
}  // namespace styled_menu_test
