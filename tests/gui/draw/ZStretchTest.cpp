// Scaled, one-axis stretched, rotated and arc-mapped blits.

#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "tests/gui/draw/ZDrawTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <random>

using namespace drawtest;

namespace
{
constexpr double kPi = std::numbers::pi;

// A row of columns whose blue byte names the column (opaque).
ZBitmap Columns(int32_t width, int32_t height = 1)
{
    // Blue is x * 10 and green is y, so a test can read back from one pixel which column and row
    // were sampled. The product has to stay within a byte: column 25 gives 250, while column 26
    // would give 260 and carry into green.
    ZBitmap bitmap(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            bitmap.PixelAt(x, y) = 0xFF000000u | uint32_t(y) << 8 | uint32_t(x * 10);
    return bitmap;
}

// Rectangles here include their right and bottom edges, so {0, 0, 3, 3} is 4 x 4 pixels. The step
// between samples is the source span over the destination span, both counted edge to edge: 1 / 3
// here, which puts the last destination pixel exactly on the last source pixel.
TEST(StretchBltTest, TwoByTwoOntoFourByFourWeighsByThirds)
{
    ZBitmap source(2, 2);
    source.Fill(ZColor(0xFF000000u));
    source.PixelAt(1, 0) = 0xFFFFFFFFu;
    source.PixelAt(1, 1) = 0xFFFFFFFFu;
    ZBitmap target = MakeBitmap(4, 4, 0xFF000000);
    ZDrawerToZBitmap drawer(target);
    drawer.StretchBlt(ZRect{0, 0, 3, 3}, source, ZRect{0, 0, 1, 1}, 255, ZBlendMode::Copy);
    // x = 1/3: weight 85 for the right pixel, 170 for the left; two opaque pixels mix to alpha 254, so even
    // under global alpha 255 the weight is 254.
    EXPECT_EQ(target.PixelAt(1, 0), 0xFE545454u);
    // The corners fall on whole source positions (0 and 3 * 1/3 = 1), so nothing is mixed and the
    // full alpha of 255 survives, unlike at the pixels in between.
    EXPECT_EQ(target.PixelAt(0, 0), 0xFF000000u);
    EXPECT_EQ(target.PixelAt(3, 3), 0xFFFFFFFFu);
    // Two opaque pixels half way give alpha 254, and so weight 254 under global alpha 255.
    ZBitmap white(2, 1);
    white.Fill(ZColor(0xFFFFFFFFu));
    ZBitmap blended = MakeBitmap(3, 1, 0xFF000000);
    ZDrawerToZBitmap blendDrawer(blended);
    blendDrawer.StretchBlt(ZRect{0, 0, 2, 0}, white, ZRect{0, 0, 1, 0}, 255, ZBlendMode::Copy);
    EXPECT_EQ(blended.PixelAt(1, 0), 0xFFFFFFFFu);  // one pixel high: nearest, so no half-way mix here
    // The source rectangle still covers row 0 alone; only the bitmap is now two rows high. The
    // different result below shows that the height of the bitmap, not that of the rectangle,
    // decides between nearest and mixed sampling.
    ZBitmap white2(2, 2);
    white2.Fill(ZColor(0xFFFFFFFFu));
    blendDrawer.StretchBlt(ZRect{0, 0, 2, 0}, white2, ZRect{0, 0, 1, 0}, 255, ZBlendMode::Copy);
    EXPECT_EQ(blended.PixelAt(1, 0), 0xFEFEFEFEu);
}

// Three ways of choosing a source column: a reduction whose samples fall on whole columns, an
// enlargement by nearest sampling, and a source of a single pixel, where the span and so the step
// are 0.
TEST(StretchBltTest, ColumnMappingOfReductionsOnePixelSourcesAndNearestSampling)
{
    const ZBitmap wide = Columns(10, 2);
    ZBitmap target = MakeBitmap(4, 1, 0);
    ZDrawerToZBitmap drawer(target);
    // The step is 9 / 3 = 3, so the samples fall on whole columns. The source has two rows and may
    // be mixed, but at whole positions the blue byte still names a single column.
    drawer.StretchBlt(ZRect{0, 0, 3, 0}, wide, ZRect{0, 0, 9, 0}, 255, ZBlendMode::Copy);
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(B(target.PixelAt(x, 0)), 30 * x) << x;  // columns 0, 3, 6, 9
    const ZBitmap row = Columns(5, 1);  // one pixel high: nearest, ties to even
    ZBitmap nine = MakeBitmap(9, 1, 0);
    ZDrawerToZBitmap nineDrawer(nine);
    nineDrawer.StretchBlt(ZRect{0, 0, 8, 0}, row, ZRect{0, 0, 4, 0}, 255, ZBlendMode::Copy);
    // The step is 4 / 8 = 0.5, giving positions 0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4. Halves go to
    // the even neighbour: 0.5 to 0, 1.5 and 2.5 both to 2, 3.5 to 4. Rounding halves up would give
    // 1 at x = 1 and 3 at x = 5.
    const int expected[] = {0, 0, 1, 2, 2, 2, 3, 4, 4};
    for (int32_t x = 0; x < 9; ++x)
        EXPECT_EQ(B(nine.PixelAt(x, 0)), 10 * expected[x]) << x;
    ZBitmap single = MakeBitmap(3, 3, 0);
    ZDrawerToZBitmap singleDrawer(single);
    // With equal edges on both axes, all nine destination pixels read the same source pixel (4,
    // 1).
    singleDrawer.StretchBlt(ZRect{0, 0, 2, 2}, wide, ZRect{4, 1, 4, 1}, 255, ZBlendMode::Copy);
    EXPECT_EQ(Pixels(single), std::vector<uint32_t>(9, wide.PixelAt(4, 1)));
}

// Where the source rectangle leaves the bitmap, the matching destination pixels keep their old
// colour; the picture is neither shifted nor rescaled to fill them. Both cases map one to one, so
// the cut can be counted in whole pixels.
TEST(StretchBltTest, SourceRangesBeforeAndPastTheBitmapTrimTheDestination)
{
    const ZBitmap source = Columns(8, 2);
    ZBitmap target = MakeBitmap(8, 1, 0x11111111);
    ZDrawerToZBitmap drawer(target);
    // Destination x reads column x - 2, so x = 0 and 1 have no source and x = 2 is the first to be
    // drawn, with column 0.
    drawer.StretchBlt(ZRect{0, 0, 7, 0}, source, ZRect{-2, 0, 5, 0}, 255, ZBlendMode::Copy);
    EXPECT_EQ(target.PixelAt(1, 0), 0x11111111u);
    EXPECT_EQ(B(target.PixelAt(2, 0)), 0);
    const ZBitmap narrow = Columns(4, 2);
    ZBitmap cut = MakeBitmap(8, 1, 0x11111111);
    ZDrawerToZBitmap cutDrawer(cut);
    // The rectangle asks for eight columns of a bitmap that has four: x = 3 reads the last one and
    // x = 4 onwards stays as it was.
    cutDrawer.StretchBlt(ZRect{0, 0, 7, 0}, narrow, ZRect{0, 0, 7, 0}, 255, ZBlendMode::Copy);
    EXPECT_EQ(B(cut.PixelAt(3, 0)), 30);
    EXPECT_EQ(cut.PixelAt(4, 0), 0x11111111u);
}

// The step is 6 / 15 = 0.4 from the unclipped left edge 2, so the first visible pixel, x = 7, must
// sample 5 * 0.4 = 2.0. Starting the mapping at the clip edge would put column 0 there and shift
// the picture whenever only part of it is redrawn.
TEST(StretchBltTest, ClippingKeepsTheSamplePositions)
{
    const ZBitmap source = Columns(7, 3);
    ZBitmap whole = MakeBitmap(20, 3, 0), clipped = MakeBitmap(20, 3, 0);
    ZDrawerToZBitmap wholeDrawer(whole), clippedDrawer(clipped);
    clippedDrawer.SetClipRect(ZRect{7, 0, 12, 2});
    for (ZDrawerToZBitmap* drawer : {&wholeDrawer, &clippedDrawer})
        drawer->StretchBlt(ZRect{2, 0, 17, 2}, source, ZRect{0, 0, 6, 2}, 255, ZBlendMode::Copy);
    for (int32_t x = 7; x <= 12; ++x)
        EXPECT_EQ(clipped.PixelAt(x, 1), whole.PixelAt(x, 1)) << x;
    EXPECT_EQ(clipped.PixelAt(6, 1), 0u);
}

// Calls the static copy loop directly, so the interpolation code can be chosen by hand. The first
// call must run while the target still has its plain fill, since it is checked by finding that
// fill unchanged; the later calls draw over one another. Seven pixels over four columns give a
// step of 3 / 6 = 0.5.
TEST(StretchBltTest, SamplingCodesOfTheCopyLoop)
{
    const ZBitmap source = Columns(4, 4);
    ZBitmap target = MakeBitmap(7, 7, 0x11111111);
    ZDrawerToZBitmap::StretchBltKernelCopy(target, ZRect{0, 0, 6, 6}, source, 0, 0, 3, 3, ZColor(0xFFFFFFFFu),
                                           ZInterpolation(3));
    EXPECT_EQ(Pixels(target), std::vector<uint32_t>(49, 0x11111111u));  // unknown code: nothing
    ZDrawerToZBitmap::StretchBltKernelCopy(target, ZRect{0, 0, 6, 6}, source, 0, 0, 3, 3, ZColor(0xFFFFFFFFu),
                                           ZInterpolation::Nearest);
    EXPECT_EQ(B(target.PixelAt(1, 0)), 0);  // nearest: 0.5 rounds to 0
    EXPECT_EQ(B(target.PixelAt(3, 0)), 20);  // 1.5 rounds to 2
    ZDrawerToZBitmap::StretchBltKernelCopy(target, ZRect{0, 0, 6, 6}, source, 0, 0, 3, 3, ZColor(0xFFFFFFFFu),
                                           ZInterpolation::Bicubic);
    EXPECT_EQ(B(target.PixelAt(2, 0)), 10);  // bicubic keeps pixel centres
    const ZBitmap thin = Columns(4, 1);
    ZDrawerToZBitmap::StretchBltKernelCopy(target, ZRect{0, 0, 6, 0}, thin, 0, 0, 3, 0, ZColor(0xFFFFFFFFu),
                                           ZInterpolation(3));
    EXPECT_EQ(B(target.PixelAt(3, 0)), 20);  // a source one pixel high samples nearest whatever the code
}

// This blit scales the columns but repeats the rows unscaled, as tiles as high as the source
// rectangle. Destination row y shows source row src.top + (y - dst.top) % height, so here rows 3,
// 4 and 5 show 0, 1 and 2.
TEST(StretchBltHTest, RowsRepeatFromTheUnclippedTop)
{
    const ZBitmap source = Columns(3, 3);  // green byte names the row
    ZBitmap target = MakeBitmap(3, 10, 0);
    ZDrawerToZBitmap drawer(target);
    drawer.SetClipRect(ZRect{0, 3, 2, 9});
    drawer.StretchBltH(ZRect{0, 0, 2, 9}, source, ZRect{0, 0, 2, 2}, 255, ZBlendMode::Copy);
    for (int32_t y = 3; y < 10; ++y)
        EXPECT_EQ(G(target.PixelAt(1, y)), y % 3) << y;
    EXPECT_EQ(target.PixelAt(1, 2), 0u);
    // A block of rows 1 and 2: t, t + 1, t + 2, t + 3 show 1, 2, 1, 2.
    ZBitmap block = MakeBitmap(3, 4, 0);
    ZDrawerToZBitmap blockDrawer(block);
    blockDrawer.StretchBltH(ZRect{0, 0, 2, 3}, source, ZRect{0, 1, 2, 2}, 255, ZBlendMode::Copy);
    EXPECT_EQ(G(block.PixelAt(0, 0)), 1);
    EXPECT_EQ(G(block.PixelAt(0, 1)), 2);
    EXPECT_EQ(G(block.PixelAt(0, 2)), 1);
    EXPECT_EQ(G(block.PixelAt(0, 3)), 2);
}

// The horizontal stretch stops at the last source column just as the two-axis one does, whether or
// not a clip is set.
TEST(StretchBltHTest, TheSourceEndShortensTheDestination)
{
    const ZBitmap source = Columns(5, 2);
    ZBitmap target = MakeBitmap(8, 1, 0x11111111);
    ZDrawerToZBitmap drawer(target);
    // One to one with an offset of 1: x = 3 reads column 4, the last of five, and x = 4 would read
    // column 5.
    drawer.StretchBltH(ZRect{0, 0, 7, 0}, source, ZRect{1, 0, 8, 0}, 255, ZBlendMode::Copy);
    EXPECT_EQ(B(target.PixelAt(3, 0)), 40);
    EXPECT_EQ(target.PixelAt(4, 0), 0x11111111u);
    ZBitmap clipped = MakeBitmap(8, 1, 0x11111111);
    ZDrawerToZBitmap clippedDrawer(clipped);
    clippedDrawer.SetClipRect(ZRect{0, 0, 3, 0});
    // The step is 6 / 4 = 1.5, so x = 2 reads column 3 and x = 3 would read 4.5. The clip still
    // admits x = 3, so it is the end of the source that leaves that pixel alone.
    clippedDrawer.StretchBltH(ZRect{0, 0, 4, 0}, source, ZRect{0, 0, 6, 0}, 255, ZBlendMode::Copy);
    EXPECT_NE(clipped.PixelAt(2, 0), 0x11111111u);
    EXPECT_EQ(clipped.PixelAt(3, 0), 0x11111111u);  // 4.5 lies past the last column
}

// The counterpart with the axes exchanged: rows are scaled and columns repeat. The clip starts at
// x = 2, inside the first tile of three columns, so that pixel must show column 1 + 2 = 3; a tile
// restarted at the clip edge would show column 1.
TEST(StretchBltVTest, ColumnsRepeatFromTheUnclippedLeft)
{
    const ZBitmap source = Columns(4, 2);
    ZBitmap target = MakeBitmap(8, 2, 0);
    ZDrawerToZBitmap drawer(target);
    drawer.SetClipRect(ZRect{2, 0, 7, 1});
    drawer.StretchBltV(ZRect{0, 0, 7, 1}, source, ZRect{1, 0, 3, 1}, 255, ZBlendMode::Copy);
    for (int32_t x = 2; x < 8; ++x)
        EXPECT_EQ(B(target.PixelAt(x, 1)), 10 * (1 + x % 3)) << x;
    const ZBitmap tall = Columns(2, 4);
    ZBitmap cut = MakeBitmap(1, 4, 0x11111111);
    ZDrawerToZBitmap cutDrawer(cut);
    // Rows 0 to 6 over four destination rows give a step of 2: row 1 reads source row 2, and row 2
    // would read row 4 of a bitmap whose last row is 3.
    cutDrawer.StretchBltV(ZRect{0, 0, 0, 3}, tall, ZRect{0, 0, 0, 6}, 255, ZBlendMode::Copy);
    EXPECT_EQ(G(cut.PixelAt(0, 1)), 2);
    EXPECT_EQ(cut.PixelAt(0, 2), 0x11111111u);
}

// A 7 x 7 picture whose right half (columns 4..6) is red and left half blue, and whose top row is green.
ZBitmap Halves()
{
    // All rows are alike, and the middle column 3 belongs to the blue side. Only columns differ,
    // so a colour found after turning tells which side of the picture landed there.
    ZBitmap picture(7, 7);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 7; ++x)
            picture.PixelAt(x, y) = x >= 4 ? 0xFFFF0000u : 0xFF0000FFu;
    return picture;
}

TEST(RotatedBltTest, AngleZeroDrawsThePictureAndAQuarterTurnMovesTheRightHalfUp)
{
    const ZBitmap picture = Halves();
    ZBitmap target = MakeBitmap(7, 7, 0);
    ZDrawerToZBitmap drawer(target);
    drawer.RotatedBlt(ZRect{0, 0, 6, 6}, picture, ZRect{0, 0, 6, 6}, 0.0f, 255, ZBlendMode::Copy);
    EXPECT_EQ(Pixels(target), Pixels(picture));
    ZBitmap turned = MakeBitmap(7, 7, 0);
    ZDrawerToZBitmap turnedDrawer(turned);
    // With a sine of 1 and a cosine of about 0, a pixel above the centre samples to the right of
    // it: (3, 0) lies 3 above the centre and reads column 3 + 3 = 6, which is red, while (3, 6)
    // reads column 0, which is blue.
    turnedDrawer.RotatedBlt(ZRect{0, 0, 6, 6}, picture, ZRect{0, 0, 6, 6}, float(kPi / 2), 255, ZBlendMode::Copy);
    EXPECT_EQ(turned.PixelAt(3, 0), 0xFFFF0000u);
    EXPECT_EQ(turned.PixelAt(3, 6), 0xFF0000FFu);
}

// The loss comes from single precision. The last pixel maps to 7 * 7 * (1 / 7), which as floats
// comes out just above 7 and so outside the source range. With seven pixels, 6 * 6 * (1 / 6)
// rounds to exactly 6, which is why the 7 x 7 picture of the test before is drawn whole.
TEST(RotatedBltTest, EightPixelsLoseTheirLastColumnAndThinDestinationsDrawNothing)
{
    ZBitmap picture(8, 8);
    picture.Fill(ZColor(0xFFFFFFFFu));
    ZBitmap target = MakeBitmap(8, 8, 0);
    ZDrawerToZBitmap drawer(target);
    drawer.RotatedBlt(ZRect{0, 0, 7, 7}, picture, ZRect{0, 0, 7, 7}, 0.0f, 255, ZBlendMode::Copy);
    EXPECT_EQ(target.PixelAt(6, 6), 0xFFFFFFFFu);
    EXPECT_EQ(target.PixelAt(7, 3), 0u);
    EXPECT_EQ(target.PixelAt(3, 7), 0u);
    ZBitmap thin = MakeBitmap(8, 8, 0);
    ZDrawerToZBitmap thinDrawer(thin);
    // A destination one pixel wide has a span of 0 to divide by, and an angle that is not a number
    // yields no usable position. Neither call may draw, so both can share one bitmap and one
    // check.
    thinDrawer.RotatedBlt(ZRect{3, 0, 3, 7}, picture, ZRect{0, 0, 7, 7}, 0.3f, 255, ZBlendMode::Copy);
    thinDrawer.RotatedBlt(ZRect{0, 0, 7, 7}, picture, ZRect{0, 0, 7, 7}, std::nanf(""), 255, ZBlendMode::Copy);
    EXPECT_EQ(Pixels(thin), std::vector<uint32_t>(64, 0u));
}

// The rotation has to turn about the centre of the whole destination, not of its visible part.
// Random pixels make even a small shift of the sample positions show up; only the pixels inside
// the clip are compared.
TEST(RotatedBltTest, ClippingShowsTheSamePixels)
{
    ZBitmap picture(9, 9);
    FillRandom(picture, 77);
    ZBitmap whole = MakeBitmap(20, 20, 0), clipped = MakeBitmap(20, 20, 0);
    ZDrawerToZBitmap wholeDrawer(whole), clippedDrawer(clipped);
    clippedDrawer.SetClipRect(ZRect{8, 3, 14, 11});
    for (ZDrawerToZBitmap* drawer : {&wholeDrawer, &clippedDrawer})
        drawer->RotatedBlt(ZRect{2, 2, 17, 17}, picture, ZRect{0, 0, 8, 8}, 0.7f, 255, ZBlendMode::Copy);
    for (int32_t y = 3; y <= 11; ++y)
        for (int32_t x = 8; x <= 14; ++x)
            EXPECT_EQ(clipped.PixelAt(x, y), whole.PixelAt(x, y));
}

TEST(RotatedBltTest, AWhitePictureBlendsToTheBilinearSteps)
{
    ZBitmap picture(5, 5);
    picture.Fill(ZColor(0xFFFFFFFFu));
    ZBitmap target = MakeBitmap(9, 9, 0xFF000000);
    ZDrawerToZBitmap drawer(target);
    // Five pixels over nine give a step of 0.5, so odd coordinates lie between two centres. The
    // loss counts twice because the sample's alpha is also its weight: 254 * 254 / 256 is cut to
    // 252 and 253 * 253 / 256 to 250, over a black ground that adds nothing.
    drawer.RotatedBlt(ZRect{0, 0, 8, 8}, picture, ZRect{0, 0, 4, 4}, 0.0f, 255, ZBlendMode::AlphaBlend);
    EXPECT_EQ(target.PixelAt(0, 0), 0xFFFFFFFFu);  // a pixel centre
    EXPECT_EQ(target.PixelAt(1, 0), 0xFFFCFCFCu);  // between centres in one direction: sample 254, 252
    EXPECT_EQ(target.PixelAt(1, 1), 0xFFFAFAFAu);  // in both: sample 253, 250
}

// Which pixels of a 9 x 9 destination an arc from a to b draws (its centre is the pixel (4, 4)).
std::vector<bool> Sector(double a, double b, const ZRect& clip = ZRect{0, 0, 8, 8})
{
    // Source and destination have the same size, so the source's end cannot cut the sector, and
    // opaque white on a zeroed target makes "not 0" mean "drawn". The flags follow the row by row
    // order that At() indexes.
    ZBitmap source(9, 9);
    source.Fill(ZColor(0xFFFFFFFFu));
    ZBitmap target = MakeBitmap(9, 9, 0);
    ZDrawerToZBitmap drawer(target);
    drawer.SetClipRect(clip);
    drawer.StretchBltArc(ZRect{0, 0, 8, 8}, source, ZRect{0, 0, 8, 8}, a, b, 255, ZBlendMode::Copy);
    std::vector<bool> drawn;
    for (uint32_t p : Pixels(target))
        drawn.push_back(p != 0);
    return drawn;
}

bool At(const std::vector<bool>& sector, int32_t x, int32_t y) { return sector[size_t(y * 9 + x)]; }

// Angles run clockwise on the screen from straight down: left is pi / 2, up is pi, right is 3 pi /
// 2, and straight down itself counts as 2 pi. Both ends of a range belong to it.
TEST(StretchBltArcTest, TheSectorTest)
{
    const auto all = Sector(0, 2 * kPi);
    EXPECT_EQ(std::count(all.begin(), all.end(), true), 81);
    // The two angles may come in either order; the smaller is taken as the start, so a reversed
    // range is not the complement.
    EXPECT_EQ(Sector(2 * kPi, 0), all);
    const auto right = Sector(kPi, 2 * kPi);
    EXPECT_TRUE(At(right, 8, 0));
    EXPECT_TRUE(At(right, 4, 0));  // straight up: pi
    EXPECT_TRUE(At(right, 4, 8));  // straight down: 2 pi
    EXPECT_FALSE(At(right, 3, 2));
    const auto lower = Sector(0, kPi);
    EXPECT_FALSE(At(lower, 4, 8));  // straight down is 2 pi, never 0
    EXPECT_TRUE(At(lower, 0, 8));
    const auto upperLeft = Sector(kPi / 2, kPi);
    EXPECT_TRUE(At(upperLeft, 0, 4));
    EXPECT_TRUE(At(upperLeft, 4, 0));
    EXPECT_TRUE(At(upperLeft, 1, 1));
    EXPECT_FALSE(At(upperLeft, 7, 1));
    EXPECT_FALSE(At(upperLeft, 4, 4));  // the centre points right (3 pi / 2)
    // A narrow range around 3 pi / 2 = 4.712 picks up the centre pixel, whose direction is
    // undefined and is fixed to "right" by the rule.
    EXPECT_TRUE(At(Sector(4.7, 4.72), 4, 4));
    // Range ends are not reduced modulo 2 pi. Pixel angles go no higher than 2 pi = 6.283, so 7 to
    // 8 selects nothing, although 7 - 2 pi would be a valid direction.
    const auto none = Sector(7, 8);
    EXPECT_EQ(std::count(none.begin(), none.end(), true), 0);
    // The negative start does not wrap round either. Pixel (3, 8) lies 1 left and 4 down, at
    // atan(1 / 4) = 0.245, and is in; (4, 7) is straight down at 2 pi and is out.
    const auto wrapped = Sector(-1, 0.5);
    EXPECT_TRUE(At(wrapped, 4, 7) == false && At(wrapped, 3, 8));  // angles up to 0.5 only, from the left of down
    const auto clipped = Sector(kPi / 2, kPi, ZRect{2, 1, 6, 7});
    for (int32_t y = 1; y <= 7; ++y)
        for (int32_t x = 2; x <= 6; ++x)
            EXPECT_EQ(At(clipped, x, y), At(upperLeft, x, y)) << x << "," << y;
}

// The arc blit drops the fraction of the source position, where the plain stretch rounds: x = 8
// maps to 8 * 4 / 9 = 3.56 and reads column 3, not 4. The full angle range is used so that the
// sector test hides no pixel.
TEST(StretchBltArcTest, SamplingTruncatesAndTheSourceEndCuts)
{
    const ZBitmap source = Columns(6, 2);
    ZBitmap target = MakeBitmap(10, 1, 0x11111111);
    ZDrawerToZBitmap drawer(target);
    drawer.StretchBltArc(ZRect{0, 0, 9, 0}, source, ZRect{0, 0, 4, 0}, 0, 2 * kPi, 255, ZBlendMode::Copy);
    // Step 4 / 9: columns 0, 0, 0, 1, 1, 2, 2, 3, 3, 4.
    const int expected[] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4};
    for (int32_t x = 0; x < 10; ++x)
        EXPECT_EQ(B(target.PixelAt(x, 0)), 10 * expected[x]) << x;
    ZBitmap shifted = MakeBitmap(10, 1, 0x11111111);
    ZDrawerToZBitmap shiftedDrawer(shifted);
    // The mapping is one to one with an offset of -2, so x = 2 to 7 read columns 0 to 5, and
    // pixels on both sides of that keep their old colour.
    shiftedDrawer.StretchBltArc(ZRect{0, 0, 9, 0}, source, ZRect{-2, 0, 7, 0}, 0, 2 * kPi, 255, ZBlendMode::Copy);
    EXPECT_EQ(shifted.PixelAt(1, 0), 0x11111111u);
    EXPECT_EQ(B(shifted.PixelAt(2, 0)), 0);
    EXPECT_EQ(B(shifted.PixelAt(7, 0)), 50);
    EXPECT_EQ(shifted.PixelAt(8, 0), 0x11111111u);  // would read column 6
}

