// ZIMG containers of the three types, built here with zlib and cjpeg, read back; header limits, unknown types,
// the alpha plane's first-frame deltas and damaged parts.

#include "library/gui/images/ZZIMGFile.h"
#include "library/gui/images/ZJPEGFile.h"
#include "library/io/streams/ZZlibStream.h"
#include "tests/gui/images/ZImageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace imagetest;

namespace zimgfiletest
{
void PutInt(std::string& out, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(uint32_t(v) >> (8 * i)));
}

std::string Header(int32_t width, int32_t height, int32_t period, int32_t type, int32_t part1, int32_t part2,
                   const char* magic = "ZIMG")
{
    std::string out(magic, 4);
    for (int32_t v : {width, height, period, type, part1, part2, -1, -1})
        PutInt(out, v);
    return out;
}

std::string Deflate(const void* bytes, size_t count)
{
    ZMemoryStream out;
    ZZlibStream deflater;
    deflater.Attach(&out, true, 100);
    deflater.Write(bytes, int64_t(count));
    deflater.Finish();
    deflater.Terminate();
    return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetSize()));
}

TEST(ZZIMGFileTest, TypeZeroRoundTripsItsPixels)
{
    const Picture picture = RandomPicture(17, 9, 4, false);
    const std::string data = Deflate(picture.pixels.data(), picture.pixels.size() * 4);
    const std::string zimg = Header(17, 9, 0, 0, int32_t(data.size()), 0) + data;
    BytesStream stream(zimg);
    ZBitmap bitmap;
    ReadZIMG(bitmap, stream);
    EXPECT_EQ(BitmapPixels(bitmap), picture.pixels);

    BytesStream headerOnly(zimg);
    ZBitmap sized;
    ReadZIMGHeader(sized, headerOnly);
    EXPECT_EQ(sized.GetWidth(), 17);
    EXPECT_EQ(sized.GetHeight(), 9);
    EXPECT_EQ(sized.GetPixels(), nullptr);
}

TEST(ZZIMGFileTest, TypesOneAndTwoCarryAJpegAndAnAlphaPlane)
{
    testsupport::TemporaryFolder folder;
    const Picture picture = SmoothPicture(3, 5);
    const std::string jpeg = Convert(folder, PpmBytes(picture), {"cjpeg", "-quality", "95"});
    BytesStream plain(jpeg);
    ZBitmap reference;
    LoadJPEG(reference, plain);

    ZBitmap bitmap;
    const std::string type1 = Header(3, 5, 0, 1, 0, 0) + jpeg;
    BytesStream stream1(type1);
    ReadZIMG(bitmap, stream1);
    EXPECT_EQ(BitmapPixels(bitmap), BitmapPixels(reference));

    // Alpha of 15 pixels; with period 2 the frames after the first are stored against the first frame (6 pixels).
    std::vector<uint8_t> alpha(15);
    for (int i = 0; i < 15; ++i)
        alpha[size_t(i)] = uint8_t(i * 37 + 11);
    for (const int32_t period : {0, 2, 5, 9})
    {
        SCOPED_TRACE(period);
        std::vector<uint8_t> stored = alpha;
        const int32_t frame = period * 3;
        if (period > 0 && frame < 15)
            for (int i = frame; i < 15; ++i)
                stored[size_t(i)] = uint8_t(alpha[size_t(i)] - alpha[size_t(i % frame)] + 128);
        const std::string plane = Deflate(stored.data(), stored.size());
        const std::string type2 = Header(3, 5, period, 2, int32_t(jpeg.size()), int32_t(plane.size())) + jpeg + plane;
        BytesStream stream2(type2);
        ReadZIMG(bitmap, stream2);
        const std::vector<uint32_t> got = BitmapPixels(bitmap);
        ASSERT_EQ(got.size(), 15u);
        for (size_t i = 0; i < 15; ++i)
        {
            EXPECT_EQ(got[i] & 0xFFFFFFu, reference.GetPixels()[i] & 0xFFFFFFu) << i;
            EXPECT_EQ(got[i] >> 24, alpha[i]) << i;
        }
    }
}

