// The bitmap's flip and quarter turn, and the frame-delta decoders of filmstrips.

#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/draw/ZBitmap.h"
#include "tests/gui/draw/ZDrawTestSupport.h"
#include "tests/support/ZThrown.h"

#include <gtest/gtest.h>

using namespace drawtest;

namespace bitmapframestest
{
// Pixel i holds (i + 1) times a pattern with four different bytes, so each pixel is unique in
// these small sizes and a misplaced one shows up.
ZBitmap Counting(int32_t width, int32_t height)
{
    ZBitmap b(width, height);
    for (int32_t i = 0; i < width * height; ++i)
        b.GetPixels()[i] = 0x01020304u * uint32_t(i + 1);
    return b;
}

TEST(ZBitmapFramesTest, FlipExchangesRowsInBothModes)
{
    ZBitmap b = Counting(3, 3);
    const std::vector<uint32_t> before = Pixels(b);
    // The flag is cleared first so that the flip alone can raise it.
    b.ClearChanged();
    b.FlipVertical();
    EXPECT_TRUE(b.IsChanged());
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(b.PixelAt(x, y), before[size_t(2 - y) * 3 + x]);

    std::array<uint32_t, 256> palette{};
    ZBitmap indexed;
    indexed.SetSizeIndexedWithSystemBitmap(5, 2, palette);
    for (int32_t x = 0; x < 5; ++x)
    {
        indexed.GetIndices()[x] = uint8_t(x);
        // The second row is reached through the stride and not the width, because indexed rows may
        // be padded.
        indexed.GetIndices()[indexed.GetIndexStride() + x] = uint8_t(10 + x);
    }
    indexed.FlipVertical();
    EXPECT_EQ(indexed.GetIndices()[0], 10);
    EXPECT_EQ(indexed.GetIndices()[indexed.GetIndexStride() + 4], 4);
}

TEST(ZBitmapFramesTest, RotateClockwiseTurnsAQuarter)
{
    ZBitmap b = Counting(3, 2);
    // A narrow clip is set beforehand to show that the turn replaces it with the full area of the
    // new 2 x 3 bitmap.
    b.SetClipRect(ZRect{1, 0, 1, 0});
    b.RotateClockwise();
    ASSERT_EQ(b.GetWidth(), 2);
    ASSERT_EQ(b.GetHeight(), 3);
    EXPECT_EQ(b.GetClipRect(), (ZRect{0, 0, 1, 2}));
    // New pixel (j, i) = old pixel (i, oldHeight - 1 - j).
    const ZBitmap old = Counting(3, 2);
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 2; ++j)
            EXPECT_EQ(b.PixelAt(j, i), old.PixelAt(i, 1 - j));
}

TEST(ZBitmapFramesTest, FrameDeltasDecodeAgainstTheFrameAbove)
{
    // Three frames of one row each; frames 2 and 3 store (pixel - pixel above + 128) per byte.
    ZBitmap b(2, 3);
    const uint32_t frames[3][2] = {{0x10203040u, 0xFF00FF00u}, {0x11223344u, 0x00FF00FFu}, {0x12243648u, 0x80808080u}};
    for (int32_t f = 0; f < 3; ++f)
        for (int32_t x = 0; x < 2; ++x)
        {
            uint32_t stored = frames[f][x];
            if (f > 0)
            {
                // Each byte is encoded on its own and wraps modulo 256: 0x11 above 0x10 is stored
                // as 0x81, and 0x00 above 0xFF also gives 0x81.
                stored = 0;
                for (int shift = 0; shift < 32; shift += 8)
                    stored |= uint32_t(uint8_t((frames[f][x] >> shift) - (frames[f - 1][x] >> shift) + 128)) << shift;
            }
            b.PixelAt(x, f) = stored;
        }
    // The period is the frame height in rows. Frame 3 is stored relative to the real frame 2, so
    // frames have to be decoded from the top down.
    b.DecodeFrameDelta(1);
    for (int32_t f = 0; f < 3; ++f)
        for (int32_t x = 0; x < 2; ++x)
            EXPECT_EQ(b.PixelAt(x, f), frames[f][x]) << f << " " << x;
    // A period equal to the height changes nothing.
    const std::vector<uint32_t> before = Pixels(b);
    b.DecodeFrameDelta(3);
    EXPECT_EQ(Pixels(b), before);
}

TEST(ZBitmapFramesTest, FrameAlphaRestoresAgainstTheFirstFrame)
{
    // 3 x 5 with period 2: pixel 6 against pixel 0, pixel 12 against 0 as well, pixel 14 against 2.
    ZBitmap b(3, 5);
    b.Fill(ZColor(0xFF123456u));
    // The alphas wrap past 255 as well: pixel 14 gets 269 - 256 = 13.
    uint8_t alpha[15];
    for (int i = 0; i < 15; ++i)
        alpha[i] = uint8_t(i * 19 + 3);
    uint8_t stored[15];
    // One frame is 2 rows of 3 pixels, hence the 6. Pixel 6 has alpha 117 against 3 in pixel 0 and
    // is stored as 117 - 3 + 128 = 242.
    for (int i = 0; i < 15; ++i)
        stored[i] = i < 6 ? alpha[i] : uint8_t(alpha[i] - alpha[i % 6] + 128);
    ZMemoryStream stream;
    stream.Write(stored, 15);
    // Writing leaves the position at the end, so it has to go back to the start before reading.
    stream.Seek(0, ZStream::kSeekStart);
    b.ReadFrameAlpha(2, stream);
    for (int i = 0; i < 15; ++i)
    {
        EXPECT_EQ(b.GetPixels()[i] >> 24, alpha[i]) << i;
        // Only the alpha byte is replaced; the colour filled in above remains.
        EXPECT_EQ(b.GetPixels()[i] & 0xFFFFFFu, 0x123456u);
    }
    ZMemoryStream shortStream;
    // One byte fewer than the 15 pixels need must raise the read error.
    shortStream.Write(stored, 14);
    shortStream.Seek(0, ZStream::kSeekStart);
    EXPECT_EQ(testsupport::MessageOf([&] { b.ReadFrameAlpha(2, shortStream); }),
              "Could not read the required data from stream.");
}
}
