// The menu bar built from its element in a styled offscreen window: titles measured and placed by the style's
// metrics, menus opened and switched by the mouse and the keys, commands chosen, titles that fire directly.
#include "library/gui/controls/menus/ZMenuBar.h"

#include "library/gui/controls/menus/ZPopupMenu.h"
#include "tests/gui/controls/ZControlsTestSupport.h"

#include <memory>

namespace menu_bar_test
{
using controls_test::EventCounter;
using controls_test::Text;

// Each title covers a case of its own: File has plain commands, a sub-menu and a disabled command
// as its fourth row, Edit gives a second menu to switch to, and Help has no menu at all.
constexpr const char* kBar = R"(<menubar id="Bar">
  <item text="File">
    <item text="Open" value="1"/>
    <item text="Save" value="2"/>
    <item text="Recent"><item text="First" value="31"/><item text="Second" value="32"/></item>
    <item text="Locked" value="4" enabled="0"/>
  </item>
  <item text="Edit"><item text="Undo" value="5"/></item>
  <item text="Help"/>
</menubar>)";

class MenuBarTest : public controls_test::StyledFixture
{
protected:
    // The base fixture goes first because StyledWindow relies on what it sets up.
    void SetUp() override
    {
        StyledFixture::SetUp();
        window_ = &StyledWindow(400, 300);
        window_->AddLayout<ZSideLayout>(ZSideLayout::kTop);
    }
    ZMenuBar& Build(const char* text = kBar)
    {
        ZXMLNode node;
        controls_test::Parse(node, text);
        bar_ = new ZMenuBar(window_, Text("Bar"));
        bar_->LoadFromXML(node);
        // The cast holds because SetUp gave the window a ZSideLayout as its first layout; a
        // different layout put before it would break this.
        static_cast<ZSideLayout&>(*window_->GetLayouts().front()).Add(*bar_);
        id_ = OpenStyled(*window_);
        return *bar_;
    }
    // Null for a title without items, such as Help; Shown accepts that null.
    ZPopupMenu* Menu(int32_t title) const { return bar_->GetItem(title)->GetPopup(); }
    bool Shown(const ZControl* popup) const
    {
        // The order of the tests matters: a menu that was never opened may have no native window,
        // and only an existing one can be asked whether it is visible.
        return popup != nullptr && popup->HasNativeWindow() && system_->IsWindowVisible(popup->GetNativeId());
    }
    // The middle of a title in window coordinates.
    ZPoint TitlePoint(int32_t title) const
    {
        // The title's box is relative to the bar. Only its left and right are used; the height
        // comes from the bar, as titles may be lower than it.
        const ZRect box = bar_->GetItemBox(title);
        return ZPoint{bar_->GetX() + (box.left + box.right) / 2, bar_->GetY() + bar_->GetHeight() / 2};
    }
    void ClickTitle(int32_t title)
    {
        const ZPoint p = TitlePoint(title);
        Click(id_, p.x, p.y);
    }
    void MoveTo(int32_t title)
    {
        const ZPoint p = TitlePoint(title);
        // Moves the pointer without pressing a button, so any effect comes from pointing alone.
        system_->InjectMouse(id_, ZNativeEventKind::MouseMove, p.x, p.y);
        system_->ProcessPendingMessages();
    }

    ZControl* window_ = nullptr;
    ZMenuBar* bar_ = nullptr;
    uint64_t id_ = 0;
};

