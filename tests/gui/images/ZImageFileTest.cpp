// Loading by extension: which readers are tried, in which order, and the one message when all of them fail.

#include "library/gui/images/ZImageFile.h"
#include "library/gui/images/ZPNGFile.h"
#include "tests/gui/images/ZImageTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace imagetest;

namespace imagefiletest
{
// A 2 x 1 TGA, rows from the top: blue then red.
const std::string kTga =
    std::string("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\1\0\x18\x20", 18) + std::string("\xFF\0\0\0\0\xFF", 6);

// The PNG is 3 pixels wide and the TGA 2, so the width of the loaded bitmap tells which reader
// produced it, whatever the file is called.
TEST(ZImageFileTest, ReadersFollowTheExtensionThenTga)
{
    testsupport::TemporaryFolder folder;
    std::filesystem::create_directories(folder.Path() / "dotted.folder");
    ZBitmap png;
    LoadPicture(png, RandomPicture(3, 2, 1, false));
    const std::string pngPath = folder.File("picture.png");
    SavePNG(png, ZString(pngPath.c_str()));

    struct Case
    {
        std::string name;
        std::string bytes;
        int32_t width;
    };
    // The PNG's bytes are read here, before the loop writes the same path again. The dotted folder
    // covers a path whose only dot lies outside the file name.
    const Case cases[] = {
        {"picture.png", testsupport::ReadFile(pngPath), 3},
        {"TGA_IN_CAPITALS.PNG", kTga, 2},
        {"image.bmp", kTga, 2},
        {"no_extension", kTga, 2},
        {"dotted.folder/no_extension", kTga, 2},
        {"photo.jpeg", kTga, 2},
        {"packed.zimg", kTga, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(c.name);
        testsupport::WriteFile(path, c.bytes);
        ZBitmap bitmap;
        LoadImageFile(bitmap, ZString(path.c_str()));
        EXPECT_EQ(bitmap.GetWidth(), c.width);
        if (c.width == 2)
        {
            // Each value holds alpha in its top byte, then red, green and blue. The TGA's blue and
            // red pixels therefore come out as 0xFF0000FF and 0xFFFF0000, both opaque.
            EXPECT_EQ(BitmapPixels(bitmap), (std::vector<uint32_t>{0xFF0000FFu, 0xFFFF0000u}));
        }
    }
    // One file is never written and the other holds four bytes that are no image. Both must end in
    // the same message, quoting the full path.
    for (const std::string& name : {std::string("missing.png"), std::string("junk.png")})
    {
        const std::string path = folder.File(name);
        if (name == "junk.png")
            testsupport::WriteFile(path, "junk");
        ZBitmap bitmap;
        EXPECT_EQ(ThrownMessage([&] { LoadImageFile(bitmap, ZString(path.c_str())); }),
                  "Could not load image \"" + path + "\".");
    }
}
}
