/*
 * Gives an 8-bit switch and a power-of-two exponent the text, step and knob-position conversions
 * of a bound value. Edits of the switch by number, step, position or typed text run through Store,
 * which writes the byte, marks it changed and lets Clamp pull it into range. Positions pass
 * through the shaping curve of the base on the way in and out. The exponent type keeps the small
 * exponent as its value and turns it into a power of two only in its texts.
 */
#include "library/plugin/definition/ZDefinitionSettings.h"

#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/values/ZGuiSeams.h"

#include <algorithm>
#include <cmath>

namespace
{
int32_t ReadInteger(const ZString& text) { return ZVariant(text).ToInt32(); }
}  // namespace

ZBoundBool::ZBoundBool() = default;

void ZBoundBool::Set(bool on) { Store(on ? 1 : 0); }

bool ZBoundBool::Store(int32_t value)
{
    // The result compares the byte before and after clamping, so false means that nothing moved,
    // even though changed_ is set either way. Raising 1 to 2 on the range 0 to 1 ends at 1 again
    // and returns false.
    const uint8_t before = GetRaw();
    *variable_ = uint8_t(value);
    changed_ = true;
    Clamp();
    return GetRaw() != before;
}

// Looks at the first character only: "10" gives 1, "0.5" gives 0. Unlike Store, it leaves changed_
// alone unless Clamp has to correct the byte.
void ZBoundBool::SetText(const ZString& text)
{
    *variable_ = uint8_t(!text.IsEmpty() && text[0] != u'0');
    Clamp();
}

ZString ZBoundBool::GetText() const { return ZString::FromInteger(GetRaw()); }

bool ZBoundBool::ResetToDefault() { return Store(default_); }

void ZBoundBool::LoadDescription(ZXMLNode& node)
{
    if (const ZVariant* attribute = node.FindAttribute("id"))
        SetKey(attribute->ToString());
    if (const ZVariant* attribute = node.FindAttribute("min"))
        minimum_ = int8_t(attribute->ToInt32());
    if (const ZVariant* attribute = node.FindAttribute("max"))
        maximum_ = int8_t(attribute->ToInt32());
    // GetCachedAttribute answers for the latest successful HasAttribute, so each value is fetched
    // before another key is looked up.
    const bool hasDefault = node.HasAttribute("default");
    if (hasDefault)
    {
        default_ = int8_t(node.GetCachedAttribute().ToInt32());
        *variable_ = uint8_t(default_);
    }
    if (node.HasAttribute("value"))
    {
        *variable_ = uint8_t(node.GetCachedAttribute().ToInt32());
        // A description with a value but no default uses that value as the default too, so
        // ResetToDefault returns to it.
        if (!hasDefault)
            default_ = int8_t(*variable_);
    }
    if (node.HasAttribute("inc"))
        inc_ = int8_t(node.GetCachedAttribute().ToInt32());
    if (node.HasAttribute("maxinc"))
        maxInc_ = int8_t(node.GetCachedAttribute().ToInt32());
    else
        maxInc_ = std::max(inc_, maxInc_);
    if (node.HasAttribute("format"))
        format_ = ZTinyString(node.GetCachedAttribute().ToString());
    RangeChanged();
}

const ZEditFilter& ZBoundBool::GetTextFilter() const { return ZEditFilter::Integer(); }

ZString ZBoundBool::FormatValue() const { return ZString::FromInteger(GetRaw()); }

bool ZBoundBool::ParseValue(const ZString& text)
{
    if (!format_.IsEmpty())
    {
        const ZString pattern = format_.ToString();
        const int32_t at = pattern.Find(ZString("{0"));
        // The one field of the format: the digits between the pattern's fixed prefix and suffix.
        if (at < 0 || CountFormatPlaceholders(pattern) != 1 || text.Length() < at || text.Left(at) != pattern.Left(at))
            return false;
        // With the format "x{0}" and the text "x1", at is 1 and the number is read from "1". A
        // text with another prefix is refused and the value stays as it was.
        return Store(ReadInteger(text.Mid(at, text.Length() - at)));
    }
    return Store(!text.IsEmpty() && text[0] != u'0' ? 1 : 0);
}

void ZBoundBool::Clamp()
{
    // The byte is read as signed: a step down from 0 stores 255, which reads as -1 and is raised
    // to the minimum 0 instead of being cut to the maximum.
    const int32_t v = int8_t(*variable_);
    const int32_t c = std::clamp<int32_t>(v, minimum_, std::max(minimum_, maximum_));
    if (c != v)
    {
        *variable_ = uint8_t(c);
        changed_ = true;
    }
}

