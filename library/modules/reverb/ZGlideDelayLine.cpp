#include "library/modules/reverb/ZGlideDelayLine.h"

#include "library/dsp/common/ZCatmullRom.h"
#include "library/dsp/common/ZStretch.h"
#include "platform/ZVirtualMemory.h"

#include <algorithm>
#include <cmath>

namespace
{
// The shortest glide, in samples (about 5 ms at 48 kHz).
constexpr int32_t kShortestGlide = 256;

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
    // Its mapping goes back whole, whatever audio wrote.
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

void ZGlideDelayLine::Reserve(int32_t longestDelay, int32_t expectedDelay)
{
    // The ring uses the first size_ floats of the storage, so a larger storage takes those along.
    const int32_t size = RingSizeFor(std::max(longestDelay, 1));
    if (room_ < size)
    {
        // Zero as it comes, and held only where written: a growth clears no more of it than audio wrote.
        ZLargePageFloats room = ZLargePageFloats::Unwritten(size_t(size));
        std::copy(samples_, samples_ + size_, room.data());
        GiveBackReserve();
        reserve_ = std::move(room);
        grown_.Free();
        samples_ = reserve_.data();
        room_ = size;
        NoteUsed(size_);
    }
    // A first use clears the ring it takes: its pages mapped here rather than in the first block. Past the ring the
    // line holds, whose samples the writes would spoil.
    const int32_t expected = expectedDelay >= 1 ? std::min(RingSizeFor(expectedDelay), room_) : 0;
    if (samples_ == reserve_.data() && expected > size_)
        platform::TouchPages(samples_ + size_, sizeof(float) * size_t(expected - size_));
}

bool ZGlideDelayLine::ChangeDelay(int32_t d)
{
    if (resetPending_)
    {
        // Freeing the ring also forgets its size and delay, so this call is a first use (or an off from nothing).
        Empty();
    }
    if (d < 1)
    {
        // Gliding to the undelayed sound already.
        if (delay_ <= 0 && glideLeft_ > 0)
            return false;
        // A line that sounds glides there, and turns off once it has arrived (a jump to the undelayed sound
        // clicks).
        if (size_ > 0 && delay_ > 0)
        {
            const double h = GlideFromHere();
            if (!HistorySilent(int32_t(std::ceil(h)) + 1))
            {
                StartGlide(h, 0);
                delay_ = 0;
                return true;
            }
        }
        glideLeft_ = 0;
        write_ = 0;
        read_ = 0;
        delay_ = 0;
        // The sound goes on undelayed: the delay that ends the stretch starts from it, a first use too (its
        // silence would drop the sound for the whole delay).
        resumePending_ = true;
        return true;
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
        read_ = 0;
        glideLeft_ = 0;
        // Nothing sounded yet: the delay starts from silence. After an off stretch the sound went on
        // undelayed: the delay glides from it, as below.
        if (!resumePending_)
        {
            write_ = d;
            delay_ = d;
            return true;
        }
        write_ = 0;
        delay_ = 0;
    }
    if (RingSizeFor(d) > size_)
        Grow(RingSizeFor(d));
    if (delay_ <= 0 && glideLeft_ <= 0)
    {
        // Back from an off stretch: from the undelayed sound (the sample each step writes) to the new delay. The
        // ring's older samples are from before the stretch and never read.
        glidePosition_ = double(write_);
        StartGlide(0.0, d);
    }
    else
    {
        // Over silence (a change while nothing sounds) the delay is whole at once, as set up front: a glide
        // would bring the next sound in at another time.
        const double h = GlideFromHere();
        if (HistorySilent(std::max(int32_t(std::ceil(h)), d) + 1))
            JumpTo(d);
        else
            StartGlide(h, d);
    }
    delay_ = d;
    return true;
}

double ZGlideDelayLine::GlideFromHere()
{
    if (glideLeft_ > 0)
        return std::fmod(double(size_) - glidePosition_ + double(write_), double(size_));
    glidePosition_ = double(read_);
    return double(delay_);
}

void ZGlideDelayLine::StartGlide(double from, int32_t to)
{
    // Over the new delay, as long as the read speed then stays within half of 1 either way and the glide lasts
    // kShortestGlide samples: a change of many samples at a short delay glides over more, as a rush over a few
    // samples clicks.
    const double change = std::fabs(from - double(to));
    const double length = std::min(std::max({double(to), 2.0 * change, double(kShortestGlide)}), double(1 << 30));
    const int32_t g = int32_t(length);
    // The read cursor covers the distance and the glide's length less the new delay: it ends on the new delay.
    speed_ = g == to ? from / double(to) : (from + double(g) - double(to)) / double(g);
    glideLeft_ = g;
}

void ZGlideDelayLine::Resume(const float* buffer, int32_t n)
{
    resumePending_ = false;
    const bool silent = std::all_of(buffer, buffer + n, [](float x) { return std::fabs(x) <= kDelaySilence; });
    std::fill(samples_, samples_ + size_, silent ? 0.0f : buffer[0]);
    if (silent && delay_ > 0)
        JumpTo(delay_);
}

bool ZGlideDelayLine::HistorySilent(int32_t count) const
{
    const int32_t mask = size_ - 1;
    for (int32_t k = 1; k <= std::min(count, size_); ++k)
        if (std::fabs(samples_[(write_ - k) & mask]) > kDelaySilence)
            return false;
    return true;
}

void ZGlideDelayLine::JumpTo(int32_t d)
{
    glideLeft_ = 0;
    read_ = (write_ + size_ - d) & (size_ - 1);
}

void ZGlideDelayLine::Grow(int32_t newSize)
{
    const int32_t old = size_;
    const int32_t oldMask = old - 1;
    // Oldest sample (at the write index) first; the newest ends just before the new write index.
    if (room_ >= newSize)
    {
        // Past what audio wrote, the reserve reads zero already: its pages are first written as the ring reaches
        // them, a page now and then, not all in this block.
        const int32_t stale = samples_ == reserve_.data() ? std::clamp(reserveUsed_, old, newSize) : newSize;
        NoteUsed(newSize);
        RotateSamples(samples_, write_, old);
        std::fill(samples_ + old, samples_ + stale, 0.0f);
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
        // Written first: a glide to or from the undelayed sound reads the sample it writes.
        ring[write_] = buffer[j];
        const double p = glidePosition_;
        const int32_t i = int32_t(p);
        const float t = float(p - double(i));
        // Four points (Catmull-Rom): a line between two takes the highs of whatever passes a glide. A point past
        // the newest sample written or before the oldest kept continues the line through its two neighbours.
        const int32_t back = (write_ - i) & mask;
        const float b = ring[i & mask];
        const float c = back == 0 ? b : ring[(i + 1) & mask];
        const float a = back == mask ? 2.0f * b - c : ring[(i - 1) & mask];
        const float d = back <= 1 ? 2.0f * c - b : ring[(i + 2) & mask];
        buffer[j] = CatmullRom(a, b, c, d, t);
        // 0 <= p + speed < 2 size: the subtraction is exact, as fmod would be, and far cheaper.
        const double next = p + speed_;
        glidePosition_ = next >= double(size_) ? next - double(size_) : next;
        write_ = (write_ + 1) & mask;
        ++j;
        if (--glideLeft_ == 0)
            read_ = int32_t(std::nearbyint(glidePosition_)) & mask;
    }
    if (delay_ <= 0)
    {
        // Arrived at the undelayed sound: off from here, the rest passes untouched.
        if (glideLeft_ == 0)
        {
            write_ = 0;
            read_ = 0;
            resumePending_ = true;
        }
        return;
    }
    if (j < n)
        ProcessFixed(buffer + j, n - j);
}
