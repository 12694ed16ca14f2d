/*
 * Reads RIFF/WAVE streams in two separate passes: one for the samples, one for the extra chunks.
 * ReadHeader walks the chunks up to the sample data and remembers the format, the byte count and
 * the stream; ReadSamples then converts from that position and counts remaining_ down, so it
 * depends on a successful ReadHeader. LoadWAV joins the two and checks the declared size against
 * the stream before allocating. ZWaveChunkList walks the same structure from the start again,
 * keeping whole chunks and decoding the sampler and instrument ones, and LoadWAVFile runs both
 * passes on one file.
 */
#include "library/io/audiofile/ZWaveReader.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZBuffer.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/streams/ZStream.h"
#include "library/io/audiofile/ZDecodedChannels.h"
#include "library/io/audiofile/ZPCMConversion.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "library/io/streams/ZFileStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace
{
constexpr int64_t kExtensibleFormatSize = 40;  // "fmt " of the extensible form, up to its sub-format tag

uint32_t ReadLE32(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t ReadLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

bool IsId(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

bool ReadExact(ZStream& stream, void* buffer, int64_t count) { return stream.Read(buffer, count) == count; }

// The 12 bytes "RIFF", size, "WAVE"; the same checks for the sample reader and the chunk list.
void ReadRiffHeader(ZStream& stream)
{
    // Bytes 4 to 7, the RIFF size, are read but not checked.
    uint8_t header[12];
    if (!ReadExact(stream, header, 12))
        ThrowInvalidAudioFile("No WAVe header found.");
    if (!IsId(header, "RIFF"))
        ThrowInvalidAudioFile("The stream is not a RIFF standard file.");
    if (!IsId(header + 8, "WAVE"))
        ThrowInvalidAudioFile("Note a WAVe file.");
}

[[noreturn]] void ThrowSamplesShort() { ThrowInvalidAudioFile("Could not load WAV samples."); }
}

// ---- ZWaveReader ----

ZWaveReader::~ZWaveReader() = default;

// Returns true with the stream at the first sample byte, and false when the walk reaches the end
// without a data chunk. One to three leftover bytes cannot hold an identifier, so they end the
// loop and throw. The stream is kept by pointer and must outlive the reads unless another one is
// set.
bool ZWaveReader::ReadHeader(ZStream& stream)
{
    ReadRiffHeader(stream);
    if (stream.IsEnd())
        return false;
    uint8_t id[4];
    while (ReadExact(stream, id, 4))
    {
        int64_t skip = 0;
        if (IsId(id, "fmt "))
        {
            // Holds the 4-byte chunk size and the first 16 bytes of the body, so body offsets here
            // are shifted by 4: the bit depth at body offset 14 is read from 18.
            uint8_t format[20];
            if (!ReadExact(stream, format, 20))
                ThrowInvalidAudioFile("No format chunk found.");
            const int64_t size = ReadLE32(format);
            const uint16_t tag = ReadLE16(format + 4);
            if (tag != 1 && tag != 3 && tag != 0xFFFE)
                ThrowInvalidAudioFile("Invalid WAVe file format tag contents.");
            // A shorter chunk would make the walk step back into its own fields.
            if (size < 16)
                ThrowInvalidAudioFile("Invalid format chunk length.");
            isFloat_ = tag == 3 ? 1 : 0;
            channels_ = ReadLE16(format + 6);
            sampleRate_ = int32_t(ReadLE32(format + 8));
            bitsPerSample_ = ReadLE16(format + 18);
            hasFormat_ = true;
            // Chunks are padded to an even length and 16 body bytes are already consumed: a size
            // of 18 leaves 2 to skip, a size of 16 leaves none.
            skip = ((size + 1) & ~int64_t(1)) - 16;
            // Extensible files say float in their sub-format; read as integers they would be noise.
            if (tag == 0xFFFE && size >= kExtensibleFormatSize)
            {
                // Body bytes 16 to 39. The sub-format starts at body offset 24, which is offset 8
                // here, and its first two bytes carry the format tag. For a size of 40 the skip of
                // 24 then drops to 0.
                uint8_t extension[kExtensibleFormatSize - 16];
                if (!ReadExact(stream, extension, sizeof(extension)))
                    ThrowInvalidAudioFile("No format chunk found.");
                isFloat_ = ReadLE16(extension + 8) == 3 ? 1 : 0;
                skip -= int64_t(sizeof(extension));
            }
            isFloatByte_ = uint8_t(isFloat_);
        }
        else if (IsId(id, "data"))
        {
            uint8_t sizeBytes[4];
            if (!ReadExact(stream, sizeBytes, 4))
                ThrowInvalidAudioFile("No data chunk length found.");
            // Taken as signed, so a declared size of 2 GiB or more turns negative and is refused
            // along with 0.
            const int32_t size = int32_t(ReadLE32(sizeBytes));
            if (size <= 0)
                ThrowInvalidAudioFile("Invalid data chunk length.");
            // The frame count divides by the format's frame width: no format, no samples.
            if (!hasFormat_)
                ThrowInvalidAudioFile("No format chunk found.");
            dataSize_ = size;
            remaining_ = size;
            stream_ = &stream;
            return true;
        }
        else
        {
            uint8_t sizeBytes[4];
            if (!ReadExact(stream, sizeBytes, 4))
                ThrowInvalidAudioFile("No unknown chunk length found.");
            const int32_t size = int32_t(ReadLE32(sizeBytes));
            // Sizes of -1 and -2 pass and skip nothing, since both round to 0 below; a size of 5
            // skips 6 with its padding byte.
            if (size < -2)
                ThrowInvalidAudioFile("Invalid unknown chunk length.");
            skip = (int64_t(size) + 1) / 2 * 2;
        }
        if (skip > 0)
            stream.Seek(skip, ZStream::kSeekCurrent);
        if (stream.IsEnd())
            return false;
    }
    ThrowInvalidAudioFile("No chunk identifier found.");
}

// Reads as many frames as the buffer is long, or what is left of the data chunk if that is less.
// Once the data is used up, or before a header was read, the buffer is cleared instead.
void ZWaveReader::ReadSamples(ZSampleBuffer& buffer)
{
    if (remaining_ <= 0 || stream_ == nullptr)
    {
        buffer.Clear();
        return;
    }
    const int64_t frameBytes = int64_t(channels_) * (bitsPerSample_ / 8);
    // Stereo 16-bit frames take 4 bytes: a buffer of 100 frames with 398 bytes remaining reads
    // 398, which is 99 whole frames and a partial one of 2 bytes.
    const int64_t bytes = std::min<int64_t>(frameBytes * buffer.GetLength(), remaining_);
    ZPCMFormat format;
    format.bitsPerSample = bitsPerSample_;
    // The float mark counts only at depths that have a float form; at others the samples are
    // converted as integers.
    format.isFloat = isFloatByte_ != 0 && (bitsPerSample_ == 32 || bitsPerSample_ == 64);
    // Whole frames go straight into the channels; a partial frame at the end must still be there.
    ReadPCMSamples(*stream_, buffer, bytes, channels_, format, "Could not load WAV samples.");
    // The divisor is kept at 1 or more because a depth below 8 bits or a channel count of 0 gives
    // a frame width of 0.
    const int64_t partial = bytes % std::max<int64_t>(frameBytes, 1);
    if (partial > 0)
    {
        // A frame with many channels can be wider than this array, so the remainder is consumed in
        // pieces.
        uint8_t tail[64];
        int64_t left = partial;
        while (left > 0)
        {
            const int64_t piece = std::min<int64_t>(left, sizeof(tail));
            if (stream_->Read(tail, piece) != piece)
                ThrowSamplesShort();
            left -= piece;
        }
    }
    remaining_ -= int32_t(bytes);
}

// ---- ZSampleBuffer::LoadWAV ----

void ZSampleBuffer::LoadWAV(ZStream& stream)
{
    GuardOutOfMemory(
        [&]
        {
            Clear();
            ZWaveReader reader;
            // No data chunk: the buffer stays as Clear left it, with length 0.
            if (!reader.ReadHeader(stream))
                return;
            const int32_t channels = reader.GetChannels();
            const int32_t bits = reader.GetBitsPerSample();
            if (channels <= 0)
                ThrowInvalidAudioFile("Invalid channel count.");
            // Must come before the division below: an accepted depth makes bits / 8 at least 1,
            // and channels is already known to be positive.
            CheckPCMBitDepth(bits);
            // Rounds down to whole frames: 1000 bytes of stereo 24-bit samples at 6 bytes a frame
            // give 166 frames and 4 bytes over.
            const int32_t frames = reader.GetDataSize() / (channels * (bits / 8));
            // Nothing is allocated for data the stream does not hold; a stream that cannot tell its size
            // is read into memory first, as far as it goes.
            const int64_t available = GetRemainingBytes(stream);
            if (available >= 0 && reader.GetDataSize() > available)
                ThrowSamplesShort();
            CheckDecodedSize(channels, frames);
            // Declared outside the call because source may refer to it until ReadSamples has
            // finished.
            ZMemoryStream spill;
            ZStream& source = SpillUnsizedStream(stream, reader.GetDataSize(), spill);
            // Repeats the size check on the stream actually read from, which may hold less than
            // the header declared.
            if (reader.GetDataSize() > GetRemainingBytes(source))
                ThrowSamplesShort();
            reader.SetSampleStream(source);

            // Depth, float flag and rate change only after the size checks, so a refused file
            // leaves them as they were, although the old samples are already gone.
            bitDepth_ = bits;
            SetFloat(reader.IsFloat());
            if (channelCount_ != channels || length_ != frames || channels_.GetCount() != channels ||
                std::fabs(sampleRate_ - reader.GetSampleRate()) >= 1e-10)
            {
                Clear();
                sampleRate_ = reader.GetSampleRate();
                Allocate(uint32_t(channels), frames);
            }
            reader.ReadSamples(*this);
        });
}

// ---- ZWaveChunkList ----

ZWaveChunkList::~ZWaveChunkList() { Clear(); }

void ZWaveChunkList::Clear()
{
    // The chunks belong to this list but come from the pool, so they go back there before the
    // array of pointers is dropped.
    for (ZBuffer* chunk : chunks_)
        ZBufferPool::Release(chunk);
    chunks_.Free();
}

// Expects the stream at its RIFF header. The chunks kept are those other than "fmt " and "data",
// in file order; those read before an exception stay in the list.
void ZWaveChunkList::Load(ZStream& stream)
{
    Clear();
    ReadRiffHeader(stream);
    if (stream.IsEnd())
        return;
    int64_t dataPosition = -1;
    while (!stream.IsEnd())
    {
        uint8_t id[4];
        if (!ReadExact(stream, id, 4))
            ThrowInvalidAudioFile("No chunk identifier found.");
        const bool isData = IsId(id, "data");
        // Taken after the identifier and before the size, so the final seek leaves the stream at
        // the size field of the data chunk.
        if (isData)
            dataPosition = stream.GetPosition();
        uint8_t sizeBytes[4];
        if (!ReadExact(stream, sizeBytes, 4))
            ThrowInvalidAudioFile("No unknown chunk length found.");
        int64_t size = int32_t(ReadLE32(sizeBytes));
        if (size < 0)
            ThrowInvalidAudioFile("The file format seems to be broken.");
        if (!isData)
            size = (size + 1) & ~int64_t(1);
        if (isData || IsId(id, "fmt "))
        {
            stream.Seek(size, ZStream::kSeekCurrent);
            continue;
        }
        // An oversized chunk ends the walk without an error; the chunks already kept remain.
        if (size >= kMaxChunkSize)
            break;

        ZBuffer* chunk = ZBufferPool::Allocate();
        // Each chunk is stored as identifier, size and body, with the padded size written into the
        // size field: a 5-byte body is stored as 6 bytes in a buffer of 14.
        chunk->Resize(size + 8);
        uint8_t* bytes = chunk->GetData();
        std::memcpy(bytes, id, 4);
        const int32_t paddedSize = int32_t(size);
        std::memcpy(bytes + 4, &paddedSize, 4);
        if (!ReadExact(stream, bytes + 8, size))
        {
            // The chunk is not in the list yet, so Clear would not find it and it has to be
            // released here.
            ZBufferPool::Release(chunk);
            ThrowStreamReadError();
        }
        chunks_.Add(chunk);

        const uint8_t* body = bytes + 8;
        if (IsId(id, "smpl"))
        {
            // Zero-filled first, so fields beyond the end of a short chunk read as 0.
            uint8_t header[36] = {};
            std::memcpy(header, body, size_t(std::min<int64_t>(size, 36)));
            uint32_t* const fields[9] = {
                &samplerHeader.manufacturer,  &samplerHeader.product,           &samplerHeader.samplePeriod,
                &samplerHeader.midiUnityNote, &samplerHeader.midiPitchFraction, &samplerHeader.smpteFormat,
                &samplerHeader.smpteOffset,   &samplerHeader.sampleLoops,       &samplerHeader.samplerData};
            for (int i = 0; i < 9; ++i)
                *fields[i] = ReadLE32(header + 4 * i);
            hasSampler = true;
            if (samplerHeader.sampleLoops != 0)
            {
                hasLoop = true;
                if (size > 36)
                {
                    // The first loop record occupies body bytes 36 to 59. With a size of 48 only
                    // 12 bytes are copied, which fills cuePointId, type and start and leaves end,
                    // fraction and playCount at 0.
                    uint8_t loop[24] = {};
                    std::memcpy(loop, body + 36, size_t(std::min<int64_t>(size, 60) - 36));
                    uint32_t* const loopFields[6] = {&firstLoop.cuePointId, &firstLoop.type,     &firstLoop.start,
                                                     &firstLoop.end,        &firstLoop.fraction, &firstLoop.playCount};
                    for (int i = 0; i < 6; ++i)
                        *loopFields[i] = ReadLE32(loop + 4 * i);
                }
            }
        }
        else if (IsId(id, "inst"))
        {
            uint8_t record[7] = {};
            std::memcpy(record, body, size_t(std::min<int64_t>(size, 7)));
            instrument.unshiftedNote = record[0];
            // Signed, unlike the note and velocity bytes: 0xFB is -5.
            instrument.fineTune = int8_t(record[1]);
            instrument.gain = int8_t(record[2]);
            instrument.lowNote = record[3];
            instrument.highNote = record[4];
            instrument.lowVelocity = record[5];
            instrument.highVelocity = record[6];
            hasInstrument = true;
        }
    }
    if (dataPosition >= 0)
        stream.Seek(dataPosition, ZStream::kSeekStart);
}

// ---- Loading a file ----

void LoadWAVFile(ZSampleBuffer& buffer, const ZString& path)
{
    ZFileStream file(path, ZFileStream::kRead);
    // Stays outside the try block, so a failure to load the samples reaches the caller, while a
    // failure in the extra chunks leaves the loaded samples in place.
    buffer.LoadWAV(file);
    try
    {
        file.Seek(0, ZStream::kSeekStart);
        // Comes after LoadWAV, whose Clear destroys the list held. It is attached before it is
        // filled, so chunks read ahead of an error stay available.
        buffer.SetChunkList(std::make_unique<ZWaveChunkList>());
        buffer.GetChunkList()->Load(file);
    }
    catch (const ZException&)
    {
    }
    catch (...)
    {
        LogSystemException("Load custom chunks");
    }
}
