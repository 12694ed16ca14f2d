// The adapter base's block preparation and latency reports.
#include "library/params/host/ZAudioPluginInterface.h"

#include "tests/params/ZParamsTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <vector>

using testsupport::RecordingAdapter;
using testsupport::TestPlugin;

namespace
{
// The plug-in is declared before the adapter because members are built in that order and the
// adapter takes a reference to it. The channel count is set in the body, when both exist.
struct Fixture
{
    Fixture() { plugin.SetChannelCount(2); }
    TestPlugin plugin;
    RecordingAdapter adapter{plugin};
};
}

TEST(ZAudioPluginInterface, AMonoHostFeedsBothInputsAndOutputsToScratch)
{
    Fixture f;
    float left[8] = {}, out[8] = {};
    float* inputs[2] = {left, nullptr};
    f.adapter.CompleteChannelPointers(inputs, 1, 1, true, 8);
    // Inputs are just read, so both may point to the one host channel. Outputs may not: the right
    // channel would overwrite the left, so the second one gets a buffer of its own.
    EXPECT_EQ(inputs[1], left);
    float* outputs[2] = {out, nullptr};
    f.adapter.CompleteChannelPointers(outputs, 1, 1, false, 8);
    ASSERT_NE(outputs[1], nullptr);
    EXPECT_NE(outputs[1], out);
    EXPECT_NE(outputs[1], left);
}

TEST(ZAudioPluginInterface, MissingChannelsReadSilence)
{
    Fixture f;
    float* inputs[2] = {nullptr, nullptr};
    f.adapter.CompleteChannelPointers(inputs, 1, 1, true, 5);
    ASSERT_NE(inputs[0], nullptr);
    // Both missing inputs share one silent buffer, which must be zero for the length of the block,
    // here 5 samples.
    EXPECT_EQ(inputs[0], inputs[1]);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(inputs[0][i], 0.0f);
    // A gap among host channels takes the channel before it.
    float a[4] = {}, b[4] = {};
    float* wide[2] = {a, nullptr};
    f.adapter.CompleteChannelPointers(wide, 2, 1, true, 4);
    EXPECT_EQ(wide[1], a);
    float* full[2] = {a, b};
    f.adapter.CompleteChannelPointers(full, 2, 1, true, 4);
    EXPECT_EQ(full[1], b);
    // Without host channels the pointers stay as they are.
    float* untouched[2] = {nullptr, nullptr};
    f.adapter.CompleteChannelPointers(untouched, 0, 1, true, 4);
    EXPECT_EQ(untouched[0], nullptr);
}

TEST(ZAudioPluginInterface, PreparedBuffersMakeTheAudioPathClean)
{
    Fixture f;
    // Sized before the probe for the same 4096 samples the probed call uses, so the buffers need
    // not grow on the audio path.
    f.adapter.PrepareChannelBuffers(4096);
    float* pointers[4] = {nullptr, nullptr, nullptr, nullptr};
    f.plugin.SetPortLayout(2, 2, 1);
    EXPECT_REALTIME_SAFE(f.adapter.CompleteChannelPointers(pointers, 1, 2, true, 4096));
    // Two ports of two channels need 2 * 2 = 4 pointers, so index 3 is the last one to be filled
    // from a single host channel.
    EXPECT_NE(pointers[3], nullptr);
}

TEST(ZAudioPluginInterface, OfflineChangesRerunTheSetupOnce)
{
    Fixture f;
    f.adapter.SetOfflineAndSetup(false);
    EXPECT_TRUE(f.adapter.setups.empty());
    f.adapter.SetOfflineAndSetup(true);
    f.adapter.SetOfflineAndSetup(true);
    // Three calls leave one entry: the first matches the initial state and the third repeats the
    // second.
    EXPECT_EQ(f.adapter.setups, std::vector<bool>{false});
    EXPECT_TRUE(f.plugin.IsOffline());
}

TEST(ZAudioPluginInterface, LatencyIsReportedWhenItChanges)
{
    Fixture f;
    f.plugin.latency = 256;
    f.plugin.GetLatencyCountdown() = 100;
    EXPECT_TRUE(f.plugin.CheckLatency(true, false));
    EXPECT_EQ(f.adapter.latencies, std::vector<int32_t>{256});
    EXPECT_EQ(f.plugin.bypassRebuilds, 1);
    // A report also ends a running countdown, with -1 meaning that none is running, so the same
    // latency is not reported again when it would have run out.
    EXPECT_EQ(f.plugin.GetLatencyCountdown().load(), -1);
    f.plugin.CheckLatency(true, false);
    EXPECT_EQ(f.adapter.latencies.size(), 1u);
    // The second argument forces a report although the latency is still 256.
    f.plugin.CheckLatency(false, true);
    EXPECT_EQ(f.adapter.latencies.size(), 2u);
    // Oversampled: the plug-in's latency over the factor plus the oversampler's.
    f.plugin.SetOversamplingFactor(4);
    f.plugin.oversamplerLatency = 10;
    f.plugin.CheckLatency(false, false);
    // 256 / 4 + 10 = 74.
    EXPECT_EQ(f.adapter.latencies.back(), 74);
    // With reporting off the host hears 0.
    f.plugin.SetLatencyReporting(false);
    f.plugin.latency = 512;
    f.plugin.CheckLatency(false, false);
    // With reporting on, this would be 512 / 4 + 10 = 138.
    EXPECT_EQ(f.adapter.latencies.back(), 0);
}

TEST(ZAudioPluginInterface, PeriodicLatencyReports)
{
    Fixture f;
    f.plugin.latency = 128;
    f.adapter.RequestLatencyCheck(1);
    // Besides closing old gestures, this call answers a waiting latency request and sets it back
    // to 0.
    f.adapter.ReleaseStaleGestures();
    EXPECT_EQ(f.adapter.latencies, std::vector<int32_t>{128});
    EXPECT_EQ(f.adapter.GetLatencyRequest(), 0);
    // Unchanged with request 1: nothing; with request 2: reported again.
    f.adapter.RequestLatencyCheck(1);
    f.adapter.ReleaseStaleGestures();
    EXPECT_EQ(f.adapter.latencies.size(), 1u);
    f.plugin.GetLatencyCountdown() = 50;
    f.adapter.RequestLatencyCheck(2);
    f.adapter.ReleaseStaleGestures();
    EXPECT_EQ(f.adapter.latencies.size(), 2u);
    EXPECT_EQ(f.plugin.GetLatencyCountdown().load(), -1);
    EXPECT_TRUE(f.adapter.HasReportedLatency());
}
