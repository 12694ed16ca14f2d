// Sample-accurate parameter events: changes land on their sample, ramps are linear, cuts anywhere
// sample the same curve, and the audio side allocates nothing and takes no lock.
#include "library/params/host/ZAudioPluginBase.h"
#include "tests/params/ZParamsTestSupport.h"
#include "tests/support/ZLoggedLibraryTest.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <thread>
#include <vector>

using testsupport::TestPlugin;

namespace
{
constexpr int32_t kEnd = ZAutomationEventNode::kBlockEnd;

struct Plugin : TestPlugin
{
    explicit Plugin(int32_t count = 1)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            values.emplace_back(0, 1, 0);
            values.back().InitReal(this, "P", "P", "");
        }
        Initialize();
    }
    ZValueParameter& P(int32_t i = 0) { return values[size_t(i)]; }
    std::deque<ZValueParameter> values;
};

// One 512-sample block through the table's interpolation, in the pieces it asks for; piece() runs after each.
template <typename Piece>
void RunPlainBlock(TestPlugin& plugin, Piece&& piece)
{
    int32_t limit = 4096;
    int32_t n = plugin.InterpolationPrepare(512, limit, 4096);
    for (int32_t done = 0; done < 512;)
    {
        n = std::clamp(n, 1, 512 - done);
        done += n;
        piece();
        n = plugin.InterpolationProcess(n, 512 - done > 0 ? 512 - done : 1);
    }
    plugin.InterpolationFinish();
}

void RunPlainBlock(TestPlugin& plugin)
{
    RunPlainBlock(plugin, [] {});
}

// The block processor: cuts the block where the events say and records the effective value at every sample
// and at every cut. subLimit is its own sub-block limit.
struct Recorder
{
    std::vector<double> samples;
    std::map<int64_t, double> cuts;
    std::vector<int32_t> lengths;
    int64_t position = 0;

    void RunBlock(Plugin& plugin, int32_t length, int32_t subLimit, int32_t smoothLimit, int32_t row = 0)
    {
        const ZLockGuard guard = ZLockGuard::Wait(plugin.GetBlockLock());
        int32_t limit = subLimit;
        int32_t n = plugin.InterpolationPrepare(length, limit, smoothLimit);
        int32_t done = 0;
        while (done < length)
        {
            n = std::clamp(n, 1, length - done);
            cuts[position] = plugin.P(row).GetEffectiveValue();
            lengths.push_back(n);
            for (int32_t i = 0; i < n; ++i)
                samples.push_back(plugin.P(row).GetEffectiveValue());
            done += n;
            position += n;
            n = plugin.InterpolationProcess(n, std::min(limit, std::max(length - done, 1)));
        }
        plugin.InterpolationFinish();
    }
};

class ZParameterEventsTest : public testsupport::LoggedLibraryTest
{
};
}

TEST_F(ZParameterEventsTest, ChangesDueNowAreAppliedAtOnce)
{
    Plugin plugin;
    plugin.SetParameterEdited(0, 0, 0.4);
    EXPECT_DOUBLE_EQ(plugin.P().GetEffectiveValue(), 0.4);
    EXPECT_EQ(plugin.GetPendingEventCount(), 0);
    plugin.SetSampleAccurateEvents(false);
    plugin.SetParameterEdited(100, 0, 0.6);
    EXPECT_DOUBLE_EQ(plugin.P().GetEffectiveValue(), 0.6);
    plugin.SetSampleAccurateEvents(true);
    // A point that does not move the value holds it up to its time (a host's step is such a point and the new
    // value after it); at the block end it makes no curve.
    plugin.SetParameterEdited(100, 0, 0.6);
    EXPECT_EQ(plugin.GetPendingEventCount(), 1);
    plugin.SetParameterEdited(101, 0, 0.2);
    Recorder recorder;
    recorder.RunBlock(plugin, 256, 16, 16);
    EXPECT_EQ(recorder.cuts[96], 0.6);
    EXPECT_EQ(recorder.cuts[100], 0.6);
    EXPECT_EQ(recorder.cuts[101], 0.2);
    EXPECT_EQ(plugin.GetPendingEventCount(), 0);
    plugin.SetParameterEdited(2147483647, 0, 0.2);
    EXPECT_EQ(plugin.GetPendingEventCount(), 0);
}

