#include "library/core/strings/ZKeywordTable.h"
#include "library/params/parameters/ZRampHorizon.h"
#include "library/plugin/host/ZHostTempo.h"
#include "tests/plugin/ZPluginTestSupport.h"
#include "tests/support/ZLockProbe.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

using testsupport::Noise;
using testsupport::Rig;

namespace
{
TEST(ZAudioPluginChain, FreshPluginDefaults)
{
    testsupport::GainPlugin plugin;
    EXPECT_EQ(plugin.GetClassSettings().minChannels, 1);
    EXPECT_EQ(plugin.GetClassSettings().maxChannels, 8);
    EXPECT_EQ(plugin.GetOversamplingFactor(), 1);
    EXPECT_TRUE(plugin.GetHQOversampling().GetState());
    EXPECT_FALSE(plugin.IsBypassed());
    EXPECT_TRUE(plugin.IsAsleep());
    EXPECT_TRUE(plugin.ToggleBypass());
    EXPECT_TRUE(plugin.IsBypassed());
    plugin.ToggleBypass();
    EXPECT_FALSE(plugin.IsBypassed());
}

TEST(ZAudioPluginChain, BlockSplitInvarianceFromOneTo8192)
{
    const auto input = Noise(2, 20000, 7);
    std::vector<std::vector<float>> reference;
    for (int32_t block : {8192, 1, 3, 64, 100, 511, 1024, 2048, 4097})
    {
        Rig rig(37);
        rig.plugin.gain = 0.5;
        const uint8_t on[4] = {0x90, 60, 100, 1};
        rig.plugin.ScheduleMIDIEvent(5, on);
        auto out = rig.Run(input, block);
        if (reference.empty())
        {
            reference = out;
            for (int32_t i = 0; i < 100; ++i)
                ASSERT_EQ(out[1][size_t(1000 + i)], 0.5f * input[1][size_t(1000 + i - 37)]);
            continue;
        }
        ASSERT_EQ(out, reference) << "block " << block;
    }
}

TEST(ZAudioPluginChain, BlockSplitInvarianceWithOversamplingAndChannelModes)
{
    const auto input = Noise(2, 6000, 11);
    for (int32_t index : {1, 3})
    {
        std::vector<std::vector<float>> reference;
        for (int32_t block : {4096, 1, 5, 128, 1000})
        {
            Rig rig(8, 48000, 4096);
            rig.plugin.gain = 0.75;
            rig.plugin.SetRequestedChannelMode(4);
            rig.plugin.GetOversamplingNormal().GetValue().Set(index);
            rig.adapter.ApplyProcessingSetup(false);
            auto out = rig.Run(input, block);
            if (reference.empty())
                reference = out;
            else
                ASSERT_EQ(out, reference) << "factor index " << index << ", block " << block;
        }
    }
}

TEST(ZAudioPluginChain, LongHostBlockReachesTheClassIn1024SampleCalls)
{
    Rig rig;
    rig.plugin.recordLengths = true;
    const auto input = Noise(2, 2048, 1);
    rig.Run(input, 2048);
    EXPECT_EQ(rig.plugin.lengths, (std::vector<int32_t>{1024, 1024}));
}

TEST(ZAudioPluginChain, MidiEventsSplitTheBlock)
{
    Rig rig;
    rig.plugin.recordLengths = true;
    const uint8_t on[4] = {0x90, 60, 100, 1};
    rig.plugin.ScheduleMIDIEvent(100, on);
    rig.plugin.ScheduleMIDIEvent(0, on);
    rig.Run(Noise(2, 512, 3), 512);
    EXPECT_EQ(rig.plugin.lengths, (std::vector<int32_t>{100, 412}));
    EXPECT_EQ(rig.plugin.GetMIDIProcessor().GetHeld(0, 60), 2);
    // An event beyond the block waits for the next one.
    rig.plugin.lengths.clear();
    rig.plugin.ScheduleMIDIEvent(600, on);
    rig.Run(Noise(2, 512, 4), 512);
    EXPECT_EQ(rig.plugin.lengths, (std::vector<int32_t>{512}));
    rig.Run(Noise(2, 512, 5), 512);
    EXPECT_EQ(rig.plugin.lengths, (std::vector<int32_t>{512, 88, 424}));
}

struct ModeCase
{
    int32_t mode;
    float left;
    float right;
};

TEST(ZAudioPluginChain, ChannelModesAreExact)
{
    // L = 1, R = 0.5: M = 0.75, S = 0.25; the class doubles what it processes.
    const ModeCase cases[] = {
        {0, 2, 1},  {1, 2, 0.5f}, {2, 1, 1}, {3, 1.75f, 1.25f}, {4, 1.25f, 0.25f}, {5, 2, 1},
        {6, 2, -1}, {7, 2, 0},    {8, 0, 1}, {9, 1.5f, 1.5f},   {10, 0.5f, -0.5f},
    };
    for (const ModeCase& c : cases)
    {
        Rig rig;
        rig.plugin.gain = 2.0;
        rig.plugin.SetRequestedChannelMode(c.mode);
        rig.plugin.Setup();
        std::vector<std::vector<float>> input = {std::vector<float>(256, 1.0f), std::vector<float>(256, 0.5f)};
        auto out = rig.Run(input, 256);
        EXPECT_EQ(out[0][200], c.left) << ZKeywords::ChannelMode().GetKeyword(c.mode);
        EXPECT_EQ(out[1][200], c.right) << ZKeywords::ChannelMode().GetKeyword(c.mode);
    }
}

TEST(ZAudioPluginChain, LeftModePassesTheRightDelayedByTheClassLatency)
{
    Rig rig(10);
    rig.plugin.overrideOutput = true;
    rig.plugin.SetRequestedChannelMode(1);
    rig.plugin.Setup();
    const auto input = Noise(2, 300, 9);
    auto out = rig.Run(input, 300);
    for (int32_t i = 10; i < 300; ++i)
    {
        ASSERT_EQ(out[0][size_t(i)], 0.0f);
        ASSERT_EQ(out[1][size_t(i)], input[1][size_t(i - 10)]);
    }
}

TEST(ZAudioPluginChain, AuditionDifferenceOfAnIdentityIsSilence)
{
    Rig rig;
    rig.plugin.GetOptions().auditionDifference = true;
    auto out = rig.Run(Noise(2, 512, 2), 128);
    for (const auto& channel : out)
        for (float v : channel)
            ASSERT_EQ(v, 0.0f);
}

TEST(ZAudioPluginChain, ReportedLatencyEqualsTheMeasuredImpulseDelay)
{
    for (int32_t index = 0; index < ZAudioPlugin::kFactorCount; ++index)
    {
        const int32_t factor = ZAudioPlugin::kFactors[index];
        Rig rig(3 * factor, 48000, 1024, 1);
        rig.plugin.GetOversamplingNormal().GetValue().Set(index);
        rig.adapter.ApplyProcessingSetup(false);
        ASSERT_EQ(rig.plugin.GetOversamplingFactor(), factor);
        const int32_t latency = rig.plugin.GetTotalLatency();
        ASSERT_EQ(rig.adapter.GetLastReportedLatency(), latency) << factor;
        const int32_t length = latency + 64;
        std::vector<std::vector<float>> input = {std::vector<float>(size_t(length), 0.0f)};
        input[0][10] = 1.0f;
        auto out = rig.Run(input, 256);
        int32_t peak = 0;
        for (int32_t i = 1; i < length; ++i)
            if (std::fabs(out[0][size_t(i)]) > std::fabs(out[0][size_t(peak)]))
                peak = i;
        // Also for a factor that does not divide the oversampler's filter delay (7 with HQ on): the reported
        // latency is the sample the impulse's peak rounds to.
        EXPECT_EQ(peak - 10, latency) << "factor " << factor;
        EXPECT_GT(out[0][size_t(peak)], 0.5f) << "factor " << factor;
    }
}

TEST(ZAudioPluginChain, OversamplingCallsTheClassAtTheInternalRate)
{
    Rig rig;
    rig.plugin.GetOversamplingNormal().GetValue().Set(3);
    rig.adapter.ApplyProcessingSetup(false);
    rig.plugin.recordLengths = true;
    rig.Run(Noise(2, 256, 1), 256);
    EXPECT_EQ(rig.plugin.lengths, (std::vector<int32_t>{1024}));
    EXPECT_EQ(rig.plugin.GetInternalSampleRate(), 4 * 48000.0);
    const uint8_t on[4] = {0x90, 60, 100, 1};
    rig.plugin.ScheduleMIDIEvent(10, on);
    EXPECT_EQ(rig.plugin.GetMIDIQueue().At(0).offset, 10 * 4 + rig.plugin.GetMIDIQueue().GetOffsetCompensation());
}

TEST(ZAudioPluginChain, SmartBypassCrossfadesClickFreeToTheDelayedInput)
{
    Rig rig(100);
    rig.plugin.gain = 0.25;
    const int32_t n = 48000;
    std::vector<std::vector<float>> input(2, std::vector<float>(size_t(n)));
    for (int32_t i = 0; i < n; ++i)
        input[0][size_t(i)] = input[1][size_t(i)] = float(0.5 * std::sin(i * 0.01));
    // Settle, then switch the bypass on at sample 10000 and off again at 30000.
    std::vector<std::vector<float>> out(2, std::vector<float>(size_t(n)));
    for (int32_t done = 0; done < n; done += 500)
    {
        if (done == 10000)
            rig.plugin.SetBypass(true);
        if (done == 30000)
            rig.plugin.SetBypass(false);
        float* ip[2] = {input[0].data() + done, input[1].data() + done};
        float* op[2] = {out[0].data() + done, out[1].data() + done};
        rig.adapter.ProcessAudio(ip, op, 500);
    }
    const float maxStep = 0.5f * 0.01f * 1.01f + 0.5f * 20.0f / 48000.0f * 1.01f;
    for (int32_t i = 200; i < n; ++i)
        ASSERT_LE(std::fabs(out[0][size_t(i)] - out[0][size_t(i - 1)]), maxStep) << i;
    // Settled bypass: the input delayed by the latency; settled processing: the class's output.
    for (int32_t i = 10000 + 2500; i < 30000; ++i)
        ASSERT_EQ(out[0][size_t(i)], input[0][size_t(i - 100)]) << i;
    for (int32_t i = 30000 + 2500; i < n; ++i)
        ASSERT_EQ(out[0][size_t(i)], 0.25f * input[0][size_t(i - 100)]) << i;
}

// The bypass switched back while its cross-fade runs (each way, a tenth to nine tenths of the way in): the fade turns
// where it stands and goes back as smoothly, where starting it over from the far end stepped the output.
TEST(ZAudioPluginChain, ABypassSwitchedBackMidFadeTurnsWhereItStands)
{
    const int32_t n = 24000;
    std::vector<std::vector<float>> input(2, std::vector<float>(size_t(n)));
    for (int32_t i = 0; i < n; ++i)
        input[0][size_t(i)] = input[1][size_t(i)] = float(0.5 * std::sin(i * 0.01));
    const float maxStep = 0.5f * 0.01f * 1.01f + 0.5f * 20.0f / 48000.0f * 1.01f;
    for (const bool fromBypassed : {false, true})
        for (const int32_t back : {250, 1200, 2150})
        {
            SCOPED_TRACE(std::to_string(fromBypassed) + " back after " + std::to_string(back));
            Rig rig(100);
            rig.plugin.gain = 0.25;
            rig.plugin.SetBypass(fromBypassed);
            std::vector<std::vector<float>> out(2, std::vector<float>(size_t(n)));
            for (int32_t done = 0; done < n; done += 50)
            {
                if (done == 10000)
                    rig.plugin.SetBypass(!fromBypassed);
                if (done == 10000 + back)
                    rig.plugin.SetBypass(fromBypassed);
                float* ip[2] = {input[0].data() + done, input[1].data() + done};
                float* op[2] = {out[0].data() + done, out[1].data() + done};
                rig.adapter.ProcessAudio(ip, op, 50);
            }
            for (int32_t i = 200; i < n; ++i)
                ASSERT_LE(std::fabs(out[0][size_t(i)] - out[0][size_t(i - 1)]), maxStep) << i;
            // Back where it started, settled.
            const float gain = fromBypassed ? 1.0f : 0.25f;
            for (int32_t i = 10000 + back + 2500; i < n; ++i)
                ASSERT_EQ(out[0][size_t(i)], gain * input[0][size_t(i - 100)]) << i;
        }
}

// A module's update while nothing sounds (asleep, or a host's settle before its first block) completes a bypass
// switched meanwhile: a module a state leaves bypassed passes its input from the first sample, whatever the blocks.
TEST(ZAudioPluginChain, AnUpdateWhileNothingSoundsCompletesTheBypass)
{
    Rig rig(100);
    rig.plugin.gain = 0.25;
    const auto input = Noise(2, 2048, 8);
    rig.Run(input, 256);
    rig.plugin.SetBypass(true);
    rig.plugin.UpdateAsleep();
    const auto out = rig.Run(input, 333);
    for (size_t i = 100; i < 2048; ++i)
        ASSERT_EQ(out[0][i], input[0][i - 100]) << i;
    rig.plugin.SetBypass(false);
    rig.plugin.UpdateAsleep();
    const auto back = rig.Run(input, 333);
    for (size_t i = 100; i < 2048; ++i)
        ASSERT_EQ(back[0][i], 0.25f * input[0][i - 100]) << i;
}

TEST(ZAudioPluginChain, PlainBypassIsImmediateAndStopsTheClass)
{
    Rig rig;
    rig.plugin.GetOptions().smartBypass = false;
    rig.plugin.gain = 0.5;
    rig.plugin.SetBypass(true);
    const auto input = Noise(2, 256, 4);
    const int64_t before = rig.plugin.calls;
    auto out = rig.Run(input, 256);
    EXPECT_EQ(out, input);
    EXPECT_EQ(rig.plugin.calls, before);
}

// Once a bypass has faded in, the class runs on silence, unheard, until its output has been silent for two seconds
// (what it held then dies away instead of waiting for the bypass's end); then it stops.
TEST(ZAudioPluginChain, ASettledBypassRunsTheClassOnSilenceUntilItIsQuiet)
{
    Rig rig;
    rig.plugin.gain = 0.5;
    const auto input = Noise(2, 512, 4);
    rig.Run(input, 512);
    rig.plugin.SetBypass(true);
    int64_t calls = rig.plugin.calls;
    int32_t blocks = 0;
    for (; blocks < 400; ++blocks)
    {
        const auto out = rig.Run(input, 512);
        if (blocks >= 6)
        {
            ASSERT_EQ(out, input) << blocks;
        }
        if (rig.plugin.calls == calls)
            break;
        calls = rig.plugin.calls;
    }
    // The cross-fade's blocks (50 ms), then two seconds of silence.
    EXPECT_EQ(blocks, (2400 + 511) / 512 + (96000 + 511) / 512);
    rig.Run(input, 512);
    EXPECT_EQ(rig.plugin.calls, calls);
    // Back on, then bypassed again: the cross-fades and the run on silence allocate nothing and wait for nothing.
    std::vector<std::vector<float>> in = input;
    std::vector<std::vector<float>> out(2, std::vector<float>(512));
    float* ip[2] = {in[0].data(), in[1].data()};
    float* op[2] = {out[0].data(), out[1].data()};
    const auto counts = testsupport::CountRealtimeViolations(
        [&]
        {
            rig.plugin.SetBypass(false);
            for (int32_t k = 0; k < 10; ++k)
                rig.adapter.ProcessAudio(ip, op, 512);
            rig.plugin.SetBypass(true);
            for (int32_t k = 0; k < 10; ++k)
                rig.adapter.ProcessAudio(ip, op, 512);
        });
    EXPECT_TRUE(counts.Clean()) << counts;
    EXPECT_GT(rig.plugin.calls, calls + 10);
}

TEST(ZAudioPluginChain, SleepsAfterTwoSecondsOfSilenceAndWakesOnInput)
{
    Rig rig;
    std::vector<std::vector<float>> silence(2, std::vector<float>(512, 0.0f));
    rig.Run({std::vector<float>(512, 0.1f), std::vector<float>(512, 0.1f)}, 512);
    EXPECT_FALSE(rig.plugin.IsAsleep());
    int32_t blocks = 0;
    while (!rig.plugin.IsAsleep() && blocks < 400)
    {
        rig.Run(silence, 512);
        ++blocks;
    }
    EXPECT_TRUE(rig.plugin.IsAsleep());
    EXPECT_EQ(blocks, (96000 + 511) / 512);
    const int64_t calls = rig.plugin.calls;
    rig.Run(silence, 512);
    EXPECT_EQ(rig.plugin.calls, calls);
    // One input sample at 1e-8 wakes it before processing, in the same block.
    std::vector<std::vector<float>> tiny = silence;
    tiny[0][300] = 1e-8f;
    auto out = rig.Run(tiny, 512);
    EXPECT_FALSE(rig.plugin.IsAsleep());
    EXPECT_GT(rig.plugin.calls, calls);
    EXPECT_EQ(out[0][300], 1e-8f);
    // A queued MIDI event keeps it awake for its block too.
    for (int32_t i = 0; i < 200; ++i)
        rig.Run(silence, 512);
    ASSERT_TRUE(rig.plugin.IsAsleep());
    const uint8_t on[4] = {0x90, 60, 100, 1};
    rig.plugin.ScheduleMIDIEvent(0, on);
    rig.Run(silence, 512);
    EXPECT_EQ(rig.plugin.GetMIDIProcessor().GetHeld(0, 60), 1);
}

TEST(ZAudioPluginChain, OutputIsClampedAndTheCeilingIsALinearAmplitude)
{
    Rig rig;
    rig.plugin.overrideOutput = true;
    rig.plugin.constantOutput = 1e6f;
    auto out = rig.Run(Noise(2, 64, 1), 64);
    EXPECT_EQ(out[0][10], 100000.0f);

    Rig ceiling;
    ceiling.plugin.GetClassSettings().outputCeiling = true;
    ceiling.plugin.SetOutputCeiling(0.5);
    ceiling.plugin.gain = 4.0;
    std::vector<std::vector<float>> input(2, std::vector<float>(4096, 0.0f));
    for (int32_t i = 0; i < 4096; ++i)
        input[0][size_t(i)] = input[1][size_t(i)] = float(0.9 * std::sin(i * 0.05));
    // Factor 1: no ceiling.
    out = ceiling.Run(input, 512);
    EXPECT_GT(*std::max_element(out[0].begin(), out[0].end()), 3.0f);
    ceiling.plugin.GetOversamplingNormal().GetValue().Set(1);
    ceiling.adapter.ApplyProcessingSetup(false);
    out = ceiling.Run(input, 512);
    EXPECT_EQ(*std::max_element(out[0].begin(), out[0].end()), 0.5f);
    EXPECT_EQ(*std::min_element(out[1].begin(), out[1].end()), -0.5f);
}

TEST(ZAudioPluginChain, AbsurdInputIsSilencedWithoutTouchingTheHostBuffer)
{
    // Each sample that is not finite or exceeds 100000 in magnitude, wherever it falls in the block, is silence;
    // the samples around it pass as they are.
    Rig rig;
    std::vector<std::vector<float>> input(2, std::vector<float>(64, 1.0f));
    input[0][0] = 200000.0f;
    input[0][9] = std::numeric_limits<float>::quiet_NaN();
    input[0][40] = -std::numeric_limits<float>::infinity();
    input[1][0] = 50000.0f;
    input[1][5] = 300000.0f;
    input[1][63] = 1e30f;
    const std::vector<std::vector<float>> host = input;
    std::vector<std::vector<float>> out(2, std::vector<float>(64));
    float* ip[2] = {input[0].data(), input[1].data()};
    float* op[2] = {out[0].data(), out[1].data()};
    // Cleaned on the audio thread without allocating or locking.
    EXPECT_REALTIME_SAFE(rig.adapter.ProcessAudio(ip, op, 64));
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 64; ++i)
        {
            EXPECT_EQ(std::memcmp(&input[c][i], &host[c][i], sizeof(float)), 0) << c << " " << i;
            const float x = host[c][i];
            EXPECT_EQ(out[c][i], std::isfinite(x) && std::fabs(x) <= 100000.0f ? x : 0.0f) << c << " " << i;
        }
}

