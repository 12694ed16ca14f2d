/*
 * Synthetic tones with known fundamentals go through the pitch detector, and the pitch it commits
 * is checked along with the rules that hold back, limit or freeze that pitch. The helper functions
 * for autocorrelation, spectrum peaks and smoothing are then tested alone on small inputs with
 * known answers. Analysis settings are written directly into the detector's fields, and
 * SetFrameSize follows to apply them. With the default overlap of 0.5 a frame advances by half its
 * length, and several tests rely on this to feed one frame at a time.
 */
#include "library/dsp/pitch/ZPitchDetector.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
class ZPitchDetectorTest : public dsptest::DspTest
{
};

// The fields are filled in before SetFrameSize, so that the set-up sees the new rate, limits and
// frame size. A test that wants to force a derived value writes it after this call.
void Prepare(ZPitchDetector& detector, double rate, int32_t n, int32_t mode, double minF = 40.0, double maxF = 1000.0)
{
    detector.analysis.sampleRate = rate;
    detector.analysis.searchMode = mode;
    detector.analysis.minFrequency = minF;
    detector.analysis.maxFrequency = maxF;
    detector.frameSize = n;
    detector.SetFrameSize();
}

// A tone with harmonics 1 .. count at amplitudes 1 / h.
std::vector<float> Tone(size_t n, double f, double rate, int count, double amplitude = 0.5)
{
    std::vector<float> v(n, 0.0f);
    // There is no cut at half the sample rate, so a caller has to keep f * count below it. The
    // highest partial used here is 700 * 5 = 3500 Hz.
    for (int h = 1; h <= count; ++h)
        for (size_t i = 0; i < n; ++i)
            v[i] += float(amplitude / h * std::sin(2.0 * std::numbers::pi * f * h * double(i) / rate));
    return v;
}
}

TEST_F(ZPitchDetectorTest, ConstructionDefaults)
{
    ZPitchDetector detector;
    EXPECT_EQ(detector.overlap, 0.5);
    // A pitch of -1 stands for nothing found yet.
    EXPECT_EQ(detector.analysis.pitch, -1.0);
    EXPECT_EQ(detector.analysis.minFrequency, 20.0);
    EXPECT_EQ(detector.analysis.maxFrequency, 1000.0);
}

TEST_F(ZPitchDetectorTest, FindsTheFundamentalInEveryMode)
{
    struct Case
    {
        int32_t mode;
        double frequency;
        int harmonics;
        double maxF;
    };
    const Case cases[] = {{0, 110.0, 1, 1000.0}, {0, 110.0, 6, 1000.0}, {0, 440.0, 4, 1000.0}, {1, 220.0, 6, 1000.0},
                          {1, 330.0, 3, 6000.0}, {2, 261.6, 1, 1000.0}, {0, 700.0, 5, 6000.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << c.mode << ", " << c.frequency << " Hz, " << c.harmonics << " harmonics");
        ZPitchDetector detector;
        Prepare(detector, 44100.0, 4096, c.mode, 40.0, c.maxF);
        const std::vector<float> x = Tone(44100, c.frequency, 44100.0, c.harmonics);
        detector.Process(x.data(), int32_t(x.size()));
        // Bins are 44100 / 4096 = 10.77 Hz apart, so the bin nearest to 110 Hz sits at 107.7 Hz,
        // 2% off. The 1% tolerance therefore asks for a finer reading than the strongest bin
        // alone.
        EXPECT_NEAR(detector.analysis.pitch, c.frequency, c.frequency * 0.01);
        EXPECT_GT(detector.analysis.pitchBin, 0);
    }
}

TEST_F(ZPitchDetectorTest, HighMaximumSkipsTheAutocorrelation)
{
    ZPitchDetector detector;
    Prepare(detector, 44100.0, 2048, 0, 40.0, 5001.0);
    const std::vector<float> x = Tone(8192, 220.0, 44100.0, 5);
    detector.Process(x.data(), int32_t(x.size()));
    EXPECT_FALSE(detector.analysis.trackPeaks);
    EXPECT_NEAR(detector.analysis.pitch, 220.0, 2.5);
    // 5000 Hz is the last maximum that still uses the autocorrelation, and 5001 Hz is already past
    // it. The new limit takes effect in the next Process call without another SetFrameSize.
    detector.analysis.maxFrequency = 5000.0;
    detector.Process(x.data(), 2048);
    EXPECT_TRUE(detector.analysis.trackPeaks);
}

