/*
 * Drives overlapped FFT framing from both sides: a processor that edits spectra and rebuilds
 * audio, and an analyzer that reads frames without returning any. Small subclasses hook into
 * OnFrame and OnSpectrum, so a test pushes samples through Process and then inspects the output or
 * the last captured frame. Size and overlap are set first, because the fill count and hop derive
 * from them. Several tests compare two runs with exact float equality, so block lengths, resets
 * and skipped silence must not move a frame boundary by even one sample.
 */
#include "library/dsp/analysis/ZOverlapFFT.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

using namespace dsptest;

class ZOverlapFFTTest : public DspTest
{
};

namespace
{
// The two fields take effect through SetFrameSize, which derives the overlap count and fractions
// from them, so both are written before the call.
void Configure(ZOverlapFFTBase& frame, int32_t n, double overlap)
{
    frame.frameSize = n;
    frame.overlap = overlap;
    frame.SetFrameSize();
}

// Counts the frames and keeps the last spectrum.
class CountingAnalyzer : public ZOverlapFFTAnalyzer
{
public:
    int32_t frames = 0;
    std::vector<float> lastRaw;
    std::vector<float> lastSpectrum;

protected:
    // Receives the samples before windowing. They are copied, so the tests never hold on to the
    // frame pointer after the callback.
    void OnFrame(int32_t n, const float* frame) override
    {
        ++frames;
        lastRaw.assign(frame, frame + n);
    }
    // The n floats are a packed real spectrum: slot 0 holds the DC term, slot 1 the real Nyquist
    // term, and slots 2k and 2k + 1 the real and imaginary parts of bin k.
    void OnSpectrum(int32_t n, const float* spectrum) override { lastSpectrum.assign(spectrum, spectrum + n); }
};

// Zeroes every bin above a limit: a brick-wall low-pass.
class BrickWall : public ZOverlapFFTProcessor
{
public:
    int32_t keepBins = 0;

protected:
    // Edits the spectrum in place, and the processor builds its output from what is left there.
    void OnSpectrum(int32_t n, float* spectrum) override
    {
        // Nyquist shares the first pair with DC, so the loop below would miss it for any keepBins
        // above 0; it is cleared separately and DC stays.
        spectrum[1] = 0.0f;
        for (int32_t k = keepBins; k < n / 2; ++k)
            spectrum[2 * k] = spectrum[2 * k + 1] = 0.0f;
    }
};

// The input through a processor in blocks of the given lengths.
std::vector<float> RunThrough(ZOverlapFFTProcessor& p, const std::vector<float>& input,
                              const std::vector<int32_t>& blocks)
{
    return RunInBlocks(input, blocks, [&p](const float* in, float* o, int32_t k) { p.Process(in, o, k); });
}
}

TEST_F(ZOverlapFFTTest, OverlapCountsAndFractions)
{
    struct Case
    {
        int32_t n;
        double overlap;
        int32_t count;
        double fraction, hop;
    };
    // The count is n times overlap, truncated and held below n: 1024 at 0.875 gives 896, while
    // 1024 at 1.0 gives 1023, so a frame still advances by one sample. overlapFraction follows the
    // resulting count, but hopFraction follows the requested overlap, hence 0.0 beside 1023 /
    // 1024.
    const Case cases[] = {{1024, 0.875, 896, 0.875, 0.125},
                          {1024, 1.0, 1023, 1023.0 / 1024, 0.0},
                          {1024, 0.0, 0, 0.0, 1.0},
                          {1, 0.875, 0, 0.0, 0.125},
                          {8, 0.5, 4, 0.5, 0.5}};
    for (const Case& c : cases)
    {
        ZOverlapFFTProcessor p;
        Configure(p, c.n, c.overlap);
        EXPECT_EQ(p.overlapSamples, c.count) << c.n << " " << c.overlap;
        EXPECT_DOUBLE_EQ(p.overlapFraction, c.fraction);
        EXPECT_DOUBLE_EQ(p.hopFraction, c.hop);
        // A processor starts with the overlap already counted as filled, so its first frame is due
        // after one hop rather than after n samples.
        EXPECT_EQ(p.fill, c.count);
        EXPECT_EQ(p.outputPosition, 0);
    }
}

