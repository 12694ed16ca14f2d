// The wet's first milliseconds and its stereo image, through VST 2 and VST 3 alike. At the defaults the wet is
// dense from its onset, as make sound measures it (echo density 0.9 in the first 20 ms window, centred 10 ms after
// the onset, and 1.0 within 20 ms; it took 16 and 34 ms, then 13 and 13 ms while the late stages' lines began 6 ms
// after the early stages, which filled the gap with their loud first milliseconds alone), with a hall's clarity and
// decay shape, and its early part adds no boom: Room's all-passes side by side, and Reverb's
// combs, sum in phase below a few hundred hertz (9 dB over their mids at 63 Hz; Dragonfly Hall's wet is flat
// there), and their high-pass takes that out. The four Modes sound apart as their names say (they
// measured alike, held far under the late stages): Direct the loudest early part and the sparsest, Diffuser a
// soft onset that swells late, Room the densest, Reverb between Direct and Room. Pad 1's X spreads the engines
// apart without narrowing the wet or leaning it to one side (it narrowed it from 0.92 to 0.80 side-to-mid and
// leant it 1.7 dB left), and its Y delays the channels in proportion to its height (up to its middle they stayed
// all but level).
#include "library/dsp/analysis/ZImpulseResponseAnalysis.h"
#include "tests/product/ZProductHostRender.h"

#include "library/core/ZSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double kEarlyRate = 48000.0;
constexpr int32_t kEarlyBlock = 512;
constexpr int32_t kEarlyDry = 2;
constexpr int32_t kEarlyOne = 7;
constexpr int32_t kEarlyMode = 10;
constexpr int32_t kEarlyLate = 19;
constexpr int32_t kEarlyPad1X = 11;
constexpr int32_t kEarlyPad1Y = 12;

void QuietEarly(const ZString&) {}

double EarlyDb(double ratio) { return 10.0 * std::log10(std::max(ratio, 1e-30)); }

double EarlyEnergy(const std::vector<float>& x)
{
    double e = 0.0;
    for (float v : x)
        e += double(v) * v;
    return e;
}

// The wet's first frame with 1% of its peak power (both channels), as make sound finds its onset.
int64_t EarlyOnset(const hostrender::Channels& wet)
{
    std::vector<double> power(wet[0].size());
    for (size_t i = 0; i < power.size(); ++i)
        power[i] = double(wet[0][i]) * wet[0][i] + double(wet[1][i]) * wet[1][i];
    const double peak = *std::max_element(power.begin(), power.end());
    return int64_t(std::find_if(power.begin(), power.end(), [&](double p) { return p >= 0.01 * peak; }) -
                   power.begin());
}

// Seconds from the onset to the first 20 ms window (every millisecond) whose echo density reaches a level; -1 when
// none within 0.5 s.
double DensityReachedAt(const hostrender::Channels& wet, double level)
{
    std::vector<double> sum(wet[0].size());
    for (size_t i = 0; i < sum.size(); ++i)
        sum[i] = double(wet[0][i]) + wet[1][i];
    const auto profile = ZImpulseResponseAnalysis::EchoDensity(sum, EarlyOnset(wet), kEarlyRate, 0.001);
    for (const ZEchoDensityPoint& point : profile)
        if (point.timeSeconds > 0.5)
            break;
        else if (point.density >= level)
            return point.timeSeconds;
    return -1.0;
}

// Milliseconds from the input to the wet's loudest millisecond within its first 100 ms.
double EarlyLoudestMs(const hostrender::Channels& wet)
{
    const int32_t ms = int32_t(kEarlyRate / 1000.0);
    double best = -1.0;
    int32_t at = 0;
    for (int32_t k = 0; k < 100; ++k)
    {
        double e = 0.0;
        for (const auto& channel : wet)
            for (int32_t i = k * ms; i < (k + 1) * ms; ++i)
                e += double(channel[size_t(i)]) * channel[size_t(i)];
        if (e > best)
        {
            best = e;
            at = k;
        }
    }
    return double(at);
}

// The lag (ms) by which the left channel follows the right at their strongest correlation within 5 ms, over the
// first half second.
double EarlyLeftLagMs(const hostrender::Channels& wet)
{
    const int32_t n = int32_t(0.5 * kEarlyRate), span = int32_t(0.005 * kEarlyRate);
    double best = -1e300;
    int32_t bestLag = 0;
    for (int32_t lag = -span; lag <= span; ++lag)
    {
        double c = 0.0;
        for (int32_t i = span; i < n - span; ++i)
            c += double(wet[0][size_t(i)]) * wet[1][size_t(i - lag)];
        if (c > best)
        {
            best = c;
            bestLag = lag;
        }
    }
    return 1000.0 * bestLag / kEarlyRate;
}