TEST(ZAudioPluginChain, BusyPluginPassesItsInputThrough)
{
    Rig rig(50);
    rig.plugin.gain = 0.5;
    rig.Run(Noise(2, 512, 1), 512);
    // A bypass crossfade is under way when the plug-in becomes busy: what the host's output buffer holds is
    // never mixed in.
    rig.plugin.SetBypass(true);
    rig.Run(Noise(2, 256, 2), 256);
    const auto input = Noise(2, 256, 8);
    std::vector<std::vector<float>> out(2, std::vector<float>(256, 7.0f));
    float* ip[2] = {const_cast<float*>(input[0].data()), const_cast<float*>(input[1].data())};
    float* op[2] = {out[0].data(), out[1].data()};
    {
        testsupport::LockHeldElsewhere busy(rig.plugin.GetProcessingLock());
        EXPECT_REALTIME_SAFE(rig.adapter.ProcessAudio(ip, op, 256));
    }
    EXPECT_EQ(out, input);
}

// The host's channels above the processed pair (four host channels, left/right processing) pass the input through
// as they do in a processed block, also in a block that meets a busy plug-in or a stage that throws: none keeps
// what the host's buffer held.
TEST(ZAudioPluginChain, ChannelsAboveTheProcessedOnesPassThroughInEveryBlock)
{
    for (const bool busy : {false, true})
        for (const bool throws : {false, true})
        {
            SCOPED_TRACE(std::string(busy ? "busy" : "free") + (throws ? ", throwing" : ""));
            Rig rig(0, 48000, 8192, 4);
            ASSERT_EQ(rig.plugin.GetProcessingChannelCount(), 2);
            rig.plugin.gain = 0.5;
            rig.plugin.throwInProcess = throws;
            rig.Run(Noise(4, 512, 1), 512);
            const auto input = Noise(4, 256, 9);
            std::vector<std::vector<float>> out(4, std::vector<float>(256, 7.0f));
            float* ip[4];
            float* op[4];
            for (int32_t c = 0; c < 4; ++c)
            {
                ip[c] = const_cast<float*>(input[size_t(c)].data());
                op[c] = out[size_t(c)].data();
            }
            {
                std::optional<testsupport::LockHeldElsewhere> held;
                if (busy)
                    held.emplace(rig.plugin.GetProcessingLock());
                // A throw allocates its exception: only the block that does not throw is probed.
                if (throws)
                    rig.adapter.ProcessAudio(ip, op, 256);
                else
                    EXPECT_REALTIME_SAFE(rig.adapter.ProcessAudio(ip, op, 256));
            }
            for (int32_t c = 2; c < 4; ++c)
                EXPECT_EQ(out[size_t(c)], input[size_t(c)]) << "channel " << c;
        }
}

