// The artwork generator: the committed images are exactly what the drawings make (in every build, so the drawing
// does not depend on the compiler's optimisation), a second drawing gives the same bytes, and its ZIMG files
// carry the header the product stores and read back to the pixels drawn.
#include "tools/artwork/ZProductArtwork.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/images/ZZIMGFile.h"
#include "tools/artwork/ZArtCanvas.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
const ZProductArtwork& Artwork()
{
    static const ZProductArtwork artwork{ZString(AUROVANE_SOURCE_ROOT)};
    return artwork;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t U32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
}  // namespace

TEST(ZProductArtworkTest, CommittedImagesAreWhatTheDrawingsMake)
{
    for (int32_t i = 0; i < ZProductArtwork::kCount; ++i)
    {
        const char* name = ZProductArtwork::kImages[i].name;
        const std::vector<uint8_t> committed =
            ReadFile(std::string(AUROVANE_SOURCE_ROOT) + "/product/images/" + name + ".zimg");
        EXPECT_TRUE(committed == Artwork().Encode(i)) << name << ": run make artwork and commit the images";
    }
}

TEST(ZProductArtworkTest, DrawingTwiceGivesTheSameBytes)
{
    for (const char* name : {"BlueKnobArcL", "SwitchLock", "CrossPinkL", "plugin"})
    {
        const int32_t i = ZProductArtwork::IndexOf(name);
        ASSERT_GE(i, 0) << name;
        EXPECT_TRUE(Artwork().Encode(i) == Artwork().Encode(i)) << name;
    }
}

TEST(ZProductArtworkTest, FilesReadBackToTheDrawnPixels)
{
    for (const char* name : {"BlueKnobBackgroundM", "SwitchA", "ValueBackground"})
    {
        const int32_t i = ZProductArtwork::IndexOf(name);
        ZBitmap drawn;
        Artwork().Draw(i, drawn);
        std::vector<uint8_t> file = Artwork().Encode(i);
        ASSERT_GT(file.size(), 36u);
        EXPECT_EQ(U32(file.data() + 4), uint32_t(drawn.GetWidth()));
        EXPECT_EQ(U32(file.data() + 8), uint32_t(drawn.GetHeight()));
        EXPECT_EQ(U32(file.data() + 16), 0u);
        EXPECT_EQ(U32(file.data() + 20), uint32_t(file.size() - 36));
        ZMemoryStream stream;
        stream.AttachMemory(file.data(), int64_t(file.size()));
        ZBitmap read;
        ReadZIMG(read, stream);
        ASSERT_EQ(read.GetWidth(), drawn.GetWidth());
        ASSERT_EQ(read.GetHeight(), drawn.GetHeight());
        // Visible pixels are stored as drawn; invisible ones take a neighbour's colour for scaling.
        int32_t differing = 0;
        for (int32_t y = 0; y < drawn.GetHeight(); ++y)
            for (int32_t x = 0; x < drawn.GetWidth(); ++x)
                differing += drawn.PixelAt(x, y) >> 24 != 0 && read.PixelAt(x, y) != drawn.PixelAt(x, y);
        EXPECT_EQ(differing, 0) << name;
    }
}

// The canvas's coverage: a disc's edge is anti-aliased, its inside opaque and its outside untouched, and
// painting over a transparent canvas keeps the colour (no darkening towards black).
TEST(ZProductArtworkTest, CanvasEdgesAreAntiAliasedWithStraightColour)
{
    ZArtCanvas canvas(20, 20);
    canvas.Fill(ZArtShape::Circle(10, 10, 6), ArtHex(0x5C99D6));
    ZBitmap b;
    canvas.ToBitmap(b);
    EXPECT_EQ(b.PixelAt(10, 10), 0xFF5C99D6u);
    EXPECT_EQ(b.PixelAt(0, 0), 0u);
    int32_t partial = 0;
    for (int32_t x = 0; x < 20; ++x)
    {
        const uint32_t p = b.PixelAt(x, 10), a = p >> 24;
        if (a > 0 && a < 255)
        {
            ++partial;
            EXPECT_EQ(p & 0xFFFFFFu, 0x5C99D6u) << x;
        }
    }
    EXPECT_GE(partial, 2);
}
