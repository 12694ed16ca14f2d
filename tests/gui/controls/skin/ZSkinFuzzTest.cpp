// Mutated layout elements through the knob family (knob, item switch, knob button), the value display, the slider,
// the picture and the XY pad: each loads (or fails with a ZException) and paints at hostile scales without crashing or
// writing outside the drawer's bitmap (the sanitizer build watches). `make fuzz` runs a long budget
// (AUROVANE_FUZZ_ROUNDS); the regular tests run 300 rounds.
#include "library/core/ZException.h"
#include "library/gui/controls/skin/ZSkinImage.h"
#include "library/gui/controls/skin/ZSkinItemSwitch.h"
#include "library/gui/controls/skin/ZSkinKnobButton.h"
#include "library/gui/controls/skin/ZSkinSlider.h"
#include "library/gui/controls/skin/ZSkinValueDisplay.h"
#include "library/gui/controls/skin/ZSkinXYPad.h"
#include "tests/gui/controls/skin/ZSkinTestSupport.h"
#include "tests/support/ZFuzzRounds.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace skintest;

namespace
{
// The attributes the controls read.
const char* const kKeys[] = {"image",
                             "imagedisabled",
                             "imagearc",
                             "imagearcdisabled",
                             "imagerotated",
                             "imagehighlight",
                             "imageshadow",
                             "imagebg",
                             "imagebgdisabled",
                             "size",
                             "count",
                             "height",
                             "width",
                             "corner",
                             "baseangle",
                             "blend",
                             "fillerx",
                             "fillery",
                             "autofillerx",
                             "autofillery",
                             "fillerinverted",
                             "alwaysshowarc",
                             "bitmapalpha",
                             "unitsinside",
                             "unitsinsideborder",
                             "unitsinsidecolor",
                             "disabledalpha",
                             "verticaldragging",
                             "vertical",
                             "pos0",
                             "pos1",
                             "pos2",
                             "bgsmaller",
                             "bgshift",
                             "border",
                             "bgcorner",
                             "start",
                             "subpixel",
                             "shadowalpha",
                             "color",
                             "colorbg",
                             "hl",
                             "hlcolor",
                             "hlround",
                             "hlcorner",
                             "hloffset",
                             "hlborder",
                             "resize",
                             "alpha",
                             "fontshift",
                             "fontheight",
                             "ColorizeHue",
                             "rectenable",
                             "rectcolor0",
                             "rectcolor1",
                             "rectfilled0",
                             "rectfilled1",
                             "rectround",
                             "spacing",
                             "clickswitch",
                             "arrows",
                             "alpha0",
                             "alpha1",
                             "minclickalpha",
                             "handlesize",
                             "circle",
                             "paintlines",
                             "coloredlines",
                             "colorlines",
                             "resizebg",
                             "bitmapalphabg"};
// Values for the keys that start with "image". They mix picture names with "Nope", which finds no
// image, so that absent pictures are loaded and painted too.
const char* const kImages[] = {"BlueKnobArcM",
                               "BlueKnobBackgroundL",
                               "BlueSliderHighlightL",
                               "ValueBackground",
                               "SwitchA",
                               "CrossPinkL",
                               "Nope",
                               "",
                               "plugin"};

// One call in three returns an odd text: no number at all, a value at or beyond the int32_t
// limits, or half of a pair such as "1,". The others return a whole number from a randomly chosen
// range.
std::string Number(fuzzrounds::SplitMix64& random)
{
    static const char* const kOdd[] = {"",           "x",           "-",           "1e308", "-1e308", "nan",
                                       "2147483647", "-2147483648", "99999999999", "0",     "-1",     "3.5",
                                       "0x10",       ",",           ";",           "1,",    ",2"};
    if (random.OneIn(3))
        return kOdd[random.Below(int32_t(std::size(kOdd)))];
    // 1 << 29 is about the largest reach that works here: doubled below it gives 1 << 30, which
    // fits in int32_t, while 1 << 30 doubled would overflow.
    const int32_t span[] = {4, 300, 70000, 1 << 29};
    const int32_t reach = span[random.Below(4)];
    // The result runs from -reach to reach - 1, so a reach of 4 gives -4 to 3.
    return std::to_string(random.Below(2 * reach) - reach);
}

// Builds one element with 1 to 10 attributes. Keys are drawn independently, so the same attribute
// can appear twice. The text is joined without escaping, which works because no listed key or
// value contains a quote, "<" or "&".
std::string Element(fuzzrounds::SplitMix64& random)
{
    std::string element = "<layout><control";
    const int32_t count = 1 + random.Below(10);
    for (int32_t i = 0; i < count; ++i)
    {
        const std::string key = kKeys[random.Below(int32_t(std::size(kKeys)))];
        std::string value;
        // rfind from position 0 is a prefix test, so imagearc or imageshadow gets a picture name
        // but bitmapalpha does not. Half of the other keys get a pair and half a single value.
        // Since a part may already hold a comma, texts such as "1,;,2" occur.
        if (key.rfind("image", 0) == 0)
            value = kImages[random.Below(int32_t(std::size(kImages)))];
        else if (random.OneIn(2))
            value = Number(random) + (random.OneIn(2) ? "," : ";") + Number(random);
        else
            value = Number(random);
        element += " " + key + "='" + value + "'";
    }
    return element + "/></layout>";
}

// Runs one round on a control the caller has built, drawing from the caller's generator so that
// the whole round follows from its seed. It returns void because the ASSERT macros need that, and
// they leave only this function.
template <class Control>
void LoadAndPaint(Control& control, const std::string& element, SkinImages& images, fuzzrounds::SplitMix64& random)
{
    ZXMLNode root;
    try
    {
        // Parsing and loading share the try block. A ZException ends the round before painting. An
        // exception of another type is not caught here and fails the test.
        control.LoadFromXML(ParseElement(root, element), &images.registry);
    }
    catch (const ZException&)
    {
        return;  // the loaders' own errors
    }
    // The limits are checked here because they concern the size that loading produced, which
    // SetBounds may replace further down.
    ASSERT_GE(control.GetWidth(), 0);
    ASSERT_LE(control.GetWidth(), kMaxSkinExtentPx);
    ASSERT_LE(control.GetHeight(), kMaxSkinExtentPx);
    ZBitmap bitmap;
    // The bitmap stays at 48 x 48 whatever size the control has, so a large control has to be
    // clipped while painting.
    bitmap.SetSize(48, 48);
    ZDrawerToZBitmap drawer(bitmap);
    // Besides ordinary scales, the list has one near zero, a huge one, a negative one and zero.
    // The two axes are drawn separately, so pairs such as 1e9 by 0 occur.
    const double scales[] = {0.5, 1, 2, 1e-9, 1e9, -1, 0};
    const double scale = scales[random.Below(int32_t(std::size(scales)))];
    // A control type without SetScale still compiles: the branch is dropped for it and it paints
    // at its own scale.
    if constexpr (requires { control.SetScale(ZSkinScale{}); })
        control.SetScale(ZSkinScale{scale, scales[random.Below(int32_t(std::size(scales)))]});
    // One round in three gives the control a size of 0 to 199 per side that need not match its
    // images, including empty bounds.
    if (random.OneIn(3))
        control.SetBounds(0, 0, random.Below(200), random.Below(200));
    control.SetEnabled(!random.OneIn(4));
    control.Paint(drawer, ZRect{0, 0, 47, 47});
}
}  // namespace

