// Alpha masks: discs, the coloured bitmap, scaling and the "MASK" stream format.

#include "library/gui/draw/ZAlphaMask.h"
#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/streams/ZZlibStream.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Builds the stream by hand: a 4-byte tag, then width, height and two zero fields as 32-bit
// integers with the low byte first, then the coverage bytes. The coverage length is not matched to
// width * height, which lets the tests make truncated streams.
std::vector<uint8_t> MaskStream(int32_t width, int32_t height, const std::vector<uint8_t>& coverage,
                                const char* tag = "MASK")
{
    // Exactly four characters are copied, so the tag must have at least four and its terminator
    // stays out of the stream.
    std::vector<uint8_t> out(tag, tag + 4);
    for (int32_t v : {width, height, 0, 0})
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(uint8_t(uint32_t(v) >> shift));
    out.insert(out.end(), coverage.begin(), coverage.end());
    return out;
}

TEST(ZAlphaMaskTest, ADiscOfRadiusThreeFillsItsMiddleRowAndLeavesTheCorner)
{
    ZAlphaMask mask;
    mask.SetSize(21, 21);
    mask.Fill(7);
    mask.FillDisc(10, 10, 3, 255);
    // Centre 10 and radius 3 span columns 7 to 13 inclusive; column 6, checked below, keeps the
    // background 7.
    for (int32_t x = 7; x <= 13; ++x)
        EXPECT_EQ(mask.CoverageAt(x, 10), 255) << x;
    EXPECT_EQ(mask.CoverageAt(0, 0), 7);
    EXPECT_EQ(mask.CoverageAt(6, 10), 7);
    // The top row is an edge row: every pixel gets the edge coverage (full in its middle, partial at its ends).
    EXPECT_EQ(mask.CoverageAt(10, 7), 255);
    // The ends of an edge row are only partly covered, so the exact number is left open and just
    // the bounds are checked.
    EXPECT_LT(mask.CoverageAt(12, 7), 255);
    EXPECT_GT(mask.CoverageAt(12, 7), 0);
    EXPECT_EQ(mask.CoverageAt(13, 7), 7);
}

TEST(ZAlphaMaskTest, DiscsOutsideOrAcrossTheClipWriteOnlyInsideIt)
{
    ZAlphaMask mask;
    mask.SetSize(10, 10);
    mask.Fill(0);
    mask.FillDisc(-20, 5, 4, 255);
    mask.FillDisc(5, 5, 0, 255);
    // Adding this centre and radius in 32 bits would overflow, so the clipping must cope with
    // extreme arguments and still write nothing.
    mask.FillDisc(INT32_MAX, INT32_MIN, INT32_MAX, 255);
    for (int32_t i = 0; i < 100; ++i)
        ASSERT_EQ(mask.GetCoverage()[i], 0);
    // With its centre on the corner pixel, only the quarter of the disc inside the mask is drawn.
    mask.FillDisc(0, 0, 3, 255);
    EXPECT_EQ(mask.CoverageAt(0, 0), 255);
    EXPECT_EQ(mask.CoverageAt(9, 9), 0);
}

TEST(ZAlphaMaskTest, TheColouredBitmapScalesAlphaByCoverageAndIsCachedPerColour)
{
    ZAlphaMask mask;
    mask.SetSize(2, 1);
    mask.GetCoverage()[0] = 255;
    mask.GetCoverage()[1] = 0;
    const ZBitmap& first = mask.GetColoredBitmap(ZColor(0x80FF0000u));
    // Full coverage keeps the colour's own alpha, 0x80; zero coverage makes the alpha 0 but leaves
    // the red in place.
    EXPECT_EQ(first.PixelAt(0, 0), 0x80FF0000u);
    EXPECT_EQ(first.PixelAt(1, 0), 0x00FF0000u);
    // Comparing addresses shows that the same bitmap object is handed back for a repeated colour.
    EXPECT_EQ(&mask.GetColoredBitmap(ZColor(0x80FF0000u)), &first);
    EXPECT_EQ(mask.GetColoredBitmap(ZColor(0xFF00FF00u)).PixelAt(0, 0), 0xFF00FF00u);
}

TEST(ZAlphaMaskTest, ScalingAOnePixelMaskFillsEveryByte)
{
    ZAlphaMask one;
    one.SetSize(1, 1);
    one.Fill(100);
    ZAlphaMask scaled;
    // A single source pixel has no right or lower neighbour to mix with, so bilinear scaling must
    // reuse the pixel itself.
    scaled.ScaleFrom(one, 4, 4, ZInterpolation::Bilinear);
    ASSERT_EQ(scaled.GetWidth(), 4);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(scaled.GetCoverage()[i], 100);
    EXPECT_TRUE(scaled.IsChanged());
    scaled.ClearChanged();
    // Scaling to the size it already has is no change, so the flag cleared just before stays down.
    scaled.ScaleTo(4, 4, ZInterpolation::Nearest);
    EXPECT_FALSE(scaled.IsChanged());
    scaled.ScaleTo(2, 8, ZInterpolation::Nearest);
    EXPECT_EQ(scaled.GetWidth(), 2);
    EXPECT_EQ(scaled.GetHeight(), 8);
    EXPECT_EQ(scaled.CoverageAt(1, 7), 100);
}

