#include "library/io/audiofile/ZFLACCodec.h"

#include "library/core/streams/ZMemoryStream.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "library/io/streams/ZFileStream.h"
#include "tests/io/audiofile/ZAudioTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using audiotest::Bytes;

void Load(ZSampleBuffer& buffer, ZStream& stream) { LoadFLAC(buffer, stream, 2147483647); }

Bytes Save(ZSampleBuffer& buffer)
{
    ZMemoryStream stream;
    SaveFLAC(buffer, stream);
    return Bytes(stream.GetData(), stream.GetData() + stream.GetSize());
}

void FillInterleaved(ZSampleBuffer& buffer, const std::vector<float>& interleaved, int32_t channels, double rate)
{
    const int32_t frames = int32_t(interleaved.size() / size_t(channels));
    buffer.SetSampleRate(rate);
    buffer.Allocate(uint32_t(channels), frames);
    for (int32_t f = 0; f < frames; ++f)
        for (int32_t c = 0; c < channels; ++c)
            buffer.GetChannel(c)[f] = interleaved[size_t(f) * size_t(channels) + size_t(c)];
}

// Little-endian signed PCM of the given width, interleaved.
std::vector<int32_t> ReadRaw(const std::string& path, int bytesPerSample)
{
    const Bytes bytes = audiotest::ReadFileBytes(path);
    std::vector<int32_t> values(bytes.size() / size_t(bytesPerSample));
    for (size_t i = 0; i < values.size(); ++i)
    {
        uint32_t v = 0;
        for (int b = 0; b < bytesPerSample; ++b)
            v |= uint32_t(bytes[i * size_t(bytesPerSample) + size_t(b)]) << (8 * b);
        const int shift = 32 - 8 * bytesPerSample;
        values[i] = int32_t(v << shift) >> shift;
    }
    return values;
}

// What SaveFLAC stores for a sample: clamped to +-1, then scaled by 32765 or 8388605 and truncated.
int32_t Expected(float x, int bits)
{
    const float clamped = std::isnan(x) ? 0.0f : std::clamp(x, -1.0f, 1.0f);
    return bits == 16 ? int32_t(clamped * 32765.0f) : int32_t(double(clamped) * 8388605.0);
}

// Files written by SaveFLAC decode with the flac tool to exactly the samples written, and load back.
TEST(ZFLACCodec, SavedFilesDecodeWithTheFlacTool)
{
    struct Case
    {
        int32_t bitDepth;
        int32_t channels;
        double rate;
        int expectedBits;
    };
    const Case cases[] = {{16, 1, 44100.0, 16}, {32, 2, 48000.0, 24}, {24, 3, 96000.0, 24}, {8, 2, 22050.0, 16}};
    iotest::TemporaryFolder folder;
    for (const Case& c : cases)
    {
        std::vector<float> signal = audiotest::TestSignal(10000, c.channels);
        // Beyond the range and not a number: clamped, never wrapped.
        signal[5] = 1.5f;
        signal[6] = -3.0f;
        signal[7] = std::numeric_limits<float>::quiet_NaN();
        signal[8] = 1.0f;
        signal[9] = -1.0f;
        ZSampleBuffer buffer;
        FillInterleaved(buffer, signal, c.channels, c.rate);
        buffer.SetBitDepth(c.bitDepth);
        const std::string flacPath = folder.File("saved.flac");
        const std::string rawPath = folder.File("saved.raw");
        audiotest::WriteFileBytes(flacPath, Save(buffer));
        audiotest::Run({"flac", "-s", "-f", "-d", "--force-raw-format", "--endian=little", "--sign=signed", "-o",
                        rawPath, flacPath});
        const std::vector<int32_t> decoded = ReadRaw(rawPath, c.expectedBits / 8);
        ASSERT_EQ(decoded.size(), signal.size()) << c.bitDepth;
        for (size_t i = 0; i < signal.size(); ++i)
            ASSERT_EQ(decoded[i], Expected(signal[i], c.expectedBits)) << "sample " << i << " depth " << c.bitDepth;
        EXPECT_EQ(decoded[8], c.expectedBits == 16 ? 32765 : 8388605);

        ZSampleBuffer loaded;
        audiotest::LoadBytes(Load, loaded, audiotest::ReadFileBytes(flacPath));
        EXPECT_EQ(loaded.GetBitDepth(), c.expectedBits);
        EXPECT_EQ(loaded.GetChannelCount(), c.channels);
        EXPECT_EQ(loaded.GetLength(), 10000);
        EXPECT_EQ(loaded.GetSampleRate(), c.rate);
        const double scale = (c.expectedBits == 16 ? 65536.0 : 256.0) / 2147483647.0;
        EXPECT_FLOAT_EQ(loaded.GetChannel(0)[3],
                        float(Expected(signal[size_t(3 * c.channels)], c.expectedBits) * scale));
    }
}

