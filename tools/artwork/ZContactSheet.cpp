/*
 * Builds one tall preview picture out of decoded artwork and can save it as PNG. DrawContactSheet
 * decodes all images once into DecodedImages, then paints knob rows, the editor at two scales and
 * a grid of images from top to bottom. The sections share the SheetWriter, whose y is the next
 * free row: the knob and grid painters return their new bottom, while the caller steps past the
 * editor by fixed heights. They paint on an oversized scratch bitmap, and the last y decides how
 * many of its rows reach the result.
 */
#include "tools/artwork/ZContactSheet.h"

#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/images/ZPNGFile.h"
#include "library/gui/images/ZZIMGFile.h"
#include "library/gui/text/ZFont.h"
#include "library/io/xml/ZXMLNode.h"
#include "tools/artwork/ZArtPalette.h"
#include "tools/artwork/ZProductArtwork.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kSheetWidth = 1480;
constexpr int32_t kMargin = 40;
constexpr ZBlendMode kBlend = ZBlendMode::AlphaBlend;

// Converts a float colour to the drawer's bytes. The clamp comes before the scaling because a
// value outside 0..1 would wrap in the cast to uint8_t; 0.5 becomes 127.5 and rounds to 128.
ZColor Sheet(const ZArtColor& c)
{
    const auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return ZColor(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

// Opaque, because the drawer's blends keep the destination's alpha: what this fill leaves in the
// scratch bitmap is the alpha of the finished sheet.
const ZColor kBackdrop = ZColor(0x0B, 0x0C, 0x0F, 255);
const ZColor kCell = Sheet(artpalette::kPanel);

// Every image decoded from its encoded file, at its own size and at half size (as the image lists halve).
struct DecodedImages
{
    // Both lists are in the artwork's index order, so one index gives the same image at either
    // size.
    std::vector<std::unique_ptr<ZBitmap>> full;
    std::vector<std::unique_ptr<ZBitmap>> half;

    explicit DecodedImages(const ZProductArtwork& artwork)
    {
        for (int32_t i = 0; i < ZProductArtwork::kCount; ++i)
        {
            // Declared before the stream that is attached to it, so the bytes are destroyed after
            // the stream.
            std::vector<uint8_t> bytes = artwork.Encode(i);
            ZMemoryStream stream;
            stream.AttachMemory(bytes.data(), int64_t(bytes.size()));
            auto bitmap = std::make_unique<ZBitmap>();
            ReadZIMG(*bitmap, stream);
            auto small = std::make_unique<ZBitmap>();
            small->HalveFrom(*bitmap);
            full.push_back(std::move(bitmap));
            half.push_back(std::move(small));
        }
    }
    // The index found for the name is used as it comes, so the name must be one of the artwork's
    // images. The reference is good for as long as this object lives.
    const ZBitmap& Get(const char* name, bool halved) const
    {
        const int32_t i = ZProductArtwork::IndexOf(name);
        return halved ? *half[size_t(i)] : *full[size_t(i)];
    }
};

// Rectangles here include their right and bottom pixels, hence the - 1: a 10 x 10 bitmap is 0, 0,
// 9, 9.
ZRect Whole(const ZBitmap& b) { return ZRect{0, 0, b.GetWidth() - 1, b.GetHeight() - 1}; }

void Blit(ZDrawer& d, const ZBitmap& b, int32_t x, int32_t y)
{
    d.StretchBlt(ZRect{x, y, x + b.GetWidth() - 1, y + b.GetHeight() - 1}, b, Whole(b), 255, kBlend);
}

// One frame of a strip of equal frames stacked from the top.
void BlitFrame(ZDrawer& d, const ZBitmap& b, int32_t frames, int32_t frame, int32_t x, int32_t y)
{
    // The frame count must divide the height evenly, or the remaining rows at the bottom belong to
    // no frame.
    const int32_t fh = b.GetHeight() / frames;
    d.StretchBlt(ZRect{x, y, x + b.GetWidth() - 1, y + fh - 1}, b,
                 ZRect{0, frame * fh, b.GetWidth() - 1, frame * fh + fh - 1}, 255, kBlend);
}

// The knob as its control paints it: the face, then the arc from the default (here 0) to the value, base angle 0.
void PaintKnob(ZDrawer& d, const ZBitmap& face, const ZBitmap& arc, int32_t x, int32_t y, double value)
{
    // The face's size sets the target for both images, so the arc picture lines up with the face
    // when the two have the same size.
    const ZRect r{x, y, x + face.GetWidth() - 1, y + face.GetHeight() - 1};
    d.StretchBlt(r, face, Whole(face), 255, kBlend);
    // A full turn stands for the value 1, so 0.25 sweeps a quarter of the circle.
    d.StretchBltArc(r, arc, Whole(arc), 0, 2 * std::numbers::pi * value, 255, kBlend);
}

// The slider as a knob with a highlight paints it: the track, then the bar's columns from 0 to the value.
void PaintSlider(ZDrawer& d, const ZBitmap& track, const ZBitmap& bar, int32_t x, int32_t y, double value)
{
    Blit(d, track, x, y);
    const int32_t w = bar.GetWidth(), h = bar.GetHeight();
    // The last column to show, not a width: with a bar 101 wide, 0.5 gives 50 and columns 0..50
    // are painted.
    const int32_t hi = int32_t(std::lround(value * (w - 1)));
    // At value 0 the inclusive rectangle would still be one column wide, so the bar is left out
    // altogether.
    if (value >= 0.001)
        d.StretchBlt(ZRect{x, y, x + hi, y + h - 1}, bar, ZRect{0, 0, hi, h - 1}, 255, kBlend);
}

std::string Percent(double v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d %%", int(std::lround(v * 100)));
    return text;
}

ZColor ColorOf(const ZXMLNode& control)
{
    // Only the first six digits count, so anything after RRGGBB is ignored: "5C99D6" gives 0x5C,
    // 0x99 and 0xD6. A control with no colour gets the grey 999999.
    const std::string hex = control.GetAttributeText(ZXMLKey("color"), ZString("999999")).ToUTF8String();
    const uint32_t rgb = uint32_t(std::strtoul(hex.substr(0, 6).c_str(), nullptr, 16));
    return ZColor(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255);
}

// Reads "a,b" and is true only when both numbers were found. With a missing attribute the text is
// empty and a and b keep their values, which is why callers set them to 0 first and can ignore the
// result.
bool ReadPair(const ZXMLNode& node, const char* key, int32_t& a, int32_t& b)
{
    const std::string text = node.GetAttributeText(ZXMLKey(key), ZString()).ToUTF8String();
    return std::sscanf(text.c_str(), "%d,%d", &a, &b) == 2;
}

// A value between 0.15 and 0.9 that differs from control to control, for the preview.
double SampleValue(int32_t target) { return 0.15 + 0.75 * double((target * 37 + 11) % 100) / 100; }

// The editor: the background and every control of the definition, at 1x (halved) or 2x (the images' own size).
void PaintEditor(ZDrawer& d, const ZProductArtwork& artwork, const DecodedImages& images, int32_t left, int32_t top,
                 bool halved)
{
    // Positions and sizes in the definition are in the pixels of the full-size images, so the 1x
    // view divides them by 2: a pos of 101 lands at 50.
    const int32_t k = halved ? 2 : 1;
    Blit(d, images.Get("plugin", halved), left, top);
    const auto valueFont = LoadArtFont("Regular", 22.0 / k);
    // Controls are painted in document order, so a later one lies over an earlier one where they
    // overlap.
    for (const ZXMLNode* c = artwork.GetDefinition().GetFirstChild(); c != nullptr; c = c->GetNext())
    {
        if (c->GetName() != ZString("control"))
            continue;
        int32_t px = 0, py = 0;
        ReadPair(*c, "pos", px, py);
        const int32_t x = left + px / k, y = top + py / k;
        const std::string type = c->GetAttributeText(ZXMLKey("type"), ZString()).ToUTF8String();
        const std::string image = c->GetAttributeText(ZXMLKey("image"), ZString()).ToUTF8String();
        const std::string arc = c->GetAttributeText(ZXMLKey("imagearc"), ZString()).ToUTF8String();
        const std::string bar = c->GetAttributeText(ZXMLKey("imagehighlight"), ZString()).ToUTF8String();
        const std::string targetText = c->GetAttributeText(ZXMLKey("target"), ZString()).ToUTF8String();
        // A target that is not a number, such as "presets" or "a", becomes 0 here and so shares
        // the sample value of target 0, which is 0.2325.
        const int32_t target = std::atoi(targetText.c_str());
        const double v = SampleValue(target);
        // The order of these tests matters: knobs and sliders also name an image, so the arc and
        // the highlight must be tested before the plain image.
        if (type == "xypad")
        {
            int32_t w = 0, h = 0;
            ReadPair(*c, "size", w, h);
            const ZBitmap& handle = images.Get(image.c_str(), halved);
            const ZRect saved = d.GetClipRect();
            // The pad's area is intersected with the clip already set, so that a handle near the
            // edge is cut at the pad and the 2x view still stays inside its own window.
            d.SetClipRect(ZRect{std::max(x, saved.left), std::max(y, saved.top), std::min(x + w / k - 1, saved.right),
                                std::min(y + h / k - 1, saved.bottom)});
            // Screen y grows downwards, so a larger value puts the handle higher. The 0.8 moves it
            // off the plain diagonal: v = 0.5 is halfway across and 0.6 of the way down.
            const int32_t hx = x + int32_t(std::lround(v * (w / k - 1))),
                          hy = y + int32_t(std::lround((1 - v * 0.8) * (h / k - 1)));
            Blit(d, handle, hx - handle.GetWidth() / 2, hy - handle.GetHeight() / 2);
            d.SetClipRect(saved);
        }
        else if (!arc.empty())
            PaintKnob(d, images.Get(image.c_str(), halved), images.Get(arc.c_str(), halved), x, y, v);
        else if (!bar.empty())
            PaintSlider(d, images.Get(image.c_str(), halved), images.Get(bar.c_str(), halved), x, y, v);
        else if (!image.empty())
        {
            const ZBitmap& b = images.Get(image.c_str(), halved);
            // An image exactly twice as tall as wide is taken as two square frames, off above on;
            // 40 x 80 holds two of 40 x 40.
            const bool twoStates = b.GetHeight() == 2 * b.GetWidth();
            const bool on = targetText == "a" || target == 10 || target == 2;
            if (twoStates)
                BlitFrame(d, b, 2, on ? 1 : 0, x, y);
            else
                Blit(d, b, x, y);
        }
        else if (type == "units" || type == "menu" || targetText == "presets")
        {
            int32_t w = 0, h = 0;
            ReadPair(*c, "size", w, h);
            // Left needs no flag of its own, and a layout other than left or right is centred.
            const std::string layout = c->GetAttributeText(ZXMLKey("fontlayout"), ZString("center")).ToUTF8String();
            const ZTextFlags flags = ZTextFlags::VerticalCentre | (layout == "left"    ? ZTextFlags::None
                                                                   : layout == "right" ? ZTextFlags::Right
                                                                                       : ZTextFlags::Centre);
            const std::string text = type == "menu" ? "Mode" : targetText == "presets" ? "Default" : Percent(v);
            d.AlignedTextOut(*valueFont, ZRect{x, y, x + w / k - 1, y + h / k - 1}, ZString(text.c_str()), flags,
                             ColorOf(*c), kBlend);
        }
    }
}

// Heading moves y on, Caption does not, so captions can be placed freely inside a section. The
// drawer is held by reference and must outlive the writer; d stays the first member because the
// braces in DrawContactSheet set it by position.
struct SheetWriter
{
    ZDrawer& d;
    std::unique_ptr<ZFont> title = LoadArtFont("Medium", 26);
    std::unique_ptr<ZFont> heading = LoadArtFont("Medium", 17, 0.4);
    std::unique_ptr<ZFont> caption = LoadArtFont("Regular", 13);
    int32_t y = kMargin;

    void Heading(const char* text)
    {
        d.AlignedTextOut(*heading, ZRect{kMargin, y, kSheetWidth - kMargin, y + 24}, ZString(text),
                         ZTextFlags::VerticalCentre, Sheet(artpalette::kTextStrong), kBlend);
        y += 36;
    }
    void Caption(const std::string& text, int32_t x, int32_t top, int32_t width,
                 ZTextFlags flags = ZTextFlags::Centre | ZTextFlags::VerticalCentre)
    {
        d.AlignedTextOut(*caption, ZRect{x, top, x + width - 1, top + 17}, ZString(text.c_str()), flags,
                         Sheet(artpalette::kText), kBlend);
    }
};

// The knob rows: each knob at five values, at 1x and 2x.
int32_t PaintKnobRows(SheetWriter& s, const DecodedImages& images, int32_t top)
{
    struct Row
    {
        const char* face;
        const char* arc;
        const char* label;
        const ZArtColor* accent;
    };
    const Row rows[] = {{"BlueKnobBackgroundL", "BlueKnobArcL", "BlueKnob L", &artpalette::kBlue},
                        {"GreenKnobBackgroundM", "GreenKnobArcM", "GreenKnob M", &artpalette::kGreen}};
    const double values[] = {0, 0.25, 0.5, 0.75, 1};
    int32_t y = top;
    for (const Row& row : rows)
        for (const bool halved : {true, false})
        {
            const ZBitmap& face = images.Get(row.face, halved);
            const ZBitmap& arc = images.Get(row.arc, halved);
            // Columns are at least 140 apart so that small knobs do not crowd: a size of 60 steps
            // by 140, one of 160 by 188.
            const int32_t size = face.GetWidth(), step = std::max(size + 28, 140);
            const auto font = LoadArtFont("Regular", halved ? 11 : 22);
            // The caption is 18 rows high, so starting 9 above the knob's middle centres it.
            s.Caption(std::string(row.label) + (halved ? " at 1x" : " at 2x"), kMargin, y + size / 2 - 9, 140,
                      ZTextFlags::VerticalCentre);
            for (int32_t k = 0; k < 5; ++k)
            {
                const int32_t x = kMargin + 150 + k * step;
                PaintKnob(s.d, face, arc, x, y, values[k]);
                s.d.AlignedTextOut(*font, ZRect{x, y, x + size - 1, y + size - 1}, ZString(Percent(values[k]).c_str()),
                                   ZTextFlags::Centre | ZTextFlags::VerticalCentre, Sheet(*row.accent), kBlend);
            }
            y += size + 24;
        }
    return y;
}

// Every image at its own size (the cross-hair and the background at half), in rows.
int32_t PaintImageGrid(SheetWriter& s, const DecodedImages& images, int32_t top)
{
    int32_t x = kMargin, y = top, rowHeight = 0;
    for (int32_t i = 0; i < ZProductArtwork::kCount; ++i)
    {
        const ZProductImageInfo& spec = ZProductArtwork::kImages[i];
        // Only the painted bitmap is halved; the caption below still gives the full size from the
        // table.
        const bool halved = spec.width > 400;
        const ZBitmap& b = halved ? *images.half[size_t(i)] : *images.full[size_t(i)];
        // The 52 rows are 12 above the image and 40 below it for the two captions; the minimum
        // width of 150 leaves them room under narrow images.
        const int32_t cellW = std::max(b.GetWidth() + 24, 150), cellH = b.GetHeight() + 52;
        // Starts a new row when the cell would cross the right margin. The step down uses the
        // tallest cell of the finished row, so rows never overlap.
        if (x + cellW > kSheetWidth - kMargin)
        {
            x = kMargin;
            y += rowHeight + 16;
            rowHeight = 0;
        }
        s.d.FillRoundRectangle(ZRect{x, y, x + cellW - 1, y + cellH - 1}, 8, kCell, kBlend);
        Blit(s.d, b, x + (cellW - b.GetWidth()) / 2, y + 12);
        char size[48];
        std::snprintf(size, sizeof size, "%d x %d%s", spec.width, spec.height, halved ? ", at half size" : "");
        s.Caption(spec.name, x, y + cellH - 38, cellW);
        s.Caption(size, x, y + cellH - 21, cellW);
        x += cellW + 16;
        rowHeight = std::max(rowHeight, cellH);
    }
    // The last row is never followed by a wrap, so its height is added here.
    return y + rowHeight;
}
}  // namespace

void DrawContactSheet(const ZProductArtwork& artwork, ZBitmap& sheet)
{
    const DecodedImages images(artwork);
    // Measured on a tall scratch sheet first, then cut to what was used.
    ZBitmap tall(kSheetWidth, 5200);
    tall.Fill(kBackdrop);
    ZDrawerToZBitmap drawer(tall);
    SheetWriter s{drawer};
    drawer.AlignedTextOut(*s.title, ZRect{kMargin, s.y, kSheetWidth - kMargin, s.y + 34},
                          ZString("Aurovane: editor artwork"), ZTextFlags::VerticalCentre,
                          Sheet(artpalette::kTextStrong), kBlend);
    s.y += 56;
    s.Heading("KNOB AT 0, 25, 50, 75 AND 100 %");
    s.y = PaintKnobRows(s, images, s.y) + 20;
    s.Heading("THE EDITOR AT 1X, SAMPLE VALUES");
    PaintEditor(drawer, artwork, images, kMargin, s.y, true);
    // PaintEditor returns no height. This 512 and the 1024 below stand for the background's height
    // at the two scales and must follow it if it changes.
    s.y += 512 + 40;
    s.Heading("THE EDITOR AT 2X, ITS LEFT PART");
    // Limits the 2x view to the 1400 columns between the margins and to 1024 rows; whatever
    // reaches further is cut.
    drawer.SetClipRect(ZRect{kMargin, s.y, kSheetWidth - kMargin - 1, s.y + 1023});
    PaintEditor(drawer, artwork, images, kMargin, s.y, false);
    // Opens the clip to the whole bitmap again; otherwise the heading and the image grid, which
    // lie below the editor, would not appear.
    drawer.SetClipRect(ZRect{0, 0, kSheetWidth - 1, tall.GetHeight() - 1});
    s.y += 1024 + 40;
    // The number is part of the text, while the grid runs to kCount, so it has to be changed by
    // hand with the image table.
    s.Heading("THE 37 IMAGES AT 2X (THEIR OWN SIZE)");
    s.y = PaintImageGrid(s, images, s.y) + kMargin;
    // s.y is now the grid's bottom plus a margin, which is the final height. It has to stay within
    // the scratch bitmap's 5200 rows, since the copy takes rows 0 to s.y - 1 from there.
    sheet.SetSize(kSheetWidth, s.y);
    ZRect all{0, 0, kSheetWidth - 1, s.y - 1};
    ZDrawerToZBitmap::BitBltKernelCopy(sheet, all, tall, ZPoint{0, 0});
}

void WriteContactSheet(const ZProductArtwork& artwork, const ZString& path)
{
    ZBitmap sheet;
    DrawContactSheet(artwork, sheet);
    SavePNG(sheet, path);
}
