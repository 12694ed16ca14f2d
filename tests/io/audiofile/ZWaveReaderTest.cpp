/*
 * Builds WAVE files in memory, loads them through ZSampleBuffer and compares shape, samples or
 * error with what the bytes imply. Chunk, Format, Pcm16 and Floats make the pieces and Riff joins
 * them under a header; a chunk can be given a wrong size field on purpose. LoadWAV reads samples
 * from a stream, while LoadWAVFile takes a path and also attaches a ZWaveChunkList holding chunks
 * other than the format and the data. Files made by sox give an independent encoder's view, and
 * mutated, unsized and sparse streams cover input whose claims do not match its contents.
 */
#include "library/io/audiofile/ZWaveReader.h"

#include "library/core/containers/ZBuffer.h"
#include "library/io/audiofile/ZPCMConversion.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "library/io/streams/ZFileStream.h"
#include "tests/io/audiofile/ZAudioTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace audiotest;

namespace
{
// Wraps the member function in the form that LoadBytes, LoadError and FuzzLoader take.
const Loader kLoadWAV = [](ZSampleBuffer& buffer, ZStream& stream) { buffer.LoadWAV(stream); };

// A sizeField of -1 stands for the real body size; a value from 0 up is written as it is, so a
// chunk can misstate its length. The parameter is 64 bits wide so that 0x80000000 stays positive.
// The pad byte depends on the real body and is not counted: 5 bytes give a size field of 5 and 8 +
// 5 + 1 = 14 bytes in all.
Bytes Chunk(const char* id, const Bytes& body, int64_t sizeField = -1)
{
    Bytes out;
    Append(out, id);
    AppendLE(out, uint32_t(sizeField >= 0 ? sizeField : int64_t(body.size())), 4);
    AppendBytes(out, body);
    if (body.size() % 2)
        out.push_back(0);
    return out;
}

// Returns the 16-byte body of a plain format chunk, without identifier and size. Byte rate and
// frame width are derived from the other fields: 2 channels at 44100 Hz and 16 bits give 176400
// and 4. The divisions truncate, so one channel of 4 bits gets a frame width of 0.
Bytes Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    Bytes body;
    AppendLE(body, tag, 2);
    AppendLE(body, channels, 2);
    AppendLE(body, rate, 4);
    AppendLE(body, rate * channels * bits / 8, 4);
    AppendLE(body, channels * bits / 8, 2);
    AppendLE(body, bits, 2);
    return body;
}

// The RIFF size field stays 0 in the files made here. They load all the same, so the reader must
// not start to depend on that field.
Bytes Riff(const std::vector<Bytes>& chunks)
{
    Bytes out;
    Append(out, "RIFF");
    AppendLE(out, 0, 4);
    Append(out, "WAVE");
    for (const Bytes& chunk : chunks)
        AppendBytes(out, chunk);
    return out;
}

Bytes Pcm16(std::initializer_list<int16_t> values)
{
    Bytes out;
    for (int16_t v : values)
        AppendLE(out, uint16_t(v), 2);
    return out;
}

// Stores the bit patterns, so 32-bit float samples can be compared exactly after loading.
Bytes Floats(const std::vector<float>& values)
{
    Bytes out;
    for (float v : values)
        AppendLE(out, std::bit_cast<uint32_t>(v), 4);
    return out;
}

// Writes the interleaved test signal as raw 32-bit floats and lets sox make a file from it.
std::string MakeWithSox(const iotest::TemporaryFolder& folder, const std::string& name, int channels, int rate,
                        const std::string& options, const std::vector<float>& signal)
{
    const std::string raw = folder.File(name + ".raw");
    Bytes bytes(signal.size() * 4);
    std::memcpy(bytes.data(), signal.data(), bytes.size());
    WriteFileBytes(raw, bytes);
    const std::string out = folder.File(name);
    // Raw input has no header, so its rate, encoding, width and channel count have to be spelled
    // out. -D turns off dither, which would add noise that the tolerances do not allow for.
    std::vector<std::string> argv = {"sox", "-D",
                                     "-t",  "raw",
                                     "-r",  std::to_string(rate),
                                     "-e",  "floating-point",
                                     "-b",  "32",
                                     "-c",  std::to_string(channels),
                                     raw};
    // sox applies format options to the file named after them, so these words must stand between
    // the input and the output to describe the output.
    for (const std::string& word : testsupport::Words(options))
        argv.push_back(word);
    argv.push_back(out);
    audiotest::Run(argv);
    return out;
}
}

