/*
 * Shows a value as text over an optional image and an optional bar. LoadFromXML reads the skin,
 * and Paint draws image, bar and text in that order, so the text stays on top. PaintImage hands
 * back the scale its corners were drawn at, which PaintBar uses for its own corners and rounding
 * so that the bar fits the image. The bar's offset and border follow the window scale alone.
 */
#include "library/gui/controls/skin/ZSkinValueDisplay.h"

#include "library/gui/draw/ZDrawer.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/values/ZBoundValue.h"

#include <algorithm>

ZSkinValueDisplay::ZSkinValueDisplay(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned)
    : ZParameterControl(parent, name, value, valueOwned)
{
    SetControlType(ZControlType::NoBackground);
}

ZSkinValueDisplay::~ZSkinValueDisplay() = default;

void ZSkinValueDisplay::LoadFromXML(const ZXMLNode& node, ZImageRegistry* images)
{
    font_.LoadFromXML(node);
    const ZColorAdjustments adjustments = ReadSkinColorAdjustments(node);
    LoadSkinImage(image_, node, "image", images, adjustments);
    LoadSkinImage(imageDisabled_, node, "imagedisabled", images, adjustments);
    corner_ = ReadSkinPair(node, "corner", corner_);
    // Falls back to the image's corner, so "corner" has to be read first.
    barCorner_ = ReadSkinPair(node, "hlcorner", corner_);
    barOffset_ = ReadSkinPair(node, "hloffset", barOffset_);
    barBorder_ = ReadSkinPair(node, "hlborder", barBorder_);
    resize_ = ReadSkinReal(node, "resize", 1.0);
    bitmapAlpha_ = uint8_t(ReadSkinInteger(node, "bitmapalpha", 255));
    // Without "hl" only the alpha is cleared, and PaintBar takes zero alpha as no bar.
    if (ReadSkinInteger(node, "hl", 0) == 0)
        barColor_ = ZColor(barColor_.GetARGB() & 0x00FFFFFFu);
    else
    {
        if (node.FindAttribute(ZXMLKey("hlcolor")) != nullptr)
            barColor_ = ReadSkinColor(node, "hlcolor", barColor_);
        else
        {
            // The bar borrows the text colour with its opacity reduced: the default 52 stays 52
            // under an opaque font (52 x 256 >> 8) and becomes 26 under a font alpha of 127 (52 x
            // 128 >> 8).
            const uint32_t alpha = uint32_t(ReadSkinInteger(node, "hlalpha", 52)) & 255u;
            barColor_ = ZColor((font_.color.GetARGB() & 0x00FFFFFFu) |
                               (((alpha * (uint32_t(font_.color.GetAlpha()) + 1)) >> 8) << 24));
        }
        barRounding_ = ReadSkinInteger(node, "hlround", 0);
    }
    // Without "size" the control is as large as its image, which must therefore be loaded already.
    const ZPoint size =
        node.FindAttribute(ZXMLKey("size")) != nullptr ? ReadSkinPair(node, "size", ZPoint{}) : NaturalSkinSize(image_);
    const ZPoint clamped = ClampSkinSize(size);
    SetSize(clamped.x, clamped.y);
}

void ZSkinValueDisplay::SetScale(ZSkinScale scale)
{
    scale_ = scale;
    SelectSkinFont(font_, scale);
    Invalidate();
}

void ZSkinValueDisplay::Paint(ZDrawer& drawer, const ZRect&) const
{
    const ZBoundValue* value = GetValueObject();
    if (value == nullptr)
        return;
    const ZString text = value->GetDisplayText();
    if (text.IsEmpty())
        return;
    const bool enabled = HasAnyFlag(GetStateBits(), ZControlState::Enabled);
    const double k = PaintImage(drawer, enabled);
    PaintBar(drawer, k, enabled);
    font_.PaintText(drawer, text, ZPoint{GetWidth(), GetHeight()}, scale_, enabled);
}

