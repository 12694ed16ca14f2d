#pragma once
// ZParameter: the root of every parameter (plug-in and module parameters, modulator parameters,
// multiparameter links, editor panels). Four parties read and write it through one interface, always
// as a normalised number 0 .. 1: the host (through the plug-in's host table), the editor's controls,
// modulators and interpolation, and the settings tree.
//
// A value parameter carries two readings: the value (what the user or host set; shown, stored, recorded
// for undo) and the effective value (what processing reads; it follows the value at once for immediate
// parameters, otherwise through sample-accurate events and ramps). Modulation is added on top of the
// effective value by its reader; it is never written into it.
//
// Threads: the value, the effective value and the flags are atomics, so the host's thread, the GUI
// thread and the audio thread may read and write them at once without tearing. Reading a value or an
// effective value takes no lock and allocates nothing. Setting the effective value fires the
// effective-changed event only when it has listeners (they then run on the calling thread).

#include "library/core/strings/ZString.h"
#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZWatchList.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/params/values/ZBoundValue.h"
#include "platform/ZProcessor.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ZAudioPluginRoot;

// The linear gain of a decibel value at rest, kept while the value and the scale stay: most blocks ask the
// gain ramps for the same one. Audio thread (the gain ramps of ZAudioPluginBase are the only askers).
struct ZDecibelRestGain
{
    double decibels = 0;
    double scale = 0;
    double gain = 0;
    bool known = false;
};

// A parameter's modulation settings (the signal generator's modulation object implements it).
class ZParameterModulation
{
public:
    virtual ~ZParameterModulation() = default;
    // Loads or saves the settings in the context's element.
    virtual void Store(ZStoreContext& context) = 0;
};

// What a control reports with a gesture: filled by the editor's controls.
struct ZGestureRecord
{
    static constexpr int32_t kBegin = 0;
    static constexpr int32_t kEnd = 3;
    static constexpr int32_t kModifiedClick = 4;
    static constexpr int32_t kConsumed = -1;
    static constexpr uint8_t kModifierMask = 0x70;

    void* payload = nullptr;  // passed on to the plug-in's context-menu operation
    int32_t kind = kBegin;
    uint8_t buttons = 0;  // mouse-button and modifier bits
};

// Payloads: the five value events carry {dispatcher, parameter, 0}; the gesture event carries
// {dispatcher, parameter, 0, ZGestureRecord*}.
using ZParameterEventPayload = ZEvent24::PayloadType;
using ZParameterGesturePayload = ZEvent32::PayloadType;

// A parameter carries events but listens to none: it holds no watch list (an instance holds ten thousand of them).
class ZParameter
{
public:
    // Flags word bits.
    static constexpr uint32_t kFlagSmooth = 1u << 0;  // copied into each sample-accurate event
    static constexpr uint32_t kFlagImmediate = 1u << 1;  // host changes reach the effective value at once
    static constexpr uint32_t kFlagHeader = 1u << 2;  // panel header or tab group
    static constexpr uint32_t kFlagRegisteredInGroup = 1u << 3;  // AddParameterGroup registers it
    static constexpr uint32_t kFlagHostVisible = 1u << 4;  // first in the host table
    static constexpr uint32_t kFlagBound = 1u << 5;  // has a host table row
    static constexpr uint32_t kFlagUpdatesProcessing = 1u << 6;  // effective changes set the owner's update pending
    static constexpr uint32_t kFlagEnabled = 1u << 10;
    static constexpr uint32_t kFlagStored = 1u << 15;
    static constexpr uint32_t kFlagInPresets = 1u << 16;  // takes part in presets and undo snapshots
    static constexpr uint32_t kFlagNotPanel = 1u << 17;  // set by default, cleared by the panel initialisers
    static constexpr uint32_t kFlagSendAll = 1u << 19;  // included when every value is sent to the host
    static constexpr uint32_t kFlagModulatable = 1u << 20;  // has a modulation object
    static constexpr uint32_t kFlagPreferShortName = 1u << 21;
    static constexpr uint32_t kFlagCommonKeyForParts = 1u << 22;  // common key when a plug-in stores its parts
    static constexpr uint32_t kFlagKeepLastChar = 1u << 23;  // the common store key keeps the key's last character
    static constexpr uint32_t kFlagKeepLastTwoChars = 1u << 24;
    static constexpr uint32_t kDefaultFlags = 0x4F85D8;

