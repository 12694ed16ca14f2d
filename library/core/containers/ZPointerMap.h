#pragma once
// A hash map from a 64-bit key (a pointer value) to an object pointer: 32 buckets, created by the first Add and
// never resized, each holding its entries in ascending key order (four inline, more on the heap). The icon
// cache keys built-in pictures by the address of their embedded data with it. Not thread-safe; the map does
// not own the objects.

#include "library/core/containers/ZArray.h"

#include <cstdint>

class ZPointerMap
{
public:
    static constexpr int32_t kBucketCount = 32;

    struct Entry
    {
        int64_t key;
        void* object;
    };

    ZPointerMap() = default;
    ZPointerMap(const ZPointerMap&) = delete;
    ZPointerMap& operator=(const ZPointerMap&) = delete;

    // The object of an equal key (bisection in its bucket), else null; null before the first Add.
    void* Find(int64_t key) const
    {
        if (buckets_ == nullptr)
            return nullptr;
        const Bucket& bucket = buckets_[BucketOf(key)];
        int32_t low = 0, high = bucket.GetCount() - 1;
        while (low <= high)
        {
            const int32_t middle = low + (high - low) / 2;
            const int64_t k = bucket[middle].key;
            if (k == key)
                return bucket[middle].object;
            if (k < key)
                low = middle + 1;
            else
                high = middle - 1;
        }
        return nullptr;
    }

    // Inserts the entry into its bucket in key order, before an equal key (no check for one); count + 1.
    void Add(int64_t key, void* object)
    {
        if (buckets_ == nullptr)
            buckets_ = new Bucket[kBucketCount];
        InsertSorted(buckets_[BucketOf(key)], {key, object});
        ++count_;
    }

    int32_t GetCount() const { return count_; }
    // The bucket a key falls into: (low 32 bits) XOR (low 32 bits >> 7), masked to the bucket count.
    static int32_t BucketOf(int64_t key)
    {
        const uint32_t low = uint32_t(uint64_t(key));
        return int32_t((low ^ (low >> 7)) & uint32_t(kBucketCount - 1));
    }
    // The entries of one bucket, for inspection; empty before the first Add.
    const Entry* GetBucketEntries(int32_t index, int32_t& count) const
    {
        count = buckets_ != nullptr ? buckets_[index].GetCount() : 0;
        return buckets_ != nullptr ? buckets_[index].Items() : nullptr;
    }

    ~ZPointerMap() { delete[] buckets_; }

private:
    using Bucket = ZArray<Entry, 4>;

    // At the first entry whose key is not less than the new one, by a linear scan up to seven entries; beyond,
    // a key not less than the last goes to the end, one not greater than the first to the front, and bisection
    // places the others. Returns the index.
    static int32_t InsertSorted(Bucket& bucket, Entry entry)
    {
        const int32_t n = bucket.GetCount();
        int32_t index = 0;
        if (n <= 7)
        {
            while (index < n && bucket[index].key < entry.key)
                ++index;
        }
        else if (entry.key >= bucket[n - 1].key)
            index = n;
        else if (entry.key <= bucket[0].key)
            index = 0;
        else
            index = FirstNotLess(bucket, entry.key);
        return bucket.InsertAt(index, entry);
    }

    static int32_t FirstNotLess(const Bucket& bucket, int64_t key)
    {
        int32_t low = 0, high = bucket.GetCount();
        while (low < high)
        {
            const int32_t middle = low + (high - low) / 2;
            if (bucket[middle].key < key)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

    Bucket* buckets_ = nullptr;
    int32_t count_ = 0;
};
