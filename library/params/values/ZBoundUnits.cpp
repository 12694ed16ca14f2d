/*
 * Converts bound numbers between the stored value, the knob position and the text a user reads or
 * types, with one set of overrides per unit. A position is unshaped to a fraction of the range, or
 * to a logarithm for the logarithmic frequencies, and then becomes a value. Typed text takes the
 * path through ParseNumber, which undoes the unit conversion of FormatNumber, so the two must be
 * changed together. Writes end in a clamp to the range. The logarithmic frequencies cache the
 * logarithms of their limits, which have to be refreshed whenever the range changes.
 */
#include "library/params/values/ZBoundUnits.h"

#include "library/core/strings/ZFormatter.h"
#include "library/core/strings/ZValueText.h"
#include "library/kernels/ZVectorKernels.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kWheelPositionStep = 0.00025;
constexpr double kLn10 = 2.302585092994046;

// Marks the number as accepted, so callers that can refuse text must test it before they get here.
ZParsedNumber<double> Parsed(double value) { return ZParsedNumber<double>{value, true}; }
}

// ---- ZBoundShapedDouble ----

ZBoundShapedDouble::ZBoundShapedDouble(const ZValueBinding<double>& binding, double minimum, double maximum,
                                       ZValueShape shape, ZWheelStep wheel)
    : ZBoundDouble(binding, minimum, maximum), shape_(shape), wheel_(wheel)
{
}

// The root spreads the low end of the range over more knob travel: a fraction of 0.0625 sits at
// 0.5 with the quartic shape and at 0.25 with the quadratic one. Negative fractions are held at 0
// because their root would be NaN.
double ZBoundShapedDouble::ShapePosition(double fraction) const
{
    switch (shape_)
    {
    case ZValueShape::kQuadratic:
        return std::sqrt(std::max(fraction, 0.0));
    case ZValueShape::kQuartic:
        return std::sqrt(std::sqrt(std::max(fraction, 0.0)));
    default:
        return fraction;
    }
}

// Exact inverse of ShapePosition for 0 .. 1; a new shape needs a case in both, and in the two
// array versions below.
double ZBoundShapedDouble::UnshapePosition(double position) const
{
    switch (shape_)
    {
    case ZValueShape::kQuadratic:
        return position * position;
    case ZValueShape::kQuartic:
        return (position * position) * (position * position);
    default:
        return position;
    }
}

// Works in place and has to give the same curve as UnshapePosition. The linear shape needs no
// pass, since its positions already are fractions.
void ZBoundShapedDouble::UnshapePositions(double* positions, int32_t count) const
{
    if (shape_ == ZValueShape::kQuadratic)
        platform::signal::Sqr(positions, positions, count);
    else if (shape_ == ZValueShape::kQuartic)
        ZVectorKernels::Pow4Double(positions, positions, count);
}

void ZBoundShapedDouble::UnshapePositions(float* positions, int32_t count) const
{
    if (shape_ == ZValueShape::kQuadratic)
        platform::signal::Sqr(positions, positions, count);
    else if (shape_ == ZValueShape::kQuartic)
        ZVectorKernels::Pow4(positions, positions, count);
}

// Value wheels use the inherited step in units of the value; position wheels move the same knob
// distance wherever the knob stands, so a shaped value changes less per notch near its minimum.
bool ZBoundShapedDouble::StepFine(int32_t count)
{
    if (wheel_ == ZWheelStep::kValue)
        return ZBoundDouble::StepFine(count);
    return StepPosition(count);
}

bool ZBoundShapedDouble::StepPosition(int32_t count)
{
    // The clamp comes before unshaping because an even power would turn a position below 0 into a
    // positive one and move the value up again. A count of 40 moves the knob by 0.01.
    const double p = std::clamp(GetPosition() + count * kWheelPositionStep, 0.0, 1.0);
    // Returns false when the value did not change, for example when the knob already stood at the
    // end.
    return StoreClamped(PositionToValue(p));
}

// ---- Percentages and positions ----

ZString ZBoundPercent::FormatNumber(double value) const { return FormatPercent(value); }

// Typed "50" becomes 0.5; the range is applied later by the caller that stores it.
ZParsedNumber<double> ZBoundPercent::ParseNumber(const ZString& text) const { return Parsed(text.ToDouble() * 0.01); }

ZString ZBoundFloatPercent::FormatNumber(float value) const { return FormatPercent(double(value)); }

ZParsedNumber<float> ZBoundFloatPercent::ParseNumber(const ZString& text) const
{
    return ZParsedNumber<float>{float(text.ToDouble() * 0.01), true};
}