// The arc angle of a pixel by the selection rule, pixel by pixel.
double RuleAngle(double dx, double dy)
{
    // y grows downwards, so atan2 gives pi / 2 for straight down; adding 3 pi / 2 makes that 2 pi,
    // which is not above the limit and stays. Left gives pi, goes over the limit and becomes pi /
    // 2. The wrapped value is taken from phi rather than as alpha - 2 pi, because the two can
    // differ in the last digit and range ends are compared exactly.
    const double phi = (std::fabs(dx) < 1e-10 && std::fabs(dy) < 1e-10) ? 0.0 : std::atan2(dy, dx);
    const double alpha = phi + 4.71238898038469;
    return alpha > 6.283185307179586 ? phi - 1.5707963267948966 : alpha;
}

// The drawer finds the drawn pixels of a row from a few tests; every pixel must still be the rule's: seeded
// destinations of odd and even sizes partly outside the bitmap and the clip, scaled sources, the angles that put
// pixel centres exactly on a ray or the range's ends on the sides' ends (down, up, 0, 2 pi), empty and reversed
// ranges, ranges ending at or holding just a pixel's own angle, angles outside 0..2 pi or not numbers, and destinations
// millions of pixels wide or high. The selection is checked against the full range drawn on a copy, so the mapping and
// the modes are the other tests' concern.
TEST(StretchBltArcTest, EveryPixelFollowsTheSelectionRule)
{
    // All choices come from this one seeded generator in sequence. Adding, removing or reordering
    // a draw therefore changes the cases of all later rounds.
    std::mt19937 random(2024);
    const auto uniform = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
    // The multiples of pi / 4 are the axes and diagonals, and atan2(1, 2) + 3 pi / 2 is a ray
    // through offsets such as (2, 1) and (4, 2). 1e-17 starts a range just above 0, and
    // 6.283185307179585 ends one just short of the straight-down pixels at 2 pi.
    const double specials[] = {0.0,
                               2 * kPi,
                               kPi,
                               kPi / 2,
                               3 * kPi / 2,
                               kPi / 4,
                               3 * kPi / 4,
                               5 * kPi / 4,
                               7 * kPi / 4,
                               std::atan2(1.0, 2.0) + 3 * kPi / 2,
                               1e-17,
                               6.283185307179585,
                               -1.0,
                               7.0,
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};
    const auto angle = [&]
    {
        // About one angle in three is an arbitrary one, reaching half a radian beyond both ends of
        // the circle; the others are drawn from the list above.
        if (uniform(0, 2) == 0)
            return std::uniform_real_distribution<double>(-0.5, 2 * kPi + 0.5)(random);
        return specials[size_t(uniform(0, int32_t(std::size(specials)) - 1))];
    };
    const ZBlendMode modes[] = {ZBlendMode::AlphaBlend, ZBlendMode::Copy, ZBlendMode::Screen};
    ZBitmap source(24, 20);
    FillRandom(source, 5);
    for (int32_t round = 0; round < 1500; ++round)
    {
        const int32_t width = uniform(1, 60), height = uniform(1, 45);
        ZBitmap before(width, height);
        FillRandom(before, uint32_t(round));
        ZRect dst{uniform(-20, 40), uniform(-20, 30), 0, 0};
        dst.right = dst.left + uniform(0, 70);
        dst.bottom = dst.top + uniform(0, 60);
        // Round 0, 50, 100 and so on take the very wide destination, and 25, 75 and so on the very
        // high one. Their centres lie far outside the bitmap, so its pixels differ only minutely
        // in angle.
        if (round % 25 == 0)
            dst = round % 50 == 0 ? ZRect{-2000000000, 2, 30, 40} : ZRect{3, -5, 40, 2000000000};
        ZRect src{uniform(0, 6), uniform(0, 6), 0, 0};
        src.right = src.left + uniform(0, 30);
        src.bottom = src.top + uniform(0, 25);
        // The left edge is at most a third of the width and the right edge at least half, so the
        // clip is never empty, even for a bitmap one pixel wide, where both are 0. The rows work
        // the same way.
        const ZRect clip{uniform(0, width / 3), uniform(0, height / 3), uniform(width / 2, width - 1),
                         uniform(height / 2, height - 1)};
        // A destination of odd size has its centre on a pixel, one of even size between two: 0 to
        // 8 gives 4, but 0 to 9 gives 4.5.
        const double cx = (double(dst.left) + dst.right) * 0.5, cy = (double(dst.top) + dst.bottom) * 0.5;
        // A range ending at a pixel's own angle, or holding that angle alone, draws that pixel.
        const double own = RuleAngle(double(uniform(0, width - 1)) - cx, double(uniform(0, height - 1)) - cy);
        // Round 9 sets only a to the pixel's own angle. Round 6 sets both, so the range holds that
        // single angle. As 6 is a multiple of 3, b is never the pixel's own angle without a being
        // it too.
        const double a = round % 3 == 0 || round % 25 == 0 ? own : angle(), b = round % 6 == 0 ? own : angle();
        const ZBlendMode mode = modes[round % 3];
        const auto alpha = static_cast<uint8_t>(uniform(1, 255));
        const auto draw = [&](double from, double to)
        {
            // Each call starts from a fresh copy of the same background; drawing twice into one
            // bitmap would blend over the first result and spoil the comparison.
            ZBitmap target;
            target.Assign(before);
            ZDrawerToZBitmap drawer(target);
            drawer.SetClipRect(clip);
            drawer.StretchBltArc(dst, source, src, from, to, alpha, mode);
            return target;
        };
        const ZBitmap all = draw(0, 2 * kPi), drawn = draw(a, b);
        // The argument order matters when an angle is not a number. std::min and std::max return
        // their first argument if the comparison is false, so such an a makes both ends not a
        // number and selects nothing, while such a b leaves lo = hi = a, a range of one angle.
        const double lo = std::min(a, b), hi = std::max(a, b);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                const double n = RuleAngle(double(x) - cx, double(y) - cy);
                const bool selected = n >= lo && n <= hi;
                // Pixels outside the clip are compared as well: there the full drawing equals the
                // background, so whichever side is chosen, the pixel has to be unchanged.
                ASSERT_EQ(drawn.PixelAt(x, y), (selected ? all : before).PixelAt(x, y))
                    << "round " << round << " angles " << a << ", " << b << " at " << x << "," << y;
            }
    }
}
}

