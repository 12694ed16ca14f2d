// The text list parameter's controls: the library file's selector opens at the value and writes the chosen file
// back (relative to the root, or in full with "Custom path"), a host change keeps the selector where it is, and
// the path field and the text edits write what is typed and show values set elsewhere.
#include "library/gui/presets/files/ZTextListControls.h"

#include "library/io/files/ZFileTypeFilter.h"

#include "library/gui/controls/buttons/ZCheckBox.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/files/ZFileListBox.h"
#include "library/gui/controls/files/ZFileSelector.h"
#include "library/gui/controls/lists/ZDirectoryTree.h"
#include "library/params/parameters/ZTextListParameter.h"
#include "tests/gui/controls/files/ZFilePromptsTestSupport.h"
#include "tests/support/ZTempFolder.h"

#include <filesystem>
#include <fstream>

namespace text_list_controls_test
{
using controls_test::Text;
namespace fs = std::filesystem;

class TextListControlsTest : public file_prompts_test::PromptsFixture
{
protected:
    void SetUp() override
    {
        file_prompts_test::PromptsFixture::SetUp();
        for (const char* name : {"Halls/Hall 2.wav", "Halls/Hall 9.wav", "Halls/Hall 10.wav", "Plates/Bright.wav"})
        {
            fs::create_directories((folder_.Path() / name).parent_path());
            std::ofstream(folder_.Path() / name) << "x";
        }
    }
    void Type(ZEdit& edit, const char* text)
    {
        edit.SetSelection(0, edit.GetText().Length());
        for (const char* c = text; *c != 0; ++c)
            edit.InsertChar(char16_t(*c));
        // The edit's change, then its field's.
        Tick();
        Tick();
    }

    testsupport::TemporaryFolder folder_;
};

TEST_F(TextListControlsTest, TheLibrarySelectorOpensAtTheValueAndWritesTheChosenFileBack)
{
    ZTextListParameter file;
    file.SetupWithType(nullptr, Text("File"), Text("ConvolutionFile"), Text("Pick an impulse."),
                       Text("Halls/Hall 9.wav"), ZTextListParameter::kTypeLibraryFile, 0);
    file.SetRootFolder(Text(folder_.Path().string().c_str()));
    ZControl& window = StyledWindow(600, 400);
    int32_t hint = -1;
    auto* control = dynamic_cast<ZTextListFileSelector*>(CreateTextListControl(window, file, &hint));
    ASSERT_NE(control, nullptr);
    window.AddLayout<ZOverlayLayout>(true).Add(*control);
    OpenStyled(window);
    EXPECT_EQ(hint, 3);
    EXPECT_EQ(control->GetName().ToUTF8String(), "ConvolutionFile");
    EXPECT_EQ(control->GetHelp().ToUTF8String(), "Pick an impulse.");
    ZFileListBox& list = control->GetSelector().GetFileList();
    EXPECT_EQ(control->GetSelector().GetTree().GetSelectedPath().ToUTF8String(), (folder_.Path() / "Halls").string());
    EXPECT_EQ(list.GetSelectedFileName().ToUTF8String(), "Hall 9.wav");
    list.SelectIndex(list.FindFile(Text("Hall 10.wav")), true);
    Tick();
    Tick();
    EXPECT_EQ(file.GetText().ToUTF8String(), "Halls/Hall 10.wav") << "relative to the root";
    // Automation moves the value; the selector stays where the user left it.
    EXPECT_TRUE(file.SetNormalized(0.0));
    Tick();
    EXPECT_EQ(file.GetText().ToUTF8String(), "Halls/Hall 2.wav");
    EXPECT_EQ(list.GetSelectedFileName().ToUTF8String(), "Hall 10.wav");
    // "Custom path" writes the selection in full.
    control->GetCustomPathBox().Toggle();
    Tick();
    EXPECT_TRUE(file.IsCustomPath());
    EXPECT_EQ(file.GetText().ToUTF8String(), (folder_.Path() / "Halls/Hall 10.wav").string());
    Tick();
    ZBitmap picture(600, 400);
    window.TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "text_list_file_selector");
}

