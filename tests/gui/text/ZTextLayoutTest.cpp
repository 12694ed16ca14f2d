// The layout engine and the font's measures on the pinned Roboto: wrapping, alignment, justification, vertical
// placement, single lines, inline objects, the measuring operations and rendering into masks.
#include "library/gui/text/ZTextLayout.h"
#include "tests/gui/text/ZTextTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace texttest;

namespace layouttest
{
// A reduced copy of a placement: the mask is kept only as present or absent, so no pointer to
// glyph data outlives the layout.
struct Placed
{
    int32_t line;  // the cell's top
    ZRect cell;
    bool mask;
};

// Runs a layout to its end and returns the placements in the order they were produced. Characters
// the layout consumes without placing, such as a newline or the space at a wrap, have no entry, so
// sizes count placed cells and not characters of text.
std::vector<Placed> Lay(const ZFont& font, const ZRect& rect, const ZString& text, ZTextFlags flags)
{
    ZStringTextSource source(text, font);
    ZTextLayout layout(rect, source, flags);
    std::vector<Placed> out;
    ZGlyphPlacement p;
    while (layout.NextGlyph(p))
        out.push_back({p.cell.top, p.cell, p.mask != nullptr});
    return out;
}

// The map is ordered by the cell's top, so begin() is the topmost line and std::next gives the one
// below it. Within a line the order of placement is kept, so front() is the first glyph and back()
// the last. This relies on all glyphs of a line sharing one top, which holds for text in a single
// font.
std::map<int32_t, std::vector<ZRect>> ByLine(const std::vector<Placed>& placed)
{
    std::map<int32_t, std::vector<ZRect>> lines;
    for (const Placed& p : placed)
        lines[p.line].push_back(p.cell);
    return lines;
}

class ZTextLayoutTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        SelectRoboto(font_, -16);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // face without checking it again.
        ASSERT_NE(font_.GetFace(), nullptr);
        lineHeight_ = font_.GetFace()->GetLineHeight();
    }
    void TearDown() override
    {
        font_.Clear();
        FontTest::TearDown();
    }
    // Expected values are built from the font's own measures instead of fixed pixel numbers. It
    // reads the current state of font_, so a changed spacing or upper-case setting changes the
    // result too.
    int32_t Width(const char* text) const { return font_.GetTextWidth(ZString(text)); }

    ZFont font_;
    int32_t lineHeight_ = 0;
};

TEST_F(ZTextLayoutTest, HelloWorldWrapsAfterHello)
{
    // One pixel short of \"Hello w\", so the w cannot fit, while the assertion below makes sure
    // that \"Hello\" still does. The break must then fall at the space.
    const int32_t width = Width("Hello w") - 1;
    ASSERT_GE(width, Width("Hello"));
    const auto lines = ByLine(Lay(font_, ZRect{10, 20, 10 + width - 1, 400}, "Hello world", ZTextFlags::None));
    ASSERT_EQ(lines.size(), 2u);
    const auto& first = lines.begin()->second;
    const auto& second = std::next(lines.begin())->second;
    EXPECT_EQ(first.size(), 5u) << "the space is consumed but not placed";
    EXPECT_EQ(second.size(), 5u);
    EXPECT_EQ(lines.begin()->first, 20);
    EXPECT_EQ(std::next(lines.begin())->first, 20 + lineHeight_);
    EXPECT_EQ(second.front().left, 10);
    // Cells have inclusive right edges, so right + 1 is where the next glyph would start, and that
    // is the left edge 10 plus the width of the word.
    EXPECT_EQ(first.back().right + 1, 10 + Width("Hello"));

    ZStringTextSource source("Hello world", font_);
    ZTextLayout layout(ZRect{0, 0, width - 1, 400}, source, ZTextFlags::None);
    EXPECT_EQ(layout.GetLineCount(), 2);
    EXPECT_EQ(layout.GetTotalHeight(), 2 * lineHeight_);
    EXPECT_EQ(layout.GetWidestLine(), std::max(Width("Hello"), Width("world")));
}

TEST_F(ZTextLayoutTest, LongWordsBreakAtTheOverflowingCharacter)
{
    // Exactly wide enough for four letters, so the e is the first to overflow. How many lines the
    // rest needs depends on the glyph widths, hence the check for at least two.
    const int32_t width = Width("abcd");
    const auto lines = ByLine(Lay(font_, ZRect{0, 0, width - 1, 400}, "abcdefgh", ZTextFlags::None));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.begin()->second.size(), 4u);
    // A first character wider than the rectangle ends the layout with no lines.
    ZStringTextSource source("W", font_);
    ZTextLayout narrow(ZRect{0, 0, 1, 100}, source, ZTextFlags::None);
    EXPECT_EQ(narrow.GetLineCount(), 0);
    ZGlyphPlacement p;
    EXPECT_FALSE(narrow.NextGlyph(p));
}

