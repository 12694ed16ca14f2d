#pragma once
// ZParameterRangeValue: the class of a link's "Value" and "MaxValue": a percentage over its range whose texts
// guard against re-entry (a formatter that asks the same value for its text gets an empty text instead of
// recursing), and which remembers the value of its last commit.
//
// Threads: values are atomics of the bound value (any thread); the re-entry flags are atomic.

#include "library/params/parameters/ZStandardParameters.h"

#include <atomic>

class ZParameterRange;

// The number a link lends to one of its parameters: it answers the link's target and the link's plug-in.
template <class Number>
class ZLinkNumber : public Number
{
public:
    ZLinkNumber(const ZParameterRange& link, double value, double minimum, double maximum)
        : Number(ZValueBinding<double>(value), minimum, maximum), link_(link)
    {
    }
    ZParameter* GetLinkTarget() const override;
    const void* GetHolderObject() const override;

private:
    const ZParameterRange& link_;
};
extern template class ZLinkNumber<ZBoundPercent>;
extern template class ZLinkNumber<ZBoundDouble>;

class ZParameterRangeValue : public ZPercentParameter
{
public:
    ZParameterRangeValue(double minimum, double maximum, double defaultValue);
    // Over a number its holder keeps until the parameter is gone, starting at defaultValue (the number's value).
    ZParameterRangeValue(ZBoundPercent& lent, double defaultValue);

    // effective = min + (max - min) x; flagged changed; the change notification.
    void SetEffectiveNormalized(double x) override;
    // (effective - min) / (max - min), limited to 0 .. 1.
    double GetEffectiveNormalized() const override;
    // effective = value; remembered as the last committed value.
    void CommitEffective() override;
    void RememberValue() { lastCommitted_.store(GetCurrentValue(), std::memory_order_relaxed); }
    double GetLastCommitted() const { return lastCommitted_.load(std::memory_order_relaxed); }

    // Percent texts; a nested request from inside either returns an empty text (or 0).
    ZString NormalizedToText(double x) const override;
    double TextToNormalized(const ZString& text) const override;

protected:
    // The texts themselves (percent of the value); the guarded entries above call them.
    virtual ZString FormatText(double x) const { return ZPercentParameter::NormalizedToText(x); }
    virtual double ParseText(const ZString& text) const { return ZPercentParameter::TextToNormalized(text); }

private:
    mutable std::atomic<int32_t> formatGuard_{0};
    mutable std::atomic<int32_t> parseGuard_{0};
    std::atomic<double> lastCommitted_{0};
};
