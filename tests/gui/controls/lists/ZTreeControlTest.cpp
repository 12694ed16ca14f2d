// The tree control: rows, geometry, opening, closing, checking, selecting and scrolling by mouse, wheel and keys;
// the list base's row metrics; the "treecontrol" description; painting in the built-in style.
#include "library/gui/controls/lists/ZTreeControl.h"
#include "library/gui/controls/scroll/ZScrollBar.h"
#include "library/gui/text/ZFont.h"
#include "tests/gui/controls/ZControlsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using controls_test::Text;

using controls_test::Add;

// The ids in row order, from top to bottom. Items below a closed one have no row and don't appear.
std::vector<std::string> RowTexts(const ZTreeControl& tree)
{
    std::vector<std::string> texts;
    for (const ZTreeItem* item : tree.GetRows())
        texts.push_back(item->GetId().ToUTF8String());
    return texts;
}

class TreeControlTest : public controls_test::StyledFixture
{
protected:
    // Root "Root" with A (A1, A2 (A21)), B and C; A2 closed. A window of 200 x height.
    ZTreeControl& MakeTree(int32_t height = 200)
    {
        ZControl& window = StyledWindow(220, height);
        window.AddLayout<ZOverlayLayout>(true);
        tree_ = new ZTreeControl(&window, Text("tree"));
        window.GetLayouts().back()->Add(*tree_);
        ZTreeItem& root = tree_->CreateEmptyRoot();
        // The root is created without a text. Its id follows the caption, which is why the row
        // lists begin with "Root".
        root.GetCaption().SetText(Text("Root"));
        ZTreeItem& a = Add(root, "A");
        Add(a, "A1");
        ZTreeItem& a2 = Add(a, "A2");
        Add(a2, "A21");
        // Items start open, so A2 has to be closed by hand; A21 then has no row and the tree shows
        // six rows.
        a2.SetOpen(false);
        Add(root, "B");
        Add(root, "C");
        id_ = OpenStyled(window);
        tree_->Refresh();
        // Counting starts after the first rows and the initial selection exist, so tests count
        // only the changes they cause.
        selections_ = std::make_unique<controls_test::EventCounter<ZEvent24>>(tree_->GetSelectionChangeEvent());
        return *tree_;
    }
    // Searches the rows, not the whole tree: an item below a closed one isn't found, and after
    // opening its parent the test must call Refresh first.
    ZTreeItem& Item(const char* id)
    {
        for (ZTreeItem* item : tree_->GetRows())
            if (item->GetId().ToUTF8String() == id)
                return *item;
        // Throwing ends the test with the id as its message, where a null result would be
        // dereferenced.
        throw std::runtime_error(id);
    }
    // The window point of a row's text (x inside its text, y its middle).
    ZPoint TextPoint(const char* id)
    {
        const int32_t row = tree_->RowOf(&Item(id));
        const ZRect r = tree_->GetRowRect(row);
        // Row rectangles are relative to the tree, while the mouse is injected in window
        // coordinates, so the tree's position is added.
        return ZPoint{tree_->GetX() + tree_->GetItemColumnX(Item(id)) + 4, tree_->GetY() + (r.top + r.bottom) / 2};
    }
    ZPoint ExpanderPoint(const char* id)
    {
        const ZPoint text = TextPoint(id);
        // Takes back the 4 pixels that TextPoint added and goes half an indent to the left, into
        // the middle of the expander's column. With an indent of 14 that is 7 pixels left of the
        // item's column.
        return ZPoint{text.x - 4 - tree_->GetIndent() / 2, text.y};
    }
    // The selection events delivered at the next tick.
    int32_t SelectionEvents()
    {
        Tick();
        // Reads the count and resets it to zero in one step, so a second call reports only events
        // that came after the first.
        return std::exchange(selections_->count, 0);
    }
    void TearDown() override
    {
        // The counter listens to an event of the tree, so it goes before the base fixture takes
        // its windows down.
        selections_.reset();
        StyledFixture::TearDown();
    }

