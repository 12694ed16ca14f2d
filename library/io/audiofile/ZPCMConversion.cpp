#include "library/io/audiofile/ZPCMConversion.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZStream.h"
#include "library/dsp/kernels/ZVectorKernels.h"
#include "library/io/audiofile/ZSampleBuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{
constexpr float k8BitScale = 0.007874016f;  // nearest float to 1/127
constexpr float k16BitScale = 3.0518509e-5f;  // nearest float to 1/32767
// Just above 1/8388608, so that FF FF 7F reads as exactly 1.0.
const float k24BitScale = std::bit_cast<float>(uint32_t(0x34000001));
constexpr double k32BitScale = 1.0 / 2147483647.0;
constexpr double k64BitScale = 1.0 / 9223372036854775808.0;

inline int32_t Read16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

inline int32_t Read24(const uint8_t* p)
{
    // Shift the three bytes to the top, then back arithmetically to take the sign from the third.
    return int32_t(uint32_t(p[0] << 8 | p[1] << 16 | uint32_t(p[2]) << 24)) >> 8;
}

inline int32_t Read32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

inline int64_t Read64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return int64_t(v);
}

inline float ConvertOne(const uint8_t* p, int32_t bits, bool isFloat)
{
    switch (bits)
    {
    case 8:
        return float(int32_t(p[0]) - 127) * k8BitScale;
    case 16:
        return float(Read16(p)) * k16BitScale;
    case 24:
        return float(Read24(p)) * k24BitScale;
    case 32:
        if (isFloat)
            return std::bit_cast<float>(uint32_t(Read32(p)));
        return float(double(Read32(p)) * k32BitScale);
    default:
        if (isFloat)
            return float(std::bit_cast<double>(uint64_t(Read64(p))));
        return float(double(Read64(p)) * k64BitScale);
    }
}

// One channel's run of frames; a template per depth keeps the inner loop free of the switch.
template <int32_t Bits, bool IsFloat>
void ConvertChannel(float* out, const uint8_t* in, int32_t frames, int32_t stride)
{
    for (int32_t f = 0; f < frames; ++f, in += stride)
        out[f] = ConvertOne(in, Bits, IsFloat);
}

void ConvertChannelAny(float* out, const uint8_t* in, int32_t frames, int32_t stride, int32_t bits, bool isFloat)
{
    switch (bits)
    {
    case 8:
        ConvertChannel<8, false>(out, in, frames, stride);
        break;
    case 16:
        ConvertChannel<16, false>(out, in, frames, stride);
        break;
    case 24:
        ConvertChannel<24, false>(out, in, frames, stride);
        break;
    case 32:
        if (isFloat)
            ConvertChannel<32, true>(out, in, frames, stride);
        else
            ConvertChannel<32, false>(out, in, frames, stride);
        break;
    default:
        if (isFloat)
            ConvertChannel<64, true>(out, in, frames, stride);
        else
            ConvertChannel<64, false>(out, in, frames, stride);
        break;
    }
}
}

bool IsSupportedPCMBitDepth(int32_t bitsPerSample)
{
    return bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32 ||
           bitsPerSample == 64;
}

void CheckPCMBitDepth(int32_t bitsPerSample)
{
    if (!IsSupportedPCMBitDepth(bitsPerSample))
        throw ZException("Invalid source bitrate.", kErrorGeneral);
}

void ThrowInvalidAudioFile(const char* detail)
{
    throw ZException(ZString(ZString("Invalid file contents. ") + ZString(detail)), kErrorInvalidData);
}

int64_t GetRemainingBytes(ZStream& stream)
{
    try
    {
        return std::max<int64_t>(stream.GetSize() - stream.GetPosition(), 0);
    }
    catch (const ZException&)
    {
        return -1;
    }
}

void ConvertPCMToSamples(ZSampleBuffer& buffer, const void* bytes, int32_t byteCount, int32_t bitsPerSample,
                         int32_t channels, bool isFloat, int32_t skipChannels, int32_t destinationOffset)
{
    CheckPCMBitDepth(bitsPerSample);
    const int64_t sampleBytes = bitsPerSample / 8;
    const int64_t frameBytes = (int64_t(channels) + skipChannels) * sampleBytes;
    if (channels <= 0 || skipChannels < 0 || frameBytes <= 0)
        ThrowInvalidAudioFile("Invalid channel count.");
    int64_t frames = std::max<int32_t>(byteCount, 0) / frameBytes;

    int64_t start = 0;
    if (destinationOffset <= 0)
    {
        buffer.Allocate(uint32_t(channels), int32_t(frames));
    }
    else
    {
        // The caller promises room; a buffer that has less is written only as far as it reaches.
        start = destinationOffset;
        if (buffer.GetChannelArrayCount() < channels)
            return;
        frames = std::clamp<int64_t>(int64_t(buffer.GetLength()) - start, 0, frames);
    }
    if (frames <= 0)
        return;

    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    const int32_t n = int32_t(frames);
    if (channels == 1 && skipChannels == 0 && bitsPerSample == 32 && isFloat)
    {
        std::memcpy(buffer.GetChannel(0) + start, in, size_t(frames) * 4);
        return;
    }
    if (channels == 2 && skipChannels == 0 && bitsPerSample == 32 && isFloat)
    {
        // Deinterleave wants aligned-enough float input; the bytes may sit anywhere, so go through a copy
        // only when they are not float-aligned.
        if (reinterpret_cast<uintptr_t>(in) % alignof(float) == 0)
        {
            ZVectorKernels::Deinterleave(buffer.GetChannel(0) + start, buffer.GetChannel(1) + start,
                                         reinterpret_cast<const float*>(in), n * 2);
            return;
        }
    }
    for (int32_t c = 0; c < channels; ++c)
        ConvertChannelAny(buffer.GetChannel(c) + start, in + c * sampleBytes, n, int32_t(frameBytes), bitsPerSample,
                          isFloat);
    if (bitsPerSample == 64 && isFloat)
        for (int32_t c = 0; c < channels; ++c)
            ZVectorKernels::Clamp(buffer.GetChannel(c) + start, buffer.GetChannel(c) + start, n, -100.0f, 100.0f);
}
