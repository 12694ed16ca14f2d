// The presets window's authoring tools: present only in authoring mode (and the naming ones only for named presets),
// the permanent sort, the random add and rename from the word lists, the authors report on the clipboard and in a
// box, and every preset folder file below a chosen directory imported at once, a damaged one told on its own.
#include "library/core/ZRandomState.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/lists/ZDirectoryTree.h"
#include "library/gui/controls/statics/ZStaticControl.h"
#include "library/gui/presets/ZPresetListBox.h"
#include "library/gui/presets/ZPresetTree.h"
#include "library/gui/presets/ZPresetsWindow.h"
#include "library/gui/presets/dialogs/ZMessageBox.h"
#include "library/gui/presets/files/ZFileDialogs.h"
#include "library/gui/window/ZClipboard.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/params/presets/ZPresetDocument.h"
#include "library/params/presets/ZPresetExchange.h"
#include "library/params/presets/ZPresetNames.h"
#include "tests/gui/presets/ZPresetsGuiSupport.h"
#include "tests/params/presets/ZPresetTestSupport.h"
#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Each test writes a preset file, opens the presets window over the panel, calls the window's
// authoring methods directly and reads the outcome back from disk through a second manager, so a
// change that stays in memory does not count. A call that opens a modal box returns only when the
// box is closed, so the steps that answer the box are queued before the call.
class PresetsAuthoringTest : public presets_test::PresetFileFixture
{
protected:
    PresetsAuthoringTest() : PresetFileFixture("AuthoringTest") {}
    void SetUp() override
    {
        PresetFileFixture::SetUp();
        SetPresetAuthoringMode(true);
    }
    void TearDown() override
    {
        // The mode is set through a free function and belongs to no window or manager, so it would
        // stay on for later tests in the same process if it were not switched off here.
        SetPresetAuthoringMode(false);
        PresetFileFixture::TearDown();
    }
    // The strings go into the XML as they are, so a caller escapes special characters itself, as
    // the authors test does with a line break. An empty info leaves the attribute out altogether.
    static std::string Preset(const std::string& name, int value, const std::string& info = "")
    {
        return "<preset name=\"" + name + "\" value=\"" + std::to_string(value) + "\"" +
               (info.empty() ? "" : " info=\"" + info + "\"") + "/>";
    }
    static std::string Folder(const std::string& name, const std::string& body)
    {
        return "<Directory Name=\"" + name + "\">" + body + "</Directory>";
    }
    // The names of a folder's children (presets "name", folders "Name") as another instance reads them from disk.
    std::vector<std::string> StoredNames(const char* folder) const
    {
        return StoredChildren(folder,
                              [](const ZXMLNode& child)
                              {
                                  // Presets and folders spell their name attribute differently, so
                                  // the element's kind picks the key. A child without the
                                  // attribute yields an empty string, and the order is that of the
                                  // document.
                                  const bool preset = child.GetName() == ZString("preset");
                                  return (preset ? child.GetAttributeText(ZXMLKey("name"), ZString())
                                                 : child.GetAttributeText(ZXMLKey("Name"), ZString()))
                                      .ToUTF8String();
                              });
    }
    // The next modal box's message, then its first button pressed.
    void ReadBoxAndClose(std::vector<std::string>& messages)
    {
        // This only queues the step and returns at once. The vector is captured by reference and
        // must outlive the modal run that fills it. Two calls in a row answer two boxes, in the
        // order in which they appear.
        During(
            [this, &messages]
            {
                auto* box = dynamic_cast<ZMessageBox*>(Modal());
                ASSERT_NE(box, nullptr);
                messages.push_back(Caption(&box->GetMessageControl()).ToUTF8String());
                ClickButton("Button0");
            });
    }
    static int32_t CountNamed(ZControl& parent, const char* name)
    {
        // Counts direct children only. Counting is needed because authoring mode gives the list
        // two controls named "add", which a search by name could not tell from one.
        int32_t count = 0;
        for (ZControl* child : parent.GetChildren())
            count += child->GetName() == ZString(name) ? 1 : 0;
        return count;
    }
};