    // Flags 2 (display) bits.
    static constexpr uint8_t kFlags2Visible = 1u << 1;
    static constexpr uint8_t kFlags2CommonKey = 1u << 4;  // may be stored under the common key
    static constexpr uint8_t kDefaultFlags2 = 0x5E;

    // GetKind answers; the numbers are the ones the kinds have always had.
    enum class Kind : int32_t
    {
        Value = 1,
        Integer = 2,
        List = 3,
        Switch = 4,
        Text = 6,  // the reverb's text list
        Panel = 7,
        Tab = 8,
    };

    static constexpr double kNoStoredDouble = 1.7e308;

    ZParameter();
    ZParameter(const ZParameter&) = delete;
    ZParameter& operator=(const ZParameter&) = delete;
    // Its events detach every listener (each waits for deliveries on other threads).
    virtual ~ZParameter();

    // ---- The virtual interface (every thread that reads or writes values may call the value operations) ----
    virtual Kind GetKind() const { return Kind::Value; }
    virtual ZBoundValue* GetValueObject() { return nullptr; }
    virtual ZString GetHelpText() const { return help_.ToString(); }
    // Writes the effective value from x and fires the effective-changed event. No allocation; no lock
    // unless the event has listeners.
    virtual void SetEffectiveNormalized(double x);
    // Writes the value from x; true when it changed. Posts the GUI refresh.
    virtual bool SetNormalized(double x);
    virtual double GetEffectiveNormalized() const { return GetNormalized(); }
    virtual double GetNormalized() const { return 0; }
    // The effective value (and the ramp origin) become the value.
    virtual void CommitEffective() {}
    // The next ramp starts from the value.
    virtual void ResetRampOrigin() {}
    virtual double GetDefaultNormalized() const { return 0.5; }
    // 0: continuous.
    virtual int32_t GetStepCount() const { return 0; }
    virtual void Clamp() {}
    // The step after Clamp: panels hand over to their preset manager.
    virtual void PresetHook() {}
    virtual void Randomize() {}
    // Scales a gain by a linear factor; true when the parameter is a gain.
    virtual bool ScaleByFactor(double factor);
    virtual ZParameterModulation* GetModulation() const { return nullptr; }
    // What a commit or a read of the value reaches beyond the object's first line (the value fields, first and
    // last; the value object, first and last of what a position read takes; the variable the value lives in and
    // the one the effective value is written to), for walks over thousands of parameters that ask for it ahead:
    // hints only, null where there is none.
    struct HotLines
    {
        const void* fields = nullptr;
        const void* fieldsEnd = nullptr;
        const void* value = nullptr;
        const void* valueEnd = nullptr;
        const void* variable = nullptr;
        const void* effective = nullptr;
    };
    virtual HotLines GetHotLines() const { return {}; }
    // The short name when preferShort is true and the parameter prefers it, else the name.
    ZString GetName(bool preferShort) const { return GetStoredName(preferShort).ToString(); }
    // The same text as it is kept: a table names thousands of rows from it without a copy each.
    const ZTinyString& GetStoredName(bool preferShort) const
    {
        return preferShort && HasFlag(kFlagPreferShortName) ? shortName_ : name_;
    }
    // Yes for parameters named by the user (multiparameters).
    virtual bool HasCustomName() const { return false; }
    // The user's name (longForm: with its group) of a parameter that has one; the host table shows it
    // instead of the registered name.
    virtual ZString GetCustomName(bool longForm) const;
    // The unit the host shows after the value text; empty when the value text carries its own.
    virtual ZString GetUnitText(bool raw) const;
    virtual ZString GetValueText() const { return NormalizedToText(GetNormalized()); }
    virtual ZString NormalizedToText(double x) const;
    virtual double TextToNormalized(const ZString& text) const { return text.ToDouble(); }
    // Loads or saves the parameter as an attribute of the context's element.
    virtual void LoadStoreState(ZStoreContext& context, bool commonKey);
    virtual void DetachControl() { control_ = nullptr; }
    // Pushes the enabled and visible state to the control; the control's SetVisible result, 0 without one.
    virtual int32_t UpdateControlState();
    virtual void RefreshControl() { UpdateControlState(); }
    virtual double GetStoredDouble() const { return kNoStoredDouble; }
    // The ramp of the effective value over n samples: start and per-sample step (times scale); true
    // when the value moved since the last ramp, which then starts from here. The base has no ramp.
    virtual bool GetInterpolationRamp(int32_t samples, double& start, double& step, double scale);
    // The gain ramps' look before asking GetInterpolationRamp (inline, no virtual call): true, with the
    // gain times scale that the ramp would answer, when the effective value rests exactly on the ramp origin
    // and that gain is known without work. False: ask the ramp.
    bool GetRestingGain(double scale, double& gain) const;

