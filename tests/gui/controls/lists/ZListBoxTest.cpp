// The list box: the array source, refresh and scrolling geometry, columns, selection with Shift and Ctrl, check
// boxes, keys, moving rows, the "listbox" description, the stored state by row keys, the help page, painting in
// the built-in style, and a list of 10 000 rows.
#include "library/gui/controls/lists/ZListBox.h"
#include "library/gui/controls/lists/ZListElements.h"
#include "library/gui/controls/scroll/ZScrollBar.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/runtime/ZControlElementRegistry.h"
#include "library/gui/window/ZInputEvent.h"
#include "tests/gui/controls/ZControlsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using controls_test::Text;

// A row without a key (as menu items are).
class KeylessItem : public ZCaptionListItem
{
public:
    using ZCaptionListItem::ZCaptionListItem;
    // Such a row cannot be named in a stored state, so it is left out there and FindItemByKey does
    // not find it.
    bool HasKey() const override { return false; }
    ZString GetKey() const override { return ZString(); }
};

std::vector<std::string> Texts(const ZListBox& list)
{
    std::vector<std::string> texts;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        texts.push_back(list.GetItem(i)->GetCaption().GetText().ToUTF8String());
    return texts;
}

// Reads the selection flag of each row. The current row is a separate index and need not be among
// them.
std::vector<int32_t> Selected(const ZListBox& list)
{
    std::vector<int32_t> rows;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (list.GetItem(i)->IsSelected())
            rows.push_back(i);
    return rows;
}

// MakeList opens a window with one list and the helpers send input to that list. Events that are
// posted reach their counters only after a Tick, so tests call Tick or Changes before they look at
// a count. A later MakeList in the same test makes the helpers work on the newer list.
class ListBoxTest : public controls_test::StyledFixture
{
protected:
    // A list of the rows in a window of 200 x height, opened and refreshed.
    ZItemListBox& MakeList(const std::vector<std::string>& rows, int32_t height = 120, uint8_t setFlags = 0)
    {
        ZControl& window = StyledWindow(200, height);
        window.AddLayout<ZOverlayLayout>(true);
        list_ = new ZItemListBox(&window, Text("list"));
        window.GetLayouts().back()->Add(*list_);
        for (const std::string& row : rows)
            list_->AddItem(ZString::FromCString(row.c_str()));
        // The flags are added to the ones the list already has, so its defaults stay in force.
        list_->SetFlags(uint8_t(list_->GetFlags() | setFlags));
        id_ = OpenStyled(window);
        list_->Refresh();
        // Connected after the first refresh, so changes made while the list is set up are not
        // counted.
        changes_ = std::make_unique<controls_test::EventCounter<ZEvent24>>(list_->GetChangeEvent());
        return *list_;
    }
    static std::vector<std::string> Rows(int32_t n)
    {
        std::vector<std::string> rows;
        for (int32_t i = 0; i < n; ++i)
            rows.push_back("Row " + std::to_string(i));
        return rows;
    }
    // The middle of a row's rectangle (control coordinates), with x inside the caption.
    ZPoint RowPoint(int32_t row) const
    {
        const ZRect r = list_->GetItemRect(row);
        return ZPoint{r.left + 40, (r.top + r.bottom) / 2};
    }
    // The event goes straight to the list and not through the window, so the point is in the
    // list's own coordinates. The result tells whether the list took the event.
    bool Mouse(ZInputKind kind, ZPoint at, ZMouseButton button = ZMouseButton::Left, uint32_t modifiers = 0)
    {
        ZInputEvent event;
        event.kind = kind;
        event.x = at.x;
        event.y = at.y;
        event.button = button;
        event.modifiers = modifiers;
        return list_->OnInputEvent(event);
    }
    // Press and release fall on the same spot. The row rectangle comes from the geometry of the
    // last refresh, so the list must have been refreshed before.
    void ClickRow(int32_t row, uint32_t modifiers = 0)
    {
        Mouse(ZInputKind::MouseDown, RowPoint(row), ZMouseButton::Left, modifiers);
        Mouse(ZInputKind::MouseUp, RowPoint(row), ZMouseButton::Left, modifiers);
    }
    bool KeyDown(int32_t key, uint32_t modifiers = 0)
    {
        ZInputEvent event;
        event.kind = ZInputKind::KeyDown;
        event.virtualKey = key;
        event.modifiers = modifiers;
        return list_->OnInputEvent(event);
    }
    // Delivers the posted events, then returns the count and sets it back to zero, so each call
    // covers only the time since the previous one.
    int32_t Changes()
    {
        Tick();
        return std::exchange(changes_->count, 0);
    }
    void TearDown() override
    {
        // The counter is connected to an event of the list, so it has to go before the base class
        // takes the windows down.
        changes_.reset();
        StyledFixture::TearDown();
    }

    ZItemListBox* list_ = nullptr;
    uint64_t id_ = 0;
    std::unique_ptr<controls_test::EventCounter<ZEvent24>> changes_;
};

