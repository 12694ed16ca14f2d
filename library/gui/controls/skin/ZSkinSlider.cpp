/*
 * Reads a slider's look from a layout element and paints it as a stack of layers. LoadFromXML
 * settles the images, colours, orientation and control size; the paint methods then only read
 * those fields together with the scale. Paint draws background colour, track image, value bar,
 * highlight and thumb in that order, each over the one before. PaintTrackImage serves both
 * background and highlight, and the factor it reports for the background places the ends of the
 * bar. Positions run from 0 to 1, and pixel rectangles include their right and bottom edges, hence
 * the many "- 1" terms.
 */
#include "library/gui/controls/skin/ZSkinSlider.h"

#include "library/core/ZException.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/values/ZBoundValue.h"

#include <algorithm>
#include <cmath>

namespace
{
// (a + 1) x b >> 8.
uint8_t Blend(uint32_t a, uint32_t b) { return uint8_t(((a + 1) * b) >> 8); }

// A missing attribute gives (0, 0). The whole numbers become doubles here so that the path can be
// interpolated between pixels.
ZPointF ReadPointF(const ZXMLNode& node, const char* key)
{
    const ZPoint p = ReadSkinPair(node, ZXMLKey(key), ZPoint{});
    return ZPointF{double(p.x), double(p.y)};
}

// Edges are inclusive, so right == left is still one pixel wide and not empty.
bool Empty(const ZRect& r) { return r.right < r.left || r.bottom < r.top; }
}  // namespace

ZSkinSlider::ZSkinSlider(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned)
    : ZParameterControl(parent, name, value, valueOwned)
{
    // Added to the flags the base already holds, so none of those are lost.
    SetEditFlags(GetEditFlags() | kHalfCoarseDrag);
    SetControlType(ZControlType::NoBackground);
}

ZSkinSlider::~ZSkinSlider() = default;