TEST(ZWaveReader, LoadsFilesMadeBySox)
{
    struct Case
    {
        const char* options;
        int bits;
        bool isFloat;
        // Rounding to the format's step (sox scales by 2^(n-1)), the reader's 1/(2^(n-1)-1) scale, and
        // for 8 bits its centre of 127 where sox writes 128.
        float tolerance;
    };
    // Example for 8 bits: sox writes silence as 128, which is read as (128 - 127) / 127 = 0.0079,
    // within the allowed 2.5 / 127 = 0.0197.
    const Case cases[] = {
        {"-b 8 -e unsigned-integer", 8, false, 2.5f / 127.0f},
        {"-b 16 -e signed-integer", 16, false, 1.5f / 32767.0f},
        {"-b 24 -e signed-integer", 24, false, 1.5f / 8388607.0f + 1e-7f},
        {"-b 32 -e signed-integer", 32, false, 1e-7f},
        {"-b 32 -e floating-point", 32, true, 1e-7f},  // sox passes samples through 32-bit integers
        {"-b 64 -e floating-point", 64, true, 1e-7f},
    };
    iotest::TemporaryFolder folder;
    for (int channels : {1, 2, 3})
    {
        const std::vector<float> signal = TestSignal(1500, channels);
        for (const Case& test : cases)
        {
            // Depth 32 occurs both as integer and as float, so the letter keeps the file names
            // apart, as in 32f_2.wav.
            const std::string name =
                std::to_string(test.bits) + (test.isFloat ? "f" : "i") + "_" + std::to_string(channels) + ".wav";
            const std::string path = MakeWithSox(folder, name, channels, 44100, test.options, signal);
            ZSampleBuffer buffer;
            LoadWAVFile(buffer, ZString(path.c_str()));
            SCOPED_TRACE(name);
            ASSERT_EQ(buffer.GetChannelCount(), channels);
            ASSERT_EQ(buffer.GetLength(), 1500);
            EXPECT_EQ(buffer.GetSampleRate(), 44100.0);
            EXPECT_EQ(buffer.GetBitDepth(), test.bits);
            EXPECT_EQ(buffer.IsFloat(), test.isFloat);
            ASSERT_NE(buffer.GetChunkList(), nullptr);
            float worst = 0.0f;
            for (int f = 0; f < 1500; ++f)
                for (int c = 0; c < channels; ++c)
                    worst = std::max(worst, std::fabs(buffer.GetChannel(c)[f] - signal[size_t(f) * channels + c]));
            EXPECT_LE(worst, test.tolerance);
        }
    }
}

TEST(ZWaveReader, SixteenBitStereoShape)
{
    Bytes data(4000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7);
    // The header takes 12 bytes for RIFF, 24 for the format chunk and 8 for the data chunk's
    // identifier and size, 44 in all. 4000 bytes at 4 per frame make 1000 frames.
    const Bytes file = Riff({Chunk("fmt ", Format(1, 2, 44100, 16)), Chunk("data", data)});
    ASSERT_EQ(file.size(), 44u + 4000u);
    ZSampleBuffer buffer;
    LoadBytes(kLoadWAV, buffer, file);
    EXPECT_EQ(buffer.GetChannelCount(), 2);
    EXPECT_EQ(buffer.GetLength(), 1000);
    EXPECT_EQ(buffer.GetSampleRate(), 44100.0);
    EXPECT_EQ(buffer.GetBitDepth(), 16);
    EXPECT_FALSE(buffer.IsFloat());
    // Frame 0 of channel 1 lies in bytes 2 and 3, which are 14 and 21: 21 * 256 + 14 = 5390, about
    // 0.1645 after scaling.
    EXPECT_FLOAT_EQ(buffer.GetChannel(1)[0], float(int16_t(uint16_t(data[2] | data[3] << 8))) * 3.0518509e-5f);
}