TEST(ZArrayItemSource, MovesClampAndSortsStably)
{
    ZArrayItemSource source(true);
    for (const char* text : {"a", "b", "c", "d", "e"})
        source.Append(std::make_unique<ZCaptionListItem>(Text(text)));
    const auto order = [&source]
    {
        std::string s;
        for (int32_t i = 0; i < source.GetCount(); ++i)
            s += source.GetItem(i)->GetCaption().GetText().ToUTF8String();
        return s;
    };
    // The index given is the place the row has after the move: "b" is taken out, leaving "acde",
    // and put in at 3, which gives "acdbe".
    source.MoveItem(1, 3);
    EXPECT_EQ(order(), "acdbe");
    source.MoveItem(4, 0);
    EXPECT_EQ(order(), "eacdb");
    source.MoveItem(2, 9);  // clamped to the end
    EXPECT_EQ(order(), "eadbc");
    source.MoveItem(3, 3);
    EXPECT_EQ(order(), "eadbc");
    EXPECT_EQ(source.IndexOf(source.GetItem(2)), 2);
    // An item that was never added has no index, even though it is a valid item.
    ZCaptionListItem stranger;
    EXPECT_EQ(source.IndexOf(&stranger), -1);
    // Equal captions (case ignored) keep their order.
    auto& upper = source.Append(std::make_unique<ZCaptionListItem>(Text("A")));
    source.Sort();
    EXPECT_EQ(order(), "aAbcde");
    EXPECT_EQ(source.GetItem(1), &upper);
    ZArrayItemSource empty(true);
    // With no rows there is no valid place to clamp to, and the call still reports success.
    EXPECT_TRUE(empty.MoveItem(0, 3));
}

TEST_F(ListBoxTest, AnEmptyListHasAnEmptyRangeAndNoScrolling)
{
    ZItemListBox& list = MakeList({});
    const ZScrollBar& bar = list.GetScrollBar();
    EXPECT_EQ(list.GetCurrent(), 0);
    EXPECT_EQ(bar.GetMinimum(), 0);
    // The maximum is the height of all rows minus one, so no rows give 0 - 1 = -1. The page size
    // is kept at 1 and does not drop to zero.
    EXPECT_EQ(bar.GetMaximum(), -1);
    EXPECT_EQ(bar.GetPageSize(), 1);
    EXPECT_EQ(bar.GetPosition(), 0);
    EXPECT_FALSE(bar.IsEnabled() && bar.IsVisible());
    // Every index operation ignores what is not a row.
    EXPECT_EQ(list.HitTest(ZPoint{10, 10}), -1);
    EXPECT_TRUE(list.GetItemRect(0).IsEmpty());
    // An index without a row gives the plain enabled state and reads no item.
    EXPECT_EQ(list.GetItemState(3), ZListItemState::kEnabled);
    list.SelectIndex(2, true);
    EXPECT_EQ(list.GetCurrent(), 0);
    // Without a source the list is empty and its bar disabled.
    list.SetSource(nullptr, false);
    list.Refresh();
    EXPECT_FALSE(bar.IsEnabled());
}

TEST_F(ListBoxTest, TheCurrentRowStaysInsideTheRowsAndSkipsDisabledRows)
{
    ZItemListBox& list = MakeList(Rows(6));
    list.SelectIndex(5, false);
    EXPECT_EQ(list.GetCurrent(), 5);
    // Rows removed: the next refresh holds the index to the last row.
    list.GetItems().Clear();
    for (const char* text : {"x", "y", "z"})
        list.AddItem(Text(text));
    list.Refresh();
    EXPECT_EQ(list.GetCurrent(), 2);
    // With disabled rows that cannot become current: to the next enabled row, else the last row.
    list.SetFlag(ZListBox::kSkipDisabled, true);
    list.GetItem(0)->SetEnabled(false);
    list.SelectIndex(0, false);
    list.Refresh();
    EXPECT_EQ(list.GetCurrent(), 1);
    // Now no row is enabled and the search for a next one finds nothing, so the last row, 2, is
    // taken.
    list.GetItem(1)->SetEnabled(false);
    list.GetItem(2)->SetEnabled(false);
    list.SelectIndex(1, false);
    list.Refresh();
    EXPECT_EQ(list.GetCurrent(), 2);
}

TEST_F(ListBoxTest, ACurrentIndexSharedWithItsOwnerIsReadAndWrittenThere)
{
    ZItemListBox& list = MakeList(Rows(5));
    // The list keeps the address of this integer, so it has to outlive the binding. The return to
    // Own below ends the binding before the variable goes.
    int32_t outside = 3;
    list.SetSelection(ZListBox::IndexRequest::Shared(&outside), true);
    EXPECT_TRUE(list.IsCurrentShared());
    EXPECT_EQ(list.GetCurrent(), 3);
    EXPECT_EQ(Changes(), 1);
    ClickRow(1);
    EXPECT_EQ(outside, 1);
    // Out of range: nothing.
    outside = 9;
    int32_t other = 7;
    // The list has rows 0 to 4, so a request with 7 is dropped whole and the old binding stays.
    // GetCurrent then returns the 9 written to outside, as no refresh has corrected it.
    list.SetSelection(ZListBox::IndexRequest::Shared(&other), true);
    EXPECT_EQ(list.GetCurrent(), 9);
    outside = 1;
    // The list's own integer starts at 0; the 1 in the shared one is not carried over.
    list.SetSelection(ZListBox::IndexRequest::Own(), false);
    EXPECT_FALSE(list.IsCurrentShared());
    EXPECT_EQ(list.GetCurrent(), 0);
    // A copied list bound to its own integer binds to the copy's own.
    auto* copy = new ZListBox(list.GetParent(), Text("copy"));
    list.SelectIndex(2, false);
    // The copy takes the value 2 and the flags. Its index is its own, so later moves in one list
    // do not show in the other.
    copy->ZListBoxCopy(list);
    EXPECT_FALSE(copy->IsCurrentShared());
    EXPECT_EQ(copy->GetCurrent(), 2);
    EXPECT_EQ(copy->GetFlags(), list.GetFlags());
}