// A file dropped on the library selector becomes the value: relative inside the library, shown by the selector; in
// full as a custom path outside it; a missing file or one the filter does not list changes nothing.
TEST_F(TextListControlsTest, AFileDroppedOnTheLibrarySelectorBecomesTheValue)
{
    testsupport::TemporaryFolder elsewhere;
    std::ofstream(elsewhere.Path() / "Own.wav") << "x";
    std::ofstream(elsewhere.Path() / "Notes.txt") << "x";
    ZFileTypeFilter audio;
    audio.AddGroup(Text("Audio files"), Text("wav;flac"));
    ZTextListParameter file;
    file.SetupWithType(nullptr, Text("File"), Text("ConvolutionFile"), ZString(), Text("Halls/Hall 9.wav"),
                       ZTextListParameter::kTypeLibraryFile, 0);
    file.SetFilter(&audio);
    file.SetRootFolder(Text(folder_.Path().string().c_str()));
    ZControl& window = StyledWindow(600, 400);
    auto* control = dynamic_cast<ZTextListFileSelector*>(CreateTextListControl(window, file, nullptr));
    ASSERT_NE(control, nullptr);
    window.AddLayout<ZOverlayLayout>(true).Add(*control);
    OpenStyled(window);
    ZFileSelector& selector = control->GetSelector();
    const ZRect list = selector.GetFileList().GetClientRect();
    const ZPoint onList{selector.GetFileList().GetOriginInWindow().x + list.right / 2,
                        selector.GetFileList().GetOriginInWindow().y + list.bottom / 2};
    const auto path = [](const fs::path& p) { return ZString(p.string().c_str()); };

    // Through the window, onto the selector's list: the control takes it (and counts the drop as not taken).
    EXPECT_FALSE(window.DeliverDroppedFiles({path(folder_.Path() / "Plates/Bright.wav")}, onList));
    Tick();
    Tick();
    EXPECT_EQ(file.GetText().ToUTF8String(), "Plates/Bright.wav");
    EXPECT_FALSE(file.IsCustomPath());
    EXPECT_EQ(selector.GetFileList().GetSelectedFileName().ToUTF8String(), "Bright.wav");

    control->AcceptFiles({path(elsewhere.Path() / "Own.wav"), path(folder_.Path() / "Halls/Hall 2.wav")});
    Tick();
    Tick();
    EXPECT_TRUE(file.IsCustomPath());
    EXPECT_EQ(control->GetCustomPathBox().GetState(), 1);
    EXPECT_EQ(file.GetText().ToUTF8String(), (elsewhere.Path() / "Own.wav").string()) << "not written over";

    for (const fs::path& refused : {elsewhere.Path() / "Notes.txt", elsewhere.Path() / "Gone.wav"})
    {
        control->AcceptFiles({path(refused)});
        Tick();
        EXPECT_EQ(file.GetText().ToUTF8String(), (elsewhere.Path() / "Own.wav").string()) << refused;
    }
}

TEST_F(TextListControlsTest, TheFieldsWriteWhatIsTypedAndShowValuesSetElsewhere)
{
    ZTextListParameter algorithm, folder;
    algorithm.SetupWithType(nullptr, Text("Algorithm"), Text("Algorithm"), ZString(), Text("hall"),
                            ZTextListParameter::kTypeText, 0);
    folder.SetupWithType(nullptr, Text("Folder"), Text("Folder"), ZString(), Text("/tmp"),
                         ZTextListParameter::kTypePath, 0);
    ZControl& window = StyledWindow(400, 200);
    auto* edit = dynamic_cast<ZTextListEdit*>(CreateTextListControl(window, algorithm, nullptr));
    auto* path = dynamic_cast<ZTextListPathEdit*>(CreateTextListControl(window, folder, nullptr));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(path, nullptr);
    ZLayout& column = window.AddLayout<ZLineLayout>(true);
    column.Add(*edit);
    column.Add(*path);
    OpenStyled(window);
    EXPECT_EQ(edit->GetText().ToUTF8String(), "hall");
    EXPECT_EQ(path->GetEdit().GetText().ToUTF8String(), "/tmp");
    Type(*edit, "plate");
    EXPECT_EQ(algorithm.GetText().ToUTF8String(), "plate");
    Type(path->GetEdit(), "/srv");
    EXPECT_EQ(folder.GetText().ToUTF8String(), "/srv");
    algorithm.SetText(Text("room"), false);
    folder.SetText(Text("/opt"), false);
    Tick();
    EXPECT_EQ(edit->GetText().ToUTF8String(), "room");
    EXPECT_EQ(path->GetEdit().GetText().ToUTF8String(), "/opt");
    // A titled text fills its parent, five lines high, and is not handed back.
    ZTextListParameter notes;
    notes.SetupWithType(nullptr, Text("Notes"), Text("Notes"), ZString(), Text("a"), ZTextListParameter::kTypeText, 0);
    ZControl& panel = StyledWindow(300, 200);
    int32_t hint = -1;
    EXPECT_EQ(CreateTextListControl(panel, notes, &hint, true), nullptr);
    EXPECT_EQ(hint, 0);
    ASSERT_EQ(panel.GetChildren().size(), 1u);
    auto* titled = dynamic_cast<ZEdit*>(panel.GetChildren()[0]);
    ASSERT_NE(titled, nullptr);
    EXPECT_TRUE(titled->IsMultiLine());
    EXPECT_EQ(titled->GetPreferredRows(), 5);
}
}  // namespace text_list_controls_test
