#include "library/gui/controls/skin/ZSkinXYPad.h"
#include "library/core/ZException.h"
#include "tests/gui/controls/skin/ZSkinLayoutTestSupport.h"
#include "tests/gui/controls/skin/ZSkinScenes.h"
#include "tests/gui/controls/skin/ZSkinTestSupport.h"
#include "tests/gui/text/ZTextTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace skintest;

namespace
{
constexpr ZColor kHandle(0xFFE060C0u);

struct PadFixture : ::testing::Test
{
    PadFixture()
    {
        images.AddFilled("Handle", 20, 20, kHandle);
        images.AddFilled("Back", 8, 8, ZColor(0xFF304050u));
    }
    ZSkinXYPad& Load(const char* element, ZBoundValue* x, ZBoundValue* y)
    {
        pad = std::make_unique<ZSkinXYPad>(nullptr, Text("pad"), x, y);
        skinlayout::Parse(root, std::string("<layout>") + element + "</layout>");
        pad->LoadFromXML(skinlayout::FirstElement(root), &images.registry);
        return *pad;
    }
    std::string LoadError(const char* element)
    {
        auto x = MakeValue(0.5), y = MakeValue(0.5);
        try
        {
            Load(element, x.get(), y.get());
        }
        catch (const ZException& e)
        {
            return e.GetMessage().ToUTF8String();
        }
        return "loaded";
    }
    // The rectangle of the handle's colour in the painted pad (empty when none).
    static ZRect Inked(const ZBitmap& b, uint32_t ink)
    {
        ZRect r{b.GetWidth(), b.GetHeight(), -1, -1};
        for (int32_t y = 0; y < b.GetHeight(); ++y)
            for (int32_t x = 0; x < b.GetWidth(); ++x)
                if (b.PixelAt(x, y) == ink)
                    r = ZRect{std::min(r.left, x), std::min(r.top, y), std::max(r.right, x), std::max(r.bottom, y)};
        return r;
    }

    SkinImages images;
    ZXMLNode root;
    std::unique_ptr<ZSkinXYPad> pad;
};
using ZSkinXYPadTest = PadFixture;
}  // namespace

TEST_F(ZSkinXYPadTest, LoadingNeedsAHandleImageAndASize)
{
    EXPECT_EQ(LoadError("<control size='100,100'/>"), "No images are available for an XY pad.");
    EXPECT_EQ(LoadError("<control image='Nope' size='100,100'/>"), "No images are available for an XY pad.");
    EXPECT_NE(LoadError("<control image='Handle'/>").find("Could not find required attribute"), std::string::npos);
    EXPECT_EQ(LoadError("<control image='CrossPinkL' size='384,384'/>"), "loaded");
    EXPECT_EQ(pad->GetWidth(), 384);
    EXPECT_EQ(pad->GetHeight(), 384);
    EXPECT_EQ(pad->GetControlType(), ZControlType::NoBackground);
    // Negative and huge sizes stay inside the skin limits.
    LoadError("<control image='Handle' size='-4,99999999'/>");
    EXPECT_EQ(pad->GetWidth(), 0);
    EXPECT_EQ(pad->GetHeight(), kMaxSkinExtentPx);
}

