// The file selection window with its panel over a temporary folder: the chosen name with the filter's extension,
// the filter button and its labels, Ok's checks and the overwrite question, a double click that chooses at once
// and the path field that follows and leads the tree, and the folder, filter and file name each purpose keeps
// between uses (written by Ok, not by Cancel; a damaged state file changes nothing it cannot read).
#include "library/gui/presets/files/ZFileSelectionPanel.h"

#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/files/ZFileListBox.h"
#include "library/gui/controls/lists/ZDirectoryTree.h"
#include "library/gui/runtime/ZFileSelectionWindow.h"
#include "tests/gui/controls/files/ZFilePromptsTestSupport.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"
#include "tests/support/ZTempFolder.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace file_selection_panel_test
{
using controls_test::Text;
using file_prompts_test::Given;
namespace fs = std::filesystem;

// Holds one file selection window at a time over a small folder tree. Open replaces the window,
// Select and Run act on the current one, and the state file's name is asked from it, so Open has
// to come first.
class FileSelectionPanelTest : public file_prompts_test::PromptsFixture
{
protected:
    void SetUp() override
    {
        file_prompts_test::PromptsFixture::SetUp();
        ZFileSelectionPanel::Install();
        // Three files lie in the root and one in "Sub". The file counts in the tests rest on this:
        // 3 without a restricting filter, 1 in "Sub".
        for (const char* name : {"Bright.csv", "Dark.csv", "notes.txt", "Sub/inner.csv"})
        {
            const fs::path path = folder_.Path() / name;
            // Needed for "Sub/inner.csv", whose folder does not exist yet; for the files in the
            // root it changes nothing.
            fs::create_directories(path.parent_path());
            std::ofstream(path) << "x";
        }
    }
    void TearDown() override
    {
        // The window was built on the base fixture's root_, so it has to go before the base is
        // torn down.
        window_.reset();
        file_prompts_test::PromptsFixture::TearDown();
    }
    // The returned reference belongs to the current window and dangles after the next Open.
    ZFileSelectionPanel& Open(bool save, const ZFileTypeFilter* filters, const char* purpose = "ImportCSV")
    {
        request_.saveMode = save;
        request_.filters = filters;
        request_.rootFolder = ZString(folder_.Path().string().c_str());
        // Without this line the assignment below would build the new window first and destroy the
        // old one afterwards, so both would exist for a moment.
        window_.reset();
        // The options carry a pointer to request_, which is why the request is a member and not a
        // local of Open.
        window_ = std::make_unique<ZFileSelectionWindow>(*root_, nullptr, Text(purpose), Text("Import a CSV file"),
                                                         ZFileSelectionOptions{0, ZString(), &request_, false});
        window_->SetBounds(0, 0, 640, 480);
        window_->Relayout();
        ZFileSelectionPanel* panel = ZFileSelectionPanel::Of(*window_);
        // A function that returns a reference cannot use ASSERT, so a missing panel ends the test
        // with an exception.
        if (panel == nullptr)
            throw std::runtime_error("no panel");
        return *panel;
    }
    void Select(ZFileSelectionPanel& panel, const char* name)
    {
        ZFileListBox& list = panel.GetSelector().GetFileList();
        // The file is looked up in the list of the current folder, so a test that wants a file of
        // "Sub" navigates there first.
        list.SelectIndex(list.FindFile(Text(name)), false);
    }

    // Runs the window modally with the steps, then closes it with result; the window's result.
    int32_t Run(const std::function<void(ZFileSelectionPanel&)>& steps, int32_t result)
    {
        ZFileSelectionPanel& panel = *ZFileSelectionPanel::Of(*window_);
        gui_test::ZTickScript script(*root_);
        script.Add([&] { steps(panel); });
        // Closing is a step of its own after the caller's, so whatever the caller did or read
        // happened in an open window. The references stay valid because ExecuteModal returns only
        // after this step.
        script.Add([&] { window_->EndModal(result); });
        return window_->ExecuteModal();
    }
    std::string StateFile() const { return window_->GetWindowStateFileName().ToUTF8String(); }

    testsupport::TemporaryFolder folder_;
    ZFileSelectionRequest request_;
    std::unique_ptr<ZFileSelectionWindow> window_;
};

TEST_F(FileSelectionPanelTest, OneFilterAddsItsExtensionToTheTypedNameOnce)
{
    ZFileTypeFilter csv;
    csv.AddGroup(Text("CSV files"), Text("csv"));
    ZFileSelectionPanel& panel = Open(true, &csv);
    EXPECT_EQ(panel.GetFilterButton(), nullptr) << "one filter: no Filter button";
    ASSERT_NE(panel.GetFileNameEdit(), nullptr);
    panel.GetFileNameEdit()->SetText(Text("points"));
    EXPECT_EQ(panel.GetSelectedPath().ToUTF8String(), "points.csv");
    // The extension is compared without regard to case, so the name does not become
    // "points.CSV.csv", and the typed capitals stay.
    panel.GetFileNameEdit()->SetText(Text("points.CSV"));
    EXPECT_EQ(panel.GetSelectedPath().ToUTF8String(), "points.CSV") << "typed with its extension: kept once";
    // A selected file's name shows without the extension.
    Select(panel, "Dark.csv");
    panel.ActivateSelected();
    EXPECT_EQ(panel.GetFileNameEdit()->GetText().ToUTF8String(), "Dark");
}

TEST_F(FileSelectionPanelTest, SeveralFiltersGetTheButtonWithTheCurrentLabel)
{
    ZFileTypeFilter filters;
    filters.AddGroup(Text("CSV files"), Text("txt;csv"));
    filters.AddGroup(Text("Text"), Text("txt"));
    filters.AddGroup(Text("All files"), ZString());
    ZFileSelectionPanel& panel = Open(false, &filters);
    ASSERT_NE(panel.GetFilterButton(), nullptr);
    // The group was added as "txt;csv" but the label says "csv;txt", so the label does not keep
    // the order given to AddGroup.
    EXPECT_EQ(panel.FormatFilterLabel(0).ToUTF8String(), "CSV files (csv;txt)");
    // A group without extensions gets its bare name, with no empty parentheses.
    EXPECT_EQ(panel.FormatFilterLabel(2).ToUTF8String(), "All files");
    EXPECT_EQ(panel.GetFilterButton()->GetCaption().GetText().ToUTF8String(), "CSV files (csv;txt)");
    // The first group takes csv and txt and so shows all three files of the root; inner.csv lies
    // in "Sub" and does not count. The second group leaves only notes.txt.
    EXPECT_EQ(panel.GetSelector().GetFileList().GetFileCount(), 3);
    panel.SetFilterIndex(1);
    EXPECT_EQ(panel.GetFilterButton()->GetCaption().GetText().ToUTF8String(), "Text (txt)");
    EXPECT_EQ(panel.GetSelector().GetFileList().GetFileCount(), 1);
    // The three groups have the indexes 0 to 2. An index of 7 is ignored, not cut to 2, so the
    // second filter stays.
    panel.SetFilterIndex(7);
    EXPECT_EQ(panel.GetFilterIndex(), 1) << "an index outside the list changes nothing";
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the help begins with this text.
    EXPECT_EQ(panel.GetFilterButton()->GetHelp().ToUTF8String().rfind("<name>Filter</name> button changes", 0), 0u);
    EXPECT_EQ(window_->GetHelp().ToUTF8String().rfind("<name>File selection window</name> serves", 0), 0u);
    EXPECT_EQ(panel.GetPathEdit().GetHelp().ToUTF8String(),
              "<name>Path</name> contains the current path. Write a different one and press Enter to jump into it.");
    // This window never runs modally, so it is given its type and style, shown and laid out by
    // hand before its picture is taken.
    window_->SetControlType(ZControlType::Window);
    window_->GetPaintHook().SetStyle(style_.get());
    window_->Show();
    window_->Relayout();
    window_->Invalidate();
    Tick();
    ZBitmap picture(640, 480);
    window_->TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "file_selection_window");
}

