#include "library/dsp/common/ZLargePageArena.h"

#include "library/core/threads/ZLock.h"
#include "platform/ZVirtualMemory.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace
{
constexpr size_t kArenaAlignment = 64;
// Chunks whose pieces were all given back are kept for the next pieces, up to about what one instance of the
// plug-in maps at 48 kHz (the rings' lines and blocks, the level windows and the capture room: 18 MiB): a host's
// scan or a session opens instances one after another, and mapping a chunk again costs the system calls and the
// system's zeroing of every large page at its first touch, while clearing what the last owners used costs a
// memset of memory that is mapped and mostly in cache.
constexpr size_t kKeptBytesMax = size_t(24) << 20;

struct ArenaChunk
{
    void* reservation = nullptr;
    char* start = nullptr;  // large page aligned
    size_t bytes = 0;  // a whole number of large pages
    size_t used = 0;
    int32_t live = 0;  // pieces handed out and not yet given back
    size_t dirty = 0;  // bytes from the start that may hold more than zero (earlier owners wrote them)
    size_t dirtyNow = 0;  // the same for the pieces handed out since the chunk was last empty
};

struct ArenaChunks
{
    ZLock lock;
    std::vector<ArenaChunk> chunks;  // holding pieces
    std::vector<ArenaChunk> kept;  // empty, oldest first
    size_t keptBytes = 0;
    bool keeping = true;
};

// Never destroyed: memory may still be given back while static destructors run.
ArenaChunks& TheArena()
{
    static ArenaChunks* arena = new ArenaChunks;
    return *arena;
}

size_t RoundUpTo(size_t v, size_t unit) { return (v + unit - 1) / unit * unit; }

ArenaChunk MapChunk(size_t bytes)
{
    ArenaChunk chunk;
    chunk.bytes = RoundUpTo(bytes, platform::kLargePageBytes);
    // One large page more, so that an aligned start lies inside.
    chunk.reservation = platform::ReserveAddressSpace(chunk.bytes + platform::kLargePageBytes);
    if (chunk.reservation == nullptr)
        throw std::bad_alloc();
    const uintptr_t at = reinterpret_cast<uintptr_t>(chunk.reservation);
    chunk.start = static_cast<char*>(chunk.reservation) + (RoundUpTo(at, platform::kLargePageBytes) - at);
    if (platform::CommitPages(chunk.start, chunk.bytes) != 0)
    {
        platform::ReleaseAddressSpace(chunk.reservation);
        throw std::bad_alloc();
    }
    // Before the pages are first touched; without large pages they work as small ones.
    platform::AdviseLargePages(chunk.start, chunk.bytes);
    return chunk;
}

// The kept chunk that fits bytes most tightly, or -1.
ptrdiff_t FindKept(const ArenaChunks& arena, size_t bytes)
{
    ptrdiff_t best = -1;
    for (size_t i = 0; i < arena.kept.size(); ++i)
        if (arena.kept[i].bytes >= bytes && (best < 0 || arena.kept[i].bytes < arena.kept[size_t(best)].bytes))
            best = ptrdiff_t(i);
    return best;
}

void ReleaseKeptLocked(ArenaChunks& arena, size_t index)
{
    arena.keptBytes -= arena.kept[index].bytes;
    platform::ReleaseAddressSpace(arena.kept[index].reservation);
    arena.kept.erase(arena.kept.begin() + ptrdiff_t(index));
}

// Earlier owners of a kept chunk mostly wrote a few pages here and there (a ring's first blocks): each page is
// read and cleared only when it holds a set bit. Measured from memory with a third of the pages written, about
// 10 % faster than clearing it all, and pages left clean stay out of the cache. Bits, not floats: -0 is not zero.
void ClearWritten(char* memory, size_t bytes)
{
    constexpr size_t kPage = 4096;
    constexpr size_t kLine = 64;  // pieces are whole multiples of it
    for (size_t at = 0; at < bytes; at += kPage)
    {
        const size_t n = std::min(kPage, bytes - at);
        const char* p = memory + at;
        // Eight words at a time, in as many accumulators: the compiler keeps them in vector registers.
        uint64_t any[8] = {};
        for (size_t k = 0; k < n; k += kLine)
            for (size_t w = 0; w < 8; ++w)
            {
                uint64_t v;
                std::memcpy(&v, p + k + w * sizeof(v), sizeof(v));
                any[w] |= v;
            }
        if ((any[0] | any[1] | any[2] | any[3] | any[4] | any[5] | any[6] | any[7]) != 0)
            std::memset(memory + at, 0, n);
    }
}

// Gives the kept chunks back when the module is unloaded: nothing would find them again.
struct KeptChunksRelease
{
    ~KeptChunksRelease() { ZLargePageArena::ReleaseKept(false); }
} keptChunksRelease;
}  // namespace

