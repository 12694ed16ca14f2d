/*
 * Checks the control side of the multiband module: its parameters, reported latency and tail,
 * block size, band linking and the moment at which a crossover change takes effect. Most tests
 * build a rig from a set of options, change the type, a parameter or a fake band, and then query
 * the module. Choosing a type changes several answers at once, because latency, tail and the
 * displayed unit of the band limits depend on it. Audio is run just where a state change has to
 * pass through a processed block.
 */
#include "tests/plugin/multiband/ZMultibandTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using mbtest::MBRig;
using mbtest::Module;
using mbtest::ModuleOptions;

namespace
{
// The lookup gives null for a name that is not registered, which is how absent parameters are
// detected.
bool HasRow(ZAudioPluginMB& plugin, const char* name) { return plugin.LookupParameterName(ZString(name)) != nullptr; }
}  // namespace

TEST(ZAudioPluginMBObject, AFreshSixBandModuleHasItsDefaults)
{
    MBRig rig;
    Module& p = rig.plugin;
    // Three bands are active, but plug-ins and switches exist for six. Limits separate
    // neighbouring bands, so there is one fewer, five.
    EXPECT_EQ(p.GetBandCount(), 3);
    EXPECT_EQ(p.GetCrossoverKind(), 0);
    EXPECT_EQ(p.GetBandPluginCount(), 6);
    EXPECT_EQ(p.BandGains.GetCount(), 6);
    EXPECT_EQ(p.BandPanoramas.GetCount(), 6);
    EXPECT_EQ(p.BandMutes.GetCount(), 6);
    EXPECT_EQ(p.BandBypasses.GetCount(), 6);
    EXPECT_EQ(p.BandLimits.GetCount(), 5);
    EXPECT_TRUE(HasRow(p, "Dry/Wet"));
    EXPECT_TRUE(HasRow(p, "Input gain"));
    EXPECT_TRUE(HasRow(p, "Output gain"));
    EXPECT_FALSE(HasRow(p, "Dry"));
    EXPECT_FALSE(HasRow(p, "Temporary gain"));
    EXPECT_TRUE(HasRow(p, "Band gain 6"));
    EXPECT_TRUE(HasRow(p, "Band limit 5"));
    EXPECT_TRUE(HasRow(p, "Band 2 - Level"));
    // Limits 200 Hz and 2 kHz, the rest at their creation default 440 Hz.
    EXPECT_NEAR(std::pow(10.0, p.BandLimits[0]->GetEffectiveValue()), 200.0, 1e-9);
    // Limits store the base-10 logarithm of a frequency in Hz, hence the power of ten before each
    // comparison.
    EXPECT_NEAR(std::pow(10.0, p.BandLimits[1]->GetEffectiveValue()), 2000.0, 1e-9);
    for (int32_t j = 2; j < 5; ++j)
        EXPECT_NEAR(std::pow(10.0, p.BandLimits[j]->GetEffectiveValue()), 440.0, 1e-9);
    // Keys count from 0 and shown names from 1: the entry with the key "Gain1" is the second
    // band's gain.
    EXPECT_EQ(p.BandGains[1]->GetKey().ToString(), ZString("Gain1"));
    EXPECT_EQ(p.BandLimits[0]->GetKey().ToString(), ZString("Limit0"));
    EXPECT_EQ(p.crossoverMode.GetIndex(), 3);
    // The band masks: bit b and every bit from 6 up.
    EXPECT_EQ(p.GetBandMask(0), 0xFFFFFFC1u);
    EXPECT_EQ(p.GetBandMask(2), 0xFFFFFFC4u);
    EXPECT_EQ(p.GetBandIndexOf(p.GetBandPlugin(4)), 4);
}

TEST(ZAudioPluginMBObject, FeatureBitsChooseTheFixedParametersAndTheirNames)
{
    ModuleOptions options;
    options.features = 0x68 | 0x10 | 0x80;
    MBRig rig(options);
    EXPECT_TRUE(HasRow(rig.plugin, "Wet"));
    EXPECT_TRUE(HasRow(rig.plugin, "Dry"));
    EXPECT_TRUE(HasRow(rig.plugin, "Temporary gain"));
    EXPECT_FALSE(HasRow(rig.plugin, "Dry/Wet"));
    // The parameter is shown as "Dry" but stored under another key, so the two must not be
    // confused when reading saved settings.
    EXPECT_EQ(rig.plugin.dry.GetKey().ToString(), ZString("DryWet2"));
}

