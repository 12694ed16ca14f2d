/*
 * Feeds hand-built little-endian blocks to ConvertPCMToSamples and compares the floats it leaves
 * in a ZSampleBuffer with known values. The scale checks go through ConvertMono, which uses one
 * channel and a fresh buffer; the others call the conversion directly to vary channels, skipped
 * channels, alignment and destination offset. With offset 0 the conversion shapes the buffer
 * itself, while a later offset writes into memory the caller has allocated. Refusals arrive as
 * ZException and are checked by message and code.
 */
#include "library/io/audiofile/ZPCMConversion.h"

#include "library/core/ZException.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "tests/io/audiofile/ZAudioTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

using audiotest::AppendLE;
using audiotest::Bytes;

namespace
{
std::vector<float> ConvertMono(const Bytes& bytes, int32_t bits, bool isFloat)
{
    ZSampleBuffer buffer;
    ConvertPCMToSamples(buffer, bytes.data(), int32_t(bytes.size()), bits, 1, isFloat, 0, 0);
    return std::vector<float>(buffer.GetChannel(0), buffer.GetChannel(0) + buffer.GetLength());
}
}

// Integer depths are divided by their largest positive value, so the 16-bit minimum gives -32768 /
// 32767, slightly below -1. Unsigned 8-bit input is centred on 127, so 255 gives 128 / 127 =
// 1.007874. A 32-bit float of 250 passes unchanged, whereas doubles are limited to -100 to 100.
TEST(ZPCMConversion, ScalesOfEveryDepth)
{
    struct Case
    {
        int32_t bits;
        bool isFloat;
        Bytes bytes;
        std::vector<float> expected;
    };
    Bytes int32Bytes, int64Bytes, doubleBytes, floatBytes;
    AppendLE(int32Bytes, 2147483647u, 4);
    AppendLE(int32Bytes, 0x80000000u, 4);
    AppendLE(int64Bytes, 0x4000000000000000ull, 8);
    AppendLE(int64Bytes, 0x8000000000000000ull, 8);
    AppendLE(doubleBytes, std::bit_cast<uint64_t>(250.0), 8);
    AppendLE(doubleBytes, std::bit_cast<uint64_t>(-0.5), 8);
    AppendLE(doubleBytes, std::bit_cast<uint64_t>(-1e9), 8);
    AppendLE(floatBytes, std::bit_cast<uint32_t>(250.0f), 4);
    const Case cases[] = {
        {8, false, {0, 127, 128, 255}, {-1.0f, 0.0f, 0.007874016f, 1.007874f}},
        {16, false, {0x00, 0x80, 0xFF, 0x7F, 0, 0}, {-32768.0f / 32767.0f, 1.0f, 0.0f}},
        {24, false, {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}, {1.0f, -1.0000001f}},
        {32, false, int32Bytes, {1.0f, -1.0f}},
        {32, true, floatBytes, {250.0f}},
        {64, false, int64Bytes, {0.5f, -1.0f}},
        {64, true, doubleBytes, {100.0f, -0.5f, -100.0f}},
    };
    for (const Case& test : cases)
    {
        const std::vector<float> result = ConvertMono(test.bytes, test.bits, test.isFloat);
        ASSERT_EQ(result.size(), test.expected.size()) << test.bits;
        for (size_t i = 0; i < result.size(); ++i)
            EXPECT_FLOAT_EQ(result[i], test.expected[i]) << test.bits << " bits, sample " << i;
    }
}

TEST(ZPCMConversion, TwentyFourBitExtremesAreExact)
{
    const std::vector<float> result = ConvertMono({0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}, 24, false);
    EXPECT_EQ(result[0], 1.0f);
    // 0x34000001 is the float just above 2^-23, which is 1 / 8388607 rounded. Times 8388607 it
    // rounds to exactly 1; times -8388608 it gives the next float below -1. EXPECT_FLOAT_EQ would
    // hide an error of one such step.
    EXPECT_EQ(result[1], -8388608.0f * std::bit_cast<float>(uint32_t(0x34000001)));
}

TEST(ZPCMConversion, SkippedChannelsAndPartialFrames)
{
    // Three channels kept, one skipped, 16 bits: 8 bytes per frame; 20 bytes give 2 frames.
    Bytes bytes;
    for (int16_t v : {1000, 2000, 3000, 9999, -1000, -2000, -3000, 9999})
        AppendLE(bytes, uint16_t(v), 2);
    // These 4 bytes are half a frame and must not become a third one.
    AppendLE(bytes, 0x1234, 4);
    ZSampleBuffer buffer;
    ConvertPCMToSamples(buffer, bytes.data(), 20, 16, 3, false, 1, 0);
    ASSERT_EQ(buffer.GetChannelArrayCount(), 3);
    ASSERT_EQ(buffer.GetLength(), 2);
    // The skipped channel is the last of each frame, so channel 2 holds 3000 and not 9999. The
    // factor is 1 / 32767.
    EXPECT_FLOAT_EQ(buffer.GetChannel(2)[0], 3000.0f * 3.0518509e-5f);
    EXPECT_FLOAT_EQ(buffer.GetChannel(0)[1], -1000.0f * 3.0518509e-5f);
}

