#include "library/modules/reverb/ZDeepverbPlugin.h"

#include "tests/modules/reverb/ZDeepverbTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include <cmath>

using namespace reverbtest;

namespace
{
int32_t IndexOfName(ZDeepverbPlugin& p, const char* name)
{
    for (int32_t i = 0; i < p.GetDefinedCount(); ++i)
        if (Text(p.GetDefined(i).GetRawName().ToString()) == name)
            return i;
    return -1;
}
}  // namespace

TEST(ZDeepverbPlugin, GlobalsFollowTheBaseParametersInPanelOrder)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    const int32_t first = IndexOfName(p, "Globals");
    ASSERT_GT(first, 0);
    const char* names[] = {"Globals", "Dry/Wet",  "Predelay", "Early/late",  "Gain",
                           "Volume",  "Widening", "Panorama", "Right delay", "Mid",
                           "Side",    "Swap L/R", "Invert",   "Parallel",    "Gain compensation"};
    for (int32_t i = 0; i < 15; ++i)
        EXPECT_EQ(Text(p.GetDefined(first + i).GetRawName().ToString()), names[i]) << i;
    EXPECT_EQ(&p.GetDefined(first + 15), static_cast<ZParameter*>(&p.EarlyGenerators()[0].tab));
    EXPECT_EQ(Text(p.earlyLate.GetKey().ToString()), "Reverbation");
    EXPECT_EQ(Text(p.parallel.GetKey().ToString()), "Topology");
    EXPECT_EQ(Text(p.predelay.GetKey().ToString()), "Predelay");
    EXPECT_EQ(Text(p.rightDelay.GetKey().ToString()), "RightDelay");
}

TEST(ZDeepverbPlugin, OnlyTopologyAndCompensationMarkAnUpdate)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    p.TakeProcessingUpdatePending();
    Set(p.dryWet, 0.3);
    Set(p.predelay, 0.1);
    Set(p.gain, 3.0);
    EXPECT_FALSE(p.TakeProcessingUpdatePending());
    p.parallel.SetNormalized(1.0);
    EXPECT_TRUE(p.TakeProcessingUpdatePending());
    p.gainCompensation.SetNormalized(0.0);
    EXPECT_TRUE(p.TakeProcessingUpdatePending());
}

TEST(ZDeepverbPlugin, ValueTexts)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    EXPECT_EQ(Text(p.widening.NormalizedToText(0.0)), "Mono");
    EXPECT_NEAR(p.rightDelay.GetValue().PositionToValue(0.75), 1.0 / 160.0, 1e-15);
    EXPECT_NEAR(p.rightDelay.GetValue().PositionToValue(0.25), -1.0 / 160.0, 1e-15);
    EXPECT_NEAR(p.rightDelay.GetValue().PositionToValue(0.5), 0.0, 1e-15);
    EXPECT_NEAR(p.rightDelay.GetValue().ValueToPosition(1.0 / 160.0), 0.75, 1e-12);
    const struct
    {
        double value;
        const char* input;
        const char* output;
    } balance[] = {{1.0, "100% prev, 100% dry", "100% out, 100% prev"},
                   {0.0, "0% prev, 100% dry", "0% out, 100% prev"},
                   {2.0, "100% prev, 0% dry", "100% out, 0% prev"},
                   {0.125, "12% prev, 100% dry", "12% out, 100% prev"}};
    for (const auto& row : balance)
    {
        Set(p.EarlyGenerators()[1].input, row.value);
        Set(p.EarlyGenerators()[1].output, row.value);
        EXPECT_EQ(Text(p.EarlyGenerators()[1].input.GetValueText()), row.input);
        EXPECT_EQ(Text(p.EarlyGenerators()[1].output.GetValueText()), row.output);
    }
}

TEST(ZDeepverbPlugin, MidAndSideExcludeEachOther)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    p.mid.SetNormalized(1.0);
    p.side.SetNormalized(1.0);
    EXPECT_FALSE(p.mid.GetState());
    EXPECT_TRUE(p.side.GetState());
    p.mid.SetNormalized(1.0);
    EXPECT_TRUE(p.mid.GetState());
    EXPECT_FALSE(p.side.GetState());
    p.mid.SetNormalized(0.0);
    EXPECT_FALSE(p.mid.GetState());
    EXPECT_FALSE(p.side.GetState());
}

