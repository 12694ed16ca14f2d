/*
 * Paints one bar per harmonic with octave highlights and labels, and fills the number scale that
 * goes with the bars. Paint works out the clip and the colours once, then for each harmonic draws
 * the octave column, the bar over it and the label on top. Labels of upright bars come from masks
 * kept per index, so a repaint need not render the turned text again. Rectangles here include
 * their right and bottom edges, hence the + 1 in widths and heights.
 */
#include "library/gui/generators/ZHarmonicBarItem.h"

#include "library/gui/draw/ZDrawer.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/text/ZFont.h"

#include <algorithm>
#include <cmath>

namespace
{
// The exponent k when n = 2^k, else -1.
int32_t OctaveOf(int32_t n)
{
    // n & (n - 1) clears the lowest set bit, so for positive n it is zero just for powers of two:
    // 8 & 7 = 0, but 6 & 5 = 4.
    if (n < 1 || (n & (n - 1)) != 0)
        return -1;
    int32_t k = 0;
    while ((1 << k) < n)
        ++k;
    return k;
}

ZColor BarAlphaOf(ZColor color, int32_t alpha) { return color.WithAlpha(uint32_t(std::clamp(alpha, 0, 255))); }

// Black on bright bars, white on dark ones, at the bar's alpha.
ZColor LabelColorFor(ZColor bar)
{
    // The weights add up to 65535, so bit 23 splits the range near its middle: grey 128 gives
    // 8388480 and white text, grey 129 gives 8454015 and black.
    const uint32_t luminance =
        uint32_t(bar.GetRed()) * 19595u + uint32_t(bar.GetGreen()) * 38469u + uint32_t(bar.GetBlue()) * 7471u;
    const ZColor base = (luminance & 0x800000u) != 0 ? ZColor(0xFF000000u) : ZColor(0xFFFFFFFFu);
    return base.WithAlpha(bar.GetAlpha());
}

bool IntersectClip(ZRect& r, const ZRect& with)
{
    r.left = std::max(r.left, with.left);
    r.top = std::max(r.top, with.top);
    r.right = std::min(r.right, with.right);
    r.bottom = std::min(r.bottom, with.bottom);
    return r.left <= r.right && r.top <= r.bottom;
}
}  // namespace

ZString ZHarmonicBarItem::LabelOf(int32_t index)
{
    if (index == 0)
        return ZString("Fundamental");
    // Index 3 is the 4th harmonic, so k = 2 and the label is "+2 oct".
    const int32_t k = OctaveOf(index + 1);
    if (k < 1)
        return ZString();
    return ZString("+") + ZString::FromInteger(k) + ZString(" oct");
}

