/*
 * Checks the report drawn from an impulse response by analysing synthetic signals whose
 * reverberation time, noise floor, onset, echo density or channel correlation is known in advance.
 * Most signals come from one seeded generator of decaying noise, so the results repeat from run to
 * run, and the tolerances allow for the randomness of the noise. Clarity is compared with its
 * closed formula. The decay fit and the echo density helpers are also called directly on hand-made
 * curves, where the answers can be worked out by hand.
 */
#include "library/dsp/analysis/ZImpulseResponseAnalysis.h"

#include "library/core/ZException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

// Gaussian noise under an exponential envelope that falls 60 dB in rt60 seconds, plus white noise at floorDb.
std::vector<float> ExponentialDecay(double rt60, double seconds, uint32_t seed, double floorDb = -400.0,
                                    int64_t delayFrames = 0)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 0.25);
    const int64_t n = int64_t(seconds * kRate);
    std::vector<float> x(size_t(n), 0.0f);
    const double perFrame = std::log(1000.0) / (rt60 * kRate);  // amplitude falls 60 dB over rt60
    // The default of -400 dB gives a factor of 1e-20, which is in effect no floor at all.
    const double floor = std::pow(10.0, floorDb / 20.0);
    for (int64_t i = 0; i < n; ++i)
    {
        // Before the delay no decay sample is drawn, so a different delay also changes the noise
        // sequence. The floor sample below is drawn for each frame whatever its level, so one seed
        // gives the same decay under any floor.
        const double decaying = i >= delayFrames ? gauss(rng) * std::exp(-perFrame * double(i - delayFrames)) : 0.0;
        x[size_t(i)] = float(decaying + floor * gauss(rng));
    }
    return x;
}

ZImpulseResponseReport AnalyseMono(const std::vector<float>& x)
{
    // The analysis takes an array of channel pointers; this one borrows x for the length of the
    // call.
    const float* channels[] = {x.data()};
    return ZImpulseResponseAnalysis::Analyse(channels, 1, int64_t(x.size()), kRate);
}

// The energy of an exponential decay, early against late: 10 log10(exp(k t) - 1) with k = 6 ln 10 / rt60.
double ExpectedClarityDb(double rt60, double earlySeconds)
{
    // The early energy is 1 - exp(-k t) of the total and the late energy exp(-k t), so their ratio
    // is exp(k t) - 1. For 1 s and 80 ms, k t = 1.105 and the ratio 2.02, or about 3.05 dB.
    return 10.0 * std::log10(std::exp(6.0 * std::log(10.0) / rt60 * earlySeconds) - 1.0);
}
}

struct DecayCase
{
    double rt60;
    double seconds;
    double floorDb;
};

class ZImpulseResponseAnalysisDecay : public ::testing::TestWithParam<DecayCase>
{
};

TEST_P(ZImpulseResponseAnalysisDecay, MeasuresTheReverbTimeOfAnExponentialDecay)
{
    const DecayCase c = GetParam();
    const ZImpulseResponseReport r = AnalyseMono(ExponentialDecay(c.rt60, c.seconds, 7, c.floorDb));
    ASSERT_TRUE(r.t30.valid);
    ASSERT_TRUE(r.t20.valid);
    ASSERT_TRUE(r.edt.valid);
    // The tolerances widen from T30 to EDT, as a fit over a shorter stretch of decay follows the
    // noise more.
    EXPECT_NEAR(r.t30.reverbTimeSeconds, c.rt60, 0.04 * c.rt60);
    EXPECT_NEAR(r.t20.reverbTimeSeconds, c.rt60, 0.05 * c.rt60);
    EXPECT_NEAR(r.edt.reverbTimeSeconds, c.rt60, 0.08 * c.rt60);
    // With a valid T30, that fit supplies the overall reverberation time.
    EXPECT_DOUBLE_EQ(r.reverbTimeSeconds, r.t30.reverbTimeSeconds);
    EXPECT_LT(r.t30.correlation, -0.99);
    EXPECT_NEAR(r.c50Db, ExpectedClarityDb(c.rt60, 0.05), 0.5);
    EXPECT_NEAR(r.c80Db, ExpectedClarityDb(c.rt60, 0.08), 0.5);
}