namespace
{
// Checks the scaled blit pixel by pixel against a slow model: the source sampled at the mapped
// position, then blended by the reference rule. Results must be equal to the bit, so the model has
// to repeat the float arithmetic step by step.
TEST(StretchBltTest, EveryScaleAndClipMatchesTheSamplerAndThePixelRule)
{
    ZBitmap source(13, 9);
    FillRandom(source, 91);
    const ZRect clips[] = {{0, 0, 39, 29}, {3, 2, 30, 27}};
    for (const ZRect& clip : clips)
    {
        // Width 13 and height 9 draw the picture at its own size.
        for (const int32_t width : {1, 2, 5, 13, 26, 37})
        {
            for (const int32_t bottom : {28, 8})
            {
                for (uint8_t g : {uint8_t(255), uint8_t(100)})
                {
                    ZBitmap target(40, 30), before(40, 30);
                    FillRandom(target, uint32_t(width) + g);
                    before.Assign(target);
                    ZDrawerToZBitmap drawer(target);
                    drawer.SetClipRect(clip);
                    // The rectangle starts at column 1 and ends at column `width`, so it is
                    // `width` pixels wide. Under the second clip, which starts at column 3, widths
                    // 1 and 2 are wholly hidden and the bitmap must not change.
                    const ZRect dst{1, 0, width, bottom};
                    drawer.StretchBlt(dst, source, ZRect{0, 0, 12, 8}, g, ZBlendMode::AlphaBlend);
                    // One column has no span to divide by, so its step is 0 and it samples source
                    // column 0.
                    const float stepX = width == 1 ? 0.0f : 12.0f / float(width - 1);
                    const float stepY = 8.0f / float(bottom);
                    for (int32_t y = 0; y < 30; ++y)
                    {
                        for (int32_t x = 0; x < 40; ++x)
                        {
                            uint32_t expected = before.PixelAt(x, y);
                            if (y >= clip.top && y <= std::min(bottom, clip.bottom) && x >= std::max(1, clip.left) &&
                                x <= std::min(width, clip.right))
                            {
                                // The mapping from the clipped start, as the loops compute it.
                                const float sx = float(x - std::max(1, clip.left)) * stepX +
                                                 float(std::max(1, clip.left) - 1) * stepX;
                                const float sy = float(y - clip.top) * stepY + float(clip.top) * stepY;
                                const uint32_t s = source.SampleBilinear(sx, sy).GetARGB();
                                // The weight combines the sample's own alpha with the global alpha
                                // g, so the random alphas of the source are tested along with the
                                // colours.
                                expected = ReferenceBlend(1, expected, s, MixWeight(A(s), g));
                            }
                            ASSERT_EQ(target.PixelAt(x, y), expected) << width << "x" << bottom << " " << x << "," << y;
                        }
                    }
                }
            }
        }
    }
}
}