TEST_F(FileSelectionPanelTest, OkChecksTheChoiceAndAsksBeforeWritingOverAFile)
{
    ZFileSelectionPanel& load = Open(false, nullptr);
    // An emptied list leaves nothing to choose. Confirm then gives an information message, which
    // the test support records in Given().
    load.GetSelector().GetFileList().Clear();
    load.Confirm();
    ASSERT_EQ(Given().informations.size(), 1u);
    EXPECT_EQ(Given().informations[0], "You have to select a file.");
    ZFileTypeFilter csv;
    csv.AddGroup(Text("CSV files"), Text("csv"));
    // This destroys the first window, so the reference named load must not be used from here on.
    ZFileSelectionPanel& save = Open(true, &csv);
    // The typed name has no extension. The question is about "Bright.csv", which shows that the
    // check for an existing file uses the completed name.
    save.GetFileNameEdit()->SetText(Text("Bright"));
    // The recorded answer is consulted during Confirm, so it has to be set beforehand.
    Given().yes = false;
    save.Confirm();
    ASSERT_EQ(Given().questions.size(), 1u);
    EXPECT_NE(Given().questions[0].find((folder_.Path() / "Bright.csv").string()), std::string::npos);
    EXPECT_EQ(window_->GetModalResult(), 0) << "\"No\" keeps the window open";
    Given().yes = true;
    save.Confirm();
    EXPECT_EQ(window_->GetModalResult(), 1);
    // A new name is not asked about.
    ZFileSelectionPanel& fresh = Open(true, &csv);
    fresh.GetFileNameEdit()->SetText(Text("New"));
    fresh.Confirm();
    // Both questions came from the two attempts at "Bright"; the new name has added none.
    EXPECT_EQ(Given().questions.size(), 2u);
    EXPECT_EQ(window_->GetModalResult(), 1);
    // The selected path is only the name, and the folder comes from GetFolder. A caller needs both
    // to reach the file.
    EXPECT_EQ(fresh.GetSelectedPath().ToUTF8String(), "New.csv");
    EXPECT_EQ(fresh.GetFolder().ToUTF8String(), folder_.Path().string());
}

