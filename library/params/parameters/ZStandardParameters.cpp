/*
 * Turns parameter values into normalised positions, texts and stored XML attributes, and gives
 * processing its gain ramps. Ranged parameters leave the position mapping to their value object
 * and add only the units: percent, milliseconds, frequency, decibels. The gain-like classes
 * compare the effective value with the previous one and hand out a start and a per-sample step; a
 * moving ramp also advances the previous value, so one block should ask once. Integers, lists and
 * switches round or threshold a position, post a change only when the value differs, and leave
 * defaults out when saving. Panels extend the switch with a collapsed state and an optional preset
 * manager.
 */
#include "library/params/parameters/ZStandardParameters.h"

#include "library/params/parameters/ZRampHorizon.h"

#include "library/core/strings/ZFormatter.h"
#include "library/core/strings/ZValueText.h"
#include "library/io/xml/ZXMLSearch.h"
#include "library/params/parameters/ZPresetPieces.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <typeinfo>

namespace
{
// Whether the parameter's own class is one of T (a class derived from one of them is not).
template <class... T>
bool IsExactlyOneOf(const ZParameter& parameter)
{
    const std::type_info& type = typeid(parameter);
    return ((type == typeid(T)) || ...);
}

// A class that declares neither of its own (the member found is ZValueParameter's).
template <class T>
constexpr bool kReadsAndCommitsPlainly =
    std::is_same_v<decltype(&T::GetNormalized), double (ZValueParameter::*)() const>&&
        std::is_same_v<decltype(&T::CommitEffective), void (ZValueParameter::*)()>;

// The compile-time check sees only the listed classes, while a class derived from one could still
// override either member. The exact type match keeps such objects out, and they get null.
template <class... T>
ZValueParameter* PlainAmong(ZParameter& parameter)
{
    // A member pointer's type names the class that declares the member. If a listed class gains
    // its own GetNormalized or CommitEffective, the type changes and the build stops here.
    static_assert((kReadsAndCommitsPlainly<T> && ...));
    return IsExactlyOneOf<T...>(parameter) ? static_cast<ZValueParameter*>(&parameter) : nullptr;
}

template <class... T>
bool CommitsNothingAmong(const ZParameter& parameter)
{
    // Each class's commit is the root's own (empty) one.
    static_assert((std::is_same_v<decltype(&T::CommitEffective), void (ZParameter::*)()> && ...));
    return IsExactlyOneOf<T...>(parameter);
}
}  // namespace

// Null means only that the exact class is not listed. A result says nothing about other overrides:
// ZDecibelParameter is listed although it has its own GetInterpolationRamp.
ZValueParameter* ZPlainValueParameter(ZParameter& parameter)
{
    return PlainAmong<ZValueParameter, ZPercentParameter, ZTimeParameter, ZDecibelParameter, ZFrequencyParameter,
                      ZLogFrequencyParameter, ZGainParameter, ZPanParameter>(parameter);
}

// ZPanelParameter needs its own entry although it builds on ZSwitchParameter, because the match is
// exact. False means not listed, not that the class has something to commit.
bool ZCommitsNothing(const ZParameter& parameter)
{
    return CommitsNothingAmong<ZIntegerParameter, ZListParameter, ZSwitchParameter, ZPanelParameter>(parameter);
}

namespace
{
// The two constants are reciprocals, so a conversion there and back returns the same gain up to
// rounding. A factor of 2 has the logarithm 0.6931, which gives 6.02 decibels.
constexpr double kDecibelsPerNeper = 8.685889638065037;  // 20 / ln 10
constexpr double kNepersPerDecibel = 0.11512925464970228;  // ln 10 / 20

// The quality knob of an equaliser band: 20 - 19.95 x^(1/4).
ZString FormatRootScaledValue(double x)
{
    // The inner maximum keeps a slightly negative position from giving NaN. Position 0 shows 20,
    // 0.0625 has the fourth root 0.5 and shows about 10.03, and 1 shows 0.05.
    // ZRootScaledParameter::TextToNormalized is the inverse and must change together with this.
    return ZFormatter("{0;.2}").AppendDouble(20 - 19.95 * std::sqrt(std::sqrt(std::max(x, 0.0)))).GetText();
}

// A ramp from a to b over n samples (times scale); true when a and b differ by 1e-10 or more.
bool LinearRamp(double from, double to, int32_t samples, double& start, double& step)
{
    start = from;
    // A block of no samples gets step 0 instead of a division by zero.
    step = samples > 0 ? (to - from) / samples : 0.0;
    return true;
}
}

