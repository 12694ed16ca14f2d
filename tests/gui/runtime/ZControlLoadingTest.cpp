/*
 * Builds control trees from XML text held in memory and checks what came out: names, attributes,
 * layouts and, after a relayout, positions. The tests go the same way: text is parsed into a node,
 * a parentless root control loads itself from that node, and the children are looked up again by
 * id. The element registry is the one piece of state reached through a static accessor, and one
 * test adds its own element to it before loading.
 */
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZControlElementRegistry.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
void Parse(ZXMLNode& root, const std::string& text)
{
    ZMemoryStream source;
    // The stream takes a non-const pointer, hence the cast. The text belongs to the caller and
    // outlives the local stream, so its bytes stay valid for the whole load.
    source.AttachMemory(const_cast<char*>(text.data()), int64_t(text.size()));
    ZXMLDocument::Load(root, source);
}

ZControl* Named(ZControl& root, const char* name)
{
    // The length is counted up to the terminating null, so the name must be a null-terminated
    // string and not a null pointer.
    return root.FindChild(ZString(name, int32_t(std::char_traits<char>::length(name))));
}
}  // namespace

TEST(ControlLoadingTest, ASmallDescriptionBuildsATreeWithItsCommonAttributes)
{
    ZXMLNode description;
    // The colour has two characters too many and the font name is in capitals; both must still
    // load. The unknown element must add neither a layout nor a child, which leaves two layouts
    // (top, horizontal) and four children (header, a, b, c).
    Parse(description, R"(<panel id="main" sizex="200" sizey="100" colorize="ff336699zz" font="BOLD">
  <top layoutspace="4">
    <control id="header" minclientsizey="20" layoutratioy="0" caption="Title" help="Header help"/>
  </top>
  <horizontal layoutspace="2">
    <control id="a" controltype="KNOB" minclientsizex="30" tabstop="0"/>
    <control id="b" controltype="nonsense" enabled="0" space="6"/>
    <control id="c" visible="0"/>
  </horizontal>
  <unknownelement/>
</panel>)");
    // A placeholder name that the id attribute has to replace with "main".
    ZControl root(nullptr, ZString("IDNotDefined"));
    root.LoadFromXML(description);
    EXPECT_EQ(root.GetName().ToUTF8String(), "main");
    EXPECT_EQ(root.GetColorize(), 0xFF336699u);
    EXPECT_EQ(root.GetFontIndex(), ZFontSlot::Bold);
    ASSERT_EQ(root.GetLayouts().size(), 2u);
    ASSERT_EQ(root.GetChildren().size(), 4u);
    ZControl* header = Named(root, "header");
    ZControl* a = Named(root, "a");
    ZControl* b = Named(root, "b");
    ZControl* c = Named(root, "c");
    ASSERT_TRUE(header && a && b && c);
    EXPECT_EQ(header->GetTitle().ToUTF8String(), "Title");
    EXPECT_EQ(header->GetHelp().ToUTF8String(), "Header help");
    EXPECT_EQ(a->GetControlType(), ZControlType::Knob);
    EXPECT_FALSE(a->IsTabStop());
    // An unrecognised controltype gives Window, while a missing one, as on the header, gives
    // Control.
    EXPECT_EQ(b->GetControlType(), ZControlType::Window);
    EXPECT_FALSE(b->IsEnabled());
    EXPECT_EQ(b->GetCell().extraSpace, 6);
    EXPECT_FALSE(c->IsVisible());
    EXPECT_EQ(header->GetControlType(), ZControlType::Control);

    root.Relayout();
    EXPECT_EQ(header->GetY(), 0);
    // With a vertical ratio of 0 the header keeps its minimum height of 20. The next row then
    // starts at 24, because the top element's layoutspace of 4 follows it.
    EXPECT_EQ(header->GetHeight(), 20);
    EXPECT_EQ(header->GetWidth(), 200);
    // The row below the strip: a and b share it (c is hidden).
    EXPECT_EQ(a->GetY(), 24);
    EXPECT_EQ(a->GetX(), 0);
    // The gap of 2 is the layoutspace of the horizontal element.
    EXPECT_EQ(b->GetX(), a->GetWidth() + 2);
    // b's extra space stays free after it.
    EXPECT_EQ(a->GetWidth() + 2 + b->GetWidth() + 6, 200);
}

TEST(ControlLoadingTest, RegisteredElementsBuildTheirOwnControls)
{
    struct Special : ZControl
    {
        using ZControl::ZControl;
    };
    // Static storage lets the captureless lambda below count its calls.
    static int32_t built = 0;
    ZControlElementRegistry::Get().Register(ZString("Special"),
                                            [](ZControl& parent, const ZXMLNode& e, ZLayout* l)
                                            {
                                                auto* control = new Special(&parent, ZString("special"));
                                                if (l != nullptr)
                                                    l->Add(*control);
                                                // Loading from the element replaces the name
                                                // "special" with the id and builds nested controls,
                                                // so inner becomes a child of s2.
                                                control->LoadFromXML(e);
                                                ++built;
                                            });
    ZXMLNode description;
    // The element is registered as "Special" but written here as SPECIAL and special, so both
    // count only if names match without regard to case.
    Parse(description,
          R"(<panel><vertical><SPECIAL id="s1"/><special id="s2"><control id="inner"/></special></vertical></panel>)");
    ZControl root(nullptr, ZString("root"));
    root.LoadFromXML(description);
    EXPECT_EQ(built, 2);
    ASSERT_NE(Named(root, "inner"), nullptr);
    EXPECT_EQ(Named(root, "inner")->GetParent(), Named(root, "s2"));
    // Two, not three: inner is nested in s2 and does not join the vertical layout.
    EXPECT_EQ(root.GetLayouts()[0]->GetControls().size(), 2u);
}

TEST(ControlLoadingTest, AGridElementReadsItsColumnsAndSpans)
{
    ZXMLNode description;
    Parse(description, R"(<panel id="main">
  <grid columns="3" verticalfill="1">
    <control id="wide" hspan="2" vspan="2"/>
    <control id="next"/>
    <control id="below"/>
  </grid>
</panel>)");
    ZControl root(nullptr, ZString("IDNotDefined"));
    root.LoadFromXML(description);
    ASSERT_EQ(root.GetLayouts().size(), 1u);
    const auto* grid = dynamic_cast<const ZGridLayout*>(root.GetLayouts()[0].get());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetColumnCount(), 3);
    EXPECT_EQ(grid->GetCellControl(0, 0), Named(root, "wide"));
    EXPECT_EQ(grid->GetCellControl(2, 0), Named(root, "next"));  // the span moved the cursor on
    // Only the column span moves the cursor. Wide takes columns 0 and 1, next takes column 2 and
    // fills the row, so below starts row 1 at column 0, even though wide also spans that row.
    EXPECT_EQ(grid->GetCellControl(0, 1), Named(root, "below"));
    EXPECT_EQ(Named(root, "wide")->GetCell().columnSpan, 2);
    EXPECT_EQ(Named(root, "wide")->GetCell().rowSpan, 2);
}
