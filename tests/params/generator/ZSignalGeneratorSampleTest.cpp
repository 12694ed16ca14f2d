/*
 * Checks how a signal generator turns audio into its own forms: a recording into a stored harmonic
 * spectrum, a single period into the custom cycle, and a plain sine into harmonics. Synthesised
 * tones are written as WAV, FLAC or MP3, read back through the audio loader and handed to the
 * generator. The harmonic levels it stores are then compared in decibels with a direct Fourier sum
 * over the decoded samples, which keeps codec loss out of the result. Further tests cover level
 * limits, an empty sample and analyses that must fail without touching the stored spectrum.
 */
#include "library/params/generator/ZSignalGenerator.h"

#include "library/io/audiofile/ZAudioFileLoader.h"
#include "library/io/audiofile/ZFLACCodec.h"
#include "tests/io/audiofile/ZAudioTestSupport.h"
#include "tests/params/generator/ZSignalGeneratorTestSupport.h"
#include "tests/support/ZLoggedLibraryTest.h"
#include "tests/support/ZThrown.h"
#include "tests/support/ZUtf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kSampleCycle = ZSignalGenerator::kCycle;
using generatortest::NewGenerator;

class ZSignalGeneratorSampleTest : public testsupport::LoggedLibraryTest
{
protected:
    iotest::TemporaryFolder folder;
};

// Harmonics 1 .. 16 at amplitudes 0.2 / h, sine phases.
std::vector<float> SampleTone(int32_t frames, double hertz, double rate)
{
    std::vector<float> x(static_cast<size_t>(frames), 0.0f);
    for (int32_t i = 0; i < frames; ++i)
    {
        // Summed in double and narrowed once. The amplitudes add up to at most 0.2 * (1 + 1/2 +
        // ... + 1/16), about 0.68, so the tone fits the 16-bit range of the writers below.
        double v = 0;
        for (int h = 1; h <= 16; ++h)
            v += 0.2 / h * std::sin(2 * std::numbers::pi * hertz * h * i / rate);
        x[size_t(i)] = float(v);
    }
    return x;
}

// 16-bit mono PCM WAV.
void WriteTestWave(const std::string& path, const std::vector<float>& x, int rate)
{
    audiotest::Bytes b;
    // Two bytes per sample: 441 samples give data = 882 and a RIFF size of 36 + 882 = 918, which
    // is the 44-byte header plus data less the 8 bytes of the RIFF tag and size field.
    const uint32_t data = uint32_t(x.size() * 2);
    audiotest::Append(b, "RIFF");
    audiotest::AppendLE(b, 36 + data, 4);
    audiotest::Append(b, "WAVEfmt ");
    audiotest::AppendLE(b, 16, 4);
    audiotest::AppendLE(b, 1, 2);
    audiotest::AppendLE(b, 1, 2);
    audiotest::AppendLE(b, uint64_t(rate), 4);
    audiotest::AppendLE(b, uint64_t(rate) * 2, 4);
    audiotest::AppendLE(b, 2, 2);
    audiotest::AppendLE(b, 16, 2);
    audiotest::Append(b, "data");
    audiotest::AppendLE(b, data, 4);
    // The cast through uint16_t keeps the two's complement bits of a negative sample without sign
    // extension: -1 is stored as FF FF. Input has to lie within -1 .. 1 to fit int16_t.
    for (float v : x)
        audiotest::AppendLE(b, uint64_t(uint16_t(int16_t(std::lround(v * 32767.0)))), 2);
    audiotest::WriteFileBytes(path, b);
}

// Encodes with the library's own FLAC writer, so the FLAC cases exercise saving as well as
// loading. The copy exists because x is const while the channel array holds writable pointers.
void WriteTestFlac(const std::string& path, const std::vector<float>& x, int rate)
{
    ZSampleBuffer buffer;
    std::vector<float> copy = x;
    float* channels[1] = {copy.data()};
    buffer.SetSamples(channels, 1, int32_t(copy.size()), 0);
    buffer.SetSampleRate(rate);
    buffer.SetBitDepth(24);
    ZMemoryStream stream;
    SaveFLAC(buffer, stream);
    audiotest::WriteFileBytes(path, audiotest::Bytes(stream.GetData(), stream.GetData() + stream.GetSize()));
}

// Runs the lame command-line encoder, which must be installed. Raw input has no header, so the
// options carry the format; lame takes the rate in kHz, hence 48000 / 1000.0.
void WriteTestMp3(const iotest::TemporaryFolder& folder, const std::string& path, const std::vector<float>& x, int rate)
{
    audiotest::Bytes raw;
    for (float v : x)
        audiotest::AppendLE(raw, uint64_t(uint16_t(int16_t(std::lround(v * 32767.0)))), 2);
    audiotest::WriteFileBytes(folder.File("in.raw"), raw);
    audiotest::Run({"lame", "--quiet", "-r", "-s", std::to_string(rate / 1000.0), "--bitwidth", "16", "--signed",
                    "--little-endian", "-m", "m", "-b", "320", folder.File("in.raw"), path});
}