// ---- Value parameters ----

bool ZDecibelParameter::ScaleByFactor(double factor)
{
    // A gain factor becomes an addition in decibels: 0.5 adds about -6.02. A factor of 0 has the
    // logarithm minus infinity, which the clamp turns into the minimum.
    const double v =
        std::clamp(value_->Get() + std::log(factor) * kDecibelsPerNeper, value_->GetMinimum(), value_->GetMaximum());
    StoreEffective(v);
    value_->Set(v);
    return true;
}

namespace
{
// The ramp of a moving value, or the rest gain worked out anew (e and p: the effective and previous values).
[[gnu::noinline]] bool DecibelRamp(ZValueParameter& parameter, ZDecibelRestGain& rest, int32_t samples, double& start,
                                   double& step, double scale, double e, double p)
{
    if (std::fabs(e - p) >= 1e-10)
    {
        // The end points are converted to linear gains, so the ramp is straight in gain, not in
        // decibels. From -6.02 to 0 dB at scale 1 over 100 samples it starts near 0.5 and steps by
        // about 0.005, provided Reach allows the whole way.
        const double from = scale * std::exp(p * kNepersPerDecibel);
        const double to = scale * std::exp(e * kNepersPerDecibel);
        // Reach may return a gain short of the target for this block. With a scale of 0 or less
        // the target is taken directly, so the comparison below holds and neither the division by
        // scale nor the logarithm is evaluated.
        const double reached = scale > 0 ? ZRampHorizon::Reach(from, to, samples) : to;
        LinearRamp(from, reached, samples, start, step);
        // A ramp longer than the piece goes on from where it stands, in decibels again.
        parameter.SetPreviousEffective(reached == to ? e : std::log(reached / scale) * kDecibelsPerNeper);
        return true;
    }
    // The stored gain is keyed by exact equality, so even a difference below 1e-10 in the value
    // works it out anew. Both the value and the scale belong to the key, since the stored gain
    // already contains the scale.
    if (!rest.known || e != rest.decibels || scale != rest.scale)
    {
        rest.gain = scale * std::exp(e * kNepersPerDecibel);
        rest.decibels = e;
        rest.scale = scale;
        rest.known = true;
    }
    start = rest.gain;
    step = 0;
    return false;
}
}

// True means the gain moves through the block; false means a constant gain in start, with step 0.
// Once a ramp has reached its target the previous value equals the effective one, and the next
// call finds the parameter at rest.
bool ZDecibelParameter::GetInterpolationRamp(int32_t samples, double& start, double& step, double scale)
{
    // Both values are read once and handed on, so the check here and the ramp work on the same
    // pair.
    const double e = GetEffectiveValue();
    const double p = GetPreviousEffective();
    // At rest on the gain last worked out (most blocks): no call and no register saves for the exponentials.
    if (std::fabs(e - p) < 1e-10 && restGain_.known && e == restGain_.decibels && scale == restGain_.scale)
    {
        start = restGain_.gain;
        step = 0;
        return false;
    }
    return DecibelRamp(*this, restGain_, samples, start, step, scale, e, p);
}

ZPercentParameter::ZPercentParameter()
    : ZValueParameter(std::make_unique<ZBoundPercent>(ZValueBinding<double>(0.0), 0, 1))
{
}

