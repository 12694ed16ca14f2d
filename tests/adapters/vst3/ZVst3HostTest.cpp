/*
 * Runs the project's own VST 3 host against the plug-in linked into the test binary, with no
 * bundle to load. Each test opens a HostedPlugin through LinkedEntry, feeds it blocks and compares
 * what comes out with what the plug-in object itself holds. The tests cover opening and closing, a
 * factory shared by several instances, sample-accurate events, and state carried to a VST 2
 * instance and back. The last test then renders the same noise through both formats and compares
 * the samples.
 */
#include "platform/vst3/ZVst3Host.h"
#include "tests/adapters/ZVst2TestHost.h"
#include "tests/adapters/vst3/ZVST3TestSupport.h"

#include <cmath>
#include <memory>
#include <random>

using namespace vst3test;

namespace
{
// Fills the table with functions of this binary where a host would look up symbols. The lambdas
// capture nothing, which is what lets them convert to plain function pointers; the module handle
// is ignored.
ModuleEntryPoints LinkedEntry()
{
    ModuleEntryPoints entry;
    entry.moduleEntry = [](void*) { return ZVST3ModuleEntry(); };
    entry.moduleExit = [] { return ZVST3ModuleExit(); };
    entry.getPluginFactory = [] { return TestFactory(); };
    return entry;
}

TEST(VST3Host, BundleNamesItsSharedObject)
{
    EXPECT_EQ(BundleBinaryPath("/home/u/.vst3/Aurovane.vst3"),
              "/home/u/.vst3/Aurovane.vst3/Contents/x86_64-linux/Aurovane.so");
    // A trailing slash must not end up in the object's name, and a path that is not a .vst3 bundle
    // gives an empty result.
    EXPECT_EQ(BundleBinaryPath("Aurovane.vst3/"), "Aurovane.vst3/Contents/x86_64-linux/Aurovane.so");
    EXPECT_EQ(BundleBinaryPath("/usr/lib/Aurovane.so"), "");
}

TEST(VST3Host, OpensQueriesEveryInterfaceAndClosesWithoutLeaks)
{
    HostedPlugin host;
    ASSERT_TRUE(host.Open(LinkedEntry(), "Test Reverb", 48000, 512)) << host.GetError();
    const std::vector<std::string> expected = {"IComponent", "IAudioProcessor", "IEditController", "IEditController2",
                                               "IUnitInfo",  "IMidiMapping",    "IInfoListener",   "IPluginBase"};
    EXPECT_EQ(host.GetInterfaces(), expected);
    // The open instance keeps one timer on the host's run loop; the count must be back at 0 after
    // Close.
    EXPECT_EQ(host.GetRunLoop().GetTimerCount(), 1);
    // Opens again on a host that is already in use. The failure has to leave the object fit for
    // the next Open.
    EXPECT_FALSE(host.Open(LinkedEntry(), "No Such Class", 48000, 512));
    EXPECT_EQ(host.GetError(), "no audio module class named No Such Class");
    ASSERT_TRUE(host.Open(LinkedEntry(), "", 48000, 512)) << host.GetError();
    host.Close();
    // Read after Close, so that a problem reported while closing fails the test too.
    EXPECT_TRUE(host.GetError().empty()) << host.GetError();
    EXPECT_EQ(host.GetRunLoop().GetTimerCount(), 0);
}

// Instances share the module's factory, which holds the host context it was given last: an instance that goes
// first must not leave the factory holding its context (ASan sees the factory release it at the end).
TEST(VST3Host, InstancesClosedInAnyOrderLeaveTheSharedFactoryNoContextOfTheirs)
{
    for (const bool laterFirst : {true, false})
    {
        // Held by pointer so that the test, not the scope, decides which instance goes first.
        auto first = std::make_unique<HostedPlugin>();
        auto second = std::make_unique<HostedPlugin>();
        ASSERT_TRUE(first->Open(LinkedEntry(), "Test Reverb", 48000, 512)) << first->GetError();
        ASSERT_TRUE(second->Open(LinkedEntry(), "Test Reverb", 48000, 512)) << second->GetError();
        EXPECT_EQ(ZVST3GetFactoryHostContext() != nullptr, true);
        if (laterFirst)
            second.reset();
        else
            first.reset();
        // The one left still renders with the context its factory now names.
        HostedPlugin& left = laterFirst ? *first : *second;
        std::vector<float> in(64, 0.25f), outL(64), outR(64);
        float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        left.Process(inputs, outputs, 64);
        EXPECT_NE(ZVST3GetFactoryHostContext(), nullptr);
        // One of the two is already empty, and resetting an empty pointer does nothing, so both
        // orders share these lines.
        first.reset();
        second.reset();
    }
}

// The same seed gives the same samples on each run; values lie from -0.5 up to 0.5.
std::vector<float> Noise(int32_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x)
        v = uniform(random);
    return x;
}

