// The presets window of a preset set other than the main one, over a plug-in's preset files in the sandbox's
// documents folder: its title and lists, the current preset selected, loading, creating, replacing and deleting
// presets and creating folders through the dialogs (each checked on disk and in the plug-in's value), the lists
// without folders, and the one presets window of a plug-in opened and closed by the selector's clicks.
#include "library/gui/presets/ZPluginPresetsWindow.h"
#include "library/gui/controls/base/ZCaptionControl.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/lists/ZListBox.h"
#include "library/gui/controls/lists/ZListItem.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "tests/gui/presets/ZPresetsGuiSupport.h"
#include "tests/plugin/presets/ZPresetFilesTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
class PluginPresetsWindowTest : public presets_test::PresetFileFixture
{
protected:
    PluginPresetsWindowTest() : PresetFileFixture("SetWindowTest") {}
    void TearDown() override
    {
        window_.reset();
        PresetFileFixture::TearDown();
    }
    ZPluginPresetsWindow& Open()
    {
        window_ = std::make_unique<ZPluginPresetsWindow>(*panel_, plugin_, ZString("drums"));
        window_->Show();
        Tick();
        return *window_;
    }
    static std::vector<std::string> Rows(const ZListBox& list)
    {
        std::vector<std::string> rows;
        for (int32_t i = 0; i < list.GetCount(); ++i)
            rows.push_back(list.GetItem(i)->GetText().ToUTF8String());
        return rows;
    }
    // The user's answer to the next name dialog: the text typed, then Ok.
    void AnswerName(const char* text, std::string* title = nullptr)
    {
        During(
            [this, text, title]
            {
                ZControl* dialog = Modal();
                ASSERT_NE(dialog, nullptr);
                if (title != nullptr)
                    *title = dialog->GetTitle().ToUTF8String();
                for (ZControl* child : dialog->GetChildren())
                    if (auto* edit = dynamic_cast<ZEdit*>(child))
                    {
                        edit->SetText(ZString(text));
                        break;
                    }
            });
        During([this] { ClickButton("Ok"); });
    }
    void Select(ZListBox& list, int32_t row) { list.SetSelection(ZListBox::IndexRequest::Plain(row), false); }
    std::filesystem::path SetFolder() { return plugin_.GetPresetFolder(ZString("drums")).ToUTF8String(); }

    testsupport::PresetFilesPlugin plugin_{"SetWindow"};
    std::unique_ptr<ZPluginPresetsWindow> window_;
};

TEST_F(PluginPresetsWindowTest, ListsTheSetsFoldersInNaturalOrderAndSelectsTheCurrentPreset)
{
    plugin_.Save("", "Warm Pad", 0.4);
    plugin_.Save("", "Bright", 0.6);
    for (const char* folder : {"Pad 10", "Pad 9", "bass", "@hidden"})
        std::filesystem::create_directories(SetFolder() / folder);
    plugin_.SetCurrent("", "warm pad");
    ZPluginPresetsWindow& window = Open();
    EXPECT_EQ(window.GetTitle().ToUTF8String(), "Presets for DRUMS");
    ASSERT_NE(window.GetFolderList(), nullptr);
    EXPECT_EQ(Rows(*window.GetFolderList()), (std::vector<std::string>{"Root", "bass", "Pad 9", "Pad 10"}));
    EXPECT_EQ(window.GetFolderList()->GetCurrent(), 0);
    EXPECT_EQ(window.GetFolderList()->GetTitle().ToUTF8String(), "Folders");
    EXPECT_EQ(window.GetPresetList().GetTitle().ToUTF8String(), "Presets");
    EXPECT_EQ(Rows(window.GetPresetList()), (std::vector<std::string>{"Bright", "Warm Pad"}));
    // Case does not count.
    EXPECT_EQ(window.GetPresetList().GetCurrent(), 1);

    // The current folder's row: the folder's presets are listed.
    plugin_.Save("Pad 9", "Low", 0.2);
    window.RefreshFolderList();
    window.RefreshPresetList();
    EXPECT_EQ(window.GetFolderList()->GetCurrent(), 2);
    EXPECT_EQ(Rows(window.GetPresetList()), (std::vector<std::string>{"Low"}));
    window_->TakeWindowScreenshot(picture_);
    controls_test::SaveScreenshot(picture_, "plugin-presets-window");
}