TEST(ZWaveReader, FloatFilesMonoAndStereoRuns)
{
    // More than one 512-frame run, with a short last run.
    for (int channels : {1, 2})
    {
        // 1300 frames split into runs of 512, 512 and 276.
        const std::vector<float> signal = TestSignal(1300, channels);
        const Bytes file =
            Riff({Chunk("fmt ", Format(3, uint16_t(channels), 48000, 32)), Chunk("data", Floats(signal))});
        ZSampleBuffer buffer;
        LoadBytes(kLoadWAV, buffer, file);
        ASSERT_EQ(buffer.GetLength(), 1300);
        EXPECT_TRUE(buffer.IsFloat());
        for (int f = 0; f < 1300; ++f)
            for (int c = 0; c < channels; ++c)
                ASSERT_EQ(buffer.GetChannel(c)[f], signal[size_t(f) * channels + c]);
        // Index 1300 is the first guard; a last run written at its full 512 frames would overwrite
        // it.
        EXPECT_EQ(buffer.GetChannel(0)[1300], 0.0f);
    }
}

TEST(ZWaveReader, ExtensibleFloatIsReadAsFloat)
{
    // Tag 0xFFFE moves the real format into an extension. After the 16 plain bytes come 8 bytes of
    // size, valid bits and mask, then the sub-format, whose first two bytes decide between integer
    // and float.
    Bytes format = Format(0xFFFE, 1, 48000, 32);
    AppendLE(format, 22, 2);  // extension size
    AppendLE(format, 32, 2);  // valid bits
    AppendLE(format, 4, 4);  // channel mask
    AppendLE(format, 3, 2);  // sub-format: IEEE float
    Append(format, "\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71");
    // Brings the body to the 40 bytes of an extensible format chunk.
    format.resize(40);
    const Bytes file = Riff({Chunk("fmt ", format), Chunk("data", Floats({0.25f, -0.75f}))});
    ZSampleBuffer buffer;
    LoadBytes(kLoadWAV, buffer, file);
    ASSERT_EQ(buffer.GetLength(), 2);
    EXPECT_TRUE(buffer.IsFloat());
    EXPECT_EQ(buffer.GetChannel(0)[1], -0.75f);
}

TEST(ZWaveReader, SkipsOddChunksAndHandlesEarlyEnds)
{
    // LIST of odd size 5 before "fmt " is skipped as 6 bytes.
    const Bytes list = Chunk("LIST", {1, 2, 3, 4, 5});
    ZSampleBuffer buffer;
    // If the pad byte were not skipped, the walk would be one byte off and would not recognize the
    // format chunk.
    LoadBytes(kLoadWAV, buffer, Riff({list, Chunk("fmt ", Format(1, 1, 8000, 16)), Chunk("data", Pcm16({32767, 0}))}));
    EXPECT_EQ(buffer.GetLength(), 2);
    EXPECT_EQ(buffer.GetChannel(0)[0], 1.0f);

    struct Case
    {
        const char* name;
        Bytes file;
    };
    // Input that ends between two chunks, or while one is being skipped, is no error and gives an
    // empty buffer. The JUNK chunk claims 0x7FFFFFF0 bytes and has none.
    const Case empties[] = {
        {"header only", Riff({})},
        {"ends after fmt", Riff({Chunk("fmt ", Format(1, 1, 8000, 16))})},
        {"skip runs past the end", Riff({Chunk("fmt ", Format(1, 1, 8000, 16)), Chunk("JUNK", {}, 0x7FFFFFF0)})},
    };
    for (const Case& test : empties)
    {
        ZSampleBuffer result;
        // Allocated beforehand, so that a length of 0 proves the loader emptied the buffer and did
        // not just leave it alone.
        result.Allocate(1, 10);
        LoadBytes(kLoadWAV, result, test.file);
        EXPECT_EQ(result.GetLength(), 0) << test.name;
    }
}

