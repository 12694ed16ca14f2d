// The plain controls' description elements: a description holding every one builds a window the built-in style
// paints (AUROVANE_SCREENSHOT_DIR=<folder> writes its picture), each element the class and settings its name
// promises; elements join the layout they stand in; a registered element without a control refuses by name.
#include "library/gui/controls/elements/ZStandardElements.h"

#include "library/core/ZException.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/buttons/ZCheckBox.h"
#include "library/gui/controls/edits/ZComboEdit.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/lists/ZTreeControl.h"
#include "library/gui/controls/menus/ZMenuBar.h"
#include "library/gui/controls/progress/ZProgressBar.h"
#include "library/gui/controls/scroll/ZScrollBar.h"
#include "library/gui/controls/scroll/ZZoomScrollBar.h"
#include "library/gui/controls/selectors/ZItemListControl.h"
#include "library/gui/controls/statics/ZGridControl.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/controls/statics/ZStaticControl.h"
#include "library/gui/controls/values/ZKnob.h"
#include "library/gui/controls/values/ZSwitcher.h"
#include "library/gui/controls/values/ZTracker.h"
#include "library/gui/controls/values/ZValueButton.h"
#include "library/gui/controls/values/ZVerticalTracker.h"
#include "tests/gui/controls/ZControlsTestSupport.h"
#include "tests/gui/controls/elements/ZStandardElementsTestSupport.h"