namespace
{
// Rows stretched up, kept and squeezed: each destination row samples the source rows its cell names, whichever
// rows the row before it sampled.
TEST(StretchBltTest, EveryRowScaleMatchesTheSampler)
{
    // With 31 source rows, height 90 has a step of 30 / 89 = 0.34, so neighbouring rows often mix
    // the same source pair; height 31 moves on one row at a time; height 12, with 30 / 11 = 2.73,
    // skips rows. Anything kept from one row to the next must survive all three patterns.
    ZBitmap source(23, 31);
    FillRandom(source, 95);
    for (int32_t height : {2, 5, 12, 31, 47, 90})
    {
        ZBitmap target(30, 90), before(30, 90);
        FillRandom(target, uint32_t(height));
        before.Assign(target);
        ZDrawerToZBitmap drawer(target);
        drawer.StretchBlt(ZRect{0, 0, 29, height - 1}, source, ZRect{0, 0, 22, 30}, 200, ZBlendMode::AlphaBlend);
        const float stepX = 22.0f / 29.0f, stepY = height == 1 ? 0.0f : 30.0f / float(height - 1);
        for (int32_t y = 0; y < 90; ++y)
            for (int32_t x = 0; x < 30; ++x)
            {
                uint32_t expected = before.PixelAt(x, y);
                if (y < height)
                {
                    // Nothing is clipped on the left or top, so the start offset is 0 and a single
                    // product gives the position.
                    const uint32_t s = source.SampleBilinear(float(x) * stepX, float(y) * stepY).GetARGB();
                    expected = ReferenceBlend(1, expected, s, MixWeight(A(s), 200));
                }
                ASSERT_EQ(target.PixelAt(x, y), expected) << height << " at " << x << "," << y;
            }
    }
}
}

