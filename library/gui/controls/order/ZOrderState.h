#pragma once
// ZOrderState: an order of up to twelve items held as one permutation index in mixed radix (n, n - 1, ..., 2), so
// that one normalised parameter value stores and automates it: the value is index / 479001599 (12! - 1). Reading a
// value back gives the same index for every index up to 12! - 1. Not thread-safe: its owner guards it.

#include <cstdint>

class ZOrderState
{
public:
    static constexpr int32_t kMaxItems = 12;
    static constexpr double kIndexRange = 479001599.0;  // 12! - 1

    // n items (clamped to 0 .. 12) in the identity order, index 0.
    void SetItemCount(int32_t n);
    int32_t GetItemCount() const { return count_; }

    // The order of the index (an index of n! or more acts as index mod n!).
    void SetIndex(int32_t index);
    int32_t GetIndex() const { return index_; }
    // order[position]: the item shown at the position; -1 outside the items.
    int32_t GetItemAt(int32_t position) const;

    // Moves the entry at position from to position to, the entries between shifting by one; then the index.
    void MoveItem(int32_t from, int32_t to);

    // The parameter value of the order, min(max(index / 479001599, 0), 1), and the index of a value.
    double GetValue() const;
    static int32_t IndexOfValue(double value);

private:
    void Decode();
    void Encode();

    int32_t count_ = 0;
    int32_t index_ = 0;
    int32_t order_[kMaxItems] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
};
