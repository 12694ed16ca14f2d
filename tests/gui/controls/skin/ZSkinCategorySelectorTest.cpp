// The category selector built from layout elements: the product's "Mode" menu and one on a nine-sliced image with
// arrows, its arrow zones (horizontal and from the bottom edge), click switching both ways, the wheel and the keys
// through the offscreen window system, and a category hidden from its choice texts.
#include "library/gui/controls/skin/ZSkinCategorySelector.h"
#include "library/core/ZException.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/params/values/ZBoundList.h"
#include "tests/gui/controls/skin/ZSkinLayoutTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// The index order matters, because the tests step through this list by position and expect exact
// numbers. The text before " # " is the category. "Room" at index 3 has none, which covers the
// case of a choice without a category.
const char* const kModes[] = {"Hall # Large", "Hall # Small", "Plate # Bright", "Room"};

// Each test starts with modes_ at index 1, which leaves a free step on both sides (0 below, 2
// above). Tests that need another start call SetStep first.
class SkinCategorySelectorTest : public skinlayout::SkinInputFixture
{
protected:
    // A selector at (kLeft, kTop) in a window of 400 x 300, opened with the focus.
    ZSkinCategorySelector& LoadSelector(const char* element, ZBoundValue* value = nullptr)
    {
        // A second call in the same test builds a fresh window and parses into the same layout_,
        // so finish with the first selector before loading another.
        ZControl& window = NewWindow();
        auto* selector = new ZSkinCategorySelector(&window, ZString("menu"), value != nullptr ? value : &modes_, false);
        // Width and height are left at 0 because LoadFromXML sets them from the element. The
        // position stays here: the pos='1040,206' of the product's menu is not applied, and the
        // clicks at kLeft + x rely on that.
        selector->SetBounds(kLeft, kTop, 0, 0);
        skinlayout::Parse(layout_, element);
        selector->LoadFromXML(skinlayout::FirstElement(layout_), &skinlayout::ProductImages());
        OpenWindow(selector);
        return *selector;
    }
    ZXMLNode layout_;
    ZBoundList modes_{kModes, 4, 1};
};

// The product's own element: no image, left-aligned pink text of 32 pixels.
constexpr const char* kModeMenu = "<l><c type='menu' pos='1040,206' size='128,48' color='D65CD6' fontlayout='left' "
                                  "font='roboto' fontheight='-32' fontwidth='0' fontitalic='0' fontbold='0'/></l>";
// On the value background with arrows and arrow zones 24 pixels wide, the category hidden.
constexpr const char* kArrowMenu =
    "<l><c image='ValueBackground' corner='8,8' contentcorner='20,0' arrowwidth='24' showarrows='1' arrowx='6' "
    "arroww='8' arrowh='6' arrowcolor='D65CD6' arrowfillcolor='D65CD680' hidecategory='1' color='E0E0E0' "
    "font='roboto' fontheight='-20'/></l>";

TEST_F(SkinCategorySelectorTest, TheProductsModeMenuAndAnArrowMenuPaint)
{
    // Index 3 is "Room", so this picture shows a choice without a category. The arrow menu below
    // uses index 2, "Plate # Bright", whose category is hidden.
    modes_.SetStep(3);
    ZSkinCategorySelector& mode = LoadSelector(kModeMenu);
    EXPECT_EQ(mode.GetWidth(), 128);
    EXPECT_EQ(mode.GetHeight(), 48);
    skinlayout::ExpectGolden(skinlayout::PaintAlone(mode), "menu_mode.png", 2);

    modes_.SetStep(2);
    ZSkinCategorySelector& arrows = LoadSelector(kArrowMenu);
    // The size of the largest image.
    EXPECT_EQ(arrows.GetWidth(), 96);
    EXPECT_EQ(arrows.GetHeight(), 32);
    skinlayout::ExpectGolden(skinlayout::PaintAlone(arrows), "menu_arrows.png", 4);
    arrows.SetScale(ZSkinScale{2, 2});
    // The bounds grow with the scale, from 96 x 32 to 192 x 64, so the scaled picture is painted
    // at its full size.
    arrows.SetBounds(arrows.GetX(), arrows.GetY(), 192, 64);
    skinlayout::ExpectGolden(skinlayout::PaintAlone(arrows), "menu_arrows_2x.png", 2);
    arrows.SetEnabled(false);
    skinlayout::ExpectGolden(skinlayout::PaintAlone(arrows), "menu_arrows_2x_disabled.png", 2);
}