TEST(ZSkinFuzz, MutatedLayoutElementsLoadAndPaintWithoutCrashing)
{
    // The images and the value are built once and shared by the rounds. The value's position is
    // set again in each round, so it does not carry over from the one before.
    SkinImages images;
    auto value = MakeValue(0.6, 0.3);
    const int64_t rounds = fuzzrounds::Rounds(300);
    for (int64_t round = fuzzrounds::FirstRound(); round < fuzzrounds::FirstRound() + rounds; ++round)
    {
        // Each round seeds its own generator from its number, so a round can be repeated without
        // running the earlier ones. The unsigned multiplication may wrap, which is well defined.
        // Adding, removing or reordering a draw changes what a given round number tests.
        fuzzrounds::SplitMix64 random{uint64_t(round) * 0x5851F42D4C957F2Dull + 11};
        const std::string element = Element(random);
        // The element is printed before it is used, so after a crash the last line names the
        // culprit. The trace below helps only with failed assertions.
        if (fuzzrounds::Logging())
            std::fprintf(stderr, "round %lld: %s\n", static_cast<long long>(round), element.c_str());
        SCOPED_TRACE(element);
        value->SetPosition(random.Unit());
        // Below(7) gives 0 to 6. Cases 0 to 5 are listed, and 6 falls to the default, the knob
        // button.
        switch (random.Below(7))
        {
        case 0:
        {
            ZSkinKnob knob(nullptr, Text("knob"), value.get(), false);
            LoadAndPaint(knob, element, images, random);
            break;
        }
        case 1:
        {
            ZSkinValueDisplay display(nullptr, Text("display"), value.get(), false);
            LoadAndPaint(display, element, images, random);
            break;
        }
        case 2:
        {
            ZSkinSlider slider(nullptr, Text("slider"), value.get(), false);
            LoadAndPaint(slider, element, images, random);
            break;
        }
        case 3:
        {
            ZSkinImage image(nullptr, Text("image"));
            LoadAndPaint(image, element, images, random);
            break;
        }
        case 5:
        {
            // Declared before the pad so that it is destroyed after it, since the pad is given a
            // plain pointer. One pad in four has no first value.
            auto y = MakeValue(random.Unit());
            ZSkinXYPad pad(nullptr, Text("pad"), random.OneIn(4) ? nullptr : value.get(), y.get());
            // One pad in three gets 3 to 8 points.
            if (random.OneIn(3))
                pad.SetPointCount(3 + random.Below(6));
            LoadAndPaint(pad, element, images, random);
            break;
        }
        case 4:
        {
            // One switch in four has no value, so loading and painting must cope with a null
            // pointer.
            ZSkinItemSwitch itemSwitch(nullptr, Text("switch"), random.OneIn(4) ? nullptr : value.get(), false);
            LoadAndPaint(itemSwitch, element, images, random);
            break;
        }
        default:
        {
            ZSkinKnobButton button(nullptr, Text("button"), value.get(), false);
            // An off text takes the button away from the case in which it paints just like a knob.
            // The on text is left empty half of the time.
            button.SetTexts(Text("Off"), random.OneIn(2) ? Text("On") : ZString());
            ZImageRegistry::FindImage(button.GetOffImages(), Text("ValueBackground"), &images.registry,
                                      ZColorAdjustments(), ZString());
            // 0 to 255 is the full range of uint8_t, so the cast loses nothing.
            button.SetCornerSize(uint8_t(random.Below(256)));
            // Unit() * 4 - 1 spreads the factor from -1 to 3, so it also takes negative values and
            // values near zero.
            button.SetResize(random.Unit() * 4 - 1);
            LoadAndPaint(button, element, images, random);
            break;
        }
        }
        // A failed ASSERT in LoadAndPaint returns only to this loop. Without this check the
        // remaining rounds would still run after the first failure.
        if (HasFatalFailure())
            return;
    }
}
