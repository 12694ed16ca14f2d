// Undo and redo: merged edit steps, snapshots, the 32-step limit and the buttons.
#include "library/params/host/ZAudioPluginBase.h"
#include "tests/params/ZParamsTestSupport.h"
#include "tests/support/ZLoggedLibraryTest.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>
#include <vector>

using testsupport::FakeClock;
using testsupport::FakeControl;
using testsupport::RecordingAdapter;
using testsupport::TestPlugin;

namespace
{
struct Plugin : TestPlugin
{
    Plugin()
    {
        SetClock(clock);
        for (int i = 0; i < 3; ++i)
        {
            knobs.emplace_back(0, 1, 0);
            knobs.back().InitReal(this, "Knob", ZString("K") + ZString::FromInteger(i), "");
        }
        Initialize();
        GetUndoSuppression() = 0;
    }
    ZValueParameter& Knob(int i) { return knobs[size_t(i)]; }
    // The editor sets knob 0 (its change handler records it), then the clock moves on.
    void Edit(double value, uint64_t thenMs)
    {
        Knob(0).SetNormalized(value);
        Knob(0).SetValueNotify(true, true, false);
        clock.Advance(thenMs);
    }
    // Two undos bring knob 0 to the first two values, two redos to the last two.
    void ExpectUndosAndRedos(double undone, double undoneTwice, double redone, double redoneTwice)
    {
        Undo();
        EXPECT_EQ(Knob(0).GetCurrentValue(), undone);
        Undo();
        EXPECT_EQ(Knob(0).GetCurrentValue(), undoneTwice);
        Redo();
        EXPECT_EQ(Knob(0).GetCurrentValue(), redone);
        Redo();
        EXPECT_EQ(Knob(0).GetCurrentValue(), redoneTwice);
    }
    FakeClock clock;
    std::deque<ZValueParameter> knobs;
};

class ZUndoTest : public testsupport::LoggedLibraryTest
{
protected:
    // An editor edit: the value changes and the host table records the old one.
    void Edit(int knob, double value)
    {
        plugin.Knob(knob).SetNormalized(value);
        plugin.Knob(knob).SetValueNotify(true, true, false);
    }
    std::vector<double> Values() { return {plugin.Knob(0).GetCurrentValue(), plugin.Knob(1).GetCurrentValue()}; }

    Plugin plugin;
    RecordingAdapter adapter{plugin};
};
}

TEST_F(ZUndoTest, RapidEditsOfOneKnobMakeOneStep)
{
    Edit(0, 0.2);
    plugin.clock.Advance(150);
    Edit(0, 0.4);
    ASSERT_EQ(plugin.GetUndoHistory().GetCount(), 1);
    ZUndoStep& step = plugin.GetUndoHistory().GetStep(0);
    ASSERT_EQ(step.GetCount(), 1);
    EXPECT_EQ(step[0].value, 0);
    plugin.Undo();
    EXPECT_EQ(plugin.Knob(0).GetCurrentValue(), 0);
    EXPECT_EQ(plugin.Knob(0).GetEffectiveValue(), 0);
}

TEST_F(ZUndoTest, TheMergeWindowCountsFromTheLastEdit)
{
    Edit(0, 0.2);
    plugin.clock.Advance(150);
    Edit(1, 0.3);  // joins the open step
    EXPECT_EQ(plugin.GetUndoHistory().GetCount(), 1);
    EXPECT_EQ(plugin.GetUndoHistory().GetStep(0).GetCount(), 2);
    plugin.clock.Advance(1500);
    Edit(0, 0.5);  // already in the open step: nothing added
    EXPECT_EQ(plugin.GetUndoHistory().GetCount(), 1);
    plugin.clock.Advance(500);
    Edit(2, 0.5);  // 500 ms later, a row not in the step: a new step
    EXPECT_EQ(plugin.GetUndoHistory().GetCount(), 2);
    plugin.clock.Advance(2000);
    Edit(2, 0.6);  // 2000 ms: a new step
    EXPECT_EQ(plugin.GetUndoHistory().GetCount(), 3);
}