// |DFT| of x[0 .. L) at harmonic k of the period L.
double PeriodHarmonicMagnitude(const float* x, int32_t L, int k)
{
    // The sum isn't normalised: a sine of amplitude 0.2 over L = 192 gives 0.2 * 192 / 2 = 19.2.
    // Callers divide by harmonic 1, which cancels the factor. L must be a whole period, or
    // neighbouring harmonics leak in.
    std::complex<double> sum = 0;
    for (int32_t i = 0; i < L; ++i)
        sum += double(x[i]) * std::polar(1.0, -2 * std::numbers::pi * k * i / L);
    return std::abs(sum);
}

// The harmonic levels of a cycle (relative to harmonic 1, in dB) from its stored magnitudes.
double StoredHarmonicLevelDb(const float* magnitudes, int k)
{
    // Magnitudes are stored as square roots of amplitude, so they are squared before the
    // logarithm. A harmonic at half the amplitude is stored at 0.707 of harmonic 1; squared that
    // is 0.5, or -6.02 dB.
    return 20 * std::log10(double(magnitudes[k - 1]) * magnitudes[k - 1] / (double(magnitudes[0]) * magnitudes[0]));
}

TEST_F(ZSignalGeneratorSampleTest, AFilesAveragedPeriodBecomesTheSampleSpectrum)
{
    const int rate = 48000;
    const std::vector<float> tone = SampleTone(rate, 250.0, rate);
    const std::string files[] = {folder.File("tone.wav"), folder.File("tone.flac"), folder.File("tone.mp3")};
    WriteTestWave(files[0], tone, rate);
    WriteTestFlac(files[1], tone, rate);
    WriteTestMp3(folder, files[2], tone, rate);
    for (const std::string& file : files)
    {
        auto g = NewGenerator();
        g->Normalize = false;
        g->DetectionMode = 1;
        LoadAudioFile(g->SampleBuffer, testsupport::FromStd(file));
        g->AnalyzeSample();
        ASSERT_TRUE(g->SampleAvailable) << file << ": " << testsupport::ToStd(g->AnalysisMessage);
        // rfind with position 0 matches at the start alone, so this tests the prefix and leaves
        // the pitch figure open.
        EXPECT_EQ(testsupport::ToStd(g->AnalysisMessage).rfind("Sample was analyzed successfully.\nDetected pitch ", 0),
                  0u);
        EXPECT_EQ(g->Mode, ZSignalGenerator::kModeHarmonics);
        EXPECT_EQ(g->HarmonicCount, 256);

        // The same period taken from the decoded file: the first rising zero crossing of the window, then
        // the next crossing of its level about one period later.
        const int32_t n = g->SampleBuffer.GetLength();
        // With n = 48000 this is min(9600, 31616) = 9600. Shorter files move the window back so
        // that 16384 samples remain, but not before sample 0.
        const int32_t start = std::max(0, std::min(int32_t(n * 0.2), n - 16384));
        const float* x = g->SampleBuffer.GetChannel(0) + start;
        int32_t m = 1;
        while (!(x[m - 1] < 0 && x[m] >= 0))
            ++m;
        const float o = x[m];
        // Starts about 148 samples on, since the level o would otherwise be met at once at m
        // itself. For a 192-sample period the loop stops at j = 194, and L = j - 2 is the distance
        // between the crossings.
        int32_t j = 150;
        while (!(x[m + j - 3] < o && x[m + j - 2] >= o))
            ++j;
        const int32_t L = j - 2;
        ASSERT_EQ(L, 192) << file;
        const double first = PeriodHarmonicMagnitude(x + m, L, 1);
        for (int k = 2; k <= 16; ++k)
        {
            const double expected = 20 * std::log10(PeriodHarmonicMagnitude(x + m, L, k) / first);
            EXPECT_NEAR(StoredHarmonicLevelDb(g->SampleMagnitudes, k), expected, 0.1) << file << " harmonic " << k;
        }
    }
}

