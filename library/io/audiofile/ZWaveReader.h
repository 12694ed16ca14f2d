#pragma once
#include "library/core/containers/ZArray.h"
#include "library/core/strings/ZString.h"

#include <cstdint>

class ZBuffer;
class ZSampleBuffer;
class ZStream;

// The state of one RIFF/WAVE read: the header and chunk walk, then the sample data.
class ZWaveReader
{
public:
    ZWaveReader() = default;
    ZWaveReader(const ZWaveReader&) = delete;
    ZWaveReader& operator=(const ZWaveReader&) = delete;
    ~ZWaveReader();

    // Checks the 12-byte header and walks the chunks up to the first sample byte of "data". Returns
    // whether a data chunk was found (a stream that ends before one is not an error).
    bool ReadHeader(ZStream& stream);
    // Reads and converts the data into the buffer, which has the file's shape, in pieces straight into
    // its channels.
    void ReadSamples(ZSampleBuffer& buffer);
    // Reads the samples from another stream that holds the data chunk's bytes from its position on (the
    // copy in memory of a stream that cannot tell its size).
    void SetSampleStream(ZStream& stream) { stream_ = &stream; }

    bool IsFloat() const { return isFloat_ != 0; }
    int32_t GetChannels() const { return channels_; }
    int32_t GetBitsPerSample() const { return bitsPerSample_; }
    int32_t GetDataSize() const { return dataSize_; }
    int32_t GetRemaining() const { return remaining_; }
    int32_t GetSampleRate() const { return sampleRate_; }

private:
    int32_t isFloat_ = 0;
    ZStream* stream_ = nullptr;
    int32_t channels_ = 0;
    int32_t bitsPerSample_ = 0;
    int32_t dataSize_ = 0;
    int32_t remaining_ = 0;
    int32_t sampleRate_ = 0;
    uint8_t isFloatByte_ = 0;
    bool hasFormat_ = false;
};

// "inst" chunk, RIFF layout.
struct ZWaveInstrument
{
    uint8_t unshiftedNote = 0;
    int8_t fineTune = 0;
    int8_t gain = 0;
    uint8_t lowNote = 0;
    uint8_t highNote = 0;
    uint8_t lowVelocity = 0;
    uint8_t highVelocity = 0;
};

// The first 36 bytes of an "smpl" chunk.
struct ZWaveSamplerHeader
{
    uint32_t manufacturer = 0;
    uint32_t product = 0;
    uint32_t samplePeriod = 0;
    uint32_t midiUnityNote = 0;
    uint32_t midiPitchFraction = 0;
    uint32_t smpteFormat = 0;
    uint32_t smpteOffset = 0;
    uint32_t sampleLoops = 0;
    uint32_t samplerData = 0;
};

// One loop record of an "smpl" chunk.
struct ZWaveLoop
{
    uint32_t cuePointId = 0;
    uint32_t type = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t fraction = 0;
    uint32_t playCount = 0;
};

// The chunks of a WAV file other than "fmt " and "data", kept with the sample buffer. Each chunk is a
// ZBuffer holding the 4-byte identifier, the padded size as int32 and the chunk's bytes. A record is
// valid only when its flag is set.
class ZWaveChunkList
{
public:
    // Chunks of this size or more end the walk and are not kept.
    static constexpr int64_t kMaxChunkSize = 0x100001;

    ZWaveChunkList() = default;
    ZWaveChunkList(const ZWaveChunkList&) = delete;
    ZWaveChunkList& operator=(const ZWaveChunkList&) = delete;
    ~ZWaveChunkList();

    // Walks the whole file from the current position (its start) and keeps the chunks; afterwards the
    // stream stands after the data chunk's identifier when there is one.
    void Load(ZStream& stream);
    // Frees every chunk.
    void Clear();

    int32_t GetCount() const { return chunks_.GetCount(); }
    const ZBuffer& GetChunk(int32_t index) const { return *chunks_[index]; }

    bool hasInstrument = false;
    bool hasSampler = false;
    bool hasLoop = false;
    ZWaveInstrument instrument;
    ZWaveSamplerHeader samplerHeader;
    ZWaveLoop firstLoop;

private:
    ZPointerArray<ZBuffer> chunks_;
};

// Opens the file, loads the samples (their errors pass), then the chunk list (its errors are dropped).
void LoadWAVFile(ZSampleBuffer& buffer, const ZString& path);