TEST_F(ZParameterEventsTest, LaterEventsAreDroppedByAnEarlierOne)
{
    Plugin plugin;
    plugin.SetParameterEdited(100, 0, 0.5);
    plugin.SetParameterEdited(50, 0, 0.25);
    plugin.SetParameterEdited(200, 0, 1.0);
    Recorder recorder;
    recorder.RunBlock(plugin, 256, 4096, 4096);
    EXPECT_EQ(recorder.lengths, (std::vector<int32_t>{50, 150, 56}));
    EXPECT_EQ(recorder.cuts[50], 0.25);
    EXPECT_EQ(recorder.cuts[200], 1.0);
    EXPECT_EQ(plugin.GetPendingEventCount(), 0);
}

TEST_F(ZParameterEventsTest, ASixtyFifthEventOverwritesTheLastPoint)
{
    Plugin plugin;
    for (int32_t t = 1; t <= 64; ++t)
        plugin.SetParameterEdited(t, 0, (t % 2) * 0.5 + 0.1);
    plugin.SetParameterEdited(500, 0, 0.9);
    Recorder recorder;
    recorder.RunBlock(plugin, 512, 4096, 4096);
    // The first event and 63 more fill the 64 points; the 64th and 65th overwrite the last one.
    EXPECT_EQ(recorder.cuts.count(62), 1u);
    EXPECT_EQ(recorder.cuts.count(63), 0u);
    EXPECT_EQ(recorder.cuts.count(64), 0u);
    EXPECT_EQ(recorder.cuts[500], 0.9);
    EXPECT_EQ(recorder.samples.back(), 0.9);
}

TEST_F(ZParameterEventsTest, BlockEndEventsBecomeTheFinalValue)
{
    Plugin plugin;
    plugin.SetParameterEdited(10, 0, 0.2);
    plugin.SetParameterEdited(300, 0, 0.3);
    plugin.SetParameterEdited(kEnd, 0, 0.8);
    Recorder recorder;
    recorder.RunBlock(plugin, 128, 4096, 4096);
    EXPECT_EQ(recorder.cuts[10], 0.2);
    // The end event replaced the later one and is reached at the block's end.
    EXPECT_DOUBLE_EQ(plugin.P().GetEffectiveValue(), 0.8);
    EXPECT_EQ(plugin.GetPendingEventCount(), 0);
}

TEST_F(ZParameterEventsTest, PointsAtOneTimeApplyTheLaterValue)
{
    Plugin plugin;
    plugin.SetParameterEdited(40, 0, 0.2);
    plugin.SetParameterEdited(40, 0, 0.7);
    Recorder recorder;
    recorder.RunBlock(plugin, 64, 4096, 4096);
    EXPECT_EQ(recorder.cuts[40], 0.7);
    EXPECT_EQ(recorder.samples.back(), 0.7);

    ZAutomationEventNode step;
    step.count = 2;
    step.points[0] = {0, 0.1};
    step.points[1] = {0, 0.9};
    EXPECT_EQ(step.ValueNow(), 0.9);
}

TEST_F(ZParameterEventsTest, SmoothParametersAreCutAtTheSmoothLimit)
{
    Plugin plugin;
    plugin.P().SetFlagBits(ZParameter::kFlagSmooth);
    plugin.SetParameterEdited(100, 0, 1.0);
    Recorder recorder;
    recorder.RunBlock(plugin, 128, 4096, 32);
    EXPECT_EQ(recorder.lengths, (std::vector<int32_t>{32, 32, 32, 4, 28}));
    EXPECT_DOUBLE_EQ(recorder.cuts[32], 0.32);
    EXPECT_DOUBLE_EQ(recorder.cuts[100], 1.0);
}