TEST_F(ZTextLayoutTest, SingleLineStopsAtTheNewline)
{
    // The rectangle is only 4 pixels wide, yet both letters are expected: a single line is neither
    // wrapped nor cut at the right edge, and only the newline ends it.
    const auto placed = Lay(font_, ZRect{0, 0, 3, 100}, "ab\ncd", ZTextFlags::SingleLine);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_TRUE(placed[0].mask);
    // A final blank is not placed.
    EXPECT_EQ(Lay(font_, ZRect{0, 0, 300, 100}, "ab ", ZTextFlags::SingleLine).size(), 2u);
}

TEST_F(ZTextLayoutTest, HorizontalAlignment)
{
    const int32_t w = Width("Text");
    struct Case
    {
        ZTextFlags flags;
        int32_t extra;
        int32_t left;
    };
    // The extra is the room left beside the text and left is the expected shift of its first
    // glyph. Centring rounds an odd rest up: 7 gives 4, while 6 gives 3. Justified text stays at 0
    // because its only line is also its last.
    const Case cases[] = {{ZTextFlags::None, 7, 0},
                          {ZTextFlags::Centre, 7, 4},
                          {ZTextFlags::Centre, 6, 3},
                          {ZTextFlags::Right, 7, 7},
                          {ZTextFlags::Justify, 7, 0}};
    for (const Case& c : cases)
    {
        const auto placed = Lay(font_, ZRect{100, 0, 100 + w + c.extra - 1, 50}, "Text", c.flags);
        ASSERT_EQ(placed.size(), 4u);
        EXPECT_EQ(placed[0].cell.left, 100 + c.left) << "flags " << int(c.flags) << " extra " << c.extra;
    }
}

TEST_F(ZTextLayoutTest, JustifiedLinesFillTheWidthButTheLast)
{
    const ZString text = "one two three four five six seven eight nine ten eleven twelve";
    const ZRect rect{5, 0, 5 + 150 - 1, 1000};
    const auto justified = ByLine(Lay(font_, rect, text, ZTextFlags::Justify));
    const auto plain = ByLine(Lay(font_, rect, text, ZTextFlags::None));
    ASSERT_GE(justified.size(), 3u);
    ASSERT_EQ(justified.size(), plain.size());
    auto j = justified.begin();
    auto p = plain.begin();
    // Stops one line early, which leaves j and p on the last line for the checks after the loop.
    // Walking both maps together needs equal line counts, asserted above.
    for (size_t line = 0; line + 1 < justified.size(); ++line, ++j, ++p)
    {
        // The pen after the last character reaches the right edge: its cell ends within the per-character extra.
        const int32_t lineWidth = p->second.back().right + 1 - rect.left;
        // The space at the wrap is consumed but not placed, hence the + 1. With 14 placed glyphs
        // and 30 pixels to spare, consumed is 15 and extra is 30 / 14 = 2, so the last cell must
        // end 2 pixels before the edge. It has then moved by 28, which is 13 gaps of 2 plus the
        // remainder of 2, so the remainder has to be spent before the last glyph.
        const int32_t consumed = int32_t(p->second.size()) + 1;
        const int32_t extra = (150 - lineWidth) / (consumed - 1);
        EXPECT_EQ(j->second.back().right + 1 + extra, rect.right + 1) << "line " << line;
        EXPECT_EQ(j->second.front().left, rect.left);
    }
    EXPECT_EQ(j->second.size(), p->second.size());
    for (size_t i = 0; i < j->second.size(); ++i)
        EXPECT_EQ(j->second[i], p->second[i]) << "the last line is left-aligned";
}

