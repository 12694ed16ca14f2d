/*
 * Supplies the knob's set-up, its label and its size, while value editing comes from the base
 * class and the drawing from the style. The label is written and read under the caption lock, so a
 * reader on another thread gets a complete caption.
 */
#include "library/gui/controls/values/ZKnob.h"

#include "library/gui/controls/base/ZControlHelp.h"
#include "library/gui/styles/ZStyle.h"
#include "library/io/xml/ZXMLNode.h"

ZKnob::ZKnob(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned)
    : ZParameterControl(parent, name, value, valueOwned)
{
    SetEditFlags(0);
    SetControlType(ZControlType::Knob);
    GetCell().stretchX = 100;
    GetCell().stretchY = 0;
}

ZKnob::~ZKnob() = default;

void ZKnob::MakeRotator()
{
    SetControlType(ZControlType::Rotator);
    SetFontIndex(ZFontSlot::Large1);
}

void ZKnob::LoadFromXML(const ZXMLNode& node)
{
    ZParameterControl::LoadFromXML(node);
    if (const ZVariant* label = node.FindAttribute("label"))
        SetLabelCaption(ZCaption(label->ToString(), ZTextFlags::VerticalCentre | ZTextFlags::SingleLine));
}

void ZKnob::SetLabelCaption(const ZCaption& label)
{
    {
        const ZLockGuard guard = ZLockGuard::Wait(GetCaptionLock());
        OnCaptionChanged(label);
        label_ = label;
        // Detaches the copy first; otherwise the new flags could also reach the caller's caption,
        // which may share its data. These flags replace whatever the label came with.
        label_.MakeUnique();
        label_.Edit().textFlags = ZTextFlags::Centre | ZTextFlags::VerticalCentre | ZTextFlags::SingleLine;
    }
    Invalidate();
}

ZCaption ZKnob::GetLabelCaption() const
{
    const ZLockGuard guard = ZLockGuard::Wait(GetCaptionLock());
    return label_;
}

void ZKnob::GetPreferredSize(int32_t& widthPx, int32_t& heightPx)
{
    widthPx = heightPx = 0;
    // Without a style the size stays 0 x 0.
    if (ZStyle* style = FindStyle())
        style->GetKnobTextExtent(*this, widthPx, heightPx);
}

bool ZKnob::IsTextEntryPoint(ZPoint point) const
{
    const ZRect r = GetClientRect();
    // The knob square is as wide as the control is high: at a height of 40, text entry starts at x
    // = 41.
    return point.x > GetEffectiveHeight() && point.x >= r.left && point.x <= r.right && point.y >= r.top &&
           point.y <= r.bottom;
}

void ZKnob::StoreHelp(ZXMLNode& node) const
{
    ZParameterControl::StoreHelp(node);
    StoreHelpTitle(node, "Knob", "Knob simulates physical knobs used to edit various values.");
}
