/*
 * Checks LoadAIFF against AIFF and AIFC files built byte by byte here or written by sox. The
 * builders nest: Comm and Ssnd give chunk bodies, Chunk adds the id, size and pad byte, and Form
 * puts the FORM header before the finished chunks. Results are compared with the source signal,
 * with sox's own decoding or with worked values, and refused files by message and code. The sox
 * tests run the program on files in a temporary folder, so it has to be installed.
 */
#include "library/io/audiofile/ZAiffReader.h"

#include "library/io/audiofile/ZSampleBuffer.h"
#include "library/io/streams/ZFileStream.h"
#include "tests/io/audiofile/ZAudioTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace audiotest;

namespace
{
// Wraps LoadAIFF as a Loader, the form in which LoadBytes, LoadError and FuzzLoader take the
// reader under test.
const Loader kLoadAIFF = [](ZSampleBuffer& buffer, ZStream& stream) { LoadAIFF(buffer, stream); };

// A COMM chunk stores its rate as a ten-byte big-endian extended float, not as an integer, so the
// rates are given as ready bytes.
const Bytes kRate44100 = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
const Bytes kRate48000 = {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0};

// A sizeField of -1 writes the body's true length; other values let a test claim a wrong one. The
// parameter is 64 bits wide so that 0xFFFFFFFF stays a positive claim and is not taken for -1.
Bytes Chunk(const char* id, const Bytes& body, int64_t sizeField = -1)
{
    Bytes out;
    Append(out, id);
    AppendBE(out, uint32_t(sizeField >= 0 ? sizeField : int64_t(body.size())), 4);
    AppendBytes(out, body);
    // Chunks start at even offsets. The pad follows the real body length and is not counted in the
    // size field: a 5-byte NAME body says 5 but takes 8 + 5 + 1 = 14 bytes.
    if (body.size() % 2)
        out.push_back(0);
    return out;
}

// Builds the COMM body: 2 + 4 + 2 + 10 = 18 bytes, or 24 with a four-character compression type
// and its empty name.
Bytes Comm(int16_t channels, int16_t bits, const Bytes& rate = kRate44100, const char* compression = nullptr)
{
    Bytes body;
    AppendBE(body, uint16_t(channels), 2);
    // The frame count is left at zero in every file built here, yet the tests expect real lengths,
    // so the reader has to work out the length from the SSND chunk.
    AppendBE(body, 0, 4);
    AppendBE(body, uint16_t(bits), 2);
    AppendBytes(body, rate);
    if (compression)
    {
        Append(body, compression);
        // The name is a counted string: a zero length byte and one pad byte keep the body even.
        body.push_back(0);  // empty name
        body.push_back(0);
    }
    return body;
}

// Builds the SSND body: the offset, a block size of zero, then the samples after `offset` bytes of
// filler. With offset 3 and two sample bytes it is 4 + 4 + 3 + 2 = 13 bytes, which Chunk then
// pads.
Bytes Ssnd(const Bytes& samples, uint32_t offset = 0)
{
    Bytes body;
    AppendBE(body, offset, 4);
    AppendBE(body, 0, 4);
    // The filler is not zero, so a reader that ignores the offset gives wrong values and not mere
    // silence.
    body.insert(body.end(), offset, 0xEE);
    AppendBytes(body, samples);
    return body;
}

// Joins finished chunks in the given order, which lets a test leave one out.
Bytes Form(const char* type, const std::vector<Bytes>& chunks)
{
    Bytes out;
    Append(out, "FORM");
    // The form's own size stays zero even in the files that must load, so these tests also require
    // that the reader does not depend on it.
    AppendBE(out, 0, 4);
    Append(out, type);
    for (const Bytes& chunk : chunks)
        AppendBytes(out, chunk);
    return out;
}
}

