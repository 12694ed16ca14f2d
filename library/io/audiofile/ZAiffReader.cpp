/*
 * Walks the chunks of an AIFF or AIFC form and turns its sample data into the buffer's float
 * channels. LoadAIFF checks the form header, then goes from chunk to chunk until "SSND", taking
 * format and compression type from "COMM" on the way, so "COMM" has to come first. The sizes are
 * then checked against the stream and the decoding budget before the channels are allocated, and
 * ReadPCMSamples fills them. The buffer is cleared at the start, so a refused file does not leave
 * the old samples in place.
 */
#include "library/io/audiofile/ZAiffReader.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/streams/ZStream.h"
#include "library/io/audiofile/ZDecodedChannels.h"
#include "library/io/audiofile/ZPCMConversion.h"
#include "library/io/audiofile/ZSampleBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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
    // The value is the 64-bit mantissa times 2^(exponent - 16383 - 63), taken in two halves. For
    // 44100 Hz the exponent is 16398 and hi is 0xAC440000: hi x 2^(16398 - 16414) = 2890137600 /
    // 65536 = 44100, and lo adds 0.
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

constexpr int64_t kCommFieldBytes = 18;  // channels, frames, sample size, rate

// How an "AIFC" compression type stores its samples. Types that are compressed (u-law, A-law, IMA,
// MACE, ...) are refused: read as integers they would be noise.
struct Compression
{
    const char id[5];
    int32_t bits;  // the sample size the type implies; 0: the "COMM" sample size
    bool isFloat;
    bool bigEndian;
    bool signed8;
};
// LoadAIFF looks a type up here by its exact four bytes, which is why the float types are listed
// in both spellings and the blank in "raw " counts.
constexpr Compression kCompressions[] = {
    {"NONE", 0, false, true, true},   {"twos", 0, false, true, true},  {"sowt", 0, false, false, true},
    {"in24", 24, false, true, true},  {"in32", 32, false, true, true}, {"fl32", 32, true, true, false},
    {"FL32", 32, true, true, false},  {"fl64", 64, true, true, false}, {"FL64", 64, true, true, false},
    {"raw ", 8, false, false, false},  // 8-bit offset binary (unsigned)
};

[[noreturn]] void ThrowUnsupportedCompression(const uint8_t* id)
{
    // Bytes outside printable ASCII and quotes become '?', so the message stays readable whatever
    // the file holds; the fifth byte remains the terminator.
    char text[5] = {};
    for (int i = 0; i < 4; ++i)
        text[i] = id[i] >= 0x20 && id[i] < 0x7F && id[i] != '"' ? char(id[i]) : '?';
    throw ZException(ZString("Unsupported AIFC compression type \"") + ZString(text) + ZString("\"."), kErrorGeneral);
}
}

void LoadAIFF(ZSampleBuffer& buffer, ZStream& stream)
{
    GuardOutOfMemory(
        [&]
        {
            buffer.Clear();
            uint8_t form[12];
            ReadRequired(stream, form, 12);
            const bool aifc = IsId(form + 8, "AIFC");
            if (!IsId(form, "FORM") || (!IsId(form + 8, "AIFF") && !aifc))
                ThrowInvalidAudioFile("The stream is not an AIFF standard file.");

            int32_t channels = 0;
            const Compression* compression = &kCompressions[0];
            uint8_t compressionId[4] = {'N', 'O', 'N', 'E'};
            int32_t bits = 0;
            int64_t ssndSize = 0;
            for (;;)
            {
                uint8_t chunk[8];
                ReadRequired(stream, chunk, 8);
                const int64_t size = ReadBE32(chunk + 4);
                if (IsId(chunk, "SSND"))
                {
                    // The walk stops at the sample data: a "COMM" behind it is not seen, and
                    // without an earlier one the load ends at the channel check.
                    ssndSize = size;
                    break;
                }
                // Chunks are padded to even length: 5 bytes occupy 6, and 6 stay 6. In 64 bits the
                // largest size, 4294967295, rounds up without overflow.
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
                // Only an "AIFC" chunk holds the compression type; a plain 18-byte chunk ends here.
                if (size >= kCommFieldBytes + 4)
                {
                    ReadRequired(stream, compressionId, 4);
                    consumed += 4;
                }
                // An unknown type leaves this null and is refused only after the "SSND" fields are
                // read.
                compression = nullptr;
                for (const Compression& known : kCompressions)
                    if (std::memcmp(aifc ? compressionId : reinterpret_cast<const uint8_t*>("NONE"), known.id, 4) == 0)
                        compression = &known;
                // Skips what is left of the chunk, such as the compression name: size 30 with 22
                // bytes consumed moves on by 8.
                stream.Seek(padded - consumed, ZStream::kSeekCurrent);
            }

            uint8_t ssnd[8];
            ReadRequired(stream, ssnd, 8);
            const int64_t offset = ReadBE32(ssnd);
            stream.Seek(offset, ZStream::kSeekCurrent);
            // The chunk size includes the two 4-byte fields just read: 4008 bytes with offset 0
            // hold 4000 of samples. An offset larger than the chunk gives a negative result,
            // refused below.
            const int64_t dataSize = ssndSize - offset - 8;
            // The frame width divides the data size: without a usable "COMM" there is nothing to read.
            if (channels <= 0)
                ThrowInvalidAudioFile("Invalid channel count.");
            if (compression == nullptr || (compression->bits == 8 && bits != 8))
                ThrowUnsupportedCompression(compressionId);
            ZPCMFormat format;
            // A size implied by the type wins over "COMM": "in24" is read as 24 bits whatever the
            // chunk says.
            format.bitsPerSample = compression->bits != 0 ? compression->bits : bits;
            format.isFloat = compression->isFloat;
            format.bigEndian = compression->bigEndian;
            format.signed8 = compression->signed8;
            // Must come before the frame count, which divides by the bytes per sample.
            CheckPCMBitDepth(format.bitsPerSample);
            buffer.SetBitDepth(format.bitsPerSample);
            buffer.SetFloat(format.isFloat);
            if (dataSize < 0 || dataSize > std::numeric_limits<int32_t>::max())
                ThrowInvalidAudioFile("Could not load AIFF samples.");
            // The count comes from the data size, not from the frames field of "COMM", and leaves
            // out a partial frame: 10 bytes of 16-bit stereo give 10 / 4 = 2.
            const int64_t frames = dataSize / (int64_t(channels) * (format.bitsPerSample / 8));
            // Nothing is allocated for data the stream does not hold.
            const int64_t available = GetRemainingBytes(stream);
            // A negative value means the stream cannot tell its size; the spilled copy is then
            // tested the same way.
            if (available >= 0 && dataSize > available)
                ThrowInvalidAudioFile("Could not load AIFF samples.");
            CheckDecodedSize(channels, frames);
            // Must outlive source, which may refer to it until the samples are read.
            ZMemoryStream spill;
            ZStream& source = SpillUnsizedStream(stream, dataSize, spill);
            if (dataSize > GetRemainingBytes(source))
                ThrowInvalidAudioFile("Could not load AIFF samples.");
            buffer.Allocate(uint32_t(channels), int32_t(frames));
            ReadPCMSamples(source, buffer, dataSize, channels, format, "Could not load AIFF samples.");
        });
}