// The renders are long enough for the T30 range: the 2.5 s decay falls 96 dB within its 4 s, for
// instance.
INSTANTIATE_TEST_SUITE_P(Decays, ZImpulseResponseAnalysisDecay,
                         ::testing::Values(DecayCase{0.3, 1.0, -400.0}, DecayCase{1.0, 2.0, -400.0},
                                           DecayCase{2.5, 4.0, -400.0},
                                           // A noise floor 70 dB down: the tail ends flat and is cut off.
                                           DecayCase{0.8, 3.0, -70.0}, DecayCase{2.0, 5.0, -60.0}));

TEST(ZImpulseResponseAnalysis, NoiseFloorIsFoundAndIntegrationStopsAtIt)
{
    const ZImpulseResponseReport r = AnalyseMono(ExponentialDecay(0.5, 3.0, 3, -60.0));
    // The floor is 60 dB below the envelope's start, which lies about 12 dB below the peak sample (4 sigma);
    // integration stops 55 dB down the decay, near 0.46 s.
    EXPECT_NEAR(r.noiseFloorDb, -72.0, 3.0);
    EXPECT_GT(r.truncationSeconds, 0.35);
    EXPECT_LT(r.truncationSeconds, 0.6);

    const ZImpulseResponseReport clean = AnalyseMono(ExponentialDecay(0.5, 3.0, 3));
    // Without added noise the decay falls 360 dB in 3 s. The floor then reads exactly -200 and the
    // integration runs to the end of the render.
    EXPECT_EQ(clean.noiseFloorDb, -200.0);
    EXPECT_NEAR(clean.truncationSeconds, 3.0, 1e-3);
    EXPECT_GT(clean.decayRangeDb, 150.0);
}

TEST(ZImpulseResponseAnalysis, OnsetSkipsThePreDelay)
{
    const ZImpulseResponseReport r = AnalyseMono(ExponentialDecay(1.0, 2.0, 11, -400.0, 4800));
    // The decay begins at 4800 frames, or 0.1 s. A few frames of slack are allowed because the
    // first noise samples may be small.
    EXPECT_GE(r.onsetFrame, 4800);
    EXPECT_LT(r.onsetFrame, 4810);
    EXPECT_NEAR(r.reverbTimeSeconds, 1.0, 0.04);
    // Clarity must be counted from the onset: 80 ms from the start of the render would end before
    // the decay begins.
    EXPECT_NEAR(r.c80Db, ExpectedClarityDb(1.0, 0.08), 0.5);
}

TEST(ZImpulseResponseAnalysis, TooShortARenderLeavesTheLongFitsInvalid)
{
    // 0.5 s of a 4 s decay falls only 7.5 dB: no range reaches its end.
    const ZImpulseResponseReport r = AnalyseMono(ExponentialDecay(4.0, 0.5, 5));
    EXPECT_FALSE(r.t30.valid);
    EXPECT_FALSE(r.t20.valid);
    // An invalid fit reports a time of 0, so callers have to look at valid first.
    EXPECT_EQ(r.t30.reverbTimeSeconds, 0.0);
    EXPECT_NEAR(r.decayRangeDb, 7.5, 3.0);
}

TEST(ZImpulseResponseAnalysis, OctaveBandsMeasureTheirOwnDecay)
{
    // Tones around 250 Hz decay in 2 s, tones around 4 kHz in 0.5 s.
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
    const int64_t n = int64_t(3.0 * kRate);
    std::vector<float> x(size_t(n), 0.0f);
    struct Group
    {
        double centreHz;
        double rt60;
    };
    for (const Group g : {Group{250.0, 2.0}, Group{4000.0, 0.5}})
    {
        for (int k = 0; k < 12; ++k)
        {
            // The twelve tones spread 5.5 / 24 of an octave either side of the centre, about 213
            // to 293 Hz around 250, which keeps them well inside one octave band.
            const double f = g.centreHz * std::pow(2.0, (k - 5.5) / 24.0);
            const double p = phase(rng);
            const double perFrame = std::log(1000.0) / (g.rt60 * kRate);
            for (int64_t i = 0; i < n; ++i)
                x[size_t(i)] += float(0.05 * std::sin(2.0 * std::numbers::pi * f * double(i) / kRate + p) *
                                      std::exp(-perFrame * i));
        }
    }
    const ZImpulseResponseReport r = AnalyseMono(x);
    ASSERT_EQ(r.bands.size(), 9u);  // 63 Hz .. 16 kHz at 48 kHz
    // The centres are compared exactly, so they must be nominal values such as 250. A missing band
    // records a failure and returns the first one, which exists because of the assertion above.
    const auto band = [&](double centreHz) -> const ZOctaveBandDecay&
    {
        for (const ZOctaveBandDecay& b : r.bands)
            if (b.centreHz == centreHz)
                return b;
        ADD_FAILURE() << centreHz;
        return r.bands.front();
    };
    EXPECT_NEAR(band(250.0).reverbTimeSeconds, 2.0, 0.15);
    EXPECT_NEAR(band(4000.0).reverbTimeSeconds, 0.5, 0.05);
}

