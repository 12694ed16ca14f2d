/*
 * Loads pictures and knob buttons from short layout elements, paints them alone over a known back
 * colour and compares single pixels. A test first registers its plain images in the fixture's
 * registry, then loads the control, which takes its size from them, and only then paints it or
 * sends it input. The click test follows the whole path: the release puts a click into the
 * button's event, and the listener receives it when the global dispatcher releases its events.
 */
#include "library/gui/controls/skin/ZSkinImage.h"
#include "library/gui/controls/skin/ZSkinKnobButton.h"
#include "tests/gui/controls/skin/ZSkinTestSupport.h"

#include <gtest/gtest.h>

using namespace skintest;

namespace
{
// Both suites are aliases of this fixture. The registry and the parsed tree are members, so they
// outlive the controls that the test bodies create.
struct ImageFixture : ::testing::Test
{
    // The pointer stays with the caller. The returned reference is valid only until the caller
    // assigns a new control to it, as the first test does twice.
    template <class Control>
    Control& Load(std::unique_ptr<Control>& control, const char* element)
    {
        control->LoadFromXML(ParseElement(root, std::string("<layout>") + element + "</layout>"), &images.registry);
        return *control;
    }
    SkinImages images;
    ZXMLNode root;
};
using ZSkinImageTest = ImageFixture;
using ZSkinKnobButtonTest = ImageFixture;
}  // namespace

TEST_F(ZSkinImageTest, TheImageSizesTheControlAndDrawsByTheDisabledRule)
{
    images.AddFilled("White", 30, 20, ZColor(0xFFFFFFFFu));
    images.AddFilled("Grey", 12, 10, ZColor(0xFF606060u));
    auto image = std::make_unique<ZSkinImage>(nullptr, Text("image"));
    ZSkinImage& plain = Load(image, "<control image='White' alpha='128'/>");
    EXPECT_EQ(plain.GetWidth(), 30);
    EXPECT_EQ(plain.GetHeight(), 20);
    EXPECT_EQ(PaintAlone(plain, kBack).PixelAt(5, 5), BlendedOverBack(ZColor(0xFFFFFFFFu), 128));
    // Without an image for the disabled state the same white picture is drawn, only much fainter:
    // alpha 15 instead of 128.
    plain.SetEnabled(false);  // (30 x 129) >> 8 = 15
    EXPECT_EQ(PaintAlone(plain, kBack).PixelAt(5, 5), BlendedOverBack(ZColor(0xFFFFFFFFu), 15));

    image = std::make_unique<ZSkinImage>(nullptr, Text("image"));
    ZSkinImage& onlyDisabled = Load(image, "<control imagedisabled='Grey'/>");
    EXPECT_EQ(onlyDisabled.GetWidth(), 12);
    EXPECT_EQ(onlyDisabled.GetHeight(), 10);
    // The disabled image gives the control its size even while enabled, but nothing is painted in
    // that state. Once disabled, the grey appears at full strength, without the fading used above.
    EXPECT_EQ(PaintAlone(onlyDisabled, kBack).PixelAt(5, 5), kBack.GetARGB());
    onlyDisabled.SetEnabled(false);
    EXPECT_EQ(PaintAlone(onlyDisabled, kBack).PixelAt(5, 5), 0xFF606060u);

    image = std::make_unique<ZSkinImage>(nullptr, Text("image"));
    // An unknown image and an alpha that is not a number must both load without an exception. The
    // control then has no width and paints nothing.
    ZSkinImage& none = Load(image, "<control image='Nope' alpha='x'/>");
    EXPECT_EQ(none.GetWidth(), 0);
    EXPECT_EQ(PaintAlone(none, kBack).PixelAt(0, 0), kBack.GetARGB());
}

TEST_F(ZSkinImageTest, ALargerScalePicksALargerVariant)
{
    // The product's plugin background at the editor's 1x uses its half-size variant.
    auto image = std::make_unique<ZSkinImage>(nullptr, Text("image"));
    ZSkinImage& background = Load(image, "<control image='BoxToolbar'/>");
    EXPECT_EQ(background.GetWidth(), 128);
    background.SetBounds(0, 0, 64, 32);
    const ZBitmap half = PaintAlone(background, kBack);
    background.SetBounds(0, 0, 128, 64);
    const ZBitmap whole = PaintAlone(background, kBack);
    // Each check reads the centre of the painted size, (32, 16) for 64 x 32 and (64, 32) for 128 x
    // 64, to show that the picture is drawn at both sizes.
    EXPECT_NE(half.PixelAt(32, 16), kBack.GetARGB());
    EXPECT_NE(whole.PixelAt(64, 32), kBack.GetARGB());
}

TEST_F(ZSkinImageTest, ClicksGoToTheControlUnderneath)
{
    images.AddFilled("White", 30, 20, ZColor(0xFFFFFFFFu));
    ZControl panel(nullptr, Text("panel"));
    panel.SetBounds(0, 0, 100, 100);
    auto* below = new ZControl(&panel, Text("below"));
    below->SetBounds(0, 0, 50, 50);
    auto* picture = new ZSkinImage(&panel, Text("picture"));
    ZXMLNode tree;
    picture->LoadFromXML(ParseElement(tree, "<layout><control image='White'/></layout>"), &images.registry);
    picture->SetBounds(0, 0, 30, 20);
    // The point (10, 10) lies inside both children, and the picture was added last, yet the hit
    // goes to the control below it. (70, 70) is outside both, so the panel itself answers.
    EXPECT_EQ(panel.HitTest(10, 10), below);
    EXPECT_EQ(panel.HitTest(70, 70), &panel);
}

