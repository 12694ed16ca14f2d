// The presets window over an editor window and a preset file in the test's user data folder: opening and closing,
// the folder tree with its counts and order, the first-level start of a large tree, search, loading by double click
// and through the Load button, stepping through the list, renaming and deleting through the dialogs, folders, rows
// moved inside a folder and dragged onto another folder, and the window opened on the current preset.
#include "library/gui/presets/ZPresetsWindow.h"
#include "library/core/ZRandomState.h"
#include "library/gui/controls/buttons/ZCaptionButton.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/presets/ZPresetListBox.h"
#include "library/gui/presets/ZPresetTree.h"
#include "library/gui/styles/ZPresetPreview.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/params/presets/ZPresetDocument.h"
#include "tests/gui/presets/ZPresetsGuiSupport.h"
#include "tests/params/presets/ZPresetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Drives a presets window over a preset file and checks the outcome in the list rows, the tree
// labels, the loaded target and the stored file. Each test first writes an XML body with
// WritePresets and then opens the window, since tree and list are built from that file. Actions
// come as injected clicks and characters or as direct calls on the window. Rows, Folders and
// StoredNames flatten the state into string vectors, so one comparison covers both content and
// order. Calls that open a dialog need their answers queued with During beforehand. The fixture's
// manager and target are shared by every window a test opens.
class PresetsWindowTest : public presets_test::PresetFileFixture
{
protected:
    // The name given here comes back in the window's name, Presets_WindowTest, and in its state
    // file, so changing it breaks the tests that spell those out.
    PresetsWindowTest() : PresetFileFixture("WindowTest") {}
    // Name and info go into the XML unescaped, so callers must keep quotes, ampersands and angle
    // brackets out of them. An empty info leaves the attribute out altogether: Preset("Big", 1)
    // gives <preset name="Big" value="1"/>.
    static std::string Preset(const std::string& name, int value, const std::string& info = "")
    {
        return "<preset name=\"" + name + "\" value=\"" + std::to_string(value) + "\"" +
               (info.empty() ? "" : " info=\"" + info + "\"") + "/>";
    }
    // The body is nested as it stands, so folders can hold presets and further folders; an empty
    // body gives a folder without children.
    static std::string Folder(const std::string& name, const std::string& body)
    {
        return "<Directory Name=\"" + name + "\">" + body + "</Directory>";
    }
    ZPresetsWindow& Open() { return OpenPresetsWindow(); }
    // Takes the texts in list order. A row shown as a picture contributes an empty string, not its
    // preset's name.
    static std::vector<std::string> Rows(const ZPresetsWindow& window)
    {
        std::vector<std::string> rows;
        for (int32_t i = 0; i < window.GetList().GetCount(); ++i)
            rows.push_back(window.GetList().GetItem(i)->GetText().ToUTF8String());
        return rows;
    }
    // The tree's rows: each folder's label text (name and count), indented by level.
    static std::vector<std::string> Folders(const ZPresetsWindow& window)
    {
        std::vector<std::string> rows;
        // GetRows holds the rows on show, not the whole tree: folders below a closed one are
        // missing. The root is at level 0 and gets no indent, its children get two blanks.
        for (const ZPresetTreeNode* node : window.GetTree().GetRows())
            rows.push_back(std::string(size_t(node->GetLevel()) * 2, ' ') + node->label.ToUTF8String());
        return rows;
    }
    // The document as another instance reads it from disk.
    std::vector<std::string> StoredNames(const char* folder = nullptr) const
    {
        // Folders are listed along with presets: their Name attribute answers to the key "name"
        // too, which is why the folder Mix below yields S1, S2 and S3 before its presets.
        return StoredChildren(folder, [](const ZXMLNode& child)
                              { return child.GetAttributeText(ZXMLKey("name"), ZString()).ToUTF8String(); });
    }
    // x and y are relative to the control. Click works on the native window, so the control's
    // origin is added first; the tick afterwards lets the window react before the caller checks
    // anything.
    void ClickInWindow(ZControl& control, int32_t x, int32_t y)
    {
        const ZPoint at = control.GetOriginInWindow();
        Click(control.GetWindow()->GetNativeId(), at.x + x, at.y + y);
        Tick();
    }
    void Shot(ZPresetsWindow& window, const std::string& name)
    {
        // Redraw and tick come before the picture is taken, so that it shows the state the test
        // has just reached.
        window.Invalidate();
        Tick();
        ZBitmap picture;
        window.TakeWindowScreenshot(picture);
        controls_test::SaveScreenshot(picture, name);
    }
};

