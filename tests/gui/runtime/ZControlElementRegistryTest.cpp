#include "library/gui/runtime/ZControlElementRegistry.h"

#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/layouts/ZCornerLayout.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"

#include <gtest/gtest.h>

#include <string>

namespace layout_elements_test
{
struct Bounds
{
    int32_t x, y, width, height;
    bool operator==(const Bounds&) const = default;
};

void PrintTo(const Bounds& b, std::ostream* out)
{
    *out << "(" << b.x << ", " << b.y << ", " << b.width << " x " << b.height << ")";
}

Bounds BoundsOf(const ZControl& c) { return Bounds{c.GetX(), c.GetY(), c.GetWidth(), c.GetHeight()}; }

// A 200 x 100 panel built from the description; the description's outer element is the panel's.
std::unique_ptr<ZControl> Build(const std::string& text)
{
    ZXMLNode description;
    ZMemoryStream source;
    source.AttachMemory(const_cast<char*>(text.data()), int64_t(text.size()));
    ZXMLDocument::Load(description, source);
    auto panel = std::make_unique<ZControl>(nullptr, ZString("panel"));
    panel->LoadFromXML(description);
    panel->SetBounds(0, 0, 200, 100);
    panel->Relayout();
    return panel;
}

ZControl& Child(ZControl& panel, const char* name)
{
    ZControl* child = panel.FindChild(ZString(name, int32_t(std::char_traits<char>::length(name))));
    EXPECT_NE(child, nullptr) << name;
    return *child;
}

// Two fixed-size children: a of 30 x 20 and b of 40 x 10.
constexpr const char* kTwoChildren = R"(<control id="a" minclientsizex="30" minclientsizey="20" layoutratiox="0"
  layoutratioy="0"/><control id="b" minclientsizex="40" minclientsizey="10" layoutratiox="0" layoutratioy="0"/>)";

struct Case
{
    const char* open;  // the layout element's start tag
    const char* close;
    Bounds a, b;
};

// Each layout element of a description makes its layout the panel's, and that layout places the controls written
// inside it: a strip along its side, a row or column over the whole panel, a table, a frame.
TEST(LayoutElementsTest, EveryLayoutElementPlacesTheControlsWrittenInsideIt)
{
    const Case cases[] = {
        // The strips: one row or column as thick as the thickest child, 5 pixels between children; a child
        // without weight keeps its size at the start of its cell across the strip and is centred along it.
        {R"(<top layoutspace="5">)", "</top>", {0, 0, 30, 20}, {35, 5, 40, 10}},
        {R"(<bottom layoutspace="5">)", "</bottom>", {0, 80, 30, 20}, {35, 85, 40, 10}},
        {R"(<left layoutspace="5">)", "</left>", {0, 0, 30, 20}, {0, 25, 40, 10}},
        {R"(<right layoutspace="5">)", "</right>", {160, 0, 30, 20}, {160, 25, 40, 10}},
        // A row or a column over the whole panel.
        {R"(<horizontal layoutspace="5">)", "</horizontal>", {0, 40, 30, 20}, {35, 45, 40, 10}},
        {R"(<vertical layoutspace="5">)", "</vertical>", {0, 0, 30, 20}, {0, 25, 40, 10}},
        // Two columns of the children's widths.
        {R"(<grid columns="2" layoutspace="5">)", "</grid>", {0, 0, 30, 20}, {35, 5, 40, 10}},
        // The first page of an overlay takes the whole panel.
        {R"(<overlay>)", "</overlay>", {0, 0, 200, 100}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.open);
        const auto panel = Build(std::string("<panel>") + c.open + kTwoChildren + c.close + "</panel>");
        ASSERT_EQ(panel->GetLayouts().size(), 1u);
        EXPECT_EQ(panel->GetLayouts()[0]->GetControls().size(), 2u);
        EXPECT_EQ(BoundsOf(Child(*panel, "a")), c.a);
        if (c.b.width > 0)
        {
            EXPECT_EQ(BoundsOf(Child(*panel, "b")), c.b);
        }
    }
}

