/*
 * Paints a bound value as a pile of optional layers (frame strip, arc, rotated picture, highlight
 * and value text) and loads the images and numbers behind them. Loading runs in a fixed order:
 * images first, then LoadFrames, which takes the frame count and height from them, then
 * LoadFillers, which may replace both. Paint asks GetPositions once and hands the result to the
 * layers, under a clip if the skin has fillers. Knobs can be linked in pairs: repaints pass from
 * leader to follower, and the follower's text also watches the leader's drag.
 */
#include "library/gui/controls/skin/ZSkinKnob.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/values/ZBoundValue.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
constexpr double kTwoPi = 2 * std::numbers::pi;
// A position list longer than the largest control has pixels shows nothing more.
constexpr int32_t kMaxFillerPositions = kMaxSkinExtentPx + 1;

// The pieces of a comma-separated list, each read as an integer.
void ReadPositions(const ZString& text, std::vector<int32_t>& positions)
{
    int32_t start = 0;
    // Appends to the list, so the caller clears it first. An empty piece between two commas is
    // still parsed and keeps its place, while a trailing comma adds nothing.
    while (start < text.Length() && int32_t(positions.size()) < kMaxFillerPositions)
    {
        int32_t end = text.Find(u',', start);
        if (end < 0)
            end = text.Length();
        positions.push_back(ParseSkinInteger(text.Mid(start, end - start)));
        start = end + 1;
    }
}

// The edge a filler list gives: the mirrored value for one position, else the scaled position the value picks.
int32_t FillerEdge(const std::vector<int32_t>& positions, int32_t extentPx, double v, double scale)
{
    // The list must not be empty, or the clamp below would have crossed limits. A single entry
    // only selects the mirrored mode and its number is unused: extent 100 at v = 0.25 gives 74.
    // With 0, 10, 20 at v = 0.5 and scale 2, the edge is 20.
    const int32_t n = int32_t(positions.size());
    if (n == 1)
        return RoundSkin(double(extentPx - 1) * (1 - v));
    const int32_t index = std::clamp(RoundSkin(double(n - 1) * v), 0, n - 1);
    return ScaleSkinLength(positions[size_t(index)], scale);
}
}  // namespace

ZSkinKnob::ZSkinKnob(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned)
    : ZParameterControl(parent, name, value, valueOwned)
{
    SetControlType(ZControlType::NoBackground);
}

ZSkinKnob::~ZSkinKnob()
{
    // The layout switch deletes the window's controls one by one: the partner must not keep a dangling link.
    if (auto* follower = dynamic_cast<ZSkinKnob*>(follower_); follower != nullptr && follower->followed_ == this)
        follower->followed_ = nullptr;
    // A link is cut only while the partner still points back here, so a partner since tied to
    // another knob keeps its new link.
    if (auto* leader = dynamic_cast<const ZSkinKnob*>(followed_); leader != nullptr && leader->follower_ == this)
        const_cast<ZSkinKnob*>(leader)->follower_ = nullptr;
}

