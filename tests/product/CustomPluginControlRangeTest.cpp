// Tone, Follow and Dynamics change the sound over their whole range in the direction their names say, through VST 2
// and VST 3 alike, each moved alone from the default state (0, the middle and 1). Tone and Follow used to give the
// same samples at 0 as at their middle, and Dynamics moved only with Follow, which set its threshold. Modulation
// sways a held 1 kHz tone gently at its middle (about 3 Hz to each side; it swung 6.4 Hz there) and strongly at its
// top.
#include "tests/product/ZProductHostRender.h"

#include "library/core/ZSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace
{
constexpr double kRangeRate = 48000.0;
constexpr int32_t kRangeBlock = 512;
constexpr int32_t kRangeWet = 0;
constexpr int32_t kRangeDry = 2;
constexpr int32_t kRangeModulation = 23;
constexpr int32_t kRangeTone = 34;
constexpr int32_t kRangeFollow = 36;
constexpr int32_t kRangeDynamics = 38;
constexpr int32_t kRangeLimiter = 39;
constexpr int32_t kRangeLength = int32_t(0.8 * kRangeRate);
constexpr int32_t kRangeStop = int32_t(0.4 * kRangeRate);

void QuietRange(const ZString&) {}

class CustomPluginControlRange : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { SetWarningBoxHook(&QuietRange); }
    void TearDown() override { SetWarningBoxHook(nullptr); }

    hostrender::Channels Render(const hostrender::Channels& input, const std::vector<hostrender::Change>& upFront) const
    {
        hostrender::RenderSpec spec;
        spec.rate = kRangeRate;
        spec.block = kRangeBlock;
        spec.input = &input;
        spec.upFront = upFront;
        return GetParam() ? hostrender::RenderVst3(spec) : hostrender::RenderVst2(spec);
    }
    // The output less the output with Wet at 0: the wet part alone (the output limiter off, which would join them).
    hostrender::Channels Wet(const hostrender::Channels& input, int32_t row, double value) const
    {
        hostrender::Channels out = Render(input, {{kRangeLimiter, 0.0, 0}, {row, value, 0}});
        const hostrender::Channels dry = Render(input, {{kRangeLimiter, 0.0, 0}, {row, value, 0}, {kRangeWet, 0.0, 0}});
        for (size_t c = 0; c < out.size(); ++c)
            for (size_t i = 0; i < out[c].size(); ++i)
                out[c][i] -= dry[c][i];
        return out;
    }
};

// Uniform noise of the amplitude given up to a frame, then silence.
hostrender::Channels Noise(float amplitude, int32_t stop)
{
    hostrender::Channels in(2, std::vector<float>(size_t(kRangeLength), 0.0f));
    uint32_t x = 12345;
    for (int32_t i = 0; i < stop; ++i)
    {
        x = x * 1664525u + 1013904223u;
        in[0][size_t(i)] = in[1][size_t(i)] = amplitude * (float(x >> 8) / float(1u << 23) - 1.0f);
    }
    return in;
}

// The energy of both channels through a second-order Butterworth low-pass or high-pass at hz.
double FilteredEnergy(const hostrender::Channels& x, double hz, bool highPass)
{
    const double w = 2.0 * std::numbers::pi * hz / kRangeRate;
    const double alpha = std::sin(w) / std::sqrt(2.0);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    const double b0 = (highPass ? (1.0 + c) : (1.0 - c)) / 2.0 / a0;
    const double b1 = (highPass ? -(1.0 + c) : (1.0 - c)) / a0;
    const double a1 = -2.0 * c / a0;
    const double a2 = (1.0 - alpha) / a0;
    double e = 0.0;
    for (const auto& channel : x)
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (float v : channel)
        {
            const double y = b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            e += y * y;
        }
    }
    return e;
}

// Tone: the wet's treble (above 4 kHz) against its bass (below 300 Hz) rises from 0 through the middle to 1: below
// the middle the engines' low-pass comes down to 2 kHz, above it the tails' high-pass rises to 160 Hz and their
// treble shelves cut less.
TEST_P(CustomPluginControlRange, ToneBrightensTheWetOverItsWholeRange)
{
    hostrender::Channels impulse(2, std::vector<float>(size_t(kRangeLength), 0.0f));
    impulse[0][0] = impulse[1][0] = 0.5f;
    const auto brightness = [&](double tone)
    {
        const hostrender::Channels out = Render(impulse, {{kRangeDry, 0.0, 0}, {kRangeTone, tone, 0}});
        return hostrender::Db(FilteredEnergy(out, 4000.0, true) / FilteredEnergy(out, 300.0, false));
    };
    const double dark = brightness(0.0), middle = brightness(0.5), bright = brightness(1.0);
    RecordProperty("trebleOverBassAt0", std::to_string(dark));
    RecordProperty("trebleOverBassAtMiddle", std::to_string(middle));
    RecordProperty("trebleOverBassAt1", std::to_string(bright));
    EXPECT_LT(dark, middle - 6.0);
    EXPECT_GT(bright, middle + 2.0);
}

