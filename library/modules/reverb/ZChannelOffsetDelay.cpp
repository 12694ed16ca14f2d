#include "library/modules/reverb/ZChannelOffsetDelay.h"

#include "library/dsp/common/ZCatmullRom.h"
#include "library/modules/reverb/ZRingDelay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Silence counted beyond this is as good as endless.
constexpr int32_t kLongSilence = int32_t(1) << 30;

// How many of the block's last samples are silence on both sides (n: all of them); looked at newest first, so a
// sounding block answers at its last sample.
inline int32_t TrailingSilence(const float* left, const float* right, int32_t n)
{
    int32_t j = n;
    while (j > 0 && std::fabs(left[j - 1]) <= kDelaySilence && std::fabs(right[j - 1]) <= kDelaySilence)
        --j;
    return n - j;
}

// The samples pass; the ring keeps the newest three (of n from write), the points a glide that starts from here
// reads. A glide moves the offset by half a sample per sample at most and writes every sample it passes, so the
// older samples it reads are its own; a steady delay on this side comes only after such a glide.
inline void KeepNewestThree(float* ring, int32_t mask, int32_t write, const float* samples, int32_t n)
{
    const int32_t last = (write + n - 1) & mask;
    ring[last] = samples[n - 1];
    if (n >= 2)
        ring[(last - 1) & mask] = samples[n - 2];
    if (n >= 3)
        ring[(last - 2) & mask] = samples[n - 3];
}
}  // namespace

void ZChannelOffsetDelay::Prepare(int32_t maxOffsetSamples, double sampleRate)
{
    maxOffset_ = std::max(maxOffsetSamples, 0);
    // Three samples of headroom for the cubic's two older points.
    int32_t size = 4;
    while (size < maxOffset_ + 3)
        size <<= 1;
    // Rings of another size hold anything where they held samples before (what they grow by comes zeroed):
    // cleared there. Rings kept hold audio only where the writes since the last clear reached.
    if (left_.GetCount() != size || right_.GetCount() != size)
        reached_ = std::min(std::max(left_.GetCount(), right_.GetCount()), size);
    left_.SetCount(size);
    right_.SetCount(size);
    mask_ = size - 1;
    // 20 ms at the least: a glide over a few samples would be a click by another name.
    minGlide_ = std::max(1, int32_t(std::lround(0.02 * sampleRate)));
    Clear();
}

void ZChannelOffsetDelay::Clear()
{
    // The writes since the last clear started at index 0 and moved on one per sample.
    std::fill(left_.Items(), left_.Items() + std::min(reached_, left_.GetCount()), 0.0f);
    std::fill(right_.Items(), right_.Items() + std::min(reached_, right_.GetCount()), 0.0f);
    reached_ = 0;
    write_ = 0;
    started_ = false;
    target_ = 0;
    offset_ = 0.0;
    step_ = 0.0;
    glideLeft_ = 0;
    silentRun_ = 0;
}

bool ZChannelOffsetDelay::JumpsOverSilence(int32_t target)
{
    // Both the delay heard so far and the new one read only silence: the new one is taken at once, as set up
    // front. A glide there would be heard on the first sound after the silence (a plug-in asleep meanwhile holds
    // it where it stood).
    const int32_t reach = std::max(int32_t(std::ceil(std::fabs(offset_))), std::abs(target)) + 3;
    if (silentRun_ < reach)
        return false;
    target_ = target;
    offset_ = double(target);
    step_ = 0.0;
    glideLeft_ = 0;
    // The side delayed now reads its ring: silence there, whatever a side passing kept of older samples.
    if (target != 0)
    {
        float* ring = target > 0 ? right_.Items() : left_.Items();
        for (int32_t k = 1; k <= std::abs(target) + 3; ++k)
            ring[(write_ - k) & mask_] = 0.0f;
    }
    return true;
}

float ZChannelOffsetDelay::Step(float* ring, float x, double delay) const
{
    ring[write_] = x;
    if (delay <= 0.0)
        return x;
    const int32_t whole = int32_t(delay);
    const float t = float(delay - double(whole));
    const float b = ring[(write_ - whole) & mask_];
    if (t == 0.0f)
        return b;
    // Four points (Catmull-Rom), as the predelay's glide reads: a line between two took the highs. The point newer
    // than the newest sample continues the line through the two after it.
    const float c = ring[(write_ - whole - 1) & mask_];
    const float a = whole == 0 ? 2.0f * b - c : ring[(write_ - whole + 1) & mask_];
    const float d = ring[(write_ - whole - 2) & mask_];
    return CatmullRom(a, b, c, d, t);
}

void ZChannelOffsetDelay::SteadyRun(float* ring, float* samples, int32_t n, int32_t delay) const
{
    const int32_t size = mask_ + 1;
    if (delay > 0)
    {
        DelayThroughRing(ring, size, write_, delay, samples, n);
        return;
    }
    KeepNewestThree(ring, mask_, write_, samples, n);
}

void ZChannelOffsetDelay::Process(float* left, float* right, int32_t n, int32_t targetSamples)
{
    if (mask_ == 0 || n <= 0)
        return;
    const int32_t size = mask_ + 1;
    reached_ = n >= size - reached_ ? size : reached_ + n;
    const int32_t target = std::clamp(targetSamples, -maxOffset_, maxOffset_);
    if (!started_)
    {
        // Nothing was heard yet: the first offset applies at once.
        started_ = true;
        target_ = target;
        offset_ = double(target);
    }
    else if (target != target_ && !JumpsOverSilence(target))
    {
        // A new target over sound glides from where the offset stands, at no more than half a sample per sample
        // (a glide under way meets the silence check at each of its samples below).
        target_ = target;
        const double distance = double(target) - offset_;
        glideLeft_ = std::max(minGlide_, int32_t(std::ceil(2.0 * std::fabs(distance))));
        step_ = distance / double(glideLeft_);
    }
    if (glideLeft_ == 0 && offset_ == double(target_))
    {
        // Read before the block is delayed in place: the silence it ends with, for the next change.
        const int32_t trailing = TrailingSilence(left, right, n);
        silentRun_ = trailing < n ? trailing : std::min(silentRun_, kLongSilence - n) + n;
        if (target_ == 0)
        {
            // No offset (most blocks): both sides pass, without a steady run called per side.
            KeepNewestThree(left_.Items(), mask_, write_, left, n);
            KeepNewestThree(right_.Items(), mask_, write_, right, n);
            write_ = (write_ + n) & mask_;
            return;
        }
        // Steady: a whole delay on one side, the other passes.
        SteadyRun(left_.Items(), left, n, std::max(-target_, 0));
        SteadyRun(right_.Items(), right, n, std::max(target_, 0));
        write_ = (write_ + n) & mask_;
        return;
    }
    for (int32_t j = 0; j < n; ++j)
    {
        // A glide ends on the sample where the silence before it covers both delays, whatever the blocks.
        if (glideLeft_ > 0 && !JumpsOverSilence(target_))
        {
            --glideLeft_;
            offset_ = glideLeft_ == 0 ? double(target_) : offset_ + step_;
        }
        const bool silent = std::fabs(left[j]) <= kDelaySilence && std::fabs(right[j]) <= kDelaySilence;
        left[j] = Step(left_.Items(), left[j], -offset_);
        right[j] = Step(right_.Items(), right[j], offset_);
        silentRun_ = silent ? std::min(silentRun_ + 1, kLongSilence) : 0;
        write_ = (write_ + 1) & mask_;
    }
}