ZString ZPercentParameter::NormalizedToText(double x) const { return FormatPercent(value_->PositionToValue(x)); }

// Typed numbers are percent while the value runs from 0 to 1: "25" becomes 0.25 before it is
// mapped to a position.
double ZPercentParameter::TextToNormalized(const ZString& text) const
{
    return value_->ValueToPosition(text.ToDouble() * 0.01);
}

ZString ZTimeParameter::NormalizedToText(double x) const { return FormatMilliseconds(value_->PositionToValue(x)); }

// The value is in seconds and the text in milliseconds, so "250" becomes 0.25.
double ZTimeParameter::TextToNormalized(const ZString& text) const
{
    return value_->ValueToPosition(text.ToDouble() * 0.001);
}

ZTimeOffParameter::ZTimeOffParameter()
    : ZTimeParameter(std::make_unique<ZBoundTimeOff>(ZValueBinding<double>(0.0), 0, 1))
{
    // The cast holds because the constructor has just created a ZBoundTimeOff. This caption is
    // what NormalizedToText shows at the bottom of the range.
    static_cast<ZBoundTimeOff&>(*value_).SetCaptionText("Peak");
}

ZString ZTimeOffParameter::NormalizedToText(double x) const
{
    if (x > 1e-10)
        return FormatMilliseconds(value_->PositionToValue(x));
    return static_cast<const ZBoundShapedDouble&>(*value_).GetCaptionText();
}

ZString ZFrequencyParameter::NormalizedToText(double x) const { return FormatFrequency(value_->PositionToValue(x)); }

double ZFrequencyParameter::TextToNormalized(const ZString& text) const
{
    return value_->ValueToPosition(ParseFrequency(text));
}

// Converts for storage only; the live value stays a plain frequency. With logStored_ set, 1000 is
// stored as 3, and FromStoredValue must undo exactly this.
double ZFrequencyParameter::ToStoredValue(double value) const { return logStored_ ? std::log10(value) : value; }

double ZFrequencyParameter::FromStoredValue(double stored) const
{
    if (!logStored_)
        return stored;
    double v = std::pow(10.0, stored);
    // The logarithm and the power do not return exactly to the bounds. With a maximum of 20000, a
    // result of 19999.99999 snaps to 20000, and anything outside the range is pulled to its
    // nearest bound.
    if (v < value_->GetMinimum() + 0.0001)
        v = value_->GetMinimum();
    else if (v > value_->GetMaximum() - 0.0001)
        v = value_->GetMaximum();
    return v;
}

ZString ZFrequencyOffParameter::NormalizedToText(double x) const
{
    if (x > 1e-10)
        return FormatFrequency(value_->PositionToValue(x));
    return static_cast<const ZBoundShapedDouble&>(*value_).GetCaptionText();
}

ZString ZFrequencyMaxTextParameter::NormalizedToText(double x) const
{
    // The mirror of the off classes: here the caption stands for the top position, with 1e-10 of
    // tolerance for rounding.
    if (x + 1e-10 >= 1)
        return static_cast<const ZBoundShapedDouble&>(*value_).GetCaptionText();
    return FormatFrequency(value_->PositionToValue(x));
}

ZString ZLogFrequencyParameter::NormalizedToText(double x) const
{
    // The value itself is the base-10 logarithm of the frequency, so a value of 3 is shown as
    // 1000. ZFrequencyParameter differs: it holds the frequency and takes the logarithm only for
    // storage.
    return FormatFrequency(std::pow(10.0, value_->PositionToValue(x)));
}

double ZLogFrequencyParameter::TextToNormalized(const ZString& text) const
{
    const double t = ParseFrequency(text);
    // Zero or a negative number has no logarithm, so such text goes to position 0.
    return t > 0 ? value_->ValueToPosition(std::log10(t)) : 0.0;
}

ZString ZGainParameter::NormalizedToText(double x) const
{
    // The value is the square root of the linear gain. A value of 0.5 means a gain of 0.25 and
    // shows about -12.04 dB; TextToNormalized takes the square root to get back.
    const double v = value_->PositionToValue(x);
    return FormatDecibels(v * v);
}