// Sends a known float signal through sox into each integer format and compares what the reader
// returns with the signal itself.
TEST(ZAiffReader, LoadsFilesMadeBySox)
{
    struct Case
    {
        const char* extension;
        const char* options;
        int bits;
        // Rounding to the format's step, the reader's 1/(2^(n-1)-1) scale, and for 8 bits the centre of
        // 127 that signed bytes reach after their top bit is flipped.
        float tolerance;
    };
    const Case cases[] = {
        {"aiff", "-b 8", 8, 2.5f / 127.0f},
        {"aiff", "-b 16", 16, 1.5f / 32767.0f},
        {"aiff", "-b 24", 24, 1.5f / 8388607.0f + 1e-7f},
        {"aiff", "-b 32", 32, 1e-7f},
        {"aifc", "-b 16", 16, 1.5f / 32767.0f},
        {"aifc", "-b 24", 24, 1.5f / 8388607.0f + 1e-7f},
    };
    iotest::TemporaryFolder folder;
    // Three channels are included so that frames wider than stereo are split correctly too.
    for (int channels : {1, 2, 3})
    {
        const std::vector<float> signal = TestSignal(1200, channels);
        // Four bytes per float, copied in the machine's byte order, which is what sox expects of
        // raw input by default.
        Bytes raw(signal.size() * 4);
        std::memcpy(raw.data(), signal.data(), raw.size());
        const std::string rawPath = folder.File("signal.raw");
        WriteFileBytes(rawPath, raw);
        for (const Case& test : cases)
        {
            // Sox takes the output format from the extension. Depth and channel count in the name
            // keep the files apart, as in "16_2.aiff" and "16_2.aifc".
            const std::string path =
                folder.File(std::to_string(test.bits) + "_" + std::to_string(channels) + "." + test.extension);
            // -D turns dithering off; its added noise would not fit the tolerances. Sox applies
            // options to the file name that follows them, so those before rawPath describe the
            // input and those added later the output.
            std::vector<std::string> argv = {"sox",  "-D",    "-t", "raw",
                                             "-r",   "48000", "-e", "floating-point",
                                             "-b",   "32",    "-c", std::to_string(channels),
                                             rawPath};
            for (const std::string& word : testsupport::Words(test.options))
                argv.push_back(word);
            for (const char* word : {"-e", "signed-integer"})
                argv.push_back(word);
            argv.push_back(path);
            audiotest::Run(argv);
            ZSampleBuffer buffer;
            ZFileStream file(ZString(path.c_str()), ZFileStream::kRead);
            LoadAIFF(buffer, file);
            SCOPED_TRACE(path);
            // Channel count and length are asserted, not merely expected, because the loops below
            // index the buffer by them.
            ASSERT_EQ(buffer.GetChannelCount(), channels);
            ASSERT_EQ(buffer.GetLength(), 1200);
            EXPECT_EQ(buffer.GetSampleRate(), 48000.0);
            EXPECT_EQ(buffer.GetBitDepth(), test.bits);
            EXPECT_FALSE(buffer.IsFloat());
            float worst = 0.0f;
            // The signal is interleaved and the buffer has one array per channel: frame 2, channel
            // 1 of 3 is signal[2 * 3 + 1], element 7. Only the largest difference is kept, so a
            // bad file gives one failure and not thousands.
            for (int f = 0; f < 1200; ++f)
                for (int c = 0; c < channels; ++c)
                    worst = std::max(worst, std::fabs(buffer.GetChannel(c)[f] - signal[size_t(f) * channels + c]));
            EXPECT_LE(worst, test.tolerance);
        }
    }
}

// Loads one 16-bit sample under each rate, so the ten rate bytes are all that differs between the
// files.
TEST(ZAiffReader, SampleRates)
{
    struct Case
    {
        Bytes rate;
        double expected;
    };
    // A rate of zero is no error: the file loads and reports 0.
    const Case cases[] = {
        {kRate44100, 44100.0},
        {kRate48000, 48000.0},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0},
        {{0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0}, 8000.0},
        {{0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 22050.0},
        {{0x40, 0x0E, 0xAC, 0x44, 0x80, 0, 0, 0, 0, 0}, 44100.5},  // rounded to the nearest integer
    };
    for (const Case& test : cases)
    {
        ZSampleBuffer buffer;
        LoadBytes(kLoadAIFF, buffer,
                  Form("AIFF", {Chunk("COMM", Comm(1, 16, test.rate)), Chunk("SSND", Ssnd({0, 1}))}));
        // std::round takes halves away from zero, so 44100.5 has to come back as 44101; rounding
        // halves to even would give 44100.
        EXPECT_EQ(buffer.GetSampleRate(), std::round(test.expected));
    }
}

