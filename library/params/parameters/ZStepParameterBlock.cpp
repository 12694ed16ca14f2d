/*
 * Implements a remembered editor tab, an integer shown as a power of two, and a 32-bit float
 * percentage. The percentage keeps its set value apart from an effective value and a previous
 * effective value: SetNormalized writes the first, SetEffectiveNormalized the second, and
 * CommitEffective copies the set value over both others. These copies are separate relaxed
 * atomics, so another thread may see one change before the other. The tab and the percentage leave
 * a default setting out of the store unless the common key is used, and loading turns the missing
 * attribute back into that default.
 */
#include "library/params/parameters/ZStepParameterBlock.h"

#include "library/core/strings/ZFormatter.h"
#include "library/core/strings/ZValueText.h"

#include <algorithm>
#include <cmath>

// ---- ZTabParameter ----

void ZTabParameter::LoadStoreState(ZStoreContext& context, bool commonKey)
{
    if (key_.IsEmpty() || (key_.Length() == 1 && key_[0] == u'~') || !TakesPartIn(context))
        return;
    if (context.IsSaving())
    {
        if (!commonKey && GetSelectedTab() < 1)
            return;
        context.node->SetAttribute(ZXMLKey(GetStoreKey(true, commonKey) + ZString("Tab")), ZVariant(GetSelectedTab()));
        return;
    }
    // Saving writes the short key form, while loading follows the form the context asks for; both
    // need the same "Tab" ending to find the attribute again.
    const ZXMLKey key(GetStoreKey(context.UsesShortKeys(), commonKey) + ZString("Tab"));
    const ZVariant* attribute = context.node->FindAttribute(key);
    SetSelectedTab(attribute != nullptr ? attribute->ToInt32() : 0);
}

void ZTabParameter::DetachControl()
{
    control_ = nullptr;
    secondControl_ = nullptr;
}

void ZTabParameter::RegisterWithoutKey(ZAudioPluginRoot* owner, const ZString& name)
{
    SetNames(owner, name, "~", ZString());
    SetFlagBits(kFlagHeader);
    // Keeps the top two style bits and replaces the lower six: 0x85 becomes 0x80 | 0x3A = 0xBA.
    tabStyle_ = uint8_t((tabStyle_ & 0xC0) | 0x3A);
    option_ = 4;
    SetSelectedTab(0);
}

// ---- ZPowerOfTwoParameter ----

ZString ZPowerOfTwoParameter::NormalizedToText(double x) const
{
    const double minimum = value_->GetMinimum();
    const double maximum = value_->GetMaximum();
    // Ties go to the even exponent under the default rounding mode: over 0 .. 5, x = 0.5 gives
    // 2.5, then 2, shown as 4.
    const int64_t e = int64_t(std::nearbyint(minimum + (maximum - minimum) * x));
    // Shifting a 32-bit number by 32 or more is undefined, so the mask wraps the exponent: 33
    // shows as 2.
    const uint32_t power = uint32_t(1) << uint32_t(e & 31);
    if (value_->GetFormat().IsEmpty())
        return ZString::FromInteger(int64_t(power));
    return ZFormatter(value_->GetFormat().ToString()).AppendInteger(int64_t(power)).GetText();
}

double ZPowerOfTwoParameter::TextToNormalized(const ZString& text) const
{
    int64_t n = 0;
    int32_t i = 0;
    const bool negative = text.Length() > 0 && text[0] == u'-';
    if (negative)
        ++i;
    // Reading stops at the first character that is not a digit. The bound on n stops it long
    // before the multiplication could overflow 64 bits.
    for (; i < text.Length() && text[i] >= u'0' && text[i] <= u'9' && n < (int64_t(1) << 40); ++i)
        n = n * 10 + (text[i] - u'0');
    if (negative)
        n = -n;
    // "100" gives log2 of about 6.64 and so exponent 6, which shows as 64. Zero and negative
    // numbers have no logarithm and pass through as the exponent, so text without leading digits
    // means exponent 0.
    const double exponent = n >= 1 ? std::floor(std::log2(double(n))) : double(n);
    return value_->ValueToPosition(exponent);
}

