// The analyser's display spectra against a double-precision DFT of the same frames: a sine's peak lands at its
// frequency within the display's resolution and reads its level within 0.1 dB at every FFT size, with and
// without the resolution levels; the display map, the harmonic suppression and the decibel conversion follow
// their formulas.
#include "library/dsp/analysis/ZAnalyzer.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace displaytest
{
using dsptest::Noise;
using dsptest::Sine;

class ZSpectrumAnalysisTest : public dsptest::DspTest
{
};

constexpr double kRate = 48000.0;

double Db(double x) { return 20.0 * std::log10(std::max(x, 1e-30)); }

// 2 |X(f)| / sum(w) of the last n samples of x through the symmetric Hann window, in double precision: the level
// of a tone at frequency f as the analyser scales it.
double ReferenceLevel(const std::vector<float>& x, int32_t n, double f, double rate)
{
    const size_t start = x.size() - size_t(n);
    double re = 0.0, im = 0.0, sum = 0.0;
    for (int32_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n - 1));
        const double phase = 2.0 * std::numbers::pi * f * double(i) / rate;
        re += w * double(x[start + size_t(i)]) * std::cos(phase);
        im -= w * double(x[start + size_t(i)]) * std::sin(phase);
        sum += w;
    }
    return 2.0 * std::hypot(re, im) / sum;
}

struct Peak
{
    int32_t point = 0;
    double level = 0.0;
    double frequency = 0.0;
};

Peak FindPeak(const ZSpectrumAnalysis& analysis, const float* curve)
{
    Peak p;
    for (int32_t i = 0; i < ZSpectrumAnalysis::kDisplayPoints; ++i)
        if (curve[i] > p.level)
            p = Peak{i, curve[i], analysis.GetDisplayTable().Frequency(i)};
    return p;
}

// A tone long enough for every level's frames, handed over in host blocks and analysed at every fourth block
// as the editor's tick would; its display curve.
std::vector<float> ShowTone(ZAnalyzer& analyzer, double f, double amplitude, std::vector<float>& tone)
{
    analyzer.Shown = true;
    analyzer.ViewCount = 1;
    analyzer.SetSampleRate(kRate, true);
    const int32_t n = analyzer.GetFFTSize();
    tone = Sine(size_t(4 * n + int32_t(2.0 * kRate)), f, kRate, amplitude, 0.3);
    const int32_t block = 512;
    for (int32_t at = 0, k = 0; at < int32_t(tone.size()); at += block, ++k)
    {
        const float* channels[1] = {tone.data() + at};
        analyzer.ProcessAudio(channels, nullptr, channels, std::min(block, int32_t(tone.size()) - at), 1);
        if (k % 4 == 3)
            analyzer.AnalyzePending();
    }
    analyzer.AnalyzePending();
    std::vector<float> curve(ZSpectrumAnalysis::kDisplayPoints);
    analyzer.GetDisplaySpectrum(analyzer.GetSource(0), curve.data(), 0, 0.0);
    return curve;
}

// The display against a double-precision DFT of the same tone. The peak's point lies within a bin and a display
// step of the tone. Where the display's points lie closer than a bin, every point within half a bin of the tone
// reads the windowed spectrum at its own frequency, so the curve passes through the tone's level; where they lie
// further apart, each shows the largest bin it covers, so the peak reads the strongest bin (the tone's level on a
// bin centre). Within 0.1 dB at every FFT size.
TEST_F(ZSpectrumAnalysisTest, ASinesPeakHasItsFrequencyAndLevelAtEveryFFTSize)
{
    for (int32_t pow = 8; pow <= 15; ++pow)
    {
        const double binWidth = kRate / double(1 << pow);
        for (const double wanted : {150.0, 1000.0, 3700.0, 12000.0})
            for (const double offset : {0.0, 0.37, 0.5})
            {
                if (wanted < 6.0 * binWidth)
                    continue;
                const double f = (std::round(wanted / binWidth) + offset) * binWidth;
                const double amplitude = 0.25;
                ZAnalyzer analyzer;
                analyzer.FFTSizePow = pow;
                std::vector<float> tone;
                const std::vector<float> curve = ShowTone(analyzer, f, amplitude, tone);
                const Peak peak = FindPeak(analyzer, curve.data());
                const double step = f * (std::pow(1000.0, 1.0 / 1023.0) - 1.0);
                const int32_t n = analyzer.GetFFTSize();
                EXPECT_LE(std::fabs(peak.frequency - f), binWidth + step) << "N " << n << " f " << f;
                const ZSpectrumBands& table = analyzer.GetDisplayTable();
                const double truth = ReferenceLevel(tone, n, f, kRate);
                if (peak.point < table.GetDenseCount())
                {
                    int32_t checked = 0;
                    for (int32_t v = 0; v < table.GetDenseCount(); ++v)
                    {
                        const double position = table.BinPosition(v);
                        if (std::fabs(position - f / binWidth) > 0.5)
                            continue;
                        ++checked;
                        EXPECT_NEAR(Db(curve[size_t(v)]), Db(ReferenceLevel(tone, n, position * binWidth, kRate)), 0.1)
                            << "N " << n << " f " << f << " point " << v;
                    }
                    EXPECT_GT(checked, 0) << "N " << n << " f " << f;
                    EXPECT_LE(Db(peak.level), Db(truth) + 0.1) << "N " << n << " f " << f;
                }
                else
                {
                    const double k = std::floor(f / binWidth + 1e-9);
                    const double bestBin = std::max(ReferenceLevel(tone, n, k * binWidth, kRate),
                                                    ReferenceLevel(tone, n, (k + 1) * binWidth, kRate));
                    EXPECT_NEAR(Db(peak.level), Db(bestBin), 0.1) << "N " << n << " f " << f;
                    if (offset == 0.0)
                    {
                        EXPECT_NEAR(Db(peak.level), Db(amplitude), 0.1) << "N " << n << " f " << f;
                    }
                }
            }
    }
}