TEST(ZAlphaMaskTest, BilinearScalingMixesNeighbours)
{
    ZAlphaMask ramp;
    ramp.SetSize(2, 2);
    ramp.GetCoverage()[0] = 0;
    ramp.GetCoverage()[1] = 200;
    ramp.GetCoverage()[2] = 0;
    ramp.GetCoverage()[3] = 200;
    ZAlphaMask wide;
    wide.ScaleFrom(ramp, 3, 2, ZInterpolation::Nearest);  // widening takes bilinear
    EXPECT_EQ(wide.CoverageAt(0, 0), 0);
    // The middle column lies halfway between 0 and 200, which is 100; 255 * 101 = 25755, shifted
    // right by 8, is 100 again. In the same way 255 * 201 gives 200, so the end value survives the
    // rounding.
    EXPECT_EQ(wide.CoverageAt(1, 0), (255 * (100 + 1)) >> 8);
    EXPECT_EQ(wide.CoverageAt(2, 1), (255 * 201) >> 8);
}

TEST(ZAlphaMaskTest, TheMaskStreamReadsAndBadStreamsLeaveTheMask)
{
    ZAlphaMask mask;
    mask.SetSize(1, 1);
    mask.Fill(9);
    std::vector<uint8_t> bad = MaskStream(2, 1, {1, 2}, "MASX");
    ZMemoryStream badStream;
    badStream.AttachMemory(bad.data(), int64_t(bad.size()));
    try
    {
        mask.ReadFromStream(badStream);
        ADD_FAILURE();
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage(), ZString("Alphamask stream content is invalid."));
    }
    // The tag is right, but the data stops two bytes into the width.
    std::vector<uint8_t> shortHeader = {'M', 'A', 'S', 'K', 2, 0};
    ZMemoryStream shortStream;
    shortStream.AttachMemory(shortHeader.data(), int64_t(shortHeader.size()));
    EXPECT_THROW(mask.ReadFromStream(shortStream), ZException);
    // The header promises 4 * 4 = 16 coverage bytes and only 3 follow.
    std::vector<uint8_t> truncated = MaskStream(4, 4, {1, 2, 3});
    ZMemoryStream truncatedStream;
    truncatedStream.AttachMemory(truncated.data(), int64_t(truncated.size()));
    EXPECT_THROW(mask.ReadFromStream(truncatedStream), ZException);
    // The sides multiply to 2^40 bytes, more than 32 bits can count, and no coverage follows the
    // header.
    std::vector<uint8_t> huge = MaskStream(1 << 20, 1 << 20, {});
    ZMemoryStream hugeStream;
    hugeStream.AttachMemory(huge.data(), int64_t(huge.size()));
    EXPECT_THROW(mask.ReadFromStream(hugeStream), ZException);
    // After four failed reads the mask still has its old size and content, so a read must not
    // alter it before the stream has proved valid.
    EXPECT_EQ(mask.GetWidth(), 1);
    EXPECT_EQ(mask.CoverageAt(0, 0), 9);

    std::vector<uint8_t> good = MaskStream(2, 1, {10, 20});
    mask.LoadFromData(good.data(), int64_t(good.size()), false);
    EXPECT_EQ(mask.GetWidth(), 2);
    EXPECT_EQ(mask.CoverageAt(1, 0), 20);
    // The right and bottom edges of the rectangle are inclusive: a 2 x 1 mask has the clip 0, 0,
    // 1, 0.
    EXPECT_EQ(mask.GetClipRect(), (ZRect{0, 0, 1, 0}));
}

TEST(ZAlphaMaskTest, CompressedDataIsInflatedAndPlainDataIsTheFallback)
{
    std::vector<uint8_t> plain = MaskStream(3, 1, {5, 6, 7});
    ZMemoryStream packed;
    {
        ZZlibStream deflating;
        deflating.Attach(&packed, true, 100);
        deflating.Write(plain.data(), int64_t(plain.size()));
        // Finish flushes the end of the compressed data into the packed stream, so it must come
        // before that stream's bytes are used.
        deflating.Finish();
    }
    ZAlphaMask mask;
    mask.LoadFromData(packed.GetData(), packed.GetSize(), true);
    EXPECT_EQ(mask.GetWidth(), 3);
    EXPECT_EQ(mask.CoverageAt(2, 0), 7);
    // Plain bytes marked compressed are read again as a plain stream.
    ZAlphaMask fallback;
    // The first byte, 'M' or 0x4D, cannot begin a zlib stream, whose low four bits there must be
    // 8, so inflating fails and the plain reading takes over.
    fallback.LoadFromData(plain.data(), int64_t(plain.size()), true);
    EXPECT_EQ(fallback.CoverageAt(1, 0), 6);
}
}
