// Bitmaps: sizes, copies, clips, the blit clip, fills, the indexed mode, system bitmaps and sampling.

#include "library/gui/draw/ZBitmap.h"
#include "library/core/ZException.h"
#include "tests/gui/draw/ZDrawTestSupport.h"

#include <gtest/gtest.h>

using namespace drawtest;

namespace
{
// White here is the full word 0xFFFFFFFF, so a fresh bitmap has alpha 255 as well as white colour
// bytes. The clip rectangle holds inclusive edges: a size of 3 by 2 gives right 2 and bottom 1.
TEST(ZBitmapTest, ANewSizeIsOpaqueWhiteAndTheSameSizeKeepsThePixels)
{
    ZBitmap bitmap(3, 2);
    EXPECT_EQ(bitmap.GetClipRect(), (ZRect{0, 0, 2, 1}));
    EXPECT_EQ(Pixels(bitmap), std::vector<uint32_t>(6, 0xFFFFFFFFu));
    EXPECT_TRUE(bitmap.IsChanged());
    bitmap.PixelAt(1, 1) = 0x12345678;
    bitmap.ClearChanged();
    // Asking for the size already held must keep the pixels yet still mark the bitmap changed. The
    // flag was cleared just above, so the later check can only pass through this call.
    bitmap.SetSize(3, 2);
    EXPECT_EQ(bitmap.PixelAt(1, 1), 0x12345678u);
    EXPECT_TRUE(bitmap.IsChanged());
    // One more column is enough to count as a new size, and the marked pixel is not carried over
    // even though (1, 1) still lies inside.
    bitmap.SetSize(4, 2);
    EXPECT_EQ(bitmap.PixelAt(1, 1), 0xFFFFFFFFu);
}

TEST(ZBitmapTest, ANonPositiveSizeLeavesItEmptyWithoutAChange)
{
    ZBitmap bitmap(5, 5);
    bitmap.ClearChanged();
    // A single side of 0 empties both: the height of 10 is dropped and reads as 0. The inclusive
    // clip then becomes right -1 and bottom -1, which is how an empty area is written.
    bitmap.SetSize(0, 10);
    EXPECT_EQ(bitmap.GetWidth(), 0);
    EXPECT_EQ(bitmap.GetHeight(), 0);
    EXPECT_EQ(bitmap.GetClipRect(), (ZRect{0, 0, -1, -1}));
    EXPECT_FALSE(bitmap.IsChanged());
    EXPECT_EQ(bitmap.GetPixels(), nullptr);
    bitmap.SetSize(-3, 4);
    EXPECT_EQ(bitmap.GetWidth(), 0);
}

TEST(ZBitmapTest, SetClipRectClampsToTheBitmapAndHandsTheRequestToTheSystemBitmap)
{
    ZBitmap bitmap;
    bitmap.SetSizeWithSystemBitmap(100, 50);
    ASSERT_NE(bitmap.GetSystemBitmap(), nullptr);
    EXPECT_FALSE(bitmap.IsChanged());
    // The bitmap clamps the request to its own 100 by 50 pixels, while the system bitmap must
    // receive the numbers as they were given.
    bitmap.SetClipRect(ZRect{-5, -5, 1000, 1000});
    EXPECT_EQ(bitmap.GetClipRect(), (ZRect{0, 0, 99, 49}));
    EXPECT_EQ(bitmap.GetSystemBitmap()->GetClipRect(), (ZRect{-5, -5, 1000, 1000}));
    // The pixels live in the system bitmap.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(bitmap.GetPixels()), bitmap.GetSystemBitmap()->GetBits());
}

TEST(ZBitmapTest, ClipBlitRectMovesTheSourceOffsetWithTheClip)
{
    ZBitmap target(100, 100);
    ZBitmap source(5, 20);
    // A result of false means something is left to draw. Cutting three columns on the left moves
    // the offset from 0 to 3, and the source, 5 wide, then has two columns left, so right becomes
    // 0 + 2 - 1 = 1.
    ZRect rect{-3, 0, 9, 9};
    ZPoint offset{0, 0};
    EXPECT_FALSE(target.ClipBlitRect(rect, source, offset));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(offset.x, 3);
    EXPECT_EQ(rect.right, 1);  // source columns 3 and 4
    ZRect beyond{0, 0, 9, 9};
    // Offset 5 is one past the last source column, 4, so nothing remains and the call answers
    // true.
    ZPoint far{5, 0};
    EXPECT_TRUE(target.ClipBlitRect(beyond, source, far));
    ZRect empty{5, 5, 4, 9};
    ZPoint zero{0, 0};
    EXPECT_TRUE(target.ClipBlitRect(empty, source, zero));
    // The width of this rectangle does not fit in 32 bits, so plain int32_t subtraction would
    // overflow. The call must still find that nothing overlaps.
    ZRect huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    ZPoint hugeOffset{INT32_MAX, INT32_MIN};
    EXPECT_TRUE(target.ClipBlitRect(huge, source, hugeOffset));
}

TEST(ZBitmapTest, CopiesOfIndexedBitmapsHoldTheirIndicesInline)
{
    std::array<uint32_t, 256> palette{};
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = 0xFF000000u | uint32_t(i) * 0x010101u;
    ZBitmap indexed;
    indexed.SetSizeIndexedWithSystemBitmap(3, 2, palette);
    ASSERT_TRUE(indexed.IsIndexed());
    EXPECT_EQ(indexed.GetIndexStride(), 4);  // rows padded to 4 bytes
    // The indices are addressed through the stride, not the width: row 1 starts at byte 4 here,
    // after one byte of padding.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            indexed.GetIndices()[y * indexed.GetIndexStride() + x] = uint8_t(10 * y + x);
    ZBitmap copy(indexed);
    EXPECT_TRUE(copy.IsIndexed());
    EXPECT_EQ(copy.GetSystemBitmap(), nullptr);
    EXPECT_EQ(copy.GetIndexStride(), 3);
    EXPECT_EQ(copy.GetClipRect(), (ZRect{0, 0, 2, 1}));
    EXPECT_TRUE(copy.IsChanged());
    // The copy drops the padding, so pixel (2, 1) sits at 1 * 3 + 2 = 5 instead of byte 6, and
    // holds 10 * 1 + 2 = 12.
    EXPECT_EQ(copy.GetIndices()[3 + 2], 12);
    EXPECT_EQ(copy.GetPalette()[200], palette[200]);
    copy.ExpandIndexed();
    EXPECT_FALSE(copy.IsIndexed());
    EXPECT_EQ(copy.PixelAt(2, 1), palette[12]);
}

TEST(ZBitmapTest, ExpandIndexedLooksEveryIndexUp)
{
    ZBitmap bitmap;
    bitmap.SetSizeIndexed(2, 1);
    // Each entry carries its number in both alpha and blue, so the lookup has to bring the
    // palette's alpha along: index 255 gives 0xFF0000FF and index 0 a fully clear word.
    for (int i = 0; i < 256; ++i)
        bitmap.GetPalette()[i] = 0x01000000u * uint32_t(i) + uint32_t(i);
    bitmap.GetIndices()[0] = 0;
    bitmap.GetIndices()[1] = 255;
    bitmap.ExpandIndexed();
    EXPECT_EQ(bitmap.PixelAt(0, 0), 0u);
    EXPECT_EQ(bitmap.PixelAt(1, 0), 0xFF0000FFu);
}

TEST(ZBitmapTest, TheAlphaSystemBitmapIsPremultiplied)
{
    ZBitmap bitmap(1, 1);
    // Each colour byte is scaled as (c * alpha) >> 8 with alpha 128: 255 gives 127, 128 gives 64
    // and 64 gives 32, hence 0x807F4020 with the alpha itself unscaled.
    bitmap.PixelAt(0, 0) = 0x80FF8040u;
    bitmap.CreateAlphaSystemBitmap();
    ASSERT_NE(bitmap.GetAlphaSystemBitmap(), nullptr);
    uint32_t stored;
    std::memcpy(&stored, bitmap.GetAlphaSystemBitmap()->GetBits(), 4);
    EXPECT_EQ(stored, 0x807F4020u);
    bitmap.ReleaseAlphaSystemBitmap();
    EXPECT_EQ(bitmap.GetAlphaSystemBitmap(), nullptr);
}

TEST(ZBitmapTest, ASystemBitmapThatCouldNotBeMadeReportsWhenSelected)
{
    // Creation with a zero width does not throw; the failure stays in the object until
    // CheckInitialized turns it into an exception.
    auto failed = ZGDIObject::CreateBitmap(0, 5);
    EXPECT_FALSE(failed->IsInitialized());
    try
    {
        failed->CheckInitialized();
        ADD_FAILURE() << "no exception";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage(), ZString("Specified GDI object is not initialized."));
    }
    auto indexed = ZGDIObject::CreateIndexedBitmap(3, 2, {});
    EXPECT_EQ(indexed->GetStride(), 4);
}

