// The wet path turns no offset and no infrasound into sound: a DC step and a 5 Hz sine through the product at its
// defaults and with every public control at either end leave the output at the dry signal's level (the render of
// the same settings with Wet at 0): the wet part's steady DC at most -60 dB of the step, its 5 Hz under the dry.
#include "tests/product/ZProductHostRender.h"

#include "library/core/ZSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Half the usual rate: the renders are many, and the high-pass works the same at every rate.
constexpr double kDcRate = 24000.0;
constexpr int32_t kDcBlock = 512;
constexpr int32_t kDcWet = 0;
constexpr int32_t kDcInertia = 33;
constexpr int32_t kDcTransient = 37;
constexpr int32_t kDcLimiter = 39;
constexpr int32_t kStart = int32_t(0.05 * kDcRate);
constexpr int32_t kDcTotal = int32_t(1.25 * kDcRate);
// The last 0.6 s (three periods of 5 Hz): the step's ringing has decayed well below the tolerance by then at every
// decay time.
constexpr int32_t kSteadyFrom = kDcTotal - int32_t(0.6 * kDcRate);
constexpr float kLevel = 0.2f;

void QuietDc(const ZString&) {}

// The defaults (no rows), or a group of controls moved together to one end: every combination must keep the
// wet path free of DC, and renders are costly. The level and dry controls go alone. Follow at 0 ducks the wet
// under the dry: a gain that swings with the dry's 5 Hz turns whatever 5 Hz the wet carries into an offset, so the
// early reflections alone (Early/Late at 0) go under it too (they passed infrasound 30 dB above the late stages'). Auto
// (row 6) is left out: it is a loudness-dependent gain on the sum, so out minus dry is no longer the wet with it on (a
// gain adds no offset).
struct DcCase
{
    std::vector<int32_t> rows;
    double value;
};

std::string DcName(const ::testing::TestParamInfo<DcCase>& info)
{
    if (info.param.rows.empty())
        return "Defaults";
    std::string name = "Rows";
    for (int32_t row : info.param.rows)
        name += "_" + std::to_string(row);
    return name + (info.param.value < 0.5 ? "_Low" : "_High");
}

std::vector<DcCase> DcCases()
{
    const std::vector<std::vector<int32_t>> groups = {{0},
                                                      {2},
                                                      {3},
                                                      {1, 4, 5, 7},
                                                      {8, 10, 11, 12, 13},
                                                      {9, 14, 15, 16, 17},
                                                      {18, 19, 20, 21, 22},
                                                      {23, 24, 25, 26, 27},
                                                      {28, 29, 30, 31, 32},
                                                      {34, 35, 36},
                                                      {19, 36},
                                                      {38, 39, 40}};
    std::vector<DcCase> cases{{{}, 0.0}};
    for (const auto& rows : groups)
        for (double value : {0.0, 1.0})
            cases.push_back({rows, value});
    return cases;
}

class CustomPluginDc : public ::testing::TestWithParam<DcCase>
{
protected:
    void SetUp() override { SetWarningBoxHook(&QuietDc); }
    void TearDown() override { SetWarningBoxHook(nullptr); }

    // The render of input with the case's control set up front, and with Wet at 0 besides.
    std::pair<hostrender::Channels, hostrender::Channels> RenderPair(const hostrender::Channels& input) const
    {
        hostrender::RenderSpec spec;
        spec.rate = kDcRate;
        spec.block = kDcBlock;
        spec.input = &input;
        // The transient controls stay at 0, where both transient modules pass their input unchanged: a transient
        // shaper is a level-dependent gain, which turns asymmetric infrasound into a small offset and holds the
        // step's tail up (CustomPluginTransientControlsTest covers them).
        for (int32_t row : {kDcInertia, kDcTransient})
            spec.upFront.push_back({row, 0.0, 0});
        bool limiter = false;
        for (int32_t row : GetParam().rows)
        {
            spec.upFront.push_back({row, GetParam().value, 0});
            limiter = limiter || row == kDcLimiter;
        }
        // The output limiter is the last, non-linear stage: out minus dry is the wet path only without it.
        if (!limiter)
            spec.upFront.push_back({kDcLimiter, 0.0, 0});
        hostrender::RenderSpec dry = spec;
        dry.upFront.push_back({kDcWet, 0.0, 0});
        return {hostrender::RenderVst2(spec), hostrender::RenderVst2(dry)};
    }
};

// One render carries both: the step and the sine together (the window holds whole periods of the sine).
TEST_P(CustomPluginDc, DcStepAndInfrasoundLeaveNoWetOutput)
{
    hostrender::Channels input(2, std::vector<float>(size_t(kDcTotal), 0.0f));
    for (auto& channel : input)
        for (int32_t i = kStart; i < kDcTotal; ++i)
            channel[size_t(i)] = kLevel + kLevel * float(std::sin(2.0 * M_PI * 5.0 * double(i - kStart) / kDcRate));
    const auto [out, dry] = RenderPair(input);
    ASSERT_EQ(out.size(), 2u);
    // "Out" (row 5) is the output limiter's gain, -12 dB at 0 and +12 dB at 1: it scales the wet and dry alike.
    double outGain = 1.0;
    for (int32_t row : GetParam().rows)
        if (row == 5)
            outGain = std::pow(10.0, (24.0 * GetParam().value - 12.0) / 20.0);
    const double level = double(kLevel) * outGain;
    const double sineEnergy = 0.5 * level * level * double(kDcTotal - kSteadyFrom);
    for (size_t c = 0; c < 2; ++c)
    {
        std::vector<double> wet(size_t(kDcTotal - kSteadyFrom));
        double mean = 0.0;
        for (int32_t i = kSteadyFrom; i < kDcTotal; ++i)
        {
            wet[size_t(i - kSteadyFrom)] = double(out[c][size_t(i)]) - dry[c][size_t(i)];
            mean += wet[size_t(i - kSteadyFrom)];
        }
        mean /= double(wet.size());
        EXPECT_LT(std::fabs(mean) / level, 1e-3) << "channel " << c << ": steady wet DC " << mean;
        double energy = 0.0;
        for (double w : wet)
            energy += (w - mean) * (w - mean);
        // The sine reaches the wet through the engines' 30 Hz high-pass: under the dry even with Wet at most (about
        // -6 dB there since the engines' level stages add their gain at Wet's top; -10 dB before they processed).
        EXPECT_LT(hostrender::Db(energy / sineEnergy), -4.0) << "channel " << c << ": wet at 5 Hz";
        // Nothing far above the dry either while the step rings: the reverb of the step's edge rings on (the wet is
        // about 15 dB under the dry at its default), a leak of the offset would stand on top of it.
        double peakOut = 0.0;
        double peakDry = 0.0;
        for (int32_t i = kStart + int32_t(0.25 * kDcRate); i < kDcTotal; ++i)
        {
            peakOut = std::max(peakOut, double(std::fabs(out[c][size_t(i)])));
            peakDry = std::max(peakDry, double(std::fabs(dry[c][size_t(i)])));
        }
        EXPECT_LE(peakOut, peakDry + 0.25 * level) << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, CustomPluginDc, ::testing::ValuesIn(DcCases()), DcName);
}  // namespace
