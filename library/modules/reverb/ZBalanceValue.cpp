/*
 * Supplies the text conversion and knob curves behind the reverb's parameters. The balance class
 * turns one number into two percentages and back, and the bipolar time class bends knob travel
 * around its centre through a pair of mutually inverse functions.
 */
#include "library/modules/reverb/ZBalanceValue.h"

#include "library/core/strings/ZFormatter.h"

#include <algorithm>
#include <cmath>

ZBalanceValue::ZBalanceValue(const ZValueBinding<double>& binding, double minimum, double maximum,
                             const ZString& format)
    : ZBoundDouble(binding, minimum, maximum), balanceFormat_(format)
{
    RangeChanged();
}

ZString ZBalanceValue::FormatNumber(double value) const
{
    // The two shares overlap at 1: a value of 0.5 shows 50 and 100, 1 shows 100 and 100, and 1.5
    // shows 100 and 50.
    const double a = std::nearbyint(std::min(value, 1.0) * 100.0);
    const double b = std::nearbyint(std::min(2.0 - value, 1.0) * 100.0);
    ZFormatter f(balanceFormat_);
    f.AppendInteger(int64_t(a)).AppendInteger(int64_t(b));
    return f.GetText();
}

ZParsedNumber<double> ZBalanceValue::ParseNumber(const ZString& text) const
{
    ZParsedNumber<double> r;
    // Typed text stands for the whole balance, not for one of the two shares: 150 gives 1.5, which
    // is shown as 100 and 50.
    r.value = text.ToDouble() / 100.0;
    r.ok = true;
    return r;
}

ZBalanceParameter::ZBalanceParameter(const ZString& format)
    : ZValueParameter(std::make_unique<ZBalanceValue>(ZValueBinding<double>(0.0), 0.0, 1.0, format))
{
}

ZBipolarTimeValue::ZBipolarTimeValue(const ZValueBinding<double>& binding, double minimum, double maximum)
    : ZBoundTime(binding, minimum, maximum, ZValueShape::kLinear, ZWheelStep::kPosition)
{
    // The origin is the middle of the range, a point that both shaping functions leave at 0.5.
    SetOriginFraction(0.5);
}

double ZBipolarTimeValue::ShapePosition(double fraction) const
{
    const double a = 2.0 * fraction - 1.0;
    // The root is taken of the magnitude and the sign put back after, since pow of a negative base
    // with a fractional exponent gives NaN. Fraction 0.53125 gives a = 0.0625, r = 0.5 and
    // position 0.75.
    const double r = std::pow(std::fabs(a), 0.25);
    return 0.5 + 0.5 * (a < 0 ? -r : r);
}

double ZBipolarTimeValue::UnshapePosition(double position) const
{
    const double a = 2.0 * position - 1.0;
    // The way back: position 0.75 gives a = 0.5, a4 = 0.0625 and fraction 0.53125, so travel near
    // the centre is fine and grows coarse towards the ends.
    const double a4 = a * a * a * a;
    return 0.5 + 0.5 * (a < 0 ? -a4 : a4);
}

void ZBipolarTimeValue::UnshapePositions(double* positions, int32_t count) const
{
    for (int32_t i = 0; i < count; ++i)
        positions[i] = UnshapePosition(positions[i]);
}

void ZBipolarTimeValue::UnshapePositions(float* positions, int32_t count) const
{
    for (int32_t i = 0; i < count; ++i)
        positions[i] = float(UnshapePosition(double(positions[i])));
}

ZQuarticValue::ZQuarticValue(const ZValueBinding<double>& binding, double minimum, double maximum)
    : ZBoundShapedDouble(binding, minimum, maximum, ZValueShape::kQuartic, ZWheelStep::kPosition)
{
    SetFormat(ZString("{0.2}"));
}

namespace ZReverbValues
{
std::unique_ptr<ZBoundDouble> Plain(double minimum, double maximum, double value)
{
    auto v = std::make_unique<ZBoundDouble>(ZValueBinding<double>(value), minimum, maximum);
    v->SetFormat(ZString("{0.2}"));
    return v;
}
}  // namespace ZReverbValues
