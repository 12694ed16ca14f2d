// Graph value items over a plot of fixed size: the value mappings, where the lines are drawn and in which colour,
// pressing near or far from a line, dragging it plainly and finely with Ctrl, the readout while dragging, the
// cursors, the range's span, and a graph editor handing its mouse to the items.
#include "library/gui/controls/graph/ZGraphValueItem.h"
#include "library/core/strings/ZValueText.h"
#include "library/gui/controls/graph/ZGraphEditor.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "tests/gui/controls/ZControlsTestSupport.h"
#include "tests/gui/controls/ZFixedStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// A plot from x 0 to 100 and y 0 (top) to 50 (bottom).
class Plot : public ZGraphItemHost
{
public:
    ZRect GetGraphArea() const override { return ZRect{0, 0, 100, 50}; }
    void SetReadoutText(const ZString& text) override { readout = text.ToUTF8String(); }
    std::string readout;
};

struct Changes : ZWatchList
{
    int32_t count = 0;
    void OnChange(ZEvent24::PayloadType*) { ++count; }
};

ZInputEvent Mouse(ZInputKind kind, int32_t x, int32_t y, uint32_t modifiers = 0)
{
    ZInputEvent event;
    event.kind = kind;
    event.x = x;
    event.y = y;
    event.button = kind == ZInputKind::MouseMove ? ZMouseButton::None : ZMouseButton::Left;
    event.modifiers = modifiers;
    return event;
}

// A transparent picture of the plot.
void Blank(ZBitmap& target)
{
    target.SetSize(101, 51);
    std::fill(target.GetPixels(), target.GetPixels() + 101 * 51, 0u);
}

class GraphValueItemTest : public ::testing::Test
{
protected:
    Plot plot_;
    ZControl control_{nullptr, ZString("graph")};
    Changes changes_;
};

TEST_F(GraphValueItemTest, TheMappingsTakeValuesIntoTheDisplayAndBack)
{
    const ZGraphValueLineX frequency(ZGraphValueMapping::Frequency);
    // 1 kHz stores log10 1000 = 3 and stands at about 0.57 of the width.
    EXPECT_NEAR(frequency.ToDisplay(3.0), (3.0 - std::log10(20.0)) / 3.0, 1e-12);
    EXPECT_NEAR(frequency.ToDisplay(3.0), 0.567, 0.001);
    EXPECT_EQ(frequency.ValueText(3.0), FormatFrequency(1000.0));
    struct Case
    {
        ZGraphValueMapping mapping;
        double value, display, back;
    } cases[] = {
        {ZGraphValueMapping::Frequency, 1.0, 0.0, std::log10(20.0)},  // below 20 Hz: cut
        {ZGraphValueMapping::Frequency, 5.0, 1.0, std::log10(20000.0)},
        {ZGraphValueMapping::Level, -80.0, 0.0, -80.0},
        {ZGraphValueMapping::Level, -20.0, 0.75, -20.0},
        {ZGraphValueMapping::Limited, 0.0, 0.01, 0.01},
        {ZGraphValueMapping::Plain, 0.3, 0.3, 0.3},
    };
    for (const Case& c : cases)
    {
        const ZGraphValueLineX item(c.mapping);
        EXPECT_NEAR(item.ToDisplay(c.value), c.display, 1e-12) << int(c.mapping) << " " << c.value;
        EXPECT_NEAR(item.FromDisplay(item.ToDisplay(c.value)), c.back, 1e-9) << int(c.mapping) << " " << c.value;
    }
}

TEST_F(GraphValueItemTest, AVerticalLineIsDrawnAtItsValueInItsColourAndNothingWithoutAValue)
{
    controls_test::FixedStyle style;
    ZBitmap target;
    Blank(target);
    ZDrawerToZBitmap drawer(target);
    drawer.SetStyle(&style, &control_);
    ZGraphValueLineX line;
    line.Paint(plot_, drawer);  // no value: nothing
    for (int32_t x = 0; x < 101; ++x)
        ASSERT_EQ(target.GetPixels()[25 * 101 + x], 0u);
    double value = 0.3;
    line.SetValue(&value);
    line.SetColor(ZColor(0xFF00FF00u));
    line.SetOpacity(1.0f);
    line.Paint(plot_, drawer);
    const uint32_t at = target.GetPixels()[25 * 101 + 30];
    EXPECT_EQ((at >> 8) & 0xFF, 0xFFu);  // green, from the explicit colour
    EXPECT_EQ((at >> 16) & 0xFF, 0u);
    EXPECT_EQ(target.GetPixels()[25 * 101 + 40], 0u);
    // Without a name no label is drawn, and nothing but the line can be grabbed.
    EXPECT_TRUE(line.GetLabelRect().IsEmpty());
}