TEST(ZImpulseResponseAnalysis, BandsStopBelowNyquist)
{
    const std::vector<float> x = ExponentialDecay(0.5, 1.0, 2);
    const float* channels[] = {x.data()};
    // The same samples are read at a lower rate, which stretches the 0.5 s decay to about 1.09 s.
    const ZImpulseResponseReport r = ZImpulseResponseAnalysis::Analyse(channels, 1, int64_t(x.size()), 22050.0);
    ASSERT_FALSE(r.bands.empty());
    // Half the rate is 11025 Hz. The 8 kHz octave would reach up to about 11314 Hz, so 4 kHz,
    // ending near 5657 Hz, is the last band that fits.
    EXPECT_DOUBLE_EQ(r.bands.back().centreHz, 4000.0);
    for (const ZOctaveBandDecay& b : r.bands)
        EXPECT_TRUE(b.t20.valid) << b.centreHz;
}

TEST(ZImpulseResponseAnalysis, EchoDensityTellsNoiseFromSparseEchoes)
{
    const ZImpulseResponseReport dense = AnalyseMono(ExponentialDecay(2.0, 1.0, 4));
    ASSERT_GT(dense.echoDensity.size(), 50u);
    // The density is scaled so that Gaussian noise reads about 1.
    for (const ZEchoDensityPoint& p : dense.echoDensity)
        EXPECT_NEAR(p.density, 1.0, 0.2) << p.timeSeconds;

    std::vector<float> sparse(size_t(kRate), 0.0f);
    // One echo each 480 samples is one per 10 ms, each at 0.9 of the one before; the samples
    // between them are zero.
    for (size_t i = 0; i < sparse.size(); i += 480)
        sparse[i] = float(std::pow(0.9, double(i / 480)));
    const ZImpulseResponseReport r = AnalyseMono(sparse);
    ASSERT_FALSE(r.echoDensity.empty());
    for (const ZEchoDensityPoint& p : r.echoDensity)
        EXPECT_LT(p.density, 0.02) << p.timeSeconds;
}

TEST(ZImpulseResponseAnalysis, EchoDensityRisesWhereSparseEchoesTurnIntoNoise)
{
    // Echoes every 10 ms for the first 200 ms, then Gaussian noise under the same envelope.
    std::vector<float> x = ExponentialDecay(2.0, 1.0, 9);
    const size_t sparseEnd = size_t(0.2 * kRate);
    // The first 9600 samples are overwritten with 20 echoes of equal height, while the noise after
    // them keeps its envelope.
    for (size_t i = 0; i < sparseEnd; ++i)
        x[i] = i % 480 == 0 ? 0.5f : 0.0f;
    const ZImpulseResponseReport r = AnalyseMono(x);
    EXPECT_LT(ZImpulseResponseAnalysis::EchoDensityAt(r.echoDensity, 0.1), 0.05);
    EXPECT_GT(ZImpulseResponseAnalysis::EchoDensityAt(r.echoDensity, 0.4), 0.8);
    // The 50 ms mean crosses 0.9 once the windows have left the echoes behind.
    EXPECT_NEAR(r.echoDensityRiseSeconds, 0.2, 0.03);

    const ZImpulseResponseReport dense = AnalyseMono(ExponentialDecay(2.0, 1.0, 4));
    // Noise that is dense from the start has its rise at the first point of the profile.
    EXPECT_NEAR(dense.echoDensityRiseSeconds, dense.echoDensity.front().timeSeconds, 0.03);
}

