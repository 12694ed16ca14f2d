/*
 * Checks how LoadAudioFile picks a reader from a file's name, tries the readers in turn for some
 * other extensions, and reports failure. WAV, ZAF and FLAC contents are made in memory; sox and
 * lame make the AIFF, AIFC and MP3 files once for the suite, in a folder all its tests share. A
 * test places contents under the name it wants to try, loads that path and looks at the resulting
 * shape or error. The last test calls the readers directly, on streams that run out of memory.
 */
#include "library/io/audiofile/ZAudioFileLoader.h"

#include "library/core/streams/ZMemoryStream.h"
#include "library/io/audiofile/ZAiffReader.h"
#include "library/io/audiofile/ZFLACCodec.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "tests/io/audiofile/ZAudioTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
using audiotest::Bytes;

// 16-bit mono PCM WAV of `frames` samples; without a data chunk when frames < 0.
Bytes MakeWAV(int frames)
{
    // The fields depend on each other: 2 bytes per frame, and 44100 * 2 = 88200 bytes per second.
    Bytes fmt;
    audiotest::AppendLE(fmt, 1, 2);
    audiotest::AppendLE(fmt, 1, 2);
    audiotest::AppendLE(fmt, 44100, 4);
    audiotest::AppendLE(fmt, 88200, 4);
    audiotest::AppendLE(fmt, 2, 2);
    audiotest::AppendLE(fmt, 16, 2);
    Bytes body;
    audiotest::Append(body, "WAVE");
    audiotest::Append(body, "fmt ");
    audiotest::AppendLE(body, fmt.size(), 4);
    audiotest::AppendBytes(body, fmt);
    // Zero frames would still write an empty data chunk; only a negative count leaves the chunk
    // out.
    if (frames >= 0)
    {
        audiotest::Append(body, "data");
        audiotest::AppendLE(body, uint64_t(frames) * 2, 4);
        for (int i = 0; i < frames; ++i)
            audiotest::AppendLE(body, uint64_t(uint16_t(int16_t(i * 100))), 2);
    }
    Bytes file;
    audiotest::Append(file, "RIFF");
    // The RIFF size leaves out its own 8-byte header. For 8 frames it is 4 + 24 + 8 + 16 = 52, in
    // a file of 60 bytes.
    audiotest::AppendLE(file, body.size(), 4);
    audiotest::AppendBytes(file, body);
    return file;
}

// Builds a mono ZAF file: a 60-byte header, zero wherever nothing is put, then one 32-bit
// little-endian value per frame.
Bytes MakeZAF(int frames)
{
    Bytes file;
    audiotest::Append(file, "ZAF1");
    // The header needs its full size before put runs, since put writes by index and does not grow
    // the vector.
    file.resize(60, 0);
    auto put = [&](size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            file[at + size_t(i)] = uint8_t(value >> (8 * i));
    };
    put(36, 32000);
    put(40, 1);
    put(44, uint32_t(frames));
    put(48, 0x3F800000u);  // gain 1.0
    for (int i = 0; i < frames; ++i)
        audiotest::AppendLE(file, uint32_t(i << 20), 4);
    return file;
}

// Encodes a stereo ramp with SaveFLAC, so the tests that use it depend on the encoder as well as
// on the reader.
Bytes MakeFLAC()
{
    ZSampleBuffer buffer;
    buffer.SetSampleRate(22050.0);
    buffer.Allocate(2, 700);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < 700; ++i)
            buffer.GetChannel(c)[i] = 0.001f * float(i % 300);
    ZMemoryStream stream;
    SaveFLAC(buffer, stream);
    // The bytes are copied out because the stream ends with this function.
    return Bytes(stream.GetData(), stream.GetData() + stream.GetSize());
}

