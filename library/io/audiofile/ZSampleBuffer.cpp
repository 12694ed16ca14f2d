/*
 * Manages the memory behind a buffer's channels: owned blocks on the aligned heap or in reserved
 * address space, and borrowed pointers into someone else's samples. Allocation runs from Allocate
 * to AllocateChannel, release from Clear to FreeChannelMemory, which reads the borrowed flag and
 * reserveCapacity_ to decide whether and how a block is freed. Both must still describe the old
 * blocks when Clear runs, so the methods that replace the channels clear first and set the new
 * state afterwards.
 */
#include "library/io/audiofile/ZSampleBuffer.h"

#include "library/core/ZException.h"
#include "library/io/audiofile/ZWaveReader.h"
#include "platform/ZVirtualMemory.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int64_t kGuardBytes = 16;  // one guard sample before, three after

[[noreturn]] void ThrowOutOfMemory() { throw ZException("Out of memory.", kErrorGeneral); }

int64_t RoundUpToPages(int64_t bytes)
{
    const int64_t page = platform::PageSize();
    // With 4096-byte pages, 4096 stays 4096 and 4097 becomes 8192.
    return (bytes + page - 1) / page * page;
}
}

ZSampleBuffer::ZSampleBuffer() = default;

ZSampleBuffer::~ZSampleBuffer() { Clear(); }

void ZSampleBuffer::SetReserveCapacity(uint32_t samples)
{
    // Only a switch between zero and non-zero needs the Clear, and it must precede the assignment
    // because FreeChannelMemory picks the release call from reserveCapacity_. Going from 1000 to
    // 2000 keeps the present blocks; the new figure counts from the next allocation.
    if ((samples > 0) != (reserveCapacity_ > 0) && !IsBorrowed() && !bases_.IsEmpty())
        Clear();
    reserveCapacity_ = samples;
}

void ZSampleBuffer::SetChunkList(std::unique_ptr<ZWaveChunkList> list) { chunkList_ = std::move(list); }

void ZSampleBuffer::FreeChannelMemory()
{
    if (IsBorrowed())
        return;
    for (int32_t i = 0; i < channels_.GetCount(); ++i)
    {
        // Without a recorded base the block is found one float before the channel pointer, where
        // AllocateChannel places it. Entries null in both arrays, as after an allocation that
        // failed part way, are skipped.
        void* block = i < bases_.GetCount() ? bases_[i] : nullptr;
        if (block == nullptr && channels_[i] != nullptr)
            block = reinterpret_cast<uint8_t*>(channels_[i]) - 4;
        if (block == nullptr)
            continue;
        if (reserveCapacity_ > 0)
            platform::ReleaseAddressSpace(block);
        else
            std::free(block);
    }
}

void ZSampleBuffer::Clear()
{
    FreeChannelMemory();
    channels_.Free();
    bases_.Free();
    length_ = 0;
    allocatedLength_ = 0;
    // Reset only after FreeChannelMemory has read it; any earlier and borrowed memory would be
    // freed here.
    SetFlag(kFlagBorrowed, false);
    spare_ = 0;
    chunkList_.reset();
}

void ZSampleBuffer::ResizeArrays(int32_t count)
{
    channels_.SetCount(count);
    bases_.SetCount(count);
}

void ZSampleBuffer::Allocate(uint32_t channels, int32_t length)
{
    if (length < 0)
        length = 0;
    if (channels > uint32_t(INT32_MAX))
        ThrowOutOfMemory();
    // Clear keeps channelCount_, so a cleared two-channel buffer asked for two channels of length
    // 0 matches on count and length. The array count, 0 against 2, is what still sends it on to
    // allocate.
    if (int32_t(channels) == channelCount_ && length == length_ && channels_.GetCount() == int32_t(channels))
        return;
    Clear();
    length_ = length;
    ResizeArrays(int32_t(channels));
    channelCount_ = int32_t(channels);
    for (int32_t i = 0; i < int32_t(channels); ++i)
        AllocateChannel(i, length);
    // Set last, so it stays 0 when a channel allocation throws.
    allocatedLength_ = uint32_t(length);
}

// Overwrites the entry without freeing what it held, so an earlier block must already be released.
// The entry is filled only once the memory is obtained, which keeps it unchanged on failure.
void ZSampleBuffer::AllocateChannel(int32_t index, int32_t length)
{
    if (length < 0)
        length = 0;
    const int64_t used = int64_t(length) * 4 + kGuardBytes;
    uint8_t* block = nullptr;
    if (reserveCapacity_ > 0)
    {
        // Address space covers the larger of capacity and length, but only the pages for the
        // length and its guards are committed: a length of 1000 needs 4016 bytes, one page of
        // 4096.
        const int64_t capacity = std::max<int64_t>(reserveCapacity_, length);
        const int64_t reserved = RoundUpToPages(capacity * 4 + kGuardBytes);
        block = static_cast<uint8_t*>(platform::ReserveAddressSpace(size_t(reserved)));
        if (block == nullptr)
            ThrowOutOfMemory();
        // Fresh pages read as zero, so committing also zeroes the samples.
        if (platform::CommitPages(block, size_t(RoundUpToPages(used))) != 0)
        {
            platform::ReleaseAddressSpace(block);
            ThrowOutOfMemory();
        }
    }
    else
    {
        // The size is rounded to a multiple of the alignment, as aligned_alloc expects: length 10
        // needs 56 bytes and gets 64.
        block = static_cast<uint8_t*>(std::aligned_alloc(32, size_t((used + 31) & ~int64_t(31))));
        if (block == nullptr)
            ThrowOutOfMemory();
    }
    bases_[index] = block;
    float* samples = reinterpret_cast<float*>(block + 4);
    channels_[index] = samples;
    if (Is16BitStorage())
    {
        int16_t* samples16 = reinterpret_cast<int16_t*>(samples);
        samples16[-1] = samples16[length] = samples16[length + 1] = samples16[length + 2] = 0;
    }
    else
    {
        samples[-1] = samples[length] = samples[length + 1] = samples[length + 2] = 0.0f;
    }
}

