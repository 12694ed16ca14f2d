#include "library/gui/text/rich/ZRichTextSizedElement.h"

#include "library/core/strings/ZKeywordTable.h"
#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/text/rich/ZRichText.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const kRichBitmapNames[] = {"yes", "no", "notice", "question", "exclamation"};
const char* const kRichAlignNames[] = {"Left", "Center", "Right"};
const char* const kRichVAlignNames[] = {"Top", "Center", "Bottom"};
const char* const kRichColorNames[] = {"text", "shape", "red", "green", "blue"};

// A floating-point pixel offset as an integer: non-finite gives 0, huge values saturate.
int32_t RichOffsetToInt(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int32_t(std::clamp(value, -1.0e9, 1.0e9));
}

// One axis of the placement: the spec's size against the available length.
int32_t RichSpecLength(ZDrawer& drawer, const ZRichTextSizeSpec& spec, int32_t available, bool horizontal)
{
    if (spec.kind == ZRichTextSizeSpec::kMetric)
        return std::min(available, drawer.GetMetric(spec.metricIndex));
    if (spec.kind == ZRichTextSizeSpec::kPercent)
        return richtext::Clamp32(int64_t(spec.value) * available / 100);
    return std::min(available,
                    horizontal ? richtext::ScaledX(drawer, spec.value) : richtext::ScaledY(drawer, spec.value));
}

int32_t RichPlace(int32_t low, int32_t high, int32_t size, int32_t available, int32_t alignment)
{
    if (size >= available || alignment == 0)
        return low;
    if (alignment == 2)
        return richtext::Clamp32(int64_t(high) - size + 1);
    return richtext::Clamp32((int64_t(high) + 1 - size + low) / 2);
}
}  // namespace

const char* const* ZRichTextSizeSpec::GetMetricNames(int32_t& count)
{
    count = ZKeywords::StyleMetric().GetCount();
    return ZKeywords::StyleMetric().GetNames();
}

void ZRichTextSizeSpec::Parse(ZRichTextSizeSpec& spec, const ZString& text)
{
    if (text.IsEmpty())
    {
        spec.kind = kPixels;
        spec.value = 0;
        return;
    }
    if (text[0] >= u'0' && text[0] <= u'9')
    {
        spec.value = richtext::ParseDecimal(text);
        spec.kind = text.Find(u'%') >= 0 ? kPercent : kPixels;
        return;
    }
    spec.kind = kMetric;
    // A name outside the table reads as metric 0.
    spec.metricIndex = std::max(0, ZKeywords::StyleMetric().Find(text));
}

void ZRichTextSizedElement::ReadSizeAttributes(const ZAttributeList& attributes)
{
    richtext::ForEachAttribute(attributes,
                               [&](const ZString& name, const ZString& value)
                               {
                                   if (name.EqualsNoCase("width"))
                                       ZRichTextSizeSpec::Parse(widthSpec, value);
                                   else if (name.EqualsNoCase("height"))
                                       ZRichTextSizeSpec::Parse(heightSpec, value);
                                   else if (name.EqualsNoCase("align"))
                                       align = richtext::ParseName(value, kRichAlignNames, 3, 1);
                                   else if (name.EqualsNoCase("valign"))
                                       valign = richtext::ParseName(value, kRichVAlignNames, 3, 1);
                               });
}

int32_t ZRichTextSizedElement::Layout(ZRichTextPaintContext& context, int32_t, int32_t)
{
    const ZRichTextSize n = GetNaturalSize(context);
    int32_t h = n.height;
    if (heightSpec.kind != ZRichTextSizeSpec::kPercent)
    {
        const int32_t given = heightSpec.kind == ZRichTextSizeSpec::kMetric
                                  ? context.drawer->GetMetric(heightSpec.metricIndex)
                                  : richtext::ScaledY(*context.drawer, heightSpec.value);
        h = std::max(h, given);
    }
    height = h;
    return height;
}

int32_t ZRichTextSizedElement::Measure(ZRichTextPaintContext& context, int32_t, int32_t& needed)
{
    const ZRichTextSize n = GetNaturalSize(context);
    needed = n.width;
    return n.height;
}

