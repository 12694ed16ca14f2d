#include "library/gui/controls/skin/ZSkinItemSwitch.h"
#include "library/core/ZException.h"
#include "library/params/values/ZGuiSeams.h"
#include "tests/gui/controls/skin/ZSkinLayoutTestSupport.h"
#include "tests/gui/controls/skin/ZSkinScenes.h"
#include "tests/gui/controls/skin/ZSkinTestSupport.h"
#include "tests/gui/text/ZTextTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace skintest;

namespace
{
// Pictures side by side on the background, a gap between them, tops aligned.
inline ZBitmap SideBySide(const std::vector<ZBitmap>& pictures, ZColor background, int32_t gapPx = 8)
{
    int32_t width = gapPx, height = 0;
    for (const ZBitmap& p : pictures)
    {
        width += p.GetWidth() + gapPx;
        height = std::max(height, p.GetHeight());
    }
    ZBitmap sheet;
    sheet.SetSize(width, height + 2 * gapPx);
    sheet.Fill(background);
    ZDrawerToZBitmap drawer(sheet);
    int32_t x = gapPx;
    for (const ZBitmap& p : pictures)
    {
        ZRect dst{x, gapPx, x + p.GetWidth() - 1, gapPx + p.GetHeight() - 1};
        drawer.BitBlt(dst, p, ZPoint{0, 0}, 255, ZBlendMode::Copy);
        x += p.GetWidth() + gapPx;
    }
    return sheet;
}
// Rows of pictures, one under the other, on the background.
inline ZBitmap Stack(const std::vector<ZBitmap>& rows, ZColor background)
{
    int32_t width = 0, height = 0;
    for (const ZBitmap& row : rows)
    {
        width = std::max(width, row.GetWidth());
        height += row.GetHeight();
    }
    ZBitmap sheet;
    sheet.SetSize(std::max(1, width), std::max(1, height));
    sheet.Fill(background);
    ZDrawerToZBitmap drawer(sheet);
    int32_t y = 0;
    for (const ZBitmap& row : rows)
    {
        ZRect dst{0, y, row.GetWidth() - 1, y + row.GetHeight() - 1};
        drawer.BitBlt(dst, row, ZPoint{0, 0}, 255, ZBlendMode::Copy);
        y += row.GetHeight();
    }
    return sheet;
}

constexpr ZColor kOff(0xFF204060u);
constexpr ZColor kOn(0xFFE0A040u);

struct SwitchFixture : ::testing::Test, ZWatchList
{
    ZSkinItemSwitch& Load(const char* element, ZBoundValue* value)
    {
        control = std::make_unique<ZSkinItemSwitch>(nullptr, Text("switch"), value, false);
        // The layout's first element, with its children.
        skinlayout::Parse(root, std::string("<layout>") + element + "</layout>");
        control->LoadFromXML(skinlayout::FirstElement(root), &images.registry);
        control->GetSwitchOnEvent().Connect(this, &SwitchFixture::OnSwitchOn);
        return *control;
    }
    void OnSwitchOn(ZEvent24::PayloadType* payload)
    {
        EXPECT_EQ(payload->dispatcher, nullptr);
        EXPECT_EQ(payload->sender, control.get());
        EXPECT_EQ(payload->words[0], 0u);
        ++switchedOn;
    }
    bool Click(ZInputKind kind, ZMouseButton button, int32_t x, int32_t y = 5, uint32_t modifiers = 0)
    {
        ZInputEvent event;
        event.kind = kind;
        event.button = button;
        event.x = x;
        event.y = y;
        event.modifiers = modifiers;
        return control->OnInputEvent(event);
    }
    bool LeftPress(int32_t x, int32_t y = 5) { return Click(ZInputKind::MouseDown, ZMouseButton::Left, x, y); }

    SkinImages images;
    ZXMLNode root;
    std::unique_ptr<ZSkinItemSwitch> control;
    int32_t switchedOn = 0;
};
using ZSkinItemSwitchTest = SwitchFixture;

const char* const kCells = "rectenable='1' rectcolor0='204060' rectcolor1='E0A040'";
}  // namespace

