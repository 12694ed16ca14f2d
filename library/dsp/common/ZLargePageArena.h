#pragma once
// Zeroed float memory for the large delay memories of the reverberators, carved from chunks of address space
// aligned to and advised as large pages (2 MiB): a ring of several megabytes read as dozens of streams then
// needs a few address translations instead of hundreds per block, which short host blocks paid for on every
// block. Memory is handed out once per chunk position while the chunk holds pieces; a chunk whose last piece is
// given back is kept for later pieces (a bounded number of bytes, oldest given back first) or returned whole.
// Memory handed out always reads as zero: a kept chunk's part that earlier owners had is cleared when it is handed
// out again, the rest is as the system zeroed it.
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
    // The same for count floats from Allocate that the caller knows read as zero (all bits clear), so that they need
    // no clearing for their next owner.
    static void FreeZero(float* memory, size_t count);
    // Gives back the kept chunks; with keepAgain false, chunks emptied from now on are given back at once.
    static void ReleaseKept(bool keepAgain = true);
    // Chunks holding pieces now.
    static int32_t GetChunkCount();
    // Chunks kept empty for later pieces, their bytes, and the bound on those bytes.
    static int32_t GetKeptChunkCount();
    static size_t GetKeptBytes();
    static size_t GetKeptBytesMax();
};

// The owner of one piece of the arena's memory. Move-only; empty after a move.
class ZLargePageFloats
{
public:
    ZLargePageFloats() = default;
    // count floats, all zero (Allocate). Not on the audio thread.
    explicit ZLargePageFloats(size_t count);
    // count floats, all zero, mapped apart in pages of the system's own size: memory that audio may never reach (a
    // ring's room for a setting's longest value) takes none until its pages are written, where a large page shared
    // with written pieces would be taken whole. Not on the audio thread.
    static ZLargePageFloats Unwritten(size_t count);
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
    // Gives the memory back now, known to read as zero (all bits clear); empty after.
    void FreeZero();
    // One zero written to each page, so that the pages are mapped now and not at a first write on the audio thread
    // (a read would map the shared zero page and leave the fault to that write). Memory fresh from the arena or
    // Unwritten only.
    void TouchPages();
    // Whether the memory is mapped apart (Unwritten) and its pages not touched since (TouchPages).
    bool IsUnwritten() const { return reservation_ != nullptr && !touched_; }

private:
    void Release();

    float* data_ = nullptr;
    size_t size_ = 0;
    void* reservation_ = nullptr;  // Unwritten: the mapping, given back whole
    bool touched_ = false;
};