TEST_F(ListBoxTest, ScrollRequestsBeforeTheRowHeightIsKnownWaitForTheRefresh)
{
    ZControl& window = StyledWindow(200, 100);
    window.AddLayout<ZOverlayLayout>(true);
    auto* list = new ZItemListBox(&window, Text("list"));
    window.GetLayouts().back()->Add(*list);
    for (const std::string& row : Rows(40))
        list->AddItem(ZString::FromCString(row.c_str()));
    // The row height is known only after a refresh in a styled window, so row 30 has no pixel
    // position yet. The list remembers the request and the bar stays at 0 until then.
    ASSERT_EQ(list->GetRowHeight(), 0);
    list->SelectIndex(30, false);
    EXPECT_EQ(list->GetScrollBar().GetPosition(), 0);
    OpenStyled(window);
    list->Refresh();
    const ZRect row = list->GetItemRect(30);
    const ZRect content = list->GetContentRect();
    EXPECT_GE(row.top, content.top);
    EXPECT_LE(row.bottom, content.bottom);
    EXPECT_GT(list->GetScrollBar().GetPosition(), 0);
}

TEST_F(ListBoxTest, ColumnsLayRowsLeftToRightAndTheScrollRangeCountsLines)
{
    ZItemListBox& list = MakeList(Rows(4));
    list.SetColumnCount(3);
    list.Refresh();
    const int32_t rh = list.GetRowHeight();
    ASSERT_GT(rh, 0);
    // Four rows in three columns fill two lines, the second with one row. With a row height of 18
    // the range ends at 2 * 18 - 1 = 35.
    EXPECT_EQ(list.GetScrollBar().GetMaximum(), 2 * rh - 1);
    const ZRect content = list.GetContentRect();
    // Rectangles include their right and bottom edges, so a width is right - left + 1.
    EXPECT_EQ(list.GetColumnWidth(), (content.right - content.left + 1) / 3);
    const ZRect fourth = list.GetItemRect(3);
    EXPECT_EQ(fourth.left, content.left);
    EXPECT_EQ(fourth.top, content.top + rh);
    EXPECT_EQ(list.GetItemRect(2).left, content.left + 2 * list.GetColumnWidth());
    EXPECT_EQ(list.HitTest(ZPoint{fourth.left + 5, fourth.top + 1}), 3);
    // Beside the last row of a partly filled line there is no row.
    EXPECT_EQ(list.HitTest(ZPoint{fourth.right + 5, fourth.top + 1}), -1);
    // Right on the last row keeps it current; Left and Right move along a line.
    list.SelectIndex(3, false);
    EXPECT_TRUE(KeyDown(kVirtualKeyRight));
    EXPECT_EQ(list.GetCurrent(), 3);
    // Up moves by a whole line, which is three rows here: from 3 to 0.
    EXPECT_TRUE(KeyDown(kVirtualKeyUp));
    EXPECT_EQ(list.GetCurrent(), 0);
    EXPECT_TRUE(KeyDown(kVirtualKeyRight));
    EXPECT_EQ(list.GetCurrent(), 1);
    // Columns from the widest caption: content width / (widest + 20), at most the rows.
    list.SetFlag(ZListBox::kComputeColumns, true);
    list.Refresh();
    EXPECT_GE(list.GetColumnCount(), 1);
    EXPECT_LE(list.GetColumnCount(), 4);
    // Only text is measured, so a bitmap of one pixel is enough. Style and control state are set
    // as the list has them, since both can change the font and so the widths.
    ZBitmap scratch(1, 1);
    ZDrawerToZBitmap measuring(scratch);
    measuring.SetStyle(style_.get(), &list);
    measuring.SetControlState(list.GetStateBits());
    int32_t widest = 0;
    for (int32_t i = 0; i < 4; ++i)
    {
        int32_t w = 0, h = 0;
        list.GetItem(i)->GetCaption().MeasureText(measuring, w, h);
        widest = std::max(widest, w);
    }
    const ZRect inner = list.GetContentRect();
    // For a content width of 180 and a widest caption of 40 this is 180 / 60 = 3 columns. The
    // clamp keeps at least one column and no more than the four rows.
    EXPECT_EQ(list.GetColumnCount(), std::clamp((inner.right - inner.left + 1) / (widest + 20), 1, 4));
}