// Ten presets in five folders, three of them in the top-level Randomizer, hence the root count of
// 7. The folders are stored as Zeta, alpha, Beta, so the tree's alpha, Beta, Zeta proves a sort
// that ignores case; plain byte order would put alpha last. The std::string in the middle is
// needed because two literals cannot be joined with +.
const std::string kBody = "<preset name=\"Kick Room\" value=\"1\" info=\"tight kick\"/>" +
                          std::string("<Directory Name=\"Zeta\"><preset name=\"Z1\" value=\"2\"/></Directory>") +
                          "<Directory Name=\"alpha\"><preset name=\"Kick Hall\" value=\"3\"/>"
                          "<Directory Name=\"Randomizer\"><preset name=\"R nested\" value=\"4\"/></Directory>"
                          "</Directory>"
                          "<Directory Name=\"Beta\"><preset name=\"Plate\" value=\"5\" info=\"bright\"/>"
                          "<preset name=\"Pad\" value=\"6\"/></Directory>"
                          "<Directory Name=\"Randomizer\"><preset name=\"R1\" value=\"7\"/>"
                          "<preset name=\"R2\" value=\"8\"/><preset name=\"Kick R\" value=\"9\"/></Directory>"
                          "<preset name=\"Wide\" value=\"10\"/>";

TEST_F(PresetsWindowTest, TheTreeShowsTheFoldersSortedWithTheirCountsAndASecondOpenCloses)
{
    WritePresets(kBody);
    ZPresetsWindow& window = Open();
    EXPECT_EQ(window.GetName().ToUTF8String(), "Presets_WindowTest");
    EXPECT_TRUE(window.IsWindowShown());
    // Top-level randomizer presets leave the root's count; a nested "Randomizer" is hidden yet counted.
    EXPECT_EQ(Folders(window), (std::vector<std::string>{"Root (7)", "  alpha (2)", "  Beta (2)", "  Zeta (1)"}));
    // Without a search the list holds the selected folder's own presets, here the root's two,
    // although the root's count also covers its subfolders.
    EXPECT_EQ(Rows(window), (std::vector<std::string>{"Kick Room", "Wide"}));
    // Five folders stay below the limit of twenty at which auto open starts switched on.
    EXPECT_FALSE(window.IsAutoOpen());
    Shot(window, "presets-window");
    // A second request closes the window; a third builds a fresh one.
    ShowPresetsWindow(manager_, *panel_, false);
    // The close takes effect within the call, with no tick in between, so the next Open builds a
    // window instead of closing one.
    EXPECT_EQ(ZPresetsWindow::Of(manager_), nullptr);
    ZPresetsWindow& again = Open();
    EXPECT_EQ(Folders(again).size(), 4u);
}