TEST_F(ZParameterEventsTest, EditorRampsReachTheTargetOnTheirLastSample)
{
    Plugin plugin;
    plugin.SetSampleRate(48000);
    plugin.SetGUIRampLength(960);
    plugin.MarkBlockProcessed();
    plugin.P().SetNormalized(1.0);
    plugin.SetParameterFromGUI(0, 1.0);
    Recorder recorder;
    for (int block = 0; block < 3; ++block)
        recorder.RunBlock(plugin, 512, 4096, 4096);
    EXPECT_EQ(recorder.cuts[960], 1.0);
    EXPECT_NEAR(recorder.cuts[512], 512.0 / 960, 1e-12);
    EXPECT_EQ(plugin.GetPendingEventCount(), 0);
    EXPECT_EQ(recorder.samples[959], 512.0 / 960);
}

TEST_F(ZParameterEventsTest, AnyCutSamplesTheSameCurve)
{
    // The same host block with the same events, cut by sub-block limits from 1 to the whole block: every cut
    // applies the value the one-sample cuts give at that sample.
    auto run = [](int32_t limit)
    {
        Plugin plugin;
        plugin.SetParameterEdited(37, 0, 0.9);
        plugin.SetParameterEdited(300, 0, 0.1);
        plugin.SetParameterEdited(301, 0, 0.6);
        plugin.SetParameterEdited(777, 0, 0.3);
        Recorder recorder;
        recorder.RunBlock(plugin, 1024, limit, limit);
        return recorder;
    };
    const Recorder reference = run(1);
    ASSERT_EQ(reference.samples.size(), 1024u);
    EXPECT_EQ(reference.samples[37], 0.9);
    EXPECT_EQ(reference.samples[300], 0.1);
    EXPECT_EQ(reference.samples[301], 0.6);
    EXPECT_EQ(reference.samples[777], 0.3);
    EXPECT_NEAR(reference.samples[168], 0.9 + (0.1 - 0.9) * (168 - 37) / 263.0, 1e-12);
    for (int32_t limit : {1024, 256, 100, 37, 7})
    {
        SCOPED_TRACE(limit);
        const Recorder cut = run(limit);
        for (const auto& [position, value] : cut.cuts)
            EXPECT_EQ(value, reference.samples[size_t(position)]) << "cut at " << position;
        for (int32_t event : {37, 300, 301, 777})
            EXPECT_EQ(cut.cuts.count(event), 1u) << "no cut at " << event;
    }
}

TEST_F(ZParameterEventsTest, HostBlockSizesDoNotChangeARampAcrossBlocks)
{
    auto run = [](int32_t blockSize, int32_t limit)
    {
        Plugin plugin;
        plugin.SetParameterEdited(700, 0, 1.0);
        Recorder recorder;
        for (int32_t done = 0; done < 1024; done += blockSize)
            recorder.RunBlock(plugin, std::min(blockSize, 1024 - done), limit, limit);
        return recorder;
    };
    const Recorder reference = run(1024, 1);
    for (int32_t blockSize : {512, 100, 33, 1})
    {
        SCOPED_TRACE(blockSize);
        const Recorder split = run(blockSize, 1);
        EXPECT_EQ(split.samples, reference.samples);
        const Recorder coarse = run(blockSize, 4096);
        for (const auto& [position, value] : coarse.cuts)
            EXPECT_EQ(value, reference.samples[size_t(position)]) << "cut at " << position;
    }
}

TEST_F(ZParameterEventsTest, AHostValueDueNowReplacesAPendingCurve)
{
    Plugin plugin;
    plugin.SetParameterEdited(500, 0, 1.0);
    Recorder recorder;
    recorder.RunBlock(plugin, 100, 4096, 4096);
    plugin.SetParameterEdited(0, 0, 0.25);
    recorder.RunBlock(plugin, 100, 4096, 4096);
    EXPECT_EQ(recorder.samples.back(), 0.25);
    EXPECT_EQ(plugin.GetPendingEventCount(), 0);
}

