// The module constructors and factories: identity texts, lean setting, ports, member values, settings and band
// plug-ins as built, before any parameter definition, and the pass-through of the modules that process nothing
// at their defaults.
#include "library/modules/dynamics/ZDynamics.h"
#include "library/modules/dynamics/ZDynamicsMB.h"
#include "library/modules/limiter/ZLimiterMBPlugin.h"
#include "library/modules/saturator/ZSaturatorMBPlugin.h"
#include "library/modules/saturator/ZSaturatorPlugin.h"
#include "library/modules/volpan/ZVolumePanoramaPlugin.h"
#include "library/runtime/ZModule.h"
#include "tests/plugin/ZPluginTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace
{
// The module is named before a plug-in is built on it, because a constructor may read the name, as
// the saturator's drum host check does. The tests declare it ahead of their plug-ins, so it is
// destroyed after them.
struct NamedModule
{
    explicit NamedModule(const char* name) { module.SetName(ZString(name)); }
    ZModule module;
};

// The caller owns the result. A factory product that is not a ZModulePlugin comes back as null.
std::unique_ptr<ZModulePlugin> Make(ZModuleFactoryFunction factory, ZModule& module)
{
    return std::unique_ptr<ZModulePlugin>(dynamic_cast<ZModulePlugin*>(factory(module)));
}

// The type text is more than a trace label: the pass-through test picks out the saturator by it.
struct FactoryCase
{
    const char* type;
    ZModuleFactoryFunction factory;
    const char* name;
    const char* category;
    bool lean;
};

// Two tests walk this table, so a new row is checked for its identity and also for unchanged audio
// at its defaults. The two dynamics rows differ in the lean setting alone.
const FactoryCase kFactories[] = {
    {"VolPan", CreateVolumePanoramaModule, "ZSFVolumePanorama", "Filter", true},
    {"Dynamics", CreateDynamicsModule, "ZDynamics", "Dynamics", true},
    {"DynamicsEx", CreateDynamicsExModule, "ZDynamics", "Dynamics", false},
    {"Saturator", CreateSaturatorModule, "ZSaturator", "Distortion", true},
};
}  // namespace

TEST(ZModuleConstructorsTest, FactoriesGiveNameCategoryAndLeanSetting)
{
    NamedModule m("Aurovane");
    for (const FactoryCase& c : kFactories)
    {
        SCOPED_TRACE(c.type);
        auto plugin = Make(c.factory, m.module);
        // Fatal, since the following checks dereference the pointer.
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(plugin->GetName(), ZString(c.name));
        EXPECT_EQ(plugin->GetCategory(), ZString(c.category));
        EXPECT_EQ(plugin->IsLean(), c.lean);
        // Compares addresses: the plug-in must refer to the very module it was given, not to a
        // copy.
        EXPECT_EQ(&plugin->GetModuleObject(), &m.module);
    }
}

TEST(ZModuleConstructorsTest, DynamicsHasTwoInputPortsAndAuditionStored)
{
    NamedModule m("Aurovane");
    auto lean = Make(CreateDynamicsModule, m.module);
    auto full = Make(CreateDynamicsExModule, m.module);
    EXPECT_EQ(lean->GetInputPortCount(), 2);
    // On dereferenced pointers typeid gives the dynamic type, so this shows that both factories
    // build one class and that lean is a setting of it, not a subclass.
    EXPECT_EQ(typeid(*lean), typeid(*full));
    EXPECT_TRUE(lean->GetClassSettings().auditionStored);
    EXPECT_EQ(lean->GetModuleSettings().modulatorCount, 4);
    EXPECT_EQ(lean->GetModuleSettings().modulatorOffsetFrom, 0);
    EXPECT_EQ(lean->GetModuleSettings().secondMultiParameterCount, 64);
}

