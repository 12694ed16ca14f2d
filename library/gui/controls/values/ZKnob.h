#pragma once
// ZKnob: the editor's knob (control type knob) and its rotator form (type rotator, font large1). A parameter
// control dragged vertically; the style paints the whole knob with its label above and the value text below. A
// click right of the knob square enters the value as text. GUI thread only.

#include "library/gui/controls/base/ZParameterControl.h"

class ZKnob : public ZParameterControl
{
public:
    ZKnob(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned);
    ~ZKnob() override;

    // The rotator look (element "rotator").
    void MakeRotator();
    // The value control's attributes, then "label" (the label caption).
    void LoadFromXML(const ZXMLNode& node) override;
    // The style's extent of the knob's texts.
    // Grows horizontally only.
    uint8_t GetResizableAxes() const override { return ZResizableAxes::kHorizontal; }
    void GetPreferredSize(int32_t& widthPx, int32_t& heightPx) override;
    // The style paints the knob.
    void Paint(ZDrawer&, const ZRect&) const override {}
    void StoreHelp(ZXMLNode& node) const override;
    ZCaption GetLabelCaption() const override;
    bool IsTextEntryPoint(ZPoint point) const override;

    // Installs a copy of the label (centred on one line) under the caption lock.
    void SetLabelCaption(const ZCaption& label);
    // The label itself (under the caption lock when another thread may replace it).
    ZCaption* GetLabelCaptionAddress() { return &label_; }

private:
    ZCaption label_;
};