    ZTreeControl* tree_ = nullptr;
    uint64_t id_ = 0;
    std::unique_ptr<controls_test::EventCounter<ZEvent24>> selections_;
};

TEST_F(TreeControlTest, RowsFollowTheOpenItemsAndTheRowHeightIsTheLargestOfFontStyleAndDescription)
{
    ZTreeControl& tree = MakeTree();
    EXPECT_EQ(RowTexts(tree), (std::vector<std::string>{"Root", "A", "A1", "A2", "B", "C"}));
    // Nothing was selected by the test: the tree chooses its first row by itself.
    EXPECT_EQ(tree.GetSelected(), tree.GetRows().front());
    const int32_t styleHeight = style_->GetMetric(ZStyleMetric::DefaultTreeItemHeight);
    const auto* font = dynamic_cast<const ZFont*>(style_->GetFont(ZFontSlot::Normal, &tree, ZControlState::Enabled));
    ASSERT_NE(font, nullptr);
    const int32_t lineHeight = font->GetFace()->GetLineHeight();
    EXPECT_EQ(tree.GetRowHeight(), std::max(lineHeight, styleHeight));
    tree.SetItemHeight(1);  // smaller than the line: no effect
    tree.RecomputeMetrics();
    EXPECT_EQ(tree.GetRowHeight(), std::max(lineHeight, styleHeight));
    // Now the description's height is larger than both the line and the style's metric, so it
    // decides.
    tree.SetItemHeight(40);
    tree.RecomputeMetrics();
    EXPECT_EQ(tree.GetRowHeight(), 40);
    EXPECT_EQ(tree.GetCheckBoxSize(), style_->GetMetric(ZStyleMetric::TreeItemCheckBoxSize));
    // Preferred height: minimum visible rows; 0 rows ask for nothing.
    int32_t w = 5, h = 5;
    tree.GetPreferredSize(w, h);
    // Two rows of 40 pixels: the minimum number of visible rows is 2 unless set otherwise. The
    // width is 0, so the tree asks for none; both variables started at 5 to show that they are
    // written.
    EXPECT_EQ(h, 80);
    EXPECT_EQ(w, 0);
    tree.SetMinVisibleRows(0);
    tree.GetPreferredSize(w, h);
    EXPECT_EQ(h, 0);
}

TEST_F(TreeControlTest, ATreeSizedByItsLayoutAloneDoesNotScrollToARowInSight)
{
    // Loaded before its window opens and then sized by the layout alone, never refreshed by hand.
    ZControl& window = StyledWindow(220, 200);
    window.AddLayout<ZOverlayLayout>(true);
    tree_ = new ZTreeControl(&window, Text("tree"));
    window.GetLayouts().back()->Add(*tree_);
    ZXMLNode node;
    controls_test::Parse(node, R"(<treecontrol><item text="Root"><item text="A"/><item text="B"/>
                                  <item text="C"/></item></treecontrol>)");
    tree_->LoadFromXML(node);
    id_ = OpenStyled(window);
    // The layout alone gave the tree the full height of the window, enough for its four rows.
    ASSERT_EQ(tree_->GetHeight(), 200);
    const ZPoint c = TextPoint("C");
    // Selecting a row scrolls it into sight if needed. A page size left from before the layout
    // would make C seem hidden and move the rows.
    Click(id_, c.x, c.y);
    EXPECT_EQ(tree_->GetSelected()->GetId().ToUTF8String(), "C");
    EXPECT_EQ(tree_->GetScrollBar().GetPosition(), 0) << "the last row was in sight";
    EXPECT_EQ(TextPoint("C").y, c.y);
}

