#include "library/io/audiofile/ZFLACCodec.h"

#include "library/core/streams/ZMemoryStream.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "library/io/streams/ZFileStream.h"
#include "tests/io/audiofile/ZAudioTestSupport.h"

#include <gtest/gtest.h>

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
}