TEST_F(GraphValueItemTest, TheItemColourScalesTheAlphaByTheOpacityAndNeverReachesZero)
{
    controls_test::FixedStyle style;
    ZBitmap target;
    target.SetSize(1, 1);
    ZDrawerToZBitmap drawer(target);
    drawer.SetStyle(&style, &control_);
    ZGraphValueLineX item;
    // The style's colour 1 at 0.9 of its alpha.
    EXPECT_EQ(item.ItemColor(drawer).GetARGB(), 0xE5FF0000u);
    item.SetColor(ZColor(0x800000FFu));
    // ((min(255, 128 * 0.9) + 1) * 255) >> 8 = 115
    EXPECT_EQ(item.ItemColor(drawer).GetARGB(), 0x730000FFu);
    style.colors[1] = ZColor(0x00FF0000u);
    EXPECT_EQ(item.ItemColor(drawer).GetAlpha(), 1);
}

TEST_F(GraphValueItemTest, APressWithinEightPixelsGrabsTheLineAndADragMovesItsValue)
{
    ZGraphValueLineX line;
    double value = 0.5;  // at pixel 50
    line.SetValue(&value);
    line.SetFormatter([](ZString& text, double v) { text = ZString::FromInteger(int64_t(std::lrint(v * 100))); });
    line.GetChangeEvent().Connect(&changes_, &Changes::OnChange);
    EXPECT_FALSE(line.OnMouse(plot_, control_, Mouse(ZInputKind::MouseDown, 58, 20)));
    EXPECT_FALSE(line.IsDragging());
    EXPECT_EQ(line.GetCursor(plot_, control_, ZPoint{58, 20}), ZCursorKind::None);
    EXPECT_EQ(line.GetCursor(plot_, control_, ZPoint{55, 20}), ZCursorKind::ResizeHorizontal);
    ASSERT_TRUE(line.OnMouse(plot_, control_, Mouse(ZInputKind::MouseDown, 55, 20)));
    // The grab keeps its distance: the line follows the pointer 5 pixels to its left.
    EXPECT_TRUE(line.OnMouse(plot_, control_, Mouse(ZInputKind::MouseMove, 75, 20, kModifierLeft)));
    EXPECT_NEAR(value, 0.7, 1e-12);
    EXPECT_EQ(changes_.count, 1);
    // Dragged past the plot's end: cut at the display's limit.
    line.OnMouse(plot_, control_, Mouse(ZInputKind::MouseMove, 300, 20, kModifierLeft));
    EXPECT_NEAR(value, 1.0, 1e-12);
    // The value's text shows while dragging.
    ZBitmap target;
    target.SetSize(101, 51);
    ZDrawerToZBitmap drawer(target);
    line.Paint(plot_, drawer);
    EXPECT_EQ(plot_.readout, "100");
    EXPECT_TRUE(line.OnMouse(plot_, control_, Mouse(ZInputKind::MouseUp, 300, 20)));
    EXPECT_FALSE(line.IsDragging());
    EXPECT_EQ(plot_.readout, "");
    EXPECT_FALSE(line.OnMouse(plot_, control_, Mouse(ZInputKind::MouseMove, 20, 20, kModifierLeft)));
}

TEST_F(GraphValueItemTest, DraggingWithCtrlMovesTheValueByATwoThousandthOfAPercentPerPixel)
{
    ZGraphValueLineY level(ZGraphValueMapping::Level);
    double db = -40.0;  // display 0.5: y 25
    level.SetValue(&db);
    ASSERT_TRUE(level.OnMouse(plot_, control_, Mouse(ZInputKind::MouseDown, 10, 27)));
    // Up by 10 pixels with Ctrl: display + 0.002, that is 0.16 dB.
    level.OnMouse(plot_, control_, Mouse(ZInputKind::MouseMove, 10, 17, kModifierLeft | kModifierCtrl));
    EXPECT_NEAR(db, -40.0 + 80.0 * 0.002, 1e-9);
    // Plainly: the line follows the pointer, 2 pixels below it.
    level.OnMouse(plot_, control_, Mouse(ZInputKind::MouseMove, 10, 10, kModifierLeft));
    EXPECT_NEAR(db, 80.0 * (1.0 - 8.0 / 50.0) - 80.0, 1e-9);
    EXPECT_EQ(level.GetCursor(plot_, control_, ZPoint{10, 10}), ZCursorKind::ResizeVertical);
}

TEST_F(GraphValueItemTest, ARangeStartsAtThePressAndEndsWhereTheDragGoes)
{
    controls_test::FixedStyle style;
    ZGraphValueRange range;
    range.GetChangeEvent().Connect(&changes_, &Changes::OnChange);
    EXPECT_TRUE(range.OnMouse(plot_, control_, Mouse(ZInputKind::MouseDown, 60, 10)));
    EXPECT_NEAR(range.GetStart().Get(), 0.6, 1e-12);
    EXPECT_NEAR(range.GetEnd().Get(), 0.6, 1e-12);
    range.OnMouse(plot_, control_, Mouse(ZInputKind::MouseMove, 20, 10, kModifierLeft));
    EXPECT_NEAR(range.GetStart().Get(), 0.6, 1e-12);
    EXPECT_NEAR(range.GetEnd().Get(), 0.2, 1e-12);
    EXPECT_TRUE(range.OnMouse(plot_, control_, Mouse(ZInputKind::MouseUp, 20, 10)));
    EXPECT_EQ(changes_.count, 2);
    ZBitmap target;
    Blank(target);
    ZDrawerToZBitmap drawer(target);
    drawer.SetStyle(&style, &control_);
    range.Paint(plot_, drawer);
    EXPECT_EQ(target.GetPixels()[101 * 5 + 19], 0u);
    EXPECT_NE(target.GetPixels()[101 * 5 + 20], 0u);
    EXPECT_NE(target.GetPixels()[101 * 5 + 60], 0u);
    EXPECT_EQ(target.GetPixels()[101 * 5 + 61], 0u);
    // A disabled range takes nothing.
    range.SetEnabled(false);
    EXPECT_FALSE(range.OnMouse(plot_, control_, Mouse(ZInputKind::MouseDown, 60, 10)));
}

