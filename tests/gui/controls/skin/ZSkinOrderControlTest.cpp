// The skinned order control: its items from "items" and "itemcolors" (line breaks, generated hues, the counts it
// refuses) or from an image strip's frames ("count"), the layout's axis from "vertical", the rounded boxes with
// their captions (a switched-off item faded, while dragged too), each frame following its item, and the product's
// look against a golden picture.
#include "library/gui/controls/skin/ZSkinOrderControl.h"
#include "library/core/ZException.h"
#include "tests/gui/controls/order/ZOrderTestSupport.h"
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
// Each Load replaces the control and its value, so a test may load many elements in turn but must
// not keep a reference from an earlier call. The control is the last member and therefore the
// first destroyed, while its value, XML tree and images still exist.
struct OrderSkinFixture : ::testing::Test
{
    OrderSkinFixture()
    {
        // A strip of three 10 x 10 frames: red, green, blue.
        images.Add("Strip", 10, 30,
                   [](int32_t, int32_t y)
                   {
                       // Ten rows to a frame: rows 0 to 9 give index 0 (red), 10 to 19 give 1
                       // (green), 20 to 29 give 2 (blue). The colour thus tells which frame was
                       // painted.
                       const uint32_t colors[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
                       return ZColor(colors[y / 10]);
                   });
    }
    // The position is the bound value's and picks the order of the items; 0 leaves them as listed.
    ZSkinOrderControl& Load(const std::string& element, double position = 0)
    {
        value = MakeValue(position);
        order = std::make_unique<ZSkinOrderControl>(nullptr, Text("order"), value.get());
        // The element is wrapped in a layout root and fetched back as its first child, which is
        // what LoadFromXML receives.
        skinlayout::Parse(root, "<layout>" + element + "</layout>");
        order->LoadFromXML(skinlayout::FirstElement(root), &images.registry);
        return *order;
    }
    // Gives the refusal's message, or "loaded" when nothing was thrown. Only ZException is caught,
    // so any other exception fails the test. After a successful load the control stays in order
    // for further checks.
    std::string LoadError(const std::string& element)
    {
        try
        {
            Load(element);
        }
        catch (const ZException& e)
        {
            return e.GetMessage().ToUTF8String();
        }
        return "loaded";
    }
    std::vector<std::string> Captions() const
    {
        std::vector<std::string> captions;
        for (int32_t i = 0; i < order->GetItemCount(); ++i)
            captions.push_back(order->GetItemCaption(i).GetText().ToUTF8String());
        return captions;
    }

    SkinImages images;
    ZXMLNode root;
    std::unique_ptr<ZBoundDouble> value;
    std::unique_ptr<ZSkinOrderControl> order;
};
using ZSkinOrderControlTest = OrderSkinFixture;
}  // namespace

TEST_F(ZSkinOrderControlTest, ItemsComeFromTheItemsText)
{
    // The caret is the line break in an item's text. A space stays a space unless spaceisnewline
    // is set, as the second load shows.
    Load("<control size='300,40' items='Early;Late^tail;Dry wet'/>");
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Early", "Late\ntail", "Dry wet"}));
    EXPECT_EQ(order->GetOrder().GetItemCount(), 3);
    EXPECT_EQ(order->GetWidth(), 300);
    EXPECT_EQ(order->GetHeight(), 40);
    Load("<control size='300,40' items='Early;Dry wet' spaceisnewline='1'/>");
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Early", "Dry\nwet"}));
    // Without colours: hue 255 - 47 i, saturation and value 128, opaque.
    for (int32_t i = 0; i < 2; ++i)
    {
        // Item 0 gets hue 255 and item 1 gets 208. The alpha bits are set by hand in the
        // comparison, so it does not depend on the alpha FromHSV leaves.
        ZColor expected;
        expected.FromHSV(uint8_t(255 - 47 * i), 128, 128);
        EXPECT_EQ(order->GetItemColor(i).GetARGB(), expected.GetARGB() | 0xFF000000u) << i;
    }
    // Six digits are an opaque RRGGBB. With eight, the last pair is the alpha: 00FF0080 becomes
    // ARGB 8000FF00.
    Load("<control size='300,40' items='A;B;C' itemcolors='FF0000;00FF0080;0000FF'/>");
    EXPECT_EQ(order->GetItemColor(0).GetARGB(), 0xFFFF0000u);
    EXPECT_EQ(order->GetItemColor(1).GetARGB(), 0x8000FF00u);
    // The value gives the order: index 2 of three is (2, 0, 1).
    Load("<control size='300,40' items='A;B;C'/>", 2 / ZOrderState::kIndexRange);
    // Items 2 and 0 in the first two places leave only item 1 for the third, so two checks settle
    // the order.
    EXPECT_EQ(order->GetItemAt(0), 2);
    EXPECT_EQ(order->GetItemAt(1), 0);
}

