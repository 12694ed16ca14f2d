/*
 * Checks a frequency analysis that derives its bin range and smoothing from rate, frame size and
 * overlap, then refines each bin's frequency from the phase change between successive spectra.
 * Setup has to come before ComputeSpectrum, and for phase tracking its size and overlap must match
 * those of the FFT that delivers the frames.
 */
#include "library/dsp/analysis/ZFrequencyAnalysis.h"
#include "library/dsp/analysis/ZOverlapFFT.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dsptest;

class ZFrequencyAnalysisTest : public DspTest
{
};

namespace
{
// The way the tuner and the pitch detector use it: from the analyser's spectrum hook.
class Analyzer : public ZOverlapFFTAnalyzer
{
public:
    ZFrequencyAnalysis analysis;
    int32_t frames = 0;
    // Frequencies() holds the latest frame, so bin 37 is recorded frame by frame here.
    std::vector<double> bin37;

protected:
    void OnSpectrum(int32_t, const float* spectrum) override
    {
        analysis.ComputeSpectrum(spectrum, analysis.firstBin, analysis.lastBin);
        ++frames;
        bin37.push_back(analysis.Frequencies()[37]);
    }
};
}

TEST_F(ZFrequencyAnalysisTest, InitDefaults)
{
    ZFrequencyAnalysis a;
    EXPECT_EQ(a.fftSize, 0);
    EXPECT_EQ(a.overlap, 0.875);
    EXPECT_EQ(a.smoothing, 1.0);
    EXPECT_FALSE(a.smoothingActive);
    EXPECT_EQ(a.minFrequency, 20.0);
    EXPECT_EQ(a.maxFrequency, 1000.0);
    EXPECT_EQ(a.levelThreshold, -1.0);
    EXPECT_EQ(a.pitchBin, -1);
    EXPECT_EQ(a.pitch, -1.0);
}

TEST_F(ZFrequencyAnalysisTest, SetupDerivesBinsAndRange)
{
    ZFrequencyAnalysis a;
    EXPECT_EQ(a.Setup(0.875, 48000.0, 4096), 4096);
    EXPECT_EQ(a.firstBin, 1);
    // The range is rounded outwards: 20 / 11.71875 = 1.7 gives bin 1 and 1000 / 11.71875 = 85.3
    // gives bin 86.
    EXPECT_EQ(a.lastBin, 86);
    EXPECT_DOUBLE_EQ(a.binWidth, 11.71875);
    EXPECT_EQ(a.overlapSamples, 3584);
    EXPECT_DOUBLE_EQ(a.phaseAdvance, 2.0 * std::numbers::pi * 512.0 / 4096.0);
    EXPECT_EQ(a.GetBinCount(), 2048);
    EXPECT_EQ(a.trackedBin, -1);
    a.minFrequency = 0.0;
    a.maxFrequency = 30000.0;
    a.UpdateBinRange();
    EXPECT_EQ(a.firstBin, 0);
    // 30000 Hz would be bin 2560, so the range stops at the last of the 2048 bins.
    EXPECT_EQ(a.lastBin, 2047);
}

TEST_F(ZFrequencyAnalysisTest, SmoothingAndStability)
{
    ZFrequencyAnalysis a;
    a.smoothing = 0.75;
    a.Setup(0.8, 48000.0, 4096);
    // 0.8 * 4096 = 3276.8 is cut to 3276, which leaves a hop of 820 samples. The factor 0.31640625
    // below is 0.75^4.
    EXPECT_EQ(a.overlapSamples, 3276);
    EXPECT_TRUE(a.smoothingActive);
    EXPECT_NEAR(a.smoothingDecades, 820.0 * (20.0 * 0.31640625 + 0.01) / 48000.0, 1e-12);
    a.stabilityTime = 0.1;
    a.UpdateStabilityFrames();
    EXPECT_EQ(a.stabilityFrames, 6);  // rint(4800 / 820)
    a.UpdateSmoothing();
    // The smoothing grows with the stability frames, so UpdateStabilityFrames must run before
    // UpdateSmoothing.
    EXPECT_NEAR(a.smoothingDecades, 6.0 * 820.0 * (20.0 * 0.31640625 + 0.01) / 48000.0, 1e-12);
    ZFrequencyAnalysis none;
    none.Setup(0.8, 0.0, 4096);
    EXPECT_FALSE(none.smoothingActive);
}

TEST_F(ZFrequencyAnalysisTest, PhaseRefinesTheFrequencyOfASteadySine)
{
    const double rate = 48000.0;
    Analyzer a;
    a.frameSize = 4096;
    a.overlap = 0.875;
    a.SetFrameSize();
    a.Reset();
    a.analysis.Setup(0.875, rate, 4096);
    const std::vector<float> sine = Sine(4096 + 512 * 6, 440.0, rate);
    a.Process(sine.data(), int32_t(sine.size()));
    ASSERT_GE(a.frames, 3);
    // Frame 0 has no earlier phase to compare with, so the check starts at 1. 440 Hz lies at bin
    // 37.5, and both neighbours must report it.
    for (size_t f = 1; f < a.bin37.size(); ++f)
    {
        EXPECT_NEAR(a.bin37[f], 440.0, 0.01) << "frame " << f;
        EXPECT_NEAR(a.analysis.Frequencies()[38], 440.0, 0.01);
    }
    EXPECT_NEAR(37 * a.analysis.binWidth, 433.6, 0.1) << "although bin 37 is centred below";
    EXPECT_GT(a.analysis.maxMagnitude, 100.0f);
}

TEST_F(ZFrequencyAnalysisTest, TheHarmonicProductZeroesTheUpperBins)
{
    ZFrequencyAnalysis a;
    a.Setup(0.875, 48000.0, 1024);
    a.productLevels = 2;
    const std::vector<float> spectrum = Noise(1024, 51, 10.0f);
    a.ComputeSpectrum(spectrum.data(), a.firstBin, a.lastBin);
    // Two product levels leave a quarter of the 512 bins: 512 / 2^2 = 128.
    for (int32_t k = 128; k < 512; ++k)
        ASSERT_EQ(a.Magnitudes()[k], 0.0f) << k;
    float largest = 0.0f;
    for (int32_t k = 0; k < 128; ++k)
        largest = std::max(largest, a.Magnitudes()[k]);
    EXPECT_NEAR(largest, a.maxMagnitude, 1e-3f * a.maxMagnitude) << "rescaled to the frame's peak";
    EXPECT_REALTIME_SAFE(a.ComputeSpectrum(spectrum.data(), 0, 512));
}