ZString ZBoundPanorama::FormatNumber(double value) const { return FormatPan(value); }

ZStereoWidthValue::ZStereoWidthValue(const ZValueBinding<double>& binding, double minimum, double maximum)
    : ZBoundPercent(binding, minimum, maximum, ZValueShape::kLinear, ZWheelStep::kValue)
{
    caption_ = "Mono";
    // Position of the value 0 on a linear knob: -1 .. 1 gives -1 / -2 = 0.5, and 0 .. 2 gives 0.
    // Equal limits would divide by zero, so they use 0.
    origin_ = minimum == maximum ? 0.0 : minimum / (minimum - maximum);
}

ZString ZStereoWidthValue::FormatValue() const
{
    // The tolerance lets a value that missed the minimum by rounding still show the caption.
    return Get() <= minimum_ + 1e-10 ? caption_.ToString() : FormatNumber(Get());
}

ZString ZStereoWidthValue::FormatPosition(double position) const
{
    // Tests the position itself, so a caller can ask for the text of a knob place without changing
    // the value.
    return position <= 1e-10 ? caption_.ToString() : FormatNumber(PositionToValue(position));
}

// ---- Times ----

ZParameterView* ZBoundTime::CreatePopupEditor(ZParameterView* parent)
{
    ZPopupEditorFactory* factory = GetPopupEditorFactory();
    // Null tells the caller that there is no editor, here because no factory has been registered.
    return factory != nullptr ? factory->CreateTempoSyncEditor(parent, *this) : nullptr;
}

bool ZBoundTime::SetFromDuration(double seconds)
{
    // The raw duration is written first and then pulled into the range, so a duration that is too
    // long ends at the maximum and still counts as accepted.
    Set(seconds);
    Clamp();
    return true;
}

ZString ZBoundTime::FormatNumber(double value) const { return FormatMilliseconds(value); }

ZParsedNumber<double> ZBoundTime::ParseNumber(const ZString& text) const { return Parsed(text.ToDouble() * 0.001); }

ZString ZBoundTimeOff::FormatValue() const
{
    return Get() <= minimum_ + 1e-10 ? caption_.ToString() : FormatNumber(Get());
}

ZString ZBoundTimeOff::FormatPosition(double position) const
{
    return position <= 1e-10 ? caption_.ToString() : FormatNumber(PositionToValue(position));
}

// ---- Frequencies ----

ZBoundFrequency::ZBoundFrequency(const ZValueBinding<double>& binding, double minimum, double maximum,
                                 ZValueShape shape)
    : ZBoundShapedDouble(binding, minimum, maximum, shape, ZWheelStep::kPosition)
{
    const double range = maximum - minimum;
    // Replaces the steps the base constructor derived. A range of 50 gives steps of 0.5 and 5;
    // from a range of 100 upward the fixed steps apply.
    if (0.01 * range < 1)
    {
        step_ = 0.01 * range;
        coarseStep_ = 0.1 * range;
    }
    else
    {
        step_ = 1;
        coarseStep_ = 100;
    }
}

ZParameterView* ZBoundFrequencyText::CreatePopupEditor(ZParameterView* parent)
{
    ZPopupEditorFactory* factory = GetPopupEditorFactory();
    // The range must overlap the open interval 20 .. 20000: 0 .. 10 gets no editor, 10 .. 100
    // does.
    if (factory == nullptr || !(maximum_ > 20 && minimum_ < 20000))
        return nullptr;
    return factory->CreateNoteFrequencyEditor(parent, *this, minimum_, maximum_);
}

bool ZBoundFrequencyText::SetFromDuration(double seconds)
{
    // The negated comparison also refuses NaN, and it keeps the reciprocal finite. Half a second
    // becomes 2 Hz.
    if (!(seconds > 1e-10))
        return false;
    Set(1 / seconds);
    Clamp();
    return true;
}

ZString ZBoundFrequencyText::FormatNumber(double value) const { return FormatFrequency(value); }

ZParsedNumber<double> ZBoundFrequencyText::ParseNumber(const ZString& text) const
{
    return Parsed(ParseFrequency(text));
}

ZBoundLogFrequency::ZBoundLogFrequency(const ZValueBinding<double>& binding, double minimum, double maximum)
    : ZBoundFrequencyText(binding, minimum, maximum, ZValueShape::kLinear)
{
    Clamp();
    // For 20 .. 20000 the step is 19980 x 0.00025 = 4.995 and the coarse step 49.95. Equal limits
    // would give a step of 0, so 1 is used.
    const double step = (maximum - minimum) * 0.00025;
    step_ = step > 0 ? step : 1;
    coarseStep_ = 10 * step_;
    UpdateLogarithms();
}