// With the resolution levels, a tone where only the first level serves reads its level; lower tones read it lifted
// by 0.316 per level (in the logarithm), between the two levels that share their region.
TEST_F(ZSpectrumAnalysisTest, ResolutionLevelsKeepTheFrequencyAndLiftLowerLevelsByTheirStep)
{
    for (const double f : {60.0, 140.0, 300.0, 700.0, 1500.0, 3000.0, 8000.0})
    {
        ZAnalyzer analyzer;
        analyzer.SuperResolution = true;
        std::vector<float> tone;
        const double amplitude = 0.5;
        const std::vector<float> curve = ShowTone(analyzer, f, amplitude, tone);
        ASSERT_EQ(analyzer.GetFFTSize(), 2048);
        const Peak peak = FindPeak(analyzer, curve.data());
        // Level b resolves bins of rate / 2^b / 2048 Hz.
        int32_t level = 0;
        while (level < 4 && peak.point < ZSpectrumAnalysis::kLevelFirst[level])
            ++level;
        const double binWidth = kRate / double(1 << level) / 2048.0;
        const double step = f * (std::pow(1000.0, 1.0 / 1023.0) - 1.0);
        EXPECT_LE(std::fabs(peak.frequency - f), std::max(binWidth, step) * 1.5) << f;
        // Above the second level's region the first level alone; below, the level and the one after it.
        const double lift = double(ZSpectrumAnalysis::kLevelLift) * 20.0 / std::log(10.0);
        const bool alone = peak.point > ZSpectrumAnalysis::kLevelLast[1];
        const double low = double(level) * lift;
        const double high = alone ? 0.0 : double(level + 1) * lift;
        // Between bins the level may stand up to the Hann window's 1.42 dB scalloping below the tone.
        EXPECT_GE(Db(peak.level), Db(amplitude) + low - 2.0) << f;
        EXPECT_LE(Db(peak.level), Db(amplitude) + high + 0.1) << f;
        if (alone)
        {
            EXPECT_LE(Db(peak.level), Db(ReferenceLevel(tone, 2048, f, kRate)) + 0.1) << f;
        }
    }
}

// A slot that is not on yields zeros; so does a source that never got audio.
TEST_F(ZSpectrumAnalysisTest, ASlotThatIsOffYieldsZeros)
{
    ZAnalyzer analyzer;
    std::vector<float> tone;
    ShowTone(analyzer, 1000.0, 0.5, tone);
    std::vector<float> curve(1024, 7.0f);
    analyzer.GetDisplaySpectrum(analyzer.GetSource(0), curve.data(), 2, 0.0);
    for (float v : curve)
        ASSERT_EQ(v, 0.0f);
    // A source that never heard anything holds the empty average, 1e-10.
    analyzer.GetDisplaySpectrum(analyzer.GetSource(1), curve.data(), 0, 0.0);
    for (float v : curve)
        ASSERT_LE(v, 1.01e-10f);
}

TEST_F(ZSpectrumAnalysisTest, DecibelsOfZeroAndOne)
{
    std::vector<float> curve(1024, 0.0f);
    curve[1] = 1.0f;
    curve[2] = 0.5f;
    ZSpectrumToDecibels(curve.data());
    EXPECT_NEAR(curve[0], -200.0f, 1e-3f);
    EXPECT_NEAR(curve[1], 0.0f, 1e-5f);
    EXPECT_NEAR(curve[2], -6.0206f, 1e-3f);
}