TEST(ZAiffReader, SixteenBitStereoAndByteOrders)
{
    Bytes samples;
    // The samples alternate between the two channels. The first is full scale and goes to channel
    // 0; the second has the value 1 and goes to channel 1. 2000 samples make 1000 stereo frames.
    for (int i = 0; i < 2000; ++i)
        AppendBE(samples, i == 0 ? 0x7FFF : uint16_t(i), 2);
    ASSERT_EQ(samples.size(), 4000u);
    // One buffer serves all the loads in this test, so each load must also replace the shape and
    // samples of the one before.
    ZSampleBuffer buffer;
    const Bytes file = Form("AIFF", {Chunk("COMM", Comm(2, 16)), Chunk("SSND", Ssnd(samples))});
    LoadBytes(kLoadAIFF, buffer, file);
    EXPECT_EQ(buffer.GetLength(), 1000);
    EXPECT_EQ(buffer.GetChannelCount(), 2);
    EXPECT_EQ(buffer.GetChannel(0)[0], 1.0f);
    // 3.0518509e-5 is 1/32767: the scale makes 0x7FFF exactly 1.0.
    EXPECT_FLOAT_EQ(buffer.GetChannel(1)[0], 1.0f * 3.0518509e-5f);

    // "sowt": little-endian.
    LoadBytes(
        kLoadAIFF, buffer,
        Form("AIFC", {Chunk("COMM", Comm(1, 16, kRate48000, "sowt")), Chunk("SSND", Ssnd({0xFF, 0x7F, 0x01, 0x80}))}));
    ASSERT_EQ(buffer.GetLength(), 2);
    EXPECT_EQ(buffer.GetChannel(0)[0], 1.0f);
    // The bytes 0x01, 0x80 read low byte first are 0x8001, or -32767, which over 32767 is -1. Read
    // high byte first they would give a small positive value.
    EXPECT_FLOAT_EQ(buffer.GetChannel(0)[1], -1.0f);
    EXPECT_EQ(buffer.GetSampleRate(), 48000.0);

    // 8-bit signed samples -128 and 126 give -1 and +1; a NAME chunk of 5 bytes is skipped with its pad.
    LoadBytes(kLoadAIFF, buffer,
              Form("AIFF", {Chunk("NAME", {'k', 'i', 'c', 'k', 's'}), Chunk("COMM", Comm(1, 8)),
                            Chunk("SSND", Ssnd({0x80, 0x7E}, 3))}));
    // The SSND offset of 3 is skipped: 13 body bytes less the 8 of the two fields and 3 of filler
    // leave two samples.
    ASSERT_EQ(buffer.GetLength(), 2);
    // Centring on 127 amounts to adding one before the division: (-128 + 1) / 127 = -1 and (126 +
    // 1) / 127 = 1.
    EXPECT_EQ(buffer.GetChannel(0)[0], -1.0f);
    EXPECT_EQ(buffer.GetChannel(0)[1], 1.0f);

    // 24 and 32 bits, big-endian.
    LoadBytes(kLoadAIFF, buffer,
              Form("AIFF", {Chunk("COMM", Comm(1, 24)), Chunk("SSND", Ssnd({0x7F, 0xFF, 0xFF, 0x80, 0, 0}))}));
    EXPECT_EQ(buffer.GetChannel(0)[0], 1.0f);
    // The lowest 24-bit value is -8388608; over 8388607 it falls just below -1, and the reader
    // does not clamp it.
    EXPECT_FLOAT_EQ(buffer.GetChannel(0)[1], -1.0000001f);
    LoadBytes(kLoadAIFF, buffer,
              Form("AIFF", {Chunk("COMM", Comm(1, 32)), Chunk("SSND", Ssnd({0x7F, 0xFF, 0xFF, 0xFF}))}));
    EXPECT_EQ(buffer.GetChannel(0)[0], 1.0f);
}

