// A menu and its sub-menus offscreen: they share the activation of the window they belong to and take no focus.
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "tests/gui/runtime/ZGuiActivationTestSupport.h"

namespace gui_activation_test
{
TEST_F(GuiActivationTest, AMenuAndItsSubMenusShareTheActivationOfTheirWindowAndTakeNoFocus)
{
    ZRecordingWindow& main = NewWindow(nullptr, ZPoint{10, 10});
    main.Show();
    ASSERT_TRUE(main.IsActiveWindow());
    main.events.clear();
    ZPopupMenu menu(&Box(main, "a"), ZString("menu"));
    menu.AddItem(ZString("Plain"), ZString(), -1, 1);
    menu.AddItem(ZString("More"), ZString(), -1, 2);
    auto* sub = new ZPopupMenu(&Box(main, "a"), ZString("sub"));
    sub->AddItem(ZString("Inner"), ZString(), -1, 21);
    menu.GetItems().ItemAt(1)->SetSubMenu(sub, true);
    menu.MeasureRows();
    menu.PlacePopupNear(Box(main, "a"), true);
    menu.ShowModalAsync();
    EXPECT_TRUE(menu.IsPopupWindow());
    EXPECT_TRUE(menu.IsActiveWindow());
    EXPECT_TRUE(main.IsActiveWindow());
    EXPECT_EQ(menu.GetActivationWindow(), &main);

    // The sub-menu opens beside the row pointed at; the menus under it stay active and keep following the mouse.
    const int32_t row = ZPopupMenu::kMinimumRowHeight;
    Mouse(menu, ZNativeEventKind::MouseMove, 10, row + 4);
    ASSERT_EQ(menu.GetOpenSubMenu(), sub);
    EXPECT_TRUE(system_->IsWindowVisible(sub->GetNativeId()));
    EXPECT_TRUE(sub->IsActiveWindow());
    EXPECT_TRUE(menu.IsActiveWindow());
    EXPECT_TRUE(main.IsActiveWindow());
    EXPECT_EQ(main.CountOf(ZInputKind::ActivationChange), 0);
    Mouse(menu, ZNativeEventKind::MouseMove, 10, 4);
    EXPECT_EQ(menu.GetCurrentRow(), 0);
    EXPECT_EQ(menu.GetOpenSubMenu(), nullptr);
    Mouse(menu, ZNativeEventKind::MouseMove, 10, row + 4);
    ASSERT_EQ(menu.GetOpenSubMenu(), sub);
    // No popup asked for the native focus.
    for (const uint64_t id : system_->GetFocusRequests())
    {
        EXPECT_NE(id, menu.GetNativeId());
        EXPECT_NE(id, sub->GetNativeId());
    }

    // Another window taking the activation from the main window closes the menus (result 2).
    system_->InjectFocus(main.GetNativeId(), false);
    Process();
    EXPECT_FALSE(main.IsActiveWindow());
    EXPECT_EQ(menu.GetModalResult(), 2);
    EXPECT_FALSE(system_->IsWindowVisible(menu.GetNativeId()));
    EXPECT_FALSE(system_->IsWindowVisible(sub->GetNativeId()));
    EXPECT_FALSE(menu.IsActiveWindow());
    EXPECT_FALSE(sub->IsActiveWindow());
}

}  // namespace gui_activation_test