void ZSampleBuffer::SetSamples(float* const* channels, uint32_t channelCount, int32_t length, int32_t offset)
{
    Clear();
    if (channelCount > uint32_t(INT32_MAX))
        channelCount = 0;
    length_ = length;
    allocatedLength_ = uint32_t(length);
    // Must follow Clear, which resets the flag. From here on the caller's arrays are never freed
    // by this buffer and have to outlive the view.
    SetFlag(kFlagBorrowed, true);
    ResizeArrays(int32_t(channelCount));
    for (int32_t i = 0; i < int32_t(channelCount); ++i)
    {
        channels_[i] = channels[i] + offset;
        bases_[i] = channels[i];
    }
    channelCount_ = int32_t(channelCount);
}

void ZSampleBuffer::AttachView(const ZSampleBuffer& source, int32_t maxLength, int32_t offset)
{
    // Clearing first would free the very samples to be viewed.
    if (&source == this)
        return;
    Clear();
    channelCount_ = source.channelCount_;
    sampleRate_ = source.sampleRate_;
    allocatedLength_ = source.allocatedLength_;
    // The view never reaches past the source's samples, whatever the offset.
    offset = std::clamp(offset, 0, std::max(source.length_, 0));
    // A source of 100 samples viewed from offset 90 with maxLength 50 gives a length of 10.
    length_ = std::max(std::min(source.length_ - offset, maxLength), 0);
    name_ = source.name_;
    SetFlag(kFlagBorrowed, true);
    const int32_t count = source.channels_.GetCount();
    ResizeArrays(count);
    for (int32_t i = 0; i < count; ++i)
    {
        channels_[i] = source.channels_[i] == nullptr ? nullptr : source.channels_[i] + offset;
        bases_[i] = source.bases_[i] == nullptr ? nullptr : static_cast<float*>(source.bases_[i]) + offset;
    }
}

void ZSampleBuffer::Detach()
{
    // Nothing is freed, so owned blocks must already have a new owner, as they do when
    // TakeChannels calls this on the donor.
    channels_.Free();
    bases_.Free();
    length_ = 0;
    allocatedLength_ = 0;
    SetFlag(kFlagBorrowed, false);
}

void ZSampleBuffer::TakeChannels(ZSampleBuffer& donor)
{
    if (&donor == this)
        return;
    Clear();
    channels_ = std::move(donor.channels_);
    bases_ = std::move(donor.bases_);
    channelCount_ = donor.channelCount_;
    length_ = donor.length_;
    allocatedLength_ = donor.allocatedLength_;
    // The mode has to travel with the blocks, since it decides how they are released later. It is
    // copied after Clear, which needed this buffer's own mode.
    reserveCapacity_ = donor.reserveCapacity_;
    SetFlag(kFlagBorrowed, donor.IsBorrowed());
    donor.Detach();
}

void ZSampleBuffer::Shorten(int32_t length)
{
    length = std::clamp(length, 0, std::max(length_, 0));
    if (length == length_)
        return;
    length_ = length;
    // A view's memory belongs to someone else: no guards are written into it.
    if (IsBorrowed())
        return;
    // The new end lies before the old one, so the three guards fit in the old block: cutting 10
    // samples to 9 writes indices 9, 10 and 11, and the block reaches index 12.
    for (int32_t i = 0; i < channels_.GetCount(); ++i)
    {
        if (channels_[i] == nullptr)
            continue;
        if (Is16BitStorage())
        {
            int16_t* samples16 = reinterpret_cast<int16_t*>(channels_[i]);
            samples16[length] = samples16[length + 1] = samples16[length + 2] = 0;
        }
        else
        {
            channels_[i][length] = channels_[i][length + 1] = channels_[i][length + 2] = 0.0f;
        }
    }
}

void ZSampleBuffer::Prepare(int32_t channels, double sampleRate, int32_t length, bool zero)
{
    if (channels < 0)
        channels = 0;
    if (length < 0)
        length = 0;
    if (channels != channelCount_ || length != length_ || std::fabs(sampleRate - sampleRate_) >= 1e-10 ||
        channels_.GetCount() != channels)
    {
        // Without this, a change of rate alone would leave the shape equal and Allocate would
        // return early with the old samples.
        Clear();
        sampleRate_ = sampleRate;
        Allocate(uint32_t(channels), length);
    }
    if (!zero)
        return;
    for (int32_t i = 0; i < channels_.GetCount(); ++i)
    {
        if (channels_[i] == nullptr)
            continue;
        std::memset(channels_[i], 0, size_t(length) * (Is16BitStorage() ? 2 : 4));
    }
}

void ZSampleBuffer::ScaleRange(float gain, int32_t first, int32_t last)
{
    if (length_ <= 0)
        return;
    // For a length of 100, the range 90 to 200 becomes 90 to 99, a count of 10.
    last = std::min(last, length_ - 1);
    first = std::max(std::min(first, length_ - 1), 0);
    const int32_t count = std::max(first, last) - first + 1;
    // The floats next to 1 differ from it by about 6e-8, so in practice only a gain of exactly 1
    // is skipped.
    if (std::fabs(gain - 1.0f) < 1e-10f)
        return;
    for (int32_t i = 0; i < channels_.GetCount(); ++i)
        if (channels_[i] != nullptr)
            platform::signal::MulC(channels_[i] + first, channels_[i] + first, count, gain);
}