TEST_F(MenuBarTest, TitlesStandSideBySideOverlappingByTheStylesMetricAndTheBarIsAsTallAsTheTallest)
{
    ZMenuBar& bar = Build();
    ASSERT_EQ(bar.GetItemCount(), 3);
    EXPECT_EQ(bar.GetControlType(), ZControlType::MenuBar);
    // The bar takes no share of spare height and stays as tall as it asks to be.
    EXPECT_EQ(bar.GetCell().stretchY, 0);
    ASSERT_NE(Menu(0), nullptr);
    EXPECT_EQ(Menu(0)->GetItems().ItemCount(), 4);
    EXPECT_NE(Menu(0)->GetItems().ItemAt(2)->GetSubMenu(), nullptr);
    EXPECT_EQ(Menu(0)->GetItems().ItemAt(1)->GetValue(), 2u);
    EXPECT_EQ(Menu(2), nullptr) << "a title without items fires directly";

    const int32_t m15 = style_->GetMetric(ZStyleMetric::MenuBarLeftSize);
    const int32_t m16 = style_->GetMetric(ZStyleMetric::MenuBarRightSize);
    const int32_t m17 = style_->GetMetric(ZStyleMetric::MenuBarOverlapSize);
    int32_t w = 0, h = 0;
    bar.GetPreferredSize(w, h);
    // Three titles have two joints, and each saves one overlap. For example, margins of 4 and 4,
    // an overlap of 1 and captions of 30, 28 and 32 pixels give 3 * 8 + 90 - 2 = 112.
    int32_t expected = -2 * m17, tallest = 0;
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_GT(bar.GetItem(i)->GetWidth(), 0);
        expected += m15 + m16 + bar.GetItem(i)->GetWidth();
        tallest = std::max(tallest, bar.GetItem(i)->GetHeight());
    }
    EXPECT_EQ(w, expected);
    EXPECT_EQ(h, tallest);
    // Each title starts where the previous one ends, less the overlap; the left title wins the overlap.
    for (int32_t i = 1; i < 3; ++i)
        EXPECT_EQ(bar.GetItemBox(i).left, bar.GetItemBox(i - 1).right + 1 - m17);
    // The first pixels of title 1 also belong to title 0 when there is an overlap, and the hit
    // then goes to title 0. Without an overlap they belong to title 1 alone.
    EXPECT_EQ(bar.HitTest(bar.GetItemBox(1).left, bar.GetHeight() / 2), m17 > 0 ? 0 : 1);
    // To the right of the last title there is no hit, which is reported as -1.
    EXPECT_EQ(bar.HitTest(bar.GetItemBox(2).right + 5, bar.GetHeight() / 2), -1);

    ZMenuBar empty(window_, Text("Empty"));
    // Starts from values other than 0 to show that an empty bar writes both sizes.
    w = h = 7;
    empty.GetPreferredSize(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST_F(MenuBarTest, AClickOpensTheTitlesMenuBelowItPointingSwitchesMenusAndASecondClickClosesIt)
{
    ZMenuBar& bar = Build();
    ClickTitle(0);
    EXPECT_TRUE(bar.IsMenuActive());
    EXPECT_EQ(bar.GetHighlighted(), 0);
    ASSERT_TRUE(Shown(Menu(0)));
    EXPECT_EQ(Menu(0)->GetMenuOwner(), &bar);
    EXPECT_EQ(Menu(0)->GetX(), bar.GetX() + bar.GetItemBox(0).left);
    // The menu opens directly under the bar, with its left edge at that of the title's box.
    EXPECT_EQ(Menu(0)->GetY(), bar.GetY() + bar.GetHeight());
    // No click is needed: while a menu is open, pointing at another title closes it and opens the
    // other one.
    MoveTo(1);
    EXPECT_EQ(bar.GetHighlighted(), 1);
    EXPECT_FALSE(Shown(Menu(0)));
    ASSERT_TRUE(Shown(Menu(1)));
    EXPECT_EQ(Menu(1)->GetX(), bar.GetX() + bar.GetItemBox(1).left);
    for (int i = 0; i < 5; ++i)
        Tick();  // a window just hidden takes no clicks for a moment
    // The press lands on the title whose menu is open, so it closes the menu and must not open it
    // again.
    ClickTitle(1);
    EXPECT_FALSE(bar.IsMenuActive());
    EXPECT_FALSE(Shown(Menu(1)));
    // Without an open menu, pointing only highlights.
    MoveTo(0);
    EXPECT_EQ(bar.GetHighlighted(), 0);
    EXPECT_FALSE(Shown(Menu(0)));
}

TEST_F(MenuBarTest, ATitleWithoutAMenuFiresOnThePressWithItsClickedEventAndTheBarsItemChosenEvent)
{
    ZMenuBar& bar = Build();
    EventCounter<ZEvent24> clicked(bar.GetItem(2)->GetClickedEvent());
    EventCounter<ZEvent40> chosen(bar.GetItemChosenEvent());
    const ZPoint p = TitlePoint(2);
    system_->InjectMouse(id_, ZNativeEventKind::MouseMove, p.x, p.y);
    // Only the press is injected here, and the events are counted before the release, which shows
    // that the title doesn't wait for it.
    system_->InjectMouse(id_, ZNativeEventKind::ButtonDown, p.x, p.y, ZMouseButton::Left);
    system_->ProcessPendingMessages();
    Tick();
    EXPECT_EQ(clicked.count, 1);
    ASSERT_EQ(chosen.count, 1);
    EXPECT_EQ(chosen.last.sender, &bar);
    EXPECT_EQ(chosen.last.words[1], 0u) << "no menu";
    // With no menu involved, the third word holds the title itself instead of a command.
    EXPECT_EQ(chosen.last.words[2], uint64_t(uintptr_t(bar.GetItem(2))));
    EXPECT_FALSE(bar.IsMenuActive());
    // The highlight is gone although the pointer still rests on the title.
    EXPECT_EQ(bar.GetHighlighted(), -1);
    system_->InjectMouse(id_, ZNativeEventKind::ButtonUp, p.x, p.y, ZMouseButton::Left);
    system_->ProcessPendingMessages();

    // A title whose menu is destroyed elsewhere fires directly too.
    auto* shared = new ZPopupMenu(&bar, Text("Shared"));
    shared->AddItem(Text("Entry"), ZString(), -1, 9);
    ZMenuBarItem& loose =
        bar.AddItem(std::make_unique<ZMenuBarItem>(ZCaption(Text("Loose"), ZTextFlags::None), shared, false, true));
    EXPECT_EQ(loose.GetPopup(), shared);
    delete shared;
    // The title must notice that its menu was deleted and drop the pointer, or the next press
    // would use freed memory.
    EXPECT_EQ(loose.GetPopup(), nullptr);
}

TEST_F(MenuBarTest, TheKeyboardOpensMenusWalksBetweenThemAndChoosesACommand)
{
    ZMenuBar& bar = Build();
    EventCounter<ZEvent40> chosen(bar.GetItemChosenEvent());
    bar.SetFocus();
    EXPECT_EQ(bar.GetHighlighted(), 0) << "the focus highlights the first title";
    // Left on the first title keeps it, Right on the last keeps the last.
    Key(id_, kVirtualKeyLeft);
    EXPECT_EQ(bar.GetHighlighted(), 0);
    // Four presses from title 0 go to 1, then 2, and stay there; a wrap-around would end on 1.
    for (int32_t i = 0; i < 4; ++i)
        Key(id_, kVirtualKeyRight);
    EXPECT_EQ(bar.GetHighlighted(), 2);
    Key(id_, kVirtualKeyLeft);
    Key(id_, kVirtualKeyLeft);
    Key(id_, kVirtualKeyReturn);
    ASSERT_TRUE(Shown(Menu(0)));
    // Right in the open menu (on a row without a sub-menu) moves to the next title's menu, Left back.
    Key(id_, kVirtualKeyRight);
    EXPECT_EQ(bar.GetHighlighted(), 1);
    EXPECT_FALSE(Shown(Menu(0)));
    ASSERT_TRUE(Shown(Menu(1)));
    Key(id_, kVirtualKeyLeft);
    ASSERT_TRUE(Shown(Menu(0)));
    // Escape closes the menu and leaves the title highlighted, the bar inactive.
    Key(id_, kVirtualKeyEscape);
    EXPECT_FALSE(Shown(Menu(0)));
    EXPECT_FALSE(bar.IsMenuActive());
    EXPECT_EQ(bar.GetHighlighted(), 0);
    EXPECT_TRUE(system_->IsWindowVisible(id_)) << "Escape went to the menu, not to the window";
    // Down, Down, Enter chooses the second command.
    Key(id_, kVirtualKeyReturn);
    // The menu opened by Enter has no row highlighted, so the first Down reaches "Open" and the
    // second "Save", which is item 1.
    Key(id_, kVirtualKeyDown);
    Key(id_, kVirtualKeyDown);
    Key(id_, kVirtualKeyReturn);
    Tick();
    EXPECT_FALSE(Shown(Menu(0)));
    ASSERT_EQ(chosen.count, 1);
    // For a command the second word holds the title's menu and the third the chosen item.
    EXPECT_EQ(chosen.last.words[1], uint64_t(uintptr_t(Menu(0))));
    EXPECT_EQ(chosen.last.words[2], uint64_t(uintptr_t(Menu(0)->GetItems().ItemAt(1))));
    // Choosing a command clears the highlight, while Escape above left it on the title.
    EXPECT_EQ(bar.GetHighlighted(), -1);
    EXPECT_FALSE(bar.IsMenuActive());
}

TEST_F(MenuBarTest, ACommandChosenInASubMenuIsReportedWithTheTitlesMenu)
{
    ZMenuBar& bar = Build();
    EventCounter<ZEvent40> chosen(bar.GetItemChosenEvent());
    bar.SetFocus();
    Key(id_, kVirtualKeyReturn);
    // Three presses pass "Open" and "Save" and stop on "Recent", item 2.
    for (int32_t i = 0; i < 3; ++i)
        Key(id_, kVirtualKeyDown);
    Key(id_, kVirtualKeyRight);  // into "Recent"
    ZPopupMenu* recent = Menu(0)->GetItems().ItemAt(2)->GetSubMenu();
    ASSERT_TRUE(Shown(recent));
    EXPECT_EQ(bar.GetHighlighted(), 0) << "Right on a row with a sub-menu stays in the menu";
    // Right has already highlighted "First" in the sub-menu, so a single Down reaches "Second".
    Key(id_, kVirtualKeyDown);
    Key(id_, kVirtualKeyReturn);
    Tick();
    ASSERT_EQ(chosen.count, 1);
    // The event names the menu of the title, not the sub-menu, while the item comes from the
    // sub-menu.
    EXPECT_EQ(chosen.last.words[1], uint64_t(uintptr_t(Menu(0))));
    EXPECT_EQ(chosen.last.words[2], uint64_t(uintptr_t(recent->GetItems().ItemAt(1))));
    // The value of the command is passed up to the title's menu, so its caller needn't know which
    // sub-menu it came from.
    EXPECT_EQ(Menu(0)->GetResultValue(), 32u);
    EXPECT_FALSE(Shown(recent));
    EXPECT_FALSE(Shown(Menu(0)));

    // The disabled command is not chosen: the menu stays open.
    Key(id_, kVirtualKeyReturn);
    // One Down more than before, to reach "Locked"; Enter on it must neither fire nor close.
    for (int32_t i = 0; i < 4; ++i)
        Key(id_, kVirtualKeyDown);
    Key(id_, kVirtualKeyReturn);
    Tick();
    // Still the one event from "Second".
    EXPECT_EQ(chosen.count, 1);
    EXPECT_TRUE(Shown(Menu(0)));
}

TEST_F(MenuBarTest, TheWindowLosingTheActivationClosesTheOpenMenu)
{
    ZMenuBar& bar = Build();
    ClickTitle(1);
    ASSERT_TRUE(Shown(Menu(1)));
    // Takes the activation from the window without any click or key, so the bar has to react to
    // the window's own change.
    system_->InjectFocus(id_, false);
    system_->ProcessPendingMessages();
    EXPECT_FALSE(Shown(Menu(1)));
    EXPECT_FALSE(bar.IsMenuActive());
    // The highlight goes too, unlike after Escape, where the bar keeps it.
    EXPECT_EQ(bar.GetHighlighted(), -1);
}

TEST_F(MenuBarTest, TheHighlightedTitleIsPaintedOverItsNeighboursByTheStyle)
{
    ZMenuBar& bar = Build();
    ZBitmap before(400, 300);
    // Taken before the pointer touches the bar, so that the highlight is the only expected
    // difference between the two pictures.
    window_->TakeWindowScreenshot(before);
    MoveTo(1);
    Tick();
    ZBitmap after(400, 300);
    window_->TakeWindowScreenshot(after);
    controls_test::SaveScreenshot(after, "menu_bar_highlight");
    const ZRect box = bar.GetItemBox(1);
    int32_t changed = 0, outside = 0;
    for (int32_t y = 0; y < bar.GetHeight(); ++y)
        for (int32_t x = 0; x < bar.GetWidth(); ++x)
        {
            // Each differing pixel is counted either inside the box of title 1 or outside it. The
            // box includes the strips shared with its neighbours, so painting over them counts as
            // inside.
            const bool differs =
                before.PixelAt(bar.GetX() + x, bar.GetY() + y) != after.PixelAt(bar.GetX() + x, bar.GetY() + y);
            (x >= box.left && x <= box.right ? changed : outside) += differs;
        }
    EXPECT_GT(changed, 20);
    // Not one pixel of the rest of the bar may change, so the highlight has to stay within the
    // title's box.
    EXPECT_EQ(outside, 0);
}
}  // namespace menu_bar_test
