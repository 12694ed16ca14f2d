#include "library/modules/reverb/algorithm/ZDelayRing.h"

#include "library/dsp/common/ZStretch.h"
#include "platform/ZVirtualMemory.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
// Rings this long and more give memory back when they shrink.
constexpr int32_t kRefitFrom = 1250000;

int32_t PowerOfTwoAtOrAbove(int32_t n)
{
    int32_t p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}
}

void ZDelayRing::SizeSamples(int32_t capacity)
{
    // Exactly what was asked for: the array's own growth would round a line up to a power of two, up to twice the
    // memory a tree's cost estimate counts for it (nodes reserve their longest length once).
    if (capacity > samples_.GetCapacity())
        samples_.SetCapacity(capacity);
    samples_.SetCount(capacity);
}

bool ZDelayRing::Resize(int32_t n, bool silent, bool zeroMemory)
{
    n = std::max(n, 1);
    // The history oldest first for the stretch: the stretch takes it turned (its copy of the old values), and the
    // ring starts again at its start (both positions at 0, below).
    const int32_t first = length_ > 0 && !deferred_ && !silent ? writePosition_ : 0;
    const int32_t old = length_;
    if (n > old)
    {
        if (n > GetCapacity())
            Reserve(n);
        // A deferred ring holds only silence, which the move writes.
        if (!deferred_)
        {
            float* s = GetSamples();
            // A vacated ring's memory is zeroed by its owner, and so is memory the owner says holds zeros.
            if ((old > 0 && !(zeroMemory && external_)) || !external_)
                std::fill(s + old, s + n, 0.0f);
            if (!silent)
                StretchSamplesCubicFrom(s, first, old, n);
        }
    }
    else
    {
        if (!deferred_ && !silent)
            StretchSamplesCubicFrom(GetSamples(), first, old, n);
        // Very long rings give memory back; the rest keep their storage for the next growth.
        if (!external_ && n > kRefitFrom && samples_.GetCount() > PowerOfTwoAtOrAbove(n))
            samples_.SetCount(n);
    }
    length_ = n;
    readPosition_ = 0;
    writePosition_ = 0;
    return true;
}

void ZDelayRing::Grow(int32_t capacity)
{
    if (deferred_)
    {
        deferredCapacity_ = capacity;
        return;
    }
    // A vacated ring grows again within the memory it was lent, zeroed by its owner.
    if (external_ && capacity <= externalRoom_)
    {
        externalCapacity_ = capacity;
        return;
    }
    if (!external_)
    {
        SizeSamples(capacity);
        return;
    }
    // Out of the caller's memory into storage of our own (empty while the samples lived outside).
    SizeSamples(capacity);
    std::copy(external_, external_ + std::max(length_, 0), samples_.Items());
    external_ = nullptr;
    externalCapacity_ = 0;
    externalRoom_ = 0;
}

void ZDelayRing::MoveTo(float* memory, int32_t capacity, bool memoryIsZero, bool touchZero)
{
    const int32_t count = GetCapacity();
    if (length_ <= 0 || capacity < count)
    {
        // A vacated ring that took no length again must not keep pointing at memory its owner replaces.
        if (length_ <= 0 && external_)
            Free();
        // Not moved: the counted storage becomes the ring's own.
        if (deferred_)
        {
            deferred_ = false;
            SizeSamples(std::exchange(deferredCapacity_, 0));
        }
        return;
    }
    // A deferred ring's samples are all silence: nothing to copy.
    const int32_t kept = deferred_ ? 0 : count;
    const float* from = GetSamples();
    if (kept > 0 && from != memory)
        std::memmove(memory, from, sizeof(float) * size_t(kept));
    // The rest reads as silence, and its pages are not first touched on the audio thread: memory that is zero
    // already gets one write per page (a read would map the shared zero page and leave the fault to the first
    // write).
    if (memoryIsZero)
    {
        if (capacity > kept && touchZero)
            platform::TouchPages(memory + kept, sizeof(float) * size_t(capacity - kept));
    }
    else
    {
        std::fill(memory + kept, memory + capacity, 0.0f);
    }
    deferred_ = false;
    deferredCapacity_ = 0;
    samples_.Free();
    external_ = memory;
    externalCapacity_ = capacity;
    externalRoom_ = capacity;
}

void ZDelayRing::Free()
{
    deferred_ = false;
    deferredCapacity_ = 0;
    external_ = nullptr;
    externalCapacity_ = 0;
    externalRoom_ = 0;
    samples_.Free();
    length_ = 0;
    readPosition_ = 0;
    writePosition_ = 0;
}

void ZDelayRing::Vacate()
{
    if (!external_)
    {
        Free();
        return;
    }
    externalRoom_ = GetRoom();
    externalCapacity_ = 0;
    length_ = 0;
    readPosition_ = 0;
    writePosition_ = 0;
}

void ZDelayRing::Read(float* out, int32_t count)
{
    const float* s = GetSamples();
    const int32_t first = std::min(count, length_ - readPosition_);
    std::memcpy(out, s + readPosition_, sizeof(float) * size_t(first));
    std::memcpy(out + first, s, sizeof(float) * size_t(count - first));
    readPosition_ += count;
    if (readPosition_ >= length_)
        readPosition_ -= length_;
}

void ZDelayRing::Write(const float* in, int32_t count)
{
    float* s = GetSamples();
    const int32_t first = std::min(count, length_ - writePosition_);
    std::memcpy(s + writePosition_, in, sizeof(float) * size_t(first));
    std::memcpy(s, in + first, sizeof(float) * size_t(count - first));
    writePosition_ += count;
    if (writePosition_ >= length_)
        writePosition_ -= length_;
}

void ZDelayRing::Process(const float* input, float* output, int32_t count)
{
    if (length_ <= 0)
    {
        if (count > 0 && input != output)
            std::memmove(output, input, sizeof(float) * size_t(count));
        return;
    }
    float* s = GetSamples();
    for (int32_t i = 0; i < count; ++i)
    {
        const float x = input[i];
        output[i] = s[readPosition_];
        s[writePosition_] = x;
        if (++readPosition_ == length_)
            readPosition_ = 0;
        if (++writePosition_ == length_)
            writePosition_ = 0;
    }
}
