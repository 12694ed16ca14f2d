/*
 * Bounds decoded audio and holds it while a reader produces it. A decoder calls Reserve, writes at
 * At, then calls Advance, and ends with Finish; written_ counts the valid frames, while the
 * buffer's length is the capacity.
 */
#include "library/io/audiofile/ZDecodedChannels.h"

#include "library/core/streams/ZMemoryStream.h"
#include "library/io/audiofile/ZPCMConversion.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <limits>

namespace
{
constexpr int64_t kFirstGrowth = 65536;  // frames
}

void ThrowAudioTooLarge() { throw ZException("Audio file is too large to load.", kErrorGeneral); }

void ThrowAudioOutOfMemory() { throw ZException("Out of memory.", kErrorGeneral); }

void CheckDecodedSize(int64_t channels, int64_t frames)
{
    if (channels < 0 || frames < 0)
        ThrowAudioTooLarge();
    // Dividing avoids the overflow that channels x frames could have: for stereo the limit is
    // 268435456 / 2 = 134217728 frames.
    if (channels > 0 && frames > kMaxDecodedSampleBytes / 4 / channels)
        ThrowAudioTooLarge();
}

ZStream& SpillUnsizedStream(ZStream& stream, int64_t bytes, ZMemoryStream& spill)
{
    if (GetRemainingBytes(stream) >= 0)
        return stream;
    CopyStream(stream, spill, std::max<int64_t>(bytes, 0));
    spill.Seek(0, ZStream::kSeekStart);
    return spill;
}

ZDecodedChannels::ZDecodedChannels(ZSampleBuffer& buffer, int32_t channels, int64_t declaredFrames,
                                   int64_t limitSamples)
    : buffer_(buffer), channels_(std::max(channels, 0))
{
    // Also held to int32, the type Allocate is given; no channels means no frames, and no division
    // by zero.
    limitFrames_ = channels_ > 0 ? std::min<int64_t>(limitSamples / channels_, std::numeric_limits<int32_t>::max()) : 0;
    buffer_.Clear();
    buffer_.Allocate(uint32_t(channels_), int32_t(std::clamp<int64_t>(declaredFrames, 0, limitFrames_)));
}

bool ZDecodedChannels::Reserve(int64_t frames)
{
    const int64_t needed = written_ + std::max<int64_t>(frames, 0);
    const int64_t capacity = buffer_.GetLength();
    if (needed <= capacity)
        return true;
    if (needed > limitFrames_)
        return false;
    // From an empty buffer, 4096 frames asked give 65536, the next growth 131072, until the limit
    // caps it.
    const int64_t grownLength = std::min(std::max({needed, 2 * capacity, kFirstGrowth}), limitFrames_);
    ZSampleBuffer grown;
    grown.Allocate(uint32_t(channels_), int32_t(grownLength));
    for (int32_t c = 0; c < channels_; ++c)
        platform::signal::Copy(grown.GetChannel(c), buffer_.GetChannel(c), int32_t(written_));
    // Pointers taken from At before this are stale: the samples now lie in new memory.
    buffer_.TakeChannels(grown);
    return true;
}

// After a refused Reserve this tells how much of the block still fits.
int64_t ZDecodedChannels::GetRoom() const { return int64_t(buffer_.GetLength()) - written_; }

float* ZDecodedChannels::At(int32_t c) const { return buffer_.GetChannel(c) + written_; }

void ZDecodedChannels::Finish() { buffer_.Shorten(int32_t(written_)); }
