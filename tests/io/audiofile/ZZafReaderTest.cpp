/*
 * Feeds ZSampleBuffer::LoadZAF with files put together byte by byte in memory and checks what
 * comes out. Header writes the fixed header, and Zaf appends the samples one whole channel after
 * another. The tests hand these bytes over through kLoadZAF and compare either the loaded samples
 * with the same generator function, or the exception text and code. The same bytes also go through
 * a plain stream and the mutation run.
 */
#include "library/io/audiofile/ZZafReader.h"

#include "library/io/audiofile/ZSampleBuffer.h"
#include "tests/io/audiofile/ZAudioTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

using namespace audiotest;

namespace
{
const Loader kLoadZAF = [](ZSampleBuffer& buffer, ZStream& stream) { buffer.LoadZAF(stream); };

// The gaps before the sample rate and after the gain are filled with 0xAB and 0xCD rather than
// zeros, so a reader that takes meaning from them shows up.
Bytes Header(int32_t rate, int32_t channels, int32_t frames, float gain, const char* magic = "ZAF1")
{
    Bytes out;
    Append(out, magic);
    out.resize(ZZafFormat::kSampleRateOffset, 0xAB);
    AppendLE(out, uint32_t(rate), 4);
    AppendLE(out, uint32_t(channels), 4);
    AppendLE(out, uint32_t(frames), 4);
    // The gain is stored as its float bits; a numeric cast would turn 0.5 into 0.
    AppendLE(out, std::bit_cast<uint32_t>(gain), 4);
    out.resize(ZZafFormat::kHeaderSize, 0xCD);
    return out;
}

// Planar int32 samples: channel c, frame f holds value(c, f).
Bytes Zaf(int32_t rate, int32_t channels, int32_t frames, float gain, int32_t (*value)(int32_t, int32_t))
{
    Bytes out = Header(rate, channels, frames, gain);
    for (int32_t c = 0; c < channels; ++c)
        for (int32_t f = 0; f < frames; ++f)
            AppendLE(out, uint32_t(value(c, f)), 4);
    return out;
}

// Spans most of int32: f = 0, c = 0 gives -2000000000 and f = 999, c = 2 gives 1996024690. Frames
// past 1036 would overflow.
int32_t Ramp(int32_t c, int32_t f) { return (f - 500) * 4000000 + c * 12345; }
}

TEST(ZZafReader, ReadsPlanarSamplesWithGain)
{
    ZSampleBuffer buffer;
    LoadBytes(kLoadZAF, buffer, Zaf(44100, 3, 1000, 0.5f, Ramp));
    ASSERT_EQ(buffer.GetChannelCount(), 3);
    ASSERT_EQ(buffer.GetLength(), 1000);
    EXPECT_EQ(buffer.GetSampleRate(), 44100.0);
    EXPECT_EQ(buffer.GetBitDepth(), 32);
    EXPECT_EQ(buffer.GetGain(), 0.5f);
    // The expected value is scaled in double and rounded to float once, which is what lets the
    // comparison be exact.
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t f = 0; f < 1000; ++f)
            ASSERT_EQ(buffer.GetChannel(c)[f], float(double(Ramp(c, f)) * (0.5 * (1.0 / 2147483647.0))));
    // Index 1000 is one past the last frame: the channel array stays readable there and holds
    // zero.
    EXPECT_EQ(buffer.GetChannel(2)[1000], 0.0f);
}

TEST(ZZafReader, FullScaleValues)
{
    struct Case
    {
        float gain;
        int32_t sample;
        float expected;
    };
    // The lowest int32 divided by 2147483647 lies a hair below -1 and becomes -1.0f in float.
    const Case cases[] = {
        {1.0f, 2147483647, 1.0f},
        {0.5f, 2147483647, 0.5f},
        {1.0f, -2147483647 - 1, -1.0f},
        {2.0f, 0, 0.0f},
    };
    for (const Case& test : cases)
    {
        Bytes file = Header(48000, 1, 1, test.gain);
        AppendLE(file, uint32_t(test.sample), 4);
        ZSampleBuffer buffer;
        LoadBytes(kLoadZAF, buffer, file);
        EXPECT_FLOAT_EQ(buffer.GetChannel(0)[0], test.expected) << test.sample;
    }
}

TEST(ZZafReader, RefusesDamagedFiles)
{
    Bytes shortHeader = Header(44100, 1, 1, 1.0f);
    shortHeader.pop_back();
    Bytes cutInChannel1 = Zaf(44100, 2, 100, 1.0f, Ramp);
    // Header of 60 bytes, all 100 frames of channel 0 (400 bytes) and 50 of the 100 frames of
    // channel 1.
    cutInChannel1.resize(60 + 400 + 200);
    struct Case
    {
        const char* name;
        Bytes file;
        const char* message;
    };
    // The huge shape asks for 4 * (2^31 - 1)^2 bytes, just under 2^64 and past int64.
    const Case cases[] = {
        {"empty", {}, "Invalid file contents. No ZAF header found."},
        {"59 bytes", shortHeader, "Invalid file contents. No ZAF header found."},
        {"magic", Header(44100, 1, 1, 1.0f, "ZAF2"), "Invalid file contents. Invalid ZAF header."},
        {"0 channels", Header(44100, 0, 1, 1.0f), "Invalid file contents. Invalid ZAF header."},
        {"negative frames", Header(44100, 1, -5, 1.0f), "Invalid file contents. Invalid ZAF header."},
        {"0 frames", Header(44100, 1, 0, 1.0f), "Invalid file contents. Invalid ZAF header."},
        {"rate 0", Header(0, 1, 1, 1.0f), "Invalid file contents. Invalid ZAF header."},
        {"huge shape", Header(44100, 0x7FFFFFFF, 0x7FFFFFFF, 1.0f), "Invalid file contents. Could not load samples."},
        {"cut in channel 1", cutInChannel1, "Invalid file contents. Could not load samples."},
    };
    for (const Case& test : cases)
    {
        int32_t code = -1;
        EXPECT_EQ(LoadError(kLoadZAF, test.file, &code), test.message) << test.name;
        EXPECT_EQ(code, 256) << test.name;
    }
}

TEST(ZZafReader, ReadsThroughPlainStreams)
{
    // A stream that cannot tell its size still loads; a cut one is read into memory as far as it goes
    // and refused before the samples are allocated, as one that tells its size.
    const Bytes file = Zaf(8000, 2, 10, 1.0f, Ramp);
    iotest::PlainStream stream(std::string(file.begin(), file.end()));
    ZSampleBuffer buffer;
    buffer.LoadZAF(stream);
    EXPECT_EQ(buffer.GetLength(), 10);
    EXPECT_EQ(buffer.GetChannel(1)[9], float(double(Ramp(1, 9)) * (1.0 / 2147483647.0)));

    // Drops the last sample of channel 1. The buffer still holds the 10 frames loaded above, so
    // the zero length below shows that a refused load empties it.
    iotest::PlainStream cut(std::string(file.begin(), file.end() - 4));
    try
    {
        buffer.LoadZAF(cut);
        FAIL();
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage(), ZString("Invalid file contents. Could not load samples."));
    }
    EXPECT_EQ(buffer.GetLength(), 0);
    EXPECT_EQ(buffer.GetChannelArrayCount(), 0);
}

TEST(ZZafReader, SurvivesMutatedFiles) { FuzzLoader(kLoadZAF, Zaf(44100, 2, 50, 0.25f, Ramp), 7, 2000); }