TEST(ZAudioPluginChain, AStageThatThrowsOutputsTheDryInput)
{
    Rig rig;
    rig.plugin.gain = 0.5;
    rig.plugin.throwInProcess = true;
    const auto input = Noise(2, 256, 12);
    auto out = rig.Run(input, 256);
    EXPECT_EQ(out, input);
}

TEST(ZAudioPluginChain, ModulesNeverSleep)
{
    Rig owner;
    Rig module;
    module.plugin.SetHostPlugin(&owner.plugin);
    std::vector<std::vector<float>> silence(2, std::vector<float>(4096, 0.0f));
    for (int32_t i = 0; i < 40; ++i)
        module.Run(silence, 4096);
    const int64_t calls = module.plugin.calls;
    module.Run(silence, 4096);
    EXPECT_GT(module.plugin.calls, calls);
    module.plugin.SetHostPlugin(nullptr);
}

TEST(ZAudioPluginChain, ProcessingAllocatesNothingAndNeverWaits)
{
    for (int32_t index : {0, 3})
    {
        Rig rig(64);
        rig.plugin.GetOversamplingNormal().GetValue().Set(index);
        rig.plugin.GetOptions().limiter = true;
        rig.plugin.SetRequestedChannelMode(3);
        rig.adapter.ApplyProcessingSetup(false);
        auto input = Noise(2, 4096, 3);
        std::vector<std::vector<float>> out(2, std::vector<float>(4096));
        float* ip[2] = {input[0].data(), input[1].data()};
        float* op[2] = {out[0].data(), out[1].data()};
        rig.adapter.ProcessAudio(ip, op, 512);
        const uint8_t on[4] = {0x90, 60, 100, 1};
        const uint8_t off[4] = {0x80, 60, 0, 1};
        rig.plugin.SetBypass(true);
        EXPECT_REALTIME_SAFE({
            rig.plugin.ScheduleMIDIEvent(17, on);
            rig.plugin.ScheduleMIDIEvent(300, off);
            rig.adapter.ProcessAudio(ip, op, 4096);
            rig.adapter.ProcessAudio(ip, op, 1);
            rig.adapter.ProcessAudio(ip, op, 333);
        });
    }
}