TEST(ZPCMConversion, StereoFloatAndMonoFastPathsMatchGeneral)
{
    const std::vector<float> signal = audiotest::TestSignal(257, 2);
    Bytes bytes(signal.size() * 4);
    std::memcpy(bytes.data(), signal.data(), bytes.size());
    ZSampleBuffer stereo;
    ConvertPCMToSamples(stereo, bytes.data(), int32_t(bytes.size()), 32, 2, true, 0, 0);
    // Unaligned input takes the general path.
    Bytes shifted(bytes.size() + 1);
    std::memcpy(shifted.data() + 1, bytes.data(), bytes.size());
    ZSampleBuffer general;
    ConvertPCMToSamples(general, shifted.data() + 1, int32_t(bytes.size()), 32, 2, true, 0, 0);
    ZSampleBuffer mono;
    // Read as one channel, the same bytes give 514 frames, and the stereo sample of frame f and
    // channel c sits at index f * 2 + c.
    ConvertPCMToSamples(mono, bytes.data(), int32_t(bytes.size()), 32, 1, true, 0, 0);
    ASSERT_EQ(stereo.GetLength(), 257);
    ASSERT_EQ(mono.GetLength(), 514);
    for (int32_t f = 0; f < 257; ++f)
        for (int32_t c = 0; c < 2; ++c)
        {
            EXPECT_EQ(stereo.GetChannel(c)[f], signal[size_t(f) * 2 + c]);
            EXPECT_EQ(general.GetChannel(c)[f], signal[size_t(f) * 2 + c]);
            EXPECT_EQ(mono.GetChannel(0)[f * 2 + c], signal[size_t(f) * 2 + c]);
        }
}

TEST(ZPCMConversion, DestinationOffsetWritesIntoExistingBuffer)
{
    ZSampleBuffer buffer;
    buffer.Allocate(1, 6);
    for (int32_t i = 0; i < 6; ++i)
        buffer.GetChannel(0)[i] = 9.0f;
    const Bytes bytes = {0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F};
    // The 8 bytes hold four frames, but offset 4 leaves room for two. The length stays 6, and
    // sample 3 keeps its 9.
    ConvertPCMToSamples(buffer, bytes.data(), 8, 16, 1, false, 0, 4);
    EXPECT_EQ(buffer.GetLength(), 6);
    EXPECT_EQ(buffer.GetChannel(0)[3], 9.0f);
    EXPECT_EQ(buffer.GetChannel(0)[4], 1.0f);
    EXPECT_EQ(buffer.GetChannel(0)[5], 1.0f);  // the two frames beyond the buffer are not written
    EXPECT_EQ(buffer.GetChannel(0)[6], 0.0f);  // guard intact
}

TEST(ZPCMConversion, ShortInputAllocatesEmptyBuffer)
{
    ZSampleBuffer buffer;
    const uint8_t bytes[3] = {1, 2, 3};
    // A 16-bit stereo frame takes 4 bytes, so 3 bytes hold none; the two channel arrays are
    // allocated all the same.
    ConvertPCMToSamples(buffer, bytes, 3, 16, 2, false, 0, 0);
    EXPECT_EQ(buffer.GetLength(), 0);
    EXPECT_EQ(buffer.GetChannelArrayCount(), 2);
}

TEST(ZPCMConversion, RefusesUnsupportedDepthsAndEmptyFrames)
{
    const uint8_t bytes[16] = {};
    for (int32_t bits : {0, 4, 12, 40, 48, 56, 128, -16})
    {
        ZSampleBuffer buffer;
        // The earlier length of 3 shows that a bad depth is refused before the buffer is reshaped.
        buffer.Allocate(1, 3);
        try
        {
            ConvertPCMToSamples(buffer, bytes, 16, bits, 1, false, 0, 0);
            FAIL() << bits;
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(e.GetMessage(), ZString("Invalid source bitrate."));
            EXPECT_EQ(e.GetCode(), 0);
        }
        EXPECT_EQ(buffer.GetLength(), 3);  // unchanged
    }
    // Kept and skipped channels add up to 0, -1 and 0, so no frame would have a positive width.
    for (auto [channels, skip] : {std::pair{0, 0}, std::pair{-2, 1}, std::pair{1, -1}})
    {
        ZSampleBuffer buffer;
        try
        {
            ConvertPCMToSamples(buffer, bytes, 16, 16, channels, false, skip, 0);
            FAIL();
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(e.GetMessage(), ZString("Invalid file contents. Invalid channel count."));
            EXPECT_EQ(e.GetCode(), 256);
        }
    }
}