#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace standard_elements_test
{
using controls_test::Text;

// Each test turns a small XML description into controls inside a styled window and then looks the
// controls up by id to check what the loader made of them. Before every test the element builders
// are installed in ZGUIFactory::Get(), which all tests share, so a test that swaps a builder has
// to put the old one back. BuildWindow makes the window, parses the text and loads it. Tests that
// expect loading to throw do those steps themselves, because they still need the window
// afterwards. Broken input, unknown names and elements without a control each have their own test
// beside the well-formed description.
class StandardElementsTest : public controls_test::StyledFixture
{
protected:
    // Runs once per test on the same registry, so installing has to be repeatable. The base set-up
    // comes first.
    void SetUp() override
    {
        StyledFixture::SetUp();
        InstallStandardElements();
    }
    // An exception from LoadFromXML passes straight through, and the caller then gets no reference
    // to the half-loaded window.
    ZControl& BuildWindow(const std::string& description, int32_t widthPx, int32_t heightPx)
    {
        ZControl& window = StyledWindow(widthPx, heightPx);
        ZXMLNode node;
        controls_test::Parse(node, description);
        window.LoadFromXML(node);
        return window;
    }
};

// Of the class; the plain control exactly.
template <class Control>
bool Is(const ZControl& control)
{
    // A dynamic_cast to ZControl would succeed for any control, so only the exact dynamic type
    // tells a plain control from a derived one. For the other classes a derived class also passes.
    if constexpr (std::is_same_v<Control, ZControl>)
        return typeid(control) == typeid(ZControl);
    else
        return dynamic_cast<const Control*>(&control) != nullptr;
}

TEST_F(StandardElementsTest, EveryRowIsARegisteredElementAndInstallingAgainChangesNothing)
{
    // SetUp has already installed the rows, so the call below is a repeat. It must still report
    // the full number of rows, not just the newly added ones.
    const auto rows = GetStandardElements();
    EXPECT_EQ(InstallStandardElements(), int32_t(rows.size()));
    for (const ZStandardElement& row : rows)
    {
        const ZGUIElementCreator* entry = ZGUIFactory::Get().FindElementByName(ZString(row.name));
        ASSERT_NE(entry, nullptr) << row.name;
        // Compares the builders themselves: the registry has to hold the very builder of the row,
        // not merely some entry under that name.
        EXPECT_EQ(entry->GetBuilder(), row.build) << row.name;
    }
    // Every element of the plain controls builds something or refuses by name.
    for (const char* name : {"control",     "panel",           "display",  "editor",         "container",   "static",
                             "label",       "multilinestatic", "button",   "repeaterbutton", "checkbox",    "comboedit",
                             "edit",        "multilineedit",   "tabset",   "listbox",        "treecontrol", "menubar",
                             "progressbar", "scrollbar",       "tracker",  "vtracker",       "rotator",     "knob",
                             "valuebutton", "zoomer",          "splitter", "switcher",       "selector"})
        EXPECT_NE(ZGUIFactory::Get().FindElementByName(ZString(name))->GetBuilder(), nullptr) << name;
}

TEST_F(StandardElementsTest, ADescriptionWithEveryElementBuildsEachClassWithItsSettingsAndTheStylePaintsIt)
{
    ZControl& window =
        BuildWindow(standard_elements::kEveryElement, standard_elements::kWidth, standard_elements::kHeight);
    struct Expected
    {
        const char* id;
        // Holds an instantiation of Is, which lets one loop test a different class for each row.
        std::function<bool(const ZControl&)> isClass;
        ZControlType type;
        bool tabStop;
        // No row is both a tab stop and pointer-passive, but the scroll bar and the zoomer are
        // neither, so the two flags are checked separately.
        bool passive;
        // The listed controls set no layout ratio in the description, so these numbers are what
        // the elements give by themselves.
        int32_t stretchX, stretchY;
    };
    using T = ZControlType;
    // The order is free because controls are found by id. Where two elements share a class, the
    // type tells them apart: "Decay" and "Size" are both ZKnob, but one is a Knob and the other a
    // Rotator; "Panel" and "Frame" are both ZPanel, but the second is Empty.
    const Expected expected[] = {
        {"Menu", Is<ZMenuBar>, T::MenuBar, true, false, 100, 0},
        {"Label", Is<ZLabelControl>, T::Static, false, true, 0, 0},
        {"Static", Is<ZStaticControl>, T::Static, false, true, 0, 100},
        {"Multi", Is<ZStaticControl>, T::Static, false, true, 100, 100},
        {"Button", Is<ZButton>, T::Button, true, false, 100, 100},
        {"Repeat", Is<ZRepeaterButton>, T::Button, true, false, 100, 100},
        {"Check", Is<ZCheckBox>, T::CheckBox, true, false, 100, 0},
        {"Name", Is<ZEdit>, T::Edit, true, false, 100, 0},
        {"Combo", Is<ZComboEdit>, T::Edit, true, false, 100, 0},
        {"Notes", Is<ZEdit>, T::Edit, true, false, 100, 100},
        {"Panel", Is<ZPanel>, T::Panel, false, true, 100, 100},
        {"Selector", Is<ZItemListControl>, T::Selector, true, false, 100, 100},
        {"Decay", Is<ZKnob>, T::Knob, true, false, 100, 0},
        {"Size", Is<ZKnob>, T::Rotator, true, false, 100, 0},
        {"Mix", Is<ZVerticalTracker>, T::VTracker, true, false, 0, 100},
        {"Tree", Is<ZTreeControl>, T::Control, true, false, 100, 100},
        {"VBar", Is<ZScrollBar>, T::VScrollBar, false, false, 0, 100},
        {"Frame", Is<ZPanel>, T::Empty, false, true, 100, 100},
        {"Display", Is<ZControl>, T::Display, true, false, 100, 100},
        {"Editor", Is<ZControl>, T::Editor, true, false, 100, 100},
        {"Width", Is<ZTracker>, T::Tracker, true, false, 100, 0},
        {"Pre", Is<ZValueButton>, T::Value, true, false, 100, 0},
        {"Mode", Is<ZSwitcher>, T::Switcher, true, false, 100, 0},
        {"Plain", Is<ZControl>, T::Control, true, false, 100, 100},
        {"Zoom", Is<ZZoomScrollBar>, T::Empty, false, false, 100, 0},
        {"Progress", Is<ZProgressBar>, T::ProgressBar, false, true, 100, 0},
        {"Splitter", Is<ZGridControl>, T::NoBackground, false, true, 100, 100},
    };
    // Catches an id added to the shared list without a row here; both hold 27 entries now.
    ASSERT_EQ(std::size(expected), std::size(standard_elements::kIds));
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(e.id);
        ZControl* control = window.FindChild(Text(e.id));
        // Stops the test here, since the checks below dereference the control.
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(e.isClass(*control));
        EXPECT_EQ(control->GetControlType(), e.type);
        EXPECT_EQ(control->IsTabStop(), e.tabStop);
        EXPECT_EQ(control->IsPointerPassive(), e.passive);
        EXPECT_EQ(control->GetCell().stretchX, e.stretchX);
        EXPECT_EQ(control->GetCell().stretchY, e.stretchY);
    }
    // The plain container and the splitter show their parent's help; the bordered panel its own.
    EXPECT_TRUE(window.FindChild(Text("Frame"))->UsesParentHelp());
    EXPECT_TRUE(window.FindChild(Text("Splitter"))->UsesParentHelp());
    EXPECT_FALSE(window.FindChild(Text("Panel"))->UsesParentHelp());
    // What the elements' own loaders read.
    EXPECT_EQ(dynamic_cast<ZMenuBar*>(window.FindChild(Text("Menu")))->GetItemCount(), 3);
    // Hall, Room, Plate and Spring.
    EXPECT_EQ(dynamic_cast<ZItemListControl*>(window.FindChild(Text("Selector")))->GetItemCount(), 4);
    // A value of 40 in the range 0 to 100 gives 40%.
    EXPECT_EQ(dynamic_cast<ZProgressBar*>(window.FindChild(Text("Progress")))->GetPercentText().ToUTF8String(), "40%");
    // Rows count the visible items at every depth: Presets, Halls, Large hall, Rooms and Plates.
    // Five therefore also means that the tree starts with all its branches open.
    EXPECT_EQ(dynamic_cast<ZTreeControl*>(window.FindChild(Text("Tree")))->GetRows().size(), 5u);
    // The description gives no alpha, so 180 comes from the element.
    EXPECT_EQ(dynamic_cast<ZStaticControl*>(window.FindChild(Text("Static")))->GetCaptionAlpha(), 180);
    EXPECT_EQ(dynamic_cast<ZStaticControl*>(window.FindChild(Text("Multi")))->GetCaptionAlpha(), 180);
    const auto* notes = dynamic_cast<ZEdit*>(window.FindChild(Text("Notes")));
    const auto* name = dynamic_cast<ZEdit*>(window.FindChild(Text("Name")));
    EXPECT_TRUE(notes->IsMultiLine());
    // No row count stands in the description either: the multi-line element brings 5 by itself,
    // the single-line one 1.
    EXPECT_EQ(notes->GetPreferredRows(), 5);
    EXPECT_FALSE(name->IsMultiLine());
    EXPECT_EQ(name->GetPreferredRows(), 1);
    // The switcher comes with its arrow buttons.
    ZControl* mode = window.FindChild(Text("Mode"));
    EXPECT_NE(dynamic_cast<ZRepeaterButton*>(mode->FindChild(Text("Left"))), nullptr);
    EXPECT_NE(dynamic_cast<ZRepeaterButton*>(mode->FindChild(Text("Right"))), nullptr);

    OpenStyled(window);
    ZBitmap picture(standard_elements::kWidth, standard_elements::kHeight);
    window.TakeWindowScreenshot(picture);
    // The picture is saved before the pixel checks, so it is there to look at when one of them
    // fails.
    controls_test::SaveScreenshot(picture, "standard_elements_offscreen");
    // Every control got room inside the window, and those that paint stand out of its background.
    const uint32_t background = picture.PixelAt(standard_elements::kWidth - 2, standard_elements::kHeight - 2);
    // A second pass, because positions and sizes are judged in the opened window and against its
    // picture.
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(e.id);
        const ZControl* control = window.FindChild(Text(e.id));
        ASSERT_GT(control->GetWidth(), 0);
        ASSERT_GT(control->GetHeight(), 0);
        // The origin is relative to the window, which makes it an offset into the picture. The
        // bounds checks below must come before the pixel loops, or those could read outside the
        // bitmap.
        const ZPoint at = control->GetOriginInWindow();
        ASSERT_LE(at.x + control->GetWidth(), standard_elements::kWidth);
        ASSERT_LE(at.y + control->GetHeight(), standard_elements::kHeight);
        // Skips the controls not expected to stand out: "Frame" and "Zoom" (Empty), "Splitter"
        // (NoBackground), "Tree" and "Plain" (Control). Their place and size have been checked by
        // now.
        if (e.type == T::Empty || e.type == T::NoBackground || e.type == T::Control)
            continue;
        int32_t differing = 0;
        for (int32_t y = 0; y < control->GetHeight(); ++y)
            for (int32_t x = 0; x < control->GetWidth(); ++x)
                differing += picture.PixelAt(at.x + x, at.y + y) != background;
        // More than a fiftieth of the area must differ. A control of 80 by 20 pixels has 1600, so
        // it needs at least 33. Below 50 pixels the division gives 0, and a single differing pixel
        // is enough.
        EXPECT_GT(differing, control->GetWidth() * control->GetHeight() / 50);
    }
}

