/*
 * Implements the numeric settings that tie a bound variable to a range, a default, step sizes,
 * text and a knob position. Knob, wheel and typed input all write the value and then clamp it, and
 * report whether it really changed. Descriptions set up the range and steps, while stores carry
 * only values that differ from the default. Changing the range must go through RangeChanged, which
 * brings the value, the default and the derived steps back in line. A few process-wide hooks for
 * editors, dialogs and click behavior are kept here as atomics.
 */
#include "library/params/values/ZBoundValue.h"

#include "library/core/strings/ZFormatter.h"
#include "library/kernels/ZVectorKernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <type_traits>

// ---- Seams ----

namespace
{
// These pointers are only stored and handed out here, never deleted; whoever registers an object
// must keep it alive while it can still be fetched. Null means that nothing is registered.
std::atomic<ZPopupEditorFactory*> gPopupFactory{nullptr};
std::atomic<ZPresetNameDialog*> gPresetNameDialog{nullptr};
std::atomic<bool> gSwapModifiedClicks{false};
constexpr ZXMLKey kKeyId("id");
constexpr ZXMLKey kKeyMin("min");
constexpr ZXMLKey kKeyMax("max");
constexpr ZXMLKey kKeyDefault("default");
constexpr ZXMLKey kKeyValue("value");
constexpr ZXMLKey kKeyInc("inc");
constexpr ZXMLKey kKeyMaxInc("maxinc");
constexpr ZXMLKey kKeyFormat("format");
}

// The release store pairs with the acquire load in the getter: a thread that sees the pointer also
// sees what was written to the object before it was registered.
void SetPopupEditorFactory(ZPopupEditorFactory* factory) { gPopupFactory.store(factory, std::memory_order_release); }

ZPopupEditorFactory* GetPopupEditorFactory() { return gPopupFactory.load(std::memory_order_acquire); }

void SetPresetNameDialog(ZPresetNameDialog* dialog) { gPresetNameDialog.store(dialog, std::memory_order_release); }

ZPresetNameDialog* GetPresetNameDialog() { return gPresetNameDialog.load(std::memory_order_acquire); }

// Relaxed order is enough, as the flag stands alone and no other data is published through it.
void SetSwapModifiedClicks(bool swap) { gSwapModifiedClicks.store(swap, std::memory_order_relaxed); }

bool GetSwapModifiedClicks() { return gSwapModifiedClicks.load(std::memory_order_relaxed); }

const ZEditFilter& ZEditFilter::Integer()
{
    // One shared constant per kind, so callers may keep the returned reference for the life of the
    // program.
    static constexpr ZEditFilter filter(kInteger);
    return filter;
}

const ZEditFilter& ZEditFilter::Decimal()
{
    static constexpr ZEditFilter filter(kDecimal);
    return filter;
}

const ZEditFilter& ZEditFilter::Unrestricted()
{
    static constexpr ZEditFilter filter(kUnrestricted);
    return filter;
}

// Judges one character without its place in the text, so "1-2" passes for integers; making sense
// of the whole text is left to parsing. The decimal kind takes both '.' and ',' but no exponent
// letter.
bool ZEditFilter::IsCharAllowed(char16_t c) const
{
    const bool digit = c >= u'0' && c <= u'9';
    switch (kind_)
    {
    case kInteger:
        return digit || c == u'-';
    case kDecimal:
        return digit || c == u'+' || c == u',' || c == u'-' || c == u'.';
    default:
        return true;
    }
}

// ---- ZBoundSetting ----

ZBoundSetting::~ZBoundSetting()
{
    // An attachment held in any other mode belongs to someone else and is left alone.
    if (ownership_ == kOwnsAttachment)
        delete attachment_;
    ownership_ = 0;
    attachment_ = nullptr;
}

void ZBoundSetting::SetText(const ZString&) {}

void ZBoundSetting::Attach(ZBoundAttachment* object, int32_t mode)
{
    // Attaching the same object again must not delete it; in that case only the ownership mode
    // changes.
    if (ownership_ == kOwnsAttachment && attachment_ != object)
        delete attachment_;
    attachment_ = object;
    ownership_ = mode;
}

