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
double DryThroughHighPass(int32_t index, ZReverbEqSection::Location location, float left, float right,
                          double* rightMean = nullptr)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    AllGeneratorsOff(p);
    Set(p.dryWet, 0.0);
    ZReverbEqSection& s = p.EqSections()[size_t(index)];
    s.panel.SetNormalized(1.0);
    Set(s.location, int32_t(location));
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
    EXPECT_NEAR(DryThroughHighPass(0, ZReverbEqSection::Location::Output, 0.5f, 0.5f), 0.0, 1e-3);
    EXPECT_NEAR(DryThroughHighPass(0, ZReverbEqSection::Location::Reverb, 0.5f, 0.5f), 0.5, 1e-6);
    // A section off leaves everything alone.
    Rig rig;
    EXPECT_FALSE(rig.plugin->EqSections()[0].panel.GetState());
}

TEST(ZReverbEqSection, MidSideSectionWorksOnTheMidAndSidePair)
{
    // Left 0.5 and right 0.5 have a mid of 0.5 and no side: the high-pass removes the mid, both channels fall.
    double right = 1.0;
    EXPECT_NEAR(DryThroughHighPass(1, ZReverbEqSection::Location::Output, 0.5f, 0.5f, &right), 0.0, 1e-3);
    EXPECT_NEAR(right, 0.0, 1e-3);
}

TEST(ZReverbEqSection, EachSectionHasFiveBandsWithTheirParametersAndState)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    const char* const groups[2] = {"Equalizer", "Equalizer M/S"};
    for (int32_t index = 0; index < 2; ++index)
    {
        ZReverbEqSection& s = p.EqSections()[size_t(index)];
        ASSERT_EQ(s.bandCount, 5);
        ASSERT_EQ(s.points.GetCount(), 5);
        ASSERT_EQ(s.bandParameters.groups.size(), 5u);
        // Laid out evenly on the log-frequency axis strictly inside 20 Hz .. 20 kHz.
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_NEAR(s.points.bands[size_t(i)]->X, std::log10(20.0) + 3.0 * (i + 1) / 6.0, 1e-12);
        // The host table names them after the section.
        for (const char* name : {" - EQ 1 - Enable 1", " - EQ 3 - Gain 3", " - EQ 5 - Transient 5"})
            EXPECT_GE(p.FindParameterIndex(ZString(groups[index]) + ZString(name)), 0) << groups[index] << name;
    }
    // A band moved through its parameter edits the band, and the band comes back from the stored state.
    ZReverbEqSection& ms = p.EqSections()[1];
    ZParameter& gain = (*ms.bandParameters.groups[3])[ZEqBandPanelParameters::kGain];
    gain.SetNormalized(gain.TextToNormalized(ZString("6")));
    EXPECT_NEAR(ms.points.bands[3]->Y, 6.0, 1e-9);
    ZXMLNode root(ZString("Reverb"));
    {
        ZStoreContext save{ZStoreContext::kSaving, &root};
        p.StoreLock(save);
    }
    ASSERT_NE(root.FindSubItem(ZString("EqMS")), nullptr);
    Rig other;
    {
        ZStoreContext load{0, &root};
        other.plugin->StoreLock(load);
    }
    EXPECT_NEAR(other.plugin->EqSections()[1].points.bands[3]->Y, 6.0, 1e-9);
    EXPECT_NEAR(other.plugin->EqSections()[0].points.bands[3]->Y, 0.0, 1e-12);
    // A state from before the bands existed (no "Graph") loads the laid-out bands.
    ZXMLNode old(ZString("Reverb"));
    old.SubItem(ZString("EqMS"));
    {
        ZStoreContext load{0, &old};
        other.plugin->StoreLock(load);
    }
    ASSERT_EQ(other.plugin->EqSections()[1].points.GetCount(), 5);
    EXPECT_NEAR(other.plugin->EqSections()[1].points.bands[3]->Y, 0.0, 1e-12);
}
