// The presets window's transfers through files, answered in the editor's own file selection window: a backup of
// every preset file, the presets deleted and restored from it; a folder exported and imported into another user
// folder's folder with a text put before each information, added or replacing what was there.
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/files/ZFileListBox.h"
#include "library/gui/controls/files/ZFileSelector.h"
#include "library/gui/presets/ZPresetListBox.h"
#include "library/gui/presets/ZPresetTree.h"
#include "library/gui/presets/ZPresetsWindow.h"
#include "library/gui/presets/files/ZFileSelectionPanel.h"
#include "tests/gui/presets/ZPresetsGuiSupport.h"
#include "tests/params/presets/ZPresetTestSupport.h"
#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
class PresetsTransferTest : public presets_test::PresetFileFixture
{
protected:
    PresetsTransferTest() : PresetFileFixture("TransferTest") {}
    void SetUp() override
    {
        PresetFileFixture::SetUp();
        ZFileSelectionPanel::Install();
    }
    ZPresetsWindow& Open() { return OpenPresetsWindow(); }
    // In the next modal run: the file window goes to the test's folder and takes the file (typed or picked).
    void ChooseFile(const std::string& name, bool save)
    {
        During(
            [this, name, save]
            {
                ZControl* window = Modal();
                ZFileSelectionPanel* panel = window != nullptr ? ZFileSelectionPanel::Of(*window) : nullptr;
                ASSERT_NE(panel, nullptr);
                titles_.push_back(window->GetTitle().ToUTF8String());
                panel->GetSelector().SelectAbsolutePath(presettest::PathText(folder_.Path()));
                if (save)
                    panel->GetFileNameEdit()->SetText(presettest::Text(name));
                else
                {
                    ZFileListBox& list = panel->GetSelector().GetFileList();
                    list.SelectIndex(list.FindFile(presettest::Text(name)), false);
                }
                if (ZEdit* information = ZPresetsWindow::GetImportInformationField())
                    information->SetText(presettest::Text(information_));
            });
        During([this] { ZFileSelectionPanel::Of(*Modal())->Confirm(); });
    }
    // The modal window's button, pressed in the next run.
    void Press(const char* name)
    {
        During([this, name] { ClickButton(name); });
    }
    std::vector<std::string> StoredNames(const char* folder) const
    {
        return StoredChildren(folder,
                              [](const ZXMLNode& child)
                              {
                                  return child.GetAttributeText(ZXMLKey("name"), ZString()).ToUTF8String() + "|" +
                                         child.GetAttributeText(ZXMLKey("info"), ZString()).ToUTF8String();
                              });
    }
    testsupport::TemporaryFolder folder_;
    std::vector<std::string> titles_;
    std::string information_;
};

TEST_F(PresetsTransferTest, ABackupBringsBackThePresetsDeletedAfterIt)
{
    WritePresets("<Directory Name=\"Halls\"><preset name=\"Big\" value=\"1\"/><preset name=\"Small\" value=\"2\"/>"
                 "</Directory><preset name=\"Top\" value=\"3\"/>");
    ZPresetsWindow& window = Open();
    ChooseFile("all", true);
    Press("Ok");  // the report
    window.BackupAllPresets();
    ASSERT_TRUE(std::filesystem::exists(folder_.Path() / "all.presetbackup"));
    EXPECT_EQ(titles_.back(), "Backup presets for all Tessaline software");

    // Both presets of the folder deleted through the window.
    SelectFolder(window, "Halls");
    for (int i = 0; i < 2; ++i)
    {
        window.GetList().SetSelection(ZListBox::IndexRequest::Plain(0), false);
        Press("Button0");
        window.DeletePreset();
    }
    EXPECT_TRUE(StoredNames("Halls").empty());

    // Restored: the question, then the report; the window shows them again.
    ChooseFile("all.presetbackup", false);
    Press("Button0");
    Press("Ok");
    window.RestoreAllPresets();
    EXPECT_EQ(titles_.back(), "Restore presets from backup for all Tessaline software");
    EXPECT_EQ(StoredNames("Halls"), (std::vector<std::string>{"Big|", "Small|"}));
    SelectFolder(window, "Halls");
    EXPECT_EQ(window.GetList().GetCount(), 2);
}

TEST_F(PresetsTransferTest, AnExportedFolderImportsIntoAnotherFolderAddedOrReplacing)
{
    WritePresets("<Directory Name=\"Plates\"><preset name=\"Bright\" value=\"1\" info=\"shiny\"/>"
                 "<preset name=\"Dark\" value=\"2\"/></Directory><Directory Name=\"Mine\">"
                 "<preset name=\"Old\" value=\"3\"/></Directory>");
    ZPresetsWindow& window = Open();
    SelectFolder(window, "Plates");
    ChooseFile("plates", true);
    window.ExportFolder();
    ASSERT_TRUE(std::filesystem::exists(folder_.Path() / "plates.zpresets"));
    EXPECT_EQ(titles_.back(), "Export a preset directory");

    // Added beside "Old", each information led by the typed text.
    SelectFolder(window, "Mine");
    information_ = "From pack ";
    ChooseFile("plates.zpresets", false);
    Press("Button0");  // Add
    Press("Button0");  // the report
    window.ImportFolder();
    EXPECT_EQ(titles_.back(), "Import a preset directory");
    EXPECT_EQ(StoredNames("Mine"), (std::vector<std::string>{"Old|", "Bright|From pack shiny", "Dark|From pack"}));

    // Cancel changes nothing; Replace puts the file's presets in place of the folder's.
    information_.clear();
    ChooseFile("plates.zpresets", false);
    Press("Button2");
    window.ImportFolder();
    EXPECT_EQ(StoredNames("Mine").size(), 3u);
    SelectFolder(window, "Mine");
    ChooseFile("plates.zpresets", false);
    Press("Button1");  // Replace
    Press("Button0");
    window.ImportFolder();
    EXPECT_EQ(StoredNames("Mine"), (std::vector<std::string>{"Bright|shiny", "Dark|"}));
}
}  // namespace
