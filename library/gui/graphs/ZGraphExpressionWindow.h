#pragma once
// ZGraphExpressionWindow: the envelope menu's "Expression evaluator": a line of text in "x" (the graph editors'
// expression language) and a number of points; every change of either rebuilds the target item's envelope as
// that many points sampled from the expression, equally spaced from MinX to MaxX and clamped into MinY to MaxY,
// so the envelope follows the typing while the window is open. A text that does not compile changes nothing and
// shows nothing. Run modally by its caller; "Ok" closes it. GUI thread only.

#include "library/gui/runtime/ZControl.h"
#include "library/params/values/ZBoundValue.h"

#include <cstdint>

class ZButton;
class ZEdit;
class ZEnvelopeGraphItem;
class ZKnob;

class ZGraphExpressionWindow : public ZControl
{
public:
    static constexpr int32_t kMinPoints = 2, kMaxPoints = 256, kDefaultPoints = 16;

    // A window owned by the parent's window; the item must outlive it.
    ZGraphExpressionWindow(ZControl& parent, ZEnvelopeGraphItem& target);
    ~ZGraphExpressionWindow() override;

    // Rebuilds the envelope from the text and the count under the envelope's lock, then announces the change
    // (the envelope's change event, then the window's). False, the envelope untouched, when the text does not
    // compile. A value that is not a number becomes MinY: the envelope keeps ordered numbers.
    bool ApplyExpression();

    ZEdit& GetEditor() const { return *editor_; }
    ZKnob& GetCountKnob() const { return *knob_; }
    ZBoundInt& GetCount() { return count_; }
    ZButton& GetOkButton() const { return *ok_; }

private:
    void OnInputChanged(ZEvent24::PayloadType*) { ApplyExpression(); }
    void OnOkClicked(ZEvent32::PayloadType*);

    ZEnvelopeGraphItem& target_;
    ZBoundInt count_;
    ZEdit* editor_ = nullptr;
    ZKnob* knob_ = nullptr;
    ZButton* ok_ = nullptr;
};
