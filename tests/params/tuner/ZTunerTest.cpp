// The eight-string tuner: targets from the notes, frame sizes by rate, the string search on real spectra
// (silence, a sine without harmonics, a harmonic tone, the two-frame stabilisation, unused strings, shared
// partials) and a chord of eight detuned plucked strings read within 2 cents each; the feed is realtime-safe.
#include "library/params/tuner/ZTuner.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace polytunertest
{
constexpr double kRate = 48000.0;

struct Partial
{
    double hertz;
    double amplitude;
    double decaySeconds;  // 0: none
};

std::vector<float> Render(const std::vector<Partial>& partials, double seconds)
{
    const int32_t n = int32_t(seconds * kRate);
    std::vector<double> sum(size_t(n), 0.0);
    for (const Partial& p : partials)
    {
        const double w = 2.0 * std::numbers::pi * p.hertz / kRate;
        const double r = p.decaySeconds > 0.0 ? std::exp(-1.0 / (p.decaySeconds * kRate)) : 1.0;
        for (int32_t i = 0; i < n; ++i)
            sum[size_t(i)] += p.amplitude * std::pow(r, i) * std::sin(w * i);
    }
    return std::vector<float>(sum.begin(), sum.end());
}

// A plucked string: partials k * f at sin(pi k 0.13) / k, the higher ones dying sooner.
void AddString(std::vector<Partial>& partials, double f, double amplitude)
{
    for (int32_t k = 1; k <= 12 && k * f < 18000.0; ++k)
        partials.push_back({k * f, amplitude * std::sin(std::numbers::pi * k * 0.13) / k, 6.0 / (1.0 + 0.2 * (k - 1))});
}

double NoteHertz(int32_t note) { return 440.0 * std::exp2((note - 69) / 12.0); }

void Feed(ZTuner& tuner, const std::vector<float>& signal)
{
    for (size_t at = 0; at < signal.size(); at += 512)
        tuner.Process(signal.data() + at, int32_t(std::min<size_t>(512, signal.size() - at)));
}

TEST(ZTunerTest, TargetsFollowTheNotesAndFrameSizesTheRate)
{
    ZTuner tuner;
    EXPECT_EQ(tuner.frameSize, 0);
    EXPECT_EQ(tuner.GetTargetFrequency(0), -1.0);
    EXPECT_NEAR(tuner.GetTargetFrequency(1), 82.40689, 1e-4);
    EXPECT_NEAR(tuner.GetTargetFrequency(6), 329.6276, 1e-4);
    EXPECT_EQ(tuner.GetTargetFrequency(7), -1.0);
    tuner.GetSettings().baseFrequency = 432.0;
    tuner.GetSettings().stringNotes[7] = 69;
    tuner.UpdateFrequencyLimits();
    EXPECT_DOUBLE_EQ(tuner.GetTargetFrequency(7), 432.0);
    const struct
    {
        double rate;
        int32_t frame;
    } cases[] = {{44100, 16384}, {48000, 16384}, {88200, 32768}, {96000, 32768}, {22050, 8192}};
    for (const auto& c : cases)
    {
        tuner.SetSampleRate(c.rate);
        EXPECT_EQ(tuner.frameSize, c.frame) << c.rate;
        EXPECT_EQ(tuner.analysis.fftSize, c.frame);
        EXPECT_EQ(tuner.GetHop(), c.frame / 8);
    }
}

TEST(ZTunerTest, SilenceAndBareSinesDetectNothingAndKeepTheShownDeviation)
{
    ZTuner tuner;
    tuner.SetSampleRate(kRate);
    std::vector<Partial> tone;
    for (int32_t k = 1; k <= 4; ++k)
        tone.push_back({k * 110.0 * std::exp2(0.05 / 12.0), 0.2, 0.0});
    Feed(tuner, Render(tone, 1.0));
    ASSERT_TRUE(tuner.IsDetected(2));
    EXPECT_NEAR(tuner.GetShownDeviation(2), 0.05, 0.005);
    Feed(tuner, std::vector<float>(size_t(kRate), 0.0f));
    for (int32_t s = 0; s < ZTuner::kStringCount; ++s)
        EXPECT_FALSE(tuner.IsDetected(s)) << s;
    // The frames that still held the tone's end kept it near its reading; silent frames change nothing.
    const double kept = tuner.GetShownDeviation(2);
    EXPECT_NEAR(kept, 0.05, 0.005);
    Feed(tuner, std::vector<float>(size_t(kRate / 2), 0.0f));
    EXPECT_EQ(tuner.GetShownDeviation(2), kept);

    // E2 as a bare sine: harmonics 2 to 4 are missing.
    Feed(tuner, Render({{82.40689, 0.3, 0.0}}, 1.0));
    EXPECT_FALSE(tuner.IsDetected(1));
}

TEST(ZTunerTest, AHarmonicToneShowsFromTheSecondFrameThatMeasuresIt)
{
    ZTuner tuner;
    tuner.SetSampleRate(kRate);
    std::vector<Partial> tone;
    for (int32_t k = 1; k <= 4; ++k)
        tone.push_back({k * 110.0 * std::exp2(0.2 / 12.0), 0.2, 0.0});
    const std::vector<float> signal = Render(tone, 1.5);
    size_t at = 0;
    int32_t detectedFrames = 0;
    std::vector<double> shownAtDetection;
    while (at + size_t(tuner.GetHop()) <= signal.size() && detectedFrames < 3)
    {
        const int32_t step = at == 0 ? tuner.frameSize : tuner.GetHop();
        tuner.Process(signal.data() + at, step);
        at += size_t(step);
        if (tuner.IsDetected(2))
        {
            ++detectedFrames;
            shownAtDetection.push_back(tuner.GetShownDeviation(2));
        }
    }
    ASSERT_EQ(detectedFrames, 3);
    // The first measurement lies more than ten cents from the last (0): not shown yet. (The very first frame has
    // no phases to compare with, so its reading may be off too and the reading may show a frame later.)
    EXPECT_EQ(shownAtDetection[0], 0.0);
    EXPECT_NEAR(shownAtDetection[2], 0.2, 0.002);
    EXPECT_TRUE(shownAtDetection[1] == 0.0 || std::fabs(shownAtDetection[1] - 0.2) < 0.002) << shownAtDetection[1];
    // Strings without a note or another note are not detected.
    EXPECT_FALSE(tuner.IsDetected(0));
    EXPECT_FALSE(tuner.IsDetected(7));
    EXPECT_FALSE(tuner.IsDetected(1));
}

TEST(ZTunerTest, AStringReusesPartialsOnlyWhenNoneAreLeft)
{
    // Strings 1 and 2 both on A2: string 1 takes the tone; string 2 finds only used partials in its first pass
    // and takes them in the second.
    ZTuner tuner;
    tuner.GetSettings().stringNotes = {-1, 45, 45, -1, -1, -1, -1, -1};
    tuner.UpdateFrequencyLimits();
    tuner.SetSampleRate(kRate);
    std::vector<Partial> tone;
    for (int32_t k = 1; k <= 4; ++k)
        tone.push_back({k * 110.0, 0.2, 0.0});
    Feed(tuner, Render(tone, 1.0));
    EXPECT_TRUE(tuner.IsDetected(1));
    EXPECT_TRUE(tuner.IsDetected(2));
    EXPECT_NEAR(tuner.GetShownDeviation(1), 0.0, 0.002);
    EXPECT_NEAR(tuner.GetShownDeviation(2), 0.0, 0.002);
}

TEST(ZTunerTest, ReadsAChordOfEightDetunedStringsWithinTwoCents)
{
    // Eight strings, F1 A#1 F2 A2 D3 F3 B3 F4, each detuned by up to 15 cents; no two of the partials the strings
    // are read by fall within the 3 Hz of one analysis bin (a fourth puts the lower string's fourth harmonic on
    // the upper one's third, and two strings detuned apart then read as one peak between them).
    const int32_t notes[] = {29, 34, 41, 45, 50, 53, 59, 65};
    const double detuneCents[] = {7.0, -12.0, 4.0, -9.0, 15.0, -5.0, 10.0, -3.0};
    ZTuner tuner;
    for (size_t i = 0; i < 8; ++i)
        tuner.GetSettings().stringNotes[i] = notes[i];
    tuner.UpdateFrequencyLimits();
    tuner.SetSampleRate(kRate);
    std::vector<Partial> chord;
    for (size_t i = 0; i < 8; ++i)
        AddString(chord, NoteHertz(notes[i]) * std::exp2(detuneCents[i] / 1200.0), 0.08);
    const std::vector<float> signal = Render(chord, 2.0);
    EXPECT_REALTIME_SAFE(Feed(tuner, signal));
    for (int32_t s = 0; s < 8; ++s)
    {
        EXPECT_TRUE(tuner.IsDetected(s)) << s;
        EXPECT_NEAR(tuner.GetShownDeviation(s) * 100.0, detuneCents[s], 2.0) << "string " << s;
    }
}
}  // namespace polytunertest
