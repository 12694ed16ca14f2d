#pragma once
// ZButton: the push and switch button. It shows a caption (and others while switched, alternate or wide enough),
// fires its click event (queued for the next tick, or at once before ending its window's modal run with its modal
// value), switches on and off in its own byte or an owner's, or selects one value of a shared integer with the
// other members of its value group, and is painted by the style's "button" element or as a flat fill.
// ZRepeaterButton clicks repeatedly while held, from 500 ms down to every 40 ms. GUI thread only (captions: any
// thread, under the caption lock).

#include "library/core/threads/ZEvent.h"
#include "library/gui/controls/base/ZCaptionControl.h"
#include "library/gui/controls/buttons/ZBoundFlag.h"
#include "library/gui/runtime/ZKeyShortcuts.h"
#include "library/gui/window/ZTimer.h"

#include <cstdint>

class ZButton : public ZCaptionControl
{
public:
    // Flag bits.
    static constexpr uint8_t kSwitchedCaptionSet = 0x01;
    static constexpr uint8_t kPressedByMouse = 0x02;
    static constexpr uint8_t kPressedByKey = 0x04;
    static constexpr uint8_t kSwitchable = 0x10;
    static constexpr uint8_t kSwitchOnClick = 0x20;
    static constexpr uint8_t kUnswitchable = 0x40;
    static constexpr uint8_t kPreferWide = 0x80;
    // More-flags bits.
    static constexpr uint8_t kButtonColored = 0x01;
    static constexpr uint8_t kDefaultButton = 0x04;
    // Modal values.
    static constexpr int32_t kModalNone = 0, kModalOk = 1, kModalCancel = 2, kModalYes = 3, kModalNo = 4;

    ZButton(ZControl* parent, const ZString& name, const ZCaption& caption = ZCaption());
    // A standard button: 0 "Ok", 1 "Cancel", 2 "Close", 3 "Yes", 4 "No" (with their modal values), 5 "Process".
    static ZButton* ZButtonOfKind(ZControl* parent, const ZString& name, int32_t kind);

    // The control's attributes, the caption's, then "defaultbutton", "switchable", "unswitchable",
    // "buttoncolored", "switched", "switchedvalue", "unswitchedvalue", "modalvalue" and "showbackground".
    void LoadFromXML(const ZXMLNode& node) override;
    ZControlState GetStateBits() const override;
    bool PaintBackground(ZDrawer& drawer) const override;
    bool OnInputEvent(const ZInputEvent& event) override;
    bool StoreWindowState(ZXMLNode& node) override;
    void LoadWindowState(ZXMLNode& node) override;
    ZCursorKind GetCursorAt(ZPoint) const override { return ZCursorKind::Hand; }

    // ---- Switching ----
    // On for painting and state: the group's value is the switched value, or (alone) the switched flag.
    bool IsOn() const;
    void SetSwitched(bool on);
    ZBoundFlag& GetSwitchedFlag() { return switched_; }
    ZBoundFlag& GetAlternateFlag() { return alternate_; }
    void SetSwitchedValue(int32_t value);
    void SetUnswitchedValue(int32_t value);
    int32_t GetSwitchedValue() const { return switchedValue_; }
    // Joins the group of the shared integer (which outlives the button), or leaves it (null).
    void SetValueGroup(int32_t* group);
    int32_t* GetValueGroup() const { return valueGroup_; }
    void SetShowBackground(bool show);
    uint8_t GetFlags() const { return flags_; }
    void SetFlags(uint8_t flags) { flags_ = flags; }
    uint8_t GetMoreFlags() const { return moreFlags_; }
    void SetSwitchable(bool on) { flags_ = on ? flags_ | kSwitchable : flags_ & ~kSwitchable; }
    int32_t GetModalValue() const { return modalValue_; }
    void SetModalValue(int32_t value) { modalValue_ = value; }
    void SetFillAlphas(uint8_t onAlpha, uint8_t fillAlpha)
    {
        onAlpha_ = onAlpha;
        fillAlpha_ = fillAlpha;
    }
    void SetInversionMode(int8_t mode) { inversionMode_ = mode; }