TEST(ZAudioPluginMBObject, FixedBandsSpaceTheLimitsEvenlyAndRegisterNoBandParameters)
{
    ModuleOptions options;
    options.bands = 4;
    options.features = 0x68 | 0x01;
    MBRig rig(options);
    EXPECT_EQ(rig.plugin.GetBandCount(), 4);
    // The limits cut 20 Hz to 20 kHz into four equal parts on a logarithmic scale: 20 x 1000^(1/4)
    // is about 112.5, 20 x 1000^(2/4) about 632.5 and 20 x 1000^(3/4) about 3556.6.
    const double expected[3] = {112.46826503806982, 632.45553203367599, 3556.5588200778464};
    for (int32_t j = 0; j < 3; ++j)
        EXPECT_NEAR(std::pow(10.0, rig.plugin.BandLimits[j]->GetEffectiveValue()), expected[j], 1e-6);
    // The limits can still be read as objects above, but they are not found among the registered
    // parameters.
    EXPECT_FALSE(HasRow(rig.plugin, "Band gain 1"));
    EXPECT_FALSE(HasRow(rig.plugin, "Band limit 1"));
}

TEST(ZAudioPluginMBObject, LatencyCombinesTheActiveBandsTheMasterAndTheCrossover)
{
    ModuleOptions options;
    options.bands = 3;
    options.latencies = {10, 30, 20};
    MBRig rig(options);
    // Bands that run side by side cost as much as the slowest one, 30. Type 10 runs them one after
    // another, so their latencies add up: 10 + 30 + 20 = 60.
    EXPECT_EQ(rig.plugin.GetLatency(), 30);
    mbtest::ChooseType(rig.plugin, 10);
    ASSERT_EQ(rig.plugin.GetCrossoverKind(), 10);
    EXPECT_EQ(rig.plugin.GetLatency(), 60);

    options.master = true;
    options.masterLatency = 5;
    options.features2 = 0x41 | 0x40;
    MBRig withMaster(options);
    // The master runs after the bands, so its 5 samples are added in both arrangements and vanish
    // when it is switched off.
    EXPECT_EQ(withMaster.plugin.GetLatency(), 35);
    mbtest::ChooseType(withMaster.plugin, 10);
    EXPECT_EQ(withMaster.plugin.GetLatency(), 65);
    withMaster.plugin.MasterEnabled = false;
    EXPECT_EQ(withMaster.plugin.GetLatency(), 60);
    // The reported total follows.
    withMaster.plugin.MasterEnabled = true;
    EXPECT_EQ(withMaster.plugin.GetTotalLatency(), 65);
}

TEST(ZAudioPluginMBObject, TailAddsTheCrossoverTail)
{
    ModuleOptions options;
    options.defaultBandCount = 2;
    MBRig rig(options);
    rig.plugin.bands[0]->tail = 100;
    rig.plugin.bands[1]->tail = 300;
    // The longest band tail counts, plus that of the crossover. For type 2 the latter is twice the
    // crossover's latency.
    EXPECT_EQ(rig.plugin.GetTailLength(), 300 + 4096);
    mbtest::ChooseType(rig.plugin, 2);
    ASSERT_EQ(rig.plugin.GetCrossoverLatency(), 3072);
    EXPECT_EQ(rig.plugin.GetTailLength(), 300 + 2 * 3072);
    // A tail of -1 in one active band is passed on as it is and takes no part in the sum.
    rig.plugin.bands[1]->tail = -1;
    EXPECT_EQ(rig.plugin.GetTailLength(), -1);
    rig.plugin.bands[1]->tail = 300;
    // With one band there is no crossover, and band 1 is no longer active. What remains is band
    // 0's tail of 100.
    rig.plugin.SetBandCount(1);
    EXPECT_EQ(rig.plugin.GetTailLength(), 100);
}

TEST(ZAudioPluginMBObject, BlockSizeFollowsTheSmallestBand)
{
    ModuleOptions options;
    Module plugin(options);
    testsupport::TestAdapter adapter(plugin);
    plugin.Initialize();
    // The limit is set before the processing set-up runs, because that is where the internal block
    // size is worked out. One band limited to 256 brings the whole module down from 1024.
    plugin.bands[1]->blockLimit = 256;
    adapter.SetHostChannelCounts(2, 2);
    adapter.SetSampleRate(48000);
    adapter.SetMaxBlockSize(1024);
    adapter.ApplyProcessingSetup(false);
    EXPECT_EQ(plugin.GetInternalMaxBlockSize(), 256);
}

TEST(ZAudioPluginMBObject, OnlyAPluginWithTwoInputBusesUsesItsSideChain)
{
    ModuleOptions mono;
    mono.inputPorts = 1;
    MBRig one(mono);
    one.Run(testsupport::Noise(2, 512, 1), 256);
    EXPECT_FALSE(one.plugin.UsesSideChain());

    ModuleOptions sidechain;
    sidechain.inputPorts = 2;
    MBRig two(sidechain);
    ASSERT_EQ(two.plugin.GetInputPortCount(), 2);
    // Four channels fill the main bus and the side-chain bus with two each.
    two.Run(testsupport::Noise(4, 512, 1), 256);
    EXPECT_TRUE(two.plugin.UsesSideChain());
}