// With a hold of three frames a jump of the candidate is committed on the third frame after the jump frame.
TEST_F(ZPitchDetectorTest, StabilityHoldCommitsOnTheThirdFrameAfterAJump)
{
    ZPitchDetector detector;
    Prepare(detector, 44100.0, 2048, 1);
    // Set after Prepare, so that SetFrameSize cannot replace it.
    detector.analysis.stabilityFrames = 3;
    // One hop is 2048 * (1 - 0.5) samples, so each call below completes one frame and f counts
    // frames.
    const int32_t hop = 1024;
    const std::vector<float> low = Tone(hop * 20, 200.0, 44100.0, 4);
    const std::vector<float> high = Tone(hop * 20, 300.0, 44100.0, 4);
    for (int32_t f = 0; f < 20; ++f)
        detector.Process(low.data() + f * hop, hop);
    ASSERT_NEAR(detector.analysis.pitch, 200.0, 3.0);
    // Frames just after the change hold both tones, so the frame where the candidate first reads
    // 300 Hz is detected, not assumed. If it is frame 1, then frames 1 to 3 must still report 200
    // Hz and frame 4 must report 300 Hz.
    int32_t jumpFrame = -1;
    for (int32_t f = 0; f < 20; ++f)
    {
        detector.Process(high.data() + f * hop, hop);
        const bool candidateHigh = std::abs(detector.analysis.lastCandidate - 300.0) < 5.0;
        if (jumpFrame < 0 && candidateHigh)
            jumpFrame = f;
        if (jumpFrame >= 0 && f < jumpFrame + 3)
        {
            EXPECT_NEAR(detector.analysis.pitch, 200.0, 3.0) << "frame " << f;
        }
        if (jumpFrame >= 0 && f == jumpFrame + 3)
        {
            EXPECT_NEAR(detector.analysis.pitch, 300.0, 3.0) << "frame " << f;
        }
    }
    // Without this check the test would also pass if the candidate never moved, because the
    // expectations in the loop would not run.
    EXPECT_GE(jumpFrame, 0);
}

// Smoothing of 0.1 decades: from 100 Hz a candidate of 200 Hz is committed as 10^2.1 Hz.
TEST_F(ZPitchDetectorTest, SmoothingLimitsTheStepInDecades)
{
    ZPitchDetector detector;
    Prepare(detector, 44100.0, 4096, 1);
    const std::vector<float> x = Tone(4096 * 8, 200.0, 44100.0, 3);
    detector.Process(x.data(), 4096 * 6);
    ASSERT_NEAR(detector.analysis.pitch, 200.0, 2.0);
    // The pitch is overwritten only after the detector has settled on 200 Hz. The way back is then
    // log10(200 / 100) = 0.301 decades, more than the 0.1 allowed in one step.
    detector.analysis.pitch = 100.0;
    detector.analysis.smoothingActive = true;
    detector.analysis.smoothingDecades = 0.1;
    // 2048 samples are one hop of a 4096 frame, so exactly one step is taken, to 125.9 Hz. A
    // second step would already reach 10^2.2 = 158.5 Hz.
    detector.Process(x.data() + 4096 * 6, 2048);
    EXPECT_NEAR(detector.analysis.pitch, std::pow(10.0, 2.1), 0.01);
}

TEST_F(ZPitchDetectorTest, SilenceKeepsThePreviousPitch)
{
    ZPitchDetector detector;
    Prepare(detector, 48000.0, 2048, 0);
    const std::vector<float> x = Tone(16384, 150.0, 48000.0, 3);
    detector.Process(x.data(), int32_t(x.size()));
    ASSERT_NEAR(detector.analysis.pitch, 150.0, 2.0);
    // Once the frames hold only silence the pitch stays where the last sounding frames left it.
    const std::vector<float> silence(16384, 0.0f);
    // Two hops of 1024 push the last sounding samples out of the frame. Frames that mix tone and
    // silence may still move the pitch, so the reference value is read only afterwards.
    detector.Process(silence.data(), 2048);
    const double pitch = detector.analysis.pitch;
    detector.Process(silence.data(), int32_t(silence.size()));
    EXPECT_EQ(detector.analysis.pitch, pitch);
    // A level gate above the tone's level also keeps it.
    detector.analysis.levelThreshold = 100.0;
    const std::vector<float> other = Tone(16384, 300.0, 48000.0, 3);
    detector.Process(other.data(), int32_t(other.size()));
    EXPECT_EQ(detector.analysis.pitch, pitch);
}

TEST_F(ZPitchDetectorTest, BlockSplitsAndNoAllocation)
{
    const std::vector<float> x = Tone(30000, 180.0, 44100.0, 5);
    std::vector<double> pitches;
    for (const std::vector<int32_t>& blocks : {std::vector<int32_t>{30000}, {1}, {512}, {7, 3000, 100}})
    {
        ZPitchDetector detector;
        Prepare(detector, 44100.0, 2048, 0);
        size_t at = 0;
        for (size_t i = 0; at < x.size(); ++i)
        {
            // The block list repeats until the input is used up, and the last block is cut to what
            // remains: blocks of 512 end with one of 304 samples.
            const int32_t n = std::min<int32_t>(blocks[i % blocks.size()], int32_t(x.size() - at));
            EXPECT_REALTIME_SAFE(detector.Process(x.data() + at, n));
            at += size_t(n);
        }
        pitches.push_back(detector.analysis.pitch);
    }
    // Exact equality is intended, as the frames must hold the same samples however the input is
    // cut.
    for (double p : pitches)
        EXPECT_EQ(p, pitches[0]);
    EXPECT_NEAR(pitches[0], 180.0, 2.0);
}