// The order matters: images come before anything measured from them, and an explicit size comes
// before the orientation, which may be judged from it. Without "size" the control takes its extent
// from the background image, or else from the thumb plus a "height" or "width" attribute.
void ZSkinSlider::LoadFromXML(const ZXMLNode& node, ZImageRegistry* images)
{
    // The thumb's and the track's colour adjustments: from the children when either is there, else the element's.
    const ZXMLNode* colorize = node.FindSubItem(ZString("colorize"));
    const ZXMLNode* colorizeBackground = node.FindSubItem(ZString("colorizebg"));
    ZColorAdjustments thumb, track;
    if (colorize != nullptr || colorizeBackground != nullptr)
    {
        // When only one of the two children is present, the other group keeps default adjustments;
        // it does not fall back to the element's own.
        if (colorize != nullptr)
            thumb = ReadSkinColorAdjustments(*colorize);
        if (colorizeBackground != nullptr)
            track = ReadSkinColorAdjustments(*colorizeBackground);
    }
    else
        thumb = track = ReadSkinColorAdjustments(node);
    // Zero alpha is how Paint knows to skip a fill. Clearing it first means that a skin without
    // "color" or "colorbg" draws neither, also when the slider is loaded again.
    barColor_ = barColor_.WithAlpha(0);
    backgroundColor_ = backgroundColor_.WithAlpha(0);

    const bool sized = node.FindAttribute(ZXMLKey("size")) != nullptr;
    if (sized)
    {
        const ZPoint size = ClampSkinSize(ReadSkinPair(node, "size", ZPoint{}));
        SetSize(size.x, size.y);
    }
    // An explicit "vertical" wins. Otherwise an unsized slider is vertical, and a sized one
    // follows its shape: 20 x 200 is vertical, 200 x 20 horizontal, and a square counts as
    // vertical.
    vertical_ = node.FindAttribute(ZXMLKey("vertical")) != nullptr ? ReadSkinFlag(node, "vertical", true)
                                                                   : (!sized || GetHeight() >= GetWidth());
    LoadSkinImage(image_, node, "image", images, thumb);
    LoadSkinImage(imageDisabled_, node, "imagedisabled", images, thumb);
    LoadSkinImage(shadow_, node, "imageshadow", images, thumb);
    LoadSkinImage(shadowDisabled_, node, "imageshadowdisabled", images, thumb);
    LoadSkinImage(background_, node, "imagebg", images, track);
    LoadSkinImage(backgroundDisabled_, node, "imagebgdisabled", images, track);
    LoadSkinImage(highlight_, node, "imagehighlight", images, track);
    LoadSkinImage(highlightDisabled_, node, "imagehighlightdisabled", images, track);
    // These lengths describe the track images, so they are read only when there is a background or
    // a highlight. "border" is among them, although GetThumbRect uses it for the thumb's travel.
    if (background_.GetCount() > 0 || highlight_.GetCount() > 0)
    {
        bgSmaller_ = ReadSkinPair(node, "bgsmaller", ZPoint{});
        bgShift_ = ReadSkinPair(node, "bgshift", ZPoint{});
        border_ = ReadSkinInteger(node, "border", 0);
        bgCorner_ = ReadSkinPair(node, "bgcorner", ZPoint{});
        start_ = ReadSkinInteger(node, "start", 0);
        if (highlight_.GetCount() > 0)
            highlightAlpha_ = uint8_t(ReadSkinInteger(node, "highlightalpha", 255));
    }
    subpixel_ = ReadSkinFlag(node, "subpixel", true);
    shadowAlpha_ = uint8_t(ReadSkinInteger(node, "shadowalpha", 128));
    disabledAlpha_ = ReadSkinDisabledAlpha(node);
    bitmapAlpha_ = uint8_t(ReadSkinInteger(node, "bitmapalpha", 255));
    backgroundBitmapAlpha_ = uint8_t(ReadSkinInteger(node, "bitmapalphabg", 255));
    barColor_ = ReadSkinColor(node, "color", barColor_);
    backgroundColor_ = ReadSkinColor(node, "colorbg", backgroundColor_);

    const ZPoint thumbSize = ClampSkinSize(NaturalSkinSize(image_));
    if (sized)
    {
        // The three-point path is taken up only with an explicit size, and "pos0" alone switches
        // it on; a missing "pos1" or "pos2" becomes (0, 0).
        if (node.FindAttribute(ZXMLKey("pos0")) != nullptr)
        {
            pathMode_ = true;
            pos0_ = ReadPointF(node, "pos0");
            pos1_ = ReadPointF(node, "pos1");
            pos2_ = ReadPointF(node, "pos2");
        }
        // Integer halves: a thumb 25 wide gives 12. Only the path branch of GetThumbRect uses
        // them, to centre the thumb on its point.
        thumbHalf_ = ZPointF{double(thumbSize.x / 2), double(thumbSize.y / 2)};
    }
    else
    {
        vertical_ = ReadSkinFlag(node, "vertical", true);
        // From here the thumb's natural size may have to supply the control's width or height, so
        // an unsized slider cannot do without it.
        if (image_.GetCount() == 0)
            throw ZException("Slider requires size if there are no images.");
        if (background_.GetCount() > 0)
        {
            const ZPoint size = ClampSkinSize(NaturalSkinSize(background_));
            SetSize(size.x, size.y);
        }
        else if (vertical_)
        {
            const int32_t height = const_cast<ZXMLNode&>(node).GetRequiredAttribute(ZXMLKey("height")).ToInt32();
            const ZPoint size = ClampSkinSize(ZPoint{thumbSize.x, height});
            SetSize(size.x, size.y);
        }
        else
        {
            const ZPoint size = ClampSkinSize(
                ZPoint{ParseSkinInteger(node.GetAttributeText(ZXMLKey("width"), ZString())), thumbSize.y});
            SetSize(size.x, size.y);
        }
    }
    const ZVariant* vertical = node.FindAttribute(ZXMLKey("verticaldragging"));
    // Only an explicit 0 selects horizontal dragging. A missing attribute clears the flag,
    // whatever the slider's orientation.
    const bool horizontal = vertical != nullptr && vertical->ToInt32() == 0;
    SetEditFlags(uint8_t(horizontal ? GetEditFlags() | kDragHorizontal : GetEditFlags() & ~kDragHorizontal));
}

// Only the factor is stored; the control's size stays as it is. Thumb and track geometry are
// worked out from scale_ at each use, so a repaint is enough.
void ZSkinSlider::SetScale(ZSkinScale scale)
{
    scale_ = scale;
    Invalidate();
}

double ZSkinSlider::ValuePosition() const
{
    const ZBoundValue* value = GetValueObject();
    return value != nullptr ? value->GetSteppedPosition() : 0;
}

