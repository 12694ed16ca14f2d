#pragma once
#include <cstdint>

// Scratch memory lent per block of audio and given back, never returned to the system.
// Size classes hold 256, 1024, 4096, 16384 and 65536 bytes; larger requests share one list.
struct ZPooledBlock
{
    ZPooledBlock* previous = nullptr;
    ZPooledBlock* next = nullptr;
    void* data = nullptr;  // 32-byte aligned, contents not cleared
    int32_t sizeClass = -1;  // 0..4, or -1 for a large block
    int32_t size = 0;  // bytes of data
};

constexpr int32_t kPooledClassCount = 5;
constexpr int32_t kPooledLargestClassBytes = 65536;

// Any thread; takes the list's lock, allocates only when the list is empty (or a large block must grow).
ZPooledBlock* AllocPooledBlock(int32_t bytes);
// Gives the block back to its list and sets the caller's pointer to null; null does nothing.
void FreePooledBlock(ZPooledBlock*& block);

// Frees every block waiting in the five class lists and the large list; blocks still lent are not
// touched and come back normally, so the pool stays usable. Any thread; takes each list's lock in turn.
void FreeAllPooledBlocks();

// The number of blocks waiting in a class list (-1: the large list); for diagnostics and tests.
int32_t PooledBlockFreeCount(int32_t sizeClass);
