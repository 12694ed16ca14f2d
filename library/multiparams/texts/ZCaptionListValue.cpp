/*
 * Maps typed text and knob positions to captions by way of an index held in the owner's atomic
 * variable. The index is checked against the list when it is read, not when a default is stored,
 * so a stale index yields an empty caption.
 */
#include "library/multiparams/texts/ZCaptionListValue.h"

#include <algorithm>
#include <cmath>

ZString ZCaptionListValue::GetText() const { return GetCaption().text; }

ZCaptionText ZCaptionListValue::GetCaption() const
{
    const int32_t i = index_.load(std::memory_order_relaxed);
    if (i >= 0 && i < GetItemCount())
        return items_[size_t(i)];
    return ZCaptionText{};
}

bool ZCaptionListValue::SetFromText(const ZString& text)
{
    for (int32_t i = 0; i < GetItemCount(); ++i)
        if (items_[size_t(i)].text == text)
        {
            // Set for a match with the current item too, although the call then returns false.
            changed_ = true;
            if (index_.load(std::memory_order_relaxed) == i)
                return false;
            index_.store(i, std::memory_order_relaxed);
            return true;
        }
    return false;
}

int32_t ZCaptionListValue::IndexAt(double x) const
{
    // Each item owns an equal zone: with 4 items x = 0.5 gives 1.5, which ties to 2, and x = 1
    // gives 4, limited to 3. An empty list gives 0, so callers must rule it out first.
    const int32_t n = GetItemCount();
    const double i = std::nearbyint(x * n - 0.5);
    return int32_t(std::max(std::min(i, double(n - 1)), 0.0));
}

ZCaptionText ZCaptionListValue::GetPositionCaption(double x) const
{
    if (items_.empty())
        return ZCaptionText{};
    return items_[size_t(IndexAt(x))];
}

double ZCaptionListValue::PositionOf(int32_t i) const
{
    const int32_t n = GetItemCount();
    return n > 1 ? std::clamp(double(i) / (n - 1), 0.0, 1.0) : 0.0;
}

bool ZCaptionListValue::ResetToDefault()
{
    if (index_.load(std::memory_order_relaxed) == default_)
        return false;
    index_.store(default_, std::memory_order_relaxed);
    changed_ = true;
    return true;
}