TEST_F(ZOverlapFFTTest, AnOverlapChangeThatKeepsTheCountDoesNotReset)
{
    ZOverlapFFTProcessor p;
    Configure(p, 8, 0.5);
    // Three samples on top of the initial four leave the frame one short of its eight, so a reset
    // would show as fill dropping back to 4.
    std::vector<float> in(3, 1.0f), out(3);
    p.Process(in.data(), out.data(), 3);
    EXPECT_EQ(p.fill, 7);
    p.overlap = 0.6;  // 4.8 truncates to 4
    p.SetFrameSize();
    EXPECT_DOUBLE_EQ(p.hopFraction, 0.4);
    EXPECT_EQ(p.overlapSamples, 4);
    EXPECT_EQ(p.fill, 7) << "no reset";
    p.overlap = 0.75;
    p.SetFrameSize();
    EXPECT_EQ(p.fill, 6) << "a new count resets";
}

TEST_F(ZOverlapFFTTest, FrameSizeZeroChangesNothing)
{
    ZOverlapFFTProcessor p;
    p.overlap = 0.5;
    p.SetFrameSize();
    p.Reset();
    EXPECT_EQ(p.overlapSamples, 0);
    EXPECT_EQ(p.window.GetCount(), 0);
    // The output is preset to a value that processing would not produce, so a write of zeros would
    // be noticed too.
    std::vector<float> in(10, 1.0f), out(10, 5.0f);
    p.Process(in.data(), out.data(), 10);
    EXPECT_EQ(out, std::vector<float>(10, 5.0f)) << "a frame that never fills leaves the output untouched";
}

TEST_F(ZOverlapFFTTest, AnUnchangedSpectrumComesBackDelayedByOneFrame)
{
    const std::vector<float> input = Noise(20000, 41);
    for (double overlap : {0.5, 0.875, 0.75})
        for (int32_t n : {1024, 256})
        {
            ZOverlapFFTProcessor p;
            Configure(p, n, overlap);
            for (int32_t block : {1, 7, 1000, 4096})
            {
                // The processor is reused for all block lengths, so the history of the previous
                // run has to go before the next one starts.
                p.Reset();
                std::vector<int32_t> blocks;
                for (int32_t done = 0; done < 20000; done += block)
                    blocks.push_back(std::min(block, 20000 - done));
                const std::vector<float> out = RunThrough(p, input, blocks);
                // The first n outputs are silence, and from there output i equals input i - n,
                // whatever the overlap or block length.
                for (int32_t i = 0; i < 20000; ++i)
                    ASSERT_NEAR(out[size_t(i)], i < n ? 0.0f : input[size_t(i - n)], 2e-5f)
                        << "N " << n << " overlap " << overlap << " block " << block << " at " << i;
            }
        }
}

TEST_F(ZOverlapFFTTest, RandomSplitsGiveTheSameOutput)
{
    const std::vector<float> input = Noise(30000, 42);
    BrickWall a, b;
    a.keepBins = b.keepBins = 100;
    Configure(a, 4096, 0.875);
    Configure(b, 4096, 0.875);
    const std::vector<float> whole = RunThrough(a, input, {30000});
    const std::vector<float> split = RunThrough(b, input, RandomSplit(30000, 3000, 43));
    EXPECT_EQ(whole, split);
}

// A reset after audio, stopped anywhere in a frame, runs on as a fresh processor does, sample for sample: the
// frame's history and the accumulator start from zeros, whatever the buffers held.
TEST_F(ZOverlapFFTTest, AResetProcessorRunsAsAFreshOne)
{
    const std::vector<float> before = Noise(9000, 44), after = Noise(12000, 45);
    for (const double overlap : {0.5, 0.75, 0.875})
        for (const int32_t stop : {100, 1024, 1500, 4000, 9000})
        {
            SCOPED_TRACE(testing::Message() << "overlap " << overlap << ", stop " << stop);
            BrickWall used, fresh;
            used.keepBins = fresh.keepBins = 60;
            Configure(used, 1024, overlap);
            Configure(fresh, 1024, overlap);
            std::vector<float> out(before.size());
            used.Process(before.data(), out.data(), stop);
            used.Reset();
            EXPECT_EQ(RunThrough(used, after, {333, 5000, 6667}), RunThrough(fresh, after, {333, 5000, 6667}));
        }
}

