#pragma once
#include <cstdint>

class ZSampleBuffer;

// Interleaved little-endian PCM bytes to the float channels of a sample buffer. Accepted: 8-bit unsigned
// (centre 127), 16-, 24-, 32- and 64-bit signed integers, 32-bit and 64-bit IEEE floats (isFloat).
// A frame holds channels + skipChannels samples; the skipped ones are passed over. Bytes after the last
// whole frame are ignored. With destinationOffset <= 0 the buffer is allocated to channels x frames;
// otherwise frames are written from that index into the existing channels (clipped to the buffer).
// Throws "Invalid source bitrate." (0) for another depth before anything is written, and
// "Invalid file contents. Invalid channel count." (256) when a frame would have no width.
void ConvertPCMToSamples(ZSampleBuffer& buffer, const void* bytes, int32_t byteCount, int32_t bitsPerSample,
                         int32_t channels, bool isFloat, int32_t skipChannels, int32_t destinationOffset);

// True for the bit depths that ConvertPCMToSamples accepts (8, 16, 24, 32, 64).
bool IsSupportedPCMBitDepth(int32_t bitsPerSample);
// Throws ConvertPCMToSamples's "Invalid source bitrate." unless the depth is supported.
void CheckPCMBitDepth(int32_t bitsPerSample);

// "Invalid file contents. <detail>" (256): the refusal of every audio reader.
[[noreturn]] void ThrowInvalidAudioFile(const char* detail);

// Bytes left in the stream after its position, or -1 when the stream cannot tell. Readers compare every
// size from a header with it before they allocate.
class ZStream;
int64_t GetRemainingBytes(ZStream& stream);