TEST_F(GraphValueItemTest, AGraphEditorHandsItsMouseToTheItemsAndShowsTheirCursor)
{
    ZGraphEditor editor(nullptr, ZString("graph"));
    editor.GetZoomerX().SetVisible(false);
    editor.GetZoomerY().SetVisible(false);
    editor.SetBounds(0, 0, 101, 51);
    ZGraphValueLineX line;
    double value = 0.25;
    line.SetValue(&value);
    editor.AddItem(line, false);
    EXPECT_EQ(editor.GetCursorAt(ZPoint{25, 10}), ZCursorKind::ResizeHorizontal);
    EXPECT_TRUE(editor.OnInputEvent(Mouse(ZInputKind::MouseDown, 25, 10)));
    EXPECT_TRUE(editor.OnInputEvent(Mouse(ZInputKind::MouseMove, 50, 10, kModifierLeft)));
    EXPECT_NEAR(value, 0.5, 1e-12);
    EXPECT_TRUE(editor.OnInputEvent(Mouse(ZInputKind::MouseUp, 50, 10)));
}
}  // namespace

namespace
{
using GraphValueLabelTest = controls_test::StyledFixture;

// The brightest and darkest pixel inside the label's box.
std::pair<uint32_t, uint32_t> LabelExtremes(const ZBitmap& target, const ZRect& box)
{
    uint32_t brightest = 0, darkest = 255;
    for (int32_t y = box.top; y <= box.bottom; ++y)
        for (int32_t x = box.left; x <= box.right; ++x)
        {
            const uint32_t p = target.GetPixels()[y * target.GetWidth() + x];
            const uint32_t level = std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF});
            const uint32_t low = std::min({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF});
            brightest = std::max(brightest, low);
            darkest = std::min(darkest, level);
        }
    return {brightest, darkest};
}

TEST_F(GraphValueLabelTest, ALabelOnBlueIsWrittenWhiteOnYellowBlackAndAPressOnItGrabsTheLine)
{
    Plot plot;
    ZControl control(nullptr, ZString("graph"));
    ZBitmap target;
    ZGraphValueLineX line;
    double value = 0.5;
    line.SetValue(&value);
    line.SetName(ZString("SC"));
    line.SetOpacity(1.0f);
    line.SetLabelPlacement(0.5, 1);
    struct Case
    {
        uint32_t fill;
        bool whiteText;
    } cases[] = {{0xFF0000FFu, true}, {0xFFFFFF00u, false}};
    for (const Case& c : cases)
    {
        Blank(target);
        ZDrawerToZBitmap drawer(target);
        drawer.SetStyle(style_.get(), &control);
        line.SetColor(ZColor(c.fill));
        line.Paint(plot, drawer);
        const ZRect box = line.GetLabelRect();
        ASSERT_FALSE(box.IsEmpty());
        // Right of the line, centred on the plot's height.
        EXPECT_EQ(box.left, 50);
        EXPECT_NEAR((box.top + box.bottom) / 2, 25, 1);
        const auto [brightest, darkest] = LabelExtremes(target, box);
        if (c.whiteText)
            EXPECT_GT(brightest, 80u) << "white text on blue";
        else
            EXPECT_LT(darkest, 100u) << "black text on yellow";
        controls_test::SaveScreenshot(target, c.whiteText ? "graph-value-label-blue" : "graph-value-label-yellow");
    }
    // The label lies far from the line's grab distance on its right side: a press there still grabs the line.
    const ZRect box = line.GetLabelRect();
    ASSERT_GT(box.right, 58);
    EXPECT_TRUE(line.OnMouse(plot, control, Mouse(ZInputKind::MouseDown, box.right, (box.top + box.bottom) / 2)));
    // A name switched off by the flag: no label, and only the line grabs.
    line.OnMouse(plot, control, Mouse(ZInputKind::MouseUp, box.right, 25));
    line.SetFlags(uint8_t(line.GetFlags() & ~ZGraphValueItem::kShowLabel));
    Blank(target);
    ZDrawerToZBitmap drawer(target);
    line.Paint(plot, drawer);
    EXPECT_TRUE(line.GetLabelRect().IsEmpty());
    EXPECT_FALSE(line.OnMouse(plot, control, Mouse(ZInputKind::MouseDown, box.right, 25)));
}
}  // namespace