// Silence skipped rather than processed leaves the stream where processing it would: the sound after it meets the
// same frame boundaries and comes out sample for sample the same, whether the skip ends inside a hop or on one.
TEST_F(ZOverlapFFTTest, SkippedSilenceMeetsTheSameFramesAsProcessedSilence)
{
    const std::vector<float> sound = Noise(9000, 46);
    // At overlap 0.875 the hop is 1024 - 896 = 128 samples, so 127 stops one short of a boundary,
    // 128 lands on it and 1000 ends inside the eighth hop.
    for (const double overlap : {0.5, 0.875})
        for (const int32_t silence : {1, 127, 128, 1000, 5000})
        {
            SCOPED_TRACE(testing::Message() << "overlap " << overlap << ", silence " << silence);
            BrickWall ran, skipped;
            ran.keepBins = skipped.keepBins = 60;
            Configure(ran, 1024, overlap);
            Configure(skipped, 1024, overlap);
            const std::vector<float> zeros(size_t(silence), 0.0f);
            std::vector<float> discard(zeros.size());
            ran.Process(zeros.data(), discard.data(), silence);
            skipped.SkipSilence(silence);
            EXPECT_EQ(RunThrough(ran, sound, {700, 8300}), RunThrough(skipped, sound, {700, 8300}));
        }
}

TEST_F(ZOverlapFFTTest, ASpectralChangeActsOnTheAudio)
{
    const double rate = 48000.0;
    const int32_t n = 1024;
    BrickWall p;
    // A bin is 48000 / 1024 = 46.875 Hz wide, so 64 bins reach 3000 Hz. The 750 Hz tone sits on
    // bin 16 and passes; the 12 kHz tone sits on bin 256 and is removed.
    p.keepBins = 64;  // 3 kHz
    Configure(p, n, 0.875);
    std::vector<float> input = Sine(24000, 750.0, rate, 0.5);
    const std::vector<float> high = Sine(24000, 12000.0, rate, 0.5);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] += high[i];
    std::vector<float> out(input.size());
    p.Process(input.data(), out.data(), int32_t(input.size()));
    // Measuring from sample 4800 leaves out the 1024-sample delay and the onset. The remaining
    // 19200 samples hold whole periods of both tones, 300 and 4800.
    EXPECT_NEAR(ToneAmplitude(out.data() + 4800, 19200, 750.0, rate), 0.5, 1e-3);
    EXPECT_LT(ToneAmplitude(out.data() + 4800, 19200, 12000.0, rate), 1e-4);
}

TEST_F(ZOverlapFFTTest, ProcessingAllocatesNothing)
{
    BrickWall p;
    p.keepBins = 10;
    Configure(p, 4096, 0.875);
    const std::vector<float> in = Noise(10000, 44);
    std::vector<float> out(10000);
    EXPECT_REALTIME_SAFE(p.Process(in.data(), out.data(), 10000));
    CountingAnalyzer a;
    Configure(a, 4096, 0.875);
    a.Reset();
    // The callbacks assign into these vectors, so without the reserved capacity the test's own
    // copies would allocate inside the probe.
    a.lastRaw.reserve(4096);
    a.lastSpectrum.reserve(4096);
    EXPECT_REALTIME_SAFE(a.Process(in.data(), 10000));
}

TEST_F(ZOverlapFFTTest, TheAnalyzerFramesEveryHop)
{
    CountingAnalyzer a;
    Configure(a, 8, 0.875);
    a.Reset();
    EXPECT_EQ(a.overlapSamples, 7);
    std::vector<float> in(20);
    for (int32_t i = 0; i < 20; ++i)
        in[size_t(i)] = float(i);
    // Unlike the processor, the analyzer does not count the overlap as filled after Reset: seven
    // samples are one short of a frame.
    a.Process(in.data(), 7);
    EXPECT_EQ(a.frames, 0);
    a.Process(in.data() + 7, 1);
    EXPECT_EQ(a.frames, 1) << "the first frame needs N samples";
    a.Process(in.data() + 8, 12);
    EXPECT_EQ(a.frames, 13) << "then one per sample";
    // The hop is one sample, so the thirteenth frame covers samples 12 to 19.
    EXPECT_EQ(a.lastRaw, std::vector<float>(in.begin() + 12, in.end()));
}