// Descriptions with values out of range, absurd sizes and huge contents: each builds (or is refused with a
// ZException), and the window lays out within the largest editor's bounds and paints.
TEST_F(StandardElementsTest, BadValuesHugeContentsAndDeepNestingBuildAWindowThatPaints)
{
    std::string manyItems = "<selector id=\"X\">";
    for (int32_t i = 0; i < 5000; ++i)
        manyItems += "<item text=\"" + std::to_string(i) + "\"/>";
    manyItems += "</selector>";
    // "Top", 60 nested levels and the leaf make a menu 62 items deep. The loop after the leaf
    // closes the levels, and the last line closes "Top" and the bar.
    std::string deepMenu = "<menubar id=\"X\"><item text=\"Top\">";
    for (int32_t i = 0; i < 60; ++i)
        deepMenu += "<item text=\"Level " + std::to_string(i) + "\">";
    deepMenu += "<item text=\"Leaf\" value=\"1\"/>";
    for (int32_t i = 0; i < 60; ++i)
        deepMenu += "</item>";
    deepMenu += "</item></menubar>";
    // One word without a blank, so wrapping finds no place between words to break it.
    const std::string longText(200000, 'w');
    // The values break different assumptions: reversed or empty ranges, a span from -1e308 to
    // 1e308 that overflows a double to infinity, a value that is not a number, a position of
    // 99999999999 that does not fit 32 bits, and negative sizes. 2000000000 does fit a signed
    // 32-bit integer, but doubling it would not.
    const std::string cases[] = {
        R"(<progressbar id="X" min="100" max="0" value="1e308"/>)",
        R"(<progressbar id="X" min="-1e308" max="1e308" value="nan"/>)",
        R"(<scrollbar id="X" mmin="100" mmax="-100" pagesize="-5" position="99999999999"/>)",
        R"(<zoomer id="X" vertical="0" mmin="5" mmax="5" pagesize="0" minpagesize="-1" position="-7"/>)",
        R"(<knob id="X"><value type="double" min="1" max="0" value="5"/></knob>)",
        R"(<tracker id="X"><value type="int" min="0" max="10" value="-3"/><maxvalue type="int" min="0" max="10" value="99"/></tracker>)",
        R"(<checkbox id="X" text="c" state="7"/>)",
        R"(<static id="X" minclientsizex="99999999" minclientsizey="-5" layoutratiox="-100" layoutplacement="nowhere"/>)",
        R"(<label id="X" font="nosuchfont" controltype="nosuchtype" text=""/>)",
        R"(<multilineedit id="X" minclientsizey="2000000000"/>)",
        R"(<treecontrol id="X" minvisiblerows="-3"><item/></treecontrol>)",
        "<multilinestatic id=\"X\" text=\"" + longText + "\"/>",
        manyItems,
        deepMenu,
    };
    // Each case gets a window of its own, so one bad element cannot influence the next.
    for (const std::string& element : cases)
    {
        // Cut to 100 characters, because some of the cases are hundreds of thousands long.
        SCOPED_TRACE(element.substr(0, 100));
        ZControl& window = StyledWindow(300, 200);
        ZXMLNode node;
        controls_test::Parse(node, "<control><vertical>" + element + "</vertical></control>");
        try
        {
            window.LoadFromXML(node);
        }
        catch (const ZException& e)
        {
            // A refusal is an accepted outcome as long as it says something. An exception of
            // another type is not caught here and fails the test.
            EXPECT_FALSE(e.GetMessage().IsEmpty());
        }
        // Also reached after a refusal: a window whose loading broke off must still open and
        // paint.
        OpenStyled(window);
        // Sized from the window, not from the 300 by 200 asked for, since the contents may have
        // changed its size.
        ZBitmap picture(window.GetWidth(), window.GetHeight());
        window.TakeWindowScreenshot(picture);
        // No control asks for more than the largest editor.
        EXPECT_LE(window.GetWidth(), 65536 + 64);
        EXPECT_LE(window.GetHeight(), 65536 + 64);
        // A refused element may have left no control. Zero sizes are accepted here, unlike in the
        // test of the full description.
        if (const ZControl* x = window.FindChild(Text("X")))
        {
            EXPECT_GE(x->GetWidth(), 0);
            EXPECT_GE(x->GetHeight(), 0);
        }
    }
}