// Each damaged file must fail with its exact message and code. The code is 256 for broken contents
// and short reads, but 0 for a sample depth that is not supported.
TEST(ZAiffReader, RefusesDamagedFiles)
{
    // A COMM header that claims 18 bytes while the stream ends after the two bytes of the channel
    // count.
    Bytes cutComm = Form("AIFF", {});
    Append(cutComm, "COMM");
    AppendBE(cutComm, 18, 4);
    AppendBE(cutComm, 1, 2);
    struct Case
    {
        const char* name;
        Bytes file;
        // Null marks the row whose file is replaced by notForm below and whose expected message is
        // notAiff.
        const char* message;
        int32_t code;
    };
    const char* notAiff = "Invalid file contents. The stream is not an AIFF standard file.";
    const char* shortRead = "Could not read the required data from stream.";
    // Several rows are sound apart from the size field. The COMM of 10 bytes has its full 18-byte
    // body behind it, and the last row claims 6 bytes, fewer than the 8 that the SSND offset and
    // block size take. The claim of 0xFFFFFFFF would turn into -1 in a signed 32-bit size.
    const Case cases[] = {
        {"short form", {'F', 'O', 'R', 'M'}, shortRead, 256},
        {"not FORM", Form("AIFF", {}), nullptr, 256},
        {"WAVE form", Form("WAVE", {}), notAiff, 256},
        {"no SSND", Form("AIFF", {Chunk("COMM", Comm(1, 16))}), shortRead, 256},
        {"cut COMM", cutComm, shortRead, 256},
        {"COMM of 10 bytes", Form("AIFF", {Chunk("COMM", Comm(1, 16), 10)}),
         "Invalid file contents. Invalid COMM chunk length.", 256},
        {"SSND without COMM", Form("AIFF", {Chunk("SSND", Ssnd({1, 2}))}),
         "Invalid file contents. Invalid channel count.", 256},
        {"zero channels", Form("AIFF", {Chunk("COMM", Comm(0, 16)), Chunk("SSND", Ssnd({1, 2}))}),
         "Invalid file contents. Invalid channel count.", 256},
        {"negative channels", Form("AIFF", {Chunk("COMM", Comm(-3, 16)), Chunk("SSND", Ssnd({1, 2}))}),
         "Invalid file contents. Invalid channel count.", 256},
        {"12 bits", Form("AIFF", {Chunk("COMM", Comm(1, 12)), Chunk("SSND", Ssnd({1, 2}))}), "Invalid source bitrate.",
         0},
        {"SSND longer than the file",
         Form("AIFF", {Chunk("COMM", Comm(1, 16)), Chunk("SSND", Ssnd({1, 2}), 0x7FFFFFF0)}),
         "Invalid file contents. Could not load AIFF samples.", 256},
        {"SSND of 4 GiB", Form("AIFF", {Chunk("COMM", Comm(1, 16)), Chunk("SSND", Ssnd({1, 2}), 0xFFFFFFFF)}),
         "Invalid file contents. Could not load AIFF samples.", 256},
        {"offset beyond the chunk", Form("AIFF", {Chunk("COMM", Comm(1, 16)), Chunk("SSND", Ssnd({1, 2}, 2), 6)}),
         "Invalid file contents. Could not load AIFF samples.", 256},
    };
    Bytes notForm = Form("AIFF", {});
    notForm[0] = 'X';
    for (const Case& test : cases)
    {
        // No row expects -1, so a code that was not set fails the check.
        int32_t code = -1;
        const Bytes& file = test.message ? test.file : notForm;
        EXPECT_EQ(LoadError(kLoadAIFF, file, &code), test.message ? test.message : notAiff) << test.name;
        EXPECT_EQ(code, test.code) << test.name;
    }
}