// ---- ZFloatPercentParameter ----

ZFloatPercentParameter::ZFloatPercentParameter()
    : ZFloatPercentParameter(std::make_unique<ZBoundFloat>(ZValueBinding<float>(0.0f), 0.0f, 1.0f))
{
}

ZFloatPercentParameter::ZFloatPercentParameter(std::unique_ptr<ZBoundFloat> value) : value_(std::move(value))
{
    // Both copies start at the value itself, so the previous and current effective values agree
    // before the first commit.
    effective_.store(value_->Get(), std::memory_order_relaxed);
    previousEffective_.store(value_->Get(), std::memory_order_relaxed);
}

// Leaves the set value and the previous effective value alone, so the next CommitEffective
// overwrites what is written here.
void ZFloatPercentParameter::SetEffectiveNormalized(double x)
{
    const float range = value_->GetMaximum() - value_->GetMinimum();
    effective_.store(float(range * value_->UnshapePosition(x)) + value_->GetMinimum(), std::memory_order_relaxed);
    effectiveChanged_.store(true, std::memory_order_relaxed);
    FireValueChanged();
}

bool ZFloatPercentParameter::SetNormalized(double x)
{
    const float before = value_->Get();
    value_->Set(float(value_->PositionToValue(x)));
    value_->Clamp();
    PostValueChanged();
    // Compared after the clamp, so a move past the end of the range from a value already there
    // reports no change, though the change notice above is posted regardless.
    return value_->Get() != before;
}

void ZFloatPercentParameter::CommitEffective()
{
    effective_.store(value_->Get(), std::memory_order_relaxed);
    effectiveChanged_.store(true, std::memory_order_relaxed);
    previousEffective_.store(value_->Get(), std::memory_order_relaxed);
}

ZString ZFloatPercentParameter::NormalizedToText(double x) const { return FormatPercent(value_->PositionToValue(x)); }

double ZFloatPercentParameter::TextToNormalized(const ZString& text) const
{
    return value_->ValueToPosition(text.ToDouble() * 0.01);
}

void ZFloatPercentParameter::LoadStoreState(ZStoreContext& context, bool commonKey)
{
    if (!TakesPartIn(context))
        return;
    if (context.IsSaving())
    {
        const double v = double(value_->Get());
        // The default gets no attribute of its own, but its keyed modulation still has to be
        // stored, hence the call before returning.
        if (!commonKey && std::fabs(v - double(value_->GetDefault())) < 1e-10)
        {
            LoadStoreKeyedModulation(context, false);
            return;
        }
        context.node->SetAttribute(ZXMLKey(GetStoreKey(true, commonKey)), ZVariant(v));
    }
    else
    {
        const ZXMLKey key = GetStoreXMLKey(context.UsesShortKeys(), commonKey);
        const ZVariant* attribute = context.node->FindAttribute(key);
        double v = attribute != nullptr ? attribute->ToDouble() : double(value_->GetDefault());
        // Not a number: the default (a clamp would keep it).
        if (std::isnan(v))
            v = double(value_->GetDefault());
        // An out-of-range stored number is pulled to the nearest end: 1.7 over 0 .. 1 loads as 1.
        // The effective value takes the same clamped number, so it needs no commit to follow the
        // load.
        const float f = std::clamp(float(v), value_->GetMinimum(), value_->GetMaximum());
        effective_.store(f, std::memory_order_relaxed);
        effectiveChanged_.store(true, std::memory_order_relaxed);
        value_->MarkSet();
        value_->Replace(f);
    }
    LoadStoreKeyedModulation(context, commonKey);
}

// ---- ZModulatorParameterGroup ----

ZModulatorParameterGroup::ZModulatorParameterGroup()
    : offset(std::make_unique<ZBoundSignedDouble>(ZValueBinding<double>(0.0), -12.0, 12.0))
{
}
