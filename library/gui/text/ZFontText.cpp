// The font's measuring and rendering operations, all through the layout engine or its glyph widths.
#include "library/core/ZException.h"
#include "library/gui/text/ZFont.h"
#include "library/gui/text/ZTextLayout.h"

#include <algorithm>

namespace
{
// The measuring methods throw without a face, whereas RenderText and LayOutGlyphs do nothing.
ZFontFace& RequireFace(const ZFont& font)
{
    if (font.GetFace() == nullptr)
        throw ZException("The font has no face.");
    return *font.GetFace();
}
}  // namespace

int32_t ZFont::GetTextWidth(const ZString& text) const
{
    ZFontFace& face = RequireFace(*this);
    // Summed in 64 bits so that a very long text ends at the int32_t limit instead of wrapping
    // round.
    int64_t width = 0;
    for (int32_t i = 0; i < text.Length(); ++i)
        width += GlyphWidth(face.GetGlyph(MapCode(text[i])));
    return static_cast<int32_t>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
}

void ZFont::MeasureText(const ZString& text, int32_t& width, int32_t& height) const
{
    RequireFace(*this);
    ZStringTextSource source(text, *this);
    // The edges are inclusive, so this right edge gives a width of 2147483646, still within
    // int32_t. At that width lines in effect end at line feeds alone.
    const ZTextLayout layout(ZRect{0, 0, 2147483645, 2147483645}, source, ZTextFlags::None);
    width = layout.GetWidestLine();
    height = layout.GetTotalHeight();
}

// Returns how many characters the first line uses up, the breaking one included, while lineWidth
// leaves that one out. With glyphs and blanks 10 wide, "ab cd" in width 35 overflows at c and
// falls back to the blank: 3 characters, width 20.
int32_t ZFont::GetWrapLength(const ZString& text, int32_t width, int32_t& lineWidth) const
{
    ZFontFace& face = RequireFace(*this);
    int64_t running = 0;
    int32_t breakAfter = -1;
    int64_t widthAtBreak = 0;
    int32_t i = 0;
    bool stopped = false;
    for (; i < text.Length(); ++i)
    {
        const char16_t code = text[i];
        if (code == 10)
        {
            breakAfter = i + 1;
            widthAtBreak = running;
            stopped = true;
            break;
        }
        if (code < 32 && code != 9)
        {
            breakAfter = i + 1;
            widthAtBreak = running;
            continue;
        }
        if (code == 32 || code == 9)
        {
            // Noted before the blank is measured, so a blank that itself overflows can still end
            // the line.
            breakAfter = i + 1;
            widthAtBreak = running;
        }
        const int32_t glyphWidth = GlyphWidth(face.GetGlyph(MapCode(code)));
        if (running + glyphWidth > width)
        {
            stopped = true;
            break;
        }
        running += glyphWidth;
    }
    const auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // Either the whole text fitted, or one word is wider than the line and is cut before the
    // overflowing glyph. That gives 0 when even the first glyph is too wide, so a caller that
    // loops must expect no progress.
    if (!stopped || breakAfter < 0)
    {
        lineWidth = clamp(running);
        return i;
    }
    lineWidth = clamp(widthAtBreak);
    return breakAfter;
}

int32_t ZFont::GetFittingLength(const ZString& text, int32_t width, int32_t& widthUsed) const
{
    ZFontFace& face = RequireFace(*this);
    int64_t running = 0;
    int32_t i = 0;
    for (; i < text.Length(); ++i)
    {
        const char16_t code = text[i];
        // The line feed is not counted; other control characters are, though they add no width.
        if (code == 10)
            break;
        if (code < 32 && code != 9)
            continue;
        const int32_t glyphWidth = GlyphWidth(face.GetGlyph(MapCode(code)));
        if (running + glyphWidth > width)
            break;
        running += glyphWidth;
    }
    widthUsed = static_cast<int32_t>(running);
    return i;
}

void ZFont::RenderText(ZAlphaMask& mask, const ZRect& rect, const ZString& text, const ZFont& font, ZTextFlags flags,
                       uint8_t value)
{
    if (font.GetFace() == nullptr)
        return;
    ZStringTextSource source(text, font);
    const ZTextLayout layout(rect, source, flags);
    layout.RenderToMask(mask, value);
}

void ZFont::RenderTextToMask(const ZString& text, ZAlphaMask& target, bool turnLeft) const
{
    int32_t w = 0, h = 0;
    MeasureText(text, w, h);
    target.SetSize(h, w);
    if (w <= 0 || h <= 0)
        return;
    ZAlphaMask upright;
    upright.SetSize(w, h);
    // RenderToMask adds to what the mask holds, so it must start at zero.
    upright.Fill(0);
    RenderText(upright, ZRect{0, 0, w - 1, h - 1}, text, *this,
               ZTextFlags::Centre | ZTextFlags::VerticalCentre | ZTextFlags::SingleLine, 255);
    for (int32_t y = 0; y < h; ++y)
    {
        for (int32_t x = 0; x < w; ++x)
        {
            const uint8_t v = upright.CoverageAt(x, y);
            // With w 3 and h 2, the upper left pixel goes to (0, 2) for a left turn, so the text
            // reads upwards, and to (1, 0) otherwise, so it reads downwards.
            if (turnLeft)
                target.CoverageAt(y, w - 1 - x) = v;
            else
                target.CoverageAt(h - 1 - y, x) = v;
        }
    }
    target.MarkChanged();
}

void ZFont::LayOutGlyphs(const ZRect& rect, const ZString& text, ZTextFlags flags, ZGlyphSink& sink) const
{
    if (face_ == nullptr)
        return;
    ZStringTextSource source(text, *this);
    ZTextLayout layout(rect, source, flags);
    ZGlyphPlacement placement;
    while (layout.NextGlyph(placement))
    {
        // A placement without a mask has moved the pen inside the layout but gives the sink
        // nothing to draw.
        if (placement.mask != nullptr)
            sink.OnGlyph(*placement.mask, placement.x, placement.y);
    }
}