float* ZLargePageArena::Allocate(size_t count)
{
    if (count == 0)
        return nullptr;
    if (count > (SIZE_MAX - 2 * platform::kLargePageBytes) / sizeof(float))
        throw std::bad_alloc();
    const size_t bytes = RoundUpTo(count * sizeof(float), kArenaAlignment);
    ArenaChunks& arena = TheArena();
    char* memory = nullptr;
    size_t clear = 0;
    {
        const ZLockGuard guard = ZLockGuard::Wait(arena.lock);
        ArenaChunk* chunk = nullptr;
        for (ArenaChunk& c : arena.chunks)
            if (c.bytes - c.used >= bytes)
            {
                chunk = &c;
                break;
            }
        if (chunk == nullptr)
        {
            const ptrdiff_t k = FindKept(arena, bytes);
            if (k >= 0)
            {
                arena.chunks.push_back(arena.kept[size_t(k)]);
                arena.keptBytes -= arena.kept[size_t(k)].bytes;
                arena.kept.erase(arena.kept.begin() + k);
            }
            else
            {
                arena.chunks.push_back(MapChunk(bytes));
            }
            chunk = &arena.chunks.back();
        }
        memory = chunk->start + chunk->used;
        // Only what earlier owners had can hold anything but zero.
        clear = chunk->dirty > chunk->used ? std::min(chunk->dirty - chunk->used, bytes) : 0;
        chunk->used += bytes;
        ++chunk->live;
    }
    // The piece is ours alone now: cleared outside the lock.
    ClearWritten(memory, clear);
    return reinterpret_cast<float*>(memory);
}

namespace
{
// end: where the piece that may hold more than zero ends, 0 for a piece given back zero, SIZE_MAX when unknown.
void FreePiece(float* memory, size_t end)
{
    if (memory == nullptr)
        return;
    ArenaChunks& arena = TheArena();
    void* release = nullptr;
    {
        const ZLockGuard guard = ZLockGuard::Wait(arena.lock);
        const char* p = reinterpret_cast<const char*>(memory);
        for (size_t i = 0; i < arena.chunks.size(); ++i)
        {
            ArenaChunk& c = arena.chunks[i];
            if (p < c.start || p >= c.start + c.bytes)
                continue;
            c.dirtyNow = std::max(c.dirtyNow, std::min(end, c.used));
            if (--c.live == 0)
            {
                ArenaChunk empty = c;
                arena.chunks.erase(arena.chunks.begin() + ptrdiff_t(i));
                // What earlier owners wrote past the pieces handed out since is still there; below, it was cleared.
                empty.dirty = std::max(empty.dirty > empty.used ? empty.dirty : 0, empty.dirtyNow);
                empty.dirtyNow = 0;
                empty.used = 0;
                if (!arena.keeping || empty.bytes > kKeptBytesMax)
                {
                    release = empty.reservation;
                    break;
                }
                // The oldest go first: they fit what is no longer made.
                while (arena.keptBytes + empty.bytes > kKeptBytesMax)
                    ReleaseKeptLocked(arena, 0);
                arena.kept.push_back(empty);
                arena.keptBytes += empty.bytes;
            }
            break;
        }
    }
    platform::ReleaseAddressSpace(release);
}
}  // namespace