TEST_F(ZSkinItemSwitchTest, TheProductsSwitchesAreTwoFrameStrips)
{
    auto value = MakeValue(0);
    for (const char* name : {"SwitchLink", "DiceOne", "DiceThree", "DiceFive"})
    {
        SCOPED_TRACE(name);
        ZSkinItemSwitch& s = Load((std::string("<control type='switch' image='") + name + "'/>").c_str(), value.get());
        EXPECT_EQ(s.GetStateCount(), 2);
        EXPECT_EQ(s.GetFrameHeight(), 64);
        EXPECT_EQ(s.GetWidth(), 64);
        EXPECT_EQ(s.GetHeight(), 64);
        EXPECT_FALSE(s.IsCellMode());
        EXPECT_TRUE(s.HitTestAlpha(ZPoint{0, 0}));
    }
}

TEST_F(ZSkinItemSwitchTest, HeightSizeAndItemsComeFromTheElement)
{
    auto value = MakeValue(0);
    // "height" gives the strip's frames; "size" sets both extents after it.
    images.AddFilled("Three", 20, 60, ZColor(0xFF808080u));
    ZSkinItemSwitch& three = Load("<control image='Three' height='20'/>", value.get());
    EXPECT_EQ(three.GetStateCount(), 3);
    EXPECT_EQ(three.GetHeight(), 20);
    EXPECT_EQ(Load("<control image='Three' count='2'/>", value.get()).GetHeight(), 30);
    ZSkinItemSwitch& sized = Load("<control image='SwitchLink' size='90,30'/>", value.get());
    EXPECT_EQ(sized.GetWidth(), 90);
    EXPECT_EQ(sized.GetHeight(), 30);
    // A negative size paints nothing; a huge one stays within the skin limit.
    ZSkinItemSwitch& hostile = Load("<control image='SwitchLink' size='99999999,-3'/>", value.get());
    EXPECT_EQ(hostile.GetWidth(), kMaxSkinExtentPx);
    EXPECT_EQ(hostile.GetHeight(), 0);

    ZSkinItemSwitch& s = Load("<control size='100,40' count='3'><item value='2' pos='10,5' size='20,10'/>"
                              "<item value='1' pos='50,5' size='1,1'/></control>",
                              value.get());
    ASSERT_EQ(s.GetItems().size(), 2u);
    EXPECT_EQ(s.GetItems()[0].value, 2);
    EXPECT_EQ(s.GetItems()[0].rect, (ZRect{10, 5, 29, 14}));
    EXPECT_EQ(s.GetItems()[1].rect, (ZRect{50, 5, 50, 5}));
    // "colorpressed" defaults to the font's colour.
    EXPECT_EQ(Load("<control size='10,10' color='123456'/>", value.get()).GetPressedTextColor(), ZColor(0xFF123456u));
    EXPECT_EQ(Load("<control size='10,10' color='123456' colorpressed='654321'/>", value.get()).GetPressedTextColor(),
              ZColor(0xFF654321u));

    for (const char* item :
         {"<item pos='1,1' size='2,2'/>", "<item value='1' size='2,2'/>", "<item value='1' pos='1,1'/>"})
    {
        SCOPED_TRACE(item);
        try
        {
            Load((std::string("<control size='10,10'>") + item + "</control>").c_str(), value.get());
            ADD_FAILURE() << "loaded";
        }
        catch (const ZException& e)
        {
            EXPECT_NE(e.GetMessage().ToUTF8String().find("Could not find required attribute"), std::string::npos)
                << e.GetMessage().ToUTF8String();
        }
    }
}

