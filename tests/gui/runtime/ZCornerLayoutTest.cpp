/*
 * Checks a layout that holds up to one control in each corner, stacks others along the edges and
 * passes the remaining rectangle to the next layout of the panel. Children reach it by a target
 * name, either directly through PlaceChild or from the target attribute while XML is loaded.
 * Positions are read only after a Relayout, and the corner layout is added before the overlay
 * layout that fills what is left.
 */
#include "library/gui/runtime/layouts/ZCornerLayout.h"
#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/runtime/ZControl.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"

#include <gtest/gtest.h>

#include <string>

namespace corner_layout_test
{
void ParseCorner(ZXMLNode& root, const std::string& text)
{
    ZMemoryStream source;
    source.AttachMemory(const_cast<char*>(text.data()), int64_t(text.size()));
    ZXMLDocument::Load(root, source);
}

// The child belongs to the parent but is in no layout until the test places it, so the same helper
// serves corners, edges and the inside.
ZControl* SizedChild(ZControl& parent, const char* name, int32_t minW, int32_t minH)
{
    auto* child = new ZControl(&parent, ZString(name, int32_t(std::char_traits<char>::length(name))));
    child->SetMinimumSize(minW, minH);
    return child;
}

ZRect CornerBounds(const ZControl& c)
{
    // Right and bottom are inclusive, hence the minus one: a control at x 0 with width 20 ends at
    // 19.
    return ZRect{c.GetX(), c.GetY(), c.GetX() + c.GetWidth() - 1, c.GetY() + c.GetHeight() - 1};
}
}  // namespace corner_layout_test

TEST(CornerLayoutTest, ATopLeftCornerAloneFramesTheRestWithItsMinimumSizeAndTheSpacing)
{
    ZControl panel(nullptr, ZString("panel"));
    panel.SetBounds(0, 0, 200, 100);
    auto& corner = panel.AddLayout<ZCornerLayout>();
    corner.SetLayoutSpace(3);
    auto& rest = panel.AddLayout<ZOverlayLayout>(true);
    ZControl* tl = corner_layout_test::SizedChild(panel, "tl", 20, 10);
    ZControl* inner = corner_layout_test::SizedChild(panel, "inner", 0, 0);
    corner.PlaceChild(*tl, ZString("corner0"));
    rest.Add(*inner);
    panel.Relayout();
    EXPECT_EQ(corner_layout_test::CornerBounds(*tl), (ZRect{0, 0, 19, 9}));
    // The inside starts after the corner plus the spacing, 20 + 3 = 23 and 10 + 3 = 13, and runs
    // to the last pixel of the 200 by 100 panel.
    EXPECT_EQ(corner_layout_test::CornerBounds(*inner), (ZRect{23, 13, 199, 99}));
    // Minimum size: both sides with the spacing of the one corner on each.
    EXPECT_EQ(panel.GetRequiredWidth(), 23);
    EXPECT_EQ(panel.GetRequiredHeight(), 13);
}

TEST(CornerLayoutTest, WithoutCornersAndEdgesTheRectanglePassesOnUnchanged)
{
    ZControl panel(nullptr, ZString("panel"));
    panel.SetBounds(0, 0, 120, 80);
    // The spacing of 5 must have no effect here, since it applies only next to something that was
    // placed.
    panel.AddLayout<ZCornerLayout>().SetLayoutSpace(5);
    auto& rest = panel.AddLayout<ZOverlayLayout>(true);
    ZControl* inner = corner_layout_test::SizedChild(panel, "inner", 0, 0);
    rest.Add(*inner);
    panel.Relayout();
    EXPECT_EQ(corner_layout_test::CornerBounds(*inner), (ZRect{0, 0, 119, 79}));
}

