#include "library/dsp/common/ZSampleHandOver.h"

#include <algorithm>
#include <bit>

void ZSampleHandOver::Reserve(int32_t capacity)
{
    const uint32_t size = std::bit_ceil(uint32_t(std::max(capacity, 2)));
    ZLargePageFloats room(size);
    room.TouchPages();
    Release();
    buffer_.swap(room);
    mask_ = size - 1;
    write_.store(0, std::memory_order_relaxed);
    read_.store(0, std::memory_order_relaxed);
}

void ZSampleHandOver::Release()
{
    if (pushed_.exchange(false, std::memory_order_acquire))
        std::fill(buffer_.begin(), buffer_.end(), 0.0f);
    buffer_.FreeZero();
}

bool ZSampleHandOver::Push(const float* samples, int32_t n)
{
    if (n <= 0 || buffer_.empty())
        return n <= 0;
    const uint32_t w = write_.load(std::memory_order_relaxed);
    const uint32_t r = read_.load(std::memory_order_acquire);
    if (uint32_t(n) > uint32_t(buffer_.size()) - (w - r))
    {
        dropped_.fetch_add(n, std::memory_order_relaxed);
        return false;
    }
    if (!pushed_.load(std::memory_order_relaxed))
        pushed_.store(true, std::memory_order_release);
    // In at most two runs: up to the room's end, then from its start.
    float* buffer = buffer_.data();
    const uint32_t at = w & mask_;
    const uint32_t first = std::min(uint32_t(n), mask_ + 1 - at);
    std::copy(samples, samples + first, buffer + at);
    std::copy(samples + first, samples + n, buffer);
    write_.store(w + uint32_t(n), std::memory_order_release);
    return true;
}

int32_t ZSampleHandOver::Pop(float* samples, int32_t n)
{
    const uint32_t r = read_.load(std::memory_order_relaxed);
    const uint32_t w = write_.load(std::memory_order_acquire);
    const int32_t m = int32_t(std::min<uint32_t>(w - r, uint32_t(std::max(n, 0))));
    const float* buffer = buffer_.data();
    const uint32_t at = r & mask_;
    const uint32_t first = std::min(uint32_t(m), mask_ + 1 - at);
    std::copy(buffer + at, buffer + at + first, samples);
    std::copy(buffer, buffer + (uint32_t(m) - first), samples + first);
    read_.store(r + uint32_t(m), std::memory_order_release);
    return m;
}
