// The style settings panel in real X11 windows of a private Xvfb server: the panel opens as its own window over an
// editor painted by the style file "Neon"; Invert and a colour scheme recolour the editor's window on the server at
// once, and Cancel gives its opening pixels back. Skipped, with the reason, when Xvfb cannot start.
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/views/ZStyleSettingsPanel.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/styles/ZStyleSettings.h"
#include "library/gui/styles/ZTexturedStyle.h"
#include "library/gui/styles/ZWindowsModule.h"
#include "tests/gui/controls/ZX11ControlsFixture.h"
#include "tests/gui/styles/ZStyleTestSupport.h"

#include <filesystem>
#include <memory>
#include <string>

namespace
{
using namespace controls_x11;

// Holds the style module, the editor window and its settings panel for a test, which calls
// OpenSystem, OpenEditor and OpenPanel in that order: the panel is made by the module's default
// style for an editor that is already open. CaptureEditor then reads the editor's pixels back from
// the server for comparison. TearDown takes things down in reverse, with the windows gone before
// the module that supplies their style.
class X11StyleSettingsPanelTest : public X11ControlsTest
{
protected:
    void SetUp() override
    {
        X11ControlsTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here
        // before the rest is set up.
        if (IsSkipped())
            return;
        folder_ = styletest::MakeNeonFolder("x11-panel-styles");
        ZStyleSettingsPanel::Register();
        module_ = std::make_unique<ZWindowsModule>();
        // These settings serve only to find the preset file of "Neon". Deleting it drops schemes
        // left by an earlier run, so the one the test saves can be loaded as index 0; remove does
        // not treat a missing file as an error.
        ZStyleSettings schemes;
        schemes.SetStyleName(ZString("Neon"));
        std::filesystem::remove(schemes.GetPresetManager().GetDocumentPath().ToUTF8String());
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown after a skipped SetUp too, when module_ is still null, and the
        // lines below use it unchecked.
        if (server_ == nullptr)
            return;
        // The panel is null when an ASSERT ended the test before OpenPanel. Each window lets go of
        // its style before it is destroyed.
        if (panel_ != nullptr)
            panel_->GetPaintHook().SetStyle(nullptr);
        panel_.reset();
        if (editor_ != nullptr)
            editor_->GetPaintHook().SetStyle(nullptr);
        editor_.reset();
        // The module's styles go before the font engine stops.
        module_->CloseZWindows();
        module_.reset();
        ZStyle::SetSettingsPanelMaker(nullptr);
        X11ControlsTest::TearDown();
        texttest::RemoveInsideSandbox(folder_);
    }
    ZControl& OpenEditor()
    {
        styletest::StartStyleOfFolder(*module_, folder_, "Neon");
        editor_ = std::make_unique<ZControl>(nullptr, ZString("editor"));
        editor_->SetRoot(root_);
        editor_->SetControlType(ZControlType::Window);
        editor_->SetBounds(0, 0, 200, 90);
        auto* button = new ZControl(editor_.get(), ZString("button"));
        button->SetControlType(ZControlType::Button);
        button->SetBounds(16, 16, 100, 30);
        editor_->MakeWindow(nullptr, ZString("editor"), ZPoint{40, 40}, 200, 90, ZNativeWindowOptions{});
        module_->ApplyStyleTo(*editor_);
        editor_->Show();
        EXPECT_TRUE(RunUntilPainted(*editor_));
        return *editor_;
    }
    ZStyleSettingsPanel& OpenPanel()
    {
        panel_.reset(module_->GetDefaultStyle()->CreateSettingsPanel(editor_.get()));
        auto* panel = dynamic_cast<ZStyleSettingsPanel*>(panel_.get());
        EXPECT_NE(panel, nullptr);
        panel->Show();
        EXPECT_TRUE(RunUntilPainted(*panel));
        return *panel;
    }
    ZBitmap CaptureEditor()
    {
        // Drawing still waiting to be flushed would be absent from the server's copy, so the
        // capture waits for it and then gives the system one more turn.
        RunUntil([this] { return !editor_->HasPendingFlush(); });
        system_->RunOnce(20);
        return Capture(editor_->GetNativeId());
    }

    std::string folder_;
    std::unique_ptr<ZWindowsModule> module_;
    std::unique_ptr<ZControl> editor_;
    std::unique_ptr<ZControl> panel_;
};

TEST_F(X11StyleSettingsPanelTest, InvertAndASchemeRecolourTheEditorOnTheServerAndCancelGivesItsPixelsBack)
{
    OpenSystem(0);
    ZControl& editor = OpenEditor();
    const ZBitmap opening = CaptureEditor();
    ASSERT_EQ(opening.GetWidth(), 200);
    ZStyleSettingsPanel& panel = OpenPanel();
    ASSERT_NE(panel.GetNativeId(), editor.GetNativeId());
    SaveShot(Capture(panel.GetNativeId()), "style-settings-panel-x11.png");

    ZButton* invert = panel.GetInvertButton();
    ASSERT_NE(invert, nullptr);
    invert->Click(invert->GetOriginInWindow());
    EXPECT_TRUE(RunUntilPainted(editor));
    const ZBitmap inverted = CaptureEditor();
    SaveShot(inverted, "style-settings-editor-inverted-x11.png");
    // Of the 18000 pixels more than 9000 must differ at a tolerance of 32; the later comparisons
    // use 0 and accept no difference.
    EXPECT_GT(CountDiffering(opening, inverted, 32), 200 * 90 / 2);

    // A scheme of the running style, stored and loaded through the panel's schemes.
    panel.GetColorSchemes().SaveScheme(ZString("Inverted"));
    invert = panel.GetInvertButton();
    ASSERT_NE(invert, nullptr);
    // The second click inverts back to the opening look while the stored scheme keeps the inverted
    // one, so the load below has a visible change to make.
    invert->Click(invert->GetOriginInWindow());
    RunUntilPainted(editor);
    EXPECT_EQ(CountDiffering(opening, CaptureEditor(), 0), 0);
    panel.GetColorSchemes().LoadScheme(0);
    RunUntilPainted(editor);
    EXPECT_EQ(CountDiffering(inverted, CaptureEditor(), 0), 0);

    auto* cancel = dynamic_cast<ZButton*>(panel.FindChild(ZString("cancel")));
    ASSERT_NE(cancel, nullptr);
    // The editor shows the loaded scheme at this point, so matching the opening pixels again
    // proves that Cancel undid a real change.
    cancel->Click(cancel->GetOriginInWindow());
    RunUntilPainted(editor);
    EXPECT_EQ(panel.GetModalResult(), 2);
    EXPECT_EQ(CountDiffering(opening, CaptureEditor(), 0), 0);
}
}  // namespace