void ZSkinKnob::LoadFromXML(const ZXMLNode& node, ZImageRegistry* images)
{
    static constexpr ZXMLKey kImage("image"), kImageDisabled("imagedisabled"), kArc("imagearc"),
        kArcDisabled("imagearcdisabled"), kRotated("imagerotated"), kRotatedDisabled("imagerotateddisabled"),
        kHighlight("imagehighlight"), kHighlightDisabled("imagehighlightdisabled");
    const ZColorAdjustments adjustments = ReadSkinColorAdjustments(node);
    LoadSkinImage(image_, node, kImage, images, adjustments);
    LoadSkinImage(imageDisabled_, node, kImageDisabled, images, adjustments);
    // The disabled picture is looked for only along with its normal one; without the attribute
    // both lists stay as they were. The rotated and highlight pairs follow the same rule.
    if (node.FindAttribute(kArc) != nullptr)
    {
        LoadSkinImage(arc_, node, kArc, images, adjustments);
        LoadSkinImage(arcDisabled_, node, kArcDisabled, images, adjustments);
    }
    if (node.FindAttribute(kRotated) != nullptr)
    {
        LoadSkinImage(rotated_, node, kRotated, images, adjustments);
        LoadSkinImage(rotatedDisabled_, node, kRotatedDisabled, images, adjustments);
    }
    if (node.FindAttribute(kHighlight) != nullptr)
    {
        LoadSkinImage(highlight_, node, kHighlight, images, adjustments);
        LoadSkinImage(highlightDisabled_, node, kHighlightDisabled, images, adjustments);
    }
    baseAngle_ = ReadSkinAngle(node, "baseangle", 40);
    fillerInverted_ = ReadSkinFlag(node, "fillerinverted", false);
    alwaysShowArc_ = ReadSkinFlag(node, "alwaysshowarc", false);
    blend_ = ReadSkinFlag(node, "blend", false);
    font_.disabledAlpha = ReadSkinDisabledAlpha(node);
    bitmapAlpha_ = uint8_t(ReadSkinInteger(node, "bitmapalpha", 255));
    // LoadFillers has to come second: it uses the frame count found here as its number of steps
    // before setting it to 1.
    LoadFrames(node);
    LoadFillers(node);
    corner_ = ReadSkinPair(node, "corner", corner_);
    LoadValueText(node);
    const ZVariant* vertical = node.FindAttribute(ZXMLKey("verticaldragging"));
    // Dragging is vertical unless the attribute is present and 0. The other edit flags are kept.
    const bool horizontal = vertical != nullptr && vertical->ToInt32() == 0;
    SetEditFlags(uint8_t(horizontal ? GetEditFlags() | kDragHorizontal : GetEditFlags() & ~kDragHorizontal));
    // The height is set last because both loaders above can change it; they set the control's
    // width at most.
    SetSize(GetWidth(), frameHeight_);
}

ZImageList* ZSkinKnob::ReferenceImage() const
{
    // The first non-empty list in this order supplies the natural size for the frame height,
    // control width and fillers.
    for (ZImageList* list : {&image_, &rotated_, &arc_, &highlight_})
        if (list->GetCount() > 0)
            return list;
    return nullptr;
}

void ZSkinKnob::LoadFrames(const ZXMLNode& node)
{
    // An explicit count is raised to at least 1. Without one, a rotated or arc picture means a
    // single frame, a highlight also means one, and a plain strip is taken as 2 frames.
    const ZVariant* count = node.FindAttribute(ZXMLKey("count"));
    if (count != nullptr)
        frameCount_ = std::max(1, count->ToInt32());
    else if (rotated_.GetCount() > 0 || arc_.GetCount() > 0)
        frameCount_ = 1;
    else
        frameCount_ = highlight_.GetCount() == 0 ? 2 : 1;

    if (const ZImageList* reference = ReferenceImage())
    {
        const ZPoint natural = ClampSkinSize(NaturalSkinSize(*reference));
        SetSize(natural.x, GetHeight());
        const ZVariant* height = node.FindAttribute(ZXMLKey("height"));
        // A strip 90 pixels high with 3 frames gives 30. A count above the image's height gives 0,
        // which "size" can still replace below.
        if (count != nullptr)
            frameHeight_ = natural.y / frameCount_;
        else if (height != nullptr)
        {
            frameHeight_ = height->ToInt32();
            // A height of 0 divides nothing: such a skin has no frame height.
            if (frameHeight_ == 0)
                throw ZException("Height not available.");
            // A strip of 120 with height 30 has 4 frames; one of 125 leaves 5 pixels over and is
            // refused.
            frameCount_ = std::max(1, natural.y / frameHeight_);
            if (natural.y % frameHeight_ != 0)
                throw ZException(ZFormatter(ZString("Incorrect image size {1} not vertically divisible by "
                                                    "ImageHeight {0}."))
                                     .AppendInteger(frameHeight_)
                                     .AppendIntPair(natural.x, natural.y)
                                     .GetText());
        }
        else if (squareFrames_)
        {
            // Frames are as high as the image is wide: 40 by 400 makes 10. The flag tells
            // PaintFrames to count again from the bitmap it draws.
            frameCount_ = std::max(1, natural.y / std::max(1, natural.x));
            countFromVariant_ = true;
            frameHeight_ = std::max(1, natural.y / frameCount_);
        }
        else
            frameHeight_ = std::max(1, natural.y / frameCount_);
    }
    if (node.FindAttribute(ZXMLKey("size")) != nullptr)
    {
        // "size" overrides the width from the image, but its height counts only when no frame
        // height was found.
        const ZPoint size = ClampSkinSize(ReadSkinPair(node, "size", ZPoint{}));
        SetSize(size.x, GetHeight());
        if (frameHeight_ < 1)
            frameHeight_ = size.y;
    }
    // Past this check the frame height is at least 1.
    if (frameHeight_ < 1)
        throw ZException("Height not available.");
    frameHeight_ = std::min(frameHeight_, kMaxSkinExtentPx);
}

