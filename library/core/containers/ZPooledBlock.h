#pragma once
#include <atomic>
#include <cstdint>

// Scratch memory lent per block of audio and given back, never returned to the system while in use.
// Size classes hold 256, 1024, 4096, 16384 and 65536 bytes; larger requests share one list of exact-size blocks.
//
// Preparation: every user of scratch on an audio thread owns a ZPooledReservation for its worst case (the most
// blocks of the largest size it holds at once), made off the audio thread.
// Audio thread: TryAllocPooledBlock and FreePooledBlock are lock-free and never allocate. When no free block fits
// (more blocks in use than reserved), TryAllocPooledBlock returns null and the caller does without (skips the
// optional work, or splits it into pieces that fit its own stack scratch); it never waits or allocates.
// Other threads: AllocPooledBlock also creates or grows a block when none fits, under the pool's set-up lock.
struct ZPooledBlock
{
    void* data = nullptr;  // 32-byte aligned, contents not cleared
    int32_t sizeClass = -1;  // 0..4, or -1 for a large block
    int32_t size = 0;  // bytes of data

    // The pool's own bookkeeping. Descriptors are never freed, so a stale look at one is always safe.
    std::atomic<uint32_t> nextFree{0};  // class lists: index + 1 of the next free block, 0 at the end
    uint32_t index = 0;  // position in its list
    std::atomic<int32_t> capacity{0};  // large list: bytes of data, 0 while the block has none
    std::atomic<bool> lent{false};  // large list: held by a user
    bool claimed = false;  // large list: counted by a reservation (set-up lock)
    bool unreserved = false;  // lent by AllocPooledBlock rather than to a reservation's user (holder only)
    ZPooledBlock* nextSpare = nullptr;  // class lists: descriptors without data (set-up lock)
};

constexpr int32_t kPooledClassCount = 5;
constexpr int32_t kPooledLargestClassBytes = 65536;

// Audio thread or any thread: a free block of at least bytes, or null. Lock-free; never allocates.
ZPooledBlock* TryAllocPooledBlock(int32_t bytes);

// Any thread but an audio thread: like TryAllocPooledBlock, but when no free block fits it creates one (or, for a
// large request, grows the largest free large block) under the set-up lock. Throws std::bad_alloc.
ZPooledBlock* AllocPooledBlock(int32_t bytes);

// Gives the block back to its list and sets the caller's pointer to null; null does nothing. Any thread;
// lock-free, never allocates or frees.
void FreePooledBlock(ZPooledBlock*& block);

// Frees the memory of every free block that no reservation needs; blocks still lent are not touched and come back
// normally, so the pool stays usable. Any thread but an audio thread; takes the set-up lock.
void FreeAllPooledBlocks();

// The number of blocks waiting in a class list (-1: the large list); for diagnostics and tests.
int32_t PooledBlockFreeCount(int32_t sizeClass);

// The pool keeps enough blocks for count blocks of bytes each to be lent at once, on top of every other live
// reservation, until the reservation ends. Set-up code only (takes the set-up lock, may allocate and throws
// std::bad_alloc); the blocks stay in the pool after the reservation ends, for the next one.
class ZPooledReservation
{
public:
    ZPooledReservation() = default;
    ZPooledReservation(int32_t bytes, int32_t count) { Reserve(bytes, count); }
    ~ZPooledReservation() { Release(); }
    ZPooledReservation(const ZPooledReservation&) = delete;
    ZPooledReservation& operator=(const ZPooledReservation&) = delete;

    // Replaces the reservation by one of count blocks of bytes each (count <= 0: none).
    void Reserve(int32_t bytes, int32_t count);
    void Release();

    int32_t GetBytes() const { return bytes_; }
    int32_t GetCount() const { return count_; }

private:
    int32_t bytes_ = 0;
    int32_t count_ = 0;
};

// One scratch block for the length of a scope, from the reserved pool: lock-free, no allocation. Data() is null
// when the pool has no free block of that size.
class ZPooledScratch
{
public:
    explicit ZPooledScratch(int32_t bytes) : block_(TryAllocPooledBlock(bytes)) {}
    ~ZPooledScratch() { FreePooledBlock(block_); }
    ZPooledScratch(const ZPooledScratch&) = delete;
    ZPooledScratch& operator=(const ZPooledScratch&) = delete;

    void* Data() const { return block_ != nullptr ? block_->data : nullptr; }
    template <typename T>
    T* As() const
    {
        return static_cast<T*>(Data());
    }
    explicit operator bool() const { return block_ != nullptr; }

private:
    ZPooledBlock* block_;
};