TEST(VST3Host, NotesAndPointsApplyAtTheirSampleOffsets)
{
    HostedPlugin host;
    ASSERT_TRUE(host.Open(LinkedEntry(), "Test Reverb", 48000, 512)) << host.GetError();
    auto& plugin =
        static_cast<ZTestReverbPlugin&>(static_cast<ZAudioPluginVST3Adapter*>(host.GetComponent())->GetPlugin());
    std::vector<float> zeros(256, 0.0f);
    std::vector<float> left(256), right(256);
    float* in[2] = {zeros.data(), zeros.data()};
    float* out[2] = {left.data(), right.data()};
    // A block without events goes first, so the note's offset 100 has to count from the start of
    // its own block and not from the start of the stream, where it would be sample 356.
    host.Process(in, out, 256);
    host.QueueNote(true, 0, 60, 1.0f, 100);
    EventList echoed;
    host.Process(in, out, 256, &echoed);
    // Fatal, because notes[0] is read next.
    ASSERT_EQ(plugin.noteCount.load(), 1);
    EXPECT_EQ(plugin.notes[0].offset, 100);
    // Input is silent, so sample 99 must be exactly zero and the first sound must fall on sample
    // 100; a note applied at the block's start would fail here.
    EXPECT_EQ(left[99], 0.0f);
    EXPECT_GT(left[100], 0.5f);  // the click of the note
    ASSERT_EQ(echoed.events.size(), 1u);
    EXPECT_EQ(echoed.events[0].type, kNoteOnEvent);
    EXPECT_EQ(echoed.events[0].sampleOffset, 100);
    // A point reaches the plug-in's event queue with its offset.
    const ParamID wet = ParamID(plugin.IndexOfParameter(&plugin.wet));
    // Calls the adapter directly with no audio buses, only the parameter change. The point is
    // still pending after the call, so it can be counted.
    ProcessData data{};
    data.numSamples = 256;
    ParameterChanges changes;
    changes.Add(wet, 77, 1.0);
    data.inputParameterChanges = &changes;
    ASSERT_EQ(static_cast<ZAudioPluginVST3Adapter*>(host.GetComponent())->process(data), kResultOk);
    EXPECT_EQ(plugin.GetPendingEventCount(), 1);
    EXPECT_DOUBLE_EQ(plugin.wet.GetNormalized(), 1.0);
}

// A VST 2 instance of the same plug-in, as the VST 2 entry makes it.
struct Vst2Instance
{
    Vst2Instance()
    {
        // Set before the instance is created, because the plug-in is given only a static callback
        // and no pointer to this host. There is one current host, so two of these must not live at
        // once.
        vst2test::FakeHost::Current() = &host;
        effect = ZVST2DispatchCreateInstance("Aurovane", "Reverb", vst2::FourCharCode('A', 'u', 'r', 'v'),
                                             &vst2test::FakeHost::Callback);
    }
    ~Vst2Instance()
    {
        // Closing may still call the host, so the current host is cleared only afterwards.
        // effClose also ends the effect, which must not be used after it.
        if (effect != nullptr)
            Dispatch(vst2::effClose);
        vst2test::FakeHost::Current() = nullptr;
    }
    vst2::VstIntPtr Dispatch(int32_t opcode, int32_t index = 0, vst2::VstIntPtr value = 0, void* ptr = nullptr,
                             float opt = 0.0f)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    vst2test::FakeHost host;
    vst2::AEffect* effect = nullptr;
};