double ZGainParameter::TextToNormalized(const ZString& text) const
{
    const double dB = text.ToDouble();
    return value_->ValueToPosition(std::sqrt(std::exp(dB * kNepersPerDecibel)));
}

bool ZGainParameter::ScaleByFactor(double factor)
{
    // Since the gain is the square of the value, the value is scaled by the root of the factor:
    // 0.8 with a factor of 0.25 becomes 0.4, and the gain falls from 0.64 to 0.16. The sign of the
    // old value is dropped.
    const double v =
        std::clamp(std::sqrt(factor) * std::fabs(value_->Get()), value_->GetMinimum(), value_->GetMaximum());
    StoreEffective(v);
    value_->Set(v);
    return true;
}

namespace
{
// The gain parameter's ramp of a moving value (e and p: the effective and previous values).
[[gnu::noinline]] bool GainParameterRamp(ZValueParameter& parameter, int32_t samples, double& start, double& step,
                                         double scale, double e, double p)
{
    const double from = scale * p * p;
    const double to = scale * e * e;
    // Going on from a partial ramp takes a positive square root, which could not restore a
    // negative value. When either end is negative, or the scale is not positive, the ramp
    // therefore runs to its target within this block.
    const double reached = scale > 0 && p >= 0 && e >= 0 ? ZRampHorizon::Reach(from, to, samples) : to;
    LinearRamp(from, reached, samples, start, step);
    // A ramp longer than the piece goes on from where it stands.
    parameter.SetPreviousEffective(reached == to ? e : std::sqrt(reached / scale));
    return true;
}
}  // namespace

bool ZGainParameter::GetInterpolationRamp(int32_t samples, double& start, double& step, double scale)
{
    if (!ramped_)
        return ZValueParameter::GetInterpolationRamp(samples, start, step, scale);
    const double e = GetEffectiveValue();
    const double p = GetPreviousEffective();
    if (std::fabs(e - p) >= 1e-10)
        return GainParameterRamp(*this, samples, start, step, scale, e, p);
    // At rest the gain costs two multiplications, so nothing is cached here, unlike in the decibel
    // ramp.
    start = scale * e * e;
    step = 0;
    return false;
}

ZString ZValueParameterB::NormalizedToText(double x) const
{
    if (x + 1e-10 >= 1)
        return static_cast<const ZBoundShapedDouble&>(*value_).GetCaptionText();
    return value_->FormatPosition(x);
}

bool ZValueParameterB::ScaleByFactor(double factor)
{
    const double v =
        std::clamp(value_->Get() + std::log(factor) * kDecibelsPerNeper, value_->GetMinimum(), value_->GetMaximum());
    StoreEffective(v);
    value_->Set(v);
    return true;
}

// With ramped_ set the value is treated as decibels and shares DecibelRamp, including the stored
// rest gain; otherwise the base class decides.
bool ZValueParameterB::GetInterpolationRamp(int32_t samples, double& start, double& step, double scale)
{
    if (!ramped_)
        return ZValueParameter::GetInterpolationRamp(samples, start, step, scale);
    return DecibelRamp(*this, restGain_, samples, start, step, scale, GetEffectiveValue(), GetPreviousEffective());
}

ZString ZRootScaledParameter::NormalizedToText(double x) const { return FormatRootScaledValue(x); }

double ZRootScaledParameter::TextToNormalized(const ZString& text) const
{
    // Squaring twice gives the fourth power and removes the negative sign. "10.025" gives -0.5 and
    // position 0.0625; "0" gives slightly more than 1 and is clamped.
    const double v = (text.ToDouble() - 20) / 19.95;
    return std::clamp((v * v) * (v * v), 0.0, 1.0);
}

