#pragma once
// Sizing of the aligned sample buffers of processors: storage grows to the next power of two and never
// shrinks, so that a buffer sized once for the largest block allocates nothing afterwards.

#include "library/core/containers/ZArray.h"

#include <algorithm>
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

// SizeBuffer, then the first `zeroed` values (at most n) zero. A buffer the sizing filled anew (it was empty or
// shrank) holds zeros already and is not cleared again: set-ups size fresh buffers of many kilobytes.
template <class T>
void SizeBufferZeroed(ZArray<T, 0, ZHeapKind::Aligned32>& buffer, int32_t n, int32_t zeroed)
{
    const int32_t before = buffer.GetCount();
    SizeBuffer(buffer, n);
    if (before == 0 || buffer.GetCount() < before)
        return;
    std::fill_n(buffer.Items(), std::clamp(zeroed, 0, buffer.GetCount()), T());
}

// SizeBuffer for a scratch buffer whose every value is written before it is read: grown, the new values are left
// unset instead of zeroed (set-ups size such buffers by the kilobyte). The storage is kept as SizeBuffer keeps it.
template <class T>
void SizeBufferForOverwrite(ZArray<T, 0, ZHeapKind::Aligned32>& buffer, int32_t n)
{
    if (n < 0)
        n = 0;
    if (n < buffer.GetCount())
        buffer.RemoveAll();  // keeps the storage
    buffer.SetCountForOverwrite(n);
}
