// A host's state loads into a running product: its own state or another keeps the modules and sounds as a
// fresh instance that loaded it; a damaged chunk is refused with its message and leaves everything as it was.
#include "library/core/ZSystem.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/plugin/ZPluginTestSupport.h"
#include "tests/product/ZProductHostRender.h"
#include "tests/product/ZProductTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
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
        // What the host is told from here on starts from the loaded values, row by row.
        int32_t stale = 0;
        for (int32_t row = 0; row < product.plugin->GetParameterCount(); ++row)
            stale += product.plugin->GetRecord(row).GetLastValue() !=
                     product.plugin->GetRecord(row).parameter->GetNormalized();
        EXPECT_EQ(stale, 0);
        for (const auto& [index, value] : kMoved)
            EXPECT_NEAR(product.plugin->GetProductMultiParameters().Get(index).GetValueParameter().GetCurrentValue(),
                        value, 1e-12)
                << index;
        Product fresh(48000);
        ASSERT_TRUE(Load(fresh, moved));
        EXPECT_EQ(Render(product, 6), Render(fresh, 6));
    }
}

// Through both formats, while the product runs (a host reopening a session, a preset of the same values): the
// state arrives at a block and the product sounds from there as a fresh instance that loaded it, whether the state
// is the one it runs, one value apart or one that runs another count of engines (the graph is built again). The
// modules stay the very objects and the state saved afterwards is the one loaded.
TEST_F(CustomPluginStateLoad, BothFormatsLoadingAtABlockSoundAsAFreshInstanceFromThere)
{
    using hostrender::Change;
    constexpr int32_t kBlock = 512;
    constexpr int32_t kLoadBlock = 6;
    constexpr int32_t kFrames = 24 * kBlock;
    constexpr int32_t kLoadAt = kLoadBlock * kBlock;
    constexpr int32_t kOneEngine = 7;
    std::vector<Change> moved;
    for (const auto& [index, value] : kMoved)
        moved.push_back({index, value, 0});
    // Each format's own state of the moved values (a VST 2 host hands them over as floats).
    const Bytes vst2State = hostrender::SavedVst2State(48000.0, kBlock, moved);
    Bytes vst3State;
    {
        hostrender::RenderSpec first;
        // The values reach a VST 3 processor with the first block: saved before the second.
        const Channels silence(2, std::vector<float>(size_t(2 * kBlock), 0.0f));
        first.input = &silence;
        first.upFront = moved;
        first.beforeBlock = [&](int32_t b, ZAudioPlugin& plugin)
        {
            if (b != 1)
                return;
            ZBuffer chunk;
            ASSERT_TRUE(dynamic_cast<ZAudioPluginAdapter&>(*plugin.GetAdapter()).SaveState(chunk));
            vst3State.assign(chunk.GetData(), chunk.GetData() + chunk.GetSize());
        };
        hostrender::RenderVst3(first);
    }
    ASSERT_FALSE(vst2State.empty());
    ASSERT_FALSE(vst3State.empty());
    const Channels input = testsupport::Noise(2, kFrames, 11);
    Channels tail(2);
    for (size_t c = 0; c < 2; ++c)
        tail[c].assign(input[c].begin() + kLoadAt, input[c].end());
    struct Case
    {
        const char* name;
        std::vector<Change> before;  // live at block 1, after the moved values up front
        bool equal;
    };
    const Case cases[] = {{"the running state", {}, true},
                          {"one value apart", {{0, 0.5, 1}}, false},
                          {"another count of engines", {{kOneEngine, 1.0, 1}}, false}};
    for (const bool vst3 : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(vst3 ? "VST 3, " : "VST 2, ") + c.name);
            const Bytes& state = vst3 ? vst3State : vst2State;
            hostrender::RenderSpec running;
            running.input = &input;
            running.upFront = moved;
            running.live = c.before;
            running.liveState = &state;
            running.liveStateBlock = kLoadBlock;
            std::vector<const ZAudioPlugin*> before, after;
            bool equalBefore = false;
            Bytes savedAfter;
            running.beforeBlock = [&](int32_t b, ZAudioPlugin& plugin)
            {
                auto& product = dynamic_cast<ZAudioPluginModular&>(plugin);
                auto& adapter = dynamic_cast<ZAudioPluginAdapter&>(*plugin.GetAdapter());
                std::vector<const ZAudioPlugin*>* modules = b == kLoadBlock - 1 ? &before
                                                            : b == kLoadBlock   ? &after
                                                                                : nullptr;
                if (modules == nullptr)
                    return;
                for (const auto& [path, module] : producttest::GraphModules(product))
                    modules->push_back(module);
                ZBuffer chunk;
                ASSERT_TRUE(adapter.SaveState(chunk));
                const Bytes saved(chunk.GetData(), chunk.GetData() + chunk.GetSize());
                (b == kLoadBlock - 1 ? equalBefore = saved == state : (savedAfter = saved, true));
            };
            const Channels out = vst3 ? hostrender::RenderVst3(running) : hostrender::RenderVst2(running);
            ASSERT_EQ(out.size(), 2u);
            EXPECT_EQ(equalBefore, c.equal);
            ASSERT_GT(before.size(), size_t(16));
            EXPECT_EQ(after, before);
            EXPECT_EQ(savedAfter, state);

            hostrender::RenderSpec fresh;
            fresh.input = &tail;
            fresh.state = &state;
            const Channels expected = vst3 ? hostrender::RenderVst3(fresh) : hostrender::RenderVst2(fresh);
            ASSERT_EQ(expected.size(), 2u);
            for (size_t ch = 0; ch < 2; ++ch)
            {
                ASSERT_EQ(std::vector<float>(out[ch].begin() + kLoadAt, out[ch].end()), expected[ch]) << ch;
            }
        }
}