TEST(ZAudioPluginSetup, LatencyArithmeticAndReporting)
{
    Rig rig(100);
    rig.plugin.GetOversamplingNormal().GetValue().Set(8);
    rig.adapter.ApplyProcessingSetup(false);
    EXPECT_EQ(rig.plugin.GetOversamplingFactor(), 16);
    EXPECT_EQ(rig.plugin.GetInternalSampleRate(), 768000.0);
    EXPECT_EQ(rig.plugin.GetTotalLatency(), rig.plugin.GetOversamplerLatency() + 100 / 16);
    rig.plugin.SetLatencyReporting(false);
    rig.adapter.ApplyProcessingSetup(false);
    EXPECT_EQ(rig.adapter.latencies.back(), 0);
    EXPECT_EQ(rig.plugin.GetReportedLatency(), 0);
}

TEST(ZAudioPluginSetup, FactorRequestsAndOfflineChoice)
{
    EXPECT_EQ(ZAudioPlugin::FactorToIndex(12), 8);
    EXPECT_EQ(ZAudioPlugin::FactorToIndex(2000), 0);
    EXPECT_EQ(ZAudioPlugin::FactorToIndex(3), 2);
    EXPECT_EQ(ZAudioPlugin::FactorToIndex(1), 0);
    Rig rig;
    rig.plugin.GetOversamplingNormal().GetValue().Set(1);
    rig.plugin.GetOversamplingOffline().GetValue().Set(3);
    rig.plugin.Setup();
    EXPECT_EQ(rig.plugin.GetOversamplingFactor(), 2);
    rig.adapter.SetOfflineAndSetup(true);
    rig.plugin.Setup();
    EXPECT_EQ(rig.plugin.GetOversamplingFactor(), 4);
}

