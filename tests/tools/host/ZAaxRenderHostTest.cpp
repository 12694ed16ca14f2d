// The render host loading the test plug-in module's AAX face through its exports, and rendering through it
// sample for sample as through the module's VST 3 bundle.

#include "tools/host/ZAaxHostedPlugin.h"
#include "tools/host/ZHostCommand.h"
#include "tools/host/ZRenderSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace
{
std::string AaxTestBundle()
{
    const std::filesystem::path binary(AUROVANE_TEST_PLUGIN);
    return (binary.parent_path() / (binary.stem().string() + ".vst3")).string();
}
}

TEST(ZAaxRenderHost, RendersAndSavesLikeTheVst3Face)
{
    auto aax = OpenHostedPlugin(std::string("aax:") + AUROVANE_TEST_PLUGIN);
    EXPECT_EQ(aax->GetFormat(), "AAX");
    EXPECT_EQ(aax->GetVendor(), "Tallowby");
    EXPECT_EQ(aax->GetCategory(), "reverb");
    ASSERT_EQ(aax->GetParameterCount(), 5);
    EXPECT_EQ(aax->GetParameterName(3), "Late Reflections Diffusion Amount");
    auto vst3 = OpenHostedPlugin(AaxTestBundle());
    for (int32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(aax->GetParameterName(i), vst3->GetParameterName(i)) << i;
        EXPECT_EQ(aax->GetParameterDisplay(i), vst3->GetParameterDisplay(i)) << i;
    }
    aax->SetParameter(1, 0.5f);
    aax->SetParameter(2, 0.04f);
    ASSERT_TRUE(vst3->SetState(aax->GetState()));
    ZRenderSettings settings;
    settings.blockSize = 512;
    settings.minBlock = 17;
    settings.tailSeconds = 0.5;
    settings.midi.push_back({1000, {0x90, 60, 100, 0}});
    const ZChannels input = MakeNoise(2, 48000, 3, 0.5f);
    const ZRenderResult a = RenderThrough(*aax, input, settings);
    const ZRenderResult b = RenderThrough(*vst3, input, settings);
    ASSERT_EQ(a.output.size(), b.output.size());
    for (size_t c = 0; c < a.output.size(); ++c)
        ASSERT_EQ(a.output[c], b.output[c]) << "channel " << c;
    // The note's echo comes back at the same frame through both.
    ASSERT_EQ(a.midiOut.size(), 1u);
    ASSERT_EQ(b.midiOut.size(), 1u);
    EXPECT_EQ(a.midiOut[0].frame, b.midiOut[0].frame);
    EXPECT_EQ(aax->GetState(), vst3->GetState());
}

TEST(ZAaxRenderHost, HelpNamesTheAaxMode)
{
    std::ostringstream out, err;
    RunHostCommand({"--help"}, out, err);
    EXPECT_NE((out.str() + err.str()).find("aax:PLUGIN.so"), std::string::npos);
}