// The channels' sum through second-order Butterworth sections (each a low-pass or a high-pass at its frequency).
std::vector<double> EarlyFiltered(const hostrender::Channels& wet,
                                  std::initializer_list<std::pair<double, bool>> sections)
{
    std::vector<double> x(wet[0].size());
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = double(wet[0][i]) + wet[1][i];
    for (const auto& [hz, highPass] : sections)
    {
        const double w = 2.0 * M_PI * hz / kEarlyRate, alpha = std::sin(w) / std::sqrt(2.0), c = std::cos(w);
        const double a0 = 1.0 + alpha, b0 = (highPass ? 1.0 + c : 1.0 - c) / 2.0 / a0;
        const double b1 = (highPass ? -2.0 * b0 : 2.0 * b0), a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (double& v : x)
        {
            const double y = b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    return x;
}

// The wet's bass (below 160 Hz) against its mids (500 Hz to 2 kHz), dB.
double EarlyBassOverMidDb(const hostrender::Channels& wet)
{
    const auto energy = [](const std::vector<double>& x)
    {
        double e = 0.0;
        for (double v : x)
            e += v * v;
        return e;
    };
    return EarlyDb(energy(EarlyFiltered(wet, {{160.0, false}})) /
                   energy(EarlyFiltered(wet, {{500.0, true}, {2000.0, false}})));
}

double EarlySideToMid(const hostrender::Channels& wet)
{
    double mid = 0.0, side = 0.0;
    for (size_t i = 0; i < wet[0].size(); ++i)
    {
        const double m = 0.5 * (wet[0][i] + wet[1][i]), s = 0.5 * (wet[0][i] - wet[1][i]);
        mid += m * m;
        side += s * s;
    }
    return std::sqrt(side / mid);
}

class CustomPluginEarlySound : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { SetWarningBoxHook(&QuietEarly); }
    void TearDown() override { SetWarningBoxHook(nullptr); }

    // The wet impulse response (Dry at 0) with the controls given set up front.
    hostrender::Channels Wet(double seconds, std::vector<hostrender::Change> upFront) const
    {
        hostrender::Channels impulse(2, std::vector<float>(size_t(seconds * kEarlyRate), 0.0f));
        impulse[0][0] = impulse[1][0] = 1.0f;
        upFront.insert(upFront.begin(), {kEarlyDry, 0.0, 0});
        hostrender::RenderSpec spec;
        spec.rate = kEarlyRate;
        spec.block = kEarlyBlock;
        spec.input = &impulse;
        spec.upFront = upFront;
        return GetParam() ? hostrender::RenderVst3(spec) : hostrender::RenderVst2(spec);
    }
};

ZImpulseResponseReport EarlyAnalysed(const hostrender::Channels& wet)
{
    const float* channels[2] = {wet[0].data(), wet[1].data()};
    return ZImpulseResponseAnalysis::Analyse(channels, 2, int64_t(wet[0].size()), kEarlyRate);
}

double EarlyMidBand(const ZImpulseResponseReport& r, bool edt)
{
    double sum = 0.0;
    int32_t count = 0;
    for (const ZOctaveBandDecay& band : r.bands)
        if ((band.centreHz == 500.0 || band.centreHz == 1000.0) && (edt ? band.edt : band.t30).valid)
        {
            sum += (edt ? band.edt : band.t30).reverbTimeSeconds;
            ++count;
        }
    return count > 0 ? sum / count : 0.0;
}

TEST_P(CustomPluginEarlySound, DefaultWetIsDenseFromItsOnset)
{
    const hostrender::Channels wet = Wet(4.0, {});
    ASSERT_EQ(wet.size(), 2u);
    // Dragonfly Hall: 10 and 10 ms, the first window (centred 10 ms after the onset). The first late stages pass
    // their diffused input on at once, so the milliseconds before their lines' first echo are as dense as what
    // follows (without it 13 and 13 ms).
    const double dense = DensityReachedAt(wet, 0.9), noise = DensityReachedAt(wet, 1.0);
    EXPECT_GE(dense, 0.0);
    EXPECT_LE(dense, 0.0105);
    EXPECT_GE(noise, 0.0);
    EXPECT_LE(noise, 0.0205);
    // A hall's clarity and decay shape (Dragonfly Hall: C80 +2.7 dB, EDT/T30 1.05).
    const ZImpulseResponseReport r = EarlyAnalysed(wet);
    EXPECT_GT(r.c80Db, 1.0);
    EXPECT_LT(r.c80Db, 3.5);
    ASSERT_GT(EarlyMidBand(r, false), 0.0);
    EXPECT_NEAR(EarlyMidBand(r, true) / EarlyMidBand(r, false), 1.0, 0.12);
}

TEST_P(CustomPluginEarlySound, TheFourModesSoundApartInTheEarlyPart)
{
    struct Figures
    {
        double c80Db, loudestMs, denseSeconds;
    };
    std::vector<Figures> modes;
    for (double mode : {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0})
    {
        const hostrender::Channels wet = Wet(3.0, {{kEarlyMode, mode, 0}});
        ASSERT_EQ(wet.size(), 2u);
        modes.push_back({EarlyAnalysed(wet).c80Db, EarlyLoudestMs(wet), DensityReachedAt(wet, 0.9)});
        RecordProperty("c80DbMode" + std::to_string(modes.size() - 1), std::to_string(modes.back().c80Db));
    }
    const Figures &direct = modes[0], &diffuser = modes[1], &room = modes[2], &reverb = modes[3];
    // Direct: a few discrete reflections at once, loud and sparse.
    EXPECT_GT(direct.c80Db, room.c80Db + 2.5);
    EXPECT_GT(direct.denseSeconds, room.denseSeconds + 0.001);
    EXPECT_LT(direct.loudestMs, 12.0);
    // Diffuser: a soft onset, loudest well after the others.
    EXPECT_GT(diffuser.loudestMs, 25.0);
    for (const Figures* other : {&direct, &room, &reverb})
        EXPECT_GT(diffuser.loudestMs, other->loudestMs + 10.0);
    // Room: the densest.
    EXPECT_GE(room.denseSeconds, 0.0);
    EXPECT_LE(room.denseSeconds, 0.0105);
    for (const Figures* other : {&direct, &diffuser, &reverb})
        EXPECT_LE(room.denseSeconds, other->denseSeconds);
    // Reverb: its combs ring on between Room's and Direct's clarity.
    EXPECT_GT(reverb.c80Db, room.c80Db + 1.0);
    EXPECT_LT(reverb.c80Db, direct.c80Db - 1.0);
}

// Every Mode's early part keeps the wet's bass where the late stages alone have it: Room's and Reverb's stages
// summed in phase at the low end (the wet 7.5 and 6.6 dB bassier than the late stages alone; now 2.7 and 0.8 dB).
TEST_P(CustomPluginEarlySound, NoModeAddsABoomToTheWet)
{
    const hostrender::Channels late = Wet(3.0, {{kEarlyLate, 1.0, 0}});
    ASSERT_EQ(late.size(), 2u);
    const double lateBass = EarlyBassOverMidDb(late);
    for (double mode : {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0})
    {
        SCOPED_TRACE(mode);
        const hostrender::Channels wet = Wet(3.0, {{kEarlyMode, mode, 0}});
        ASSERT_EQ(wet.size(), 2u);
        const double bass = EarlyBassOverMidDb(wet);
        RecordProperty("bassOverLateMode" + std::to_string(int(3.0 * mode + 0.5)), std::to_string(bass - lateBass));
        EXPECT_LT(bass - lateBass, 3.5);
    }
}

TEST_P(CustomPluginEarlySound, Pad1XSpreadsTheEnginesWithoutNarrowingTheWet)
{
    double lastWidth = 0.0;
    for (double x : {0.0, 0.5, 1.0})
    {
        SCOPED_TRACE(x);
        const hostrender::Channels wet = Wet(1.5, {{kEarlyPad1X, x, 0}});
        ASSERT_EQ(wet.size(), 2u);
        const double width = EarlySideToMid(wet);
        EXPECT_GE(width, lastWidth - 0.01);
        lastWidth = width;
        EXPECT_LT(std::fabs(EarlyDb(EarlyEnergy(wet[1]) / EarlyEnergy(wet[0]))), 0.5);  // centred
        // Engine 1 alone moves to the left.
        const hostrender::Channels one = Wet(1.5, {{kEarlyOne, 1.0, 0}, {kEarlyPad1X, x, 0}});
        const double right = EarlyDb(EarlyEnergy(one[1]) / EarlyEnergy(one[0]));
        if (x == 0.0)
        {
            EXPECT_LT(std::fabs(right), 1.0);
        }
        else if (x == 1.0)
        {
            EXPECT_LT(right, -6.0);
        }
    }
}

TEST_P(CustomPluginEarlySound, Pad1YDelaysTheChannelsInProportionToItsHeight)
{
    // Engine 1 alone: its left channel follows the right by its own lag, plus Y times 2.5 ms.
    std::vector<double> lags;
    for (double y : {0.0, 0.5, 1.0})
    {
        const hostrender::Channels one = Wet(0.6, {{kEarlyOne, 1.0, 0}, {kEarlyPad1Y, y, 0}});
        ASSERT_EQ(one.size(), 2u);
        lags.push_back(EarlyLeftLagMs(one));
    }
    EXPECT_NEAR(lags[1] - lags[0], 1.25, 0.05);
    EXPECT_NEAR(lags[2] - lags[0], 2.5, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Formats, CustomPluginEarlySound, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Vst3" : "Vst2"; });
}  // namespace