ZRectF ZSkinSlider::GetThumbRect() const
{
    const double v = ValuePosition();
    const ZPoint natural = ClampSkinSize(NaturalSkinSize(image_));
    const double w = GetWidth(), h = GetHeight();
    if (pathMode_)
    {
        // The position is doubled so that each half of the range covers one leg of the path: 0.25
        // gives c = 0.5, midway from pos0 to pos1, and 0.75 gives c = 1.5, midway from pos1 to
        // pos2. Both formulas yield pos1 at c = 1, so the thumb does not jump there.
        const double c = 2 * v;
        const ZPointF p = c <= 1
                              ? ZPointF{pos1_.x * c + pos0_.x * (1 - c), pos1_.y * c + pos0_.y * (1 - c)}
                              : ZPointF{pos1_.x * (2 - c) + pos2_.x * (c - 1), pos1_.y * (2 - c) + pos2_.y * (c - 1)};
        const double left = (p.x - thumbHalf_.x) * scale_.x, top = (p.y - thumbHalf_.y) * scale_.y;
        return ZRectF{left, top, left + RoundSkin(natural.x * scale_.x), top + RoundSkin(natural.y * scale_.y)};
    }
    // The straight layouts divide by these to keep the thumb's proportions.
    if (natural.x < 1 || natural.y < 1)
        return ZRectF{};
    if (vertical_)
    {
        // The thumb fills the control's width and its length follows the image's proportions. The
        // product is taken in 64 bits because two large extents can exceed 32.
        const double t = double(int64_t(GetWidth()) * natural.y / natural.x);
        const double e = ScaleSkinLength(border_, scale_.y);
        // Position 0 is at the bottom. With h = 200, t = 30 and e = 5, v = 0 gives rows 165 to 194
        // and v = 1 gives rows 5 to 34, so the border stays free at both ends.
        const double bottom = (h - 1) - (v * (h - t - 2 * e) + e);
        return ZRectF{0, bottom + 1 - t, w - 1, bottom};
    }
    const double t = double(int64_t(GetHeight()) * natural.x / natural.y);
    const double e = ScaleSkinLength(border_, scale_.x);
    const double left = e + v * (w - t - 2 * e);
    return ZRectF{left, 0, left + t - 1, h - 1};
}

// extraAlpha below 0 means no further opacity factor. k, when given, receives the scale the
// corners were really drawn at, in terms of the image's natural size; on an early return it keeps
// the caller's value.
void ZSkinSlider::PaintTrackImage(ZDrawer& drawer, ZImageList& normal, ZImageList& disabled, const ZRect& track,
                                  int32_t extraAlpha, bool enabled, double* k) const
{
    const ZSkinImageLayer layer = ChooseSkinImage(normal, &disabled, enabled, disabledAlpha_);
    if (layer.list == nullptr)
        return;
    const ZPoint natural = NaturalSkinSize(*layer.list);
    // Without corners the whole image stretches, so the variant is chosen for the control's width.
    // With corners it is chosen for the scaled natural width, because the corners keep their own
    // scale.
    const ZBitmap* variant = bgCorner_.x == 0 ? SelectSkinVariant(*layer.list, GetWidth(), true)
                                              : SelectSkinVariant(*layer.list, RoundSkin(natural.x * scale_.x), false);
    if (variant == nullptr || natural.x < 1)
        return;
    // Converts between variant and natural pixels: natural width 100 and a variant 200 wide give
    // 0.5, so the variant is drawn at half the skin scale. Dividing the result by the same ratio
    // below brings it back to natural units.
    const double ratio = double(natural.x) / double(variant->GetWidth());
    const double used = drawer.PaintNineSlice(
        track, *variant, WholeSkinRect(*variant), ConvertSkinCorner(bgCorner_, *variant, natural),
        ZBitmapLayout::Stretch, ZBitmapLayout::Stretch, ZBitmapLayout::Stretch,
        Blend(extraAlpha < 0 ? layer.alpha : Blend(layer.alpha, uint32_t(extraAlpha)), backgroundBitmapAlpha_),
        ZBlendMode::AlphaBlend, scale_.x * ratio);
    if (k != nullptr)
        *k = used / ratio;
}

