// The paint context of every control asks its window's style: colours in the control's state, its own font.
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "tests/gui/styles/ZStyleSheetSupport.h"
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

class BuiltInStylePaintTest : public styletest::StyleGuiFixture
{
protected:
    void SetUp() override
    {
        StyleGuiFixture::SetUp();
        style_ = stylesheet::MakeBuiltInStyle(1.0);
    }
    void ReleaseStyles() override { style_.reset(); }
    std::unique_ptr<ZTexturedStyle> style_;
};

using StyleGuiFixtureRotatorTest = styletest::StyleGuiFixture;

TEST_F(BuiltInStylePaintTest, AWindowPaintsEachControlOnItsElementInItsStateBeforeTheControlsOwnPaint)
{
    ZControl& window = MakeWindow(120, 60);
    window.SetControlType(ZControlType::Window);
    auto* button = new ZControl(&window, ZString("button"));
    button->SetControlType(ZControlType::Button);
    button->SetBounds(20, 20, 60, 24);
    auto* text = new ZColourBox(&window, ZString("text"));
    text->SetControlType(ZControlType::Static);
    text->SetBounds(90, 20, 10, 10);
    const uint64_t id = Open(window);
    window.GetPaintHook().SetStyle(style_.get());
    window.Invalidate();
    Tick();
    // The same pixels as the button's element painted alone, in its state.
    const auto expected = [this, button](ZControlState state)
    {
        ZBitmap alone(60, 24);
        alone.Fill(ZColor(style_->GetTypeEntry(ZControlType::Window).element->Normal().shape.color.GetARGB()));
        ZDrawerToZBitmap drawer(alone);
        drawer.SetStyle(style_.get(), button);
        drawer.SetControlState(state);
        style_->PaintBackground(*button, drawer);
        return alone.PixelAt(30, 12);
    };
    const ZBitmap& screen = *system_->GetScreen(id);
    EXPECT_EQ(screen.PixelAt(50, 32), expected(ZControlState::Enabled));
    EXPECT_EQ(screen.PixelAt(50, 32), style_->GetButton(false).image.Normal().shape.color.GetARGB());
    // A static text takes the window's inversion: light text on the dark background.
    EXPECT_FALSE(text->GetLook().elementInverted);
    EXPECT_EQ(screen.PixelAt(95, 25), style_->GetColor(0, text, ZControlState::Enabled).GetARGB());

    system_->InjectMouse(id, ZNativeEventKind::MouseMove, 50, 32, ZMouseButton::None, 0);
    system_->ProcessPendingMessages();
    button->Invalidate();
    Tick();
    EXPECT_EQ(screen.PixelAt(50, 32), expected(ZControlState::Enabled | ZControlState::Hovered));
    EXPECT_NE(expected(ZControlState::Enabled | ZControlState::Hovered), expected(ZControlState::Enabled));
    window.GetPaintHook().SetStyle(nullptr);
}
// A knob and a rotator draw their texts dark on a light face and light on a dark one, in every scheme, inverted or
// not: the rotator's texts lie on its face, the knob's on its value field, and both follow that surface.
TEST_F(StyleGuiFixtureRotatorTest, KnobAndRotatorTextsFollowTheBrightnessOfTheSurfaceTheyLieOn)
{
    for (const char* scheme : {"Built-in", "Forest", "Ember"})
        for (const bool inverted : {false, true})
        {
            ZXMLNode settings;
            stylesheet::SchemeSettings(settings, scheme, inverted);
            auto style = stylesheet::MakeBuiltInStyle(1.0, &settings);
            ZControl panel(nullptr, ZString("panel"));
            panel.SetControlType(ZControlType::Panel);
            for (const ZControlType type : {ZControlType::Rotator, ZControlType::Knob})
            {
                ZControl control(&panel, ZString("knob"));
                control.SetControlType(type);
                for (const ZControlState state :
                     {ZControlState::Enabled, ZControlState::Enabled | ZControlState::Hovered, ZControlState::None})
                {
                    style->UpdateInversionForState(control, state);
                    EXPECT_EQ(control.GetLook().elementInverted, inverted) << scheme << " " << int32_t(type);
                }
                control.SetParent(nullptr);
            }
        }
}
}  // namespace
