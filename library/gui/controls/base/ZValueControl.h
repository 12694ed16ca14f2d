#pragma once
// ZValueControl: the base of every control that shows and edits one value (knobs, sliders, value buttons,
// switchers, item lists, the editor's parameter controls). It holds a value object (a ZBoundValue: range, steps,
// default, texts and a position 0 .. 1) and optionally a second one for the upper end of a range; it shows the
// value as its caption, paints a value bar, and offers the editing operations its subclasses bind to input: step
// by n, set a position, reset to the default, the parameter menu, the list of all steps, cycling through the steps,
// text entry and a tapped duration. Every change made through the control reaches its binding and fires its change
// event at once (ExecuteOnChange).
//
// A control bound to a parameter keeps its binding (gui/binding): the binding's display value is the control's
// value object, and the binding turns the control's gestures and changes into the parameter's edits. GUI thread
// only.

#include "library/core/threads/ZEvent.h"
#include "library/gui/controls/base/ZCaptionControl.h"
#include "library/gui/styles/ZStyledControls.h"

#include <cstdint>
#include <memory>

class ZBoundValue;
class ZEditFilter;
class ZPopupMenu;
class ZValueControl;

// What binds a value control to a model; the control owns it. The display value is the control's value object
// while the binding is kept. A gesture (a drag) opens with OnGestureBegin and closes with OnGestureEnd; every change
// the user makes reaches OnValueEdited, inside a gesture or alone (wheel, keys, menus, typed text).
class ZValueControlBinding
{
public:
    virtual ~ZValueControlBinding() = default;
    virtual ZBoundValue& GetDisplayValue() = 0;
    virtual void OnGestureBegin(ZValueControl& control) = 0;
    virtual void OnValueEdited(ZValueControl& control) = 0;
    virtual void OnGestureEnd(ZValueControl& control) = 0;
};

// The text-entry dialog a value control keeps while it is open; the dialog hands an accepted text to
// ZValueControl::OnValueTextEntered.
class ZValueTextDialog
{
public:
    virtual ~ZValueTextDialog() = default;
};

// What a text entry asks for: the title ("Enter new value : Label"), the current text and the characters taken.
struct ZValueTextRequest
{
    ZString title;
    ZString text;
    const ZEditFilter* filter = nullptr;
    bool maximum = false;  // the range's upper end
};

// The editor dialogs of the presets layer open the text entry; none installed (headless, tests without one): no
// text entry opens. Set once at start-up.
using ZValueTextEntryFactory = std::unique_ptr<ZValueTextDialog> (*)(ZValueControl& control,
                                                                     const ZValueTextRequest& request);
void SetValueTextEntryFactory(ZValueTextEntryFactory factory);

class ZValueControl : public ZCaptionControl, public ZStyledValue
{
public:
    // Option bits (the constructor sets 0xb9 and the two ownership bits).
    static constexpr uint8_t kHorizontal = 0x01;  // the value bar grows from the left (else from the bottom)
    static constexpr uint8_t kOwnsValue = 0x02;
    static constexpr uint8_t kOwnsMaximum = 0x04;
    static constexpr uint8_t kValueListAllowed = 0x08;
    static constexpr uint8_t kTextEntryAllowed = 0x10;
    static constexpr uint8_t kValueButtonShown = 0x20;
    static constexpr uint8_t kUnordered = 0x40;  // a range's ends are not swapped
    static constexpr uint8_t kGroupedListAllowed = 0x80;
    static constexpr uint8_t kDefaultOptions = 0xb9;
    // Display option bit: the caption's alpha and colour come from the style.
    static constexpr uint8_t kStyleCaption = 0x01;

    // Icons of the parameter menu's entries.
    static constexpr int32_t kIconHelp = 30;
    static constexpr int32_t kIconReset = 116;

    // A child of parent (which owns it). Owned value objects are deleted with the control; borrowed ones must
    // outlive it (or be replaced first).
    ZValueControl(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned, ZBoundValue* maximum,
                  bool maximumOwned);
    ~ZValueControl() override;

    // The caption control's attributes, then a "value" and a "maxvalue" child built by the description's value
    // types (owned), then the display.
    void LoadFromXML(const ZXMLNode& node) override;
    // The value bar, then the caption in its own letter case.
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    // The value bar and the caption without the background: the paint of controls whose element the window's paint
    // pass has painted already (a slider paints its track, then asks for this, then its pointer).
    void PaintValueContent(ZDrawer& drawer, const ZRect& clip) const;

    // ---- What the style paints of the value (ZStyledValue) ----
    bool HasValueObject() const override { return value_ != nullptr; }
    double GetNormalizedStep() const override;
    double GetDefaultNormalized() const override;
    bool HasMaximumObject() const override { return maximum_ != nullptr; }
    double GetMaximumNormalizedStep() const override;
    bool IsValueButtonShown() const override { return HasOption(kValueButtonShown); }
    ZString GetLabelText() const override { return GetLabelCaption().GetText(); }
    ZString GetValueText() const override { return GetCaption().GetText(); }
    bool StoreWindowState(ZXMLNode& node) override;
    void LoadWindowState(ZXMLNode& node) override;