ZString ZSignedValueParameter::NormalizedToText(double x) const
{
    // Rounding can leave a tiny non-zero value where the range crosses zero; it gets the bare text
    // instead of the value's own format.
    if (std::fabs(value_->PositionToValue(x)) < 1e-10)
        return "0";
    return value_->FormatPosition(x);
}

ZString ZPanParameter::NormalizedToText(double x) const { return FormatPan(float(value_->PositionToValue(x))); }

double ZPanParameter::TextToNormalized(const ZString& text) const
{
    return value_->ValueToPosition(text.ToDouble() * 0.01);
}

// ---- ZIntegerParameter ----

ZIntegerParameter::ZIntegerParameter() : value_(std::make_unique<ZBoundInt>()) {}

ZIntegerParameter::ZIntegerParameter(std::unique_ptr<ZBoundInt> value) : value_(std::move(value)) {}

bool ZIntegerParameter::SetNormalized(double x)
{
    const double minimum = value_->GetMinimum();
    const double maximum = value_->GetMaximum();
    // The range is computed in doubles because maximum minus minimum can overflow 32 bits. In the
    // default rounding mode halves go to the even integer: in a range 0 to 5, position 0.5 is 2.5
    // and becomes 2, while 0.7 is 3.5 and becomes 4.
    const double target = std::max(std::min(minimum + (maximum - minimum) * x, maximum), minimum);
    const int32_t v = int32_t(std::nearbyint(target));
    if (v == value_->Get())
        return false;
    value_->Set(v);
    PostValueChanged();
    return true;
}

double ZIntegerParameter::GetNormalized() const
{
    // A range of a single value reports position 0, which avoids dividing zero by zero.
    const double range = double(value_->GetMaximum()) - double(value_->GetMinimum());
    if (range == 0)
        return 0;
    return std::clamp((value_->Get() - double(value_->GetMinimum())) / range, 0.0, 1.0);
}

double ZIntegerParameter::GetDefaultNormalized() const
{
    const double range = double(value_->GetMaximum()) - double(value_->GetMinimum());
    if (range == 0)
        return 0;
    return std::clamp((value_->GetDefault() - double(value_->GetMinimum())) / range, 0.0, 1.0);
}

int32_t ZIntegerParameter::GetStepCount() const { return value_->GetStepCount(); }

void ZIntegerParameter::Randomize()
{
    if (!randomizable_)
        return;
    const uint64_t s = ZRandomState::Draw();
    const uint32_t drawn = uint32_t(s >> 16);
    // The span counts both ends and needs 64 bits, as the full integer range has 4294967296
    // values. For 1 to 4 the span is 4, and a draw of 10 leaves remainder 2 and gives 3.
    const int64_t span = int64_t(value_->GetMaximum()) - int64_t(value_->GetMinimum()) + 1;
    if (span <= 0)
        return;
    value_->Set(int32_t(value_->GetMinimum() + int64_t(drawn % uint64_t(span))));
}

void ZIntegerParameter::LoadStoreState(ZStoreContext& context, bool commonKey)
{
    if (!TakesPartIn(context))
        return;
    if (context.IsSaving())
    {
        // A missing attribute means the default, so changing a default also changes what earlier
        // saved states load as. Under the common key the value is written even when it equals the
        // default.
        if (!commonKey && value_->Get() == value_->GetDefault())
            return;
        context.node->SetAttribute(ZXMLKey(GetStoreKey(true, commonKey)), ZVariant(value_->Get()));
        return;
    }
    const ZXMLKey key = GetStoreXMLKey(context.UsesShortKeys(), commonKey);
    const ZVariant* attribute = context.node->FindAttribute(key);
    int32_t v = attribute != nullptr ? attribute->ToInt32() : value_->GetDefault();
    // Stored numbers may lie outside the present range, so they are clamped before they reach the
    // value.
    v = std::clamp(v, value_->GetMinimum(), value_->GetMaximum());
    value_->Set(v);
}

// ---- ZListParameter ----

ZListParameter::ZListParameter(const char* const* names, int32_t count, int32_t defaultIndex)
    : value_(names, count, defaultIndex)
{
}

