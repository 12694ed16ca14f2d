// The render host loading the test plug-in module's AAX face through its exports, and rendering through it
// sample for sample as through the module's VST 3 bundle.

#include "platform/ZDynamicLibrary.h"
#include "tests/support/ZTempFolder.h"
#include "tools/host/ZAaxHostedPlugin.h"
#include "tools/host/ZHostCommand.h"
#include "tools/host/ZRenderReport.h"
#include "tools/host/ZRenderSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace
{
std::string AaxTestBundle()
{
    // The bundle is looked for beside the binary under the same stem: dir/name.so gives
    // dir/name.vst3.
    const std::filesystem::path binary(AUROVANE_TEST_PLUGIN);
    return (binary.parent_path() / (binary.stem().string() + ".vst3")).string();
}
}

TEST(ZAaxRenderHost, RendersAndSavesLikeTheVst3Face)
{
    // The "aax:" prefix picks the AAX face of the binary; the VST 3 face is opened further down by
    // the path of its bundle.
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
    // The values are set on the AAX instance alone and reach the other through the saved state, so
    // equal renders also show that one format's state loads in the other.
    aax->SetParameter(1, 0.5f);
    aax->SetParameter(2, 0.04f);
    ASSERT_TRUE(vst3->SetState(aax->GetState()));
    ZRenderSettings settings;
    settings.blockSize = 512;
    settings.minBlock = 17;
    settings.tailSeconds = 0.5;
    // A note-on for key 60 with velocity 100, placed at frame 1000; the test module sends it back,
    // which the checks on midiOut rely on.
    settings.midi.push_back({1000, {0x90, 60, 100, 0}});
    const ZChannels input = MakeNoise(2, 48000, 3, 0.5f);
    const ZRenderResult a = RenderThrough(*aax, input, settings);
    const ZRenderResult b = RenderThrough(*vst3, input, settings);
    // The channel counts must agree before the loop, which indexes both outputs by the first one's
    // count. Samples are compared exactly, with no tolerance.
    ASSERT_EQ(a.output.size(), b.output.size());
    for (size_t c = 0; c < a.output.size(); ++c)
        ASSERT_EQ(a.output[c], b.output[c]) << "channel " << c;
    // The note's echo comes back at the same frame through both.
    ASSERT_EQ(a.midiOut.size(), 1u);
    ASSERT_EQ(b.midiOut.size(), 1u);
    EXPECT_EQ(a.midiOut[0].frame, b.midiOut[0].frame);
    // Compared again after rendering, so a render that altered the state of just one face would
    // show.
    EXPECT_EQ(aax->GetState(), vst3->GetState());
}

TEST(ZAaxRenderHost, HelpNamesTheAaxMode)
{
    std::ostringstream out, err;
    // The exit code is not looked at, and both streams are searched, so this holds whichever of
    // them the help goes to.
    RunHostCommand({"--help"}, out, err);
    EXPECT_NE((out.str() + err.str()).find("aax:PLUGIN.so"), std::string::npos);
}

