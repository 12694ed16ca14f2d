// Menus built from entry lists: a row per entry with its caption, help line, icon and command, a separator for a
// negative value, and the value controls' parameter menu.
#include "library/gui/controls/menus/ZStringPairArray.h"
#include "library/gui/controls/base/ZValueControl.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "tests/gui/controls/ZControlsTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using controls_test::Text;

class StringPairArrayTest : public controls_test::StyledFixture
{
};

TEST_F(StringPairArrayTest, EveryEntryBecomesARowAndANegativeValueASeparator)
{
    ZStringPairArray entries;
    entries.AddSeparator();  // a menu never starts with one
    entries.Add(Text("Manual"), Text("Opens the <b>manual</b>."), ZValueControl::kIconHelp, 10);
    entries.AddSeparator();
    entries.Add(Text("About"), Text("Shows the version."), -1, 11);
    // The negative value alone decides: despite its caption and icon 3, this entry must come out
    // as a separator, in row 3 below.
    entries.Add(Text("Hidden rule"), Text(""), 3, -7);
    // The list itself keeps the leading separator, so all five additions count here; it is dropped
    // only when the menu is filled.
    EXPECT_EQ(entries.GetCount(), 5);
    // Index 3 is "About" because both separators take an index of their own: separator 0, "Manual"
    // 1, separator 2.
    EXPECT_EQ(entries.GetEntry(3).value, 11);
    ZControl& window = StyledWindow(100, 100);
    ZPopupMenu menu(&window, Text("help"));
    entries.AppendTo(menu);
    const ZPopupMenu::ItemList& rows = menu.GetItems();
    // Five entries less the leading separator leave four rows, so entry n lands in row n - 1. A
    // wrong count ends the test here, before ItemAt reads rows by index.
    ASSERT_EQ(rows.ItemCount(), 4);
    EXPECT_FALSE(rows.ItemAt(0)->IsSeparator());
    EXPECT_EQ(rows.ItemAt(0)->GetValue(), 10u);
    // The expected text comes from the menu item's own builder, so this checks that caption, help
    // line and icon arrive unchanged, not how the markup is written.
    EXPECT_EQ(
        rows.ItemAt(0)->GetRowMarkup().ToUTF8String(),
        ZMenuItem::BuildRowMarkup(Text("Manual"), Text("Opens the <b>manual</b>."), ZValueControl::kIconHelp, false)
            .ToUTF8String());
    EXPECT_TRUE(rows.ItemAt(1)->IsSeparator());
    EXPECT_EQ(rows.ItemAt(2)->GetValue(), 11u);
    EXPECT_TRUE(rows.ItemAt(3)->IsSeparator());
    entries.Clear(false);
    EXPECT_EQ(entries.GetCount(), 0);
}

TEST_F(StringPairArrayTest, TheParameterMenuOffersTheDefaultValueAndHelpWhenAsked)
{
    for (const bool help : {false, true})
    {
        const ZStringPairArray entries = ZStringPairArray::ParameterMenu(help);
        // Fatal on a mismatch, since entry 1 is read below when help is set.
        ASSERT_EQ(entries.GetCount(), help ? 2 : 1);
        // The default entry comes first with or without help; the help entry only follows it.
        EXPECT_EQ(entries.GetEntry(0).caption.ToUTF8String(), "Default value");
        EXPECT_EQ(entries.GetEntry(0).value, ZStringPairArray::kCommandDefault);
        EXPECT_EQ(entries.GetEntry(0).icon, ZValueControl::kIconReset);
        if (help)
        {
            EXPECT_EQ(entries.GetEntry(1).caption.ToUTF8String(), "Help");
            EXPECT_EQ(entries.GetEntry(1).description.ToUTF8String(), "Displays information about the parameter.");
            EXPECT_EQ(entries.GetEntry(1).value, ZStringPairArray::kCommandHelp);
        }
    }
}
}  // namespace