TEST_F(TreeControlTest, AnItemHeightInPixelsIsNotScaledAgain)
{
    // The style must outlive its use by the window, which belongs to the fixture; it is therefore
    // taken off the paint hook at the end of the test.
    auto scaled = stylesheet::MakeBuiltInStyle(2.0);
    ZControl& window = StyledWindow(100, 100);
    auto* treeControl = new ZTreeControl(&window, Text("tree"));
    ZTreeControl& tree = *treeControl;
    window.GetPaintHook().SetStyle(scaled.get());
    tree.SetItemHeight(30);
    tree.RecomputeMetrics();
    // Without the flag the height counts as unscaled: 30 at a scale of 2 gives 60.
    EXPECT_EQ(tree.GetRowHeight(), 60);
    tree.SetListFlags(tree.GetListFlags() | ZListControlBase::kItemHeightInPixels);
    tree.RecomputeMetrics();
    // With the flag the 30 is taken as it is, while the style's metric is still scaled; the larger
    // of the two wins.
    EXPECT_EQ(tree.GetRowHeight(), std::max(30, int32_t(scaled->ScaleY(scaled->GetMetric(10)))));
    window.GetPaintHook().SetStyle(nullptr);
}

TEST_F(TreeControlTest, RowGeometryIndentsByLevelWithTheCheckBoxBeforeTheText)
{
    ZTreeControl& tree = MakeTree();
    const ZRect client = tree.GetRowsRect();
    // Root shown: level 0 stands in column 1, its children in column 2.
    EXPECT_EQ(tree.GetItemColumnX(Item("Root")), client.left + 2 + 14);
    // A1 is at level 2 and so stands in column 3: 2 + 3 * 14 = 44 pixels from the left edge of the
    // rows.
    EXPECT_EQ(tree.GetItemColumnX(Item("A1")), client.left + 2 + 3 * 14);
    const ZRect row = tree.GetRowRect(2);
    EXPECT_EQ(row.top, client.top + 2 * tree.GetRowHeight());
    // The bottom of a rectangle is its last pixel line, hence the 1 added to get the height.
    EXPECT_EQ(row.bottom - row.top + 1, tree.GetRowHeight());
    tree.SetRootShown(false);
    tree.Refresh();
    EXPECT_EQ(RowTexts(tree), (std::vector<std::string>{"A", "A1", "A2", "B", "C"}));
    // Without the root's row each level moves one column to the left: A goes from 30 to 16 pixels,
    // where Root stood before.
    EXPECT_EQ(tree.GetItemColumnX(Item("A")), client.left + 2 + 14);
}

TEST_F(TreeControlTest, ARootShownClosedIsOneRowAndItsExpanderOpensIt)
{
    ZTreeControl& tree = MakeTree();
    tree.GetRoot()->SetOpen(false);
    tree.Refresh();
    EXPECT_EQ(RowTexts(tree), (std::vector<std::string>{"Root"}));
    // Taken while Root is the only row. Opening adds rows below it, so the point stays on the
    // expander and serves for the cursor check too.
    const ZPoint p = ExpanderPoint("Root");
    controls_test::EventCounter<ZEvent32> opened(tree.GetOpenEvent());
    Click(id_, p.x, p.y);
    EXPECT_EQ(RowTexts(tree), (std::vector<std::string>{"Root", "A", "A1", "A2", "B", "C"}));
    Tick();
    EXPECT_EQ(opened.count, 1);
    // The event carries the address of the opened item in its second word.
    EXPECT_EQ(opened.last.words[1], uint64_t(uintptr_t(tree.GetRoot())));
    // The cursor is asked for in the tree's own coordinates, so its position in the window is
    // subtracted again.
    EXPECT_EQ(tree.GetCursorAt(ZPoint{p.x - tree.GetX(), p.y - tree.GetY()}), ZCursorKind::Hand);
}

