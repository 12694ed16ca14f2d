/*
 * Draws a needle from a fixed centre towards a point blended between two end positions. Loading
 * stores the three points relative to the control and unscaled; GetEnds() applies the scale and
 * the current value at each paint, so neither a new scale nor a new value needs a reload.
 */
#include "library/gui/controls/skin/ZSkinLine.h"

#include "library/gui/draw/ZDrawer.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/values/ZBoundValue.h"

#include <algorithm>
#include <cmath>

ZSkinLine::ZSkinLine(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned)
    : ZValueControl(parent, name, value, valueOwned, nullptr, false)
{
    SetControlType(ZControlType::NoBackground);
}

void ZSkinLine::LoadFromXML(const ZXMLNode& node, ZImageRegistry*)
{
    const ZPoint size = ClampSkinSize(RequireSkinPair(node, "size"));
    SetBounds(GetX(), GetY(), size.x, size.y);
    const ZPoint origin{GetX(), GetY()};
    const auto relative = [&](const char* key)
    {
        const ZPoint p = RequireSkinPair(node, ZXMLKey(key));
        // Subtracted in 64 bits, since the difference of two 32-bit coordinates can overflow. A
        // control at x 100 with a centre at 130 stores 30.
        return ZPoint{int32_t(int64_t(p.x) - origin.x), int32_t(int64_t(p.y) - origin.y)};
    };
    centre_ = relative("center");
    min_ = relative("min");
    max_ = relative("max");
    color_ = ReadSkinColor(node, "color", ZColor(0xFF000000u));
    lineWidth_ = ReadSkinInteger(node, "linewidth", 4);
    disabledAlpha_ = ReadSkinDisabledAlpha(node);
    Invalidate();
}

ZSkinLine::Ends ZSkinLine::GetEnds() const
{
    const ZBoundValue* value = GetValueObject();
    const double c = value != nullptr ? std::clamp(value->GetPosition(), 0.0, 1.0) : 0.0;
    const double tx = centre_.x * scale_.x, ty = centre_.y * scale_.y;
    const double ax = min_.x * scale_.x - tx, ay = min_.y * scale_.y - ty;
    const double bx = max_.x * scale_.x - tx, by = max_.y * scale_.y - ty;
    const double dx = c * bx + (1 - c) * ax, dy = c * by + (1 - c) * ay;
    // Stretches the blend back to the min vector's length. With vectors (-30, 0) and (0, 30) at
    // 0.5 the blend is (-15, 15), about 21.2 long, so k is about 1.41 and the end lies at (-21.2,
    // 21.2) from the centre. The 1e-10 avoids a division by zero when opposite vectors cancel out;
    // the line then shrinks to the centre point.
    const double k = std::hypot(ax, ay) / std::max(std::hypot(dx, dy), 1e-10);
    return Ends{ZPointF{tx, ty}, ZPointF{tx + dx * k, ty + dy * k}};
}

void ZSkinLine::Paint(ZDrawer& drawer, const ZRect&) const
{
    const bool enabled = HasAnyFlag(GetStateBits(), ZControlState::Enabled);
    const ZColor color = enabled ? color_ : DisabledSkinColor(color_, disabledAlpha_);
    // At least one pixel, so that a thin line stays visible at small scales.
    const int32_t width = std::max(1, ScaleSkinLength(lineWidth_, scale_.x));
    const Ends ends = GetEnds();
    drawer.LineF(ends.from, ends.to, ZPen{color, width, ZBlendMode::AlphaBlend});
}