    // ---- Notification ----
    // Sets the owner's processing update pending (kFlagUpdatesProcessing) and fires the effective-changed event at
    // once.
    void FireValueChanged();
    // Counts the change (the editor's bindings compare the count at the GUI tick), then queues one GUI refresh on
    // the global dispatcher when a display listens and none is pending. Any thread; the library lock is taken only
    // while a display listens, and never on the audio thread: there the refresh waits for the GUI's tick
    // (TakeDeferredRefresh) and the count is all it writes.
    bool PostValueChanged();
    // The changes PostValueChanged announced so far (wraps around). Any thread; no lock.
    uint32_t GetChangeCount() const { return changeCount_.load(std::memory_order_acquire); }
    // Whether the audio thread left a refresh for the GUI to queue; true once per such refresh. GUI thread.
    bool TakeDeferredRefresh() { return refreshDeferred_.exchange(false, std::memory_order_acq_rel); }
    // The common step after a value was changed from code: applies the value to the effective value
    // (unless the host table routes it: bound and not immediate, then the apply-request event fires),
    // then optionally fires the value-changed event and posts the GUI refresh.
    void SetValueNotify(bool notifyChange, bool forceApply, bool postRefresh);

    // ---- Definition ----
    // Name, key and help text; "~" as key makes a parameter that is never stored. With an owner the
    // parameter is appended to the owner's defined parameters.
    void SetNames(ZAudioPluginRoot* owner, const ZString& name, const ZString& key, const ZString& helpText);
    // SetNames with a name and a key of their own (neither empty nor "~"), no help text, kept as given: texts
    // from FromLastingText stay shared instead of copied.
    void SetNames(ZAudioPluginRoot* owner, const ZTinyString& name, const ZTinyString& key);
    // Puts a group name in front: "B - A - Gain" after prefixing "A", then "B". The first call keeps the
    // bare name as the short name.
    void PrefixName(const ZString& prefix);

    // ---- Storage ----
    // "#" + key (short form) or "parameter" + key; with commonKey (and flags 2 bit 4) the trailing instance
    // number is taken off, keeping the last one or two characters when flags 23 or 24 say so.
    ZString GetStoreKey(bool shortForm, bool commonKey) const;
    // The XML key of GetStoreKey, made without the string in between when no instance number is taken off
    // (a load looks up thousands of values by their keys).
    ZXMLKey GetStoreXMLKey(bool shortForm, bool commonKey) const;
    // The modulation object in the child element "MOD" + key (deleted when left empty).
    void LoadStoreModulation(ZStoreContext& context, const ZString& key);
    // The same under GetStoreKey(true, commonKey), the key built only for a parameter that has a modulation object
    // (most have none, and a load of thousands of parameters built each key for nothing).
    void LoadStoreKeyedModulation(ZStoreContext& context, bool commonKey)
    {
        if (GetModulation() != nullptr)
            LoadStoreModulation(context, GetStoreKey(true, commonKey));
    }
    // The guards every LoadStoreState starts with: stored, and in presets unless the tree is not a preset.
    bool TakesPartIn(const ZStoreContext& context) const;

    // ---- Fields ----
    uint32_t GetFlags() const { return flags_.load(std::memory_order_relaxed); }
    bool HasFlag(uint32_t bits) const { return (GetFlags() & bits) == bits; }
    void SetFlags(uint32_t flags) { flags_.store(flags, std::memory_order_relaxed); }
    // Inline, and written only when a bit changes: an instance sets tens of thousands of flags, most already as
    // asked (a locked write would also dirty the line each time).
    void SetFlagBits(uint32_t bits, bool on = true)
    {
        const uint32_t flags = flags_.load(std::memory_order_relaxed);
        if (on && (flags & bits) != bits)
            flags_.fetch_or(bits, std::memory_order_relaxed);
        else if (!on && (flags & bits) != 0)
            flags_.fetch_and(~bits, std::memory_order_relaxed);
    }
    uint8_t GetFlags2() const { return flags2_.load(std::memory_order_relaxed); }
    void SetFlags2(uint8_t flags) { flags2_.store(flags, std::memory_order_relaxed); }