void ZBoundLogFrequency::UpdateLogarithms()
{
    // The floor of 1e-10 keeps the logarithm finite for a limit of zero or below.
    logMinimum_ = std::log(std::max(minimum_, 1e-10));
    logMaximum_ = std::log(std::max(maximum_, 1e-10));
}

double ZBoundLogFrequency::ValueToPosition(double value) const
{
    const double span = logMaximum_ - logMinimum_;
    // Equal limits leave nothing to divide by; position 0 stands for the whole range.
    if (span == 0)
        return 0;
    // With 20 .. 20000, 200 Hz gives ln 10 / ln 1000 = 1/3. Values under the minimum are raised to
    // it and give 0.
    return (std::log(std::max(std::max(value, minimum_), 1e-10)) - logMinimum_) / span;
}

double ZBoundLogFrequency::PositionToValue(double position) const
{
    // Equal knob distances multiply the frequency by equal factors: the middle of 20 .. 20000 is
    // sqrt(20 x 20000), about 632 Hz.
    return std::exp(logMinimum_ + (logMaximum_ - logMinimum_) * position);
}

void ZBoundLogFrequency::PositionsToValues(double* positions, int32_t count) const
{
    // Same mapping as PositionToValue, in place: first the linear step in the logarithm, then the
    // exponential for each element.
    ZVectorKernels::MulConstAddConstDouble(positions, positions, count, logMaximum_ - logMinimum_, logMinimum_);
    for (int32_t i = 0; i < count; ++i)
        positions[i] = std::exp(positions[i]);
}

void ZBoundLogFrequency::PositionsToValues(float* positions, int32_t count) const
{
    ZVectorKernels::MulConstAddConst(positions, positions, count, float(logMaximum_ - logMinimum_), float(logMinimum_));
    for (int32_t i = 0; i < count; ++i)
        positions[i] = std::exp(positions[i]);
}

void ZBoundLogFrequency::RangeChanged()
{
    // The base adjusts value, default and steps to the new limits. Without the refresh after it,
    // positions would still be mapped over the old range.
    ZBoundFrequencyText::RangeChanged();
    UpdateLogarithms();
}

ZString ZBoundLogFrequencyOff::FormatValue() const
{
    return Get() <= minimum_ + 1e-10 ? caption_.ToString() : FormatNumber(Get());
}

ZString ZBoundLogFrequencyOff::FormatPosition(double position) const
{
    return position <= 1e-10 ? caption_.ToString() : FormatNumber(PositionToValue(position));
}

ZString ZBoundLogFrequencyMaxText::FormatValue() const
{
    return maximum_ <= Get() + 1e-10 ? caption_.ToString() : FormatNumber(Get());
}

ZString ZBoundLogFrequencyMaxText::FormatPosition(double position) const
{
    // The maximum is the captioned end here, so the test is against position 1 instead of 0.
    return position + 1e-10 >= 1 ? caption_.ToString() : FormatNumber(PositionToValue(position));
}

// ---- Gains, ratios and the rest ----

ZString ZBoundGain::FormatNumber(double value) const { return FormatDecibels(value * value); }

ZParsedNumber<double> ZBoundGain::ParseNumber(const ZString& text) const
{
    const double dB = text.ToDouble();
    // The stored number is the square root of the gain, hence the extra root: -20 dB is a gain of
    // 0.1 and is stored as about 0.316. FormatNumber squares it again.
    return Parsed(std::sqrt(std::exp(dB * kLn10 / 20)));
}

ZString ZBoundRatio::FormatPosition(double position) const
{
    const double v = PositionToValue(position);
    // Tested before the general case, which would otherwise print 20 as an ordinary ratio. The
    // tolerance absorbs the rounding of the trip through the shaped position.
    if (std::fabs(v - 20) < 1e-10)
        return "Infinity";
    if (v + 1e-10 >= 1)
        return ZFormatter("{0.2} : 1").AppendDouble(v).GetText();
    // A code of 0.5 reads 1 : 1.5 and a code of -2 reads 1 : 4.
    return ZFormatter("1 : {0.2}").AppendDouble(2 - v).GetText();
}