namespace
{
// The test module's instances take a side-chain port while this lives.
struct AaxModuleSideChain
{
    // Sets the port count for the module as a whole, so it must be constructed before the plug-in
    // instance that is to have the side-chain.
    AaxModuleSideChain()
    {
        // When the module does not open or lacks the symbol, setPorts stays null and nothing is
        // changed; the tests assert on it, as a constructor cannot use ASSERT itself.
        if (library.Open(AUROVANE_TEST_PLUGIN, true))
            setPorts = reinterpret_cast<void (*)(int32_t)>(library.FindSymbol("AurovaneTestSetInputPorts"));
        if (setPorts != nullptr)
            setPorts(2);
    }
    // Puts the count back to 1, so that later tests in the same process get instances without a
    // side-chain. The library member is still alive here, since members are destroyed after this
    // body.
    ~AaxModuleSideChain()
    {
        if (setPorts != nullptr)
            setPorts(1);
    }
    platform::ZDynamicLibrary library;
    void (*setPorts)(int32_t) = nullptr;
};

// Output frames of the AudioSuite render equal the real-time render's from the latency on.
void ExpectAaxClipLinesUp(const ZRenderResult& clip, const ZRenderResult& live, int32_t latency)
{
    // A failed ASSERT leaves only this helper; the calling test goes on to its next checks.
    ASSERT_EQ(clip.output.size(), live.output.size());
    for (size_t c = 0; c < clip.output.size(); ++c)
    {
        ASSERT_EQ(clip.output[c].size(), live.output[c].size());
        // With a latency of 32, clip frame 0 is compared with live frame 32, and so on to the end
        // of the live output. The clip's last 32 frames have no counterpart and are not compared.
        // The latency must lie between 0 and the output's length.
        const std::vector<float> shifted(live.output[c].begin() + latency, live.output[c].end());
        const std::vector<float> head(clip.output[c].begin(), clip.output[c].end() - latency);
        ASSERT_EQ(head, shifted) << "channel " << c;
    }
}
}

TEST(ZAaxRenderHost, AudioSuiteRendersTheClipLikeTheRealTimeComponent)
{
    const struct
    {
        const char* module;
        double seconds;
    } modules[] = {{AUROVANE_TEST_PLUGIN, 1.0}, {AUROVANE_PRODUCT_PLUGIN, 0.5}};
    for (const auto& row : modules)
    {
        ZAaxHostedPlugin live(std::string("aax:") + row.module);
        ZAaxHostedPlugin suite(std::string("aax:") + row.module);
        // The two instances come from the same module and differ only in this switch; it is made
        // before any state is loaded or audio rendered.
        suite.UseAudioSuite();
        ASSERT_TRUE(suite.IsAudioSuite());
        EXPECT_EQ(suite.GetParameterCount(), live.GetParameterCount());
        live.SetParameter(1, 0.6f);
        // The live instance's state carries the changed parameter over, so both render with the
        // same settings.
        ASSERT_TRUE(suite.SetState(live.GetState()));
        const ZChannels input = MakeNoise(2, int64_t(row.seconds * 48000), 5, 0.5f);
        ZRenderSettings realtime;
        realtime.offline = false;
        realtime.blockSize = 256;
        realtime.tailSeconds = 0.25;
        // Copied so that the tail stays the same: the comparison needs outputs of equal length.
        // Only the block sizes differ, which must not affect the samples.
        ZRenderSettings offline = realtime;
        offline.blockSize = 4096;
        offline.minBlock = 1000;  // AudioSuite blocks of the host's choosing
        const ZRenderResult a = RenderThrough(live, input, realtime);
        const ZRenderResult b = RenderAudioSuiteClip(suite, input, offline);
        ExpectAaxClipLinesUp(b, a, live.GetLatency());
        EXPECT_EQ(suite.GetLatency(), live.GetLatency()) << row.module;
        EXPECT_EQ(suite.GetState(), live.GetState()) << row.module;
    }
}

TEST(ZAaxRenderHost, SideChainKeysThePluginsSideChainInput)
{
    {
        // Checked in a scope of its own, so this instance is gone before the port count changes.
        ZAaxHostedPlugin plain(std::string("aax:") + AUROVANE_TEST_PLUGIN);
        EXPECT_FALSE(plain.HasSideChain());
    }
    const AaxModuleSideChain sideChain;
    ASSERT_NE(sideChain.setPorts, nullptr);
    ZAaxHostedPlugin aax(std::string("aax:") + AUROVANE_TEST_PLUGIN);
    ASSERT_TRUE(aax.HasSideChain());
    aax.SetParameter(0, 0.0f);  // the dry path silenced: what comes out is the key
    const ZChannels key = MakeNoise(1, 6000, 9, 0.5f);
    // The key has one channel, and its samples are passed without the channel list around them.
    aax.SetSideChain(key[0]);
    ZRenderSettings settings;
    settings.minBlock = 31;
    settings.tailSeconds = 0.1;
    const ZRenderResult render = RenderThrough(aax, MakeNoise(2, 8000, 10, 0.5f), settings);
    // The key has 6000 frames and the input 8000, so the expected output is the key followed by
    // silence. It is not shifted here, unlike in the AudioSuite command test, where the key comes
    // out early.
    std::vector<float> expected(key[0]);
    expected.resize(render.output[0].size(), 0.0f);
    // The one key channel is expected in every output channel alike.
    for (size_t c = 0; c < render.output.size(); ++c)
        ASSERT_EQ(render.output[c], expected) << "channel " << c;
}