// The header items stand at the right end of their caption whatever the width: after a resize they follow it,
// and the tree and the list never get narrower than their titles and items need (Close all was cut at the
// splitter). The information field carries its title and Edit item.
TEST_F(PresetsWindowTest, TheCaptionItemsFollowTheWidthAndAreNeverCut)
{
    WritePresets(kBody);
    ZPresetsWindow& window = Open();
    // Looks among the direct children by name and returns null when there is no caption panel; the
    // callers have to test for that.
    const auto panelOf = [](const ZControl& control) -> ZControl*
    {
        for (ZControl* child : control.GetChildren())
            if (child->GetName() == ZString("CaptionPanel"))
                return child;
        return nullptr;
    };
    // The last item ends at the caption's end, which keeps its distance to the control's right edge; the title
    // keeps room for its text.
    const auto gapOf = [&](const ZControl& control)
    {
        // The free space to the right of the panel: a control 300 wide with its panel at 4 and 290
        // wide gives 6. A missing panel gives -1, which the check for at least 0 would catch.
        const ZControl* panel = panelOf(control);
        return panel != nullptr ? control.GetWidth() - panel->GetX() - panel->GetWidth() : -1;
    };
    // Measured before any resize, as these are the reference values for the later widths. For the
    // "opened" round the comparison therefore holds by itself.
    const int32_t treeGap = gapOf(window.GetTree()), listGap = gapOf(window.GetList());
    // An ASSERT in here leaves the lambda, not the test, so the remaining controls are still
    // checked after a failure.
    const auto expectFitted = [&](const ZControl& control, const char* last, const std::string& when)
    {
        ZControl* panel = panelOf(control);
        ASSERT_NE(panel, nullptr) << when;
        ZControl* item = panel->FindChild(ZString(last));
        ASSERT_NE(item, nullptr) << last;
        // The right edges must coincide exactly: in a panel 200 wide, an item 60 wide has to start
        // at 140.
        EXPECT_EQ(item->GetX() + item->GetWidth(), panel->GetWidth()) << last << " " << when;
        EXPECT_GE(gapOf(control), 0) << last << " " << when;
        // The information field is held to a gap of at least 0, while the tree and the list must
        // keep the gap they opened with.
        if (&control != window.GetInfoField())
        {
            EXPECT_EQ(gapOf(control), &control == &window.GetTree() ? treeGap : listGap) << last << " " << when;
        }
        // Relies on the title being the panel's first child; 40 is the least width it may shrink
        // to.
        EXPECT_GE(panel->GetChildren().front()->GetWidth(), 40) << control.GetTitle().ToUTF8String() << " " << when;
    };
    expectFitted(window.GetTree(), "CloseAll", "opened");
    expectFitted(window.GetList(), "Next", "opened");
    ASSERT_NE(window.GetInfoField(), nullptr);
    expectFitted(*window.GetInfoField(), "Edit", "opened");
    EXPECT_EQ(window.GetInfoField()->GetTitle().ToUTF8String(), "Preset information");

    // The height stays the same, so any shift of the items comes from the width alone.
    window.SetSize(window.GetWidth() + 240, window.GetHeight());
    window.Relayout();
    Tick();
    expectFitted(window.GetTree(), "CloseAll", "wider");
    expectFitted(window.GetList(), "Next", "wider");
    expectFitted(*window.GetInfoField(), "Edit", "wider");
    // As narrow as the window lets itself be made.
    window.ComputeMinimumSizes();
    // The minimum width is read after ComputeMinimumSizes has run, so it reflects the items and
    // titles as they are now.
    window.SetSize(window.GetMinimumWidth(), window.GetHeight());
    window.Relayout();
    Tick();
    expectFitted(window.GetTree(), "CloseAll", "narrowest");
    expectFitted(window.GetList(), "Next", "narrowest");
    Shot(window, "presets-window-narrowest");
}

// Every text item of a caption bar shows its whole text: a caption button paints its face over its element's
// borders as well, so the text's measured height fits the button, and the button lies inside its band.
TEST_F(PresetsWindowTest, EveryTextCaptionItemLiesWhollyInsideItsBand)
{
    WritePresets(kBody);
    ZPresetsWindow& window = Open();
    ASSERT_NE(window.GetInfoField(), nullptr);
    // Collects the names of the items measured. Without the comparison at the end, a loop that
    // skipped every item would pass unnoticed.
    std::vector<std::string> checked;
    // The order here, and the child order within each panel, fixes the order of the names expected
    // at the end.
    const std::vector<const ZControl*> captionedControls{&window, &window.GetTree(), &window.GetList(),
                                                         window.GetInfoField()};
    for (const ZControl* captioned : captionedControls)
    {
        const ZControl* panel = nullptr;
        for (const ZControl* child : captioned->GetChildren())
            if (child->GetName() == ZString("CaptionPanel"))
                panel = child;
        ASSERT_NE(panel, nullptr) << captioned->GetName().ToUTF8String();
        for (const ZControl* child : panel->GetChildren())
        {
            // Children that are no caption controls, are hidden or have no text are passed over.
            // The list's Next item exists, yet is missing from the expected names because it is
            // skipped here.
            const auto* item = dynamic_cast<const ZCaptionControl*>(child);
            if (item == nullptr || !item->IsVisible() || item->GetCaption().GetText().IsEmpty())
                continue;
            const std::string name = item->GetName().ToUTF8String();
            ZBitmap target;
            // The drawer needs a bitmap to work on, but the text is just measured and never looked
            // at, so one pixel is enough.
            target.SetSize(1, 1);
            ZDrawerToZBitmap drawer(target);
            // Style and state are set before measuring, so that the size is the one for the item's
            // present look.
            drawer.SetStyle(item->FindStyle(), item);
            drawer.SetControlState(item->GetStateBits());
            int32_t w = 0, h = 0;
            item->GetCaption().MeasureText(drawer, w, h);
            // A height of 0 would satisfy the next check for any button, so it is ruled out first.
            EXPECT_GT(h, 0) << name;
            EXPECT_GE(item->GetHeight(), h) << name;
            EXPECT_GE(item->GetY(), 0) << name;
            EXPECT_LE(item->GetY() + item->GetHeight(), panel->GetHeight()) << name;
            checked.push_back(name);
        }
    }
    EXPECT_EQ(checked, (std::vector<std::string>{"Backup", "Restore", "AutoOpen", "OpenAll", "CloseAll",
                                                 "ShowFavourite", "Sort", "Edit"}));
}

