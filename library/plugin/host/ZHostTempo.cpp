#include "library/plugin/host/ZHostTempo.h"

#include <atomic>

namespace
{
std::atomic<double> gLastHostTempo{120.0};
static_assert(std::atomic<double>::is_always_lock_free, "the audio thread records the tempo without a lock");
}  // namespace

void RecordHostTempo(double beatsPerMinute)
{
    // Stored only when it changed: every instance records at every block.
    if (beatsPerMinute >= 0 && gLastHostTempo.load(std::memory_order_relaxed) != beatsPerMinute)
        gLastHostTempo.store(beatsPerMinute, std::memory_order_relaxed);
}

double GetLastHostTempo() { return gLastHostTempo.load(std::memory_order_relaxed); }
