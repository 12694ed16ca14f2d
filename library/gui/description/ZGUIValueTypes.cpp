/*
 * Maps type names to small factory functions, each of which returns a new bound value with a
 * built-in default and range. Most numeric factories go through Number, which binds the starting
 * value, sets the limits and replaces the format, while the choice types are simply default
 * constructed. GetGUIValueTypes hands out the constant table, so a reader looks up a name, calls
 * its create pointer and owns the result.
 */
#include "library/gui/description/ZGUIValueTypes.h"

#include "library/gui/description/ZBoundChoice.h"
#include "library/params/generator/ZSignalGeneratorShapeValue.h"
#include "library/params/values/ZBoundUnits.h"

#include <cmath>

namespace
{
// A number of the plain classes: its own storage at value, range minimum .. maximum, no format.
template <class Value, class T>
std::unique_ptr<ZBoundValue> Number(T value, T minimum, T maximum)
{
    auto number = std::make_unique<Value>(ZValueBinding<T>(value), minimum, maximum);
    number->SetFormat(ZString());
    return number;
}

// Takes no arguments, so that an instance such as Choice<ZBoundStdIcon> fits the create pointer of
// the table directly.
template <class Value>
std::unique_ptr<ZBoundValue> Choice()
{
    return std::make_unique<Value>();
}

// Arguments run start, minimum, maximum. T is named explicitly because the literals are plain ints
// and would otherwise not pick the binding's type.
std::unique_ptr<ZBoundValue> Int() { return Number<ZBoundInt, int32_t>(0, 0, 1); }
std::unique_ptr<ZBoundValue> Int64() { return Number<ZBoundInt64, int64_t>(0, 0, 1); }
std::unique_ptr<ZBoundValue> Int16() { return Number<ZBoundInt16, int16_t>(0, 0, 1); }
std::unique_ptr<ZBoundValue> Float() { return Number<ZBoundFloat, float>(0, 0, 1); }
std::unique_ptr<ZBoundValue> Double() { return Number<ZBoundDouble, double>(0, 0, 1); }
std::unique_ptr<ZBoundValue> StepDouble() { return Number<ZBoundStepDouble, double>(0, 0, 1); }
std::unique_ptr<ZBoundValue> Percents() { return Number<ZBoundPercent, double>(0, 0, 1); }
std::unique_ptr<ZBoundValue> GeneratorShape() { return std::make_unique<ZSignalGeneratorShapeValue>(); }
// Logarithmic 20 .. 20000 Hz: its own variable starts at 0 and is clamped to 20 at once.
std::unique_ptr<ZBoundValue> Frequency() { return Number<ZBoundLogFrequency, double>(0, 20, 20000); }
std::unique_ptr<ZBoundValue> FrequencyLog()
{
    // All three numbers are exponents, not hertz: it starts at about 2.643 (440 Hz) within 1.301
    // .. 4.301.
    return Number<ZBoundLog10Frequency, double>(std::log10(440.0), std::log10(20.0), std::log10(20000.0));
}
std::unique_ptr<ZBoundValue> FrequencyLinear() { return Number<ZBoundFrequencyLinear, double>(1000, 20, 20000); }
std::unique_ptr<ZBoundValue> Volume() { return Number<ZBoundVolume, double>(1, 0, 1); }
// A knob draws a pan position from the centre.
std::unique_ptr<ZBoundValue> Panorama()
{
    // Built without Number, so no SetFormat call replaces the class's own display. Fraction 0.5 of
    // -1 .. 1 is the start value 0.
    auto value = std::make_unique<ZBoundPanorama>(ZValueBinding<double>(0), -1, 1);
    value->SetOriginFraction(0.5);
    return value;
}
// Semitones: "0", else "{0;+.02}"; drawn from the low end as the other numbers.
std::unique_ptr<ZBoundValue> Pitch()
{
    auto value = std::make_unique<ZBoundSignedDouble>(ZValueBinding<double>(0), -12, 12);
    value->SetOriginFraction(0);
    return value;
}
// Seconds, shown and typed as milliseconds.
std::unique_ptr<ZBoundValue> TimeMs() { return Number<ZBoundTimeLinear, double>(1, 0, 1); }

// "int" and "int32" share one factory. The order here is the order callers of the span see.
constexpr ZGUIValueType kValueTypes[] = {
    {"int", Int},
    {"int32", Int},
    {"int64", Int64},
    {"int16", Int16},
    {"float", Float},
    {"double", Double},
    {"stepdouble", StepDouble},
    {"percents", Percents},
    {"signalgeneratorshape", GeneratorShape},
    {"frequency", Frequency},
    {"frequencylog", FrequencyLog},
    {"frequencylinear", FrequencyLinear},
    {"volume", Volume},
    {"panorama", Panorama},
    {"pitch", Pitch},
    {"timems", TimeMs},
    {"stdicon", Choice<ZBoundStdIcon>},
    {"stdbitmap", Choice<ZBoundStdBitmap>},
    {"stdcursor", Choice<ZBoundStdCursor>},
    {"stdfont", Choice<ZBoundStdFont>},
    {"stdcolor", Choice<ZBoundStdColor>},
    {"horizontalobjectlayout", Choice<ZBoundHorizontalLayout>},
    {"verticalobjectlayout", Choice<ZBoundVerticalLayout>},
    {"language", Choice<ZBoundLanguage>},
    {"country", Choice<ZBoundCountry>},
    {"threadpriority", Choice<ZBoundThreadPriority>},
    {"controltype", Choice<ZBoundControlType>},
    {"captiontype", Choice<ZBoundCaptionType>},
    {"modalvalue", Choice<ZBoundModalValue>},
    {"checkboxstate", Choice<ZBoundCheckboxState>},
};
// Stops the build when an entry is added or dropped without adjusting the count.
static_assert(std::size(kValueTypes) == 30);
}  // namespace

// The table has static storage, so the span stays valid after the call.
std::span<const ZGUIValueType> GetGUIValueTypes() { return kValueTypes; }
