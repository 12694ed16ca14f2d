#include "library/core/threads/ZWorkerPool.h"
#include "library/modular/ZCrossover.h"
#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "library/plugin/host/ZHostTempo.h"
#include "tests/modular/ZModularTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
using testsupport::ModularRig;

class ZModuleGraphTest : public ::testing::Test
{
protected:
    // The tests make the rebuilds themselves: no worker an earlier test started takes them (the one test that
    // wants workers starts them).
    void SetUp() override { ZWorkerPool::GetDefault().StopThreads(); }
    testsupport::TestModuleTypes types;
};

// Largest |a - k x|.
double Deviation(const std::vector<float>& a, const std::vector<float>& x, double k)
{
    double d = 0;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::fabs(double(a[i]) - k * double(x[i])));
    return d;
}

TEST_F(ZModuleGraphTest, WithoutSlotsTheInputPassesThrough)
{
    ModularRig rig;
    const auto input = testsupport::Noise(2, 1000, 1);
    const auto output = rig.Run(input, 256);
    EXPECT_EQ(Deviation(output[0], input[0], 1), 0);
    EXPECT_EQ(Deviation(output[1], input[1], 1), 0);
}

TEST_F(ZModuleGraphTest, SlotsSwitchedOffPassTheInputThrough)
{
    ModularRig rig;
    rig.Add("Saturator", 0, 0).GetEnabledParameter().SetNormalized(0);
    rig.Rebuild();
    const ZModuleGraph* graph = rig.host.GetGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(graph->nodes.empty());
    EXPECT_EQ(graph->passThrough[0], 1);
    EXPECT_EQ(rig.host.GetLatency(), 0);
    const auto input = testsupport::Noise(2, 600, 2);
    EXPECT_EQ(Deviation(rig.Run(input, 128)[0], input[0], 1), 0);
}

TEST_F(ZModuleGraphTest, OneModuleOnBusZeroReadsAndWritesThePluginBuffersDirectly)
{
    ModularRig rig;
    rig.Add("Saturator", 0, 0);
    rig.Rebuild();
    const ZModuleGraph* graph = rig.host.GetGraph();
    ASSERT_EQ(graph->nodes.size(), 1u);
    EXPECT_GE(graph->nodes[0]->inputSources[0], 0);
    EXPECT_EQ(graph->nodes[0]->outputTargets[0], 0);
    EXPECT_TRUE(graph->outputConnections.empty());
    EXPECT_EQ(graph->passThrough[0], 0);
    const auto input = testsupport::Noise(2, 700, 3);
    const auto output = rig.Run(input, 128);
    EXPECT_LT(Deviation(output[0], input[0], 0.5), 1e-6);
    EXPECT_LT(Deviation(output[1], input[1], 0.5), 1e-6);
}

TEST_F(ZModuleGraphTest, ABusBesideTheDryBusIsAddedThroughAnOutputConnection)
{
    ModularRig rig;
    rig.Add("Saturator", 2, 0).inputIndex[0] = 0;
    rig.Rebuild();
    const ZModuleGraph* graph = rig.host.GetGraph();
    EXPECT_EQ(graph->passThrough[0], 1);
    ASSERT_EQ(graph->outputConnections.size(), 1u);
    EXPECT_EQ(graph->outputConnections[0].bus, 2);
    const auto input = testsupport::Noise(2, 700, 4);
    EXPECT_LT(Deviation(rig.Run(input, 100)[0], input[0], 1.5), 1e-6);

    // With bus 0 off, bus 2 is the only output and is written straight into the plug-in output.
    rig.host.SetBusOutputEnabled(0, false);
    rig.Rebuild();
    graph = rig.host.GetGraph();
    EXPECT_EQ(graph->passThrough[0], 0);
    EXPECT_TRUE(graph->outputConnections.empty());
    EXPECT_LT(Deviation(rig.Run(input, 100)[0], input[0], 0.5), 1e-6);
}

TEST_F(ZModuleGraphTest, RoutingThroughBusesChainsRows)
{
    // Bus 0 -> (row 0, bus 3) half -> bus 3 -> (row 1, bus 3) half -> bus 3 -> (row 2, bus 1) unity reading
    // bus 3 -> bus 1; only bus 1 reaches the output.
    ModularRig rig;
    rig.Add("Saturator", 3, 0).inputIndex[0] = 0;
    rig.Add("Saturator", 3, 1);
    rig.Add("VolPan", 1, 2).inputIndex[0] = 3;
    for (int32_t b = 0; b < 6; ++b)
        rig.host.SetBusOutputEnabled(b, b == 1);
    rig.Rebuild();
    EXPECT_EQ(rig.host.GetGraph()->nodes.size(), 3u);
    const auto input = testsupport::Noise(2, 900, 5);
    const auto output = rig.Run(input, 64);
    EXPECT_LT(Deviation(output[0], input[0], 0.25), 1e-6);
    EXPECT_LT(Deviation(output[1], input[1], 0.25), 1e-6);
}

TEST_F(ZModuleGraphTest, ASlotNobodyNeedsGetsNoNode)
{
    ModularRig rig;
    rig.Add("Saturator", 4, 0);
    rig.host.SetBusOutputEnabled(4, false);
    rig.Rebuild();
    EXPECT_TRUE(rig.host.GetGraph()->nodes.empty());
    const auto input = testsupport::Noise(2, 300, 6);
    EXPECT_EQ(Deviation(rig.Run(input, 100)[0], input[0], 1), 0);
}

TEST_F(ZModuleGraphTest, TheMixerSumsTheBusesOfItsMaskAndConsumesThem)
{
    // Bus 5 takes half of bus 0; the mixer on bus 0 mixes buses 0 and 5 and steals both.
    ModularRig rig;
    rig.Add("Saturator", 5, 0).inputIndex[0] = 0;
    ZModuleSlot& mixer = rig.Add("Mixer", 0, 13);
    mixer.maskIn = 33;
    mixer.maskSteal = 33;
    rig.Rebuild();
    EXPECT_EQ(mixer.inputCount, 2);
    EXPECT_EQ(mixer.inputIndex[0], 0);
    EXPECT_EQ(mixer.inputIndex[1], 5);
    EXPECT_EQ(mixer.GetModule().GetInputPortCount(), 2);
    const auto input = testsupport::Noise(2, 800, 7);
    const auto output = rig.Run(input, 128);
    EXPECT_LT(Deviation(output[0], input[0], 1.5), 1e-6);
    EXPECT_LT(Deviation(output[1], input[1], 1.5), 1e-6);

    // A mask of bus 0 alone gives the dry signal once (bus 5 switched off at the output).
    mixer.maskIn = 1;
    mixer.maskSteal = 1;
    rig.host.SetBusOutputEnabled(5, false);
    rig.Rebuild();
    EXPECT_LT(Deviation(rig.Run(input, 128)[0], input[0], 1.0), 1e-6);
}

TEST_F(ZModuleGraphTest, TheCrossoverFeedsBothOutputBuses)
{
    ModularRig rig;
    ZModuleSlot& cross = rig.Add("Crossover", 1, 0);
    cross.inputIndex[0] = 0;
    // The complementary first-order split: its two bands add up to the input exactly.
    auto& crossover = dynamic_cast<ZCrossover&>(cross.GetModule());
    crossover.slope.GetValue().Set(0);
    crossover.slope.FireValueChanged();
    for (int32_t b = 0; b < 6; ++b)
        rig.host.SetBusOutputEnabled(b, b == 1 || b == 2);
    rig.Rebuild();
    EXPECT_EQ(cross.maskOut, 6u);
    const auto input = testsupport::Noise(2, 500, 8);
    EXPECT_LT(Deviation(rig.Run(input, 128)[0], input[0], 1.0), 1e-5);
}

// Row 0: the latent module (100 samples) on bus 0 and a unity module on bus 1 reading bus 0; row 1: the mixer
// on bus 0 mixing buses 0 and 1.
void BuildParallelPaths(ModularRig& rig)
{
    rig.Add("Limiter", 0, 0);
    rig.Add("VolPan", 1, 0).inputIndex[0] = 0;
    ZModuleSlot& mixer = rig.Add("Mixer", 0, 1);
    mixer.maskIn = 3;
    mixer.maskSteal = 3;
    rig.Rebuild();
}