// Harmonic suppression: 0 and spectra below 1e-5 untouched; 1 multiplies each bin by its harmonics' sums and
// clears the bins past the third harmonic's reach, the maximum restored.
TEST_F(ZSpectrumAnalysisTest, HarmonicSuppressionFollowsItsFormula)
{
    const int32_t n = 64;
    std::vector<float> p(n);
    for (int32_t i = 0; i < n; ++i)
        p[size_t(i)] = 0.01f + 0.001f * float((i * 7) % 11);
    p[5] = 1.0f;
    p[10] = 0.5f;
    p[15] = 0.25f;
    std::vector<float> q = p;
    ZSpectrumAnalysis::SuppressHarmonics(q.data(), n, 0.0);
    EXPECT_EQ(q, p);
    std::vector<float> quiet(n, 1e-6f);
    std::vector<float> quietCopy = quiet;
    ZSpectrumAnalysis::SuppressHarmonics(quiet.data(), n, 1.0);
    EXPECT_EQ(quiet, quietCopy);
    for (const double x : {1.0, 0.3})
    {
        std::vector<double> e(p.begin(), p.end());
        const double t = std::pow(1.0 - x, 16.0);
        for (int32_t k = 2; k <= 3; ++k)
        {
            const int32_t last = (n - 2) / k + 1;
            for (int32_t j = 1; j <= last; ++j)
            {
                double s = 0.0;
                for (int32_t i = k * j - k + 1; i <= k * j && i < n; ++i)
                    s += p[size_t(i)];
                e[size_t(j)] = t * e[size_t(j)] + (1.0 - t) * s * e[size_t(j)];
            }
            e[0] *= t;
            for (int32_t j = last + 1; j < n; ++j)
                e[size_t(j)] *= t;
        }
        const double m = *std::max_element(e.begin(), e.end());
        std::vector<float> got = p;
        ZSpectrumAnalysis::SuppressHarmonics(got.data(), n, x);
        for (int32_t i = 0; i < n; ++i)
            EXPECT_NEAR(got[size_t(i)], e[size_t(i)] / m, 1e-5) << x << " " << i;
        if (x == 1.0)
        {
            for (int32_t i = (n - 2) / 3 + 2; i < n; ++i)
                EXPECT_EQ(got[size_t(i)], 0.0f) << i;
        }
    }
}

// The map: a dense point exactly on a bin takes that bin; a sparse point the maximum (or mean) of its bins.
TEST_F(ZSpectrumAnalysisTest, TheDisplayMapInterpolatesDensePointsAndReducesSparseOnes)
{
    ZSpectrumBands bands;
    const int32_t fft = 512;
    const double rate = 512.0;  // one hertz per bin
    bands.Setup(fft, 64, rate, 2.0, 250.0);
    std::vector<float> bins(size_t(fft / 2));
    for (size_t i = 0; i < bins.size(); ++i)
        bins[i] = 1.0f + 0.5f * float(std::sin(double(i) * 0.3));
    std::vector<float> out(64);
    bands.Map(bins.data(), out.data(), true, false);
    ASSERT_GT(bands.GetDenseCount(), 1);
    for (int32_t v = 0; v < bands.GetDenseCount(); ++v)
    {
        const float q = bands.BinPosition(v);
        const int32_t i = int32_t(q);
        const float lo = std::min(bins[size_t(i)], bins[size_t(i + 1)]);
        const float hi = std::max(bins[size_t(i)], bins[size_t(i + 1)]);
        if (q == float(i))
        {
            EXPECT_NEAR(out[size_t(v)], bins[size_t(i)], 1e-5f);
        }
        EXPECT_GE(out[size_t(v)], lo * 0.97f) << v;
        EXPECT_LE(out[size_t(v)], hi * 1.03f) << v;
    }
    std::vector<float> mean(64);
    bands.Map(bins.data(), mean.data(), false, false);
    for (int32_t v = bands.GetDenseCount(); v < 64; ++v)
    {
        const int32_t from = int32_t(bands.BinPosition(v - 1));
        const int32_t to = int32_t(bands.BinPosition(v));
        ASSERT_LT(from, to);
        float m = 0.0f;
        double s = 0.0;
        for (int32_t i = from; i < to; ++i)
        {
            m = std::max(m, bins[size_t(i)]);
            s += bins[size_t(i)];
        }
        EXPECT_FLOAT_EQ(out[size_t(v)], m) << v;
        EXPECT_NEAR(mean[size_t(v)], s / double(to - from), 1e-5) << v;
    }
}

// The audio thread's hand-over: posting allocates nothing and waits for nothing, and the analysis of what was
// posted equals the analysis of the same samples fed directly.
TEST_F(ZSpectrumAnalysisTest, PostedSamplesAnalyseAsFedSamples)
{
    ZAnalyzer posted, fed;
    for (ZAnalyzer* a : {&posted, &fed})
    {
        a->Shown = true;
        a->ViewCount = 1;
        a->SetSampleRate(kRate, true);
    }
    const std::vector<float> x = Noise(20000, 9);
    int64_t taken = 0;
    for (size_t at = 0; at < x.size(); at += 500)
    {
        const float* block = x.data() + at;
        EXPECT_REALTIME_SAFE(posted.Post(0, block, 500));
        fed.Feed(0, block, 500);
        if (at == 5000)
        {
            EXPECT_EQ(posted.GetSource(0).levels[0].frames, 0);
            taken += posted.AnalyzePending();
        }
    }
    taken += posted.AnalyzePending();
    EXPECT_EQ(taken, int64_t(x.size()));
    EXPECT_EQ(posted.GetSource(0).levels[0].frames, fed.GetSource(0).levels[0].frames);
    std::vector<float> a(1024), b(1024);
    posted.GetDisplaySpectrum(posted.GetSource(0), a.data(), 0, 0.0);
    fed.GetDisplaySpectrum(fed.GetSource(0), b.data(), 0, 0.0);
    EXPECT_EQ(a, b);
}
}  // namespace displaytest