TEST_F(StandardElementsTest, AnElementInsideALayoutJoinsItAndOneDirectlyInsideAControlJoinsNone)
{
    ZControl& window = BuildWindow(R"(<control><vertical><label id="InLayout" text="a"/></vertical>
                                      <label id="Direct" text="b"/></control>)",
                                   200, 100);
    ZControl* inLayout = window.FindChild(Text("InLayout"));
    ZControl* direct = window.FindChild(Text("Direct"));
    ASSERT_NE(inLayout, nullptr);
    ASSERT_NE(direct, nullptr);
    // The vertical element is the only layout, and front() below needs one to exist.
    ASSERT_EQ(window.GetLayouts().size(), 1u);
    EXPECT_EQ(inLayout->GetCell().layout, window.GetLayouts().front().get());
    EXPECT_EQ(direct->GetCell().layout, nullptr);
}

TEST_F(StandardElementsTest, AnUnregisteredElementIsSkippedAndTheRestStillLoads)
{
    // "After" comes last on purpose: finding it shows that loading went on past both unknown
    // names. "item" has a meaning inside a menu or a list, but not as an element of a layout.
    ZControl& window = BuildWindow(R"(<control><vertical><nosuchelement id="X"/><item id="Y"/>
                                      <static id="After" text="after"/></vertical></control>)",
                                   200, 100);
    EXPECT_EQ(window.FindChild(Text("X")), nullptr);
    EXPECT_EQ(window.FindChild(Text("Y")), nullptr);
    EXPECT_NE(window.FindChild(Text("After")), nullptr);
}

