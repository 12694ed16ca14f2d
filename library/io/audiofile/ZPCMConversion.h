#pragma once
#include <cstdint>

class ZSampleBuffer;
class ZStream;

// Interleaved little-endian PCM bytes to the float channels of a sample buffer. Accepted: 8-bit unsigned
// (centre 127), 16-, 24-, 32- and 64-bit signed integers, 32-bit and 64-bit IEEE floats (isFloat).
// A frame holds channels + skipChannels samples; the skipped ones are passed over. Bytes after the last
// whole frame are ignored. With destinationOffset <= 0 the buffer is allocated to channels x frames;
// otherwise frames are written from that index into the existing channels (clipped to the buffer).
// Throws "Invalid source bitrate." (0) for another depth before anything is written, and
// "Invalid file contents. Invalid channel count." (256) when a frame would have no width.
void ConvertPCMToSamples(ZSampleBuffer& buffer, const void* bytes, int32_t byteCount, int32_t bitsPerSample,
                         int32_t channels, bool isFloat, int32_t skipChannels, int32_t destinationOffset);

// How the sample bytes of a file are laid out, for the readers that stream them into a buffer.
struct ZPCMFormat
{
    int32_t bitsPerSample = 16;  // 8, 16, 24, 32 or 64
    bool isFloat = false;  // IEEE single (32) or double (64) samples
    bool bigEndian = false;  // the bytes of a sample stand most significant first
    bool signed8 = false;  // 8-bit samples are two's complement (AIFF), not offset by 128 (WAV)
};

// Interleaved frames to float channels, each sample converted as ConvertPCMToSamples does (8-bit signed
// samples as their unsigned counterpart with the top bit flipped; 64-bit floats clamped to [-100, +100]).
// Each frame holds fileChannels samples; the first `channels` go to out[0 .. channels - 1] at index
// destinationOffset + frame. The format's depth must be supported.
void ConvertPCMFrames(float* const* out, int32_t channels, int64_t destinationOffset, const uint8_t* bytes,
                      int64_t frames, int32_t fileChannels, const ZPCMFormat& format);

// Reads `bytes` bytes of interleaved frames of fileChannels samples from the stream, in pieces of about
// 64 KiB, straight into the buffer's channels from index 0 (the buffer is already allocated; frames beyond
// its length and channels beyond its count are passed over). Throws ThrowInvalidAudioFile(shortMessage)
// when the stream delivers fewer bytes than the whole frames need. Allocates only the piece.
void ReadPCMSamples(ZStream& stream, ZSampleBuffer& buffer, int64_t bytes, int32_t fileChannels,
                    const ZPCMFormat& format, const char* shortMessage);

// True for the bit depths that ConvertPCMToSamples accepts (8, 16, 24, 32, 64).
bool IsSupportedPCMBitDepth(int32_t bitsPerSample);
// Throws ConvertPCMToSamples's "Invalid source bitrate." unless the depth is supported.
void CheckPCMBitDepth(int32_t bitsPerSample);

// "Invalid file contents. <detail>" (256): the refusal of every audio reader.
[[noreturn]] void ThrowInvalidAudioFile(const char* detail);

// Bytes left in the stream after its position, or -1 when the stream cannot tell. Readers compare every
// size from a header with it before they allocate.
int64_t GetRemainingBytes(ZStream& stream);
