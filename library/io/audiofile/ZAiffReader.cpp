#include "library/io/audiofile/ZAiffReader.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZStream.h"
#include "library/io/audiofile/ZPCMConversion.h"
#include "library/io/audiofile/ZSampleBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace
{
uint32_t ReadBE32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

int16_t ReadBE16(const uint8_t* p) { return int16_t(uint16_t(p[0] << 8 | p[1])); }

bool IsId(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

void ReadRequired(ZStream& stream, void* buffer, int64_t count)
{
    if (stream.Read(buffer, count) != count)
        ThrowStreamReadError();
}

// The 80-bit IEEE extended sample rate of "COMM".
double DecodeExtended(const uint8_t* b)
{
    const int32_t exponent = (b[0] & 0x7F) << 8 | b[1];
    const uint32_t hi = ReadBE32(b + 2);
    const uint32_t lo = ReadBE32(b + 6);
    double value = 0.0;
    if (exponent == 0 && hi == 0 && lo == 0)
        value = 0.0;
    else if (exponent == 0x7FFF)
        value = std::numeric_limits<double>::infinity();
    else
        value = std::ldexp(double(hi), exponent - 16414) + std::ldexp(double(lo), exponent - 16446);
    return (b[0] & 0x80) ? -value : value;
}

struct AlignedFree
{
    void operator()(uint8_t* p) const { std::free(p); }
};

constexpr int64_t kCommFieldBytes = 18;  // channels, frames, sample size, rate
}

void LoadAIFF(ZSampleBuffer& buffer, ZStream& stream)
{
    buffer.Clear();
    uint8_t form[12];
    ReadRequired(stream, form, 12);
    if (!IsId(form, "FORM") || (!IsId(form + 8, "AIFF") && !IsId(form + 8, "AIFC")))
        ThrowInvalidAudioFile("The stream is not an AIFF standard file.");

    int32_t channels = 0;
    int32_t bits = 0;
    bool littleEndian = false;
    int64_t ssndSize = 0;
    for (;;)
    {
        uint8_t chunk[8];
        ReadRequired(stream, chunk, 8);
        const int64_t size = ReadBE32(chunk + 4);
        if (IsId(chunk, "SSND"))
        {
            ssndSize = size;
            break;
        }
        const int64_t padded = (size + 1) & ~int64_t(1);
        if (!IsId(chunk, "COMM"))
        {
            stream.Seek(padded, ZStream::kSeekCurrent);
            continue;
        }
        if (size < kCommFieldBytes)
            ThrowInvalidAudioFile("Invalid COMM chunk length.");
        uint8_t comm[kCommFieldBytes];
        ReadRequired(stream, comm, kCommFieldBytes);
        channels = ReadBE16(comm);
        bits = ReadBE16(comm + 6);
        buffer.SetChannelCount(channels);
        buffer.SetBitDepth(bits);
        buffer.SetFloat(false);
        buffer.SetSampleRate(std::round(DecodeExtended(comm + 8)));
        int64_t consumed = kCommFieldBytes;
        // Only an "AIFC" chunk is long enough to hold the compression type; a plain 18-byte chunk ends here.
        if (size >= kCommFieldBytes + 4)
        {
            uint8_t compression[4];
            ReadRequired(stream, compression, 4);
            littleEndian = IsId(compression, "sowt");
            consumed += 4;
        }
        stream.Seek(padded - consumed, ZStream::kSeekCurrent);
    }

    uint8_t ssnd[8];
    ReadRequired(stream, ssnd, 8);
    const int64_t offset = ReadBE32(ssnd);
    stream.Seek(offset, ZStream::kSeekCurrent);
    const int64_t dataSize = ssndSize - offset - 8;
    // The frame width divides the data size: without a usable "COMM" there is nothing to read.
    if (channels <= 0)
        ThrowInvalidAudioFile("Invalid channel count.");
    CheckPCMBitDepth(bits);
    const int64_t available = GetRemainingBytes(stream);
    if (dataSize < 0 || dataSize > std::numeric_limits<int32_t>::max() || (available >= 0 && dataSize > available))
        ThrowInvalidAudioFile("Could not load AIFF samples.");

    std::unique_ptr<uint8_t, AlignedFree> block(
        static_cast<uint8_t*>(std::aligned_alloc(32, size_t((std::max<int64_t>(dataSize, 1) + 31) & ~int64_t(31)))));
    if (!block)
        throw ZException("Out of memory.", kErrorGeneral);
    uint8_t* bytes = block.get();
    if (stream.Read(bytes, dataSize) != dataSize)
        ThrowInvalidAudioFile("Could not load AIFF samples.");

    if (!littleEndian)
    {
        if (bits == 16)
            for (int64_t i = 0; i + 1 < dataSize; i += 2)
                std::swap(bytes[i], bytes[i + 1]);
        else if (bits == 24)
            for (int64_t i = 0; i + 2 < dataSize; i += 3)
                std::swap(bytes[i], bytes[i + 2]);
        else if (bits == 32)
            for (int64_t i = 0; i + 3 < dataSize; i += 4)
            {
                std::swap(bytes[i], bytes[i + 3]);
                std::swap(bytes[i + 1], bytes[i + 2]);
            }
    }
    if (bits == 8)
        for (int64_t i = 0; i < dataSize; ++i)
            bytes[i] ^= 0x80;

    ConvertPCMToSamples(buffer, bytes, int32_t(dataSize), bits, channels, false, 0, 0);
}
