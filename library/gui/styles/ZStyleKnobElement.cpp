/*
 * Paints a rotary control and measures its texts. Painting derives one square from the height of
 * the normal state's frame, then layers value button, background, knob image, arc and pointer
 * around that square's centre row. The control is queried for a value through a dynamic cast to
 * ZStyledValue; without that interface the images are still painted, at value 0, but no text is
 * drawn or measured. Label and value share the client rectangle, split at its middle row. Painting
 * stores the current value in the element, so it isn't const, while measuring is.
 */
#include "library/gui/styles/ZStyleKnobElement.h"

#include "library/gui/draw/ZDrawer.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/styles/ZStyleHelpers.h"
#include "library/gui/styles/ZStyledControls.h"
#include "library/gui/styles/ZTexturedStyle.h"
#include "library/gui/text/ZFont.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
using stylehelp::WithAlpha;

// A text colour: tinted by the control's colorize colour when the set asks for it and the control has one,
// else by the main colours.
ZColor TextColor(ZColor base, const ZStyleColorization& set, const ZControl& control, const ZStyle& style)
{
    const ZColor k(control.GetColorize());
    if (set.colorizeAmount > 0 && k.GetAlpha() != 0)
    {
        // The + 1 lets an opaque colorize colour pass the amount on unreduced: alpha 255 with
        // amount 128 gives 256 * 128 / 256 = 128.
        ZColor tint = WithAlpha(k, ((uint32_t(k.GetAlpha()) + 1) * (uint32_t(set.colorizeAmount) & 255u)) / 256);
        base.Tint(tint, set.colorizeWithSaturation, set.withBrightness, set.algorithm);
        return base;
    }
    return set.ApplyMainColors(base, style, false);
}
}  // namespace

