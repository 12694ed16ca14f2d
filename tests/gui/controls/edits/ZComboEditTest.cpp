// The combo edit and its drop-down menu window: items from the description, a chosen text replacing the edit's
// silently, a cancelled menu changing nothing and the next showing starting afresh, Up and Down opening the menu
// (also in a multi-line edit), an item without its text, and the help.
#include "library/gui/controls/edits/ZComboEdit.h"
#include "library/core/ZException.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/edits/ZEditElements.h"
#include "library/gui/controls/menus/ZMenuPopupWindow.h"
#include "library/gui/runtime/ZControlElementRegistry.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/gui/controls/ZStyledControlFixture.h"

#include <gtest/gtest.h>

namespace
{
using controltest::EventCounter;

// Builds a combo edit from a description in a styled window and keeps it in combo_, with counter_
// counting its change events. The tests drive its menu by keys or by direct calls and compare the
// edit's text after a Tick. OpenCombo has to run before combo_ is used, as it is null until then.
class ComboEditTest : public controltest::StyledControlFixture
{
protected:
    // The edit's own text is "Hall" in each case, so a test can tell a kept text from a chosen
    // one. An empty list leaves the items element out altogether instead of adding an empty one.
    // The counter is connected last, so nothing that loading or opening does is counted.
    ZComboEdit& OpenCombo(const std::vector<const char*>& items)
    {
        RegisterEditElements();
        ZControl& window = MakeStyledWindow(300, 80);
        ZXMLNode description(ZString("window"));
        ZXMLNode& element = description.AppendChild(ZString("comboedit"));
        element.SetAttribute(ZXMLKey("text"), ZVariant(ZString("Hall")));
        if (!items.empty())
        {
            ZXMLNode& list = element.AppendChild(ZString("items"));
            for (const char* text : items)
                list.AppendChild(ZString("item")).SetAttribute(ZXMLKey("text"), ZVariant(ZString(text)));
        }
        LoadChildElements(window, description, nullptr);
        combo_ = dynamic_cast<ZComboEdit*>(window.GetChildren().back());
        EXPECT_NE(combo_, nullptr);
        combo_->SetBounds(10, 10, 200, 24);
        OpenStyled(window);
        combo_->SetFocus();
        combo_->GetChangeEvent().Connect(&counter_, &EventCounter::OnChange);
        return *combo_;
    }
    ZComboEdit* combo_ = nullptr;
    EventCounter counter_;
};

TEST_F(ComboEditTest, AChosenTextReplacesTheEditsSilentlyAndACancelledMenuChangesNothing)
{
    ZComboEdit& combo = OpenCombo({"Room", "Plate", "Chamber"});
    ZMenuPopupWindow& menu = combo.GetMenu();
    ASSERT_EQ(menu.GetItems().ItemCount(), 3);
    ASSERT_NE(combo.GetMenuButton(), nullptr);
    EXPECT_TRUE(combo.GetMenuButton()->UsesParentHelp());
    combo.GetMenuButton()->Click(ZPoint{});
    Tick();
    EXPECT_TRUE(menu.IsWindowShown());
    EXPECT_EQ(menu.GetChosenValue(), -1);
    menu.EndModal(2);  // cancelled
    Tick();
    EXPECT_EQ(combo.GetText(), ZString("Hall"));

    // The next showing starts with nothing chosen; a row chosen by key replaces the text.
    for (int i = 0; i < 10; ++i)
        Tick();
    Key(kVirtualKeyDown);
    EXPECT_TRUE(menu.IsWindowShown());
    menu.Choose(1);
    // Row 1 gives the value 0, so here the value tells only that something was chosen, against -1
    // for nothing. Which row it was shows in the text: "Plate" is the second item.
    EXPECT_EQ(menu.GetChosenValue(), 0);
    Tick();
    EXPECT_EQ(combo.GetText(), ZString("Plate"));
    // Read after a Tick because change events are queued; before it the count would be 0 even for
    // a combo that does raise one.
    EXPECT_EQ(counter_.changes, 0);

    // Typing stays free; Space types a blank.
    combo.SetCursorPos(5);
    Type(u" x");
    EXPECT_EQ(combo.GetText(), ZString("Plate x"));
    EXPECT_FALSE(menu.IsWindowShown());
}

TEST_F(ComboEditTest, WithoutItemsTheMenuOffersOnlyItsCloseButton)
{
    ZComboEdit& combo = OpenCombo({});
    ZMenuPopupWindow& menu = combo.GetMenu();
    EXPECT_EQ(menu.GetItems().ItemCount(), 0);
    // Either form of closing is accepted, a close button of the window or a button bar, so the
    // test does not depend on the menu's style.
    const bool hasClose = menu.GetCloseButton() != nullptr || menu.GetButtonBar() != nullptr;
    EXPECT_TRUE(hasClose);
    combo.ShowMenu();
    EXPECT_TRUE(menu.IsWindowShown());
    menu.CloseWindow();
    Tick();
    EXPECT_EQ(menu.GetChosenValue(), -1);
    EXPECT_EQ(combo.GetText(), ZString("Hall"));
}

TEST_F(ComboEditTest, UpAndDownOpenTheMenuEvenInAMultiLineEdit)
{
    ZComboEdit& combo = OpenCombo({"a", "b"});
    combo.SetMultiLine(true);
    combo.SetText(ZString("one\ntwo"));
    combo.SetCursorPos(5);
    // Position 5 lies in the second line, behind the "t" of "two". A plain multi-line edit would
    // move the caret to the first line on Up, so the unchanged 5 below shows that the key went to
    // the menu alone.
    Key(kVirtualKeyUp);
    EXPECT_TRUE(combo.GetMenu().IsWindowShown());
    EXPECT_EQ(combo.GetCursorPos(), 5);
    combo.GetMenu().EndModal(2);
}

TEST_F(ComboEditTest, AnItemWithoutItsTextFailsTheLoadAndTheHelpNamesTheComboEdit)
{
    ZControl parent(nullptr, ZString("parent"));
    ZComboEdit combo(&parent, ZString("combo"), ZString());
    ZXMLNode node(ZString("comboedit"));
    node.AppendChild(ZString("items")).AppendChild(ZString("item"));
    try
    {
        combo.LoadFromXML(node);
        ADD_FAILURE() << "no exception";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage(), ZString("Could not find required attribute (text)."));
    }
    ZXMLNode help(ZString("help"));
    combo.StoreHelp(help);
    EXPECT_EQ(help.GetAttributeText(ZXMLKey("controlname"), ZString()), ZString("Combo-edit"));
    // One more child than EditTest expects of a plain edit's help, which has 5.
    EXPECT_EQ(help.GetChildCount(), 6);
}
}  // namespace

