#include "library/core/ZSystem.h"
#include "library/core/threads/ZEvent.h"
#include "library/gui/window/ZGUIConfiguration.h"
#include "library/gui/window/ZTimer.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace gui_test;

namespace
{
// Records the order of what a tick runs.
class ZTickRecorder : public ZWatchList
{
public:
    std::vector<std::string>* log = nullptr;
    ZEvent24* repost = nullptr;
    void OnTick(ZEventPayload16*) { log->push_back("subscriber"); }
    void OnPending(ZEventPayloadWords<1>* payload)
    {
        log->push_back("pending " + std::to_string(payload->words[0]));
        if (repost != nullptr && payload->words[0] == 1)
            repost->QueuePayload(ZEventPayloadWords<1>{nullptr, nullptr, {99}});
    }
};

ZString Text(const char* s) { return ZString(s, int32_t(std::char_traits<char>::length(s))); }
}  // namespace

using GuiTickTest = ZGuiFixture;

TEST_F(GuiTickTest, TickRunsSubscribersThenPendingEventsThenDeferredInvalidationsThenFlush)
{
    std::vector<std::string> log;
    ZControl& window = MakeWindow(100, 80);
    auto* box = new ZTestBox(&window, "box", ZColor(0xFF2040A0u), &log);
    box->SetBounds(10, 10, 20, 20);
    const uint64_t id = Open(window);
    Tick();
    log.clear();

    ZTickRecorder recorder;
    recorder.log = &log;
    ZEvent24 event;
    event.Connect(&recorder, &ZTickRecorder::OnPending);
    root_->GetTickEvent().Connect(&recorder, &ZTickRecorder::OnTick);
    recorder.repost = &event;
    for (uint64_t i = 1; i <= 3; ++i)
        event.QueuePayload(ZEventPayloadWords<1>{nullptr, nullptr, {i}});
    root_->DeferInvalidation(box);
    EXPECT_FALSE(window.HasPendingFlush());

    const int32_t presents = system_->GetPresentCount(id);
    Tick();
    // The event posted by a pending event waits for the next tick; the deferred box is painted after them.
    EXPECT_EQ(log, (std::vector<std::string>{"subscriber", "pending 1", "pending 2", "pending 3", "paint box"}));
    EXPECT_EQ(system_->GetPresentCount(id), presents + 1);
    EXPECT_EQ(system_->GetLastPresentedArea(id), (ZRect{10, 10, 29, 29}));
    log.clear();
    Tick();
    EXPECT_EQ(log, (std::vector<std::string>{"subscriber", "pending 99"}));
    root_->GetTickEvent().Disconnect(&recorder);
}

TEST_F(GuiTickTest, AWarningBoxSuspendsTicksAndTheNextTickRunsWhatAccumulated)
{
    std::vector<std::string> log;
    ZTickRecorder recorder;
    recorder.log = &log;
    ZEvent24 event;
    event.Connect(&recorder, &ZTickRecorder::OnPending);
    root_->GetTickEvent().Connect(&recorder, &ZTickRecorder::OnTick);
    static ZOffscreenWindowSystem* system = nullptr;
    static ZWindows* root = nullptr;
    system = system_;
    root = root_;
    // The box's own loop runs GUI ticks while it is open: they must do nothing.
    SetWarningBoxHook([](const ZString&) { system->AdvanceClock(root->GetIntervalMs() * 3); });
    event.QueuePayload(ZEventPayloadWords<1>{nullptr, nullptr, {7}});
    ShowWarningMessage(Text("box"));
    SetWarningBoxHook(nullptr);
    EXPECT_TRUE(log.empty());
    Tick();
    EXPECT_EQ(log, (std::vector<std::string>{"subscriber", "pending 7"}));
    root_->GetTickEvent().Disconnect(&recorder);
}

TEST_F(GuiTickTest, CancelledEventsAndForgottenControlsDoNotRun)
{
    std::vector<std::string> log;
    ZControl& window = MakeWindow(60, 60);
    auto* box = new ZTestBox(&window, "gone", ZColor(0xFF000000u), &log);
    box->SetBounds(0, 0, 10, 10);
    auto* other = new ZTestBox(&window, "kept", ZColor(0xFF000000u), &log);
    other->SetBounds(20, 0, 10, 10);
    Open(window);
    Tick();
    log.clear();
    ZTickRecorder recorder;
    recorder.log = &log;
    ZEvent24 cancelled, kept;
    cancelled.Connect(&recorder, &ZTickRecorder::OnPending);
    kept.Connect(&recorder, &ZTickRecorder::OnPending);
    cancelled.QueuePayload(ZEventPayloadWords<1>{nullptr, nullptr, {1}});
    kept.QueuePayload(ZEventPayloadWords<1>{nullptr, nullptr, {2}});
    cancelled.QueuePayload(ZEventPayloadWords<1>{nullptr, nullptr, {3}});
    cancelled.CancelPending();
    EXPECT_EQ(cancelled.GetPendingCount(), 0);
    root_->DeferInvalidation(box);
    root_->DeferInvalidation(other);
    delete box;
    Tick();
    EXPECT_EQ(log, (std::vector<std::string>{"pending 2", "paint kept"}));
}

