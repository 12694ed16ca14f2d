// Counting hooks behind ZRealtimeProbe.h. Sanitizer builds own malloc, so there the sanitizer's allocation
// hooks count; plain builds put their own malloc family and lock entry points in front of the C library's.
#include "tests/support/ZRealtimeProbe.h"

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include <dlfcn.h>
#include <linux/futex.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>

namespace
{
// Trivial thread-locals: reading them never allocates, so the hooks may touch them.
thread_local int tDepth = 0;
// Running totals that are never reset; scopes work by difference, so nested scopes can share them.
thread_local testsupport::RealtimeCounts tCounts;

// The byte count is left at 0 by the mapping functions, which therefore raise allocations but not
// allocatedBytes.
inline void NoteAllocation(size_t bytes = 0)
{
    if (tDepth > 0)
    {
        ++tCounts.allocations;
        tCounts.allocatedBytes += int64_t(bytes);
    }
}
// free(nullptr) does nothing and is legal on the audio path, so it is not counted.
inline void NoteFree(const volatile void* p)
{
    if (tDepth > 0 && p != nullptr)
        ++tCounts.frees;
}
// Has no caller under ThreadSanitizer, where the wrappers below are compiled out; hence
// maybe_unused.
[[maybe_unused]] inline void NoteLock()
{
    if (tDepth > 0)
        ++tCounts.blockingLocks;
}
}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

namespace
{
void MallocHook(const volatile void*, size_t size) { NoteAllocation(size); }
void FreeHook(const volatile void* p) { NoteFree(p); }
// The initialiser is what matters here: it installs the hooks during static initialisation, ahead
// of the tests.
const int kHooksInstalled = __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook);
}  // namespace

#else

