#pragma once
// Runs a check in both floating-point modes the library meets: the default one, and flush-to-zero with denormals
// taken as zero (the mode the audio thread runs in), the latter on a thread of its own so that the caller's
// mode stays as it was. The check gets the mode's name for its messages.

#include "platform/ZProcessor.h"

#include <thread>

namespace testsupport
{
template <typename Check>
void InEachFloatMode(Check check)
{
    check("default");
    std::thread flushing(
        [&]
        {
            platform::SetFlushToZero();
            check("flush-to-zero");
        });
    flushing.join();
}
}
