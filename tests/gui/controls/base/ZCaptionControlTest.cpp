/*
 * Checks the caption control in two ways: by the pixels its background leaves in a small bitmap,
 * and by its repaint requests and preferred size in an offscreen window. The background test needs
 * no window, because ShapeDrawer supplies the shape colour and paints straight into the bitmap.
 */
#include "library/gui/controls/base/ZCaptionControl.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// A software drawer whose shape colour the test sets.
class ShapeDrawer : public ZDrawerToZBitmap
{
public:
    ShapeDrawer(ZBitmap& target, ZColor shape) : ZDrawerToZBitmap(target), shape_(shape) {}
    ZColor GetColor(int32_t index) override { return index == 1 ? shape_ : ZColor(0xFF000000u); }

private:
    ZColor shape_;
};

class CaptionControlTest : public gui_test::ZGuiFixture
{
};

// An opaque control without a style element shows its shape colour's hue at full intensity: dark colours light,
// light ones black.
TEST_F(CaptionControlTest, AnOpaqueBackgroundShowsTheShapeHueAtFullIntensity)
{
    const struct
    {
        uint32_t shape;
        // In 0xFF643200 the largest channel, 100, is raised to 255 and 50 grows in proportion to
        // 127, which gives 0xFFFF7F00. A grey or black has no hue and turns white.
        uint32_t painted;
    } cases[] = {
        {0xFF000000u, 0xFFFFFFFFu}, {0xFFC86400u, 0xFF000000u}, {0xFF643200u, 0xFFFF7F00u}, {0xFF202020u, 0xFFFFFFFFu}};
    ZCaptionControl control(nullptr, ZString("text"));
    control.SetControlType(ZControlType::NoBackground);
    control.SetBounds(0, 0, 4, 3);
    for (const auto& c : cases)
    {
        ZBitmap target;
        target.SetSize(4, 3);
        // Transparent black differs from a painted opaque black in its alpha, so the case that
        // expects 0xFF000000 cannot pass on an untouched bitmap.
        target.Fill(ZColor(0x00000000u));
        ShapeDrawer drawer(target, ZColor(c.shape));
        control.SetOpaqueBackground(false);
        EXPECT_TRUE(control.PaintBackground(drawer));
        EXPECT_EQ(target.PixelAt(2, 1), 0x00000000u);
        control.SetOpaqueBackground(true);
        EXPECT_TRUE(control.PaintBackground(drawer));
        EXPECT_EQ(target.PixelAt(2, 1), c.painted) << std::hex << c.shape;
    }
}

TEST_F(CaptionControlTest, SettingACaptionAlwaysInvalidatesAndMeasureFlagsChooseTheAxes)
{
    ZControl& window = MakeWindow(100, 50);
    auto* text = new ZCaptionControl(&window, ZString("text"), ZCaption(ZString(""), ZTextFlags::None));
    text->SetBounds(5, 5, 40, 20);
    Open(window);
    // Paints what opening asked for, so that the pending flush checked below comes from
    // SetCaption.
    Tick();
    const ZCaption same = text->GetCaption();
    text->SetCaption(same);
    EXPECT_TRUE(window.HasPendingFlush());

    text->SetMeasureFlags(ZCaptionControl::kMeasureWidth);
    // -7 marks an axis that was not written: GetPreferredSize leaves the value of an axis alone
    // when its flag is not set.
    int32_t w = -7, h = -7;
    text->GetPreferredSize(w, h);
    EXPECT_NE(w, -7);
    EXPECT_EQ(h, -7);
    text->SetMeasureFlags(0);
    w = h = -7;
    text->GetPreferredSize(w, h);
    EXPECT_EQ(w, -7);
    EXPECT_EQ(h, -7);
}
}  // namespace
