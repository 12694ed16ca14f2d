/*
 * Shows the current choice of a stepped value as text over a skin image and turns mouse, wheel and
 * key input into steps or an opened list. LoadFromXML fills the skin fields and then reapplies the
 * scale, which gives the font its face. Paint works from back to front and asks the value for its
 * text each time, so no copy of the text is kept here. Input and the mouse cursor share GetZoneAt,
 * which keeps the hand and the stepping areas in agreement. Events not handled here go on to
 * ZValueControl.
 */
#include "library/gui/controls/skin/ZSkinCategorySelector.h"

#include "library/core/ZException.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/values/ZBoundValue.h"

#include <algorithm>
#include <cmath>

namespace
{
// Modifier bits outside this mask do not stop a click or a wheel turn from being handled.
constexpr uint32_t kSelectorModifiers = kModifierCtrl | kModifierAlt | kModifierShift;

}  // namespace

ZSkinCategorySelector::ZSkinCategorySelector(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned)
    : ZValueControl(parent, name, value, valueOwned, nullptr, false)
{
    SetFocusable(true);
}

ZSkinCategorySelector::~ZSkinCategorySelector() = default;

void ZSkinCategorySelector::LoadFromXML(const ZXMLNode& node, ZImageRegistry* images)
{
    font_.LoadFromXML(node);
    const ZColorAdjustments adjustments = ReadSkinColorAdjustments(node);
    LoadSkinImage(image_, node, "image", images, adjustments);
    LoadSkinImage(imageDisabled_, node, "imagedisabled", images, adjustments);
    // The image's size wins over "size", which is looked up only when the list is empty, so an
    // "image" whose name finds nothing needs "size" as well. If that throws, the font and images
    // are already loaded while the bounds and the fields below keep their earlier values.
    const ZPoint size = ClampSkinSize(image_.GetCount() == 0 ? RequireSkinPair(node, "size") : NaturalSkinSize(image_));
    SetBounds(GetX(), GetY(), size.x, size.y);
    // The current value is passed as the default here and for the two corners, so a later load
    // without these attributes keeps them, while the fields with a constant default are reset.
    background_ = ReadSkinColor(node, "colorbg", background_);
    corner_ = ReadSkinPair(node, "corner", corner_);
    contentCorner_ = ReadSkinPair(node, "contentcorner", contentCorner_);
    // These set the areas that react to clicks. The arrows drawn have their own measures below, so
    // either can exist without the other.
    arrowZone_ = ZPoint{ReadSkinInteger(node, "arrowwidth", 0), ReadSkinInteger(node, "arrowheight", 0)};
    disabledAlpha_ = ReadSkinDisabledAlpha(node);
    bitmapAlpha_ = uint8_t(ReadSkinInteger(node, "bitmapalpha", 255));
    showArrows_ = ReadSkinFlag(node, "showarrows", false);
    clickSwitch_ = ReadSkinFlag(node, "clickswitch", false);
    hideCategory_ = ReadSkinFlag(node, "hidecategory", false);
    if (showArrows_)
    {
        arrowColor_ = ReadSkinColor(node, "arrowcolor", ZColor(0u));
        arrowFillColor_ = ReadSkinColor(node, "arrowfillcolor", ZColor(0u));
        arrowX_ = ReadSkinInteger(node, "arrowx", 0);
        arrowWidth_ = ReadSkinInteger(node, "arroww", 0);
        arrowHeight_ = ReadSkinInteger(node, "arrowh", 0);
    }
    resize_ = ReadSkinReal(node, "resize", 1.0);
    // The factor multiplies the text inset and the corner scale; a NaN would make ScaleSkinLength
    // return INT32_MIN for the inset.
    if (!std::isfinite(resize_))
        resize_ = 1.0;
    // Runs the font selection for the scale already held, so a control that is loaded after its
    // scale was set gets a face without a further call.
    SetScale(scale_);
    InvalidateValue();
}

void ZSkinCategorySelector::SetScale(ZSkinScale scale)
{
    // Stored before the font is tried, so image, arrows and zones follow the new scale even when
    // no face can be selected.
    scale_ = scale;
    try
    {
        font_.GetFontForScale(scale);
    }
    catch (const ZException&)
    {
        // Without a face (not even Roboto) the text paints nothing.
    }
    Invalidate();
}

ZString ZSkinCategorySelector::GetShownText(const ZString& valueText) const
{
    ZString text = valueText;
    // The category has to go before TransformText, which turns " # " into a blank and would hide
    // where it ends.
    if (hideCategory_)
    {
        const int32_t separator = text.FindNoCase(ZString(" # "), 0);
        // Cuts at the first separator, whose length is the 3: "Filter # Low Pass" has 17
        // characters with the separator at 6, so the last 17 - 6 - 3 = 8 remain, "Low Pass".
        if (separator >= 0)
            text = text.Right(text.Length() - separator - 3);
    }
    return font_.TransformText(text);
}

// ---- Painting ----
// A colour's alpha a blended with the control's opacity A is ((a + 1) x A) >> 8: CombineSkinAlpha(A, a).

