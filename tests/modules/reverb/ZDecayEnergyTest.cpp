#include "library/modules/reverb/ZDecayEnergy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// A decay per sample of a 0.5 s and a 2 s decay at 48 kHz.
const double kShortDecay = std::log(0.001) / (0.5 * 48000.0);
const double kLongDecay = std::log(0.001) / (2.0 * 48000.0);
const int kEnergyTree = 0;
constexpr double kEnergyRate = 48000.0;
// The energy's relaxation per sample at a decay: the damping's share added.
double EnergyFall(double decay)
{
    return std::exp(2.0 * (decay + std::log(0.001) / (ZDecayEnergy::kDampingTime * kEnergyRate)));
}

// Ones through the correction in pieces of the given lengths: the gains it applied.
std::vector<float> AppliedGains(ZDecayEnergy& energy, int32_t total, int32_t piece)
{
    std::vector<float> left(size_t(total), 1.0f);
    std::vector<float> right(size_t(total), 1.0f);
    for (int32_t done = 0; done < total; done += piece)
    {
        float* channels[2] = {left.data() + done, right.data() + done};
        energy.Apply(channels, 2, std::min(piece, total - done));
    }
    EXPECT_EQ(left, right);
    return left;
}
}  // namespace

// A shorter decay with four times the output power: the output starts at half, as the lines' energy stands, and
// returns to unity as that energy relaxes at the new decay's pace and the damping's.
TEST(ZDecayEnergy, AShorterDecayStartsAtTheOldLevelAndRelaxesAtTheNewPace)
{
    ZDecayEnergy energy;
    energy.Take(&kEnergyTree, kLongDecay, 1.0, kEnergyRate);
    EXPECT_FALSE(energy.IsActive()) << "the first values are only taken";
    energy.Take(&kEnergyTree, kShortDecay, 4.0, kEnergyRate);
    ASSERT_TRUE(energy.IsActive());
    EXPECT_DOUBLE_EQ(energy.GetExcess(), 3.0);
    const std::vector<float> gains = AppliedGains(energy, 48000, 64);
    EXPECT_FLOAT_EQ(gains[0], 0.5f);
    for (const int32_t i : {100, 1000, 5000})
        EXPECT_NEAR(gains[size_t(i)], 1.0 / std::sqrt(1.0 + 3.0 * std::pow(EnergyFall(kShortDecay), i)), 1e-6) << i;
    EXPECT_FALSE(energy.IsActive()) << "settled within the decay";
    EXPECT_EQ(gains.back(), 1.0f);
    // A longer decay again: the reverse, a lift while the energy builds.
    energy.Take(&kEnergyTree, kLongDecay, 1.0, kEnergyRate);
    EXPECT_NEAR(energy.GetExcess(), -0.75, 1e-12);
    EXPECT_FLOAT_EQ(AppliedGains(energy, 1, 1)[0], 2.0f);
}

// Where the pieces are cut does not change a sample; a change during a correction starts from where it stands.
TEST(ZDecayEnergy, ThePiecesDoNotChangeTheCorrection)
{
    std::vector<std::vector<float>> runs;
    for (const int32_t piece : {1, 7, 64, 1000, 4096})
    {
        ZDecayEnergy energy;
        energy.Take(&kEnergyTree, kLongDecay, 1.0, kEnergyRate);
        energy.Take(&kEnergyTree, kShortDecay, 9.0, kEnergyRate);
        std::vector<float> gains = AppliedGains(energy, 2000, piece);
        energy.Take(&kEnergyTree, kLongDecay, 1.0, kEnergyRate);
        const std::vector<float> more = AppliedGains(energy, 2000, piece);
        gains.insert(gains.end(), more.begin(), more.end());
        runs.push_back(gains);
    }
    for (const auto& run : runs)
        EXPECT_EQ(run, runs[0]);
    EXPECT_GT(runs[0][2000], 1.0f) << "the second change lifts from where the first had come";
}

// What is no change of the decay, or has nothing to follow, leaves the output alone.
TEST(ZDecayEnergy, OnlyAChangedDecayOfTheSameTreeCounts)
{
    struct Case
    {
        const char* what;
        const void* tree;
        double decay, power;
        bool forget;
        double rate = kEnergyRate;
    };
    const int other = 0;
    for (const Case& c : {Case{"the powers alone (a size move)", &kEnergyTree, kLongDecay, 3.0, false},
                          Case{"another tree", &other, kShortDecay, 4.0, false},
                          Case{"after a forget", &kEnergyTree, kShortDecay, 4.0, true},
                          Case{"no output power", &kEnergyTree, kShortDecay, 0.0, false},
                          Case{"a power not finite", &kEnergyTree, kShortDecay, NAN, false},
                          Case{"no decay", &kEnergyTree, 0.0, 4.0, false}})
    {
        SCOPED_TRACE(c.what);
        ZDecayEnergy energy;
        energy.Take(&kEnergyTree, kLongDecay, 1.0, kEnergyRate);
        if (c.forget)
            energy.Forget();
        energy.Take(c.tree, c.decay, c.power, c.rate);
        EXPECT_FALSE(energy.IsActive());
        EXPECT_EQ(AppliedGains(energy, 64, 64), std::vector<float>(64, 1.0f));
    }
    // The ratio is bounded: a step past the bound corrects no further.
    ZDecayEnergy energy;
    energy.Take(&kEnergyTree, kLongDecay, 1.0, kEnergyRate);
    energy.Take(&kEnergyTree, kShortDecay, 1e9, kEnergyRate);
    EXPECT_DOUBLE_EQ(energy.GetExcess(), ZDecayEnergy::kLargest - 1.0);
}

// A forget (sleep, reset, silence) asks for the running tree's values once: taken, a decay change after it is
// corrected; a tree with nothing to follow is not asked again until the next forget.
TEST(ZDecayEnergy, AForgetAsksForTheBaselineOnce)
{
    ZDecayEnergy energy;
    EXPECT_FALSE(energy.NeedsBaseline());
    energy.Take(&kEnergyTree, kLongDecay, 1.0, kEnergyRate);
    energy.Forget();
    ASSERT_TRUE(energy.NeedsBaseline());
    energy.Take(&kEnergyTree, kLongDecay, 1.0, kEnergyRate);
    EXPECT_FALSE(energy.NeedsBaseline());
    EXPECT_FALSE(energy.IsActive());
    energy.Take(&kEnergyTree, kShortDecay, 4.0, kEnergyRate);
    EXPECT_DOUBLE_EQ(energy.GetExcess(), 3.0);

    energy.Forget();
    energy.Take(&kEnergyTree, 0.0, 4.0, kEnergyRate);
    EXPECT_FALSE(energy.NeedsBaseline());
    EXPECT_FALSE(energy.IsActive());
}