// Cells are equal, separated by the scaled spacing, and the last one ends at the control's edge.
TEST_F(ZSkinItemSwitchTest, CellsDivideTheLengthAndShowTheActiveState)
{
    const struct
    {
        const char* element;
        double scale;
        double value;
        std::vector<ZRect> cells;
        int32_t active;
    } cases[] = {
        {"size='100,20' count='4' spacing='4'",
         1,
         2.0 / 3,
         {{0, 0, 21, 19}, {26, 0, 47, 19}, {52, 0, 73, 19}, {78, 0, 99, 19}},
         2},
        // The horizontal scale gives the spacing of a vertical switch too.
        {"size='30,62' count='3' spacing='1' vertical='1'",
         2,
         0,
         {{0, 0, 29, 18}, {0, 21, 29, 39}, {0, 42, 29, 61}},
         0},
        {"size='24,12' count='2'", 1, 1, {{0, 0, 11, 11}, {12, 0, 23, 11}}, 1},
        // One state: the whole control, active from 0.5 on.
        {"size='16,16' count='1'", 1, 0.5, {{0, 0, 15, 15}}, 0},
        {"size='16,16' count='1'", 1, 0.49, {{0, 0, 15, 15}}, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        auto value = MakeValue(c.value);
        ZSkinItemSwitch& s = Load((std::string("<control ") + kCells + " " + c.element + "/>").c_str(), value.get());
        s.SetScale(ZSkinScale{c.scale, c.scale});
        ASSERT_TRUE(s.IsCellMode());
        ASSERT_EQ(s.GetStateCount(), int32_t(c.cells.size()));
        const ZBitmap b = PaintAlone(s, kBack);
        std::vector<bool> inked(size_t(b.GetWidth()) * b.GetHeight(), false);
        for (size_t i = 0; i < c.cells.size(); ++i)
        {
            const ZRect& r = c.cells[i];
            EXPECT_EQ(s.GetCellRect(int32_t(i)), r) << i;
            const uint32_t ink = (int32_t(i) == c.active ? kOn : kOff).GetARGB();
            for (int32_t y = r.top; y <= r.bottom; ++y)
                for (int32_t x = r.left; x <= r.right; ++x)
                {
                    inked[size_t(y) * b.GetWidth() + x] = true;
                    ASSERT_EQ(b.PixelAt(x, y), ink) << i << " at " << x << "," << y;
                }
        }
        for (int32_t y = 0; y < b.GetHeight(); ++y)
            for (int32_t x = 0; x < b.GetWidth(); ++x)
                ASSERT_TRUE(inked[size_t(y) * b.GetWidth() + x] || b.PixelAt(x, y) == kBack.GetARGB())
                    << "gap at " << x << "," << y;
    }
}

// A full fill has no outline, no fill only an outline, a partial fill both; the state opacity scales all of it.
TEST_F(ZSkinItemSwitchTest, CellFillAndOutlineFollowTheirOpacities)
{
    const struct
    {
        const char* filled;
        uint8_t centre, edge;  // opacities of the active colour over the background: fill, then fill and outline
        bool twice;
    } cases[] = {
        {"rectfilled1='255'", 128, 128, false},  // fill (255 x 129) >> 8 = 128, no outline
        {"rectfilled1='0'", 0, 128, false},  // outline only, at ((255 + 1) x 128) >> 8 = 128
        {"rectfilled1='100'", 50, 128, true},  // fill (100 x 129) >> 8 = 50, then the outline over it
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.filled);
        auto value = MakeValue(1);
        ZSkinItemSwitch& s = Load(
            (std::string("<control ") + kCells + " size='40,20' count='2' alpha1='128' " + c.filled + "/>").c_str(),
            value.get());
        const ZBitmap b = PaintAlone(s, kBack);
        const uint32_t centre = c.centre == 0 ? kBack.GetARGB() : BlendedOverBack(kOn, c.centre);
        EXPECT_EQ(b.PixelAt(30, 10), centre);
        uint32_t edge = BlendedOverBack(kOn, c.edge);
        if (c.twice)
        {
            ZBitmap twice;
            twice.SetSize(1, 1);
            twice.PixelAt(0, 0) = centre;
            ZDrawerToZBitmap drawer(twice);
            drawer.FillRectangle(ZRect{0, 0, 0, 0}, SkinColorWithAlpha(kOn, c.edge), ZBlendMode::AlphaBlend);
            edge = twice.PixelAt(0, 0);
        }
        EXPECT_EQ(b.PixelAt(39, 10), edge);
        EXPECT_EQ(b.PixelAt(20, 0), edge);
        // The inactive cell: opaque fill, the full state opacity.
        EXPECT_EQ(b.PixelAt(10, 10), kOff.GetARGB());
    }
    // Cells are not dimmed when the control is disabled.
    auto value = MakeValue(0);
    ZSkinItemSwitch& s = Load((std::string("<control ") + kCells + " size='40,20' count='2'/>").c_str(), value.get());
    const ZBitmap enabled = PaintAlone(s, kBack);
    s.SetEnabled(false);
    EXPECT_EQ(PaintAlone(s, kBack).GetPixels()[0], enabled.GetPixels()[0]);
}