TEST(VST3Host, StateMovesBetweenTheFormatsAndBothRenderTheSame)
{
    const int32_t total = 48000;
    const int32_t block = 512;
    const std::vector<float> inL = Noise(total, 1), inR = Noise(total, 2);

    HostedPlugin host;
    ASSERT_TRUE(host.Open(LinkedEntry(), "Test Reverb", 48000, block)) << host.GetError();
    auto& vst3Plugin =
        static_cast<ZTestReverbPlugin&>(static_cast<ZAudioPluginVST3Adapter*>(host.GetComponent())->GetPlugin());
    // Only queues the value; it takes effect with the next processed block, which is why one is
    // run before the state is read.
    host.SetParameter(ParamID(vst3Plugin.IndexOfParameter(&vst3Plugin.wet)), 0.5);
    host.SetParameter(ParamID(vst3Plugin.IndexOfParameter(&vst3Plugin.decayTime)), 0.3);
    std::vector<float> a(static_cast<size_t>(block)), b(static_cast<size_t>(block));
    {
        float* in[2] = {const_cast<float*>(inL.data()), const_cast<float*>(inR.data())};
        float* out[2] = {a.data(), b.data()};
        host.Process(in, out, block);  // the points reach the plug-in
    }
    std::vector<uint8_t> state;
    ASSERT_TRUE(host.GetState(state));

    // The VST 3 state loads as a VST 2 chunk, and the VST 2 chunk back into VST 3.
    Vst2Instance vst2;
    ASSERT_NE(vst2.effect, nullptr);
    vst2.Dispatch(vst2::effOpen);
    vst2.Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    vst2.Dispatch(vst2::effSetBlockSize, 0, block);
    ASSERT_EQ(vst2.Dispatch(vst2::effSetChunk, 0, vst2::VstIntPtr(state.size()), state.data()), 1);
    auto& vst2Plugin = static_cast<ZTestReverbPlugin&>(ZAudioPluginVSTAdapter::FromEffect(vst2.effect)->GetPlugin());
    EXPECT_NEAR(vst2Plugin.wet.GetNormalized(), 0.5, 1e-9);
    EXPECT_NEAR(vst2Plugin.decayTime.GetNormalized(), 0.3, 1e-9);
    void* chunk = nullptr;
    // The plug-in hands out a pointer to its own memory, so the bytes are copied into a vector
    // before they go to the other format.
    const vst2::VstIntPtr size = vst2.Dispatch(vst2::effGetChunk, 0, 0, &chunk);
    ASSERT_GT(size, 0);
    ASSERT_TRUE(host.SetState(
        std::vector<uint8_t>(static_cast<const uint8_t*>(chunk), static_cast<const uint8_t*>(chunk) + size)));
    // Switched on only after rate, block size and state are in place.
    vst2.Dispatch(vst2::effMainsChanged, 0, 1);
    vst2.Dispatch(vst2::effStartProcess);

    std::vector<float> vst3L(static_cast<size_t>(total)), vst3R(static_cast<size_t>(total));
    std::vector<float> vst2L(static_cast<size_t>(total)), vst2R(static_cast<size_t>(total));
    for (int32_t done = 0; done < total; done += block)
    {
        // 48000 is not a multiple of 512: 93 full blocks make 47616 samples and the last one has
        // 384.
        const int32_t m = std::min(block, total - done);
        float* in[2] = {const_cast<float*>(inL.data()) + done, const_cast<float*>(inR.data()) + done};
        float* out3[2] = {vst3L.data() + done, vst3R.data() + done};
        // This instance has already processed one block of noise and the VST 2 one has not, so the
        // match also needs that block to leave no tail behind.
        host.Process(in, out3, m);
        float* out2[2] = {vst2L.data() + done, vst2R.data() + done};
        vst2.effect->processReplacing(vst2.effect, in, out2, m);
    }
    double worst = 0;
    // Keeps the largest difference over both channels, so a single stray sample is enough to fail.
    for (size_t i = 0; i < vst3L.size(); ++i)
        worst = std::max({worst, std::fabs(double(vst3L[i]) - vst2L[i]), std::fabs(double(vst3R[i]) - vst2R[i])});
    EXPECT_LE(worst, 1e-6);
    // Two silent renders would match as well; a non-zero last sample rules that out.
    EXPECT_GT(std::fabs(vst3L.back()), 0.0f);
    host.Close();
    EXPECT_TRUE(host.GetError().empty()) << host.GetError();
}
}