TEST_F(ZTextLayoutTest, VerticalPlacement)
{
    const ZString text = "a\nb\nc";
    const int32_t total = 3 * lineHeight_;
    // From 0 to total + 9 inclusive is total + 10 rows, so 10 are free: the text starts at 10 when
    // aligned to the bottom and at 5 when centred.
    const auto bottom = Lay(font_, ZRect{0, 0, 100, total + 9}, text, ZTextFlags::Bottom);
    EXPECT_EQ(bottom.front().line, 10);
    const auto centred = Lay(font_, ZRect{0, 0, 100, total + 9}, text, ZTextFlags::VerticalCentre);
    EXPECT_EQ(centred.front().line, 5);
    // Taller than the rectangle: starts at the top; lines starting below the bottom are not placed.
    const auto tall = Lay(font_, ZRect{0, 7, 100, 7 + lineHeight_}, text, ZTextFlags::VerticalCentre);
    EXPECT_EQ(tall.front().line, 7);
    // The second line starts exactly on the inclusive bottom row, 7 + lineHeight_, and is still
    // placed; the third starts below it and is dropped.
    EXPECT_EQ(ByLine(tall).size(), 2u);
}

TEST_F(ZTextLayoutTest, VerticalSpaceAddsToEveryLineButTheLast)
{
    font_.SetVerticalSpace(3);
    ZStringTextSource source("a\nb\nc", font_);
    const ZTextLayout layout(ZRect{0, 0, 100, 1000}, source, ZTextFlags::None);
    EXPECT_EQ(layout.GetTotalHeight(), 3 * lineHeight_ + 2 * 3);
    const auto lines = ByLine(Lay(font_, ZRect{0, 0, 100, 1000}, "a\nb", ZTextFlags::None));
    EXPECT_EQ(std::next(lines.begin())->first, lineHeight_ + 3);
}

TEST_F(ZTextLayoutTest, TabsControlCharactersAndUpperCase)
{
    ZFontFace& face = *font_.GetFace();
    // A tab is as wide as the face's own tab glyph; it does not advance to a tab stop.
    EXPECT_EQ(font_.GetTextWidth("a\tb"), font_.GlyphWidth(face.GetGlyph('a')) + font_.GlyphWidth(face.GetGlyph('\t')) +
                                              font_.GlyphWidth(face.GetGlyph('b')));
    // The layout wraps at a tab as at a space.
    const auto lines = ByLine(Lay(font_, ZRect{0, 0, Width("abc") + 2, 400}, "abc\tdef", ZTextFlags::None));
    EXPECT_EQ(lines.size(), 2u);
    // Control characters take no room.
    int32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    font_.MeasureText(ZString(u"a\u0001b"), w1, h1);
    font_.MeasureText("ab", w2, h2);
    EXPECT_EQ(w1, w2);
    EXPECT_EQ(h1, h2);
    font_.SetUpperCase(true);
    EXPECT_EQ(font_.GetTextWidth("abc"), font_.GetTextWidth("ABC"));
    font_.SetUpperCase(false);
    font_.SetSpacing(64 * 2);
    // Width measures with the same spacing in force, so both sides contain it three times. The sum
    // matches only if every character carries its own share, the last one included.
    EXPECT_EQ(font_.GetTextWidth("abc"), Width("a") + Width("b") + Width("c"));
    font_.SetSpacing(0);
    // Spacing counts in 64ths of a pixel: 128 adds 2 pixels to each of three characters, which
    // makes 6. The lambda puts the spacing back to 0 before it returns, so the result does not
    // depend on which macro argument is evaluated first.
    EXPECT_EQ(font_.GetTextWidth("abc") + 6,
              [&]
              {
                  font_.SetSpacing(128);
                  const int32_t w = font_.GetTextWidth("abc");
                  font_.SetSpacing(0);
                  return w;
              }());
}

TEST_F(ZTextLayoutTest, WrapAndFittingLengths)
{
    int32_t lineWidth = 0;
    // The length counts the space at the break, so the next line can start at index 6, but the
    // line width leaves that space out.
    EXPECT_EQ(font_.GetWrapLength("Hello world", Width("Hello w") - 1, lineWidth), 6);
    EXPECT_EQ(lineWidth, Width("Hello"));
    EXPECT_EQ(font_.GetWrapLength("Hello world", 10000, lineWidth), 11);
    EXPECT_EQ(lineWidth, Width("Hello world"));
    // The newline is counted in the length, 2 + 1 = 3, but adds nothing to the width.
    EXPECT_EQ(font_.GetWrapLength("Hi\nthere", 10000, lineWidth), 3);
    EXPECT_EQ(lineWidth, Width("Hi"));
    EXPECT_EQ(font_.GetWrapLength("Helloworld", Width("Hellow") - 1, lineWidth), 5) << "no break: what fits";
    int32_t used = 0;
    // Unlike the wrap length, this does not look for a break: it counts what fits, so the width
    // includes the space. A newline ends the count without being part of it, as the last check
    // shows.
    EXPECT_EQ(font_.GetFittingLength("Hello world", Width("Hello w") - 1, used), 6);
    EXPECT_EQ(used, Width("Hello "));
    EXPECT_EQ(font_.GetFittingLength("ab\ncd", 10000, used), 2);
}

