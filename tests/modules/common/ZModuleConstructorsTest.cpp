// The module constructors and factories: identity texts, lean setting, ports, member values and band plug-ins,
// and the explicit pass-through that stands in for processing not built yet.
#include "library/modules/dynamics/ZDynamics.h"
#include "library/modules/limiter/ZDynamicsPlugin.h"
#include "library/modules/saturator/ZSaturator.h"
#include "library/modules/volpan/ZVolumePanoramaPlugin.h"
#include "library/runtime/ZModule.h"
#include "tests/plugin/ZPluginTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{
struct NamedModule
{
    explicit NamedModule(const char* name) { module.SetName(ZString(name)); }
    ZModule module;
};

std::unique_ptr<ZModulePlugin> Make(ZModuleFactoryFunction factory, ZModule& module)
{
    return std::unique_ptr<ZModulePlugin>(dynamic_cast<ZModulePlugin*>(factory(module)));
}

struct FactoryCase
{
    const char* type;
    ZModuleFactoryFunction factory;
    const char* name;
    const char* category;
    bool lean;
};

const FactoryCase kFactories[] = {
    {"VolPan", CreateVolumePanoramaModule, "ZSFVolumePanorama", "Filter", true},
    {"Dynamics", CreateDynamicsModule, "ZDynamics", "Dynamics", true},
    {"DynamicsEx", CreateDynamicsExModule, "ZDynamics", "Dynamics", false},
    {"Saturator", CreateSaturatorModule, "ZSaturator", "Distortion", true},
    {"Limiter", CreateLimiterModule, "ZLimiter", "Dynamics", true},
    {"LimiterEx", CreateLimiterExModule, "ZLimiter", "Dynamics", false},
    {"LimiterMB", CreateLimiterMBModule, "ZLimiterMB", "Dynamics", false},
};
}  // namespace

TEST(ZModuleConstructorsTest, FactoriesGiveNameCategoryAndLeanSetting)
{
    NamedModule m("Aurovane");
    for (const FactoryCase& c : kFactories)
    {
        SCOPED_TRACE(c.type);
        auto plugin = Make(c.factory, m.module);
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(plugin->GetName(), ZString(c.name));
        EXPECT_EQ(plugin->GetCategory(), ZString(c.category));
        EXPECT_EQ(plugin->IsLean(), c.lean);
        EXPECT_EQ(&plugin->GetModuleObject(), &m.module);
    }
}

TEST(ZModuleConstructorsTest, DynamicsHasTwoInputPortsAndAuditionStored)
{
    NamedModule m("Aurovane");
    auto lean = Make(CreateDynamicsModule, m.module);
    auto full = Make(CreateDynamicsExModule, m.module);
    EXPECT_EQ(lean->GetInputPortCount(), 2);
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
    plugin.Initialize();
    EXPECT_DOUBLE_EQ(plugin.volume.GetCurrentValue(), 1.0);
    for (ZValueParameter* p : {&plugin.gain, &plugin.panoramaLaw, &plugin.gainLeft, &plugin.gainRight})
    {
        EXPECT_DOUBLE_EQ(p->GetCurrentValue(), 0.0);
        EXPECT_EQ(p->GetValueText(), ZString("0.00 dB"));
    }
    EXPECT_DOUBLE_EQ(plugin.panorama.GetCurrentValue(), 0.0);
    EXPECT_DOUBLE_EQ(plugin.panorama.GetValue().GetStep(), 0.0005);
    EXPECT_EQ(plugin.GetInputPortCount(), 1);
    EXPECT_EQ(plugin.GetOutputPortCount(), 1);
    const char* names[] = {"Volume", "Gain", "Panorama", "Panorama law", "Gain left", "Gain right", "Widening"};
    // The plug-in base's own parameters come first.
    const int32_t first = plugin.GetDefinedCount() - 7;
    ASSERT_GE(first, 0);
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(plugin.GetDefined(first + i).GetName(false), ZString(names[i]));
}

TEST(ZModuleConstructorsTest, SaturatorIdentityAndSettings)
{
    NamedModule m("Aurovane");
    auto plugin = Make(CreateSaturatorModule, m.module);
    EXPECT_EQ(plugin->GetNameText(2), ZString("ZLimiter"));
    EXPECT_EQ(plugin->GetNameText(3), ZString("ZLimiter"));
    EXPECT_EQ(plugin->GetModuleSettings().multiParameterCount, 0);
    EXPECT_FALSE(plugin->GetModuleSettings().parameterLock);
    EXPECT_TRUE(plugin->GetModuleSettings().meterFeed);
}

