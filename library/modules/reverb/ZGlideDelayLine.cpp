#include "library/modules/reverb/ZGlideDelayLine.h"

#include "library/dsp/common/ZStretch.h"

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

ZGlideDelayLine::~ZGlideDelayLine() { GiveBackReserve(); }

void ZGlideDelayLine::GiveBackReserve()
{
    std::fill(reserve_.begin(), reserve_.begin() + reserveUsed_, 0.0f);
    reserveUsed_ = 0;
    reserve_.FreeZero();
}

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
    resumePending_ = false;
}

void ZGlideDelayLine::Reserve(int32_t longestDelay)
{
    // The ring uses the first size_ floats of the storage, so a larger storage takes those along.
    const int32_t size = RingSizeFor(std::max(longestDelay, 1));
    if (room_ < size)
    {
        // A first use and a growth clear what they take, so what the arena hands out (zero) needs nothing more;
        // one write per page maps a chunk mapped for it now, not on the audio thread.
        ZLargePageFloats room{size_t(size)};
        room.TouchPages();
        std::copy(samples_, samples_ + size_, room.data());
        GiveBackReserve();
        reserve_ = std::move(room);
        grown_.Free();
        samples_ = reserve_.data();
        room_ = size;
        NoteUsed(size_);
    }
}

bool ZGlideDelayLine::ChangeDelay(int32_t d)
{
    if (d < 1)
    {
        // A reset asked for meanwhile is done now: the off stretch follows it.
        if (resetPending_)
            Empty();
        glideLeft_ = 0;
        write_ = 0;
        read_ = 0;
        delay_ = 0;
        // The sound goes on undelayed: the delay that ends the stretch starts from it, a first use too (its
        // silence would drop the sound for the whole delay).
        resumePending_ = true;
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
        if (room_ < size_)
        {
            grown_.Free();
            grown_.SetCount(size_);
            samples_ = grown_.Items();
            room_ = size_;
        }
        NoteUsed(size_);
        std::fill(samples_, samples_ + size_, 0.0f);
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
    // After an off stretch the first block fills the ring (Resume).
    if (!resumePending_)
    {
        const float fill = samples_[(write_ - 1) & mask];
        std::fill(samples_, samples_ + size_, write_ < 2 ? samples_[0] : fill);
    }
    delay_ = d;
    return true;
}

void ZGlideDelayLine::Resume(float newest)
{
    std::fill(samples_, samples_ + size_, newest);
    resumePending_ = false;
}

void ZGlideDelayLine::Grow(int32_t newSize)
{
    const int32_t old = size_;
    const int32_t oldMask = old - 1;
    // Oldest sample (at the write index) first; the newest ends just before the new write index.
    if (room_ >= newSize)
    {
        NoteUsed(newSize);
        RotateSamples(samples_, write_, old);
        std::fill(samples_ + old, samples_ + newSize, 0.0f);
    }
    else
    {
        ZFloatArray grown;
        grown.SetCount(newSize);
        for (int32_t k = 0; k < old; ++k)
            grown[k] = samples_[(write_ + k) & oldMask];
        std::fill(grown.Items() + old, grown.Items() + newSize, 0.0f);
        grown_ = std::move(grown);
        samples_ = grown_.Items();
        room_ = newSize;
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
    float* ring = samples_;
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
