// Automation and gestures: editor changes reach the host inside edit gestures, host changes reach the
// parameters, and the host's echo is not sent back.
#include "library/params/host/ZAudioPluginBase.h"
#include "library/params/host/ZAudioPluginInterface.h"
#include "tests/params/ZParamsTestSupport.h"
#include "tests/support/ZLoggedLibraryTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using testsupport::FakeClock;
using testsupport::RecordingAdapter;
using testsupport::TestPlugin;

namespace
{
using Calls = std::vector<std::string>;

struct Plugin : TestPlugin
{
    Plugin()
    {
        SetClock(clock);
        size.InitReal(this, "Size", "Size", "");
        hidden.InitReal(this, "Hidden", "Hidden", "");
        hidden.SetFlagBits(ZParameter::kFlagHostVisible, false);
        mode.InitSwitch(this, "Mode", "Mode", "", false, 0, false);
        SetSampleRate(48000);
        SetGUIRampLength(960);
    }
    FakeClock clock;
    ZValueParameter size{0, 1, 0};
    ZValueParameter hidden{0, 1, 0};
    ZSwitchParameter mode;
};

class ZAutomationTest : public testsupport::LoggedLibraryTest
{
protected:
    void SetUp() override
    {
        LoggedLibraryTest::SetUp();
        plugin.Initialize();
        plugin.GetUndoSuppression() = 0;
    }

    // An editor control changed a value.
    void Edit(ZParameter& parameter, double value)
    {
        parameter.SetNormalized(value);
        parameter.SetValueNotify(true, false, true);
    }

    Plugin plugin;
    RecordingAdapter adapter{plugin};
};
}

TEST_F(ZAutomationTest, EditsReachTheHostInsideOneGestureClosedAfterASecond)
{
    Edit(plugin.size, 0.3);
    plugin.clock.Advance(500);
    Edit(plugin.size, 0.4);
    EXPECT_EQ(adapter.calls, (Calls{"begin 0", "set 0", "set 0"}));
    plugin.clock.Advance(1000);
    adapter.ReleaseStaleGestures();
    EXPECT_EQ(adapter.GetGestureCount(), 1);
    plugin.clock.Advance(1);
    adapter.ReleaseStaleGestures();
    EXPECT_EQ(adapter.calls, (Calls{"begin 0", "set 0", "set 0", "end 0"}));
    EXPECT_EQ(adapter.GetGestureCount(), 0);
}

TEST_F(ZAutomationTest, TinyMovesAreNeitherSentNorRecorded)
{
    Edit(plugin.size, 0.3);
    const int32_t steps = plugin.GetUndoHistory().GetCount();
    Edit(plugin.size, 0.3 + 5e-9);
    EXPECT_EQ(adapter.values.size(), 1u);
    EXPECT_EQ(plugin.GetUndoHistory().GetCount(), steps);
}

TEST_F(ZAutomationTest, RowsBeyondThePublicCountAreRecordedButNotSent)
{
    ASSERT_EQ(plugin.GetHostParameterCount(), 2);
    const int32_t hiddenRow = plugin.IndexOfParameter(&plugin.hidden);
    ASSERT_EQ(hiddenRow, 2);
    Edit(plugin.hidden, 0.6);
    EXPECT_TRUE(adapter.calls.empty());
    EXPECT_EQ(plugin.GetUndoHistory().GetCount(), 1);
    EXPECT_EQ(adapter.SendAutomation(hiddenRow, 0.2), 2);
    // A control's gesture on such a row (the editor's bypass button) tells the host nothing either: a VST 2 host
    // would index its parameters with it.
    ZGestureRecord begin{nullptr, ZGestureRecord::kBegin, 0};
    plugin.hidden.SendGesture(begin);
    ZGestureRecord end{nullptr, ZGestureRecord::kEnd, 0};
    plugin.hidden.SendGesture(end);
    EXPECT_TRUE(adapter.calls.empty());
    EXPECT_EQ(adapter.GetGestureCount(), 0);
}

TEST_F(ZAutomationTest, TheHostsEchoIsNotSentBack)
{
    struct EchoingAdapter : RecordingAdapter
    {
        using RecordingAdapter::RecordingAdapter;
        int32_t SetParameterAutomated(int32_t row, double value) override
        {
            RecordingAdapter::SetParameterAutomated(row, value);
            // The host answers at once with the same value.
            GetPlugin().SetParameterFromHost(0, row, value);
            return 1;
        }
    };
    Plugin other;
    other.Initialize();
    other.GetUndoSuppression() = 0;
    EchoingAdapter echoing(other);
    other.SetHostChangesImmediate(true);
    other.size.SetNormalized(0.7);
    other.size.SetValueNotify(true, false, false);
    EXPECT_EQ(echoing.values.size(), 1u);
    EXPECT_EQ(other.GetAutomationCounter().load(), 0);
}