void ZSkinCategorySelector::Paint(ZDrawer& drawer, const ZRect&) const
{
    const int32_t w = GetWidth(), h = GetHeight();
    if (w < 1 || h < 1 || !IsShownInTree())
        return;
    const bool enabled = HasAnyFlag(GetStateBits(), ZControlState::Enabled);
    // At 255 CombineSkinAlpha returns a colour's own alpha unchanged. At 30 an opaque colour is
    // drawn with 30 and one of alpha 128 with (30 x 129) >> 8 = 15.
    const uint8_t opacity = enabled ? 255 : disabledAlpha_;
    if (background_.GetAlpha() != 0)
        drawer.FillRectangle(ZRect{0, 0, w - 1, h - 1},
                             SkinColorWithAlpha(background_, CombineSkinAlpha(opacity, background_.GetAlpha())),
                             ZBlendMode::AlphaBlend);
    PaintImage(drawer, enabled);

    const ZBoundValue* value = GetValueObject();
    const ZString valueText = value != nullptr ? value->GetDisplayText() : ZString();
    // The face is checked here because the text is drawn directly, not through the font's
    // PaintText, to allow for the inset. Without a value or a face, the image and arrows still
    // paint.
    if (!valueText.IsEmpty() && font_.GetFont().HasSelectedFace())
    {
        const ZRect text = font_.GetTextRect(ZPoint{w, h}, scale_);
        // Only the horizontal part of the content corner is used, on both sides: 10 at scale 1.5
        // and resize 1 moves each edge in by 15 pixels.
        const int32_t inset = ScaleSkinLength(contentCorner_.x, scale_.x * resize_);
        drawer.AlignedTextOut(font_.GetFont(),
                              ZRect{SaturateSkinPx(int64_t(text.left) + inset), text.top,
                                    SaturateSkinPx(int64_t(text.right) - inset), text.bottom},
                              GetShownText(valueText), font_.layout, font_.GetPaintColor(enabled),
                              ZBlendMode::AlphaBlend);
    }
    if (showArrows_)
        PaintArrows(drawer, opacity);
}

void ZSkinCategorySelector::PaintImage(ZDrawer& drawer, bool enabled) const
{
    // Takes the disabled alpha itself rather than Paint's opacity, because a disabled companion
    // image must not be dimmed. The lists are mutable since this const method has to pass them as
    // non-const.
    PaintSkinNineSlice(drawer, image_, &imageDisabled_, enabled, disabledAlpha_, corner_, resize_, scale_.x,
                       bitmapAlpha_, ZPoint{GetWidth(), GetHeight()});
}

void ZSkinCategorySelector::PaintArrows(ZDrawer& drawer, uint8_t opacity) const
{
    const uint8_t fill = CombineSkinAlpha(opacity, arrowFillColor_.GetAlpha());
    const uint8_t outline = CombineSkinAlpha(opacity, arrowColor_.GetAlpha());
    // Held in 64 bits because saturated lengths are added and subtracted below; SaturateSkinPx
    // brings the results back into range.
    const int64_t x0 = ScaleSkinLength(arrowX_, scale_.x), aw = ScaleSkinLength(arrowWidth_, scale_.x);
    const int64_t ah = ScaleSkinLength(arrowHeight_, scale_.y);
    const int64_t cy = (GetHeight() - 1) / 2;
    const ZPen pen{SkinColorWithAlpha(arrowColor_, outline), 1, ZBlendMode::AlphaBlend};
    // The left arrow, then the right one reflected: its tip, its upper and its lower base corner.
    for (const int64_t tip : {x0, int64_t(GetWidth()) - 1 - x0})
    {
        // The base lies towards the middle from either tip. With a width of 100, x0 = 4 and aw =
        // 6, the left arrow runs from 4 to 10 and the right one from 95 to 89.
        const int64_t base = tip == x0 ? x0 + aw : tip - aw;
        // The height is measured from the centre line, so an arrow spans twice the scaled "arrowh"
        // from top to bottom.
        const ZPoint a{SaturateSkinPx(tip), SaturateSkinPx(cy)}, b{SaturateSkinPx(base), SaturateSkinPx(cy - ah)},
            c{SaturateSkinPx(base), SaturateSkinPx(cy + ah)};
        // The fill goes first so that the outline lies over its edge.
        if (fill != 0)
            drawer.FillTriangle(a, b, c, SkinColorWithAlpha(arrowFillColor_, fill), ZBlendMode::AlphaBlend);
        if (outline != 0)
        {
            drawer.Line(a, b, pen);
            drawer.Line(b, c, pen);
            drawer.Line(c, a, pen);
        }
    }
}

// ---- Input ----

