// TGA images that netpbm's pamtotga writes (true colour, colour-mapped and grey, plain and run-length encoded,
// stored from the bottom) read back to their pixels; hand-made headers cover 16- and 32-bit pixels, rows from the
// top, empty images and the error messages.

#include "library/gui/images/ZTGAFile.h"
#include "tests/gui/images/ZImageTestSupport.h"

#include <gtest/gtest.h>

using namespace imagetest;

namespace tgafiletest
{
// Few colours, so that pamtotga can map them, in runs, so that run-length packets of both kinds occur.
Picture FewColours(int32_t width, int32_t height)
{
    const uint32_t colors[5] = {0xFF102030u, 0xFFF0E0D0u, 0xFF00FF00u, 0xFF808080u, 0xFF0000FFu};
    Picture p{width, height, {}};
    for (int32_t i = 0; i < width * height; ++i)
        p.pixels.push_back(colors[(i / 3 + (i % 7 == 0 ? 2 : 0)) % 5]);
    return p;
}

struct NetpbmTgaCase
{
    const char* option;
    bool rle;
    bool indexedUnlessExpanded;
};

TEST(ZTGAFileTest, ReadsWhatPamtotgaWrites)
{
    testsupport::TemporaryFolder folder;
    const Picture picture = FewColours(23, 9);
    const NetpbmTgaCase cases[] = {
        {"-rgb", false, false}, {"-rgb", true, false},   {"-cmap", false, true},
        {"-cmap", true, true},  {"-mono", false, false}, {"-mono", true, false},
    };
    for (const NetpbmTgaCase& c : cases)
        for (const bool expand : {false, true})
        {
            SCOPED_TRACE(std::string(c.option) + (c.rle ? " rle" : " plain") + (expand ? " expanded" : ""));
            std::vector<std::string> tool = {"pamtotga", c.option};
            if (!c.rle)
                tool.push_back("-norle");
            const std::string tga = Convert(folder, PpmBytes(picture), tool);
            ASSERT_EQ(uint8_t(tga[2]) & 8, c.rle ? 8 : 0);
            BytesStream stream(tga);
            ZBitmap bitmap;
            LoadTGA(bitmap, stream, expand);
            ASSERT_EQ(bitmap.GetWidth(), 23);
            ASSERT_EQ(bitmap.GetHeight(), 9);
            EXPECT_EQ(bitmap.IsIndexed(), c.indexedUnlessExpanded && !expand);
            EXPECT_EQ(bitmap.GetClipRect(), (ZRect{0, 0, 22, 8}));
            // netpbm's own reader of the same file (pamtotga -mono writes the red sample as the grey).
            const std::string ppm = Convert(folder, tga, {"tgatoppm"});
            size_t at = 0;
            for (int field = 0; field < 4; ++field)
                at = ppm.find_first_of(" \n", at) + 1;
            std::vector<uint32_t> expected;
            for (; at + 2 < ppm.size(); at += 3)
                expected.push_back(0xFF000000u | uint32_t(uint8_t(ppm[at])) << 16 |
                                   uint32_t(uint8_t(ppm[at + 1])) << 8 | uint8_t(ppm[at + 2]));
            EXPECT_EQ(BitmapPixels(bitmap), expected);
            if (std::string(c.option) != "-mono")
            {
                EXPECT_EQ(BitmapPixels(bitmap), picture.pixels);
            }
        }
}

// An 18-byte header for a true-colour image.
std::string TgaHeader(int width, int height, int depth, int descriptor, bool rle, int idLength = 0)
{
    std::string h(18, '\0');
    h[0] = char(idLength);
    h[2] = char(rle ? 10 : 2);
    h[12] = char(width & 255);
    h[13] = char(width >> 8);
    h[14] = char(height & 255);
    h[15] = char(height >> 8);
    h[16] = char(depth);
    h[17] = char(descriptor);
    return h + std::string(size_t(idLength), 'i');
}

TEST(ZTGAFileTest, SixteenAndThirtyTwoBitPixelsAndRowOrder)
{
    // 16 bits: 0x8000 is black with alpha 128, 0x7FFF white (248) with alpha 0; rows from the top (bit 5).
    std::string tga = TgaHeader(2, 1, 16, 32, false) + std::string("\x00\x80\xFF\x7F", 4);
    BytesStream stream16(tga);
    ZBitmap bitmap;
    LoadTGA(bitmap, stream16, false);
    EXPECT_EQ(BitmapPixels(bitmap), (std::vector<uint32_t>{0x80000000u, 0x00F8F8F8u}));

    // 32 bits stored from the bottom: the first stored row is the bottom row. A run packet and a raw packet.
    tga = TgaHeader(2, 2, 32, 0, true, 3) + std::string("\x81\x01\x02\x03\x04", 5) +
          std::string("\x01\x05\x06\x07\x08\x09\x0A\x0B\x0C", 9);
    BytesStream stream32(tga);
    LoadTGA(bitmap, stream32, false);
    EXPECT_EQ(BitmapPixels(bitmap), (std::vector<uint32_t>{0x08070605u, 0x0C0B0A09u, 0x04030201u, 0x04030201u}));
}

TEST(ZTGAFileTest, EmptyImagesAndErrors)
{
    ZBitmap bitmap;
    std::string tga = TgaHeader(0, 5, 24, 0, false);
    BytesStream empty(tga);
    LoadTGA(bitmap, empty, false);
    EXPECT_EQ(bitmap.GetWidth(), 0);

    struct Case
    {
        const char* name;
        std::string bytes;
        const char* message;
    };
    std::string badMap = TgaHeader(4, 4, 8, 0, false);
    badMap[1] = 1;
    badMap[5] = char(1);
    badMap[6] = char(1);  // 257 entries
    badMap[7] = 24;
    std::string narrowMap = badMap;
    narrowMap[6] = 0;
    narrowMap[7] = 16;
    std::string shortIndices = narrowMap;
    shortIndices[7] = 24;
    shortIndices[5] = 2;
    shortIndices += std::string(6, 'c') + std::string(5, '\0');
    const Case cases[] = {
        {"short header", std::string(17, '\0'), "Invalid file contents. No TGA header present."},
        {"map too long", badMap, "Invalid file contents. Invalid TGA header."},
        {"map entries too narrow", narrowMap, "Invalid file contents. Invalid TGA header."},
        {"plain 32-bit data short", TgaHeader(4, 4, 32, 0, false) + std::string(60, 'x'), "TGA image file is corrupt."},
        {"plain 24-bit data short", TgaHeader(4, 4, 24, 0, false) + std::string(45, 'x'),
         "Could not read the required data from stream."},
        {"plain index data short", shortIndices, "TGA image file is corrupt."},
        {"run-length data short", TgaHeader(4, 4, 24, 0, true) + std::string("\x85\x01\x02", 3),
         "Could not read the required data from stream."},
        {"huge", TgaHeader(65535, 65535, 24, 0, false), "Image is too large: 65535 x 65535 pixels."},
        {"far too little data", TgaHeader(8000, 8000, 24, 0, true) + std::string(100, '\0'),
         "Image data is too short for an image of 8000 x 8000 pixels."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BytesStream stream(c.bytes);
        EXPECT_EQ(ThrownMessage([&] { LoadTGA(bitmap, stream, false); }), c.message);
    }
}
}
