#pragma once
#include "library/core/ZException.h"

#include <cstdint>
#include <new>

class ZMemoryStream;
class ZSampleBuffer;
class ZStream;

// Limits on what an audio file from outside may decode to, shared by every reader. Each is checked before
// the work, from what the file declares: a file over a limit is refused with "Audio file is too large to
// load." (0) without decoding or allocating its samples.
//
// - Budget: at most kMaxDecodedSampleBytes of float samples (all channels) per load: 1 GiB, 268 million
//   samples (46 minutes of 48 kHz stereo).
// - PCM files (WAV, AIFF, ZAF): the samples a header declares must be in the stream. A stream that cannot
//   tell its size is first copied into memory up to the declared size (growing only as bytes arrive).
// - FLAC: the total length in the stream information, times the channels, may not exceed
//   kMaxFLACSamplesPerInputByte per byte of the input beyond a floor of kDecodedSampleFloor samples (all
//   channels): 25 KB of input can declare 25.6 million samples, not gigabytes. The most a real FLAC stream
//   reaches is about 500 to 1300 samples per byte, for digital silence in frames of 4096. A stream is as
//   long as it declares: frames beyond are dropped. A stream that declares no length is collected growing
//   and held to kMaxUndeclaredFLACSamplesPerInputByte per byte beyond the floor.
// - MP3: the frames are counted from their headers before decoding (an MPEG frame decodes to at most
//   about 48 samples per input byte), and the whole input is held to kMaxMPEGInputBytes.
inline constexpr int64_t kMaxDecodedSampleBytes = int64_t(1) << 30;
inline constexpr int64_t kDecodedSampleFloor = int64_t(4) << 20;
inline constexpr int64_t kMaxFLACSamplesPerInputByte = 1024;
inline constexpr int64_t kMaxUndeclaredFLACSamplesPerInputByte = 256;
inline constexpr int64_t kMaxMPEGInputBytes = int64_t(256) << 20;

// "Audio file is too large to load." (0).
[[noreturn]] void ThrowAudioTooLarge();
// "Out of memory." (0).
[[noreturn]] void ThrowAudioOutOfMemory();
// Throws ThrowAudioTooLarge unless channels x frames float samples fit the budget.
void CheckDecodedSize(int64_t channels, int64_t frames);

// Runs body; a std::bad_alloc from it leaves as ZException "Out of memory." (0). Every reader entry point
// goes through it, so no foreign exception reaches a caller that expects ZException.
template <class Body>
void GuardOutOfMemory(Body&& body)
{
    try
    {
        body();
    }
    catch (const std::bad_alloc&)
    {
        ThrowAudioOutOfMemory();
    }
}

// The stream to read `bytes` sample bytes from. A stream that can tell its size is returned as it is. From
// one that cannot, at most `bytes` bytes are copied into spill first (its memory grows only with the bytes
// that really come, so a header cannot make the reader allocate what the stream does not hold), and spill,
// positioned at its start, is returned. Either way the caller compares the bytes left with what it needs.
ZStream& SpillUnsizedStream(ZStream& stream, int64_t bytes, ZMemoryStream& spill);

// The float channels a decoder writes into, each sample once: allocated at the declared length, and grown
// (by doubling, within a limit of samples over all channels) only for a stream that declares no length or
// delivers more than it declared. The buffer's length is the capacity while decoding; Finish cuts it to
// the frames written.
class ZDecodedChannels
{
public:
    // buffer receives the channels (it is cleared first); limitSamples counts all channels.
    ZDecodedChannels(ZSampleBuffer& buffer, int32_t channels, int64_t declaredFrames, int64_t limitSamples);

    // Room for `frames` more frames after those written; false (nothing changed) when that passes the limit.
    bool Reserve(int64_t frames);
    // Frames that fit after those written without growing.
    int64_t GetRoom() const;
    // Channel c at the first frame not yet written.
    float* At(int32_t c) const;
    void Advance(int64_t frames) { written_ += frames; }
    int64_t GetWritten() const { return written_; }
    int32_t GetChannels() const { return channels_; }
    // The buffer's length becomes the frames written.
    void Finish();

private:
    ZSampleBuffer& buffer_;
    int32_t channels_ = 0;
    int64_t limitFrames_ = 0;
    int64_t written_ = 0;
};
