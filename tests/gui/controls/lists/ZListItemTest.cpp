// The rows of lists: caption rows and their objects, bound check rows, the state byte of the four marks, the
// array source over an array its owner keeps, and the list box built from a description with both kinds of row.
#include "library/gui/controls/lists/ZListBox.h"
#include "library/gui/controls/lists/ZListElements.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/runtime/ZControlElementRegistry.h"
#include "tests/gui/controls/ZControlsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using controls_test::Text;

// Counts its deletions into a log.
class LoggedObject : public ZListItemAttachment
{
public:
    LoggedObject(std::vector<std::string>& log, const char* name) : log_(log), name_(name) {}
    // The destructor writes to the log, so the vector must outlive the object. The tests declare
    // their log first for this reason.
    ~LoggedObject() override { log_.push_back(name_); }

private:
    std::vector<std::string>& log_;
    // Only the pointer is kept, so the text must live as long as the object. The tests pass string
    // literals.
    const char* name_;
};

// A caption that wraps into lines of 10 pixels, 100 pixels of text in all.
class WrappingPainter : public ZCaptionPainter
{
public:
    // The painter has no state, so a newly made one is as good as a copy.
    std::unique_ptr<ZCaptionPainter> Clone() const override { return std::make_unique<WrappingPainter>(); }
    void Paint(const ZCaption&, ZDrawer&, const ZRect&, uint8_t) override {}
    void Measure(const ZCaption&, ZDrawer&, int32_t& width, int32_t& height) override
    {
        width = 100;
        height = 10;
    }
    bool CanWrap() const override { return true; }
    int32_t GetWidthForHeight(const ZCaption&, ZDrawer&, int32_t) override { return 100; }
    int32_t GetHeightForWidth(const ZCaption&, ZDrawer&, int32_t innerWidth, int32_t& width) override
    {
        width = std::min(innerWidth, 100);
        // The line count is rounded up: a width of 40 gives (100 + 39) / 40 = 3 lines, so 30
        // pixels. The width must be above zero, as it is the divisor.
        return 10 * ((100 + innerWidth - 1) / innerWidth);
    }
    int32_t GetMinimumWidth(const ZCaption&, ZDrawer&) override { return 10; }
    int32_t GetHeight(const ZCaption&, ZDrawer&) override { return 10; }
};

// Joins the texts of the rows in source order. A space follows each one, the last included, so
// expected strings end in a space.
std::string Order(const ZArrayItemSource& source)
{
    std::string s;
    for (int32_t i = 0; i < source.GetCount(); ++i)
        s += source.GetItem(i)->GetText().ToUTF8String() + " ";
    return s;
}

TEST(ZListItem, EachMarkAddsItsBitToTheStateByte)
{
    struct Case
    {
        ZFlaggedListItem::Mark mark;
        uint8_t bit;
    };
    const Case cases[] = {{ZFlaggedListItem::Mark::Enabled, ZListItemState::kEnabled},
                          {ZFlaggedListItem::Mark::Selected, ZListItemState::kSelected},
                          {ZFlaggedListItem::Mark::Marked, ZListItemState::kMarked},
                          {ZFlaggedListItem::Mark::HasCheckBox, ZListItemState::kHasCheckBox}};
    for (const Case& c : cases)
    {
        ZCaptionListItem item(Text("row"));
        // A new row already has two marks set, so all four are cleared first. Otherwise the state
        // could not be compared with the check value alone.
        for (const Case& other : cases)
            item.SetMark(other.mark, false);
        item.SetCheck(2);
        EXPECT_EQ(item.GetState(), 2);
        item.SetMark(c.mark, true);
        // The check value 2 must still be there beside the bit, so setting a mark leaves the check
        // as it was.
        EXPECT_EQ(item.GetState(), 2 | c.bit);
    }
    // A new row is enabled and has a check box, unchecked.
    EXPECT_EQ(ZCaptionListItem().GetState(), ZListItemState::kEnabled | ZListItemState::kHasCheckBox);
}

