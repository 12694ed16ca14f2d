// The tab set's construction (its scroll buttons at the borders), its tabs read from a description, the tab
// rectangles of both arrangements, the scroll buttons moving the row tab by tab, its painting, the mouse, the keys
// and the menu of tabs, the stored selection and the help page.
#include "library/gui/controls/tabs/ZTabSet.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/elements/ZStandardElements.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/runtime/ZControlElementRegistry.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/gui/controls/ZControlsTestSupport.h"
#include "tests/gui/controls/ZStyledControlFixture.h"

#include <gtest/gtest.h>

namespace
{
// Tabs of the widths, without a style (no spacing around the captions).
void AddTabs(ZTabSet& tabs, std::initializer_list<int32_t> widths)
{
    // AddTab returns the new tab, and its extent is overwritten there with the wanted width. The
    // captions can all be the same, since the geometry tests work only with the extents.
    for (int32_t width : widths)
        tabs.AddTab(ZCaption(ZString("tab"), ZTextFlags::SingleLine)).extent = width;
}

TEST(TabSetTest, AllButtonsFittedShareTheWidthEvenWhenTheCaptionsDoNotFit)
{
    // Without a parent there is neither a window nor a style, so the rectangles follow from the
    // bounds and the extents alone.
    ZTabSet tabs(nullptr, ZString("tabs"), true);
    EXPECT_EQ(tabs.GetControlType(), ZControlType::TabSet);
    EXPECT_EQ(tabs.GetCell().stretchY, 0);
    tabs.SetBounds(0, 0, 101, 20);
    AddTabs(tabs, {10, 20, 30});
    // 100 - 60 = 40 handed out as 13, 13, 14.
    const int32_t lefts[3] = {0, 23, 56}, rights[3] = {23, 56, 100};
    // Edges are inclusive, so bounds of 101 by 20 end at 100 and 19. The tabs then end at 0 + 10 +
    // 13 = 23, 23 + 20 + 13 = 56 and 56 + 30 + 14 = 100. Neighbours share an edge in this
    // arrangement: the right of one is the left of the next.
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(tabs.GetTabRect(i).left, lefts[i]);
        EXPECT_EQ(tabs.GetTabRect(i).right, rights[i]);
        EXPECT_EQ(tabs.GetTabRect(i).bottom, 19);
    }
    // Too narrow: negative shares, the last tab still ends at the right edge.
    tabs.SetBounds(0, 0, 41, 20);
    // The room is 40 - 60 = -20, so each tab loses about a third of that and the first falls below
    // its 10 pixels. Only the last edge is checked exactly, because it takes up whatever the
    // division leaves over.
    EXPECT_LT(tabs.GetTabRect(0).right - tabs.GetTabRect(0).left, 10);
    EXPECT_EQ(tabs.GetTabRect(2).right, 40);
    // Nothing scrolls.
    tabs.ScrollToTab(2);
    EXPECT_EQ(tabs.GetScrollOffset(), 0);
    tabs.UpdateScrollButtons();
    EXPECT_FALSE(tabs.GetLeftButton().IsVisible());
    EXPECT_FALSE(tabs.GetRightButton().IsVisible());
}

TEST(TabSetTest, ScrollingBringsATabWhollyIntoViewAndLeavesNoSpaceAfterTheLast)
{
    ZTabSet tabs(nullptr, ZString("tabs"), false);
    tabs.SetBounds(0, 0, 100, 20);
    AddTabs(tabs, {40, 40, 40, 40, 40});
    // In the scrolling arrangement the tabs keep their extents and share no edge: tab 1 starts at
    // 40 and ends at 40 + 40 - 1 = 79.
    EXPECT_EQ(tabs.GetTabRect(1).left, 40);
    EXPECT_EQ(tabs.GetTabRect(1).right, 79);
    // Tab 3 covers 120 to 159 of the row. Its right edge has to come to 99, the last pixel in
    // view, so the row moves by 60 and no further.
    tabs.ScrollToTab(3);
    EXPECT_EQ(tabs.GetScrollOffset(), 60);
    EXPECT_EQ(tabs.GetTabRect(3).right, 99);
    // The row is 200 pixels long and 100 are in view, so 100 is also the largest offset that
    // leaves no gap after the last tab.
    tabs.ScrollToTab(4);
    EXPECT_EQ(tabs.GetScrollOffset(), 100);
    tabs.ScrollToTab(0);
    EXPECT_EQ(tabs.GetScrollOffset(), 0);
    // A tab wider than the row starts at its left edge.
    ZTabSet wide(nullptr, ZString("wide"), false);
    wide.SetBounds(0, 0, 100, 20);
    AddTabs(wide, {30, 150, 30});
    // Tab 1 starts at 30 and is wider than the 100 pixels in view. Aligning its right edge would
    // hide its beginning, so the left edge wins and the offset is 30.
    wide.ScrollToTab(1);
    EXPECT_EQ(wide.GetScrollOffset(), 30);
    // One tab never scrolls.
    ZTabSet single(nullptr, ZString("one"), false);
    single.SetBounds(0, 0, 50, 20);
    AddTabs(single, {400});
    // The tab is 400 pixels wide in a row of 50, yet the offset stays 0.
    single.ScrollToTab(0);
    EXPECT_EQ(single.GetScrollOffset(), 0);
}