TEST(ZAaxRenderHost, AaxOptionsNeedAnAaxPlugin)
{
    // The first case gives an AAX option to a VST 3 bundle. The second names an AAX plug-in while
    // no AaxModuleSideChain lives, so it has no side-chain port; key.wav is not created, and the
    // message wanted is about the port, not the file.
    const struct
    {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{AaxTestBundle(), "--audiosuite"}, "need an AAX plug-in"},
        {{std::string("aax:") + AUROVANE_TEST_PLUGIN, "--sidechain", "key.wav"}, "no side-chain input"},
    };
    for (const auto& row : cases)
    {
        std::ostringstream out, err;
        EXPECT_NE(RunHostCommand(row.args, out, err), 0);
        EXPECT_NE(err.str().find(row.message), std::string::npos) << err.str();
    }
    std::ostringstream out, err;
    RunHostCommand({"--help"}, out, err);
    EXPECT_NE(out.str().find("--audiosuite"), std::string::npos);
    EXPECT_NE(out.str().find("--sidechain FILE"), std::string::npos);
}

TEST(ZAaxRenderHost, CommandRendersAnAudioSuiteClipKeyedByAFile)
{
    // Must live through the command below, which opens its own instance of the module.
    const AaxModuleSideChain sideChain;
    ASSERT_NE(sideChain.setPorts, nullptr);
    testsupport::TemporaryFolder folder;
    const ZChannels key = MakeNoise(1, 4800, 12, 0.5f);
    // The samples are later compared exactly with those read from out.wav, so both files have to
    // keep them without rounding.
    SaveAudio(folder.File("key.wav"), key, 48000.0);
    std::ostringstream out, err;
    // Gain 0: the dry path is silent and the output is the key, lined up with the clip.
    ASSERT_EQ(
        RunHostCommand({std::string("aax:") + AUROVANE_TEST_PLUGIN, "--audiosuite", "--sidechain",
                        folder.File("key.wav"), "--noise", "0.2", "--tail", "0", "--set", "0=0", "--random-blocks",
                        "100", "--block", "2048", "--output", folder.File("out.wav"), "--quiet"},
                       out, err),
        0)
        << err.str();
    EXPECT_NE(out.str().find("AudioSuite component"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("side-chain keyed by"), std::string::npos) << out.str();
    double rate = 0;
    const ZChannels rendered = LoadAudio(folder.File("out.wav"), rate);
    ASSERT_EQ(rendered.size(), 2u);
    // 0.2 s of noise at 48000 Hz with no tail gives 9600 frames.
    ASSERT_EQ(rendered[0].size(), size_t(9600));
    // The AudioSuite render starts the latency early: the key comes out that much sooner.
    const int32_t latency = 32;
    for (size_t c = 0; c < rendered.size(); ++c)
        for (size_t i = 0; i < rendered[c].size(); ++i)
        {
            // Frame 0 expects key frame 32 and frame 4767 the last one, 4799; from 4768 on the key
            // has run out and silence is expected.
            const float expected = i + latency < key[0].size() ? key[0][i + latency] : 0.0f;
            ASSERT_EQ(rendered[c][i], expected) << "channel " << c << " frame " << i;
        }
}