// glibc's own entry points behind the public names. Forwarding to them needs no dlsym, which may
// itself allocate and would then come back into the malloc defined here. The standard operator new
// and delete end up in these functions too, so they are counted without hooks of their own.
extern "C"
{
    void* __libc_malloc(size_t);
    void __libc_free(void*);
    void* __libc_realloc(void*, size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_memalign(size_t, size_t);

    void* malloc(size_t size)
    {
        NoteAllocation(size);
        return __libc_malloc(size);
    }
    void free(void* p)
    {
        NoteFree(p);
        __libc_free(p);
    }
    void* calloc(size_t count, size_t size)
    {
        NoteAllocation(count * size);
        return __libc_calloc(count, size);
    }
    // Counted as one allocation of the full new size and never as a free, whether or not the block
    // moves: growing 100 bytes to 150 adds 1 to allocations and 150 to allocatedBytes.
    void* realloc(void* p, size_t size)
    {
        NoteAllocation(size);
        return __libc_realloc(p, size);
    }
    void* memalign(size_t alignment, size_t size)
    {
        NoteAllocation(size);
        return __libc_memalign(alignment, size);
    }
    void* aligned_alloc(size_t alignment, size_t size)
    {
        NoteAllocation(size);
        return __libc_memalign(alignment, size);
    }
    // Reports failure through its return value, and leaves *out untouched in that case.
    int posix_memalign(void** out, size_t alignment, size_t size)
    {
        NoteAllocation(size);
        void* p = __libc_memalign(alignment, size);
        if (p == nullptr)
            return 12;  // ENOMEM
        *out = p;
        return 0;
    }
}

#endif

#if !defined(__SANITIZE_THREAD__)

// Waits, sleeps, first-use guards and mappings. Each forwards to the next definition (the C library's, or a
// sanitizer's), found by name on first use and kept in a constant-initialised atomic: a guarded function-local
// static here would call back into __cxa_guard_acquire below.
namespace
{
// Returns the cached address of the next definition of name, looking it up when the cache is still
// null. Two threads may both do the look-up; they find and store the same address, so no lock is
// needed, and a lock here would itself run through the wrappers below.
template <class Fn>
Fn Next(std::atomic<void*>& cache, const char* name, const char* version = nullptr)
{
    void* found = cache.load(std::memory_order_acquire);
    if (found == nullptr)
    {
        // RTLD_NEXT starts the search after the object that holds this code; a plain look-up would
        // find the wrapper itself and recurse without end. A version is given where the C library
        // may export several forms under one name.
        found = version != nullptr ? dlvsym(RTLD_NEXT, name, version) : dlsym(RTLD_NEXT, name);
        cache.store(found, std::memory_order_release);
    }
    return reinterpret_cast<Fn>(found);
}

// Futex operations that put the caller to sleep (std::atomic::wait, std::counting_semaphore, std::latch and
// std::barrier reach the kernel this way, without a pthread call).
bool IsFutexWait(long op)
{
    // The mask strips the private and realtime-clock flags, leaving the bare command:
    // FUTEX_WAIT_PRIVATE is 128, which masks to 0, FUTEX_WAIT. Wake operations fall to the
    // default, since they do not sleep.
    switch (op & FUTEX_CMD_MASK)
    {
    case FUTEX_WAIT:
    case FUTEX_WAIT_BITSET:
    case FUTEX_LOCK_PI:
    case FUTEX_WAIT_REQUEUE_PI:
    // Written as a number so that it also builds with kernel headers that lack the name.
    case 13:  // FUTEX_LOCK_PI2
        return true;
    default:
        return false;
    }
}

// One cache for each wrapped function. Being constant-initialised, they are usable even when a
// wrapper is called before this file's dynamic initialisers have run.
std::atomic<void*> gMutexLock, gMutexTimedLock, gMutexClockLock, gReadLock, gWriteLock, gTimedReadLock, gTimedWriteLock,
    gClockReadLock, gClockWriteLock, gCondWait, gCondTimedWait, gCondClockWait, gSemWait, gSemTimedWait, gSemClockWait,
    gSyscall, gGuardAcquire, gYield, gNanosleep, gClockNanosleep, gMmap, gMunmap, gMremap;
}

// Each wrapper notes the call first and then forwards its arguments and result unchanged. A lock
// counts even when it is free at that moment, because the same call could block on another run.
// Try-locks have no wrapper, which is what keeps them out of the count.
extern "C"
{
    int pthread_mutex_lock(pthread_mutex_t* m)
    {
        NoteLock();
        return Next<int (*)(pthread_mutex_t*)>(gMutexLock, "pthread_mutex_lock")(m);
    }
    int pthread_mutex_timedlock(pthread_mutex_t* m, const timespec* until)
    {
        NoteLock();
        return Next<int (*)(pthread_mutex_t*, const timespec*)>(gMutexTimedLock, "pthread_mutex_timedlock")(m, until);
    }
    int pthread_mutex_clocklock(pthread_mutex_t* m, clockid_t clock, const timespec* until)
    {
        NoteLock();
        return Next<int (*)(pthread_mutex_t*, clockid_t, const timespec*)>(gMutexClockLock,
                                                                           "pthread_mutex_clocklock")(m, clock, until);
    }
    int pthread_rwlock_rdlock(pthread_rwlock_t* l)
    {
        NoteLock();
        return Next<int (*)(pthread_rwlock_t*)>(gReadLock, "pthread_rwlock_rdlock")(l);
    }
    int pthread_rwlock_wrlock(pthread_rwlock_t* l)
    {
        NoteLock();
        return Next<int (*)(pthread_rwlock_t*)>(gWriteLock, "pthread_rwlock_wrlock")(l);
    }
    int pthread_rwlock_timedrdlock(pthread_rwlock_t* l, const timespec* until)
    {
        NoteLock();
        return Next<int (*)(pthread_rwlock_t*, const timespec*)>(gTimedReadLock, "pthread_rwlock_timedrdlock")(l,
                                                                                                               until);
    }
    int pthread_rwlock_timedwrlock(pthread_rwlock_t* l, const timespec* until)
    {
        NoteLock();
        return Next<int (*)(pthread_rwlock_t*, const timespec*)>(gTimedWriteLock, "pthread_rwlock_timedwrlock")(l,
                                                                                                                until);
    }
    int pthread_rwlock_clockrdlock(pthread_rwlock_t* l, clockid_t clock, const timespec* until)
    {
        NoteLock();
        return Next<int (*)(pthread_rwlock_t*, clockid_t, const timespec*)>(
            gClockReadLock, "pthread_rwlock_clockrdlock")(l, clock, until);
    }
    int pthread_rwlock_clockwrlock(pthread_rwlock_t* l, clockid_t clock, const timespec* until)
    {
        NoteLock();
        return Next<int (*)(pthread_rwlock_t*, clockid_t, const timespec*)>(
            gClockWriteLock, "pthread_rwlock_clockwrlock")(l, clock, until);
    }
    int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m)
    {
        NoteLock();
        // glibc can carry an older condition-variable implementation under the same name, with a
        // different idea of what pthread_cond_t holds. An unversioned look-up might return that
        // one, so the version is named here, in the timed form and again in kResolved.
        return Next<int (*)(pthread_cond_t*, pthread_mutex_t*)>(gCondWait, "pthread_cond_wait", "GLIBC_2.3.2")(c, m);
    }
    int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const timespec* until)
    {
        NoteLock();
        return Next<int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*)>(
            gCondTimedWait, "pthread_cond_timedwait", "GLIBC_2.3.2")(c, m, until);
    }
    int pthread_cond_clockwait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock, const timespec* until)
    {
        NoteLock();
        return Next<int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*)>(
            gCondClockWait, "pthread_cond_clockwait")(c, m, clock, until);
    }
    int sem_wait(sem_t* s)
    {
        NoteLock();
        return Next<int (*)(sem_t*)>(gSemWait, "sem_wait")(s);
    }
    int sem_timedwait(sem_t* s, const timespec* until)
    {
        NoteLock();
        return Next<int (*)(sem_t*, const timespec*)>(gSemTimedWait, "sem_timedwait")(s, until);
    }
    int sem_clockwait(sem_t* s, clockid_t clock, const timespec* until)
    {
        NoteLock();
        return Next<int (*)(sem_t*, clockid_t, const timespec*)>(gSemClockWait, "sem_clockwait")(s, clock, until);
    }

    // The kernel takes at most six arguments; passing all six on is how the C library's own wrapper works. The
    // last of them lies on the caller's stack whether or not it passed one, so the address check stays out.
    __attribute__((no_sanitize("address"))) long syscall(long number, ...) noexcept
    {
        va_list list;
        va_start(list, number);
        long a[6];
        for (long& x : a)
            x = va_arg(list, long);
        va_end(list);
        // For a futex call a[0] is the address of the futex word and a[1] the operation. Other
        // system calls pass through uncounted.
        if (number == SYS_futex && IsFutexWait(a[1]))
            NoteLock();
        return Next<long (*)(long, ...)>(gSyscall, "syscall")(number, a[0], a[1], a[2], a[3], a[4], a[5]);
    }

    // The first use of a function-local static on this thread: a lock that may wait for another thread's
    // initialisation, and whatever the initialisation itself does.
    int __cxa_guard_acquire(int64_t* guard)
    {
        NoteLock();
        return Next<int (*)(int64_t*)>(gGuardAcquire, "__cxa_guard_acquire")(guard);
    }

    // Counted as a blocking lock because it gives up the processor, as a spin loop with a yield
    // does while it waits. The noexcept here and on the mapping functions agrees with the system
    // headers' declarations.
    int sched_yield() noexcept
    {
        NoteLock();
        return Next<int (*)()>(gYield, "sched_yield")();
    }
    int nanosleep(const timespec* duration, timespec* left)
    {
        NoteLock();
        return Next<int (*)(const timespec*, timespec*)>(gNanosleep, "nanosleep")(duration, left);
    }
    int clock_nanosleep(clockid_t clock, int flags, const timespec* until, timespec* left)
    {
        NoteLock();
        return Next<int (*)(clockid_t, int, const timespec*, timespec*)>(gClockNanosleep,
                                                                         "clock_nanosleep")(clock, flags, until, left);
    }

    // Pages taken from or given back to the system directly.
    void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) noexcept
    {
        // Anonymous and file mappings count alike, as one allocation without bytes, and even when
        // the call goes on to fail.
        NoteAllocation();
        return Next<void* (*)(void*, size_t, int, int, int, off_t)>(gMmap, "mmap")(address, length, protection, flags,
                                                                                   fd, offset);
    }
    int munmap(void* address, size_t length) noexcept
    {
        NoteFree(address);
        return Next<int (*)(void*, size_t)>(gMunmap, "munmap")(address, length);
    }
    void* mremap(void* address, size_t length, size_t newLength, int flags, ...) noexcept
    {
        va_list list;
        va_start(list, flags);
        // Read whether or not the caller passed a fifth argument; it has a meaning only with flags
        // such as MREMAP_FIXED and is otherwise ignored.
        void* target = va_arg(list, void*);
        va_end(list);
        // A remapping counts as an allocation only, though it may also shrink the range or move it
        // away from the old address.
        NoteAllocation();
        return Next<void* (*)(void*, size_t, size_t, int, ...)>(gMremap, "mremap")(address, length, newLength, flags,
                                                                                   target);
    }
}