namespace
{
TEST(RotatedBltTest, EveryAngleAndClipMatchesTheSamplerAndThePixelRule)
{
    ZBitmap source(11, 7);
    FillRandom(source, 93);
    for (float angle : {0.0f, 0.3f, -1.2f, 2.5f, 3.14159f})
    {
        for (const ZRect& clip : {ZRect{0, 0, 39, 29}, ZRect{5, 3, 27, 22}})
        {
            ZBitmap target(40, 30), before(40, 30);
            FillRandom(target, 17);
            before.Assign(target);
            ZDrawerToZBitmap drawer(target);
            drawer.SetClipRect(clip);
            const ZRect dst{2, 1, 33, 26};
            drawer.RotatedBlt(dst, source, ZRect{0, 0, 10, 6}, angle, 180, ZBlendMode::AlphaBlend);
            // The mapping as the loops compute it, in single precision.
            const float s = std::sin(angle), c = std::cos(angle);
            // The centre is half the source spans of 10 and 6, and the two factors are one over
            // the destination spans, 33 - 2 = 31 and 26 - 1 = 25.
            const float cx = 5.0f, cy = 3.0f, iw = 1.0f / 31.0f, ih = 1.0f / 25.0f;
            for (int32_t y = 0; y < 30; ++y)
            {
                for (int32_t x = 0; x < 40; ++x)
                {
                    uint32_t expected = before.PixelAt(x, y);
                    const bool visible = x >= std::max(2, clip.left) && x <= std::min(33, clip.right) &&
                                         y >= std::max(1, clip.top) && y <= std::min(26, clip.bottom);
                    // Destination offsets are scaled to source units first and then taken relative
                    // to the source centre, so the turn happens in source space. The parentheses
                    // fix the order of rounding: x * 10 * iw is not the same float as x * (10 /
                    // 31) in all cases.
                    const float a = ((float(x - 2) * 10.0f) * iw) + (0.0f - cx);
                    const float e = ((float(y - 1) * 6.0f) * ih) + (0.0f - cy);
                    const float sx = ((a * c) + cx) - (e * s);
                    const float sy = (e * c) + ((a * s) + cy);
                    // Positions exactly on the edge count as inside. At angle 0 the left column x
                    // = 2 gives a = -5 and sx = 0 and is drawn; a position that rounds past 10 or
                    // 6 leaves the background.
                    if (visible && sx >= 0.0f && sx <= 10.0f && sy >= 0.0f && sy <= 6.0f)
                    {
                        const uint32_t sample = source.SampleBilinear(sx, sy).GetARGB();
                        expected = ReferenceBlend(1, expected, sample, MixWeight(A(sample), 180));
                    }
                    ASSERT_EQ(target.PixelAt(x, y), expected) << angle << " at " << x << "," << y;
                }
            }
        }
    }
}
}