void ZSkinKnob::LoadFillers(const ZXMLNode& node)
{
    const ZImageList* reference = ReferenceImage();
    const int32_t naturalHeight = reference != nullptr ? ClampSkinSize(NaturalSkinSize(*reference)).y : 0;
    // A filler uncovers part of one picture, so the strip is treated as a single frame as high as
    // the whole image.
    const auto toWholeImage = [&]
    {
        if (reference != nullptr)
            frameHeight_ = std::max(1, naturalHeight);
        frameCount_ = 1;
    };
    fillerX_.clear();
    fillerY_.clear();
    if (const ZVariant* x = node.FindAttribute(ZXMLKey("fillerx")))
    {
        ReadPositions(x->ToString(), fillerX_);
        toWholeImage();
    }
    if (const ZVariant* y = node.FindAttribute(ZXMLKey("fillery")))
    {
        ReadPositions(y->ToString(), fillerY_);
        toWholeImage();
        // An explicit vertical list ends the loading, so the automatic fillers are not considered.
        return;
    }
    if (frameCount_ < 1)
        return;
    // One less than the limit, because count steps need count + 1 positions.
    const int32_t count = std::min(frameCount_, kMaxFillerPositions - 1);
    if (const int32_t autoY = ReadSkinInteger(node, "autofillery", 0); autoY != 0)
    {
        if (reference != nullptr)
            frameHeight_ = std::max(1, naturalHeight);
        // The single entry puts FillerEdge in its mirrored mode, which moves by pixels, not by
        // steps. Otherwise the positions run downwards, since the top edge rises with the value:
        // height 100 in 4 steps gives 100, 75, 50, 25, 0.
        if (autoY == 2)
            fillerY_.push_back(0);
        else
            for (int32_t i = count; i >= 0; --i)
                fillerY_.push_back(int32_t(int64_t(frameHeight_) * i / count));
        frameCount_ = 1;
        return;
    }
    if (const int32_t autoX = ReadSkinInteger(node, "autofillerx", 0); autoX != 0)
    {
        const int32_t imageWidth = ClampSkinSize(NaturalSkinSize(image_)).x;
        if (reference != nullptr)
            frameHeight_ = std::max(1, naturalHeight);
        // The horizontal steps run upwards: width 80 in 4 steps gives 0, 20, 40, 60, 80.
        if (autoX == 2)
            fillerX_.push_back(0);
        else
            for (int32_t i = 0; i <= count; ++i)
                fillerX_.push_back(int32_t(int64_t(i) * imageWidth / count));
        frameCount_ = 1;
    }
}

void ZSkinKnob::LoadValueText(const ZXMLNode& node)
{
    unitsInside_ = ReadSkinFlag(node, "unitsinside", false);
    // The font and colours are read only if one of the flags is set at this point. PaintValueText
    // still needs unitsInside_, whatever the second flag says.
    if (!unitsInside_ && !unitsInsideWhenDragging_)
        return;
    unitsInsideWhenDragging_ = ReadSkinFlag(node, "unitsinsidewhendragging", false);
    depthWhenNotDragging_ = uint8_t(ReadSkinInteger(node, "unitsinsidedepthwhennotdragging", 255));
    textColor_ = ReadSkinColor(node, "unitsinsidecolor", ZColor(0xFFFFFFFFu));
    textBackground_ = ReadSkinColor(node, "unitsinsidebgcolor", ZColor(0u));
    textBorder_ = ReadSkinPair(node, "unitsinsideborder", ZPoint{});
    font_.LoadFromXML(node);
}

void ZSkinKnob::SetScale(ZSkinScale scale)
{
    scale_ = scale;
    // PaintValueText draws nothing until the font has a selected face, so the scale has to be set
    // after the text attributes are loaded.
    if (unitsInside_ || unitsInsideWhenDragging_)
        SelectSkinFont(font_, scale);
    Invalidate();
}

