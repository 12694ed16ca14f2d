// PNG files: our writer's files checked by pngcheck and decoded by netpbm's pngtopam; PNG files that netpbm writes
// in every colour type read back to the same pixels; damaged and oversized files fail with clear messages.

#include "library/gui/images/ZPNGFile.h"
#include "library/gui/images/ZJPEGFile.h"
#include "library/io/streams/ZRangeStream.h"
#include "library/io/streams/ZZlibStream.h"
#include "tests/gui/images/ZImageTestSupport.h"

#include <gtest/gtest.h>

using namespace imagetest;

namespace pngfiletest
{
// The PAM that pngtopam makes of a PNG file, as pixels (alpha 255 without an alpha plane).
Picture DecodeWithNetpbm(const std::string& path)
{
    const std::string pam = ToolOutput({"pngtopam", "-alphapam"}, path);
    Picture p;
    size_t end = pam.find("ENDHDR\n");
    EXPECT_NE(end, std::string::npos);
    const std::string header = pam.substr(0, end);
    const auto field = [&](const std::string& name)
    {
        const size_t at = header.find(name + " ");
        return at == std::string::npos ? -1 : std::stoi(header.substr(at + name.size() + 1));
    };
    p.width = field("WIDTH");
    p.height = field("HEIGHT");
    const int depth = field("DEPTH");
    const uint8_t* data = reinterpret_cast<const uint8_t*>(pam.data()) + end + 7;
    for (int32_t i = 0; i < p.width * p.height; ++i, data += depth)
    {
        const uint32_t a = depth == 4 || depth == 2 ? data[depth - 1] : 255;
        const uint32_t r = data[0], g = depth >= 3 ? data[1] : data[0], b = depth >= 3 ? data[2] : data[0];
        p.pixels.push_back(a << 24 | r << 16 | g << 8 | b);
    }
    return p;
}

TEST(ZPNGFileTest, ThirtyTwoBitBitmapRoundTripsAndPassesOutsideTools)
{
    testsupport::TemporaryFolder folder;
    const Picture picture = RandomPicture(37, 23, 11, false);
    ZBitmap bitmap;
    LoadPicture(bitmap, picture);
    const std::string path = folder.File("round.png");
    SavePNG(bitmap, ZString(path.c_str()));

    const testsupport::ToolRun check = testsupport::RunTool({"pngcheck", "-v", path});
    EXPECT_TRUE(testsupport::Succeeded(check)) << check.output;
    EXPECT_NE(check.output.find("37 x 23 image, 32-bit RGB+alpha, non-interlaced"), std::string::npos) << check.output;
    EXPECT_EQ(DecodeWithNetpbm(path).pixels, picture.pixels);

    ZBitmap back;
    LoadPNGFile(back, ZString(path.c_str()));
    ASSERT_FALSE(back.IsIndexed());
    EXPECT_EQ(back.GetWidth(), 37);
    EXPECT_EQ(back.GetHeight(), 23);
    EXPECT_EQ(BitmapPixels(back), picture.pixels);
}

TEST(ZPNGFileTest, IndexedBitmapsWriteTheirPaletteAndTransparencyOnlyWhenNeeded)
{
    testsupport::TemporaryFolder folder;
    for (const bool transparent : {false, true})
    {
        ZBitmap bitmap;
        std::array<uint32_t, 256> palette;
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] = (transparent && i == 7 ? 0x40000000u : 0xFF000000u) | (i * 0x010203u & 0xFFFFFFu);
        bitmap.SetSizeIndexedWithSystemBitmap(13, 5, palette);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 13; ++x)
                bitmap.GetIndices()[y * bitmap.GetIndexStride() + x] = uint8_t(x * 5 + y);
        const std::string path = folder.File(transparent ? "t.png" : "o.png");
        SavePNG(bitmap, ZString(path.c_str()));
        const testsupport::ToolRun check = testsupport::RunTool({"pngcheck", "-v", path});
        EXPECT_TRUE(testsupport::Succeeded(check)) << check.output;
        EXPECT_NE(check.output.find("8-bit palette"), std::string::npos) << check.output;
        EXPECT_NE(check.output.find("256 palette entries"), std::string::npos) << check.output;
        EXPECT_EQ(check.output.find("tRNS") != std::string::npos, transparent) << check.output;
        EXPECT_EQ(DecodeWithNetpbm(path).pixels, BitmapPixels(bitmap));

        ZBitmap back;
        LoadPNGFile(back, ZString(path.c_str()));
        ASSERT_TRUE(back.IsIndexed());
        EXPECT_EQ(BitmapPixels(back), BitmapPixels(bitmap));
        EXPECT_EQ(back.GetPalette()[7], palette[7]);
    }
}