TEST_F(ZUndoTest, AnEditEndGestureClosesTheStep)
{
    Edit(0, 0.2);
    ZGestureRecord end{nullptr, ZGestureRecord::kEnd, 0};
    plugin.Knob(0).SendGesture(end);
    plugin.clock.Advance(10);
    Edit(0, 0.3);
    EXPECT_EQ(plugin.GetUndoHistory().GetCount(), 2);
}

TEST_F(ZUndoTest, FortyStepsKeepTheLastThirtyTwo)
{
    for (int i = 1; i <= 40; ++i)
    {
        plugin.clock.Advance(3000);
        Edit(0, i / 100.0);
    }
    EXPECT_EQ(plugin.GetUndoHistory().GetCount(), 32);
    EXPECT_DOUBLE_EQ(plugin.GetUndoHistory().GetStep(0).begin()->value, 0.08);
    int undone = 0;
    while (plugin.GetUndoHistory().CanUndo() && undone < 100)
    {
        plugin.Undo();
        ++undone;
    }
    // The oldest edits are gone (saving the present by the first Undo takes one more place): undo stops at
    // the 10th value.
    EXPECT_DOUBLE_EQ(plugin.Knob(0).GetCurrentValue(), 0.09);
}

TEST_F(ZUndoTest, UndoSavesThePresentAndRedoRestoresIt)
{
    FakeControl undoButton, redoButton;
    plugin.SetUndoButtons(&undoButton, &redoButton);
    EXPECT_EQ(undoButton.enabled.back(), false);
    Edit(0, 0.2);
    plugin.clock.Advance(3000);
    Edit(1, 0.7);
    EXPECT_EQ(undoButton.enabled.back(), true);
    EXPECT_EQ(redoButton.enabled.back(), false);
    plugin.Undo();
    EXPECT_EQ(Values(), (std::vector<double>{0.2, 0}));
    EXPECT_EQ(redoButton.enabled.back(), true);
    plugin.Undo();
    EXPECT_EQ(Values(), (std::vector<double>{0, 0}));
    EXPECT_EQ(undoButton.enabled.back(), false);
    plugin.Redo();
    EXPECT_EQ(Values(), (std::vector<double>{0.2, 0}));
    plugin.Redo();
    EXPECT_EQ(Values(), (std::vector<double>{0.2, 0.7}));
    EXPECT_EQ(redoButton.enabled.back(), false);
    // Undo right after a Redo to the end takes one step back, and pushes no duplicate of the present.
    const int32_t count = plugin.GetUndoHistory().GetCount();
    plugin.Undo();
    EXPECT_EQ(Values(), (std::vector<double>{0.2, 0}));
    EXPECT_EQ(plugin.GetUndoHistory().GetCount(), count);
    // Undo values reach the host.
    EXPECT_FALSE(adapter.values.empty());
}

TEST_F(ZUndoTest, IdenticalSnapshotsAreDroppedUnlessKept)
{
    plugin.UndoStoreSettings(false);
    plugin.UndoStoreSettings(false);
    EXPECT_EQ(plugin.GetUndoHistory().GetCount(), 1);
    plugin.UndoStoreSettings(true);
    EXPECT_EQ(plugin.GetUndoHistory().GetCount(), 2);
}

TEST_F(ZUndoTest, SnapshotsRestoreTheSettings)
{
    // Two state loads, each followed by its snapshot.
    plugin.Knob(0).SetNormalized(0.3);
    plugin.UndoStoreSettings(false);
    plugin.Knob(0).SetNormalized(0.8);
    plugin.Knob(1).SetNormalized(0.5);
    plugin.UndoStoreSettings(false);
    EXPECT_EQ(plugin.GetRecord(1).GetLastValue(), 0.5);
    plugin.Undo();
    EXPECT_EQ(Values(), (std::vector<double>{0.3, 0.0}));
    EXPECT_EQ(plugin.loadedGUI, 1);
    EXPECT_TRUE(IsPresetTree(plugin.GetUndoHistory().GetStep(0).GetSnapshot()));
    plugin.Redo();
    EXPECT_EQ(Values(), (std::vector<double>{0.8, 0.5}));
}