TEST_F(PresetsAuthoringTest, TheAuthoringToolsShowOnlyInAuthoringModeAndTheNamingOnesOnlyForNamedPresets)
{
    struct Case
    {
        bool authoring;
        bool named;
        int32_t importAll, authors, adds, randomRename, sort;
    };
    // Each row gives the mode, whether the presets are named, and the expected number of each
    // control. The second "add" depends on the mode alone, while "randomrename" and "sort" need
    // both the mode and named presets: authoring with an unnamed preset gives 1, 1, 2, 0, 0.
    for (const Case& c : {Case{false, true, 0, 0, 1, 0, 0}, Case{true, true, 1, 1, 2, 1, 1},
                          Case{true, false, 1, 1, 2, 0, 0}, Case{false, false, 0, 0, 1, 0, 0}})
    {
        // The mode and the file are both set before the window opens, since every round looks at a
        // newly opened window.
        SetPresetAuthoringMode(c.authoring);
        WritePresets(c.named ? Folder("Halls", Preset("Big", 1) + Preset("Air", 2)) + Preset("Loose", 3)
                             : std::string("<preset value=\"1\"/>"));
        ZPresetsWindow& window = OpenPresetsWindow();
        // The label names the failing round: "10" is authoring mode with an unnamed preset.
        const std::string label = std::to_string(c.authoring) + std::to_string(c.named);
        EXPECT_EQ(CountNamed(window.GetTree(), "importall"), c.importAll) << label;
        EXPECT_EQ(CountNamed(window.GetTree(), "authors"), c.authors) << label;
        EXPECT_EQ(CountNamed(window.GetList(), "add"), c.adds) << label;
        EXPECT_EQ(CountNamed(window.GetList(), "randomrename"), c.randomRename) << label;
        EXPECT_EQ(CountNamed(window.GetList(), "sort"), c.sort) << label;
        if (c.authoring && c.named)
        {
            SelectFolder(window, "Halls");
            window.Invalidate();
            Tick();
            ZBitmap picture;
            window.TakeWindowScreenshot(picture);
            controls_test::SaveScreenshot(picture, "presets-window-authoring");
        }
        ShowPresetsWindow(manager_, *panel_, false);  // a second open closes it
        Tick();
        // A window still open here would be closed by the next round's opening call instead of a
        // new one being shown.
        ASSERT_EQ(ZPresetsWindow::Of(manager_), nullptr);
    }
}

TEST_F(PresetsAuthoringTest, ThePermanentSortOrdersTheFolderOnDiskAndIsOffForAnEmptyOrMixedList)
{
    // The presets are out of order, differ in case and have a folder among them, so the sort has
    // to move all of these.
    WritePresets(
        Folder("Halls", Preset("cathedral", 1) + Folder("Sub", Preset("x", 9)) + Preset("Big", 2) + Preset("apse", 3)) +
        Folder("Empty", ""));
    ZPresetsWindow& window = OpenPresetsWindow();
    ZControl* sort = window.GetList().FindChild(ZString("sort"));
    ASSERT_NE(sort, nullptr);
    SelectFolder(window, "Empty");
    EXPECT_FALSE(sort->IsEnabled());
    SelectFolder(window, "Halls");
    EXPECT_TRUE(sort->IsEnabled());
    window.SortPresetsPermanently();
    // Case is ignored: by character codes "Big" would come before "apse". The folder "Sub" moves
    // from second place to behind the presets.
    EXPECT_EQ(StoredNames("Halls"), (std::vector<std::string>{"apse", "Big", "cathedral", "Sub"}));
}

TEST_F(PresetsAuthoringTest, RandomAddAndRandomRenameNameFromTheWordLists)
{
    WritePresets(Folder("Halls", Preset("Big", 1, "kept")));
    ZPresetsWindow& window = OpenPresetsWindow();
    SelectFolder(window, "Halls");
    window.GetList().SetSelection(ZListBox::IndexRequest::Plain(0), false);
    // Without word lists the rename fails, is shown, and the preset keeps its name.
    std::vector<std::string> messages;
    ReadBoxAndClose(messages);
    window.RandomRenamePreset();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(StoredNames("Halls"), (std::vector<std::string>{"Big"}));

    // The repeated words make the expected name independent of which of these lines is drawn:
    // "quiet" and "forest" give "Quiet forest", with only the first letter raised.
    presettest::WriteBytes(presettest::UserFolder() / "WORDLIST1.txt", "one\nquiet\nquiet\nquiet\nquiet\n");
    presettest::WriteBytes(presettest::UserFolder() / "WORDLIST2.txt", "one\nforest\nforest\nforest\nforest\n");
    // A seed whose draws stay off the last lines.
    uint64_t seed = 1;
    // A seed whose draw throws is passed over. The trial call uses up random state, so the seed
    // found is set again right before each later call that is to draw the same name.
    for (;; ++seed)
    {
        ZRandomState::Set(seed);
        try
        {
            (void)MakeRandomPresetName();
            break;
        }
        catch (const ZException&)
        {
        }
    }
    // The failure read the document again: the folder and row are chosen anew.
    SelectFolder(window, "Halls");
    window.GetList().SetSelection(ZListBox::IndexRequest::Plain(0), false);
    ZRandomState::Set(seed);
    window.RandomRenamePreset();
    EXPECT_EQ(StoredNames("Halls"), (std::vector<std::string>{"Quiet forest"}));
    ASSERT_EQ(window.GetList().GetCount(), 1);
    EXPECT_EQ(window.GetList().GetItem(0)->GetText().ToUTF8String(), "Quiet forest");
    // The rename changes the name alone; the preset's info text survives it.
    EXPECT_EQ(window.GetInfoField()->GetText().ToUTF8String(), "kept");

    // The same seed yields the name that the folder already holds. The add accepts the duplicate,
    // and the new preset becomes the current one.
    ZRandomState::Set(seed);
    target_.value = 42;
    window.AddRandomNamedPreset();
    EXPECT_EQ(StoredNames("Halls"), (std::vector<std::string>{"Quiet forest", "Quiet forest"}));
    EXPECT_EQ(manager_.GetCurrentPreset().name.ToUTF8String(), "Quiet forest");
}