// Follow: at the middle the wet goes its own way; at 1 it takes on the dry's dynamics (once the dry stops, its tail
// falls away); at 0 it ducks while the dry plays and comes back whole once it stops.
TEST_P(CustomPluginControlRange, FollowDucksTheWetBelowItsMiddleAndGatesItAbove)
{
    const hostrender::Channels noise = Noise(0.5f, kRangeStop);
    const hostrender::Channels ducked = Wet(noise, kRangeFollow, 0.0);
    const hostrender::Channels free = Wet(noise, kRangeFollow, 0.5);
    const hostrender::Channels following = Wet(noise, kRangeFollow, 1.0);
    const int32_t settled = int32_t(0.1 * kRangeRate), after = kRangeStop + int32_t(0.1 * kRangeRate);
    const auto db = [](const hostrender::Channels& a, const hostrender::Channels& b, int32_t from, int32_t to)
    { return hostrender::Db(hostrender::Energy(a, from, to) / hostrender::Energy(b, from, to)); };
    RecordProperty("playingAt0", std::to_string(db(ducked, free, settled, kRangeStop)));
    RecordProperty("tailAt1", std::to_string(db(following, free, after, kRangeLength)));
    EXPECT_LT(db(ducked, free, settled, kRangeStop), -3.0);
    EXPECT_NEAR(db(ducked, free, after, kRangeLength), 0.0, 0.5);
    EXPECT_NEAR(db(following, free, settled, kRangeStop), 0.0, 1.0);
    EXPECT_LT(db(following, free, after, kRangeLength), -20.0);
}

// Dynamics, with no other control moved: noise peaking above its −6.1 dB threshold reaches the reverb expanded
// gently at the middle (a change from 0, where the processor is blended out) and compressed at 1, at least 2 dB
// quieter; a quiet noise, under the threshold, passes alike.
TEST_P(CustomPluginControlRange, DynamicsCompressesTheReverbsInputTowardsItsTop)
{
    for (const auto& [amplitude, loud] : {std::pair<float, bool>{2.0f, true}, {0.05f, false}})
    {
        SCOPED_TRACE(loud ? "loud" : "quiet");
        const hostrender::Channels noise = Noise(amplitude, kRangeLength);
        const int32_t from = int32_t(0.1 * kRangeRate);
        const auto level = [&](double x)
        { return hostrender::Db(hostrender::Energy(Wet(noise, kRangeDynamics, x), from, kRangeLength)); };
        const double off = level(0.0), middle = level(0.5), top = level(1.0);
        if (loud)
        {
            EXPECT_GT(std::fabs(middle - off), 0.1);
            EXPECT_LT(top, off - 2.0);
        }
        else
        {
            EXPECT_NEAR(middle, off, 0.1);
            EXPECT_NEAR(top, off, 0.1);
        }
    }
}

// The swing of a tone of 1 kHz in a signal: the RMS distance of its spectrum from 1 kHz within 60 Hz of it (Hann
// window, 0.5 Hz apart, by Goertzel's recursion), times the square root of two (a sine swinging by d has an RMS
// deviation of d / sqrt(2)).
double SwingAround1kHz(const std::vector<float>& x)
{
    const size_t n = x.size();
    double power = 0.0;
    double moment = 0.0;
    for (double offset = -60.0; offset <= 60.0; offset += 0.5)
    {
        const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * (1000.0 + offset) / kRangeRate);
        double s1 = 0.0;
        double s2 = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n));
            const double s0 = hann * x[i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double p = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        power += p;
        moment += p * offset * offset;
    }
    return std::sqrt(2.0 * moment / power);
}

TEST_P(CustomPluginControlRange, ModulationIsAGentleChorusAtItsMiddleAndAStrongOneAtItsTop)
{
    // A held 1 kHz tone for 4 s; the wet's last 2 s.
    const int32_t length = int32_t(4.0 * kRangeRate);
    hostrender::Channels tone(2, std::vector<float>(size_t(length)));
    for (int32_t i = 0; i < length; ++i)
        tone[0][size_t(i)] = tone[1][size_t(i)] =
            float(0.25 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / kRangeRate));
    const auto swing = [&](double value)
    {
        const hostrender::Channels out = Render(tone, {{kRangeDry, 0.0, 0}, {kRangeModulation, value, 0}});
        return SwingAround1kHz(std::vector<float>(out[0].end() - int32_t(2.0 * kRangeRate), out[0].end()));
    };
    const double still = swing(0.0);
    const double middle = swing(0.5);
    const double top = swing(1.0);
    RecordProperty("swingAtMiddle", std::to_string(middle));
    RecordProperty("swingAtTop", std::to_string(top));
    EXPECT_LT(still, 1.0);
    EXPECT_GT(middle, 2.0);
    EXPECT_LT(middle, 4.0);
    EXPECT_GT(top, 9.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, CustomPluginControlRange, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Vst3" : "Vst2"; });
}  // namespace