TEST(ZBitmapTest, FreeLeavesNoBufferNoSystemBitmapsAndNoTexture)
{
    ZBitmap bitmap;
    bitmap.SetSizeWithSystemBitmap(4, 4);
    bitmap.CreateAlphaSystemBitmap();
    bitmap.SetTexture(std::make_unique<ZBitmapTexture>());
    bitmap.Free();
    EXPECT_EQ(bitmap.GetPixels(), nullptr);
    EXPECT_EQ(bitmap.GetSystemBitmap(), nullptr);
    EXPECT_EQ(bitmap.GetAlphaSystemBitmap(), nullptr);
    EXPECT_EQ(bitmap.GetTexture(), nullptr);
}

TEST(ZBitmapTest, FillAndSetAlphaAllReachEveryPixelOrPaletteEntry)
{
    ZBitmap bitmap(4, 3);
    bitmap.Fill(ZColor(0x11223344u));
    // Only the top byte changes, 0x11 to 0x80, and the three colour bytes from the fill remain.
    bitmap.SetAlphaAll(0x80);
    EXPECT_EQ(Pixels(bitmap), std::vector<uint32_t>(12, 0x80223344u));
    ZBitmap indexed;
    indexed.SetSizeIndexed(2, 2);
    // An indexed bitmap is filled through its palette, so the last entry must hold the colour too.
    indexed.Fill(ZColor(0xFF010203u));
    EXPECT_EQ(indexed.GetPalette()[255], 0xFF010203u);
}

