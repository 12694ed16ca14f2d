/*
 * Draws hint boxes and the selection rectangle, and derives the colours they need. DrawGraphHint
 * measures the text, lets the editor place the box, settles the text colour and picks a grey
 * background against it, then leaves the painting to DrawGraphHintBox. Both settle the colour
 * through DeriveTextColor, which writes into the caller's variable, so a derived colour is still
 * there at the next call.
 */
#include "library/gui/graphs/ZGraphHint.h"

#include "library/gui/draw/ZDrawer.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/text/ZFont.h"

#include <algorithm>

ZColor GraphColorWithAlpha(ZColor color, int32_t alpha)
{
    // Clamped before the cast, which would otherwise wrap: 300 would become 44.
    return ZColor(color.GetRed(), color.GetGreen(), color.GetBlue(), uint8_t(std::clamp(alpha, 0, 255)));
}

ZColor GraphContrastColor(ZColor color)
{
    const int32_t m = std::max({color.GetRed(), color.GetGreen(), color.GetBlue()});
    if (m == 0)
        return ZColor(255, 255, 255, color.GetAlpha());
    if (m >= 128)
        return ZColor(0, 0, 0, color.GetAlpha());
    // Scaling by 255 / m keeps the proportions of the components: (100, 50, 0) has m = 100 and
    // becomes (255, 127, 0). No component exceeds m, so none passes 255.
    return ZColor(uint8_t(color.GetRed() * 255 / m), uint8_t(color.GetGreen() * 255 / m),
                  uint8_t(color.GetBlue() * 255 / m), color.GetAlpha());
}

namespace
{
void DeriveTextColor(ZDrawer& drawer, ZColor& color)
{
    // An alpha other than 0 marks a colour that is already chosen, which stays as it is.
    if (color.GetAlpha() != 0)
        return;
    const ZColor base = drawer.GetColor(1);
    const ZColor k = GraphContrastColor(base);
    color = ZColor(k.GetRed(), k.GetGreen(), k.GetBlue(), base.GetAlpha());
}

// The text's size in pixels; without a measuring font, an estimate from its length.
ZPoint MeasureHint(const ZGlyphLayout& font, const ZString& text)
{
    if (const auto* measured = dynamic_cast<const ZFont*>(&font))
    {
        int32_t w = 0, h = 0;
        measured->MeasureText(text, w, h);
        return ZPoint{w, h};
    }
    // Counts from one line, so an empty text still has a height. Line breaks add nothing to a run:
    // "ab", a break and "abcd" give 2 lines with a longest run of 4, thus 28 by 28.
    int32_t lines = 1, longest = 0, run = 0;
    for (int32_t i = 0; i < text.Length(); ++i)
    {
        if (text[i] == u'\n')
        {
            ++lines;
            run = 0;
            continue;
        }
        longest = std::max(longest, ++run);
    }
    return ZPoint{longest * 7, lines * 14};
}
}  // namespace

void DrawGraphHintBox(ZDrawer& drawer, const ZString& text, ZColor& textColor, ZColor background,
                      const ZGlyphLayout& font, const ZRect& box)
{
    // Needed for direct callers; after DrawGraphHint the colour has normally been settled.
    DeriveTextColor(drawer, textColor);
    drawer.Rectangle(box, background, ZBlendMode::AlphaBlend);
    const ZRect inner{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    // An alpha of 255 becomes 25600 >> 8 = 100. The fill starts one pixel inside the box to leave
    // the outline's edge free.
    drawer.FillRectangle(inner,
                         ZColor(background.GetRed(), background.GetGreen(), background.GetBlue(),
                                uint8_t((background.GetAlpha() * 100 + 100) >> 8)),
                         ZBlendMode::AlphaBlend);
    const ZRect text2{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
    drawer.AlignedTextOut(font, text2, text, ZTextFlags::None, textColor, ZBlendMode::AlphaBlend);
}

void DrawGraphHint(ZGraphEditorControl& editor, ZDrawer& drawer, const ZString& text, ZColor& color, ZPoint point)
{
    const ZGlyphLayout* font = drawer.GetFont(ZFontSlot::Control);
    if (font == nullptr || text.IsEmpty())
        return;
    ZPoint size = MeasureHint(*font, text);
    // Two pixels on each side, matching the two insets of one pixel that DrawGraphHintBox takes
    // before it places the text.
    size.x += 4;
    size.y += 4;
    ZRect box{};
    // Only x is compared with the marker; y is then ignored.
    if (point.x == ZGraphEditorControl::kNearMouse)
        editor.PlaceHintBox(box, editor.GetMousePosition(), size, true, true);
    else
        editor.PlaceHintBox(box, point, size, false, false);
    // Has to precede the contrast below, which would otherwise be worked out from a colour that is
    // not settled yet.
    DeriveTextColor(drawer, color);
    const ZColor k = GraphContrastColor(color);
    // The weights for red, green and blue add up to 65535, so the shifted sum fits into a byte:
    // white gives 254, black 0. A white text therefore gets a black background, and a black text a
    // nearly white one.
    const uint8_t luma = uint8_t((k.GetRed() * 19595 + k.GetGreen() * 38469 + k.GetBlue() * 7471) >> 16);
    DrawGraphHintBox(drawer, text, color, ZColor(luma, luma, luma, color.GetAlpha()), *font, box);
}

void DrawSelectionRectangle(ZDrawer& drawer, ZRect& rectangle, int32_t colorIndex)
{
    const ZColor c = drawer.GetColor(colorIndex);
    // A drag to the left or upwards arrives with its corners reversed.
    if (rectangle.left > rectangle.right)
        std::swap(rectangle.left, rectangle.right);
    if (rectangle.top > rectangle.bottom)
        std::swap(rectangle.top, rectangle.bottom);
    // An alpha of 255 becomes 12800 >> 8 = 50.
    drawer.FillRectangle(rectangle,
                         ZColor(c.GetRed(), c.GetGreen(), c.GetBlue(), uint8_t((c.GetAlpha() * 50 + 50) >> 8)),
                         ZBlendMode::AlphaBlend);
    drawer.Rectangle(rectangle, ZColor(uint8_t(colorIndex), 0, 0, 255), ZBlendMode::AlphaBlend);
}