TEST_F(ListBoxTest, ClicksChooseRowsAndBelowTheLastRowOnlyPress)
{
    ZItemListBox& list = MakeList(Rows(3), 160);
    ClickRow(2);
    EXPECT_EQ(list.GetCurrent(), 2);
    EXPECT_EQ(Changes(), 1);
    const ZRect last = list.GetItemRect(2);
    // The window is 160 high to leave free space under the three rows. A press there is taken by
    // the list, but it chooses nothing and posts no change.
    EXPECT_TRUE(Mouse(ZInputKind::MouseDown, ZPoint{last.left + 10, last.bottom + 5}));
    EXPECT_TRUE(list.IsPressed());
    EXPECT_EQ(list.GetCurrent(), 2);
    Mouse(ZInputKind::MouseUp, ZPoint{last.left + 10, last.bottom + 5});
    EXPECT_FALSE(list.IsPressed());
    EXPECT_EQ(Changes(), 0);
    // One column: Left and Right are taken without effect; Page Down moves a page of rows; Escape of a
    // single-selection list goes on to the control base.
    EXPECT_TRUE(KeyDown(kVirtualKeyLeft));
    EXPECT_EQ(list.GetCurrent(), 2);
    EXPECT_TRUE(KeyDown(kVirtualKeyHome));
    EXPECT_EQ(list.GetCurrent(), 0);
    EXPECT_FALSE(KeyDown(kVirtualKeyEscape));
}

TEST_F(ListBoxTest, PageKeysMoveByTheRowsOfAPage)
{
    ZItemListBox& list = MakeList(Rows(50), 120);
    // Counts whole rows only: a page of 110 pixels with rows of 20 gives 5.
    const int32_t perPage = list.GetScrollBar().GetPageSize() / list.GetRowHeight();
    ASSERT_GT(perPage, 1);
    KeyDown(kVirtualKeyPageDown);
    EXPECT_EQ(list.GetCurrent(), perPage);
    KeyDown(kVirtualKeyPageDown);
    EXPECT_EQ(list.GetCurrent(), 2 * perPage);
    KeyDown(kVirtualKeyPageUp);
    EXPECT_EQ(list.GetCurrent(), perPage);
    KeyDown(kVirtualKeyEnd);
    EXPECT_EQ(list.GetCurrent(), 49);
    // The current row is in view after every move.
    const ZRect row = list.GetItemRect(49);
    EXPECT_LE(row.bottom, list.GetContentRect().bottom);
    // Four keys were pressed before this single Tick, so each move posts its own event and they
    // are not merged.
    EXPECT_EQ(Changes(), 4);
}

TEST_F(ListBoxTest, CheckBoxesToggleOnceAndNotOnDisabledRows)
{
    ZItemListBox& list = MakeList(Rows(3), 120);
    list.SetItemChecks(true);
    // The check boxes get their rectangles from the refresh, so it has to come before
    // GetCheckBoxRect.
    list.Refresh();
    list.GetItem(1)->SetEnabled(false);
    controls_test::EventCounter<ZEvent32> checks(list.GetCheckChangedEvent());
    const ZRect box0 = list.GetCheckBoxRect(0);
    ASSERT_FALSE(box0.IsEmpty());
    const ZPoint at{(box0.left + box0.right) / 2, (box0.top + box0.bottom) / 2};
    Mouse(ZInputKind::MouseDown, at);
    Mouse(ZInputKind::MouseUp, at);
    EXPECT_EQ(list.GetItem(0)->GetCheck(), 1);
    // The second click of a double click does not toggle it again.
    Mouse(ZInputKind::DoubleClick, at);
    Mouse(ZInputKind::MouseUp, at);
    EXPECT_EQ(list.GetItem(0)->GetCheck(), 1);
    Tick();
    EXPECT_EQ(checks.count, 1);
    // The second payload word carries the address of the row's item, which tells a listener which
    // row changed.
    EXPECT_EQ(checks.last.words[1], uint64_t(uintptr_t(list.GetItem(0))));
    EXPECT_EQ(list.GetCursorAt(at), ZCursorKind::Hand);
    const ZRect box1 = list.GetCheckBoxRect(1);
    const ZPoint off{(box1.left + box1.right) / 2, (box1.top + box1.bottom) / 2};
    // The press on the disabled row's box changes nothing, and the cursor over it says so
    // beforehand.
    Mouse(ZInputKind::MouseDown, off);
    EXPECT_EQ(list.GetItem(1)->GetCheck(), 0);
    EXPECT_EQ(list.GetCursorAt(off), ZCursorKind::Forbidden);
    // A third-state row toggles to unchecked; Enter on a row with a check box toggles it.
    list.GetItem(2)->SetCheck(2);
    list.SelectIndex(2, false);
    // The first Enter takes the third state 2 to 0, the second takes 0 to 1. Toggling never leads
    // back to 2.
    KeyDown(kVirtualKeyReturn);
    EXPECT_EQ(list.GetItem(2)->GetCheck(), 0);
    KeyDown(kVirtualKeyReturn);
    EXPECT_EQ(list.GetItem(2)->GetCheck(), 1);
}