TEST(ZWaveReader, RefusesDamagedHeaders)
{
    const Bytes fmt16 = Chunk("fmt ", Format(1, 1, 8000, 16));
    Bytes rifx = Riff({fmt16, Chunk("data", Pcm16({1}))});
    rifx[3] = 'X';
    Bytes notWave = Riff({});
    notWave[8] = 'A';
    // Announces 16 bytes of format but supplies 2.
    Bytes cutFormat = Riff({});
    Append(cutFormat, "fmt ");
    AppendLE(cutFormat, 16, 4);
    AppendLE(cutFormat, 1, 2);
    // Here the size field itself is cut after 2 of its 4 bytes; noChunkSize below ends right after
    // the identifier.
    Bytes noDataSize = Riff({fmt16});
    Append(noDataSize, "data");
    AppendLE(noDataSize, 0, 2);
    Bytes noChunkSize = Riff({fmt16});
    Append(noChunkSize, "JUNK");
    Bytes partialId = Riff({fmt16});
    Append(partialId, "da");
    Bytes shortFormat = Format(1, 1, 8000, 16);

    struct Case
    {
        const char* name;
        Bytes file;
        const char* message;
        int32_t code;
    };
    // The message tells which step gave up. Size fields are read as signed 32-bit numbers, so
    // 0xFFFFFFFD is -3 and 0x80000000 is negative, and both are refused. Unsupported depths carry
    // the conversion's own message with code 0, the other rows code 256. In the last row the chunk
    // claims 5 bytes where 4 follow, so even one missing byte fails the load.
    const Case cases[] = {
        {"short header", {'R', 'I', 'F', 'F', 0, 0}, "Invalid file contents. No WAVe header found.", 256},
        {"RIFX", rifx, "Invalid file contents. The stream is not a RIFF standard file.", 256},
        {"not WAVE", notWave, "Invalid file contents. Note a WAVe file.", 256},
        {"cut format", cutFormat, "Invalid file contents. No format chunk found.", 256},
        {"format tag 2", Riff({Chunk("fmt ", Format(2, 1, 8000, 16))}),
         "Invalid file contents. Invalid WAVe file format tag contents.", 256},
        {"format chunk of 8 bytes", Riff({Chunk("fmt ", shortFormat, 8)}),
         "Invalid file contents. Invalid format chunk length.", 256},
        {"no data size", noDataSize, "Invalid file contents. No data chunk length found.", 256},
        {"data size 0", Riff({fmt16, Chunk("data", {}, 0)}), "Invalid file contents. Invalid data chunk length.", 256},
        {"data size negative", Riff({fmt16, Chunk("data", {}, 0x80000000)}),
         "Invalid file contents. Invalid data chunk length.", 256},
        {"no chunk size", noChunkSize, "Invalid file contents. No unknown chunk length found.", 256},
        {"chunk size -3", Riff({fmt16, Chunk("JUNK", {}, 0xFFFFFFFD)}),
         "Invalid file contents. Invalid unknown chunk length.", 256},
        {"partial identifier", partialId, "Invalid file contents. No chunk identifier found.", 256},
        {"data before format", Riff({Chunk("data", Pcm16({1, 2}))}), "Invalid file contents. No format chunk found.",
         256},
        {"zero channels", Riff({Chunk("fmt ", Format(1, 0, 8000, 16)), Chunk("data", Pcm16({1, 2}))}),
         "Invalid file contents. Invalid channel count.", 256},
        {"4 bits", Riff({Chunk("fmt ", Format(1, 1, 8000, 4)), Chunk("data", Pcm16({1, 2}))}),
         "Invalid source bitrate.", 0},
        {"12 bits", Riff({Chunk("fmt ", Format(1, 1, 8000, 12)), Chunk("data", Pcm16({1, 2}))}),
         "Invalid source bitrate.", 0},
        {"data longer than the file", Riff({fmt16, Chunk("data", Pcm16({1, 2}), 0x7FFFFFFF)}),
         "Invalid file contents. Could not load WAV samples.", 256},
        {"data one byte short", Riff({fmt16, Chunk("data", Pcm16({1, 2}), 5)}),
         "Invalid file contents. Could not load WAV samples.", 256},
    };
    for (const Case& test : cases)
    {
        // No row expects -1, so a code that was not filled in shows up as a failure.
        int32_t code = -1;
        EXPECT_EQ(LoadError(kLoadWAV, test.file, &code), test.message) << test.name;
        EXPECT_EQ(code, test.code) << test.name;
    }
}