TEST_F(ZTextLayoutTest, MeasuresForWidthAndHeight)
{
    const ZString text = "alpha beta gamma delta";
    ZStringTextSource source(text, font_);
    // The same source goes into every call without being rewound here, so each operation has to
    // start it from the beginning itself. Only gamma and delta are compared, which relies on the
    // other two words being no wider in this font.
    EXPECT_EQ(ZTextLayout::GetWidestWord(source), Width("gamma") > Width("delta") ? Width("gamma") : Width("delta"));
    EXPECT_EQ(ZTextLayout::GetMinimumWidth(source, ZTextFlags::SingleLine), Width("alpha beta gamma delta"));
    EXPECT_EQ(ZTextLayout::GetWidthForHeight(lineHeight_, source, ZTextFlags::None), Width("alpha beta gamma delta"));
    // The result must be the smallest width that still gives two lines: at this width the widest
    // line fills it completely, and one pixel less forces a further line.
    const int32_t two = ZTextLayout::GetWidthForHeight(2 * lineHeight_, source, ZTextFlags::None);
    int32_t widest = 0;
    EXPECT_EQ(ZTextLayout::GetHeightForWidth(two, source, ZTextFlags::None, widest), 2 * lineHeight_);
    EXPECT_EQ(widest, two);
    EXPECT_GT(ZTextLayout::GetHeightForWidth(two - 1, source, ZTextFlags::None, widest), 2 * lineHeight_);
    int32_t w = 0, h = 0;
    font_.MeasureText("one\nlonger line", w, h);
    EXPECT_EQ(w, Width("longer line"));
    EXPECT_EQ(h, 2 * lineHeight_);
}

// Characters in two fonts (one without face) and inline objects.
class MixedSource : public ZTextSource
{
public:
    // The object flag decides which fields count: an inline object uses width and height, a
    // character uses code and font.
    struct Item
    {
        bool object;
        char16_t code;
        const ZFont* font;
        int32_t width, height;
    };
    explicit MixedSource(std::vector<Item> items) : items_(std::move(items)) {}
    bool AtEnd() override { return position_ >= int32_t(items_.size()); }
    bool IsCharacter() override { return !items_[size_t(position_)].object; }
    // Reading a character moves the cursor on, as GetObjectSize does for an object, whereas AtEnd
    // and IsCharacter only look. The kind must be asked before reading, and nothing may be read at
    // the end, because the index is not checked.
    const ZFont* NextChar(char16_t& code) override
    {
        code = items_[size_t(position_)].code;
        return items_[size_t(position_++)].font;
    }
    void GetObjectSize(int32_t& width, int32_t& height) override
    {
        width = items_[size_t(position_)].width;
        height = items_[size_t(position_++)].height;
    }
    // Positions are item indices, with an object counting as one position just like a character.
    // This lets a layout go back to an earlier item and read it again.
    void SetPosition(int32_t position) override { position_ = position; }

private:
    std::vector<Item> items_;
    int32_t position_ = 0;
};

TEST_F(ZTextLayoutTest, InlineObjectsAndFontsWithoutFace)
{
    ZFont noFace;
    MixedSource source({{true, 0, nullptr, 10, 30},
                        {false, 'x', &noFace, 0, 0},
                        {true, 0, nullptr, 10, 30},
                        {true, 0, nullptr, 10, 30},
                        {false, 'a', &font_, 0, 0}});
    // The line is 25 pixels wide: two objects of 10 and the character of no width use 20, and a
    // third object would need 30. The next line starts at 30 because the objects make the first
    // line that tall.
    ZTextLayout layout(ZRect{0, 0, 24, 1000}, source, ZTextFlags::None);
    ZGlyphPlacement p;
    std::vector<ZGlyphPlacement> all;
    while (layout.NextGlyph(p))
        all.push_back(p);
    // The character without a face still yields a placement, with an empty cell and no mask, so
    // the indices below match the order of the items.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_TRUE(all[0].object);
    EXPECT_EQ(all[0].cell, (ZRect{0, 0, 9, 29}));
    EXPECT_FALSE(all[1].object);
    EXPECT_EQ(all[1].mask, nullptr);
    EXPECT_EQ(all[1].cell.right, all[1].cell.left - 1) << "a character without face takes no room";
    EXPECT_EQ(all[2].cell.left, 10);
    EXPECT_EQ(all[3].cell.top, 30) << "the third object wraps";
    EXPECT_NE(all[4].mask, nullptr);
    // An object wider than the line at its start takes the line's width.
    MixedSource wide({{true, 0, nullptr, 100, 5}});
    ZTextLayout clipped(ZRect{0, 0, 49, 100}, wide, ZTextFlags::None);
    EXPECT_EQ(clipped.GetWidestLine(), 50);
    // A rectangle of no width gives objects no room, and the layout still ends.
    MixedSource objects({{true, 0, nullptr, 10, 5}, {true, 0, nullptr, 10, 5}});
    // With inclusive edges, a right of -1 beside a left of 0 means a width of 0. The layout must
    // still step past each object, or it would never finish.
    ZTextLayout none(ZRect{0, 0, -1, 100}, objects, ZTextFlags::None);
    EXPECT_EQ(none.GetWidestLine(), 0);
}