TEST_F(ListBoxTest, ShiftAndCtrlFormTheSelectionOfAMultiSelectionList)
{
    ZItemListBox& list = MakeList(Rows(8), 200, ZListBox::kMultiSelect);
    // Keeps one row selected from the first refresh.
    EXPECT_EQ(Selected(list), (std::vector<int32_t>{0}));
    ClickRow(2);
    EXPECT_EQ(Selected(list), (std::vector<int32_t>{2}));
    // Shift selects everything between the anchor and the clicked row. The current row moves to 5
    // while the anchor stays at 2.
    ClickRow(5, kModifierShift);
    EXPECT_EQ(Selected(list), (std::vector<int32_t>{2, 3, 4, 5}));
    EXPECT_EQ(list.GetCurrent(), 5);
    EXPECT_EQ(list.GetAnchor(), 2);
    // The anchor stays: a second Shift-click re-forms the range from it.
    ClickRow(0, kModifierShift);
    EXPECT_EQ(Selected(list), (std::vector<int32_t>{0, 1, 2}));
    // Ctrl changes only the clicked row and leaves the others as they are.
    ClickRow(6, kModifierCtrl);
    EXPECT_EQ(Selected(list), (std::vector<int32_t>{0, 1, 2, 6}));
    // Row 1 was selected, so Ctrl takes it out. The anchor moves there all the same, ready for the
    // next Shift-click.
    ClickRow(1, kModifierCtrl);
    EXPECT_EQ(Selected(list), (std::vector<int32_t>{0, 2, 6}));
    EXPECT_EQ(list.GetAnchor(), 1);
    EXPECT_GE(Changes(), 5);
    // Ctrl+A selects all, Escape clears, Enter inverts the current row.
    KeyDown(0x41, kModifierCtrl);
    EXPECT_TRUE(list.AreAllSelected());
    // A plain click on the current row when all are selected clears them all.
    ClickRow(list.GetCurrent());
    EXPECT_TRUE(Selected(list).empty());
    // The current row was unselected by the click before, so inverting it makes it the only
    // selected row.
    KeyDown(kVirtualKeyReturn);
    EXPECT_EQ(Selected(list), (std::vector<int32_t>{list.GetCurrent()}));
    KeyDown(kVirtualKeyEscape);
    EXPECT_TRUE(Selected(list).empty());
    // The next refresh selects the current row again.
    list.Refresh();
    EXPECT_EQ(Selected(list), (std::vector<int32_t>{list.GetCurrent()}));
}

TEST_F(ListBoxTest, DraggingMovesTheSelectedRowsPackedAgainstTheEnds)
{
    struct Case
    {
        std::vector<int32_t> selected;
        int32_t from;
        int32_t to;
        std::string order;
    };
    // Rows 0, 2, 3 down by 4 land on 2, 3, 4; rows 1 and 4 up by 3 land on 0 and 1.
    const Case cases[] = {{{0, 2, 3}, 0, 4, "BEACD"}, {{1, 4}, 4, 1, "BEACD"}};
    for (const Case& c : cases)
    {
        ZItemListBox& list = MakeList({"A", "B", "C", "D", "E"}, 200, ZListBox::kMultiSelect | ZListBox::kMovableRows);
        for (int32_t i = 0; i < 5; ++i)
            list.GetItem(i)->SetSelected(false);
        for (int32_t row : c.selected)
            list.GetItem(row)->SetSelected(true);
        // Plain hands over a value and binds nothing, so the case's own integer is not written to
        // by the drag.
        list.SetSelection(ZListBox::IndexRequest::Plain(c.from), false);
        std::vector<std::pair<int32_t, int32_t>> steps;
        // Records each step as it is announced. The second payload word holds the old row in its
        // lower 32 bits and the new row in the upper 32.
        struct Listener : ZWatchList
        {
            std::vector<std::pair<int32_t, int32_t>>* steps;
            void OnMoving(ZEvent32::PayloadType* p)
            {
                steps->emplace_back(int32_t(uint32_t(p->words[1])), int32_t(p->words[1] >> 32));
            }
            // The listener goes at the end of each round while the list still exists, so it has to
            // report its end before its members are gone.
            ~Listener() override { NotifyDestroyed(); }
        } listener;
        listener.steps = &steps;
        list.GetItemMovingEvent().Connect(&listener, &Listener::OnMoving);
        controls_test::EventCounter<ZEvent32> moved(list.GetItemsMovedEvent());
        // A plain press on the current, selected row keeps the selection for the drag.
        Mouse(ZInputKind::MouseDown, RowPoint(c.from));
        EXPECT_EQ(Selected(list), c.selected);
        // No button changes during a move; kModifierLeft says that the left button is held, and
        // that is what makes this a drag.
        Mouse(ZInputKind::MouseMove, RowPoint(c.to), ZMouseButton::None, kModifierLeft);
        std::string order;
        for (const std::string& t : Texts(list))
            order += t;
        EXPECT_EQ(order, c.order);
        // No Tick has run yet, so the moving event is delivered during the move itself. The moved
        // event is posted and arrives after the Tick below.
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0], std::make_pair(c.from, c.to));
        EXPECT_EQ(list.GetCurrent(), c.to);
        Mouse(ZInputKind::MouseUp, RowPoint(c.to));
        Tick();
        EXPECT_EQ(moved.count, 1);
        // -1 means that no drag is under way; the release has to bring it back to that.
        EXPECT_EQ(list.GetMoveSource(), -1);
    }
}

