#pragma once
// Value classes of the reverb's parameters: the two-sided balance of the generators' Input and Output, the
// bipolar time of the global Right delay, a plain number with a quartic knob (the filters' Q), and the
// parameters that embed them.

#include "library/params/parameters/ZStandardParameters.h"
#include "library/params/values/ZBoundUnits.h"

#include <memory>

// A balance 0 .. 2 shown as two percentages: {0} = round(min(v, 1) x 100), {1} = round(min(2 - v, 1) x 100)
// (ties to even) in its format text; typed text is read as a percentage.
class ZBalanceValue : public ZBoundDouble
{
public:
    ZBalanceValue(const ZValueBinding<double>& binding, double minimum, double maximum,
                  const ZString& format = ZString("{0}% wet, {1}% dry"));

    ZString FormatValue() const override { return FormatNumber(Get()); }
    ZString FormatPosition(double position) const override { return FormatNumber(PositionToValue(position)); }
    void SetBalanceFormat(const ZString& format) { balanceFormat_ = format; }

protected:
    ZString FormatNumber(double value) const override;
    ZParsedNumber<double> ParseNumber(const ZString& text) const override;

private:
    ZString balanceFormat_;
};

class ZBalanceParameter : public ZValueParameter
{
public:
    explicit ZBalanceParameter(const ZString& format);
    ZBalanceValue& GetBalance() { return static_cast<ZBalanceValue&>(GetValue()); }
};

// Milliseconds with a knob symmetric around the centre: a = 2p - 1 gives the range fraction
// 0.5 + 0.5 sign(a) a^4.
class ZBipolarTimeValue : public ZBoundTime
{
public:
    ZBipolarTimeValue(const ZValueBinding<double>& binding, double minimum, double maximum);
    double ShapePosition(double fraction) const override;
    double UnshapePosition(double position) const override;
    void UnshapePositions(double* positions, int32_t count) const override;
    void UnshapePositions(float* positions, int32_t count) const override;
};

// A plain number with a quartic knob and the format "{0.2}".
class ZQuarticValue : public ZBoundShapedDouble
{
public:
    ZQuarticValue(const ZValueBinding<double>& binding, double minimum, double maximum);
};

// Factories of the value parameters the reverb panels use; each starts at minimum with its range set.
namespace ZReverbValues
{
std::unique_ptr<ZBoundDouble> Plain(double minimum, double maximum, double value);
}
