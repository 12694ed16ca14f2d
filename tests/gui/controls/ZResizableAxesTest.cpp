// The axes along which described controls can use more room: fixed-height value controls grow along their
// length, lists, trees, menus, scrolling views and multi-line edits both ways, containers as their visible
// children.
#include "library/gui/controls/elements/ZStandardElements.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/runtime/ZControlElementRegistry.h"
#include "tests/gui/controls/ZControlsTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using controls_test::Text;

class ResizableAxesTest : public controls_test::StyledFixture
{
protected:
    // The one control the description builds in a new window.
    ZControl& Build(const std::string& element)
    {
        InstallStandardElements();
        ZXMLNode description;
        controls_test::Parse(description, "<window>" + element + "</window>");
        ZControl& window = StyledWindow(300, 200);
        LoadChildElements(window, description, nullptr);
        EXPECT_EQ(window.GetChildren().size(), 1u) << element;
        return *window.GetChildren().back();
    }
};

TEST_F(ResizableAxesTest, EachDescribedControlAnswersItsAxes)
{
    struct Case
    {
        const char* element;
        uint8_t axes;
    };
    const Case cases[] = {
        {"<knob/>", ZResizableAxes::kHorizontal},
        {"<tracker/>", ZResizableAxes::kHorizontal},
        {"<progressbar/>", ZResizableAxes::kHorizontal},
        {"<edit/>", ZResizableAxes::kHorizontal},
        {"<multilineedit/>", ZResizableAxes::kBoth},
        {"<edit multiline=\"1\"/>", ZResizableAxes::kBoth},
        {"<listbox/>", ZResizableAxes::kBoth},
        {"<treecontrol/>", ZResizableAxes::kBoth},
        {"<static/>", 0},
        {"<panel/>", 0},
        {"<panel><knob/><static/></panel>", ZResizableAxes::kHorizontal},
        {"<panel><knob/><listbox/></panel>", ZResizableAxes::kBoth},
        {"<panel><knob/><listbox visible=\"0\"/></panel>", ZResizableAxes::kHorizontal},
        {"<panel><panel><multilineedit/></panel></panel>", ZResizableAxes::kBoth},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Build(c.element).GetResizableAxes(), c.axes) << c.element;
}

TEST_F(ResizableAxesTest, AMenuAnswersBothAxesWithoutAskingItsRows)
{
    ZControl& window = StyledWindow(100, 100);
    ZPopupMenu menu(&window, Text("menu"));
    EXPECT_EQ(menu.GetResizableAxes(), ZResizableAxes::kBoth);
}
}  // namespace