TEST_F(TreeControlTest, ClicksSelectAndDoubleClicksToggleOnlyItemsWithChildren)
{
    ZTreeControl& tree = MakeTree();
    ZPoint p = TextPoint("A2");
    Click(id_, p.x, p.y);
    EXPECT_EQ(tree.GetSelected()->GetId().ToUTF8String(), "A2");
    EXPECT_EQ(SelectionEvents(), 1);
    // The double click is injected as an event of its own, with A2 already selected by the click
    // before.
    system_->InjectMouse(id_, ZNativeEventKind::DoubleClick, p.x, p.y, ZMouseButton::Left);
    system_->ProcessPendingMessages();
    EXPECT_TRUE(Item("A2").IsOpen());
    EXPECT_EQ(RowTexts(tree), (std::vector<std::string>{"Root", "A", "A1", "A2", "A21", "B", "C"}));
    // A21 got its row only through the double click above; asking for its point earlier would
    // throw.
    p = TextPoint("A21");
    system_->InjectMouse(id_, ZNativeEventKind::DoubleClick, p.x, p.y, ZMouseButton::Left);
    system_->ProcessPendingMessages();
    EXPECT_EQ(tree.GetSelected()->GetId().ToUTF8String(), "A21");
    EXPECT_EQ(tree.GetRows().size(), 7u);  // a leaf only selects
}

TEST_F(TreeControlTest, ClosingAnAncestorOfTheSelectionSelectsIt)
{
    ZTreeControl& tree = MakeTree();
    Item("A2").SetOpen(true);
    // The rows must be rebuilt before A21 can be looked up, as opening an item by its setter alone
    // doesn't add rows.
    tree.Refresh();
    tree.SelectRow(tree.RowOf(&Item("A21")), false);
    const ZPoint p = ExpanderPoint("A");
    Click(id_, p.x, p.y);
    EXPECT_EQ(RowTexts(tree), (std::vector<std::string>{"Root", "A", "B", "C"}));
    EXPECT_EQ(tree.GetSelected()->GetId().ToUTF8String(), "A");
    // Both the selection of A21 and the move to A happened before this tick, yet a single event
    // arrives.
    EXPECT_EQ(SelectionEvents(), 1);
    // A further tick without a change brings no event.
    EXPECT_EQ(SelectionEvents(), 0);
}

TEST_F(TreeControlTest, KeysMoveTheSelectionAndStopAtTheEnds)
{
    ZTreeControl& tree = MakeTree();
    // Keys go to the control with the focus, so without this the tree wouldn't see them.
    tree.SetFocus();
    const auto selected = [&tree] { return tree.GetSelected()->GetId().ToUTF8String(); };
    // Root is the first row and already selected, so Up has nowhere to go and must not wrap round
    // to C.
    Key(id_, kVirtualKeyUp);
    EXPECT_EQ(selected(), "Root");
    Key(id_, kVirtualKeyDown);
    EXPECT_EQ(selected(), "A");
    Key(id_, kVirtualKeyEnd);
    EXPECT_EQ(selected(), "C");
    Key(id_, kVirtualKeyDown);
    EXPECT_EQ(selected(), "C");
    Key(id_, kVirtualKeyHome);
    EXPECT_EQ(selected(), "Root");
    Key(id_, kVirtualKeyPageDown);  // the list is shorter than a page
    EXPECT_EQ(selected(), "C");
    Key(id_, kVirtualKeyPageUp);
    EXPECT_EQ(selected(), "Root");
    // Enter and Space (without a check box) toggle the selected item.
    Key(id_, kVirtualKeyReturn);
    // Enter closed the root, leaving its own row; Space opens it again and the six rows are back.
    EXPECT_EQ(RowTexts(tree), (std::vector<std::string>{"Root"}));
    Key(id_, kVirtualKeySpace);
    EXPECT_EQ(tree.GetRows().size(), 6u);
}