TEST_F(PluginPresetsWindowTest, LoadNewReplaceAndDeleteReachTheFilesAndThePlugin)
{
    ZPluginPresetsWindow& window = Open();
    // Nothing to act on in an empty list.
    const int loadsBefore = plugin_.loads;
    window.LoadSelectedPreset();
    window.ReplacePreset();
    window.DeletePreset();
    EXPECT_EQ(plugin_.loads, loadsBefore);
    EXPECT_EQ(Modal(), nullptr);

    // New: the current settings under the name typed, which becomes the set's current preset.
    plugin_.level.SetNormalized(0.3);
    std::string title;
    AnswerName("Kick", &title);
    window.CreatePreset();
    EXPECT_EQ(title, "Create new preset");
    EXPECT_TRUE(std::filesystem::exists(SetFolder() / "Kick.preset"));
    EXPECT_EQ(Rows(window.GetPresetList()), (std::vector<std::string>{"Kick"}));
    EXPECT_EQ(plugin_.GetCurrentPresetName(ZString("drums")), ZString("Kick"));
    // The same name again overwrites without a question.
    plugin_.level.SetNormalized(0.35);
    AnswerName("Kick");
    window.CreatePreset();
    EXPECT_EQ(Rows(window.GetPresetList()), (std::vector<std::string>{"Kick"}));

    // Load: the file's value comes back.
    plugin_.Save("", "Snare", 0.7);
    window.RefreshPresetList();
    Select(window.GetPresetList(), 0);
    plugin_.level.SetNormalized(0.9);
    window.LoadSelectedPreset();
    EXPECT_NEAR(plugin_.level.GetNormalized(), 0.35, 1e-9);
    EXPECT_EQ(plugin_.GetCurrentPresetName(ZString("drums")), ZString("Kick"));

    // Replace asks first: No keeps the file, Yes writes the current value.
    plugin_.level.SetNormalized(0.55);
    std::string question;
    During(
        [&]
        {
            ZControl* box = Modal();
            ASSERT_NE(box, nullptr);
            for (ZControl* child : box->GetChildren())
                if (auto* text = dynamic_cast<ZCaptionControl*>(child); text != nullptr && question.empty())
                    question = text->GetCaption().GetText().ToUTF8String();
            ClickButton("Button1");
        });
    window.ReplacePreset();
    EXPECT_EQ(question, "Are you sure you want to replace preset 'Kick'?");
    window.LoadSelectedPreset();
    EXPECT_NEAR(plugin_.level.GetNormalized(), 0.35, 1e-9);
    plugin_.level.SetNormalized(0.55);
    During([&] { ClickButton("Button0"); });
    window.ReplacePreset();
    plugin_.level.SetNormalized(0.0);
    window.LoadSelectedPreset();
    EXPECT_NEAR(plugin_.level.GetNormalized(), 0.55, 1e-9);

    // Delete: the file goes; the current name stays stored and no row is selected for it.
    During([&] { ClickButton("Button0"); });
    window.DeletePreset();
    EXPECT_FALSE(std::filesystem::exists(SetFolder() / "Kick.preset"));
    EXPECT_EQ(Rows(window.GetPresetList()), (std::vector<std::string>{"Snare"}));
    EXPECT_EQ(plugin_.GetCurrentPresetName(ZString("drums")), ZString("Kick"));
    // The list kept its index past its end: that is no selection.
    Select(window.GetPresetList(), 0);
    During([&] { ClickButton("Button0"); });
    window.DeletePreset();
    EXPECT_TRUE(Rows(window.GetPresetList()).empty());
    window.DeletePreset();
    EXPECT_EQ(Modal(), nullptr);
}