int32_t ZSkinCategorySelector::GetZoneAt(ZPoint point) const
{
    // Vertical zones count from the bottom edge: the back zone is at the bottom.
    const bool vertical = arrowZone_.y > 0;
    // A positive "arrowheight" makes the zones vertical, and "arrowwidth" is then ignored.
    const int64_t a = vertical ? ScaleSkinLength(arrowZone_.y, scale_.y) : ScaleSkinLength(arrowZone_.x, scale_.x);
    const int64_t length = vertical ? GetHeight() : GetWidth();
    const int64_t d = vertical ? length - point.y : point.x;
    // With a width of 200 and a = 30, x = 29 is the back zone, 30 to 170 the middle and 171 the
    // forward zone. Where the zones overlap on a narrow control, the back zone wins.
    if (d < a)
        return -1;
    if (d > length - a)
        return 1;
    return 0;
}

// Steps with wrap-around at both ends. The value is used without a null check, so callers must
// have made sure there is one.
void ZSkinCategorySelector::StepChoiceIndex(int32_t direction)
{
    const ZBoundValue* value = GetValueObject();
    const int32_t n = value->GetStepCount();
    // Fewer than two choices would mean dividing by zero, in the remainder for n = 0 and in the
    // position for n = 1.
    if (n < 2)
    {
        SetNormalizedValue(0, false);
        return;
    }
    // Positions are spread evenly over 0 to 1, so with 5 choices 0.75 is index 3. Rounding absorbs
    // small floating-point errors in the position.
    const int64_t current = std::llrint((n - 1) * value->GetPosition());
    // Adding n before the second remainder handles the negative result C++ gives for a negative
    // operand: with 4 choices, -1 from index 0 gives (-1 + 4) % 4 = 3, and +1 from index 3 gives
    // 0.
    const int64_t index = ((current + direction) % n + n) % n;
    SetNormalizedValue(double(index) / double(n - 1), false);
}

bool ZSkinCategorySelector::OnInputEvent(const ZInputEvent& event)
{
    ZBoundValue* value = GetValueObject();
    const uint32_t keys = event.modifiers & kSelectorModifiers;
    const bool left = event.button == ZMouseButton::Left;
    switch (event.kind)
    {
    case ZInputKind::MouseDown:
    // Handled like a press, so the second of two quick left clicks also steps.
    case ZInputKind::DoubleClick:
        if (left)
        {
            if (keys != 0 || value == nullptr)
                break;
            if (clickSwitch_)
            {
                StepChoiceIndex(1);
                return true;
            }
            const int32_t zone = GetZoneAt(ZPoint{event.x, event.y});
            // The zone doubles as the step count: -1 goes back and 1 forward.
            if (zone != 0)
                ChangeValueBySteps(zone, false);
            else
                ShowValueList();
            return true;
        }
        // Unlike the left button, the right one is taken whatever modifier keys are held.
        if (event.button == ZMouseButton::Right && event.kind == ZInputKind::MouseDown)
        {
            if (value == nullptr)
                break;
            if (clickSwitch_)
                StepChoiceIndex(-1);
            else
                HandleRightClick(&event);
            return true;
        }
        break;
    case ZInputKind::MouseUp:
        // Consumed even without a value; a left release goes on to the base class.
        if (event.button == ZMouseButton::Right)
            return true;
        break;
    case ZInputKind::Wheel:
    {
        if (keys != 0 || value == nullptr)
            break;
        const int32_t delta = event.wheelDelta;
        // Whole multiples of 120 give that many steps, so 240 gives 2 and -120 gives -1. A smaller
        // movement still gives one step in its direction, where plain division would give 0.
        const int32_t k = std::abs(delta) >= 120 ? delta / 120 : (delta > 0) - (delta < 0);
        if (k != 0)
            ChangeValueBySteps(k, false);
        return true;
    }
    case ZInputKind::KeyDown:
        if (event.virtualKey == kVirtualKeyReturn)
        {
            // Return opens the list only while there is no maximum object; otherwise the base
            // class gets the key.
            if (value == nullptr || GetMaximumObject() != nullptr)
                break;
            ShowValueList();
            return true;
        }
        if ((event.virtualKey == kVirtualKeyUp || event.virtualKey == kVirtualKeyDown) && value != nullptr)
        {
            ChangeValueBySteps(event.virtualKey == kVirtualKeyUp ? 1 : -1, false);
            return true;
        }
        break;
    case ZInputKind::KeyUp:
        // Mirrors the conditions of KeyDown, so the base class does not receive the release of a
        // key whose press was consumed here.
        if (value != nullptr && (event.virtualKey == kVirtualKeyUp || event.virtualKey == kVirtualKeyDown ||
                                 (event.virtualKey == kVirtualKeyReturn && GetMaximumObject() == nullptr)))
            return true;
        break;
    default:
        break;
    }
    return ZValueControl::OnInputEvent(event);
}

ZCursorKind ZSkinCategorySelector::GetCursorAt(ZPoint point) const
{
    const bool vertical = arrowZone_.y > 0;
    const int32_t a = vertical ? ScaleSkinLength(arrowZone_.y, scale_.y) : ScaleSkinLength(arrowZone_.x, scale_.x);
    // Must measure the zone on the same axis as GetZoneAt. Without a zone width the cursor stays
    // an arrow, even for a point outside the control, where GetZoneAt can still return -1 or 1.
    return a > 0 && GetZoneAt(point) != 0 ? ZCursorKind::Hand : ZCursorKind::Arrow;
}
