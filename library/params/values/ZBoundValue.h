#pragma once
// Bound values: small typed objects that own the description of one number (range, default, steps,
// display format) and read and write the number through a variable that lives elsewhere or in the
// object itself. Every parameter embeds one; the GUI description registry and the editors create them.
//
//   std::atomic<double> cutoff{1000};
//   ZBoundDouble value(ZValueBinding<double>(cutoff), 20, 20000);   // bound to an outside variable
//   ZBoundDouble own(ZValueBinding<double>(0.5), 0, 1);              // holds its own value
//
// The bound variable is atomic, so one thread may write it while others read it; the description
// (range, steps, format) is set up before the value is shared and not changed while others read it.
// The value classes never notify anybody: owners look at the results of the writing operations.

#include "library/core/strings/ZString.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/params/values/ZGuiSeams.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <type_traits>

class ZParameter;

// An object a bound setting may carry and own (for example its popup editor's state).
class ZBoundAttachment
{
public:
    virtual ~ZBoundAttachment() = default;
};

// Where a bound value reads and writes its number: its own storage, or an outside atomic variable.
// The set flag is raised by every write (also one that keeps the value) and never lowered by the value
// classes; a binding whose flag is clear carries no value yet.
template <class T>
class ZValueBinding
{
public:
    // Own value 0, flag clear.
    ZValueBinding() = default;
    // Own value, flag raised.
    explicit ZValueBinding(T value) : own_(value), set_(true) {}
    // An outside variable (it must outlive the binding), flag raised.
    explicit ZValueBinding(std::atomic<T>& variable) : pointer_(&variable), set_(true) {}
    // A copy points at its own storage (holding the source's own value) unless the source is bound outside.
    ZValueBinding(const ZValueBinding& other)
        : own_(other.own_.load(std::memory_order_relaxed)), pointer_(other.IsBoundOutside() ? other.pointer_ : nullptr),
          set_(other.set_.load(std::memory_order_relaxed))
    {
    }
    ZValueBinding& operator=(const ZValueBinding&) = delete;

    T Get() const { return Variable().load(std::memory_order_relaxed); }
    // Writes and raises the set flag.
    void Set(T value)
    {
        Variable().store(value, std::memory_order_relaxed);
        MarkSet();
    }
    bool IsSet() const { return set_.load(std::memory_order_relaxed); }
    void MarkSet() { set_.store(true, std::memory_order_relaxed); }
    bool IsBoundOutside() const { return pointer_ != nullptr; }
    std::atomic<T>& Variable() { return pointer_ != nullptr ? *pointer_ : own_; }
    const std::atomic<T>& Variable() const { return pointer_ != nullptr ? *pointer_ : own_; }
    // Points the binding at an outside variable (null: back to the own storage).
    void Rebind(std::atomic<T>* variable) { pointer_ = variable; }

private:
    std::atomic<T> own_{};
    std::atomic<T>* pointer_ = nullptr;  // null: the own storage
    std::atomic<bool> set_{false};
};

// The root of the bound settings: a storage key, an optionally owned attachment, and text storage.
class ZBoundSetting
{
public:
    static constexpr int32_t kOwnsAttachment = 2;

    ZBoundSetting() = default;
    ZBoundSetting(const ZBoundSetting&) = delete;
    ZBoundSetting& operator=(const ZBoundSetting&) = delete;
    // Deletes the attachment when owned.
    virtual ~ZBoundSetting();

    // The storage text of the value (empty in the root).
    virtual ZString GetText() const { return ZString(); }
    // Sets the value from its storage text (nothing in the root).
    virtual void SetText(const ZString& text);
    // Writes the default; true when the value changed.
    virtual bool ResetToDefault() = 0;
    virtual bool IsDefault() const { return false; }
    // Saving: the storage text under the key, nothing at the default. Loading: the attribute's text, or the
    // default when the attribute is missing.
    virtual void LoadStore(ZStoreContext& context);