TEST_F(PluginPresetsWindowTest, NewFoldersAreCreatedAndPresetsSavedIntoTheChosenOne)
{
    ZPluginPresetsWindow& window = Open();
    std::string title;
    AnswerName("Kits/Acoustic", &title);
    window.CreateFolder();
    EXPECT_EQ(title, "Create new preset folder");
    EXPECT_TRUE(std::filesystem::is_directory(SetFolder() / "Kits" / "Acoustic"));
    EXPECT_EQ(Rows(*window.GetFolderList()), (std::vector<std::string>{"Root", "Kits"}));
    Select(*window.GetFolderList(), 1);
    window.RefreshPresetList();
    plugin_.level.SetNormalized(0.25);
    AnswerName("Dry");
    window.CreatePreset();
    EXPECT_TRUE(std::filesystem::exists(SetFolder() / "Kits" / "Dry.preset"));
    EXPECT_EQ(plugin_.GetCurrentPresetFolder(ZString("drums")), ZString("Kits"));
    // A name that is no file name fails with its message in the error box; nothing is written.
    std::string error;
    AnswerName("a/b");
    During(
        [&]
        {
            ZControl* box = Modal();
            ASSERT_NE(box, nullptr);
            error = box->GetTitle().ToUTF8String();
            ClickButton("Button0");
        });
    window.CreatePreset();
    EXPECT_EQ(error, "Error");
    EXPECT_EQ(Rows(window.GetPresetList()), (std::vector<std::string>{"Dry"}));
    // A cancelled dialog changes nothing.
    During([&] { ClickButton("Cancel"); });
    window.CreateFolder();
    EXPECT_EQ(Rows(*window.GetFolderList()), (std::vector<std::string>{"Root", "Kits"}));
}

TEST_F(PluginPresetsWindowTest, WithoutFoldersThereIsOneUntitledListOfTheSetsFolder)
{
    plugin_.GetDefinition()->SetAttribute(ZXMLKey("presetfolders"), ZVariant(ZString("0")));
    plugin_.Save("", "Top", 0.5);
    plugin_.Save("Kits", "Inside", 0.5);
    ZPluginPresetsWindow& window = Open();
    EXPECT_EQ(window.GetFolderList(), nullptr);
    EXPECT_TRUE(window.GetPresetList().GetTitle().IsEmpty());
    EXPECT_EQ(Rows(window.GetPresetList()), (std::vector<std::string>{"Top"}));
    AnswerName("Saved");
    window.CreatePreset();
    EXPECT_TRUE(std::filesystem::exists(SetFolder() / "Saved.preset"));
    EXPECT_EQ(plugin_.GetCurrentPresetFolder(ZString("drums")), ZString());
}

// The plug-in has one presets window, which the manager keeps: a click while it shows closes it, whatever set.
TEST_F(PluginPresetsWindowTest, TheSelectorsClicksOpenAndCloseThePluginsOneWindow)
{
    TogglePresetsWindow(manager_, plugin_, *panel_, ZString("drums"));
    Tick();
    ZPluginPresetsWindow* shown = ZPluginPresetsWindow::Of(manager_);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->IsWindowShown());
    // The main set's selector closes it too.
    TogglePresetsWindow(manager_, plugin_, *panel_, ZString());
    EXPECT_EQ(ZPluginPresetsWindow::Of(manager_), nullptr);
    EXPECT_EQ(ZPresetsWindow::Of(manager_), nullptr);
    // Open again for the main set, then the set's click closes that.
    TogglePresetsWindow(manager_, plugin_, *panel_, ZString());
    Tick();
    ASSERT_NE(ZPresetsWindow::Of(manager_), nullptr);
    TogglePresetsWindow(manager_, plugin_, *panel_, ZString("drums"));
    EXPECT_EQ(ZPresetsWindow::Of(manager_), nullptr);
    // Closed by its own button, the next click opens a new one.
    TogglePresetsWindow(manager_, plugin_, *panel_, ZString("drums"));
    Tick();
    shown = ZPluginPresetsWindow::Of(manager_);
    ASSERT_NE(shown, nullptr);
    shown->CloseWindow();
    Tick();
    TogglePresetsWindow(manager_, plugin_, *panel_, ZString("drums"));
    Tick();
    ASSERT_NE(ZPluginPresetsWindow::Of(manager_), nullptr);
    EXPECT_TRUE(ZPluginPresetsWindow::Of(manager_)->IsWindowShown());
    // A set the definition does not know builds no window.
    manager_.SetPart(nullptr);
    EXPECT_THROW(TogglePresetsWindow(manager_, plugin_, *panel_, ZString("bass")), ZException);
    EXPECT_EQ(ZPluginPresetsWindow::Of(manager_), nullptr);
}
}  // namespace