TEST(ZWaveReader, ChunkListKeepsChunksInFileOrder)
{
    // Nine header fields take 36 bytes and one loop of six fields 24, 60 in all. The fourth value
    // is the unity note 60 and the eighth the loop count; the loop's third and fourth values are
    // its start and end.
    Bytes smpl;
    for (uint32_t v : {1u, 2u, 22675u, 60u, 0u, 0u, 0u, 1u, 0u})
        AppendLE(smpl, v, 4);
    for (uint32_t v : {0u, 0u, 100u, 900u, 0u, 0u})
        AppendLE(smpl, v, 4);
    ASSERT_EQ(smpl.size(), 60u);
    // Seven bytes are an odd size, so the chunk gets a pad byte. 0xFE is read as a signed byte,
    // giving the fine tune of -2.
    const Bytes inst = {60, 0xFE, 3, 10, 100, 1, 127};
    const Bytes big(2 << 20, 0);
    const Bytes fmt = Chunk("fmt ", Format(1, 1, 8000, 16));
    iotest::TemporaryFolder folder;
    const std::string path = folder.File("chunks.wav");
    WriteFileBytes(path, Riff({Chunk("LIST", {1, 2, 3}), fmt, Chunk("smpl", smpl), Chunk("inst", inst),
                               Chunk("data", Pcm16({100, 200, 300})), Chunk("cue ", {9, 9})}));
    ZSampleBuffer buffer;
    LoadWAVFile(buffer, ZString(path.c_str()));
    EXPECT_EQ(buffer.GetLength(), 3);
    const ZWaveChunkList* list = buffer.GetChunkList();
    ASSERT_NE(list, nullptr);
    // The format and data chunks are not kept in the list, but the walk goes on behind the data
    // and picks up the last chunk there.
    ASSERT_EQ(list->GetCount(), 4);
    const char* ids[] = {"LIST", "smpl", "inst", "cue "};
    // The stored size fields are rounded up to even, 3 to 4 and 7 to 8, and the stored bytes
    // include the pad byte and the 8 bytes of identifier and size.
    const int32_t sizes[] = {4, 60, 8, 2};
    for (int32_t i = 0; i < 4; ++i)
    {
        const ZBuffer& chunk = list->GetChunk(i);
        EXPECT_EQ(std::memcmp(chunk.GetData(), ids[i], 4), 0) << i;
        int32_t size = 0;
        std::memcpy(&size, chunk.GetData() + 4, 4);
        EXPECT_EQ(size, sizes[i]);
        EXPECT_EQ(chunk.GetSize(), sizes[i] + 8);
    }
    EXPECT_TRUE(list->hasSampler);
    EXPECT_TRUE(list->hasLoop);
    EXPECT_TRUE(list->hasInstrument);
    EXPECT_EQ(list->samplerHeader.midiUnityNote, 60u);
    EXPECT_EQ(list->samplerHeader.sampleLoops, 1u);
    EXPECT_EQ(list->firstLoop.start, 100u);
    EXPECT_EQ(list->firstLoop.end, 900u);
    EXPECT_EQ(list->instrument.fineTune, -2);
    EXPECT_EQ(list->instrument.highVelocity, 127);

    // A 2 MiB chunk between "fmt " and "data" ends the walk; the samples still load.
    WriteFileBytes(path, Riff({Chunk("LIST", {1, 2}), fmt, Chunk("JUNK", big), Chunk("data", Pcm16({5, 6})),
                               Chunk("smpl", smpl)}));
    LoadWAVFile(buffer, ZString(path.c_str()));
    EXPECT_EQ(buffer.GetLength(), 2);
    ASSERT_NE(buffer.GetChunkList(), nullptr);
    // The buffer held a list of 4 chunks from the first load, so a count of 1 also shows that the
    // list is replaced. The sampler chunk lies behind the point where the walk ended.
    EXPECT_EQ(buffer.GetChunkList()->GetCount(), 1);
    EXPECT_FALSE(buffer.GetChunkList()->hasSampler);
}