TEST_F(TreeControlTest, CheckBoxesToggleOnlyOnEnabledItemsThatHaveOne)
{
    ZTreeControl& tree = MakeTree();
    tree.SetItemChecks(true);
    Item("B").SetEnabled(false);
    Item("C").SetHasCheckBox(false);
    tree.Refresh();
    const auto checkPoint = [&](const char* id)
    {
        const ZPoint text = TextPoint(id);
        // The check box begins at the item's column. Removing the 4 pixels of TextPoint and adding
        // 1 gives a point just inside it.
        return ZPoint{text.x - 4 + 1, text.y};
    };
    ZPoint p = checkPoint("A");
    controls_test::EventCounter<ZEvent32> checked(tree.GetCheckEvent());
    Click(id_, p.x, p.y);
    EXPECT_EQ(Item("A").GetCheckState(), 1);
    Tick();
    EXPECT_EQ(checked.count, 1);
    Click(id_, p.x, p.y);
    EXPECT_EQ(Item("A").GetCheckState(), 0);
    p = checkPoint("B");
    Click(id_, p.x, p.y);
    // The click hits the box of B, but a disabled item keeps its state.
    EXPECT_EQ(Item("B").GetCheckState(), 0);
    // Space checks the selected item with a box and opens one without.
    tree.SetFocus();
    tree.SelectRow(tree.RowOf(&Item("A1")), false);
    Key(id_, kVirtualKeySpace);
    EXPECT_EQ(Item("A1").GetCheckState(), 1);
    tree.SelectRow(tree.RowOf(&Item("C")), false);
    Key(id_, kVirtualKeySpace);
    // C has neither a box nor children, so Space must not leave a check behind that nobody can
    // see.
    EXPECT_EQ(Item("C").GetCheckState(), 0);
}

TEST_F(TreeControlTest, TheWheelScrollsUnlessAModifierIsHeldAndAnOpenedItemStaysVisible)
{
    ZTreeControl& tree = MakeTree(60);
    ZTreeItem& c = Item("C");
    for (int i = 0; i < 40; ++i)
        Add(c, ("C" + std::to_string(i)).c_str());
    // While C is closed its 40 children have no rows; they are added to the list only when it is
    // toggled below.
    c.SetOpen(false);
    tree.Refresh();
    ZScrollBar& bar = tree.GetScrollBar();
    // Starts from a known position, so that the next two wheel steps can be told apart by it.
    bar.SetPosition(0, false);
    // A negative delta turns the wheel towards the user and would scroll down; with Shift held the
    // tree leaves it alone.
    Wheel(id_, 50, 30, -120, kModifierShift);
    EXPECT_EQ(bar.GetPosition(), 0);
    Wheel(id_, 50, 30, -120);
    EXPECT_GT(bar.GetPosition(), 0);
    // Opening C near the bottom scrolls so that C itself is visible.
    tree.ToggleOpen(&c);
    const int32_t row = tree.RowOf(&c);
    // Compares in content pixels: the top of the row must not lie above the scroll position, nor
    // its bottom below position plus page.
    EXPECT_GE(row * tree.GetRowHeight(), bar.GetPosition());
    EXPECT_LE(row * tree.GetRowHeight() + tree.GetRowHeight(), bar.GetPosition() + bar.GetPageSize());
}

TEST_F(TreeControlTest, AScrollBeforeTheFirstLayoutTakesEffectAtTheNextRebuild)
{
    ZTreeControl tree(nullptr, Text("tree"));
    ZTreeItem& root = tree.CreateEmptyRoot();
    ZTreeItem* last = nullptr;
    for (int i = 0; i < 50; ++i)
        last = &Add(root, ("N" + std::to_string(i)).c_str());
    tree.Refresh();  // no style: rows of height 0
    // With rows of height 0 no pixel position can be worked out for the item, so the request to
    // scroll has to be remembered.
    ASSERT_EQ(tree.GetRowHeight(), 0);
    tree.ScrollToNode(last);
    ZControl& window = StyledWindow(200, 100);
    window.AddLayout<ZOverlayLayout>(true);
    tree.SetParent(&window);
    window.GetLayouts().back()->Add(tree);
    OpenStyled(window);
    tree.RebuildRows();
    const ZScrollBar& bar = tree.GetScrollBar();
    EXPECT_GT(bar.GetPosition(), 0);
    // The root and 50 items make 51 rows. The remembered item is the last, so the page must end
    // exactly where the rows end.
    EXPECT_EQ(bar.GetPosition() + bar.GetPageSize(), 51 * tree.GetRowHeight());
    // The tree is a local variable and is destroyed before the fixture's window, so it is detached
    // from the window first.
    tree.SetParent(nullptr);
}