struct NetpbmPngCase
{
    const char* name;
    std::string (*makeInput)(const Picture&);
    std::vector<std::string> tool;
    bool indexed;
    // The pixels expected from the picture.
    uint32_t (*expected)(uint32_t);
};

uint32_t Same(uint32_t v) { return v; }
uint32_t Opaque(uint32_t v) { return v | 0xFF000000u; }
uint32_t GreyOfBlue(uint32_t v) { return 0xFF000000u | (v & 255) * 0x010101u; }

std::string RgbaPam(const Picture& p) { return PamBytes(p, true, false); }
std::string RgbaPam16(const Picture& p) { return PamBytes(p, true, true); }
std::string RgbPam(const Picture& p) { return PamBytes(p, false, false); }
std::string RgbPam16(const Picture& p) { return PamBytes(p, false, true); }
std::string BluePgm(const Picture& p)
{
    std::vector<uint8_t> grey;
    for (uint32_t v : p.pixels)
        grey.push_back(uint8_t(v & 255));
    return PgmBytes(p.width, p.height, grey);
}
std::string BluePgm16(const Picture& p)
{
    std::vector<uint8_t> grey;
    for (uint32_t v : p.pixels)
    {
        grey.push_back(uint8_t(v & 255));
        grey.push_back(0x33);
    }
    return PgmBytes(p.width, p.height, grey, 65535);
}

// One bit per pixel: the low bit of blue.
std::string BitPgm(const Picture& p)
{
    std::vector<uint8_t> bits;
    for (uint32_t v : p.pixels)
        bits.push_back(uint8_t(v & 1));
    return PgmBytes(p.width, p.height, bits, 1);
}
uint32_t GreyOfBit(uint32_t v) { return (v & 1) != 0 ? 0xFFFFFFFFu : 0xFF000000u; }
// Grey with alpha: blue as the grey.
std::string GreyAlphaPam(const Picture& p)
{
    std::string out = "P7\nWIDTH " + std::to_string(p.width) + "\nHEIGHT " + std::to_string(p.height) +
                      "\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n";
    for (uint32_t v : p.pixels)
    {
        out.push_back(char(v & 255));
        out.push_back(char(v >> 24));
    }
    return out;
}
uint32_t GreyAlphaOfBlue(uint32_t v) { return (v & 0xFF000000u) | (v & 255) * 0x010101u; }

TEST(ZPNGFileTest, ReadsEveryColourTypeThatNetpbmWrites)
{
    testsupport::TemporaryFolder folder;
    const Picture picture = RandomPicture(19, 11, 5, false);
    const NetpbmPngCase cases[] = {
        {"RGBA 8", RgbaPam, {"pamtopng"}, false, Same},
        {"RGBA 16 keeps the high bytes", RgbaPam16, {"pamtopng"}, false, Same},
        {"RGB 8", RgbPam, {"pamtopng"}, false, Opaque},
        {"RGB 16", RgbPam16, {"pamtopng"}, false, Opaque},
        {"RGB interlaced", RgbPam, {"pamtopng", "-interlace"}, false, Opaque},
        {"grey 8", BluePgm, {"pamtopng"}, true, GreyOfBlue},
        {"grey 16", BluePgm16, {"pamtopng"}, true, GreyOfBlue},
        {"grey interlaced", BluePgm, {"pamtopng", "-interlace"}, true, GreyOfBlue},
        {"grey 1 bit", BitPgm, {"pamtopng"}, true, GreyOfBit},
        {"grey and alpha", GreyAlphaPam, {"pamtopng"}, false, GreyAlphaOfBlue},
    };
    for (const NetpbmPngCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string png = Convert(folder, c.makeInput(picture), c.tool);
        BytesStream stream(png);
        ZBitmap bitmap;
        LoadPNG(bitmap, stream);
        EXPECT_EQ(bitmap.IsIndexed(), c.indexed);
        ASSERT_EQ(bitmap.GetWidth(), 19);
        ASSERT_EQ(bitmap.GetHeight(), 11);
        std::vector<uint32_t> expected;
        for (uint32_t v : picture.pixels)
            expected.push_back(c.expected(v));
        EXPECT_EQ(BitmapPixels(bitmap), expected);
        if (c.indexed)
        {
            for (uint32_t i = 0; i < 256; ++i)
                ASSERT_EQ(bitmap.GetPalette()[i], 0xFF000000u | i * 0x010101u) << "grey palette entry " << i;
        }
    }
}

