/*
 * Turns interleaved PCM bytes into float samples, one array per channel. ConvertPCMToSamples
 * starts from a block in memory and ReadPCMSamples from a stream, piece by piece; both check the
 * bit depth and channel count, settle how many frames to write, and pass the work to
 * ConvertPCMFrames. That function checks neither depth nor room, so a direct caller must do both
 * first. It copies or deinterleaves little-endian 32-bit floats where it can and otherwise goes
 * through ConvertByDepth, which turns the runtime format into one template instance per layout.
 */
#include "library/io/audiofile/ZPCMConversion.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZStream.h"
#include "library/io/audiofile/ZDecodedChannels.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "library/kernels/ZVectorKernels.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

namespace
{
constexpr float k8BitScale = 0.007874016f;  // nearest float to 1/127
constexpr float k16BitScale = 3.0518509e-5f;  // nearest float to 1/32767
// Just above 1/8388608, so that FF FF 7F reads as exactly 1.0.
const float k24BitScale = std::bit_cast<float>(uint32_t(0x34000001));
// Double, because a float holds only 24 significant bits; the product is rounded to float once, at
// the end.
constexpr double k32BitScale = 1.0 / 2147483647.0;
constexpr double k64BitScale = 1.0 / 9223372036854775808.0;
constexpr int64_t kPieceBytes = 65536;

template <int Bytes, bool BigEndian>
inline uint64_t Load(const uint8_t* p)
{
    uint64_t v = 0;
    // Byte i of the value carries weight 8 * i, whichever end it is stored at. Big-endian 12 34
    // takes 34 unshifted, then 12 shifted by 8, giving 0x1234.
    for (int i = 0; i < Bytes; ++i)
        v |= uint64_t(p[BigEndian ? Bytes - 1 - i : i]) << (8 * i);
    return v;
}

// One sample as a float, by depth, kind and byte order.
template <int Bits, bool IsFloat, bool BigEndian, bool Signed8>
inline float ConvertOne(const uint8_t* p)
{
    // IsFloat counts only at 32 and 64 bits, and Signed8 only at 8. Flipping the top bit maps
    // signed bytes onto the unsigned scale, so both kinds share one formula: unsigned 0 gives -127
    // / 127 = -1.0 and 254 gives 1.0.
    if constexpr (Bits == 8)
        return float(int32_t(Signed8 ? p[0] ^ 0x80 : p[0]) - 127) * k8BitScale;
    else if constexpr (Bits == 16)
        return float(int16_t(Load<2, BigEndian>(p))) * k16BitScale;
    else if constexpr (Bits == 24)
        // Shift the three bytes to the top, then back arithmetically to take the sign from the highest.
        return float(int32_t(uint32_t(Load<3, BigEndian>(p)) << 8) >> 8) * k24BitScale;
    else if constexpr (Bits == 32 && IsFloat)
        return std::bit_cast<float>(uint32_t(Load<4, BigEndian>(p)));
    else if constexpr (Bits == 32)
        return float(double(int32_t(Load<4, BigEndian>(p))) * k32BitScale);
    else if constexpr (IsFloat)
        return float(std::bit_cast<double>(Load<8, BigEndian>(p)));
    else
        return float(double(int64_t(Load<8, BigEndian>(p))) * k64BitScale);
}

// Every channel of a run of frames, frame by frame (the bytes are read once, in order); a template per
// layout keeps the inner loop free of the switch.
template <int Bits, bool IsFloat, bool BigEndian, bool Signed8>
void ConvertRun(float* const* out, int32_t channels, int64_t offset, const uint8_t* in, int64_t frames, int64_t stride)
{
    // The stride is in bytes and may exceed channels * kBytes; the channels after the wanted ones
    // are then stepped over.
    constexpr int64_t kBytes = Bits / 8;
    if (channels == 1)
    {
        float* dst = out[0] + offset;
        for (int64_t f = 0; f < frames; ++f, in += stride)
            dst[f] = ConvertOne<Bits, IsFloat, BigEndian, Signed8>(in);
        return;
    }
    if (channels == 2)
    {
        float* left = out[0] + offset;
        float* right = out[1] + offset;
        for (int64_t f = 0; f < frames; ++f, in += stride)
        {
            left[f] = ConvertOne<Bits, IsFloat, BigEndian, Signed8>(in);
            right[f] = ConvertOne<Bits, IsFloat, BigEndian, Signed8>(in + kBytes);
        }
        return;
    }
    for (int64_t f = 0; f < frames; ++f, in += stride)
        for (int32_t c = 0; c < channels; ++c)
            out[c][offset + f] = ConvertOne<Bits, IsFloat, BigEndian, Signed8>(in + c * kBytes);
}

// 24-bit little-endian samples read as one 4-byte load each (the fourth byte shifted out); the last frame
// is read byte by byte so that nothing past the input is touched.
void Convert24Little(float* const* out, int32_t channels, int64_t offset, const uint8_t* in, int64_t frames,
                     int64_t stride)
{
    auto one = [](const uint8_t* p)
    {
        // The copy allows any alignment. On a little-endian host the fourth byte lands on top and
        // the shift drops it: 01 00 80 xx becomes 0x80000100, then 0xFF800001, which is -8388607.
        uint32_t v;
        std::memcpy(&v, p, 4);
        return float(int32_t(v << 8) >> 8) * k24BitScale;
    };
    // With no frames, the final call below would still convert one frame, starting a stride before
    // the input.
    if (frames <= 0)
        return;
    // A 4-byte load on a frame's last sample reaches one byte into the next frame. With 10 stereo
    // frames (60 bytes), the last sample starts at byte 57 and would touch byte 60, past the end.
    const int64_t fast = frames - 1;
    if (channels == 2)
    {
        float* left = out[0] + offset;
        float* right = out[1] + offset;
        const uint8_t* p = in;
        for (int64_t f = 0; f < fast; ++f, p += stride)
        {
            left[f] = one(p);
            right[f] = one(p + 3);
        }
    }
    else
    {
        const uint8_t* p = in;
        for (int64_t f = 0; f < fast; ++f, p += stride)
            for (int32_t c = 0; c < channels; ++c)
                out[c][offset + f] = one(p + 3 * c);
    }
    ConvertRun<24, false, false, false>(out, channels, offset + fast, in + fast * stride, 1, stride);
}

template <bool BigEndian>
void ConvertByDepth(float* const* out, int32_t channels, int64_t offset, const uint8_t* in, int64_t frames,
                    int64_t stride, const ZPCMFormat& format)
{
    switch (format.bitsPerSample)
    {
    case 8:
        if (format.signed8)
            ConvertRun<8, false, false, true>(out, channels, offset, in, frames, stride);
        else
            ConvertRun<8, false, false, false>(out, channels, offset, in, frames, stride);
        break;
    case 16:
        ConvertRun<16, false, BigEndian, false>(out, channels, offset, in, frames, stride);
        break;
    case 24:
        if constexpr (!BigEndian)
            Convert24Little(out, channels, offset, in, frames, stride);
        else
            ConvertRun<24, false, true, false>(out, channels, offset, in, frames, stride);
        break;
    case 32:
        if (format.isFloat)
            ConvertRun<32, true, BigEndian, false>(out, channels, offset, in, frames, stride);
        else
            ConvertRun<32, false, BigEndian, false>(out, channels, offset, in, frames, stride);
        break;
    // Any depth not listed above is read as 64 bits, so the depth must have been checked before
    // this point.
    default:
        if (format.isFloat)
            ConvertRun<64, true, BigEndian, false>(out, channels, offset, in, frames, stride);
        else
            ConvertRun<64, false, BigEndian, false>(out, channels, offset, in, frames, stride);
        break;
    }
}
}