TEST(TabSetTest, TheLeftButtonWaitsForAnOffsetAndTheRightOneStartsOverWhereNoTabReachesTheCorner)
{
    ZTabSet tabs(nullptr, ZString("tabs"), false);
    tabs.SetBounds(0, 0, 100, 20);
    AddTabs(tabs, {30, 30});
    // The click events are run directly with an empty payload. There is no window here whose tick
    // would deliver them, and the offset can be read on the next line.
    ZEvent32::PayloadType click{};
    // All visible at offset 0: the left button changes nothing.
    tabs.GetLeftButton().GetClickEvent().ExecuteImmediately(&click);
    EXPECT_EQ(tabs.GetScrollOffset(), 0);
    // The row ends before the right corner: tab 0, which is in view.
    tabs.GetRightButton().GetClickEvent().ExecuteImmediately(&click);
    EXPECT_EQ(tabs.GetScrollOffset(), 0);
    // In the scrolling arrangement the left button is disabled, not hidden, when it has nothing to
    // do. Both buttons are disabled here because 60 pixels of tabs fit into 100.
    tabs.UpdateScrollButtons();
    EXPECT_TRUE(tabs.GetLeftButton().IsVisible());
    EXPECT_FALSE(tabs.GetLeftButton().IsEnabled());
    EXPECT_FALSE(tabs.GetRightButton().IsEnabled());
}

