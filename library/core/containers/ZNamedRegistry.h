#pragma once
#include "library/core/containers/ZArray.h"
#include "library/core/strings/ZString.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// Jenkins one-at-a-time hash of the name's units (8-bit texts read as Latin-1), each first folded to
// its base letter and ASCII-lowered: names that compare equal (ZCompareNames) share a bucket.
uint32_t ZNameHash(const ZString& name) noexcept;
// Name order of the registries: ignoring ASCII case and accents, whole texts.
inline int32_t ZCompareNames(const ZString& a, const ZString& b) noexcept
{
    return CompareTextNoCase(ZTextRef(a), ZTextRef(b));
}

// An entry of a registry by name. Entries move as raw bytes: a ZString holds no pointer into itself, and
// neither do the values the registries keep (object pointers and texts).
template <class Value>
struct ZNamedEntry
{
    ZString name;
    Value value;
};
template <class Value>
struct ZIsRelocatable<ZNamedEntry<Value>> : std::true_type
{
};

// A bucket: entries sorted by name, the first four inside the bucket. Capacities grow 1, 2, 3, 4 (inline), then
// 8, 16, 32 ... (heap); removing with shrink fits the capacity to the count again.
template <class Entry>
class ZInlineArray136 : public ZArray<Entry, 4>
{
    using Base = ZArray<Entry, 4>;

public:
    ZInlineArray136() = default;
    ZInlineArray136(const ZInlineArray136&) = delete;
    ZInlineArray136& operator=(const ZInlineArray136&) = delete;

    // Moves entry in at index (0 .. count).
    void Insert(int32_t index, Entry&& entry) { Base::InsertAt(index, std::move(entry)); }
    void Append(Entry&& entry) { Base::InsertAt(Base::GetCount(), std::move(entry)); }

    // Destroys every entry and frees heap storage.
    void Clear() { Base::Free(); }

    // First index whose entry's name compares greater than or equal to name (count when none), for
    // entries sorted by name: a scan up to seven entries, bisection above.
    int32_t FindInsertPosition(const ZString& name) const
    {
        const Entry* data = Base::Items();
        const int32_t count = Base::GetCount();
        if (count <= 7)
        {
            int32_t index = 0;
            while (index < count && ZCompareNames(data[index].name, name) < 0)
                ++index;
            return index;
        }
        if (ZCompareNames(data[count - 1].name, name) <= 0)
            return count;
        return LowerBound(name);
    }