TEST(ZAudioPluginSetup, SurroundAndBlockSizes)
{
    Rig stereoOnly;
    stereoOnly.plugin.GetClassSettings().maxChannels = 2;
    stereoOnly.plugin.SetRequestedChannelMode(11);
    stereoOnly.plugin.Setup();
    EXPECT_EQ(stereoOnly.plugin.GetEffectiveChannelMode(), 0);

    Rig six(0, 48000, 1024, 6);
    six.plugin.SetRequestedChannelMode(11);
    for (auto& e : six.plugin.GetSurroundSettings().enabled)
        e = 0;
    six.plugin.Setup();
    EXPECT_EQ(six.plugin.GetEnabledChannelCount(), 1);
    EXPECT_EQ(six.plugin.GetEffectiveChannelCount(), 1);
    EXPECT_EQ(six.plugin.GetInternalMaxBlockSize(), 1024);
}
}  // namespace

namespace
{
TEST(ZAudioPluginTransport, DerivedWhenTheHostIsSilentAndCorrectedByTheLatency)
{
    Rig rig;
    std::vector<std::vector<float>> signal(2, std::vector<float>(480, 0.1f));
    rig.Run(signal, 480);
    EXPECT_EQ(rig.plugin.GetTransport().tempo, 120);
    EXPECT_EQ(rig.plugin.GetTransport().position, 0);
    rig.Run(signal, 480);
    // 480 samples at 120 beats per minute and 48 kHz are 0.02 beats.
    EXPECT_NEAR(rig.plugin.GetTransport().position, 0.02, 1e-12);
    EXPECT_EQ(rig.plugin.GetTransport().samplePosition, 480);

    Rig late(100);
    ZPluginTransport& t = late.adapter.GetTransport();
    t.tempo = 120;
    t.position = 10;
    t.numerator = 0;
    t.flags = ZPluginTransport::kPlaying;
    late.Run(signal, 480);
    EXPECT_NEAR(late.plugin.GetTransport().position, 10 - 100 * 120.0 / (60 * 48000), 1e-12);
    EXPECT_EQ(late.plugin.GetTransport().numerator, 4);
    EXPECT_EQ(late.plugin.GetTransport().barStart, 8);
    EXPECT_NE(late.plugin.GetTransport().flags & ZPluginTransport::kPlayStateChanged, 0);
    t.position = 20;
    late.Run(signal, 480);
    EXPECT_NE(late.plugin.GetTransport().flags & ZPluginTransport::kPositionJumped, 0);
}

// The editors' note lengths follow the last tempo a host said, whichever instance heard it; a block whose host said
// none (or said what no one counts with) leaves it, though that instance goes on at 120.
TEST(ZAudioPluginTransport, TheLastTempoAHostSaidIsKeptForTheEditors)
{
    std::vector<std::vector<float>> signal(2, std::vector<float>(256, 0.1f));
    Rig told, silent;
    ZPluginTransport& t = told.adapter.GetTransport();
    t.tempo = 97.5;
    told.Run(signal, 256);
    EXPECT_EQ(GetLastHostTempo(), 97.5);
    silent.Run(signal, 256);
    EXPECT_EQ(silent.plugin.GetTransport().tempo, 120);
    EXPECT_EQ(GetLastHostTempo(), 97.5);
    t.tempo = std::numeric_limits<double>::quiet_NaN();
    told.Run(signal, 256);
    EXPECT_EQ(GetLastHostTempo(), 97.5);
    t.tempo = 140;
    told.Run(signal, 256);
    EXPECT_EQ(GetLastHostTempo(), 140);
    RecordHostTempo(120);
}

// A plug-in's worked-out transport is marked as fully said (its modules take it as it is); a copy never carries
// the mark, so a copy with a field taken back is worked out again by the plug-in it is handed to.
TEST(ZAudioPluginTransport, AWorkedOutTransportIsMarkedAndItsCopiesAreNot)
{
    Rig host;
    std::vector<std::vector<float>> signal(2, std::vector<float>(480, 0.1f));
    host.Run(signal, 480);
    host.Run(signal, 480);
    const ZPluginTransport& worked = host.plugin.GetTransport();
    ASSERT_TRUE(worked.IsComplete());
    EXPECT_TRUE(worked.complete.on);
    ZPluginTransport copy = worked;
    EXPECT_FALSE(copy.complete.on);
    ZPluginTransport assigned;
    assigned = worked;
    EXPECT_FALSE(assigned.complete.on);
    EXPECT_EQ(assigned.position, worked.position);

    Rig other;
    other.Run(signal, 480);
    copy.position = -1;
    copy.barStart = -1;
    float* in[2] = {signal[0].data(), signal[1].data()};
    std::vector<std::vector<float>> out(2, std::vector<float>(480));
    float* op[2] = {out[0].data(), out[1].data()};
    other.plugin.ProcessBlock(in, op, 480, copy);
    // Counted on from its own previous block (0.02 beats on), not taken as the -1 the copy says.
    EXPECT_NEAR(other.plugin.GetTransport().position, 0.02, 1e-12);
    EXPECT_EQ(other.plugin.GetTransport().samplePosition, worked.samplePosition);
    EXPECT_TRUE(other.plugin.GetTransport().complete.on);
}
}  // namespace