TEST_F(SkinCategorySelectorTest, ArrowsWithoutColoursDrawNothing)
{
    const ZBitmap plain = skinlayout::PaintAlone(LoadSelector("<l><c size='80,30' color='FFFFFF'/></l>"));
    // This element turns the arrows on and sizes them but gives neither arrowcolor nor
    // arrowfillcolor. It must therefore paint the same pixels as the element without arrows.
    const ZBitmap arrows = skinlayout::PaintAlone(
        LoadSelector("<l><c size='80,30' color='FFFFFF' showarrows='1' arrowx='2' arroww='10' arrowh='8'/></l>"));
    EXPECT_EQ(texttest::BitmapWords(plain), texttest::BitmapWords(arrows));
}

TEST_F(SkinCategorySelectorTest, ACategoryIsHiddenOnlyWhenAsked)
{
    ZSkinCategorySelector& hidden = LoadSelector(kArrowMenu);
    EXPECT_EQ(hidden.GetShownText(ZString("Hall # Large")).ToUTF8String(), "Large");
    EXPECT_EQ(hidden.GetShownText(ZString("Room")).ToUTF8String(), "Room");
    // Only the first part counts as the category. "A" is dropped, and the later separator is shown
    // as a single space.
    EXPECT_EQ(hidden.GetShownText(ZString("A # B # C")).ToUTF8String(), "B C");
    ZSkinCategorySelector& shown = LoadSelector(kModeMenu);
    EXPECT_EQ(shown.GetShownText(ZString("Hall # Large")).ToUTF8String(), "Hall Large");
}

TEST_F(SkinCategorySelectorTest, ArrowZonesStepAndTheMiddleOpensTheChoices)
{
    ZSkinCategorySelector& menu = LoadSelector(kArrowMenu);  // 96 wide, zones of 24
    // The zones are x < 24 on the left, one step down, and x > 96 - 24 = 72 on the right, one step
    // up. Both borders belong to the middle: 23 steps and 24 opens the list, 73 steps and 72 opens
    // it.
    const struct
    {
        int32_t x;
        int32_t expected;
        bool list;
        ZCursorKind cursor;
    } cases[] = {// the list, once open, takes the next click: it comes last
                 {2, 0, false, ZCursorKind::Hand},  {23, 0, false, ZCursorKind::Hand},
                 {73, 2, false, ZCursorKind::Hand}, {95, 2, false, ZCursorKind::Hand},
                 {24, 1, true, ZCursorKind::Arrow}, {72, 1, true, ZCursorKind::Arrow}};
    for (const auto& c : cases)
    {
        // Starting from 1 each time makes the result independent of the previous case: 0 is a step
        // down, 2 a step up, and 1 means only the list opened.
        modes_.SetStep(1);
        menu.SetValueObject(&modes_, false);
        system_->AdvanceClock(1000);  // no double clicks
        Press(kLeft + c.x, kTop + 10);
        Release(kLeft + c.x, kTop + 10);
        EXPECT_EQ(modes_.Get(), c.expected) << c.x;
        EXPECT_EQ(menu.GetValueMenu() != nullptr, c.list) << c.x;
        // GetCursorAt takes a point relative to the control, while Press and Release take window
        // coordinates, so kLeft is added only for those.
        EXPECT_EQ(menu.GetCursorAt(ZPoint{c.x, 10}), c.cursor) << c.x;
        if (ZPopupMenu* list = menu.GetValueMenu())
            list->CloseWindow();
    }
    // A modifier leaves the click to the base.
    modes_.SetStep(1);
    Press(kLeft + 2, kTop + 10, kModifierShift);
    // The plain click at x = 2 stepped to 0 in the first case. The value staying at 1 shows that
    // the arrow zone did not act on the Shift click.
    EXPECT_EQ(modes_.Get(), 1);
}

TEST_F(SkinCategorySelectorTest, WithoutZonesEveryClickOpensTheChoices)
{
    ZSkinCategorySelector& menu = LoadSelector(kModeMenu);
    // These are the first pixel, the middle and the last pixel of the 128 pixel wide menu, the
    // places where zones would have been.
    for (int32_t x : {0, 64, 127})
    {
        system_->AdvanceClock(1000);
        Press(kLeft + x, kTop + 10);
        Release(kLeft + x, kTop + 10);
        EXPECT_NE(menu.GetValueMenu(), nullptr) << x;
        EXPECT_EQ(menu.GetCursorAt(ZPoint{x, 10}), ZCursorKind::Arrow);
        menu.GetValueMenu()->CloseWindow();
    }
    // Opening and closing the list three times must not choose anything, so the value is still the
    // one the fixture started with.
    EXPECT_EQ(modes_.Get(), 1);
}

