// The render host loading the test plug-in module's VST 3 bundle as a Linux host does, and rendering through it
// exactly as through the module's VST 2 entry.

#include "library/core/ZException.h"
#include "tests/support/ZTempFolder.h"
#include "tools/host/ZHostCommand.h"
#include "tools/host/ZRenderSession.h"
#include "tools/host/ZVst2HostedPlugin.h"
#include "tools/host/ZVst3HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

namespace
{
std::string Bundle()
{
    const std::filesystem::path binary(AUROVANE_TEST_PLUGIN);
    return (binary.parent_path() / (binary.stem().string() + ".vst3")).string();
}

TEST(ZVst3RenderHost, LoadsTheBundleAndReportsThePlugin)
{
    auto plugin = OpenHostedPlugin(Bundle());
    EXPECT_EQ(plugin->GetFormat(), "VST 3");
    EXPECT_EQ(plugin->GetName(), "AurovaneTest");
    EXPECT_EQ(plugin->GetVendor(), "Tallowby");
    // The id is compared as text: 32 hex digits for the 16 bytes of a VST 3 class id.
    EXPECT_EQ(plugin->GetUniqueId(), "42574C5470616F724175727654657374");
    EXPECT_EQ(plugin->GetCategory(), "reverb");
    EXPECT_EQ(plugin->GetInputCount(), 2);
    EXPECT_EQ(plugin->GetOutputCount(), 2);
    // Five plug-in parameters, then bypass and the 130 controller proxies.
    ASSERT_EQ(plugin->GetParameterCount(), 136);
    EXPECT_EQ(plugin->GetParameterName(3), "Late Reflections Diffusion Amount");
    EXPECT_EQ(plugin->GetParameterName(5), "Bypass");
    EXPECT_EQ(plugin->GetParameterDisplay(5), "Off");
    EXPECT_EQ(plugin->GetParameterName(6), "MIDI CC 0");
    EXPECT_EQ(plugin->GetLatency(), 32);
    // The path still ends in .vst3, so it has the form of a bundle name; opening it must throw
    // rather than hand back an empty pointer.
    EXPECT_THROW(OpenHostedPlugin(Bundle() + "-missing.vst3"), ZException);
}

TEST(ZVst3RenderHost, TextsMatchTheVst2Path)
{
    ZVst2HostedPlugin vst2(AUROVANE_TEST_PLUGIN);
    ZVst3HostedPlugin vst3(Bundle());
    // The VST 2 count bounds the loop, because the VST 3 list goes on with bypass and the proxies
    // after the shared parameters.
    for (int32_t i = 0; i < vst2.GetParameterCount(); ++i)
        for (float value : {0.0f, 0.3f, 1.0f})
        {
            vst2.SetParameter(i, value);
            vst3.SetParameter(i, value);
            // VST 2 shows the value and its unit in two fields; VST 3 in one text.
            std::string expected = vst2.GetParameterDisplay(i);
            const std::string label = vst2.GetParameterLabel(i);
            const std::string text = vst3.GetParameterDisplay(i);
            // With a display of "12" and a label of "ms", both "12" and "12 ms" pass.
            EXPECT_TRUE(text == expected || text == expected + " " + label) << i << " " << text << " / " << expected;
        }
}

TEST(ZVst3RenderHost, RendersTheSameAsVst2ForTheSameStateAndInput)
{
    ZVst2HostedPlugin vst2(AUROVANE_TEST_PLUGIN);
    // The parameters must be set before GetState below, so that the chunk carries values the other
    // instance has to take over.
    vst2.SetParameter(1, 0.5f);
    vst2.SetParameter(2, 0.04f);
    auto vst3 = OpenHostedPlugin(Bundle());
    // The VST 2 chunk loads into VST 3 as it is.
    ASSERT_TRUE(vst3->SetState(vst2.GetState()));
    EXPECT_FLOAT_EQ(vst3->GetParameter(1), vst2.GetParameter(1));
    ZRenderSettings settings;
    settings.blockSize = 512;
    settings.minBlock = 17;
    settings.tailSeconds = 0.5;
    // A note-on for key 60 at velocity 100, placed at frame 1000.
    settings.midi.push_back({1000, {0x90, 60, 100, 0}});
    const ZChannels input = MakeNoise(2, 48000, 3, 0.5f);
    const ZRenderResult a = RenderThrough(vst2, input, settings);
    const ZRenderResult b = RenderThrough(*vst3, input, settings);
    // Sizes are asserted, not just expected, because the loops index b by the sizes of a.
    ASSERT_EQ(a.output.size(), b.output.size());
    double worst = 0;
    for (size_t c = 0; c < a.output.size(); ++c)
    {
        ASSERT_EQ(a.output[c].size(), b.output[c].size());
        for (size_t i = 0; i < a.output[c].size(); ++i)
            worst = std::max(worst, std::fabs(double(a.output[c][i]) - b.output[c][i]));
    }
    // The largest sample difference on any channel may be a millionth of full scale, about -120
    // dB, which leaves room for float rounding only.
    EXPECT_LE(worst, 1e-6);
    // The note's echo comes back at the same frame through both.
    ASSERT_EQ(a.midiOut.size(), 1u);
    ASSERT_EQ(b.midiOut.size(), 1u);
    EXPECT_EQ(a.midiOut[0].frame, b.midiOut[0].frame);
    // And the VST 3 state loads into VST 2.
    EXPECT_TRUE(vst2.SetState(vst3->GetState()));
}

TEST(ZVst3RenderHost, CommandLineRendersABundle)
{
    testsupport::TemporaryFolder folder;
    const std::string output = (std::filesystem::path(folder.Path()) / "out.wav").string();
    std::ostringstream out, err;
    const int code = RunHostCommand({Bundle(), "--noise", "0.5", "--output", output, "--quiet"}, out, err);
    EXPECT_EQ(code, 0) << err.str();
    // The text is matched without its closing bracket, so whatever follows the format name is free
    // to change.
    EXPECT_NE(out.str().find("AurovaneTest (Tallowby, VST 3"), std::string::npos) << out.str();
    EXPECT_TRUE(std::filesystem::exists(output));
    std::ostringstream out2, err2;
    // An .fxp file is a VST 2 preset, so asking for one from a VST 3 bundle must end in a nonzero
    // code.
    EXPECT_NE(RunHostCommand({Bundle(), "--save-preset", output + ".fxp"}, out2, err2), 0);
}
}