// Files made by the flac tool load with the samples widened to the 32-bit range.
TEST(ZFLACCodec, LoadsFilesMadeByTheFlacTool)
{
    struct Case
    {
        int bits;
        int channels;
        int rate;
        double shift;
    };
    const Case cases[] = {
        {16, 2, 44100, 65536.0}, {24, 1, 48000, 256.0}, {8, 2, 22050, 16777216.0}, {16, 8, 44100, 65536.0}};
    iotest::TemporaryFolder folder;
    for (const Case& c : cases)
    {
        const int frames = 5000;
        const int bytesPerSample = (c.bits + 7) / 8;
        const int32_t maximum = (1 << (c.bits - 1)) - 1;
        std::vector<int32_t> values(size_t(frames) * size_t(c.channels));
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = int32_t(std::lround(maximum * std::sin(0.003 * double(i) + 0.5)));
        values[0] = maximum;
        values[1] = -maximum - 1;
        Bytes raw;
        for (int32_t v : values)
            audiotest::AppendLE(raw, uint64_t(uint32_t(v)), bytesPerSample);
        const std::string rawPath = folder.File("in.raw");
        const std::string flacPath = folder.File("in.flac");
        audiotest::WriteFileBytes(rawPath, raw);
        audiotest::Run({"flac", "-s", "-f", "--force-raw-format", "--endian=little", "--sign=signed",
                        "--channels=" + std::to_string(c.channels), "--bps=" + std::to_string(c.bits),
                        "--sample-rate=" + std::to_string(c.rate), "-o", flacPath, rawPath});
        ZSampleBuffer buffer;
        audiotest::LoadBytes(Load, buffer, audiotest::ReadFileBytes(flacPath));
        ASSERT_EQ(buffer.GetLength(), frames);
        ASSERT_EQ(buffer.GetChannelCount(), c.channels);
        EXPECT_EQ(buffer.GetSampleRate(), double(c.rate));
        EXPECT_EQ(buffer.GetBitDepth(), c.bits);
        for (int f = 0; f < frames; f += 7)
            for (int ch = 0; ch < c.channels; ++ch)
                ASSERT_FLOAT_EQ(buffer.GetChannel(ch)[f],
                                float(values[size_t(f * c.channels + ch)] * c.shift / 2147483647.0));
        EXPECT_LT(buffer.GetChannel(0)[0], 1.0f);
    }
}

// A stream whose writes fail after the first bytes.
class FailingStream : public ZStream
{
public:
    explicit FailingStream(int64_t accepted) : accepted_(accepted) {}
    void Write(const void*, int64_t count) override
    {
        if (written_ + count > accepted_)
            throw ZException("Disk full.", kErrorGeneral);
        written_ += count;
    }
    int64_t GetPosition() override { return written_; }

private:
    int64_t accepted_;
    int64_t written_ = 0;
};

TEST(ZFLACCodec, FailingWritesBecomeEncoderErrors)
{
    ZSampleBuffer buffer;
    FillInterleaved(buffer, audiotest::TestSignal(20000, 2), 2, 44100.0);
    for (int64_t accepted : {int64_t(0), int64_t(100), int64_t(5000)})
    {
        FailingStream stream(accepted);
        const iotest::Thrown thrown = iotest::Catch([&] { SaveFLAC(buffer, stream); });
        ASSERT_TRUE(thrown.thrown) << accepted;
        EXPECT_EQ(thrown.code, 0);
        const bool encoding = thrown.message.starts_with("Error encoding FLAC stream.FLAC__STREAM_ENCODER_");
        const bool finishing = thrown.message.starts_with("Error finishing FLAC stream.FLAC__STREAM_ENCODER_");
        const bool initializing =
            thrown.message.starts_with("Error initializing FLAC encoder.FLAC__STREAM_ENCODER_INIT_STATUS_");
        EXPECT_TRUE(encoding || finishing || initializing) << thrown.message;
    }
}