// One method serves both directions, chosen by the context. A value at its default is not written,
// and a missing key loads as the default, so the two halves depend on each other: changing a
// default also changes what a store without the key loads.
void ZBoundSetting::LoadStore(ZStoreContext& context)
{
    const ZXMLKey key(key_.ToString());
    if (context.IsSaving())
    {
        if (!IsDefault())
            context.node->SetAttribute(key, ZVariant(GetText()));
        return;
    }
    // HasAttribute comes directly before GetCachedAttribute, which hands back the attribute just
    // found.
    if (context.node->HasAttribute(key))
        SetText(context.node->GetCachedAttribute().ToString());
    else
        ResetToDefault();
}

// ---- ZBoundValue ----

ZParameterView* ZBoundValue::CreatePopupEditor(ZParameterView*) { return nullptr; }

// False means that the value does not take durations; variants for times and frequencies override
// this.
bool ZBoundValue::SetFromDuration(double) { return false; }

// Element-by-element fallback that works in place. Subclasses with a faster array form must give
// the same results as UnshapePosition.
void ZBoundValue::UnshapePositions(double* positions, int32_t count) const
{
    for (int32_t i = 0; i < count; ++i)
        positions[i] = UnshapePosition(positions[i]);
}

void ZBoundValue::UnshapePositions(float* positions, int32_t count) const
{
    for (int32_t i = 0; i < count; ++i)
        positions[i] = float(UnshapePosition(positions[i]));
}

ZCaptionText ZBoundValue::GetStepCaption(int32_t index) const
{
    const int32_t n = GetStepCount();
    // Spreads the steps evenly over 0 .. 1: of 5 steps, index 2 lies at 0.5. With fewer than two
    // steps n - 1 is no usable divisor, so position 0 is used.
    return GetPositionCaption(n < 2 ? 0.0 : double(index) / double(n - 1));
}

bool ZBoundValue::SetStep(int32_t index)
{
    const int32_t n = GetStepCount();
    // Uses the same spacing as GetStepCaption, so a caption belongs to the step that is set. For a
    // value without steps this moves to position 0.
    return SetPosition(n < 2 ? 0.0 : double(index) / double(n - 1));
}

// Counts the fields a pattern would fill, leaving out escaped braces: "{0} of {{x}}" has one.
// ParseNumber uses it to accept only patterns with a single number.
int32_t CountFormatPlaceholders(const ZString& pattern)
{
    int32_t count = 0;
    const int32_t n = pattern.Length();
    for (int32_t i = 0; i < n; ++i)
    {
        const char16_t c = pattern[i];
        if (c == u'{' && i + 1 < n && pattern[i + 1] == u'{')
        {
            // Skips the second brace of the pair, which would otherwise open a placeholder.
            ++i;
        }
        else if (c == u'{')
        {
            ++count;
            // Stops on the closing brace, and the outer loop then steps past it. An unclosed
            // placeholder still counts and ends the scan.
            while (i < n && pattern[i] != u'}')
                ++i;
        }
        else if (c == u'}')
        {
            ++i;  // makes the next character literal
        }
    }
    return count;
}

// ---- ZBoundNumber ----

namespace
{
// Reads an optional '-' and the decimal digits up to the first other character, saturating at T's range.
template <class T>
T ReadDecimalInteger(const ZString& text)
{
    // Reading stops at the first character that is no digit: "-12ab" gives -12. Text without
    // leading digits, such as an empty string or "+5", gives 0.
    int32_t i = 0;
    const int32_t n = text.Length();
    bool negative = false;
    if (i < n && text[i] == u'-')
    {
        negative = true;
        ++i;
    }
    // The magnitude stops growing at one past T's largest: every digit after that saturates alike.
    constexpr uint64_t kLimit = uint64_t(std::numeric_limits<T>::max()) + 1;
    uint64_t magnitude = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i)
        magnitude = std::min<uint64_t>(magnitude * 10 + uint64_t(text[i] - u'0'), kLimit);
    // The minimum is returned directly because its magnitude does not fit T as a positive number:
    // for int16_t, 32768 is one above the largest value.
    if (negative)
        return magnitude >= kLimit ? std::numeric_limits<T>::min() : T(-int64_t(magnitude));
    return magnitude >= kLimit ? std::numeric_limits<T>::max() : T(magnitude);
}

template <class T>
constexpr bool kIsInteger = std::is_integral_v<T>;

