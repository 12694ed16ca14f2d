#pragma once
// The framework's one sort: a stable bottom-up merge sort, and the sorted insertions and list sort built beside it.
//
//   StableMergeSort(nodes, count, [](const Node* l, const Node* r) { return l->priority > r->priority; });
//
// isGreater(l, r) says whether l belongs after r; a merge takes the right run's element only then, so equal
// elements keep their order. Runs of width 1, 2, 4, ... are merged between the array and a scratch block, which
// lives on the stack below 25600 pointers' worth of bytes and on the heap beyond. The comparisons are those of
// the plain bottom-up scheme whatever the element type, so a comparison with a tolerance (not transitive) sorts
// the same everywhere. Elements move as raw bytes (relocatable types: plain records, pointers, ZString).

#include "library/core/containers/ZArray.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

namespace zsort_detail
{
// Scratch on the stack below this many bytes (25600 pointers).
inline constexpr size_t kStackBytes = 204800;
// A caller with few elements (the audio thread's event queues) takes a small frame only.
inline constexpr size_t kSmallStackBytes = 4096;

template <class T>
inline void Relocate(T* to, const T* from)
{
    if constexpr (std::is_trivially_copyable_v<T>)
        *to = *from;
    else
        std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), sizeof(T));
}

template <class T>
inline void RelocateRun(T* to, const T* from, int32_t n)
{
    // The early passes leave rests of a few elements, where a call to memcpy costs more than the copy.
    if constexpr (std::is_trivially_copyable_v<T> && sizeof(T) <= 8)
        if (n <= 8)
        {
            for (int32_t i = 0; i < n; ++i)
                to[i] = from[i];
            return;
        }
    if (n > 0)
        std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), sizeof(T) * size_t(n));
}

// Merges [left, middle) and [middle, right) of from into to.
template <class T, class IsGreater>
inline void MergeRuns(const T* from, T* to, int32_t left, int32_t middle, int32_t right, IsGreater& isGreater)
{
    int32_t i = left, j = middle, k = left;
    if constexpr (std::is_trivially_copyable_v<T> && sizeof(T) <= 8)
    {
        // The two fronts stay in registers: one load per step, none waiting on the store before it.
        if (i < middle && j < right)
        {
            T a = from[i];
            T b = from[j];
            for (;;)
            {
                if (isGreater(a, b))
                {
                    to[k++] = b;
                    if (++j == right)
                        break;
                    b = from[j];
                }
                else
                {
                    to[k++] = a;
                    if (++i == middle)
                        break;
                    a = from[i];
                }
            }
        }
    }
    else
    {
        while (i < middle && j < right)
        {
            if (isGreater(from[i], from[j]))
                Relocate(to + k++, from + j++);
            else
                Relocate(to + k++, from + i++);
        }
    }
    RelocateRun(to + k, from + i, middle - i);
    k += middle - i;
    RelocateRun(to + k, from + j, right - j);
}

// One pass of run width w over [start, end) from one buffer into the other.
template <class T, class IsGreater>
inline void MergePass(const T* from, T* to, int32_t start, int32_t end, int32_t width, IsGreater& isGreater)
{
    if constexpr (std::is_trivially_copyable_v<T> && sizeof(T) <= 8)
        if (width == 1)
        {
            // Pairs: one comparison each, and no rest to copy.
            int32_t left = start;
            for (; left + 1 < end; left += 2)
            {
                const T a = from[left];
                const T b = from[left + 1];
                const bool swap = isGreater(a, b);
                to[left] = swap ? b : a;
                to[left + 1] = swap ? a : b;
            }
            if (left < end)
                to[left] = from[left];
            return;
        }
    for (int32_t left = start; left < end; left += 2 * width)
    {
        const int32_t middle = width < end - left ? left + width : end;
        const int32_t right = width < end - middle ? middle + width : end;
        MergeRuns(from, to, left, middle, right, isGreater);
    }
}

// Elements of a block whose early passes run while it stays in the cache (a power of two).
template <class T>
inline constexpr int32_t kBlockCount = sizeof(T) <= 8    ? 2048
                                       : sizeof(T) <= 32 ? 512
                                                         : 2;

// The passes between items and scratch (room for n); the result ends in items.
template <class T, class IsGreater>
void MergePasses(T* items, int32_t n, T* scratch, IsGreater& isGreater)
{
    T* from = items;
    T* to = scratch;
    int32_t width = 1;
    constexpr int32_t kBlock = kBlockCount<T>;
    if (n > kBlock && kBlock > 2)
    {
        // The passes of widths below the block's, block by block: a pass's merges never cross an aligned block of
        // twice their width, so this is the same merges in another order, each block's passes in the cache.
        int32_t passes = 0;
        for (int32_t start = 0; start < n; start += kBlock)
        {
            const int32_t end = kBlock < n - start ? start + kBlock : n;
            T* f = items;
            T* t = scratch;
            passes = 0;
            for (int32_t w = 1; w < kBlock; w *= 2, ++passes)
            {
                MergePass(f, t, start, end, w, isGreater);
                T* swap = f;
                f = t;
                t = swap;
            }
        }
        width = kBlock;
        if (passes % 2 != 0)
        {
            from = scratch;
            to = items;
        }
    }
    for (; width<n; width = width> n / 2 ? n : width * 2)
    {
        MergePass(from, to, 0, n, width, isGreater);
        T* swap = from;
        from = to;
        to = swap;
    }
    if (from != items)
        RelocateRun(items, from, n);
}