TEST(TabSetTest, ADescriptionBuildsFittedTabsFromItsItemsAndCompletesAnElementWithoutThem)
{
    // The element names have to be registered before LoadChildElements can turn a "tabset" node
    // into a control.
    InstallStandardElements();
    ZControl parent(nullptr, ZString("parent"));
    ZXMLNode description(ZString("panel"));
    // This reference is used again after a second child was appended and the tree was loaded, so
    // the node must stay where it is through both.
    ZXMLNode& bare = description.AppendChild(ZString("tabset"));
    ZXMLNode& listed = description.AppendChild(ZString("tabset"));
    listed.SetAttribute(ZXMLKey("fitallbuttons"), ZVariant(false));
    ZXMLNode& items = listed.AppendChild(ZString("items"));
    for (const char* text : {"Reverb", "Early", "Late"})
        items.AppendChild(ZString("item")).SetAttribute(ZXMLKey("text"), ZVariant(ZString(text)));
    LoadChildElements(parent, description, nullptr);
    // The size is asserted, not just expected, because the next lines index into the list.
    ASSERT_EQ(parent.GetChildren().size(), 2u);
    auto* empty = dynamic_cast<ZTabSet*>(parent.GetChildren()[0]);
    auto* three = dynamic_cast<ZTabSet*>(parent.GetChildren()[1]);
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(three, nullptr);
    // The bare element carries no attribute, so this is the default; the listed one switches it
    // off.
    EXPECT_TRUE(empty->FitsAllButtons());
    EXPECT_EQ(empty->GetTabCount(), 0);
    // Loading also writes to the description: the element came without an "items" node and has one
    // afterwards.
    EXPECT_NE(bare.FindSubItem(ZString("items")), nullptr);
    // The sizes start at 5 so that the zeros below prove that the call wrote them.
    int32_t w = 5, h = 5;
    empty->GetPreferredSize(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_FALSE(three->FitsAllButtons());
    ASSERT_EQ(three->GetTabCount(), 3);
    EXPECT_EQ(three->GetTab(1).caption.Data().text, ZString("Early"));
}

// Adds nothing to the styled fixture. These tests need a real style and open window, unlike the
// ones above, because the tab extents and the sizes of the scroll buttons come from there.
class TabSetWindowTest : public controltest::StyledControlFixture
{
};

TEST_F(TabSetWindowTest, TheScrollButtonsStandAtTheBordersAndMoveTheRowOneTabAtATime)
{
    ZControl& window = MakeStyledWindow(240, 40);
    auto* tabs = new ZTabSet(&window, ZString("tabs"), false);
    // Twelve captions are far more than 240 pixels can show, so the row must scroll.
    for (int32_t i = 0; i < 12; ++i)
        tabs->AddTab(ZCaption(ZString("Page ") + ZString::FromInteger(i + 1), ZTextFlags::SingleLine));
    tabs->SetBounds(0, 0, 240, 24);
    OpenStyled(window);
    ZRepeaterButton& left = tabs->GetLeftButton();
    ZRepeaterButton& right = tabs->GetRightButton();
    EXPECT_EQ(left.GetName(), ZString("Left"));
    EXPECT_EQ(right.GetName(), ZString("Right"));
    EXPECT_FALSE(left.IsTabStop());
    EXPECT_TRUE(left.UsesParentHelp());
    EXPECT_EQ(left.GetX(), 0);
    EXPECT_EQ(right.GetX() + right.GetWidth(), 240);
    // No extent was set by hand; a positive one shows that the captions were measured once the
    // window had its style.
    EXPECT_GT(tabs->GetTab(0).extent, 0);
    EXPECT_TRUE(right.IsVisible());
    EXPECT_TRUE(right.IsEnabled());
    EXPECT_FALSE(left.IsEnabled());
    controls_test::SaveScreenshot(Screen(), "tabset_scroll_buttons");

    // Each right click brings the tab after the one at the right corner wholly into view.
    const auto click = [this](ZButton& button)
    {
        // Click only raises the event, which is delivered at the tick. Without the Tick after it
        // the offset would still be the old one.
        button.Click(button.GetOriginInWindow());
        Tick();
    };
    // The tabs lie between the buttons.
    const ZRect area = tabs->GetTabArea();
    EXPECT_EQ(area.left, left.GetX() + left.GetWidth());
    // The tab area's right edge is inclusive, so it is one less than the x where the right button
    // starts.
    EXPECT_EQ(area.right, right.GetX() - 1);
    EXPECT_EQ(tabs->GetTabRect(0).left, area.left);
    int32_t previous = 0;
    // The limit of 20 ends the loop even if the button never becomes disabled. Twelve tabs need
    // fewer steps, as a click brings in at least one more tab.
    for (int32_t step = 0; step < 20 && right.IsEnabled(); ++step)
    {
        const ZRect r = area;
        // The tab at the corner has to be read before the click, because the click moves the row
        // under that point.
        const int32_t atCorner = tabs->GetTabAt(ZPoint{r.right, r.bottom});
        click(right);
        EXPECT_GT(tabs->GetScrollOffset(), previous);
        EXPECT_LE(tabs->GetTabRect(atCorner + 1).right, r.right);
        previous = tabs->GetScrollOffset();
    }
    EXPECT_FALSE(right.IsEnabled());
    // The last tab ends flush with the area, so scrolling to the end leaves no gap.
    EXPECT_EQ(tabs->GetTabRect(11).right, area.right);
    EXPECT_TRUE(left.IsEnabled());
    for (int32_t step = 0; step < 20 && tabs->GetScrollOffset() > 0; ++step)
        click(left);
    EXPECT_EQ(tabs->GetScrollOffset(), 0);
    click(left);
    EXPECT_EQ(tabs->GetScrollOffset(), 0);
    // The selected tab is kept in view.
    tabs->SelectTab(9, true);
    // The selection was made from offset 0. The rectangle is read afterwards because it moves with
    // the offset.
    const ZRect nine = tabs->GetTabRect(9);
    EXPECT_GE(nine.left, area.left);
    EXPECT_LE(nine.right, area.right);
}

TEST_F(TabSetWindowTest, ScrolledTabsEndAtTheScrollButtonsAndNeverPaintUnderThem)
{
    ZControl& window = MakeStyledWindow(240, 40);
    auto* tabs = new ZTabSet(&window, ZString("tabs"), false);
    for (int32_t i = 0; i < 12; ++i)
        tabs->AddTab(ZCaption(ZString("Page ") + ZString::FromInteger(i + 1), ZTextFlags::SingleLine));
    tabs->SetBounds(0, 0, 240, 24);
    OpenStyled(window);
    const ZRect area = tabs->GetTabArea();
    // Both borders must lie inside the control. Otherwise there would be no columns outside the
    // area, and the count of 0 below would prove nothing.
    ASSERT_GT(area.left, 0);
    ASSERT_LT(area.right, 239);
    // Offsets at which tabs straddle the left border, the right one or both.
    for (const int32_t clicks : {0, 1, 2, 3})
    {
        // Running the event directly moves the row at once, so no tick is needed before the
        // rectangles are read.
        ZEvent32::PayloadType click{};
        for (int32_t i = 0; i < clicks; ++i)
            tabs->GetRightButton().GetClickEvent().ExecuteImmediately(&click);
        const int32_t first = tabs->GetTabAt(ZPoint{area.left, area.top});
        const int32_t last = tabs->GetTabAt(ZPoint{area.right, area.top});
        ASSERT_GE(first, 0) << clicks;
        ASSERT_GE(last, 0) << clicks;
        // At least one tab must stick out of the area at this offset. If both ended exactly at the
        // borders, nothing could reach the columns of the buttons.
        EXPECT_TRUE(tabs->GetTabRect(first).left < area.left || tabs->GetTabRect(last).right > area.right) << clicks;
        // The tab set alone over a marked background: the columns of the buttons keep the mark.
        const uint32_t mark = 0xFF12F456u;
        ZBitmap target(240, 24);
        // The whole bitmap starts in one marker colour, so a pixel that differs later was painted
        // by the tab set.
        target.Fill(ZColor(mark));
        ZDrawerToZBitmap drawer(target);
        // Paint is called on the tab set itself, so the buttons, which are separate controls, do
        // not cover up what it draws in their columns.
        tabs->Paint(drawer, ZRect{0, 0, 239, 23});
        int32_t outside = 0, inside = 0;
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 0; x < 240; ++x)
            {
                const bool changed = target.PixelAt(x, y) != mark;
                if (x < area.left || x > area.right)
                    outside += changed ? 1 : 0;
                else
                    inside += changed ? 1 : 0;
            }
        EXPECT_EQ(outside, 0) << clicks;
        // A quarter of the area must have changed. This keeps the test from passing when the tab
        // set paints nothing at all.
        EXPECT_GT(inside, 24 * (area.right - area.left) / 4) << clicks;
        tabs->Invalidate();
        Tick();
        if (clicks == 1)
            controls_test::SaveScreenshot(Screen(), "tabset_scrolled_between_buttons");
        // Back to the start, since the next pass counts its clicks from offset 0.
        tabs->ScrollToTab(0);
    }
}

