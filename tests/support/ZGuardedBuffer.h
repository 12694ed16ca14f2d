#pragma once
// A channel buffer as a host hands it to a plug-in, ending exactly where an inaccessible page begins: a write (or
// read) of even one sample past the block's end faults at once, where a sanitizer sees nothing (it does not
// instrument masked vector stores) and a heap only breaks later. The bytes before the block (and after it, for a
// block at an offset) hold a pattern that shows a write outside it there.
#include "platform/ZVirtualMemory.h"

#include <cstdint>
#include <cstring>

namespace testsupport
{
class GuardedChannel
{
public:
    // Room for blocks of up to capacity frames.
    explicit GuardedChannel(int32_t capacity)
    {
        const size_t page = size_t(platform::PageSize());
        committed_ = (size_t(capacity > 0 ? capacity : 1) * sizeof(float) + kLead + page - 1) / page * page;
        // A page without access before the buffer's pages and one after them.
        base_ = static_cast<uint8_t*>(platform::ReserveAddressSpace(committed_ + 2 * page));
        if (base_ != nullptr && platform::CommitPages(base_ + page, committed_) != 0)
        {
            platform::ReleaseAddressSpace(base_);
            base_ = nullptr;
        }
        end_ = base_ == nullptr ? nullptr : reinterpret_cast<float*>(base_ + page + committed_);
        lead_ = base_ == nullptr ? nullptr : base_ + page;
    }
    ~GuardedChannel()
    {
        if (base_ != nullptr)
            platform::ReleaseAddressSpace(base_);
    }
    GuardedChannel(const GuardedChannel&) = delete;
    GuardedChannel& operator=(const GuardedChannel&) = delete;

    bool Valid() const { return base_ != nullptr; }

    // The n frames that end at the guard page (or `before` frames ahead of it, as a block at an offset in a longer
    // host buffer), filled from samples (null: left as they are); the bytes around them are set to the pattern.
    // n may be 0 (the pointer then sits on the guard page's start).
    float* Block(int32_t n, const float* samples = nullptr, int32_t before = 0)
    {
        float* block = end_ - n - before;
        std::memset(lead_, kPattern, size_t(reinterpret_cast<uint8_t*>(block) - lead_));
        std::memset(block + n, kPattern, size_t(before) * sizeof(float));
        if (samples != nullptr && n > 0)
            std::memcpy(block, samples, size_t(n) * sizeof(float));
        return block;
    }
    // Whether the bytes around the block of n frames last handed out still hold the pattern.
    bool SurroundIntact(const float* block, int32_t n) const
    {
        for (const uint8_t* p = lead_; p < reinterpret_cast<const uint8_t*>(block); ++p)
            if (*p != kPattern)
                return false;
        for (const uint8_t* p = reinterpret_cast<const uint8_t*>(block + n); p < reinterpret_cast<const uint8_t*>(end_);
             ++p)
            if (*p != kPattern)
                return false;
        return true;
    }

private:
    static constexpr uint8_t kPattern = 0xA5;
    // Bytes of pattern kept before the longest block.
    static constexpr size_t kLead = 256;
    uint8_t* base_ = nullptr;
    uint8_t* lead_ = nullptr;
    float* end_ = nullptr;
    size_t committed_ = 0;
};
}  // namespace testsupport