    ZAudioPluginRoot* GetOwner() const { return owner_; }
    void SetOwner(ZAudioPluginRoot* owner) { owner_ = owner; }
    // The row in the owner's host table (written by the table's rebuild).
    int32_t GetOwnerRow() const { return ownerRow_.load(std::memory_order_relaxed); }
    void SetOwnerRow(int32_t row) { ownerRow_.store(row, std::memory_order_relaxed); }

    const ZTinyString& GetKey() const { return key_; }
    const ZTinyString& GetRawName() const { return name_; }
    const ZTinyString& GetShortName() const { return shortName_; }
    // Built texts kept once per process, as SetNames keeps them.
    void SetShortName(const ZString& shortName);
    void SetHelpText(const ZString& help);

    int32_t GetNameLengthLimit() const { return nameLengthLimit_; }
    void SetNameLengthLimit(int32_t limit) { nameLengthLimit_ = limit; }

    ZParameterView* GetControl() const { return control_; }
    // Shows the parameter in control until the returned handle goes (the control keeps it). GUI thread.
    ZControlAttachment AttachControl(ZParameterView& control);

    // Editor display fields; nothing in this layer reads them.
    uint8_t displayStyle = 0;
    uint8_t displayByte2 = 0;
    uint8_t displayByte3 = 1;
    int32_t displayInteger = 100;
    uint32_t displayColour = 0x808080;

    // ---- Events ----
    ZEvent24& GetRefreshEvent() { return refreshEvent_; }
    // The others fire at once only: the refresh event alone queues.
    ZImmediateEvent24& GetEffectiveChangedEvent() { return effectiveChangedEvent_; }
    ZImmediateEvent24& GetValueChangedEvent() { return valueChangedEvent_; }
    ZImmediateEvent24& GetApplyRequestEvent() { return applyRequestEvent_; }
    ZImmediateEvent24& GetAutomationSyncEvent() { return automationSyncEvent_; }
    ZImmediateEvent32& GetGestureEvent() { return gestureEvent_; }
    // Fires the gesture event with the record (the editor's controls call it).
    void SendGesture(ZGestureRecord& gesture);
    // Asks for the lines a host table's row writes when it binds to the parameter (flags, owner row, the events the
    // row listens to: the gesture's always, the others as said) and leaves it, ahead of it: the rows' parameters lie
    // apart in memory, and the lines of events a row does not connect to are not fetched for nothing.
    void PrefetchForRow(bool valueChanged, bool automationSync, bool applyRequest) const
    {
        platform::PrefetchForWrite(&flags_);
        if (valueChanged)
            valueChangedEvent_.PrefetchEntries();
        if (applyRequest)
            applyRequestEvent_.PrefetchEntries();
        if (automationSync)
            automationSyncEvent_.PrefetchEntries();
        gestureEvent_.PrefetchEntries();
    }
    // Asks for every line of the base's fields and events ahead of the destruction, which reads each event: a block
    // of thousands of parameters destroyed in a row otherwise waits on memory at every one.
    void PrefetchForDestruction() const
    {
        const char* at = reinterpret_cast<const char*>(this);
        for (size_t offset = 0; offset < sizeof(ZParameter); offset += 64)
            platform::PrefetchForWrite(at + offset);
    }
    // {0, this, 0}.
    ZParameterEventPayload MakePayload() { return ZParameterEventPayload{nullptr, this, {0}}; }

protected:
    // How a ramped gain class turns its value at rest into a gain (GetRestingGain); set by its constructor. A
    // subclass answering GetInterpolationRamp its own way sets None again.
    enum class RestingGainKind : uint8_t
    {
        None,
        Decibel,  // scale e^(v ln 10 / 20): the scale itself at 0 dB, else the rest gain last worked out
        Square,  // scale v v
    };
    RestingGainKind restingGainKind_ = RestingGainKind::None;