// Half-size reading decodes a lone JPEG at half its size, close to the whole image averaged over 2 x 2 blocks;
// every other kind of image is left for the whole read, nothing decoded.
TEST(ZZIMGFileTest, HalfSizeReadingDecodesALoneJpegAtHalfSize)
{
    testsupport::TemporaryFolder folder;
    const Picture picture = SmoothPicture(64, 48);
    const std::string jpeg = Convert(folder, PpmBytes(picture), {"cjpeg", "-quality", "95"});
    const std::string zimg = Header(64, 48, 0, 1, 0, 0) + jpeg;
    ZBitmap whole;
    BytesStream wholeStream(zimg);
    ReadZIMG(whole, wholeStream);
    ZBitmap averaged;
    averaged.HalveFrom(whole);

    ZBitmap half;
    BytesStream halfStream(zimg);
    ASSERT_TRUE(ReadZIMGHalf(half, halfStream));
    ASSERT_EQ(half.GetWidth(), 32);
    ASSERT_EQ(half.GetHeight(), 24);
    int worst = 0;
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 32; ++x)
        {
            const uint32_t a = half.PixelAt(x, y), b = averaged.PixelAt(x, y);
            EXPECT_EQ(a >> 24, 255u);
            for (int shift = 0; shift < 24; shift += 8)
                worst = std::max(worst, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
        }
    EXPECT_LE(worst, 3);

    const std::vector<uint8_t> alpha(64 * 48, 200);
    const std::string plane = Deflate(alpha.data(), alpha.size());
    const Picture odd = SmoothPicture(5, 4);
    const std::string oddJpeg = Convert(folder, PpmBytes(odd), {"cjpeg", "-quality", "95"});
    const std::vector<uint32_t> raw(8 * 4, 0x80FFFFFFu);
    const std::string packed = Deflate(raw.data(), raw.size() * 4);
    struct Case
    {
        const char* name;
        std::string bytes;
        bool decoded;  // decoded and freed again, else the bitmap untouched
    };
    const Case others[] = {
        {"zlib pixels", Header(8, 4, 0, 0, int32_t(packed.size()), 0) + packed, false},
        {"a JPEG with an alpha plane", Header(64, 48, 0, 2, int32_t(jpeg.size()), int32_t(plane.size())) + jpeg + plane,
         false},
        {"an odd width", Header(5, 4, 0, 1, 0, 0) + oddJpeg, false},
        {"a header size that is not the JPEG's", Header(128, 96, 0, 1, 0, 0) + jpeg, true},
    };
    for (const Case& c : others)
    {
        SCOPED_TRACE(c.name);
        ZBitmap bitmap(3, 3);
        BytesStream stream(c.bytes);
        EXPECT_FALSE(ReadZIMGHalf(bitmap, stream));
        EXPECT_EQ(bitmap.GetPixels() == nullptr, c.decoded);
        EXPECT_EQ(bitmap.GetWidth(), c.decoded ? 0 : 3);
    }
    const std::string corruptBytes = Header(1, 1, 0, 0, 0, 0, "ZIMH");
    BytesStream corrupt(corruptBytes);
    ZBitmap unread;
    EXPECT_EQ(ThrownMessage([&] { ReadZIMGHalf(unread, corrupt); }), "ZIMG file is corrupt.");
}

TEST(ZZIMGFileTest, HeaderLimitsAndUnknownTypes)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"short header", Header(1, 1, 0, 0, 0, 0).substr(0, 35), "Could not read the required data from stream."},
        {"width above the limit", Header(262145, 1, 0, 0, 0, 0), "ZIMG file is corrupt."},
        {"negative height", Header(1, -1, 0, 0, 0, 0), "ZIMG file is corrupt."},
        {"bad magic with a good type", Header(1, 1, 0, 0, 0, 0, "ZIMH"), "ZIMG file is corrupt."},
        {"type 3", Header(4, 4, 0, 3, 0, 0), "Unknown ZIMG file type. Please update the software."},
        {"pixels missing", Header(4, 4, 0, 0, 0, 0) + Deflate("abcd", 4),
         "Could not read the required data from stream."},
        {"pixels not zlib", Header(2, 2, 0, 0, 0, 0) + std::string(40, 'q'),
         "Source compressed stream has invalid content."},
        {"a huge image from a few bytes", Header(262144, 262144, 0, 0, 0, 0) + std::string(64, '\0'),
         "Image is too large: 262144 x 262144 pixels."},
        {"more than the data could hold", Header(4000, 4000, 0, 0, 0, 0) + std::string(64, '\0'),
         "Image data is too short for an image of 4000 x 4000 pixels."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BytesStream stream(c.bytes);
        ZBitmap bitmap;
        EXPECT_EQ(ThrownMessage([&] { ReadZIMG(bitmap, stream); }), c.message);
    }
    // The header reader takes the largest side and keeps no pixels.
    const std::string largest = Header(262144, 3, 0, 7, 0, 0);
    BytesStream stream(largest);
    ZBitmap bitmap;
    ReadZIMGHeader(bitmap, stream);
    EXPECT_EQ(bitmap.GetWidth(), 262144);
    EXPECT_EQ(bitmap.GetPixels(), nullptr);
}
}