// The multiparameters' settings, their help ("Info") among them, are the product's own: a host's state carries
// their values only, so a state saved by a build before the help, or one that brings settings of its own, leaves
// every control's help as the product gives it.
TEST_F(CustomPluginStateLoad, AStateLeavesTheMultiParametersHelpAsTheProductGivesIt)
{
    Product saved(48000);
    Move(saved);
    const Bytes state = Save(saved);
    ZXMLNode root;
    {
        ZMemoryStream in;
        in.AttachMemory(const_cast<uint8_t*>(state.data()), int64_t(state.size()));
        ZXMLDocument::Load(root, in);
    }
    ASSERT_EQ(root.FindSubItem(ZString("MultiParameters")), nullptr);
    // Settings as a modular plug-in stores them, each without help or with another one.
    ZXMLNode& settings = root.AppendChild(ZString("MultiParameters"));
    const int32_t publicCount = saved.plugin->GetPublicMultiCount();
    ASSERT_GT(publicCount, 20);
    for (int32_t i = 0; i < publicCount; ++i)
    {
        ZXMLNode& mp = settings.AppendChild(ZString("MultiParameter") + ZString::FromInteger(i));
        mp.SetAttribute(ZXMLKey("Name"), ZVariant(saved.plugin->GetProductMultiParameters().Get(i).Name));
        if (i % 2 == 1)
            mp.SetAttribute(ZXMLKey("Info"), ZVariant(ZString("Other help.")));
    }
    ZMemoryStream out;
    ZXMLDocument::Save(root, out, true);
    const Bytes foreign(out.GetData(), out.GetData() + out.GetSize());

    for (const Bytes* bytes : {&state, &foreign})
    {
        Product product(48000);
        ZMultiParameterHost& mps = product.plugin->GetProductMultiParameters();
        std::vector<std::string> help;
        for (int32_t i = 0; i < publicCount; ++i)
            help.push_back(mps.Get(i).GetHelpText().ToUTF8String());
        ASSERT_TRUE(Load(product, *bytes)) << product.adapter.GetLastErrorText().ToUTF8String();
        for (int32_t i = 0; i < publicCount; ++i)
        {
            SCOPED_TRACE(mps.Get(i).Name.ToUTF8String());
            EXPECT_FALSE(mps.Get(i).Info.IsEmpty());
            EXPECT_EQ(mps.Get(i).GetHelpText().ToUTF8String(), help[size_t(i)]);
        }
        for (const auto& [index, value] : kMoved)
            EXPECT_NEAR(mps.Get(index).GetValueParameter().GetNormalized(), value, 1e-6);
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
