#pragma once
// The framework's rounding of floating-point values to integers: to the nearest integer, ties to even, whatever
// the floating-point rounding mode (x - remainder(x, 1) is exact).

#include <cmath>
#include <cstdint>
#include <limits>

// The nearest integral value, ties to even. Not-a-number stays so; infinities give not-a-number.
inline double RoundHalfToEven(double x) noexcept { return x - std::remainder(x, 1.0); }

// Nearest integer, ties to even, saturating at the int32 limits; not-a-number and infinities give 0.
inline int32_t RoundToInt32(double x) noexcept
{
    const double r = RoundHalfToEven(x);
    if (std::isnan(r))
        return 0;
    if (r >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

// Nearest integer, ties to even, saturating at the int64 limits (infinities included); not-a-number gives 0.
inline int64_t RoundToInt64(double x) noexcept
{
    if (std::isnan(x))
        return 0;
    if (x >= 9223372036854775808.0)
        return std::numeric_limits<int64_t>::max();
    if (x < -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(RoundHalfToEven(x));
}
