// The tuner's settings record (keys, defaults, mode names) and the monophonic tuner: frame sizes by rate and
// accuracy, note names and deviations, and its readings of sines, saws and plucked strings from 40 Hz to 4 kHz
// (within 1 cent), beside Debian's aubiopitch on the same files; the feed is realtime-safe.
#include "library/params/tuner/ZTunerPitchDetector.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/tuner/ZTunerSettings.h"
#include "tests/support/ZRealtimeProbe.h"
#include "tests/support/ZRunTool.h"
#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <iostream>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tunertest
{
std::string U8(const ZString& s) { return s.ToUTF8String(); }

// Saving and loading share ZTunerSettings::Store; the kSaving flag is what makes it write to the
// node. The context holds a bare pointer, so the node must outlive the call.
void Save(ZTunerSettings& settings, ZXMLNode& node)
{
    ZStoreContext context;
    context.node = &node;
    context.flags = ZStoreContext::kSaving;
    settings.Store(context);
}

void Load(ZTunerSettings& settings, ZXMLNode& node)
{
    ZStoreContext context;
    context.node = &node;
    context.flags = 0;
    settings.Store(context);
}

std::vector<std::string> AttributeNames(const ZXMLNode& node)
{
    std::vector<std::string> names;
    for (const ZXMLAttribute* a = node.GetAttributes().GetFirst(); a != nullptr; a = a->next)
        names.push_back(U8(a->key.GetName().ToString()));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ZTunerSettingsTest, AFreshRecordSavesItsAccuracyAndModeAndLoadsBack)
{
    ZTunerSettings fresh;
    ZXMLNode node("TunerSettings");
    Save(fresh, node);
    EXPECT_EQ(AttributeNames(node), (std::vector<std::string>{"HighAccuracy", "PitchDetectionMode"}));
    EXPECT_EQ(U8(node.GetAttributeText(ZXMLKey("PitchDetectionMode"), ZString())), "Robust");
    ZTunerSettings loaded;
    loaded.highAccuracy = false;
    // Starts off the default, so that the check for 440 shows that Load resets a field whose key
    // is absent rather than leaving it alone.
    loaded.baseFrequency = 415.0;
    Load(loaded, node);
    EXPECT_TRUE(loaded.highAccuracy);
    EXPECT_EQ(loaded.baseFrequency, 440.0);
    EXPECT_EQ(loaded.stringNotes, ZTunerSettings::kDefaultStringNotes);

    // An empty node: the defaults, except high accuracy off.
    ZXMLNode empty("TunerSettings");
    ZTunerSettings changed;
    changed.maxFrequency = 3000.0;
    changed.stringNotes[2] = 47;
    changed.tunerEnabled = false;
    changed.pitchDetectionMode = ZTunerPitchMode::Spectrum;
    Load(changed, empty);
    EXPECT_FALSE(changed.highAccuracy);
    EXPECT_EQ(changed.maxFrequency, 1000.0);
    EXPECT_EQ(changed.stringNotes[2], 45);
    EXPECT_TRUE(changed.tunerEnabled);
    EXPECT_EQ(changed.pitchDetectionMode, ZTunerPitchMode::Robust);
}

TEST(ZTunerSettingsTest, EveryChangedKeyRoundTrips)
{
    ZTunerSettings s;
    s.baseFrequency = 432.0;
    s.highAccuracy = false;
    s.minFrequency = 30.0;
    s.maxFrequency = 4500.0;
    s.stabilization = 0.25;
    s.pitchDetectionMode = ZTunerPitchMode::LoudestFrequency;
    s.stringNotes = {28, 33, 38, -1, 47, 52, 57, 62};
    s.levelThreshold = 0.1;
    s.minAverageLevel = 0.02;
    s.harmonicCount = 6;
    s.maxHarmonicDeviation = 0.03;
    s.tunerEnabled = false;
    s.polyTunerEnabled = false;
    ZXMLNode node("TunerSettings");
    Save(s, node);
    // A string without a note is stored as -1 under its zero-based index, so index 3 goes to
    // Note3.
    EXPECT_EQ(node.GetAttributeText(ZXMLKey("Note3"), ZString()).ToUTF8String(), "-1");
    // False is stored by leaving the key out, which works because Load takes a missing
    // HighAccuracy as false although a fresh record has true.
    EXPECT_FALSE(node.HasAttribute(ZXMLKey("HighAccuracy")));
    ZTunerSettings back;
    Load(back, node);
    EXPECT_EQ(back.baseFrequency, 432.0);
    EXPECT_FALSE(back.highAccuracy);
    EXPECT_EQ(back.minFrequency, 30.0);
    EXPECT_EQ(back.maxFrequency, 4500.0);
    EXPECT_EQ(back.stabilization, 0.25);
    EXPECT_EQ(back.pitchDetectionMode, ZTunerPitchMode::LoudestFrequency);
    EXPECT_EQ(back.stringNotes, s.stringNotes);
    EXPECT_EQ(back.levelThreshold, 0.1);
    EXPECT_EQ(back.minAverageLevel, 0.02);
    EXPECT_EQ(back.harmonicCount, 6);
    EXPECT_EQ(back.maxHarmonicDeviation, 0.03);
    EXPECT_FALSE(back.tunerEnabled);
    EXPECT_FALSE(back.polyTunerEnabled);
}

TEST(ZTunerSettingsTest, ModeNamesMatchWithoutRegardToCase)
{
    struct Case
    {
        const char* text;
        ZTunerPitchMode mode;
    };
    const Case cases[] = {{"loudest FREQUENCY", ZTunerPitchMode::LoudestFrequency},
                          {"Spectrum", ZTunerPitchMode::Spectrum},
                          {"ROBUST", ZTunerPitchMode::Robust},
                          {"Autocorrelation", ZTunerPitchMode::Robust},
                          {"", ZTunerPitchMode::Robust}};
    for (const Case& c : cases)
    {
        ZXMLNode node("TunerSettings");
        node.SetAttribute(ZXMLKey("PitchDetectionMode"), ZVariant(ZString(c.text)));
        ZTunerSettings s;
        // Starts at Spectrum so that the rows expecting Robust prove that Load wrote the mode: an
        // unknown name such as Autocorrelation replaces the old mode instead of keeping it.
        s.pitchDetectionMode = ZTunerPitchMode::Spectrum;
        Load(s, node);
        EXPECT_EQ(s.pitchDetectionMode, c.mode) << c.text;
    }
}

// ---- the monophonic detector ----

TEST(ZTunerPitchDetectorTest, NotesAndDeviationsAgainstTheBaseFrequency)
{
    struct Case
    {
        double hertz, base;
        const char* name;
        double deviation, tolerance;
    };
    // Deviations are in semitones from the nearest note. 452.9 Hz lies 12 * log2(452.9 / 440) =
    // 0.5003 semitones above A4, just past halfway, so it reads as A#4 at -0.4997. With the base
    // at 432, A4 itself moves down to 432 Hz.
    const Case cases[] = {
        {440.0, 440.0, "A4", 0.0, 1e-12},     {261.6256, 440.0, "C4", 0.0, 1e-5}, {446.0, 440.0, "A4", 0.2345, 5e-4},
        {452.9, 440.0, "A#4", -0.4997, 5e-4}, {432.0, 432.0, "A4", 0.0, 1e-12},   {8.1758, 440.0, "C-1", 0.0, 1e-4},
        {41.2034, 440.0, "E1", 0.0, 1e-4},    {4186.009, 440.0, "C8", 0.0, 1e-5},
    };
    for (const Case& c : cases)
    {
        // Lies outside the half semitone a reading can reach, so a NoteOf that left the output
        // unwritten would fail the check.
        double deviation = 9.0;
        EXPECT_EQ(U8(ZTunerPitchDetector::NoteOf(c.hertz, c.base, deviation)), c.name) << c.hertz;
        EXPECT_NEAR(deviation, c.deviation, c.tolerance) << c.hertz;
    }
    ZTunerPitchDetector detector;
    double f = 0.0, deviation = 0.0;
    ZString name;
    EXPECT_FALSE(detector.GetNote(f, deviation, name));
    // Without a pitch GetNote still writes the frequency, a negative value over the 0.0 set above.
    EXPECT_LT(f, 0.0);
}

TEST(ZTunerPitchDetectorTest, FrameSizeFollowsRateAndAccuracy)
{
    ZTunerPitchDetector detector;
    EXPECT_EQ(detector.frameSize, 0);
    EXPECT_DOUBLE_EQ(detector.overlap, 0.8);
    EXPECT_DOUBLE_EQ(detector.analysis.smoothing, 0.75);
    EXPECT_DOUBLE_EQ(detector.analysis.levelThreshold, 0.001);
    EXPECT_EQ(detector.analysis.harmonicCount, 8);
    detector.SetSampleRate(0.5);
    EXPECT_EQ(detector.frameSize, 0);
    struct Case
    {
        double rate;
        bool highAccuracy;
        int32_t frame;
    };
    // Frames are powers of two that grow with the rate: going from 48000 to 96000 doubles 4096 to
    // 8192. High accuracy picks the shorter frame, a quarter of the other one at the same rate, as
    // 4096 against 16384.
    const Case cases[] = {{44100, true, 4096}, {44100, false, 16384}, {48000, true, 4096}, {48000, false, 16384},
                          {96000, true, 8192}, {96000, false, 32768}, {22050, true, 2048}, {192000, true, 16384}};
    for (const Case& c : cases)
    {
        detector.GetSettings().highAccuracy = c.highAccuracy;
        detector.SetSampleRate(c.rate);
        EXPECT_EQ(detector.frameSize, c.frame) << c.rate << " " << c.highAccuracy;
        EXPECT_EQ(detector.analysis.fftSize, c.frame);
        EXPECT_EQ(detector.analysis.sampleRate, c.rate);
    }
    // A shared record decides; a null one puts the own record back.
    ZTunerSettings shared;
    shared.highAccuracy = false;
    detector.SetSettings(&shared);
    detector.SetSampleRate(48000);
    EXPECT_EQ(detector.frameSize, 16384);
    // Also lets go of shared, which is declared after detector and so destroyed before it.
    detector.SetSettings(nullptr);
    detector.GetSettings().highAccuracy = true;
    detector.SetSampleRate(48000);
    EXPECT_EQ(detector.frameSize, 4096);
}

// ---- accuracy ----

constexpr double kRate = 48000.0;

// A sum of partials k * f with amplitudes a(k) and decay times tau(k) (0: none), in double precision.
template <class Amplitude, class Decay>
std::vector<float> Partials(double f, double seconds, Amplitude amplitude, Decay decay)
{
    const int32_t n = int32_t(seconds * kRate);
    std::vector<double> sum(size_t(n), 0.0);
    // Stops below 18 kHz, under the 24 kHz Nyquist limit, or at 80 partials. A 4000 Hz tone gets
    // four, up to 16 kHz, while a 40 Hz one reaches the count first, at 3200 Hz.
    for (int32_t k = 1; k * f < 18000.0 && k <= 80; ++k)
    {
        const double a = amplitude(k);
        if (a == 0.0)
            continue;
        const double tau = decay(k);
        const double w = 2.0 * std::numbers::pi * k * f / kRate;
        // The factor per sample that brings a partial down to 1/e after tau seconds; a tau of 0
        // gives 1, a steady tone.
        const double r = tau > 0.0 ? std::exp(-1.0 / (tau * kRate)) : 1.0;
        std::complex<double> z(0.0, a);
        const std::complex<double> step = std::polar(r, w);
        for (int32_t i = 0; i < n; ++i)
        {
            sum[size_t(i)] += z.imag();
            z *= step;
            if ((i & 1023) == 1023)  // keeps the rotation's magnitude from drifting
                z = std::polar(a * std::pow(r, i + 1), w * (i + 1));
        }
    }
    return std::vector<float>(sum.begin(), sum.end());
}

enum class Shape
{
    Sine,
    Saw,
    Pluck,
};

const char* ShapeName(Shape shape) { return shape == Shape::Sine ? "sine" : shape == Shape::Saw ? "saw" : "pluck"; }

std::vector<float> MakeSignal(Shape shape, double f, double seconds)
{
    switch (shape)
    {
    case Shape::Sine:
        return Partials(
            f, seconds, [](int k) { return k == 1 ? 0.5 : 0.0; }, [](int) { return 0.0; });
    case Shape::Saw:
        return Partials(
            f, seconds, [](int k) { return (k % 2 == 1 ? 1.0 : -1.0) * 0.32 / k; }, [](int) { return 0.0; });
    // Decay times fall from 2.5 s for the first partial to 2.5 / (1 + 0.4 * 5) = 0.83 s for the
    // sixth, so the spectrum changes while the tuner listens.
    case Shape::Pluck:
        // An ideal string plucked at 13 % of its length, read by its velocity: partial k at sin(pi k 0.13) / k,
        // the higher ones dying sooner.
        return Partials(
            f, seconds, [](int k) { return 0.4 * std::sin(std::numbers::pi * k * 0.13) / k; },
            [](int k) { return 2.5 / (1.0 + 0.4 * (k - 1)); });
    }
    return {};
}

// The detector's reading after feeding the signal in blocks of 512, in cents off f.
double TunerCents(const std::vector<float>& signal, double f, bool highAccuracy)
{
    ZTunerPitchDetector detector;
    // The default upper limit is 1000 Hz and the test tones go up to 4000, so the range is widened
    // here and handed to the analysis by ApplySettings.
    detector.GetSettings().maxFrequency = 4500.0;
    detector.GetSettings().highAccuracy = highAccuracy;
    detector.ApplySettings(false);
    detector.SetSampleRate(kRate);
    // One second is 48000 samples: 93 full blocks and a last one of 384, which the min keeps
    // inside the vector.
    for (size_t at = 0; at < signal.size(); at += 512)
        detector.Feed(signal.data() + at, int32_t(std::min<size_t>(512, signal.size() - at)));
    double hertz = 0.0, deviation = 0.0;
    ZString name;
    // No pitch returns a value far beyond the 1 cent bound, so the caller's check fails instead of
    // working on a meaningless frequency.
    if (!detector.GetNote(hertz, deviation, name))
        return 1e9;
    // There are 100 cents to the semitone: 440.25 Hz against 440 gives 1200 * log2(440.25 / 440) =
    // 0.98 cents, so the bound is about a quarter of a hertz there.
    return 1200.0 * std::log2(hertz / f);
}

// Writes a mono 32-bit float WAV for aubiopitch to read. The lambdas and the sample write copy
// memory as it stands, so the little-endian layout of RIFF relies on a little-endian host.
void WriteFloatWave(const std::string& path, const std::vector<float>& signal)
{
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = uint32_t(signal.size() * 4);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the fmt chunk and 8
    // for the data header make 36, plus the samples.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(3);  // IEEE float
    u16(1);
    u32(uint32_t(kRate));
    u32(uint32_t(kRate) * 4);
    u16(4);
    u16(32);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(signal.data()), std::streamsize(bytes));
}