TEST_F(ZParameterEventsTest, FlushRecycleAndCancel)
{
    Plugin plugin(3);
    plugin.SetParameterEdited(100, 0, 0.5);
    plugin.SetParameterEdited(100, 1, 0.7);
    plugin.SetParameterEdited(100, 2, 0.9);
    EXPECT_EQ(plugin.GetPendingEventCount(), 3);
    plugin.CancelPendingEvent(1);
    EXPECT_EQ(plugin.GetPendingEventCount(), 2);
    plugin.UpdateLatency();
    int32_t limit = 4096;
    {
        const ZLockGuard guard = ZLockGuard::Wait(plugin.GetBlockLock());
        EXPECT_EQ(plugin.InterpolationPrepare(256, limit, 4096), 256);
    }
    EXPECT_EQ(plugin.P(0).GetEffectiveValue(), 0.5);
    EXPECT_EQ(plugin.P(1).GetEffectiveValue(), 0);
    EXPECT_EQ(plugin.P(2).GetEffectiveValue(), 0.9);
    EXPECT_EQ(plugin.GetPendingEventCount(), 0);
    EXPECT_EQ(plugin.GetEventFlags() & ZAudioPluginBase::kEventFlushPending, 0);
}

// A flush asked for by a set-up or a load before any block ran ends the curves queued before it, not a change the
// host queues afterwards for the coming block.
TEST_F(ZParameterEventsTest, AFlushLeavesChangesQueuedAfterIt)
{
    Plugin plugin(2);
    plugin.SetParameterEdited(100, 1, 0.7);
    plugin.UpdateLatency();
    plugin.SetParameterEdited(100, 0, 0.5);
    EXPECT_EQ(plugin.P(1).GetEffectiveValue(), 0.7);
    EXPECT_EQ(plugin.GetPendingEventCount(), 1);
    Recorder recorder;
    recorder.RunBlock(plugin, 256, 4096, 4096);
    EXPECT_EQ(recorder.cuts[0], 0.0);
    EXPECT_EQ(recorder.cuts[100], 0.5);
}

TEST_F(ZParameterEventsTest, OversamplingMapsHostTimes)
{
    Plugin plugin;
    plugin.SetEventTimeMapping(4, 10);
    plugin.SetParameterEdited(25, 0, 0.5);
    Recorder recorder;
    recorder.RunBlock(plugin, 256, 4096, 4096);
    EXPECT_EQ(recorder.cuts[110], 0.5);
}

TEST_F(ZParameterEventsTest, TheAudioSideAllocatesNothingAndTakesNoLock)
{
    Plugin plugin(64);
    const ZLockGuard guard = ZLockGuard::Wait(plugin.GetBlockLock());
    std::vector<double> sink;
    sink.reserve(1 << 16);
    auto block = [&]
    {
        for (int32_t row = 0; row < 64; ++row)
            plugin.SetParameterEdited(1 + row * 7, row, (row % 5) * 0.2 + 0.05);
        RunPlainBlock(plugin,
                      [&] { sink.push_back(plugin.P(3).GetEffectiveValue() + plugin.P(3).GetEffectiveNormalized()); });
    };
    block();  // warm: every row has had its curve once
    EXPECT_REALTIME_SAFE(block());
    EXPECT_REALTIME_SAFE(block());
    EXPECT_EQ(plugin.GetPendingEventCount(), 0);
}

// The table reserves a node per row: the first curves of every row, with no block run before, take them without
// allocating; a second reservation keeps the nodes taken and those still waiting, and makes only the missing ones.
TEST_F(ZParameterEventsTest, ReservedNodesServeEveryRowsFirstCurve)
{
    Plugin plugin(300);
    ASSERT_GE(plugin.GetFreeEventCount(), 300);
    const int32_t reserved = plugin.GetFreeEventCount();
    const ZLockGuard guard = ZLockGuard::Wait(plugin.GetBlockLock());
    EXPECT_REALTIME_SAFE({
        for (int32_t row = 0; row < 300; ++row)
            plugin.SetParameterEdited(1 + row, row, 0.25 + 0.5 * double(row % 2));
    });
    EXPECT_EQ(plugin.GetPendingEventCount(), 300);
    EXPECT_EQ(plugin.GetFreeEventCount(), reserved - 300);
    plugin.ReserveEventNodes(reserved + 20);
    EXPECT_EQ(plugin.GetPendingEventCount() + plugin.GetFreeEventCount(), reserved + 20);
    RunPlainBlock(plugin);
    EXPECT_EQ(plugin.GetPendingEventCount(), 0);
    EXPECT_EQ(plugin.GetFreeEventCount(), reserved + 20);
    for (int32_t row = 0; row < 300; ++row)
        EXPECT_EQ(plugin.P(row).GetEffectiveNormalized(), 0.25 + 0.5 * double(row % 2)) << row;
}