// The pad rectangle is inset by half the scaled handle area (the handle image's size unless "handlesize" gives
// one) and the scaled border, so that a handle centred on the pad's edge stays inside the control.
TEST_F(ZSkinXYPadTest, ThePadRectangleLeavesRoomForTheHandle)
{
    const struct
    {
        const char* element;
        double scale;
        ZRect pad;
        ZPoint handle;
    } cases[] = {
        {"size='100,80'", 1, {10, 10, 89, 69}, {20, 20}},
        // "handlesize" 0: the border alone, half the handle may be drawn outside the pad area.
        {"size='100,80' handlesize='0' border='3,5'", 1, {3, 5, 96, 74}, {20, 20}},
        {"size='100,80' handlesize='7' border='3,5'", 2, {13, 17, 86, 62}, {40, 40}},
        // "resize" 0.5 halves the handle and the inset it causes.
        {"size='100,80' resize='0.5'", 1, {5, 5, 94, 74}, {10, 10}},
        {"size='100,80' resize='nan'", 1, {10, 10, 89, 69}, {20, 20}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        auto x = MakeValue(0.5), y = MakeValue(0.5);
        ZSkinXYPad& p = Load((std::string("<control image='Handle' ") + c.element + "/>").c_str(), x.get(), y.get());
        p.SetScale(ZSkinScale{c.scale, c.scale});
        EXPECT_EQ(p.GetPadRect(), c.pad);
        EXPECT_EQ(p.GetHandleSize(), c.handle);
        EXPECT_EQ(p.ScaleSize(3), int32_t(3 * c.scale));
    }
}

// The handle is centred on the point, which maps the values into the pad rectangle (Y upwards).
TEST_F(ZSkinXYPadTest, TheHandleIsCentredOnThePoint)
{
    const struct
    {
        double x, y;
        ZRect handle;
    } cases[] = {
        // Pad (10, 10, 89, 89), 80 pixels: the point is 10 + trunc(v x 80) across, Y measured from the top.
        {0, 1, {0, 0, 19, 19}},
        {0.5, 0.5, {40, 40, 59, 59}},
        {1, 0, {80, 80, 99, 99}},
        {0.25, 0.75, {20, 20, 39, 39}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        auto x = MakeValue(c.x), y = MakeValue(c.y);
        ZSkinXYPad& p = Load("<control image='Handle' size='100,100'/>", x.get(), y.get());
        EXPECT_EQ(Inked(PaintAlone(p, kBack), kHandle.GetARGB()), c.handle);
    }
}

TEST_F(ZSkinXYPadTest, BackgroundColourImageAndTheDisabledLook)
{
    images.AddFilled("Clear", 20, 20, ZColor(0u));
    auto x = MakeValue(0), y = MakeValue(1);
    const char* const kElement = "<control image='Handle' imagebg='Back' colorbg='FF000080' size='60,60'/>";
    ZSkinXYPad& p = Load(kElement, x.get(), y.get());
    const ZBitmap enabled = PaintAlone(p, kBack);
    const uint32_t background = enabled.PixelAt(45, 45);
    EXPECT_NE(background, kBack.GetARGB());
    EXPECT_NE(background, BlendedOverBack(ZColor(0xFFFF0000u), 128));  // the image over the colour
    EXPECT_EQ(enabled.PixelAt(5, 5), kHandle.GetARGB());
    // Disabled without "imagedisabled": the handle at the disabled alpha (30) over the dimmed background.
    p.SetEnabled(false);
    const ZBitmap disabled = PaintAlone(p, kBack);
    ZSkinXYPad& bare =
        Load("<control image='Clear' imagebg='Back' colorbg='FF000080' size='60,60'/>", x.get(), y.get());
    bare.SetEnabled(false);
    ZBitmap expected = PaintAlone(bare, kBack);
    EXPECT_NE(expected.PixelAt(5, 5), background);
    ZBitmap handle(1, 1);
    handle.Fill(kHandle);
    ZDrawerToZBitmap layers(expected);
    ZRect pixel{5, 5, 5, 5};
    layers.BitBlt(pixel, handle, ZPoint{0, 0}, 30, ZBlendMode::AlphaBlend);
    EXPECT_EQ(disabled.PixelAt(5, 5), expected.PixelAt(5, 5));
    // Without a background the colour alone, at the element's disabled alpha.
    ZSkinXYPad& plain =
        Load("<control image='Handle' colorbg='FF0000' size='60,60' disabledalpha='255'/>", x.get(), y.get());
    plain.SetEnabled(false);
    EXPECT_EQ(PaintAlone(plain, kBack).PixelAt(45, 45), 0xFFFF0000u);
}

// Three sources: the circle layout (unless "circle" says 0); with "paintlines" the lines are drawn under the handle.
TEST_F(ZSkinXYPadTest, SourcesOtherThanFourLieOnACircleAndPaintTheirLines)
{
    auto x = MakeValue(0.5), y = MakeValue(0.5);
    ZSkinXYPad& p = Load("<control image='Handle' size='100,100' handlesize='0' paintlines='1' colorlines='FFFFFF' "
                         "coloredlines='0'/>",
                         x.get(), y.get());
    EXPECT_EQ(p.GetShapeFlags() & ZXYPad::kCircle, 0);
    p.SetPointCount(4);
    EXPECT_EQ(p.GetSourceCount(), 4);
    const ZBitmap square = PaintAlone(p, kBack);
    p.SetPointCount(3);
    EXPECT_EQ(p.GetSourceCount(), 3);
    EXPECT_NE(p.GetShapeFlags() & ZXYPad::kCircle, 0);
    const ZBitmap circle = PaintAlone(p, kBack);
    // The top source's line runs down to the centre above the handle; the square layout draws no line there.
    EXPECT_EQ(square.PixelAt(50, 20), kBack.GetARGB());
    EXPECT_NE(circle.PixelAt(50, 20), kBack.GetARGB());
    EXPECT_EQ(circle.PixelAt(50, 50), kHandle.GetARGB());  // the handle over the lines

    // "circle" 0 keeps the square layout for three sources (the editor sets the count before the skin loads);
    // without "paintlines" no line is drawn.
    ZSkinXYPad flat(nullptr, Text("flat"), x.get(), y.get());
    flat.SetPointCount(3);
    ZXMLNode element;
    skinlayout::Parse(element, "<layout><control image='Handle' size='100,100' handlesize='0' circle='0' "
                               "paintlines='1' colorlines='FFFFFF'/></layout>");
    flat.LoadFromXML(skinlayout::FirstElement(element), &images.registry);
    EXPECT_EQ(flat.GetShapeFlags() & ZXYPad::kCircle, 0);
    EXPECT_EQ(PaintAlone(flat, kBack).PixelAt(50, 20), kBack.GetARGB());
}

using ZSkinXYPadGoldenTest = texttest::FontTest;

// The product's pad (the cross-hair handle over the background's grid) at the editor's 1x and 2x, and a three
// source mixer with its lines.
TEST_F(ZSkinXYPadGoldenTest, TheProductsPadMatchesItsGoldenPicture)
{
    SkinImages images;
    SkinSheet sheet(kPanel);
    sheet.NewRow();
    // A pad on two values the sheet keeps, loaded at the scale.
    const auto addPad = [&](const char* element, double x, double y, double scale, int32_t points) -> ZSkinXYPad&
    {
        ZSkinXYPad& pad = sheet.Add(
            std::make_unique<ZSkinXYPad>(nullptr, Text("pad"), &sheet.Keep(MakeValue(x)), &sheet.Keep(MakeValue(y))));
        if (points != 4)
            pad.SetPointCount(points);
        ZXMLNode root;
        skinlayout::Parse(root, std::string("<layout>") + element + "</layout>");
        pad.LoadFromXML(skinlayout::FirstElement(root), &images.registry);
        pad.SetBounds(0, 0, RoundSkin(pad.GetWidth() * scale), RoundSkin(pad.GetHeight() * scale));
        pad.SetScale(ZSkinScale{scale, scale});
        return pad;
    };
    for (const double scale : {0.5, 1.0})
        addPad("<control type='xypad' image='CrossPinkL' handlesize='2' size='384,384' imagebg='ValueBackground' "
               "corner='8,8'/>",
               0.3, 0.7, scale, 4);
    addPad("<control type='xypad' image='CrossPinkL' handlesize='24' resize='0.25' size='192,192' paintlines='1' "
           "colorlines='D65CD6'/>",
           0.7, 0.6, 1.0, 3);
    testsupport::ExpectGoldenPicture(PictureOf(sheet.PaintBySoftware()), 1, AUROVANE_SKIN_GOLDEN_DIR,
                                     "product_xypads.png");
}