// value + delta held inside T's range.
template <class T>
T SaturatedSum(T value, __int128 delta)
{
    // The sum is formed in 128 bits and narrowed only after the clamp, so it cannot wrap: for
    // int16_t, 32760 + 10 gives 32767.
    return T(
        std::clamp<__int128>(__int128(value) + delta, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}
}

template <class T>
ZBoundNumber<T>::ZBoundNumber() : binding_(T(0))
{
    if constexpr (kIsInteger<T>)
    {
        step_ = 1;
        coarseStep_ = 10;
        format_ = "{+0}";
    }
    else
    {
        step_ = T(0.00025);
        coarseStep_ = T(0.0025);
        if constexpr (std::is_same_v<T, double>)
            format_ = "{0.2}";
    }
}

template <class T>
ZBoundNumber<T>::ZBoundNumber(const ZValueBinding<T>& binding, T minimum, T maximum)
    : binding_(binding), minimum_(minimum), maximum_(maximum), step_(1), coarseStep_(10)
{
    // The default is whatever the bound variable holds now, read before the clamp below can change
    // it. A variable at 12 with the range 0 .. 10 ends with both value and default at 10.
    default_ = binding_.Get();
    // RangeChanged's steps, its clamps once: clamping again into the same range changes nothing.
    ClampInRange();
    // A default outside the range would never be the value again; it is kept inside it.
    SetDefault(default_);
    DeriveSteps();
}

// Plain text without the display format or its units. LoadStore writes this and SetText reads it
// back, so the two have to stay compatible.
template <class T>
ZString ZBoundNumber<T>::GetText() const
{
    if constexpr (kIsInteger<T>)
        return ZString::FromInteger(Get(), 10, 0);
    else if constexpr (std::is_same_v<T, float>)
        return ZString::FormatDouble(double(Get()), 8);
    else
        return ZString::FormatDouble(Get(), 10);
}

template <class T>
void ZBoundNumber<T>::SetText(const ZString& text)
{
    if constexpr (kIsInteger<T>)
        Set(ReadDecimalInteger<T>(text));
    else
        Set(T(text.ToDouble()));
    // Stored text may come from a wider range than the present one, so it is held inside the
    // limits after the write.
    Clamp();
}

template <class T>
bool ZBoundNumber<T>::ResetToDefault()
{
    // The binding is marked even when the value already equals the default.
    binding_.MarkSet();
    const bool changed = Get() != default_;
    if (changed)
        Set(default_);
    Clamp();
    // Tells whether the value differed before the reset, so resetting twice returns false the
    // second time.
    return changed;
}

template <class T>
bool ZBoundNumber<T>::IsDefault() const
{
    if constexpr (kIsInteger<T>)
        return Get() == default_;
    else
        return std::fabs(Get() - default_) < T(1e-10);
}

template <class T>
void ZBoundNumber<T>::LoadStore(ZStoreContext& context)
{
    ZBoundSetting::LoadStore(context);
    // Runs after saving as well as loading, and goes through the virtual Clamp so that subclasses
    // can apply their own rule.
    Clamp();
}

// Reads the limits, values, steps and format first and adjusts everything once at the end. Keys
// that are absent leave their fields as they were.
template <class T>
void ZBoundNumber<T>::LoadDescription(ZXMLNode& node)
{
    // Returns whether the key was there and touches the target only then, which lets callers tell
    // a described value from an inherited one.
    auto read = [&](const ZXMLKey& key, T& target)
    {
        if (!node.HasAttribute(key))
            return false;
        const ZVariant& v = node.GetCachedAttribute();
        if constexpr (std::is_same_v<T, int64_t>)
            target = v.ToInt64();
        else if constexpr (std::is_same_v<T, int16_t>)
            target = v.ToInt16();
        else if constexpr (kIsInteger<T>)
            target = v.ToInt32();
        else if constexpr (std::is_same_v<T, float>)
            target = v.ToFloat();
        else
            target = v.ToDouble();
        return true;
    };
    if (const ZVariant* attribute = node.FindAttribute(kKeyId))
        LoadId(attribute->ToString());
    read(kKeyMin, minimum_);
    read(kKeyMax, maximum_);
    T value{};
    const bool hasDefault = read(kKeyDefault, value);
    if (hasDefault)
    {
        // The default is also the starting value until a "value" key replaces it.
        default_ = value;
        Set(value);
    }
    if (read(kKeyValue, value))
    {
        // With default 5 and value 8 the setting starts at 8 and resets to 5; with value 8 alone
        // it also resets to 8.
        Set(value);
        if (!hasDefault)
            default_ = value;
    }
    // The flag keeps DeriveSteps from overwriting a described step when the range changes.
    if (read(kKeyInc, step_))
        stepDescribed_ = true;
    if (read(kKeyMaxInc, coarseStep_))
        coarseStepDescribed_ = true;
    else if (step_ > coarseStep_)
        coarseStep_ = step_;
    if (const ZVariant* attribute = node.FindAttribute(kKeyFormat))
        format_ = ZTinyString(attribute->ToString());
    // Has to come last: it clamps the value and default to the limits just read and derives only
    // the steps that were not described.
    RangeChanged();
}

template <class T>
const ZEditFilter& ZBoundNumber<T>::GetTextFilter() const
{
    if constexpr (kIsInteger<T>)
        return ZEditFilter::Integer();
    else
        return ZEditFilter::Decimal();
}

// Display text, with units if the format has them. An empty format gives the bare number, the same
// case that ParseNumber reads without a pattern.
template <class T>
ZString ZBoundNumber<T>::FormatNumber(T value) const
{
    if (format_.IsEmpty())
    {
        if constexpr (kIsInteger<T>)
            return ZString::FromInteger(value, 10, 0);
        else
            return ZString::FormatDouble(double(value), 4);
    }
    ZFormatter formatter(format_.ToString());
    if constexpr (kIsInteger<T>)
        formatter.AppendInteger(int64_t(value));
    else
        formatter.AppendDouble(double(value));
    return formatter.GetText();
}

// Reads typed text through the display format. Failure is reported in the result's ok flag, so a
// typed 0 can be told from refused text; without a format the text is always accepted.
template <class T>
ZParsedNumber<T> ZBoundNumber<T>::ParseNumber(const ZString& text) const
{
    ZParsedNumber<T> result;
    if (format_.IsEmpty())
    {
        if constexpr (kIsInteger<T>)
            result.value = ReadDecimalInteger<T>(text);
        else
            result.value = T(text.ToDouble());
        result.ok = true;
        return result;
    }
    const ZString pattern = format_.ToString();
    ZFormatParser parser(pattern, text);
    // Both counts must be 1: a pattern with two placeholders is refused even if the text filled
    // just one of them.
    if (parser.GetMatchedCount() != 1 || CountFormatPlaceholders(pattern) != 1)
        return result;
    // A field without digits is no number ("pieces" against "{0} pcs"): refused, as the parser's reads count it.
    const ZString field = parser.GetField(0);
    bool digits = false;
    for (int32_t i = 0; i < field.Length() && !digits; ++i)
        digits = field[i] >= u'0' && field[i] <= u'9';
    if (!digits)
        return result;
    if constexpr (kIsInteger<T>)
    {
        // The reader is chosen by the width of T, so the field is read straight into a variable of
        // the right type.
        T v = 0;
        if constexpr (std::is_same_v<T, int64_t>)
            parser.ReadInt64(v);
        else if constexpr (std::is_same_v<T, int16_t>)
            parser.ReadInt16(v);
        else
            parser.ReadInt32(v);
        result.value = v;
    }
    else if constexpr (std::is_same_v<T, float>)
    {
        float v = 0;
        parser.ReadFloat(v);
        result.value = v;
    }
    else
    {
        result.value = parser.GetField(0).ToDouble();
    }
    result.ok = true;
    return result;
}

// The common way to write a candidate value. The comparison is made after the clamp, so pushing
// against a limit that is already reached returns false.
template <class T>
bool ZBoundNumber<T>::StoreClamped(T value)
{
    const T before = Get();
    Set(value);
    Clamp();
    return Get() != before;
}

template <class T>
bool ZBoundNumber<T>::ParseValue(const ZString& text)
{
    const ZParsedNumber<T> parsed = ParseNumber(text);
    // Refused text leaves the value untouched.
    if (!parsed.ok)
        return false;
    return StoreClamped(parsed.value);
}

template <class T>
void ZBoundNumber<T>::Clamp()
{
    // Subclasses extend this virtual step, for example to snap to a grid. The constructor calls
    // ClampInRange itself, since their overrides are not active yet at that time.
    ClampInRange();
}

// Each shift doubles the step until the coarse step caps it: with steps 1 and 10, a shift of 3
// moves by 8 and a shift of 4 by 10 instead of 16. The sign of count gives the direction.
template <class T>
bool ZBoundNumber<T>::StepBy(int32_t count, int32_t shift)
{
    binding_.MarkSet();
    const T before = Get();
    if constexpr (kIsInteger<T>)
    {
        // In 128 bits: a 64-bit value's steps may pass its range before the clamp.
        __int128 d = shift >= 0 && shift < 31 ? __int128(step_) << shift : __int128(step_);
        d = std::min<__int128>(d, coarseStep_);
        const __int128 delta = __int128(count) * d;
        if (delta != 0)
            Set(SaturatedSum(before, delta));
    }
    else
    {
        // Unlike the integer branch, a negative shift works here and makes the step smaller: -1
        // halves it.
        T d = T(std::ldexp(double(step_), shift));
        if (d > coarseStep_)
            d = coarseStep_;
        Set(T(before + T(count) * d));
    }
    Clamp();
    return Get() != before;
}

template <class T>
bool ZBoundNumber<T>::StepFine(int32_t count)
{
    binding_.MarkSet();
    const T before = Get();
    if constexpr (kIsInteger<T>)
    {
        // Integers move by a quarter of the count but at least one step, so a small turn still has
        // an effect: 120 gives 30 steps, 3 gives 1, and a count of 0 gives none.
        const int64_t steps = std::max<int64_t>(std::abs(int64_t(count)) / 4, 1);
        const __int128 delta = __int128(count < 0 ? -steps : count > 0 ? steps : 0) * __int128(step_);
        Set(SaturatedSum(before, delta));
    }
    else
    {
        Set(T(before + T(count) * step_));
    }
    Clamp();
    return Get() != before;
}

template <class T>
double ZBoundNumber<T>::FractionOf(double value) const
{
    const double range = double(maximum_) - double(minimum_);
    // An empty range has no fractions; 0 avoids the division by zero.
    if (range == 0)
        return 0;
    // For 10 .. 30 the value 15 gives 0.25. Values outside the range give 0 or 1, so the shape
    // functions receive only valid fractions.
    return std::clamp((value - double(minimum_)) / range, 0.0, 1.0);
}

template <class T>
double ZBoundNumber<T>::ValueToPosition(double value) const
{
    return ShapePosition(FractionOf(value));
}

template <class T>
double ZBoundNumber<T>::GetPosition() const
{
    if (maximum_ == minimum_)
        return 0;
    return ValueToPosition(double(Get()));
}

template <class T>
double ZBoundNumber<T>::GetSteppedPosition() const
{
    const double p = GetPosition();
    if constexpr (!kIsInteger<T>)
    {
        // Moves the position to the nearest of the evenly spaced places: with 5 places, 0.3
        // becomes round(1.2) / 4 = 0.25. Only the returned position is rounded, not the stored
        // value.
        if (discreteCount_ >= 2)
            return std::nearbyint(p * (discreteCount_ - 1)) / (discreteCount_ - 1);
    }
    return p;
}

template <class T>
bool ZBoundNumber<T>::SetPosition(double position)
{
    // The result can lie outside the range, because the position is not limited here; StoreClamped
    // settles that below.
    double value = PositionToValue(position);
    if constexpr (kIsInteger<T>)
    {
        // A position outside 0 .. 1 (or not a number) must not reach the integer conversion out of range.
        if (!(value >= double(std::numeric_limits<T>::min())))
            value = double(minimum_);
        else if (value >= double(std::numeric_limits<T>::max()))
            value = double(maximum_);
    }
    return StoreClamped(T(value));
}

template <class T>
double ZBoundNumber<T>::ParsePosition(const ZString& text) const
{
    const ZParsedNumber<T> parsed = ParseNumber(text);
    // Refused text also gives 0, which a caller cannot tell from the minimum; ParseValue is the
    // one that reports a refusal.
    if (!parsed.ok)
        return 0;
    return ValueToPosition(double(parsed.value));
}

template <class T>
int32_t ZBoundNumber<T>::GetStepCount() const
{
    // Both ends count, so 0 .. 10 has 11 steps. The difference is taken in 128 bits because the
    // full 64-bit range would overflow, and reversed limits give 0.
    if constexpr (kIsInteger<T>)
        return int32_t(
            std::clamp<__int128>(__int128(maximum_) - __int128(minimum_) + 1, 0, std::numeric_limits<int32_t>::max()));
    else
        return 0;
}

template <class T>
void ZBoundNumber<T>::RangeChanged()
{
    // Calls the virtual Clamp, so a subclass rule applies to the value; the default is only held
    // inside the limits.
    Clamp();
    SetDefault(default_);
    DeriveSteps();
}

// A fine step is 1/4000 of the range and a coarse step ten fine ones: integers over 0 .. 20000 get
// 5 and 50. Steps set explicitly are kept.
template <class T>
void ZBoundNumber<T>::DeriveSteps()
{
    if constexpr (kIsInteger<T>)
    {
        if (!stepDescribed_)
        {
            const int64_t step = int64_t((double(maximum_) - double(minimum_)) * 0.00025);
            // Small integer ranges would truncate to 0 and never move: 0 .. 100 gives 0.025, so
            // the step becomes 1.
            step_ = T(step < 2 ? 1 : step);
        }
    }
    else
    {
        if (!stepDescribed_)
        {
            const T step = T((maximum_ - minimum_) * T(0.00025));
            // An empty or reversed range would give a step of zero or below; 1 is used instead.
            step_ = step > 0 ? step : T(1);
        }
    }
    if (!coarseStepDescribed_)
        coarseStep_ = T(10 * step_);
}

template <class T>
double ZBoundNumber<T>::PositionToValue(double position) const
{
    const double range = double(maximum_) - double(minimum_);
    if constexpr (kIsInteger<T>)
        return double(minimum_) + std::trunc(range * UnshapePosition(position) + 0.5);
    else
        return double(minimum_) + range * UnshapePosition(position);
}

// Array form of PositionToValue, in place. Unshaping must come first, as the scaling expects
// fractions of the range.
template <class T>
void ZBoundNumber<T>::PositionsToValues(double* positions, int32_t count) const
{
    UnshapePositions(positions, count);
    ZVectorKernels::MulConstAddConstDouble(positions, positions, count, double(maximum_) - double(minimum_),
                                           double(minimum_));
    // The scaling already added the minimum, so it is taken off again to round the same distance
    // as the single version.
    if constexpr (kIsInteger<T>)
        for (int32_t i = 0; i < count; ++i)
            positions[i] = double(minimum_) + std::trunc(positions[i] - double(minimum_) + 0.5);
}

template <class T>
void ZBoundNumber<T>::PositionsToValues(float* positions, int32_t count) const
{
    UnshapePositions(positions, count);
    // The limits are narrowed to float, so integers beyond 2^24 can lose their last digits in this
    // version.
    ZVectorKernels::MulConstAddConst(positions, positions, count, float(maximum_) - float(minimum_), float(minimum_));
    if constexpr (kIsInteger<T>)
        for (int32_t i = 0; i < count; ++i)
            positions[i] = float(minimum_) + std::trunc(positions[i] - float(minimum_) + 0.5f);
}

// Takes both limits before adjusting, so the value is never clamped to a mix of old and new ones.
template <class T>
void ZBoundNumber<T>::SetRange(T minimum, T maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
    RangeChanged();
}

template <class T>
void ZBoundNumber<T>::SetDefault(T value)
{
    // The upper limit is applied first and the lower one last, so the minimum wins if the limits
    // are reversed. The current value does not change.
    default_ = value > maximum_ ? maximum_ : value;
    if (default_ < minimum_)
        default_ = minimum_;
}

// Setting the flags makes these steps survive later range changes.
template <class T>
void ZBoundNumber<T>::SetSteps(T step, T coarseStep)
{
    step_ = step;
    coarseStep_ = coarseStep;
    stepDescribed_ = true;
    coarseStepDescribed_ = true;
}

// The member templates are defined in this source file, so these are the types other sources can
// link against; another number type needs its own line here.
template class ZBoundNumber<double>;
template class ZBoundNumber<int32_t>;
template class ZBoundNumber<float>;
template class ZBoundNumber<int64_t>;
template class ZBoundNumber<int16_t>;

std::unique_ptr<ZBoundDouble> ZBoundDouble::ZBoundDoubleDecibel(const ZValueBinding<double>& binding, double minimum,
                                                                double maximum)
{
    auto value = std::make_unique<ZBoundDouble>(binding, minimum, maximum);
    value->SetDecibelFormat();
    return value;
}

// The value itself is already in decibels and is not converted. The pattern works both ways:
// FormatNumber fills it, and ParseNumber matches typed text against it.
void ZBoundDouble::SetDecibelFormat() { SetFormat("{+0.2} dB"); }
