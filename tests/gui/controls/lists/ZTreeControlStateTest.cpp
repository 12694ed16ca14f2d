// The tree's stored state: open, checked and selected items by their path of ids, applied again after the items
// changed.
#include "library/gui/controls/lists/ZTreeControl.h"
#include "tests/gui/controls/ZControlsTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using controls_test::Text;
using controls_test::ToText;

using controls_test::Add;

// Compares ids byte by byte, unlike the state loading, which ignores case and accents. Returns
// null when no direct child has the id; callers dereference the result at once, so pass only ids
// already in the tree.
ZTreeItem* Child(ZTreeItem& parent, const char* id)
{
    for (int32_t i = 0; i < parent.GetChildCount(); ++i)
        if (parent.GetChild(i)->GetId().ToUTF8String() == id)
            return parent.GetChild(i);
    return nullptr;
}

class TreeStateTest : public controls_test::StyledFixture
{
protected:
    // Root (hidden unless shown) with Bass (Deep, Soft) and Lead (Saw); everything closed and unchecked.
    ZTreeControl& MakeTree(bool checks, bool showRoot)
    {
        ZControl& window = StyledWindow(200, 200);
        window.AddLayout<ZOverlayLayout>(true);
        tree_ = new ZTreeControl(&window, Text("tree"));
        window.GetLayouts().back()->Add(*tree_);
        ZTreeItem& root = tree_->CreateEmptyRoot();
        ZTreeItem& bass = Add(root, "Bass");
        Add(bass, "Deep");
        Add(bass, "Soft");
        Add(Add(root, "Lead"), "Saw");
        tree_->SetItemChecks(checks);
        tree_->SetRootShown(showRoot);
        // New items start open, so the flags are cleared once the items are in place; each test
        // then opens only what it needs.
        ZTreeControl::ClearItemStates(root);
        OpenStyled(window);
        tree_->Refresh();
        return *tree_;
    }
    // The node is named first because the name is part of the returned text, which the tests
    // compare as a whole.
    std::string Store()
    {
        ZXMLNode state;
        state.SetName(Text("state"));
        tree_->StoreWindowState(state);
        return ToText(state);
    }
    // Changes states and selection only: the items stay the same objects, so references taken
    // before a load remain usable.
    void Load(const std::string& text)
    {
        ZXMLNode state;
        controls_test::Parse(state, text);
        tree_->LoadWindowState(state);
    }
    // Not for use after SetRoot(nullptr), as it dereferences the root.
    ZTreeItem& Root() { return *tree_->GetRoot(); }

    ZTreeControl* tree_ = nullptr;
};

TEST_F(TreeStateTest, TheStoredStateHoldsTheSelectedPathThenTheOpenAndCheckedItems)
{
    ZTreeControl& tree = MakeTree(true, false);
    ZTreeItem& bass = *Child(Root(), "Bass");
    ZTreeItem& deep = *Child(bass, "Deep");
    bass.SetOpen(true);
    deep.SetCheckState(1);
    tree.Refresh();
    // RowOf finds only items that have a row, so Bass had to be opened and the rows rebuilt first.
    // With the root hidden the rows are Bass, Deep, Soft, Lead, and Deep is row 1.
    tree.SelectRow(tree.RowOf(&deep), false);
    const std::string stored = Store();
    // The root appears only as the open attribute of the state element, and the selected path
    // begins below it. Soft and Lead are neither open nor checked and leave no entry.
    EXPECT_EQ(stored, "<state open=\"1\"><selected><item id=\"Bass\"/><item id=\"Deep\"/></selected>"
                      "<item open=\"1\" id=\"Bass\"><item check=\"1\" id=\"Deep\"/></item></state>");
    // Loaded into a changed tree: everything else is closed and unchecked, the selection is the path's end.
    ZTreeControl::ClearItemStates(Root());
    // This item is unknown to the stored text, so its check can only vanish if loading resets the
    // items that the text doesn't mention.
    Add(Root(), "New").SetCheckState(1);
    tree.SelectRow(0, false);
    Load(stored);
    EXPECT_TRUE(bass.IsOpen());
    EXPECT_EQ(deep.GetCheckState(), 1);
    EXPECT_EQ(Child(Root(), "New")->GetCheckState(), 0);
    EXPECT_FALSE(Child(Root(), "Lead")->IsOpen());
    EXPECT_EQ(tree.GetSelected(), &deep);
}

TEST_F(TreeStateTest, WithoutCheckBoxesAClosedItemsDescendantsAreNeverWritten)
{
    MakeTree(false, true);
    ZTreeItem& lead = *Child(Root(), "Lead");
    Child(lead, "Saw")->SetOpen(true);  // open below a closed item
    Root().SetOpen(true);
    // With no selection the "selected" element is left out, which keeps the expected text to the
    // items alone.
    tree_->SetSelected(nullptr);
    // Lead is closed and there are no checks to look for, so the open flag of Saw is lost.
    EXPECT_EQ(Store(), "<state open=\"1\"/>");
}

