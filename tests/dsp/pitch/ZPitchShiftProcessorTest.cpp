/*
 * Small subclasses replace the frame operations of the pitch shift processor with counters or
 * visible marks, so its configuration, random deviation, framing and reset rules can be tested
 * without real pitch shifting. Configure turns the settings into ratios and a frame size and sets
 * up the embedded detector core; Process then calls the frame operations once per hop. The later
 * tests run two processors side by side, one taking a shortcut or carrying an earlier
 * configuration, and require the same state from both. Random numbers come from a caller-owned
 * 64-bit state that Configure advances only when it has to draw.
 */
#include "library/dsp/pitch/ZPitchShiftProcessor.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// The frame operations are the algorithm language's; here they only count the frames.
class CountingShift final : public ZPitchShiftProcessor
{
public:
    // Counted separately so that a frame that was checked but not processed would show as a
    // difference.
    int frames = 0;
    int spectra = 0;

protected:
    void CheckFrame(int32_t, float*) override { ++frames; }
    void ProcessSpectrum(int32_t, float*) override { ++spectra; }
    void SynthesizeSpectrum(float*) override {}
};
}

TEST(ZPitchShiftProcessor, FreshProcessorIsUnconfigured)
{
    CountingShift p;
    EXPECT_EQ(p.frameSize, 0);
    EXPECT_EQ(p.overlap, 0.75);
    EXPECT_TRUE(p.synthesisWindow);
    EXPECT_EQ(p.window.GetType(), 2);
    // Ratios of 1 leave the pitch alone until Configure sets them.
    EXPECT_EQ(p.pitchRatio, 1.0);
    EXPECT_EQ(p.amount, 1.0);
    EXPECT_EQ(p.deviationRatio, 1.0);
    EXPECT_TRUE(p.phases.IsEmpty());
    EXPECT_FALSE(p.restart);
    EXPECT_FALSE(p.belowUnity);
    EXPECT_EQ(p.core.overlap, 0.75);
    EXPECT_EQ(p.core.minFrequency, 20.0);
    EXPECT_EQ(p.core.maxFrequency, 1000.0);
    EXPECT_EQ(p.core.peakMode, 0);
}

