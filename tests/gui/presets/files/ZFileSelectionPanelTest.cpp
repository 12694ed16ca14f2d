// The file selection window with its panel over a temporary folder: the chosen name with the filter's extension,
// the filter button and its labels, Ok's checks and the overwrite question, a double click that chooses at once
// and the path field that follows and leads the tree.
#include "library/gui/presets/files/ZFileSelectionPanel.h"

#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/files/ZFileListBox.h"
#include "library/gui/controls/lists/ZDirectoryTree.h"
#include "library/gui/runtime/ZFileSelectionWindow.h"
#include "tests/gui/controls/files/ZFilePromptsTestSupport.h"
#include "tests/support/ZTempFolder.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace file_selection_panel_test
{
using controls_test::Text;
using file_prompts_test::Given;
namespace fs = std::filesystem;

class FileSelectionPanelTest : public file_prompts_test::PromptsFixture
{
protected:
    void SetUp() override
    {
        file_prompts_test::PromptsFixture::SetUp();
        ZFileSelectionPanel::Install();
        for (const char* name : {"Bright.csv", "Dark.csv", "notes.txt", "Sub/inner.csv"})
        {
            const fs::path path = folder_.Path() / name;
            fs::create_directories(path.parent_path());
            std::ofstream(path) << "x";
        }
    }
    void TearDown() override
    {
        window_.reset();
        file_prompts_test::PromptsFixture::TearDown();
    }
    ZFileSelectionPanel& Open(bool save, const ZFileTypeFilter* filters)
    {
        request_.saveMode = save;
        request_.filters = filters;
        request_.rootFolder = ZString(folder_.Path().string().c_str());
        window_ = std::make_unique<ZFileSelectionWindow>(*root_, nullptr, Text("ImportCSV"), Text("Import a CSV file"),
                                                         ZFileSelectionOptions{0, ZString(), &request_, false});
        window_->SetBounds(0, 0, 640, 480);
        window_->Relayout();
        ZFileSelectionPanel* panel = ZFileSelectionPanel::Of(*window_);
        if (panel == nullptr)
            throw std::runtime_error("no panel");
        return *panel;
    }
    void Select(ZFileSelectionPanel& panel, const char* name)
    {
        ZFileListBox& list = panel.GetSelector().GetFileList();
        list.SelectIndex(list.FindFile(Text(name)), false);
    }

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
    EXPECT_EQ(panel.FormatFilterLabel(0).ToUTF8String(), "CSV files (csv;txt)");
    EXPECT_EQ(panel.FormatFilterLabel(2).ToUTF8String(), "All files");
    EXPECT_EQ(panel.GetFilterButton()->GetCaption().GetText().ToUTF8String(), "CSV files (csv;txt)");
    EXPECT_EQ(panel.GetSelector().GetFileList().GetFileCount(), 3);
    panel.SetFilterIndex(1);
    EXPECT_EQ(panel.GetFilterButton()->GetCaption().GetText().ToUTF8String(), "Text (txt)");
    EXPECT_EQ(panel.GetSelector().GetFileList().GetFileCount(), 1);
    panel.SetFilterIndex(7);
    EXPECT_EQ(panel.GetFilterIndex(), 1) << "an index outside the list changes nothing";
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
    load.GetSelector().GetFileList().Clear();
    load.Confirm();
    ASSERT_EQ(Given().informations.size(), 1u);
    EXPECT_EQ(Given().informations[0], "You have to select a file.");
    ZFileTypeFilter csv;
    csv.AddGroup(Text("CSV files"), Text("csv"));
    ZFileSelectionPanel& save = Open(true, &csv);
    save.GetFileNameEdit()->SetText(Text("Bright"));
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
    EXPECT_EQ(Given().questions.size(), 2u);
    EXPECT_EQ(window_->GetModalResult(), 1);
    EXPECT_EQ(fresh.GetSelectedPath().ToUTF8String(), "New.csv");
    EXPECT_EQ(fresh.GetFolder().ToUTF8String(), folder_.Path().string());
}

TEST_F(FileSelectionPanelTest, ADoubleClickedFileIsChosenAndThePathFieldLeadsTheTree)
{
    ZFileSelectionPanel& panel = Open(false, nullptr);
    EXPECT_TRUE(panel.GetPathEdit().GetText().IsEmpty());
    panel.NavigateTo(Text("Sub"));
    EXPECT_EQ(panel.GetPathEdit().GetText().ToUTF8String(), "Sub");
    EXPECT_EQ(panel.GetSelector().GetFileList().GetFileCount(), 1);
    panel.NavigateTo(Text("Missing"));
    EXPECT_EQ(panel.GetPathEdit().GetText().ToUTF8String(), "Sub") << "a folder that is not there is ignored";
    Select(panel, "inner.csv");
    panel.ActivateSelected();
    EXPECT_EQ(window_->GetModalResult(), 1);
    EXPECT_EQ(panel.GetSelectedPath().ToUTF8String(), "inner.csv");
    EXPECT_EQ(panel.GetFolder().ToUTF8String(), (folder_.Path() / "Sub").string());
}
}  // namespace file_selection_panel_test