TEST(ZListItem, ACaptionRowHoldsOneReferenceToASharedCaptionAndDeletesOnlyItsOwnObjects)
{
    std::vector<std::string> log;
    const ZCaption shared(Text("Hall"), ZTextFlags::SingleLine);
    // Declared after the log and outside the block, so it can still log when it dies and outlives
    // the row that refers to it. If the row deleted it, an extra entry would show up in the log
    // below.
    LoggedObject referenced(log, "referenced");
    {
        ZCaptionListItem item(shared);
        // One reference is held by the local caption and one by the row. The count falls back to 1
        // once the row is gone.
        EXPECT_EQ(shared.GetShareCount(), 2);
        EXPECT_EQ(item.GetText().ToUTF8String(), "Hall");
        item.FirstObject().Own(std::make_unique<LoggedObject>(log, "first"));
        item.SecondObject().Own(std::make_unique<LoggedObject>(log, "second"));
        item.SetNote(Text("/presets/Hall.xml"));
        EXPECT_TRUE(item.FirstObject().IsOwned());
        // Referring replaces (and deletes) an owned object.
        item.FirstObject().Refer(&referenced);
        EXPECT_EQ(log, (std::vector<std::string>{"first"}));
        // Owning a new object over a referred one must drop the reference without deleting its
        // target, so nothing is logged here.
        item.FirstObject().Own(std::make_unique<LoggedObject>(log, "first again"));
        EXPECT_EQ(item.GetNote().ToUTF8String(), "/presets/Hall.xml");
    }
    EXPECT_EQ(shared.GetShareCount(), 1);
    // "first" was logged when it was replaced. The other two come from the row's end, where the
    // second object goes before the first.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "first again"}));
    ZCaptionListItem holder(Text("x"));
    holder.SecondObject().Refer(&referenced);
    EXPECT_EQ(holder.SecondObject().Get(), &referenced);
    EXPECT_FALSE(holder.SecondObject().IsOwned());
}

TEST(ZListItem, ABoundCheckRowCopiesItsCheckIntoTheBoolAndMarksEveryChange)
{
    bool bound = true;
    // The row writes to this bool on each SetCheck, so the bool has to outlive the row.
    ZBoundCheckItem item(Text("Favourites only"), bound);
    EXPECT_EQ(item.GetCheck(), 1) << "starts as the bool";
    EXPECT_FALSE(item.IsChanged());
    struct Step
    {
        int32_t state;
        bool bound;
    };
    // Each step starts from the state the last one left. State 2 counts as true in the bool, and
    // its repeat covers a call that changes nothing.
    for (const Step step : {Step{0, false}, Step{1, true}, Step{2, true}, Step{2, true}, Step{0, false}})
    {
        // Without this the flag from the step before would still be set, and the last check would
        // prove nothing.
        item.ClearChanged();
        item.SetCheck(step.state);
        EXPECT_EQ(bound, step.bound) << step.state;
        EXPECT_EQ(item.GetCheck(), step.state);
        EXPECT_TRUE(item.IsChanged()) << "also when nothing changed";
    }
    // Its caption is a new one-line caption of its text.
    const ZCaption caption = item.GetCaption();
    EXPECT_EQ(caption.GetText().ToUTF8String(), "Favourites only");
    EXPECT_EQ(caption.Data().textFlags, ZTextFlags::VerticalCentre | ZTextFlags::SingleLine);
    // A count of 1 means the row keeps no reference to the caption it returned.
    EXPECT_EQ(caption.GetShareCount(), 1);
}