namespace
{
TEST(ZAudioPluginAdapterTest, BeforeSetUpTheOutputIsSilence)
{
    testsupport::GainPlugin plugin;
    testsupport::TestAdapter adapter(plugin);
    plugin.Initialize();
    adapter.SetHostChannelCounts(2, 2);
    std::vector<float> in(64, 1.0f), outL(64, 5.0f), outR(64, 5.0f);
    float* ip[2] = {in.data(), in.data()};
    float* op[2] = {outL.data(), outR.data()};
    adapter.ProcessAudio(ip, op, 64);
    EXPECT_EQ(outL[10], 0.0f);
    EXPECT_EQ(outR[63], 0.0f);
}

TEST(ZAudioPluginAdapterTest, AModuleLatencyChangeIsFinishedByTheOwnersInterfaceTimer)
{
    Rig rig(0);
    testsupport::GainPlugin module(ZString("Module"), 0);
    rig.plugin.AttachChild(module);
    module.SetHostSampleRate(48000);
    module.ReportLatencyChange();
    EXPECT_EQ(rig.plugin.GetLatencyCountdown().load(), 0);
    rig.plugin.latency = 40;
    rig.plugin.UpdateProcessing();
    std::vector<std::vector<float>> signal(2, std::vector<float>(64, 0.1f));
    rig.Run(signal, 64);
    EXPECT_EQ(rig.plugin.GetLatencyCountdown().load(), -1);
    rig.adapter.ReleaseStaleGestures();
    EXPECT_EQ(rig.adapter.GetLastReportedLatency(), 40);
    rig.plugin.DetachChild(module);
}
}  // namespace