bool ZListParameter::SetNormalized(double x)
{
    const int32_t index = value_.IndexOfPosition(x);
    if (index == value_.Get())
        return false;
    value_.Set(index);
    value_.Clamp();
    PostValueChanged();
    return true;
}

double ZListParameter::GetNormalized() const
{
    const int32_t n = value_.GetCount();
    if (n < 2)
        return 0;
    // Items sit at equal steps from 0 to 1: index 3 of 5 items is 0.75. Lists with fewer than two
    // items have returned already, so the divisor is at least 1.
    return double(std::clamp(value_.Get(), 0, n - 1)) / double(n - 1);
}

double ZListParameter::GetDefaultNormalized() const
{
    const int32_t n = value_.GetCount();
    if (n < 2)
        return 0;
    return double(std::clamp(value_.GetDefault(), 0, n - 1)) / double(n - 1);
}

void ZListParameter::InitChoice(ZAudioPluginRoot* owner, const ZString& name, const ZString& key,
                                const ZString& helpText, int32_t index)
{
    SetNames(owner, name, key, helpText);
    SetFlagBits(kFlagImmediate);
    value_.Set(index);
    value_.Clamp();
    value_.SetDefault(index);
    // Keeps the upper three option bits and replaces the lower five with 0x15; 0xFF, for example,
    // becomes 0xF5.
    value_.SetOptions(uint8_t((value_.GetOptions() & 0xE0) | 0x15));
}

void ZListParameter::LoadStoreState(ZStoreContext& context, bool commonKey)
{
    if (!TakesPartIn(context))
        return;
    if (context.IsSaving())
    {
        value_.Clamp();
        if (!commonKey && value_.Get() == value_.GetDefault())
            return;
        const ZXMLKey key(GetStoreKey(true, commonKey));
        // Text storage ties the saved choice to the item's name, so it survives a reordering of
        // the list; a stored index does not.
        if (value_.StoresByText())
            context.node->SetAttribute(key, ZVariant(value_.GetItemText(value_.Get())));
        else
            context.node->SetAttribute(key, ZVariant(value_.Get()));
        return;
    }
    int32_t index = value_.GetDefault();
    if (context.UsesShortKeys())
    {
        const ZXMLKey key = GetStoreXMLKey(true, commonKey);
        if (const ZVariant* v = context.node->FindAttribute(key))
            index = value_.StoresByText() ? value_.FindItem(v->ToString()) : v->ToInt32();
    }
    else
    {
        const ZString longKey = GetStoreKey(false, commonKey);
        // Long-key trees keep the text under the key with "Enum" appended and the number under the
        // plain key. Text wins when both are present. With short keys one attribute carries either
        // form, so the branch above reads it according to StoresByText.
        const ZVariant* text =
            value_.StoresByText() ? context.node->FindAttribute(ZXMLKey(longKey + ZString("Enum"))) : nullptr;
        if (text != nullptr)
            index = value_.FindItem(text->ToString());
        else if (const ZVariant* number = context.node->FindAttribute(ZXMLKey(longKey)))
            index = number->ToInt32();
    }
    const int32_t count = value_.GetCount();
    // An empty list is handled apart because a clamp with an upper bound of -1 below its lower
    // bound 0 is undefined. Otherwise a negative index becomes 0 and one too large becomes the
    // last item.
    index = count > 0 ? std::clamp(index, 0, count - 1) : 0;
    value_.Set(index);
    value_.Clamp();
}

// ---- ZSwitchParameter ----

ZSwitchParameter::ZSwitchParameter(bool defaultState) : ownState_(defaultState), defaultState_(defaultState) {}

// Null goes back to the parameter's own state. The current state is copied into the new target
// before the pointer moves, so binding keeps the switch position and overwrites what the variable
// held. The variable is not owned and must outlive its binding.
void ZSwitchParameter::BindState(std::atomic<bool>* variable)
{
    std::atomic<bool>* target = variable != nullptr ? variable : &ownState_;
    target->store(state_->load(std::memory_order_relaxed), std::memory_order_relaxed);
    state_ = target;
}