TEST_F(ZSkinItemSwitchTest, WithoutAValueItShowsThePressedState)
{
    ZSkinItemSwitch& s = Load((std::string("<control ") + kCells + " size='20,10' count='1'/>").c_str(), nullptr);
    EXPECT_EQ(PaintAlone(s, kBack).PixelAt(5, 5), kOff.GetARGB());
    // Presses are taken without effect; other events go to the control base.
    EXPECT_TRUE(LeftPress(5));
    EXPECT_TRUE(Click(ZInputKind::MouseDown, ZMouseButton::Right, 5));
    EXPECT_FALSE(Click(ZInputKind::MouseUp, ZMouseButton::Left, 5));
    EXPECT_EQ(switchedOn, 0);
    // The trigger display shows the pressed state instead of the value.
    auto value = MakeValue(1);
    ZSkinItemSwitch& trigger =
        Load((std::string("<control ") + kCells + " size='20,10' count='1'/>").c_str(), value.get());
    trigger.SetTriggerDisplay(true);
    EXPECT_EQ(PaintAlone(trigger, kBack).PixelAt(5, 5), kOff.GetARGB());
}

// The click rules: each press (and right click) from a state to a state, and whether it fired the switch-on event.
TEST_F(ZSkinItemSwitchTest, ClicksToggleStepChooseAndPickItems)
{
    constexpr uint32_t kCtrl = kModifierCtrl;
    const struct
    {
        const char* element;
        double from;
        ZInputKind kind;
        ZMouseButton button;
        int32_t x;
        uint32_t modifiers;
        double to;
        int32_t switchedOn;
        bool handled;  // else it went on to the control base
    } cases[] = {
        // One state: a press toggles, only reaching 1 fires.
        {"count='1'", 0, ZInputKind::MouseDown, ZMouseButton::Left, 5, 0, 1, 1, true},
        {"count='1'", 1, ZInputKind::MouseDown, ZMouseButton::Left, 5, 0, 0, 0, true},
        {"count='1'", 0.5, ZInputKind::MouseDown, ZMouseButton::Left, 5, 0, 0, 0, true},
        {"count='1'", 1, ZInputKind::MouseDown, ZMouseButton::Right, 5, kCtrl, 0.25, 0, true},  // ctrl: the default
        {"count='1'", 1, ZInputKind::MouseDown, ZMouseButton::Right, 5, 0, 1, 0, true},
        // Click switching steps forward with the left button, back with the right one, wrapping.
        {"count='3'", 0, ZInputKind::MouseDown, ZMouseButton::Left, 5, 0, 0.5, 0, true},
        {"count='3'", 0.5, ZInputKind::MouseDown, ZMouseButton::Left, 5, 0, 1, 1, true},
        {"count='3'", 1, ZInputKind::MouseDown, ZMouseButton::Left, 5, 0, 0, 0, true},
        {"count='3'", 0, ZInputKind::MouseUp, ZMouseButton::Right, 5, 0, 1, 0, true},
        {"count='3'", 1, ZInputKind::DoubleClick, ZMouseButton::Left, 5, 0, 0, 0, true},
        // Arrows: the left half steps back, the right half forward.
        {"count='3' arrows='1'", 0, ZInputKind::MouseDown, ZMouseButton::Left, 49, 0, 1, 1, true},
        {"count='3' arrows='1'", 1, ZInputKind::MouseDown, ZMouseButton::Left, 50, 0, 0, 0, true},
        // Right click with arrows: ctrl alone resets (without the swapped clicks), a plain one does nothing.
        {"count='3' arrows='1'", 1, ZInputKind::MouseUp, ZMouseButton::Right, 5, kCtrl, 0.25, 0, true},
        {"count='3' arrows='1'", 1, ZInputKind::MouseUp, ZMouseButton::Right, 5, 0, 1, 0, false},
        // Direct choice on a 100 pixel switch: x 60 is state 2 of 4, the right edge state 3.
        {"count='4' clickswitch='0'", 0, ZInputKind::MouseDown, ZMouseButton::Left, 60, 0, 2.0 / 3, 1, true},
        {"count='4' clickswitch='0'", 0, ZInputKind::MouseDown, ZMouseButton::Left, 99, 0, 1, 1, true},
        {"count='4' clickswitch='0'", 1, ZInputKind::MouseDown, ZMouseButton::Left, 100, 0, 1, 1, true},
        {"count='4' clickswitch='0'", 1, ZInputKind::MouseDown, ZMouseButton::Left, -7, 0, 0, 0, true},
        {"count='4' clickswitch='0'", 1, ZInputKind::MouseDown, ZMouseButton::Left, 24, 0, 0, 0, true},
        {"count='4' clickswitch='0'", 0, ZInputKind::MouseDown, ZMouseButton::Left, 25, 0, 1.0 / 3, 0, true},
        // Items: the first one holding the point gives its value; outside every item the minimum.
        {"count='3'><item value='2' pos='10,0' size='10,10'/><item value='1' pos='15,0' size='10,10'/></control", 0,
         ZInputKind::MouseDown, ZMouseButton::Left, 16, 0, 1, 1, true},
        {"count='3'><item value='2' pos='10,0' size='10,10'/><item value='1' pos='15,0' size='10,10'/></control", 0,
         ZInputKind::MouseDown, ZMouseButton::Left, 22, 0, 0.5, 0, true},
        {"count='3'><item value='2' pos='10,0' size='10,10'/></control", 1, ZInputKind::MouseDown, ZMouseButton::Left,
         80, 0, 0, 0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.element) + " from " + std::to_string(c.from) + " x " + std::to_string(c.x));
        auto value = MakeValue(c.from, 0.25);
        std::string element = std::string("<control size='100,10' ") + c.element;
        element += element.back() == 'l' ? ">" : "/>";
        Load(element.c_str(), value.get());
        switchedOn = 0;
        EXPECT_EQ(Click(c.kind, c.button, c.x, 5, c.modifiers), c.handled);
        EXPECT_NEAR(value->GetPosition(), c.to, 1e-12);
        EXPECT_EQ(switchedOn, c.switchedOn);
    }
}