TEST_F(TreeControlTest, OpenPathOnlyClosesTheOtherBranchesOnAClick)
{
    ZTreeControl& tree = MakeTree();
    // Gives B a branch of its own, so that the test can see B's branch stay open while A's is
    // closed.
    Add(Item("B"), "B1");
    tree.SetTreeFlags(tree.GetTreeFlags() | ZTreeControl::kOpenPathOnly);
    tree.Refresh();
    // Setting the flag and rebuilding closes nothing yet; the other branches close when the
    // selection is made.
    EXPECT_TRUE(Item("A").IsOpen());
    const ZPoint p = TextPoint("B");
    Click(id_, p.x, p.y);
    EXPECT_EQ(RowTexts(tree), (std::vector<std::string>{"Root", "A", "B", "B1", "C"}));
    EXPECT_EQ(tree.GetSelected()->GetId().ToUTF8String(), "B");
}

TEST_F(TreeControlTest, TheHelpPageNamesTheTreeControlAndItsFiveLines)
{
    ZTreeControl& tree = MakeTree();
    ZXMLNode help;
    help.SetName(Text("help"));
    tree.StoreHelp(help);
    EXPECT_EQ(help.GetAttributeText(ZXMLKey("controlname"), ZString()).ToUTF8String(), "Tree-control");
    // Each line of the help page is one child of the node.
    EXPECT_EQ(help.GetChildCount(), 5);
}

TEST_F(TreeControlTest, ADescriptionBuildsItsItemsWithTheirStatesAndSelection)
{
    ZXMLNode description;
    controls_test::Parse(description, R"(<treecontrol checkboxes="1" showroot="0" minvisiblerows="3">
  <item text="Root">
    <item text="Bass" open="0"><item text="Deep" check="1" selected="1"/><item text="Sub" enabled="0"/></item>
    <item text="Lead" hascheckbox="0" check="7"/>
  </item>
</treecontrol>)");
    ZControl& window = StyledWindow(200, 120);
    auto* tree = new ZTreeControl(&window, Text("tree"));
    tree->LoadFromXML(description);
    EXPECT_TRUE(tree->HasItemChecks());
    EXPECT_FALSE(tree->IsRootShown());
    EXPECT_EQ(tree->GetMinVisibleRows(), 3);
    ASSERT_NE(tree->GetSelected(), nullptr);
    EXPECT_EQ(tree->GetSelected()->GetId().ToUTF8String(), "Deep");
    EXPECT_TRUE(tree->GetSelected()->GetParent()->IsOpen());  // opened to show the selection
    EXPECT_EQ(RowTexts(*tree), (std::vector<std::string>{"Bass", "Deep", "Sub", "Lead"}));
    // A check state above the range is limited: 7 in the description becomes 3. The state is kept
    // although the item has no check box.
    EXPECT_EQ(tree->GetRows()[3]->GetCheckState(), 3);
    EXPECT_FALSE(tree->GetRows()[3]->HasCheckBox());
    EXPECT_FALSE(tree->GetRows()[2]->IsEnabled());
    // Levels count from the root even when it is hidden: Root 0, Bass 1, Deep 2.
    EXPECT_EQ(tree->GetRows()[1]->GetLevel(), 2);
}

