#pragma once
// The DSP's instances of the framework's stable merge sort: doubles with a tolerance (spectrum analyser, tuner,
// graph editors), envelope points by x, and 32-bit integers.

#include "library/core/containers/ZStableMergeSort.h"

#include <cstdint>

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
