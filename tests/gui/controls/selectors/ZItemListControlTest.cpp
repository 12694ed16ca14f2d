// The item list: cells laid out in rows, selection by mouse and keys with its queued change event, the selection
// following the value and stored as "selected".
#include "library/gui/controls/selectors/ZItemListControl.h"

#include "library/params/values/ZBoundList.h"
#include "tests/gui/controls/ZControlsTestSupport.h"

namespace item_list_test
{
using controls_test::EventCounter;
using controls_test::Text;

// Build hands the first count of these to the value list, so a count above five would run past the
// array.
const char* const kNames[] = {"Hall", "Room", "Plate", "Chamber", "Spring"};

// The fixture holds the values and the control only borrows them, so a test can change or read the
// value without going through the control.
class ItemListTest : public controls_test::StyledFixture
{
protected:
    ZItemListControl& Build(ZControl& window, int32_t count)
    {
        // A second Build in the same test would delete the list that the first control still
        // reads.
        list_ = std::make_unique<ZBoundList>(kNames, count, 0);
        auto* list = new ZItemListControl(&window, Text("list"), list_.get(), false, true);
        list->SetBounds(0, 0, 200, 60);
        return *list;
    }
    std::unique_ptr<ZBoundList> list_;
};

TEST_F(ItemListTest, FiveItemsInTwoColumnsFormThreeRowsAndTheFifthStandsFirstInTheThird)
{
    ZControl& window = StyledWindow(300, 100);
    ZItemListControl& list = Build(window, 5);
    ASSERT_EQ(list.GetItemCount(), 5);
    EXPECT_EQ(list.GetItem(3).caption.GetText().ToUTF8String(), "Chamber");
    EXPECT_EQ(list.GetControlType(), ZControlType::Selector);
    list.SetListFlags(ZItemListControl::kVertical);
    list.SetColumns(2);
    list.LayOutCells();
    const ZRect inner = list.GetInnerRect();
    // The rectangle includes its right and bottom pixels, hence the + 1.
    const int32_t w = inner.right - inner.left + 1, h = inner.bottom - inner.top + 1;
    const ZRect fifth = list.GetItem(4).cell;
    // Item 4 falls in column 4 % 2 = 0 and row 4 / 2 = 2. Multiplying before dividing lets
    // neighbours meet without a gap: counted from the inner corner, h = 60 puts this row at 40 to
    // 59, and w = 200 ends the cell at 99 with the next column at 100.
    EXPECT_EQ(fifth.left, inner.left);
    EXPECT_EQ(fifth.top, inner.top + h * 2 / 3);
    EXPECT_EQ(fifth.right, inner.left - 1 + w / 2);
    EXPECT_EQ(fifth.bottom, inner.top - 1 + h);
    EXPECT_EQ(list.GetItem(1).cell.left, inner.left + w / 2);
    // One row: as many cells as items.
    list.SetListFlags(0);
    list.LayOutCells();
    // Without the vertical flag the two columns no longer count, and the last cell ends exactly on
    // the inner edge.
    EXPECT_EQ(list.GetItem(4).cell.right, inner.right);
    EXPECT_EQ(list.GetItem(4).cell.top, inner.top);
}

TEST_F(ItemListTest, ClicksAndArrowsSelectAndQueueTheChangeEventButNotPastTheEnds)
{
    ZControl& window = StyledWindow(300, 100);
    // Three items in two columns make a grid of four cells, the last one empty.
    ZItemListControl& list = Build(window, 3);
    list.SetListFlags(ZItemListControl::kVertical);
    list.SetColumns(2);
    const uint64_t id = OpenStyled(window);
    // The clicks are aimed by the cell rectangles, so these are laid out before they are read.
    list.LayOutCells();
    EventCounter<ZEvent24> changes(list.GetChangeEvent());
    const ZRect third = list.GetItem(2).cell;
    Click(id, (third.left + third.right) / 2, (third.top + third.bottom) / 2);
    EXPECT_EQ(list.GetSelection(), 2);
    EXPECT_EQ(changes.count, 0) << "queued, not run at once";
    Tick();
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(list_->Get(), 2) << "the value's step follows";
    // Right on the last item: nothing, no event.
    list.SetFocus();
    // The key reaches the list only because it was given the focus first.
    Key(id, kVirtualKeyRight);
    Tick();
    EXPECT_EQ(list.GetSelection(), 2);
    EXPECT_EQ(changes.count, 1);
    // The selection goes from 2 to 1 to 0, and the third press finds no room. The two moves add
    // two events, not merged though they run in one tick: 1 + 2 = 3.
    Key(id, kVirtualKeyLeft);
    Key(id, kVirtualKeyLeft);
    Key(id, kVirtualKeyLeft);
    Tick();
    EXPECT_EQ(list.GetSelection(), 0);
    EXPECT_EQ(changes.count, 3);
    // The empty fourth cell of the grid: a press selects nothing and only moves the hover.
    const ZRect second = list.GetItem(1).cell;
    // The second item's column and the third item's row meet in the cell that has no item.
    Click(id, (second.left + second.right) / 2, (third.top + third.bottom) / 2);
    Tick();
    EXPECT_EQ(list.GetSelection(), 0);
    EXPECT_EQ(list.GetHover(), -1);
    EXPECT_EQ(changes.count, 3);
}

TEST_F(ItemListTest, AListALayoutPlacesPaintsAndTakesClicksInTheCellsOfItsPlacedSize)
{
    ZControl& window = StyledWindow(300, 60);
    ZItemListControl& list = Build(window, 3);
    // The cells are first laid out for a control without a size, so a click judged by those old
    // cells would miss.
    list.SetBounds(0, 0, 0, 0);
    list.LayOutCells();
    // Placed by the window's layout only, never told its new size.
    window.AddLayout<ZOverlayLayout>(true).Add(list);
    const uint64_t id = OpenStyled(window);
    ASSERT_EQ(list.GetWidth(), 300);
    // Three cells share 300 pixels at about 100 each, so 250 lies in the third once the cells are
    // laid out for the placed size.
    Click(id, 250, 30);
    Tick();
    EXPECT_EQ(list.GetSelection(), 2);
    const ZRect third = list.CellRect(2);
    EXPECT_EQ(third.right, list.GetInnerRect().right);
    EXPECT_GT(third.bottom - third.top, 20);
}

TEST_F(ItemListTest, ThousandsOfCellsAskForNoMoreThanTheLargestEditor)
{
    ZControl& window = StyledWindow(300, 60);
    auto* list = new ZItemListControl(&window, Text("list"), nullptr, false, false);
    // So many captions side by side would need more than 65536 pixels. The size asked for stops
    // there, in width for the single row and in height for the vertical list.
    for (int32_t i = 0; i < ZItemListControl::kMaxItems; ++i)
        list->AddItem(ZCaption(Text("Hall"), ZTextFlags::VerticalCentre | ZTextFlags::SingleLine));
    OpenStyled(window);
    int32_t w = 0, h = 0;
    list->GetPreferredSize(w, h);
    EXPECT_EQ(w, 65536);
    list->SetListFlags(ZItemListControl::kVertical);
    list->GetPreferredSize(w, h);
    EXPECT_EQ(h, 65536);
}

TEST_F(ItemListTest, TheSelectionFollowsTheValueAndIsStoredAsSelected)
{
    ZControl& window = StyledWindow(300, 100);
    ZItemListControl& list = Build(window, 4);
    EventCounter<ZEvent24> changes(list.GetChangeEvent());
    // The value changes without the control taking part. InvalidateValue tells the list, and its
    // selection is checked after the tick.
    list_->Set(3);
    list.InvalidateValue();
    Tick();
    EXPECT_EQ(list.GetSelection(), 3);
    EXPECT_EQ(changes.count, 0) << "following the value fires nothing";
    ZXMLNode stored(Text("state"));
    EXPECT_TRUE(list.StoreWindowState(stored));
    EXPECT_EQ(stored.GetAttributeText(ZXMLKey("selected"), ZString()).ToUTF8String(), "3");
    ZXMLNode state;
    controls_test::Parse(state, R"(<state selected="9"/>)");
    // Moves the selection off 3, so that the 3 expected below can only come from the load. The 9
    // is above the last index of four items and is held to 3, and the value is set along with it.
    list.Select(0, false);
    list.LoadWindowState(state);
    EXPECT_EQ(list.GetSelection(), 3) << "held to the last item";
    EXPECT_EQ(list_->Get(), 3);
    controls_test::Parse(state, R"(<state selected="-4"/>)");
    list.LoadWindowState(state);
    EXPECT_EQ(list.GetSelection(), 0);
}

TEST_F(ItemListTest, ItemsComeFromTheDescriptionAndAnEmptyListMeasuresSixteenPixels)
{
    ZControl& window = StyledWindow(300, 100);
    auto* list = new ZItemListControl(&window, Text("list"), nullptr, false, false);
    int32_t w = 0, h = 0;
    list->GetPreferredSize(w, h);
    EXPECT_EQ(w, style_->ScaleSize(16));
    EXPECT_EQ(h, style_->ScaleSize(16));
    ZXMLNode node;
    // The skip element is no item and takes no index, so "Ccc" becomes item 2, not 3.
    controls_test::Parse(node, R"(<selector><item text="A"/><item text="Bb"/><skip/><item text="Ccc"/></selector>)");
    list->LoadFromXML(node);
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItem(2).caption.GetText().ToUTF8String(), "Ccc");
    EXPECT_EQ(list->GetItem(2).caption.Data().contentAlignment, 0);
    OpenStyled(window);
    list->GetPreferredSize(w, h);
    int32_t cw = 0, ch = 0;
    // One pixel is enough, because the drawer only measures here. It is given the style and the
    // control so that the caption is measured as it would be painted.
    ZBitmap target(1, 1);
    ZDrawerToZBitmap drawer(target);
    drawer.SetStyle(style_.get(), list);
    list->GetItem(2).caption.MeasureText(drawer, cw, ch);
    EXPECT_EQ(w, 3 * (cw + 2)) << "the largest caption and the margin per cell";
    EXPECT_EQ(h, ch + 2);
    list->SetBounds(0, 0, w, h);
    list->LayOutCells();
    list->Select(1, false);
    // The new size is placed, then a repaint is asked for, then the tick runs it, so that the
    // picture shows the final state. It is saved, not compared.
    window.UpdatePlacement();
    window.Invalidate();
    Tick();
    ZBitmap picture(300, 100);
    window.TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "item_list");
}
TEST_F(ItemListTest, ANewSourceReplacesTheItemsAndOnlyAnOwnedOneIsDeleted)
{
    // Makes a deletion visible: the destructor counts into a variable of the test, which must
    // outlive each of these lists.
    struct CountedList : ZBoundList
    {
        CountedList(int32_t& deaths) : ZBoundList(kNames, 3, 0), deaths_(deaths) {}
        ~CountedList() override { ++deaths_; }
        int32_t& deaths_;
    };
    ZControl& window = StyledWindow(300, 100);
    ZItemListControl& list = Build(window, 5);
    ASSERT_EQ(list.GetItemCount(), 5);
    int32_t deaths = 0;
    // With true the control takes over the new list and has to delete it when the next source
    // arrives.
    list.SetValueObject(new CountedList(deaths), true);
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItem(2).caption.GetText().ToUTF8String(), "Plate");
    // The borrowed list outlives its time as the source.
    EXPECT_EQ(list_->Get(), 0);
    // None: no items, and the owned one is gone.
    Tick();
    list.SetValueObject(nullptr, false);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(list.GetItemCount(), 0);
    Tick();
    // Declared after deaths, so it is destroyed first and its destructor can still count. The
    // control is deleted by hand below, before this list goes out of scope.
    CountedList borrowed(deaths);
    list.SetValueObject(&borrowed, false);
    EXPECT_EQ(list.GetItemCount(), 3);
    delete &list;
    EXPECT_EQ(deaths, 1) << "a source the control does not own stays alive";
}
}  // namespace item_list_test