TEST(ZBitmapTest, BilinearSamplesKeepPixelsAtCentresAndMixInEightBitSteps)
{
    ZBitmap bitmap(2, 2);
    bitmap.Fill(ZColor(0xFFFFFFFFu));
    EXPECT_EQ(bitmap.SampleBilinear(0.0f, 0.0f).GetARGB(), 0xFFFFFFFFu);
    // The two weights add up to 255, not 256, so mixing white with white gives (255 * 255) >> 8 =
    // 254. Mixing in both directions loses a step twice and gives 253, while an exact centre skips
    // the loss.
    EXPECT_EQ(bitmap.SampleBilinear(0.5f, 0.0f).GetARGB(), 0xFEFEFEFEu);
    EXPECT_EQ(bitmap.SampleBilinear(0.5f, 0.5f).GetARGB(), 0xFDFDFDFDu);
    bitmap.PixelAt(0, 0) = 0xFF000000u;
    // One third of the way: weight 85 for the right pixel, 170 for the left.
    EXPECT_EQ(bitmap.SampleBilinear(1.0f / 3.0f, 0.0f).GetRed(), (255 * 85 + 0 * 170) >> 8);
    // Positions outside the bitmap read its edge.
    EXPECT_EQ(bitmap.SampleBilinear(-5.0f, 9.0f).GetARGB(), bitmap.PixelAt(0, 1));
    // NaN has to read column 0 and a huge value the last row; converting either straight to an
    // integer would be undefined.
    EXPECT_EQ(bitmap.SampleBilinear(std::nanf(""), 1e30f).GetARGB(), bitmap.PixelAt(0, 1));
}

TEST(ZBitmapTest, BicubicSamplesKeepPixelsAtCentres)
{
    ZBitmap bitmap(4, 4);
    FillRandom(bitmap, 3);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(bitmap.SampleBicubic(float(x), float(y)).GetARGB(), bitmap.PixelAt(x, y));
    ZBitmap ramp(4, 1);
    for (int32_t x = 0; x < 4; ++x)
        ramp.PixelAt(x, 0) = uint32_t(x * 60);
    // Halfway between 60 and 120 lies 90. The ramp's alpha is 0, so colour must not be weighted by
    // alpha.
    EXPECT_EQ(ramp.SampleBicubic(1.5f, 0.0f).GetBlue(), 90);  // a straight ramp stays straight
}
}