TEST(ZModuleConstructorsTest, FreshVolumePanoramaIsNeutral)
{
    NamedModule m("Aurovane");
    ZVolumePanoramaPlugin plugin(m.module);
    // As constructed every decibel value stands at 0 dB; the definition then puts the pan law at its 6 dB.
    for (ZValueParameter* p : std::initializer_list<ZValueParameter*>{&plugin.gain, &plugin.panoramaLaw,
                                                                      &plugin.gainLeft, &plugin.gainRight})
        EXPECT_DOUBLE_EQ(p->GetCurrentValue(), 0.0);
    // From here on the values are those of the parameter definition. The decibel gains stay at 0
    // while the pan law moves from 0 to 6, so a check moved across this call can change its
    // result.
    plugin.Initialize();
    EXPECT_DOUBLE_EQ(plugin.volume.GetCurrentValue(), 1.0);
    for (ZValueParameter* p :
         std::initializer_list<ZValueParameter*>{&plugin.gain, &plugin.gainLeft, &plugin.gainRight})
    {
        EXPECT_DOUBLE_EQ(p->GetCurrentValue(), 0.0);
        EXPECT_EQ(p->GetValueText(), ZString("0.00 dB"));
    }
    EXPECT_DOUBLE_EQ(plugin.panoramaLaw.GetCurrentValue(), 6.0);
    EXPECT_DOUBLE_EQ(plugin.panorama.GetCurrentValue(), 0.0);
    EXPECT_DOUBLE_EQ(plugin.panorama.GetValue().GetStep(), 0.0005);
    EXPECT_EQ(plugin.GetInputPortCount(), 1);
    EXPECT_EQ(plugin.GetOutputPortCount(), 1);
    const char* names[] = {"Volume", "Gain", "Panorama", "Panorama law", "Gain left", "Gain right", "Widening"};
    // The plug-in base's own parameters come first.
    const int32_t first = plugin.GetDefinedCount() - 7;
    // Counting back from the end lets the base gain parameters without breaking the test, as long
    // as the module's own seven are defined last. With only 5 defined, first would be 5 - 7 = -2
    // and the loop would ask for negative indices.
    ASSERT_GE(first, 0);
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(plugin.GetDefined(first + i).GetName(false), ZString(names[i]));
}

TEST(ZModuleConstructorsTest, SaturatorIdentityAndSettings)
{
    NamedModule m("Aurovane");
    auto plugin = Make(CreateSaturatorModule, m.module);
    // These two name texts differ from GetName, which the factory table expects to be ZSaturator.
    EXPECT_EQ(plugin->GetNameText(2), ZString("ZLimiter"));
    EXPECT_EQ(plugin->GetNameText(3), ZString("ZLimiter"));
    EXPECT_EQ(plugin->GetModuleSettings().multiParameterCount, 0);
    EXPECT_FALSE(plugin->GetModuleSettings().parameterLock);
    EXPECT_TRUE(plugin->GetModuleSettings().meterFeed);
    EXPECT_TRUE(plugin->GetClassSettings().auditionStored);
    // Output ceiling on from construction (it reports no ceiling until a limiter band sets one).
    EXPECT_TRUE(plugin->GetClassSettings().outputCeiling);
    // A negative value stands for no ceiling, although the setting above is on; a fresh limiter
    // reports 1.0 instead.
    EXPECT_LT(plugin->GetOutputCeiling(), 0.0);
    EXPECT_DOUBLE_EQ(dynamic_cast<ZSaturatorPlugin&>(*plugin).threshold.GetCurrentValue(), 1.0);
}

TEST(ZModuleConstructorsTest, SaturatorDrumHostFlagFollowsTheModuleName)
{
    // The match ignores case and may sit anywhere in the name, as in the second row. The leading Z
    // is part of it, so "Beatforge" fails, and an empty name gives false.
    const std::pair<const char*, bool> cases[] = {
        {"ZBeatforge", true}, {"my zbeatFORGE x64", true}, {"Aurovane", false}, {"Beatforge", false}, {"", false}};
    for (const auto& [name, expected] : cases)
    {
        NamedModule m(name);
        ZSaturatorPlugin plugin(m.module);
        EXPECT_EQ(plugin.IsDrumHost(), expected) << name;
    }
}

TEST(ZModuleConstructorsTest, FreshLimitersHaveUnitThresholdsAndCeiling)
{
    NamedModule m("Aurovane");
    auto lean = Make(CreateLimiterModule, m.module);
    auto full = Make(CreateLimiterExModule, m.module);
    EXPECT_EQ(typeid(*lean), typeid(*full));
    EXPECT_TRUE(lean->IsLean());
    EXPECT_FALSE(full->IsLean());
    for (ZModulePlugin* plugin : {lean.get(), full.get()})
    {
        // A reference cast throws on a wrong type, which fails the test at this point.
        auto& limiter = dynamic_cast<ZDynamicsPlugin&>(*plugin);
        EXPECT_EQ(limiter.GetName(), ZString("ZLimiter"));
        EXPECT_EQ(limiter.GetCategory(), ZString("Dynamics"));
        // The ceiling is reported as a linear factor while the ceiling parameter below is in
        // decibels: 0 dB gives 10^(0/20) = 1.
        EXPECT_DOUBLE_EQ(limiter.GetOutputCeiling(), 1.0);
        EXPECT_DOUBLE_EQ(limiter.absoluteThreshold.GetCurrentValue(), 1.0);
        EXPECT_DOUBLE_EQ(limiter.saturationThreshold.GetCurrentValue(), 1.0);
        for (ZValueParameter* p : {&limiter.threshold, &limiter.outputGain, &limiter.inputGain, &limiter.ceiling})
            EXPECT_DOUBLE_EQ(p->GetCurrentValue(), 0.0);
    }
}

