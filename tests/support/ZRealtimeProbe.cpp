// Counting hooks behind ZRealtimeProbe.h. Sanitizer builds own malloc, so there the sanitizer's allocation
// hooks count; plain builds put their own malloc family and lock entry points in front of the C library's.
#include "tests/support/ZRealtimeProbe.h"

#include <cstddef>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

namespace
{
// Trivial thread-locals: reading them never allocates, so the hooks may touch them.
thread_local int tDepth = 0;
thread_local testsupport::RealtimeCounts tCounts;

inline void NoteAllocation()
{
    if (tDepth > 0)
        ++tCounts.allocations;
}
inline void NoteFree(const volatile void* p)
{
    if (tDepth > 0 && p != nullptr)
        ++tCounts.frees;
}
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
void MallocHook(const volatile void*, size_t) { NoteAllocation(); }
void FreeHook(const volatile void* p) { NoteFree(p); }
const int kHooksInstalled = __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook);
}  // namespace

#else

extern "C"
{
    void* __libc_malloc(size_t);
    void __libc_free(void*);
    void* __libc_realloc(void*, size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_memalign(size_t, size_t);

    void* malloc(size_t size)
    {
        NoteAllocation();
        return __libc_malloc(size);
    }
    void free(void* p)
    {
        NoteFree(p);
        __libc_free(p);
    }
    void* calloc(size_t count, size_t size)
    {
        NoteAllocation();
        return __libc_calloc(count, size);
    }
    void* realloc(void* p, size_t size)
    {
        NoteAllocation();
        return __libc_realloc(p, size);
    }
    void* memalign(size_t alignment, size_t size)
    {
        NoteAllocation();
        return __libc_memalign(alignment, size);
    }
    void* aligned_alloc(size_t alignment, size_t size)
    {
        NoteAllocation();
        return __libc_memalign(alignment, size);
    }
    int posix_memalign(void** out, size_t alignment, size_t size)
    {
        NoteAllocation();
        void* p = __libc_memalign(alignment, size);
        if (p == nullptr)
            return 12;  // ENOMEM
        *out = p;
        return 0;
    }
}

#endif

#if !defined(__SANITIZE_THREAD__)

namespace
{
// The C library's own entry, found by name on first use (the public one is what this file replaces).
template <class Fn>
Fn Next(const char* name, const char* version = nullptr)
{
    void* found = version != nullptr ? dlvsym(RTLD_NEXT, name, version) : dlsym(RTLD_NEXT, name);
    return reinterpret_cast<Fn>(found);
}
}  // namespace

extern "C"
{
    int pthread_mutex_lock(pthread_mutex_t* m)
    {
        using Fn = int (*)(pthread_mutex_t*);
        static const Fn next = Next<Fn>("pthread_mutex_lock");
        NoteLock();
        return next(m);
    }
    int pthread_rwlock_rdlock(pthread_rwlock_t* l)
    {
        using Fn = int (*)(pthread_rwlock_t*);
        static const Fn next = Next<Fn>("pthread_rwlock_rdlock");
        NoteLock();
        return next(l);
    }
    int pthread_rwlock_wrlock(pthread_rwlock_t* l)
    {
        using Fn = int (*)(pthread_rwlock_t*);
        static const Fn next = Next<Fn>("pthread_rwlock_wrlock");
        NoteLock();
        return next(l);
    }
    int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m)
    {
        using Fn = int (*)(pthread_cond_t*, pthread_mutex_t*);
        static const Fn next = Next<Fn>("pthread_cond_wait", "GLIBC_2.3.2");
        NoteLock();
        return next(c, m);
    }
    int sem_wait(sem_t* s)
    {
        using Fn = int (*)(sem_t*);
        static const Fn next = Next<Fn>("sem_wait");
        NoteLock();
        return next(s);
    }
}

#endif

namespace testsupport
{
RealtimeScope::RealtimeScope() : start_(tCounts) { ++tDepth; }

RealtimeScope::~RealtimeScope() { --tDepth; }

RealtimeCounts RealtimeScope::Counts() const
{
    RealtimeCounts now = tCounts;
    now.allocations -= start_.allocations;
    now.frees -= start_.frees;
    now.blockingLocks -= start_.blockingLocks;
    return now;
}

bool RealtimeProbeSeesLocks()
{
#if defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}
}  // namespace testsupport