TEST(ZFLACCodec, InvalidShapesFailToInitialize)
{
    struct Case
    {
        int32_t channels;
        double rate;
    };
    const Case cases[] = {{0, 44100.0}, {9, 44100.0}, {2, 0.0}, {1, 1e12}};
    for (const Case& c : cases)
    {
        ZSampleBuffer buffer;
        buffer.SetSampleRate(c.rate);
        buffer.Allocate(uint32_t(c.channels), 16);
        ZMemoryStream stream;
        const iotest::Thrown thrown = iotest::Catch([&] { SaveFLAC(buffer, stream); });
        EXPECT_TRUE(thrown.message.starts_with("Error initializing FLAC encoder.")) << thrown.message;
    }
}

// A target that can only be written (no position, no seeking) still gets a loadable stream.
TEST(ZFLACCodec, SavesIntoAStreamWithoutSeeking)
{
    ZSampleBuffer buffer;
    FillInterleaved(buffer, audiotest::TestSignal(3000, 1), 1, 44100.0);
    buffer.SetBitDepth(16);
    iotest::PlainStream plain;
    SaveFLAC(buffer, plain);
    ZSampleBuffer loaded;
    audiotest::LoadBytes(Load, loaded, Bytes(plain.written.begin(), plain.written.end()));
    ASSERT_EQ(loaded.GetLength(), 3000);
    EXPECT_FLOAT_EQ(loaded.GetChannel(0)[100], float(Expected(buffer.GetChannel(0)[100], 16) * 65536.0 / 2147483647.0));
}

TEST(ZFLACCodec, OutOfRangeStreamsAndDamagedBytesFail)
{
    iotest::TemporaryFolder folder;
    Bytes raw;
    for (int i = 0; i < 4000; ++i)
        audiotest::AppendLE(raw, uint64_t(uint16_t(int16_t(3000 * std::sin(i * 0.05)))), 2);
    audiotest::WriteFileBytes(folder.File("low.raw"), raw);
    audiotest::Run({"flac", "-s", "-f", "--force-raw-format", "--endian=little", "--sign=signed", "--channels=1",
                    "--bps=16", "--sample-rate=8000", "-o", folder.File("low.flac"), folder.File("low.raw")});
    const Bytes low = audiotest::ReadFileBytes(folder.File("low.flac"));
    EXPECT_EQ(audiotest::LoadError(Load, low), "Could not load FLAC file.");

    const Bytes notFlac = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    EXPECT_EQ(audiotest::LoadError(Load, notFlac), "Could not load FLAC file.");
    EXPECT_EQ(audiotest::LoadError(Load, Bytes{}), "Could not load FLAC file.");
}

TEST(ZFLACCodec, MaxFramesStopsTheCollection)
{
    ZSampleBuffer buffer;
    FillInterleaved(buffer, audiotest::TestSignal(40000, 1), 1, 44100.0);
    const Bytes bytes = Save(buffer);
    ZSampleBuffer loaded;
    const iotest::Thrown thrown = iotest::Catch(
        [&] { audiotest::LoadBytes([](ZSampleBuffer& b, ZStream& s) { LoadFLAC(b, s, 1000); }, loaded, bytes); });
    // libFLAC reports the abort as a failed decode.
    EXPECT_EQ(thrown.message, "Could not load FLAC file.");
}