bool IsSupportedPCMBitDepth(int32_t bitsPerSample)
{
    return bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32 ||
           bitsPerSample == 64;
}

// Runs before any division by the frame size, which a depth below 8 would make zero.
void CheckPCMBitDepth(int32_t bitsPerSample)
{
    if (!IsSupportedPCMBitDepth(bitsPerSample))
        throw ZException("Invalid source bitrate.", kErrorGeneral);
}

void ThrowInvalidAudioFile(const char* detail)
{
    throw ZException(ZString(ZString("Invalid file contents. ") + ZString(detail)), kErrorInvalidData);
}

// Returns -1 when the stream cannot tell its size or position, as distinct from 0 for nothing
// left; a position beyond the end also counts as 0.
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

void ConvertPCMFrames(float* const* out, int32_t channels, int64_t destinationOffset, const uint8_t* bytes,
                      int64_t frames, int32_t fileChannels, const ZPCMFormat& format)
{
    if (frames <= 0 || channels <= 0)
        return;
    // Counts all the file's channels, not just those written. Taking 2 of 6 channels at 16 bits
    // steps 12 bytes and reads the first 4.
    const int64_t stride = int64_t(fileChannels) * (format.bitsPerSample / 8);
    const bool littleFloat = format.isFloat && format.bitsPerSample == 32 && !format.bigEndian;
    if (littleFloat && channels == 1 && fileChannels == 1)
    {
        std::memcpy(out[0] + destinationOffset, bytes, size_t(frames) * 4);
        return;
    }
    // The kernel wants float-aligned input; bytes that sit anywhere go the general way.
    if (littleFloat && channels == 2 && fileChannels == 2 && reinterpret_cast<uintptr_t>(bytes) % alignof(float) == 0)
    {
        // The length passed counts the floats of both channels together: 100 frames give 200.
        ZVectorKernels::Deinterleave(out[0] + destinationOffset, out[1] + destinationOffset,
                                     reinterpret_cast<const float*>(bytes), int32_t(frames * 2));
        return;
    }
    if (format.bigEndian)
        ConvertByDepth<true>(out, channels, destinationOffset, bytes, frames, stride, format);
    else
        ConvertByDepth<false>(out, channels, destinationOffset, bytes, frames, stride, format);
    // Only 64-bit floats are limited, after narrowing: 250.0 is stored as 100.0.
    if (format.bitsPerSample == 64 && format.isFloat)
        for (int32_t c = 0; c < channels; ++c)
        {
            float* written = out[c] + destinationOffset;
            ZVectorKernels::Clamp(written, written, int32_t(frames), -100.0f, 100.0f);
        }
}

