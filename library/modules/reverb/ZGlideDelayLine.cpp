#include "library/modules/reverb/ZGlideDelayLine.h"

#include "library/dsp/common/ZStretch.h"
#include "platform/ZVirtualMemory.h"

#include <algorithm>
#include <cmath>

namespace
{
// The smallest power of two greater than d, at least 2.
int32_t RingSizeFor(int32_t d)
{
    int32_t r = 2;
    while (r <= d && r < (1 << 30))
        r <<= 1;
    return r;
}
}  // namespace

void ZGlideDelayLine::Empty()
{
    // The storage stays: a first use clears what it takes of it, and a reset neither frees nor allocates.
    size_ = 0;
    delay_ = 0;
    write_ = 0;
    read_ = 0;
    glidePosition_ = 0.0;
    speed_ = 0.0;
    glideLeft_ = 0;
    resetPending_ = false;
}

void ZGlideDelayLine::Reserve(int32_t longestDelay)
{
    // The ring uses the first size_ floats of the storage, so growing the storage keeps it as it is.
    const int32_t size = RingSizeFor(std::max(longestDelay, 1));
    if (ring_.GetCount() < size)
    {
        // A first use and a growth clear what they take, so the new storage is not cleared here; one write per
        // page maps it now, not on the audio thread.
        const int32_t before = ring_.GetCount();
        ring_.SetCountForOverwrite(size);
        platform::TouchPages(ring_.Items() + before, sizeof(float) * size_t(size - before));
    }
}

bool ZGlideDelayLine::ChangeDelay(int32_t d)
{
    if (d < 1)
    {
        glideLeft_ = 0;
        write_ = 0;
        read_ = 0;
        delay_ = 0;
        return true;
    }
    if (resetPending_)
    {
        // Freeing the ring also forgets its size and delay, so this call is a first use.
        Empty();
    }
    if (d == delay_ && size_ > 0)
        return false;
    if (size_ == 0)
    {
        size_ = RingSizeFor(d);
        if (ring_.GetCount() < size_)
        {
            ring_.Free();
            ring_.SetCount(size_);
        }
        std::fill(ring_.Items(), ring_.Items() + size_, 0.0f);
        write_ = d;
        read_ = 0;
        delay_ = d;
        glideLeft_ = 0;
        return true;
    }
    if (RingSizeFor(d) > size_)
        Grow(RingSizeFor(d));
    const int32_t mask = size_ - 1;
    if (glideLeft_ <= 0 && delay_ > 2)
    {
        glidePosition_ = double(read_);
        speed_ = double(delay_) / double(d);
        glideLeft_ = d;
        delay_ = d;
        return true;
    }
    if (glideLeft_ > 0)
    {
        const double h = std::fmod(double(size_) - glidePosition_ + double(write_), double(size_));
        if (h > 2.0)
        {
            speed_ = h / double(d);
            glideLeft_ = d;
            delay_ = d;
            return true;
        }
    }
    glideLeft_ = 0;
    read_ = (write_ + size_ - d) & mask;
    const float fill = ring_[(write_ - 1) & mask];
    std::fill(ring_.Items(), ring_.Items() + size_, write_ < 2 ? ring_[0] : fill);
    delay_ = d;
    return true;
}

void ZGlideDelayLine::Grow(int32_t newSize)
{
    const int32_t old = size_;
    const int32_t oldMask = old - 1;
    // Oldest sample (at the write index) first; the newest ends just before the new write index.
    if (ring_.GetCount() >= newSize)
    {
        RotateSamples(ring_.Items(), write_, old);
        std::fill(ring_.Items() + old, ring_.Items() + newSize, 0.0f);
    }
    else
    {
        ZFloatArray grown;
        grown.SetCount(newSize);
        for (int32_t k = 0; k < old; ++k)
            grown[k] = ring_[(write_ + k) & oldMask];
        std::fill(grown.Items() + old, grown.Items() + newSize, 0.0f);
        ring_ = std::move(grown);
    }
    read_ = (read_ - write_ + old) & oldMask;
    if (glideLeft_ > 0)
        glidePosition_ = std::fmod(glidePosition_ - double(write_) + double(old), double(old));
    write_ = old;
    size_ = newSize;
}

void ZGlideDelayLine::ProcessGliding(float* buffer, int32_t n)
{
    const int32_t mask = size_ - 1;
    float* ring = ring_.Items();
    int32_t j = 0;
    while (glideLeft_ > 0 && j < n)
    {
        const double p = glidePosition_;
        const int32_t i = int32_t(p);
        const float frac = float(p - double(i));
        const float a = ring[i & mask];
        const float b = ring[(i + 1) & mask];
        const float x = buffer[j];
        buffer[j] = a + frac * (b - a);
        // 0 <= p + speed < 2 size: the subtraction is exact, as fmod would be, and far cheaper.
        const double next = p + speed_;
        glidePosition_ = next >= double(size_) ? next - double(size_) : next;
        ring[write_] = x;
        write_ = (write_ + 1) & mask;
        ++j;
        if (--glideLeft_ == 0)
            read_ = int32_t(std::nearbyint(glidePosition_)) & mask;
    }
    if (j < n)
        ProcessFixed(buffer + j, n - j);
}