TEST(ZFLACCodec, MutatedFilesOnlyThrowZException)
{
    ZSampleBuffer buffer;
    FillInterleaved(buffer, audiotest::TestSignal(6000, 2), 2, 44100.0);
    buffer.SetBitDepth(16);
    const Bytes valid = Save(buffer);
    audiotest::FuzzLoader(Load, valid, 2191, 300);
    // Damage past the header, in the frames.
    std::mt19937 random(77);
    for (int round = 0; round < 100; ++round)
    {
        Bytes bytes = valid;
        for (int e = 0; e < 8; ++e)
            bytes[100 + random() % (bytes.size() - 100)] = uint8_t(random());
        ZSampleBuffer loaded;
        try
        {
            audiotest::LoadBytes(Load, loaded, bytes);
        }
        catch (const ZException&)
        {
            continue;
        }
        for (int32_t c = 0; c < loaded.GetChannelArrayCount(); ++c)
            for (int32_t i = 0; i < loaded.GetLength(); ++i)
                ASSERT_LE(std::fabs(loaded.GetChannel(c)[i]), 1.0f);
    }
}

// ---- Decoded-sample limits ----

uint8_t Crc8(const Bytes& bytes, size_t from)
{
    uint8_t crc = 0;
    for (size_t i = from; i < bytes.size(); ++i)
    {
        crc ^= bytes[i];
        for (int b = 0; b < 8; ++b)
            crc = uint8_t((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

uint16_t Crc16(const Bytes& bytes, size_t from)
{
    uint16_t crc = 0;
    for (size_t i = from; i < bytes.size(); ++i)
    {
        crc ^= uint16_t(bytes[i] << 8);
        for (int b = 0; b < 8; ++b)
            crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

// A FLAC stream of 16-bit silence written frame by frame: every subframe is a constant, so a few bytes
// stand for a block of up to 65535 samples per channel. The stream information declares `declared` frames
// (0: no length) and the given block size; blocks frames follow.
Bytes SilentFLAC(int channels, int blockSize, int blocks, uint64_t declared)
{
    Bytes out;
    audiotest::Append(out, "fLaC");
    out.push_back(0x80);  // last metadata block, STREAMINFO
    audiotest::AppendBE(out, 34, 3);
    audiotest::AppendBE(out, uint64_t(blockSize), 2);
    audiotest::AppendBE(out, uint64_t(blockSize), 2);
    audiotest::AppendBE(out, 0, 3);  // frame sizes unknown
    audiotest::AppendBE(out, 0, 3);
    // 20 bits rate, 3 bits channels - 1, 5 bits bits per sample - 1, 36 bits total samples.
    const uint64_t packed = uint64_t(48000) << 44 | uint64_t(channels - 1) << 41 | uint64_t(15) << 36 | declared;
    audiotest::AppendBE(out, packed, 8);
    out.insert(out.end(), 16, 0);  // no MD5
    for (int n = 0; n < blocks; ++n)
    {
        const size_t start = out.size();
        out.push_back(0xFF);
        out.push_back(0xF8);  // fixed block size
        out.push_back(0x70);  // block size in 16 bits after the header; rate from the stream information
        out.push_back(uint8_t((channels - 1) << 4 | 0x4 << 1));  // independent channels, 16 bits
        // The frame number, UTF-8 style.
        if (n < 0x80)
            out.push_back(uint8_t(n));
        else if (n < 0x800)
        {
            out.push_back(uint8_t(0xC0 | n >> 6));
            out.push_back(uint8_t(0x80 | (n & 0x3F)));
        }
        else
        {
            out.push_back(uint8_t(0xE0 | n >> 12));
            out.push_back(uint8_t(0x80 | ((n >> 6) & 0x3F)));
            out.push_back(uint8_t(0x80 | (n & 0x3F)));
        }
        audiotest::AppendBE(out, uint64_t(blockSize - 1), 2);
        out.push_back(Crc8(out, start));
        for (int c = 0; c < channels; ++c)
        {
            out.push_back(0x00);  // constant subframe
            audiotest::AppendBE(out, 0, 2);
        }
        audiotest::AppendBE(out, Crc16(out, start), 2);
    }
    return out;
}

// The crafted stream is real FLAC: the flac tool decodes it to the silence it declares, and so do we.
TEST(ZFLACCodec, CraftedSilenceIsValidFLAC)
{
    iotest::TemporaryFolder folder;
    struct Case
    {
        int channels;
        int blockSize;
        int blocks;
    };
    for (const Case& test : {Case{8, 65535, 2}, Case{3, 4096, 20}})
    {
        const int32_t frames = test.blockSize * test.blocks;
        const Bytes small = SilentFLAC(test.channels, test.blockSize, test.blocks, uint64_t(frames));
        audiotest::WriteFileBytes(folder.File("silence.flac"), small);
        audiotest::Run({"flac", "-s", "-d", "-f", "--force-raw-format", "--endian=little", "--sign=signed", "-o",
                        folder.File("silence.raw"), folder.File("silence.flac")});
        const Bytes raw = audiotest::ReadFileBytes(folder.File("silence.raw"));
        EXPECT_EQ(raw.size(), size_t(test.channels) * size_t(frames) * 2);
        EXPECT_EQ(std::count(raw.begin(), raw.end(), 0), std::ptrdiff_t(raw.size()));
        ZSampleBuffer buffer;
        audiotest::LoadBytes(Load, buffer, small);
        EXPECT_EQ(buffer.GetChannelCount(), test.channels);
        EXPECT_EQ(buffer.GetLength(), frames);
        EXPECT_EQ(buffer.GetSampleRate(), 48000.0);
    }
}

// 18 KB of 8-channel silence in blocks of 65535 that decodes to the whole budget of 1 GiB of floats
// (before: 2 GB resident and 15 s), and one that decodes to more, are refused from their stream
// information, before a frame is decoded; the buffer keeps what it held. A stream that declares no length
// is collected growing and stops at 256 samples per input byte (4.7 million here).
TEST(ZFLACCodec, SmallStreamsCannotDecodeToGigabytes)
{
    struct Case
    {
        const char* name;
        int blocks;
        uint64_t declared;
    };
    const Case cases[] = {
        {"at the budget", 512, uint64_t(65535) * 512},
        {"over the budget", 520, uint64_t(65535) * 520},
        {"no length declared", 512, 0},
    };
    for (const Case& test : cases)
    {
        const Bytes bytes = SilentFLAC(8, 65535, test.blocks, test.declared);
        EXPECT_LT(bytes.size(), 20000u) << test.name;
        ZSampleBuffer buffer;
        buffer.SetSampleRate(44100.0);
        buffer.Allocate(1, 10);
        buffer.GetChannel(0)[3] = 0.5f;
        const iotest::Thrown thrown = iotest::Catch([&] { audiotest::LoadBytes(Load, buffer, bytes); });
        EXPECT_EQ(thrown.message, "Audio file is too large to load.") << test.name;
        EXPECT_EQ(thrown.code, 0) << test.name;
        EXPECT_EQ(buffer.GetLength(), 10) << test.name;
        EXPECT_EQ(buffer.GetChannel(0)[3], 0.5f) << test.name;
        EXPECT_EQ(buffer.GetSampleRate(), 44100.0) << test.name;
    }
}

// Real silence stays well inside the rule: half a minute of 8-channel silence from the flac tool (about
// 580 samples per byte) loads. A stream is as long as it declares: blocks beyond are dropped.
TEST(ZFLACCodec, LimitsLeaveRealStreamsAlone)
{
    iotest::TemporaryFolder folder;
    audiotest::WriteFileBytes(folder.File("zeros.raw"), Bytes(size_t(48000) * 30 * 8 * 2, 0));
    audiotest::Run({"flac", "-s", "-f", "--force-raw-format", "--endian=little", "--sign=signed", "--channels=8",
                    "--bps=16", "--sample-rate=48000", "-o", folder.File("zeros.flac"), folder.File("zeros.raw")});
    const Bytes silence = audiotest::ReadFileBytes(folder.File("zeros.flac"));
    EXPECT_GT(48000.0 * 30 * 8 / double(silence.size()), 500.0);
    ZSampleBuffer buffer;
    audiotest::LoadBytes(Load, buffer, silence);
    EXPECT_EQ(buffer.GetLength(), 48000 * 30);

    audiotest::LoadBytes(Load, buffer, SilentFLAC(2, 4096, 4, 5000));
    EXPECT_EQ(buffer.GetLength(), 5000);
    EXPECT_EQ(buffer.GetChannel(1)[4999], 0.0f);
    EXPECT_EQ(buffer.GetChannel(1)[5000], 0.0f);  // the guard after the end
    audiotest::LoadBytes(Load, buffer, SilentFLAC(2, 4096, 4, 0));
    EXPECT_EQ(buffer.GetLength(), 4 * 4096);
}

}
