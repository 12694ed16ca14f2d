/*
 * Draws the standard icons and the cursors as one labelled picture and saves it as a PNG. No
 * picture goes straight from its drawing code to the sheet: DecodeIcon and DecodeCursor first
 * encode it and read it back, so damage done by the stored form shows here too. DrawIconSheet lays
 * out the icon grid, then the cursor rows below it, on a single canvas whose pixels are copied out
 * at the end. Positions follow from the cell constants and the icon count, and later fills cover
 * earlier ones, so grounds come before pictures and marks.
 */
#include "tools/artwork/ZIconSheet.h"

#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/images/ZPNGFile.h"
#include "library/gui/images/ZTGAFile.h"
#include "library/gui/text/ZFont.h"
#include "library/io/streams/ZZlibStream.h"
#include "tools/artwork/ZArtCanvas.h"
#include "tools/artwork/ZArtPalette.h"
#include "tools/artwork/ZCursorArtwork.h"
#include "tools/artwork/ZIconArtwork.h"
#include "tools/artwork/ZStyleArtwork.h"

#include <string>
#include <vector>

using namespace artpalette;

namespace
{
constexpr int32_t kMargin = 24;
constexpr int32_t kColumns = 6;
constexpr int32_t kCellWidth = 210;
constexpr int32_t kCellHeight = 74;
// With the gap of 44 a cursor takes 160 pixels, so the eighth in a row starts at 24 + 7 * 160 =
// 1144 and ends at 1300, inside the sheet's width of 1308.
constexpr int32_t kCursorCell = 116;  // the two swatches and the enlarged picture: 160 with the gap
constexpr int32_t kCursorAlphaThreshold = 50;

// The icon as the style has it: inflated, read as a mask stream, resampled to the size.
void DecodeIcon(int32_t index, int32_t drawnSize, int32_t size, ZAlphaMask& mask)
{
    // The buffer is declared before the streams that are given its pointer, so it is destroyed
    // after them.
    std::vector<uint8_t> packed = ZIconArtwork::Encode(index, drawnSize);
    ZMemoryStream memory;
    memory.AttachMemory(packed.data(), int64_t(packed.size()));
    ZZlibStream inflater;
    inflater.Attach(&memory, false, 100);
    mask.ReadFromStream(inflater);
    mask.ScaleTo(size, size, ZInterpolation::Bicubic);
}

void DecodeCursor(int32_t kind, ZBitmap& bitmap)
{
    ZBitmap drawn;
    ZCursorArtwork::Draw(kind, drawn);
    std::vector<uint8_t> file = EncodeTGA(drawn);
    ZMemoryStream memory;
    memory.AttachMemory(file.data(), int64_t(file.size()));
    LoadTGA(bitmap, memory, true);
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x)
        {
            uint32_t& p = bitmap.PixelAt(x, y);
            // An alpha of 49 clears the whole pixel, colour included; an alpha of 50 keeps the
            // colour and becomes 255. No partly transparent pixel is left.
            p = int32_t(p >> 24) < kCursorAlphaThreshold ? 0u : (p | 0xFF000000u);
        }
}

int32_t SheetWidth() { return 2 * kMargin + kColumns * kCellWidth; }
// Rounds up, so that a last row that is not full still gets its height: (138 + 5) / 6 = 23 rows.
int32_t IconRows() { return (ZIconArtwork::kCount + kColumns - 1) / kColumns; }
}  // namespace

void DrawIconSheet(ZBitmap& sheet)
{
    // The 40 extra pixels hold the cursor title. With 23 rows this is 24 + 1702 + 40 = 1766, and
    // the title's rectangle runs from 1736 to 1758.
    const int32_t cursorTop = kMargin + IconRows() * kCellHeight + 40;
    // Room for two cursor rows of eight, whatever the number of cursors; a seventeenth would need
    // this line changed.
    const int32_t height = cursorTop + 2 * (kCursorCell + 24) + kMargin;
    ZArtCanvas canvas(SheetWidth(), height);
    canvas.Fill(ZArtShape::Box(0, 0, SheetWidth(), height, 0), ArtHex(0x0B0C0F));
    const auto label = LoadArtFont("Regular", 11);
    const auto title = LoadArtFont("Medium", 13);
    for (int32_t i = 0; i < ZIconArtwork::kCount; ++i)
    {
        const int32_t x = kMargin + (i % kColumns) * kCellWidth, y = kMargin + (i / kColumns) * kCellHeight;
        canvas.Fill(ZArtShape::Box(x + 2, y + 2, x + kCellWidth - 2, y + kCellHeight - 2, 6), kPanel);
        ZAlphaMask mask;
        DecodeIcon(i, ZIconArtwork::kSmallSize, ZIconArtwork::kSmallSize, mask);
        canvas.Mask(mask, x + 8, y + 8, kWhite, 4);
        int32_t left = x + 70;
        for (const auto& [drawn, size] : {std::pair{13, 13}, std::pair{13, 16}, std::pair{26, 20}, std::pair{26, 26}})
        {
            DecodeIcon(i, drawn, size, mask);
            // Subtracting the size stands the four pictures on a common bottom line at y + 38.
            // Their left edges are at x + 70, 93, 119 and 149.
            canvas.Mask(mask, left, y + 38 - size, kTextStrong);
            left += size + 10;
        }
        canvas.Text(*label, ZRect{x + 70, y + 44, x + kCellWidth - 6, y + 62},
                    ZString((std::to_string(i) + " " + ZIconArtwork::GetName(i)).c_str()), ZTextFlags::SingleLine,
                    kText);
    }
    canvas.Text(*title, ZRect{kMargin, cursorTop - 30, SheetWidth() - kMargin, cursorTop - 8},
                ZString("Cursors (as shown: alpha below 50 transparent), hot spots in red"), ZTextFlags::SingleLine,
                kTextStrong);
    for (int32_t kind = 0; kind < ZCursorArtwork::kCount; ++kind)
    {
        const int32_t x = kMargin + (kind % 8) * (kCursorCell + 44), y = cursorTop + (kind / 8) * (kCursorCell + 24);
        ZBitmap cursor;
        DecodeCursor(kind, cursor);
        const ZPoint hot = ZCursorArtwork::GetHotSpot(kind);
        for (int32_t row = 0; row < 2; ++row)
        {
            const int32_t cy = y + row * 56;
            canvas.Fill(ZArtShape::Box(x, cy, x + 52, cy + 52, 0), row == 0 ? ArtHex(0xE4E7EB) : ArtHex(0x3A4048));
            canvas.Picture(cursor, x + 2, cy + 2);
            // One pixel, with the same offset of 2 as the picture, and filled after it so that the
            // cursor does not hide it.
            canvas.Fill(ZArtShape::Box(x + 2 + hot.x, cy + 2 + hot.y, x + 3 + hot.x, cy + 3 + hot.y, 0),
                        ArtHex(0xFF3030));
        }
        canvas.Fill(ZArtShape::Box(x + 56, y, x + 156, y + 108, 0), ArtHex(0x6A7F96));
        canvas.Picture(cursor, x + 56 + 2, y + 6, 2);
        canvas.Text(*label, ZRect{x, y + 110, x + kCursorCell + 40, y + 124},
                    ZString((std::to_string(kind) + " " + ZCursorArtwork::GetName(kind)).c_str()),
                    ZTextFlags::SingleLine, kText);
    }
    canvas.ToBitmap(sheet);
}

void WriteIconSheet(const ZString& path)
{
    ZBitmap sheet;
    DrawIconSheet(sheet);
    SavePNG(sheet, path);
}