// Values going to the host from several threads at once: each thread's own mark holds until it ends it (an end
// that once reset the counter to 0 could undo a begin of another thread in between), and ends never take the
// counter below 0.
TEST_F(ZAutomationTest, RaceOwnAutomationMarksOfSeveralThreadsNeverUndoEachOther)
{
    std::atomic<int32_t> unmarked{0};
    const auto marker = [&]
    {
        for (int32_t i = 0; i < 50000; ++i)
        {
            plugin.BeginOwnAutomation();
            if (plugin.GetAutomationCounter().load() < 1)
                unmarked.fetch_add(1);
            plugin.EndOwnAutomation();
        }
    };
    std::thread a(marker), b(marker), c(marker);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(unmarked.load(), 0);
    EXPECT_EQ(plugin.GetAutomationCounter().load(), 0);
    plugin.EndOwnAutomation();
    EXPECT_EQ(plugin.GetAutomationCounter().load(), 0);
}

TEST_F(ZAutomationTest, SendAllAutomationSendsMovedValuesAndEndsGestures)
{
    adapter.BeginGesture(1);
    plugin.size.SetNormalized(0.9);
    plugin.mode.SetNormalized(1);
    adapter.SendAllAutomation();
    EXPECT_EQ(adapter.calls, (Calls{"begin 1", "automate 0", "automate 1", "end 1"}));
    adapter.calls.clear();
    adapter.SendAllAutomation();
    EXPECT_TRUE(adapter.calls.empty());
    // During it, changes are not sent; SendAutomation itself still works.
    plugin.GetAutomationCounter() = 1;
    Edit(plugin.size, 0.1);
    EXPECT_TRUE(adapter.calls.empty());
    adapter.SendAutomation(0, 0.1);
    EXPECT_EQ(adapter.calls, (Calls{"begin 0", "set 0"}));
    EXPECT_EQ(plugin.GetAutomationCounter().load(), 1);
    plugin.GetAutomationCounter() = 0;
}

TEST_F(ZAutomationTest, GesturesFromControls)
{
    ZGestureRecord begin{nullptr, ZGestureRecord::kBegin, 0};
    plugin.size.SendGesture(begin);
    ZGestureRecord end{nullptr, ZGestureRecord::kEnd, 0};
    plugin.size.SendGesture(end);
    EXPECT_EQ(adapter.calls, (Calls{"begin 0", "end 0"}));
    EXPECT_EQ(plugin.editBegins, std::vector<int32_t>{0});
    EXPECT_EQ(plugin.editEnds, std::vector<int32_t>{0});

    // A click with modifier keys opens the menu only when the modifier state matches the global option.
    ZGestureRecord plain{nullptr, ZGestureRecord::kModifiedClick, 0};
    plugin.size.SendGesture(plain);
    EXPECT_EQ(plain.kind, ZGestureRecord::kConsumed);
    ZGestureRecord modified{nullptr, ZGestureRecord::kModifiedClick, 0x10};
    plugin.size.SendGesture(modified);
    EXPECT_EQ(modified.kind, ZGestureRecord::kModifiedClick);
    SetSwapModifiedClicks(true);
    plugin.size.SendGesture(modified);
    SetSwapModifiedClicks(false);
    EXPECT_EQ(modified.kind, ZGestureRecord::kConsumed);
    EXPECT_EQ(plugin.menuRows.size(), 2u);
}

TEST_F(ZAutomationTest, EditorChangesRampWhileAudioRunsElseApplyAtOnce)
{
    plugin.MarkBlockProcessed();
    Edit(plugin.size, 0.5);
    EXPECT_EQ(plugin.size.GetEffectiveValue(), 0);
    EXPECT_EQ(plugin.GetPendingEventCount(), 1);
    plugin.clock.Advance(1025);
    Edit(plugin.size, 0.8);
    EXPECT_DOUBLE_EQ(plugin.size.GetEffectiveValue(), 0.8);
    EXPECT_EQ(plugin.GetPendingEventCount(), 0);
}