TEST_F(PresetsWindowTest, ALargeTreeStartsWithAutoOpenAndOnlyTheFirstLevelShown)
{
    // The two counts lie on either side of the limit: 19 folders open fully, 20 start with auto
    // open.
    for (int folders : {19, 20})
    {
        manager_.SetPart(nullptr);
        // With 19 folders, F0 to F18 make ten top-level folders and G1 to G17 nine nested ones,
        // F18 staying without a partner. With 20, G19 joins it, giving ten and ten.
        std::string body;
        // Half the folders top level, each other one nested in the one before.
        for (int i = 0; i < folders; i += 2)
            body +=
                Folder("F" + std::to_string(i), Preset("P" + std::to_string(i), i) +
                                                    (i + 1 < folders ? Folder("G" + std::to_string(i + 1), "") : ""));
        WritePresets(body);
        ZPresetsWindow& window = Open();
        EXPECT_EQ(window.IsAutoOpen(), folders == 20) << folders;
        // The added 1 is the root's row. Twenty folders show 11 rows, the nested ten being closed;
        // nineteen show all 20.
        EXPECT_EQ(window.GetTree().GetRows().size(), size_t(folders == 20 ? 1 + 10 : 1 + folders)) << folders;
    }
}

TEST_F(PresetsWindowTest, TheSearchListsMatchesBelowTheFolderAndTheLabelsCountThem)
{
    WritePresets(kBody);
    ZPresetsWindow& window = Open();
    ASSERT_NE(window.GetSearchField(), nullptr);
    // Words separated by a blank must all match, in name or information and in any case; a bar
    // means either side. "bright|wide" finds Plate by its information and Wide by its name. Two
    // blanks still count as a search, one without terms, and list all ten presets below the root.
    struct Case
    {
        const char* text;
        // Matches come in file order, not in the tree's sorted order: Z1 from Zeta stands before
        // Kick Hall from alpha.
        std::vector<std::string> rows;
        // Top-level Randomizer presets are listed but not counted, so "kick" shows three rows
        // while the label says 2 of 7.
        const char* rootLabel;
    } cases[] = {
        {"kick", {"Kick Room", "Kick Hall", "Kick R"}, "Root (2 of 7)"},
        {"KICK tight", {"Kick Room"}, "Root (1 of 7)"},
        {"bright|wide", {"Plate", "Wide"}, "Root (2 of 7)"},
        {"  ",
         {"Kick Room", "Z1", "Kick Hall", "R nested", "Plate", "Pad", "R1", "R2", "Kick R", "Wide"},
         "Root (7 of 7)"},
    };
    for (const Case& c : cases)
    {
        // The list is refreshed by hand below, so these cases do not depend on SetText announcing
        // a change.
        window.GetSearchField()->SetText(ZString(c.text));
        Tick();
        window.RefreshPresetList();
        EXPECT_EQ(Rows(window), c.rows) << c.text;
        EXPECT_EQ(window.GetRootNode()->label.ToUTF8String(), c.rootLabel) << c.text;
    }
    // Typing into the field refreshes the list at each change.
    window.GetSearchField()->SetText(ZString());
    // Characters are injected into the window, not the field, and reach the field through the
    // focus.
    window.GetSearchField()->SetFocus();
    // The std::u16string drops the literal's closing null, which a loop over the bare literal
    // would send as a fifth character.
    for (char16_t c : std::u16string(u"kick"))
        system_->InjectCharacter(window.GetNativeId(), c);
    system_->ProcessPendingMessages();
    Tick();
    Tick();
    EXPECT_EQ(window.GetSearchField()->GetText().ToUTF8String(), "kick");
    EXPECT_EQ(Rows(window), (std::vector<std::string>{"Kick Room", "Kick Hall", "Kick R"}));
    Shot(window, "presets-window-search");
    // An empty text ends the search, unlike blanks: the list returns to the selected folder's own
    // presets.
    window.OnClearSearch();
    EXPECT_EQ(Rows(window), (std::vector<std::string>{"Kick Room", "Wide"}));
}