TEST_F(TreeControlTest, ADescriptionSelectsItsLastMarkedItemAndItsOpenZeroClosesOnlyTheFirstLevel)
{
    const char* const text = R"(<treecontrol>
  <item text="Root">
    <item text="A" selected="1"><item text="A1" selected="1"><item text="A11"/></item></item>
    <item text="B"><item text="B1" selected="1"/></item>
    <item text="C"/>
  </item>
</treecontrol>)";
    ZControl& window = StyledWindow(200, 160);
    ZXMLNode marked;
    controls_test::Parse(marked, text);
    auto* tree = new ZTreeControl(&window, Text("tree"));
    tree->LoadFromXML(marked);
    // B1 is the last one marked in document order, a descendant after its ancestors.
    ASSERT_NE(tree->GetSelected(), nullptr);
    EXPECT_EQ(tree->GetSelected()->GetId().ToUTF8String(), "B1");

    ZXMLNode closed;
    // Parsed anew from the same text, since loading may write into the node it is given, as the
    // test of a description without items shows.
    controls_test::Parse(closed, text);
    // Set on the tree's own element, not on an item. It reaches only the root's children.
    closed.SetAttribute(ZXMLKey("open"), ZVariant(int32_t(0)));
    tree->LoadFromXML(closed);
    const ZTreeItem& root = *tree->GetRoot();
    EXPECT_TRUE(root.IsOpen()) << "the root keeps its own flag";
    EXPECT_FALSE(root.GetChild(0)->IsOpen());
    EXPECT_FALSE(root.GetChild(1)->IsOpen());
    EXPECT_TRUE(root.GetChild(0)->GetChild(0)->IsOpen()) << "deeper items keep theirs";
    EXPECT_FALSE(root.GetChild(2)->HasChildren()) << "an item without items is a leaf";
    // A and B are closed, so the selected marks below them don't open their branches this time,
    // unlike in a description without this attribute.
    EXPECT_EQ(RowTexts(*tree), (std::vector<std::string>{"Root", "A", "B", "C"}));
}

TEST_F(TreeControlTest, ADescriptionWithoutItemsGetsAnEmptyRootItem)
{
    ZXMLNode description(Text("treecontrol"));
    ZControl& window = StyledWindow(200, 120);
    auto* tree = new ZTreeControl(&window, Text("tree"));
    tree->LoadFromXML(description);
    const ZXMLNode* item = description.FindSubItem(Text("item"));
    ASSERT_NE(item, nullptr) << "the description is completed";
    EXPECT_EQ(item->GetFirstChild(), nullptr);
    ASSERT_NE(tree->GetRoot(), nullptr);
    EXPECT_FALSE(tree->GetRoot()->HasChildren());
    EXPECT_TRUE(tree->GetRoot()->GetId().IsEmpty());
    // A root made for a missing item element has just the flags of a new item.
    EXPECT_EQ(tree->GetRoot()->GetFlags(), ZTreeFlags::kNew);
}

TEST_F(TreeControlTest, HundredDeepTreesAndTenThousandRowsBuildPaintAndScroll)
{
    ZTreeControl& tree = MakeTree(120);
    ZTreeItem* deep = &Item("B");
    for (int i = 0; i < 100; ++i)
        deep = &Add(*deep, ("D" + std::to_string(i)).c_str());
    for (int i = 0; i < 10000; ++i)
        Add(Item("C"), "row");
    // The rows are rebuilt once after all items are added, not after each one.
    tree.Refresh();
    tree.ScrollToNode(deep);
    // ScrollToNode moves only the view; the selection stays on the first row.
    EXPECT_EQ(tree.GetSelected(), tree.GetRows().front());
    EXPECT_EQ(tree.GetRows().size(), 6u + 100u + 10000u);
    Tick();
    const ZScrollBar& bar = tree.GetScrollBar();
    tree.SetFocus();
    Key(id_, kVirtualKeyEnd);
    EXPECT_EQ(tree.GetSelected(), tree.GetRows().back());
    // End brings the last of the 10106 rows to the bottom edge, so position plus page equals the
    // height of all rows.
    EXPECT_EQ(bar.GetPosition() + bar.GetPageSize(), int32_t(tree.GetRows().size()) * tree.GetRowHeight());
    Tick();
}
}  // namespace
