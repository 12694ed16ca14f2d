// The product through its VST 3 factory as hosts drive it around their state saves: a block of no samples that
// carries only parameter changes (how hosts flush them), values set on the controller side that no block has
// taken yet when the host saves or loads the state, and what a loaded state tells the host.
#include "library/adapters/vst3/ZAudioPluginVST3Adapter.h"
#include "library/adapters/vst3/ZVST3Entry.h"
#include "platform/vst3/ZVst3Host.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace platform::vst3;

constexpr ParamID kWet = 0;
constexpr ParamID kBypass = ZAudioPluginVST3Adapter::kBypassId;

ModuleEntryPoints ProductEntry()
{
    ModuleEntryPoints entry;
    entry.moduleEntry = [](void*) { return ZVST3ModuleEntry(); };
    entry.moduleExit = [] { return ZVST3ModuleExit(); };
    entry.getPluginFactory = [] { return ZVST3GetPluginFactory(ZVST3ProductDescription()); };
    return entry;
}

class ProductVst3State : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(host_.Open(ProductEntry(), "", 48000, 512)) << host_.GetError(); }
    void TearDown() override { host_.Close(); }

    // A fresh instance (host_ closed and opened again: the factory serves one host at a time) loads the state
    // and reads it back.
    void ExpectFreshInstanceReads(const std::vector<uint8_t>& state, double wet, double bypass)
    {
        host_.Close();
        ASSERT_TRUE(host_.Open(ProductEntry(), "", 48000, 512)) << host_.GetError();
        ASSERT_TRUE(host_.SetState(state));
        EXPECT_NEAR(host_.GetParameter(kWet), wet, 1e-6);
        EXPECT_EQ(host_.GetParameter(kBypass), bypass);
    }

    HostedPlugin host_;
};

TEST_F(ProductVst3State, BlocksOfNoSamplesCarryParameterChanges)
{
    ParameterChanges changes;
    changes.Add(kWet, 0, 0.8);
    changes.Add(kBypass, 0, 1.0);
    ProcessData data{};
    data.numSamples = 0;
    data.symbolicSampleSize = kSample32;
    data.inputParameterChanges = &changes;
    void* interface = nullptr;
    ASSERT_EQ(host_.GetComponent()->queryInterface(kIID_IAudioProcessor.bytes, &interface), kResultOk);
    auto* processor = static_cast<IAudioProcessor*>(interface);
    ASSERT_EQ(processor->process(data), kResultOk);
    EXPECT_NEAR(host_.GetParameter(kWet), 0.8, 1e-6);
    EXPECT_EQ(host_.GetParameter(kBypass), 1.0);
    // With buses but still no samples: the same, and no audio is touched.
    changes.Clear();
    changes.Add(kWet, 0, 0.6);
    float nothing = 7.0f;
    float* channels[2] = {&nothing, &nothing};
    AudioBusBuffers bus{};
    bus.numChannels = 2;
    bus.channelBuffers32 = channels;
    data.numInputs = data.numOutputs = 1;
    data.inputs = data.outputs = &bus;
    EXPECT_EQ(processor->process(data), kResultOk);
    processor->release();
    EXPECT_NEAR(host_.GetParameter(kWet), 0.6, 1e-6);
    EXPECT_EQ(nothing, 7.0f);
    std::vector<uint8_t> state;
    ASSERT_TRUE(host_.GetState(state));
    ExpectFreshInstanceReads(state, 0.6, 1.0);
}

TEST_F(ProductVst3State, StatesHoldWhatTheControllerAcceptedBeforeAnyBlock)
{
    IEditController* controller = host_.GetController();
    ASSERT_EQ(controller->setParamNormalized(kWet, 0.8), kResultOk);
    ASSERT_EQ(controller->setParamNormalized(kBypass, 1.0), kResultOk);
    std::vector<uint8_t> state;
    ASSERT_TRUE(host_.GetState(state));
    // The product itself took them: they read back after a block.
    std::vector<float> silence(64, 0.0f), left(64), right(64);
    float* in[2] = {silence.data(), silence.data()};
    float* out[2] = {left.data(), right.data()};
    host_.Process(in, out, 64);
    EXPECT_NEAR(controller->getParamNormalized(kWet), 0.8, 1e-6);
    EXPECT_EQ(controller->getParamNormalized(kBypass), 1.0);
    ExpectFreshInstanceReads(state, 0.8, 1.0);

    // Values set after a save give way to the state loaded.
    controller = host_.GetController();
    ASSERT_EQ(controller->setParamNormalized(kWet, 0.1), kResultOk);
    ASSERT_EQ(controller->setParamNormalized(kBypass, 0.0), kResultOk);
    ASSERT_TRUE(host_.SetState(state));
    EXPECT_NEAR(controller->getParamNormalized(kWet), 0.8, 1e-6);
    EXPECT_EQ(controller->getParamNormalized(kBypass), 1.0);
    std::vector<uint8_t> again;
    ASSERT_TRUE(host_.GetState(again));
    ExpectFreshInstanceReads(again, 0.8, 1.0);
}

TEST_F(ProductVst3State, ALoadedStateTellsTheHostOfTheControlsItChanged)
{
    void* interface = nullptr;
    ASSERT_EQ(host_.GetComponent()->queryInterface(kIID_IAudioProcessor.bytes, &interface), kResultOk);
    auto* processor = static_cast<IAudioProcessor*>(interface);
    // Values as a host's automation hands them over: with a block.
    const auto setWet = [&](double value)
    {
        ParameterChanges changes;
        changes.Add(kWet, 0, value);
        ProcessData data{};
        data.symbolicSampleSize = kSample32;
        data.inputParameterChanges = &changes;
        ASSERT_EQ(processor->process(data), kResultOk);
        ASSERT_NEAR(host_.GetParameter(kWet), value, 1e-6);
    };
    // The state of a fresh instance, then a value the host moved since: the load moves it back.
    const double saved = host_.GetParameter(kWet);
    std::vector<uint8_t> state;
    ASSERT_TRUE(host_.GetState(state));
    setWet(saved > 0.5 ? 0.3 : 0.8);
    processor->release();

    host_.GetHandler().calls.clear();
    ASSERT_TRUE(host_.SetState(state));
    std::vector<ComponentHandler::Call> wet;
    for (const ComponentHandler::Call& call : host_.GetHandler().calls)
        if (call.kind != 'r' && call.id == kWet)
            wet.push_back(call);
    ASSERT_EQ(wet.size(), 3u);
    EXPECT_EQ(wet[0].kind, 'b');
    EXPECT_EQ(wet[1].kind, 'p');
    EXPECT_NEAR(wet[1].value, saved, 1e-6);
    EXPECT_EQ(wet[2].kind, 'e');
}
}  // namespace