// aubiopitch's median reading after its first 0.3 s, in cents off f; NaN when it gives none.
double AubioCents(const std::string& path, double f)
{
    const testsupport::ToolRun run =
        testsupport::RunTool({"aubiopitch", "-i", path, "-B", "4096", "-H", "512", "-p", "yinfft"});
    EXPECT_TRUE(testsupport::Succeeded(run));
    std::istringstream lines(run.output);
    std::vector<double> readings;
    double t = 0.0, hertz = 0.0;
    // Each output line is a time in seconds and a frequency; extraction fails at the end of the
    // output or at the first token that isn't a number, which ends the loop.
    while (lines >> t >> hertz)
        if (t >= 0.3 && hertz > 0.0)
            readings.push_back(hertz);
    if (readings.empty())
        return std::nan("");
    // Puts just the middle reading in its sorted place. An even count takes the upper of the two
    // middle ones: of four readings, the third smallest.
    std::nth_element(readings.begin(), readings.begin() + readings.size() / 2, readings.end());
    return 1200.0 * std::log2(readings[readings.size() / 2] / f);
}

// Runs 3 shapes at 14 frequencies, 42 signals in all. Only the tuner's error is bounded;
// aubiopitch's is printed and recorded for comparison, though a failed run of the tool fails the
// test through AubioCents.
TEST(ZTunerPitchDetectorTest, ReadsSinesSawsAndPluckedStringsWithinACentBesideAubio)
{
    const double frequencies[] = {40.0,  55.0,     82.40689, 110.0,  164.8138, 220.0,  329.6276,
                                  440.0, 659.2551, 987.7666, 1500.0, 2217.461, 3000.0, 4000.0};
    testsupport::TemporaryFolder folder;
    double worstOurs = 0.0, worstAubio = 0.0;
    for (Shape shape : {Shape::Sine, Shape::Saw, Shape::Pluck})
        for (double f : frequencies)
        {
            const std::vector<float> signal = MakeSignal(shape, f, 1.0);
            const double ours = TunerCents(signal, f, true);
            const std::string path = folder.File(std::string(ShapeName(shape)) + ".wav");
            WriteFloatWave(path, signal);
            const double aubio = AubioCents(path, f);
            std::cout << ShapeName(shape) << " " << f << " Hz: tuner " << ours << " cents, aubiopitch " << aubio
                      << " cents\n";
            EXPECT_LT(std::fabs(ours), 1.0) << ShapeName(shape) << " at " << f << " Hz";
            worstOurs = std::max(worstOurs, std::fabs(ours));
            if (!std::isnan(aubio))
                worstAubio = std::max(worstAubio, std::fabs(aubio));
        }
    std::cout << "worst: tuner " << worstOurs << " cents, aubiopitch " << worstAubio << " cents\n";
    RecordProperty("worst_tuner_cents", std::to_string(worstOurs));
    RecordProperty("worst_aubiopitch_cents", std::to_string(worstAubio));
}

