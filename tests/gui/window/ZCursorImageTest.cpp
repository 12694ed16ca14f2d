// The built-in pictures of the standard cursor kinds (AUROVANE_SCREENSHOT_DIR receives a sheet of them).
#include "library/gui/window/ZCursorImage.h"
#include "library/core/ZException.h"
#include "tests/support/ZTestPng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// Each kind's built-in picture is fetched, checked for size, threshold and hot spot, then
// classified pixel by pixel while its visible pixels are copied into a contact sheet.
TEST(BuiltInCursors, EveryStandardKindHasAnOutlinedPictureWithItsHotSpotOnIt)
{
    // The hot spots of the standard kinds.
    const ZPoint hotSpots[kStandardCursorKinds] = {{1, 1},   {14, 22}, {25, 22}, {13, 19}, {19, 1},  {25, 18},
                                                   {8, 0},   {14, 5},  {10, 0},  {35, 33}, {30, 18}, {30, 23},
                                                   {36, 16}, {10, 0},  {1, 1},   {1, 1}};
    constexpr int32_t kSide = 48;
    // Eight columns by two rows of 50-pixel cells, 400 x 100 in all, so there is room for 16
    // pictures.
    testsupport::TestPicture sheet{8 * (kSide + 2), 2 * (kSide + 2),
                                   std::vector<uint32_t>(size_t(8 * (kSide + 2) * 2 * (kSide + 2)), 0xFF6A7F96u)};
    for (int32_t kind = 0; kind < kStandardCursorKinds; ++kind)
    {
        const ZCursorImage* image = ZCursorImage::GetBuiltIn(ZCursorKind(kind));
        ASSERT_NE(image, nullptr);
        // The size checks are fatal because the loops below index the pixels with a stride of 48;
        // another size would read wrong pixels or run past the end.
        ASSERT_EQ(image->image.GetWidth(), kSide) << kind;
        ASSERT_EQ(image->image.GetHeight(), kSide) << kind;
        EXPECT_EQ(image->alphaThreshold, kStyleCursorAlphaThreshold);
        EXPECT_EQ((ZPoint{image->hotX, image->hotY}), hotSpots[kind]) << kind;
        // What the cursor shows: white inside, a dark edge round it.
        const std::vector<uint32_t> shown = image->BuildCursorPixels();
        int32_t white = 0, edge = 0;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
            {
                const uint32_t p = shown[size_t(y * kSide + x)];
                const uint32_t brightest = std::max({(p >> 16) & 255, (p >> 8) & 255, p & 255});
                const uint32_t darkest = std::min({(p >> 16) & 255, (p >> 8) & 255, p & 255});
                // White needs all three channels at 240 or more, edge all three below 64; greys
                // between and fully transparent pixels count as neither.
                white += (p >> 24) != 0 && darkest >= 0xF0;
                edge += (p >> 24) != 0 && brightest < 0x40;
                // Kind 9 goes to row 1, column 1, so its top left pixel lands at (51, 51).
                // Transparent pixels leave the sheet's background showing.
                if ((p >> 24) != 0)
                    sheet.pixels[size_t((kind / 8 * (kSide + 2) + 1 + y) * sheet.width + kind % 8 * (kSide + 2) + 1 +
                                        x)] = p;
            }
        // The hidden cursor could not pass the minimum counts below, so it leaves the loop here.
        if (ZCursorKind(kind) == ZCursorKind::Hidden)
        {
            EXPECT_EQ(white + edge, 0);
            continue;
        }
        EXPECT_GT(white, 20) << kind;
        EXPECT_GT(edge, 20) << kind;
        // The hot spot lies on the shape or its edge.
        EXPECT_NE(shown[size_t(image->hotY * kSide + image->hotX)] >> 24, 0u) << kind;
    }
    // The two drag cursors share one picture.
    const ZBitmap& pin = ZCursorImage::GetBuiltIn(ZCursorKind::Pin)->image;
    const ZBitmap& refused = ZCursorImage::GetBuiltIn(ZCursorKind::HandAlternate)->image;
    EXPECT_EQ(std::memcmp(pin.GetPixels(), refused.GetPixels(), size_t(kSide * kSide) * 4), 0);
    // Kinds run from 0 to 15. For 16 the lookup answers null, while decoding throws.
    EXPECT_EQ(ZCursorImage::GetBuiltIn(ZCursorKind(16)), nullptr);
    ZBitmap bitmap;
    int16_t x = 0, y = 0;
    EXPECT_THROW(ZCursorImage::DecodeBuiltIn(ZCursorKind(16), bitmap, x, y), ZException);
    // A failed EXPECT does not end the test, so the sheet is still written then; a failed ASSERT
    // returns before this.
    if (const char* folder = std::getenv("AUROVANE_SCREENSHOT_DIR"))
        testsupport::WritePng((std::filesystem::path(folder) / "builtin_cursors.png").string(),
                              testsupport::ScalePicture(sheet, 3));
}