namespace
{
TEST_F(ComboEditTest, TenThousandPredefinedTextsOpenInColumnsAsWideAsTheWorkAreaAndTheLastIsChosen)
{
    std::vector<std::string> texts;
    for (int32_t i = 0; i < 10000; ++i)
        texts.push_back("Preset " + std::to_string(i));
    std::vector<const char*> items;
    // The pointers are taken only once texts is complete: a push_back that moves the strings could
    // leave earlier c_str() pointers dangling. texts must also outlive the OpenCombo call, which
    // reads them.
    for (const std::string& text : texts)
        items.push_back(text.c_str());
    ZComboEdit& combo = OpenCombo(items);
    ZMenuPopupWindow& menu = combo.GetMenu();
    ASSERT_EQ(menu.GetItems().ItemCount(), 10000);
    Key(kVirtualKeyDown);
    Tick();
    ASSERT_TRUE(menu.IsWindowShown());
    // The rows go into as many columns as the work area's width holds.
    EXPECT_LE(menu.GetWidth(), 1920);
    // More than half of the 1920 pixels must be used, so a menu that puts its rows into one narrow
    // column fails here.
    EXPECT_GT(menu.GetWidth(), 960);
    EXPECT_GE(menu.GetX(), 0);
    EXPECT_GE(menu.GetY(), 0);
    menu.Choose(9999);
    Tick();
    EXPECT_EQ(combo.GetText(), ZString("Preset 9999"));
    EXPECT_FALSE(menu.IsWindowShown());
}
}  // namespace