TEST(ZPNGFileTest, PaletteImagesOfFewColoursUnpackTheirIndicesAndTakeTheirTransparency)
{
    testsupport::TemporaryFolder folder;
    Picture picture{6, 3, {}};
    const uint32_t colors[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF102030u};
    for (int i = 0; i < 18; ++i)
        picture.pixels.push_back(colors[(i * 7) % 4]);
    // pnmtopng picks a 2-bit palette for four colours; red becomes transparent through tRNS.
    const std::string png = Convert(folder, PpmBytes(picture), {"pnmtopng", "-transparent=rgb:ff/00/00"});
    BytesStream stream(png);
    ZBitmap bitmap;
    LoadPNG(bitmap, stream);
    ASSERT_TRUE(bitmap.IsIndexed());
    std::vector<uint32_t> expected;
    for (uint32_t v : picture.pixels)
        expected.push_back(v == 0xFFFF0000u ? 0x00FF0000u : v);
    EXPECT_EQ(BitmapPixels(bitmap), expected);
}

TEST(ZPNGFileTest, DamagedFilesFailWithTheReadersMessage)
{
    testsupport::TemporaryFolder folder;
    const std::string png = Convert(folder, RgbaPam(RandomPicture(40, 30, 3, false)), {"pamtopng"});
    for (const size_t keep : {size_t(0), size_t(7), size_t(20), size_t(40), png.size() / 2, png.size() - 13})
    {
        SCOPED_TRACE(keep);
        const std::string cut = png.substr(0, keep);
        BytesStream stream(cut);
        ZBitmap bitmap;
        EXPECT_EQ(ThrownMessage([&] { LoadPNG(bitmap, stream); }), "Error loading a PNG file.");
    }
    std::string flipped = png;
    flipped[png.size() / 2] = char(flipped[png.size() / 2] ^ 0x55);
    BytesStream stream(flipped);
    ZBitmap bitmap;
    EXPECT_EQ(ThrownMessage([&] { LoadPNG(bitmap, stream); }), "Error loading a PNG file.");
}

TEST(ZPNGFileTest, AHeaderClaimingAHugeImageFailsBeforeAnyPixelsAreMade)
{
    testsupport::TemporaryFolder folder;
    std::string png = Convert(folder, RgbaPam(RandomPicture(2, 2, 3, false)), {"pamtopng"});
    // The IHDR's width and height (bytes 16..23) are replaced and its CRC mended (libpng rejects a critical chunk
    // with a bad one): the first size is above the pixel limit, the second more than the file could hold.
    const auto putBig = [&](size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char(v >> (24 - 8 * i));
    };
    const auto crcOfIhdr = [&]
    {
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t i = 12; i < 29; ++i)
        {
            crc ^= uint8_t(png[i]);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        return ~crc;
    };
    for (const uint32_t side : {60000u, 6000u})
    {
        putBig(16, side);
        putBig(20, side);
        putBig(29, crcOfIhdr());
        BytesStream stream(png);
        ZBitmap bitmap;
        const std::string message = ThrownMessage([&] { LoadPNG(bitmap, stream); });
        EXPECT_EQ(message, side == 60000u ? "Image is too large: 60000 x 60000 pixels."
                                          : "Image data is too short for an image of 6000 x 6000 pixels.");
        EXPECT_EQ(bitmap.GetPixels(), nullptr);
    }
}

TEST(ZPNGFileTest, EmptyBitmapsAreNotSaved)
{
    ZBitmap empty;
    ZMemoryStream out;
    EXPECT_EQ(ThrownMessage([&] { SavePNGToStream(empty, out); }), "Empty image cannot be saved to PNG.");
    EXPECT_EQ(out.GetSize(), 0);
}
}

namespace pngfiletest
{
TEST(ZPNGFileTest, ExceptionsOfTheStreamPassThroughTheCodecs)
{
    // Writing into a window too small for the file: the window's own message, not libpng's.
    ZBitmap bitmap;
    LoadPicture(bitmap, RandomPicture(16, 16, 2, false));
    ZMemoryStream inner;
    ZRangeStream tooSmall(&inner, 100);
    EXPECT_EQ(ThrownMessage([&] { SavePNGToStream(bitmap, tooSmall); }),
              "The stream cannot be written, because its size is out of range.");
    // Reading through an inflating stream over bytes that are no zlib data: the zlib stream's message.
    const std::string junk(64, 'j');
    BytesStream source(junk);
    ZZlibStream inflater;
    inflater.Attach(&source, false, 100);
    EXPECT_EQ(ThrownMessage([&] { LoadPNG(bitmap, inflater); }), "Source compressed stream has invalid content.");
    BytesStream source2(junk);
    ZZlibStream inflater2;
    inflater2.Attach(&source2, false, 100);
    EXPECT_EQ(ThrownMessage([&] { LoadJPEG(bitmap, inflater2); }), "Source compressed stream has invalid content.");
}
}