double ZBoundRatio::ParsePosition(const ZString& text) const
{
    ZFormatParser parser("1 : {0}", text);
    double x;
    // Undoes the expansion display: "1 : 4" gives 2 - 4 = -2. Text that does not match the pattern
    // is read as the code itself.
    if (parser.GetMatchedCount() == 1)
        x = 2 - parser.GetField(0).ToDouble();
    else
        x = text.ToDouble();
    return ValueToPosition(x);
}

ZString ZBoundMaxText::FormatValue() const
{
    return maximum_ <= Get() + 1e-10 ? caption_.ToString() : FormatNumber(Get());
}

ZString ZBoundMaxText::FormatPosition(double position) const
{
    return position + 1e-10 >= 1 ? caption_.ToString() : FormatNumber(PositionToValue(position));
}

ZBoundSignedDouble::ZBoundSignedDouble(const ZValueBinding<double>& binding, double minimum, double maximum)
    : ZBoundShapedDouble(binding, minimum, maximum, ZValueShape::kLinear, ZWheelStep::kValue)
{
    format_ = "{0;+.02}";
    origin_ = 0.5;
}

ZString ZBoundSignedDouble::FormatNumber(double value) const
{
    // Handles zero apart from the signed format, so that neither 0 nor a tiny rounding remainder
    // gets a sign.
    if (std::fabs(value) < 1e-10)
        return "0";
    return ZBoundShapedDouble::FormatNumber(value);
}

// ---- Stepped values, gains and logarithmic frequencies of descriptions ----

ZBoundStepDouble::ZBoundStepDouble(const ZValueBinding<double>& binding, double minimum, double maximum)
    : ZBoundDouble(binding, minimum, maximum)
{
}

void ZBoundStepDouble::SetGridStep(double step)
{
    // A step of zero would make the reciprocal infinite.
    if (!(step > 0.0) || !std::isfinite(step))
        return;
    // Both fields change together, because Clamp multiplies by one and then by the other. The
    // value itself moves onto the new grid only at the next clamp.
    gridStep_ = step;
    reciprocal_ = 1.0 / step;
}

void ZBoundStepDouble::LoadDescription(ZXMLNode& node)
{
    ZBoundDouble::LoadDescription(node);
    if (const ZVariant* attribute = node.FindAttribute(ZXMLKey("step")))
        SetGridStep(attribute->ToDouble());
    Clamp();
}

void ZBoundStepDouble::Clamp()
{
    // Rounds to the nearest multiple, halves upward: with a step of 0.01, 0.237 becomes floor(23.7
    // + 0.5) x 0.01 = 0.24.
    const double snapped = std::floor(Get() * reciprocal_ + 0.5) * gridStep_;
    // A value too large for the grid keeps its own.
    if (std::isfinite(snapped))
        Set(snapped);
    // The range has the last word, so a limit that is off the grid can be the result: with a step
    // of 0.5 and a maximum of 1.25, 1.25 snaps to 1.5 and returns to 1.25.
    ZBoundDouble::Clamp();
}

ZString ZBoundVolume::FormatNumber(double value) const { return FormatDecibels(value); }

ZParsedNumber<double> ZBoundVolume::ParseNumber(const ZString& text) const
{
    // 10^(dB / 20).
    return Parsed(std::exp(text.ToDouble() * 0.11512925464970228));
}

ZString ZBoundLog10Frequency::FormatNumber(double value) const { return FormatFrequency(std::pow(10.0, value)); }

ZParsedNumber<double> ZBoundLog10Frequency::ParseNumber(const ZString& text) const
{
    const double hertz = ParseFrequency(text);
    // The logarithm needs a positive argument; the negated test refuses NaN as well.
    if (!(hertz > 0))
        return ZParsedNumber<double>{};
    return Parsed(std::log10(hertz));
}

bool ZBoundLog10Frequency::SetFromDuration(double seconds)
{
    if (!(seconds > 1e-10))
        return false;
    // The stored unit is the logarithm, so 0.01 s becomes 100 Hz and is stored as 2. The clamp
    // works in that unit too.
    Set(std::log10(1 / seconds));
    Clamp();
    return true;
}

ZParameterView* ZBoundLog10Frequency::CreatePopupEditor(ZParameterView* parent)
{
    ZPopupEditorFactory* factory = GetPopupEditorFactory();
    // The limits are logarithms and are converted first, since both the test and the editor's
    // limits are in hertz.
    const double minimumHz = std::pow(10.0, minimum_);
    const double maximumHz = std::pow(10.0, maximum_);
    if (factory == nullptr || !(maximumHz > 20 && minimumHz < 20000))
        return nullptr;
    return factory->CreateNoteFrequencyEditor(parent, *this, minimumHz, maximumHz);
}