// Holds the folder in a static pointer, because the suite's set-up is static and its files are
// made once, not for each test.
class ZAudioFileLoader : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The folder has to exist before the first File call, which goes through this pointer.
        folder_ = new iotest::TemporaryFolder();
        audiotest::Run(
            {"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", File("tone.aiff"), "synth", "0.05", "sine", "440"});
        audiotest::Run({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", "-t", "aifc", File("tone.aifc"), "synth",
                        "0.05", "sine", "440"});
        // No test loads this file: it is the input for lame in the next step, which therefore has
        // to come second. Its two channels set the MP3 apart from the mono WAV and AIFF files.
        audiotest::Run(
            {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", File("tone.wav"), "synth", "0.5", "sine", "440"});
        audiotest::Run({"lame", "--quiet", "-b", "128", File("tone.wav"), File("tone.mp3")});
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string File(const std::string& name) { return folder_->File(name); }
    // Copies a made file (or writes bytes) under a new name.
    static std::string Place(const std::string& name, const Bytes& bytes)
    {
        const std::string path = File(name);
        // Needed for names with a folder in them, such as "My.Folder/take"; it does nothing if the
        // folder is there already.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        audiotest::WriteFileBytes(path, bytes);
        return path;
    }
    static std::string PlaceCopy(const std::string& name, const std::string& made)
    {
        return Place(name, audiotest::ReadFileBytes(File(made)));
    }

    static iotest::TemporaryFolder* folder_;
};
iotest::TemporaryFolder* ZAudioFileLoader::folder_ = nullptr;

// Which reader ran shows in the loaded shape: WAV 44100 Hz mono 16 bits (8 frames), sox's AIFF 44100 Hz
// mono, ZAF 32000 Hz, FLAC 22050 Hz stereo, MP3 44100 Hz stereo.
TEST_F(ZAudioFileLoader, PicksTheReaderByExtension)
{
    struct Case
    {
        std::string name;
        // Set apart from the name, so that a row can put any format behind an extension that does
        // not tell it.
        std::string contents;  // "wav", "aiff", "aifc", "zaf", "flac", "mp3"
        double rate;
        int32_t channels;
    };
    // "aifxyz" still leads to the AIFF reader, while "ai" is too short for that and goes through
    // the fallback chain.
    const Case cases[] = {
        {"C:\\Samples\\Kick.WAV", "wav", 44100.0, 1},  // the part after the last backslash names the file
        {"kick.wav", "wav", 44100.0, 1},
        {"loop.aiff", "aiff", 44100.0, 1},
        {"loop.AIFC", "aifc", 44100.0, 1},
        {"loop.aifxyz", "aiff", 44100.0, 1},
        {"pad.ZAF", "zaf", 32000.0, 1},
        {"take.flac", "flac", 22050.0, 2},
        {"take.Flac", "flac", 22050.0, 2},
        {"song.mp3", "mp3", 44100.0, 2},
        {"song.MP3", "mp3", 44100.0, 2},
        // Fallback chain: every reader in turn.
        {"noise.raw", "wav", 44100.0, 1},
        {"loop.ai", "aiff", 44100.0, 1},
        {"My.Folder/take", "zaf", 32000.0, 1},  // the dot belongs to the folder: no extension
        {"pad.dat", "flac", 22050.0, 2},
        {"song.mpeg", "mp3", 44100.0, 2},
        {"song.mpg", "mp3", 44100.0, 2},
    };
    for (const Case& c : cases)
    {
        std::string path;
        if (c.contents == "wav")
            path = Place(c.name, MakeWAV(8));
        else if (c.contents == "zaf")
            path = Place(c.name, MakeZAF(16));
        else if (c.contents == "flac")
            path = Place(c.name, MakeFLAC());
        else if (c.contents == "aiff")
            path = PlaceCopy(c.name, "tone.aiff");
        else if (c.contents == "aifc")
            path = PlaceCopy(c.name, "tone.aifc");
        else
            path = PlaceCopy(c.name, "tone.mp3");
        ZSampleBuffer buffer;
        // Catching the error here lets the assertion name the row and show the message.
        const iotest::Thrown thrown = iotest::Catch([&] { LoadAudioFile(buffer, ZString::FromCString(path.c_str())); });
        ASSERT_FALSE(thrown.thrown) << c.name << ": " << thrown.message;
        EXPECT_GT(buffer.GetLength(), 0) << c.name;
        EXPECT_EQ(buffer.GetSampleRate(), c.rate) << c.name;
        EXPECT_EQ(buffer.GetChannelCount(), c.channels) << c.name;
    }
}

TEST_F(ZAudioFileLoader, ReportsFailuresAsThePartsSay)
{
    struct Case
    {
        std::string name;
        Bytes contents;  // empty: no file at all
        std::string error;  // "" loads without error; "*" any reader's error
    };
    // A valid MP3, so the "song.ogg" row shows a refusal that has nothing to do with damaged
    // contents.
    const Bytes mp3 = audiotest::ReadFileBytes(File("tone.mp3"));
    // The two "x" rows hold the same WAV without a data chunk. Under an unknown extension an empty
    // result is an error; under ".wav" it loads with length 0.
    const Case cases[] = {
        {"song.ogg", mp3, "Unknown audio format {path}."},
        {"missing.xyz", {}, "Unknown audio format {path}."},
        {"x.dat", MakeWAV(-1), "Empty audio file."},
        {"x.wav", MakeWAV(-1), ""},
        {"missing.wav", {}, "*"},
        {"broken.flac", Bytes(100, 7), "Could not load FLAC file."},
        {"noise.mp3", Bytes(3000, 0), ""},  // nothing decodable: empty, no error for a named format
    };
    for (const Case& c : cases)
    {
        // A row without contents only gets a path, and no file is made there.
        const std::string path = c.contents.empty() ? File(c.name) : Place(c.name, c.contents);
        ZSampleBuffer buffer;
        const iotest::Thrown thrown = iotest::Catch([&] { LoadAudioFile(buffer, ZString::FromCString(path.c_str())); });
        if (c.error.empty())
        {
            EXPECT_FALSE(thrown.thrown) << c.name << ": " << thrown.message;
            EXPECT_EQ(buffer.GetLength(), 0) << c.name;
            continue;
        }
        ASSERT_TRUE(thrown.thrown) << c.name;
        if (c.error == "*")
            continue;
        std::string expected = c.error;
        // The message holds the full path, which depends on the temporary folder, so it is filled
        // in at run time; 6 is the length of "{path}".
        if (const size_t at = expected.find("{path}"); at != std::string::npos)
            expected.replace(at, 6, path);
        EXPECT_EQ(thrown.message, expected) << c.name;
        EXPECT_EQ(thrown.code, 0) << c.name;
    }
}

// A named format's reader errors are passed on unchanged, and the file is closed again.
TEST_F(ZAudioFileLoader, NamedReaderErrorsPassUnchanged)
{
    // Counts the process's open descriptors. The listing's own descriptor is in both counts and
    // cancels out.
    auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    const std::string path = Place("bad.zaf", Bytes(10, 1));
    // Counted after the file has been written, so that only what LoadAudioFile opens can change
    // the number.
    const auto before = openFiles();
    ZSampleBuffer buffer;
    const iotest::Thrown thrown = iotest::Catch([&] { LoadAudioFile(buffer, ZString::FromCString(path.c_str())); });
    ASSERT_TRUE(thrown.thrown);
    // Only the start is compared: that much shows the ZAF reader's own error and not the "Unknown
    // audio format" of the fallback.
    EXPECT_TRUE(thrown.message.starts_with("Invalid file contents. ")) << thrown.message;
    EXPECT_EQ(openFiles(), before);
}
}

