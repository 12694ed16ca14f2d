// The test plug-in's bundle loaded the way a Linux host loads it: the shared object inside the bundle, its three
// exported entry points, the class walk and a whole session.
#include "platform/ZDynamicLibrary.h"
#include "platform/vst3/ZVst3Host.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform::vst3;

namespace
{
std::string TestBundle()
{
    const std::filesystem::path binary(AUROVANE_TEST_PLUGIN);
    return (binary.parent_path() / (binary.stem().string() + ".vst3")).string();
}

TEST(VST3Bundle, HostsTheTestPluginFromItsBundle)
{
    const std::string path = BundleBinaryPath(TestBundle());
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    platform::ZDynamicLibrary library;
    // Mapped for the process once loaded, as hosts keep a scanned module.
    ASSERT_TRUE(library.Open(path, true)) << library.GetError();
    ModuleEntryPoints entry;
    entry.moduleEntry = reinterpret_cast<bool (*)(void*)>(library.FindSymbol("ModuleEntry"));
    entry.moduleExit = reinterpret_cast<bool (*)()>(library.FindSymbol("ModuleExit"));
    entry.getPluginFactory = reinterpret_cast<IPluginFactory* (*)()>(library.FindSymbol("GetPluginFactory"));
    HostedPlugin host;
    ASSERT_TRUE(host.Open(entry, "", 44100, 256)) << host.GetError();
    EXPECT_STREQ(host.GetClassInfo().name, "AurovaneTest");
    EXPECT_STREQ(host.GetClassInfo().subCategories, "Fx|Reverb");
    EXPECT_EQ(std::memcmp(host.GetClassInfo().cid, "BWLTpaorAurvTest", 16), 0);
    EXPECT_EQ(host.GetInterfaces().size(), 8u);
    // Five plug-in parameters, bypass and 130 controller proxies.
    EXPECT_EQ(host.GetParameterCount(), 5 + 1 + 130);
    std::vector<float> zeros(256, 0.0f), left(256), right(256);
    float* in[2] = {zeros.data(), zeros.data()};
    float* out[2] = {left.data(), right.data()};
    host.QueueNote(true, 0, 64, 1.0f, 10);
    host.Process(in, out, 256);
    EXPECT_GT(left[10], 0.5f);
    std::vector<uint8_t> state;
    ASSERT_TRUE(host.GetState(state));
    EXPECT_TRUE(host.SetState(state));
    host.Close();
    EXPECT_TRUE(host.GetError().empty()) << host.GetError();
}
}