    const ZTinyString& GetKey() const { return key_; }
    void SetKey(const ZString& key) { key_ = ZTinyString(key); }
    // The key from a description's "id".
    void LoadId(const ZString& id) { SetKey(id); }

    // mode kOwnsAttachment makes the setting delete the object with itself.
    void Attach(ZBoundAttachment* object, int32_t mode);
    ZBoundAttachment* GetAttachment() const { return attachment_; }

private:
    ZTinyString key_ = "value";
    int32_t ownership_ = 0;
    ZBoundAttachment* attachment_ = nullptr;
};

// The value interface: text, normalised position (the knob's 0 .. 1 with an optional shape), clamping,
// stepping and captions. Numbers cross the interface as doubles whatever the stored type.
class ZBoundValue : public ZBoundSetting
{
public:
    // Reads the description: "id", "min", "max", "default", "value", "inc", "maxinc", "format".
    virtual void LoadDescription(ZXMLNode& node) = 0;
    virtual const ZEditFilter& GetTextFilter() const = 0;
    virtual ZString GetDisplayText() const { return FormatValue(); }
    virtual ZString FormatValue() const = 0;
    virtual ZCaptionText GetCaption() const { return ZCaptionText{GetDisplayText()}; }
    // Parses display text and stores it; true when the value changed.
    virtual bool ParseValue(const ZString& text) = 0;
    // The popup editor of the value, a child that parent owns, or null. GUI thread.
    virtual ZParameterView* CreatePopupEditor(ZParameterView* parent);
    virtual void Clamp() = 0;
    // Keyboard and arrow-button step: count steps of the fine step shifted left by shift, at most the coarse step.
    virtual bool StepBy(int32_t count, int32_t shift) = 0;
    // Mouse-wheel step.
    virtual bool StepFine(int32_t count) = 0;
    // A duration from a tap or a tempo; true when the value took it.
    virtual bool SetFromDuration(double seconds);
    // Shape: linear fraction of the range -> knob position, and back.
    virtual double ShapePosition(double fraction) const { return fraction; }
    virtual double UnshapePosition(double position) const { return position; }
    virtual void UnshapePositions(double* positions, int32_t count) const;
    virtual void UnshapePositions(float* positions, int32_t count) const;
    virtual double ValueToPosition(double value) const = 0;
    virtual double GetPosition() const = 0;
    // The farthest field of the object GetPosition reads (walks over thousands of values ask for its line ahead).
    virtual const void* GetPositionReach() const { return this; }
    virtual double GetSteppedPosition() const { return GetPosition(); }
    virtual bool SetPosition(double position) = 0;
    virtual ZString FormatPosition(double position) const = 0;
    virtual ZCaptionText GetPositionCaption(double position) const { return ZCaptionText{FormatPosition(position)}; }
    // The position of parsed text without storing it (0 when the text does not parse).
    virtual double ParsePosition(const ZString& text) const = 0;
    virtual double GetOriginPosition() const { return 0; }
    // The position of the default value (value bars start there).
    virtual double GetDefaultPosition() const { return 0; }
    // 0: continuous.
    virtual int32_t GetStepCount() const { return 0; }
    virtual ZCaptionText GetStepCaption(int32_t index) const;
    virtual bool SetStep(int32_t index);
    // After a change of the range: clamps and derives the steps.
    virtual void RangeChanged() = 0;
    virtual double PositionToValue(double position) const = 0;
    // In place, one call per block.
    virtual void PositionsToValues(double* positions, int32_t count) const = 0;
    virtual void PositionsToValues(float* positions, int32_t count) const = 0;

    // The current value as a double.
    virtual double GetValueAsDouble() const = 0;
    // The set flag of the binding (the "changed byte" of the owning parameter).
    virtual bool IsSet() const = 0;
    virtual void MarkSet() = 0;

    // The parameter a modulation link that holds the value drives (null outside a link, or when the link's target
    // is not in its plug-in's table).
    virtual ZParameter* GetLinkTarget() const { return nullptr; }
    // What the value's holder keeps for it: a link's values answer the plug-in whose table the link's target lies
    // in, any other value itself.
    virtual const void* GetHolderObject() const { return this; }
};

