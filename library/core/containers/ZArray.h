#pragma once
#include "library/core/ZException.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

enum class ZHeapKind
{
    Plain,  // general heap
    Aligned32,  // 32-byte aligned blocks for vector code
    Aligned32Beyond  // 32-byte aligned heap blocks; the inline elements at their own alignment (small records)
};

// Element types are moved with byte copies. Plain records qualify, and so do heap-only arrays,
// which hold no pointer into themselves.
template <class T>
struct ZIsRelocatable : std::is_trivially_copyable<T>
{
};
// A string's characters lie inline or in a shared block, never behind a pointer into itself.
class ZString;
template <>
struct ZIsRelocatable<ZString> : std::true_type
{
};

namespace zarray_detail
{
[[noreturn]] void ThrowIndexOutOfRange();
[[noreturn]] void ThrowTooLarge();
void* AllocateAligned32(size_t bytes);
void* AllocatePlain(size_t bytes);
void* ReallocatePlain(void* block, size_t bytes);

// The largest power of two a count holds.
constexpr int32_t kLargestPowerOfTwo = int32_t(1) << 30;

// Smallest power of two above n (n >= 0); from the largest one on, the largest count, as no power is left.
inline int32_t PowerOfTwoAbove(int32_t n)
{
    if (n >= kLargestPowerOfTwo)
        return INT32_MAX;
    int32_t p = 1;
    while (p <= n)
        p <<= 1;
    return p;
}

// Smallest power of two at or above n (n >= 1); beyond the largest one, n itself.
inline int32_t PowerOfTwoAtOrAbove(int32_t n)
{
    if (n > kLargestPowerOfTwo)
        return n;
    int32_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}
}

// The framework's array: items, capacity, count, then N inline elements. The storage is inline while
// the capacity is at most N, on the heap (plain or 32-byte aligned) beyond. Not thread-safe.
template <class T, int32_t N = 0, ZHeapKind Heap = ZHeapKind::Plain>
class ZArray
{
    static_assert(N >= 0);
    static_assert(ZIsRelocatable<T>::value, "ZArray moves its elements as raw bytes");
    static_assert(alignof(T) <= 32);

public:
    using value_type = T;
    static constexpr int32_t kInlineCount = N;

    ZArray() = default;
    ~ZArray() { Free(); }

    ZArray(const ZArray& other) { CopyFrom(other); }
    ZArray& operator=(const ZArray& other)
    {
        if (this != &other)
        {
            Free();
            CopyFrom(other);
        }
        return *this;
    }
    ZArray(ZArray&& other) noexcept { TakeFrom(other); }
    ZArray& operator=(ZArray&& other) noexcept
    {
        if (this != &other)
        {
            Free();
            TakeFrom(other);
        }
        return *this;
    }

    T* Items() { return items_; }
    const T* Items() const { return items_; }
    int32_t GetCount() const { return count_; }
    int32_t GetCapacity() const { return capacity_; }
    bool IsEmpty() const { return count_ == 0; }
    bool IsInline() const { return capacity_ > 0 && capacity_ <= N; }

    T& operator[](int32_t index)
    {
        assert(index >= 0 && index < count_);
        return items_[index];
    }
    const T& operator[](int32_t index) const
    {
        assert(index >= 0 && index < count_);
        return items_[index];
    }
    // Checked access: "Index out of range." outside [0, count).
    T& At(int32_t index)
    {
        CheckIndex(index);
        return items_[index];
    }
    const T& At(int32_t index) const
    {
        CheckIndex(index);
        return items_[index];
    }

    T* begin() { return items_; }
    T* end() { return items_ + count_; }
    const T* begin() const { return items_; }
    const T* end() const { return items_ + count_; }