    // ---- Value objects ----
    ZBoundValue* GetValueObject() const { return value_; }
    ZBoundValue* GetMaximumObject() const { return maximum_; }
    // Replaces the value object (deleting an owned one), then InvalidateValue. Controls that show the value's
    // steps as their own items rebuild them.
    virtual void SetValueObject(ZBoundValue* value, bool owned);
    void SetMaximumObject(ZBoundValue* maximum, bool owned);
    // Takes the binding (the previous one goes, its display value with it); its display value becomes the value
    // object. Null: unbound, no value object.
    void SetBinding(std::unique_ptr<ZValueControlBinding> binding);
    ZValueControlBinding* GetBinding() const { return binding_.get(); }
    // The binding of the second value (an XY pad's Y); its display value becomes the maximum object. Every change
    // and gesture reaches both bindings, each sending only what moved of its own value.
    void SetMaximumBinding(std::unique_ptr<ZValueControlBinding> binding);
    ZValueControlBinding* GetMaximumBinding() const { return maximumBinding_.get(); }

    // ---- Display ----
    // Invalidates the control and rebuilds the caption from the value (the range's ends swapped when out of order).
    // Controls with a selection of their own let it follow the value.
    virtual void InvalidateValue();
    void UpdateValueDisplay();
    // The caption that names the control (empty here), and the label a text entry's title names.
    virtual ZCaption GetLabelCaption() const { return ZCaption(); }
    ZString GetLabelText(bool maximum) const;

    // ---- Editing operations (each fires the change event) ----
    // n steps on the value (or the maximum); n = 0 does nothing.
    void ChangeValueBySteps(int32_t n, bool maximum);
    // x clamped to 0 .. 1.
    void SetNormalizedValue(double x, bool maximum);
    // Only ctrl: the defaults; otherwise the parameter menu. Without an event the defaults. True when handled.
    bool HandleRightClick(const ZInputEvent* event);
    bool ResetValuesToDefault();
    // "Default value" and, with a help text, "Help"; true when an entry was chosen.
    bool ShowParameterMenu();
    // Alt press (start) and release: the time between applied as a duration.
    void TapTime(bool start, bool maximum);
    // The steps of a discrete value as a menu of their captions (the current one bold in red).
    void ShowValueList();
    // The next (n) step of a discrete value, cycling.
    void StepChoice(int32_t n);
    // Opens the text entry for the value (or the maximum).
    void EnterValueByText(bool maximum);
    // A text the entry accepted: parsed, clamped, the change event.
    void OnValueTextEntered(const ZString& text, bool maximum);
    // The control tree's reset: the defaults, the display.
    void ResetToDefault();

    // The change event (the control's): fired at once by every change made through the control, after the
    // binding heard it.
    void ExecuteOnChange() override;
    // Gestures of the subclasses' drags (nothing while one is open / none is).
    void BeginGesture();
    void EndGesture();
    bool IsGestureOpen() const { return gestureOpen_; }

    // The step j of the value's step grid: rint((count - 1) x position) for 2 steps or more, else 0.
    int32_t GetCurrentStep() const;
    bool IsDiscrete() const;

    uint8_t GetOptions() const { return options_; }
    void SetOptions(uint8_t options) { options_ = options; }
    bool HasOption(uint8_t bits) const { return (options_ & bits) == bits; }
    uint8_t GetDisplayOptions() const { return displayOptions_; }
    void SetDisplayOptions(uint8_t options) { displayOptions_ = options; }
    // 0: no value bar; negative: the style's ValueButtonAlpha; positive: its low byte.
    int16_t GetValueButtonAlpha() const { return valueButtonAlpha_; }
    void SetValueButtonAlpha(int16_t alpha) { valueButtonAlpha_ = alpha; }
    int16_t GetValueButtonColorize() const { return valueButtonColorize_; }
    void SetValueButtonColorize(int16_t amount) { valueButtonColorize_ = amount; }
    void SetCaptionMetrics(int32_t alphaMetric, int32_t colorMetric)
    {
        captionAlphaMetric_ = alphaMetric;
        captionColorMetric_ = colorMetric;
    }
    void SetValueCaptionAlpha(int16_t alpha) { valueCaptionAlpha_ = alpha; }
    // The popup value menu left open and the text-entry dialog (tests, the owner's closing).
    ZPopupMenu* GetValueMenu() const { return valueMenu_.get(); }
    ZValueTextDialog* GetTextDialog() const { return textDialog_.get(); }
    // The milliseconds of the tap in progress (0: none). Process-wide.
    static uint64_t GetTapStartMs();

    // The value bar's rectangle inside the inner rectangle, empty without a value or with a bar alpha of 0.
    ZRect GetValueBarRect() const;

protected:
    // The display scale of the control's window system (1 without one).
    double GetWindowScale() const;
    // A relative drag keeps the pointer where it stands: after a move to point, the pointer goes back to last
    // (own coordinates), unless tablet mode is on, the window has no native window or the move fails; then last
    // follows the point.
    void HoldPointer(ZPoint& last, ZPoint point);

private:
    void OnValueListChosen(ZEvent40::PayloadType* payload);
    void RefreshAfterStep();
    // An edit outside a gesture is a gesture of its own.
    void EditChanged(bool changed);

    ZBoundValue* value_ = nullptr;
    ZBoundValue* maximum_ = nullptr;
    std::unique_ptr<ZBoundValue> ownedValue_;
    std::unique_ptr<ZBoundValue> ownedMaximum_;
    std::unique_ptr<ZValueControlBinding> binding_;
    std::unique_ptr<ZValueControlBinding> maximumBinding_;
    std::unique_ptr<ZPopupMenu> valueMenu_;
    std::unique_ptr<ZValueTextDialog> textDialog_;
    uint8_t options_ = kDefaultOptions;
    uint8_t displayOptions_ = kStyleCaption;
    int16_t valueButtonAlpha_ = 0;
    int16_t valueButtonColorize_ = -1;
    int16_t valueCaptionAlpha_ = 255;
    int32_t captionAlphaMetric_ = -1;
    int32_t captionColorMetric_ = -1;
    bool gestureOpen_ = false;
};
