// The colour picker in an offscreen window: presses and drags in the field and the strip set the components by
// the mode's layout, clamp outside the control, re-render only what depends on the change, and the markers sit
// where the components say, in a colour that stands out.
#include "library/gui/controls/colour/ZColorPicker.h"

#include "tests/gui/controls/ZControlsTestSupport.h"

#include <array>
#include <cstring>

namespace color_picker_test
{
using controls_test::Text;

class ColorPickerTest : public controls_test::StyledFixture
{
protected:
    ZColorPicker& MakePicker()
    {
        ZControl& window = StyledWindow(340, 300);
        picker_ = new ZColorPicker(&window, Text("field"));
        picker_->SetBounds(kLeft, kTop, 312, 256);
        id_ = OpenStyled(window);
        changes_ = std::make_unique<controls_test::EventCounter<ZEvent24>>(picker_->GetChangeEvent());
        return *picker_;
    }
    void Press(int32_t x, int32_t y)
    {
        system_->InjectMouse(id_, ZNativeEventKind::MouseMove, kLeft + x, kTop + y, ZMouseButton::None, 0);
        system_->InjectMouse(id_, ZNativeEventKind::ButtonDown, kLeft + x, kTop + y, ZMouseButton::Left, 0);
        system_->ProcessPendingMessages();
    }
    void Drag(int32_t x, int32_t y)
    {
        system_->InjectMouse(id_, ZNativeEventKind::MouseMove, kLeft + x, kTop + y, ZMouseButton::Left, 0);
        system_->ProcessPendingMessages();
    }
    void Release(int32_t x, int32_t y)
    {
        system_->InjectMouse(id_, ZNativeEventKind::ButtonUp, kLeft + x, kTop + y, ZMouseButton::Left, 0);
        system_->ProcessPendingMessages();
    }
    std::array<int, 3> HSV() const { return {picker_->hue, picker_->saturation, picker_->value}; }

    static constexpr int32_t kLeft = 10;
    static constexpr int32_t kTop = 20;
    ZColorPicker* picker_ = nullptr;
    uint64_t id_ = 0;
    std::unique_ptr<controls_test::EventCounter<ZEvent24>> changes_;
};

TEST_F(ColorPickerTest, PressesSetTheComponentsOfTheModesLayout)
{
    struct Case
    {
        int32_t mode, x, y;
        std::array<int, 3> hsv;  // from hue 0, saturation 128, value 128
    };
    const Case cases[] = {
        {0, 40, 55, {0, 40, 200}},    {0, 256, 0, {0, 255, 255}},    {0, 263, 255, {0, 255, 0}},
        {0, 264, 5, {250, 128, 128}}, {1, 100, 200, {100, 128, 55}}, {1, 300, 0, {0, 255, 128}},
        {2, 7, 8, {7, 247, 128}},     {2, 290, 255, {0, 128, 0}},
    };
    ZColorPicker& picker = MakePicker();
    for (const Case& c : cases)
    {
        picker.hue = 0;
        picker.saturation = picker.value = 128;
        picker.mode = c.mode;
        Press(c.x, c.y);
        Release(c.x, c.y);
        EXPECT_EQ(HSV(), c.hsv) << "mode " << c.mode << " at " << c.x << ", " << c.y;
    }
    Tick();
    EXPECT_EQ(changes_->count, int(std::size(cases)));
}

TEST_F(ColorPickerTest, DragsClampOutsideAndCrossBetweenFieldAndStrip)
{
    ZColorPicker& picker = MakePicker();
    Press(100, 100);
    EXPECT_EQ(HSV(), (std::array<int, 3>{0, 100, 155}));
    Drag(-30, -40);
    EXPECT_EQ(HSV(), (std::array<int, 3>{0, 0, 255})) << "left of and above the control";
    Drag(263, 400);
    EXPECT_EQ(HSV(), (std::array<int, 3>{0, 255, 0}));
    Drag(264, 100);
    EXPECT_EQ(HSV(), (std::array<int, 3>{155, 255, 0})) << "the strip from the next event on";
    Release(264, 100);
    Drag(10, 10);
    EXPECT_EQ(HSV(), (std::array<int, 3>{155, 255, 0})) << "a move without the button picks nothing";
    EXPECT_EQ(picker.GetFieldPosition().x, 255);
}

TEST_F(ColorPickerTest, APickRendersOnlyWhatDependsOnIt)
{
    ZColorPicker& picker = MakePicker();
    const auto copy = [](const ZBitmap& b)
    { return std::vector<uint32_t>(b.GetPixels(), b.GetPixels() + size_t(b.GetWidth()) * size_t(b.GetHeight())); };
    // Mode 0: the hue strip never changes; a strip pick changes the field.
    const std::vector<uint32_t> strip = copy(picker.GetStrip());
    const std::vector<uint32_t> field = copy(picker.GetField());
    Press(30, 30);
    Release(30, 30);
    EXPECT_EQ(copy(picker.GetStrip()), strip);
    EXPECT_EQ(copy(picker.GetField()), field);
    Press(280, 100);
    Release(280, 100);
    EXPECT_NE(copy(picker.GetField()), field);
    // The strip's rows run from 255 at the top: its top row is full red at hue 0 only after the render.
    ZColor top(picker.GetStrip().PixelAt(0, 255));
    EXPECT_EQ(top.GetARGB(), 0xFFFF0000u) << std::hex << top.GetARGB();
    // Mode 2: a field pick (hue, saturation) re-renders the value strip.
    picker.mode = 2;
    picker.RenderStrip();
    picker.RenderField();
    const std::vector<uint32_t> valueStrip = copy(picker.GetStrip());
    Press(170, 0);
    Release(170, 0);
    EXPECT_NE(copy(picker.GetStrip()), valueStrip);
}

TEST_F(ColorPickerTest, MarkersStandOutAndSitOnTheComponents)
{
    ZColorPicker& picker = MakePicker();
    picker.value = 250;
    picker.saturation = 10;
    EXPECT_EQ(picker.GetMarkerColor().GetARGB(), 0xFF000000u) << "black over a light field";
    picker.value = 20;
    EXPECT_EQ(picker.GetMarkerColor().GetARGB(), 0xFFFFFFFFu) << "white over a dark field";
    int32_t w = 0, h = 0;
    picker.GetPreferredSize(w, h);
    EXPECT_EQ(w, 312);
    EXPECT_EQ(h, 256);
    picker.hue = 170;
    picker.saturation = 200;
    picker.value = 220;
    picker.RenderField();
    picker.RenderStrip();
    picker.Invalidate();
    Tick();
    ZBitmap picture(340, 300);
    picker.GetWindow()->TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "color_picker");
    const auto at = [&picture](int32_t x, int32_t y) { return ZColor(picture.PixelAt(kLeft + x, kTop + y)); };
    // The field shows the hue 170 at saturation 200 and value 220 under the marker's ring.
    ZColor expected(0, 0, 0, 255);
    expected.FromHSV(170, 200, 220);
    EXPECT_EQ(at(200, 255 - 220).GetARGB() & 0xFFFFFFu, expected.GetARGB() & 0xFFFFFFu);
    EXPECT_EQ(at(204, 255 - 220).GetARGB() & 0xFFFFFFu, picker.GetMarkerColor().GetARGB() & 0xFFFFFFu) << "the ring";
    // The hue strip's marker row at 255 - 170.
    EXPECT_NE(at(266, 255 - 170).GetARGB(), at(266, 255 - 160).GetARGB());
}
}  // namespace color_picker_test