TEST_F(FileSelectionPanelTest, ADoubleClickedFileIsChosenAndThePathFieldLeadsTheTree)
{
    ZFileSelectionPanel& panel = Open(false, nullptr);
    // The field shows the path below the root folder, so at the root it is empty.
    EXPECT_TRUE(panel.GetPathEdit().GetText().IsEmpty());
    panel.NavigateTo(Text("Sub"));
    EXPECT_EQ(panel.GetPathEdit().GetText().ToUTF8String(), "Sub");
    EXPECT_EQ(panel.GetSelector().GetFileList().GetFileCount(), 1);
    panel.NavigateTo(Text("Missing"));
    EXPECT_EQ(panel.GetPathEdit().GetText().ToUTF8String(), "Sub") << "a folder that is not there is ignored";
    Select(panel, "inner.csv");
    // Activating a file in a load window is enough to end it with result 1; no Confirm follows.
    panel.ActivateSelected();
    EXPECT_EQ(window_->GetModalResult(), 1);
    EXPECT_EQ(panel.GetSelectedPath().ToUTF8String(), "inner.csv");
    EXPECT_EQ(panel.GetFolder().ToUTF8String(), (folder_.Path() / "Sub").string());
}

TEST_F(FileSelectionPanelTest, EachPurposeKeepsItsFolderFilterAndNameThroughOkButNotCancel)
{
    ZFileTypeFilter filters;
    filters.AddGroup(Text("CSV files"), Text("csv"));
    filters.AddGroup(Text("Text"), Text("txt"));
    filters.AddGroup(Text("All files"), ZString());
    // This gives "Sub" one file for the text filter beside inner.csv, so the file count can tell
    // whether the stored filter was applied.
    std::ofstream(folder_.Path() / "Sub/read.txt") << "x";
    Open(true, &filters, "KeptExport");
    // A state left by an earlier run must not count. The name of the file comes from the window,
    // hence the Open before it, and removing a file that is not there is no error.
    fs::remove(StateFile());
    EXPECT_EQ(Run(
                  [](ZFileSelectionPanel& panel)
                  {
                      panel.NavigateTo(Text("Sub"));
                      panel.SetFilterIndex(1);
                      panel.GetFileNameEdit()->SetText(Text("log"));
                  },
                  1),
              1);
    ASSERT_TRUE(fs::exists(StateFile()));
    // The next use of the purpose opens where the last one ended; Cancel then keeps that state.
    Open(true, &filters, "KeptExport");
    std::string path, name;
    int32_t filter = -1, files = -1;
    const auto read = [&](ZFileSelectionPanel& panel)
    {
        path = panel.GetPathEdit().GetText().ToUTF8String();
        name = panel.GetFileNameEdit()->GetText().ToUTF8String();
        filter = panel.GetFilterIndex();
        files = panel.GetSelector().GetFileList().GetFileCount();
    };
    EXPECT_EQ(Run(
                  [&](ZFileSelectionPanel& panel)
                  {
                      // The restored values are read before the folder and filter are changed. The
                      // changes are there to give Cancel something it must not store.
                      read(panel);
                      panel.NavigateTo(ZString());
                      panel.SetFilterIndex(2);
                  },
                  2),
              2);
    EXPECT_EQ(path, "Sub");
    EXPECT_EQ(name, "log") << "the stored log.txt shows without the filter's extension";
    EXPECT_EQ(filter, 1);
    // Folder and filter must both be restored for this count: "Sub" holds read.txt and inner.csv,
    // and the text filter leaves the first.
    EXPECT_EQ(files, 1) << "Sub's one text file";
    Open(true, &filters, "KeptExport");
    // This run changes nothing and only reads. Had Cancel stored its changes, it would find the
    // root folder and filter 2.
    Run(read, 2);
    EXPECT_EQ(path, "Sub") << "Cancel wrote nothing";
    EXPECT_EQ(filter, 1);
    EXPECT_EQ(ZFileSelectionPanel::Of(*window_)->GetFolder().ToUTF8String(), (folder_.Path() / "Sub").string());
    // Another purpose has a state of its own.
    Open(true, &filters, "OtherExport");
    fs::remove(StateFile());
    // A new purpose starts from the defaults: the root folder, the first filter and no name,
    // although "KeptExport" has a stored state by now.
    Run(read, 2);
    EXPECT_EQ(path, "");
    EXPECT_EQ(filter, 0);
    EXPECT_EQ(name, "");
}