TEST_F(SkinCategorySelectorTest, VerticalZonesCountFromTheBottom)
{
    ZSkinCategorySelector& menu = LoadSelector("<l><c size='40,90' arrowheight='30'/></l>");
    // The distance from the bottom is 90 - y. At y = 61 it is 29, inside the lower zone of 30, and
    // steps down. At y = 60 it is 30 and belongs to the middle. At y = 29 it is 61, above 90 - 30
    // = 60, and steps up.
    const struct
    {
        int32_t y;
        int32_t expected;
    } cases[] = {{89, 0}, {61, 0}, {29, 2}, {0, 2}, {60, 1}, {30, 1}};
    for (const auto& c : cases)
    {
        modes_.SetStep(1);
        system_->AdvanceClock(1000);
        Press(kLeft + 10, kTop + c.y);
        Release(kLeft + 10, kTop + c.y);
        EXPECT_EQ(modes_.Get(), c.expected) << c.y;
        if (ZPopupMenu* list = menu.GetValueMenu())
            list->CloseWindow();
    }
}

TEST_F(SkinCategorySelectorTest, ClickSwitchingWrapsBothWays)
{
    LoadSelector("<l><c size='80,30' clickswitch='1'/></l>");
    // From the last index a left click wraps to 0, and a right click wraps from 0 back to 3. The
    // last right click is an ordinary step from 3 to 2.
    modes_.SetStep(3);
    Press(kLeft + 40, kTop + 10);
    Release(kLeft + 40, kTop + 10);
    EXPECT_EQ(modes_.Get(), 0);
    Press(kLeft + 40, kTop + 10, 0, ZMouseButton::Right);
    Release(kLeft + 40, kTop + 10, 0, ZMouseButton::Right);
    EXPECT_EQ(modes_.Get(), 3);
    system_->AdvanceClock(1000);  // not a double click
    Press(kLeft + 40, kTop + 10, 0, ZMouseButton::Right);
    // No release has been sent yet, so the switch has to happen on the press.
    EXPECT_EQ(modes_.Get(), 2);
}

TEST_F(SkinCategorySelectorTest, TheWheelStepsANotchAtATimeAndTheKeysOne)
{
    // The range 0 to 20 around 10 leaves room for the largest change of 2, so no result is cut off
    // at an end.
    ZBoundInt steps{ZValueBinding<int32_t>(10), 0, 20};
    LoadSelector("<l><c size='80,30'/></l>", &steps);
    // A notch is 120, so 240 gives two steps. A turn of 30, less than a notch, still gives one.
    // With Ctrl held the wheel leaves the value alone.
    const struct
    {
        const char* what;
        std::function<void()> act;
        int32_t change;
    } cases[] = {
        {"wheel 240", [this] { Wheel(240); }, 2},    {"wheel 30", [this] { Wheel(30); }, 1},
        {"wheel -120", [this] { Wheel(-120); }, -1}, {"wheel with ctrl", [this] { Wheel(240, kModifierCtrl); }, 0},
        {"up", [this] { Key(kVirtualKeyUp); }, 1},   {"down", [this] { Key(kVirtualKeyDown); }, -1},
    };
    for (const auto& c : cases)
    {
        steps.Set(10);
        c.act();
        EXPECT_EQ(steps.Get(), 10 + c.change) << c.what;
    }
}

TEST_F(SkinCategorySelectorTest, WithoutAnImageTheSizeIsRequired)
{
    ZXMLNode root;
    // The element has no size, and the image that could supply one is not found, so loading must
    // throw instead of leaving a menu without a size.
    skinlayout::Parse(root, "<l><c image='NoSuchImage'/></l>");
    ZSkinCategorySelector menu(nullptr, ZString("menu"), nullptr, false);
    EXPECT_THROW(menu.LoadFromXML(skinlayout::FirstElement(root), &skinlayout::ProductImages()), ZException);
}
}  // namespace

namespace
{
// A menu of a huge size is limited, and opens its list below itself (the popup's position overflowed before).
TEST_F(SkinCategorySelectorTest, AHugeMenuOpensItsList)
{
    // 2147483647 is the largest int32_t, so adding any positive offset to it overflows. Loading
    // cuts the extent to kMaxSkinExtentPx before the popup's position is worked out.
    ZSkinCategorySelector& menu = LoadSelector("<l><c size='2147483647,2147483647'/></l>");
    EXPECT_EQ(menu.GetHeight(), kMaxSkinExtentPx);
    Press(kLeft + 40, kTop + 10);
    // The press alone opens the list. ASSERT ends the test here if there is none, because the next
    // line uses the pointer.
    ASSERT_NE(menu.GetValueMenu(), nullptr);
    menu.GetValueMenu()->CloseWindow();
}
}  // namespace