TEST_F(TreeStateTest, WithCheckBoxesAClosedItemCarriesItsCheckedDescendant)
{
    MakeTree(true, true);
    Root().SetOpen(true);
    Child(*Child(Root(), "Lead"), "Saw")->SetCheckState(1);
    tree_->SetSelected(nullptr);
    // Lead has neither an open nor a check attribute; it is written only as a step on the path to
    // Saw.
    EXPECT_EQ(Store(), "<state open=\"1\"><item id=\"Lead\"><item check=\"1\" id=\"Saw\"/></item></state>");
}

TEST_F(TreeStateTest, ItemsWithoutAnIdAreSkippedWithTheirSubtrees)
{
    MakeTree(true, true);
    Root().SetOpen(true);
    ZTreeItem& blank = Add(Root(), "");
    blank.SetOpen(true);
    Add(blank, "Inner").SetCheckState(1);
    tree_->SetSelected(nullptr);
    // The blank item is open and Inner is checked, so both would be written if the blank one had
    // an id to be found by.
    EXPECT_EQ(Store(), "<state open=\"1\"/>");
}

TEST_F(TreeStateTest, IdsMatchWithoutCaseOrAccentsAndTheFirstOfTwoEqualIdsWins)
{
    MakeTree(true, true);
    ZTreeItem& cafe = Root().AddChild(std::make_unique<ZTreeItem>(ZString(u"CAF\u00C9")));
    ZTreeItem& twin = Add(Root(), "Twin");
    Add(Root(), "Twin");
    // "Cafe" has to find the item spelled with capitals and an accented E, and "twin" the first
    // "Twin".
    Load("<state open=\"1\"><selected><item id=\"Cafe\"/></selected><item check=\"1\" id=\"twin\"/></state>");
    EXPECT_EQ(tree_->GetSelected(), &cafe);
    EXPECT_EQ(twin.GetCheckState(), 1);
    // The second twin was added last, so it is the last child; it must stay unchecked.
    EXPECT_EQ(Root().GetChild(Root().GetChildCount() - 1)->GetCheckState(), 0);
}

TEST_F(TreeStateTest, APathThatBreaksOffSelectsTheDeepestItemStillFound)
{
    MakeTree(false, true);
    Load("<state><selected><item id=\"Lead\"/><item id=\"Gone\"/></selected></state>");
    EXPECT_EQ(tree_->GetSelected()->GetId().ToUTF8String(), "Lead");
    // Without "selected" the root becomes the selection.
    Load("<state open=\"1\"/>");
    EXPECT_EQ(tree_->GetSelected(), &Root());
}

TEST_F(TreeStateTest, OpenPathOnlyLeavesOnlyTheSelectionsAncestorsOpen)
{
    MakeTree(false, true);
    tree_->SetTreeFlags(tree_->GetTreeFlags() | ZTreeControl::kOpenPathOnly);
    // The text opens both Bass and Lead. The flag overrides it: Soft lies under Bass, so Lead is
    // closed again.
    Load("<state open=\"1\"><selected><item id=\"Bass\"/><item id=\"Soft\"/></selected>"
         "<item open=\"1\" id=\"Bass\"/><item open=\"1\" id=\"Lead\"/></state>");
    EXPECT_TRUE(Child(Root(), "Bass")->IsOpen());
    EXPECT_FALSE(Child(Root(), "Lead")->IsOpen());
    EXPECT_EQ(tree_->GetSelected()->GetId().ToUTF8String(), "Soft");
}

TEST_F(TreeStateTest, StoringWithAHiddenRootMarksItOpen)
{
    MakeTree(false, false);
    Root().SetOpen(false);
    tree_->SetSelected(nullptr);
    EXPECT_EQ(Store(), "<state open=\"1\"/>");
    // Storing changes the tree itself, not just the text: the root closed above is open
    // afterwards.
    EXPECT_TRUE(Root().IsOpen());
}

TEST_F(TreeStateTest, ATreeWithoutRootStoresOnlyItsWindowState)
{
    MakeTree(true, true);
    tree_->SetRoot(nullptr, true);
    EXPECT_EQ(Store(), "<state/>");
    Load("<state open=\"1\"><selected><item id=\"Bass\"/></selected></state>");
    // With no root there is nothing to select, and the loaded path must be ignored.
    EXPECT_EQ(tree_->GetSelected(), nullptr);
}

TEST_F(TreeStateTest, AHundredDeepStateStoresAndLoads)
{
    MakeTree(true, true);
    ZTreeItem* deep = &Root();
    for (int i = 0; i < 100; ++i)
    {
        // Each new item becomes the parent of the next, giving the chain L0 to L99 below the root.
        deep = &Add(*deep, ("L" + std::to_string(i)).c_str());
        deep->SetOpen(true);
    }
    deep->SetCheckState(1);
    Root().SetOpen(true);
    tree_->Refresh();
    // The rows are Root, Bass, Lead and then the chain, so L99 is row 102; it has a row only
    // because each item above it was opened.
    tree_->SelectRow(tree_->RowOf(deep), false);
    const std::string stored = Store();
    ZTreeControl::ClearItemStates(Root());
    // Moves the selection away, so that finding it on L99 again proves the load.
    tree_->SelectRow(0, false);
    Load(stored);
    EXPECT_EQ(tree_->GetSelected(), deep);
    EXPECT_EQ(deep->GetCheckState(), 1);
    EXPECT_TRUE(deep->GetParent()->IsOpen());
}
}  // namespace