TEST(ZWaveReader, ChunkListLoadPositionsAtDataAndRefusesBrokenSizes)
{
    const Bytes file = Riff({Chunk("fmt ", Format(1, 1, 8000, 16)), Chunk("data", Pcm16({1, 2}))});
    ZMemoryStream stream;
    Bytes copy = file;
    stream.AttachMemory(copy.data(), int64_t(copy.size()));
    ZWaveChunkList list;
    list.Load(stream);
    EXPECT_EQ(list.GetCount(), 0);
    // 12 bytes of header, 24 of format chunk and 4 of data identifier: the stream stops just
    // before the data size, ready for a caller to read it.
    EXPECT_EQ(stream.GetPosition(), 12 + 24 + 4);

    // The size is negative as a signed 32-bit number; following it would move the walk backward.
    Bytes broken = Riff({Chunk("fmt ", Format(1, 1, 8000, 16)), Chunk("JUNK", {}, 0x80000000)});
    ZMemoryStream brokenStream;
    brokenStream.AttachMemory(broken.data(), int64_t(broken.size()));
    try
    {
        list.Load(brokenStream);
        FAIL();
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage(), ZString("Invalid file contents. The file format seems to be broken."));
    }
}

// A chunk walk that breaks off behind the data must not cost the samples already loaded:
// LoadWAVFile returns normally and a list is still attached. The same kind of cut ahead of the
// data makes LoadWAV throw.
TEST(ZWaveReader, BrokenChunkListKeepsSamples)
{
    iotest::TemporaryFolder folder;
    const std::string path = folder.File("tail.wav");
    Bytes file = Riff({Chunk("fmt ", Format(1, 1, 8000, 16)), Chunk("data", Pcm16({7, 8}))});
    Append(file, "JU");  // a cut identifier after the data
    WriteFileBytes(path, file);
    ZSampleBuffer buffer;
    LoadWAVFile(buffer, ZString(path.c_str()));
    EXPECT_EQ(buffer.GetLength(), 2);
    ASSERT_NE(buffer.GetChunkList(), nullptr);
}

TEST(ZWaveReader, MissingFileThrows)
{
    ZSampleBuffer buffer;
    EXPECT_THROW(LoadWAVFile(buffer, "/nonexistent/aurovane/none.wav"), ZException);
}

TEST(ZWaveReader, SurvivesMutatedFiles)
{
    Bytes smpl(60, 0);
    // Byte 28 is the low byte of the eighth field, the loop count, so the 24 bytes after the
    // 36-byte header are read as one loop.
    smpl[28] = 1;
    const Bytes files[] = {
        Riff({Chunk("LIST", {1, 2, 3}), Chunk("fmt ", Format(1, 2, 44100, 16)),
              Chunk("data", Pcm16({1, 2, 3, 4, 5, 6}))}),
        Riff({Chunk("fmt ", Format(3, 2, 48000, 32)), Chunk("data", Floats(TestSignal(40, 2)))}),
        Riff({Chunk("fmt ", Format(1, 3, 8000, 24)), Chunk("smpl", smpl), Chunk("data", Bytes(90, 0x55))}),
    };
    // Runs the sample reader and the chunk walk over the same mutated bytes. The list has to start
    // at the RIFF header, hence the seek back. When LoadWAV throws, the walk is not reached.
    const Loader withChunks = [](ZSampleBuffer& buffer, ZStream& stream)
    {
        buffer.LoadWAV(stream);
        stream.Seek(0, ZStream::kSeekStart);
        ZWaveChunkList list;
        list.Load(stream);
    };
    // Fixed seeds, a different one for each file, let a failing run be repeated.
    uint32_t seed = 1;
    for (const Bytes& file : files)
        FuzzLoader(withChunks, file, seed++, 1500);
}

