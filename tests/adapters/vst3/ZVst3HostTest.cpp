#include "platform/vst3/ZVst3Host.h"
#include "tests/adapters/vst3/ZVST3TestSupport.h"

#include <cmath>
#include <random>

using namespace vst3test;

namespace
{
ModuleEntryPoints LinkedEntry()
{
    TestFactory()->release();  // registers the test class
    ModuleEntryPoints entry;
    entry.moduleEntry = ModuleEntry;
    entry.moduleExit = ModuleExit;
    entry.getPluginFactory = GetPluginFactory;
    return entry;
}

TEST(VST3Host, BundleNamesItsSharedObject)
{
    EXPECT_EQ(BundleBinaryPath("/home/u/.vst3/Aurovane.vst3"),
              "/home/u/.vst3/Aurovane.vst3/Contents/x86_64-linux/Aurovane.so");
    EXPECT_EQ(BundleBinaryPath("Aurovane.vst3/"), "Aurovane.vst3/Contents/x86_64-linux/Aurovane.so");
    EXPECT_EQ(BundleBinaryPath("/usr/lib/Aurovane.so"), "");
}

TEST(VST3Host, OpensQueriesEveryInterfaceAndClosesWithoutLeaks)
{
    HostedPlugin host;
    ASSERT_TRUE(host.Open(LinkedEntry(), "Test Gain", 48000, 512)) << host.GetError();
    const std::vector<std::string> expected = {"IComponent", "IAudioProcessor", "IEditController", "IEditController2",
                                               "IUnitInfo",  "IMidiMapping",    "IInfoListener",   "IPluginBase"};
    EXPECT_EQ(host.GetInterfaces(), expected);
    EXPECT_EQ(host.GetRunLoop().GetTimerCount(), 1);
    EXPECT_FALSE(host.Open(LinkedEntry(), "No Such Class", 48000, 512));
    EXPECT_EQ(host.GetError(), "no audio module class named No Such Class");
    ASSERT_TRUE(host.Open(LinkedEntry(), "", 48000, 512)) << host.GetError();
    host.Close();
    EXPECT_TRUE(host.GetError().empty()) << host.GetError();
    EXPECT_EQ(host.GetRunLoop().GetTimerCount(), 0);
}

std::vector<float> Noise(int32_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x)
        v = uniform(random);
    return x;
}

TEST(VST3Host, PointsApplyAtTheirSampleOffsets)
{
    HostedPlugin host;
    ASSERT_TRUE(host.Open(LinkedEntry(), "Test Gain", 48000, 512)) << host.GetError();
    auto& plugin =
        static_cast<testsupport::GainPlugin&>(static_cast<ZAudioPluginVST3Adapter*>(host.GetComponent())->GetPlugin());
    const ParamID level = ParamID(plugin.IndexOfParameter(&plugin.level));
    std::vector<float> ones(256, 1.0f);
    std::vector<float> left(256), right(256);
    float* in[2] = {ones.data(), ones.data()};
    float* out[2] = {left.data(), right.data()};
    host.SetParameter(level, 0.25, 0);
    host.Process(in, out, 256);
    EXPECT_FLOAT_EQ(left[255], 1.0f);
    // The plug-in splits its block where the point lies.
    plugin.lengths.clear();
    plugin.recordLengths = true;
    host.QueuePoint(level, 100, 0.75);
    host.Process(in, out, 256);
    plugin.recordLengths = false;
    EXPECT_EQ(plugin.lengths, (std::vector<int32_t>{100, 156}));
    EXPECT_NEAR(plugin.level.GetNormalized(), 0.75, 1e-9);
}

TEST(VST3Host, RendersLikeTheAdapterBaseAndStateRoundTrips)
{
    // The same plug-in class driven through the adapter base directly (as the VST 2 face does) and through VST 3
    // gives the same output for the same state and input.
    const int32_t total = 48000;
    const int32_t block = 512;
    const std::vector<float> inL = Noise(total, 1), inR = Noise(total, 2);

    HostedPlugin host;
    ASSERT_TRUE(host.Open(LinkedEntry(), "Test Gain", 48000, block)) << host.GetError();
    auto& vstPlugin =
        static_cast<testsupport::GainPlugin&>(static_cast<ZAudioPluginVST3Adapter*>(host.GetComponent())->GetPlugin());
    const ParamID level = ParamID(vstPlugin.IndexOfParameter(&vstPlugin.level));
    host.SetParameter(level, 0.3);
    std::vector<uint8_t> state;
    std::vector<float> a(static_cast<size_t>(block)), b(static_cast<size_t>(block));
    {
        float* in[2] = {const_cast<float*>(inL.data()), const_cast<float*>(inR.data())};
        float* out[2] = {a.data(), b.data()};
        host.Process(in, out, block);  // the point reaches the plug-in
    }
    ASSERT_TRUE(host.GetState(state));

    testsupport::Rig direct(0, 48000, block, 2);
    ASSERT_TRUE(direct.adapter.LoadState(state.data(), int64_t(state.size())));
    ASSERT_NEAR(direct.plugin.level.GetNormalized(), 0.3, 1e-9);

    std::vector<float> vstL(static_cast<size_t>(total)), vstR(static_cast<size_t>(total)),
        refL(static_cast<size_t>(total)), refR(static_cast<size_t>(total));
    ASSERT_TRUE(host.SetState(state));
    for (int32_t done = 0; done < total; done += block)
    {
        const int32_t m = std::min(block, total - done);
        float* in[2] = {const_cast<float*>(inL.data()) + done, const_cast<float*>(inR.data()) + done};
        float* out[2] = {vstL.data() + done, vstR.data() + done};
        host.Process(in, out, m);
        float* refOut[2] = {refL.data() + done, refR.data() + done};
        direct.adapter.ProcessAudio(in, refOut, m);
    }
    double worst = 0;
    for (int32_t i = 0; i < total; ++i)
        worst = std::max({worst, std::fabs(double(vstL[size_t(i)]) - refL[size_t(i)]),
                          std::fabs(double(vstR[size_t(i)]) - refR[size_t(i)])});
    EXPECT_LE(worst, 1e-6);
    EXPECT_GT(std::fabs(vstL[size_t(total - 1)]), 0.0f);
    host.Close();
    EXPECT_TRUE(host.GetError().empty()) << host.GetError();
}
}
