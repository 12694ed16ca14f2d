// The preset bar's Copy and Paste through the X11 CLIPBOARD selection: settings copied in one editor's window system
// are pasted into another editor of the same kind on a second connection (served by a second thread, as another
// process would). Skipped when Xvfb cannot start.
#include "library/gui/presets/ZPresetBar.h"
#include "library/gui/window/ZClipboard.h"
#include "library/gui/window/x11/ZX11Clipboard.h"
#include "library/gui/window/x11/ZX11WindowSystem.h"
#include "library/params/presets/ZPresetManager.h"
#include "platform/x11/ZX11Connection.h"
#include "tests/gui/runtime/ZX11WindowTestSupport.h"
#include "tests/params/presets/ZPresetTestSupport.h"
#include "tests/support/ZX11ServerTest.h"

namespace
{
class X11PresetBarTest : public gui_test::X11WindowTest
{
protected:
    void SetUp() override
    {
        X11WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::string error;
        ASSERT_TRUE(other_.Open(server_->GetDisplayName(), error)) << error;
    }
    void TearDown() override
    {
        if (root_ != nullptr)
            ZClipboard::SetStore(nullptr);
        X11WindowTest::TearDown();
    }
    ZX11WindowSystem other_;  // the second editor's connection
};

TEST_F(X11PresetBarTest, SettingsCopiedInOneEditorPasteIntoAnotherThroughTheClipboard)
{
    ASSERT_EQ(&ZClipboard::GetStore(), static_cast<ZClipboardStore*>(&system_->GetClipboard()));
    presettest::NumberTarget source, destination;
    ZPresetManager copying, pasting;
    copying.SetTarget(&source, nullptr, ZString("ClipboardTest"), ZString());
    pasting.SetTarget(&destination, nullptr, ZString("ClipboardTest"), ZString());
    ZControl first(nullptr, ZString("first")), second(nullptr, ZString("second"));
    first.SetRoot(root_);
    second.SetRoot(root_);
    ZPresetBar copyBar(copying, first, ZPresetBar::Variant::Direct);
    ZPresetBar pasteBar(pasting, second, ZPresetBar::Variant::Direct);

    source.value = 1234;
    ASSERT_TRUE(copyBar.CopyToClipboard());
    EXPECT_TRUE(system_->GetConnection().OwnsClipboard());
    ZClipboard::SetStore(&other_.GetClipboard());
    bool pasted = false;
    gui_test::WhileServing(system_->GetConnection(), [&] { pasted = pasteBar.PasteFromClipboard(); });
    EXPECT_TRUE(pasted);
    EXPECT_EQ(destination.value, 1234);
}
}  // namespace