// A described tab set of three pages in a styled window, and a counter of its change events.
class TabSetInputTest : public controltest::StyledControlFixture
{
protected:
    // Builds the window, fills the tabs and opens it, in that order, so the captions are measured
    // with the style. The counter is connected last; changes made while building are not counted.
    // A test has to call this before Centre, which reads tabs_.
    ZTabSet& Build(bool fitAll, int32_t widthPx = 300)
    {
        ZControl& window = MakeStyledWindow(widthPx, 40);
        tabs_ = new ZTabSet(&window, ZString("tabs"), fitAll);
        for (const char* text : {"Reverb", "Early", "Late"})
            tabs_->AddTab(ZCaption(ZString(text), ZTextFlags::SingleLine));
        tabs_->SetBounds(0, 0, widthPx, 28);
        OpenStyled(window);
        tabs_->GetChangeEvent().Connect(&counter_, &controltest::EventCounter::OnChange);
        return *tabs_;
    }
    ZPoint Centre(int32_t tab) const
    {
        // The rectangle is asked anew on each call, so the point follows scrolling and selection.
        // The tab set stands at (0, 0), which lets its own coordinates serve as window coordinates
        // for Click.
        const ZRect r = tabs_->GetTabRect(tab);
        return ZPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Null until Build has run. The tab set is created as a child of the window, and the fixture
    // only keeps the pointer.
    ZTabSet* tabs_ = nullptr;
    controltest::EventCounter counter_;
};

TEST_F(TabSetInputTest, AClickSelectsATabAndAnnouncesOnlyAChange)
{
    ZTabSet& tabs = Build(true);
    // A copy, not a reference, so that painting after the click cannot change the picture compared
    // against.
    const ZBitmap before = Screen();
    Click(Centre(2).x, Centre(2).y);
    // The selection's event is delivered at the tick, so the counter is read only after it.
    Tick();
    EXPECT_EQ(tabs.GetSelected(), 2);
    EXPECT_EQ(counter_.changes, 1);
    // The pointer still rests on the tab it clicked, which makes that tab the hot one too.
    EXPECT_EQ(tabs.GetHotTab(), 2);
    // The selected tab again: nothing is announced.
    Click(Centre(2).x, Centre(2).y);
    Tick();
    EXPECT_EQ(counter_.changes, 1);
    // The hand over the other tabs only.
    EXPECT_EQ(tabs.GetCursorAt(Centre(0)), ZCursorKind::Hand);
    EXPECT_NE(tabs.GetCursorAt(Centre(2)), ZCursorKind::Hand);
    // The selected tab's look moved with it.
    const ZBitmap& after = Screen();
    const auto differs = [&](int32_t tab)
    {
        const ZPoint c = Centre(tab);
        // Scans the left half of the tab along one row near its top. It starts one pixel inside
        // because fitted neighbours share an edge, and a change there could belong to the other
        // tab.
        for (int32_t x = tabs.GetTabRect(tab).left + 1; x < c.x; ++x)
            if (before.PixelAt(x, 2) != after.PixelAt(x, 2))
                return true;
        return false;
    };
    // Tab 0 lost the selection and tab 2 gained it, so both must look different.
    EXPECT_TRUE(differs(0));
    EXPECT_TRUE(differs(2));
    controls_test::SaveScreenshot(after, "tabset_third_selected");
}

TEST_F(TabSetInputTest, TheArrowKeysStepToTheNeighboursAndStopAtTheEnds)
{
    ZTabSet& tabs = Build(true);
    tabs.SetFocus();
    // Hands the key straight to the tab set, so the return value shows whether it was consumed. A
    // key sent through the window would hide that.
    const auto key = [&](ZInputKind kind, int32_t virtualKey)
    {
        ZInputEvent event;
        event.kind = kind;
        event.virtualKey = virtualKey;
        return tabs.OnInputEvent(event);
    };
    EXPECT_TRUE(key(ZInputKind::KeyDown, kVirtualKeyLeft)) << "consumed on the first tab";
    EXPECT_EQ(tabs.GetSelected(), 0);
    EXPECT_TRUE(key(ZInputKind::KeyDown, kVirtualKeyRight));
    EXPECT_TRUE(key(ZInputKind::KeyUp, kVirtualKeyRight));
    EXPECT_TRUE(key(ZInputKind::KeyDown, kVirtualKeyRight));
    EXPECT_TRUE(key(ZInputKind::KeyDown, kVirtualKeyRight)) << "consumed on the last tab";
    EXPECT_EQ(tabs.GetSelected(), 2);
    Tick();
    // Five key events, but only the steps from 0 to 1 and from 1 to 2 changed something; the
    // presses at the ends announce nothing.
    EXPECT_EQ(counter_.changes, 2);
    // The vertical arrows are not the tab set's and are left to others.
    EXPECT_FALSE(key(ZInputKind::KeyDown, kVirtualKeyUp));
    // Without tabs the arrows are consumed too.
    ZTabSet empty(nullptr, ZString("empty"), true);
    ZInputEvent right;
    right.kind = ZInputKind::KeyDown;
    right.virtualKey = kVirtualKeyRight;
    EXPECT_TRUE(empty.OnInputEvent(right));
}

TEST_F(TabSetInputTest, ScrolledTabsOfferAMenuOfTabsWhoseChoiceIsAnnouncedEvenForTheSelectedTab)
{
    // The scrolling arrangement is needed here: fitted tabs offer no menu.
    ZTabSet& tabs = Build(false, 120);
    ZInputEvent release;
    release.kind = ZInputKind::MouseUp;
    release.button = ZMouseButton::Right;
    // The release alone opens the menu; no press came before it.
    EXPECT_TRUE(tabs.OnInputEvent(release));
    ZPopupMenu* menu = tabs.GetContextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetName(), ZString("ZTabSetContextMenu"));
    ASSERT_EQ(menu->GetItems().ItemCount(), 3);
    // An item carries the index of its tab as its value, which is how a choice finds the tab.
    EXPECT_EQ(menu->GetItems().ItemAt(1)->GetValue(), 1u);
    EXPECT_EQ(menu->GetItems().ItemAt(1)->GetCaption().Data().text, ZString("Early"));
    EXPECT_TRUE(menu->IsVisible());
    menu->Choose(2);
    Tick();
    EXPECT_EQ(tabs.GetSelected(), 2);
    EXPECT_EQ(counter_.changes, 1);
    EXPECT_LE(tabs.GetTabRect(2).right, tabs.GetClientRect().right) << "brought into view";
    // A new menu replaces the old one; the selected tab chosen again is announced again.
    EXPECT_TRUE(tabs.OnInputEvent(release));
    // The menu is asked for again, because the pointer from before belongs to the one that has
    // been replaced.
    tabs.GetContextMenu()->Choose(2);
    Tick();
    // A choice from the menu counts even when the selection stays at 2, whereas a click on the
    // selected tab announces nothing.
    EXPECT_EQ(counter_.changes, 2);
}