TEST_F(ZModuleGraphTest, DelayCompensationAlignsParallelPathsSoAnImpulseArrivesOnce)
{
    ModularRig rig;
    BuildParallelPaths(rig);
    EXPECT_EQ(rig.host.GetLatency(), 100);
    const ZModuleGraph* graph = rig.host.GetGraph();
    ASSERT_EQ(graph->nodes.size(), 3u);
    ASSERT_NE(graph->nodes[1]->compensation, nullptr);
    EXPECT_EQ(graph->nodes[1]->compensation->buses[0].delay, 0);
    EXPECT_EQ(graph->nodes[1]->compensation->buses[1].delay, 100);
    EXPECT_EQ(graph->nodes[1]->compensation->buses[2].delay, 100);
    EXPECT_TRUE(graph->clearOutputs);

    const auto output = rig.Run(testsupport::Impulse(2, 1024), 256);
    for (size_t i = 0; i < output[0].size(); ++i)
        EXPECT_FLOAT_EQ(output[0][i], i == 100 ? 2.0f : 0.0f) << i;
}

TEST_F(ZModuleGraphTest, CompensationHoldsAtEveryRate)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        ModularRig rig(6, rate, 512);
        BuildParallelPaths(rig);
        const auto output = rig.Run(testsupport::Impulse(2, 700, 3), 100);
        for (size_t i = 0; i < output[1].size(); ++i)
            EXPECT_FLOAT_EQ(output[1][i], i == 103 ? 2.0f : 0.0f) << rate << " " << i;
    }
}

TEST_F(ZModuleGraphTest, ProcessingDoesNotDependOnTheBlockSplit)
{
    ModularRig rig;
    BuildParallelPaths(rig);
    const auto input = testsupport::Noise(2, 2000, 9);
    const auto whole = rig.Run(input, 512);
    for (const int32_t block : {1, 37, 300})
    {
        ModularRig other;
        BuildParallelPaths(other);
        const auto split = other.Run(input, block);
        EXPECT_EQ(split, whole) << block;
    }
}

// The modules take their host's worked-out transport, which goes on at 120 where the host said no tempo: the
// editors' note lengths keep the last tempo a host said, and the modules see their host's.
TEST_F(ZModuleGraphTest, ModulesLeaveTheLastTempoAHostSaid)
{
    ModularRig rig;
    rig.Add("Saturator", 0, 0);
    rig.Add("VolPan", 0, 1);
    rig.Rebuild();
    ASSERT_EQ(rig.host.GetGraph()->nodes.size(), 2u);
    RecordHostTempo(97.5);
    const auto input = testsupport::Noise(2, 512, 4);
    rig.Run(input, 256);
    EXPECT_EQ(rig.host.GetTransport().tempo, 120);
    EXPECT_EQ(rig.host.GetGraph()->nodes[0]->module.GetTransport().tempo, 120);
    EXPECT_EQ(GetLastHostTempo(), 97.5);
    rig.adapter.GetTransport().tempo = 140;
    rig.Run(input, 256);
    EXPECT_EQ(rig.host.GetGraph()->nodes[1]->module.GetTransport().tempo, 140);
    EXPECT_EQ(GetLastHostTempo(), 140);
    RecordHostTempo(120);
}

TEST_F(ZModuleGraphTest, ABypassedNodeWithSkipCopiesItsInputAndKeepsItsCompensationRunning)
{
    ModularRig rig;
    BuildParallelPaths(rig);
    ZModuleSlot& latent = *rig.host.GetCell(0, 0);
    // A block of noise first: a node that wrote nothing would leave it in its bus buffers.
    const auto noise = testsupport::Noise(2, 512, 10);
    rig.Run(noise, 512);
    latent.skipWhenBypassed.store(true);
    latent.GetModule().SetBypass(true);
    const auto output = rig.Run(testsupport::Impulse(2, 1024), 256);
    // The skipped path arrives at once; the compensated path brings the end of the noise block first, then the
    // impulse after 100 samples; nothing else.
    for (size_t i = 0; i < output[0].size(); ++i)
    {
        const float tail = i < 100 ? noise[0][412 + i] : 0.0f;
        EXPECT_NEAR(output[0][i], (i == 0 || i == 100 ? 1.0f : 0.0f) + tail, 1e-6) << i;
    }
}

TEST_F(ZModuleGraphTest, AThrowingModuleOutputsItsInput)
{
    ModularRig rig;
    rig.Add("Ratio", 0, 0);
    rig.Add("Saturator", 0, 1);
    rig.Rebuild();
    const auto input = testsupport::Noise(2, 600, 11);
    EXPECT_LT(Deviation(rig.Run(input, 128)[0], input[0], 0.5), 1e-6);
}

TEST_F(ZModuleGraphTest, MuteSilencesTheModulesOutput)
{
    ModularRig rig;
    rig.Add("Saturator", 2, 0).inputIndex[0] = 0;
    rig.host.GetCell(2, 0)->SetMute(true);
    rig.Rebuild();
    const auto input = testsupport::Noise(2, 400, 12);
    EXPECT_LT(Deviation(rig.Run(input, 128)[0], input[0], 1.0), 1e-6);
}

TEST_F(ZModuleGraphTest, MetersFollowTheModulesInputAndOutput)
{
    ModularRig rig;
    rig.host.AddMeterReader();
    ZModuleSlot& slot = rig.Add("Saturator", 0, 0);
    rig.Rebuild();
    std::vector<std::vector<float>> input(2, std::vector<float>(256, 0.0f));
    input[0][10] = 0.25f;
    rig.Run(input, 256);
    EXPECT_GE(slot.meterIn.GetCurrentValue(), 0.5 - 1e-6);
    EXPECT_GE(slot.meterInDb.GetCurrentValue(), -12.05);
    EXPECT_LT(slot.meterOutDb.GetCurrentValue(), slot.meterInDb.GetCurrentValue());
}

// Nobody reads the meters: they keep their values and the block measures nothing. A reader announced to the host
// (also for a nested host's slots) brings the measuring back.
TEST_F(ZModuleGraphTest, MetersMeasureOnlyWhileSomethingReadsThem)
{
    const std::vector<std::vector<float>> loud(2, std::vector<float>(64, 0.5f));
    // One block of loud input straight through the adapter: nothing allocates or waits, metered or not.
    const auto block = [&loud](ModularRig& rig)
    {
        std::vector<std::vector<float>> in = loud;
        std::vector<std::vector<float>> out(2, std::vector<float>(64));
        float* ip[2] = {in[0].data(), in[1].data()};
        float* op[2] = {out[0].data(), out[1].data()};
        const auto counts = testsupport::CountRealtimeViolations([&] { rig.adapter.ProcessAudio(ip, op, 64); });
        EXPECT_TRUE(counts.Clean()) << counts;
    };
    const double loudDb = 20 * std::log10(0.5);
    {
        ModularRig rig;
        ZModuleSlot& slot = rig.Add("Saturator", 0, 0);
        rig.Rebuild();
        block(rig);
        EXPECT_DOUBLE_EQ(slot.meterInDb.GetCurrentValue(), -80.0);
        EXPECT_DOUBLE_EQ(slot.meterIn.GetCurrentValue(), 1.0);
        rig.host.AddMeterReader();
        block(rig);
        EXPECT_NEAR(slot.meterInDb.GetCurrentValue(), loudDb, 1e-3);
        // Left alone again, the meters hold where they were.
        rig.host.RemoveMeterReader();
        rig.Run(std::vector<std::vector<float>>(2, std::vector<float>(480, 0.0f)), 480);
        EXPECT_NEAR(slot.meterInDb.GetCurrentValue(), loudDb, 1e-3);
    }
    {
        ModularRig rig;
        ZModuleSlot& outer = rig.Add("Modular", 0, 0);
        ZAudioPluginModular* nested = outer.GetNestedHost();
        ASSERT_EQ(nested, dynamic_cast<ZAudioPluginModular*>(&outer.GetModule()));
        rig.Rebuild();
        ZModuleSlot& inner = nested->AddModule(0, 0, *nested->FindModuleType(ZString("Saturator")), true);
        block(rig);
        EXPECT_DOUBLE_EQ(inner.meterInDb.GetCurrentValue(), -80.0);
        rig.host.AddMeterReader();
        block(rig);
        EXPECT_NEAR(inner.meterInDb.GetCurrentValue(), loudDb, 1e-3);
    }
}

