#pragma once
// An item's switch for the order control's tests: a parameter holding its own normalised value (on from 0.5).
#include "library/params/parameters/ZParameter.h"

namespace ordertest
{
class OrderSwitch : public ZParameter
{
public:
    double GetNormalized() const override { return value; }
    bool SetNormalized(double x) override
    {
        const bool changed = x != value;
        value = x;
        return changed;
    }
    double value = 1;
};
}  // namespace ordertest
