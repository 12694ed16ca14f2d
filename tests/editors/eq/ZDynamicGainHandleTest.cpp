// The dynamic-gain handle's arithmetic: the normalised gain, the drag steps and their clamps, the bars drawn for
// each option set and gain, the handle zones and the drag text.
#include "library/editors/eq/ZDynamicGainHandle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using H = ZDynamicGainHandle;
constexpr uint8_t kDynamicEq = H::kShown | H::kZoneAbove | H::kZoneBelow | H::kBipolar;

TEST(DynamicGainHandleTest, NormalisedGainMapsTheFullRangeAndClamps)
{
    struct Case
    {
        double gain, normalised;
    };
    for (const Case c : {Case{-24.0, 0.0}, Case{0.0, 0.5}, Case{24.0, 1.0}, Case{12.0, 0.75}, Case{-40.0, 0.0},
                         Case{99.0, 1.0}, Case{std::numeric_limits<double>::quiet_NaN(), 0.5}})
    {
        EXPECT_DOUBLE_EQ(H::Normalise(c.gain), c.normalised) << c.gain;
        if (std::isfinite(c.gain) && std::fabs(c.gain) <= 24.0)
        {
            EXPECT_DOUBLE_EQ(H::GainOf(c.normalised), c.gain);
        }
    }
    EXPECT_DOUBLE_EQ(H::GainOf(-1.0), -24.0);
    EXPECT_DOUBLE_EQ(H::GainOf(2.0), 24.0);
}

TEST(DynamicGainHandleTest, DragStepsAndStopsAtTheEnds)
{
    struct Case
    {
        double from;
        int32_t dy;
        bool fine, reversed;
        double to;
    };
    const Case cases[] = {
        {0.0, -100, false, false, 24.0},  // 0.5 + 100 * 0.005 clamps at 1
        {0.0, -100, true, false, 2.4},  // 100 * 0.0005 * 48
        {0.0, -10, false, false, 2.4},      {0.0, 10, false, false, -2.4},  // down lowers
        {0.0, 10, false, true, 2.4},  // reversed: down raises
        {-20.0, 1000, false, false, -24.0}, {23.0, -1, true, false, 23.024},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(H::Drag(c.from, c.dy, c.fine, c.reversed), c.to, 1e-9) << c.from << " " << c.dy;
}

TEST(DynamicGainHandleTest, BarsFollowTheOptionsAndTheGain)
{
    constexpr int32_t kNear = 18, kFar = 58;  // scale(8 + 10), scale(8 + 50) at scale 1
    struct Case
    {
        uint8_t options;
        double gain;
        int32_t up, down;
    };
    const Case cases[] = {
        // Bipolar, both zones (the dynamic equaliser): one bar by the sign, both short at 0 dB.
        {kDynamicEq, 0.0, kNear, kNear},
        {kDynamicEq, 12.0, 38, 0},
        {kDynamicEq, -12.0, 0, 38},
        {kDynamicEq, 24.0, kFar, 0},
        {kDynamicEq, -24.0, 0, kFar},
        {kDynamicEq, 0.01, kNear, kNear},  // |d| < 0.001
        {kDynamicEq, 30.0, kFar, 0},  // beyond the range: the far end
        // Not bipolar: both sides at the gain's place, from near at -24 dB to far at +24 dB.
        {H::kShown | H::kZoneAbove | H::kZoneBelow, 0.0, 38, 38},
        {H::kShown | H::kZoneAbove, -24.0, kNear, kNear},
        {H::kShown | H::kZoneAbove, 24.0, kFar, kFar},
        // Bipolar with one zone: that side only.
        {H::kShown | H::kZoneAbove | H::kBipolar, 0.0, 38, 0},
        {H::kShown | H::kZoneBelow | H::kBipolar, 12.0, 0, 48},
    };
    for (const Case& c : cases)
    {
        const H::Bars bars = H::BarsOf(c.gain, c.options, kNear, kFar);
        EXPECT_EQ(bars.up, c.up) << int(c.options) << " " << c.gain;
        EXPECT_EQ(bars.down, c.down) << int(c.options) << " " << c.gain;
    }
}

TEST(DynamicGainHandleTest, HandleZonesLieWhereTheOptionsSay)
{
    constexpr int32_t kRadius = 8, kReach = 58;
    struct Case
    {
        uint8_t options;
        int32_t dx, dy;
        bool hit;
    };
    const Case cases[] = {
        {kDynamicEq, 0, -58, true},     {kDynamicEq, 0, 58, true},      {kDynamicEq, 8, -30, true},
        {kDynamicEq, 9, -30, false},    {kDynamicEq, 0, -59, false},    {H::kZoneAbove, 0, 20, false},
        {H::kZoneAbove, -8, -20, true}, {H::kZoneBelow, 0, -20, false}, {H::kZoneBelow, 0, 20, true},
        {H::kShown, 0, 20, true},  // neither zone bit: either side
    };
    for (const Case& c : cases)
        EXPECT_EQ(H::Hits(c.dx, c.dy, c.options, kRadius, kReach), c.hit)
            << int(c.options) << " " << c.dx << "," << c.dy;
}

TEST(DynamicGainHandleTest, TextShowsTheSignedGain)
{
    EXPECT_EQ(H::Text(3.5), ZString("Dynamic gain +3.50 dB"));
    EXPECT_EQ(H::Text(-12.0), ZString("Dynamic gain -12.00 dB"));
    EXPECT_EQ(H::Text(0.0), ZString("Dynamic gain 0.00 dB"));
}
}  // namespace
