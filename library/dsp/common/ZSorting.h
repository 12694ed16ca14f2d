#pragma once
// Stable bottom-up merge sorts: doubles with a tolerance (spectrum analyser, tuner, graph editors), envelope
// points by x, and 32-bit integers. The work buffer lives on the stack below 204,800 bytes, on the heap beyond.

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

namespace zsorting_detail
{
constexpr size_t kStackBytes = 204800;

// takeRight(l, r): whether r goes before l. Ties keep the left element, so the sort is stable.
template <class T, class TakeRight>
void MergeSort(T* items, int32_t n, T* buffer, TakeRight takeRight)
{
    T* from = items;
    T* to = buffer;
    for (int32_t width = 1; width < n; width *= 2)
    {
        for (int32_t left = 0; left < n; left += 2 * width)
        {
            const int32_t middle = left + width < n ? left + width : n;
            const int32_t right = middle + width < n ? middle + width : n;
            int32_t i = left, j = middle, k = left;
            while (i < middle && j < right)
                to[k++] = takeRight(from[i], from[j]) ? from[j++] : from[i++];
            while (i < middle)
                to[k++] = from[i++];
            while (j < right)
                to[k++] = from[j++];
        }
        T* swap = from;
        from = to;
        to = swap;
    }
    if (from != items)
        std::memcpy(static_cast<void*>(items), from, sizeof(T) * size_t(n));
}
}

// Sorts n trivially copyable elements in place, stably; takeRight(l, r) tells whether r belongs before l.
template <class T, class TakeRight>
void StableMergeSort(T* items, int32_t n, TakeRight takeRight)
{
    static_assert(std::is_trivially_copyable_v<T>);
    if (n < 2)
        return;
    const size_t bytes = sizeof(T) * size_t(n);
    if (bytes < zsorting_detail::kStackBytes)
    {
        alignas(T) unsigned char stack[zsorting_detail::kStackBytes];
        zsorting_detail::MergeSort(items, n, reinterpret_cast<T*>(stack), takeRight);
    }
    else
    {
        std::unique_ptr<T[]> heap(new T[size_t(n)]);
        zsorting_detail::MergeSort(items, n, heap.get(), takeRight);
    }
}

// Ascending; values within 1e-10 of each other keep their order.
void SortDoubles(double* values, int32_t n);

// Ascending.
void SortIntegersAscending(int32_t* values, int32_t n);

// The order of envelope points: by x; within 1e-10 the left point stays first unless only the right one has
// both of its two lowest flag bits set.
inline bool PointGoesBefore(double rightX, uint8_t rightFlags, double leftX, uint8_t leftFlags)
{
    const double d = leftX - rightX;
    if (d > 1e-10)
        return true;
    if (d < -1e-10)
        return false;
    return (rightFlags & 3) == 3 && (leftFlags & 3) != 3;
}

// Envelope points held by value or by pointer; a point type has the members x (double) and flags (8-bit).
template <class Point>
void SortPointRecords(Point* points, int32_t n)
{
    StableMergeSort(points, n,
                    [](const Point& l, const Point& r)
                    { return PointGoesBefore(r.x, uint8_t(r.flags), l.x, uint8_t(l.flags)); });
}

template <class Point>
void SortPointArray(Point** points, int32_t n)
{
    StableMergeSort(points, n,
                    [](const Point* l, const Point* r)
                    { return PointGoesBefore(r->x, uint8_t(r->flags), l->x, uint8_t(l->flags)); });
}
