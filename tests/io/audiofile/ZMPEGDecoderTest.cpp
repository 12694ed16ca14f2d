#include "library/io/audiofile/ZMPEGDecoder.h"

#include "library/io/audiofile/ZSampleBuffer.h"
#include "tests/io/audiofile/ZAudioTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace
{
using audiotest::Bytes;

void Load(ZSampleBuffer& buffer, ZStream& stream) { buffer.LoadMPEG(stream); }

// Encodes a two-tone test signal with lame; returns the MP3's bytes.
Bytes MakeMP3(const iotest::TemporaryFolder& folder, int channels, int rate, int frames)
{
    Bytes raw;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
        {
            const double t = double(f) / rate;
            const double x = 0.4 * std::sin(2 * std::numbers::pi * 440.0 * (c + 1) * t) +
                             0.2 * std::sin(2 * std::numbers::pi * 3000.0 * t);
            audiotest::AppendLE(raw, uint64_t(uint16_t(int16_t(std::lround(x * 32767.0)))), 2);
        }
    audiotest::WriteFileBytes(folder.File("in.raw"), raw);
    audiotest::Run({"lame", "--quiet", "-r", "-s", std::to_string(rate / 1000.0), "--bitwidth", "16", "--signed",
                    "--little-endian", "-m", channels == 1 ? "m" : "s", "-b", "192", folder.File("in.raw"),
                    folder.File("out.mp3")});
    return audiotest::ReadFileBytes(folder.File("out.mp3"));
}

// mpg123's decoding of the same file as floats, one vector per channel (its gapless mode removes
// the encoder delay and padding, which libmad keeps).
std::vector<std::vector<float>> DecodeWithMpg123(const iotest::TemporaryFolder& folder, int channels)
{
    const testsupport::ToolRun run = testsupport::RunTool({"mpg123", "-q", "-e", "s16", "-s", folder.File("out.mp3")});
    EXPECT_TRUE(testsupport::Succeeded(run));
    const Bytes bytes(run.output.begin(), run.output.end());
    std::vector<std::vector<float>> result(static_cast<size_t>(channels));
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        result[(i / 2) % size_t(channels)].push_back(float(int16_t(bytes[i] | (bytes[i + 1] << 8))) / 32768.0f);
    return result;
}

// The offset of the reference inside ours that fits best.
int32_t Align(const float* ours, int32_t oursLength, const std::vector<float>& reference)
{
    int32_t best = 0;
    double bestError = 1e300;
    for (int32_t offset = 0; offset < 4000 && offset + 20000 < oursLength; ++offset)
    {
        double error = 0.0;
        for (int32_t i = 2000; i < 20000; i += 3)
            error += std::fabs(ours[offset + i] - reference[size_t(i)]);
        if (error < bestError)
        {
            bestError = error;
            best = offset;
        }
    }
    return best;
}

TEST(ZMPEGDecoder, MatchesMpg123AfterTheDecoderDelay)
{
    struct Case
    {
        int channels;
        int rate;
    };
    const Case cases[] = {{1, 44100}, {2, 48000}};
    for (const Case& c : cases)
    {
        iotest::TemporaryFolder folder;
        const int frames = c.rate;  // one second
        const Bytes mp3 = MakeMP3(folder, c.channels, c.rate, frames);
        ZSampleBuffer buffer;
        audiotest::LoadBytes(Load, buffer, mp3);
        ASSERT_EQ(buffer.GetChannelCount(), c.channels);
        EXPECT_EQ(buffer.GetSampleRate(), double(c.rate));
        // libmad delivers whole frames of 1152 samples, delay and padding included.
        EXPECT_EQ(buffer.GetLength() % 1152, 0);
        // At 48 kHz, 192 kbit/s frames are 576 bytes without padding: the counted frames are all decoded.
        if (c.rate == 48000)
        {
            EXPECT_EQ(buffer.GetLength(), int32_t(mp3.size() / 576 * 1152));
        }
        ASSERT_GE(buffer.GetLength(), frames);

        const auto reference = DecodeWithMpg123(folder, c.channels);
        ASSERT_EQ(reference[0].size(), size_t(frames));
        const int32_t offset = Align(buffer.GetChannel(0), buffer.GetLength(), reference[0]);
        // Encoder delay (576) plus the decoder's own (529), and the empty information frame of lame.
        EXPECT_GE(offset, 1000);
        for (int ch = 0; ch < c.channels; ++ch)
        {
            double worst = 0.0;
            double squares = 0.0;
            const float* ours = buffer.GetChannel(ch) + offset;
            for (int32_t i = 0; i < frames; ++i)
            {
                const double difference = ours[i] - reference[size_t(ch)][size_t(i)];
                worst = std::max(worst, std::fabs(difference));
                squares += difference * difference;
            }
            EXPECT_LT(worst, 3e-3) << "channel " << ch;
            EXPECT_LT(std::sqrt(squares / frames), 3e-4) << "channel " << ch;
        }
    }
}

TEST(ZMPEGDecoder, InputWithoutFramesGivesAnEmptyBuffer)
{
    const Bytes inputs[] = {Bytes{}, Bytes(5000, 0), Bytes{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E'}};
    for (const Bytes& input : inputs)
    {
        ZSampleBuffer buffer;
        buffer.Allocate(2, 100);
        EXPECT_EQ(audiotest::LoadError(Load, input), "");
        audiotest::LoadBytes(Load, buffer, input);
        EXPECT_EQ(buffer.GetLength(), 0);
    }
}

TEST(ZMPEGDecoder, DamagedFilesOnlyThrowZExceptionAndStayInRange)
{
    iotest::TemporaryFolder folder;
    const Bytes valid = MakeMP3(folder, 2, 44100, 20000);
    audiotest::FuzzLoader(Load, valid, 3301, 100);
    std::mt19937 random(19);
    for (int round = 0; round < 60; ++round)
    {
        Bytes bytes = valid;
        for (int e = 0; e < 20; ++e)
            bytes[random() % bytes.size()] = uint8_t(random());
        if (round % 3 == 0)
            bytes.resize(random() % bytes.size());
        ZSampleBuffer buffer;
        try
        {
            audiotest::LoadBytes(Load, buffer, bytes);
        }
        catch (const ZException&)
        {
            continue;
        }
        for (int32_t c = 0; c < buffer.GetChannelArrayCount(); ++c)
            for (int32_t i = 0; i < buffer.GetLength(); ++i)
                ASSERT_LE(std::fabs(buffer.GetChannel(c)[i]), 1.0f);
    }
}

// MPEG-2 layer III frames of 8 kbit/s at 24 kHz, stereo, that decode to silence: 24 bytes for 576
// samples per channel, the most samples per byte MPEG audio has.
Bytes SilentFrames(int count)
{
    Bytes frame = {0xFF, 0xF3, 0x14, 0x00};
    frame.resize(24, 0);
    Bytes out;
    for (int i = 0; i < count; ++i)
        audiotest::AppendBytes(out, frame);
    return out;
}

TEST(ZMPEGDecoder, CraftedFramesDecodeAsMpg123DecodesThem)
{
    iotest::TemporaryFolder folder;
    const Bytes frames = SilentFrames(10);
    audiotest::WriteFileBytes(folder.File("silence.mp3"), frames);
    const testsupport::ToolRun decoded = testsupport::RunTool({"mpg123", "-q", "-s", folder.File("silence.mp3")});
    ASSERT_TRUE(testsupport::Succeeded(decoded));
    EXPECT_EQ(decoded.output.size(), size_t(5760) * 2 * 2);
    ZSampleBuffer buffer;
    audiotest::LoadBytes(Load, buffer, frames);
    EXPECT_EQ(buffer.GetChannelCount(), 2);
    EXPECT_EQ(buffer.GetLength(), 5760);
    EXPECT_EQ(buffer.GetSampleRate(), 24000.0);
    // A stream that cannot tell its size is collected first; the result is the same.
    audiotest::UnsizedStream unsized(frames);
    ZSampleBuffer fromUnsized;
    fromUnsized.LoadMPEG(unsized);
    EXPECT_EQ(fromUnsized.GetLength(), 5760);
}

// 5.8 MB of frames that decode to more than the budget of 1 GiB of floats: refused once the headers are
// counted, before any frame is decoded or the channels allocated.
TEST(ZMPEGDecoder, FramesBeyondTheBudgetAreRefusedBeforeDecoding)
{
    const Bytes frames = SilentFrames(240000);
    EXPECT_EQ(audiotest::LoadError(Load, frames), "Audio file is too large to load.");
}

}