bool ZBoundBool::StepBy(int32_t count, int32_t shift)
{
    // Each shift doubles the step up to maxInc_: with inc_ 1 and maxInc_ 10, shift 3 gives 8 and
    // shift 4 gives 10. Bounding the shift at 20 keeps the product within 32 bits.
    const int32_t step = std::min<int32_t>(inc_ * (1 << std::clamp(shift, 0, 20)), maxInc_);
    return Store(int32_t(GetRaw()) + count * step);
}

bool ZBoundBool::StepFine(int32_t delta)
{
    // Four units of delta make one step, but any movement counts for at least one: 3 gives 1, -9
    // gives -2, and 0 stays put.
    const int32_t n = std::max(std::abs(delta) / 4, 1);
    return Store(int32_t(GetRaw()) + (delta < 0 ? -n : (delta > 0 ? n : 0)) * inc_);
}

double ZBoundBool::ValueToPosition(double value) const
{
    // An empty range would divide by zero below.
    if (maximum_ == minimum_)
        return 0.0;
    return ShapePosition(std::clamp((value - minimum_) / double(maximum_ - minimum_), 0.0, 1.0));
}

double ZBoundBool::GetPosition() const
{
    if (maximum_ == minimum_)
        return minimum_;
    return ValueToPosition(GetRaw());
}

int32_t ZBoundBool::FromPosition(double position) const
{
    // The minimum is added after the cast, so truncation acts on an offset from zero and rounds to
    // nearest for negative minimums too.
    return minimum_ + int32_t(double(maximum_ - minimum_) * UnshapePosition(position) + 0.5);
}

bool ZBoundBool::SetPosition(double position) { return Store(FromPosition(position)); }

ZString ZBoundBool::FormatPosition(double position) const { return ZString::FromInteger(FromPosition(position)); }

double ZBoundBool::ParsePosition(const ZString& text) const
{
    return ValueToPosition(!text.IsEmpty() && text[0] != u'0' ? 1 : 0);
}

void ZBoundBool::RangeChanged()
{
    Clamp();
    // 8-bit bounds span at most 255, and 255 x 0.00025 truncates to 0, so the step comes out as 1
    // and its cap as 10.
    const int32_t inc = int32_t((maximum_ - minimum_) * 0.00025);
    inc_ = int8_t(inc < 2 ? 1 : inc);
    maxInc_ = int8_t(10 * inc_);
}

double ZBoundBool::PositionToValue(double position) const { return FromPosition(position); }

void ZBoundBool::PositionsToValues(double* positions, int32_t count) const
{
    // Converts in place without rounding: on 0 to 1 an unshaped 0.3 stays 0.3, where
    // PositionToValue gives 0.
    UnshapePositions(positions, count);
    for (int32_t i = 0; i < count; ++i)
        positions[i] = minimum_ + double(maximum_ - minimum_) * positions[i];
}

void ZBoundBool::PositionsToValues(float* positions, int32_t count) const
{
    UnshapePositions(positions, count);
    for (int32_t i = 0; i < count; ++i)
        positions[i] = float(minimum_ + double(maximum_ - minimum_) * positions[i]);
}

ZBoundPowerOfTwo::ZBoundPowerOfTwo() : ZBoundInt(ZValueBinding<int32_t>(0), 0, 3) { SetSteps(1, 10); }

int32_t ZBoundPowerOfTwo::ExponentOf(const ZString& text)
{
    int32_t n = ReadInteger(text);
    if (n < 2)
        return 0;
    int32_t e = 1;
    // The text "100" halves through 50, 25, 12 and 6 to 3, giving 6. The result is not limited to
    // the setting's range here.
    while (n > 3)
    {
        n >>= 1;
        ++e;
    }
    return e;
}

ZString ZBoundPowerOfTwo::FormatValue() const
{
    // The bound keeps the shift defined whatever range the setting is given.
    const int32_t e = std::clamp(Get(), 0, 30);
    return ZString::FromInteger(int64_t(1) << e);
}

bool ZBoundPowerOfTwo::ParseValue(const ZString& text) { return StoreClamped(ExponentOf(text)); }

ZString ZBoundPowerOfTwo::FormatPosition(double position) const
{
    // The exponent is interpolated before the power is taken: on 0 to 3, position 0.5 gives 1.5
    // and the text "3".
    const double v = GetMinimum() + double(GetMaximum() - GetMinimum()) * position;
    return ZString::FromInteger(int64_t(std::llround(std::pow(2.0, v))));
}

double ZBoundPowerOfTwo::ParsePosition(const ZString& text) const { return ValueToPosition(ExponentOf(text)); }
