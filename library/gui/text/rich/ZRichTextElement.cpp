/*
 * Provides the colour arithmetic and attribute parsing that rich-text elements share, and the
 * container that stacks its children from top to bottom. Layout goes down the tree with a width
 * and a height and stores each container's height; Paint goes down afterwards and places children
 * by those stored heights, so it needs a Layout before it. Measuring takes the same route without
 * storing anything in the container. A highlight flag travels with painting, and each background
 * decides whether its content still has to be drawn highlighted. Sums are kept in 64 bits and
 * clamped on return.
 */
#include "library/gui/text/rich/ZRichTextElement.h"

#include "library/gui/draw/ZDrawer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace richtext
{
// Moves the brightest channel by 16, darker from 128 up and lighter below, and scales the others
// to keep the hue: (200, 100, 50) becomes (184, 92, 46). Black has no channel to scale and would
// divide by zero, so it gets a fixed grey.
ZColor Shade(ZColor color)
{
    const int32_t r = color.GetRed(), g = color.GetGreen(), b = color.GetBlue();
    const int32_t m = std::max({r, g, b});
    if (m == 0)
        return ZColor(16, 16, 16, color.GetAlpha());
    const int32_t n = m >= 128 ? m - 16 : m + 16;
    return ZColor(uint8_t(r * n / m), uint8_t(g * n / m), uint8_t(b * n / m), color.GetAlpha());
}

// A dark colour is scaled until its brightest channel is 255, so (100, 50, 0) gives (255, 127, 0);
// from 128 up the result is black. Alpha is kept.
ZColor Contrast(ZColor color)
{
    const int32_t r = color.GetRed(), g = color.GetGreen(), b = color.GetBlue();
    const int32_t m = std::max({r, g, b});
    if (m == 0)
        return ZColor(255, 255, 255, color.GetAlpha());
    const int32_t e = m < 128 ? 255 : 0;
    return ZColor(uint8_t(r * e / m), uint8_t(g * e / m), uint8_t(b * e / m), color.GetAlpha());
}

ZColor InvertRGB(ZColor color) { return ZColor(color.GetARGB() ^ 0x00FFFFFFu); }

ZColor ScaleAlpha(ZColor color, uint8_t alpha)
{
    // The + 1 makes 255 neutral: an alpha of 255 leaves the colour's own alpha unchanged, and 0
    // makes it fully transparent.
    const uint32_t a = ((uint32_t(color.GetAlpha()) + 1) * alpha) >> 8;
    return ZColor((color.GetARGB() & 0x00FFFFFFu) | (a << 24));
}

void FillTwoBands(ZDrawer& drawer, const ZRect& rect, ZColor color)
{
    const ZColor shade = Shade(color);
    // The middle row belongs to the upper band and the lower one starts a row below, so no row is
    // blended twice: rows 0 to 9 split into 0 to 4 and 5 to 9.
    const int32_t middle = Clamp32((int64_t(rect.top) + rect.bottom) / 2);
    drawer.FillRectangleGradient(ZRect{rect.left, rect.top, rect.right, middle}, color, shade,
                                 ZGradientDirection::TopToBottom, ZBlendMode::AlphaBlend);
    drawer.FillRectangleGradient(ZRect{rect.left, Clamp32(int64_t(middle) + 1), rect.right, rect.bottom}, shade, color,
                                 ZGradientDirection::TopToBottom, ZBlendMode::AlphaBlend);
}

// Reads an optional minus and then digits up to the first other character: "12px" gives 12, and
// text without leading digits gives 0. Blanks and a plus sign are not skipped.
int32_t ParseDecimal(const ZString& text)
{
    int32_t i = 0;
    bool negative = false;
    if (i < text.Length() && text[i] == u'-')
    {
        negative = true;
        ++i;
    }
    uint32_t value = 0;  // wraps like a 32-bit field
    for (; i < text.Length() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = value * 10u + uint32_t(text[i] - u'0');
    if (negative)
        value = 0u - value;
    return int32_t(value);
}

namespace
{
int32_t RichHexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}
}  // namespace

ZColor ParseHexColor(const ZString& text)
{
    uint32_t value = 0;
    for (int32_t i = 0; i < text.Length(); ++i)
    {
        const int32_t d = RichHexDigit(text[i]);
        if (d < 0)
            break;
        value = (value << 4) | uint32_t(d);
    }
    // Eight characters are read as RRGGBBAA and turned into ARGB: "FF000080" becomes 0x80FF0000.
    // Any other length is taken as an opaque RGB value. The test counts characters, not the digits
    // accepted before the loop stopped.
    if (text.Length() == 8)
        return ZColor((value >> 8) | (value << 24));
    return ZColor((value & 0x00FFFFFFu) | 0xFF000000u);
}

// Only the last two hex digits survive the 8-bit value: "80" gives 128, "1FF" gives 255. A minus
// negates modulo 256, so "-1" gives 255 too.
uint8_t ParseHexByte(const ZString& text)
{
    int32_t i = 0;
    bool negative = false;
    if (i < text.Length() && text[i] == u'-')
    {
        negative = true;
        ++i;
    }
    uint8_t value = 0;
    for (; i < text.Length(); ++i)
    {
        const int32_t d = RichHexDigit(text[i]);
        if (d < 0)
            break;
        value = uint8_t((value << 4) | d);
    }
    return negative ? uint8_t(0u - value) : value;
}

// Returns the position in the table, compared without case, so the order of the caller's names
// defines the values. Empty and unknown text both give the fallback.
int32_t ParseName(const ZString& text, const char* const* names, int32_t count, int32_t fallback)
{
    if (text.IsEmpty())
        return fallback;
    for (int32_t i = 0; i < count; ++i)
    {
        if (text.EqualsNoCase(ZString(names[i])))
            return i;
    }
    return fallback;
}

int32_t Clamp32(int64_t value)
{
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

namespace
{
int32_t RichScaledToInt(double value)
{
    // Converting a double outside the int32_t range is undefined, so large values are cut to
    // 2000000000 either way. The comparison is negated so that NaN, for which it is false, lands
    // here as well and becomes 0.
    if (!(std::abs(value) < 2.0e9))
        return std::isnan(value) ? 0 : (value > 0 ? 2000000000 : -2000000000);
    return int32_t(value);
}
}  // namespace

int32_t ScaledX(ZDrawer& drawer, int32_t value) { return RichScaledToInt(drawer.ScaleX(value)); }
int32_t ScaledY(ZDrawer& drawer, int32_t value) { return RichScaledToInt(drawer.ScaleY(value)); }
}  // namespace richtext

// The defaults describe an element that takes no room and draws nothing; derived elements override
// what they need.
int32_t ZRichTextElement::Layout(ZRichTextPaintContext&, int32_t, int32_t) { return 0; }
int32_t ZRichTextElement::Measure(ZRichTextPaintContext&, int32_t, int32_t&) { return 0; }
int32_t ZRichTextElement::GetMinWidth(ZRichTextPaintContext&) { return 0; }
int32_t ZRichTextElement::GetNaturalHeight(ZRichTextPaintContext&) { return 0; }
void ZRichTextElement::Paint(ZRichTextPaintContext&, const ZRect&, bool) {}

// Draws at most one fill: invert comes first and leaves out the border, then fillAlpha, then
// fillColor. The rectangle is shrunk by the border drawn, so 0 to 9 with a width of 2 leaves 2 to
// 7 for the content. The result is the highlight state for that content: flipped by invert, and
// false over fillColor, whose contrast colour already shows the highlight.
bool ZRichTextElement::PaintBackground(ZRichTextPaintContext& context, ZRect& rect, bool highlight, int32_t borderWidth,
                                       uint8_t borderAlpha) const
{
    ZDrawer& drawer = *context.drawer;
    if (invert)
    {
        ZColor base = drawer.GetColor(0);
        if (highlight)
            base = richtext::InvertRGB(base);
        richtext::FillTwoBands(drawer, rect, richtext::ScaleAlpha(base, 255));
        return !highlight;
    }
    if (borderWidth > 0)
    {
        ZColor border = drawer.GetColor(0);
        if (highlight)
            border = richtext::InvertRGB(border);
        border = richtext::ScaleAlpha(border, borderAlpha);
        for (int32_t i = 0; i < borderWidth && !rect.IsEmpty(); ++i)
        {
            drawer.Rectangle(rect, border, ZBlendMode::AlphaBlend);
            rect = ZRect{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
        }
    }
    if (fillAlpha != 0)
    {
        ZColor base = drawer.GetColor(0);
        if (highlight)
            base = richtext::InvertRGB(base);
        richtext::FillTwoBands(drawer, rect, richtext::ScaleAlpha(base, fillAlpha));
        return highlight;
    }
    if (fillColor.GetAlpha() != 0)
    {
        richtext::FillTwoBands(drawer, rect, highlight ? richtext::Contrast(fillColor) : fillColor);
        return false;
    }
    return highlight;
}

// Attributes that are absent leave their fields as they were, and other names are ignored. The
// bases differ: "invert" is decimal, "fillalpha" hexadecimal.
void ZRichTextElement::ReadFillAttributes(const ZAttributeList& attributes)
{
    richtext::ForEachAttribute(attributes,
                               [&](const ZString& name, const ZString& value)
                               {
                                   if (name.EqualsNoCase("fill"))
                                       fillColor = richtext::ParseHexColor(value);
                                   else if (name.EqualsNoCase("invert"))
                                       invert = richtext::ParseDecimal(value) != 0;
                                   else if (name.EqualsNoCase("fillalpha"))
                                       fillAlpha = richtext::ParseHexByte(value);
                               });
}

// A deep copy, so both trees can change independently. A child whose Clone returns null is left
// out.
ZRichTextContainer::ZRichTextContainer(const ZRichTextContainer& other) : ZRichTextElement(other)
{
    children.reserve(other.children.size());
    for (const std::unique_ptr<ZRichTextElement>& child : other.children)
    {
        std::unique_ptr<ZRichTextElement> copy = child->Clone();
        if (copy)
            children.push_back(std::move(copy));
    }
}

std::unique_ptr<ZRichTextElement> ZRichTextContainer::Clone() const
{
    // The base fields and the children only (a document clones to a plain container).
    auto copy = std::make_unique<ZRichTextContainer>();
    // The fields are copied one by one, so a field added to the base class has to be added here
    // too; the copy constructor above gets it through the base.
    copy->height = height;
    copy->invert = invert;
    copy->fillAlpha = fillAlpha;
    copy->fillColor = fillColor;
    for (const std::unique_ptr<ZRichTextElement>& child : children)
    {
        std::unique_ptr<ZRichTextElement> c = child->Clone();
        if (c)
            copy->children.push_back(std::move(c));
    }
    return copy;
}

// Each child is offered what the ones before it left over: with 100 offered and a first child of
// 60, the second gets 40. Later children are still laid out when nothing is left, so their stored
// heights are current when painting. The container's own height is cut to the offer.
int32_t ZRichTextContainer::Layout(ZRichTextPaintContext& context, int32_t width, int32_t heightOffered)
{
    int64_t sum = 0;
    for (const std::unique_ptr<ZRichTextElement>& child : children)
        sum += child->Layout(context, width, richtext::Clamp32(int64_t(heightOffered) - sum));
    height = richtext::Clamp32(std::min<int64_t>(heightOffered, sum));
    return height;
}

// Unlike Layout, has no height limit and leaves the stored height alone. The needed width is that
// of the widest child, 0 without children.
int32_t ZRichTextContainer::Measure(ZRichTextPaintContext& context, int32_t width, int32_t& needed)
{
    int64_t sum = 0;
    needed = 0;
    for (const std::unique_ptr<ZRichTextElement>& child : children)
    {
        int32_t w = 0;
        sum += child->Measure(context, width, w);
        needed = std::max(needed, w);
    }
    return richtext::Clamp32(sum);
}

int32_t ZRichTextContainer::GetMinWidth(ZRichTextPaintContext& context)
{
    int32_t widest = 0;
    for (const std::unique_ptr<ZRichTextElement>& child : children)
        widest = std::max(widest, child->GetMinWidth(context));
    return widest;
}

int32_t ZRichTextContainer::GetNaturalHeight(ZRichTextPaintContext& context)
{
    int64_t sum = 0;
    for (const std::unique_ptr<ZRichTextElement>& child : children)
        sum += child->GetNaturalHeight(context);
    return richtext::Clamp32(sum);
}

void ZRichTextContainer::Paint(ZRichTextPaintContext& context, const ZRect& rect, bool highlight)
{
    ZRect inner = rect;
    // Without a border the background does not shrink the copy, so the children can use the full
    // rectangle.
    const bool s = PaintBackground(context, inner, highlight, 0, 255);
    PaintChildren(context, rect, s);
}

// Stacks the children by the heights from the last Layout. Bottom edges are inclusive: from top
// 10, heights 20 and 5 give rows 10 to 29 and 30 to 34. The rectangle's own bottom is not
// consulted, so children that are taller together run past it.
void ZRichTextContainer::PaintChildren(ZRichTextPaintContext& context, const ZRect& rect, bool highlight)
{
    int64_t y = rect.top;
    for (const std::unique_ptr<ZRichTextElement>& child : children)
    {
        child->Paint(context,
                     ZRect{rect.left, richtext::Clamp32(y), rect.right, richtext::Clamp32(y + child->height - 1)},
                     highlight);
        y += child->height;
    }
}

// One child that is multi-line is enough; a container without children is not.
bool ZRichTextContainer::IsMultiLine() const
{
    return std::any_of(children.begin(), children.end(),
                       [](const std::unique_ptr<ZRichTextElement>& c) { return c->IsMultiLine(); });
}