TEST_F(StandardElementsTest, ALoadingFailurePropagatesAndLeavesTheControlWithWhatItHadRead)
{
    ZControl& window = StyledWindow(200, 100);
    ZXMLNode node;
    controls_test::Parse(node, R"(<control><vertical><static id="Before" text="b"/>
                                  <tracker id="Broken"><value min="0" max="1"/></tracker>
                                  <static id="After" text="a"/></vertical></control>)");
    try
    {
        window.LoadFromXML(node);
        // Reached only when nothing was thrown; it ends the test at once.
        FAIL() << "a value without a type loaded";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage().ToUTF8String(), "Could not find required attribute (type).");
    }
    EXPECT_NE(window.FindChild(Text("Before")), nullptr);
    ZControl* broken = window.FindChild(Text("Broken"));
    // The tracker is created and attached to its parent before its value is read, so it stays in
    // the window although its loading failed.
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->GetParent(), &window);
    // Children load in document order, and the exception ended the loop before this one.
    EXPECT_EQ(window.FindChild(Text("After")), nullptr);
}

TEST_F(StandardElementsTest, AnElementWhoseControlIsNotAvailableRefusesByNameUntilItsFamilyInstallsOne)
{
    ZGUIFactory& factory = ZGUIFactory::Get();
    for (const char* name : GetPendingStandardElements())
    {
        SCOPED_TRACE(name);
        // As before any family installed one (a suite of the family's may have run first).
        const ZString key(name);
        // Kept so that the end of the loop can put it back; the registry outlives this test.
        const ZGUIElementCreator::Builder before = factory.FindElementByName(key)->GetBuilder();
        // Clearing the builder first makes the result independent of which tests ran earlier.
        factory.SetElementBuilder(key, nullptr);
        InstallStandardElements();
        ZControl& window = StyledWindow(200, 100);
        ZXMLNode node;
        controls_test::Parse(node,
                             std::string("<control><vertical><") + name + " id=\"Pending\"/></vertical></control>");
        try
        {
            window.LoadFromXML(node);
            // Does not leave the test, unlike FAIL, so the builder is still restored below.
            ADD_FAILURE() << "built without a control";
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(e.GetMessage().ToUTF8String(),
                      std::string("The element \"") + name + "\" cannot be built: its control is not available.");
        }
        // The refusal comes before any control is made, in contrast to a control whose own loading
        // fails.
        EXPECT_EQ(window.FindChild(Text("Pending")), nullptr);

        // A family's builder installed later stays, whenever the standard elements are installed again.
        const ZGUIElementCreator::Builder family = [](ZControl& parent, const ZXMLNode& element, ZLayout*)
        { (new ZPanel(&parent, ZString(), true))->LoadFromXML(element); };
        ASSERT_TRUE(factory.SetElementBuilder(key, family));
        InstallStandardElements();
        // Installing again may fill an entry without a builder but must not replace one that a
        // family has set.
        EXPECT_EQ(factory.FindElementByName(key)->GetBuilder(), family);
        ZControl& other = StyledWindow(200, 100);
        ZXMLNode built;
        // Stands directly in the control, without a layout, because the builder above ignores its
        // layout argument.
        controls_test::Parse(built, std::string("<control><") + name + " id=\"Built\"/></control>");
        other.LoadFromXML(built);
        EXPECT_NE(other.FindChild(Text("Built")), nullptr);
        factory.SetElementBuilder(key, before);
    }
}
}  // namespace standard_elements_test
