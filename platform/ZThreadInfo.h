#pragma once
#include <cstdint>

namespace platform
{
// Identifier of the calling thread, unique among live threads of the process; never 0.
uint32_t CurrentThreadId();
}