TEST(ZDeepverbPlugin, LengthSumCountsGlobalAndActiveLatePredelays)
{
    Rig rig(48000);
    ZDeepverbPlugin& p = *rig.plugin;
    for (auto& l : p.LateGenerators())
        l.base.active = false;
    EXPECT_EQ(p.GetLengthSum(), 0);
    const struct
    {
        double global, a, b;
        int32_t expected;
    } cases[] = {{0.125, 0.0625, 0.03125, 10500}, {0.1, 0.05, 0.02, 8161}};
    for (const auto& row : cases)
    {
        Set(p.predelay, row.global);
        Set(p.LateGenerators()[0].predelay, row.a);
        Set(p.LateGenerators()[2].predelay, row.b);
        Set(p.LateGenerators()[4].predelay, 0.9);  // switched off: adds nothing
        p.LateGenerators()[0].base.active = true;
        p.LateGenerators()[2].base.active = true;
        p.LateGenerators()[4].base.active = false;
        EXPECT_EQ(p.GetLengthSum(), row.expected);
    }
}

TEST(ZDeepverbPlugin, PanelKeysCarryTheGeneratorNumber)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    EXPECT_EQ(Text(p.EarlyGenerators()[0].mode.GetKey().ToString()), "ModeE1");
    EXPECT_EQ(Text(p.EarlyGenerators()[0].tab.GetKey().ToString()), "Tab");
    EXPECT_EQ(Text(p.EarlyGenerators()[3].input.GetKey().ToString()), "InputE4");
    EXPECT_EQ(Text(p.EarlyGenerators()[3].TapLevel(1, 63).GetKey().ToString()), "Early3Channel1Tap63Level");
    EXPECT_EQ(Text(p.EarlyGenerators()[0].TapTime(0, 0).GetRawName().ToString()), "Early 0 Channel 0 Tap 0 Time");
    // Every tap of every generator: "Early g Channel c Tap t Time" and "Level", keys without the spaces.
    for (int32_t g = 0; g < 4; ++g)
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t t = 0; t < ZEarlyReflections::kTapCount; ++t)
            {
                const std::string at =
                    std::to_string(g) + " Channel " + std::to_string(c) + " Tap " + std::to_string(t);
                const std::string key = std::to_string(g) + "Channel" + std::to_string(c) + "Tap" + std::to_string(t);
                ZEarlyReflections& e = p.EarlyGenerators()[size_t(g)];
                ASSERT_EQ(Text(e.TapTime(c, t).GetRawName().ToString()), "Early " + at + " Time");
                ASSERT_EQ(Text(e.TapLevel(c, t).GetRawName().ToString()), "Early " + at + " Level");
                ASSERT_EQ(Text(e.TapTime(c, t).GetKey().ToString()), "Early" + key + "Time");
                ASSERT_EQ(Text(e.TapLevel(c, t).GetKey().ToString()), "Early" + key + "Level");
            }
    // The tap parameters hold no copies of their texts: a second instance's taps refer to the very same ones.
    Rig other;
    for (const auto& [c, t] : {std::pair{0, 0}, std::pair{1, 63}})
    {
        const ZParameter& mine = p.EarlyGenerators()[2].TapLevel(c, t);
        const ZParameter& theirs = other.plugin->EarlyGenerators()[2].TapLevel(c, t);
        ASSERT_TRUE(mine.GetRawName().IsLiteral() && mine.GetKey().IsLiteral());
        EXPECT_EQ(mine.GetRawName().LiteralText(), theirs.GetRawName().LiteralText());
        EXPECT_EQ(mine.GetKey().LiteralText(), theirs.GetKey().LiteralText());
        EXPECT_TRUE(mine.GetHelpText().IsEmpty());
    }
    EXPECT_EQ(Text(p.LateGenerators()[5].length.GetKey().ToString()), "LengthL6");
    EXPECT_EQ(Text(p.LateGenerators()[2].highPass.GetKey().ToString()), "HPL3");
    EXPECT_EQ(Text(p.LateGenerators()[0].algorithm.GetValueText()), "reverb");
    EXPECT_EQ(p.LateGenerators()[0].panic.GetCurrentValue(), 12345678);
    EXPECT_EQ(p.LateGenerators()[0].seed.GetCurrentValue(), 12345678);
    EXPECT_TRUE(p.LateGenerators()[0].late.GetState());
    EXPECT_FALSE(p.LateGenerators()[1].late.GetState());
    EXPECT_TRUE(p.EarlyGenerators()[0].early.GetState());
    EXPECT_FALSE(p.EarlyGenerators()[1].early.GetState());
    EXPECT_EQ(Text(p.EqSections()[1].location.GetKey().ToString()), "EqLocationMS");
    EXPECT_EQ(Text(p.EqSections()[0].dryWet.GetKey().ToString()), "DepthEQ");
    EXPECT_EQ(Text(p.EqSections()[1].softSaturation.GetKey().ToString()), "SoftSaturationEQMS");
    EXPECT_EQ(p.EqSections()[0].location.GetIndex(), 2);
    for (int32_t i = 0; i < 128; ++i)
    {
        const double t = p.EarlyGenerators()[0].tapTimes[size_t(i)]->GetCurrentValue();
        const double l = p.EarlyGenerators()[0].tapLevels[size_t(i)]->GetCurrentValue();
        EXPECT_TRUE(t >= 0.0 && t < 1.0);
        EXPECT_TRUE(l >= -1.0 && l < 1.0);
    }
}