void ZStyleKnobElement::Paint(ZTexturedStyle& style, ZDrawer& drawer, const ZControl& control, ZControlState state)
{
    const int32_t w = control.GetEffectiveWidth(), h = control.GetEffectiveHeight();
    const ZStyleState& main = image.Normal();
    int32_t frameW = 0, frameH = 0;
    // Without images the frame stays 0 by 0, which the fitting below checks before it divides.
    if (!main.images.empty())
    {
        const int32_t f = std::max(main.images.front()->placement.oversampling, 1);
        frameW = main.naturalWidth / f;
        frameH = main.GetFrameHeight() / f;
    }
    const int32_t side = style.ScaleSize(frameH);
    const int32_t l = (h - side) / 2;
    const int32_t bottom = side + l - 1;
    // Centre row of the square, shared by button, knob and pointer: height 50 and side 40 give l =
    // 5, bottom = 44 and j = 24.
    const int32_t j = (side + 2 * l - 1) / 2;
    int32_t k = (w - side) / 2;
    if (valueButtonEnabled)
    {
        const int32_t height = style.ScaleSize(valueButton.Normal().GetShapeFrameHeight());
        const int32_t top = j + valueButtonOffsetY - height / 2;
        valueButton.Paint(&control, drawer, ZRect{side - 1 + valueButtonOffsetX, top, w - 1, top + height - 1}, state,
                          true);
        // With a value button the knob moves to the left edge, leaving the right part to the
        // button.
        k = 0;
    }
    const ZRect square{k, l, k + side - 1, bottom};
    if (hasBackground)
        background.Paint(&control, drawer, square, state, true);

    int32_t fittedW = 0, fittedH = 0;
    if (frameW > 0 && frameH > 0 && side > 0)
    {
        // The larger ratio decides, so the frame fits the square in both directions with its
        // proportions kept: 40 by 20 in a side of 20 gives p = 0.5 and 20 by 10.
        const double p = 1.0 / std::max(double(frameH) / side, double(frameW) / side);
        fittedW = int32_t(frameW * p);
        fittedH = int32_t(frameH * p);
    }
    // The max absorbs the rounding of the centre row: side 40, l = 5 and j = 24 would start a
    // full-height knob at 4, one row above the square.
    const int32_t top = std::max(l, j - fittedH / 2);
    const auto* bound = dynamic_cast<const ZStyledValue*>(&control);
    const bool hasValue = bound != nullptr && bound->HasValueObject();
    // Must be set before the centre image is chosen and the pointer angle computed, as both read
    // these members.
    value = hasValue ? bound->GetNormalizedStep() : 0.0;
    startValue = hasValue ? bound->GetDefaultNormalized() : 0.0;
    const ZRect knob{k, top, square.right, top + fittedH - 1};
    // A default in the middle of the range selects the centre image; the tolerance allows for
    // rounding in the normalised value.
    const bool centre = hasCenterImage && std::abs(startValue - 0.5) < 1e-5;
    (centre ? centerImage : image).Paint(&control, drawer, knob, state, true);
    if (hasArc)
        arc.Paint(&control, drawer, knob, state, true);
    if (pointerEnabled)
    {
        // The travel leaves a gap of twice baseAngle at the bottom. With baseAngle pi/4, value 0
        // points to the lower left, 0.5 straight up (u = pi/2) and 1 to the lower right.
        const double u = baseAngle - std::numbers::pi / 2 + (2 * std::numbers::pi - 2 * baseAngle) * value;
        const auto dx = int32_t(std::lround(std::trunc(-std::cos(u) * fittedW / 2) * selectorRatio));
        const auto dy = int32_t(std::lround(std::trunc(-std::sin(u) * fittedH / 2) * selectorRatio));
        const ZStyleState& dot = selector.Normal();
        // A selector without images gets size 0, so its inclusive rectangle ends before it starts
        // and is skipped.
        const int32_t sw = dot.images.empty() ? 0 : dot.naturalWidth;
        const int32_t sh = dot.images.empty() ? 0 : dot.GetFrameHeight();
        const int32_t cx = (2 * k + side - 1) / 2 + dx, cy = j + dy;
        const ZRect at{cx - sw / 2, cy - sh / 2, cx - sw / 2 + sw - 1, cy - sh / 2 + sh - 1};
        if (!at.IsEmpty())
            selector.Paint(&control, drawer, at, state, true);
    }

    // The label above, the value below, in the client rectangle.
    if (bound == nullptr)
        return;
    ZRect outer, text;
    style.GetClientRect(control, outer, text);
    // A negative label border means the style's own metric applies.
    const int32_t border =
        bound->GetLabelBorder() >= 0 ? bound->GetLabelBorder() : style.GetMetric(ZStyleMetric::XBorderInZContent);
    text.left += border;
    text.right -= border;
    if (text.IsEmpty())
        return;
    const int32_t middle = (text.top + text.bottom) / 2;
    const ZTextFlags align =
        (centerText ? ZTextFlags::Centre : ZTextFlags::None) | ZTextFlags::VerticalCentre | ZTextFlags::SingleLine;
    const ZColor base = drawer.GetColor(int32_t(ZStyleColor::Shape));

    const auto labelSlot = ZFontSlot(std::clamp(labelFont, 0, kFontSlotCount - 1));
    ZFont& label = style.GetStyleFont(labelSlot);
    // Called for its effect on the slot's font, since the result is dropped. Upper case is cleared
    // afterwards so that this call can't undo it; MeasureTexts keeps the same order.
    style.GetFont(labelSlot, &control, state);
    if (!upperCaseName)
        label.SetUpperCase(false);
    drawer.AlignedTextOut(label, ZRect{text.left, text.top, text.right, middle}, bound->GetLabelText(), align,
                          TextColor(base, labelColorization, control, style), ZBlendMode::AlphaBlend);

    ZColor valueColor =
        WithAlpha(base, ((uint32_t(base.GetAlpha()) + 1) * uint32_t(std::clamp(valueAlpha, 0, 255))) / 256);
    if (valueLightness != 0)
    {
        uint8_t hue = 0, saturation = 0, v = 0;
        valueColor.ToHSV(hue, saturation, v);
        // Held to 0 to 255 before narrowing, or 200 + 100 would wrap to 44 and darken the text.
        valueColor.FromHSV(hue, saturation, uint8_t(std::clamp(int32_t(v) + valueLightness, 0, 255)));
    }
    // The value is drawn fainter than the label: an alpha of 255 becomes 180, one of 128 becomes
    // 90.
    valueColor = WithAlpha(valueColor, ((uint32_t(valueColor.GetAlpha()) + 1) * 180) / 256);
    valueColor = TextColor(valueColor, unitsColorization, control, style);
    const auto unitsSlot = ZFontSlot(std::clamp(unitsFont, 0, kFontSlotCount - 1));
    ZFont& units = style.GetStyleFont(unitsSlot);
    units.SetUpperCase(false);
    const ZRect lower{text.left, middle + 1, text.right, text.bottom};
    if (bound->HasFullValueText())
    {
        drawer.AlignedTextOut(units, lower, bound->GetValueText(), align, valueColor, ZBlendMode::AlphaBlend);
        return;
    }
    // A value text not flagged as full may be wider than its half, so it is clipped to it.
    ZClipRectGuard clip(drawer, lower, true);
    if (!clip.IsEmpty())
        drawer.AlignedTextOut(units, lower, bound->GetValueText(), align, valueColor, ZBlendMode::AlphaBlend);
}

// Width and height are read as well as written: they only grow, so the caller must initialise
// them. Texts of 30 by 12 and 50 by 10 turn 0 by 0 into 50 by 12, the larger of each and not a
// stacked height.
void ZStyleKnobElement::MeasureTexts(ZTexturedStyle& style, const ZControl& control, int32_t& width,
                                     int32_t& height) const
{
    const auto* bound = dynamic_cast<const ZStyledValue*>(&control);
    if (bound == nullptr)
        return;
    int32_t w = 0, h = 0;
    // Only a full value text claims room; the clipped kind doesn't influence the size.
    if (bound->HasFullValueText())
    {
        ZFont& units = style.GetStyleFont(ZFontSlot(std::clamp(unitsFont, 0, kFontSlotCount - 1)));
        units.SetUpperCase(false);
        units.MeasureText(bound->GetValueText(), w, h);
        width = std::max(width, w);
        height = std::max(height, h);
    }
    const auto slot = ZFontSlot(std::clamp(labelFont, 0, kFontSlotCount - 1));
    ZFont& label = style.GetStyleFont(slot);
    style.GetFont(slot, &control, control.GetStateBits());
    if (!upperCaseName)
        label.SetUpperCase(false);
    label.MeasureText(bound->GetLabelText(), w, h);
    width = std::max(width, w);
    height = std::max(height, h);
}
