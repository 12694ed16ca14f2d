/*
 * Gives an XY pad a skin: a handle image over a background colour and image. LoadFromXML reads the
 * skin, and the base class supplies the point from its values and, for the circle layout, the
 * connecting lines. GetPadRect narrows the area the base works with so that the handle keeps clear
 * of the edges. Sizes are kept in skin units and scaled on each use, so SetScale only stores the
 * factor and repaints.
 */
#include "library/gui/controls/skin/ZSkinXYPad.h"

#include "library/core/ZException.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <cmath>

namespace
{
// A factor a skin gives, or 1 when it is not a finite number.
double ReadSkinFactor(const ZXMLNode& node, const ZXMLKey& key)
{
    const double factor = ReadSkinReal(node, key, 1.0);
    return std::isfinite(factor) ? factor : 1.0;
}

// round(round(length x scale) x resize), the skin's two-step scaling of the handle.
int32_t ScaleHandleLength(int32_t length, double scale, double resize)
{
    // The intermediate rounding shows in the result: length 3 at scale 1.2 gives 4, and resize 0.4
    // then gives 2, whereas one step (1.44) would give 1.
    return ScaleSkinLength(ScaleSkinLength(length, scale), resize);
}
}  // namespace

ZSkinXYPad::ZSkinXYPad(ZControl* parent, const ZString& name, ZBoundValue* x, ZBoundValue* y)
    : ZXYPad(parent, name, ZString(), x, ZString(), y, false, false, 4)
{
    SetControlType(ZControlType::NoBackground);
}

ZSkinXYPad::~ZSkinXYPad() = default;

void ZSkinXYPad::LoadFromXML(const ZXMLNode& node, ZImageRegistry* images)
{
    // The handle takes the element's own colour adjustments, the background those of its "colorizebg" child.
    const ZColorAdjustments handleAdjustments = ReadSkinColorAdjustments(node);
    const ZXMLNode* colorizeBackground = node.FindSubItem(ZString("colorizebg"));
    const ZColorAdjustments backgroundAdjustments =
        colorizeBackground != nullptr ? ReadSkinColorAdjustments(*colorizeBackground) : ZColorAdjustments();
    LoadSkinImage(image_, node, "image", images, handleAdjustments);
    LoadSkinImage(imageDisabled_, node, "imagedisabled", images, handleAdjustments);
    // The handle image is the one part that cannot be left out: the drawn handle, and the default
    // handle area below, are measured from it.
    if (image_.GetCount() == 0)
        throw ZException("No images are available for an XY pad.");
    LoadSkinImage(background_, node, "imagebg", images, backgroundAdjustments);
    LoadSkinImage(backgroundDisabled_, node, "imagebgdisabled", images, backgroundAdjustments);

    corner_ = ReadSkinPair(node, "corner", ZPoint{});
    disabledAlpha_ = ReadSkinDisabledAlpha(node);
    border_ = ReadSkinPair(node, "border", border_);
    backgroundColor_ = ReadSkinColor(node, "colorbg", backgroundColor_);
    linesColor_ = ReadSkinColor(node, "colorlines", linesColor_);
    // One number gives a square area. It only affects the margin in GetPadRect; the handle is
    // still drawn at its image's size.
    if (const ZVariant* area = node.FindAttribute(ZXMLKey("handlesize")))
        handleArea_ = ZPoint{area->ToInt32(), area->ToInt32()};
    else
        handleArea_ = ClampSkinSize(NaturalSkinSize(image_));
    resize_ = ReadSkinFactor(node, "resize");
    resizeBackground_ = ReadSkinFactor(node, "resizebg");
    // Without the attribute the shape flags stay as they were.
    if (const ZVariant* circle = node.FindAttribute(ZXMLKey("circle")))
        SetShapeFlags(uint8_t(circle->ToInt32() != 0 ? GetShapeFlags() | kCircle : GetShapeFlags() & ~kCircle));
    coloredLines_ = ReadSkinFlag(node, "coloredlines", true);
    paintLines_ = ReadSkinFlag(node, "paintlines", false);
    bitmapAlpha_ = uint8_t(ReadSkinInteger(node, "bitmapalpha", 255));
    bitmapAlphaBackground_ = uint8_t(ReadSkinInteger(node, "bitmapalphabg", 255));
    const ZPoint size = ClampSkinSize(RequireSkinPair(node, "size"));
    SetSize(size.x, size.y);
    InvalidateValue();
}

void ZSkinXYPad::SetScale(ZSkinScale scale)
{
    scale_ = scale;
    Invalidate();
}