TEST_F(ZOverlapFFTTest, TheAnalyzerSeesTheSameFramesForAnySplit)
{
    const std::vector<float> input = Noise(5000, 46);
    CountingAnalyzer whole, pieces;
    for (CountingAnalyzer* a : {&whole, &pieces})
    {
        Configure(*a, 256, 0.75);
        a->Reset();
    }
    whole.Process(input.data(), 5000);
    size_t at = 0;
    for (int32_t n : RandomSplit(5000, 97, 47))
    {
        pieces.Process(input.data() + at, n);
        at += size_t(n);
    }
    EXPECT_EQ(whole.frames, pieces.frames);
    // One full frame, then one per hop of 64: 4744 / 64 truncates to 74, which makes 75 frames.
    // The 8 samples left over do not complete another.
    EXPECT_EQ(whole.frames, 1 + (5000 - 256) / 64);
    EXPECT_EQ(whole.lastSpectrum, pieces.lastSpectrum);
}

TEST_F(ZOverlapFFTTest, TheAnalyzersSpectrumIsTheWindowedFramesDFT)
{
    CountingAnalyzer a;
    Configure(a, 64, 0.5);
    a.Reset();
    const std::vector<float> in = Noise(64, 45);
    // Exactly one frame's worth of samples, so the captured spectrum belongs to this input alone.
    a.Process(in.data(), 64);
    ASSERT_EQ(a.lastSpectrum.size(), 64u);
    ZWindowTable hann;
    hann.Build(64, 2, false);
    for (int32_t k = 0; k <= 32; ++k)
    {
        std::complex<double> sum = 0.0;
        for (int32_t i = 0; i < 64; ++i)
            sum += double(in[size_t(i)] * hann.Points()[i]) * std::polar(1.0, -2.0 * std::numbers::pi * k * i / 64.0);
        // Unpacks the real part: bins 0 and 32 come from slots 0 and 1. Their imaginary parts are
        // zero for real input, so the packed form has no room for them.
        const double re = k == 0 ? a.lastSpectrum[0] : k == 32 ? a.lastSpectrum[1] : a.lastSpectrum[size_t(2 * k)];
        const double im = (k == 0 || k == 32) ? 0.0 : a.lastSpectrum[size_t(2 * k + 1)];
        EXPECT_NEAR(re, sum.real(), 1e-4) << k;
        EXPECT_NEAR(im, sum.imag(), 1e-4) << k;
    }
}

TEST_F(ZOverlapFFTTest, TheFFTSetUpKeepsItsTablesForTheSameSize)
{
    ZRealFFT fft;
    EXPECT_TRUE(fft.SetSize(1024));
    const int32_t work = fft.GetWorkSize();
    // Setting the same size again must not allocate, so callers may repeat it on the realtime
    // path.
    EXPECT_REALTIME_SAFE(fft.SetSize(1024));
    EXPECT_EQ(fft.GetWorkSize(), work);
    EXPECT_EQ(fft.GetOrder(), 10);
    // 1000 is not a power of two; the call fails and also drops the earlier size, leaving 0 rather
    // than 1024.
    EXPECT_FALSE(fft.SetSize(1000));
    EXPECT_EQ(fft.GetSize(), 0);
    ZFFTSetup setup;
    EXPECT_TRUE(setup.SetSize(32));
    std::vector<double> data(32, 1.0);
    setup.Forward(data.data());
    // The forward transform is unscaled: 32 ones sum to 32 in the DC slot.
    EXPECT_DOUBLE_EQ(data[0], 32.0);
    setup.Inverse(data.data());
    EXPECT_DOUBLE_EQ(data[5], 1.0) << "the inverse divides by N";
}