TEST_F(ZPitchDetectorTest, AutocorrelationPeriod)
{
    ZRealFFT fft;
    const int32_t n = 2048;
    for (double period : {50.0, 100.0, 173.0})
    {
        std::vector<float> x(n);
        for (int32_t i = 0; i < n; ++i)
            x[size_t(i)] = float(std::sin(2.0 * std::numbers::pi * i / period) +
                                 0.5 * std::sin(4.0 * std::numbers::pi * i / period));
        int32_t tracked = 0;
        const int32_t lag = EstimatePeriodByAutocorrelation(n, x.data(), tracked, fft);
        EXPECT_NEAR(lag, period, 1.0);
        // The second result is the number of whole periods in the input: a lag of 100 gives 2048 /
        // 100 = 20, and a lag of 173 gives 11.
        EXPECT_EQ(tracked, n / lag);
        // The transform is twice the input length, which leaves room for zero padding so that the
        // correlation does not wrap around.
        EXPECT_EQ(fft.GetSize(), 4096);
    }
    const std::vector<float> silence(n, 0.0f);
    // Starts at 5 so that the -1 below proves the function writes it even when it finds no period.
    int32_t tracked = 5;
    EXPECT_EQ(EstimatePeriodByAutocorrelation(n, silence.data(), tracked, fft), -1);
    EXPECT_EQ(tracked, -1);
}

TEST(FindSpectrumPeaks, PeaksAndBounds)
{
    // The 3 at index 1 is larger than both neighbours but has only one value to its left, and it
    // is not reported. The 5 at index 3 has room on both sides.
    const float values[] = {1, 3, 2, 5, 2, 1, 0};
    // Bounds hold one entry more than the peaks, because every peak needs a start and an end.
    int32_t peaks[8], bounds[9];
    ASSERT_EQ(FindSpectrumPeaks(values, 7, peaks, bounds, 8), 1);
    EXPECT_EQ(peaks[0], 3);
    EXPECT_EQ(bounds[0], 1);
    EXPECT_EQ(bounds[1], 7);

    // With a count of 4 the value 5 becomes the last one and no longer qualifies. With no peaks
    // the first bound is the count itself.
    EXPECT_EQ(FindSpectrumPeaks(values, 4, peaks, bounds, 8), 0);
    EXPECT_EQ(bounds[0], 4);

    const float two[] = {0, 0, 4, 1, 0.5f, 2, 6, 1, 0, 0, 3, 0, 0};
    ASSERT_EQ(FindSpectrumPeaks(two, 13, peaks, bounds, 8), 3);
    EXPECT_EQ(peaks[0], 2);
    EXPECT_EQ(peaks[1], 6);
    EXPECT_EQ(peaks[2], 10);
    EXPECT_EQ(bounds[1], 4);  // the minimum between 2 and 6
    EXPECT_EQ(bounds[2], 8);  // the first minimum between 6 and 10
    EXPECT_EQ(bounds[3], 13);
    // The bounds may be omitted, and the search stops once the given maximum is reached.
    EXPECT_EQ(FindSpectrumPeaks(two, 13, peaks, nullptr, 2), 2);
}

TEST(CascadedExponentialSmooth, ConstantComesOutScaledByTheForwardGains)
{
    const int32_t n = 2048;
    const std::vector<float> ones(n, 1.0f);
    std::vector<float> out(n);
    const double scale = 44100.0;
    CascadedExponentialSmooth(ones.data(), out.data(), n, scale);
    // Here b = 44100 * 0.021333 / 2048 = 0.4594. The three stages then have gains of about 5.62,
    // 2.67 and 1.35, together about 20.3.
    const double b = scale * 0.021333333333333333 / n;
    double gain = 1.0;
    for (double e : {0.5145731728297583, 1.0, 1.7369655941662063})
    {
        // Rounding through float repeats the precision of a single-precision coefficient. A stage
        // y = a * (x + y) settles on a constant input at a / (1 - a).
        const double a = double(float(std::exp2(-e * b)));
        gain *= a / (1.0 - a);
    }
    // Only the middle half is compared, since near both ends the smoothing has not settled yet.
    for (int32_t i = n / 4; i < 3 * n / 4; ++i)
        ASSERT_NEAR(out[size_t(i)], gain, gain * 1e-3) << i;
    // In place works too.
    std::vector<float> inPlace = ones;
    CascadedExponentialSmooth(inPlace.data(), inPlace.data(), n, scale);
    EXPECT_EQ(inPlace, out);
}