// Number of "{n}" placeholders in a format pattern ("{{" is a literal brace).
int32_t CountFormatPlaceholders(const ZString& pattern);

// A number read from display text against a format pattern: the one placeholder's field, or the whole
// text without a pattern. ok is false when a pattern is given and its one placeholder was not reached
// (or it has more than one).
template <class T>
struct ZParsedNumber
{
    T value = 0;
    bool ok = false;
};

// The double, int32 and float bound values share one implementation.
template <class T>
class ZBoundNumber : public ZBoundValue
{
public:
    using ValueType = T;

    // The default object: own value 0, range 0 .. 1, default 0; doubles and floats steps 0.00025 and
    // 0.0025 and format "{0.2}" (doubles) or none (floats); integers steps 1 and 10 and format "{+0}".
    ZBoundNumber();
    // Bound to the binding's variable (or a copy of its own value), default = the value read, the value
    // clamped into minimum .. maximum (and the default with it), steps from the range; no format.
    ZBoundNumber(const ZValueBinding<T>& binding, T minimum, T maximum);

    // ---- ZBoundSetting ----
    ZString GetText() const override;
    void SetText(const ZString& text) override;
    bool ResetToDefault() override;
    bool IsDefault() const override;
    void LoadStore(ZStoreContext& context) override;

    // ---- ZBoundValue ----
    void LoadDescription(ZXMLNode& node) override;
    const ZEditFilter& GetTextFilter() const override;
    ZString FormatValue() const override { return FormatNumber(Get()); }
    bool ParseValue(const ZString& text) override;
    void Clamp() override;
    bool StepBy(int32_t count, int32_t shift) override;
    bool StepFine(int32_t count) override;
    double ValueToPosition(double value) const override;
    double GetPosition() const override;
    const void* GetPositionReach() const override { return &maximum_; }
    double GetSteppedPosition() const override;
    bool SetPosition(double position) override;
    ZString FormatPosition(double position) const override { return FormatNumber(T(PositionToValue(position))); }
    double ParsePosition(const ZString& text) const override;
    double GetOriginPosition() const override { return ShapePosition(origin_); }
    double GetDefaultPosition() const override { return ValueToPosition(double(default_)); }
    int32_t GetStepCount() const override;
    void RangeChanged() override;
    double PositionToValue(double position) const override;
    void PositionsToValues(double* positions, int32_t count) const override;
    void PositionsToValues(float* positions, int32_t count) const override;
    double GetValueAsDouble() const override { return double(Get()); }
    bool IsSet() const override { return binding_.IsSet(); }
    void MarkSet() override { binding_.MarkSet(); }

    // ---- The number ----
    T Get() const { return binding_.Get(); }
    // Writes (raising the set flag) without clamping.
    void Set(T value) { binding_.Set(value); }
    // Set, skipped when the number holds value's very bits. Not a comparison: under the denormals-are-zero mode of
    // a host's thread a subnormal equals 0 (and -0 equals 0 anywhere), and a load would keep what it replaces.
    void Replace(T value)
    {
        if constexpr (std::is_floating_point_v<T>)
        {
            using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
            if (std::bit_cast<Bits>(Get()) == std::bit_cast<Bits>(value))
                return;
        }
        else if (Get() == value)
            return;
        Set(value);
    }
    ZValueBinding<T>& GetBinding() { return binding_; }
    std::atomic<T>& Variable() { return binding_.Variable(); }

    T GetMinimum() const { return minimum_; }
    T GetMaximum() const { return maximum_; }
    T GetDefault() const { return default_; }
    T GetStep() const { return step_; }
    T GetCoarseStep() const { return coarseStep_; }
    int32_t GetDiscreteCount() const { return discreteCount_; }
    double GetOriginFraction() const { return origin_; }
    const ZTinyString& GetFormat() const { return format_; }

