/*
 * Keeps a permutation and its mixed-radix index in step. SetItemCount and SetIndex store an index
 * and have Decode rebuild the order array; MoveItem edits the array and has Encode recompute the
 * index. GetValue and IndexOfValue convert the index to and from the parameter range.
 */
#include "library/gui/controls/order/ZOrderState.h"

#include <algorithm>
#include <cmath>

void ZOrderState::SetItemCount(int32_t n)
{
    count_ = std::clamp(n, 0, kMaxItems);
    index_ = 0;
    Decode();
}

void ZOrderState::SetIndex(int32_t index)
{
    index_ = std::max(index, 0);
    Decode();
}

int32_t ZOrderState::GetItemAt(int32_t position) const
{
    return position >= 0 && position < count_ ? order_[position] : -1;
}

void ZOrderState::MoveItem(int32_t from, int32_t to)
{
    if (from < 0 || from >= count_ || to < 0 || to >= count_ || from == to)
        return;
    // The ranges overlap, so the copy direction matters. Moving 0 to 2 in A B C gives B C A.
    const int32_t item = order_[from];
    if (from < to)
        std::copy(order_ + from + 1, order_ + to + 1, order_ + from);
    else
        std::copy_backward(order_ + to, order_ + from, order_ + from + 1);
    order_[to] = item;
    Encode();
}

double ZOrderState::GetValue() const { return std::clamp(index_ * (1.0 / kIndexRange), 0.0, 1.0); }

int32_t ZOrderState::IndexOfValue(double value)
{
    // Written as a negation so that NaN also gives index 0.
    if (!(value > 0))
        return 0;
    return int32_t(std::min(value, 1.0) * kIndexRange + 0.5);
}

void ZOrderState::Decode()
{
    if (count_ == 0)
        return;
    // The digits from the lowest: position p takes the (d mod r)-th of the items left, r = n - p.
    int32_t left[kMaxItems];
    for (int32_t i = 0; i < count_; ++i)
        left[i] = i;
    // With 3 items, index 4 has digits 4 % 3 = 1 and 1 % 2 = 1, giving the order 1, 2, 0.
    int32_t remaining = count_;
    int32_t d = index_;
    for (int32_t p = 0; p + 1 < count_; ++p)
    {
        const int32_t r = count_ - p;
        const int32_t k = d % r;
        order_[p] = left[k];
        std::copy(left + k + 1, left + remaining, left + k);
        --remaining;
        d /= r;
    }
    order_[count_ - 1] = left[0];
}

void ZOrderState::Encode()
{
    int32_t left[kMaxItems];
    int32_t digits[kMaxItems] = {};
    for (int32_t i = 0; i < count_; ++i)
        left[i] = i;
    int32_t remaining = count_;
    for (int32_t p = 0; p < count_; ++p)
    {
        const int32_t k = int32_t(std::find(left, left + remaining, order_[p]) - left);
        digits[p] = k;
        std::copy(left + k + 1, left + remaining, left + k);
        --remaining;
    }
    // The last digit is always 0 and is skipped. Digits 1, 1 of three items give 1 * 3 + 1 = 4.
    int32_t a = 0;
    for (int32_t p = count_ - 2; p >= 0; --p)
        a = a * (count_ - p) + digits[p];
    index_ = a;
}
