// The signal generator editor in a real X server: a click on the viewer through XTest opens the signal type menu
// as a window of four columns on screen, and a click on its "Saw" row sets the shape.
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/generators/ZSignalGeneratorEditor.h"
#include "library/gui/generators/ZWaveformViewer.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "tests/gui/controls/ZX11ControlsFixture.h"

#include <gtest/gtest.h>

namespace
{
class X11SignalGeneratorEditorTest : public controls_x11::X11ControlsTest
{
protected:
    void Settle(int32_t rounds = 10)
    {
        for (int32_t i = 0; i < rounds; ++i)
            system_->RunOnce(20);
    }
    void ClickAt(ZPoint p)
    {
        host_.FakeMotion(p.x, p.y);
        Settle();
        host_.FakeButton(1, true);
        Settle(3);
        host_.FakeButton(1, false);
        Settle();
    }

    static constexpr int32_t kWidth = 640, kHeight = 420;
};

TEST_F(X11SignalGeneratorEditorTest, TheShapeMenuOpensOnScreenInFourColumnsAndItsRowsChoose)
{
    OpenSystem(0);
    window_ = std::make_unique<ZControl>(nullptr, ZString("window"));
    window_->SetRoot(root_);
    window_->SetBounds(0, 0, kWidth, kHeight);
    window_->AddLayout<ZOverlayLayout>(true);
    auto* editor = new ZSignalGeneratorEditor(window_.get());
    window_->GetLayouts().back()->Add(*editor);
    window_->SetControlType(ZControlType::Window);
    window_->MakeWindow(nullptr, ZString("generator"), ZPoint{40, 40}, kWidth, kHeight, ZNativeWindowOptions{});
    window_->GetPaintHook().SetStyle(style_.get());
    window_->ComputeMinimumSizes();
    window_->Relayout();
    window_->Show();
    ASSERT_TRUE(RunUntilPainted(*window_));

    const ZWaveformViewer& viewer = editor->GetViewer();
    ClickAt(ScreenPoint(viewer, viewer.GetWidth() / 2, viewer.GetHeight() / 2));
    ASSERT_TRUE(RunUntil([&] { return editor->GetSignalTypeMenu() != nullptr; }));
    ZPopupMenu& menu = *editor->GetSignalTypeMenu();
    ASSERT_TRUE(RunUntil([&] { return system_->IsWindowVisible(menu.GetNativeId()); }));
    menu.GetPaintHook().SetStyle(style_.get());
    menu.Invalidate();
    ASSERT_TRUE(RunUntilPainted(menu));
    EXPECT_EQ(menu.GetColumnCount(), 4);
    EXPECT_EQ(menu.GetRowsPerColumn(), 4);
    const ZBitmap shot = Capture(menu.GetNativeId());
    SaveShot(shot, "signal-type-menu-x11.png");
    ASSERT_GE(shot.GetWidth(), menu.GetRowRect(15).right + 1);
    // Each row shows its curve: pixels brighter than the menu's background.
    for (int32_t row = 0; row < ZSignalGeneratorEditor::kShapes; ++row)
    {
        const ZRect r = menu.GetRowRect(row);
        const uint32_t background = shot.PixelAt(r.right - 2, r.top + 2) & 0xFFFFFFu;
        int32_t lit = 0;
        for (int32_t y = r.top; y <= r.bottom; ++y)
            for (int32_t x = r.left; x <= r.right; ++x)
                lit += (shot.PixelAt(x, y) & 0xFFFFFFu) != background;
        EXPECT_GT(lit, 60) << row;
    }

    // "Saw" is the fourth column's second row.
    const ZRect saw = menu.GetRowRect(13);
    int32_t mx = 0, my = 0;
    host_.GetScreenPosition(menu.GetNativeId(), mx, my);
    ClickAt(ZPoint{mx + (saw.left + saw.right) / 2, my + (saw.top + saw.bottom) / 2});
    ASSERT_TRUE(RunUntil([&] { return editor->GetGenerator().ActiveShape.ShapePosition == 13.0; }));
    EXPECT_EQ(editor->GetGenerator().PendingShape.ShapePosition, 13.0);
}
}  // namespace