TEST(ZDeepverbPlugin, ModuleBuiltAndDestroyedWithoutDefinitionOrReset)
{
    auto p = std::make_unique<ZDeepverbPlugin>();
    p.reset();
    std::unique_ptr<ZAudioPlugin> factory(CreateDeepverbModule(nullptr));
    EXPECT_EQ(Text(factory->GetName()), "ZDeepverb");
}

// The late generators' joined texts (a number or a row's word joined to fixed words) read back whole, and a second
// instance's parameters refer to the very same texts instead of copies of their own.
TEST(ZDeepverbPlugin, LateJoinedTextsReadBackAndAreSharedByInstances)
{
    Rig rig;
    Rig other;
    struct Case
    {
        ZParameter& (*pick)(ZDeepverbPlugin&);
        const char* key;
        const char* help;
    };
    const Case cases[] = {
        {[](ZDeepverbPlugin& p) -> ZParameter& { return p.LateGenerators()[2].param2; }, "Param2L3",
         "<name>Param 2</name> controls the user defined parameter, which you can implant into the "
         "<reference>Algorithm</reference> via '$2'. Note that processing changes to this parameter requires an "
         "additional CPU power."},
        {[](ZDeepverbPlugin& p) -> ZParameter& { return p.LateGenerators()[5].focusIn; }, "FocusInL6",
         "<name>Input focus</name> skews the distribution of the drawn values."},
        {[](ZDeepverbPlugin& p) -> ZParameter& { return p.LateGenerators()[0].orderOut; }, "OrderOutL1",
         "<name>Output order</name> defines the order of the drawn values."},
        {[](ZDeepverbPlugin& p) -> ZParameter& { return p.LateGenerators()[1].widthDelay; }, "WidthDelayL2",
         "<name>Delay width</name> defines how far the channels' values differ."},
        {[](ZDeepverbPlugin& p) -> ZParameter& { return p.LateGenerators()[3].dampHighSparse; }, "DampHighSparseL4",
         nullptr},
    };
    for (const Case& c : cases)
    {
        const ZParameter& mine = c.pick(*rig.plugin);
        const ZParameter& theirs = c.pick(*other.plugin);
        EXPECT_EQ(Text(mine.GetKey().ToString()), c.key);
        if (c.help != nullptr)
        {
            EXPECT_EQ(Text(mine.GetHelpText()), c.help) << c.key;
        }
        ASSERT_TRUE(mine.GetKey().IsLiteral()) << c.key;
        EXPECT_EQ(mine.GetKey().LiteralText(), theirs.GetKey().LiteralText()) << c.key;
    }
    // The two sparse helps differ by the space before their note.
    const std::string note =
        "Note that this parameter is supported only by <value>R</value> and <value>RD</value> algorithm modules.";
    const std::string low = Text(rig.plugin->LateGenerators()[3].dampLowSparse.GetHelpText());
    const std::string high = Text(rig.plugin->LateGenerators()[3].dampHighSparse.GetHelpText());
    ASSERT_GT(low.size(), note.size() + 20);
    const std::string lowEnd = "filtered etc. " + note;
    const std::string highEnd = "filtered etc." + note;
    EXPECT_EQ(low.substr(low.size() - lowEnd.size()), lowEnd);
    EXPECT_EQ(high.substr(high.size() - highEnd.size()), highEnd);
    EXPECT_EQ(low.substr(0, 20), "<name>Sparse</name> ");
}