void ZSkinKnob::Invalidate()
{
    ZParameterControl::Invalidate();
    // The follower's text depends on this knob's drag, so it has to be repainted along with it.
    if (follower_ != nullptr)
        follower_->Invalidate();
}

void ZSkinKnob::EndDrag()
{
    // Asked before the base call, which ends the drag and with it the answer.
    if (IsDragging())
        if (ZControl* window = GetWindow())
            window->Invalidate();
    ZParameterControl::EndDrag();
}

ZSkinKnob::Positions ZSkinKnob::GetPositions() const
{
    const ZBoundValue* value = GetValueObject();
    // The reference is the default position, from which the arc and highlight are measured.
    // Without a value, or in trigger display, the pressed state stands in as 0 or 1.
    if (value != nullptr && !triggerDisplay_)
        return Positions{value->GetSteppedPosition(), value->GetDefaultPosition()};
    const bool selected = HasAnyFlag(GetStateBits(), ZControlState::Pressed);
    return Positions{selected ? 1.0 : 0.0, value != nullptr ? value->GetDefaultPosition() : 0.0};
}

bool ZSkinKnob::HasImageLayer() const
{
    return image_.GetCount() > 0 || rotated_.GetCount() > 0 || arc_.GetCount() > 0 || highlight_.GetCount() > 0;
}

void ZSkinKnob::Paint(ZDrawer& drawer, const ZRect&) const
{
    if (!HasImageLayer() && !unitsInside_)
        return;
    const int32_t w = GetWidth(), h = GetHeight();
    if (w < 1 || h < 1 || !IsShownInTree())
        return;
    const ZRect r{0, 0, w - 1, h - 1};
    const bool enabled = IsEnabledInTree();
    const Positions p = GetPositions();

    // The filler clip grows with the value; an empty one leaves nothing to draw.
    const bool filler = !fillerX_.empty() || !fillerY_.empty();
    ZRect fill = r;
    if (!fillerX_.empty())
    {
        // With positions 0, 50, 100 at value 0.5 and scale 1, the right edge lands on 50. An
        // inverted filler moves the opposite edge instead.
        const int32_t edge = FillerEdge(fillerX_, w, p.value, scale_.x);
        (fillerInverted_ ? fill.left : fill.right) = edge;
    }
    if (!fillerY_.empty())
    {
        const int32_t edge = FillerEdge(fillerY_, h, p.value, scale_.y);
        (fillerInverted_ ? fill.bottom : fill.top) = edge;
    }
    const ZRect saved = drawer.GetClipRect();
    if (filler)
    {
        // Both early returns come before the clip is changed, so there is nothing to restore.
        if (fill.right < fill.left || fill.bottom < fill.top)
            return;
        // Intersecting with the existing clip keeps the filler from widening the area the caller
        // allowed.
        const ZRect narrowed = IntersectRect(saved, fill);
        if (narrowed.right < narrowed.left || narrowed.bottom < narrowed.top)
            return;
        drawer.SetClipRect(narrowed);
    }
    // Painted from back to front, with the text on top; the filler clip cuts the text too.
    PaintFrames(drawer, r, p.value, enabled);
    PaintArc(drawer, r, p, enabled);
    PaintRotated(drawer, r, p.value, enabled);
    PaintHighlight(drawer, p, enabled);
    PaintValueText(drawer, enabled);
    if (filler)
        drawer.SetClipRect(saved);
}

