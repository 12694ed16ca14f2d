#include "library/dsp/common/ZComplex.h"

#include "library/core/ZException.h"

#include <cmath>

namespace
{
[[noreturn]] void ThrowDivisionByZero()
{
    throw ZException(ZString("Complex division by zero."), kErrorInvalidArgument);
}

bool IsZeroOrNaN(double v) { return v == 0.0 || std::isnan(v); }
}

void ZComplex::Divide(ZComplex& a, const ZComplex& b)
{
    ZComplex result;
    if (std::fabs(b.re) <= std::fabs(b.im))
    {
        if (IsZeroOrNaN(b.im))
            ThrowDivisionByZero();
        const double r = b.re / b.im;
        const double den = b.re * r + b.im;
        if (IsZeroOrNaN(den))
            ThrowDivisionByZero();
        result = {(a.re * r + a.im) / den, (a.im * r - a.re) / den};
    }
    else
    {
        if (IsZeroOrNaN(b.re))
            ThrowDivisionByZero();
        const double r = b.im / b.re;
        const double den = b.im * r + b.re;
        if (IsZeroOrNaN(den))
            ThrowDivisionByZero();
        result = {(a.im * r + a.re) / den, (a.im - a.re * r) / den};
    }
    a = result;
}

double ZComplex::Magnitude() const { return std::hypot(re, im); }