template <class T, class IsGreater, size_t Bytes>
[[gnu::noinline]] void SortOnStack(T* items, int32_t n, IsGreater& isGreater)
{
    alignas(T) unsigned char stack[Bytes];
    MergePasses(items, n, reinterpret_cast<T*>(stack), isGreater);
}
}  // namespace zsort_detail

// Sorts n elements in place, stably; allocates only from 25600 pointers' worth of bytes on (the heap's failure
// then propagates with the elements untouched).
template <class T, class IsGreater>
void StableMergeSort(T* items, int32_t n, IsGreater isGreater)
{
    static_assert(ZIsRelocatable<T>::value, "the sort moves elements as raw bytes");
    if (n < 2)
        return;
    const size_t bytes = sizeof(T) * size_t(n);
    if (bytes <= zsort_detail::kSmallStackBytes)
        zsort_detail::SortOnStack<T, IsGreater, zsort_detail::kSmallStackBytes>(items, n, isGreater);
    else if (bytes < zsort_detail::kStackBytes)
        zsort_detail::SortOnStack<T, IsGreater, zsort_detail::kStackBytes>(items, n, isGreater);
    else
    {
        const std::unique_ptr<unsigned char[]> heap(new unsigned char[bytes + alignof(T)]);
        void* raw = heap.get();
        size_t room = bytes + alignof(T);
        zsort_detail::MergePasses(items, n, static_cast<T*>(std::align(alignof(T), bytes, raw, room)), isGreater);
    }
}

// The same with the caller's scratch (room for n elements): never allocates.
template <class T, class IsGreater>
void StableMergeSort(T* items, int32_t n, T* scratch, IsGreater isGreater)
{
    static_assert(ZIsRelocatable<T>::value, "the sort moves elements as raw bytes");
    if (n >= 2)
        zsort_detail::MergePasses(items, n, scratch, isGreater);
}

// A whole array.
template <class T, int32_t N, ZHeapKind Heap, class IsGreater>
void StableMergeSort(ZArray<T, N, Heap>& array, IsGreater isGreater)
{
    StableMergeSort(array.Items(), array.GetCount(), isGreater);
}

// Inserts item into an array kept ascending by keyOf(item) (a double), equal within 1e-10: up to 7 elements
// before the first one not below the key, beyond that after the last one when it is not above the key, else by
// bisection (an equal element found gives its own index). Returns the index used.
template <class T, int32_t N, ZHeapKind Heap, class KeyOf>
int32_t InsertSortedByKey(ZPointerArray<T, N, Heap>& array, T* item, KeyOf keyOf)
{
    constexpr double kTolerance = 1e-10;
    const double key = keyOf(item);
    const int32_t count = array.GetCount();
    if (count <= 7)
    {
        for (int32_t i = 0; i < count; ++i)
            if (keyOf(array[i]) - key >= -kTolerance)
                return array.InsertAt(i, item);
        return array.InsertAt(count, item);
    }
    const double last = keyOf(array[count - 1]) - key;
    if (last < -kTolerance || std::fabs(last) <= kTolerance)
        return array.InsertAt(count, item);
    if (keyOf(array[0]) - key >= -kTolerance)
        return array.InsertAt(0, item);
    int32_t low = 0;
    int32_t high = count - 1;
    for (;;)
    {
        if (low == high - 1)
            return array.InsertAt(high, item);
        const int32_t range = high - low;
        if (range <= 0)
            return array.InsertAt(low, item);
        const int32_t middle = low + range / 2;
        const double e = keyOf(array[middle]) - key;
        if (std::fabs(e) <= kTolerance)
            return array.InsertAt(middle, item);
        if (e > kTolerance)
            high = middle;
        else
            low = middle;
    }
}

// Sorts a doubly linked list {head, tail} of nodes {previous, next} in place by compare(a, b) (> 0: a after b),
// with alternating forward and backward exchange passes; equal nodes are never exchanged. Node is reached
// through the accessors of Links: Previous(node)/Next(node) as assignable references.
template <class Node, class Links, class Compare>
void SortLinkedList(Node*& head, Node*& tail, Links links, Compare compare)
{
    if (head == nullptr || head == tail)
        return;
    // Exchanges a and its successor b.
    const auto exchange = [&](Node* a, Node* b)
    {
        Node* before = links.Previous(a);
        Node* after = links.Next(b);
        if (before != nullptr)
            links.Next(before) = b;
        else
            head = b;
        if (after != nullptr)
            links.Previous(after) = a;
        else
            tail = a;
        links.Previous(b) = before;
        links.Next(b) = a;
        links.Previous(a) = b;
        links.Next(a) = after;
    };
    for (;;)
    {
        bool exchanged = false;
        for (Node* node = links.Next(head); node != nullptr;)
        {
            Node* previous = links.Previous(node);
            if (compare(previous, node) > 0)
            {
                exchange(previous, node);
                exchanged = true;
                // The greater node moved on: compare it with its new successor.
                node = links.Next(previous);
            }
            else
                node = links.Next(node);
        }
        if (!exchanged)
            return;
        exchanged = false;
        for (Node* node = links.Previous(tail); node != nullptr;)
        {
            Node* next = links.Next(node);
            if (compare(node, next) > 0)
            {
                exchange(node, next);
                exchanged = true;
                // The smaller node moved back: compare its new predecessor with it.
                node = links.Previous(next);
            }
            else
                node = links.Previous(node);
        }
        if (!exchanged)
            return;
    }
}