TEST_F(ZSignalGeneratorSampleTest, AFileBecomesTheCustomCycle)
{
    const int rate = 44100;
    // Exactly one period of the tone: 441 samples at 100 Hz.
    const std::vector<float> period = SampleTone(441, 100.0, rate);
    const std::string files[] = {folder.File("one.wav"), folder.File("one.flac")};
    WriteTestWave(files[0], period, rate);
    WriteTestFlac(files[1], period, rate);
    for (const std::string& file : files)
    {
        auto g = NewGenerator();
        ZSampleBuffer buffer;
        LoadAudioFile(buffer, testsupport::FromStd(file));
        // Taken before LoadCustomSample, so the reference is the file's data whatever that call
        // does with the buffer.
        const std::vector<float> decoded(buffer.GetChannel(0), buffer.GetChannel(0) + buffer.GetLength());
        g->LoadCustomSample(buffer);
        EXPECT_TRUE(g->ShapeModel.CustomSampleAvailable);
        // The change flag is demanded only of a generator that has an owner.
        EXPECT_TRUE(g->Changed.load() || g->Owner == nullptr);
        std::vector<float> magnitudes(256), phases(256);
        std::vector<float> work(size_t(ZShapeRenderer::HarmonicsWorkFloats()));
        ZShapeRenderer::AnalyzeCycle(g->ShapeModel.CustomSample, false, magnitudes.data(), phases.data(), work.data());
        const double first = PeriodHarmonicMagnitude(decoded.data(), 441, 1);
        for (int k = 2; k <= 16; ++k)
            EXPECT_NEAR(StoredHarmonicLevelDb(magnitudes.data(), k),
                        20 * std::log10(PeriodHarmonicMagnitude(decoded.data(), 441, k) / first), 0.1)
                << file << " harmonic " << k;
    }
}

TEST_F(ZSignalGeneratorSampleTest, CustomSampleLevels)
{
    for (float peak : {0.5f, 2.0f})
    {
        auto g = NewGenerator();
        std::vector<float> x(kSampleCycle);
        for (int32_t i = 0; i < kSampleCycle; ++i)
            x[size_t(i)] = peak * float(std::sin(2 * std::numbers::pi * i / kSampleCycle));
        ZSampleBuffer buffer;
        float* channels[1] = {x.data()};
        buffer.SetSamples(channels, 1, kSampleCycle, 0);
        g->LoadCustomSample(buffer);
        float top = 0;
        for (float v : g->ShapeModel.CustomSample)
            top = std::max(top, std::fabs(v));
        // A peak of 0.5 is kept and 2.0 comes down to 1.0. Only the largest magnitude is examined,
        // so clipping and scaling would both pass.
        EXPECT_NEAR(top, std::min(peak, 1.0f), 1e-4) << peak;
    }
    auto g = NewGenerator();
    ZSampleBuffer empty;
    const testsupport::Thrown thrown = testsupport::Catch([&] { g->LoadCustomSample(empty); });
    EXPECT_EQ(thrown.message, "The specified sample is empty.");
    EXPECT_FALSE(g->ShapeModel.CustomSampleAvailable);
}

TEST_F(ZSignalGeneratorSampleTest, AnalysisFailuresKeepThePreviousSpectrum)
{
    auto g = NewGenerator();
    // A marker value: the same generator goes through three failing analyses, and the last checks
    // expect the marker and the mode unchanged.
    g->SampleMagnitudes[0] = 0.5f;
    g->AnalyzeSample();
    EXPECT_FALSE(g->SampleAvailable);
    EXPECT_EQ(testsupport::ToStd(g->AnalysisMessage), "Sample was not loaded or is too short.");

    // Silence has no pitch.
    std::vector<float> silence(48000, 0.0f);
    float* channels[1] = {silence.data()};
    g->SampleBuffer.SetSamples(channels, 1, 48000, 0);
    g->SampleBuffer.SetSampleRate(48000);
    g->AnalyzeSample();
    EXPECT_FALSE(g->SampleAvailable);
    EXPECT_EQ(testsupport::ToStd(g->AnalysisMessage), "Unable to detect the sample pitch.");

    // An averaging of 0.1 or less takes no period: a failure, not the success text.
    std::vector<float> tone = SampleTone(48000, 250.0, 48000);
    channels[0] = tone.data();
    g->SampleBuffer.SetSamples(channels, 1, 48000, 0);
    g->SampleAveraging = 0.05;
    g->AnalyzeSample();
    EXPECT_FALSE(g->SampleAvailable);
    EXPECT_EQ(testsupport::ToStd(g->AnalysisMessage).rfind("Unable to", 0), 0u);
    EXPECT_EQ(g->SampleMagnitudes[0], 0.5f);
    EXPECT_EQ(g->Mode, ZSignalGenerator::kModeNormal);
}

TEST_F(ZSignalGeneratorSampleTest, ConvertingASineCycleToHarmonics)
{
    auto g = NewGenerator();
    g->ConvertToHarmonics();
    EXPECT_EQ(g->Mode, ZSignalGenerator::kModeHarmonics);
    EXPECT_NEAR(g->ActiveHarmonics.Magnitudes[0], 1.0f, 1e-6);
    EXPECT_EQ(g->ActiveHarmonics.Phases[0], 0.0f);
    // Stored values are square roots, so 0.01 means an amplitude of 0.0001, 80 dB below the
    // fundamental.
    for (int32_t k = 1; k < 256; ++k)
        EXPECT_LT(g->ActiveHarmonics.Magnitudes[k], 0.01f);
    EXPECT_NEAR(g->WaveTable[2048], 1.0f, 1e-4);
}
}  // namespace
