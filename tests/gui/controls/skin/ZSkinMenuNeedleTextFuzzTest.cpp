// Layout elements of the skinned menu, needle, value setter, text, item switch, order control and XY pad with
// mutated attributes (missing, unknown and disabled images, negative, huge and zero sizes, texts that are not
// numbers, extreme scales): each builds a control or throws the loader's ZException, then paints and takes input
// without crashing or writing outside its picture (AddressSanitizer watches). The regular run takes 150 rounds;
// `make fuzz` sets a long budget (AUROVANE_FUZZ_ROUNDS).
#include "library/core/ZException.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/controls/skin/ZSkinCategorySelector.h"
#include "library/gui/controls/skin/ZSkinItemSwitch.h"
#include "library/gui/controls/skin/ZSkinLine.h"
#include "library/gui/controls/skin/ZSkinOrderControl.h"
#include "library/gui/controls/skin/ZSkinText.h"
#include "library/gui/controls/skin/ZSkinValuePair.h"
#include "library/gui/controls/skin/ZSkinXYPad.h"
#include "library/params/values/ZBoundList.h"
#include "tests/gui/controls/skin/ZSkinLayoutTestSupport.h"
#include "tests/support/ZFuzzRounds.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace
{
// The element types this test builds, by the layout's "type"; a type's control is made unbound or bound to value.
struct MenuNeedleElementType
{
    // Spliced into the element's type attribute for the parser and the trace. The class to build
    // follows from the row itself, so nothing looks this text up again.
    const char* type;
    // A null value asks for an unbound control. The result is a raw pointer, which the test
    // deletes at the end of its round.
    std::function<ZControl*(ZControl* parent, ZBoundValue* value)> make;
    // Takes the base class but casts down without a check, so it may only be given a control that
    // the same row's make returned.
    std::function<void(ZControl& control, const ZXMLNode& node, ZSkinScale scale)> load;
};

// Fills a row for one control class. Both lambdas capture nothing and know the class through the
// template argument, which keeps make and load in step. Only the pointer to the type text is kept,
// so pass a literal.
template <class Control>
MenuNeedleElementType MenuNeedleTypeOf(const char* type)
{
    return MenuNeedleElementType{
        type,
        [](ZControl* parent, ZBoundValue* value) -> ZControl*
        {
            // Classes without a constructor that takes a value get the shorter call and drop the
            // value, so they stay unbound even in a round that drew one.
            if constexpr (std::is_constructible_v<Control, ZControl*, ZString, ZBoundValue*, bool>)
                return new Control(parent, ZString("fuzzed"), value, false);
            else
                return new Control(parent, ZString("fuzzed"));
        },
        [](ZControl& control, const ZXMLNode& node, ZSkinScale scale)
        {
            auto& skinned = static_cast<Control&>(control);
            // Loading comes before scaling. When the loader throws, SetScale is skipped and the
            // control goes on to painting at the scale it had.
            skinned.LoadFromXML(node, &skinlayout::ProductImages());
            // The requires test lets a class without a matching SetScale share this template; for
            // it the drawn scale is ignored.
            if constexpr (requires { skinned.SetScale(scale); })
                skinned.SetScale(scale);
        }};
}

const MenuNeedleElementType kMenuNeedleTypes[] = {
    MenuNeedleTypeOf<ZSkinCategorySelector>("menu"), MenuNeedleTypeOf<ZSkinLine>("needle"),
    MenuNeedleTypeOf<ZSkinValuePair>("set"), MenuNeedleTypeOf<ZSkinText>("text"),
    MenuNeedleTypeOf<ZSkinItemSwitch>("switch"), MenuNeedleTypeOf<ZSkinOrderControl>("order"),
    // The pad shows the value as X and a value of its own as Y.
    MenuNeedleElementType{"xypad",
                          [](ZControl* parent, ZBoundValue* value) -> ZControl*
                          {
                              // Static, so it outlives every pad bound to it. It is also one
                              // object for all rounds, and its state carries over from pad to pad.
                              static ZBoundDouble y(ZValueBinding<double>(0.25), 0, 1);
                              // X and Y are bound together or not at all: a null value leaves both
                              // axes unbound.
                              auto* pad =
                                  new ZSkinXYPad(parent, ZString("fuzzed"), value, value != nullptr ? &y : nullptr);
                              // Three is the number of entries in kMenuNeedleChoices, the list the
                              // test binds; change the two together.
                              if (value != nullptr && value->GetStepCount() > 0)
                                  pad->SetPointCount(3);
                              return pad;
                          },
                          [](ZControl& control, const ZXMLNode& node, ZSkinScale scale)
                          {
                              auto& pad = static_cast<ZSkinXYPad&>(control);
                              pad.LoadFromXML(node, &skinlayout::ProductImages());
                              pad.SetScale(scale);
                          }}};

// Keys are drawn without regard to the element's type or to the value they receive, so a control
// can meet attributes meant for another one. A key listed twice would simply be drawn more often.
const char* const kMenuNeedleKeys[] = {
    "size",           "image",         "imagedisabled", "corner",     "contentcorner", "arrowwidth",
    "arrowheight",    "showarrows",    "arrowx",        "arroww",     "arrowh",        "arrowcolor",
    "arrowfillcolor", "clickswitch",   "hidecategory",  "resize",     "bitmapalpha",   "colorbg",
    "center",         "min",           "max",           "linewidth",  "color",         "value",
    "ratio",          "text",          "fontheight",    "fontshift",  "disabledalpha", "fontlayout",
    "ColorizeEnable", "Colorize",      "count",         "rectenable", "arrows",        "vertical",
    "spacing",        "minclickalpha", "rectround",     "items",      "itemcolors",    "round",
    "bgalpha",        "spaceisnewline"};
// Keep apostrophes, ampersands and angle brackets out of these texts. Parse turns every apostrophe
// into a quotation mark, which would end the attribute early and make the XML malformed before a
// control is reached.
const char* const kMenuNeedleValues[] = {"",
                                         "0",
                                         "-1",
                                         "-2147483648",
                                         "2147483647",
                                         "1e300",
                                         "nan",
                                         "abc",
                                         "12,34",
                                         "-40;-9",
                                         "2147483647,2147483647",
                                         "100000,3",
                                         "3,100000",
                                         "0.5",
                                         "D65CD6",
                                         "FF000080",
                                         "ValueBackground",
                                         "CrossPinkL",
                                         "SwitchLink",
                                         "NoSuchImage",
                                         "Hall # Large^x y",
                                         "A;B;C",
                                         "A;B;C;D;E;F;G;H;I;J;K;L",
                                         "D65CD6;5C99D6;FF000080",
                                         "1"};
const char* const kMenuNeedleChoices[] = {"Hall # Large", "Room", "Plate # Bright"};

class SkinMenuNeedleTextFuzz : public skinlayout::SkinInputFixture
{
};

// The body holds no expectations of its own. A round fails by crashing, by a sanitizer report, or
// by an exception that is not a ZException thrown while loading.
TEST_F(SkinMenuNeedleTextFuzz, MutatedElementsBuildPaintAndTakeInput)
{
    const int64_t rounds = fuzzrounds::Rounds(150);
    // The two values live outside the loop, so they outlast each round's control. Whatever input
    // does to them carries into the next round, and a round replayed alone may therefore start
    // from other values.
    ZBoundList choices(kMenuNeedleChoices, 3, 0);
    ZBoundDouble continuous(ZValueBinding<double>(0.5), 0, 1);
    ZControl& window = NewWindow(160, 120);
    OpenWindow();
    for (int64_t round = fuzzrounds::FirstRound(); round < fuzzrounds::FirstRound() + rounds; ++round)
    {
        // The seed depends on the round number alone: round 0 gives 17, round 1 gives 7936, round
        // 2 gives 15855. A single round can thus be drawn again without those before it. Adding or
        // removing a draw below changes every later choice of the round.
        fuzzrounds::SplitMix64 random{uint64_t(round) * 7919u + 17u};
        const MenuNeedleElementType& type = kMenuNeedleTypes[random.Below(int32_t(std::size(kMenuNeedleTypes)))];
        std::string element = std::string("<l><c type='") + type.type + "'";
        const int32_t count = random.Below(12);
        // Each attribute once: a tag naming one twice is not XML, and the reader refuses it before any control sees it.
        std::set<std::string> named;
        for (int32_t i = 0; i < count; ++i)
        {
            const std::string key = kMenuNeedleKeys[random.Below(int32_t(std::size(kMenuNeedleKeys)))];
            const std::string text = kMenuNeedleValues[random.Below(int32_t(std::size(kMenuNeedleValues)))];
            // The first value of a key wins. The repeated key has already used up its draws, so an
            // element may carry fewer attributes than count.
            if (named.insert(key).second)
                element += " " + key + "='" + text + "'";
        }
        // Click areas of a switch, some of them lacking a required attribute.
        std::string children;
        // The number of items is drawn once, in the initializer, and is at most two. They are
        // added whatever the type, so controls other than the switch meet child elements too.
        for (int32_t i = random.Below(3); i > 0; --i)
        {
            children += "<item";
            for (const char* key : {"value", "pos", "size"})
                if (!random.OneIn(6))
                    children += std::string(" ") + key + "='" +
                                kMenuNeedleValues[random.Below(int32_t(std::size(kMenuNeedleValues)))] + "'";
            children += "/>";
        }
        element += children.empty() ? "/></l>" : ">" + children + "</c></l>";
        SCOPED_TRACE(element);
        // Printed before the control exists, because a crash would end the process without showing
        // the scoped trace. The last line on stderr then names the guilty round.
        if (fuzzrounds::Logging())
            std::fprintf(stderr, "round %lld: %s\n", static_cast<long long>(round), element.c_str());

        ZXMLNode layout;
        // Parsing stands outside the try block: an element that is not well-formed is a mistake in
        // the generator and should fail the test.
        skinlayout::Parse(layout, element);
        // Null, the list and the continuous value each come up in about a third of the rounds: one
        // in three first, then an even split of the rest.
        ZBoundValue* value = random.OneIn(3)   ? nullptr
                             : random.OneIn(2) ? static_cast<ZBoundValue*>(&choices)
                                               : static_cast<ZBoundValue*>(&continuous);
        ZControl* control = type.make(&window, value);
        control->SetBounds(int32_t(random.Below(40)) - 10, int32_t(random.Below(40)) - 10, 0, 0);
        // The literal 5 below must match this array. The factor 1e6 pushes even ordinary sizes out
        // of range: 100000 times 1e6 is 1e11, far beyond int32.
        const double scales[] = {1.0, 2.0, 0.5, 0.0, 1e6};
        const double scale = scales[random.Below(5)];
        // A throw can leave the control half loaded. It is deliberately not discarded: painting
        // and input below must cope with that state as well.
        try
        {
            type.load(*control, skinlayout::FirstElement(layout), ZSkinScale{scale, scale});
        }
        catch (const ZException&)
        {
            // The loader's errors (a required attribute) are the editor's to report.
        }
        if (random.OneIn(4))
            control->SetEnabled(false);
        window.UpdatePlacement();

        // The picture has a fixed size, unlike PaintAlone's, since a control's width may be
        // enormous here. The paint rectangle is inclusive, hence 47 and 39.
        ZBitmap picture(48, 40);
        ZDrawerToZBitmap drawer(picture);
        control->Paint(drawer, ZRect{0, 0, 47, 39});

        for (int32_t i = 0; i < 4; ++i)
        {
            ZInputEvent event;
            // Kinds are drawn independently, so a release may arrive without a press, or a key up
            // without a key down.
            const ZInputKind kinds[] = {ZInputKind::MouseDown, ZInputKind::MouseUp, ZInputKind::Wheel,
                                        ZInputKind::KeyDown,   ZInputKind::KeyUp,   ZInputKind::DoubleClick,
                                        ZInputKind::MouseMove};
            event.kind = kinds[random.Below(int32_t(std::size(kinds)))];
            const ZMouseButton buttons[] = {ZMouseButton::Left, ZMouseButton::Right, ZMouseButton::Middle};
            event.button = buttons[random.Below(3)];
            // Both coordinates run from -100 to 199 and go straight to the control, so it also
            // sees points far outside its own bounds.
            event.x = random.Below(300) - 100;
            event.y = random.Below(300) - 100;
            event.wheelDelta = random.Below(2000) - 1000;
            event.virtualKey = random.OneIn(2) ? kVirtualKeyUp : random.OneIn(2) ? kVirtualKeyDown : kVirtualKeyReturn;
            event.modifiers = random.OneIn(3) ? kModifierShift : 0;
            control->OnInputEvent(event);
            (void)control->GetCursorAt(ZPoint{event.x, event.y});
        }
        // Input may have opened the selector's popup menu. It is closed while its control still
        // exists, before the delete below.
        if (auto* menu = dynamic_cast<ZSkinCategorySelector*>(control); menu != nullptr && menu->GetValueMenu())
            menu->GetValueMenu()->CloseWindow();
        delete control;
    }
}
}  // namespace