TEST_F(ZAutomationTest, HostChanges)
{
    // Immediate parameters apply at once; others are queued while audio runs.
    plugin.SetParameterFromHost(100, 1, 1.0);
    EXPECT_TRUE(plugin.mode.GetState());
    EXPECT_EQ(plugin.mode.GetEffectiveNormalized(), 1);
    plugin.SetParameterFromHost(100, 0, 0.5);
    EXPECT_EQ(plugin.size.GetCurrentValue(), 0.5);
    EXPECT_EQ(plugin.size.GetEffectiveValue(), 0);
    EXPECT_EQ(plugin.GetPendingEventCount(), 1);
    // While set-up has run and no block yet, host changes are immediate.
    plugin.SetHostChangesImmediate(true);
    plugin.SetParameterFromHost(100, 0, 0.25);
    EXPECT_EQ(plugin.size.GetEffectiveValue(), 0.25);
    // Rows beyond the public count are refused with an adapter attached.
    plugin.SetParameterFromHost(0, 2, 0.9);
    EXPECT_EQ(plugin.hidden.GetCurrentValue(), 0);
}

// An immediate value that a host changes inside a block (as VST 3 hands changes over) steps on its own sample,
// without a ramp, so that the same automation lands alike in every block size; at the block's start it applies
// at once.
TEST_F(ZAutomationTest, ImmediateHostChangesInsideABlockStepOnTheirSample)
{
    plugin.size.SetFlagBits(ZParameter::kFlagImmediate, true);
    plugin.SetParameterFromHost(0, 0, 0.25);
    EXPECT_DOUBLE_EQ(plugin.size.GetEffectiveNormalized(), 0.25);
    plugin.SetParameterFromHost(100, 0, 0.75);
    EXPECT_DOUBLE_EQ(plugin.size.GetEffectiveNormalized(), 0.25);
    EXPECT_EQ(plugin.GetPendingEventCount(), 1);
    int32_t limit = 1024;
    EXPECT_EQ(plugin.InterpolationPrepare(512, limit, 32), 100);
    EXPECT_DOUBLE_EQ(plugin.size.GetEffectiveNormalized(), 0.25) << "held up to its sample";
    EXPECT_EQ(plugin.InterpolationProcess(100, limit), limit);
    EXPECT_DOUBLE_EQ(plugin.size.GetEffectiveNormalized(), 0.75);
    plugin.InterpolationFinish();
    EXPECT_EQ(plugin.GetPendingEventCount(), 0);
}

TEST_F(ZAutomationTest, HostChangesOnTheAudioThreadAreDroppedWhileALoadHoldsTheLocks)
{
    std::atomic<bool> held{false}, release{false};
    std::thread loader(
        [&]
        {
            const ZLockGuard guard = ZLockGuard::Wait(plugin.GetProcessingLock());
            held = true;
            while (!release)
                std::this_thread::yield();
        });
    while (!held)
        std::this_thread::yield();
    std::thread audio(
        [&]
        {
            ZAudioPluginBase::MarkAudioThread();
            plugin.SetParameterFromHost(0, 0, 0.75);
        });
    audio.join();
    release = true;
    loader.join();
    EXPECT_EQ(plugin.size.GetCurrentValue(), 0);
}

// A host's UI thread sets values while blocks run one after another, each holding the processing lock as the
// block processor does: every value is in effect when the call returns.
TEST_F(ZAutomationTest, RaceHostChangesFromAnotherThreadWaitForTheRunningBlock)
{
    std::atomic<bool> done{false};
    std::atomic<int64_t> blocks{0};
    std::thread audio(
        [&]
        {
            ZAudioPluginBase::MarkAudioThread();
            while (!done.load())
            {
                ZLock& lock = plugin.GetProcessingLock();
                if (!lock.Lock(kLockExclusive))
                    continue;
                blocks.fetch_add(1);
                lock.Unlock(kLockExclusive);
                // The host's wait between blocks.
                std::this_thread::yield();
            }
        });
    // The audio thread is running before the first change.
    while (blocks.load() == 0)
        std::this_thread::yield();
    int32_t lost = 0;
    for (int32_t i = 1; i <= 200; ++i)
    {
        const double value = i / 200.0;
        plugin.SetParameterFromHost(0, 0, value);
        if (plugin.size.GetCurrentValue() != value)
            ++lost;
    }
    done = true;
    audio.join();
    EXPECT_EQ(lost, 0);
}

TEST_F(ZAutomationTest, ModuleParametersAreForwardedToTheirModule)
{
    Plugin module;
    module.Initialize();
    TestPlugin host("Host");
    host.AddParameter(&module.size, "Module");
    host.RebuildParameterList(false);
    ASSERT_EQ(host.GetParameterCount(), 1);
    host.SetParameterFromHost(10, 0, 0.4);
    EXPECT_EQ(module.size.GetCurrentValue(), 0.4);
    EXPECT_EQ(module.GetPendingEventCount(), 1);
    EXPECT_EQ(host.GetPendingEventCount(), 0);
}
