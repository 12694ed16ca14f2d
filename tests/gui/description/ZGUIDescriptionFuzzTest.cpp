// Mutated GUI descriptions: every one builds its controls, layouts and values or is refused with a message, never
// crashes and never allocates without bound (a refused allocation would escape as std::bad_alloc and fail here).
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/description/ZGUIFactory.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/values/ZBoundValue.h"
#include "tests/support/ZFuzzRounds.h"
#include "tests/support/ZThrown.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Feeds XML text through the whole path from parser to live controls, first intact and then
// damaged at random. Parse fills a node tree, LoadFromXML builds controls and layouts from it, and
// BuildValues walks the same tree again for its value elements. This intact text is the starting
// point of each round, and it mixes nested layouts, spans and value types so that random edits
// land near markup that matters. The last test leaves chance out and checks the limit on grid
// cells directly.
const char* const kDescription = R"(<panel id="main" sizex="300" sizey="200" font="bold">
  <grid columns="3" layoutspace="2" verticalfill="1">
    <control id="a" hspan="2"/><control id="b" vspan="2"/><control id="c"/>
    <knob id="k"><value type="frequency" default="1000"/><maxvalue type="int" min="-5" max="5"/></knob>
  </grid>
  <top layoutspace="4"><control id="header" minclientsizey="20" space="3"/></top>
  <corner><control id="pin" target="corner0"/></corner>
  <vertical><control id="v1" layoutratioy="50"/><horizontal><control id="h1"/></horizontal></vertical>
  <overlay><control id="page1"/><control id="page2" visible="0"/></overlay>
  <occupyborder x1="2" y1="3" x2="4" y2="5"><control id="inner"/></occupyborder>
  <value type="language" value="German"/><value type="stepdouble" step="0.05" value="0.37"/>
  <value type="pitch" format="{0;+.02} st"/><value type="timems" min="0" max="10" value="0.25"/>
</panel>)";

// Pieces a mutation inserts: elements of every kind, attributes at the edges of their ranges, broken markup.
const char* const kPieces[] = {"<grid columns=\"2000000000\">",
                               "<grid columns=\"-3\">",
                               "</grid>",
                               "<left>",
                               "</left>",
                               "<right>",
                               "<bottom>",
                               "<corner>",
                               "<control/>",
                               "<control id=\"x\">",
                               "</control>",
                               "<knob>",
                               "<value type=\"int64\" min=\"-9e30\" max=\"9e30\"/>",
                               "<value/>",
                               "<value type=\"\"/>",
                               "<value type=\"country\" value=\"\"/>",
                               "<maxvalue type=\"double\" min=\"1\" max=\"0\"/>",
                               " hspan=\"999999\"",
                               " vspan=\"-7\"",
                               " target=\"nowhere\"",
                               " layoutspace=\"2147483647\"",
                               " columns=\"65537\"",
                               " sizex=\"99999999\"",
                               " format=\"{0}{1}\"",
                               " format=\"{\"",
                               " step=\"0\"",
                               " step=\"1e-300\"",
                               "&amp;",
                               "<!-- -->",
                               "<",
                               ">",
                               "\"",
                               "/>"};

// The cast is there because AttachMemory takes a non-const pointer. The text outlives the stream,
// since a literal passed by the caller becomes a temporary string that lives until the call ends.
// Errors from Load pass through to the caller.
void Parse(ZXMLNode& root, const std::string& text)
{
    ZMemoryStream source;
    source.AttachMemory(const_cast<char*>(text.data()), int64_t(text.size()));
    ZXMLDocument::Load(root, source);
}

// Every value element of the tree through the registry, each value's texts and steps used once.
void BuildValues(ZXMLNode& node)
{
    // Only children are examined, so the root element itself is never taken for a value. The
    // recursion goes into value elements as well, which reaches values that a mutation has nested
    // inside others.
    for (ZXMLNode* child = node.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        if (child->GetName().CompareNoCase(ZString("value")) == 0 ||
            child->GetName().CompareNoCase(ZString("maxvalue")) == 0)
        {
            const std::unique_ptr<ZBoundValue> value = ZGUIFactory::Get().FindValueType(*child);
            // An element for which the registry returns no value is passed over, not counted as a
            // failure.
            if (value != nullptr)
            {
                // The results of these calls are not compared with anything; the point is that
                // formatting, parsing and stepping survive whatever min, max, step and format the
                // mutation left. Exceptions escape to the caller.
                value->ParseValue(value->FormatValue());
                value->StepBy(3, 2);
                value->StepFine(-5);
                value->SetPosition(0.75);
                value->FormatPosition(0.25);
                // The middle step is worked out from the value's own count, because a mutated
                // range or step can change how many there are.
                value->SetStep(value->GetStepCount() / 2);
                value->GetText();
            }
        }
        BuildValues(*child);
    }
}
}  // namespace

