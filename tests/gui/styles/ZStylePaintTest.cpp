// The paint context of every control asks its window's style: colours in the control's state, its own font.
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "tests/gui/styles/ZStyleTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Fills itself with the style's text colour and keeps the font it was given.
class ZColourBox : public ZControl
{
public:
    using ZControl::ZControl;
    void Paint(ZDrawer& drawer, const ZRect& clip) const override
    {
        drawer.FillRectangle(clip, drawer.GetColor(0), ZBlendMode::Copy);
        font = drawer.GetFont(ZFontSlot::Control);
    }
    mutable const ZGlyphLayout* font = nullptr;
};

class StylePaintTest : public styletest::StyleGuiFixture
{
protected:
    void ReleaseStyles() override { style_.reset(); }
    std::unique_ptr<styletest::ZPlainStyle> style_ = std::make_unique<styletest::ZPlainStyle>();
};

TEST_F(StylePaintTest, ControlsPaintInTheirWindowsStyleAndState)
{
    style_->LoadText("MainColor2='FF8040' NoColor2ForTextAndShapes='0'", "<colors highlightedalpha='0.5'/>");
    ZControl& window = MakeWindow(100, 60);
    auto* box = new ZColourBox(&window, ZString("box"));
    box->SetBounds(30, 10, 40, 20);
    box->SetFontIndex(ZFontSlot::Large2);
    const uint64_t id = Open(window);
    window.GetPaintHook().SetStyle(style_.get());
    window.Invalidate();
    Tick();
    EXPECT_EQ(system_->GetScreen(id)->PixelAt(35, 15), 0xFFFF8040u);
    EXPECT_EQ(box->font, &style_->GetStyleFont(ZFontSlot::Large2));

    system_->InjectMouse(id, ZNativeEventKind::MouseMove, 40, 15, ZMouseButton::None, 0);
    system_->ProcessPendingMessages();
    box->Invalidate();
    Tick();
    EXPECT_EQ(system_->GetScreen(id)->PixelAt(35, 15), 0x7FFF8040u);  // 255 x 0.5, truncated
    window.GetPaintHook().SetStyle(nullptr);
}
}  // namespace