TEST_F(ZSkinOrderControlTest, CountsAndColoursItCannotUseAreRefused)
{
    // Twelve items are the most that load. The loop below tries the counts just outside the range:
    // one, none and thirteen.
    const std::string twelve = "A;B;C;D;E;F;G;H;I;J;K;L";
    EXPECT_EQ(LoadError("<control size='300,40' items='" + twelve + "'/>"), "loaded");
    for (const std::string& items : {std::string("A"), std::string(), twelve + ";M"})
        EXPECT_EQ(LoadError("<control size='300,40' items='" + items + "'/>"),
                  "Unusable number of items for order control.")
            << items;
    // Two colours for three items are refused, while an empty itemcolors text counts as no colours
    // at all.
    EXPECT_EQ(LoadError("<control size='300,40' items='A;B;C' itemcolors='FF0000;00FF00'/>"),
              "Incorrect number of item colors for order control.");
    EXPECT_EQ(LoadError("<control size='300,40' items='A;B;C' itemcolors=''/>"), "loaded");
    // Only the attribute's name is looked for in the message. A load that wrongly succeeded would
    // still fail here, since "loaded" contains neither "size" nor "count".
    EXPECT_NE(LoadError("<control items='A;B'/>").find("size"), std::string::npos);
    EXPECT_NE(LoadError("<control image='Strip' size='30,10'/>").find("count"), std::string::npos);
    EXPECT_EQ(LoadError("<control image='Strip' size='30,10' count='1'/>"),
              "Unusable number of items for order control.");
    // An image strip has no item texts, so the captions are the frame numbers. Captions reads the
    // control this successful load left behind.
    EXPECT_EQ(LoadError("<control image='Strip' size='30,10' count='3'/>"), "loaded");
    EXPECT_EQ(Captions(), (std::vector<std::string>{"0", "1", "2"}));
}

// The control is taller than wide in every case and still horizontal without the attribute, so the
// axis does not come from the size.
TEST_F(ZSkinOrderControlTest, VerticalTakesAnyTextButZero)
{
    const struct
    {
        const char* text;
        bool vertical;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"no", true}};
    for (const auto& c : cases)
    {
        // A null text leaves the attribute out, which is a different case from an empty one. The
        // null test must come first, because a std::string cannot be built from a null pointer.
        const std::string attribute = c.text != nullptr ? std::string(" vertical='") + c.text + "'" : "";
        SCOPED_TRACE(attribute);
        Load("<control size='40,300' items='A;B'" + attribute + "/>");
        EXPECT_EQ(order->IsVertical(), c.vertical);
    }
}

TEST_F(ZSkinOrderControlTest, EachFrameFollowsItsItemAndTheFramesTouch)
{
    // Index 5 of three: (2, 1, 0); no gap between image items.
    Load("<control image='Strip' size='30,10' count='3'/>", 5 / ZOrderState::kIndexRange);
    const ZBitmap painted = PaintAlone(*order, kBack);
    // Three 10 pixel frames fill the width of 30, so x = 5, 15 and 25 are the middles of the three
    // places, showing frames 2, 1 and 0.
    EXPECT_EQ(painted.PixelAt(5, 5), 0xFF0000FFu);
    EXPECT_EQ(painted.PixelAt(15, 5), 0xFF00FF00u);
    EXPECT_EQ(painted.PixelAt(25, 5), 0xFFFF0000u);
    // Disabled without "imagedisabled": the frames at the disabled alpha.
    order->SetEnabled(false);
    // The element sets no alpha, so 30 is the control's own default. The pixel belongs to frame 2,
    // which is first in this order.
    EXPECT_EQ(PaintAlone(*order, kBack).PixelAt(5, 5), BlendedOverBack(ZColor(0xFF0000FFu), 30));
}