TEST_F(ZSkinItemSwitchTest, TheSwappedClicksResetOnAPlainRightClick)
{
    auto value = MakeValue(1, 0.25);
    Load("<control size='100,10' count='3' arrows='1'/>", value.get());
    SetSwapModifiedClicks(true);
    EXPECT_FALSE(Click(ZInputKind::MouseUp, ZMouseButton::Right, 5, 5, kModifierCtrl));
    EXPECT_EQ(value->GetPosition(), 1);
    EXPECT_TRUE(Click(ZInputKind::MouseUp, ZMouseButton::Right, 5, 5));
    SetSwapModifiedClicks(false);
    EXPECT_EQ(value->GetPosition(), 0.25);
}

TEST_F(ZSkinItemSwitchTest, ItemsAreHitInUnscaledPixels)
{
    auto value = MakeValue(0);
    ZSkinItemSwitch& s =
        Load("<control size='100,40' count='3'><item value='2' pos='10,10' size='10,10'/></control>", value.get());
    s.SetScale(ZSkinScale{2, 2});
    // The item spans 10 .. 19 unscaled: (41, 41) is 20.5, rounded to 20 (ties to even), outside it.
    EXPECT_EQ(s.GetCursorAt(ZPoint{41, 41}), ZCursorKind::Arrow);
    EXPECT_EQ(s.GetCursorAt(ZPoint{38, 38}), ZCursorKind::Hand);
    EXPECT_EQ(s.GetCursorAt(ZPoint{19, 20}), ZCursorKind::Hand);
    EXPECT_EQ(s.GetCursorAt(ZPoint{18, 20}), ZCursorKind::Arrow);  // 9 unscaled
    LeftPress(38, 38);
    EXPECT_EQ(value->GetPosition(), 1);
    // Without items the hand is everywhere.
    Load("<control size='100,40' count='3'/>", value.get());
    EXPECT_EQ(control->GetCursorAt(ZPoint{0, 0}), ZCursorKind::Hand);
}