TEST(ZListItem, RowsOfEqualTextKeepTheirOrderWhenSortedAndCompareAcrossKinds)
{
    bool a = false, b = false;
    ZArrayItemSource source(true);
    source.Append(std::make_unique<ZCaptionListItem>(Text("Plate")));
    // The reference is kept to tell the two equal rows apart after sorting, by address rather than
    // by text.
    auto& firstHall = source.Append(std::make_unique<ZBoundCheckItem>(Text("hall"), a));
    source.Append(std::make_unique<ZCaptionListItem>(Text("Chamber")));
    auto& secondHall = source.Append(std::make_unique<ZCaptionListItem>(Text("Hall")));
    source.Append(std::make_unique<ZBoundCheckItem>(Text("Alpha"), b));
    source.Sort();
    // Case is ignored, so "hall" and "Hall" are equal and stay in the order they were appended. A
    // comparison by character code would put "hall" last, after "Plate".
    EXPECT_EQ(Order(source), "Alpha Chamber hall Hall Plate ");
    EXPECT_EQ(source.GetItem(2), &firstHall);
    EXPECT_EQ(source.GetItem(3), &secondHall);
    EXPECT_EQ(firstHall.Compare(secondHall), 0);
    EXPECT_EQ(source.GetItem(0)->CompareText(Text("alpha")), 0);
    EXPECT_GT(secondHall.CompareText(Text("Chamber")), 0);
}

TEST(ZArrayItemSource, ASourceOverItsOwnersArrayReadsItAndLeavesItAlone)
{
    ZArrayItemSource none(nullptr);
    EXPECT_EQ(none.GetCount(), 0);
    EXPECT_EQ(none.IndexOf(nullptr), -1);
    // With no array there is nothing to move, yet the call still reports success.
    EXPECT_TRUE(none.MoveItem(0, 2));
    ZCaptionListItem a(Text("a")), b(Text("b")), c(Text("c"));
    // Row a is listed twice to show which index a search returns. The rows are locals, so the
    // source must not delete them.
    std::vector<ZListItem*> rows{&a, &b, &a, &c};
    {
        ZArrayItemSource source(&rows);
        EXPECT_EQ(source.GetCount(), 4);
        EXPECT_EQ(source.IndexOf(&a), 0) << "the first of two";
        EXPECT_EQ(source.IndexOf(&c), 3);
        EXPECT_TRUE(source.MoveItem(3, 3));
        // The row is taken out and put back at index 1, and those between shift down: a b a c
        // becomes a c b a.
        EXPECT_TRUE(source.MoveItem(3, 1));
        EXPECT_EQ(Order(source), "a c b a ");
        // The owner's changes show at once.
        rows.pop_back();
        EXPECT_EQ(source.GetCount(), 3);
    }
    // The move was made in the owner's own array, so the new order remains after the source is
    // gone.
    EXPECT_EQ(rows, (std::vector<ZListItem*>{&a, &c, &b}));
}

class ListItemBoxTest : public controls_test::StyledFixture
{
};

TEST_F(ListItemBoxTest, ARowMeasuredWithoutAWidthIsOneLineHighAndWrapsInAWidth)
{
    ZControl& window = StyledWindow(200, 100);
    ZListBox list(&window, Text("list"));
    ZBitmap target(200, 100);
    ZDrawerToZBitmap drawer(target);
    ZCaptionListItem item(Text("a long row"));
    item.EditCaption().Edit().SetPainter(new WrappingPainter, true);
    ASSERT_TRUE(item.GetCaption().CanWrap());
    struct Case
    {
        int32_t width, height;
    };
    // Widths of zero or less mean that no width is given, and must not reach the wrapping formula:
    // 0 would divide by zero and -5 would give -180.
    for (const Case c : {Case{0, 10}, Case{-5, 10}, Case{1, 1000}, Case{40, 30}, Case{100, 10}})
        EXPECT_EQ(item.MeasureHeight(list, drawer, c.width, false), c.height) << c.width;
}