void ZSkinSlider::Paint(ZDrawer& drawer, const ZRect&) const
{
    const int32_t w = GetWidth(), h = GetHeight();
    if (w < 1 || h < 1 || !IsShownInTree())
        return;
    const ZBoundValue* value = GetValueObject();
    const double v = value != nullptr ? value->GetSteppedPosition() : 0.5;
    const double o = value != nullptr ? value->GetDefaultPosition() : 0;
    // The bar runs between default and value in either direction: a default of 0.5 and a value of
    // 0.3 light 0.3 to 0.5.
    const double lo = std::min(v, o), hi = std::max(v, o);
    const bool enabled = HasAnyFlag(GetStateBits(), ZControlState::Enabled);
    // Dims the plain colour fills only; the images get their disabled look from ChooseSkinImage.
    const uint32_t a = enabled ? 255 : disabledAlpha_;

    if (backgroundColor_.GetAlpha() != 0)
        drawer.FillRectangle(ZRect{0, 0, w - 1, h - 1},
                             backgroundColor_.WithAlpha(Blend(backgroundColor_.GetAlpha(), a)), ZBlendMode::AlphaBlend);
    const int32_t shiftX = ScaleSkinLength(bgShift_.x, scale_.x), shiftY = ScaleSkinLength(bgShift_.y, scale_.y);
    const int32_t smallerX = ScaleSkinLength(bgSmaller_.x, scale_.x),
                  smallerY = ScaleSkinLength(bgSmaller_.y, scale_.y);
    // The sums are formed in 64 bits and clamped afterwards, so extreme skin lengths cannot
    // overflow a coordinate.
    const auto fit = [](int64_t x) { return int32_t(std::clamp<int64_t>(x, -kMaxSkinExtentPx, 2 * kMaxSkinExtentPx)); };
    // "bgsmaller" insets each side and "bgshift" moves the result: w = 100, inset 5 and shift 3
    // give columns 8 to 97, which is 90 pixels.
    const ZRect track{fit(int64_t(shiftX) + smallerX), fit(int64_t(shiftY) + smallerY),
                      fit(int64_t(w) - 1 + shiftX - smallerX), fit(int64_t(h) - 1 + shiftY - smallerY)};
    double k = 1;
    // Has to precede the bar, whose end margin s is "start" multiplied by the k set here.
    PaintTrackImage(drawer, background_, backgroundDisabled_, track, -1, enabled, &k);

    const int32_t s = std::clamp(RoundSkin(start_ * k), -kMaxSkinExtentPx, kMaxSkinExtentPx);
    ZRect bar;
    if (vertical_)
    {
        const double span = double(track.bottom) - track.top - 2.0 * s;
        // Vertical positions count upwards from the bottom, so hi gives the top edge and lo the
        // bottom edge.
        bar = ZRect{track.left, track.bottom - s - RoundSkin(hi * span), track.right,
                    track.bottom - s - RoundSkin(lo * span)};
    }
    else
    {
        const double span = double(track.right) - track.left - 2.0 * s;
        bar = ZRect{track.left + s + RoundSkin(lo * span), track.top, track.left + s + RoundSkin(hi * span),
                    track.bottom};
    }
    if (barColor_.GetAlpha() != 0)
        drawer.FillRectangle(bar, barColor_.WithAlpha(Blend(barColor_.GetAlpha(), a)), ZBlendMode::AlphaBlend);

    // At the default position the bar is still one pixel thick, so without this threshold a sliver
    // of the highlight would stay lit.
    if (highlight_.GetCount() > 0 && std::abs(o - v) >= 0.001)
    {
        const ZRect saved = drawer.GetClipRect();
        const ZRect clip = Empty(bar) ? ZRect{} : IntersectRect(saved, bar);
        if (!Empty(clip))
        {
            // The highlight is laid out over the whole track and only clipped to the bar, so its
            // pixels line up with the background's at any value. The old clip must come back
            // before the thumb is drawn, as the thumb reaches beyond the bar.
            drawer.SetClipRect(clip);
            PaintTrackImage(drawer, highlight_, highlightDisabled_, track, highlightAlpha_, enabled, nullptr);
            drawer.SetClipRect(saved);
        }
    }
    PaintThumb(drawer, enabled);
}

void ZSkinSlider::PaintThumb(ZDrawer& drawer, bool enabled) const
{
    if (image_.GetCount() == 0)
        return;
    // Shadow and thumb share this rectangle, so any offset of the shadow has to be part of its
    // image.
    const ZRectF thumb = GetThumbRect();
    const auto draw = [&](ZImageList& normal, ZImageList& disabled, int32_t extraAlpha)
    {
        const ZSkinImageLayer layer = ChooseSkinImage(normal, &disabled, enabled, disabledAlpha_);
        if (layer.list == nullptr)
            return;
        const ZBitmap* variant = SelectSkinVariant(*layer.list, RoundSkin(thumb.right - thumb.left), true);
        if (variant == nullptr)
            return;
        const uint8_t opacity = extraAlpha < 0 ? Blend(bitmapAlpha_, layer.alpha)
                                               : Blend(Blend(layer.alpha, uint32_t(extraAlpha)), bitmapAlpha_);
        // With subpixel drawing the thumb moves by fractions of a pixel; otherwise its edges are
        // rounded and it moves in whole pixels.
        if (subpixel_)
            drawer.StretchBltF(thumb, *variant, WholeSkinRect(*variant), opacity, ZBlendMode::AlphaBlend);
        else
            drawer.StretchBlt(
                ZRect{RoundSkin(thumb.left), RoundSkin(thumb.top), RoundSkin(thumb.right), RoundSkin(thumb.bottom)},
                *variant, WholeSkinRect(*variant), opacity, ZBlendMode::AlphaBlend);
    };
    // Drawn first so that it lies under the thumb.
    if (shadow_.GetCount() > 0)
        draw(shadow_, shadowDisabled_, shadowAlpha_);
    draw(image_, imageDisabled_, -1);
}