TEST_F(GuiTickTest, TheRootIsSharedAndTheLastReleaseDestroysIt)
{
    ZWindows& second = ZWindows::Acquire();
    EXPECT_EQ(&second, root_);
    ZWindows::Release();
    EXPECT_EQ(ZWindows::Get(), root_);
    EXPECT_EQ(ZTimerService::GetRunningCount(), 1);
}

TEST_F(GuiTickTest, TimersRunOnTheVirtualClockAndStopWhenAsked)
{
    struct Counter : ZTimer
    {
        int32_t ticks = 0;
        void OnTimer() override { ++ticks; }
    } counter;
    counter.Start(10);
    system_->AdvanceClock(35);
    EXPECT_EQ(counter.ticks, 3);
    counter.Stop();
    system_->AdvanceClock(50);
    EXPECT_EQ(counter.ticks, 3);
}

// Ticks that stop, restart and start timers: a timer stopped by an earlier tick of the same run does not fire,
// one restarted or started there waits for its interval, and the others fire once each, in start order.
TEST_F(GuiTickTest, TicksThatStopAndStartTimersChangeOnlyLaterRuns)
{
    std::vector<std::string> log;
    struct Recorder : ZTimer
    {
        std::vector<std::string>* log = nullptr;
        std::string name;
        std::function<void()> action;
        void OnTimer() override
        {
            log->push_back(name);
            if (action)
                action();
        }
    };
    Recorder first, second, third, fourth, started;
    for (auto [timer, name] : {std::pair{&first, "first"}, std::pair{&second, "second"}, std::pair{&third, "third"},
                               std::pair{&fourth, "fourth"}, std::pair{&started, "started"}})
    {
        timer->log = &log;
        timer->name = name;
    }
    first.action = [&]
    {
        second.Stop();
        third.Stop();
        third.Start(10);
        started.Start(10);
        first.action = nullptr;
    };
    for (Recorder* timer : {&first, &second, &third, &fourth})
        timer->Start(10);
    const int32_t before = ZTimerService::GetRunningCount();
    ZTimerService::RunDue(ZGUIClock::NowMs() + 10);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "fourth"}));
    EXPECT_EQ(ZTimerService::GetRunningCount(), before);  // second left, started came
    log.clear();
    ZTimerService::RunDue(ZGUIClock::NowMs() + 20);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "fourth", "third", "started"}));
    // Nothing is due before the interval has passed again.
    log.clear();
    ZTimerService::RunDue(ZGUIClock::NowMs() + 20);
    EXPECT_TRUE(log.empty());
}

TEST(GuiRootLifetime, OpenAndReleaseLeavesNoTimerAndNoRoot)
{
    for (int i = 0; i < 100; ++i)
    {
        ZWindows& root = ZWindows::Acquire();
        root.SetWindowSystem(std::make_unique<ZOffscreenWindowSystem>());
        auto window = std::make_unique<ZControl>(nullptr, ZString("w"));
        window->SetRoot(&root);
        window->SetBounds(0, 0, 50, 40);
        new ZTestBox(window.get(), "b", ZColor(0xFF102030u));
        const uint64_t id = root.GetWindowSystem()->CreateWindowFor(*window, ZNativeWindowOptions{});
        root.GetWindowSystem()->ShowNativeWindow(id, true);
        static_cast<ZOffscreenWindowSystem*>(root.GetWindowSystem())->AdvanceClock(25);
        EXPECT_EQ(root.GetWindowSystem()->GetWindowCount(), 1);
        window.reset();
        EXPECT_EQ(root.GetWindowSystem()->GetWindowCount(), 0);
        EXPECT_TRUE(root.GetOpenWindows().empty());
        ZWindows::Release();
        ASSERT_EQ(ZWindows::Get(), nullptr);
        ASSERT_EQ(ZTimerService::GetRunningCount(), 0);
    }
}