    // Sets the range and runs RangeChanged.
    void SetRange(T minimum, T maximum);
    // The default, clamped into the range.
    void SetDefault(T value);
    void SetSteps(T step, T coarseStep);
    void SetDiscreteCount(int32_t count) { discreteCount_ = count; }
    void SetOriginFraction(double fraction) { origin_ = fraction; }
    void SetFormat(const ZString& format) { format_ = ZTinyString(format); }

protected:
    // The value as display text: 4 decimals (integers: decimal) without a format, else the format text.
    virtual ZString FormatNumber(T value) const;
    // Display text -> number by the format pattern or the plain number.
    virtual ZParsedNumber<T> ParseNumber(const ZString& text) const;
    // Writes value (raising the set flag), clamps, and tells whether the value now differs from before.
    bool StoreClamped(T value);
    // Range fraction of a value, limited to 0 .. 1; 0 for an empty range.
    double FractionOf(double value) const;
    // Clamp's work, inline for the constructor (thousands of values per instance).
    void ClampInRange()
    {
        // A subnormal number becomes zero first: under denormals-are-zero, as every host call runs, a negative one
        // compares equal to a minimum of 0 and would stay below it (a positive one above a maximum of 0).
        if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>)
            if (IsSubnormal(Get()))
                Set(T(0));
        if (Get() > maximum_)
            Set(maximum_);
        if (Get() < minimum_)
            Set(minimum_);
    }
    // From the bits: denormals-are-zero cannot make it miss one.
    static bool IsSubnormal(T value)
    {
        if constexpr (std::is_floating_point_v<T>)
        {
            using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
            constexpr Bits kExponent = sizeof(T) == 8 ? Bits(0x7FF0000000000000u) : Bits(0x7F800000u);
            constexpr Bits kMagnitude = sizeof(T) == 8 ? Bits(0x7FFFFFFFFFFFFFFFu) : Bits(0x7FFFFFFFu);
            const Bits bits = std::bit_cast<Bits>(value);
            return (bits & kExponent) == 0 && (bits & kMagnitude) != 0;
        }
        else
            return false;
    }
    // RangeChanged's steps from the range, those a description gave kept.
    void DeriveSteps();

    ZValueBinding<T> binding_;
    T minimum_ = 0;
    T maximum_ = 1;
    T step_;
    T coarseStep_;
    T default_ = 0;
    double origin_ = 0;
    ZTinyString format_;
    // Beside the flags, in one word (an instance holds thousands of values).
    int32_t discreteCount_ = 0;
    // Steps read from a description keep their size through later range changes.
    bool stepDescribed_ = false;
    bool coarseStepDescribed_ = false;
};

extern template class ZBoundNumber<double>;
extern template class ZBoundNumber<int32_t>;
extern template class ZBoundNumber<float>;
extern template class ZBoundNumber<int64_t>;
extern template class ZBoundNumber<int16_t>;

class ZBoundDouble : public ZBoundNumber<double>
{
public:
    using ZBoundNumber<double>::ZBoundNumber;

    // Binding constructor with the decibel format "{+0.2} dB".
    static std::unique_ptr<ZBoundDouble> ZBoundDoubleDecibel(const ZValueBinding<double>& binding, double minimum,
                                                             double maximum);
    // The decibel format of ZBoundDoubleDecibel, for a value held in place.
    void SetDecibelFormat();
};

class ZBoundInt : public ZBoundNumber<int32_t>
{
public:
    using ZBoundNumber<int32_t>::ZBoundNumber;
};

class ZBoundFloat : public ZBoundNumber<float>
{
public:
    using ZBoundNumber<float>::ZBoundNumber;
};

// The 64-bit and 16-bit integers: ZBoundInt at their width.
class ZBoundInt64 : public ZBoundNumber<int64_t>
{
public:
    using ZBoundNumber<int64_t>::ZBoundNumber;
};

class ZBoundInt16 : public ZBoundNumber<int16_t>
{
public:
    using ZBoundNumber<int16_t>::ZBoundNumber;
};
