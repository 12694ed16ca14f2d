// JPEG streams that cjpeg writes decode to the pixels that djpeg (the same library's own tool) gives; grey and
// progressive streams too; a truncated stream completes as libjpeg completes it, silently; no data and oversized
// headers fail with clear messages.

#include "library/gui/images/ZJPEGFile.h"
#include "tests/gui/images/ZImageTestSupport.h"

#include <gtest/gtest.h>

using namespace imagetest;

namespace jpegfiletest
{
// djpeg's PPM or PGM output as opaque pixels.
std::vector<uint32_t> DjpegPixels(const testsupport::TemporaryFolder& folder, const std::string& jpeg)
{
    const std::string pnm = Convert(folder, jpeg, {"djpeg", "-pnm"});
    const bool grey = pnm.compare(0, 2, "P5") == 0;
    // The header: magic, width, height, maxval, each followed by one white-space byte.
    size_t at = 0;
    for (int field = 0; field < 4; ++field)
    {
        at = pnm.find_first_of(" \n", at) + 1;
    }
    std::vector<uint32_t> out;
    for (; at < pnm.size(); at += grey ? 1 : 3)
    {
        const auto r = uint8_t(pnm[at]), g = uint8_t(pnm[grey ? at : at + 1]), b = uint8_t(pnm[grey ? at : at + 2]);
        out.push_back(0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b);
    }
    return out;
}

TEST(ZJPEGFileTest, DecodesWhatCjpegWritesAsDjpegDoes)
{
    testsupport::TemporaryFolder folder;
    const Picture picture = SmoothPicture(45, 29);
    const std::vector<std::string> encoders[] = {
        {"cjpeg", "-quality", "90"},
        {"cjpeg", "-quality", "75", "-progressive"},
        {"cjpeg", "-grayscale"},
        {"cjpeg", "-sample", "1x1", "-optimize"},
    };
    for (const auto& encoder : encoders)
    {
        SCOPED_TRACE(encoder.back());
        const std::string jpeg = Convert(folder, PpmBytes(picture), encoder);
        BytesStream stream(jpeg);
        ZBitmap bitmap;
        LoadJPEG(bitmap, stream);
        ASSERT_EQ(bitmap.GetWidth(), 45);
        ASSERT_EQ(bitmap.GetHeight(), 29);
        ASSERT_FALSE(bitmap.IsIndexed());
        EXPECT_EQ(BitmapPixels(bitmap), DjpegPixels(folder, jpeg));
        // And close to the picture itself.
        int32_t worst = 0;
        for (size_t i = 0; i < picture.pixels.size(); ++i)
            for (int shift = 0; shift < 24; shift += 8)
            {
                const int32_t a = int32_t(picture.pixels[i] >> shift & 255);
                const int32_t b = int32_t(bitmap.GetPixels()[i] >> shift & 255);
                if (encoder[1] != "-grayscale")
                    worst = std::max(worst, std::abs(a - b));
            }
        EXPECT_LE(worst, 24);
    }
}

TEST(ZJPEGFileTest, ATruncatedStreamCompletesAndAnEmptyOneFails)
{
    testsupport::TemporaryFolder folder;
    const std::string jpeg = Convert(folder, PpmBytes(RandomPicture(64, 64, 9, true)), {"cjpeg"});
    const std::string cut = jpeg.substr(0, jpeg.size() * 2 / 3);
    BytesStream stream(cut);
    ZBitmap bitmap;
    // libjpeg's warning of the premature end is not printed to the host's error output.
    testing::internal::CaptureStderr();
    LoadJPEG(bitmap, stream);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(bitmap.GetWidth(), 64);
    EXPECT_EQ(bitmap.GetHeight(), 64);

    BytesStream empty{std::string()};
    EXPECT_EQ(ThrownMessage([&] { LoadJPEG(bitmap, empty); }), "Error loading JPEG file - Empty input file");
    const std::string junk = "this is not a JPEG stream at all";
    BytesStream notJpeg(junk);
    EXPECT_EQ(ThrownMessage([&] { LoadJPEG(bitmap, notJpeg); }).rfind("Error loading JPEG file - ", 0), 0u);
}

TEST(ZJPEGFileTest, AHeaderClaimingMoreThanItsDataCanHoldFails)
{
    testsupport::TemporaryFolder folder;
    std::string jpeg = Convert(folder, PpmBytes(RandomPicture(8, 8, 9, true)), {"cjpeg", "-baseline"});
    // The frame header (SOF0, FF C0): length, precision, then height and width, big-endian.
    const size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    jpeg[sof + 5] = char(0xF0);
    jpeg[sof + 6] = char(0x00);
    jpeg[sof + 7] = char(0xF0);
    jpeg[sof + 8] = char(0x00);
    BytesStream stream(jpeg);
    ZBitmap bitmap;
    EXPECT_EQ(ThrownMessage([&] { LoadJPEG(bitmap, stream); }), "Image is too large: 61440 x 61440 pixels.");
    jpeg[sof + 5] = char(0x10);
    jpeg[sof + 6] = char(0xF0);
    jpeg[sof + 7] = char(0x10);
    jpeg[sof + 8] = char(0xF0);
    BytesStream smaller(jpeg);
    EXPECT_EQ(ThrownMessage([&] { LoadJPEG(bitmap, smaller); }),
              "Image data is too short for an image of 4336 x 4336 pixels.");
    EXPECT_EQ(bitmap.GetPixels(), nullptr);
}
}
