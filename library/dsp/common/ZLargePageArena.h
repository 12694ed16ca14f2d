#pragma once
// Zeroed float memory for the large delay memories of the reverberators, carved from chunks of address space
// aligned to and advised as large pages (2 MiB): a ring of several megabytes read as dozens of streams then
// needs a few address translations instead of hundreds per block, which short host blocks paid for on every
// block. Memory is handed out once per chunk position and never reused: a chunk is returned whole when the last
// memory in it is given back, so all memory handed out reads as zero.
//
// Threads: any thread but the audio thread (a lock, and mapping memory is a system call).

#include <cstddef>
#include <cstdint>

class ZLargePageArena
{
public:
    // count floats, 64-byte aligned and zero; null for count 0. Throws std::bad_alloc when no memory is left.
    static float* Allocate(size_t count);
    // Gives back memory from Allocate; null is ignored.
    static void Free(float* memory);
    // Chunks mapped now.
    static int32_t GetChunkCount();
};

// The owner of one piece of the arena's memory. Move-only; empty after a move.
class ZLargePageFloats
{
public:
    ZLargePageFloats() = default;
    // count floats, all zero (Allocate). Not on the audio thread.
    explicit ZLargePageFloats(size_t count);
    ~ZLargePageFloats();
    ZLargePageFloats(ZLargePageFloats&& other) noexcept;
    ZLargePageFloats& operator=(ZLargePageFloats&& other) noexcept;
    ZLargePageFloats(const ZLargePageFloats&) = delete;
    ZLargePageFloats& operator=(const ZLargePageFloats&) = delete;

    float* data() { return data_; }
    const float* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    float* begin() { return data_; }
    float* end() { return data_ + size_; }
    void swap(ZLargePageFloats& other) noexcept;

private:
    float* data_ = nullptr;
    size_t size_ = 0;
};