TEST_F(ListBoxTest, ASingleSelectionListMovesItsCurrentRowAndTheActivationEndsAMove)
{
    ZItemListBox& list = MakeList({"A", "B", "C", "D"}, 200, ZListBox::kMovableRows);
    controls_test::EventCounter<ZEvent32> moved(list.GetItemsMovedEvent());
    Mouse(ZInputKind::MouseDown, RowPoint(0));
    Mouse(ZInputKind::MouseMove, RowPoint(2), ZMouseButton::None, kModifierLeft);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"B", "C", "A", "D"}));
    // The drag goes on from where the row is now, so A moves from 2 to 3. This is the second step
    // of the same drag.
    Mouse(ZInputKind::MouseMove, RowPoint(3), ZMouseButton::None, kModifierLeft);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"B", "C", "D", "A"}));
    ZInputEvent lost;
    // No release follows when the window loses its activation, so this event has to end the drag
    // and announce the result.
    lost.kind = ZInputKind::ActivationChange;
    list.OnInputEvent(lost);
    EXPECT_FALSE(list.IsPressed());
    Tick();
    EXPECT_EQ(moved.count, 1);
    // One event covers the whole drag and names its first and last row, 0 and 3, not the single
    // steps 0 to 2 and 2 to 3.
    EXPECT_EQ(moved.last.words[1], ZListBox::PackMove(0, 3));
    // A drag begun by a double click moves nothing.
    Mouse(ZInputKind::DoubleClick, RowPoint(0));
    Mouse(ZInputKind::MouseMove, RowPoint(2), ZMouseButton::None, kModifierLeft);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"B", "C", "D", "A"}));
}

TEST_F(ListBoxTest, SelectOnMoveChoosesTheRowUnderTheMouseAndTheWheelDoesNotScroll)
{
    ZItemListBox& list = MakeList(Rows(40), 120, ZListBox::kSelectOnMove);
    // No button is held here; with this flag, moving over a row is enough to make it current.
    Mouse(ZInputKind::MouseMove, RowPoint(3), ZMouseButton::None);
    EXPECT_EQ(list.GetCurrent(), 3);
    ZInputEvent wheel;
    wheel.kind = ZInputKind::Wheel;
    wheel.wheelDelta = -120;
    // The wheel is taken but ignored, so it does not scroll a parent instead. The same event
    // scrolls down once the flag is off, which shows that the flag alone holds it back.
    EXPECT_TRUE(list.OnInputEvent(wheel));
    EXPECT_EQ(list.GetScrollBar().GetPosition(), 0);
    list.SetFlag(ZListBox::kSelectOnMove, false);
    list.OnInputEvent(wheel);
    EXPECT_GT(list.GetScrollBar().GetPosition(), 0);
}

TEST_F(ListBoxTest, TheDescriptionBuildsRowsWithTheirStates)
{
    // The element names have to be registered before LoadChildElements can build a list from
    // "listbox" further down.
    RegisterListElements();
    ZXMLNode description;
    controls_test::Parse(description, R"(<listbox selected="1" multiselect="1" checkboxes="1" minvisiblerows="3">
  <item text="Low"/><item text="Mid" check="1"/><item text="High" enabled="0"/><item text="Odd" check="2"/>
</listbox>)");
    ZControl& window = StyledWindow(200, 120);
    window.AddLayout<ZOverlayLayout>(true);
    auto* list = new ZItemListBox(&window, Text("list"));
    list->LoadFromXML(description);
    EXPECT_EQ(Texts(*list), (std::vector<std::string>{"Low", "Mid", "High", "Odd"}));
    EXPECT_TRUE(list->IsMultiSelect());
    EXPECT_TRUE(list->HasItemChecks());
    EXPECT_EQ(list->GetMinVisibleRows(), 3);
    // "selected" before the items still counts.
    EXPECT_EQ(list->GetCurrent(), 1);
    EXPECT_EQ(list->GetItem(1)->GetCheck(), 1);
    EXPECT_FALSE(list->GetItem(2)->IsEnabled());
    EXPECT_EQ(list->GetItem(3)->GetCheck(), 2);
    // As with Enter, the third state toggles to unchecked.
    list->ToggleCheck(3, false);
    EXPECT_EQ(list->GetItem(3)->GetCheck(), 0);
    // High's check box does not react.
    list->ToggleCheck(2, false);
    // Row 2 is disabled, so asking for the toggle directly has no more effect than a click.
    EXPECT_EQ(list->GetItem(2)->GetCheck(), 0);
    // "selected" equal to the row count is ignored.
    ZXMLNode beyond;
    // Two items have the indexes 0 and 1, so 2 is the first value out of range and the current row
    // stays 0.
    controls_test::Parse(beyond, R"(<listbox selected="2"><item text="a"/><item text="b"/></listbox>)");
    auto* other = new ZItemListBox(&window, Text("other"));
    other->LoadFromXML(beyond);
    EXPECT_EQ(other->GetCurrent(), 0);
    // The element builds an item list box.
    ZXMLNode layout;
    controls_test::Parse(layout, R"(<panel><listbox itemmovable="1"><item text="x"/></listbox></panel>)");
    ZControl& host = StyledWindow(100, 100);
    // Here the list is made by the registered element and not by the test, so it has to be looked
    // up among the children of the host.
    LoadChildElements(host, layout, nullptr);
    ZItemListBox* built = nullptr;
    for (ZControl* child : host.GetChildren())
        if (auto* candidate = dynamic_cast<ZItemListBox*>(child))
            built = candidate;
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->GetCount(), 1);
    EXPECT_NE(built->GetFlags() & ZListBox::kMovableRows, 0);
}