bool ZSwitchParameter::WriteState(bool on)
{
    // The changed mark is raised even when the new state equals the old one; only the return value
    // tells whether the state really differed.
    changed_.store(true, std::memory_order_relaxed);
    return state_->exchange(on, std::memory_order_relaxed) != on;
}

bool ZSwitchParameter::SetNormalized(double x)
{
    const bool on = x >= 0.5;
    if (on == GetState())
        return false;
    WriteState(on);
    PostValueChanged();
    FireValueChanged();
    return true;
}

// Only "0" and "off", in any letter case and with surrounding blanks, switch off. Everything else,
// including empty text and "0.0", switches on.
double ZSwitchParameter::TextToNormalized(const ZString& text) const
{
    ZString trimmed = text;
    trimmed.Trim();
    if (trimmed.EqualsNoCase("0") || trimmed.EqualsNoCase("off"))
        return 0;
    return 1;
}

void ZSwitchParameter::InitSwitch(ZAudioPluginRoot* owner, const ZString& name, const ZString& key,
                                  const ZString& helpText, bool defaultState, int32_t option, bool styleFlag)
{
    SetNames(owner, name, key, helpText);
    SetFlagBits(kFlagImmediate);
    defaultState_ = defaultState;
    WriteState(defaultState);
    // The upper four style bits stay. The lower four become 0x9 with the flag set and 0xC without
    // it.
    style_ = uint8_t((style_ & 0xF0) | 0x08 | (styleFlag ? 0x01 : 0x04));
    option_ = option;
}

void ZSwitchParameter::LoadStoreState(ZStoreContext& context, bool commonKey)
{
    if (!TakesPartIn(context))
        return;
    if (context.IsSaving())
    {
        if (!commonKey && GetState() == defaultState_)
            return;
        context.node->SetAttribute(ZXMLKey(GetStoreKey(true, commonKey)), ZVariant(GetState()));
        return;
    }
    const ZXMLKey key = GetStoreXMLKey(context.UsesShortKeys(), commonKey);
    const ZVariant* stored = context.node->FindAttribute(key);
    const int32_t v = stored != nullptr ? stored->ToInt32() : (defaultState_ ? 1 : 0);
    WriteState(v != 0);
}

// ---- ZPanelParameter ----

ZPanelParameter::ZPanelParameter() = default;

ZPanelParameter::~ZPanelParameter() = default;

// Same threshold as the plain switch, but it only posts the change and does not call
// FireValueChanged.
bool ZPanelParameter::SetNormalized(double x)
{
    const bool on = x >= 0.5;
    if (on == GetState())
        return false;
    WriteState(on);
    PostValueChanged();
    return true;
}

void ZPanelParameter::PresetHook()
{
    if (presetManager_ != nullptr)
        presetManager_->ApplyOwnerPresetHook();
}

void ZPanelParameter::Randomize()
{
    if (presetManager_ != nullptr)
        presetManager_->Randomize();
}

// Drops the pointers without destroying the controls. UpdateControlState then returns 0 until a
// control is set again.
void ZPanelParameter::DetachControl()
{
    control_ = nullptr;
    secondControl_ = nullptr;
}

int32_t ZPanelParameter::UpdateControlState()
{
    if (control_ == nullptr)
        return 0;
    if ((panelFlags_ & kPanelSwitchable) != 0)
        control_->SetOnState(GetState());
    control_->SetEnabledBit(HasFlag(kFlagEnabled));
    return control_->SetVisible((GetFlags2() & kFlags2Visible) != 0);
}

void ZPanelParameter::RefreshControl()
{
    UpdateControlState();
    if (presetManager_ != nullptr)
        presetManager_->UpdatePresetDisplay();
}