TEST_F(PresetsWindowTest, ADoubleClickOrTheLoadButtonLoadsThePresetAndMakesItCurrent)
{
    WritePresets(kBody);
    ZPresetsWindow& window = Open();
    SelectFolder(window, "Beta");
    EXPECT_EQ(Rows(window), (std::vector<std::string>{"Plate", "Pad"}));
    ZPresetListBox& list = window.GetList();
    // The rectangle is in the list's coordinates. Both clicks aim at its centre, well away from
    // the neighbouring rows.
    const ZRect second = list.GetItemRect(1);
    ClickInWindow(list, (second.left + second.right) / 2, (second.top + second.bottom) / 2);
    // One click selects and no more; the next one on the same spot completes the double click, so
    // nothing slow belongs between them.
    EXPECT_EQ(list.GetCurrent(), 1);
    ClickInWindow(list, (second.left + second.right) / 2, (second.top + second.bottom) / 2);
    // The load need not be finished when the second click returns, so a few ticks pass before the
    // target is read.
    for (int i = 0; i < 3; ++i)
        Tick();
    EXPECT_EQ(target_.value, 6);
    EXPECT_EQ(manager_.GetCurrentPreset().name.ToUTF8String(), "Pad");
    // The id is the path of names joined by "~", which tells presets of the same name in different
    // folders apart.
    EXPECT_EQ(manager_.GetCurrentPreset().id.ToUTF8String(), "Beta~Pad");
    // The information field follows the selection.
    const ZRect first = list.GetItemRect(0);
    ClickInWindow(list, (first.left + first.right) / 2, (first.top + first.bottom) / 2);
    Tick();
    // Selecting Plate fills the field without loading it; its value 5 reaches the target through
    // the button below.
    EXPECT_EQ(window.GetInfoField()->GetText().ToUTF8String(), "bright");
    ZControl* load = list.FindChild(ZString("load"));
    ASSERT_NE(load, nullptr);
    ClickInWindow(*load, load->GetWidth() / 2, load->GetHeight() / 2);
    EXPECT_EQ(target_.value, 5);
    EXPECT_EQ(manager_.GetCurrentPreset().name.ToUTF8String(), "Plate");
}

TEST_F(PresetsWindowTest, PreviousNextAndRandomStepThroughTheListWithWrapAround)
{
    std::string body;
    for (int i = 0; i < 4; ++i)
        body += Preset("P" + std::to_string(i), i + 1);
    WritePresets(body);
    ZPresetsWindow& window = Open();
    // Row i holds the value i + 1. From row 3 a step of +1 wraps to row 0, value 1, and from row 0
    // a step of -1 wraps to row 3, value 4; the other two cases stay inside the list.
    struct Case
    {
        int32_t selected;
        int32_t delta;
        int expectedValue;
    } cases[] = {{3, +1, 1}, {0, -1, 4}, {1, +1, 3}, {2, -1, 2}};
    for (const Case& c : cases)
    {
        window.GetList().SetSelection(ZListBox::IndexRequest::Plain(c.selected), false);
        ASSERT_EQ(window.GetList().GetCurrent(), c.selected);
        window.LoadAdjacentListPreset(c.delta);
        EXPECT_EQ(target_.value, c.expectedValue) << c.selected << " " << c.delta;
    }
    // Random draws row draw % n from the shared generator.
    ZRandomState::Set(12345);
    // Repeats the generator's first step after the seed. The prediction holds as long as nothing
    // else draws a number between setting the seed and loading the preset.
    const uint32_t draw = uint32_t(ZRandomState::Step(12345) >> 16);
    window.LoadRandomListPreset();
    // A draw of 10, for instance, gives 10 % 4 = row 2 and so the value 3.
    EXPECT_EQ(target_.value, int(draw % 4) + 1);
}

TEST_F(PresetsWindowTest, RenameAndDeleteGoThroughTheirDialogsAndReachTheFile)
{
    WritePresets(Folder("Halls", Preset("Big", 1, "long tail") + Preset("Small", 2)));
    ZPresetsWindow& window = Open();
    SelectFolder(window, "Halls");
    window.GetList().SetSelection(ZListBox::IndexRequest::Plain(0), false);
    std::string title;
    // Queued ahead of RenamePreset, which returns once its dialog is closed. This first step fills
    // in the name and the second presses Ok.
    During(
        [&]
        {
            ZControl* dialog = Modal();
            ASSERT_NE(dialog, nullptr);
            // Copied while the dialog is open, because it can no longer be asked once RenamePreset
            // has returned.
            title = dialog->GetTitle().ToUTF8String();
            for (ZControl* child : dialog->GetChildren())
                if (auto* edit = dynamic_cast<ZEdit*>(child))
                {
                    edit->SetText(ZString("Cathedral"));
                    break;
                }
        });
    During([&] { ClickButton("Ok"); });
    window.RenamePreset();
    EXPECT_EQ(title, "Rename preset");
    // The renamed preset keeps its place; neither the list nor the file is sorted again.
    EXPECT_EQ(Rows(window), (std::vector<std::string>{"Cathedral", "Small"}));
    EXPECT_EQ(StoredNames("Halls"), (std::vector<std::string>{"Cathedral", "Small"}));

    // No keeps the preset; Yes deletes it, and the row after it is selected.
    std::string question;
    During(
        [&]
        {
            ZControl* box = Modal();
            ASSERT_NE(box, nullptr);
            ZBitmap picture;
            // The picture has to come before the button, which closes the box.
            box->TakeWindowScreenshot(picture);
            controls_test::SaveScreenshot(picture, "presets-window-delete-question");
            // Button1 is the No of the question and Button0 the Yes.
            ClickButton("Button1");
        });
    window.DeletePreset();
    EXPECT_EQ(StoredNames("Halls").size(), 2u);
    During([&] { ClickButton("Button0"); });
    window.DeletePreset();
    EXPECT_EQ(Rows(window), (std::vector<std::string>{"Small"}));
    EXPECT_EQ(StoredNames("Halls"), (std::vector<std::string>{"Small"}));
    // Small has moved up into row 0 and is selected, so a further delete would hit it without a
    // new selection.
    EXPECT_EQ(window.GetList().GetSelectedPreset()->GetAttributeText(ZXMLKey("name"), ZString()).ToUTF8String(),
              "Small");
}