TEST(ZPitchShiftProcessor, FrameSizeFollowsTheRate)
{
    // The rows fit length * rate / 48000 taken to the nearest power of two: 32000 Hz with 1024
    // gives 682.7 and so 512, and 8000 Hz with 64 gives 10.7 and so 8. At 1 Hz the scaled length
    // is far below one sample and the result is 0.
    const struct
    {
        double rate;
        int32_t length;
        int32_t frame;
    } cases[] = {{48000.0, 1024, 1024}, {44100.0, 1024, 1024}, {32000.0, 1024, 512},    {96000.0, 1024, 2048},
                 {48000.0, 768, 512},  // b = 768: a tie between 512 and 1024 takes the smaller
                 {48000.0, 769, 1024},  {8000.0, 64, 8},       {48000.0, 16384, 16384}, {1.0, 64, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ZPitchShiftProcessor::ChooseFrameSize(c.rate, c.length), c.frame) << c.rate << " " << c.length;
}

TEST(ZPitchShiftProcessor, ConfigureSetsRatiosAndSizes)
{
    CountingShift p;
    ZPitchShiftSettings settings;
    // The flag makes the settings' own value win over the semitones passed as an argument: 12
    // gives 2^(12 / 12) = 2, and the 7.0 is ignored.
    settings.semitonesGiven = true;
    settings.semitones = 12.0;
    settings.deviationGiven = true;
    settings.deviation = 6.0;
    settings.amount = 0.3;
    uint64_t random = 42;
    p.Configure(44100.0, settings, 7.0, random);
    EXPECT_EQ(random, 42u);  // nothing drawn
    EXPECT_EQ(p.frameSize, 1024);
    EXPECT_EQ(p.core.fftSize, 1024);
    EXPECT_EQ(p.core.sampleRate, 44100.0);
    // The spectrum arrays hold half as many entries as the frame has samples, 1024 / 2 = 512.
    EXPECT_EQ(p.core.weightedSpectrum.GetCount(), 512);
    EXPECT_EQ(p.core.peaks.GetCount(), 512);
    EXPECT_EQ(p.phases.GetCount(), 512);
    EXPECT_DOUBLE_EQ(p.pitchRatio, 2.0);
    // The deviation is in semitones and enters with a minus sign: 6 semitones give 2^(-6 / 12),
    // about 0.707.
    EXPECT_DOUBLE_EQ(p.deviationRatio, std::exp2(-0.5));
    EXPECT_EQ(p.amount, 0.3);

    settings.semitones = -24.0;
    // Set by hand as a marker: it survives a configure that keeps the frame size and is cleared by
    // one that changes it.
    p.restart = true;
    p.Configure(44100.0, settings, 7.0, random);
    EXPECT_DOUBLE_EQ(p.pitchRatio, 0.25);
    EXPECT_TRUE(p.restart) << "phase state kept while N / 2 is unchanged";
    // Without the flag the argument counts, so the ratio becomes 2^(7 / 12), about 1.498. The
    // doubled rate also doubles the frame, which rebuilds the phase state.
    settings.semitonesGiven = false;
    p.Configure(96000.0, settings, 7.0, random);
    EXPECT_DOUBLE_EQ(p.pitchRatio, std::exp2(7.0 / 12.0));
    EXPECT_EQ(p.frameSize, 2048);
    EXPECT_EQ(p.phases.GetCount(), 1024);
    EXPECT_FALSE(p.restart);

    p.ResetState();
    EXPECT_TRUE(p.phases.IsEmpty());
    // A reset gives the storage back as well, so the next Configure has to allocate it again.
    EXPECT_EQ(p.phases.GetCapacity(), 0);
    EXPECT_FALSE(p.restart);
}

TEST(ZPitchShiftProcessor, DrawnDeviationsDifferPerChannel)
{
    ZPitchShiftSettings settings;  // no deviation given
    uint64_t random = 12345;
    CountingShift left, right;
    // Both calls advance the same random state, which is why the second channel gets a different
    // deviation from the first.
    left.Configure(48000.0, settings, 12.0, random);
    right.Configure(48000.0, settings, 12.0, random);
    EXPECT_NE(left.deviationRatio, right.deviationRatio);
    for (const CountingShift* p : {&left, &right})
    {
        // The draw lies between -1 and 1 octave, so the ratio lies between 2^-1 and 2^1.
        EXPECT_GE(p->deviationRatio, 0.5);
        EXPECT_LE(p->deviationRatio, 2.0);
    }
    // The draw itself: one step of the 48-bit generator, m^4 with the sign of m.
    uint64_t state = 12345;
    const double h = ZPitchShiftProcessor::DrawDeviation(state);
    // Only the low 48 bits are kept, and the draw uses bits 16 to 47 of the new state. From 12345
    // these bits are 454757875, so m is about -0.788, h about -0.386 and the ratio 2^0.386, about
    // 1.307. The fourth power pulls draws towards zero: m = 0.5 gives only h = 0.0625.
    const uint64_t next = (12345ull * 25214903917ull + 11) & ((uint64_t(1) << 48) - 1);
    EXPECT_EQ(state, next);
    const double m = double(uint32_t(next >> 16)) * 4.656612874161595e-10 - 1.0;
    EXPECT_DOUBLE_EQ(h, m > 0 ? std::pow(m, 4) : -std::pow(m, 4));
    // The left channel was configured first from the same seed, so its ratio must come from this
    // very draw.
    EXPECT_DOUBLE_EQ(left.deviationRatio, std::exp2(-h));
}

TEST(ZPitchShiftProcessor, ProcessingRunsTheFrameOperationsWithoutAllocation)
{
    CountingShift p;
    uint64_t random = 1;
    // Configured before the probe starts, since building the buffers allocates. A rate of 48000 Hz
    // gives a frame of 1024, and an overlap of 0.75 leaves a hop of 256.
    p.Configure(48000.0, {}, 12.0, random);
    const std::vector<float> x = dsptest::Noise(8192, 3);
    std::vector<float> y(8192);
    for (int32_t at = 0; at < 8192; at += 512)
        EXPECT_REALTIME_SAFE(p.Process(x.data() + at, y.data() + at, 512));
    // The processor starts with the overlap already filled: a frame every hop of 256 samples.
    EXPECT_EQ(p.frames, 8192 / 256);
    EXPECT_EQ(p.spectra, p.frames);
}

namespace
{
// Frames that leave their mark on the phase state, the flags and the core's tracking, and on the output.
class MarkingShift final : public ZPitchShiftProcessor
{
protected:
    // Toggling makes the flag depend on how many frames have run, so a different frame count or a
    // flag left over can show.
    void CheckFrame(int32_t, float*) override { restart = !restart; }
    void ProcessSpectrum(int32_t n, float* spectrum) override
    {
        // Each entry grows by its own amount per frame, so leftover phase or entries in the wrong
        // place change the values.
        for (int32_t i = 0; i < phases.GetCount(); ++i)
            phases[i] += 0.25 + double(i);
        core.pitch = 440.0;
        core.trackedBin = 9;
        belowUnity = true;
        // Scaling by the ratio carries the configuration into the output, where a comparison of
        // samples can see it.
        for (int32_t i = 0; i < n; ++i)
            spectrum[i] *= float(pitchRatio);
    }
    void SynthesizeSpectrum(float*) override {}
};

std::vector<float> RunShift(ZPitchShiftProcessor& p, uint32_t seed, int32_t n)
{
    const std::vector<float> x = dsptest::Noise(size_t(n), seed);
    std::vector<float> y(static_cast<size_t>(n));
    // Blocks of 300 do not line up with the hop of 256, so frames fall at changing places inside a
    // block. The last one is shorter when needed: 5000 samples end with a block of 200.
    for (int32_t at = 0; at < n; at += 300)
        p.Process(x.data() + at, y.data() + at, std::min(300, n - at));
    return y;
}
}

// A clear of the running configuration leaves what a reset and the same configure leave (the deviation drawn
// alike), keeping the phase state's storage; another rate takes the whole way.
TEST(ZPitchShiftProcessor, ClearConfiguredRunsAsResetAndConfigured)
{
    for (const double rate : {48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        ZPitchShiftSettings settings;
        settings.frameLength = 1024;
        MarkingShift cleared, reset;
        // Equal seeds make both processors draw the same deviations, as long as they draw equally
        // often.
        uint64_t a = 7, b = 7;
        cleared.Configure(48000.0, settings, 5.0, a);
        reset.Configure(48000.0, settings, 5.0, b);
        // Both run first, so that there are marks, buffered samples and tracking results for the
        // clear and the reset to remove.
        RunShift(cleared, 3, 5000);
        RunShift(reset, 3, 5000);
        // Taken before the clear, to tell reused storage from new storage afterwards. At 96000 Hz
        // the frame grows from 1024 to 2048, so the old array is too small.
        const double* storage = cleared.phases.Items();
        cleared.ClearConfigured(rate, settings, 5.0, a);
        reset.ResetState();
        reset.Configure(rate, settings, 5.0, b);
        // Equal states mean that the clear drew as many random numbers as the reset with its
        // configure.
        EXPECT_EQ(a, b);
        EXPECT_EQ(cleared.phases.Items() == storage, rate == 48000.0);
        EXPECT_EQ(cleared.frameSize, reset.frameSize);
        EXPECT_EQ(cleared.core.sampleRate, reset.core.sampleRate);
        EXPECT_EQ(cleared.core.pitch, reset.core.pitch);
        EXPECT_EQ(cleared.core.trackedBin, reset.core.trackedBin);
        EXPECT_EQ(cleared.restart, reset.restart);
        EXPECT_EQ(cleared.belowUnity, reset.belowUnity);
        EXPECT_EQ(cleared.pitchRatio, reset.pitchRatio);
        EXPECT_EQ(cleared.deviationRatio, reset.deviationRatio);
        ASSERT_EQ(cleared.phases.GetCount(), reset.phases.GetCount());
        for (int32_t i = 0; i < cleared.phases.GetCount(); ++i)
            ASSERT_EQ(cleared.phases[i], reset.phases[i]) << i;
        // New noise through both shows leftovers in the input or output buffers that the field
        // comparisons above do not cover.
        EXPECT_EQ(RunShift(cleared, 4, 6000), RunShift(reset, 4, 6000));
        EXPECT_EQ(cleared.phases[3], reset.phases[3]);
    }
}

// A configure over an earlier one leaves the core as a fresh processor's configure does, whether the frame size
// moves (the reset prepares it) or only the rate (the configure does): prepared once, at the new rate.
TEST(ZPitchShiftProcessor, ReconfiguredCoreIsAFreshOnes)
{
    struct Case
    {
        double firstRate;
        int32_t firstLength;
        double rate;
        int32_t length;
    };
    const Case cases[] = {
        {48000.0, 1024, 96000.0, 1024},  // frame size doubles
        {96000.0, 1024, 48000.0, 1024},  // halves
        {48000.0, 1024, 44100.0, 1024},  // same frame size, another rate
        {48000.0, 1024, 48000.0, 4096},  // same rate, another frame size
        {44100.0, 2048, 44100.0, 2048},  // the same again
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.firstRate << " " << c.firstLength << " -> " << c.rate << " " << c.length);
        ZPitchShiftSettings settings;
        CountingShift again, fresh;
        // Set before the first Configure and away from zero, so that the hold and smoothing values
        // derived from rate and hop have something to be derived from.
        again.core.smoothing = fresh.core.smoothing = 0.5;
        again.core.stabilityTime = fresh.core.stabilityTime = 0.05;
        uint64_t a = 3, b = 3;
        settings.frameLength = c.firstLength;
        again.Configure(c.firstRate, settings, 0.0, a);
        settings.frameLength = c.length;
        // Only this processor is configured twice. It also draws twice, so its deviation ratio
        // differs from the fresh one's and is left out of the comparison.
        again.Configure(c.rate, settings, 0.0, a);
        fresh.Configure(c.rate, settings, 0.0, b);
        const ZPitchDetectorCore& x = again.core;
        const ZPitchDetectorCore& y = fresh.core;
        EXPECT_EQ(again.frameSize, fresh.frameSize);
        // Checked against the case itself and not against the other core, so two cores sharing the
        // same wrong rate would still fail.
        EXPECT_EQ(x.sampleRate, c.rate);
        EXPECT_EQ(x.fftSize, y.fftSize);
        EXPECT_EQ(x.overlapSamples, y.overlapSamples);
        // These values are worked out from the rate and the frame size. One left over from the
        // first configure would differ from the fresh core's wherever the case changes what it
        // depends on.
        EXPECT_EQ(x.binWidth, y.binWidth);
        EXPECT_EQ(x.binsPerHertz, y.binsPerHertz);
        EXPECT_EQ(x.phaseAdvance, y.phaseAdvance);
        EXPECT_EQ(x.stabilityFrames, y.stabilityFrames);
        EXPECT_EQ(x.smoothingDecades, y.smoothingDecades);
        EXPECT_EQ(x.firstBin, y.firstBin);
        EXPECT_EQ(x.lastBin, y.lastBin);
        EXPECT_EQ(x.weightedSpectrum.GetCount(), y.weightedSpectrum.GetCount());
        EXPECT_EQ(x.GetBinCount(), y.GetBinCount());
    }
}