// A few nodes more for a table whose nodes all still wait untaken: the new ones and the waiting ones all serve
// first curves without allocating, and every one comes back after the block.
TEST_F(ZParameterEventsTest, TopUpOfUntakenNodesKeepsEveryNodeServing)
{
    Plugin plugin(300);
    const int32_t reserved = plugin.GetFreeEventCount();
    ASSERT_GE(reserved, 300);
    for (const int32_t more : {5, 1, 400})
    {
        const int32_t before = plugin.GetFreeEventCount();
        plugin.ReserveEventNodes(before + more);
        EXPECT_EQ(plugin.GetFreeEventCount(), before + more) << more;
    }
    const int32_t total = plugin.GetFreeEventCount();
    const ZLockGuard guard = ZLockGuard::Wait(plugin.GetBlockLock());
    EXPECT_REALTIME_SAFE({
        for (int32_t row = 0; row < 300; ++row)
            plugin.SetParameterEdited(1 + row, row, 0.75);
    });
    EXPECT_EQ(plugin.GetPendingEventCount(), 300);
    EXPECT_EQ(plugin.GetFreeEventCount(), total - 300);
    RunPlainBlock(plugin);
    EXPECT_EQ(plugin.GetPendingEventCount(), 0);
    EXPECT_EQ(plugin.GetFreeEventCount(), total);
    for (int32_t row = 0; row < 300; ++row)
        EXPECT_EQ(plugin.P(row).GetEffectiveNormalized(), 0.75) << row;
}

// A table reserves nodes for the rows the audio thread may edit, not for every row: the host's rows and a spare
// set. Hidden rows beyond them: an audio thread finding every node taken applies a change at once rather than
// allocate; any other thread still queues its curve, allocating the node, which stays for later curves.
TEST_F(ZParameterEventsTest, TheAudioThreadBeyondTheReservedNodesAppliesChangesAtOnce)
{
    struct Hidden : TestPlugin
    {
        Hidden()
        {
            for (int32_t i = 0; i < 300; ++i)
            {
                values.emplace_back(0, 1, 0);
                values.back().InitReal(this, "P", "P", "");
                values.back().SetFlagBits(ZParameter::kFlagHostVisible, false);
            }
            Initialize();
        }
        std::deque<ZValueParameter> values;
    } plugin;
    const int32_t reserved = plugin.GetFreeEventCount();
    ASSERT_EQ(plugin.GetHostParameterCount(), 0);
    ASSERT_EQ(reserved, ZAudioPluginBase::kAudioEventSpare);
    auto runBlock = [&] { RunPlainBlock(plugin); };
    std::thread audio(
        [&]
        {
            ZAudioPluginBase::MarkAudioThread();
            const ZLockGuard guard = ZLockGuard::Wait(plugin.GetBlockLock());
            EXPECT_REALTIME_SAFE({
                for (int32_t row = 0; row < 300; ++row)
                    plugin.SetParameterEdited(100, row, 0.5);
            });
            EXPECT_EQ(plugin.GetPendingEventCount(), reserved);
            EXPECT_EQ(plugin.GetFreeEventCount(), 0);
            // The first rows took the nodes and wait for their time; the rest moved at once.
            for (int32_t row = 0; row < 300; ++row)
                EXPECT_EQ(plugin.values[size_t(row)].GetEffectiveNormalized(), row < reserved ? 0.0 : 0.5) << row;
            runBlock();
        });
    audio.join();
    EXPECT_EQ(plugin.GetFreeEventCount(), reserved);
    const ZLockGuard guard = ZLockGuard::Wait(plugin.GetBlockLock());
    for (int32_t row = 0; row < 300; ++row)
        plugin.SetParameterEdited(100, row, 0.25);
    EXPECT_EQ(plugin.GetPendingEventCount(), 300);
    runBlock();
    EXPECT_EQ(plugin.GetFreeEventCount(), 300);
    for (int32_t row = 0; row < 300; ++row)
        EXPECT_EQ(plugin.values[size_t(row)].GetEffectiveNormalized(), 0.25) << row;
}
