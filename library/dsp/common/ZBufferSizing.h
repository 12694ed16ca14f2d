#pragma once
// Sizing of the aligned sample buffers of processors: storage grows to the next power of two and never
// shrinks, so that a buffer sized once for the largest block allocates nothing afterwards.

#include "library/core/containers/ZArray.h"

#include <cstdint>

// Sets the count to n; allocates only when n exceeds the capacity. Growing keeps the values and zeroes the new
// ones; shrinking zeroes them all (callers overwrite the buffer).
template <class T>
void SizeBuffer(ZArray<T, 0, ZHeapKind::Aligned32>& buffer, int32_t n)
{
    if (n < 0)
        n = 0;
    if (n > buffer.GetCapacity())
        buffer.SetCapacity(n <= 2 ? n : zarray_detail::PowerOfTwoAtOrAbove(n));
    if (n < buffer.GetCount())
        buffer.RemoveAll();  // keeps the storage, unlike a shrinking SetCount
    buffer.SetCount(n);
}