// The hit test samples the strip's second frame, scaled to the control, against "minclickalpha".
TEST_F(ZSkinItemSwitchTest, MinClickAlphaSamplesTheSecondFrame)
{
    // 20 x 40, two frames: the first opaque, the second opaque except a transparent left half.
    images.Add("Strip", 20, 40,
               [](int32_t x, int32_t y) { return y < 20 || x >= 10 ? ZColor(0xFF808080u) : ZColor(0x10000000u); });
    auto value = MakeValue(0);
    ZSkinItemSwitch& s = Load("<control image='Strip' minclickalpha='128'/>", value.get());
    ASSERT_EQ(s.GetStateCount(), 2);
    s.SetBounds(0, 0, 40, 40);  // twice the strip's size: x 19 samples round(19 x 19 / 40) = 9
    EXPECT_FALSE(s.HitTestAlpha(ZPoint{19, 5}));
    EXPECT_TRUE(s.HitTestAlpha(ZPoint{20, 5}));  // round(9.5) = 10
    EXPECT_EQ(s.GetCursorAt(ZPoint{5, 5}), ZCursorKind::None);
    EXPECT_EQ(s.GetCursorAt(ZPoint{30, 5}), ZCursorKind::Hand);
    // Off the image the press is not the switch's: nothing beneath, the control base's (not taken).
    EXPECT_FALSE(LeftPress(5, 5));
    EXPECT_EQ(value->GetPosition(), 0);
    EXPECT_TRUE(LeftPress(30, 5));
    EXPECT_EQ(value->GetPosition(), 1);
    // "minclickalpha" 0, cell mode or no image: every point hits.
    EXPECT_TRUE(Load("<control image='Strip'/>", value.get()).HitTestAlpha(ZPoint{1, 1}));
    EXPECT_TRUE(
        Load("<control image='Strip' minclickalpha='128' rectenable='1'/>", value.get()).HitTestAlpha(ZPoint{1, 1}));
    EXPECT_TRUE(Load("<control size='20,20' minclickalpha='128'/>", value.get()).HitTestAlpha(ZPoint{1, 1}));
}

using ZSkinItemSwitchGoldenTest = texttest::FontTest;

// The product's switches at the editor's 1x (skin scale 0.5) and 2x, off and on, and cell switches.
TEST_F(ZSkinItemSwitchGoldenTest, TheProductsSwitchesMatchTheirGoldenPicture)
{
    SkinImages images;
    SkinSheet sheet(kPanel);
    for (const double scale : {0.5, 1.0})
    {
        sheet.NewRow();
        for (const char* name : {"SwitchLink", "DiceOne", "DiceThree", "DiceFive"})
            for (const double v : {0.0, 1.0})
                AddScaled<ZSkinItemSwitch>(sheet, images, std::string("<control type='switch' image='") + name + "'/>",
                                           scale, MakeValue(v));
        for (const char* element :
             {"<control type='switch' rectenable='1' size='192,32' count='3' spacing='4' rectround='6' "
              "rectcolor0='2A3038' rectcolor1='D65CD6' rectfilled0='255' rectfilled1='200'/>",
              "<control type='switch' rectenable='1' size='32,96' count='3' vertical='1' spacing='2' rectround='4' "
              "rectcolor0='5C99D6' rectcolor1='5C99D6' rectfilled0='0' rectfilled1='255' alpha0='160'/>"})
            AddScaled<ZSkinItemSwitch>(sheet, images, element, scale, MakeValue(0.5));
    }
    testsupport::ExpectGoldenPicture(PictureOf(sheet.PaintBySoftware()), 1, AUROVANE_SKIN_GOLDEN_DIR,
                                     "product_switches.png");
}