    // Sets the number of slots. Elements beyond the new capacity are dropped and the count follows,
    // so the count never exceeds the capacity.
    void SetCapacity(int32_t capacity)
    {
        if (capacity < 0)
            capacity = 0;
        if (capacity < count_)
        {
            std::destroy(items_ + capacity, items_ + count_);
            count_ = capacity;
        }
        if (capacity == capacity_)
            return;
        const bool onHeap = capacity_ > N;
        if (capacity == 0)
        {
            if (onHeap)
                std::free(items_);
            items_ = nullptr;
        }
        else if (capacity <= N)
        {
            if (onHeap)
            {
                CopyBytes(InlineItems(), items_, count_);
                std::free(items_);
            }
            items_ = InlineItems();
        }
        else if (!onHeap)
        {
            T* block = Allocate(capacity);
            CopyBytes(block, items_, count_);
            items_ = block;
        }
        else
        {
            items_ = Reallocate(items_, capacity);
        }
        capacity_ = capacity;
    }

    // Reserves room for at least n elements without shrinking.
    void Reserve(int32_t n)
    {
        if (n > capacity_)
            SetCapacity(n);
    }

    T& Add(const T& value)
    {
        if (count_ == capacity_)
        {
            // value may live inside this array: copy it before the storage moves.
            T copy(value);
            Grow();
            return *::new (static_cast<void*>(items_ + count_++)) T(std::move(copy));
        }
        return *::new (static_cast<void*>(items_ + count_++)) T(value);
    }

    // Inserts at index clamped to [0, count]; returns the index used.
    int32_t InsertAt(int32_t index, const T& value)
    {
        if (index < 0)
            index = 0;
        if (index > count_)
            index = count_;
        T copy(value);
        if (count_ == capacity_)
            Grow();
        std::memmove(static_cast<void*>(items_ + index + 1), items_ + index, sizeof(T) * size_t(count_ - index));
        ::new (static_cast<void*>(items_ + index)) T(std::move(copy));
        ++count_;
        return index;
    }

    // Moves value in at index clamped to [0, count]; returns the index used.
    int32_t InsertAt(int32_t index, T&& value)
    {
        if (index < 0)
            index = 0;
        if (index > count_)
            index = count_;
        T moved(std::move(value));
        if (count_ == capacity_)
            Grow();
        std::memmove(static_cast<void*>(items_ + index + 1), items_ + index, sizeof(T) * size_t(count_ - index));
        ::new (static_cast<void*>(items_ + index)) T(std::move(moved));
        ++count_;
        return index;
    }

    // Removes one element; "Index out of range." outside [0, count) leaves the array unchanged.
    void RemoveAt(int32_t index, bool shrink = false)
    {
        CheckIndex(index);
        std::destroy_at(items_ + index);
        std::memmove(static_cast<void*>(items_ + index), items_ + index + 1, sizeof(T) * size_t(count_ - index - 1));
        --count_;
        if (shrink)
            Fit();
    }

    // Removes one element by moving the last one into its place (order not kept); "Index out of range."
    // outside [0, count) leaves the array unchanged. shrink fits the capacity (freed at count 0).
    void SwapRemoveAt(int32_t index, bool shrink = false)
    {
        CheckIndex(index);
        std::destroy_at(items_ + index);
        if (index != count_ - 1)
            std::memcpy(static_cast<void*>(items_ + index), items_ + count_ - 1, sizeof(T));
        --count_;
        if (shrink)
            Fit();
    }

    // Growth appends value-initialised (zero) elements, reserving the next power of two at or above n
    // when n >= 3; shrinking drops the removed elements and fits the capacity.
    void SetCount(int32_t n)
    {
        if (n < 0)
            n = 0;
        if (n > count_)
        {
            if (n > capacity_)
                SetCapacity(n >= 3 ? zarray_detail::PowerOfTwoAtOrAbove(n) : n);
            std::uninitialized_value_construct(items_ + count_, items_ + n);
            count_ = n;
        }
        else if (n < count_)
        {
            std::destroy(items_ + n, items_ + count_);
            count_ = n;
            Fit();
        }
    }