TEST_F(ListBoxTest, TheStoredStateNamesRowsByKeyAndSurvivesReordering)
{
    ZItemListBox& list = MakeList({"Low", "Mid", "High"}, 120, ZListBox::kMultiSelect);
    list.SetItemChecks(true);
    list.SelectIndex(2, false);
    // "High" stays selected from the line before, so two rows are selected and a third is checked.
    list.SetItemSelected(0, true, false);
    list.SetItemCheck(1, 1, false);
    ZXMLNode state;
    EXPECT_TRUE(list.StoreWindowState(state));
    EXPECT_EQ(state.GetAttributeText(ZXMLKey("selected"), ZString()).ToUTF8String(), "High");
    std::vector<std::string> items;
    for (const ZXMLNode* child = state.GetFirstChild(); child != nullptr; child = child->GetNext())
        items.push_back(controls_test::ToText(*child));
    // Attributes appear only where they differ from the default: no selected="0" and no check="0"
    // is written.
    EXPECT_EQ(items, (std::vector<std::string>{R"(<item id="Low" selected="1"/>)", R"(<item id="Mid" check="1"/>)",
                                               R"(<item id="High" selected="1"/>)"}));
    // Reordered and grown: the keys find their rows.
    list.GetItems().MoveItem(2, 0);
    list.AddItem(Text("New"));
    // Selection and check are cleared first, so what is found below can only come from the stored
    // state.
    list.SetAllSelected(false, false);
    list.SetItemCheck(2, 0, false);
    list.Refresh();
    list.LoadWindowState(state);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"High", "Low", "Mid", "New"}));
    // "High" was at index 2 when stored and is at 0 now; the current row follows the key.
    EXPECT_EQ(list.GetCurrent(), 0);
    EXPECT_EQ(Selected(list), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(list.GetItem(2)->GetCheck(), 1);
    // A key that names no row leaves the current row, while checks and flags are still cleared.
    ZXMLNode unknown;
    controls_test::Parse(unknown, R"(<node selected="Gone"/>)");
    list.LoadWindowState(unknown);
    EXPECT_EQ(list.GetCurrent(), 0);
    EXPECT_TRUE(Selected(list).empty());
    EXPECT_EQ(list.GetItem(2)->GetCheck(), 0);
}

TEST_F(ListBoxTest, RowsWithoutKeysStoreOnlyTheControlsOwnState)
{
    ZItemListBox& list = MakeList({}, 120, ZListBox::kMultiSelect);
    // Appended to the source directly, since AddItem takes a text and makes its own kind of item.
    list.GetItems().Append(std::make_unique<KeylessItem>(Text("Open")));
    list.GetItems().Append(std::make_unique<KeylessItem>(Text("Save")));
    list.Refresh();
    list.SetItemSelected(1, true, false);
    ZXMLNode state;
    // A row is selected, but without a key it could not be found again, so nothing is written for
    // it and the call returns false.
    EXPECT_FALSE(list.StoreWindowState(state));
    EXPECT_EQ(state.GetChildCount(), 0);
    EXPECT_EQ(list.FindItemByKey(Text("Open")), -1);
}

TEST_F(ListBoxTest, TheHelpPageNamesTheListAndItsUsage)
{
    struct Case
    {
        uint8_t flags;
        const char* name;
        int32_t lines;
    };
    // The single-selection list has 5 lines of help. Movable rows add one and multi-selection adds
    // two, so both together give 5 + 1 + 2 = 8.
    const Case cases[] = {{0, "Listbox", 5},
                          {ZListBox::kMovableRows, "Listbox", 6},
                          {ZListBox::kMultiSelect, "Multi-selection listbox", 7},
                          {ZListBox::kMultiSelect | ZListBox::kMovableRows, "Multi-selection listbox", 8}};
    for (const Case& c : cases)
    {
        ZItemListBox& list = MakeList(Rows(2), 120, c.flags);
        ZXMLNode help;
        list.StoreHelp(help);
        EXPECT_EQ(help.GetAttributeText(ZXMLKey("controlname"), ZString()).ToUTF8String(), c.name);
        EXPECT_EQ(help.GetChildCount(), c.lines);
    }
}

