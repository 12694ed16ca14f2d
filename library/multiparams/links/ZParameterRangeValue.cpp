#include "library/multiparams/links/ZParameterRangeValue.h"

#include <algorithm>

namespace
{
// Holds a re-entry flag for one text operation; Taken() is false when the operation is already running.
class ReentryGuard
{
public:
    explicit ReentryGuard(std::atomic<int32_t>& flag) : flag_(flag)
    {
        int32_t idle = 0;
        taken_ = flag_.compare_exchange_strong(idle, 1);
    }
    ~ReentryGuard()
    {
        if (taken_)
            flag_.store(0);
    }
    ReentryGuard(const ReentryGuard&) = delete;
    ReentryGuard& operator=(const ReentryGuard&) = delete;
    bool Taken() const { return taken_; }

private:
    std::atomic<int32_t>& flag_;
    bool taken_ = false;
};
}  // namespace

ZParameterRangeValue::ZParameterRangeValue(double minimum, double maximum, double defaultValue)
    : ZPercentParameter(std::make_unique<ZBoundPercent>(ZValueBinding<double>(defaultValue), minimum, maximum))
{
    StoreEffective(defaultValue);
    TakeEffectiveChanged();
    lastCommitted_.store(defaultValue, std::memory_order_relaxed);
}

ZParameterRangeValue::ZParameterRangeValue(ZBoundPercent& lent, double defaultValue)
    : ZPercentParameter(LentValue{lent})
{
    StoreEffective(defaultValue);
    TakeEffectiveChanged();
    lastCommitted_.store(defaultValue, std::memory_order_relaxed);
}

void ZParameterRangeValue::SetEffectiveNormalized(double x)
{
    const double minimum = value_->GetMinimum();
    const double maximum = value_->GetMaximum();
    StoreEffective(minimum + (maximum - minimum) * x);
    FireValueChanged();
}

double ZParameterRangeValue::GetEffectiveNormalized() const
{
    const double minimum = value_->GetMinimum();
    const double span = value_->GetMaximum() - minimum;
    if (span == 0)
        return 0;
    return std::clamp((GetEffectiveValue() - minimum) / span, 0.0, 1.0);
}

void ZParameterRangeValue::CommitEffective()
{
    const double v = GetCurrentValue();
    StoreEffective(v);
    lastCommitted_.store(v, std::memory_order_relaxed);
}

ZString ZParameterRangeValue::NormalizedToText(double x) const
{
    ReentryGuard guard(formatGuard_);
    if (!guard.Taken())
        return ZString();
    return FormatText(x);
}

double ZParameterRangeValue::TextToNormalized(const ZString& text) const
{
    ReentryGuard guard(parseGuard_);
    if (!guard.Taken())
        return 0;
    return ParseText(text);
}