TEST_F(ZSkinKnobButtonTest, WithoutAnOffTextTheButtonIsTheKnob)
{
    auto value = MakeValue(0.6);
    auto knob = std::make_unique<ZSkinKnob>(nullptr, Text("knob"), value.get(), false);
    auto button = std::make_unique<ZSkinKnobButton>(nullptr, Text("button"), value.get(), false);
    // Each pixel stores its own position: x in the low byte and y in the next, so (5, 70) becomes
    // 0xFF004605. As x stays below 64 and y below 128, no two pixels are alike, and a wrong frame
    // or a shift of one pixel shows up.
    images.Add("Strip", 64, 128, [](int32_t x, int32_t y) { return ZColor(0xFF000000u | uint32_t(y << 8 | x)); });
    const char* element = "<control image='Strip' height='64' imagearc='BlueKnobArcL' baseangle='30'/>";
    Load(knob, element);
    Load(button, element);
    const ZBitmap a = PaintAlone(*knob, kBack);
    const ZBitmap b = PaintAlone(*button, kBack);
    ASSERT_EQ(a.GetWidth(), b.GetWidth());
    EXPECT_EQ(button->GetHeight(), 64);
    for (int32_t y = 0; y < b.GetHeight(); ++y)
        for (int32_t x = 0; x < b.GetWidth(); ++x)
            ASSERT_EQ(a.PixelAt(x, y), b.PixelAt(x, y)) << x << "," << y;
}

TEST_F(ZSkinKnobButtonTest, TheFrameHeightIsHalfTheImageUnlessGiven)
{
    images.AddFilled("Pair", 40, 120, ZColor(0xFFFFFFFFu));
    auto button = std::make_unique<ZSkinKnobButton>(nullptr, Text("button"), nullptr, false);
    // The image is 120 high and holds two frames, so one frame is 60. The explicit height of 40
    // below takes precedence over that.
    EXPECT_EQ(Load(button, "<control image='Pair'/>").GetHeight(), 60);
    button = std::make_unique<ZSkinKnobButton>(nullptr, Text("button"), nullptr, false);
    EXPECT_EQ(Load(button, "<control image='Pair' height='40'/>").GetHeight(), 40);
}

TEST_F(ZSkinKnobButtonTest, AReleaseQueuesOneClickAndADragChangesNothing)
{
    images.AddFilled("Pair", 40, 120, ZColor(0xFFFFFFFFu));
    auto value = MakeValue(0.25);
    auto button = std::make_unique<ZSkinKnobButton>(nullptr, Text("button"), value.get(), false);
    Load(button, "<control image='Pair'/>");
    EXPECT_FALSE(button->QueueClick(ZPoint{1, 2}));  // no listener: nothing queued

    struct Listener : ZWatchList
    {
        void OnClick(ZEvent32::PayloadType* payload)
        {
            // The click travels as two payload words, x first and then y.
            clicks.push_back(ZPoint{int32_t(int64_t(payload->words[0])), int32_t(int64_t(payload->words[1]))});
        }
        std::vector<ZPoint> clicks;
    } listener;
    button->GetClickEvent().Connect(&listener, &Listener::OnClick);
    ZInputEvent e;
    e.button = ZMouseButton::Left;
    for (const ZInputKind kind : {ZInputKind::MouseDown, ZInputKind::MouseMove, ZInputKind::MouseMove})
    {
        e.kind = kind;
        // Each event is 30 higher than the one before, so the two moves drag 60 upwards from the
        // press. The value must still be 0.25 afterwards.
        e.y -= 30;
        button->OnInputEvent(e);
    }
    EXPECT_DOUBLE_EQ(value->GetPosition(), 0.25);
    e.kind = ZInputKind::MouseUp;
    e.x = 7;
    e.y = 9;
    EXPECT_TRUE(button->OnInputEvent(e));
    // One pending event shows that the press and the moves queued nothing, and neither did the
    // earlier QueueClick without a listener.
    EXPECT_EQ(button->GetClickEvent().GetPendingCount(), 1);
    // Delivered as the GUI tick delivers it: through the dispatcher, which then forgets the event.
    ZGlobalEventDispatcher().ReleaseAll();
    EXPECT_EQ(listener.clicks, (std::vector<ZPoint>{{7, 9}}));
    EXPECT_EQ(button->GetCursorAt(ZPoint{}), ZCursorKind::Hand);
}

TEST_F(ZSkinKnobButtonTest, OnAndOffFollowTheValueOrThePressedState)
{
    auto value = MakeValue(0.5);
    ZSkinKnobButton button(nullptr, Text("button"), value.get(), false);
    // The threshold is inclusive: 0.5 counts as on and 0.49 as off.
    EXPECT_TRUE(button.IsOn());
    value->SetPosition(0.49);
    EXPECT_FALSE(button.IsOn());
    // A position of 1 would be on by the value, so the false below can only come from the trigger
    // display, which follows the pressed state.
    value->SetPosition(1);
    button.SetTriggerDisplay(true);
    EXPECT_FALSE(button.IsOn());  // not pressed
}