TEST_F(ZUndoTest, NothingIsRecordedWhileSuppressed)
{
    plugin.GetUndoSuppression() = 1;
    Edit(0, 0.3);
    EXPECT_EQ(plugin.GetUndoHistory().GetCount(), 0);
    plugin.GetUndoSuppression() = 0;
    ZAudioPluginBase::GetGlobalUndoSuppression() = 1;
    Edit(0, 0.4);
    ZAudioPluginBase::GetGlobalUndoSuppression() = 0;
    EXPECT_EQ(plugin.GetUndoHistory().GetCount(), 0);
    plugin.Undo();
    plugin.Redo();
    EXPECT_EQ(plugin.Knob(0).GetCurrentValue(), 0.4);
}

// The host knows the value it set: an undo of a later editor edit returns to it, and the host's change is no step
// of its own. On the audio thread (VST 2 hands values over there) taking it allocates nothing and never waits.
TEST_F(ZUndoTest, AnEditAfterAHostChangeUndoesToTheHostsValue)
{
    for (const bool audio : {true, false})
    {
        SCOPED_TRACE(audio ? "audio thread" : "host UI thread");
        Plugin p;
        RecordingAdapter a{p};
        p.Edit(0.2, 3000);
        const size_t sent = a.values.size();
        std::thread host(
            [&]
            {
                if (!audio)
                {
                    p.SetParameterFromHost(0, 0, 0.6);
                    return;
                }
                ZAudioPluginBase::MarkAudioThread();
                const auto counts = testsupport::CountRealtimeViolations([&] { p.SetParameterFromHost(0, 0, 0.6); });
                EXPECT_TRUE(counts.Clean()) << counts;
            });
        host.join();
        ASSERT_EQ(p.Knob(0).GetCurrentValue(), 0.6);
        // Not sent back to the host, and no step.
        EXPECT_EQ(a.values.size(), sent);
        EXPECT_EQ(p.GetUndoHistory().GetCount(), 1);
        p.Edit(0.9, 3000);
        p.ExpectUndosAndRedos(0.6, 0.0, 0.6, 0.9);
    }
}

// A host's change between two edits that would merge (a drag, or edits within the merge window) splits them: the
// later ones undo to the host's value, the earlier ones to the value before them. The host's echo of a value sent
// (VST 2 hands it back as a float) splits nothing.
TEST_F(ZUndoTest, AHostChangeBetweenMergingEditsSplitsThemAtTheHostsValue)
{
    Plugin p;
    RecordingAdapter a{p};
    p.Edit(0.2, 100);
    p.Edit(0.3, 100);
    p.SetParameterFromHost(0, 0, double(float(0.3)));
    p.Edit(0.4, 100);
    EXPECT_EQ(p.GetUndoHistory().GetCount(), 1);
    p.SetParameterFromHost(0, 0, 0.6);
    p.Edit(0.7, 100);
    p.Edit(0.9, 100);
    EXPECT_EQ(p.GetUndoHistory().GetCount(), 2);
    p.ExpectUndosAndRedos(0.6, 0.0, 0.6, 0.9);
}

TEST(ZUndoHistory, StepsBackAndForward)
{
    ZUndoHistory history;
    EXPECT_THROW(history.StepBack(), ZException);
    EXPECT_THROW(history.StepForward(), ZException);
    for (int i = 0; i < 3; ++i)
    {
        auto step = std::make_unique<ZUndoStep>(ZUndoStep::kValues);
        step->Add(i, i);
        history.Push(std::move(step), false);
    }
    EXPECT_EQ(history.GetPosition(), 3);
    EXPECT_EQ(history.StepBack()[0].row, 1);
    EXPECT_EQ(history.StepForward()[0].row, 2);
    EXPECT_TRUE(history.IsAtRedoPoint());
    history.StepBack();
    history.StepBack();
    // A new step drops the steps after the position.
    history.Push(std::make_unique<ZUndoStep>(ZUndoStep::kValues), false);
    EXPECT_EQ(history.GetCount(), 1);
    EXPECT_FALSE(history.IsAtRedoPoint());
}
