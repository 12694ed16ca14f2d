#pragma once
#include "library/core/containers/ZArray.h"

#include <cstdint>

// An array of {uint16 key, uint8 value} pairs kept in ascending key order: the first four pairs live inside the
// object, more move to the heap (doubling). One thread at a time.
class ZSortedPairArray
{
public:
    struct Pair
    {
        uint16_t key;
        uint8_t value;
    };

    static constexpr int32_t kInlineCount = 4;

    ZSortedPairArray() = default;
    ZSortedPairArray(const ZSortedPairArray&) = delete;
    ZSortedPairArray& operator=(const ZSortedPairArray&) = delete;

    int32_t GetCount() const { return pairs_.GetCount(); }
    int32_t GetCapacity() const { return pairs_.GetCapacity(); }
    const Pair& operator[](int32_t index) const { return pairs_[index]; }

    // Inserts the pair in key order, after any pairs with an equal key (before them with beforeEqual); returns
    // its index.
    int32_t Insert(Pair pair, bool beforeEqual = false)
    {
        if (beforeEqual)
            return InsertBeforeEqual(pair);
        const Pair* items = pairs_.Items();
        const int32_t count = pairs_.GetCount();
        int32_t index;
        if (count <= 7)
        {
            index = 0;
            while (index < count && items[index].key <= pair.key)
                ++index;
        }
        else
        {
            // First position whose key is greater.
            int32_t low = 0;
            int32_t high = count;
            while (low < high)
            {
                const int32_t middle = low + (high - low) / 2;
                if (items[middle].key <= pair.key)
                    low = middle + 1;
                else
                    high = middle;
            }
            index = low;
        }
        return pairs_.InsertAt(index, pair);
    }

    // At the first pair whose key is not less than the new one: a linear scan up to seven pairs, bisection
    // beyond. Returns its index.
    int32_t InsertBeforeEqual(Pair pair)
    {
        const Pair* items = pairs_.Items();
        const int32_t count = pairs_.GetCount();
        int32_t index = 0;
        if (count <= 7)
        {
            while (index < count && items[index].key < pair.key)
                ++index;
        }
        else
        {
            int32_t high = count;
            while (index < high)
            {
                const int32_t middle = index + (high - index) / 2;
                if (items[middle].key < pair.key)
                    index = middle + 1;
                else
                    high = middle;
            }
        }
        return pairs_.InsertAt(index, pair);
    }

    // Index of a pair with this key (bisection), or -1.
    int32_t Find(uint16_t key) const
    {
        const Pair* items = pairs_.Items();
        int32_t low = 0;
        int32_t high = pairs_.GetCount() - 1;
        while (low <= high)
        {
            const int32_t middle = low + (high - low) / 2;
            if (items[middle].key == key)
                return middle;
            if (items[middle].key < key)
                low = middle + 1;
            else
                high = middle - 1;
        }
        return -1;
    }

    // Frees heap storage and empties the array.
    void Clear() { pairs_.Free(); }

private:
    ZArray<Pair, kInlineCount> pairs_;
};