TEST_F(TabSetInputTest, FittedTabsLeaveTheRightClickToTheControlBase)
{
    ZTabSet& tabs = Build(true);
    ZInputEvent press;
    press.kind = ZInputKind::MouseDown;
    press.button = ZMouseButton::Right;
    // The press is consumed although the release is not, so the two have to be checked apart.
    EXPECT_TRUE(tabs.OnInputEvent(press));
    // Copied from the press, so the button stays the right one and only the kind differs.
    ZInputEvent release = press;
    release.kind = ZInputKind::MouseUp;
    EXPECT_FALSE(tabs.OnInputEvent(release));
    EXPECT_EQ(tabs.GetContextMenu(), nullptr);
}

TEST_F(TabSetInputTest, TheStoredSelectionIsClampedToTheTabs)
{
    ZTabSet& tabs = Build(true);
    tabs.SelectTab(1, false);
    ZXMLNode state(ZString("state"));
    EXPECT_TRUE(tabs.StoreWindowState(state));
    EXPECT_EQ(state.FindAttribute(ZXMLKey("selected"))->ToInt32(), 1);
    const struct
    {
        int32_t stored;
        int32_t selected;
    } cases[] = {{7, 2}, {-3, 0}, {1, 1}};
    // With three tabs the last index is 2: a stored 7 becomes 2, -3 becomes 0, and 1 is taken as
    // it is. The valid value comes last and leaves 1 selected for the check without the attribute.
    for (const auto& c : cases)
    {
        state.SetAttribute(ZXMLKey("selected"), ZVariant(c.stored));
        tabs.LoadWindowState(state);
        EXPECT_EQ(tabs.GetSelected(), c.selected) << c.stored;
    }
    // Without the attribute the selection stays.
    ZXMLNode bare(ZString("state"));
    tabs.LoadWindowState(bare);
    EXPECT_EQ(tabs.GetSelected(), 1);
    // An announcement would arrive only at the tick, so without this line the count of 0 would say
    // nothing. It also covers the SelectTab call with false at the beginning.
    Tick();
    EXPECT_EQ(counter_.changes, 0) << "loading announces nothing";
}

TEST(TabSetHelpTest, TheHelpPageNamesTheTabSetAndItsFourUsageLines)
{
    ZTabSet tabs(nullptr, ZString("tabs"), true);
    tabs.SetHelp(ZString("Pages of the reverb."));
    ZXMLNode help(ZString("help"));
    tabs.StoreHelp(help);
    EXPECT_EQ(help.GetAttributeText(ZXMLKey("info"), ZString()), ZString("Pages of the reverb."));
    EXPECT_EQ(help.GetAttributeText(ZXMLKey("controlname"), ZString()), ZString("Tab-set"));
    // Find returns the position of the match, so 0 means that the text begins with these words.
    EXPECT_TRUE(help.GetAttributeText(ZXMLKey("control"), ZString()).Find(ZString("Tab-set is typically")) == 0);
    int32_t lines = 0;
    // Walks the direct children and counts only the usage lines; other nodes in the help page do
    // not disturb the result.
    for (const ZXMLNode* child = help.GetFirstChild(); child != nullptr; child = child->GetNext())
        lines += child->IsNamed(ZString("controlitem")) ? 1 : 0;
    EXPECT_EQ(lines, 4);
}
}  // namespace