// A reader's input meter takes the peak its writer's output meter measured only while the buffer is unchanged.
// Each case ends with a unity module on bus 0 at row 3 whose input buffer was written twice in the block: first
// by row 0 (metered), then by row 2 without its own output meter, or zeroed by its mute. The meters start at
// The graph reads the slots' mute only once one of its host's slots was muted: a first mute switched while the
// graph runs (no rebuild) silences the next block, and switching it off brings the module's output back.
TEST_F(ZModuleGraphTest, AFirstMuteWhileRunningSilencesTheNextBlock)
{
    ModularRig rig;
    ZModuleSlot& slot = rig.Add("Saturator", 0, 0);
    rig.Rebuild();
    const auto input = testsupport::Noise(2, 256, 14);
    const auto loudest = [](const std::vector<std::vector<float>>& output)
    {
        float peak = 0;
        for (const auto& channel : output)
            for (const float x : channel)
                peak = std::max(peak, std::fabs(x));
        return peak;
    };
    EXPECT_GT(loudest(rig.Run(input, 128)), 0.01f);
    slot.SetMute(true);
    EXPECT_EQ(loudest(rig.Run(input, 128)), 0.0f);
    slot.SetMute(false);
    EXPECT_GT(loudest(rig.Run(input, 128)), 0.01f);
}

// full scale, so ten seconds of silence first bring them down.
TEST_F(ZModuleGraphTest, AnInputMeterSeesTheSamplesItsModuleReads)
{
    struct Case
    {
        const char* name;
        void (*build)(ModularRig& rig);
        float inputScale;  // of the last module's input
    };
    const Case cases[] = {
        {"bypassed module between", [](ModularRig& rig) { rig.host.GetCell(0, 2)->GetModule().SetBypass(true); },
         0.25f},
        {"skipped module between",
         [](ModularRig& rig)
         {
             rig.host.GetCell(0, 2)->skipWhenBypassed.store(true);
             rig.host.GetCell(0, 2)->GetModule().SetBypass(true);
         },
         0.25f},
        {"muted module between", [](ModularRig& rig) { rig.host.GetCell(0, 2)->SetMute(true); }, 0.0f},
        {"plain chain", [](ModularRig&) {}, 0.25f},
    };
    const auto silence = std::vector<std::vector<float>>(2, std::vector<float>(480000, 0.0f));
    const auto input = testsupport::Noise(2, 64, 13);
    float peak = 0;
    for (const auto& channel : input)
        for (const float x : channel)
            peak = std::max(peak, std::fabs(x));
    for (const Case& c : cases)
    {
        ModularRig rig;
        rig.host.AddMeterReader();
        rig.Add("Saturator", 0, 0);
        rig.Add("Saturator", 0, 1);
        rig.Add("VolPan", 0, 2);
        ZModuleSlot& last = rig.Add("VolPan", 0, 3);
        c.build(rig);
        rig.Rebuild();
        rig.Run(silence, 512);
        rig.Run(input, 64);
        const double expected = std::sqrt(double(c.inputScale * peak));
        EXPECT_NEAR(last.meterIn.GetCurrentValue(), expected, 1e-3) << c.name;
        EXPECT_NEAR(last.meterOut.GetCurrentValue(), expected, 1e-3) << c.name;
        EXPECT_NEAR(rig.host.GetCell(0, 1)->meterIn.GetCurrentValue(), std::sqrt(double(0.5f * peak)), 1e-3) << c.name;
    }

    // The compensation delays bus 1 in place after the unity module on it measured its output: the mixer reads
    // only the delayed samples, silence in this block.
    ModularRig rig;
    rig.host.AddMeterReader();
    BuildParallelPaths(rig);
    rig.Run(silence, 512);
    rig.Run(testsupport::Impulse(2, 64), 64);
    EXPECT_DOUBLE_EQ(rig.host.GetCell(1, 0)->meterOut.GetCurrentValue(), 1.0);
    EXPECT_LT(rig.host.GetCell(0, 1)->meterIn.GetCurrentValue(), 1e-3);
}