int32_t ZRichTextSizedElement::GetMinWidth(ZRichTextPaintContext& context) { return GetNaturalSize(context).width; }
int32_t ZRichTextSizedElement::GetNaturalHeight(ZRichTextPaintContext& context)
{
    return GetNaturalSize(context).height;
}

void ZRichTextSizedElement::Paint(ZRichTextPaintContext& context, const ZRect& rect, bool highlight)
{
    ZDrawer& drawer = *context.drawer;
    const ZRichTextSize n = GetNaturalSize(context);
    int32_t w = n.width;
    int32_t h = n.height;
    const int32_t a = richtext::Clamp32(int64_t(rect.right) - rect.left + 1);
    const int32_t b = richtext::Clamp32(int64_t(rect.bottom) - rect.top + 1);
    if (widthSpec.IsGiven())
        w = std::max(w, RichSpecLength(drawer, widthSpec, a, true));
    if (heightSpec.IsGiven())
        h = std::max(h, RichSpecLength(drawer, heightSpec, b, false));
    const int32_t x = RichPlace(rect.left, rect.right, w, a, align);
    const int32_t y = RichPlace(rect.top, rect.bottom, h, b, valign);
    const ZRect target{std::max(rect.left, x), std::max(rect.top, y),
                       richtext::Clamp32(std::min<int64_t>(int64_t(x) + w - 1, rect.right)),
                       richtext::Clamp32(std::min<int64_t>(int64_t(y) + h - 1, rect.bottom))};
    PaintContent(context, target, highlight);
}

ZRichTextHLine::ZRichTextHLine()
{
    widthSpec.kind = ZRichTextSizeSpec::kPercent;
    widthSpec.value = 100;
}

void ZRichTextHLine::ReadAttributes(const ZAttributeList& attributes)
{
    ReadSizeAttributes(attributes);
    richtext::ForEachAttribute(attributes,
                               [&](const ZString& name, const ZString& text)
                               {
                                   if (name.EqualsNoCase("size"))
                                       size = richtext::ParseDecimal(text);
                                   else if (name.EqualsNoCase("color"))
                                       colorIndex = richtext::ParseName(text, kRichColorNames, 5, 1);
                                   else if (name.EqualsNoCase("alpha"))
                                       alpha = uint8_t(richtext::ParseDecimal(text));
                                   else if (name.EqualsNoCase("hspace"))
                                       hspace = richtext::ParseDecimal(text);
                                   else if (name.EqualsNoCase("vspace"))
                                       vspace = richtext::ParseDecimal(text);
                               });
}

ZRichTextSize ZRichTextHLine::GetNaturalSize(ZRichTextPaintContext&)
{
    return ZRichTextSize{richtext::Clamp32(2 * int64_t(hspace) + 1),
                         richtext::Clamp32(int64_t(size) + 2 * int64_t(vspace))};
}

void ZRichTextHLine::PaintContent(ZRichTextPaintContext& context, const ZRect& target, bool highlight)
{
    ZColor color = richtext::ScaleAlpha(context.drawer->GetColor(colorIndex), alpha);
    if (color.GetAlpha() == 0)
        return;
    if (highlight)
        color = richtext::InvertRGB(color);
    const int32_t t = richtext::Clamp32((int64_t(target.top) + target.bottom - size + 1) / 2);
    context.drawer->FillRectangle(ZRect{richtext::Clamp32(int64_t(target.left) + hspace), t,
                                        richtext::Clamp32(int64_t(target.right) - hspace),
                                        richtext::Clamp32(int64_t(t) + size - 1)},
                                  color, ZBlendMode::AlphaBlend);
}

void ZRichTextRectangle::ReadAttributes(const ZAttributeList& attributes)
{
    ReadSizeAttributes(attributes);
    richtext::ForEachAttribute(attributes,
                               [&](const ZString& name, const ZString& text)
                               {
                                   if (name.EqualsNoCase("color"))
                                       color = richtext::ParseHexColor(text);
                                   else if (name.EqualsNoCase("bordercolor"))
                                       borderColor = richtext::ParseHexColor(text);
                               });
}

