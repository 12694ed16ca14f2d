/*
 * An unseen click area that moves its value to one fixed position. LoadFromXML stores the target
 * as a ratio, a text or both, and GetTargetPosition resolves it at each click, so the text is read
 * by the value object held at that moment.
 */
#include "library/gui/controls/skin/ZSkinValuePair.h"

#include "library/io/xml/ZXMLNode.h"
#include "library/params/values/ZBoundValue.h"

#include <cmath>

ZSkinValuePair::ZSkinValuePair(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned)
    : ZValueControl(parent, name, value, valueOwned, nullptr, false)
{
}

void ZSkinValuePair::LoadFromXML(const ZXMLNode& node, ZImageRegistry*)
{
    valueText_ = RequireSkinText(node, "value");
    if (node.FindAttribute("ratio") != nullptr)
        ratio_ = ReadSkinReal(node, "ratio", -1.0);
    const ZPoint size = ClampSkinSize(RequireSkinPair(node, "size"));
    SetBounds(GetX(), GetY(), size.x, size.y);
}

double ZSkinValuePair::GetTargetPosition() const
{
    // A ratio of 0 is a real target; only negative ones leave the choice to the text.
    if (ratio_ >= 0)
        return ratio_;
    const ZBoundValue* value = GetValueObject();
    return value != nullptr ? value->ParsePosition(valueText_) : 0.0;
}

bool ZSkinValuePair::OnInputEvent(const ZInputEvent& event)
{
    if (event.kind == ZInputKind::MouseDown && event.button == ZMouseButton::Left)
    {
        // SetNormalizedValue clamps; a text read as NaN moves nothing.
        const double position = GetTargetPosition();
        if (GetValueObject() != nullptr && !std::isnan(position))
            SetNormalizedValue(position, false);
        // The press is consumed even when nothing could be set.
        return true;
    }
    return ZValueControl::OnInputEvent(event);
}