// Opened over an editor in a host, the window must not land in the screen's corner; once the user has placed it,
// it comes back there.
TEST_F(FileSelectionPanelTest, TheWindowOpensCentredUntilItHasAPlaceOfItsOwn)
{
    Open(true, nullptr, "Placed");
    fs::remove(StateFile());
    int32_t x = -1, y = -1;
    // The place is read in a step, after ExecuteModal has opened the window, because Open itself
    // puts it at (0, 0).
    const auto where = [&](ZFileSelectionPanel&)
    {
        x = window_->GetX();
        y = window_->GetY();
    };
    Run(
        [&](ZFileSelectionPanel& panel)
        {
            where(panel);
            // This stands for the user moving the window. The size is kept, so the width and
            // height read after the run are still those it was centred with.
            window_->SetBounds(40, 50, window_->GetWidth(), window_->GetHeight());
        },
        1);
    // Work area (0, 0)-(1919, 1039).
    EXPECT_EQ(x, 959 - window_->GetWidth() / 2);
    EXPECT_EQ(y, 519 - window_->GetHeight() / 2);
    Open(true, nullptr, "Placed");
    Run(where, 2);
    // Open had set the position to (0, 0) again, so 40 and 50 can come only from the stored state.
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 50);
}

TEST_F(FileSelectionPanelTest, ALoadWindowSelectsItsLastFileAgain)
{
    std::ofstream(folder_.Path() / "Sub/read.txt") << "x";
    Open(false, nullptr, "KeptLoad");
    fs::remove(StateFile());
    Run(
        [&](ZFileSelectionPanel& panel)
        {
            // The order matters: read.txt is in the file list only once the panel shows "Sub".
            panel.NavigateTo(Text("Sub"));
            Select(panel, "read.txt");
        },
        1);
    Open(false, nullptr, "KeptLoad");
    std::string chosen, folder;
    Run(
        [&](ZFileSelectionPanel& panel)
        {
            // Nothing has navigated or selected in this second window, so both values come from
            // the state that the first one stored with Ok.
            chosen = panel.GetSelectedPath().ToUTF8String();
            folder = panel.GetFolder().ToUTF8String();
        },
        2);
    EXPECT_EQ(chosen, "read.txt");
    EXPECT_EQ(folder, (folder_.Path() / "Sub").string());
}

