/*
 * Loads a planar int32 ZAF stream into a sample buffer as gain-scaled floats. The fixed header is
 * read and validated first, then the size it promises is compared with what the stream holds, and
 * only then are the channels allocated and filled one after another.
 */
#include "library/io/audiofile/ZZafReader.h"

#include "library/core/streams/ZMemoryStream.h"
#include "library/core/streams/ZStream.h"
#include "library/io/audiofile/ZDecodedChannels.h"
#include "library/io/audiofile/ZPCMConversion.h"
#include "library/io/audiofile/ZSampleBuffer.h"

#include <bit>
#include <cstring>

namespace
{
// Assembles the value byte by byte, so neither alignment nor host byte order matters: 44 AC 00 00
// gives 0xAC44, which is 44100. The shifts are unsigned to keep a high top byte out of the sign
// bit.
int32_t ReadLE32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
}

void ZSampleBuffer::LoadZAF(ZStream& stream)
{
    GuardOutOfMemory(
        [&]
        {
            // Runs before the header is read, so a rejected file still costs the buffer its former
            // contents.
            Clear();
            uint8_t header[ZZafFormat::kHeaderSize];
            if (stream.Read(header, ZZafFormat::kHeaderSize) != ZZafFormat::kHeaderSize)
                ThrowInvalidAudioFile("No ZAF header found.");
            const int32_t sampleRate = ReadLE32(header + ZZafFormat::kSampleRateOffset);
            const int32_t channels = ReadLE32(header + ZZafFormat::kChannelsOffset);
            const int32_t frames = ReadLE32(header + ZZafFormat::kFramesOffset);
            const float gain = std::bit_cast<float>(uint32_t(ReadLE32(header + ZZafFormat::kGainOffset)));
            if (std::memcmp(header, "ZAF1", 4) != 0 || channels <= 0 || frames <= 0 || sampleRate <= 0)
                ThrowInvalidAudioFile("Invalid ZAF header.");
            // Nothing is allocated for samples the stream does not hold; a stream that cannot tell its
            // size is read into memory first, as far as it goes.
            const int64_t channelBytes = int64_t(frames) * 4;
            const int64_t available = GetRemainingBytes(stream);
            // Dividing avoids a product that could exceed int64. With 2 channels of 1000 frames,
            // channelBytes is 4000: 7999 available bytes give 3999 and fail, 8000 pass. A negative
            // size means unknown and is checked after spilling.
            if (available >= 0 && channelBytes > available / channels)
                ThrowInvalidAudioFile("Could not load samples.");
            CheckDecodedSize(channels, frames);
            ZMemoryStream spill;
            ZStream& source = SpillUnsizedStream(stream, channelBytes * channels, spill);
            if (channelBytes > GetRemainingBytes(source) / channels)
                ThrowInvalidAudioFile("Could not load samples.");

            sampleRate_ = sampleRate;
            gain_ = gain;
            bitDepth_ = 32;
            Allocate(uint32_t(channels), frames);
            const double scale = double(gain) * (1.0 / 2147483647.0);
            for (int32_t c = 0; c < channels; ++c)
            {
                // The int32 samples are read into the channel itself and converted in place.
                float* samples = channels_[c];
                if (source.Read(samples, channelBytes) != channelBytes)
                    ThrowInvalidAudioFile("Could not load samples.");
                const uint8_t* bytes = reinterpret_cast<const uint8_t*>(samples);
                // Sample and float both take four bytes, and each is read before its own slot is
                // overwritten, so no unread sample is lost.
                for (int32_t f = 0; f < frames; ++f)
                    samples[f] = float(double(ReadLE32(bytes + 4 * int64_t(f))) * scale);
            }
        });
}