// Takes ownership and destroys any earlier manager. Null removes it, and the preset methods here
// then do nothing.
void ZPanelParameter::SetPresetManager(std::unique_ptr<ZPresetManager> manager) { presetManager_ = std::move(manager); }

void ZPanelParameter::LoadStoreState(ZStoreContext& context, bool commonKey)
{
    if (!TakesPartIn(context))
        return;
    if ((panelFlags_ & kPanelSwitchable) != 0)
        ZSwitchParameter::LoadStoreState(context, commonKey);
    if ((panelStyle_ & kStyleCollapsible) != 0)
    {
        if (context.IsSaving())
        {
            // A panel that starts collapsed must write its state even when expanded: without the
            // stored false, loading would fall back to the style and collapse it again.
            if (collapsed_ || (panelStyle_ & kStyleCollapsedByDefault) != 0)
                context.node->SetAttribute(ZXMLKey(GetStoreKey(true, commonKey) + ZString("Collapsed")),
                                           ZVariant(collapsed_));
        }
        else if (!IsPresetTree(*context.node))
        {
            // Preset trees do not get here, so loading a preset leaves the panel folded or open as
            // it was.
            const ZXMLKey key(GetStoreKey(context.UsesShortKeys(), commonKey) + ZString("Collapsed"));
            const ZVariant* attribute = context.node->FindAttribute(key);
            collapsed_ = attribute != nullptr ? attribute->ToBool() : (panelStyle_ & kStyleCollapsedByDefault) != 0;
        }
    }
    if (presetManager_ != nullptr && !IsPresetTree(*context.node))
    {
        // The group's current preset, under the header's own key; a preset never names another.
        const ZString key = GetStoreKey(context.IsSaving() || context.UsesShortKeys(), commonKey);
        // The child node serves both directions, with the context's flags telling Store whether to
        // save or load. If it ends up without attributes and children it is deleted, so no empty
        // node stays in the tree; the reference must not be used after that.
        ZXMLNode& child = context.node->SubItem(key + ZString("PresetManager"));
        ZStoreContext childContext{context.flags, &child};
        presetManager_->GetCurrentPreset().Store(childContext);
        if (child.GetAttributeCount() == 0 && child.GetChildCount() == 0)
            child.Delete();
    }
}

// Clears the lower six panel flags and resets the style, so it has to run before the callers set
// their own flags. The upper two flag bits survive.
void ZPanelParameter::InitPanelCommon(ZAudioPluginRoot* owner, const ZString& name, const ZString& key,
                                      const ZString& helpText)
{
    panelStyle_ = 0x50;
    panelFlags_ &= uint8_t(~0x3Fu);
    SetFlagBits(kFlagNotPanel, false);
    collapsed_ = false;
    displayStyle = 2;
    SetNames(owner, name, key, helpText);
    SetFlagBits(kFlagImmediate);
}

void ZPanelParameter::InitPanelSwitch(ZAudioPluginRoot* owner, const ZString& name, const ZString& key,
                                      const ZString& helpText, bool styleFlag, bool defaultState)
{
    InitPanelCommon(owner, name, key, helpText);
    // The switchable flag decides whether LoadStoreState stores the on state and whether
    // UpdateControlState shows it on the control.
    panelFlags_ = uint8_t(panelFlags_ | kPanelSwitchable | (styleFlag ? kPanelStyleFlag : 0));
    defaultState_ = defaultState;
    WriteState(defaultState);
}

void ZPanelParameter::InitPanel(ZAudioPluginRoot* owner, const ZString& name, const ZString& key,
                                const ZString& helpText, bool styleFlag)
{
    // Without the switchable flag the state is fixed to off here and takes no part in storing;
    // only the collapsed state and the presets can.
    InitPanelCommon(owner, name, key, helpText);
    panelFlags_ = uint8_t(panelFlags_ | (styleFlag ? kPanelStyleFlag : 0));
    defaultState_ = false;
    WriteState(false);
    SetFlagBits(kFlagHeader);
}