TEST_F(ZTextLayoutTest, RenderingAddsCoverage)
{
    int32_t w = 0, h = 0;
    font_.MeasureText("Hi", w, h);
    ZAlphaMask once, twice;
    for (ZAlphaMask* mask : {&once, &twice})
    {
        mask->SetSize(w, h);
        // Rendering adds to what a mask already holds, so both must start from zero for the sums
        // below to be meaningful.
        mask->Fill(0);
    }
    ZFont::RenderText(once, ZRect{0, 0, w - 1, h - 1}, "Hi", font_, ZTextFlags::None, 100);
    ZFont::RenderText(twice, ZRect{0, 0, w - 1, h - 1}, "Hi", font_, ZTextFlags::None, 100);
    ZFont::RenderText(twice, ZRect{0, 0, w - 1, h - 1}, "Hi", font_, ZTextFlags::None, 100);
    // Counts covered pixels because two blank masks would also satisfy the doubling check, as 0
    // equals 2 * 0.
    int32_t inked = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            EXPECT_EQ(twice.CoverageAt(x, y), std::min(255, 2 * once.CoverageAt(x, y)));
            inked += once.CoverageAt(x, y) != 0;
        }
    EXPECT_GT(inked, 20);
    // Glyphs outside the mask's clip rectangle are cut, never written outside.
    ZAlphaMask small;
    small.SetSize(4, 4);
    small.Fill(0);
    // The first call starts to the left of and above the 4 by 4 mask; the second starts inside it
    // and runs past the right and bottom edges, so cutting is exercised on all sides.
    ZFont::RenderText(small, ZRect{-30, -5, 200, 200}, "Wide text", font_, ZTextFlags::None, 255);
    ZFont::RenderText(small, ZRect{2, 2, 200, 200}, "Wide text", font_, ZTextFlags::None, 255);
}

TEST_F(ZTextLayoutTest, QuarterTurns)
{
    int32_t w = 0, h = 0;
    font_.MeasureText("Up", w, h);
    ZAlphaMask upright, left, right;
    upright.SetSize(w, h);
    upright.Fill(0);
    // The rectangle is exactly the measured size, so this upright picture fills its mask and can
    // be compared pixel by pixel with the turned ones.
    ZFont::RenderText(upright, ZRect{0, 0, w - 1, h - 1}, "Up", font_,
                      ZTextFlags::Centre | ZTextFlags::VerticalCentre | ZTextFlags::SingleLine, 255);
    font_.RenderTextToMask("Up", left, true);
    font_.RenderTextToMask("Up", right, false);
    // A quarter turn swaps width and height. The sizes are asserted first because the loops below
    // index the turned masks with swapped axes.
    ASSERT_EQ(left.GetWidth(), h);
    ASSERT_EQ(left.GetHeight(), w);
    ASSERT_EQ(right.GetWidth(), h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            // Turned left, the text reads upwards: its top-left pixel lands at the bottom left.
            // Turned right, that pixel lands at the top right. For w = 20 and h = 16, the upright
            // pixel (3, 5) is found at (5, 16) in left and at (10, 3) in right.
            EXPECT_EQ(left.CoverageAt(y, w - 1 - x), upright.CoverageAt(x, y));
            EXPECT_EQ(right.CoverageAt(h - 1 - y, x), upright.CoverageAt(x, y));
        }
}
}  // namespace layouttest