    std::atomic<uint32_t> flags_{kDefaultFlags};
    std::atomic<uint8_t> flags2_{kDefaultFlags2};
    std::atomic<bool> refreshDeferred_{false};
    ZAudioPluginRoot* owner_ = nullptr;
    std::atomic<int32_t> ownerRow_{0};
    int32_t nameLengthLimit_ = 0;
    ZTinyString key_;
    ZTinyString help_;
    ZTinyString name_;
    ZTinyString shortName_;
    std::atomic<uint32_t> changeCount_{0};
    ZParameterView* control_ = nullptr;

private:
    // Declared so that destruction runs gesture, automation-sync, apply-request, value-changed,
    // effective-changed and GUI refresh, in that order.
    ZEvent24 refreshEvent_;
    ZImmediateEvent24 effectiveChangedEvent_;
    ZImmediateEvent24 valueChangedEvent_;
    ZImmediateEvent24 applyRequestEvent_;
    ZImmediateEvent24 automationSyncEvent_;
    ZImmediateEvent32 gestureEvent_;
};

// A parameter with a stored double and an owned modulation object: the base of the value parameters.
class ZParameterOwned : public ZParameter
{
public:
    ZParameterModulation* GetModulation() const override { return modulation_.get(); }
    double GetStoredDouble() const override { return storedDouble_; }
    void SetStoredDouble(double value) { storedDouble_ = value; }
    // Installs the modulation object (the signal generator creates it on first use) and sets kFlagModulatable.
    void AttachModulation(std::unique_ptr<ZParameterModulation> modulation);

protected:
    double storedDouble_ = kNoStoredDouble;
    std::unique_ptr<ZParameterModulation> modulation_;
};

// A double-valued parameter over a ZBoundDouble (or one of its variants): the value lives in the value
// object's variable, the effective value in its own storage or in a variable the owner binds.
class ZValueParameter : public ZParameterOwned
{
public:
    // Takes ownership of the value object.
    explicit ZValueParameter(std::unique_ptr<ZBoundDouble> value);
    // A value the parameter uses but does not delete: its holder keeps it until the parameter is gone (thousands of
    // tap values built in one block).
    struct LentValue
    {
        ZBoundDouble& value;
    };
    explicit ZValueParameter(LentValue lent);
    // A plain value over minimum .. maximum starting at its default.
    ZValueParameter(double minimum, double maximum, double defaultValue);
    ~ZValueParameter() override;

    // ---- ZParameter ----
    ZBoundValue* GetValueObject() override { return value_.get(); }
    HotLines GetHotLines() const override
    {
        return {&value_, &effectiveChanges_, value_.get(), value_->GetPositionReach(), &value_->Variable(), effective_};
    }
    void SetEffectiveNormalized(double x) override;
    bool SetNormalized(double x) override;
    double GetEffectiveNormalized() const override { return value_->ValueToPosition(GetEffectiveValue()); }
    double GetNormalized() const override { return value_->GetPosition(); }
    void CommitEffective() override;
    void ResetRampOrigin() override { previousEffective_.store(value_->Get(), std::memory_order_relaxed); }
    double GetDefaultNormalized() const override { return value_->ValueToPosition(value_->GetDefault()); }
    void Clamp() override { value_->Clamp(); }
    ZString GetValueText() const override { return value_->FormatValue(); }
    ZString NormalizedToText(double x) const override { return value_->FormatPosition(x); }
    double TextToNormalized(const ZString& text) const override { return value_->ParsePosition(text); }

    // The stored form of a value: identity, log10 for log-stored frequencies.
    virtual double ToStoredValue(double value) const { return value; }
    virtual double FromStoredValue(double stored) const { return stored; }

    // ---- Values (any thread; no lock, no allocation) ----
    ZBoundDouble& GetValue() { return *value_; }
    const ZBoundDouble& GetValue() const { return *value_; }
    double GetCurrentValue() const { return value_->Get(); }
    // What processing reads.
    double GetEffectiveValue() const { return effective_->load(std::memory_order_relaxed); }
    // The start of the next ramp.
    double GetPreviousEffective() const { return previousEffective_.load(std::memory_order_relaxed); }
    void SetPreviousEffective(double value) { previousEffective_.store(value, std::memory_order_relaxed); }
    // Writes the effective value directly (meters, loads) and marks it changed; no event.
    void StoreEffective(double value);
    // CommitEffective's writes, leaving the count of the change to the caller: returns the variable that counts this
    // parameter's changes (null: none), to which the caller adds one. A walk over thousands of rows that count into
    // one variable adds their changes at once (the same total, after the values) instead of a locked add each.
    std::atomic<uint32_t>* CommitEffectiveUncounted()
    {
        const double v = value_->Get();
        effective_->store(v, std::memory_order_relaxed);
        effectiveChanged_.store(true, std::memory_order_relaxed);
        previousEffective_.store(v, std::memory_order_relaxed);
        return effectiveChanges_;
    }
    bool TakeEffectiveChanged() { return effectiveChanged_.exchange(false, std::memory_order_relaxed); }
    bool IsEffectiveChanged() const { return effectiveChanged_.load(std::memory_order_relaxed); }
    // Processing may keep the effective value in a variable of its own (null: the parameter's storage).
    void BindEffective(std::atomic<double>* variable);
    // Every later write of the effective value also adds one to changes (null: none), after the value: a reader
    // of many parameters learns from one load that none of them moved. Set-up.
    void CountEffectiveChanges(std::atomic<uint32_t>* changes) { effectiveChanges_ = changes; }