void ConvertPCMToSamples(ZSampleBuffer& buffer, const void* bytes, int32_t byteCount, int32_t bitsPerSample,
                         int32_t channels, bool isFloat, int32_t skipChannels, int32_t destinationOffset)
{
    CheckPCMBitDepth(bitsPerSample);
    const int64_t sampleBytes = bitsPerSample / 8;
    // The skipped channels are the last ones of each frame, since reading starts at the frame's
    // first channel.
    const int64_t frameBytes = (int64_t(channels) + skipChannels) * sampleBytes;
    if (channels <= 0 || skipChannels < 0 || frameBytes <= 0)
        ThrowInvalidAudioFile("Invalid channel count.");
    // An incomplete last frame is dropped: 1003 bytes at 6 bytes a frame give 167 frames.
    int64_t frames = std::max<int32_t>(byteCount, 0) / frameBytes;

    int64_t start = 0;
    if (destinationOffset <= 0)
    {
        GuardOutOfMemory([&] { buffer.Allocate(uint32_t(channels), int32_t(frames)); });
    }
    else
    {
        // The caller promises room; a buffer that has less is written only as far as it reaches.
        start = destinationOffset;
        if (buffer.GetChannelArrayCount() < channels)
            return;
        // With a length of 1000 and an offset of 900, 250 frames become 100; an offset beyond the
        // length gives 0.
        frames = std::clamp<int64_t>(int64_t(buffer.GetLength()) - start, 0, frames);
    }
    ZPCMFormat format;
    format.bitsPerSample = bitsPerSample;
    // The float flag is ignored at 8, 16 and 24 bits.
    format.isFloat = isFloat && (bitsPerSample == 32 || bitsPerSample == 64);
    ConvertPCMFrames(buffer.GetChannels(), channels, start, static_cast<const uint8_t*>(bytes), frames,
                     channels + skipChannels, format);
}

// Fills an already allocated buffer from its first frame and never grows it. On a short read it
// throws shortMessage, and pieces converted earlier stay in the buffer.
void ReadPCMSamples(ZStream& stream, ZSampleBuffer& buffer, int64_t bytes, int32_t fileChannels,
                    const ZPCMFormat& format, const char* shortMessage)
{
    CheckPCMBitDepth(format.bitsPerSample);
    const int64_t frameBytes = int64_t(fileChannels) * (format.bitsPerSample / 8);
    if (fileChannels <= 0)
        ThrowInvalidAudioFile("Invalid channel count.");
    // Surplus file channels are read but not stored; surplus buffer channels are not touched.
    const int32_t channels = std::min(buffer.GetChannelArrayCount(), fileChannels);
    const int64_t frames = std::min<int64_t>(std::max<int64_t>(bytes, 0) / frameBytes, buffer.GetLength());
    if (frames <= 0 || channels <= 0)
        return;

    // Mono floats in file order need no conversion: they are read straight into the channel.
    if (format.isFloat && format.bitsPerSample == 32 && !format.bigEndian && fileChannels == 1)
    {
        if (stream.Read(buffer.GetChannel(0), frames * 4) != frames * 4)
            ThrowInvalidAudioFile(shortMessage);
        return;
    }
    // Pieces hold whole frames, so no sample is split between reads: 18-byte frames give 3640 per
    // piece, 65520 bytes. The minimum of 1 covers a frame larger than a piece.
    const int64_t pieceFrames = std::max<int64_t>(1, kPieceBytes / frameBytes);
    std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[size_t(pieceFrames * frameBytes)]);
    if (!piece)
        ThrowAudioOutOfMemory();
    for (int64_t done = 0; done < frames;)
    {
        // The last piece may be shorter: 10000 frames in pieces of 3640 are read as 3640, 3640 and
        // 2720.
        const int64_t count = std::min(pieceFrames, frames - done);
        if (stream.Read(piece.get(), count * frameBytes) != count * frameBytes)
            ThrowInvalidAudioFile(shortMessage);
        ConvertPCMFrames(buffer.GetChannels(), channels, done, piece.get(), count, fileChannels, format);
        done += count;
    }
}