TEST(ZTunerPitchDetectorTest, TheFeedIsRealtimeSafeAndSkipsBlocksWhileReconfigured)
{
    ZTunerPitchDetector detector;
    detector.SetSampleRate(kRate);
    // Half a second is 24000 samples, of which the loop below feeds 93 full blocks of 256; its
    // condition drops the last 192.
    const std::vector<float> signal = MakeSignal(Shape::Saw, 110.0, 0.5);
    EXPECT_REALTIME_SAFE(for (size_t at = 0; at + 256 <= signal.size(); at += 256)
                             EXPECT_TRUE(detector.Feed(signal.data() + at, 256)));
    double hertz = 0.0, deviation = 0.0;
    ZString name;
    ASSERT_TRUE(detector.GetNote(hertz, deviation, name));
    EXPECT_EQ(U8(name), "A2");
    // Set-up forgets the pitch; a block arriving while another thread holds the lock is skipped.
    detector.SetSampleRate(kRate);
    EXPECT_FALSE(detector.GetNote(hertz, deviation, name));
    // Starts as true so that only a Feed that returned false can satisfy the last check.
    std::atomic<bool> fed{true};
    {
        const ZLockGuard guard = ZLockGuard::Wait(detector.GetLock());
        // Feed has to run on a second thread while this one owns the lock, and must return without
        // waiting for it: the join comes before the guard's release, so a blocking Feed would hang
        // the test.
        std::thread audio([&] { fed = detector.Feed(signal.data(), 256); });
        audio.join();
    }
    EXPECT_FALSE(fed.load());
}
}  // namespace tunertest