TEST(ZGUIDescriptionFuzz, MutatedDescriptionsBuildOrAreRefusedWithAMessage)
{
    {
        // The description itself builds.
        ZXMLNode description;
        Parse(description, kDescription);
        ZControl root(nullptr, ZString("root"));
        root.LoadFromXML(description);
        BuildValues(description);
        // "inner" sits in the occupyborder layout, the last layout of the description, so finding
        // it shows that the build got that far.
        EXPECT_NE(root.FindChild(ZString("inner")), nullptr);
    }
    // The fixed seed gives the same sequence of mutations on each run, so a failing round can be
    // repeated.
    fuzzrounds::SplitMix64 random{0xDE5C0DE5ull};
    const int64_t rounds = fuzzrounds::Rounds(300);
    int64_t built = 0;
    for (int64_t round = 0; round < rounds; ++round)
    {
        std::string text = kDescription;
        // One to four edits per round, each working on the text the previous one left.
        const int edits = 1 + random.Below(4);
        for (int e = 0; e < edits; ++e)
        {
            // The added 1 makes the end of the text a possible position. Insert and erase accept
            // an index equal to the size, but overwriting a character does not, hence the check in
            // the last branch.
            size_t at = size_t(random.Below(int32_t(text.size()) + 1));
            // Of the eight kinds, 0 to 5 insert a piece, 6 erases up to 11 characters and 7
            // overwrites one with a printable ASCII character from 32 to 126.
            const int32_t kind = random.Below(8);
            if (kind < 6)
            {
                // Mostly pieces between elements or before an element's end, where the markup stays readable.
                const char* piece = kPieces[random.Below(int32_t(std::size(kPieces)))];
                // A leading space marks a piece as an attribute, which goes before the next "/" or
                // ">"; other pieces go after the next ">". From a position at the id of <control
                // id="c"/>, the hspan piece gives <control id="c" hspan="999999"/>, while <left>
                // lands behind the whole element. With no such mark ahead, the piece goes in at
                // the random position itself.
                const size_t mark = piece[0] == ' ' ? text.find_first_of("/>", at) : text.find('>', at);
                at = mark == std::string::npos ? at : piece[0] == ' ' ? mark : mark + 1;
                text.insert(at, piece);
            }
            else if (kind == 6)
                text.erase(at, size_t(random.Below(12)));
            else if (at < text.size())
                text[at] = char(32 + random.Below(95));
        }
        if (fuzzrounds::Logging())
            std::printf("round %lld\n", static_cast<long long>(round));
        ZXMLNode description;
        const testsupport::Thrown parsed = testsupport::Catch([&] { Parse(description, text); });

        // A text the parser refuses ends its round here and does not count as built.
        if (parsed.thrown)
        {
            EXPECT_FALSE(parsed.message.empty()) << text;
            continue;
        }
        const testsupport::Thrown thrown = testsupport::Catch(
            [&]
            {
                // The root lives inside the lambda, so its destruction is part of each round, even
                // when an exception leaves the tree half built. The bounds are set before Relayout
                // so that the layouts have an area to divide.
                ZControl root(nullptr, ZString("root"));
                root.LoadFromXML(description);
                root.SetBounds(0, 0, 300, 200);
                root.Relayout();
                BuildValues(description);
            });
        // A round counts only if loading, layout and values all finish. With 300 rounds at least
        // 76 must do so, which keeps the test from passing when nearly everything is refused.
        built += thrown.thrown ? 0 : 1;

        if (thrown.thrown)
        {
            EXPECT_FALSE(thrown.message.empty()) << text;
        }
    }
    // Most mutations keep a readable document that builds.
    EXPECT_GT(built, rounds / 4);
}

// The grid's cells come from the description: its columns are held at 65536, and a grid that would need more
// than 65536 cells is refused before it allocates them.
TEST(ZGUIDescriptionFuzz, AGridTooLargeIsRefusedBeforeItAllocates)
{
    ZXMLNode description;
    // One row of 65536 columns exactly fills the cell limit, so this description still loads. A
    // second row would need 131072 cells, which is why the AddRow below is refused.
    Parse(description, "<panel><grid columns=\"2000000000\"><control id=\"only\"/></grid></panel>");
    ZControl root(nullptr, ZString("root"));
    EXPECT_EQ(testsupport::MessageOf([&] { root.LoadFromXML(description); }), "<nothing thrown>");
    // The cast to a reference throws std::bad_cast if the last layout is not a grid, which ends
    // the test before the grid is used.
    auto& grid = dynamic_cast<ZGridLayout&>(*root.GetLayouts().back());
    EXPECT_EQ(grid.GetColumnCount(), 65536);
    EXPECT_EQ(testsupport::MessageOf([&] { grid.AddRow(); }), "Too many grid cells.");
    // The refused AddRow must leave the grid as it was, with its single row and the control still
    // in the first cell.
    EXPECT_EQ(grid.GetRowCount(), 1);
    EXPECT_EQ(grid.GetCellControl(0, 0), root.FindChild(ZString("only")));
}
