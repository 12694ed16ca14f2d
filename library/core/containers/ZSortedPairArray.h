#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// An array of {uint16 key, uint8 value} pairs kept in ascending key order: the first four pairs live
// inside the object, more move to the heap (doubling). The storage is found from the capacity, so the
// object holds no pointer into itself and may be moved as raw memory. One thread at a time.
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
    ~ZSortedPairArray() { Clear(); }

    int32_t GetCount() const { return count_; }
    int32_t GetCapacity() const { return capacity_; }
    const Pair& operator[](int32_t index) const { return Data()[index]; }

    // Inserts the pair in key order (after any pairs with an equal key); returns its index.
    int32_t Insert(Pair pair)
    {
        const Pair* items = Data();
        int32_t index;
        if (count_ <= 7)
        {
            index = 0;
            while (index < count_ && items[index].key <= pair.key)
                ++index;
        }
        else
        {
            // First position whose key is greater.
            int32_t low = 0;
            int32_t high = count_;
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
        if (count_ == capacity_)
            Grow();
        Pair* data = Data();
        std::memmove(data + index + 1, data + index, sizeof(Pair) * static_cast<size_t>(count_ - index));
        data[index] = pair;
        ++count_;
        return index;
    }

    // Index of a pair with this key (bisection), or -1.
    int32_t Find(uint16_t key) const
    {
        const Pair* items = Data();
        int32_t low = 0;
        int32_t high = count_ - 1;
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
    void Clear()
    {
        if (capacity_ > kInlineCount)
            std::free(heap_);
        heap_ = nullptr;
        capacity_ = 0;
        count_ = 0;
    }

private:
    Pair* Data() { return capacity_ > kInlineCount ? heap_ : inline_; }
    const Pair* Data() const { return capacity_ > kInlineCount ? heap_ : inline_; }

    void Grow()
    {
        if (capacity_ < kInlineCount)
        {
            capacity_ = kInlineCount;
            return;
        }
        const int32_t capacity = capacity_ * 2;
        Pair* block;
        if (capacity_ == kInlineCount)
        {
            block = static_cast<Pair*>(std::malloc(sizeof(Pair) * static_cast<size_t>(capacity)));
            if (block != nullptr)
                std::memcpy(block, inline_, sizeof(Pair) * static_cast<size_t>(count_));
        }
        else
        {
            block = static_cast<Pair*>(std::realloc(heap_, sizeof(Pair) * static_cast<size_t>(capacity)));
        }
        if (block == nullptr)
            throw std::bad_alloc();
        heap_ = block;
        capacity_ = capacity;
    }

    Pair* heap_ = nullptr;
    int32_t capacity_ = 0;
    int32_t count_ = 0;
    Pair inline_[kInlineCount] = {};
};
