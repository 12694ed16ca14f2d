#pragma once
// The one place where a control and its parameter meet. A binding keeps the control's display copy of the value
// (ZParameterDisplayValue, the control's value object) and the model's attachment to it; it turns the control's
// gestures and edits into the host's edit order on the GUI thread (begin, one perform per change, end: the
// parameter's gesture events and its change from the GUI, which the plug-in's host table sends on), and it learns
// of changes made elsewhere (the host, automation, presets, the audio thread) at the GUI tick, from the
// parameter's change count, which any thread raises without a lock. The audio thread never queues anything for
// the editor: a refresh it leaves (the multiparameter's enabled and shown state) is queued by the tick.
//
//   ZBindingSet bindings(*ZWindows::Get());              // the editor's, for as long as it is open
//   ZParameterBinding::Bind(knob, multiParameter, bindings);   // the knob keeps its binding
//
// GUI thread only. A parameter outlives the controls bound to it (an editor closes before its plug-in goes).

#include "library/core/threads/ZWatchList.h"
#include "library/gui/binding/ZParameterDisplayValue.h"
#include "library/gui/controls/base/ZValueControl.h"
#include "library/params/values/ZGuiSeams.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class ZMultiParameter;
class ZParameter;
class ZParameterBinding;
class ZTimer;
struct ZEventPayload16;

// The bindings of one editor, polled at every tick of its GUI timer. Bindings leave it when they go; a set that
// goes first leaves its bindings unpolled.
class ZBindingSet : public ZWatchList
{
public:
    // Polls at every tick of the timer (the GUI root).
    explicit ZBindingSet(ZTimer& timer);
    ~ZBindingSet() override;
    ZBindingSet(const ZBindingSet&) = delete;
    ZBindingSet& operator=(const ZBindingSet&) = delete;

    // The tick's work: refreshes the audio thread left are queued (they run later in the same tick), then every
    // binding whose parameter changed updates its display and repaints its control.
    void Poll();
    void OnTick(ZEventPayload16*) { Poll(); }
    int32_t GetBindingCount() const;

private:
    friend class ZParameterBinding;
    void Add(ZParameterBinding& binding);
    void Remove(ZParameterBinding& binding);
    // Parameters whose refresh listeners wait for the tick, counted per binding that asked.
    void WatchRefresh(ZParameter& parameter);
    void UnwatchRefresh(ZParameter& parameter);

    // A binding, its parameter and the change count the tick last saw there: a tick reads one count per
    // binding, side by side, and calls only the bindings whose parameter changed.
    struct Entry
    {
        ZParameterBinding* binding;  // null once removed during a poll
        const ZParameter* parameter;
        uint32_t seenChanges;
    };
    std::vector<Entry> bindings_;
    std::vector<std::pair<ZParameter*, int32_t>> refreshes_;
    int32_t polling_ = 0;  // a poll runs: removals leave a hole, closed when it ends
    bool holes_ = false;
};

class ZParameterBinding final : public ZValueControlBinding, public ZParameterView
{
public:
    // Binds the control to the parameter (the control keeps the binding and shows its display value) and
    // attaches it as the parameter's control.
    static ZParameterBinding& Bind(ZValueControl& control, ZParameter& parameter, ZBindingSet& set);
    // Binds the control to the multiparameter's value and makes it one of the multiparameter's linked controls
    // (its enabled and shown state follow the multiparameter's).
    static ZParameterBinding& Bind(ZValueControl& control, ZMultiParameter& multiParameter, ZBindingSet& set);
    // The same for the control's second value (an XY pad's Y).
    static ZParameterBinding& BindMaximum(ZValueControl& control, ZMultiParameter& multiParameter, ZBindingSet& set);
    ~ZParameterBinding() override;
    ZParameterBinding(const ZParameterBinding&) = delete;
    ZParameterBinding& operator=(const ZParameterBinding&) = delete;

    // ---- ZValueControlBinding ----
    ZBoundValue& GetDisplayValue() override { return display_; }
    // Opens the host's edit (the parameter's gesture begins).
    void OnGestureBegin(ZValueControl& control) override;
    // A display that moved goes to the parameter: inside a gesture as one perform, alone as a gesture of its own.
    void OnValueEdited(ZValueControl& control) override;
    void OnGestureEnd(ZValueControl& control) override;

    // ---- ZParameterView (the model's calls) ----
    void SetEnabled(bool enabled) override;
    int32_t SetVisible(bool visible) override;
    void SetOnState(bool) override {}
    void SetEnabledBit(bool enabled) override;

    // The tick: a parameter that changed since the last look is shown (the control repaints when its display
    // moved). Nothing while the user's gesture runs.
    void Poll();
    ZParameter& GetParameter() const { return display_.GetParameter(); }
    ZValueControl& GetControl() const { return control_; }
    bool IsGestureOpen() const { return gestureOpen_; }
    // The set forgets this binding (it went first).
    void ForgetSet() { set_ = nullptr; }

private:
    ZParameterBinding(ZValueControl& control, ZParameter& parameter, ZBindingSet& set);
    static ZParameterBinding& Install(std::unique_ptr<ZParameterBinding> binding, bool maximum);
    static ZParameterBinding& BindMultiParameter(ZValueControl& control, ZMultiParameter& multiParameter,
                                                 ZBindingSet& set, bool maximum);
    void SendGesture(int32_t kind);
    void Perform(double position);

    ZValueControl& control_;
    ZParameterDisplayValue display_;
    ZBindingSet* set_;
    ZControlAttachment attachment_;
    // The multiparameter's parameters whose refreshes the set queues for this binding.
    std::vector<ZParameter*> watched_;
    uint32_t seenChanges_ = 0;
    bool gestureOpen_ = false;
    bool maximum_ = false;  // the control's second value
};