TEST_F(ZSkinOrderControlTest, ASwitchedOffItemIsFadedAlsoWhileDragged)
{
    // Two items share a width of 60, so x = 10 lies in item 0 and x = 50 in item 1.
    Load("<control size='60,20' items='A;B' itemcolors='FF0000;00FF00' bgalpha='255' bgalphaselected='200'/>");
    ordertest::OrderSwitch first;
    // The first switch added belongs to item 0. Item 1 gets none and is painted as switched on.
    order->AddSwitch(&first);
    // The current item (0) at bgalphaselected, the other at bgalpha.
    const ZBitmap both = PaintAlone(*order, kBack);
    EXPECT_EQ(both.PixelAt(10, 10), BlendedOverBack(ZColor(0xFFFF0000u), 200));
    EXPECT_EQ(both.PixelAt(50, 10), BlendedOverBack(ZColor(0xFF00FF00u), 255));
    first.value = 0;
    // Faded: (255 x 80 + 80) >> 8 = 80, blended with 200: (81 x 200) >> 8 = 63.
    EXPECT_EQ(PaintAlone(*order, kBack).PixelAt(10, 10), BlendedOverBack(ZColor(0xFFFF0000u), 63));
    ZInputEvent press;
    press.kind = ZInputKind::MouseDown;
    press.button = ZMouseButton::Left;
    press.x = 10;
    press.y = 10;
    order->OnInputEvent(press);
    // Without a drag under way the last check would only repeat the one before it, so the test
    // stops here if the press started none.
    ASSERT_TRUE(order->IsDragging());
    // The mouse has not moved since the press, so the dragged item still covers this pixel.
    EXPECT_EQ(PaintAlone(*order, kBack).PixelAt(10, 10), BlendedOverBack(ZColor(0xFFFF0000u), 63));
}

using ZSkinOrderControlGoldenTest = texttest::FontTest;

// Caption items in the product's colours and font at the editor's 1x (skin scale 0.5) and 2x, in a row and a
// column, one switched off; the third reordered by the value.
TEST_F(ZSkinOrderControlGoldenTest, TheProductsOrderControlsMatchTheirGoldenPicture)
{
    SkinImages images;
    SkinSheet sheet(kPanel);
    ordertest::OrderSwitch off;
    off.value = 0;
    for (const double scale : {0.5, 1.0})
    {
        // Add puts a control into the last row, so a row must exist before the first AddScaled.
        sheet.NewRow();
        // AddScaled multiplies the bounds by the scale: 480 x 64 becomes 240 x 32 at 0.5. The full
        // size row sets the sheet's width, 8 + 480 + 8 + 160 + 8 = 664.
        ZSkinOrderControl& row = AddScaled<ZSkinOrderControl>(
            sheet, images,
            "<control type='order' size='480,64' items='Early;Late;Post' itemcolors='5C99D6;D65CD6;7CC46A' "
            "round='12' bgalpha='120' bgalphaselected='220' color='E8ECF0' fontheight='-24'/>",
            scale, MakeValue(0));
        // The null switch takes item 0's place, so that the next one, which is off, lands on item
        // 1 ("Late").
        row.AddSwitch(nullptr);
        row.AddSwitch(&off);
        // No itemcolors here, so the picture also covers the generated hues, along with the
        // vertical axis and a two-line caption.
        AddScaled<ZSkinOrderControl>(sheet, images,
                                     "<control type='order' size='160,192' vertical='1' items='Shimmer;Pitch^shift;"
                                     "Tone' round='8' color='F0F2F4' fontheight='-20' fontbold='1'/>",
                                     scale, MakeValue(4 / ZOrderState::kIndexRange));
    }
    testsupport::ExpectGoldenPicture(PictureOf(sheet.PaintBySoftware()), 1, AUROVANE_SKIN_GOLDEN_DIR,
                                     "product_orders.png");
}
