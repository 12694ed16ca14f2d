#pragma once
#include <cstdint>

namespace platform
{
// Identifier of the calling thread, unique among live threads of the process; never 0.
uint32_t CurrentThreadId();
// A handle of the calling thread, unique among live threads of the process; never 0. Cheaper than
// CurrentThreadId from a shared object: it reads the thread's own control block, no thread-local slot.
uintptr_t CurrentThreadHandle();
}