void ZHarmonicBarItem::Paint(ZGraphEditorControl& editor, ZDrawer& drawer)
{
    const int32_t n = GetBarCount();
    if (n <= 0)
        return;
    const ZRect& plot = editor.GetPlotRect();
    // 640 pixels showing half the axis with 256 harmonics leave 640 / 0.5 / 256 = 5 pixels each;
    // 1024 harmonics with the full axis in view leave 0.625, and nothing is painted.
    const double visible = Vertical() ? editor.GetMaxX() - editor.GetMinX() : editor.GetMaxY() - editor.GetMinY();
    const double length = double(Vertical() ? plot.right - plot.left : plot.bottom - plot.top);
    // Pixels per harmonic over the whole axis: below one nothing is drawn.
    if (visible <= 0 || length / visible / double(n) < 1.0)
        return;
    const ZRect saved = drawer.GetClipRect();
    ZRect clip = saved;
    if (!IntersectClip(clip, ZRect{plot.left + 1, plot.top + 1, plot.right - 1, plot.bottom - 1}))
        return;
    drawer.SetClipRect(clip);

    const ZColor k1 = drawer.GetColor(BarColorIndex);
    const ZColor c1 = BarAlphaOf(k1, ((k1.GetAlpha() + 1) * BarAlpha) / 256);
    const ZColor c4 = drawer.GetColor(HighlightColorIndex);
    const int32_t a4 = c4.GetAlpha();
    ZColor octave = c1;
    if (a4 > 2)
    {
        // An opaque highlight gives m = 70, so roughly 70 parts in 255 of it are mixed into the
        // bar colour, whose alpha is kept.
        const int32_t m = ((a4 + 1) * 70) / 256;
        auto mix = [m](int32_t high, int32_t low) { return uint8_t((high * m + low * (255 - m)) / 256); };
        octave = ZColor(mix(c4.GetRed(), c1.GetRed()), mix(c4.GetGreen(), c1.GetGreen()),
                        mix(c4.GetBlue(), c1.GetBlue()), c1.GetAlpha());
    }
    for (int32_t i = 0; i < n; ++i)
    {
        ZRect bar = BarRect(editor, i, GetBarValue(i));
        const bool isOctave = OctaveOf(i + 1) >= 0;
        ZColor color = isOctave ? octave : c1;
        if (isOctave)
        {
            ZRect column = bar;
            if (Vertical())
                column.top = plot.top, column.bottom = plot.bottom;
            else
                column.left = plot.left, column.right = plot.right;
            // Painted before the bar so that it lies behind; an opaque highlight gives alpha 100.
            drawer.FillRectangle(column, BarAlphaOf(c4, (((a4 + 1) * 100) / 256) & 0x7F), ZBlendMode::AlphaBlend);
        }
        if ((GetFlags() & kPlainColor) == 0)
        {
            // From alpha 220 the 1st harmonic gets f = 200 and alpha 171, the 3rd f = 100 and 85,
            // the 6th f = 80 and 68.
            const int32_t f = 80 + (i % 2 == 0 ? 20 : 0) + (isOctave ? 100 : 0);
            color = BarAlphaOf(color, (color.GetAlpha() * f) / 256);
        }
        // Bars thicker than two pixels leave a gap to their neighbours.
        if (Vertical() && bar.right - bar.left + 1 > 2)
            ++bar.left, --bar.right;
        if (!Vertical() && bar.bottom - bar.top + 1 > 2)
            ++bar.top, --bar.bottom;
        drawer.FillRectangle(bar, color, ZBlendMode::AlphaBlend);
        // The label takes its place from the bar at Default, so it stays put while the value is
        // edited.
        PaintLabel(drawer, BarRect(editor, i, Default), plot, i, LabelColorFor(color));
    }
    drawer.SetClipRect(saved);
}

void ZHarmonicBarItem::PaintLabel(ZDrawer& drawer, const ZRect& bar, const ZRect& plot, int32_t index, ZColor color)
{
    const ZString text = LabelOf(index);
    if (text.IsEmpty())
        return;
    const ZGlyphLayout* layout = drawer.GetFont(ZFontSlot::Small);
    if (layout == nullptr)
        layout = drawer.GetFont(ZFontSlot::Normal);
    if (layout == nullptr)
        return;
    const int32_t s = int32_t(std::lround(drawer.ScaleX(5.0)));
    if (!Vertical())
    {
        drawer.AlignedTextOut(*layout, ZRect{plot.left + s, bar.top, plot.right - s, bar.bottom}, text, ZTextFlags(24),
                              color, ZBlendMode::AlphaBlend);
        return;
    }
    const auto* font = dynamic_cast<const ZFont*>(layout);
    if (font == nullptr)
        return;
    auto& entry = labelMasks_[index];
    // A new map entry starts with a null mask, so the first use renders as well.
    if (entry.second == nullptr || !(entry.first == text))
    {
        entry.first = text;
        entry.second = std::make_unique<ZAlphaMask>();
        font->RenderTextToMask(text, *entry.second, true);
    }
    const ZAlphaMask& mask = *entry.second;
    const int32_t w = mask.GetWidth(), h = mask.GetHeight();
    const int32_t top = plot.top + s, bottom = plot.bottom - s;
    // A label that does not fit its column is left out.
    if (w <= 0 || h <= 0 || w > bar.right - bar.left + 1 || h > bottom - top + 1)
        return;
    // A mask 8 wide in a bar from 10 to 29 starts at 16, with 6 pixels free on either side.
    const int32_t left = (bar.left + bar.right + 1 - w) / 2;
    ZRect dst{left, bottom - h + 1, left + w - 1, bottom};
    drawer.AlphaMask(dst, mask, ZPoint{0, 0}, color, ZBlendMode::AlphaBlend);
}

ZHarmonicBars::ZHarmonicBars() : Scale(std::make_unique<ZScale>()) { RebuildLabels(32); }

// A count of 0 or less still gives a scale from 0 to 1.
void ZHarmonicBars::RebuildLabels(int32_t count) { Scale->CreateIntegerScale(0, std::max(count, 1), 1); }
