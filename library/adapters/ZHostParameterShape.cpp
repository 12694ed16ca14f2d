#include "library/adapters/ZHostParameterShape.h"

#include "library/params/parameters/ZParameter.h"

#include <algorithm>

namespace
{
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The length of the number the text begins with (sign, digits, one point), 0 when it has none.
int32_t NumberLength(const ZString& text)
{
    int32_t i = 0;
    const int32_t n = text.Length();
    if (i < n && (text[i] == u'+' || text[i] == u'-' || text[i] == u'\u2212'))
        ++i;
    int32_t digits = 0;
    bool point = false;
    for (; i < n; ++i)
    {
        if (IsDigit(text[i]))
            ++digits;
        else if (text[i] == u'.' && !point)
            point = true;
        else
            break;
    }
    return digits > 0 ? i : 0;
}

// What follows the number, when it reads as a unit: a letter, '%' or a degree sign first, no digits in it.
bool UnitAfterNumber(const ZString& text, ZString& unit)
{
    ZString trimmed = text;
    trimmed.Trim();
    const int32_t number = NumberLength(trimmed);
    if (number == 0)
        return false;
    unit = trimmed.Mid(number, trimmed.Length() - number);
    unit.Trim();
    if (unit.IsEmpty())
        return true;
    const char16_t first = unit[0];
    const bool letter = (first >= u'a' && first <= u'z') || (first >= u'A' && first <= u'Z') || first == u'\u00b5';
    if (!letter && first != u'%' && first != u'\u00b0')
        unit = ZString();
    for (int32_t i = 0; i < unit.Length(); ++i)
        if (IsDigit(unit[i]))
            unit = ZString();
    return true;
}

// The unit without a decimal prefix ("kHz" -> "Hz", "ms" -> "s"); itself when it has none.
ZString WithoutPrefix(const ZString& unit)
{
    if (unit.Length() < 2)
        return unit;
    const char16_t first = unit[0];
    if (first == u'k' || first == u'M' || first == u'm' || first == u'\u00b5' || first == u'u')
        return unit.Mid(1, unit.Length() - 1);
    return unit;
}
}  // namespace

ZString ZHostParameterShape::UnitOfTexts(const std::vector<ZString>& texts)
{
    std::vector<ZString> units;
    for (const ZString& text : texts)
    {
        ZString unit;
        if (UnitAfterNumber(text, unit) && std::find(units.begin(), units.end(), unit) == units.end())
            units.push_back(unit);
    }
    if (units.empty() || units[0].IsEmpty())
        return units.size() == 1 ? units[0] : ZString();
    if (units.size() == 1)
        return units[0];
    const ZString base = WithoutPrefix(units[0]);
    for (const ZString& unit : units)
        if (unit.IsEmpty() || WithoutPrefix(unit) != base)
            return ZString();
    return base;
}

bool ZHostParameterShape::AreNames(const std::vector<ZString>& texts)
{
    for (const ZString& text : texts)
    {
        ZString trimmed = text;
        trimmed.Trim();
        if (NumberLength(trimmed) > 0)
            return false;
    }
    return true;
}

ZHostParameterShape ZHostParameterShape::Of(const ZParameter& parameter)
{
    ZHostParameterShape shape;
    const int32_t steps = parameter.GetStepCount();
    shape.valueCount = steps >= 2 ? steps : 0;
    // Each step of a stepped value (up to nine of them spread over its range), else nine even positions.
    const int32_t positions = shape.valueCount >= 2 ? std::min(shape.valueCount, 9) : 9;
    std::vector<ZString> texts;
    for (int32_t i = 0; i < positions; ++i)
        texts.push_back(parameter.NormalizedToText(double(i) / double(positions - 1)));
    shape.unit = UnitOfTexts(texts);
    shape.isList = shape.IsStepped() && AreNames(texts);
    return shape;
}