TEST_F(PresetsAuthoringTest, TheAuthorsReportGoesToTheClipboardAndABox)
{
    // The character reference puts a line break into the first info text, and the author's name
    // ends there, giving "Bo". "Deep" shows that subfolders are counted, and "Outside" that
    // presets beyond the chosen folder are not.
    WritePresets(Folder("Pack", Preset("A", 1, "Author: Bo&#10;warm") + Preset("B", 2, "Author: Al") +
                                    Folder("Deep", Preset("C", 3, "none"))) +
                 Preset("Outside", 4, "Author: Zed"));
    ZPresetsWindow& window = OpenPresetsWindow();
    SelectFolder(window, "Pack");
    ZClipboard::SetText(ZString("before"));
    std::vector<std::string> messages;
    ReadBoxAndClose(messages);
    window.ReportAuthors();
    // A, B and C make the total of 3, and C, whose info has no "Author:", is the undefined one. Al
    // is listed before Bo although Bo's preset comes first in the file.
    const std::string report = "Total: 3\nUndefined: 1\n\nAl: 1\nBo: 1";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], report);
    EXPECT_EQ(ZClipboard::GetText().ToUTF8String(), report);
}

TEST_F(PresetsAuthoringTest, ImportAllAddsEveryPresetFolderFileBelowTheChosenDirectory)
{
    testsupport::TemporaryFolder source;
    std::filesystem::create_directories(source.Path() / "deep" / "deeper");
    auto exportFolder = [&source](const std::string& xml, const std::filesystem::path& path)
    {
        // The scratch file lies inside the directory that is imported later, so it is removed once
        // it has been read.
        const std::filesystem::path scratch = source.Path() / "scratch.xml";
        presettest::WriteBytes(scratch, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + xml);
        ZXMLNode folder;
        ZXMLDocument::LoadFromFile(folder, presettest::PathText(scratch));
        std::filesystem::remove(scratch);
        ZPresetExchange::ExportFolder(folder, presettest::PathText(path));
    };
    exportFolder("<Directory Name=\"Halls\"><preset name=\"H1\" value=\"1\"/><preset name=\"H2\" value=\"2\"/>"
                 "</Directory>",
                 source.Path() / "halls.zpresets");
    exportFolder("<Directory Name=\"Pads\"><preset name=\"P1\" value=\"3\"/></Directory>",
                 source.Path() / "deep" / "deeper" / "pads.zpresets");
    // The damaged file lies between the two good ones in depth; its error must not keep either of
    // them from being imported.
    presettest::WriteBytes(source.Path() / "deep" / "broken.zpresets", "not a preset folder");
    WritePresets(Folder("Mine", Preset("Old", 9)));
    ZPresetsWindow& window = OpenPresetsWindow();
    SelectFolder(window, "Mine");

    // Cancelled: nothing comes in.
    During(
        [this]
        {
            auto* dialog = dynamic_cast<ZSelectPathDialog*>(Modal());
            ASSERT_NE(dialog, nullptr);
            // Ending the dialog with 2 cancels it; the second run below ends it with 1 to accept
            // the selected directory.
            dialog->EndModal(2);
        });
    window.ImportAllFiles();
    EXPECT_EQ(StoredNames("Mine"), (std::vector<std::string>{"Old"}));

    SelectFolder(window, "Mine");
    std::string title;
    During(
        [this, &title, &source]
        {
            auto* dialog = dynamic_cast<ZSelectPathDialog*>(Modal());
            ASSERT_NE(dialog, nullptr);
            title = dialog->GetTitle().ToUTF8String();
            dialog->GetTree().SelectPath(presettest::PathText(source.Path()), false);
            dialog->EndModal(1);
        });
    std::vector<std::string> messages;
    // The steps are served in the order they were queued, so the directory dialog's step has to
    // come before those of the two boxes.
    ReadBoxAndClose(messages);  // the damaged file
    ReadBoxAndClose(messages);  // the count
    window.ImportAllFiles();
    EXPECT_EQ(title, "Import all files from a directory");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "The data is not a document in a known form.");
    // The number counts presets, not files: P1 from one file and H1 and H2 from the other.
    EXPECT_EQ(messages[1], "3 new presets have been added.");
    // The files' presets join the folder's own, the deeper file's first (the listing's order).
    EXPECT_EQ(StoredNames("Mine"), (std::vector<std::string>{"Old", "P1", "H1", "H2"}));
}
}  // namespace
