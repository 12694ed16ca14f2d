// The editor's file prompts run modally over a temporary folder, answered from the GUI tick as a user would: the
// open and save prompt, the audio prompt that loads a sample, and the folder field with its select-path dialog.
#include "library/gui/presets/files/ZFileDialogs.h"

#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/files/ZFileListBox.h"
#include "library/gui/controls/lists/ZDirectoryTree.h"
#include "library/gui/presets/files/ZFileSelectionPanel.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "library/io/files/ZFileTypeFilter.h"
#include "tests/gui/controls/files/ZFilePromptsTestSupport.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"
#include "tests/support/ZTempFolder.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace file_dialogs_test
{
using controls_test::Text;
using file_prompts_test::Given;
using gui_test::ZTickScript;
namespace fs = std::filesystem;

// The file selection window the prompt built last.
ZControl* g_lastWindow = nullptr;
// The builder that was in place before the fixture put its own in front. It is a global because
// the hook is a plain function pointer, to which a lambda with captures cannot convert.
void (*g_panelBuilder)(ZControl&, const ZFileSelectionOptions&) = nullptr;

class FileDialogsTest : public file_prompts_test::PromptsFixture
{
protected:
    void SetUp() override
    {
        file_prompts_test::PromptsFixture::SetUp();
        // This comes before the hooks are read, so that the builder saved below is the panel's. If
        // the fixture's own wrapper were saved instead, it would call itself without end.
        ZFileSelectionPanel::Install();
        ZStandardControlFactory::Hooks hooks = ZStandardControlFactory::GetHooks();
        g_panelBuilder = hooks.buildFileSelectionPanel;
        // The wrapper notes the window and passes the call on, which is how the steps reach a
        // window that the prompts create themselves.
        hooks.buildFileSelectionPanel = [](ZControl& window, const ZFileSelectionOptions& options)
        {
            g_lastWindow = &window;
            g_panelBuilder(window, options);
        };
        // The local hooks are a copy, so the wrapper takes effect only with this call.
        ZStandardControlFactory::Install(hooks);
        // This makes "Shots" and "Old" in one go. It must precede the writing of
        // "Shots/taken.png", because an output stream creates no folders.
        fs::create_directories(folder_.Path() / "Shots/Old");
        std::ofstream(folder_.Path() / "Shots/taken.png") << "x";
        // The extension fits an audio file but the content does not, so the file can be chosen and
        // then fails to load.
        std::ofstream(folder_.Path() / "broken.wav") << "not a wave";
    }
    ZString Path(const std::string& relative) const { return ZString((folder_.Path() / relative).string().c_str()); }
    // Usable only from a step, while a prompt's window is open; before the first prompt
    // g_lastWindow is null.
    ZFileSelectionPanel& Panel() { return *ZFileSelectionPanel::Of(*g_lastWindow); }

    testsupport::TemporaryFolder folder_;
};

TEST_F(FileDialogsTest, TheSavePromptGivesTheTypedNameInTheChosenFolder)
{
    ZControl& owner = StyledWindow(200, 100);
    OpenStyled(owner);
    ZFileTypeFilter png;
    png.AddGroup(Text("PNG files"), Text("png"));
    ZTickScript script(*root_);
    script.Add(
        [&]
        {
            // The folder and the name are set before Confirm, which takes both. "new" in "Shots"
            // becomes "Shots/new.png", since the only filter adds its extension.
            Panel().GetSelector().SelectAbsolutePath(Path("Shots"));
            Panel().GetFileNameEdit()->SetText(Text("new"));
            Panel().Confirm();
        });
    EXPECT_EQ(ShowNativeFileDialog(owner, true, Text("Save screenshot"), &png).ToUTF8String(),
              (folder_.Path() / "Shots/new.png").string());
    // Result 2 is Cancel, and the prompt then gives an empty path.
    script.Add([&] { g_lastWindow->EndModal(2); });
    EXPECT_TRUE(ShowNativeFileDialog(owner, false, Text("Load"), nullptr).IsEmpty()) << "cancelled";
}

TEST_F(FileDialogsTest, TheAudioPromptReportsAFileThatDoesNotLoad)
{
    ZControl& owner = StyledWindow(200, 100);
    OpenStyled(owner);
    ZSampleBuffer buffer;
    // A marker value that shows whether the prompt wrote to its output: Cancel must leave it
    // alone.
    ZString chosen = Text("untouched");
    ZTickScript script(*root_);
    script.Add([&] { g_lastWindow->EndModal(2); });
    EXPECT_FALSE(ShowLoadAudioFileDialog(owner, buffer, ZString(), ZString(), &chosen, Path("")));
    EXPECT_EQ(chosen.ToUTF8String(), "untouched");
    script.Add(
        [&]
        {
            ZFileListBox& list = Panel().GetSelector().GetFileList();
            list.SelectIndex(list.FindFile(Text("broken.wav")), false);
            Panel().Confirm();
        });
    // The result is false for Cancel and for a failed load alike. What differs is that a failed
    // load has filled in the chosen path and reported an error.
    EXPECT_FALSE(ShowLoadAudioFileDialog(owner, buffer, ZString(), ZString(), &chosen, Path("")));
    EXPECT_EQ(chosen.ToUTF8String(), (folder_.Path() / "broken.wav").string());
    // Exactly one error in the whole test also proves that the cancelled prompt before it reported
    // nothing.
    ASSERT_EQ(Given().errors.size(), 1u);
    EXPECT_EQ(Given().errors[0], "Error loading file \"" + (folder_.Path() / "broken.wav").string() + "\".");
}

TEST_F(FileDialogsTest, APathFieldOpensAtItsFolderAndWritesTheChosenOneRelativeToItsRoot)
{
    ZControl& window = StyledWindow(300, 60);
    window.AddLayout<ZOverlayLayout>(true);
    auto* field = new ZPathEdit(&window, Text("CustomPath"), Path(""));
    window.GetLayouts().back()->Add(*field);
    OpenStyled(window);
    field->GetEdit().SetText(Text("Shots"));
    ZTickScript script(*root_);
    ZSelectPathDialog* seen = nullptr;
    std::string opened;
    script.Add(
        [&]
        {
            // ShowSelectPathDialog returns only a result, so the dialog is picked out of the open
            // windows by its type.
            for (ZControl* candidate : root_->GetOpenWindows())
                if (auto* dialog = dynamic_cast<ZSelectPathDialog*>(candidate))
                    seen = dialog;
            if (seen == nullptr)
                return;
            // The folder is copied while the dialog is open. After the modal call the pointer is
            // only compared with null.
            opened = seen->GetFolder().ToUTF8String();
            seen->GetTree().SelectPath(Path("Shots/Old"), false);
            seen->EndModal(1);
        });
    EXPECT_EQ(field->ShowSelectPathDialog(), 1);
    ASSERT_NE(seen, nullptr) << "the dialog ran";
    EXPECT_EQ(opened, (folder_.Path() / "Shots").string()) << "it opened at the field's folder";
    // The tree was given the full path of "Shots/Old", and the field receives only the part below
    // its root, the same form as the "Shots" typed before.
    EXPECT_EQ(field->GetEdit().GetText().ToUTF8String(), "Shots/Old");
}
}  // namespace file_dialogs_test