TEST(ZModuleConstructorsTest, FreshLimiterHasUnityThresholdsAndCeiling)
{
    NamedModule m("Aurovane");
    for (auto factory : {CreateLimiterModule, CreateLimiterExModule})
    {
        auto base = Make(factory, m.module);
        auto& plugin = dynamic_cast<ZDynamicsPlugin&>(*base);
        EXPECT_DOUBLE_EQ(plugin.GetOutputCeiling(), 1.0);
        EXPECT_DOUBLE_EQ(plugin.threshold.GetCurrentValue(), 1.0);
        EXPECT_DOUBLE_EQ(plugin.saturationThreshold.GetCurrentValue(), 1.0);
        for (ZValueParameter* p : {&plugin.bandThreshold, &plugin.outputGain, &plugin.inputGain, &plugin.ceiling})
            EXPECT_DOUBLE_EQ(p->GetCurrentValue(), 0.0);
        EXPECT_EQ(plugin.GetNameText(1), ZString("ZLimiterX"));
        EXPECT_EQ(plugin.GetNameText(2), ZString("ZDynamicsLimiter"));
        EXPECT_EQ(plugin.GetNameText(4), ZString("ZLimiterX"));
        EXPECT_FALSE(plugin.GetClassSettings().limiterStored);
    }
}

TEST(ZModuleConstructorsTest, MultibandLimiterCreatesBandsWhenItsParametersAreDefined)
{
    NamedModule m("Aurovane");
    ZLimiterMBPlugin plugin(m.module);
    EXPECT_EQ(plugin.GetConfiguredBandCount(), 6);
    EXPECT_EQ(plugin.limiterMode.FormatValue(), ZString("Manual"));
    EXPECT_EQ(plugin.GetBandCount(), 0);
    EXPECT_EQ(plugin.GetExtraPlugin(), nullptr);
    EXPECT_EQ(plugin.GetBaseField(), 0xFF7F0000u);
    plugin.Initialize();
    ASSERT_EQ(plugin.GetBandCount(), 6);
    const double* factor = dynamic_cast<ZDynamicsPlugin&>(plugin.GetBand(0)).GetSharedBandFactor();
    ASSERT_NE(factor, nullptr);
    EXPECT_DOUBLE_EQ(*factor, 1.0);
    for (int32_t i = 1; i < 6; ++i)
        EXPECT_EQ(dynamic_cast<ZDynamicsPlugin&>(plugin.GetBand(i)).GetSharedBandFactor(), factor);
    ASSERT_NE(plugin.GetExtraPlugin(), nullptr);
    EXPECT_EQ(plugin.GetExtraPlugin()->GetName(), ZString("ZSaturator"));
    EXPECT_EQ(plugin.GetExtraPlugin()->GetHostPlugin(), &plugin);
    EXPECT_DOUBLE_EQ(plugin.slope.GetCurrentValue(), -3.0);
    EXPECT_DOUBLE_EQ(plugin.slope.GetValue().GetMinimum(), -12.0);
    // The position texts of the mode: rint(3x - 0.5), clamped.
    EXPECT_EQ(plugin.limiterMode.FormatPosition(0.0), ZString("Manual"));
    EXPECT_EQ(plugin.limiterMode.FormatPosition(0.5), ZString("Automatic output gain compensation"));
    EXPECT_EQ(plugin.limiterMode.FormatPosition(1.0), ZString("Automatic threshold compensation"));
}

TEST(ZModuleConstructorsTest, MultibandLimiterStoresModeAndSlope)
{
    NamedModule m("Aurovane");
    ZLimiterMBPlugin plugin(m.module);
    plugin.Initialize();
    plugin.limiterMode.Set(2);
    plugin.slope.GetValue().Set(6.0);
    ZXMLNode saved;
    ZStoreContext save{ZStoreContext::kSaving, &saved};
    plugin.Store(save);
    EXPECT_EQ(saved.GetAttributeText("LimiterMode", ZString()), ZString("Automatic threshold compensation"));

    ZLimiterMBPlugin other(m.module);
    other.Initialize();
    ZStoreContext load{0, &saved};
    other.Store(load);
    EXPECT_EQ(other.limiterMode.Get(), 2);
    EXPECT_DOUBLE_EQ(other.slope.GetCurrentValue(), 6.0);

    ZXMLNode empty;
    ZStoreContext loadEmpty{0, &empty};
    other.Store(loadEmpty);
    EXPECT_EQ(other.limiterMode.Get(), 0);
    EXPECT_DOUBLE_EQ(other.slope.GetCurrentValue(), -3.0);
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
            plugin->GetOptions().smartBypass = false;
            plugin->Initialize();
            testsupport::TestAdapter adapter(*plugin);
            adapter.SetHostChannelCounts(2, 2);
            adapter.SetSampleRate(rate);
            adapter.SetMaxBlockSize(256);
            adapter.ApplyProcessingSetup(false);
            auto input = testsupport::Noise(2, 256, 7);
            std::vector<std::vector<float>> out(2, std::vector<float>(256, 9.0f));
            float* ip[8] = {input[0].data(), input[1].data()};
            float* op[8] = {out[0].data(), out[1].data()};
            adapter.ProcessAudio(ip, op, 256);
            for (int32_t ch = 0; ch < 2; ++ch)
                for (int32_t i = 0; i < 256; ++i)
                    ASSERT_FLOAT_EQ(out[size_t(ch)][size_t(i)], input[size_t(ch)][size_t(i)]) << ch << " " << i;
        }
}