// Feeds three valid files to FuzzLoader; the test has no checks of its own.
TEST(ZAiffReader, SurvivesMutatedFiles)
{
    // 120 bytes divide evenly into whole frames for all three layouts: 30 frames of 16-bit stereo,
    // 40 of 24-bit mono and 40 of 8-bit with three channels.
    Bytes samples;
    for (int i = 0; i < 60; ++i)
        AppendBE(samples, uint16_t(i * 1000), 2);
    const Bytes files[] = {
        Form("AIFF", {Chunk("NAME", {'a', 'b', 'c'}), Chunk("COMM", Comm(2, 16)), Chunk("SSND", Ssnd(samples))}),
        Form("AIFC", {Chunk("COMM", Comm(1, 24, kRate48000, "sowt")), Chunk("SSND", Ssnd(samples, 4))}),
        Form("AIFF", {Chunk("COMM", Comm(3, 8)), Chunk("SSND", Ssnd(samples))}),
    };
    uint32_t seed = 100;
    // Each file gets a fixed seed of its own, 100, 101 and 102, so the seeds are the same in every
    // run.
    for (const Bytes& file : files)
        FuzzLoader(kLoadAIFF, file, seed++, 1500);
}

// sox writes floating-point AIFC as "fl32" and "fl64": read as floats, not as integers.
TEST(ZAiffReader, FloatingPointAIFCFromSox)
{
    iotest::TemporaryFolder folder;
    for (int channels : {1, 2})
    {
        const std::vector<float> signal = TestSignal(1000, channels);
        Bytes raw(signal.size() * 4);
        std::memcpy(raw.data(), signal.data(), raw.size());
        WriteFileBytes(folder.File("signal.raw"), raw);
        for (int bits : {32, 64})
        {
            const std::string path = folder.File("f" + std::to_string(bits) + ".aifc");
            // The first "-e" and "-b" describe the raw 32-bit input. The second pair, after the
            // input's name, sets the depth of the AIFC output.
            audiotest::Run({"sox", "-D", "-t", "raw", "-r", "44100", "-e", "floating-point", "-b", "32", "-c",
                            std::to_string(channels), folder.File("signal.raw"), "-e", "floating-point", "-b",
                            std::to_string(bits), path});
            ZSampleBuffer buffer;
            ZFileStream file(ZString(path.c_str()), ZFileStream::kRead);
            LoadAIFF(buffer, file);
            SCOPED_TRACE(path);
            ASSERT_EQ(buffer.GetChannelCount(), channels);
            ASSERT_EQ(buffer.GetLength(), 1000);
            EXPECT_TRUE(buffer.IsFloat());
            // The depth reported is the file's, 64 for "fl64", although the samples are compared
            // as 32-bit floats.
            EXPECT_EQ(buffer.GetBitDepth(), bits);
            float worst = 0.0f;
            for (int f = 0; f < 1000; ++f)
                for (int c = 0; c < channels; ++c)
                    worst = std::max(worst, std::fabs(buffer.GetChannel(c)[f] - signal[size_t(f) * channels + c]));
            // sox passes samples through 32-bit integers.
            EXPECT_LE(worst, 1e-7f);
        }
    }
}