double ZSkinValueDisplay::PaintImage(ZDrawer& drawer, bool enabled) const
{
    // Also the result when no image is drawn, so the bar's corners still scale.
    double k = resize_ * scale_.x;
    const ZSkinImageLayer layer = ChooseSkinImage(image_, &imageDisabled_, enabled, font_.disabledAlpha);
    if (layer.list == nullptr || GetWidth() < 1 || GetHeight() < 1)
        return k;
    const ZPoint natural = NaturalSkinSize(*layer.list);
    // A corner width of 0 stretches the whole image, so the variant is picked for the control's
    // width; otherwise it is picked for the size at which the corners are drawn.
    const ZBitmap* variant = corner_.x == 0 ? SelectSkinVariant(*layer.list, GetWidth(), true)
                                            : SelectSkinVariant(*layer.list, RoundSkin(natural.x * k), false);
    if (variant == nullptr || natural.x < 1)
        return k;
    const double ratio = double(natural.x) / double(variant->GetWidth());
    const double used = drawer.PaintNineSlice(
        ZRect{0, 0, GetWidth() - 1, GetHeight() - 1}, *variant, WholeSkinRect(*variant),
        ConvertSkinCorner(corner_, *variant, natural), ZBitmapLayout::Stretch, ZBitmapLayout::Stretch,
        ZBitmapLayout::Stretch, CombineSkinAlpha(layer.alpha, bitmapAlpha_), ZBlendMode::AlphaBlend, k * ratio);
    // Undoes the variant's ratio, giving a factor for lengths in natural image pixels, as
    // "hlcorner" and "hlround" are.
    return used / ratio;
}

void ZSkinValueDisplay::PaintBar(ZDrawer& drawer, double k, bool enabled) const
{
    const ZBoundValue* value = GetValueObject();
    if (value == nullptr || barColor_.GetAlpha() == 0)
        return;
    const int32_t cx = RoundSkin(barCorner_.x * k), cy = RoundSkin(barCorner_.y * k);
    const int32_t ox = ScaleSkinLength(barOffset_.x, scale_.x), oy = ScaleSkinLength(barOffset_.y, scale_.y);
    const int32_t bx = ScaleSkinLength(barBorder_.x, scale_.x), by = ScaleSkinLength(barBorder_.y, scale_.y);
    // Wide arithmetic: skin lengths are saturated, their sums need not fit.
    const auto fit = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -kMaxSkinExtentPx, 2 * kMaxSkinExtentPx)); };
    // At scale 1 a width of 100 with corner 4, border 2 and offset 1 gives columns 7 to 94: the
    // insets apply to both sides, the offset moves both.
    const ZRect track{fit(int64_t(ox) + bx + cx), fit(int64_t(oy) + by + cy),
                      fit(int64_t(GetWidth()) - 1 + ox - cx - bx), fit(int64_t(GetHeight()) - 1 + oy - cy - by)};
    const double span = double(track.right - track.left);
    const auto at = [&](double position)
    {
        // Large insets can put right before left. std::clamp needs ordered bounds, hence the min
        // and max.
        return std::clamp(track.left + RoundSkin(position * span), std::min(track.left, track.right),
                          std::max(track.left, track.right));
    };
    const int32_t a = at(value->GetDefaultPosition()), b = at(value->GetSteppedPosition());
    const ZRect bar{std::min(a, b), track.top, std::max(a, b), track.bottom};
    const ZColor color = enabled ? barColor_ : DisabledSkinColor(barColor_, font_.disabledAlpha);
    if (barRounding_ == 0)
    {
        drawer.FillRectangle(bar, color, ZBlendMode::AlphaBlend);
        return;
    }
    // The rounded shape is the whole track, seen through a clip of the bar. The rounding thus
    // appears only at the track's ends, while the edge at the value stays straight. The clip is
    // restored for the text that follows.
    const ZRect saved = drawer.GetClipRect();
    const ZRect clip = IntersectRect(saved, bar);
    if (clip.right < clip.left || clip.bottom < clip.top)
        return;
    drawer.SetClipRect(clip);
    drawer.FillRoundRectangle(track, std::clamp(RoundSkin(k * barRounding_), 0, kMaxSkinExtentPx), color,
                              ZBlendMode::AlphaBlend);
    drawer.SetClipRect(saved);
}