    // Bisection: the first index whose name is not below name.
    int32_t LowerBound(const ZString& name) const
    {
        const Entry* data = Base::Items();
        int32_t low = 0;
        int32_t high = Base::GetCount();
        while (low < high)
        {
            const int32_t middle = low + (high - low) / 2;
            if (ZCompareNames(data[middle].name, name) < 0)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

    // Bisection for an entry equal to name; -1 when there is none.
    int32_t BinarySearch(const ZString& name) const
    {
        const Entry* data = Base::Items();
        int32_t low = 0;
        int32_t high = Base::GetCount() - 1;
        while (low <= high)
        {
            const int32_t middle = low + (high - low) / 2;
            const int32_t order = ZCompareNames(data[middle].name, name);
            if (order == 0)
                return middle;
            if (order < 0)
                low = middle + 1;
            else
                high = middle - 1;
        }
        return -1;
    }
};

// The shared part of the registries by name: 32 buckets chosen by ZNameHash, each sorted by name.
// No lock of its own: the owner serialises access.
template <class Value>
class ZNamedTable
{
public:
    static constexpr int32_t kBucketCount = 32;

    using Entry = ZNamedEntry<Value>;
    using Bucket = ZInlineArray136<Entry>;

    ZNamedTable() = default;
    ZNamedTable(const ZNamedTable&) = delete;
    ZNamedTable& operator=(const ZNamedTable&) = delete;

    int32_t GetBucketCount() const { return bucketCount_; }
    int32_t GetMask() const { return mask_; }
    int32_t GetEntryCount() const { return entryCount_; }
    bool HasBuckets() const { return buckets_ != nullptr; }
    // The bucket a name goes to; only with buckets.
    int32_t BucketIndex(const ZString& name) const { return static_cast<int32_t>(ZNameHash(name) & uint32_t(mask_)); }
    const Bucket& GetBucket(int32_t index) const { return buckets_[index]; }

protected:
    ~ZNamedTable() = default;

    void AllocateBuckets()
    {
        if (bucketCount_ != 0)
            return;
        if (buckets_ == nullptr)
        {
            buckets_ = std::make_unique<Bucket[]>(kBucketCount);
            capacity_ = kBucketCount;
        }
        bucketCount_ = kBucketCount;
        mask_ = kBucketCount - 1;
    }

    const Entry* FindRecord(const ZString& name) const
    {
        if (bucketCount_ == 0)
            return nullptr;
        const Bucket& bucket = buckets_[BucketIndex(name)];
        const int32_t index = bucket.BinarySearch(name);
        return index < 0 ? nullptr : &bucket[index];
    }

    void AddRecord(const ZString& name, Value&& value)
    {
        AllocateBuckets();
        Bucket& bucket = buckets_[BucketIndex(name)];
        bucket.Insert(bucket.FindInsertPosition(name), Entry{name, std::move(value)});
        ++entryCount_;
    }

    // Takes the value of an entry named name out and removes the entry; false when there is none.
    bool TakeRecord(const ZString& name, Value& value)
    {
        AllocateBuckets();
        Bucket& bucket = buckets_[BucketIndex(name)];
        const int32_t index = bucket.BinarySearch(name);
        if (index < 0)
            return false;
        value = std::move(bucket[index].value);
        bucket.RemoveAt(index, true);
        --entryCount_;
        return true;
    }

    // Hands every value to take, empties every bucket and (with freeStorage) frees the bucket array.
    // The table is empty again: the next Add allocates its buckets anew.
    template <class Take>
    void ClearRecords(bool freeStorage, Take&& take)
    {
        for (int32_t b = 0; b < capacity_; ++b)
        {
            Bucket& bucket = buckets_[b];
            for (int32_t i = 0; i < bucket.GetCount(); ++i)
                take(bucket[i].value);
            bucket.Clear();
        }
        if (freeStorage)
        {
            buckets_.reset();
            capacity_ = 0;
        }
        bucketCount_ = 0;
        mask_ = 0;
        entryCount_ = 0;
    }

    std::unique_ptr<Bucket[]> buckets_;
    int32_t capacity_ = 0;
    int32_t bucketCount_ = 0;
    int32_t mask_ = 0;
    int32_t entryCount_ = 0;
};

// The object registry: names to objects (modules, codecs, images ...). Whether it owns the objects
// is the owner's choice of Remove and Clear variant; owned objects are deleted through T's virtual
// destructor.
template <class T>
class ZNamedRegistry : public ZNamedTable<T*>
{
    using Base = ZNamedTable<T*>;

public:
    ZNamedRegistry() = default;
    ~ZNamedRegistry() { ClearNames(true); }

    // An object of that name, or null; allocates nothing.
    T* FindEntry(const ZString& name) const
    {
        const auto* entry = Base::FindRecord(name);
        return entry != nullptr ? entry->value : nullptr;
    }

    // Adds an entry without looking for an existing one of the same name.
    void Add(const ZString& name, T* object) { Base::AddRecord(name, std::move(object)); }

    // Removes one entry of that name and, unless keepObject, deletes its object (after the entry is
    // gone, so that the object's destructor may use the registry). A missing name does nothing.
    void Remove(const ZString& name, bool keepObject)
    {
        T* object = nullptr;
        if (Base::TakeRecord(name, object) && !keepObject)
            delete object;
    }

    // Releases the names only: the objects belong to someone else.
    void ClearNames(bool freeStorage)
    {
        Base::ClearRecords(freeStorage, [](T*&) {});
    }

    // Releases the names and, unless keepObjects, deletes the objects once the registry is empty.
    void ClearOwned(bool keepObjects, bool freeStorage)
    {
        std::vector<T*> objects;
        if (!keepObjects)
            objects.reserve(static_cast<size_t>(Base::entryCount_));
        Base::ClearRecords(freeStorage,
                           [&](T*& object)
                           {
                               if (!keepObjects)
                                   objects.push_back(object);
                           });
        for (T* object : objects)
            delete object;
    }

    // Releases the names and hands each object to release (for objects that go back to a pool).
    template <class Release>
    void ClearReturning(bool freeStorage, Release&& release)
    {
        std::vector<T*> objects;
        objects.reserve(static_cast<size_t>(Base::entryCount_));
        Base::ClearRecords(freeStorage, [&](T*& object) { objects.push_back(object); });
        for (T* object : objects)
            release(object);
    }
};

// The text table: names to texts (the named text table of the library, alias tables).
class ZNamedTextTable : public ZNamedTable<ZString>
{
public:
    ZNamedTextTable() = default;
    ~ZNamedTextTable() { Clear(true); }

    // The text of that name, or null; allocates nothing.
    const ZString* Find(const ZString& name) const
    {
        const Entry* entry = FindRecord(name);
        return entry != nullptr ? &entry->value : nullptr;
    }

    void Add(const ZString& name, const ZString& text) { AddRecord(name, ZString(text)); }

    void Remove(const ZString& name)
    {
        ZString text;
        TakeRecord(name, text);
    }

    void Clear(bool freeStorage)
    {
        ClearRecords(freeStorage, [](ZString&) {});
    }
};

// The text of name with every reference "{{{key}}}" replaced by the expanded text of key (an unknown
// key gives nothing); an unknown name gives the empty text. References nested deeper than 32 levels
// expand to nothing, so a text that refers to itself ends.
ZString ExpandTextResource(const ZNamedTextTable& table, const ZString& name);