TEST(LayoutElementsTest, EachElementBuildsItsLayoutWithTheStartingSettings)
{
    const auto panel = Build(R"(<panel><top/><bottom/><left/><right/><vertical/><horizontal/><overlay/>
  <occupyborder/><grid/><corner/></panel>)");
    const auto& layouts = panel->GetLayouts();
    ASSERT_EQ(layouts.size(), 10u);
    const int32_t directions[] = {ZSideLayout::kTop, ZSideLayout::kBottom, ZSideLayout::kLeft, ZSideLayout::kRight};
    for (int32_t i = 0; i < 4; ++i)
    {
        const auto* side = dynamic_cast<const ZSideLayout*>(layouts[size_t(i)].get());
        ASSERT_NE(side, nullptr);
        EXPECT_EQ(side->GetDirection(), directions[i]);
        EXPECT_FALSE(side->IsReverse());
    }
    for (int32_t i = 4; i < 6; ++i)
    {
        const auto* line = dynamic_cast<const ZLineLayout*>(layouts[size_t(i)].get());
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->IsVerticalLine(), i == 4);
        EXPECT_FALSE(line->IsReverse());
        EXPECT_FALSE(line->SwapsWhenCollapsed());
    }
    const auto* overlay = dynamic_cast<const ZOverlayLayout*>(layouts[6].get());
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->MeasuresHidden());
    const auto* occupy = dynamic_cast<const ZOccupyBorderLayout*>(layouts[7].get());
    ASSERT_NE(occupy, nullptr);
    int32_t l = -1, t = -1, r = -1, b = -1;
    occupy->GetInsets(l, t, r, b);
    EXPECT_EQ(l + t + r + b, 0);
    const auto* grid = dynamic_cast<const ZGridLayout*>(layouts[8].get());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetColumnCount(), 1);
    EXPECT_FALSE(grid->GetVerticalFill());
    EXPECT_NE(dynamic_cast<const ZCornerLayout*>(layouts[9].get()), nullptr);
    // No attributes: no spacing, no default child border, and every one is empty.
    for (const auto& layout : layouts)
    {
        EXPECT_EQ(layout->GetLayoutSpace(), 0);
        EXPECT_EQ(layout->GetDefaultBorderX(), -1);
        EXPECT_EQ(layout->GetDefaultBorderY(), -1);
        EXPECT_TRUE(layout->GetControls().empty());
    }
}

TEST(LayoutElementsTest, TheCornerFramesByTargetAndTheOccupyBorderInsetsWhatFollows)
{
    {
        const auto panel = Build(R"(<panel><corner>
  <control id="a" target="corner0" minclientsizex="30" minclientsizey="20"/>
  <control id="b" target="bottom" minclientsizey="10"/></corner><vertical><control id="rest"/></vertical></panel>)");
        EXPECT_EQ(BoundsOf(Child(*panel, "a")), (Bounds{0, 0, 30, 20}));
        // The bottom row runs from the left column (as wide as the corner) to the right edge; the rest keeps the
        // frame's inside.
        EXPECT_EQ(BoundsOf(Child(*panel, "b")), (Bounds{30, 90, 170, 10}));
        EXPECT_EQ(BoundsOf(Child(*panel, "rest")), (Bounds{30, 20, 170, 70}));
    }
    {
        // x1 10, y1 5 (the bottom inset too), x2 20: (0, 0, 199, 99) becomes (10, 5, 179, 94).
        const auto panel = Build(R"(<panel><occupyborder x1="10" y1="5" x2="20"><control id="held"/></occupyborder>
  <vertical><control id="inside"/></vertical></panel>)");
        EXPECT_EQ(BoundsOf(Child(*panel, "inside")), (Bounds{10, 5, 170, 90}));
        // The occupy-border layout holds no controls of its own.
        EXPECT_TRUE(panel->GetLayouts()[0]->GetControls().empty());
        EXPECT_EQ(Child(*panel, "held").GetCell().layout, nullptr);
    }
}

TEST(LayoutElementsTest, AnOverlayGivesThePanelToItsVisiblePageAndMeasuresHiddenPagesToo)
{
    const auto panel = Build(R"(<panel><overlay>
  <control id="p1" visible="0" minclientsizex="150" minclientsizey="10"/>
  <control id="p2" minclientsizex="20" minclientsizey="20"/>
  <control id="p3" visible="0" minclientsizex="10" minclientsizey="90"/></overlay></panel>)");
    EXPECT_EQ(BoundsOf(Child(*panel, "p2")), (Bounds{0, 0, 200, 100}));
    panel->ComputeMinimumSizes();
    EXPECT_EQ(panel->GetRequiredWidth(), 150);
    EXPECT_EQ(panel->GetRequiredHeight(), 90);
}