namespace plainblocktest
{
using testsupport::GainPlugin;

// The block most modules run (no option of the outer or inner steps applies) and the full chain give the same
// samples: the safety limiter, which stays below its ceiling here, puts the second plug-in on the full chain.
TEST(ZAudioPluginChain, APlainBlockGivesTheSamplesOfTheFullChain)
{
    const auto input = Noise(2, 9000, 21);
    for (int32_t block : {64, 100, 512, 4096})
    {
        std::vector<std::vector<float>> outputs[2];
        for (int32_t full = 0; full < 2; ++full)
        {
            Rig rig;
            rig.plugin.gain = 0.5;
            rig.plugin.GetOptions().limiter = full != 0;
            rig.adapter.ApplyProcessingSetup(false);
            const uint8_t on[4] = {0x90, 60, 100, 1};
            rig.plugin.ScheduleMIDIEvent(37, on);
            // Host changes inside the blocks: ramps that cut them into pieces.
            const int32_t row = rig.plugin.level.GetOwnerRow();
            rig.plugin.SetParameterFromHost(10, row, 0.75);
            rig.plugin.SetParameterFromHost(3000, row, 0.25);
            outputs[full] = rig.Run(input, block);
        }
        ASSERT_EQ(outputs[0], outputs[1]) << "block " << block;
    }
}

// A class that notes the pointers its block hands it.
class PointerNotingPlugin : public GainPlugin
{
public:
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override
    {
        for (int32_t i = 0; i < 4; ++i)
        {
            seenInputs[i] = inputs != nullptr ? inputs[i] : nullptr;
            seenOutputs[i] = outputs[i];
        }
        GainPlugin::ProcessBasicPlugin(inputs, outputs, n);
    }
    float* seenInputs[4] = {};
    float* seenOutputs[4] = {};
};

// A stereo plug-in set up for host blocks of up to 256 at 48 kHz, then in ports of two channels when asked.
void SetUpStereo(ZAudioPlugin& plugin, int32_t inputPorts = 1, int32_t outputPorts = 1)
{
    plugin.Initialize();
    plugin.SetHostSampleRate(48000);
    plugin.SetHostChannelCount(2);
    plugin.SetMaxHostBlock(256);
    plugin.Setup();
    if (inputPorts != 1 || outputPorts != 1)
    {
        plugin.SetPortLayout(2, inputPorts, outputPorts);
        plugin.Setup();
    }
}

// Two input ports (a side-chain) and one output port: the class sees null beyond the output port, whatever the
// caller's array holds there (a modular host's unwired pins point at a discard buffer).
TEST(ZAudioPluginChain, APlainBlockHandsTheClassNullBeyondItsPorts)
{
    PointerNotingPlugin plugin;
    SetUpStereo(plugin, 2, 1);
    std::vector<std::vector<float>> buffers(8, std::vector<float>(256, 0.25f));
    float* in[4] = {buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data()};
    float* out[4] = {buffers[4].data(), buffers[5].data(), buffers[6].data(), buffers[7].data()};
    const ZPluginTransport transport;
    EXPECT_REALTIME_SAFE(plugin.ProcessBlock(in, out, 256, transport));
    ASSERT_GT(plugin.calls, 0);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(plugin.seenInputs[i], in[i]) << i;
    EXPECT_EQ(plugin.seenOutputs[0], out[0]);
    EXPECT_EQ(plugin.seenOutputs[1], out[1]);
    EXPECT_EQ(plugin.seenOutputs[2], nullptr);
    EXPECT_EQ(plugin.seenOutputs[3], nullptr);
    EXPECT_EQ(buffers[4][100], 0.25f);
    EXPECT_EQ(buffers[6][100], 0.25f) << "the buffer beyond the port is not written";
}
// A class with two stereo output ports (a splitting module): every channel of both leaves clamped, a NaN as 0, and
// a channel the caller left out is passed over.
class SplittingPlugin : public GainPlugin
{
public:
    void ProcessBasicPlugin(float* const*, float* const* outputs, int32_t n) override
    {
        const float values[4] = {1e6f, -1e6f, std::numeric_limits<float>::quiet_NaN(), 0.5f};
        for (int32_t c = 0; c < 4; ++c)
            if (outputs[c] != nullptr)
                std::fill(outputs[c], outputs[c] + n, values[c]);
    }
};

TEST(ZAudioPluginChain, EveryOutputPortLeavesClamped)
{
    SplittingPlugin plugin;
    SetUpStereo(plugin, 1, 2);
    std::vector<std::vector<float>> buffers(6, std::vector<float>(256, 0.25f));
    float* in[4] = {buffers[0].data(), buffers[1].data(), nullptr, nullptr};
    float* out[4] = {buffers[2].data(), buffers[3].data(), buffers[4].data(), buffers[5].data()};
    const ZPluginTransport transport;
    EXPECT_REALTIME_SAFE(plugin.ProcessBlock(in, out, 256, transport));
    const float expected[4] = {100000.0f, -100000.0f, 0.0f, 0.5f};
    for (size_t c = 0; c < 4; ++c)
        for (const size_t i : {size_t(0), size_t(100), size_t(255)})
            EXPECT_EQ(buffers[c + 2][i], expected[c]) << c << " " << i;
    out[2] = nullptr;
    std::fill(buffers[4].begin(), buffers[4].end(), 7.0f);
    plugin.ProcessBlock(in, out, 256, transport);
    EXPECT_EQ(buffers[4][100], 7.0f);
    EXPECT_EQ(buffers[5][100], 0.5f);
    EXPECT_EQ(buffers[2][100], 100000.0f);
}

// Equal port counts and the host's arrays as wide as the ports: the class works on the caller's buffers, and the
// host's positions, tempo and metre reach it as they were said (a module's host hands over a worked-out
// transport); the play and jump flags are still the plug-in's own.
TEST(ZAudioPluginChain, AFullySaidTransportAndPortsReachTheClassAsGiven)
{
    PointerNotingPlugin plugin;
    SetUpStereo(plugin);
    std::vector<std::vector<float>> buffers(4, std::vector<float>(256, 0.25f));
    // Four entries: the noting class reads as many.
    float* in[4] = {buffers[0].data(), buffers[1].data(), nullptr, nullptr};
    float* out[4] = {buffers[2].data(), buffers[3].data(), nullptr, nullptr};
    ZPluginTransport transport;
    transport.tempo = 90;
    transport.position = 7.5;
    transport.barStart = 4;  // not what the plug-in would derive from the position (6)
    transport.samplePosition = 12345;
    transport.numerator = 3;
    transport.denominator = 8;
    transport.loopStart = 1;
    transport.loopEnd = 2;
    transport.flags = ZPluginTransport::kPlaying;
    EXPECT_REALTIME_SAFE(plugin.ProcessBlock(in, out, 256, transport));
    ASSERT_GT(plugin.calls, 0);
    EXPECT_EQ(plugin.seenInputs[0], in[0]);
    EXPECT_EQ(plugin.seenInputs[1], in[1]);
    EXPECT_EQ(plugin.seenOutputs[0], out[0]);
    EXPECT_EQ(plugin.seenOutputs[1], out[1]);
    EXPECT_EQ(buffers[2][100], 0.25f);
    const ZPluginTransport& seen = plugin.GetTransport();
    EXPECT_EQ(seen.tempo, 90);
    EXPECT_EQ(seen.position, 7.5);
    EXPECT_EQ(seen.barStart, 4);
    EXPECT_EQ(seen.samplePosition, 12345);
    EXPECT_EQ(seen.numerator, 3);
    EXPECT_EQ(seen.denominator, 8);
    EXPECT_EQ(seen.loopStart, 1);
    EXPECT_EQ(seen.loopEnd, 2);
    EXPECT_EQ(seen.flags, ZPluginTransport::kPlaying | ZPluginTransport::kPlayStateChanged);
    EXPECT_EQ(plugin.GetMIDIProcessor().GetTempo(), 90);
    EXPECT_EQ(plugin.GetMIDIProcessor().GetBeatPosition(), 7.5);

    // Playing on: no flag but the playing one; a leap of more than two beats is a jump.
    transport.position = 8;
    plugin.ProcessBlock(in, out, 256, transport);
    EXPECT_EQ(plugin.GetTransport().flags, ZPluginTransport::kPlaying);
    transport.position = 20;
    plugin.ProcessBlock(in, out, 256, transport);
    EXPECT_EQ(plugin.GetTransport().flags, ZPluginTransport::kPlaying | ZPluginTransport::kPositionJumped);
    // A transport that leaves the bar out has it derived again: bar of 3 beats, beat 20.
    transport.barStart = -1;
    plugin.ProcessBlock(in, out, 256, transport);
    EXPECT_EQ(plugin.GetTransport().barStart, 18);
}

// A class that notes the beat each note is stamped with.
class NoteStampingPlugin : public GainPlugin
{
public:
    void ProcessNote(ZMIDINoteMessage& message) override
    {
        stamps.push_back(message.position);
        GainPlugin::ProcessNote(message);
    }
    std::vector<double> stamps;
};

// Notes are stamped with the beat of their sample in the block's transport, which each block moves (the MIDI
// processor reads the transport the plug-in keeps with its own), at the block's start and within it.
TEST(ZAudioPluginChain, NotesAreStampedWithTheBeatOfTheirBlock)
{
    NoteStampingPlugin plugin;
    plugin.Initialize();
    plugin.SetHostSampleRate(48000);
    plugin.SetHostChannelCount(2);
    plugin.SetMaxHostBlock(512);
    plugin.Setup();
    plugin.stamps.reserve(8);
    std::vector<std::vector<float>> buffers(4, std::vector<float>(512, 0.25f));
    float* in[2] = {buffers[0].data(), buffers[1].data()};
    float* out[2] = {buffers[2].data(), buffers[3].data()};
    const uint8_t on[4] = {0x90, 60, 100, 0};
    struct Case
    {
        double tempo, position;
        int32_t offset;
    };
    const Case cases[] = {{90, 7.5, 0}, {90, 7.5, 100}, {140, 20, 0}, {60, 3.25, 300}};
    for (const Case& c : cases)
    {
        ZPluginTransport transport;
        transport.tempo = c.tempo;
        transport.position = c.position;
        transport.flags = ZPluginTransport::kPlaying;
        plugin.stamps.clear();
        plugin.ScheduleMIDIEvent(c.offset, on);
        EXPECT_REALTIME_SAFE(plugin.ProcessBlock(in, out, 512, transport));
        ASSERT_EQ(plugin.stamps.size(), 1u) << c.position;
        EXPECT_NEAR(plugin.stamps[0], c.position + c.offset * c.tempo / (60 * 48000.0), 1e-9) << c.position;
        EXPECT_EQ(plugin.GetMIDIProcessor().GetTempo(), c.tempo);
    }
}

// A class whose glide turns 100 samples on, so that its pieces set the thread's ramp horizon.
class TurningPlugin : public GainPlugin
{
public:
    int32_t GetMotionLimit() override { return 100; }
};

// However a class's block ends, the thread's ramp horizon is left as it was found: a class that throws must not
// leave its glide turn to cut the ramps of the next plug-in this thread runs. One piece (64) and several (256).
TEST(ZAudioPluginChain, AStageThatThrowsLeavesTheRampHorizonAsItWas)
{
    for (const int32_t n : {64, 256})
        for (const bool fail : {false, true})
        {
            TurningPlugin plugin;
            plugin.Initialize();
            plugin.SetHostSampleRate(48000);
            plugin.SetHostChannelCount(2);
            plugin.SetMaxHostBlock(256);
            plugin.Setup();
            plugin.gain = 0.5;
            plugin.throwInProcess = fail;
            std::vector<std::vector<float>> buffers(4, std::vector<float>(256, 0.25f));
            float* in[2] = {buffers[0].data(), buffers[1].data()};
            float* out[2] = {buffers[2].data(), buffers[3].data()};
            const ZPluginTransport transport;
            const ZRampHorizonScope outer(0);
            plugin.ProcessBlock(in, out, n, transport);
            ASSERT_GT(plugin.calls, 0);
            EXPECT_EQ(ZRampHorizon::Get(), 0) << "block " << n << (fail ? ", thrown" : "");
            EXPECT_EQ(buffers[2][0], fail ? 0.25f : 0.125f) << "block " << n;
        }
}
}  // namespace plainblocktest