void ZRichTextRectangle::PaintContent(ZRichTextPaintContext& context, const ZRect& target, bool)
{
    ZDrawer& drawer = *context.drawer;
    ZRect inner = target;
    if (borderColor.GetAlpha() != 0)
    {
        drawer.Rectangle(inner, drawer.GetContrastColor(borderColor), ZBlendMode::AlphaBlend);
        inner = ZRect{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
    }
    if (color.GetAlpha() != 0)
        drawer.FillRectangle(inner, drawer.GetContrastColor(color), ZBlendMode::AlphaBlend);
}

void ZRichTextIndicator::ReadAttributes(const ZAttributeList& attributes)
{
    ReadSizeAttributes(attributes);
    richtext::ForEachAttribute(attributes,
                               [&](const ZString& name, const ZString& text)
                               {
                                   if (name.EqualsNoCase("color"))
                                       color = richtext::ParseHexColor(text);
                                   else if (name.EqualsNoCase("bordercolor"))
                                       borderColor = richtext::ParseHexColor(text);
                                   else if (name.EqualsNoCase("value"))
                                       value = text.ToDouble();
                                   else if (name.EqualsNoCase("min"))
                                       minimum = text.ToDouble();
                                   else if (name.EqualsNoCase("max"))
                                       maximum = text.ToDouble();
                                   else if (name.EqualsNoCase("middle"))
                                       middle = text.ToDouble();
                               });
}

void ZRichTextIndicator::PaintContent(ZRichTextPaintContext& context, const ZRect& target, bool)
{
    ZDrawer& drawer = *context.drawer;
    const int32_t l = target.left, t = target.top, r = target.right, b = target.bottom;
    const double span = double(r) - l;
    const int32_t d = RichOffsetToInt((middle - minimum) * span / (maximum - minimum));
    if (color.GetAlpha() != 0)
    {
        const double v =
            std::isnan(value) ? minimum : std::clamp(value, std::min(minimum, maximum), std::max(minimum, maximum));
        const int32_t e = RichOffsetToInt((v - minimum) * span / (maximum - minimum));
        int32_t top = richtext::Clamp32(int64_t(t) + 1), bottom = richtext::Clamp32(int64_t(b) - 1);
        if (bottom < top)
            std::swap(top, bottom);
        richtext::FillTwoBands(drawer,
                               ZRect{richtext::Clamp32(int64_t(l) + std::min(d, e)), top,
                                     richtext::Clamp32(int64_t(l) + std::max(d, e)), bottom},
                               color);
    }
    if (borderColor.GetAlpha() != 0)
    {
        const ZColor c = drawer.GetContrastColor(borderColor);
        const ZRect shrunk{l + 1, t + 1, r - 1, b - 1};
        drawer.Rectangle(shrunk, c, ZBlendMode::AlphaBlend);
        const int64_t mark = int64_t(l) + d;
        drawer.FillRectangle(
            ZRect{richtext::Clamp32(mark - 1), shrunk.top + 1, richtext::Clamp32(mark + 1), shrunk.bottom - 1}, c,
            ZBlendMode::AlphaBlend);
    }
}

uint32_t ZRichTextImage::PackIdentifier(const ZString& text)
{
    uint32_t id = 0;
    for (int32_t i = 0; i < 4 && i < text.Length(); ++i)
        id |= uint32_t(uint8_t(text[i])) << (8 * i);
    return id;
}

ZString ZRichTextImage::UnpackIdentifier(uint32_t identifier)
{
    ZString text;
    for (int32_t i = 0; i < 4; ++i)
    {
        const auto c = char16_t((identifier >> (8 * i)) & 0xFFu);
        if (c == 0)
            break;
        text += c;
    }
    return text;
}

int32_t ZRichTextImage::StdIconIndex(const ZString& name)
{
    // Empty or unknown: icon 0.
    return std::max(0, ZKeywords::StdIcon().Find(name));
}

void ZRichTextImage::ReadAttributes(const ZAttributeList& attributes)
{
    ReadSizeAttributes(attributes);
    richtext::ForEachAttribute(attributes,
                               [&](const ZString& name, const ZString& text)
                               {
                                   if (name.EqualsNoCase("id"))
                                   {
                                       kind = kById;
                                       identifier = PackIdentifier(text);
                                   }
                                   else if (name.EqualsNoCase("number"))
                                   {
                                       kind = kById;
                                       identifier = uint32_t(richtext::ParseDecimal(text));
                                   }
                                   else if (name.EqualsNoCase("icon"))
                                   {
                                       kind = kStdIcon;
                                       identifier = uint32_t(StdIconIndex(text));
                                   }
                                   else if (name.EqualsNoCase("bitmap"))
                                   {
                                       kind = kStdBitmap;
                                       identifier = uint32_t(richtext::ParseName(text, kRichBitmapNames, 5, 0));
                                   }
                               });
}

ZRichTextSize ZRichTextImage::GetNaturalSize(ZRichTextPaintContext& context)
{
    ZDrawer& drawer = *context.drawer;
    if (kind == kStdBitmap)
    {
        if (const ZBitmap* bitmap = drawer.GetStdBitmap(int32_t(identifier)))
            return ZRichTextSize{bitmap->GetWidth(), bitmap->GetHeight()};
    }
    else if (kind == kStdIcon)
    {
        if (const ZAlphaMask* mask = drawer.GetStdIcon(int32_t(identifier)))
            return ZRichTextSize{mask->GetWidth(), mask->GetHeight()};
    }
    else if (kind == kById && context.document != nullptr)
    {
        if (const ZBitmap* bitmap = context.document->FindImage(identifier))
            return ZRichTextSize{bitmap->GetWidth(), bitmap->GetHeight()};
    }
    return ZRichTextSize{};
}

ZRect ZRichTextFitImageRect(int32_t width, int32_t height, const ZRect& target)
{
    const int64_t tw = int64_t(target.right) - target.left + 1;
    const int64_t th = int64_t(target.bottom) - target.top + 1;
    int64_t w = width, h = height;
    if (w <= 0 || h <= 0 || tw <= 0 || th <= 0)
        return ZRect{};
    if (w > tw || h > th)
    {
        // Scaled down by the tighter axis, aspect kept.
        if (w * th > h * tw)
        {
            h = std::max<int64_t>(1, h * tw / w);
            w = tw;
        }
        else
        {
            w = std::max<int64_t>(1, w * th / h);
            h = th;
        }
    }
    const int64_t left = target.left + (tw - w) / 2;
    const int64_t top = target.top + (th - h) / 2;
    return ZRect{richtext::Clamp32(left), richtext::Clamp32(top), richtext::Clamp32(left + w - 1),
                 richtext::Clamp32(top + h - 1)};
}

void ZRichTextImage::PaintContent(ZRichTextPaintContext& context, const ZRect& target, bool highlight)
{
    ZDrawer& drawer = *context.drawer;
    if (target.IsEmpty())
        return;
    const ZBitmap* bitmap = nullptr;
    if (kind == kStdBitmap)
        bitmap = drawer.GetStdBitmap(int32_t(identifier));
    else if (kind == kById && context.document != nullptr)
        bitmap = context.document->FindImage(identifier);
    if (bitmap != nullptr && bitmap->GetWidth() > 0 && bitmap->GetHeight() > 0)
    {
        drawer.StretchBlt(target, *bitmap, ZRect{0, 0, bitmap->GetWidth() - 1, bitmap->GetHeight() - 1},
                          drawer.GetColor(1).GetAlpha(), ZBlendMode::AlphaBlend);
        return;
    }
    if (kind != kStdIcon)
        return;
    const ZAlphaMask* mask = drawer.GetStdIcon(int32_t(identifier));
    if (mask == nullptr || mask->GetWidth() <= 0 || mask->GetHeight() <= 0)
        return;
    const ZColor color = highlight ? richtext::Contrast(context.textColor) : context.textColor;
    ZRect fitted = ZRichTextFitImageRect(mask->GetWidth(), mask->GetHeight(), target);
    if (fitted.IsEmpty())
        return;
    const int32_t fw = fitted.right - fitted.left + 1, fh = fitted.bottom - fitted.top + 1;
    if (fw == mask->GetWidth() && fh == mask->GetHeight())
    {
        drawer.AlphaMask(fitted, *mask, ZPoint{0, 0}, color, ZBlendMode::AlphaBlend);
        return;
    }
    ZAlphaMask scaled;
    scaled.ScaleFrom(*mask, fw, fh, ZInterpolation::Bilinear);
    drawer.AlphaMask(fitted, scaled, ZPoint{0, 0}, color, ZBlendMode::AlphaBlend);
}