TEST(ZAudioPluginMBObject, BandLinkCopiesABandParameterToTheOtherActiveBands)
{
    MBRig rig;
    Module& p = rig.plugin;
    // "Band 2" in the name is index 1 in the list of bands, so the copies to look for are in bands
    // 0 and 2.
    const int32_t row = p.FindParameterIndex(ZString("Band 2 - Level"));
    ASSERT_GE(row, 0);
    // Stores the value and then announces it, so that the module can react as it would to an edit.
    auto edit = [&](double value)
    {
        p.GetParameter(row)->SetNormalized(value);
        p.GetParameter(row)->SetValueNotify(true, true, false);
    };
    p.Link = true;
    edit(0.7);
    for (int32_t b : {0, 1, 2})
        EXPECT_NEAR(p.bands[size_t(b)]->level.GetNormalized(), 0.7, 1e-9) << b;
    // Three bands are active, so band 3 is left alone.
    EXPECT_NE(p.bands[3]->level.GetNormalized(), 0.7);
    p.Link = false;
    edit(0.2);
    // With linking off, the edit to 0.2 stays in its own band and band 0 keeps the earlier 0.7.
    EXPECT_NEAR(p.bands[0]->level.GetNormalized(), 0.7, 1e-9);
}

TEST(ZAudioPluginMBObject, SettingListenersOnlyMarkTheCrossoverDirty)
{
    MBRig rig;
    Module& p = rig.plugin;
    // The frequency of the first low-pass section shows whether the filters have been redesigned.
    const double before = p.GetCrossoverEngine().GetAnalog().GetLowPass(0).sections[0].frequency;
    mbtest::HostSet(p, p.tone, 0.8);
    EXPECT_TRUE(p.IsCrossoverDirty());
    mbtest::HostSet(p, *p.BandLimits[0], 0.3);
    // The listeners have run by now, yet the filters are as before. The redesign happens in the
    // next processed block, which also clears the flag.
    EXPECT_EQ(p.GetCrossoverEngine().GetAnalog().GetLowPass(0).sections[0].frequency, before);
    rig.Run(testsupport::Noise(2, 64, 3), 64);
    EXPECT_FALSE(p.IsCrossoverDirty());
    EXPECT_NEAR(p.GetCrossoverEngine().GetAnalog().GetLowPass(0).sections[0].frequency,
                std::pow(10.0, p.BandLimits[0]->GetEffectiveValue()), 1e-6);

    // "Level" follows its slope at every block: the slope does not flag a rebuild.
    mbtest::ChooseType(p, 4);
    ASSERT_EQ(p.GetCrossoverKind(), 4);
    // A block is run first to clear the flag set by the change of type. Otherwise the check after
    // the slope change would fail for the wrong reason.
    rig.Run(testsupport::Noise(2, 64, 3), 64);
    mbtest::HostSet(p, p.levelSlope, 0.9);
    EXPECT_FALSE(p.IsCrossoverDirty());
}

TEST(ZAudioPluginMBObject, TheDisplayFormOfTheLimitsFollowsTheCrossoverType)
{
    MBRig rig;
    Module& p = rig.plugin;
    ZBandLimitParameter& limit = *p.BandLimits[0];
    const ZString frequencyText = limit.GetValueText();
    EXPECT_EQ(frequencyText.Right(2), ZString("Hz"));
    struct Case
    {
        int32_t type;
        const ZParameter* form;
    };
    // The last case returns to type 0, which has no delegate, so the limit must fall back to its
    // own text in Hz.
    const Case cases[] = {{4, &p.decibelForm}, {5, &p.panForm}, {6, &p.percentForm}, {0, nullptr}};
    for (const Case& c : cases)
    {
        mbtest::ChooseType(p, c.type);
        // The delegate is compared by address: the limit uses the module's own form object, which
        // must therefore stay alive as long as it is set.
        EXPECT_EQ(limit.GetDelegate(), c.form) << c.type;
        if (c.form != nullptr)
        {
            EXPECT_EQ(limit.GetValueText(), c.form->NormalizedToText(limit.GetNormalized())) << c.type;
        }
    }
    EXPECT_EQ(limit.GetValueText(), frequencyText);
}

TEST(ZAudioPluginMBObject, DestroyingAModuleWithoutMasterDeletesItsBands)
{
    auto plugin = std::make_unique<Module>();
    plugin->Initialize();
    EXPECT_EQ(plugin->GetMasterPlugin(), nullptr);
    // There is nothing to compare afterwards. The test passes if the destruction completes without
    // a crash.
    plugin.reset();
}