namespace
{
// Finds every next definition before any test runs, so that no look-up (which may allocate) lands in a scope.
[[maybe_unused]] const bool kResolved = []
{
    // The result is dropped, so void* serves as the function type. Name and version must match
    // those in the wrapper, since whichever look-up comes first fills the cache for both. A new
    // wrapper needs a line here too, or its first look-up may happen inside a scope and be charged
    // to the code under test.
    Next<void*>(gMutexLock, "pthread_mutex_lock");
    Next<void*>(gMutexTimedLock, "pthread_mutex_timedlock");
    Next<void*>(gMutexClockLock, "pthread_mutex_clocklock");
    Next<void*>(gReadLock, "pthread_rwlock_rdlock");
    Next<void*>(gWriteLock, "pthread_rwlock_wrlock");
    Next<void*>(gTimedReadLock, "pthread_rwlock_timedrdlock");
    Next<void*>(gTimedWriteLock, "pthread_rwlock_timedwrlock");
    Next<void*>(gClockReadLock, "pthread_rwlock_clockrdlock");
    Next<void*>(gClockWriteLock, "pthread_rwlock_clockwrlock");
    Next<void*>(gCondWait, "pthread_cond_wait", "GLIBC_2.3.2");
    Next<void*>(gCondTimedWait, "pthread_cond_timedwait", "GLIBC_2.3.2");
    Next<void*>(gCondClockWait, "pthread_cond_clockwait");
    Next<void*>(gSemWait, "sem_wait");
    Next<void*>(gSemTimedWait, "sem_timedwait");
    Next<void*>(gSemClockWait, "sem_clockwait");
    Next<void*>(gSyscall, "syscall");
    Next<void*>(gGuardAcquire, "__cxa_guard_acquire");
    Next<void*>(gYield, "sched_yield");
    Next<void*>(gNanosleep, "nanosleep");
    Next<void*>(gClockNanosleep, "clock_nanosleep");
    Next<void*>(gMmap, "mmap");
    Next<void*>(gMunmap, "munmap");
    Next<void*>(gMremap, "mremap");
    return true;
}();
}  // namespace

#endif

namespace testsupport
{
// The totals are copied before the depth rises. Only a depth above zero makes the hooks count, so
// code outside scopes leaves the totals alone.
RealtimeScope::RealtimeScope() : start_(tCounts) { ++tDepth; }

// The depth belongs to the thread, so a scope must end on the thread that began it. The totals
// stay as they are, which is how an enclosing scope still includes what happened in this one.
RealtimeScope::~RealtimeScope() { --tDepth; }

// May be called repeatedly while the scope is open. With 5 allocations in the total at the start
// and 7 now, it answers 2. A field added to RealtimeCounts needs its own subtraction here, or it
// would show the thread's whole total.
RealtimeCounts RealtimeScope::Counts() const
{
    RealtimeCounts now = tCounts;
    now.allocations -= start_.allocations;
    now.allocatedBytes -= start_.allocatedBytes;
    now.frees -= start_.frees;
    now.blockingLocks -= start_.blockingLocks;
    return now;
}

bool RealtimeProbeSeesLocks()
{
#if defined(__SANITIZE_THREAD__)
    // Tests that expect a lock to be counted must ask this first, as the count stays 0 in such a
    // build.
    return false;
#else
    return true;
#endif
}
}  // namespace testsupport
