#pragma once
// The fixture of the product editor's offscreen tests: the pinned Roboto, the offscreen window system, the
// product's images, a product at 48 kHz and the editor windows built in a test (closed before the product goes).
#include "library/core/ZException.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/shell/ZCustomEditorWindow.h"
#include "library/gui/window/ZInputEvent.h"
#include "library/gui/window/ZOffscreenWindowSystem.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tests/product/ZEditorLayoutTestSupport.h"
#include "tests/product/ZProductTestSupport.h"
#include "tests/support/ZTestPng.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace editortest
{
// With AUROVANE_SCREENSHOT_DIR set, a window's picture as <folder>/<name>.png to look at.
inline void SaveScreenshotIfAsked(const ZBitmap& shot, const char* name)
{
    const char* folder = std::getenv("AUROVANE_SCREENSHOT_DIR");
    if (folder == nullptr)
        return;
    testsupport::TestPicture picture{shot.GetWidth(), shot.GetHeight(), {}};
    picture.pixels.assign(shot.GetPixels(), shot.GetPixels() + size_t(shot.GetWidth()) * size_t(shot.GetHeight()));
    testsupport::WritePng(std::string(folder) + "/" + name + ".png", picture);
}

class OffscreenEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The texts in the pinned Roboto, the only face in the sandbox.
        texttest::ClearFontFolders();
        texttest::CopyPinnedRoboto(texttest::GlobalFontsFolder());
        root_ = &ZWindows::Acquire();
        auto system = std::make_unique<ZOffscreenWindowSystem>();
        system_ = system.get();
        root_->SetWindowSystem(std::move(system));
        CustomPlugin::RegisterImages();
    }
    void TearDown() override
    {
        windows_.clear();
        product_.reset();
        ZWindows::Release();
    }
    CustomPlugin& Plugin() { return *product_->plugin; }
    // A fresh editor window of the product, built from the layout (null: the definition's).
    ZCustomEditorWindow& Build(ZXMLNode* layout)
    {
        windows_.push_back(std::make_unique<ZCustomEditorWindow>(Plugin(), Text("Aurovane")));
        windows_.back()->BuildGUI(layout);
        return *windows_.back();
    }
    ZCustomEditorWindow& BuildLayout(const char* layoutText) { return Build(ParseLayout(layoutText).get()); }
    // The message of the build's ZException, or "no error".
    std::string BuildError(const char* layoutText)
    {
        auto layout = ParseLayout(layoutText);
        try
        {
            Build(layout.get());
        }
        catch (const ZException& e)
        {
            return e.GetMessage().ToUTF8String();
        }
        return "no error";
    }

    // The pointer over an editor window as a user moves it, handled at once.
    void Mouse(ZCustomEditorWindow& window, ZNativeEventKind kind, int32_t x, int32_t y, ZMouseButton button,
               uint32_t keys)
    {
        system_->InjectMouse(window.GetNativeId(), kind, x, y, button, keys);
        system_->ProcessPendingMessages();
    }
    void Tick() { system_->AdvanceClock(root_->GetIntervalMs()); }
    // A left click in the middle of a control (with keys held), then a tick, and a second later so that the next
    // click makes no double click.
    void ClickMiddle(ZCustomEditorWindow& window, const ZControl& control, uint32_t keys = 0)
    {
        const int32_t x = control.GetX() + control.GetWidth() / 2, y = control.GetY() + control.GetHeight() / 2;
        Mouse(window, ZNativeEventKind::ButtonDown, x, y, ZMouseButton::Left, kModifierLeft | keys);
        Mouse(window, ZNativeEventKind::ButtonUp, x, y, ZMouseButton::Left, keys);
        Tick();
        system_->AdvanceClock(1000);
    }
    // A control dragged upwards by some pixels from its middle in one gesture of five moves, then as above.
    void DragUp(ZCustomEditorWindow& window, const ZControl& control, int32_t pixels)
    {
        const int32_t x = control.GetX() + control.GetWidth() / 2, y = control.GetY() + control.GetHeight() / 2;
        Mouse(window, ZNativeEventKind::ButtonDown, x, y, ZMouseButton::Left, kModifierLeft);
        for (int32_t step = 1; step <= 5; ++step)
            Mouse(window, ZNativeEventKind::MouseMove, x, y - pixels * step / 5, ZMouseButton::None, kModifierLeft);
        Mouse(window, ZNativeEventKind::ButtonUp, x, y - pixels, ZMouseButton::Left, 0);
        Tick();
        system_->AdvanceClock(1000);
    }

    ZWindows* root_ = nullptr;
    ZOffscreenWindowSystem* system_ = nullptr;
    std::unique_ptr<producttest::Product> product_ = std::make_unique<producttest::Product>(48000.0);
    std::vector<std::unique_ptr<ZCustomEditorWindow>> windows_;
};
}  // namespace editortest