TEST(ZModuleConstructorsTest, MultibandModulesHaveTheirBandsAttachedAsBuilt)
{
    NamedModule m("Aurovane");
    const struct
    {
        ZModuleFactoryFunction factory;
        const char* host;
    } cases[] = {{CreateSaturatorMBModule, "ZSaturatorMB"}, {CreateDynamicsMBModule, "ZDynamicsMB"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.host);
        // Cast to the multiband base rather than passed through Make, because the band count and
        // band access used below belong to that type.
        std::unique_ptr<ZAudioPluginMB> plugin(dynamic_cast<ZAudioPluginMB*>(c.factory(m.module)));
        ASSERT_NE(plugin, nullptr);
        // Fatal, so that the loop never asks for a band that does not exist.
        ASSERT_EQ(plugin->GetBandPluginCount(), 6);
        for (int32_t b = 0; b < 6; ++b)
        {
            auto& band = dynamic_cast<ZModulePlugin&>(plugin->GetBandPlugin(b));
            // The link to the host must already stand after construction, as Initialize is not
            // called in this test.
            EXPECT_EQ(band.GetHostPlugin(), plugin.get()) << b;
            EXPECT_TRUE(band.IsHostedBy(c.host)) << b;
            EXPECT_TRUE(band.IsLean()) << b;
        }
    }
    // The multiband limiter makes its bands and its saturation stage when its parameters are defined.
    std::unique_ptr<ZLimiterMBPlugin> limiter(dynamic_cast<ZLimiterMBPlugin*>(CreateLimiterMBModule(m.module)));
    ASSERT_NE(limiter, nullptr);
    // Code that reaches for this limiter's bands has to call Initialize first, whereas the two
    // modules above can be asked at once.
    EXPECT_EQ(limiter->GetBandPluginCount(), 0);
    EXPECT_EQ(limiter->GetMasterPlugin(), nullptr);
}

TEST(ZModuleConstructorsTest, ModulesPassAudioThroughAtEveryRate)
{
    NamedModule m("Aurovane");
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (const FactoryCase& c : kFactories)
        {
            // The saturator shapes its input (its own tests cover it).
            if (std::string(c.type) == "Saturator")
                continue;
            SCOPED_TRACE(c.type);
            auto plugin = Make(c.factory, m.module);
            // Turned off so that the match has to come from the module's own processing and not
            // from a bypass.
            plugin->GetOptions().smartBypass = false;
            plugin->Initialize();
            testsupport::TestAdapter adapter(*plugin);
            adapter.SetHostChannelCounts(2, 2);
            adapter.SetSampleRate(rate);
            // Equal to the block processed below; a longer test block needs this raised with it.
            adapter.SetMaxBlockSize(256);
            adapter.ApplyProcessingSetup(false);
            auto input = testsupport::Noise(2, 256, 7);
            // Prefilled with 9 so that samples the module leaves unwritten show up as a mismatch
            // instead of passing for silence.
            std::vector<std::vector<float>> out(2, std::vector<float>(256, 9.0f));
            // Only the first two of the eight slots are set; the rest are null.
            float* ip[8] = {input[0].data(), input[1].data()};
            float* op[8] = {out[0].data(), out[1].data()};
            adapter.ProcessAudio(ip, op, 256);
            // Output and input are compared at the same index, so a delay of even one sample fails
            // too. ASSERT_FLOAT_EQ tolerates 4 units in the last place, which leaves room for
            // rounding in the gain stages.
            for (int32_t ch = 0; ch < 2; ++ch)
                for (int32_t i = 0; i < 256; ++i)
                    ASSERT_FLOAT_EQ(out[size_t(ch)][size_t(i)], input[size_t(ch)][size_t(i)]) << ch << " " << i;
        }
}
