#include "library/modules/reverb/ZReverbEqSection.h"

#include "library/modules/reverb/ZDeepverbPlugin.h"
#include "tests/modules/reverb/ZDeepverbTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace reverbtest;

namespace
{
// The dry signal alone (no generators, Dry/Wet 0) through equaliser section index with a 1 kHz high-pass at the
// location; returns the mean of the left output's last quarter for a constant input.
double DryThroughHighPass(int32_t index, int32_t location, float left, float right, double* rightMean = nullptr)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    AllGeneratorsOff(p);
    Set(p.dryWet, 0.0);
    ZReverbEqSection& s = p.eq[size_t(index)];
    s.panel.SetNormalized(1.0);
    Set(s.location, location);
    s.highPassParameter->SetNormalized(s.highPassParameter->TextToNormalized(ZString("1 kHz")));
    s.highPassParameter->CommitEffective();
    s.updatePending.store(true);
    std::vector<std::vector<float>> in(2, std::vector<float>(8192, left));
    std::fill(in[1].begin(), in[1].end(), right);
    auto out = rig.Run(in, 256);
    double l = 0.0;
    double r = 0.0;
    for (size_t j = 6144; j < 8192; ++j)
    {
        l += out[0][j];
        r += out[1][j];
    }
    if (rightMean != nullptr)
        *rightMean = r / 2048.0;
    return l / 2048.0;
}
}  // namespace

TEST(ZReverbEqSection, LocationPlacesTheSectionInTheSignalPath)
{
    // On the output the dry signal is filtered; on the reverberation it is not.
    EXPECT_NEAR(DryThroughHighPass(0, ZReverbEqSection::kOutput, 0.5f, 0.5f), 0.0, 1e-3);
    EXPECT_NEAR(DryThroughHighPass(0, ZReverbEqSection::kReverb, 0.5f, 0.5f), 0.5, 1e-6);
    // A section off leaves everything alone.
    Rig rig;
    EXPECT_FALSE(rig.plugin->eq[0].panel.GetState());
}

TEST(ZReverbEqSection, MidSideSectionWorksOnTheMidAndSidePair)
{
    // Left 0.5 and right 0.5 have a mid of 0.5 and no side: the high-pass removes the mid, both channels fall.
    double right = 1.0;
    EXPECT_NEAR(DryThroughHighPass(1, ZReverbEqSection::kOutput, 0.5f, 0.5f, &right), 0.0, 1e-3);
    EXPECT_NEAR(right, 0.0, 1e-3);
}