// A meter that takes noted peaks and levels moves exactly as one that measures, bit for bit, whatever the samples.
TEST_F(ZModuleGraphTest, NotedPeaksMoveTheMetersExactlyAsMeasuring)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* name;
        std::vector<float> left;
        std::vector<float> right;
    } cases[] = {
        {"noise", testsupport::Noise(1, 100, 14)[0], testsupport::Noise(1, 100, 15)[0]},
        {"silence", std::vector<float>(100, 0.0f), std::vector<float>(100, -0.0f)},
        {"NaN beside a peak", {0.5f, nan, -0.25f}, {nan, 0.75f, 0.0f}},
        {"infinity", {1.0f, -inf, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {"subnormal", {1e-40f, -1e-42f, 0.0f}, {0.0f, 1e-39f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        ModularRig measuring;
        ModularRig noting;
        ZModuleSlot& a = measuring.Add("VolPan", 0, 0);
        ZModuleSlot& b = noting.Add("VolPan", 0, 0);
        std::vector<float> left = c.left;
        std::vector<float> right = c.right;
        float* pins[2] = {left.data(), right.data()};
        const int32_t n = int32_t(left.size());
        ZBufferPeaks peaks;
        for (int32_t block = 0; block < 3; ++block)
        {
            // The writer's output meter notes what the reader's input meter then takes.
            a.MeterOutputs(pins, 1, 2, 2, n);
            a.MeterInputs(pins, 1, 2, 2, n);
            b.MeterOutputs(pins, 1, 2, 2, n, &peaks);
            b.MeterInputs(pins, 1, 2, 2, n, &peaks);
            EXPECT_EQ(std::bit_cast<uint64_t>(b.meterIn.GetCurrentValue()),
                      std::bit_cast<uint64_t>(a.meterIn.GetCurrentValue()))
                << c.name;
            EXPECT_EQ(std::bit_cast<uint64_t>(b.meterInDb.GetCurrentValue()),
                      std::bit_cast<uint64_t>(a.meterInDb.GetCurrentValue()))
                << c.name;
            EXPECT_EQ(std::bit_cast<uint64_t>(b.meterOut.GetCurrentValue()),
                      std::bit_cast<uint64_t>(a.meterOut.GetCurrentValue()))
                << c.name;
        }
    }
}

TEST_F(ZModuleGraphTest, DecibelMetersFallOverSilenceAndStopAtTheFloor)
{
    ModularRig rig;
    rig.host.AddMeterReader();
    ZModuleSlot& slot = rig.Add("Saturator", 0, 0);
    rig.Rebuild();
    std::vector<std::vector<float>> loud(2, std::vector<float>(64, 0.5f));
    rig.Run(loud, 64);
    const double peak = slot.meterInDb.GetCurrentValue();
    EXPECT_NEAR(peak, 20 * std::log10(0.5), 1e-3);
    rig.Run(std::vector<std::vector<float>>(2, std::vector<float>(480, 0.0f)), 480);
    // 40 dB per second: 480 samples at 48 kHz fall 0.4 dB.
    EXPECT_NEAR(slot.meterInDb.GetCurrentValue(), peak - 0.4, 1e-6);
    rig.Run(std::vector<std::vector<float>>(2, std::vector<float>(48000 * 3, 0.0f)), 512);
    EXPECT_DOUBLE_EQ(slot.meterInDb.GetCurrentValue(), -80.0);
}

TEST_F(ZModuleGraphTest, TheAnalyserFeedScalesTheFirstOutputPin)
{
    ModularRig rig;
    ZModuleSlot& slot = rig.Add("VolPan", 0, 0);
    slot.analyserChannel = 3;
    slot.analyserGain = 0.5;
    rig.Rebuild();
    std::vector<std::vector<float>> input(2, std::vector<float>(256, 0.8f));
    rig.Run(input, 256);
    ZAnalyserChannel& channel = rig.host.GetAnalyserChannel(3);
    EXPECT_EQ(channel.storedCount, 256);
    EXPECT_FLOAT_EQ(channel.buffers[0].Items()[17], 0.4f);
}

TEST_F(ZModuleGraphTest, ProcessingABlockIsRealtimeSafe)
{
    ModularRig rig;
    BuildParallelPaths(rig);
    rig.Add("Saturator", 3, 2).inputIndex[0] = 0;
    rig.Rebuild();
    std::vector<std::vector<float>> in = testsupport::Noise(2, 512, 13);
    std::vector<std::vector<float>> out(2, std::vector<float>(512));
    float* ip[2] = {in[0].data(), in[1].data()};
    float* op[2] = {out[0].data(), out[1].data()};
    for (int32_t i = 0; i < 4; ++i)
        rig.adapter.ProcessAudio(ip, op, 512);
    EXPECT_REALTIME_SAFE(rig.adapter.ProcessAudio(ip, op, 512));
}

// A unity module that notes the order the graph runs it in, self-contained or not.
class OrderedModule : public testsupport::GainPlugin
{
public:
    OrderedModule() : GainPlugin(ZString("Ordered")) {}
    bool IsSelfContained() const override { return SelfContained(); }
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override
    {
        if (Order().size() < Order().capacity())
            Order().push_back(this);
        GainPlugin::ProcessBasicPlugin(inputs, outputs, n);
    }
    static bool& SelfContained()
    {
        static bool on = true;
        return on;
    }
    static std::vector<const ZAudioPlugin*>& Order()
    {
        static std::vector<const ZAudioPlugin*> order;
        return order;
    }
    static ZAudioPlugin* Create(ZModule*) { return new OrderedModule; }
};

class ZModuleGraphOrderTest : public ZModuleGraphTest
{
protected:
    ZModuleGraphOrderTest()
    {
        ZModuleType::InstallFactory(ZString("VolPan"), OrderedModule::Create);
        OrderedModule::Order().clear();
        OrderedModule::Order().reserve(64);
        OrderedModule::SelfContained() = true;
    }
    ~ZModuleGraphOrderTest() override { OrderedModule::SelfContained() = true; }

    // Bus 0 halved, then one ordered module a bus on buses 1 to 3 (a row of three), all mixed into bus 0.
    static std::vector<const ZAudioPlugin*> BuildRow(ModularRig& rig)
    {
        rig.Add("Saturator", 0, 0);
        std::vector<const ZAudioPlugin*> row;
        for (int32_t b = 1; b <= 3; ++b)
        {
            ZModuleSlot& slot = rig.Add("VolPan", b, 1);
            slot.inputIndex[0] = 0;
            row.push_back(&slot.GetModule());
        }
        ZModuleSlot& mixer = rig.Add("Mixer", 0, 2);
        mixer.maskIn = 15;
        mixer.maskSteal = 15;
        rig.Rebuild();
        return row;
    }
};

TEST_F(ZModuleGraphOrderTest, SelfContainedModulesOfARowRunBackwardsEveryOtherBlockWithTheSameOutput)
{
    const auto input = testsupport::Noise(2, 4 * 64, 21);
    ModularRig rig;
    const auto row = BuildRow(rig);
    const auto turned = rig.Run(input, 64);
    const std::vector<const ZAudioPlugin*> expected = {row[0], row[1], row[2], row[2], row[1], row[0],
                                                       row[0], row[1], row[2], row[2], row[1], row[0]};
    EXPECT_EQ(OrderedModule::Order(), expected);
    // Both orders without allocation or lock.
    std::vector<std::vector<float>> out(2, std::vector<float>(64));
    float* ip[2] = {const_cast<float*>(input[0].data()), const_cast<float*>(input[1].data())};
    float* op[2] = {out[0].data(), out[1].data()};
    EXPECT_REALTIME_SAFE(rig.adapter.ProcessAudio(ip, op, 64));
    EXPECT_REALTIME_SAFE(rig.adapter.ProcessAudio(ip, op, 64));

    // Not self-contained: always in the graph's order, and the same samples.
    OrderedModule::SelfContained() = false;
    OrderedModule::Order().clear();
    ModularRig plain;
    const auto fixedRow = BuildRow(plain);
    EXPECT_TRUE(plain.host.GetGraph()->independentRuns.empty());
    EXPECT_EQ(plain.Run(input, 64), turned);
    for (size_t i = 0; i < OrderedModule::Order().size(); ++i)
        EXPECT_EQ(OrderedModule::Order()[i], fixedRow[i % 3]) << i;
}

TEST_F(ZModuleGraphOrderTest, ModulesThatFeedEachOtherOrHoldTheRowsCompensationKeepTheirOrder)
{
    // Bus 1 takes bus 0, bus 2 takes bus 1: the second reads what the first writes.
    ModularRig chain;
    chain.Add("VolPan", 1, 1).inputIndex[0] = 0;
    chain.Add("VolPan", 2, 2).inputIndex[0] = 1;
    chain.Add("Saturator", 0, 0);
    for (int32_t b = 0; b < 6; ++b)
        chain.host.SetBusOutputEnabled(b, b == 2);
    chain.Add("Saturator", 2, 3);
    chain.Rebuild();
    EXPECT_TRUE(chain.host.GetGraph()->independentRuns.empty());
    const auto input = testsupport::Noise(2, 256, 22);
    const auto output = chain.Run(input, 64);
    EXPECT_LT(Deviation(output[0], input[0], 0.25), 1e-6);

    // A latent module in a row gives the row's last node the compensation: that node keeps its place after
    // the others.
    ModularRig latent;
    latent.Add("Saturator", 0, 0);
    latent.Add("Limiter", 1, 1).inputIndex[0] = 0;
    for (int32_t b = 2; b <= 4; ++b)
        latent.Add("VolPan", b, 1).inputIndex[0] = 0;
    ZModuleSlot& mixer = latent.Add("Mixer", 0, 2);
    mixer.maskIn = 31;
    mixer.maskSteal = 31;
    latent.Rebuild();
    const ZModuleGraph* graph = latent.host.GetGraph();
    ASSERT_EQ(graph->independentRuns.size(), 1u);
    const ZModuleGraph::NodeRun run = graph->independentRuns[0];
    EXPECT_EQ(run.end - run.begin, 2u);
    ASSERT_LT(run.end, graph->nodes.size());
    EXPECT_NE(graph->nodes[run.end]->compensation, nullptr);
    EXPECT_TRUE(graph->nodes[run.end]->module.IsSelfContained());
}

TEST_F(ZModuleGraphTest, ARebuildFromInsideProcessingIsOnlyRequested)
{
    ModularRig rig;
    ZModuleSlot& slot = rig.Add("Saturator", 0, 0);
    rig.Rebuild();
    rig.Run(testsupport::Noise(2, 64, 4), 64);
    const int32_t version = rig.host.GetGraphVersion();
    slot.GetEnabledParameter().SetNormalized(0);
    EXPECT_TRUE(rig.host.IsRebuildPending());
    EXPECT_EQ(rig.host.GetGraphVersion(), version);
    EXPECT_TRUE(rig.host.TryRebuildGraph());
    EXPECT_FALSE(rig.host.IsRebuildPending());
    EXPECT_GT(rig.host.GetGraphVersion(), version);
    // It fades out first, then (live) its input does, then it leaves the graph; live, it runs on unheard until its
    // sound has died away.
    EXPECT_TRUE(slot.inGraph);
    rig.Run(testsupport::Noise(2, 512, 4), 64);
    EXPECT_FALSE(rig.host.IsRebuildPending());
    rig.Run(testsupport::Noise(2, 512, 4), 64);
    EXPECT_TRUE(rig.host.IsRebuildPending());
    EXPECT_TRUE(rig.host.TryRebuildGraph());
    EXPECT_FALSE(slot.inGraph);
    for (const auto& node : rig.host.GetGraph()->nodes)
        EXPECT_TRUE(node->IsDrain());
}

// Out of the graph a module holds still with what it last heard. Switched on again in an offline render it starts
// from its set-up's silence: its old sound must not come back long after the input has stopped.
TEST_F(ZModuleGraphTest, OfflineAModuleSwitchedBackOnStartsFromSilence)
{
    // Two delays of 100 samples side by side, mixed: the graph's latency stays when one of them goes, so that no
    // set-up of the host clears the modules meanwhile.
    ModularRig rig;
    rig.adapter.SetOfflineAndSetup(true);
    ZModuleSlot& slot = rig.Add("Limiter", 0, 0);
    rig.Add("Limiter", 1, 0).inputIndex[0] = 0;
    ZModuleSlot& mixer = rig.Add("Mixer", 0, 1);
    mixer.maskIn = 3;
    mixer.maskSteal = 3;
    rig.Rebuild();
    const int32_t latency = rig.host.GetLatency();
    const std::vector<std::vector<float>> silence(2, std::vector<float>(512, 0.0f));
    const auto heard = rig.Run(testsupport::Noise(2, 512, 3), 64);
    EXPECT_GT(*std::max_element(heard[0].begin(), heard[0].end()), 0.1f);
    slot.GetEnabledParameter().SetNormalized(0);
    ASSERT_TRUE(rig.host.TryRebuildGraph());
    // Once it has faded out it leaves.
    rig.Run(silence, 64);
    ASSERT_TRUE(rig.host.TryRebuildGraph());
    ASSERT_EQ(rig.host.GetGraph()->nodes.size(), 2u);
    EXPECT_EQ(rig.host.GetLatency(), latency);
    slot.GetEnabledParameter().SetNormalized(1);
    ASSERT_TRUE(rig.host.TryRebuildGraph());
    ASSERT_EQ(rig.host.GetGraph()->nodes.size(), 3u);
    const auto back = rig.Run(silence, 64);
    for (const auto& channel : back)
        for (size_t j = 0; j < channel.size(); ++j)
            ASSERT_EQ(channel[j], 0.0f) << j;
}

// Live, a module switched off runs on silence, unheard, until it has been quiet for 2 s, and only then leaves the
// graph: switched on again it starts from silence, not from what it held when it left.
TEST_F(ZModuleGraphTest, LiveAModuleSwitchedOffDiesAwayUnheardBeforeItLeaves)
{
    // Two delays of 100 samples side by side, mixed (see above); the second rig keeps both.
    ModularRig rig, both;
    ZModuleSlot& slot = rig.Add("Limiter", 0, 0);
    for (ModularRig* r : {&rig, &both})
    {
        if (r == &both)
            r->Add("Limiter", 0, 0);
        r->Add("Limiter", 1, 0).inputIndex[0] = 0;
        ZModuleSlot& mixer = r->Add("Mixer", 0, 1);
        mixer.maskIn = 3;
        mixer.maskSteal = 3;
        r->Rebuild();
    }
    const std::vector<std::vector<float>> silence(2, std::vector<float>(512, 0.0f));
    const auto heard = rig.Run(testsupport::Noise(2, 512, 3), 64);
    EXPECT_GT(*std::max_element(heard[0].begin(), heard[0].end()), 0.1f);
    both.Run(testsupport::Noise(2, 512, 3), 64);
    slot.GetEnabledParameter().SetNormalized(0);
    ASSERT_TRUE(rig.host.TryRebuildGraph());
    // It fades out as the noise goes on, then its input does, then it leaves.
    rig.Run(testsupport::Noise(2, 1024, 5), 64);
    both.Run(testsupport::Noise(2, 1024, 5), 64);
    ASSERT_TRUE(rig.host.TryRebuildGraph());
    const auto drains = [&rig]
    {
        int32_t count = 0;
        for (const auto& node : rig.host.GetGraph()->nodes)
            count += node->IsDrain() ? 1 : 0;
        return count;
    };
    ASSERT_EQ(rig.host.GetGraph()->nodes.size(), 3u);
    EXPECT_EQ(drains(), 1);
    // Only the other delay's last 100 samples are heard, not what the one switched off lets out: a quarter of
    // the energy of both.
    const auto unheard = rig.Run(silence, 64);
    const auto bothHeard = both.Run(silence, 64);
    const auto energy = [](const std::vector<std::vector<float>>& x)
    {
        double e = 0.0;
        for (const auto& channel : x)
            for (const float v : channel)
                e += double(v) * v;
        return e;
    };
    EXPECT_NEAR(energy(unheard) / energy(bothHeard), 0.25, 1e-3);
    EXPECT_FALSE(rig.host.IsRebuildPending());
    // 2 s of quiet output end the drain.
    const std::vector<std::vector<float>> seconds(2, std::vector<float>(2 * 48000, 0.0f));
    rig.Run(seconds, 64);
    EXPECT_TRUE(slot.drained.load());
    ASSERT_TRUE(rig.host.IsRebuildPending());
    ASSERT_TRUE(rig.host.TryRebuildGraph());
    EXPECT_EQ(rig.host.GetGraph()->nodes.size(), 2u);
    EXPECT_EQ(drains(), 0);
    slot.GetEnabledParameter().SetNormalized(1);
    ASSERT_TRUE(rig.host.TryRebuildGraph());
    ASSERT_EQ(rig.host.GetGraph()->nodes.size(), 3u);
    EXPECT_FALSE(slot.drained.load());
    const auto back = rig.Run(silence, 64);
    for (const auto& channel : back)
        for (size_t j = 0; j < channel.size(); ++j)
            ASSERT_EQ(channel[j], 0.0f) << j;
}

namespace
{
// Frames from..from+n of a stereo 100 Hz tone of 0.25 at 48 kHz: it changes by 0.0033 a frame at most.
std::vector<std::vector<float>> Tone100(size_t n, size_t from)
{
    std::vector<std::vector<float>> x(2, std::vector<float>(n));
    for (size_t i = 0; i < n; ++i)
        x[0][i] = x[1][i] = 0.25f * float(std::sin(2.0 * 3.14159265358979 * 100.0 * double(from + i) / 48000.0));
    return x;
}
}  // namespace

// A module switched off while sound plays fades out over 10 ms to what its bus carries without it (its input when
// it reads the bus it writes, else silence), then leaves the graph; switched on, it fades in the same way. No
// switch steps the output.
TEST_F(ZModuleGraphTest, ASwitchFadesAModuleInsteadOfSteppingTheSound)
{
    // Two halving modules side by side: the first on the bus it reads, the second on a bus of its own that the
    // host adds to its output. A 100 Hz tone of 0.25 changes by 0.0033 a sample at most; switched at its peak, a
    // module that halves it would step the output by 0.125.
    const auto largestStep = [](const std::vector<std::vector<float>>& x, float last)
    {
        float step = std::fabs(x[0][0] - last);
        for (size_t i = 1; i < x[0].size(); ++i)
            step = std::max(step, std::fabs(x[0][i] - x[0][i - 1]));
        return step;
    };
    for (const int32_t which : {0, 1})
    {
        SCOPED_TRACE(which == 0 ? "on the bus it reads" : "on a bus of its own");
        ModularRig rig;
        ZModuleSlot& first = rig.Add("Saturator", 0, 0);
        ZModuleSlot& second = rig.Add("Saturator", 1, 0);
        second.inputIndex[0] = 0;
        rig.Rebuild();
        ZModuleSlot& slot = which == 0 ? first : second;
        size_t at = 0;
        auto out = rig.Run(Tone100(4920, at), 64);
        at += 4920;
        float last = out[0].back();
        for (const double enabled : {0.0, 1.0})
        {
            slot.GetEnabledParameter().SetNormalized(enabled);
            ASSERT_TRUE(rig.host.TryRebuildGraph());
            ASSERT_TRUE(slot.inGraph);
            // Switched off, the input fades out after the output: the module leaves after both.
            out = rig.Run(Tone100(1920, at), 64);
            at += 1920;
            EXPECT_LT(largestStep(out, last), 0.01f) << "switched " << (enabled != 0 ? "on" : "off");
            last = out[0].back();
            ASSERT_TRUE(rig.host.TryRebuildGraph());
            EXPECT_EQ(slot.inGraph, enabled != 0);
            EXPECT_FALSE(rig.host.IsRebuildPending());
        }
        // Faded in, the module is heard in full again: the output is the rig's before the switches.
        ModularRig steady;
        steady.Add("Saturator", 0, 0);
        steady.Add("Saturator", 1, 0).inputIndex[0] = 0;
        steady.Rebuild();
        const auto expected = steady.Run(Tone100(at + 960, 0), 64);
        out = rig.Run(Tone100(960, at), 64);
        for (size_t i = 0; i < 960; ++i)
            ASSERT_NEAR(out[0][i], expected[0][at + i], 1e-6f) << i;
    }
}

// Switched on again halfway through its fade out, a delay of 100 samples fades back in from where it stood: it heard
// its input all along, so its input does not fade again (which would step its output 100 samples later); one that
// had faded out hears its input fade in: also offline when it is switched on 10 samples after its fade ended, before
// the rebuild that leaves it out, and is set up to join again.
// Live, a worker makes each rebuild a block asks for between two blocks (eager below), and another module's
// switch may rebuild the graph while this one's input fades out (interrupted): a module that faded out and was left
// out, or whose input was fading out after it, glides back as well.
TEST_F(ZModuleGraphTest, ASwitchReversedMidFadeGlidesBack)
{
    for (const bool offline : {false, true})
        for (const int32_t rebuilds : {0, 1, 2})
            for (const int32_t offFor : {256, 490, 512, 600, 640, 960, 1024, 1100, 3000})
            {
                const bool eager = rebuilds > 0;
                const bool interrupted = rebuilds == 2;
                if (offline && eager)
                    continue;
                SCOPED_TRACE(std::string(offline ? "offline" : "live") + (eager ? ", rebuilt when asked" : "") +
                             (interrupted ? " and at 640 samples" : "") + ", off for " + std::to_string(offFor) +
                             " samples");
                ModularRig rig;
                rig.adapter.SetOfflineAndSetup(offline);
                rig.Add("Limiter", 0, 0);
                ZModuleSlot& slot = rig.Add("Limiter", 1, 0);
                slot.inputIndex[0] = 0;
                rig.Rebuild();
                size_t at = 0;
                std::vector<float> heard = rig.Run(Tone100(4920, at), 64)[0];
                at += 4920;
                for (const double enabled : {0.0, 1.0})
                {
                    slot.GetEnabledParameter().SetNormalized(enabled);
                    ASSERT_TRUE(rig.host.TryRebuildGraph());
                    const size_t n = enabled == 0 ? size_t(offFor) : 1920;
                    for (size_t done = 0; done < n;)
                    {
                        const size_t m = eager ? std::min<size_t>(64, n - done) : n - done;
                        const auto out = rig.Run(Tone100(m, at), 64)[0];
                        heard.insert(heard.end(), out.begin(), out.end());
                        at += m;
                        done += m;
                        if (interrupted && enabled == 0 && done == 640)
                            rig.Rebuild();
                        if (eager && rig.host.IsRebuildPending())
                        {
                            ASSERT_TRUE(rig.host.TryRebuildGraph());
                        }
                    }
                }
                float step = 0;
                for (size_t i = 4920; i < heard.size(); ++i)
                    step = std::max(step, std::fabs(heard[i] - heard[i - 1]));
                EXPECT_LT(step, 0.01f);
            }
}

// Before the first block after a set-up nothing has sounded: a switch then is complete at once.
TEST_F(ZModuleGraphTest, ASwitchBeforeAnyBlockIsCompleteAtOnce)
{
    ModularRig rig;
    ZModuleSlot& slot = rig.Add("Saturator", 0, 0);
    rig.Rebuild();
    slot.GetEnabledParameter().SetNormalized(0);
    ASSERT_TRUE(rig.host.TryRebuildGraph());
    EXPECT_FALSE(slot.inGraph);
    const auto input = testsupport::Noise(2, 256, 7);
    EXPECT_EQ(Deviation(rig.Run(input, 64)[0], input[0], 1), 0);
}

// The blocks of a fade out, of the wait for the rebuild after it and of a fade in allocate nothing and wait for
// nothing.
TEST_F(ZModuleGraphTest, AFadeKeepsTheAudioThreadClean)
{
    ModularRig rig;
    ZModuleSlot& slot = rig.Add("Saturator", 0, 0);
    rig.Add("Saturator", 1, 0).inputIndex[0] = 0;
    rig.Rebuild();
    std::vector<std::vector<float>> in = testsupport::Noise(2, 64, 6);
    std::vector<std::vector<float>> out(2, std::vector<float>(64));
    float* ip[2] = {in[0].data(), in[1].data()};
    float* op[2] = {out[0].data(), out[1].data()};
    rig.adapter.ProcessAudio(ip, op, 64);
    for (const double enabled : {0.0, 1.0})
    {
        slot.GetEnabledParameter().SetNormalized(enabled);
        ASSERT_TRUE(rig.host.TryRebuildGraph());
        const auto counts = testsupport::CountRealtimeViolations(
            [&]
            {
                for (int32_t b = 0; b < 16; ++b)
                    rig.adapter.ProcessAudio(ip, op, 64);
            });
        EXPECT_TRUE(counts.Clean()) << counts << " switched " << (enabled != 0 ? "on" : "off");
        ASSERT_TRUE(rig.host.TryRebuildGraph());
        EXPECT_EQ(slot.inGraph, enabled != 0);
    }
}

TEST_F(ZModuleGraphTest, TryRebuildGraphNeverWaitsForTheProcessingLock)
{
    ModularRig rig;
    ZModuleSlot& slot = rig.Add("Saturator", 0, 0);
    rig.Rebuild();
    const int32_t version = rig.host.GetGraphVersion();
    slot.GetEnabledParameter().SetNormalized(0);
    std::atomic<int> phase{0};
    std::thread holder(
        [&]
        {
            const ZLockGuard held = ZLockGuard::Wait(rig.host.GetProcessingLock());
            phase.store(1);
            while (phase.load() != 2)
                std::this_thread::yield();
        });
    while (phase.load() != 1)
        std::this_thread::yield();
    EXPECT_FALSE(rig.host.TryRebuildGraph());
    EXPECT_TRUE(rig.host.IsRebuildPending()) << "nothing changes while the lock is busy";
    EXPECT_EQ(rig.host.GetGraphVersion(), version);
    phase.store(2);
    holder.join();
    EXPECT_TRUE(rig.host.TryRebuildGraph());
    EXPECT_FALSE(rig.host.IsRebuildPending());
}

// A worker's rebuild builds its graph while its hold lets the blocks through (on another thread): the new graph takes
// over where the running fades stand when it is swapped in (they moved), or, once a fade has ended meanwhile
// (the module left), is built again. Either way the blocks sound as with the graph built under the lock.
TEST_F(ZModuleGraphTest, AGraphBuiltBesideTheBlocksTakesOverWhereTheirFadesStand)
{
    struct Case
    {
        int32_t blocksDuringTheBuild;
        bool builtAgain;
    };
    // 64-sample blocks against fades of 480: the output fade still moving, then output and input faded out.
    for (const Case c : {Case{3, false}, Case{16, true}})
    {
        ModularRig worker;
        ModularRig control;
        std::vector<float> heard[2];
        for (int32_t r = 0; r < 2; ++r)
        {
            ModularRig& rig = r == 0 ? worker : control;
            ZModuleSlot& fading = rig.Add("Saturator", 0, 0);
            ZModuleSlot& joining = rig.Add("VolPan", 2, 0);
            joining.inputIndex[0] = 0;
            joining.GetEnabledParameter().SetNormalized(0);
            // Set up as a loaded state's modules are.
            rig.adapter.ApplyProcessingSetup(false);
            rig.Rebuild();
            // Made beforehand: the blocks during the build are counted for allocations and locks.
            constexpr size_t kBlocks = 64;
            const auto input = testsupport::Noise(2, 64 * kBlocks, 40);
            std::vector<std::vector<float>> out(2, std::vector<float>(64));
            heard[r].reserve(64 * kBlocks);
            size_t next = 0;
            const auto block = [&]
            {
                const float* ip[2] = {input[0].data() + 64 * next, input[1].data() + 64 * next};
                float* op[2] = {out[0].data(), out[1].data()};
                ++next;
                rig.adapter.ProcessAudio(const_cast<float* const*>(ip), op, 64);
                heard[r].insert(heard[r].end(), out[0].begin(), out[0].end());
            };
            for (int32_t b = 0; b < 4; ++b)
                block();
            fading.GetEnabledParameter().SetNormalized(0);
            ASSERT_TRUE(rig.host.TryRebuildGraph());
            block();
            block();
            fading.GetEnabledParameter().SetNormalized(1);
            joining.GetEnabledParameter().SetNormalized(1);
            if (r == 0)
            {
                // The joining module is asked its latency while the graph is built: the blocks run then (held
                // out, they would pass dry).
                bool ran = false;
                static_cast<testsupport::GainPlugin&>(joining.GetModule()).onLatencyAsked = [&]
                {
                    ran = true;
                    std::thread audio(
                        [&]
                        {
                            // Through the hold as through none: nothing allocated, waited for or called.
                            const auto counts = testsupport::CountRealtimeViolations(
                                [&]
                                {
                                    for (int32_t b = 0; b < c.blocksDuringTheBuild; ++b)
                                        block();
                                });
                            EXPECT_TRUE(counts.Clean()) << counts;
                        });
                    audio.join();
                };
                const bool done = rig.host.TryRebuildGraph(false);
                EXPECT_TRUE(ran);
                EXPECT_EQ(done, !c.builtAgain) << c.blocksDuringTheBuild;
                if (!done)
                {
                    EXPECT_TRUE(rig.host.IsRebuildPending());
                    EXPECT_TRUE(rig.host.TryRebuildGraph(false));
                }
            }
            else
            {
                for (int32_t b = 0; b < c.blocksDuringTheBuild; ++b)
                    block();
                ASSERT_TRUE(rig.host.TryRebuildGraph());
            }
            EXPECT_FALSE(rig.host.IsRebuildPending());
            for (int32_t b = 0; b < 20; ++b)
                block();
            EXPECT_TRUE(fading.inGraph && joining.inGraph);
        }
        ASSERT_EQ(heard[0].size(), heard[1].size());
        size_t first = heard[0].size();
        for (size_t i = 0; i < heard[0].size() && first == heard[0].size(); ++i)
            if (std::bit_cast<uint32_t>(heard[0][i]) != std::bit_cast<uint32_t>(heard[1][i]))
                first = i;
        EXPECT_EQ(first, heard[0].size()) << c.blocksDuringTheBuild << " blocks during the build: " << heard[0][first]
                                          << " against " << heard[1][first];
    }
}

// A block let through a worker's build beside it that asks for a rebuild itself (as an offline block does: a host
// that went offline meanwhile) leaves it to the worker, which holds the rebuild locks and waits for the block:
// waiting for those locks, the block and the worker waited for each other.
TEST_F(ZModuleGraphTest, ABlockLetThroughABuildBesideItLeavesTheRebuildToTheWorker)
{
    ModularRig rig;
    ZModuleSlot& joining = rig.Add("VolPan", 2, 0);
    joining.inputIndex[0] = 0;
    joining.GetEnabledParameter().SetNormalized(0);
    rig.adapter.ApplyProcessingSetup(false);
    rig.Rebuild();
    const auto input = testsupport::Noise(2, 64, 41);
    std::vector<std::vector<float>> out(2, std::vector<float>(64));
    const float* ip[2] = {input[0].data(), input[1].data()};
    float* op[2] = {out[0].data(), out[1].data()};
    rig.adapter.ProcessAudio(const_cast<float* const*>(ip), op, 64);
    joining.GetEnabledParameter().SetNormalized(1);
    bool ran = false;
    bool rebuiltThere = true;
    static_cast<testsupport::GainPlugin&>(joining.GetModule()).onLatencyAsked = [&]
    {
        if (ran)
            return;
        ran = true;
        std::thread audio(
            [&]
            {
                ZLock& lock = rig.host.GetProcessingLock();
                ASSERT_TRUE(lock.TryLockThroughBriefHold());
                rebuiltThere = rig.host.TryRebuildGraph();
                lock.UnlockInline();
            });
        audio.join();
    };
    EXPECT_TRUE(rig.host.TryRebuildGraph(false));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(rebuiltThere);
    EXPECT_FALSE(rig.host.IsRebuildPending());
    EXPECT_TRUE(joining.inGraph);
}

// Live, with no interface timer ticking (no editor, no host run loop), a switch that moves on the audio thread is
// rebuilt on a worker of the shared pool between two blocks; offline the blocks rebuild nothing by themselves.
TEST_F(ZModuleGraphTest, RaceASwitchMovedOnTheAudioThreadIsRebuiltOnAWorkerLive)
{
    ZWorkerPool::GetDefault().EnsureThreads();
    for (const bool offline : {false, true})
    {
        ModularRig rig;
        rig.adapter.SetOfflineAndSetup(offline);
        ZModuleSlot& slot = rig.Add("Saturator", 0, 0);
        rig.Rebuild();
        const auto input = testsupport::Noise(2, 64, 3);
        std::vector<std::vector<float>> out(2, std::vector<float>(64));
        std::vector<std::vector<float>> in = input;
        float* ip[2] = {in[0].data(), in[1].data()};
        float* op[2] = {out[0].data(), out[1].data()};
        rig.adapter.ProcessAudio(ip, op, 64);
        const int32_t version = rig.host.GetGraphVersion();
        slot.GetEnabledParameter().SetNormalized(0);
        ASSERT_TRUE(rig.host.IsRebuildPending());
        // The block that hands the rebuild over allocates nothing and waits for nothing.
        const auto counts = testsupport::CountRealtimeViolations([&] { rig.adapter.ProcessAudio(ip, op, 64); });
        EXPECT_TRUE(counts.Clean()) << counts;
        // The worker takes the processing lock between two blocks: the blocks run on until it has (bounded). A
        // host's blocks leave it a gap; one block after another on a loaded machine would not, and the worker,
        // not scheduled, would miss the bound.
        const auto block = [&]
        {
            rig.adapter.ProcessAudio(ip, op, 64);
            for (int32_t spin = 0; spin < 100 && !offline && rig.host.IsRebuildPending(); ++spin)
                std::this_thread::yield();
        };
        int32_t blocks = 0;
        for (; blocks < 200000 && rig.host.GetGraphVersion() == version; ++blocks)
            block();
        if (offline)
        {
            EXPECT_EQ(rig.host.GetGraphVersion(), version) << "an offline block rebuilt on a worker";
            EXPECT_TRUE(rig.host.IsRebuildPending());
            continue;
        }
        EXPECT_GT(rig.host.GetGraphVersion(), version) << "no rebuild after " << blocks << " blocks";
        // The module fades out over 10 ms; the block that ends the fade asks for the rebuild that leaves it out.
        const int32_t fading = rig.host.GetGraphVersion();
        for (blocks = 0; blocks < 200000 && rig.host.GetGraphVersion() == fading; ++blocks)
            block();
        EXPECT_GT(rig.host.GetGraphVersion(), fading) << "no second rebuild after " << blocks << " blocks";
        EXPECT_FALSE(rig.host.IsRebuildPending());
        rig.adapter.ProcessAudio(ip, op, 64);
        EXPECT_EQ(Deviation(out[0], input[0], 1), 0) << "the switched-off module still runs";
    }
}

// The audio thread processes a fixed number of blocks while another thread rebuilds the graph over and over:
// every block must be processed by a complete graph (no pass-through, no half-built graph, no glitch).
TEST_F(ZModuleGraphTest, RaceRebuildWhileProcessing)
{
    ModularRig rig;
    rig.Add("Saturator", 3, 0).inputIndex[0] = 0;
    rig.Add("Saturator", 3, 1);
    rig.Add("Mixer", 0, 2).maskIn = 9;
    rig.host.GetCell(0, 2)->maskSteal = 9;
    rig.Rebuild();
    const auto input = testsupport::Noise(2, 128, 14);
    std::atomic<bool> audioStarted{false};
    std::atomic<int32_t> badBlocks{0};
    constexpr int32_t kBlocks = 3000;
    constexpr int32_t kRebuilds = 300;
    std::thread audio(
        [&]
        {
            std::vector<std::vector<float>> in = input;
            std::vector<std::vector<float>> out(2, std::vector<float>(128));
            float* ip[2] = {in[0].data(), in[1].data()};
            float* op[2] = {out[0].data(), out[1].data()};
            for (int32_t b = 0; b < kBlocks; ++b)
            {
                rig.adapter.ProcessAudio(ip, op, 128);
                audioStarted.store(true);
                // dry + a quarter of it
                if (Deviation(out[0], input[0], 1.25) > 1e-6 || Deviation(out[1], input[1], 1.25) > 1e-6)
                    badBlocks.fetch_add(1);
            }
        });
    while (!audioStarted.load())
        std::this_thread::yield();
    const int32_t before = rig.host.GetGraphVersion();
    for (int32_t i = 0; i < kRebuilds; ++i)
        rig.host.RebuildGraph(false);
    audio.join();
    EXPECT_EQ(badBlocks.load(), 0);
    EXPECT_EQ(rig.host.GetGraphVersion(), before + kRebuilds);
}
}  // namespace

namespace
{
TEST_F(ZModuleGraphTest, AMonoHostRunsStereoModulesOnOneChannel)
{
    ModularRig rig(6, 48000, 512, 1);
    rig.Add("Saturator", 2, 0).inputIndex[0] = 0;
    rig.Add("Saturator", 2, 1);
    rig.host.SetBusOutputEnabled(0, false);
    rig.Rebuild();
    const auto input = testsupport::Noise(1, 700, 15);
    EXPECT_LT(Deviation(rig.Run(input, 128)[0], input[0], 0.25), 1e-6);
}

TEST_F(ZModuleGraphTest, ALatencyChangeIsReportedToTheHost)
{
    ModularRig rig;
    rig.Add("Limiter", 0, 0);
    const int32_t version = rig.host.GetGraphVersion();
    // The latency changes: the rebuild reports it, and the set-up that follows rebuilds once more.
    rig.Rebuild();
    EXPECT_EQ(rig.host.GetLatency(), 100);
    EXPECT_GE(rig.host.GetGraphVersion(), version + 1);
    EXPECT_EQ(rig.adapter.latencies.back(), 100);
}
}  // namespace

namespace
{
TEST_F(ZModuleGraphTest, ANestedModularHostRunsItsOwnGraph)
{
    ModularRig rig;
    ZModuleSlot& slot = rig.Add("Modular", 0, 0);
    auto& nested = dynamic_cast<ZAudioPluginModular&>(slot.GetModule());
    rig.Rebuild();
    nested.AddModule(0, 0, *nested.FindModuleType(ZString("Saturator")), true);
    nested.AddModule(0, 1, *nested.FindModuleType(ZString("Limiter")), true);
    EXPECT_EQ(nested.GetLatency(), 100);
    // The host's deferred update sees the module's new latency and compensates it.
    EXPECT_TRUE(rig.host.PrepareDeferredUpdate());
    EXPECT_EQ(rig.host.GetLatency(), 100);
    const auto output = rig.Run(testsupport::Impulse(2, 512), 128);
    for (size_t i = 0; i < output[0].size(); ++i)
        EXPECT_FLOAT_EQ(output[0][i], i == 100 ? 0.5f : 0.0f) << i;
}

// The check before each block reaches the nested hosts of the slots as they stand: a nested host placed in a
// cell, then another one put in its place (the first one gone), each with a rebuild only requested.
TEST_F(ZModuleGraphTest, TheDeferredUpdateRunsTheRequestedRebuildOfEachNestedHost)
{
    ModularRig rig;
    for (int32_t round = 0; round < 2; ++round)
    {
        auto& nested = dynamic_cast<ZAudioPluginModular&>(rig.Add("Modular", 0, 0).GetModule());
        rig.Rebuild();
        ASSERT_EQ(rig.host.GetLatency(), 0) << round;
        nested.AddModule(0, 0, *nested.FindModuleType(ZString("Saturator")), false);
        nested.AddModule(0, 1, *nested.FindModuleType(ZString("Limiter")), false);
        nested.RequestRebuild();
        EXPECT_EQ(nested.GetLatency(), 0) << round;
        EXPECT_TRUE(rig.host.PrepareDeferredUpdate()) << round;
        EXPECT_FALSE(nested.IsRebuildPending()) << round;
        EXPECT_EQ(nested.GetLatency(), 100) << round;
        EXPECT_EQ(rig.host.GetLatency(), 100) << round;
        const auto output = rig.Run(testsupport::Impulse(2, 256), 64);
        for (size_t i = 0; i < output[0].size(); ++i)
            EXPECT_FLOAT_EQ(output[0][i], i == 100 ? 0.5f : 0.0f) << round << " " << i;
    }
}
}  // namespace

namespace
{
// The mixer's mask changes while the audio thread runs it: every block is the old mix, the new mix, or the
// host's input passed through while the mixer's ports grow (the host is held for that rebuild).
TEST_F(ZModuleGraphTest, RaceMixerPortsChangeWhileProcessing)
{
    ModularRig rig;
    rig.Add("Saturator", 3, 0).inputIndex[0] = 0;
    rig.Add("Saturator", 3, 1);
    ZModuleSlot& mixer = rig.Add("Mixer", 0, 2);
    mixer.maskIn = 9;
    mixer.maskSteal = 9;
    for (int32_t b = 1; b < 6; ++b)
        rig.host.SetBusOutputEnabled(b, false);
    rig.Rebuild();
    const auto input = testsupport::Noise(2, 128, 16);
    std::atomic<bool> audioStarted{false};
    std::atomic<int32_t> badBlocks{0};
    std::thread audio(
        [&]
        {
            std::vector<std::vector<float>> in = input;
            std::vector<std::vector<float>> out(2, std::vector<float>(128));
            float* ip[2] = {in[0].data(), in[1].data()};
            float* op[2] = {out[0].data(), out[1].data()};
            for (int32_t b = 0; b < 2000; ++b)
            {
                rig.adapter.ProcessAudio(ip, op, 128);
                audioStarted.store(true);
                bool valid = false;
                for (const double k : {1.0, 1.25, 2.25})
                    valid = valid || Deviation(out[0], input[0], k) < 1e-6;
                if (!valid)
                    badBlocks.fetch_add(1);
            }
        });
    while (!audioStarted.load())
        std::this_thread::yield();
    for (int32_t i = 0; i < 100; ++i)
    {
        mixer.maskIn = i % 2 == 0 ? 13 : 9;
        mixer.maskSteal = mixer.maskIn;
        rig.host.RebuildGraph(false);
    }
    audio.join();
    EXPECT_EQ(badBlocks.load(), 0);
}
}  // namespace

namespace
{
// A modular host that owns three multiparameters, as the product does.
class HostWithMultiParameters : public ZAudioPluginModularFX
{
public:
    explicit HostWithMultiParameters(bool multiParametersOnly) : ZAudioPluginModularFX(nullptr, 6), host_(this)
    {
        host_.CreateMultiParameters(3);
        GetClassSettings().multiParametersOnly = multiParametersOnly;
    }
    ~HostWithMultiParameters() override { ClearParameters(); }
    ZMultiParameterHost* GetMultiParameters() override { return &host_; }
    void NameParameters() override
    {
        ZAudioPluginModularFX::NameParameters();
        host_.RegisterParameters(*this);
    }
    ZMultiParameterHost host_;
};
}  // namespace

TEST_F(ZModuleGraphTest, TheMultiparametersOnlySettingLeavesTheHostTheMultiparametersAlone)
{
    for (const bool only : {false, true})
    {
        HostWithMultiParameters host(only);
        host.Initialize();
        int32_t multiRows = 0;
        for (int32_t row = 0; row < host.GetParameterCount(); ++row)
            for (int32_t i = 0; i < 3; ++i)
                multiRows += host.GetRecord(row).parameter == &host.host_.Get(i).GetValueParameter() ? 1 : 0;
        ASSERT_EQ(multiRows, 3);
        if (only)
        {
            ASSERT_EQ(host.GetHostParameterCount(), 3);
            for (int32_t i = 0; i < 3; ++i)
                EXPECT_EQ(host.GetRecord(i).parameter, &host.host_.Get(i).GetValueParameter()) << i;
        }
        else
            EXPECT_GT(host.GetHostParameterCount(), 3) << "the host's own parameters are visible too";
    }
}

// A multiparameter's loaded settings that switch its range parameters on make them, and the table built again
// by the load lists them; a later load without them drops them and the table no longer names them.
TEST_F(ZModuleGraphTest, LoadedRangeSettingsReachTheParameterTable)
{
    HostWithMultiParameters host(false);
    host.host_.ExposeSettingsAsParameters = true;
    host.Initialize();
    ZMultiParameter& first = host.host_.Get(0);
    ASSERT_FALSE(first.HasRangeProxies());
    const int32_t rows = host.GetParameterCount();

    ZXMLNode state(ZString("Test"));
    ZXMLNode& mp = state.SubItem(ZString("MultiParameters")).SubItem(ZString("MultiParameter0"));
    mp.SetAttribute("ParameterRangesEnabled", ZVariant(int32_t(1)));
    mp.AppendChild(ZString("Parameter"));
    ZStoreContext load{0, &state};
    host.StoreLock(load);
    ASSERT_TRUE(first.HasRangeProxies());
    EXPECT_GE(host.IndexOfParameter(first.GetRangeProxy(0, 0)), 0);
    EXPECT_GT(host.GetParameterCount(), rows);

    ZXMLNode plain(ZString("Test"));
    plain.SubItem(ZString("MultiParameters")).SubItem(ZString("MultiParameter0"));
    ZStoreContext reload{0, &plain};
    host.StoreLock(reload);
    EXPECT_FALSE(first.HasRangeProxies());
    EXPECT_EQ(host.GetParameterCount(), rows);
}