TEST(ZImpulseResponseAnalysis, EchoDensityAtAndRiseOfAGivenProfile)
{
    const std::vector<ZEchoDensityPoint> profile = {{0.01, 0.1},  {0.02, 0.3},  {0.03, 0.95}, {0.04, 0.2},
                                                    {0.05, 0.95}, {0.06, 0.95}, {0.07, 0.95}};
    struct Case
    {
        double seconds;
        double density;
    };
    // Between points the density is interpolated: 0.035 s lies halfway from 0.95 to 0.2, giving
    // 0.575. Times outside the profile take its nearest end, and an empty profile gives 0.
    for (const Case& c : {Case{0.0, 0.1}, Case{0.015, 0.2}, Case{0.03, 0.95}, Case{0.035, 0.575}, Case{1.0, 0.95}})
        EXPECT_NEAR(ZImpulseResponseAnalysis::EchoDensityAt(profile, c.seconds), c.density, 1e-12) << c.seconds;
    EXPECT_EQ(ZImpulseResponseAnalysis::EchoDensityAt({}, 0.1), 0.0);
    // A lone dense window (30 ms) does not count; from 50 ms on the 20 ms mean stays at 0.95.
    EXPECT_NEAR(ZImpulseResponseAnalysis::EchoDensityRiseSeconds(profile, 0.9, 0.02), 0.05, 1e-12);
    // A 10 ms mean covers one point, so 0.95 at 30 ms passes at once. The drop to 0.2 at 40 ms
    // does not undo it: the first crossing counts.
    EXPECT_NEAR(ZImpulseResponseAnalysis::EchoDensityRiseSeconds(profile, 0.5, 0.01), 0.03, 1e-12);
    // Never dense enough, or too short a profile to average over: -1.
    EXPECT_EQ(ZImpulseResponseAnalysis::EchoDensityRiseSeconds(profile, 0.99, 0.02), -1.0);
    EXPECT_EQ(ZImpulseResponseAnalysis::EchoDensityRiseSeconds(profile, 0.9, 0.5), -1.0);
    EXPECT_EQ(ZImpulseResponseAnalysis::EchoDensityRiseSeconds({}, 0.9, 0.05), -1.0);
}

TEST(ZImpulseResponseAnalysis, DcLevelPerChannel)
{
    std::vector<float> left = ExponentialDecay(0.5, 1.0, 6);
    std::vector<float> right = ExponentialDecay(0.5, 1.0, 8);
    // A constant offset on the right channel alone shows that the levels are kept apart per
    // channel.
    for (float& v : right)
        v += 0.01f;
    const float* channels[] = {left.data(), right.data()};
    const ZImpulseResponseReport r = ZImpulseResponseAnalysis::Analyse(channels, 2, int64_t(left.size()), kRate);
    ASSERT_EQ(r.dcLevel.size(), 2u);
    EXPECT_NEAR(r.dcLevel[0], 0.0, 1e-3);
    EXPECT_NEAR(r.dcLevel[1], 0.01, 1e-3);
}

struct CorrelationCase
{
    const char* name;
    uint32_t rightSeed;  // 0: the left channel itself
    int32_t rightDelayFrames;
    double low;
    double high;
};

class ZImpulseResponseAnalysisCorrelation : public ::testing::TestWithParam<CorrelationCase>
{
};

TEST_P(ZImpulseResponseAnalysisCorrelation, TailCrossCorrelation)
{
    const CorrelationCase c = GetParam();
    const std::vector<float> left = ExponentialDecay(1.0, 1.5, 21);
    std::vector<float> right = c.rightSeed ? ExponentialDecay(1.0, 1.5, c.rightSeed) : left;
    if (c.rightDelayFrames > 0)
    {
        // Zeros in front push the copy back, and the resize cuts its end, because one frame count
        // applies to both channels.
        right.insert(right.begin(), size_t(c.rightDelayFrames), 0.0f);
        right.resize(left.size());
    }
    const float* channels[] = {left.data(), right.data()};
    const ZImpulseResponseReport r = ZImpulseResponseAnalysis::Analyse(channels, 2, int64_t(left.size()), kRate);
    ASSERT_TRUE(r.hasCrossCorrelation);
    EXPECT_GE(r.tailCrossCorrelation, c.low) << c.name;
    EXPECT_LE(r.tailCrossCorrelation, c.high) << c.name;
}