    // SetCount whose growth leaves the appended elements unset, for scratch blocks whose every element is written
    // before it is read: a set-up sizing them for the longest block need not clear megabytes.
    void SetCountForOverwrite(int32_t n) requires std::is_trivially_default_constructible_v<T>
    {
        if (n > count_)
        {
            if (n > capacity_)
                SetCapacity(n >= 3 ? zarray_detail::PowerOfTwoAtOrAbove(n) : n);
            count_ = n;
        }
        else
        {
            SetCount(n);
        }
    }

    // Shrinks only: n at or above the count does nothing.
    void Truncate(int32_t n)
    {
        if (n < count_)
            SetCount(n);
    }

    // Appends n copies of value, reserving the next power of two at or above count + n when above 2.
    void AppendFill(int32_t n, const T& value)
    {
        if (n <= 0)
            return;
        if (n > INT32_MAX - count_)
            zarray_detail::ThrowTooLarge();
        const int32_t needed = count_ + n;
        if (needed > capacity_)
            SetCapacity(needed > 2 ? zarray_detail::PowerOfTwoAtOrAbove(needed) : needed);
        std::uninitialized_fill(items_ + count_, items_ + needed, value);
        count_ = needed;
    }

    // Capacity becomes the count up to max(N, 2) elements, otherwise the next power of two at or above.
    void Fit()
    {
        const int32_t limit = N > 2 ? N : 2;
        SetCapacity(count_ <= limit ? count_ : zarray_detail::PowerOfTwoAtOrAbove(count_));
    }

    // Drops every element and keeps the storage.
    void RemoveAll()
    {
        std::destroy(items_, items_ + count_);
        count_ = 0;
    }

    // Drops every element and releases the heap storage.
    void Free()
    {
        std::destroy(items_, items_ + count_);
        count_ = 0;
        if (capacity_ > N)
            std::free(items_);
        items_ = nullptr;
        capacity_ = 0;
    }

    // The index of the first element equal to value, -1 when there is none.
    int32_t IndexOf(const T& value) const
    {
        for (int32_t i = 0; i < count_; ++i)
            if (items_[i] == value)
                return i;
        return -1;
    }

private:
    void CheckIndex(int32_t index) const
    {
        if (index < 0 || index >= count_)
            zarray_detail::ThrowIndexOutOfRange();
    }

    // Inside the inline storage by one, beyond it to the smallest power of two above the count.
    void Grow()
    {
        if (count_ == INT32_MAX)
            zarray_detail::ThrowTooLarge();
        SetCapacity(count_ < N ? count_ + 1 : zarray_detail::PowerOfTwoAbove(count_));
    }

    T* InlineItems()
    {
        if constexpr (N > 0)
            return reinterpret_cast<T*>(inline_.bytes);
        else
            return nullptr;
    }

    static void CopyBytes(T* target, const T* source, int32_t n)
    {
        if (n > 0)
            std::memcpy(static_cast<void*>(target), static_cast<const void*>(source), sizeof(T) * size_t(n));
    }

    static T* Allocate(int32_t n)
    {
        const size_t bytes = sizeof(T) * size_t(n);
        if constexpr (Heap != ZHeapKind::Plain)
            return static_cast<T*>(zarray_detail::AllocateAligned32(bytes));
        else
            return static_cast<T*>(zarray_detail::AllocatePlain(bytes));
    }

    T* Reallocate(T* block, int32_t n)
    {
        if constexpr (Heap != ZHeapKind::Plain)
        {
            // There is no aligned realloc: move the live elements into a fresh block.
            T* fresh = Allocate(n);
            CopyBytes(fresh, block, count_);
            std::free(block);
            return fresh;
        }
        else
        {
            return static_cast<T*>(zarray_detail::ReallocatePlain(block, sizeof(T) * size_t(n)));
        }
    }

    void CopyFrom(const ZArray& other)
    {
        if (other.count_ == 0)
            return;
        // The storage rule, not the other's spare room: up to max(N, 2) the count, else the next power of two.
        const int32_t limit = N > 2 ? N : 2;
        SetCapacity(other.count_ <= limit ? other.count_ : zarray_detail::PowerOfTwoAtOrAbove(other.count_));
        std::uninitialized_copy(other.items_, other.items_ + other.count_, items_);
        count_ = other.count_;
    }