    // Name, key and help as SetNames; not immediate; previous and effective value = the value's default.
    void InitReal(ZAudioPluginRoot* owner, const ZString& name, const ZString& key, const ZString& helpText);
    void InitTime(ZAudioPluginRoot* owner, const ZString& name, const ZString& key, const ZString& helpText)
    {
        InitReal(owner, name, key, helpText);
    }
    void InitFrequency(ZAudioPluginRoot* owner, const ZString& name, const ZString& key, const ZString& helpText)
    {
        InitReal(owner, name, key, helpText);
    }
    void InitRealVariant(ZAudioPluginRoot* owner, const ZString& name, const ZString& key, const ZString& helpText)
    {
        InitReal(owner, name, key, helpText);
    }
    void InitLogFrequency(ZAudioPluginRoot* owner, const ZString& name, const ZString& key, const ZString& helpText)
    {
        InitReal(owner, name, key, helpText);
    }

    // Saving: ToStoredValue(value) as a double under "#" + key, nothing at the default (unless commonKey).
    // Loading: the attribute (FromStoredValue, clamped; not a number: the default) or the default, into the value and
    // the effective value at once. Then the modulation object.
    void LoadStoreState(ZStoreContext& context, bool commonKey) override;

protected:
    // The value object, deleted with the parameter unless it was lent (ownsValue_): a pointer alone, the flag in the
    // small fields' padding (an instance holds thousands of value parameters).
    class ValuePointer
    {
    public:
        explicit ValuePointer(ZBoundDouble* value) : value_(value) {}
        ZBoundDouble* operator->() const { return value_; }
        ZBoundDouble& operator*() const { return *value_; }
        ZBoundDouble* get() const { return value_; }

    private:
        ZBoundDouble* value_;
    };
    ValuePointer value_;
    std::atomic<double> previousEffective_{0};
    std::atomic<double> ownEffective_{0};
    std::atomic<double>* effective_ = &ownEffective_;
    std::atomic<bool> effectiveChanged_{false};
    uint8_t options_ = 0;
    bool ownsValue_ = true;
    std::atomic<uint32_t>* effectiveChanges_ = nullptr;

    friend class ZParameter;
};

// A value parameter whose value at rest is a decibel gain: the base of the ramped decibel classes, which keep the
// gain last worked out (GetRestingGain reads it). Apart, so that the other value parameters carry no such record.
class ZDecibelRestParameter : public ZValueParameter
{
public:
    using ZValueParameter::ZValueParameter;

protected:
    ZDecibelRestGain restGain_;

    friend class ZParameter;
};

inline bool ZParameter::GetRestingGain(double scale, double& gain) const
{
    if (restingGainKind_ == RestingGainKind::None)
        return false;
    // Only value parameters set a kind.
    const auto& parameter = static_cast<const ZValueParameter&>(*this);
    const double e = parameter.GetEffectiveValue();
    if (e != parameter.GetPreviousEffective())
        return false;
    if (restingGainKind_ == RestingGainKind::Square)
    {
        gain = scale * e * e;
        return true;
    }
    // e^0 is exactly 1.
    if (e == 0)
    {
        gain = scale;
        return true;
    }
    // Only the decibel rest classes set Decibel.
    const ZDecibelRestGain& rest = static_cast<const ZDecibelRestParameter&>(*this).restGain_;
    if (!rest.known || e != rest.decibels || scale != rest.scale)
        return false;
    gain = rest.gain;
    return true;
}