TEST(LayoutElementsTest, GridColumnsAndVerticalFillComeFromTheElement)
{
    const auto panel = Build(R"(<panel><grid columns="3" verticalfill="1">
  <control id="a"/><control id="b"/><control id="c"/><control id="d"/></grid></panel>)");
    const auto* grid = dynamic_cast<const ZGridLayout*>(panel->GetLayouts()[0].get());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetColumnCount(), 3);
    EXPECT_TRUE(grid->GetVerticalFill());
    EXPECT_EQ(grid->GetCellControl(0, 1), &Child(*panel, "d"));
    // Three equal columns; two rows share the height.
    EXPECT_EQ(Child(*panel, "c").GetX(), Child(*panel, "a").GetWidth() + Child(*panel, "b").GetWidth());
    EXPECT_EQ(Child(*panel, "d").GetY(), Child(*panel, "a").GetHeight());
    EXPECT_EQ(Child(*panel, "a").GetHeight() + Child(*panel, "d").GetHeight(), 100);
}

// A layout's default border replaces the border of every child it takes, unless the child's element sets one.
TEST(LayoutElementsTest, DefaultChildBordersGiveEveryChildItsMarginUnlessItSetsItsOwn)
{
    const auto panel = Build(R"(<panel><vertical layoutspace="2" deflayoutborderx="4" deflayoutbordery="3">
  <control id="a" layoutratioy="0" minclientsizey="10"/>
  <control id="b" layoutborderx="0" layoutbordery="1"/></vertical></panel>)");
    const ZLayout& layout = *panel->GetLayouts()[0];
    EXPECT_EQ(layout.GetLayoutSpace(), 2);
    EXPECT_EQ(layout.GetDefaultBorderX(), 4);
    EXPECT_EQ(layout.GetDefaultBorderY(), 3);
    ZControl& a = Child(*panel, "a");
    ZControl& b = Child(*panel, "b");
    EXPECT_EQ(a.GetCell().borderX, 4);
    EXPECT_EQ(a.GetCell().borderY, 3);
    EXPECT_EQ(b.GetCell().borderX, 0);
    EXPECT_EQ(b.GetCell().borderY, 1);
    // a's cell is 16 high (10 and 3 above and below); b takes the rest after 2 pixels of spacing.
    EXPECT_EQ(BoundsOf(a), (Bounds{4, 3, 192, 10}));
    EXPECT_EQ(BoundsOf(b), (Bounds{0, 19, 200, 80}));
    panel->ComputeMinimumSizes();
    EXPECT_EQ(panel->GetRequiredHeight(), 16 + 2 + 2);
}

TEST(LayoutElementsTest, ChildrenJoinTheLatestLayoutAndOnlyTheChildrenOfLayoutElements)
{
    const auto panel = Build(R"(<panel>
  <top/>
  <vertical>
    <control id="first"/>
    <item/><value type="int"/>
    <horizontal><control id="inner"/></horizontal>
    <control id="after"/>
  </vertical>
  <control id="loose"/>
</panel>)");
    const auto& layouts = panel->GetLayouts();
    ASSERT_EQ(layouts.size(), 3u);
    // An element without children adds an empty layout.
    EXPECT_TRUE(layouts[0]->GetControls().empty());
    ASSERT_EQ(layouts[1]->GetControls().size(), 1u);
    EXPECT_EQ(layouts[1]->GetControls()[0], &Child(*panel, "first"));
    // A nested layout element is a further layout of the panel, and what follows it joins that one.
    ASSERT_EQ(layouts[2]->GetControls().size(), 2u);
    EXPECT_EQ(layouts[2]->GetControls()[0], &Child(*panel, "inner"));
    EXPECT_EQ(layouts[2]->GetControls()[1], &Child(*panel, "after"));
    EXPECT_EQ(Child(*panel, "inner").GetParent(), panel.get());
    // Written directly in the panel: no layout; the item and value elements build nothing here.
    EXPECT_EQ(Child(*panel, "loose").GetCell().layout, nullptr);
    EXPECT_EQ(panel->GetChildren().size(), 4u);
}
}  // namespace layout_elements_test