void ZSkinXYPad::SetPointCount(int32_t n)
{
    // 4 is the number the constructor already passes to the base, so nothing changes here. Other
    // counts also switch to the circle layout.
    if (n == 4)
        return;
    SetShapeFlags(uint8_t(GetShapeFlags() | kCircle));
    SetSourceMode(n);
}

int32_t ZSkinXYPad::ScaleSize(int32_t n) const { return ScaleSkinLength(n, scale_.x); }

ZPoint ZSkinXYPad::GetHandleSize() const
{
    const ZPoint natural = ClampSkinSize(NaturalSkinSize(image_));
    return ZPoint{ScaleHandleLength(natural.x, scale_.x, resize_), ScaleHandleLength(natural.y, scale_.y, resize_)};
}

// Half the handle area plus the border is taken off each side, so a handle centred on the edge of
// the pad still fits in the control. Halves round up for odd sizes: area 21 and border 2 at scale
// 1 give 11 + 2 = 13, turning columns 0 to 199 into 13 to 186.
ZRect ZSkinXYPad::GetPadRect() const
{
    const int64_t ax = ScaleHandleLength(handleArea_.x, scale_.x, resize_);
    const int64_t ay = ScaleHandleLength(handleArea_.y, scale_.y, resize_);
    const int64_t ix = (ax + 1) / 2 + ScaleSkinLength(border_.x, scale_.x);
    const int64_t iy = (ay + 1) / 2 + ScaleSkinLength(border_.y, scale_.y);
    const ZRect own = ZXYPad::GetPadRect();
    return ZRect{SaturateSkinPx(own.left + ix), SaturateSkinPx(own.top + iy), SaturateSkinPx(own.right - ix),
                 SaturateSkinPx(own.bottom - iy)};
}

void ZSkinXYPad::Paint(ZDrawer& drawer, const ZRect&) const
{
    const int32_t w = GetWidth(), h = GetHeight();
    if (w < 1 || h < 1 || !IsShownInTree())
        return;
    const bool enabled = HasAnyFlag(GetStateBits(), ZControlState::Enabled);
    // Used for the colour fill alone; the images receive disabledAlpha_ separately, so they are
    // not dimmed twice.
    const uint8_t opacity = enabled ? 255 : disabledAlpha_;
    if (backgroundColor_.GetAlpha() != 0)
        drawer.FillRectangle(
            ZRect{0, 0, w - 1, h - 1},
            SkinColorWithAlpha(backgroundColor_, CombineSkinAlpha(opacity, backgroundColor_.GetAlpha())),
            ZBlendMode::AlphaBlend);
    PaintSkinNineSlice(drawer, background_, &backgroundDisabled_, enabled, disabledAlpha_, corner_, resizeBackground_,
                       scale_.x, bitmapAlphaBackground_, ZPoint{w, h});
    // Without both values there is no point to show, and the pad ends with its background.
    if (GetValueObject() == nullptr || GetMaximumObject() == nullptr)
        return;

    // The point: with the circle layout and "paintlines", the sources' lines are drawn under the handle.
    ZPoint point;
    if ((GetShapeFlags() & kCircle) != 0 && paintLines_)
        point = PaintPad(drawer, linesColor_, coloredLines_, false);
    else
    {
        double x = 0, y = 0;
        GetPointPosition(x, y);
        point = ZPoint{RoundSkin(x), RoundSkin(y)};
    }

    const ZSkinImageLayer layer = ChooseSkinImage(image_, &imageDisabled_, enabled, disabledAlpha_);
    const ZPoint handle = GetHandleSize();
    // A small scale or resize can round the handle down to nothing.
    if (layer.list == nullptr || handle.x < 1 || handle.y < 1)
        return;
    const ZBitmap* variant = SelectSkinVariant(*layer.list, handle.x, true);
    if (variant == nullptr)
        return;
    // Centres the handle on the point: point 50 and width 21 give columns 40 to 60. The 64-bit
    // sums are saturated only when they become coordinates.
    const int64_t left = int64_t(point.x) - handle.x / 2, top = int64_t(point.y) - handle.y / 2;
    drawer.StretchBlt(ZRect{SaturateSkinPx(left), SaturateSkinPx(top), SaturateSkinPx(left + handle.x - 1),
                            SaturateSkinPx(top + handle.y - 1)},
                      *variant, WholeSkinRect(*variant), CombineSkinAlpha(bitmapAlpha_, layer.alpha),
                      ZBlendMode::AlphaBlend);
}