TEST_F(ListBoxTest, RowsPaintThroughTheStyleWithTheCurrentRowMarked)
{
    ZItemListBox& list = MakeList({"Hall", "Plate", "Chamber", "Room", "Spring"}, 120);
    list.SetItemChecks(true);
    list.GetItem(1)->SetCheck(1);
    list.GetItem(3)->SetEnabled(false);
    list.Refresh();
    list.SelectIndex(2, false);
    // The changes show only after a repaint, so the window is invalidated and given a Tick before
    // the picture is taken.
    list.GetParent()->Invalidate();
    Tick();
    ZBitmap picture(200, 120);
    list.GetParent()->TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "list_box");
    // The current row differs from its neighbours' background; every row has ink of its caption.
    const auto rowInk = [&picture](const ZRect& r)
    {
        std::vector<uint32_t> colours;
        // Both edges belong to the rectangle. The pixels are stored line by line, 200 to a line as
        // the picture is 200 wide, so the point (3, 2) is at 2 * 200 + 3 = 403.
        for (int32_t y = r.top; y <= r.bottom; ++y)
            for (int32_t x = r.left; x <= r.right; ++x)
                colours.push_back(picture.GetPixels()[size_t(y) * 200 + size_t(x)]);
        std::sort(colours.begin(), colours.end());
        return int32_t(std::unique(colours.begin(), colours.end()) - colours.begin());
    };
    const ZPoint at{list.GetX(), list.GetY()};
    // Row rectangles are relative to the list and the picture shows the whole window, so the
    // list's position is added.
    const auto windowRect = [&at](ZRect r) {
        return ZRect{r.left + at.x, r.top + at.y, r.right + at.x, r.bottom + at.y};
    };
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_GT(rowInk(windowRect(list.GetItemRect(i))), 3) << i;
    const ZRect current = windowRect(list.GetItemRect(2));
    const ZRect other = windowRect(list.GetItemRect(0));
    // The pixel compared lies near the right end of the row, clear of the short captions, so it
    // shows background and not text.
    EXPECT_NE(picture.GetPixels()[size_t(current.top + 1) * 200 + size_t(current.right - 2)],
              picture.GetPixels()[size_t(other.top + 1) * 200 + size_t(other.right - 2)]);
}

TEST_F(ListBoxTest, TenThousandRowsOpenScrollSortAndReorder)
{
    std::vector<std::string> rows;
    // 7919 and 10000 have no common factor, so every number from 0 to 9999 occurs once, in mixed
    // order: 0, 7919, 5838 and so on. The largest product is about 79 million and fits an int32_t.
    for (int32_t i = 0; i < 10000; ++i)
        rows.push_back("Preset " + std::to_string((i * 7919) % 10000));
    ZItemListBox& list = MakeList(rows, 200, ZListBox::kMovableRows);
    const ZScrollBar& bar = list.GetScrollBar();
    EXPECT_EQ(bar.GetMaximum(), 10000 * list.GetRowHeight() - 1);
    const int32_t perPage = bar.GetPageSize() / list.GetRowHeight();
    for (int32_t page = 1; page <= 5; ++page)
    {
        KeyDown(kVirtualKeyPageDown);
        // The Tick after each page lets the list paint, so scrolling and painting are exercised
        // together on many rows.
        EXPECT_EQ(list.GetCurrent(), page * perPage);
        Tick();
    }
    KeyDown(kVirtualKeyEnd);
    // At the end the view's last pixel is the last pixel of all rows, so position plus page size
    // equals the full height, maximum + 1.
    EXPECT_EQ(bar.GetPosition() + bar.GetPageSize(), bar.GetMaximum() + 1);
    list.GetItems().Sort();
    list.Refresh();
    EXPECT_EQ(list.GetItem(0)->GetCaption().GetText().ToUTF8String(), "Preset 0");
    // Comparing neighbours is enough to show that the whole list is in order. ASSERT stops at the
    // first wrong pair and so avoids thousands of messages.
    for (int32_t i = 1; i < list.GetCount(); ++i)
        ASSERT_LE(list.GetItem(i - 1)->Compare(*list.GetItem(i)), 0) << i;
    // The last row dragged to the top of the view.
    ZListItem* last = list.GetItem(9999);
    // End has scrolled the list to its bottom, so the row at the upper edge is the first one in
    // view and not row 0. Dragging there needs no scrolling.
    const int32_t top = list.HitTest(ZPoint{20, list.GetContentRect().top + 1});
    Mouse(ZInputKind::MouseDown, RowPoint(9999));
    Mouse(ZInputKind::MouseMove, RowPoint(top), ZMouseButton::None, kModifierLeft);
    Mouse(ZInputKind::MouseUp, RowPoint(top));
    // The addresses are compared, so the item itself has moved and was not replaced by one with
    // the same caption.
    EXPECT_EQ(list.GetItem(top), last);
    Tick();
}
}  // namespace