TEST(CornerLayoutTest, EdgesStackBetweenTheCornersAndTheInsideGoesOn)
{
    ZControl panel(nullptr, ZString("panel"));
    panel.SetBounds(0, 0, 200, 120);
    auto& corner = panel.AddLayout<ZCornerLayout>();
    auto& rest = panel.AddLayout<ZOverlayLayout>(true);
    // Each strip is as thick as the largest minimum in it: the left one takes max(30, 16) = 30,
    // the top one max(20, 12) = 20 and the bottom one max(25, 8) = 25.
    ZControl* tl = corner_layout_test::SizedChild(panel, "tl", 30, 20);
    ZControl* br = corner_layout_test::SizedChild(panel, "br", 40, 25);
    ZControl* left = corner_layout_test::SizedChild(panel, "left", 16, 10);
    ZControl* top = corner_layout_test::SizedChild(panel, "top", 10, 12);
    ZControl* bottom = corner_layout_test::SizedChild(panel, "bottom", 10, 8);
    ZControl* inner = corner_layout_test::SizedChild(panel, "inner", 0, 0);
    corner.PlaceChild(*tl, ZString("corner0"));
    corner.PlaceChild(*br, ZString("CORNER3"));
    corner.PlaceChild(*left, ZString("left"));
    corner.PlaceChild(*top, ZString("Top"));
    corner.PlaceChild(*bottom, ZString("bottom"));
    rest.Add(*inner);
    panel.Relayout();
    // Left width 30 (the corner's), right 40, top height 20, bottom 25.
    EXPECT_EQ(corner_layout_test::CornerBounds(*tl), (ZRect{0, 0, 29, 19}));
    // Anchored to the far sides: 200 - 40 = 160 and 120 - 25 = 95.
    EXPECT_EQ(corner_layout_test::CornerBounds(*br), (ZRect{160, 95, 199, 119}));
    EXPECT_EQ(corner_layout_test::CornerBounds(*left),
              (ZRect{0, 20, 29, 94}));  // between the top-left corner and the bottom edge
    EXPECT_EQ(corner_layout_test::CornerBounds(*top), (ZRect{30, 0, 159, 19}));
    // No control sits in the bottom-left corner, but its place is still left free: the left edge
    // ends at y 94 and the bottom edge starts at x 30.
    EXPECT_EQ(corner_layout_test::CornerBounds(*bottom), (ZRect{30, 95, 159, 119}));
    EXPECT_EQ(corner_layout_test::CornerBounds(*inner), (ZRect{30, 20, 159, 94}));
}

TEST(CornerLayoutTest, TargetsLoadCaseInsensitivelyAndASecondCornerReplacesTheFirst)
{
    ZXMLNode description;
    corner_layout_test::ParseCorner(description, R"(<panel sizex="100" sizey="60">
  <corner>
    <control id="first" target="corner1" minclientsizex="10" minclientsizey="10"/>
    <control id="second" target="CoRnEr1" minclientsizex="20" minclientsizey="12"/>
    <control id="edge" target="LEFT" space="4" minclientsizex="8" minclientsizey="5"/>
  </corner>
</panel>)");
    ZControl root(nullptr, ZString("root"));
    root.LoadFromXML(description);
    ASSERT_EQ(root.GetLayouts().size(), 1u);
    // Casting to a reference throws on a wrong type, so the test fails here instead of going on
    // with a null pointer.
    auto& corner = dynamic_cast<ZCornerLayout&>(*root.GetLayouts()[0]);
    ZControl* first = root.FindChild(ZString("first"));
    ZControl* second = root.FindChild(ZString("second"));
    ZControl* edge = root.FindChild(ZString("edge"));
    EXPECT_EQ(corner.GetCorner(ZCornerLayout::kTopRight), second);
    // The replaced control is still a child of the root and can be found by name; it has only lost
    // its place in the layout.
    EXPECT_EQ(first->GetCell().layout, nullptr);  // left the layout
    // The edge control is missing from this list because it sits in the layout of its edge, as the
    // next check shows.
    EXPECT_EQ(corner.GetControls(), (std::vector<ZControl*>{second}));
    EXPECT_EQ(edge->GetCell().layout, &corner.GetEdge(ZCornerLayout::kLeftEdge));
    EXPECT_EQ(edge->GetCell().extraSpace, 4);
    root.Relayout();
    // The size comes from the second control, not the replaced one: 100 - 20 = 80 on the left, and
    // a height of 12 ends at 11.
    EXPECT_EQ(corner_layout_test::CornerBounds(*second), (ZRect{80, 0, 99, 11}));
    // Deleting a corner's control empties the corner.
    delete second;
    // The corner must not keep a pointer to the deleted control.
    EXPECT_EQ(corner.GetCorner(ZCornerLayout::kTopRight), nullptr);
}

TEST(CornerLayoutTest, AnUnknownOrMissingTargetIsAnError)
{
    // An unknown value and an absent attribute fail in different ways, so each case has its own
    // message.
    const struct
    {
        const char* element;
        const char* message;
    } cases[] = {
        {R"(<control id="x" target="middle"/>)", "Invalid target for corner layout."},
        {R"(<control id="x"/>)", "Could not find required attribute (target)."},
    };
    for (const auto& c : cases)
    {
        ZXMLNode description;
        corner_layout_test::ParseCorner(description, std::string("<panel><corner>") + c.element + "</corner></panel>");
        ZControl root(nullptr, ZString("root"));
        try
        {
            root.LoadFromXML(description);
            // Reached only when loading did not throw; without it a missing error would pass
            // unnoticed.
            ADD_FAILURE() << "no error for " << c.element;
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(e.GetMessage().ToUTF8String(), c.message);
        }
    }
}