void ZSkinKnob::PaintFrames(ZDrawer& drawer, const ZRect& r, double v, bool enabled) const
{
    const ZSkinImageLayer layer = ChooseSkinImage(image_, &imageDisabled_, enabled, font_.disabledAlpha);
    if (layer.list == nullptr)
        return;
    const ZBitmap* variant = SelectSkinVariant(*layer.list, r.right + 1, corner_.x == 0 && corner_.y == 0);
    if (variant == nullptr)
        return;
    const int32_t count = countFromVariant_ ? std::max(1, variant->GetHeight() / variant->GetWidth()) : frameCount_;
    // Taken from the bitmap and not from frameHeight_, since the chosen variant can have another
    // resolution: 180 pixels with 3 frames give 60.
    const int32_t fh = variant->GetHeight() / std::max(1, count);
    if (fh < 1)
        return;
    const double pos = double(count - 1) * v;
    const uint8_t opacity = CombineSkinAlpha(layer.alpha, bitmapAlpha_);
    const auto frame = [&](int32_t k, uint8_t alpha)
    {
        const ZRect src{0, k * fh, variant->GetWidth() - 1, k * fh + fh - 1};
        drawer.PaintNineSlice(r, *variant, src, corner_, ZBitmapLayout::Stretch, ZBitmapLayout::Stretch,
                              ZBitmapLayout::Stretch, alpha, ZBlendMode::AlphaBlend, scale_.x);
    };
    if (!blend_ || count < 2)
    {
        frame(std::clamp(RoundSkin(pos), 0, count - 1), opacity);
        return;
    }
    // Stopping at count - 2 keeps frame k + 1 inside the strip. With 5 frames at v = 0.6 the
    // position is 2.4: frame 2 is drawn, then frame 3 over it at 102 of 255. At v = 1, frame 4
    // covers frame 3 at 255.
    const int32_t k = std::clamp(int32_t(std::floor(pos)), 0, count - 2);
    frame(k, opacity);
    const uint32_t fraction = uint32_t(RoundSkin((pos - k) * 255)) & 255u;
    // Scales the fraction by the layer's opacity and then by the skin's, so a dimmed control
    // blends evenly.
    const uint32_t second = ((uint32_t(bitmapAlpha_) + 1) * ((fraction * (uint32_t(layer.alpha) + 1)) >> 8)) >> 8;
    frame(k + 1, uint8_t(second));
}

void ZSkinKnob::PaintArc(ZDrawer& drawer, const ZRect& r, const Positions& p, bool enabled) const
{
    const ZSkinImageLayer layer = ChooseSkinImage(arc_, &arcDisabled_, enabled, font_.disabledAlpha);
    if (layer.list == nullptr)
        return;
    const ZBitmap* variant = SelectSkinVariant(*layer.list, r.right + 1, true);
    if (variant == nullptr)
        return;
    // Angles are in radians, and the sweep leaves a gap of twice the base angle. With a base of pi
    // / 4 the sweep is 3 pi / 2, and position 0.5 lies at pi.
    const double sweep = kTwoPi - 2 * baseAngle_;
    const double aR = baseAngle_ + sweep * p.reference, aV = baseAngle_ + sweep * p.value;
    double from = aR, to = aV;
    if (alwaysShowArc_)
    {
        // Widens the arc by a quarter turn divided by the width on each side, 1 degree at 90
        // pixels, so it stays visible when value and reference coincide. The ends are also put in
        // order, which the plain arc does not do.
        const double d = (std::numbers::pi / 2) / double(r.right + 1);
        from = std::min(aR, aV) - d;
        to = std::max(aR, aV) + d;
    }
    drawer.StretchBltArc(r, *variant, WholeSkinRect(*variant), from, to, CombineSkinAlpha(layer.alpha, bitmapAlpha_),
                         ZBlendMode::AlphaBlend);
}

void ZSkinKnob::PaintRotated(ZDrawer& drawer, const ZRect& r, double v, bool enabled) const
{
    const ZSkinImageLayer layer = ChooseSkinImage(rotated_, &rotatedDisabled_, enabled, font_.disabledAlpha);
    if (layer.list == nullptr)
        return;
    const ZBitmap* variant = SelectSkinVariant(*layer.list, r.right + 1, true);
    if (variant == nullptr)
        return;
    // The angle is the arc's sweep negated: 0 leaves the picture as drawn, and 1 turns it by the
    // whole sweep.
    drawer.RotatedBlt(r, *variant, WholeSkinRect(*variant), float((2 * baseAngle_ - kTwoPi) * v),
                      CombineSkinAlpha(layer.alpha, bitmapAlpha_), ZBlendMode::AlphaBlend);
}

