// Pattern and bitmap blits, colour through masks (with and without run lists) and aligned text from glyph masks.

#include "library/gui/draw/ZBilinear.h"
#include "library/gui/draw/ZBlendRows.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/kernels/ZKernelDispatch.h"
#include "tests/gui/draw/ZDrawTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

using namespace drawtest;

namespace
{
// A 3 x 2 pattern of distinct opaque pixels: pixel (x, y) = 0xFF0000xy.
ZBitmap Pattern()
{
    ZBitmap pattern(3, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            pattern.PixelAt(x, y) = 0xFF000000u | uint32_t(x << 4 | y);
    return pattern;
}

TEST(PatBltTest, TheTilingKeepsItsPhaseUnderClipping)
{
    ZBitmap target = MakeBitmap(20, 6, 0xFF000000);
    ZDrawerToZBitmap drawer(target);
    // The clip starts two columns and one row inside the drawn rectangle. If the tiling began anew
    // at the clip, column 12 would show pattern column 0 instead of 2.
    drawer.SetClipRect(ZRect{12, 1, 19, 5});
    const ZBitmap pattern = Pattern();
    drawer.PatBlt(ZRect{10, 0, 19, 5}, pattern, ZRect{0, 0, 2, 1}, 255, ZBlendMode::Copy);
    // Column 12 takes pattern column (12 - 10) mod 3 = 2, then 0, 1, 2 ...; rows repeat every 2 from row 0.
    const int expectedColumns[] = {2, 0, 1, 2, 0, 1, 2, 0};
    for (int32_t x = 12; x <= 19; ++x)
    {
        // Rows follow the same rule as columns: the first visible row, 1, takes pattern row 1
        // because the rectangle starts at 0.
        for (int32_t y = 1; y <= 5; ++y)
            EXPECT_EQ(target.PixelAt(x, y), 0xFF000000u | uint32_t(expectedColumns[x - 12] << 4 | (y % 2)))
                << x << "," << y;
        EXPECT_EQ(target.PixelAt(x, 0), 0xFF000000u);
    }
    // Column 11 belongs to the rectangle but lies left of the clip, so it keeps its old colour.
    EXPECT_EQ(target.PixelAt(11, 3), 0xFF000000u);
}

TEST(PatBltTest, OnePixelPatternsEmptyPatternsAndTheCopyAlpha)
{
    ZBitmap target = MakeBitmap(4, 4, 0xFF000000);
    ZDrawerToZBitmap drawer(target);
    const ZBitmap pattern = Pattern();
    // The pattern rectangle is the single pixel (1, 1), 0xFF000011. Its alpha becomes ((255 + 1) *
    // 128) >> 8 = 128, where a plain 255 * 128 >> 8 would give 127. PatBlt scales alpha in Copy,
    // unlike BitBlt, which moves it unchanged.
    drawer.PatBlt(ZRect{0, 0, 3, 3}, pattern, ZRect{1, 1, 1, 1}, 128, ZBlendMode::Copy);
    EXPECT_EQ(Pixels(target), std::vector<uint32_t>(16, 0x80000011u));  // alpha scaled by 128
    // An empty pattern has a tile size of zero, and working out the phase with it would divide by
    // zero, so the call must draw nothing.
    const ZBitmap empty;
    drawer.PatBlt(ZRect{0, 0, 3, 3}, empty, ZRect{0, 0, 0, 0}, 255, ZBlendMode::Copy);
    EXPECT_EQ(target.PixelAt(0, 0), 0x80000011u);
    // A pattern rectangle reaching past the pattern bitmap reads only the bitmap.
    drawer.PatBlt(ZRect{0, 0, 3, 3}, pattern, ZRect{2, 1, 50, 50}, 255, ZBlendMode::Copy);
    // Only pattern pixel (2, 1) lies within both the request and the 3 by 2 bitmap. The tile
    // shrinks to that pixel, and 0xFF000021 fills the target.
    EXPECT_EQ(Pixels(target), std::vector<uint32_t>(16, 0xFF000021u));
}

TEST(BitBltTest, ANegativeOriginLeavesTheColumnsWithoutSource)
{
    ZBitmap target = MakeBitmap(10, 2, 0xFF000000);
    ZBitmap source(4, 2);
    FillRandom(source, 5);
    ZDrawerToZBitmap drawer(target);
    ZRect rect{0, 0, 9, 1};
    // With origin -3 the target's column 0 would read source column -3. The first real column
    // lands at x = 3 and the fourth and last at x = 6, so 0 to 2 and 7 to 9 keep the background.
    drawer.BitBlt(rect, source, ZPoint{-3, 0}, 255, ZBlendMode::Copy);
    EXPECT_EQ(rect, (ZRect{0, 0, 9, 1}));  // the caller's rectangle is unchanged
    for (int32_t x = 0; x < 10; ++x)
    {
        const uint32_t expected = x >= 3 && x < 7 ? source.PixelAt(x - 3, 1) : 0xFF000000u;
        EXPECT_EQ(target.PixelAt(x, 1), expected) << x;  // stops at the source's last column
    }
}

TEST(BitBltTest, CopyMovesWholeWordsAtAnyAlphaAndMarksTheTarget)
{
    ZBitmap target = MakeBitmap(3, 3, 0xFF000000);
    ZBitmap source(3, 3);
    FillRandom(source, 6);
    // Creating and filling the target may already have marked it, so the flag is cleared to make
    // the final check depend on the blit alone.
    target.ClearChanged();
    ZDrawerToZBitmap drawer(target);
    // A global alpha of 0 is the hardest case: if Copy used it at all, the alpha bytes would no
    // longer equal the source's.
    drawer.BitBltByValue(ZRect{0, 0, 2, 2}, source, ZPoint{0, 0}, 0, ZBlendMode::Copy);
    EXPECT_EQ(Pixels(target), Pixels(source));
    EXPECT_TRUE(target.IsChanged());
}

TEST(BitBltTest, AlphaBlendWeightsByGlobalAndSourceAlpha)
{
    ZBitmap target = MakeBitmap(2, 1, 0xFF000000);
    ZBitmap source(2, 1);
    source.PixelAt(0, 0) = 0xFFFFFFFFu;
    source.PixelAt(1, 0) = 0xFEFFFFFFu;
    ZDrawerToZBitmap drawer(target);
    // Source alpha 255 with global alpha 128 gives weight 128, and white on black becomes (255 *
    // 128) >> 8 = 127. In the second call alpha 254 with global 255 gives 254 and a colour of 253.
    // The target's own alpha stays 255 in both.
    drawer.BitBltByValue(ZRect{0, 0, 0, 0}, source, ZPoint{0, 0}, 128, ZBlendMode::AlphaBlend);
    drawer.BitBltByValue(ZRect{1, 0, 1, 0}, source, ZPoint{1, 0}, 255, ZBlendMode::AlphaBlend);
    EXPECT_EQ(target.PixelAt(0, 0), 0xFF7F7F7Fu);  // weight 128
    EXPECT_EQ(target.PixelAt(1, 0), 0xFFFDFDFDu);  // weight 254
}

TEST(BitBltTest, TheVectorRowsMatchThePixelRuleOnEveryWidth)
{
    // Widths 1 to 19 give every possible remainder after steps of four or eight pixels, so both
    // the vector part and the leftover pixels are compared with the scalar rule.
    for (int32_t width = 1; width <= 19; ++width)
    {
        ZBitmap source(width, 3), target(width, 3), reference(width, 3);
        FillRandom(source, uint32_t(width));
        FillRandom(target, uint32_t(width) + 50);
        // The old target is saved before drawing, since the rule needs the destination as it was.
        reference.Assign(target);
        ZDrawerToZBitmap drawer(target);
        drawer.BitBltByValue(ZRect{0, 0, width - 1, 2}, source, ZPoint{0, 0}, 201, ZBlendMode::AlphaBlend);
        for (int32_t i = 0; i < width * 3; ++i)
        {
            const uint32_t s = source.GetPixels()[i];
            ASSERT_EQ(target.GetPixels()[i], ReferenceBlend(1, reference.GetPixels()[i], s, MixWeight(A(s), 201)))
                << width << " " << i;
        }
    }
}

TEST(AlphaMaskTest, WeightsAndTheCopyOfEmptyCoverage)
{
    ZBitmap target = MakeBitmap(3, 1, 0xFF000000);
    ZAlphaMask mask;
    mask.SetSize(3, 1);
    mask.GetCoverage()[0] = 255;
    mask.GetCoverage()[1] = 128;
    mask.GetCoverage()[2] = 0;
    ZDrawerToZBitmap drawer(target);
    // White at alpha 255 makes the weight equal to the coverage: 255 replaces the pixel, 128 gives
    // 127 and 0 leaves it.
    drawer.AlphaMaskByValue(ZRect{0, 0, 2, 0}, mask, ZPoint{0, 0}, ZColor(0xFFFFFFFFu), ZBlendMode::AlphaBlend);
    EXPECT_EQ(target.PixelAt(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(target.PixelAt(1, 0), 0xFF7F7F7Fu);
    EXPECT_EQ(target.PixelAt(2, 0), 0xFF000000u);
    // Copy stores the colour with the weight as alpha. Full coverage keeps the colour's 0x7F, and
    // coverage 0 still overwrites the three colour bytes with alpha 0.
    drawer.AlphaMaskByValue(ZRect{0, 0, 2, 0}, mask, ZPoint{0, 0}, ZColor(0x7F102030u), ZBlendMode::Copy);
    EXPECT_EQ(target.PixelAt(0, 0), 0x7F102030u);
    EXPECT_EQ(target.PixelAt(2, 0), 0x00102030u);  // coverage 0 still writes in Copy
}

TEST(AlphaMaskTest, ANegativeOriginAndClippingShowTheSameMaskColumns)
{
    ZAlphaMask mask;
    mask.SetSize(4, 1);
    for (int32_t x = 0; x < 4; ++x)
        mask.GetCoverage()[x] = uint8_t(50 * (x + 1));
    ZBitmap target = MakeBitmap(10, 1, 0x00000000);
    ZDrawerToZBitmap drawer(target);
    // Mask column 0 lands at 2 + 3 = 5 and column 3 at 8. In Copy with an opaque colour the alpha
    // equals the coverage, so x = 5 reads 50 and x = 8 reads 200; elsewhere the clear target shows
    // 0.
    drawer.AlphaMaskByValue(ZRect{2, 0, 9, 0}, mask, ZPoint{-3, 0}, ZColor(0xFFFFFFFFu), ZBlendMode::Copy);
    for (int32_t x = 0; x < 10; ++x)
        EXPECT_EQ(A(target.PixelAt(x, 0)), x >= 5 && x <= 8 ? 50 * (x - 4) : 0) << x;
    ZBitmap clipped = MakeBitmap(10, 1, 0x00000000);
    ZDrawerToZBitmap clippedDrawer(clipped);
    // The clip hides mask column 0, so the first visible pixel, x = 6, must show column 1 with 100
    // rather than start over with 50.
    clippedDrawer.SetClipRect(ZRect{6, 0, 9, 0});
    clippedDrawer.AlphaMaskByValue(ZRect{2, 0, 9, 0}, mask, ZPoint{-3, 0}, ZColor(0xFFFFFFFFu), ZBlendMode::Copy);
    for (int32_t x = 6; x < 10; ++x)
        EXPECT_EQ(clipped.PixelAt(x, 0), target.PixelAt(x, 0)) << x;
    EXPECT_EQ(clipped.PixelAt(5, 0), 0u);
}

TEST(AlphaMaskTest, ARunListLimitsTheVisitedPixels)
{
    ZAlphaMask mask;
    mask.SetSize(8, 4);
    mask.Fill(0);
    // The run names row 2 and columns 4 to 6, both ends included. The coverage is 0 everywhere, so
    // Copy would turn any visited pixel into 0x00FFFFFF; the pixels that change are exactly those
    // the run list lets through.
    mask.SetRuns({{2, 4, 6}});
    ZBitmap target = MakeBitmap(8, 4, 0xFF000000);
    ZDrawerToZBitmap drawer(target);
    drawer.AlphaMaskByValue(ZRect{0, 0, 7, 3}, mask, ZPoint{0, 0}, ZColor(0xFFFFFFFFu), ZBlendMode::Copy);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(target.PixelAt(x, y), y == 2 && x >= 4 && x <= 6 ? 0x00FFFFFFu : 0xFF000000u) << x << "," << y;
    // Offsets: the runs land where the mask lands.
    ZBitmap shifted = MakeBitmap(8, 4, 0xFF000000);
    ZDrawerToZBitmap shiftedDrawer(shifted);
    // Origin (5, 1) puts mask pixel (5, 2) at target (1, 1). Mask column 4 falls left of the
    // origin, so the run has to be cut at its start as well as moved.
    shiftedDrawer.AlphaMaskByValue(ZRect{1, 0, 7, 3}, mask, ZPoint{5, 1}, ZColor(0xFFFFFFFFu), ZBlendMode::Copy);
    EXPECT_EQ(shifted.PixelAt(1, 1), 0x00FFFFFFu);  // mask (5, 2)
    EXPECT_EQ(shifted.PixelAt(2, 1), 0x00FFFFFFu);  // mask (6, 2)
    EXPECT_EQ(shifted.PixelAt(3, 1), 0xFF000000u);  // mask (7, 2), outside the run
}

// Glyph masks made by hand: one per character, a space without an image.
class HandMadeFont : public ZGlyphLayout
{
public:
    explicit HandMadeFont(bool selected) : selected_(selected)
    {
        glyph_.SetSize(3, 4);
        glyph_.Fill(255);
        // The hole makes a glyph tell its own position and orientation, which a solid block would
        // not. It must be cut after the fill, or the fill would close it.
        glyph_.CoverageAt(1, 1) = 0;
    }
    bool HasSelectedFace() const override { return selected_; }
    // Characters 4 pixels apart on lines 5 pixels apart; a single line stays one, otherwise lines break at the
    // rectangle's width; lines starting below the bottom end the text.
    void LayOutGlyphs(const ZRect& rect, const ZString& text, ZTextFlags flags, ZGlyphSink& sink) const override
    {
        int32_t x = rect.left, y = rect.top;
        for (int32_t i = 0; i < text.Length(); ++i)
        {
            // A glyph is 3 wide, so it covers x to x + 2 and breaks once that passes the right
            // edge: with edges 0 to 5 the second character at 4 would reach 6. The test against
            // the left edge lets a line hold at least one character; without it a very narrow
            // rectangle would begin its text one line too low.
            if (!HasAnyFlag(flags, ZTextFlags::SingleLine) && x + 3 > rect.right + 1 && x != rect.left)
            {
                x = rect.left;
                y += 5;
                // Only the top of the new line is compared, so a line that begins on the bottom
                // row is still handed over whole.
                if (y > rect.bottom)
                    return;
            }
            // A space reaches the sink as nothing at all, yet x moves on below, so the gap stays
            // in the text.
            if (text[i] != u' ')
                sink.OnGlyph(glyph_, x, y);
            x += 4;
        }
    }

private:
    bool selected_;
    ZAlphaMask glyph_;
};

TEST(AlignedTextTest, GlyphsGoThroughTheMaskLoopsAndOnlyTheClipCutsThem)
{
    const HandMadeFont font(true);
    ZBitmap target = MakeBitmap(20, 12, 0xFF000000);
    ZDrawerToZBitmap drawer(target);
    drawer.SetClipRect(ZRect{0, 0, 9, 11});
    // SingleLine is what carries "b" to column 9. Without the flag the space at 5 would already
    // break the line, the next one would start at row 6, below the bottom of 3, and the text would
    // end after "a".
    drawer.AlignedTextOut(font, ZRect{1, 1, 6, 3}, ZString("a bc"), ZTextFlags::SingleLine, ZColor(0xFFFFFFFFu),
                          ZBlendMode::AlphaBlend);
    // One line: "a" at 1, the space advances, "b" at 9 is cut at the clip, "c" at 13 is outside it.
    EXPECT_EQ(target.PixelAt(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(target.PixelAt(2, 2), 0xFF000000u);  // the glyph's hole
    EXPECT_EQ(target.PixelAt(3, 4), 0xFFFFFFFFu);  // below the rectangle: glyphs are not cut by it
    EXPECT_EQ(target.PixelAt(5, 1), 0xFF000000u);  // the space
    EXPECT_EQ(target.PixelAt(9, 1), 0xFFFFFFFFu);
    EXPECT_EQ(target.PixelAt(10, 1), 0xFF000000u);
    EXPECT_EQ(target.PixelAt(13, 1), 0xFF000000u);
}

TEST(AlignedTextTest, NoFaceAnEmptyTextAndAlphaZeroDrawNothing)
{
    ZBitmap target = MakeBitmap(10, 10, 0xFF000000);
    const std::vector<uint32_t> before = Pixels(target);
    ZDrawerToZBitmap drawer(target);
    // Each call below has a single reason to draw nothing: no selected face, no characters, a
    // colour with alpha 0, or the mode None. The rectangle, the clip and the other arguments would
    // let glyphs through.
    const HandMadeFont noFace(false), font(true);
    drawer.AlignedTextOut(noFace, ZRect{0, 0, 9, 9}, ZString("abc"), ZTextFlags::None, ZColor(0xFFFFFFFFu),
                          ZBlendMode::Copy);
    drawer.AlignedTextOut(font, ZRect{0, 0, 9, 9}, ZString(""), ZTextFlags::None, ZColor(0xFFFFFFFFu),
                          ZBlendMode::Copy);
    // AlphaBlend is used here because Copy writes even at weight 0, as the mask tests show.
    drawer.AlignedTextOut(font, ZRect{0, 0, 9, 9}, ZString("abc"), ZTextFlags::None, ZColor(0x00FFFFFFu),
                          ZBlendMode::AlphaBlend);
    drawer.AlignedTextOut(font, ZRect{0, 0, 9, 9}, ZString("abc"), ZTextFlags::None, ZColor(0xFFFFFFFFu),
                          ZBlendMode::None);
    EXPECT_EQ(Pixels(target), before);
}

TEST(AlignedTextTest, ASecondLineStartingBelowTheBottomIsNotDrawn)
{
    const HandMadeFont font(true);
    ZBitmap target = MakeBitmap(10, 20, 0xFF000000);
    ZDrawerToZBitmap drawer(target);
    // With edges 0 to 5 only "a" fits on the first line. "b" would start a line at row 5, which is
    // below the bottom of 4, so the text stops there.
    drawer.AlignedTextOut(font, ZRect{0, 0, 5, 4}, ZString("abcd"), ZTextFlags::None, ZColor(0xFFFFFFFFu),
                          ZBlendMode::Copy);
    EXPECT_EQ(target.PixelAt(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(target.PixelAt(0, 5), 0xFF000000u);  // the second line would start at row 5
    ZBitmap taller = MakeBitmap(10, 20, 0xFF000000);
    ZDrawerToZBitmap tallerDrawer(taller);
    // With the bottom at 5 the second line starts exactly on it and is drawn over rows 5 to 8. The
    // third would start at row 10 and is dropped.
    tallerDrawer.AlignedTextOut(font, ZRect{0, 0, 5, 5}, ZString("abcd"), ZTextFlags::None, ZColor(0xFFFFFFFFu),
                                ZBlendMode::Copy);
    EXPECT_EQ(taller.PixelAt(0, 8), 0xFFFFFFFFu);  // its top lies inside: drawn whole
}
}

namespace
{
TEST(BlendRowsTest, EveryVectorFormOfTheAlphaBlendRowsFollowsThePixelRule)
{
    using RowFn = void (*)(uint32_t*, const uint32_t*, int32_t, uint32_t);
    using FillFn = void (*)(uint32_t*, uint32_t, int32_t, uint32_t);
    std::vector<std::pair<RowFn, FillFn>> forms = {{zblend::AlphaBlendRowSse2, zblend::AlphaBlendFillRowSse2}};
    // The AVX2 forms are added only if the processor reports that level, since running such
    // instructions without support would stop the program. The same guard stands in the other row
    // tests.
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2)
        forms.push_back({zblend::AlphaBlendRowAvx2, zblend::AlphaBlendFillRowAvx2});
    for (const auto& [row, fill] : forms)
    {
        for (int32_t round = 0; round < 2 * 38; ++round)
        {
            // The count runs from 0 to 37 in a row of 38, so at least one pixel after the end
            // always remains to show a write that goes too far.
            const int32_t count = round % 38;
            ZBitmap source(38, 1), target(38, 1), reference(38, 1);
            FillRandom(source, uint32_t(round) + 1);
            // The second time round a picture's clear and opaque stretches, eight at a time and across eights.
            if (round >= 38)
                for (int32_t i = 0; i < 38; ++i)
                {
                    uint32_t& p = source.GetPixels()[i];
                    // Taken in eights, pixels 0 to 15 are two wholly clear groups, 16 to 23 mix
                    // opaque with random alpha, and 24 to 31 are wholly opaque. Shortcuts for a
                    // uniform group and the step between groups are both exercised.
                    p = i < 16 ? p & 0x00FFFFFFu : (i < 20 || (i >= 24 && i < 32)) ? p | 0xFF000000u : p;
                }
            FillRandom(target, uint32_t(round) + 2);
            reference.Assign(target);
            for (uint32_t g : {0u, 1u, 128u, 254u, 255u})
            {
                row(target.GetPixels(), source.GetPixels(), count, g);
                for (int32_t i = 0; i < 38; ++i)
                {
                    const uint32_t s = source.GetPixels()[i];
                    const uint32_t expected =
                        i < count ? ReferenceBlend(1, reference.GetPixels()[i], s, MixWeight(A(s), int(g)))
                                  : reference.GetPixels()[i];
                    ASSERT_EQ(target.GetPixels()[i], expected) << round << " " << g << " " << i;
                }
                // The next weight draws over this result, so the reference has to catch up first.
                reference.Assign(target);
            }
            for (uint32_t m : {1u, 100u, 254u})
            {
                // The weight is passed on its own, so the colour's top byte 0x12 must not act as
                // one, and the target's alpha must stay as it was.
                fill(target.GetPixels(), 0x12C0FFEEu, count, m);
                for (int32_t i = 0; i < 38; ++i)
                    ASSERT_EQ(target.GetPixels()[i],
                              i < count ? ReferenceBlend(1, reference.GetPixels()[i], 0x12C0FFEEu, int(m))
                                        : reference.GetPixels()[i]);
                reference.Assign(target);
            }
        }
    }
}
}

namespace
{
// The bilinear stretch's rows: the mix across a source row's cell pairs, then between two such rows and the blend (or
// copy), each form giving the scalar sampler's bytes and the pixel rule.
TEST(BlendRowsTest, EveryVectorFormOfTheBilinearRowsFollowsTheSampler)
{
    using AcrossFn = void (*)(uint32_t*, const uint32_t*, const int32_t*, const uint32_t*, int32_t);
    using MixedFn = void (*)(uint32_t*, const uint32_t*, const uint32_t*, int32_t, uint32_t, uint32_t);
    // Groups the functions of one instruction set, so a row mixed by one set is also blended and
    // copied by the same set.
    struct Forms
    {
        AcrossFn across;
        MixedFn blend, copy;
    };
    std::vector<Forms> forms = {{zblend::MixAcrossRowSse2, zblend::AlphaBlendMixedRowSse2, zblend::CopyMixedRowSse2}};
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2)
        forms.push_back({zblend::MixAcrossRowAvx2, zblend::AlphaBlendMixedRowAvx2, zblend::CopyMixedRowAvx2});
    ZBitmap line(40, 3);
    FillRandom(line, 7);
    const uint32_t* source = line.GetPixels();
    int32_t cells[38];
    uint32_t weights[38];
    for (int32_t i = 0; i < 38; ++i)
    {
        // The cells jump about, for example from 35 at i = 5 to 3 at i = 6, so no form may assume
        // neighbours. The largest is 38, and its right partner, 39, is the last pixel of the
        // 40-wide row.
        cells[i] = (i * 7) % 39;
        // Weights 0 and 255 recur every five entries among mixed ones, so a vector step holds both
        // ends and values between them.
        weights[i] = i % 5 == 0 ? 0u : i % 5 == 1 ? 255u : uint32_t(i * 37) % 256u;
    }
    for (const Forms& f : forms)
        for (int32_t count = 0; count <= 37; ++count)
        {
            uint32_t top[38], bottom[38];
            std::fill(std::begin(top), std::end(top), 0x5A5A5A5Au);
            // The marker shows writes past the count. The second row gets none, because the checks
            // read it only below the count.
            f.across(top, source, cells, weights, count);
            // The bitmap is 40 wide and its rows follow each other, so adding 40 reaches the start
            // of the second row.
            f.across(bottom, source + 40, cells, weights, count);
            for (int32_t i = 0; i < 38; ++i)
                ASSERT_EQ(top[i], i < count ? zbilinear::MixBytes(source[cells[i]], source[cells[i] + 1], weights[i])
                                            : 0x5A5A5A5Au)
                    << count << " " << i;
            // Here w mixes the upper row with the lower one, and g is the global alpha applied to
            // the mixed pixel afterwards.
            for (uint32_t w : {0u, 1u, 128u, 255u})
                for (uint32_t g : {0u, 100u, 255u})
                {
                    ZBitmap blended(38, 1), copied(38, 1), before(38, 1);
                    FillRandom(blended, uint32_t(count) + w + g);
                    before.Assign(blended);
                    copied.Assign(blended);
                    f.blend(blended.GetPixels(), top, bottom, count, w, g);
                    f.copy(copied.GetPixels(), top, bottom, count, w, g);
                    for (int32_t i = 0; i < 38; ++i)
                    {
                        uint32_t blend = before.GetPixels()[i], copy = blend;
                        if (i < count)
                        {
                            const uint32_t s = zbilinear::MixBytes(top[i], bottom[i], w);
                            blend = ReferenceBlend(1, blend, s, MixWeight(A(s), int(g)));
                            // Copy keeps the mixed colour and scales alpha as ((a + 1) * g) >> 8.
                            // The added 1 makes g = 255 exact: alpha 255 stays 255, and with g =
                            // 100 it becomes 100.
                            copy = (s & 0xFFFFFFu) | ((((s >> 24) + 1) * g) >> 8) << 24;
                        }
                        ASSERT_EQ(blended.GetPixels()[i], blend) << count << " " << w << " " << g << " " << i;
                        ASSERT_EQ(copied.GetPixels()[i], copy) << count << " " << w << " " << g << " " << i;
                    }
                }
        }
}
}

namespace
{
TEST(BlendRowsTest, EveryVectorFormOfTheFillRowWritesItsWordsAndNoOther)
{
    using FillFn = void (*)(uint32_t*, uint32_t, size_t);
    std::vector<FillFn> forms = {zblend::FillRowSse2, zblend::FillRow};
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2)
        forms.push_back(zblend::FillRowAvx2);
    // Every start against the 32-byte boundaries and counts across the vector steps' edges.
    for (const FillFn fill : forms)
        for (size_t start = 0; start < 9; ++start)
            for (size_t count : {0u, 1u, 3u, 7u, 8u, 15u, 16u, 31u, 32u, 33u, 63u, 64u, 100u})
            {
                // The array starts on a 32-byte boundary, so starts 0 to 7 try each word offset
                // from it and 8 is aligned again. The furthest fill ends at word 108 of 144, which
                // leaves untouched words behind it to check.
                alignas(32) uint32_t row[128 + 16];
                std::fill(std::begin(row), std::end(row), 0x01020304u);
                fill(row + start, 0xFFC06020u, count);
                for (size_t i = 0; i < std::size(row); ++i)
                    ASSERT_EQ(row[i], i >= start && i < start + count ? 0xFFC06020u : 0x01020304u)
                        << start << " " << count << " " << i;
            }
    // A fill past a megabyte (the string store), from a start off the vector boundary.
    for (const FillFn fill : forms)
    {
        // 300003 words are 1200012 bytes, just over a megabyte. The fill leaves out the first and
        // the last word, which must keep their old value, and the count proves that each word
        // between them was written.
        std::vector<uint32_t> large(300003, 0x01020304u);
        fill(large.data() + 1, 0xFFC06020u, large.size() - 2);
        ASSERT_EQ(large.front(), 0x01020304u);
        ASSERT_EQ(large.back(), 0x01020304u);
        ASSERT_EQ(std::count(large.begin(), large.end(), 0xFFC06020u), ptrdiff_t(large.size() - 2));
    }
}
}

namespace
{
TEST(BitBltTest, ABitmapCopiedOntoItselfMovesItsPixelsWhole)
{
    // The shifts go down and right, up and left, straight down and straight right. Source and
    // target overlap, so the copy order matters: moving down from the top row would read rows it
    // has already overwritten.
    for (const ZPoint& shift : {ZPoint{1, 2}, ZPoint{-2, -1}, ZPoint{0, 3}, ZPoint{2, 0}})
    {
        ZBitmap bitmap(9, 9);
        FillRandom(bitmap, 13);
        // The bitmap is both source and target, so the expected pixels have to come from a
        // separate copy.
        const ZBitmap original(bitmap);
        ZDrawerToZBitmap drawer(bitmap);
        // Columns 1..6 (not whole rows) and whole rows.
        for (const ZRect& area : {ZRect{1, 1, 6, 6}, ZRect{0, 3, 8, 5}})
        {
            // The previous area left its pixels moved, so the original is put back before each
            // copy.
            bitmap.Assign(original);
            drawer.BitBltByValue(
                ZRect{area.left + shift.x, area.top + shift.y, area.right + shift.x, area.bottom + shift.y}, bitmap,
                ZPoint{area.left, area.top}, 255, ZBlendMode::Copy);
            for (int32_t y = area.top; y <= area.bottom; ++y)
            {
                for (int32_t x = area.left; x <= area.right; ++x)
                {
                    // Some shifted pixels leave the 9 by 9 bitmap: the whole-row area moved by (1,
                    // 2) ends at column 9. Those have no target pixel to compare.
                    if (x + shift.x >= 0 && x + shift.x < 9 && y + shift.y >= 0 && y + shift.y < 9)
                    {
                        ASSERT_EQ(bitmap.PixelAt(x + shift.x, y + shift.y), original.PixelAt(x, y))
                            << shift.x << "," << shift.y << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}
}

namespace
{
TEST(BitBltTest, CopiesOfEveryWidthMoveExactlyTheirWords)
{
    for (int32_t width = 1; width <= 40; ++width)
    {
        ZBitmap source(width, 3);
        FillRandom(source, uint32_t(width) * 3);
        for (const bool wholeRows : {true, false})
        {
            // With equal widths the copied rows lie one after another in both bitmaps. The wider
            // target leaves 5 columns on the left and 2 on the right, so each row must be moved by
            // itself and stop at its edges.
            const int32_t targetWidth = wholeRows ? width : width + 7;
            ZBitmap target = MakeBitmap(targetWidth, 3, 0x01020304);
            ZDrawerToZBitmap drawer(target);
            const int32_t left = wholeRows ? 0 : 5;
            drawer.BitBltByValue(ZRect{left, 0, left + width - 1, 2}, source, ZPoint{0, 0}, 255, ZBlendMode::Copy);
            for (int32_t y = 0; y < 3; ++y)
            {
                for (int32_t x = 0; x < targetWidth; ++x)
                {
                    // Columns outside the copied range must still hold the marker colour, so a
                    // vector step that writes beyond the row's end is caught at every width from 1
                    // to 40.
                    const bool inside = x >= left && x < left + width;
                    ASSERT_EQ(target.PixelAt(x, y), inside ? source.PixelAt(x - left, y) : 0x01020304u)
                        << width << " " << x << "," << y;
                }
            }
        }
    }
}
}
