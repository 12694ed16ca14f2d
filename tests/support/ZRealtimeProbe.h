#pragma once
// Proves that a piece of audio-path code allocates nothing, frees nothing and takes no blocking lock.
// Every test program links the probe; a scope counts only what its own thread does, so other threads
// (the test framework, a loader thread) are not charged.
//
//     const auto counts = testsupport::CountRealtimeViolations([&] { processor.Process(block); });
//     EXPECT_TRUE(counts.Clean()) << counts;
//
// What is seen: malloc, calloc, realloc, aligned allocation, free and every operator new and delete, and pages
// mapped or unmapped directly (mmap, munmap, mremap) as allocations and frees; as blocking locks: pthread mutex
// and reader/writer locks (plain, timed and clock forms), condition-variable and semaphore waits, kernel futex
// waits (std::atomic::wait, std::counting_semaphore, std::latch), yields and sleeps, and the first use of a
// function-local static (its initialisation guard). Try-locks are allowed.
// Under ThreadSanitizer the lock and mapping functions belong to the sanitizer, so only allocations are counted.

#include <cstdint>
#include <ostream>

namespace testsupport
{
struct RealtimeCounts
{
    int64_t allocations = 0;
    int64_t frees = 0;
    int64_t blockingLocks = 0;
    // Bytes the counted heap allocations asked for, freed or not (pages mapped directly are not counted here).
    int64_t allocatedBytes = 0;

    bool Clean() const { return allocations == 0 && frees == 0 && blockingLocks == 0; }
};

inline std::ostream& operator<<(std::ostream& out, const RealtimeCounts& c)
{
    return out << "allocations " << c.allocations << ", frees " << c.frees << ", blocking locks " << c.blockingLocks;
}

// Counts this thread's allocations, frees and blocking lock calls while it lives. Scopes may nest; the inner
// one sees only its own part.
class RealtimeScope
{
public:
    RealtimeScope();
    ~RealtimeScope();
    RealtimeScope(const RealtimeScope&) = delete;
    RealtimeScope& operator=(const RealtimeScope&) = delete;

    RealtimeCounts Counts() const;

private:
    RealtimeCounts start_;
};

// Whether this build can see blocking locks (false under ThreadSanitizer).
bool RealtimeProbeSeesLocks();

template <class F>
RealtimeCounts CountRealtimeViolations(F&& f)
{
    RealtimeScope scope;
    f();
    return scope.Counts();
}
}  // namespace testsupport

// Fails the test when the statement allocates, frees or blocks on a lock on this thread.
#define EXPECT_REALTIME_SAFE(statement)                                                                                \
    do                                                                                                                 \
    {                                                                                                                  \
        const ::testsupport::RealtimeCounts realtimeCounts_ =                                                          \
            ::testsupport::CountRealtimeViolations([&] { statement; });                                                \
        EXPECT_TRUE(realtimeCounts_.Clean()) << #statement << ": " << realtimeCounts_;                                 \
    } while (false)