TEST_F(ListItemBoxTest, AListBoxLeavesASourceItDoesNotOwnAndItsRowsAlive)
{
    std::vector<std::string> log;
    ZArrayItemSource source(true);
    source.Append(std::make_unique<ZCaptionListItem>(Text("kept")));
    // The logged object belongs to the row, so an empty log later shows that the row is still
    // alive.
    static_cast<ZCaptionListItem*>(source.GetItem(0))->FirstObject().Own(std::make_unique<LoggedObject>(log, "row"));
    ZControl& window = StyledWindow(200, 100);
    auto* list = new ZListBox(&window, Text("list"));
    list->SetSource(&source, false);
    EXPECT_EQ(list->GetCount(), 1);
    // The list is deleted by hand while the window and the source still exist, so the effect on
    // the source can be seen.
    delete list;
    EXPECT_EQ(source.GetCount(), 1);
    EXPECT_TRUE(log.empty());
    // A source the list owns goes with it, rows and all.
    auto* owned = new ZArrayItemSource(true);
    owned->Append(std::make_unique<ZCaptionListItem>(Text("gone")));
    static_cast<ZCaptionListItem*>(owned->GetItem(0))->FirstObject().Own(std::make_unique<LoggedObject>(log, "gone"));
    auto* owner = new ZListBox(&window, Text("owner"));
    owner->SetSource(owned, true);
    delete owner;
    // Just one entry: the first source still holds its row, whose object is not logged until the
    // test ends.
    EXPECT_EQ(log, (std::vector<std::string>{"gone"}));
}

TEST_F(ListItemBoxTest, ADescribedListShowsCaptionRowsAndBoundCheckRowsToggleTheirBoolsByClicks)
{
    // The element kinds are registered before the layout is loaded, since the layout names a
    // listbox.
    RegisterListElements();
    ZXMLNode layout;
    controls_test::Parse(layout, R"(<panel><listbox checkboxes="1" id="rows">
  <item text="Hall" check="1"/><item text="Plate" enabled="0"/></listbox></panel>)");
    ZControl& window = StyledWindow(200, 140);
    LoadChildElements(window, layout, nullptr);
    auto* list = dynamic_cast<ZItemListBox*>(window.FindChild(Text("rows")));
    ASSERT_NE(list, nullptr);
    window.AddLayout<ZOverlayLayout>(true).Add(*list);
    ASSERT_EQ(list->GetCount(), 2);
    ASSERT_NE(dynamic_cast<ZCaptionListItem*>(list->GetItem(0)), nullptr);
    EXPECT_EQ(list->GetItem(0)->GetState(), 1 | ZListItemState::kEnabled | ZListItemState::kHasCheckBox);
    // The second row has enabled="0" and no check, so only the check box bit is left.
    EXPECT_EQ(list->GetItem(1)->GetState(), ZListItemState::kHasCheckBox);
    // Rows bound to the owner's settings, beside the described ones.
    bool favourites = false, recent = true;
    // The described rows have indices 0 and 1, so the two bound rows become 2 and 3.
    list->GetItems().Append(std::make_unique<ZBoundCheckItem>(Text("Favourites"), favourites));
    list->GetItems().Append(std::make_unique<ZBoundCheckItem>(Text("Recent"), recent));
    const uint64_t id = OpenStyled(window);
    // The new rows went straight into the source, so the list is refreshed and a frame is run
    // before its picture and rectangles are used.
    list->Refresh();
    window.Invalidate();
    Tick();
    ZBitmap picture(200, 140);
    window.TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "list_items");
    const ZRect box = list->GetCheckBoxRect(2);
    ASSERT_LE(box.left, box.right);
    // The rectangle is relative to the list, so the list's position is added to get the middle of
    // the box in the window.
    const int32_t x = list->GetX() + (box.left + box.right) / 2, y = list->GetY() + (box.top + box.bottom) / 2;
    Click(id, x, y);
    EXPECT_TRUE(favourites);
    EXPECT_TRUE(static_cast<ZBoundCheckItem*>(list->GetItem(2))->IsChanged());
    // Moves down by the distance between the tops of the two rows, which hits the same spot in the
    // next one. With tops at 40 and 60 the click would land 20 pixels lower.
    Click(id, x, y + list->GetItemRect(3).top - list->GetItemRect(2).top);
    EXPECT_FALSE(recent);
    // The second click must change only its own row's bool.
    EXPECT_TRUE(favourites);
}
}  // namespace