// The data is read in pieces straight into the channels; pieces that end inside a frame's run give the
// same samples as converting the whole block at once.
TEST(ZWaveReader, PiecesGiveTheSameSamplesAsOneBlock)
{
    std::mt19937 random(11);
    for (int bits : {8, 16, 24, 32, 64})
    {
        const int channels = 3;
        // Each depth gives about 210000 bytes of data. Frames are 3, 6, 9, 12 or 24 bytes wide,
        // none a power of two, so a piece of 64 KiB cannot end on a frame boundary: 65536 = 3 *
        // 21845 + 1.
        const int frames = 70000 / (bits / 8);  // over 64 KiB of frames, which are 3 x bits / 8 bytes wide
        Bytes data(size_t(frames) * channels * (bits / 8));
        for (uint8_t& b : data)
            b = uint8_t(random());
        // Byte 7 is the top byte of a little-endian double. With 0x3F there the values lie between
        // 2^-15 and 2, so random bytes cannot form a NaN or an infinity or reach the limit of 100.
        if (bits == 64)
            for (size_t i = 0; i < data.size(); i += 8)
                data[i + 7] = 0x3F;  // modest doubles
        const uint16_t tag = bits == 64 ? 3 : 1;
        ZSampleBuffer loaded;
        LoadBytes(kLoadWAV, loaded,
                  Riff({Chunk("fmt ", Format(tag, channels, 48000, uint16_t(bits))), Chunk("data", data)}));
        ZSampleBuffer expected;
        ConvertPCMToSamples(expected, data.data(), int32_t(data.size()), bits, channels, bits == 64, 0, 0);
        ASSERT_EQ(loaded.GetLength(), frames) << bits;
        // Comparing bit patterns is stricter than comparing floats: 0 and -0 count as different.
        for (int c = 0; c < channels; ++c)
            for (int f = 0; f < frames; ++f)
                ASSERT_EQ(std::bit_cast<uint32_t>(loaded.GetChannel(c)[f]),
                          std::bit_cast<uint32_t>(expected.GetChannel(c)[f]))
                    << bits << " bits, channel " << c << ", frame " << f;
    }
}

// A stream that cannot tell its size loads as well; what its header claims is allocated only once the
// bytes are there (before, up to 2 GB for a header alone). Claims beyond the decoded-sample budget are
// refused before anything is read or allocated, also from a stream that tells its (huge) size.
TEST(ZWaveReader, ClaimsAreCheckedBeforeAllocating)
{
    const Bytes fmt = Chunk("fmt ", Format(1, 2, 44100, 16));
    const Bytes file = Riff({fmt, Chunk("data", Pcm16({1, 2, 3, 4, 5, 6}))});
    UnsizedStream whole(file);
    ZSampleBuffer buffer;
    buffer.LoadWAV(whole);
    ASSERT_EQ(buffer.GetLength(), 3);
    EXPECT_FLOAT_EQ(buffer.GetChannel(1)[2], 6.0f * 3.0518509e-5f);

    struct Case
    {
        uint32_t claimed;
        const char* message;
    };
    // The budget applies to the samples as floats. 0x20000000 bytes are 2^28 samples of 16 bits,
    // exactly 1 GiB as floats, so this claim passes the budget and fails on its missing bytes.
    // 0x7FFFFFF0 bytes would need almost 4 GiB and are refused by the budget.
    const Case cases[] = {{0x20000000, "Invalid file contents. Could not load WAV samples."},
                          {0x7FFFFFF0, "Audio file is too large to load."}};
    for (const Case& test : cases)
    {
        const Bytes claim = Riff({fmt, Chunk("data", Pcm16({1, 2}), test.claimed)});
        UnsizedStream lying(claim);
        EXPECT_EQ(iotest::Catch([&] { buffer.LoadWAV(lying); }).message, test.message) << test.claimed;
        // The buffer held 3 frames from the load above, so a failed load leaves neither the old
        // channels nor partly filled new ones.
        EXPECT_EQ(buffer.GetChannelArrayCount(), 0);
        EXPECT_EQ(buffer.GetAllocatedLength(), 0u);
    }

    // A file of 2 GiB of 16-bit stereo samples (4 GiB as floats): refused after its header.
    Bytes head = Riff({fmt});
    Append(head, "data");
    AppendLE(head, 0x7FFFFFF0, 4);
    // The reported size agrees with the claim, so comparing the claim with the stream's size would
    // not refuse it; the budget has to.
    SparseStream huge(head, int64_t(head.size()) + 0x7FFFFFF0);
    EXPECT_EQ(iotest::Catch([&] { buffer.LoadWAV(huge); }).message, "Audio file is too large to load.");
    // The header is 12 + 24 + 8 = 44 bytes, and not one byte of sample data is read after it.
    EXPECT_EQ(huge.read, int64_t(head.size()));
    EXPECT_EQ(buffer.GetAllocatedLength(), 0u);
}