// "sowt" (little-endian) and "twos" (big-endian) integers read as sox reads them, at every depth.
TEST(ZAiffReader, IntegerAIFCTypesMatchSox)
{
    iotest::TemporaryFolder folder;
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(5);
    for (const char* type : {"sowt", "twos", "NONE"})
        for (int bits : {8, 16, 24, 32})
        {
            const int channels = 2;
            Bytes samples;
            // Any byte pattern is a valid integer sample, so random bytes reach both signs and the
            // whole range. At 24 bits this makes 600 * 2 * 3 = 3600 bytes.
            for (int i = 0; i < 600 * channels * (bits / 8); ++i)
                samples.push_back(uint8_t(random()));
            const std::string path = folder.File(std::string(type) + std::to_string(bits) + ".aifc");
            WriteFileBytes(path, Form("AIFC", {Chunk("COMM", Comm(channels, int16_t(bits), kRate48000, type)),
                                               Chunk("SSND", Ssnd(samples))}));
            // Sox decodes the very file the reader gets. Its raw float output is in the machine's
            // byte order, so the bytes can be copied straight into floats below.
            audiotest::Run({"sox", path, "-t", "f32", folder.File("sox.raw")});
            const Bytes reference = ReadFileBytes(folder.File("sox.raw"));
            // 600 frames of two 4-byte floats are 4800 bytes. The size is asserted first because
            // the loop copies from the reference without further checks.
            ASSERT_EQ(reference.size(), 600u * channels * 4) << path;
            ZSampleBuffer buffer;
            ZFileStream file(ZString(path.c_str()), ZFileStream::kRead);
            LoadAIFF(buffer, file);
            ASSERT_EQ(buffer.GetLength(), 600) << path;
            EXPECT_FALSE(buffer.IsFloat());
            // sox scales by 2^(n-1), the reader by 2^(n-1) - 1 (and centres 8 bits on 127).
            const float tolerance = bits == 8 ? 2.5f / 127.0f : 2.0f / float((1u << (bits - 1)) - 1) + 1e-7f;
            float worst = 0.0f;
            for (int f = 0; f < 600; ++f)
                for (int c = 0; c < channels; ++c)
                {
                    float expected = 0.0f;
                    // Copied with memcpy because a float may not be read directly out of an array
                    // of bytes.
                    std::memcpy(&expected, reference.data() + (size_t(f) * channels + c) * 4, 4);
                    worst = std::max(worst, std::fabs(buffer.GetChannel(c)[f] - expected));
                }
            EXPECT_LE(worst, tolerance) << path;
        }
}

TEST(ZAiffReader, OtherUncompressedAIFCTypes)
{
    struct Case
    {
        const char* type;
        int16_t bits;
        Bytes samples;
        std::vector<float> expected;
        bool isFloat;
    };
    // bit_cast keeps the exact bits of the value, and AppendBE then stores them high byte first as
    // AIFF requires.
    Bytes fl64;
    AppendBE(fl64, std::bit_cast<uint64_t>(250.0), 8);
    AppendBE(fl64, std::bit_cast<uint64_t>(-0.5), 8);
    Bytes fl32;
    AppendBE(fl32, std::bit_cast<uint32_t>(0.25f), 4);
    // "raw " bytes become (b - 127) / 127, so 128 gives 1/127 and 255 gives 128/127, which is left
    // above 1. The "fl64" row claims 16 bits: its 16 bytes must still give two samples, where
    // trusting the claim would give eight.
    const Case cases[] = {
        // "raw ": 8-bit offset binary, read like WAV bytes (centre 127).
        {"raw ", 8, {0, 127, 128, 254, 255}, {-1.0f, 0.0f, 0.007874016f, 1.0f, 1.007874f}, false},
        {"in24", 24, {0x7F, 0xFF, 0xFF, 0x80, 0x00, 0x00}, {1.0f, -1.0000001f}, false},
        {"in32", 32, {0x7F, 0xFF, 0xFF, 0xFF}, {1.0f}, false},
        {"FL32", 32, fl32, {0.25f}, true},
        // The type decides the sample size; 64-bit floats are clamped to +-100.
        {"fl64", 16, fl64, {100.0f, -0.5f}, true},
    };
    for (const Case& test : cases)
    {
        ZSampleBuffer buffer;
        LoadBytes(kLoadAIFF, buffer,
                  Form("AIFC",
                       {Chunk("COMM", Comm(1, test.bits, kRate44100, test.type)), Chunk("SSND", Ssnd(test.samples))}));
        // The length is checked before the loop reads as many samples as the row expects.
        ASSERT_EQ(buffer.GetLength(), int32_t(test.expected.size())) << test.type;
        EXPECT_EQ(buffer.IsFloat(), test.isFloat) << test.type;
        for (size_t i = 0; i < test.expected.size(); ++i)
            EXPECT_FLOAT_EQ(buffer.GetChannel(0)[i], test.expected[i]) << test.type << " " << i;
    }
}