TEST_F(PresetsWindowTest, FoldersAreAddedRenamedAndDeletedInTheTreeAndTheFile)
{
    WritePresets(Folder("Halls", Preset("Big", 1)) + Preset("Loose", 2));
    ZPresetsWindow& window = Open();
    // The root stays: Rename and Delete are disabled there.
    EXPECT_FALSE(window.GetTree().FindChild(ZString("rename"))->IsEnabled());
    SelectFolder(window, "Halls");
    EXPECT_TRUE(window.GetTree().FindChild(ZString("rename"))->IsEnabled());
    // Confirms the dialog with the name it suggests, since no step changes the text first.
    During([&] { ClickButton("Ok"); });
    window.NewFolder();
    // Confirmed unchanged: "New folder " with its blank, selected and empty.
    ASSERT_NE(window.GetTree().GetSelected(), nullptr);
    EXPECT_EQ(window.GetTree().GetSelected()->name.ToUTF8String(), "New folder ");
    EXPECT_TRUE(Rows(window).empty());
    // The new folder is appended behind the presets already there and is stored at once.
    EXPECT_EQ(StoredNames("Halls"), (std::vector<std::string>{"Big", "New folder "}));
    During([&] { ClickButton("Button0"); });
    window.DeleteFolder();
    // After a delete the selection goes to the parent folder, and the list follows it.
    EXPECT_EQ(window.GetTree().GetSelected()->name.ToUTF8String(), "Halls");
    EXPECT_EQ(StoredNames("Halls"), (std::vector<std::string>{"Big"}));
    EXPECT_EQ(Rows(window), (std::vector<std::string>{"Big"}));
}

TEST_F(PresetsWindowTest, AMovedRowCountsFromTheFoldersFirstPresetAndADropMovesItToTheFolder)
{
    // Three folders stand before the presets in Mix, so preset row 0 is child 3. Taking the row
    // for a child index would move S1 instead of A.
    WritePresets(
        Folder("Mix", Folder("S1", "") + Folder("S2", "") + Folder("S3", "") + Preset("A", 1) + Preset("B", 2)) +
        Folder("Other", Preset("C", 3)) + Preset("Top", 4));
    ZPresetsWindow& window = Open();
    SelectFolder(window, "Mix");
    // Moves A from row 0 to row 1, that is from child 3 to child 4; the folders keep their places.
    window.MovePreset(0, 1);
    EXPECT_EQ(StoredNames("Mix"), (std::vector<std::string>{"S1", "S2", "S3", "B", "A"}));
    EXPECT_EQ(Rows(window), (std::vector<std::string>{"B", "A"}));

    // A preset row dragged over the tree selects the folder under it; the drop moves it there.
    window.GetList().SetSelection(ZListBox::IndexRequest::Plain(1), false);
    ZPresetTree& tree = window.GetTree();
    ZPresetTreeNode* other = nullptr;
    for (ZPresetTreeNode* node : tree.GetRows())
        if (node->name.ToUTF8String() == "Other")
            other = node;
    ASSERT_NE(other, nullptr);
    // The row's rectangle is in the tree's coordinates, as is the point handed to the drag calls.
    const ZRect row = tree.GetRowRect(tree.RowOf(other));
    const ZPoint at{(row.left + row.right) / 2, (row.top + row.bottom) / 2};
    // The kind of the dragged data decides: "file" is refused over the very row that accepts
    // "preset".
    EXPECT_FALSE(tree.OnDragOver(&window.GetList(), ZString("file"), at));
    EXPECT_TRUE(tree.OnDragOver(&window.GetList(), ZString("preset"), at));
    EXPECT_EQ(tree.GetSelected(), other);
    EXPECT_TRUE(tree.AcceptDrop(&window.GetList(), ZString("preset"), at));
    // Plays the end of a drag in its order, the tree accepting first and the list then being told
    // of the success. The file is compared after both.
    window.GetList().OnDragFinished(&tree, ZString("preset"), at, true);
    // The dropped preset goes to the end of its new folder.
    EXPECT_EQ(StoredNames("Other"), (std::vector<std::string>{"C", "A"}));
    EXPECT_EQ(StoredNames("Mix"), (std::vector<std::string>{"S1", "S2", "S3", "B"}));
    // The tree went back to the folder the list showed.
    EXPECT_EQ(tree.GetSelected()->name.ToUTF8String(), "Mix");
    EXPECT_EQ(Rows(window), (std::vector<std::string>{"B"}));
    // A drop outside the rows moves nothing.
    window.GetList().SetSelection(ZListBox::IndexRequest::Plain(0), false);
    // The same x with a y far below the last row, so the height alone makes the drop miss.
    EXPECT_FALSE(tree.AcceptDrop(&window.GetList(), ZString("preset"), ZPoint{at.x, 100000}));
    EXPECT_EQ(StoredNames("Mix"), (std::vector<std::string>{"S1", "S2", "S3", "B"}));
}