void ZLargePageArena::Free(float* memory) { FreePiece(memory, SIZE_MAX); }

void ZLargePageArena::FreeZero(float* memory, size_t count)
{
#ifndef NDEBUG
    for (size_t i = 0; memory != nullptr && i < count; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, memory + i, sizeof(bits));
        if (bits != 0)
        {
            FreePiece(memory, SIZE_MAX);
            return;
        }
    }
#endif
    (void)count;
    FreePiece(memory, 0);
}

void ZLargePageArena::ReleaseKept(bool keepAgain)
{
    ArenaChunks& arena = TheArena();
    const ZLockGuard guard = ZLockGuard::Wait(arena.lock);
    while (!arena.kept.empty())
        ReleaseKeptLocked(arena, arena.kept.size() - 1);
    arena.keeping = keepAgain;
}

int32_t ZLargePageArena::GetChunkCount()
{
    ArenaChunks& arena = TheArena();
    const ZLockGuard guard = ZLockGuard::Wait(arena.lock);
    return int32_t(arena.chunks.size());
}

int32_t ZLargePageArena::GetKeptChunkCount()
{
    ArenaChunks& arena = TheArena();
    const ZLockGuard guard = ZLockGuard::Wait(arena.lock);
    return int32_t(arena.kept.size());
}

size_t ZLargePageArena::GetKeptBytes()
{
    ArenaChunks& arena = TheArena();
    const ZLockGuard guard = ZLockGuard::Wait(arena.lock);
    return arena.keptBytes;
}

size_t ZLargePageArena::GetKeptBytesMax() { return kKeptBytesMax; }

ZLargePageFloats::ZLargePageFloats(size_t count) : data_(ZLargePageArena::Allocate(count)), size_(data_ ? count : 0) {}

ZLargePageFloats ZLargePageFloats::Unwritten(size_t count)
{
    ZLargePageFloats floats;
    if (count == 0)
        return floats;
    const size_t page = size_t(platform::PageSize());
    if (count > (SIZE_MAX - page) / sizeof(float))
        throw std::bad_alloc();
    const size_t bytes = RoundUpTo(count * sizeof(float), page);
    void* reservation = platform::ReserveAddressSpace(bytes);
    if (reservation == nullptr)
        throw std::bad_alloc();
    // Committed pages read as zero and take memory only where they are written.
    if (platform::CommitPages(reservation, bytes) != 0)
    {
        platform::ReleaseAddressSpace(reservation);
        throw std::bad_alloc();
    }
    floats.reservation_ = reservation;
    floats.data_ = static_cast<float*>(reservation);
    floats.size_ = count;
    return floats;
}

void ZLargePageFloats::Release()
{
    touched_ = false;
    if (reservation_ != nullptr)
        platform::ReleaseAddressSpace(std::exchange(reservation_, nullptr));
    else
        ZLargePageArena::Free(data_);
    data_ = nullptr;
    size_ = 0;
}

ZLargePageFloats::~ZLargePageFloats() { Release(); }

ZLargePageFloats::ZLargePageFloats(ZLargePageFloats&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      reservation_(std::exchange(other.reservation_, nullptr)), touched_(std::exchange(other.touched_, false))
{
}

ZLargePageFloats& ZLargePageFloats::operator=(ZLargePageFloats&& other) noexcept
{
    if (this != &other)
    {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        reservation_ = std::exchange(other.reservation_, nullptr);
        touched_ = std::exchange(other.touched_, false);
    }
    return *this;
}

void ZLargePageFloats::FreeZero()
{
    // A mapping of its own goes back whole, whatever it holds.
    if (reservation_ != nullptr)
    {
        Release();
        return;
    }
    ZLargePageArena::FreeZero(std::exchange(data_, nullptr), std::exchange(size_, 0));
}

void ZLargePageFloats::TouchPages()
{
    platform::TouchPages(data_, size_ * sizeof(float));
    touched_ = true;
}

void ZLargePageFloats::swap(ZLargePageFloats& other) noexcept
{
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(reservation_, other.reservation_);
    std::swap(touched_, other.touched_);
}
