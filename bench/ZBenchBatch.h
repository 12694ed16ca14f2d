#pragma once
// Interleaved timing: contenders run side by side in small alternating batches, each batch timed on its own, and
// the least time per call of each is kept, so load from other processes that comes and goes cannot favour one.
#include <algorithm>
#include <chrono>

namespace benchbatch
{
// Runs call batch times; least becomes the smaller of itself and this batch's nanoseconds per call.
template <class Call>
void KeepLeast(double& least, int batch, Call&& call)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < batch; ++i)
        call();
    const std::chrono::duration<double, std::nano> t = std::chrono::steady_clock::now() - t0;
    least = std::min(least, t.count() / batch);
}
}  // namespace benchbatch