    void TakeFrom(ZArray& other)
    {
        if (other.capacity_ > N)
        {
            items_ = other.items_;
        }
        else if (other.capacity_ > 0)
        {
            // count <= capacity <= N here; the bound is spelled out for the optimiser's bounds check.
            items_ = InlineItems();
            CopyBytes(items_, other.items_, std::min<int32_t>(other.count_, N));
        }
        capacity_ = other.capacity_;
        count_ = other.count_;
        other.items_ = nullptr;
        other.capacity_ = 0;
        other.count_ = 0;
    }

    static constexpr size_t kInlineAlign = Heap == ZHeapKind::Aligned32 ? 32 : alignof(T);
    struct alignas(kInlineAlign) InlineStorage
    {
        unsigned char bytes[sizeof(T) * (N > 0 ? N : 1)];
    };
    struct NoStorage
    {
    };

    T* items_ = nullptr;
    int32_t capacity_ = 0;
    int32_t count_ = 0;
    [[no_unique_address]] std::conditional_t<(N > 0), InlineStorage, NoStorage> inline_;
};

// Heap-only arrays keep no pointer into themselves, so they may be elements of other arrays.
template <class T, ZHeapKind Heap>
struct ZIsRelocatable<ZArray<T, 0, Heap>> : std::true_type
{
};

template <class T>
using ZAlignedArray = ZArray<T, 0, ZHeapKind::Aligned32>;
using ZFloatArray = ZArray<float, 0, ZHeapKind::Aligned32>;
using ZIntArray = ZArray<int32_t, 0, ZHeapKind::Aligned32>;
using ZSmallBuffer = ZArray<uint8_t, 8, ZHeapKind::Aligned32>;

// An array of object pointers. The array does not own them unless a call says so (keep = false).
template <class T, int32_t N = 0, ZHeapKind Heap = ZHeapKind::Plain>
class ZPointerArray : public ZArray<T*, N, Heap>
{
    using Base = ZArray<T*, N, Heap>;

public:
    T* Add(T* object)
    {
        Base::Add(object);
        return object;
    }

    // Deletes the object unless keep is set, then removes its slot; "Index out of range." on a bad index.
    void RemoveAt(int32_t index, bool keep, bool shrink)
    {
        T* object = Base::At(index);
        Base::RemoveAt(index, shrink);
        if (!keep)
            delete object;
    }

    void RemoveAtNoDelete(int32_t index, bool shrink = false) { Base::RemoveAt(index, shrink); }

    // Truncates only: the removed objects are deleted unless keep is set; the capacity is fitted.
    void SetCount(int32_t n, bool keep)
    {
        if (n < 0)
            n = 0;
        if (n >= Base::GetCount())
            return;
        if (!keep)
            for (int32_t i = n; i < Base::GetCount(); ++i)
                delete (*this)[i];
        Base::SetCount(n);
    }

    // Deletes every object unless keep is set; frees the storage when release is set.
    void Clear(bool keep, bool release)
    {
        if (!keep)
            for (T* object : *this)
                delete object;
        if (release)
            Base::Free();
        else
            Base::RemoveAll();
    }
};

// An array that owns its objects and deletes them when cleared or destroyed.
template <class T, int32_t N = 0, ZHeapKind Heap = ZHeapKind::Plain>
class ZOwnedPtrArray : public ZPointerArray<T, N, Heap>
{
public:
    ZOwnedPtrArray() = default;
    ZOwnedPtrArray(const ZOwnedPtrArray&) = delete;
    ZOwnedPtrArray& operator=(const ZOwnedPtrArray&) = delete;
    ~ZOwnedPtrArray() { Clear(); }

    void Clear() { ZPointerArray<T, N, Heap>::Clear(false, true); }
};
