#pragma once
#include <cstdint>

namespace platform
{
// Identifier of the calling thread, unique among live threads of the process; never 0.
uint32_t CurrentThreadId();
// A handle of the calling thread, unique among live threads of the process; never 0. Cheaper than
// CurrentThreadId from a shared object: it reads the thread's own control block, no thread-local slot. Where the
// compiler reads the thread pointer itself (the address of that block, as the system library's own handle) it
// is inline: the audio thread's locks ask for it several times per module and block.
#if (defined(__x86_64__) || defined(__aarch64__)) && defined(__has_builtin)
#if __has_builtin(__builtin_thread_pointer)
#define AUROVANE_INLINE_THREAD_HANDLE 1
#endif
#endif
#ifdef AUROVANE_INLINE_THREAD_HANDLE
inline uintptr_t CurrentThreadHandle() { return reinterpret_cast<uintptr_t>(__builtin_thread_pointer()); }
#else
uintptr_t CurrentThreadHandle();
#endif
// Minor page faults the calling thread has taken since it started (pages first touched, among others): the audio
// thread should take none once set up. 0 where the system does not count them.
uint64_t CurrentThreadMinorFaults();
}
