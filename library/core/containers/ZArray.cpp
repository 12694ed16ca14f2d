/*
 * Backs the array templates with shared throwing and allocation helpers; both kinds of block can
 * be released with std::free.
 */
#include "library/core/containers/ZArray.h"

namespace zarray_detail
{
void ThrowIndexOutOfRange() { throw ZException("Index out of range."); }
void ThrowTooLarge() { throw ZException("Array too large."); }

void* AllocateAligned32(size_t bytes)
{
    // aligned_alloc wants a multiple of the alignment.
    void* block = std::aligned_alloc(32, (bytes + 31) & ~size_t(31));
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* AllocatePlain(size_t bytes)
{
    void* block = std::malloc(bytes);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* ReallocatePlain(void* block, size_t bytes)
{
    void* grown = std::realloc(block, bytes);
    // A failed realloc leaves the old block valid, so the array still owns its items when the
    // exception leaves.
    if (grown == nullptr)
        throw std::bad_alloc();
    return grown;
}
}
