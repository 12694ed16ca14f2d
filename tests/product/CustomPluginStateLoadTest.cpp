// A host's state loads into a running product: its own state or another keeps the modules and sounds as a
// fresh instance that loaded it; a damaged chunk is refused with its message and leaves everything as it was.
#include "library/core/ZSystem.h"
#include "tests/plugin/ZPluginTestSupport.h"
#include "tests/product/ZProductTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace customstateloadtest
{
using Bytes = std::vector<uint8_t>;
using producttest::Channels;
using producttest::Product;

std::vector<std::string> Warnings;
void RecordWarning(const ZString& text) { Warnings.push_back(text.ToUTF8String()); }

// Wet, Time and Size as the render check moves them.
const std::pair<int32_t, double> kMoved[] = {{0, 0.8}, {15, 0.7}, {16, 0.3}};

class CustomPluginStateLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Warnings.clear();
        SetWarningBoxHook(&RecordWarning);
    }
    void TearDown() override { SetWarningBoxHook(nullptr); }

    static Bytes Save(Product& product)
    {
        ZBuffer chunk;
        EXPECT_TRUE(product.adapter.SaveState(chunk)) << product.adapter.GetLastErrorText().ToUTF8String();
        return Bytes(chunk.GetData(), chunk.GetData() + chunk.GetSize());
    }
    static bool Load(Product& product, const Bytes& bytes)
    {
        return product.adapter.LoadState(bytes.data(), int64_t(bytes.size()));
    }
    static void Move(Product& product)
    {
        for (const auto& [index, value] : kMoved)
            product.SetControl(index, value);
    }
    // A noise burst and its tail, 512 frames a block.
    static Channels Render(Product& product, uint32_t seed)
    {
        constexpr int32_t kFrames = 8192;
        Channels in = testsupport::Noise(2, kFrames, seed);
        for (auto& channel : in)
            for (size_t i = 2048; i < channel.size(); ++i)
                channel[i] = 0.0f;
        Channels out(2, std::vector<float>(size_t(kFrames), 0.0f));
        for (int32_t at = 0; at < kFrames; at += 512)
        {
            float* ip[2] = {in[0].data() + at, in[1].data() + at};
            float* op[2] = {out[0].data() + at, out[1].data() + at};
            product.adapter.ProcessAudio(ip, op, 512);
        }
        return out;
    }
    static std::vector<const ZAudioPlugin*> Modules(Product& product)
    {
        std::vector<const ZAudioPlugin*> modules;
        for (const auto& [path, module] : producttest::GraphModules(*product.plugin))
            modules.push_back(module);
        return modules;
    }
};

// The product has run (tails in every engine) when a state arrives: its own, saved just before, or another one.
// Either way the modules stay the very objects, the state is what was loaded and the product sounds from there
// as a fresh instance that loaded the state.
TEST_F(CustomPluginStateLoad, AStateKeepsTheModulesAndSoundsAsAFreshInstanceThatLoadedIt)
{
    Product source(48000);
    Move(source);
    const Bytes moved = Save(source);
    struct Case
    {
        const char* name;
        bool running;
    };
    for (const Case& c : {Case{"the running state", true}, Case{"another state", false}})
    {
        SCOPED_TRACE(c.name);
        Product product(48000);
        if (c.running)
            Move(product);
        const auto modules = Modules(product);
        ASSERT_GT(modules.size(), size_t(16));
        Render(product, 5);
        ASSERT_EQ(Save(product) == moved, c.running);
        Warnings.clear();
        ASSERT_TRUE(Load(product, moved)) << product.adapter.GetLastErrorText().ToUTF8String();
        EXPECT_TRUE(Warnings.empty());
        EXPECT_EQ(Modules(product), modules);
        EXPECT_EQ(Save(product), moved);
        for (const auto& [index, value] : kMoved)
            EXPECT_NEAR(product.plugin->GetProductMultiParameters().Get(index).GetValueParameter().GetCurrentValue(),
                        value, 1e-12)
                << index;
        Product fresh(48000);
        ASSERT_TRUE(Load(fresh, moved));
        EXPECT_EQ(Render(product, 6), Render(fresh, 6));
    }
}

TEST_F(CustomPluginStateLoad, ADamagedChunkIsRefusedAndLeavesTheRunningState)
{
    Product product(48000);
    Move(product);
    const Bytes before = Save(product);
    const auto modules = Modules(product);
    Bytes cut(before.begin(), before.begin() + std::ptrdiff_t(before.size() / 2));
    Bytes flipped = before;
    flipped[flipped.size() / 2] ^= 0x5A;
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    for (const Case& c : {Case{"cut in half", cut}, Case{"a byte flipped", flipped}})
    {
        SCOPED_TRACE(c.name);
        Warnings.clear();
        EXPECT_FALSE(Load(product, c.bytes));
        const std::string error = product.adapter.GetLastErrorText().ToUTF8String();
        EXPECT_EQ(error.rfind("Error loading plugin settings for Aurovane.\n\n", 0), 0u) << error;
        EXPECT_GT(error.size(), std::string("Error loading plugin settings for Aurovane.\n\n").size()) << error;
        ASSERT_FALSE(Warnings.empty());
        EXPECT_EQ(Warnings.back(), error);
        EXPECT_EQ(Modules(product), modules);
        EXPECT_EQ(Save(product), before);
    }
}
}  // namespace customstateloadtest