// No foreign exception leaves any reader: a stream that runs out of memory (std::bad_alloc) once the
// header has been read gives ZException "Out of memory." (0).
TEST_F(ZAudioFileLoader, EveryReaderTurnsOutOfMemoryIntoZException)
{
    using Reader = void (*)(ZSampleBuffer&, ZStream&);
    struct Case
    {
        const char* name;
        Bytes file;
        size_t head;  // bytes that read normally
        Reader read;
    };
    // For WAV and ZAF the readable part is exactly the header, 44 and 60 bytes, so memory runs out
    // at the first sample. The lambdas capture nothing, which lets them convert to the plain
    // function pointer in Reader.
    const Case cases[] = {
        {"wav", MakeWAV(100), 44, [](ZSampleBuffer& b, ZStream& s) { b.LoadWAV(s); }},
        {"aiff", audiotest::ReadFileBytes(File("tone.aiff")), 60, [](ZSampleBuffer& b, ZStream& s) { LoadAIFF(b, s); }},
        {"zaf", MakeZAF(100), 60, [](ZSampleBuffer& b, ZStream& s) { b.LoadZAF(s); }},
        {"flac", MakeFLAC(), 60, [](ZSampleBuffer& b, ZStream& s) { LoadFLAC(b, s, 2147483647); }},
        {"mp3", audiotest::ReadFileBytes(File("tone.mp3")), 1000, [](ZSampleBuffer& b, ZStream& s) { b.LoadMPEG(s); }},
    };
    for (const Case& test : cases)
    {
        // The stream gets only the first `head` bytes, so no file may be shorter than its count.
        audiotest::OutOfMemoryStream stream(Bytes(test.file.begin(), test.file.begin() + std::ptrdiff_t(test.head)));
        ZSampleBuffer buffer;
        // The message and code checked below show that the reader turned std::bad_alloc into its
        // own exception type.
        const iotest::Thrown thrown = iotest::Catch([&] { test.read(buffer, stream); });
        EXPECT_EQ(thrown.message, "Out of memory.") << test.name;
        EXPECT_EQ(thrown.code, 0) << test.name;
    }
}