void ZSkinKnob::PaintHighlight(ZDrawer& drawer, const Positions& p, bool enabled) const
{
    // At the default there is no span to highlight; the tolerance absorbs rounding in the
    // positions.
    if (std::abs(p.reference - p.value) < 0.001)
        return;
    const ZSkinImageLayer layer = ChooseSkinImage(highlight_, &highlightDisabled_, enabled, font_.disabledAlpha);
    if (layer.list == nullptr)
        return;
    const int32_t w = GetWidth(), h = GetHeight();
    const ZBitmap* variant = SelectSkinVariant(*layer.list, w, corner_.x == 0 && corner_.y == 0);
    if (variant == nullptr)
        return;
    const double lo = std::min(p.reference, p.value), hi = std::max(p.reference, p.value);
    const int32_t vw = variant->GetWidth(), vh = variant->GetHeight();
    ZRect src, dst;
    // A picture wider than high runs from left to right, any other from bottom to top. Source and
    // target use the same fractions, so the highlight uncovers its part of the picture in place.
    if (vw > vh)
    {
        src = ZRect{RoundSkin(lo * (vw - 1)), 0, RoundSkin(hi * (vw - 1)), vh - 1};
        dst = ZRect{RoundSkin(lo * (w - 1)), 0, RoundSkin(hi * (w - 1)), h - 1};
    }
    else
    {
        // Rows count downwards, so the higher position gives the upper edge: in 101 rows, 0.25 to
        // 0.75 covers rows 25 to 75.
        src = ZRect{0, (vh - 1) - RoundSkin(hi * (vh - 1)), vw - 1, (vh - 1) - RoundSkin(lo * (vh - 1))};
        dst = ZRect{0, (h - 1) - RoundSkin(hi * (h - 1)), w - 1, (h - 1) - RoundSkin(lo * (h - 1))};
    }
    drawer.PaintNineSlice(dst, *variant, src, corner_, ZBitmapLayout::Stretch, ZBitmapLayout::Stretch,
                          ZBitmapLayout::Stretch, CombineSkinAlpha(layer.alpha, bitmapAlpha_), ZBlendMode::AlphaBlend,
                          scale_.x);
}

void ZSkinKnob::PaintValueText(ZDrawer& drawer, bool enabled) const
{
    if (!unitsInside_)
        return;
    const bool dragging = IsDragging() || (followed_ != nullptr && followed_->IsDragging());
    if (unitsInsideWhenDragging_ && !dragging)
        return;
    const ZBoundValue* value = GetValueObject();
    if (value == nullptr || !font_.GetFont().HasSelectedFace())
        return;
    const ZString text = value->GetDisplayText();
    if (text.IsEmpty())
        return;
    // A drag shows the text at full depth; at rest the skin's depth dims it, so an opaque colour
    // at depth 128 gets opacity 128.
    const uint32_t depth = dragging ? 255 : depthWhenNotDragging_;
    uint32_t textAlpha = ((uint32_t(textColor_.GetAlpha()) + 1) * depth) >> 8;
    uint32_t backAlpha = ((uint32_t(textBackground_.GetAlpha()) + 1) * depth) >> 8;
    if (!enabled)
    {
        textAlpha = ((textAlpha + 1) * font_.disabledAlpha) >> 8;
        backAlpha = ((backAlpha + 1) * font_.disabledAlpha) >> 8;
    }
    const int32_t bx = ScaleSkinLength(textBorder_.x, scale_.x), by = ScaleSkinLength(textBorder_.y, scale_.y);
    const int32_t shx = ScaleSkinLength(font_.shift.x, scale_.x), shy = ScaleSkinLength(font_.shift.y, scale_.y);
    // The shift moves both edges while the border pulls them in: width 100 with shift 3 and border
    // 5 runs from 8 to 97.
    const ZRect rect{shx + bx, shy + by, GetWidth() - 1 + shx - bx, GetHeight() - 1 + shy - by};
    // Replaces the colour's own opacity, which is already part of the products above; those stay
    // within 255 and fit the top byte.
    const auto withAlpha = [](ZColor c, uint32_t alpha) { return ZColor((c.GetARGB() & 0x00FFFFFFu) | (alpha << 24)); };
    if (backAlpha != 0)
        drawer.FillRectangle(rect, withAlpha(textBackground_, backAlpha), ZBlendMode::AlphaBlend);
    if (textAlpha != 0)
        drawer.AlignedTextOut(font_.GetFont(), rect, font_.TransformText(text), font_.layout,
                              withAlpha(textColor_, textAlpha), ZBlendMode::AlphaBlend);
}
