#pragma once
// ZSkinKnobButton: the skinned knob as a push button with an off and an on look, each an image and a text (with no
// off text it paints as the knob). A left-button release over it queues its click event; it edits no value by
// dragging. The presets window's buttons derive from it and fill its images, texts and colours. GUI thread only.
//
//   button->LoadFromXML(element, &editorImages);   // the knob's skin, then the frame height
//   button->GetOffImages() / GetOnImages() ...      // filled by the deriving button
//   button->GetClickEvent().Connect(&listener, &Listener::OnClick);

#include "library/core/threads/ZEvent.h"
#include "library/gui/controls/skin/ZSkinKnob.h"

#include <cstdint>

class ZSkinKnobButton : public ZSkinKnob
{
public:
    ZSkinKnobButton(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned);
    ~ZSkinKnobButton() override;

    using ZSkinKnob::LoadFromXML;
    // The knob's skin, then with an "image": the frame height is "height", else half the image's natural height,
    // and the control takes it as its height.
    void LoadFromXML(const ZXMLNode& node, ZImageRegistry* images) override;
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    // The knob's, and the face of the texts for the scale.
    void SetScale(ZSkinScale scale) override;
    // Moves are taken and ignored, a left release queues a click; the rest goes to the control base, none of it
    // to the value editing.
    bool OnInputEvent(const ZInputEvent& event) override;
    ZCursorKind GetCursorAt(ZPoint) const override { return ZCursorKind::Hand; }
    // Queues the click event {dispatcher, button, x, y} (own coordinates) when it has listeners; they hear it at
    // the next GUI tick. False when nothing was queued.
    virtual bool QueueClick(ZPoint position);

    // On: the value at 0.5 or more (a bound value without the trigger display), else the pressed state.
    bool IsOn() const;

    // The looks the deriving button fills.
    ZImageList& GetOffImages() { return offImage_; }
    ZImageList& GetOnImages() { return onImage_; }
    void SetTexts(const ZString& offText, const ZString& onText);
    void SetOnColor(ZColor color) { onColor_ = color; }
    // The nine-slice corner in natural-image pixels (0 stretches), and the extra factor on its scale.
    void SetCornerSize(uint8_t corner) { cornerSize_ = corner; }
    void SetResize(double resize) { resize_ = resize; }
    ZEvent32& GetClickEvent() { return clickEvent_; }

private:
    uint8_t cornerSize_ = 0;
    mutable ZImageList offImage_, onImage_;
    ZString offText_;
    ZString onText_;
    ZColor onColor_{0xFFFFFFFFu};
    double resize_ = 1.0;
    // Declared last: destroyed first, so no listener hears a button half gone.
    ZEvent32 clickEvent_;
};