TEST_F(PresetsWindowTest, TheWindowOpensOnTheCurrentPresetsFolderAndRow)
{
    WritePresets(Preset("Top", 1) + Folder("Plates", Preset("Bright", 2) + Preset("Dark", 3)));
    // No window has read the file yet, so the document must be loaded before a folder can be
    // looked up in it.
    manager_.LoadXML();
    ZXMLNode* plates = manager_.GetDocument().FindSubItemWithAttribute(ZString("Directory"), ZString("Name"),
                                                                       ZVariant(ZString("Plates")));
    ASSERT_NE(plates, nullptr);
    // The last child is Dark in row 1, so a window that merely opened on the first row would fail.
    // It is recorded before Open, which takes folder and row from it.
    manager_.RecordCurrentPreset(*plates->GetLastChild());
    ZPresetsWindow& window = Open();
    ASSERT_NE(window.GetTree().GetSelected(), nullptr);
    EXPECT_EQ(window.GetTree().GetSelected()->name.ToUTF8String(), "Plates");
    EXPECT_EQ(window.GetList().GetCurrent(), 1);
    EXPECT_EQ(Rows(window), (std::vector<std::string>{"Bright", "Dark"}));
}

TEST_F(PresetsWindowTest, AnEmptyDocumentGivesNoSearchNoInformationAndDisabledPresetButtons)
{
    // With no presets there are no names to work with, so the search field, the information field
    // and the rename button are not created at all, while the load button exists but is disabled.
    WritePresets("");
    ZPresetsWindow& window = Open();
    EXPECT_FALSE(window.ArePresetsNamed());
    EXPECT_EQ(window.GetSearchField(), nullptr);
    EXPECT_EQ(window.GetInfoField(), nullptr);
    EXPECT_EQ(window.GetList().FindChild(ZString("rename")), nullptr);
    EXPECT_FALSE(window.GetList().FindChild(ZString("load"))->IsEnabled());
    // Loading and stepping an empty list do nothing.
    window.LoadSelectedPreset();
    // Stepping with wrap-around and drawing a row both divide by the row count, so an empty list
    // has to be left before that.
    window.LoadAdjacentListPreset(+1);
    window.LoadRandomListPreset();
    EXPECT_EQ(target_.loads, 0);
}
}  // namespace

