#include "library/dsp/common/ZLargePageArena.h"

#include "library/core/threads/ZLock.h"
#include "platform/ZVirtualMemory.h"

#include <new>
#include <utility>
#include <vector>

namespace
{
constexpr size_t kArenaAlignment = 64;

struct ArenaChunk
{
    void* reservation = nullptr;
    char* start = nullptr;  // large page aligned
    size_t bytes = 0;  // a whole number of large pages
    size_t used = 0;
    int32_t live = 0;  // pieces handed out and not yet given back
};

struct ArenaChunks
{
    ZLock lock;
    std::vector<ArenaChunk> chunks;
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
}  // namespace

float* ZLargePageArena::Allocate(size_t count)
{
    if (count == 0)
        return nullptr;
    if (count > (SIZE_MAX - 2 * platform::kLargePageBytes) / sizeof(float))
        throw std::bad_alloc();
    const size_t bytes = RoundUpTo(count * sizeof(float), kArenaAlignment);
    ArenaChunks& arena = TheArena();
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
        arena.chunks.push_back(MapChunk(bytes));
        chunk = &arena.chunks.back();
    }
    char* memory = chunk->start + chunk->used;
    chunk->used += bytes;
    ++chunk->live;
    return reinterpret_cast<float*>(memory);
}

void ZLargePageArena::Free(float* memory)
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
            if (--c.live == 0)
            {
                release = c.reservation;
                arena.chunks.erase(arena.chunks.begin() + ptrdiff_t(i));
            }
            break;
        }
    }
    platform::ReleaseAddressSpace(release);
}

int32_t ZLargePageArena::GetChunkCount()
{
    ArenaChunks& arena = TheArena();
    const ZLockGuard guard = ZLockGuard::Wait(arena.lock);
    return int32_t(arena.chunks.size());
}

ZLargePageFloats::ZLargePageFloats(size_t count) : data_(ZLargePageArena::Allocate(count)), size_(data_ ? count : 0) {}

ZLargePageFloats::~ZLargePageFloats() { ZLargePageArena::Free(data_); }

ZLargePageFloats::ZLargePageFloats(ZLargePageFloats&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

ZLargePageFloats& ZLargePageFloats::operator=(ZLargePageFloats&& other) noexcept
{
    if (this != &other)
    {
        ZLargePageArena::Free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void ZLargePageFloats::swap(ZLargePageFloats& other) noexcept
{
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
}