TEST_F(FileSelectionPanelTest, AStoredStateIsReadAsFarAsItMakesSense)
{
    ZFileTypeFilter filters;
    filters.AddGroup(Text("CSV files"), Text("csv"));
    filters.AddGroup(Text("Text"), Text("txt"));
    filters.AddGroup(Text("All files"), ZString());
    struct Case
    {
        // Put as it stands into the ControlState element of the file, so a case can leave an
        // attribute out or give it a value that makes no sense.
        const char* attributes;
        // The three groups allow 0 to 2. A number outside that range, or one too large for an
        // integer, ends at the first filter.
        int32_t filter;
        const char* path;
    };
    const Case cases[] = {
        {R"(filterindex="2" Path="Sub")", 2, "Sub"},
        {R"(filterindex="1x7")", 1, ""},  // digits up to the first other character
        {R"(filterindex="3")", 0, ""},  // outside the list
        {R"(filterindex="-1")", 0, ""},
        {R"(filterindex="" Path="Missing")", 0, ""},  // no digits: the first; a folder not there: ignored
        {R"(filterindex="99999999999999999999")", 0, ""},
        {R"(Path="../..")", 0, ""},  // nothing above the root
    };
    for (const Case& c : cases)
    {
        Open(false, &filters, "DamagedState");
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the window loads it on the next line.
        std::ofstream(StateFile()) << "<ControlState " << c.attributes << "/>";
        window_->LoadWindowStateFile();
        ZFileSelectionPanel& panel = *ZFileSelectionPanel::Of(*window_);
        EXPECT_EQ(panel.GetFilterIndex(), c.filter) << c.attributes;
        EXPECT_EQ(panel.GetPathEdit().GetText().ToUTF8String(), c.path) << c.attributes;
        // An expected path that is empty means the root folder itself, which is also where the
        // rejected paths must end.
        const fs::path folder = c.path[0] != 0 ? folder_.Path() / c.path : folder_.Path();
        EXPECT_EQ(panel.GetFolder().ToUTF8String(), folder.string()) << c.attributes;
    }
    // The element breaks off in the middle of an attribute, so unlike the cases above the file as
    // a whole cannot be read. Loading then reports false and the filter stays at the first.
    std::ofstream(StateFile()) << "<ControlState filterindex=";
    Open(false, &filters, "DamagedState");
    EXPECT_FALSE(window_->LoadWindowStateFile()) << "a damaged file applies nothing";
    EXPECT_EQ(ZFileSelectionPanel::Of(*window_)->GetFilterIndex(), 0);
}
}  // namespace file_selection_panel_test