// A shift of 24 frames is 0.5 ms at 48 kHz. Noise compared with itself at that shift would show
// almost no correlation, so the high result depends on trying different lags between the channels.
INSTANTIATE_TEST_SUITE_P(Pairs, ZImpulseResponseAnalysisCorrelation,
                         ::testing::Values(CorrelationCase{"identical", 0, 0, 0.999, 1.0},
                                           CorrelationCase{"half a millisecond apart", 0, 24, 0.95, 1.0},
                                           CorrelationCase{"independent", 22, 0, 0.0, 0.1}),
                         [](const auto& info)
                         {
                             // GoogleTest does not accept spaces in parameter names, so they
                             // become underscores.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == ' ')
                                     ch = '_';
                             return name;
                         });

TEST(ZImpulseResponseAnalysis, MonoHasNoCrossCorrelation)
{
    EXPECT_FALSE(AnalyseMono(ExponentialDecay(0.5, 1.0, 1)).hasCrossCorrelation);
}

TEST(ZImpulseResponseAnalysis, RejectsInvalidInput)
{
    std::vector<float> x(100, 0.5f);
    std::vector<float> bad = x;
    // One NaN among otherwise valid samples is enough for rejection.
    bad[50] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> silent(100, 0.0f);
    const float* good[] = {x.data()};
    const float* nan[] = {bad.data()};
    const float* none[] = {nullptr};
    const float* quiet[] = {silent.data()};
    struct Case
    {
        const float* const* channels;
        int32_t count;
        int64_t frames;
        double rate;
        const char* message;
    };
    // Each of the first six rows breaks one argument and shares one message. Silence is
    // well-formed input, so it has a message of its own.
    const Case cases[] = {
        {nullptr, 1, 100, kRate, "Invalid impulse response."},     {good, 0, 100, kRate, "Invalid impulse response."},
        {good, 1, 0, kRate, "Invalid impulse response."},          {good, 1, 100, 0.0, "Invalid impulse response."},
        {none, 1, 100, kRate, "Invalid impulse response."},        {nan, 1, 100, kRate, "Invalid impulse response."},
        {quiet, 1, 100, kRate, "The impulse response is silent."},
    };
    for (const Case& c : cases)
    {
        try
        {
            ZImpulseResponseAnalysis::Analyse(c.channels, c.count, c.frames, c.rate);
            // Reached when nothing was thrown, which would otherwise let the case pass unnoticed.
            ADD_FAILURE() << c.message;
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(e.GetMessage(), ZString(c.message));
        }
    }
}

TEST(ZImpulseResponseAnalysis, FitDecayOfAStraightLine)
{
    std::vector<double> curve(48000);
    // The line falls 40 dB per second, so 60 dB take 1.5 s, and it passes -5 dB at 0.125 s and -35
    // dB at 0.875 s.
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = -40.0 * double(i) / kRate;  // 1.5 s reverberation time
    const ZDecayFit fit = ZImpulseResponseAnalysis::FitDecay(curve, kRate, -5.0, -35.0);
    ASSERT_TRUE(fit.valid);
    EXPECT_NEAR(fit.reverbTimeSeconds, 1.5, 1e-9);
    EXPECT_NEAR(fit.interceptDb, 0.0, 1e-9);
    EXPECT_NEAR(fit.correlation, -1.0, 1e-9);
    EXPECT_NEAR(fit.startSeconds, 0.125, 1e-4);
    EXPECT_NEAR(fit.endSeconds, 0.875, 1e-4);
    // The curve ends just short of -40 dB, so a range down to -45 is never completed.
    EXPECT_FALSE(ZImpulseResponseAnalysis::FitDecay(curve, kRate, -5.0, -45.0).valid);
    // The last argument can also rule a fit out: for the same range down to -35 dB, 40 is too
    // little and 45 is enough.
    EXPECT_FALSE(ZImpulseResponseAnalysis::FitDecay(curve, kRate, -5.0, -35.0, 40.0).valid);
    EXPECT_TRUE(ZImpulseResponseAnalysis::FitDecay(curve, kRate, -5.0, -35.0, 45.0).valid);
}