namespace
{
TEST_F(PresetsWindowTest, AReopenedWindowComesBackOnTheFolderAndRowItWasClosedOn)
{
    WritePresets(kBody);
    {
        ZPresetsWindow& window = Open();
        SelectFolder(window, "Beta");
        // Row 1 of Beta differs from the root and the first row, so finding it again shows that
        // both were stored.
        window.GetList().SetSelection(ZListBox::IndexRequest::Plain(1), false);
        window.CloseWindow();
        // Lets the close run to its end before the window's state file is looked for.
        Tick();
    }
    manager_.SetPart(nullptr);
    EXPECT_TRUE(std::filesystem::exists(presettest::UserFolder() / "Window_Presets_WindowTest.winstate"));
    ZPresetsWindow& again = Open();
    ASSERT_NE(again.GetTree().GetSelected(), nullptr);
    EXPECT_EQ(again.GetTree().GetSelected()->name.ToUTF8String(), "Beta");
    EXPECT_EQ(again.GetList().GetCurrent(), 1);
    EXPECT_EQ(Rows(again), (std::vector<std::string>{"Plate", "Pad"}));
    // The manager's current preset wins over the stored folder and row.
    manager_.SetPart(nullptr);
    ZXMLNode* alpha = manager_.GetDocument().FindSubItemWithAttribute(ZString("Directory"), ZString("Name"),
                                                                      ZVariant(ZString("alpha")));
    ASSERT_NE(alpha, nullptr);
    // Kick Hall, row 0 of alpha, differs from the stored Beta and row 1 in both folder and row, so
    // the checks below can tell which source won.
    manager_.RecordCurrentPreset(*alpha->GetFirstChild());
    ZPresetsWindow& current = Open();
    EXPECT_EQ(current.GetTree().GetSelected()->name.ToUTF8String(), "alpha");
    EXPECT_EQ(current.GetList().GetCurrent(), 0);
}
// Draws a preset as a 72 by 24 swatch whose shade is its value; none for a preset without a value.
class SwatchTarget : public presettest::NumberTarget, public ZPresetPreview
{
public:
    // Returning false leaves the caption untouched, and the row then keeps the preset's name.
    bool PreviewPreset(const ZXMLNode& preset, ZCaption& caption) const override
    {
        const ZVariant* value = preset.FindAttribute(ZXMLKey("value"));
        if (value == nullptr)
            return false;
        auto picture = std::make_shared<ZBitmap>(72, 24);
        // Keeps the low eight bits of the product: 1 gives 40, 5 gives 200, and 7 gives 280, which
        // wraps to 24.
        const uint32_t shade = uint32_t(value->ToInt32() * 40) & 0xFFu;
        // Every pixel gets full alpha and the shade in bits 16 to 23, where the test reads it
        // back.
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 0; x < 72; ++x)
                picture->PixelAt(x, y) = 0xFF000000u | (shade << 16) | 0x2040u;
        // The caption takes over the shared pointer, so the picture lives on after this function
        // returns.
        caption.Edit().SetOwnedBitmap(std::move(picture));
        return true;
    }
};

// A target that draws its presets lists them as pictures instead of names; a preset it cannot draw and one whose
// settings are damaged keep their names.
TEST_F(PresetsWindowTest, ATargetThatDrawsItsPresetsListsThemAsPictures)
{
    // The preset called Nameless does have a name; what it lacks is the value, so it cannot be
    // drawn. Broken claims to be compressed but holds plain text.
    WritePresets(Preset("Dark", 1) + "<preset name=\"Nameless\"/>" + Preset("Bright", 5) +
                 "<preset name=\"Broken\" compressed=\"1\">not deflated</preset>");
    SwatchTarget swatches;
    // The target is set before the window opens, as the rows are made with the previews of the
    // target in force.
    manager_.SetTarget(&swatches, nullptr, ZString("WindowTest"), ZString());
    ZPresetsWindow& window = Open();
    const ZListBox& list = window.GetList();
    ASSERT_EQ(list.GetCount(), 4);
    struct Row
    {
        const char* name;  // the text a row without a picture keeps
        int32_t shade;  // the picture's red, -1 for none
    };
    const Row rows[] = {{"", 40}, {"Nameless", -1}, {"", 200}, {"Broken", -1}};
    for (int32_t i = 0; i < 4; ++i)
    {
        const ZCaption& caption = list.GetItem(i)->GetCaption();
        EXPECT_EQ(caption.GetText().ToUTF8String(), rows[i].name) << i;
        const ZBitmap* picture = caption.Data().iconBitmap;
        if (rows[i].shade < 0)
        {
            EXPECT_EQ(picture, nullptr) << i;
            continue;
        }
        ASSERT_NE(picture, nullptr) << i;
        // The last pixel of the 72 by 24 picture shows that it has its full size and is filled to
        // the corner.
        EXPECT_EQ((picture->PixelAt(71, 23) >> 16) & 0xFFu, uint32_t(rows[i].shade)) << i;
    }
    Shot(window, "presets-window-pictures");
    // The swatch target is a local object, so the fixture's own target goes back before it is
    // destroyed; otherwise the manager would keep a dangling pointer.
    manager_.SetTarget(&target_, nullptr, ZString("WindowTest"), ZString());
}
}  // namespace