// Compressed AIFC is refused with the type named, instead of being read as integers (noise). A plain
// "AIFF" form has no compression type, whatever its "COMM" chunk carries after the rate.
TEST(ZAiffReader, RefusesCompressedAIFC)
{
    struct Case
    {
        const char* type;
        int16_t bits;
        const char* message;
    };
    // "raw " is refused at 16 bits though it loads at 8. In the last row the control character and
    // the quote each appear as "?", so the quoted type in the message stays readable.
    const Case cases[] = {
        {"ulaw", 16, "Unsupported AIFC compression type \"ulaw\"."},
        {"ima4", 16, "Unsupported AIFC compression type \"ima4\"."},
        {"MAC3", 8, "Unsupported AIFC compression type \"MAC3\"."},
        {"raw ", 16, "Unsupported AIFC compression type \"raw \"."},
        {"\x01\"ab", 16, "Unsupported AIFC compression type \"??ab\"."},
    };
    for (const Case& test : cases)
    {
        int32_t code = -1;
        const Bytes file =
            Form("AIFC", {Chunk("COMM", Comm(1, test.bits, kRate44100, test.type)), Chunk("SSND", Ssnd({1, 2}))});
        EXPECT_EQ(LoadError(kLoadAIFF, file, &code), test.message) << test.type;
        // An unsupported type gives code 0, unlike the 256 of a damaged file.
        EXPECT_EQ(code, 0) << test.type;
    }
    // The same "ulaw" type in a plain AIFF form is ignored: 0x7F, 0xFF loads as one 16-bit sample
    // of full scale.
    ZSampleBuffer buffer;
    LoadBytes(kLoadAIFF, buffer,
              Form("AIFF", {Chunk("COMM", Comm(1, 16, kRate44100, "ulaw")), Chunk("SSND", Ssnd({0x7F, 0xFF}))}));
    ASSERT_EQ(buffer.GetLength(), 1);
    EXPECT_EQ(buffer.GetChannel(0)[0], 1.0f);
}

// A stream that cannot tell its size: what its header claims is not allocated before the bytes are there.
TEST(ZAiffReader, UnsizedStreamsAllocateOnlyWhatArrives)
{
    Bytes samples;
    for (int i = 0; i < 100; ++i)
        AppendBE(samples, uint16_t(i * 300), 2);
    const Bytes file = Form("AIFF", {Chunk("COMM", Comm(1, 16)), Chunk("SSND", Ssnd(samples))});
    // PlainStream implements only Read and Write, so the reader can learn the real length only by
    // reading to the end.
    iotest::PlainStream whole(std::string(file.begin(), file.end()));
    ZSampleBuffer buffer;
    LoadAIFF(buffer, whole);
    ASSERT_EQ(buffer.GetLength(), 100);
    // The last sample is 99 * 300 = 29700, about 0.906 of full scale; it shows that the data
    // arrived to its end.
    EXPECT_FLOAT_EQ(buffer.GetChannel(0)[99], float(99 * 300) * 3.0518509e-5f);

    // 256 MiB claimed, 4 bytes there; 2 GiB claimed is beyond the decoded-sample budget.
    struct Case
    {
        uint32_t claimed;
        const char* message;
    };
    const Case cases[] = {{0x10000000, "Invalid file contents. Could not load AIFF samples."},
                          {0x7FFFFFF0, "Audio file is too large to load."}};
    for (const Case& test : cases)
    {
        const Bytes claim = Form("AIFF", {Chunk("COMM", Comm(2, 16)), Chunk("SSND", Ssnd({1, 2, 3, 4}), test.claimed)});
        iotest::PlainStream lying(std::string(claim.begin(), claim.end()));
        EXPECT_EQ(iotest::Catch([&] { LoadAIFF(buffer, lying); }).message, test.message);
        // The buffer still held the 100 samples of the good load. After a failed one it must have
        // neither channels nor memory, so old samples cannot pass for the new file's.
        EXPECT_EQ(buffer.GetChannelArrayCount(), 0);
        EXPECT_EQ(buffer.GetAllocatedLength(), 0u);
    }
}