    // ---- Captions by state ----
    void SetStateCaption1(const ZCaption& caption);
    void ClearStateCaption1();
    void SetStateCaption2(const ZCaption& caption);
    void SetStateCaption3(const ZCaption& caption);

    // ---- Clicking ----
    // Switches (when it switches on click), queues the change event, then the click event (modal value 0) or runs
    // it at once and ends the window's modal run with the modal value.
    virtual void Click(ZPoint windowPoint);
    // A left press; false refuses it.
    virtual bool Press(ZPoint point);
    // The left release: a click when it lies inside the button.
    virtual void ReleaseAt(ZPoint point);
    virtual void PressByKey() {}
    virtual void ReleaseByKey() { Click(GetOriginInWindow()); }
    // {dispatcher, button, x, y}: the click's point in window coordinates.
    ZEvent32& GetClickEvent() { return clickEvent_; }
    // Registers the button as its window's default button: it shows the bold font and takes an Enter that no
    // control on the focus path took (a focused edit or list keeps its own Enter).
    void RegisterAsWindowButton();
    // The window's key events offered to a default button; true when it took them.
    bool HandleWindowEvent(const ZInputEvent& event);

protected:
    void OnCaptionChanged(const ZCaption& caption) override;
    // The window's Enter shortcut, delivered at the next tick: pressed and released, when the button can be.
    void OnWindowEnter(ZKeyShortcutPayload* payload);
    const ZCaption& GetShownCaption(ZDrawer* drawer, ZPoint available) const override;
    // Clears both pressed flags (re-initialisation).
    void ClearPressed() { flags_ &= uint8_t(~(kPressedByMouse | kPressedByKey)); }

private:
    // The group selection step; keepSelected: a selected button is not switched off.
    void SelectInGroup(bool keepSelected);
    void RefreshLook();

    int32_t modalValue_ = 0;
    ZCaption switchedCaption_;
    ZCaption alternateCaption_;
    ZCaption wideCaption_;
    ZBoundFlag switched_;
    ZBoundFlag alternate_;
    int32_t* valueGroup_ = nullptr;
    int32_t switchedValue_ = 0;
    int32_t unswitchedValue_ = -1;
    uint8_t onAlpha_ = 255;
    uint8_t fillAlpha_ = 255;
    int8_t inversionMode_ = -1;
    uint8_t flags_ = kSwitchOnClick;
    uint8_t moreFlags_ = 0;
    // Declared last: destroyed first.
    ZEvent32 clickEvent_;
};

class ZRepeaterButton : public ZButton
{
public:
    static constexpr int32_t kInitialIntervalMs = 500;
    static constexpr int32_t kMinimumIntervalMs = 40;

    ZRepeaterButton(ZControl* parent, const ZString& name, const ZCaption& caption = ZCaption());
    ~ZRepeaterButton() override;

    // Each clicks at once and starts the repeat.
    bool Press(ZPoint point) override;
    void PressByKey() override;
    // Stops the repeat; a release never adds a click.
    void ReleaseAt(ZPoint) override { StopRepeat(); }
    void ReleaseByKey() override { StopRepeat(); }
    void StopRepeat();
    int32_t GetCurrentIntervalMs() const { return intervalMs_; }

private:
    class RepeatTimer : public ZTimer
    {
    public:
        explicit RepeatTimer(ZRepeaterButton& button) : button_(button) {}
        void OnTimer() override { button_.OnRepeatTimer(); }

    private:
        ZRepeaterButton& button_;
    };
    void OnRepeatTimer();
    void StartRepeat(ZPoint point);

    int32_t intervalMs_ = kInitialIntervalMs;
    RepeatTimer timer_{*this};
};
