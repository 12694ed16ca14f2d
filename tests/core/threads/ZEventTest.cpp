#include "library/core/threads/ZEvent.h"

#include "library/core/ZException.h"
#include "library/core/threads/ZWatchList.h"
#include "platform/ZThreadYield.h"
#include "tests/support/ZLoggedLibraryTest.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace
{
using Payload24 = ZEvent24::PayloadType;

class ZEventTest : public testsupport::LoggedLibraryTest
{
};

struct Recorder : ZWatchList
{
    std::vector<uint64_t> values;
    std::vector<ZEventDispatcher*> dispatchers;

    void OnValue(Payload24* payload)
    {
        values.push_back(payload->words[0]);
        dispatchers.push_back(payload->dispatcher);
    }
    void OnOther(const Payload24* payload) { values.push_back(1000 + payload->words[0]); }
};

Payload24 MakePayload(uint64_t value, void* sender = nullptr) { return Payload24{nullptr, sender, {value}}; }

void WaitUntil(const std::atomic<bool>& flag)
{
    while (!flag.load())
        platform::YieldThread();
}

// Another thread holds the library lock while this lives: what runs meanwhile must not take it (it would hang).
class LibraryLockHeldElsewhere
{
public:
    LibraryLockHeldElsewhere()
        : holder_(
              [this]
              {
                  ZLibraryLockGuard guard;
                  held_.store(true);
                  WaitUntil(release_);
              })
    {
        WaitUntil(held_);
    }
    LibraryLockHeldElsewhere(const LibraryLockHeldElsewhere&) = delete;
    LibraryLockHeldElsewhere& operator=(const LibraryLockHeldElsewhere&) = delete;
    ~LibraryLockHeldElsewhere()
    {
        release_.store(true);
        holder_.join();
    }

private:
    std::atomic<bool> held_{false}, release_{false};
    std::thread holder_;
};
}

// An event listens to nothing: it carries no watch list of its own, nor a room for its listeners (taken apart at the
// first), and a parameter's six fit in little memory (an instance destroys tens of thousands of them).
TEST_F(ZEventTest, AnEventCarriesNoWatchList)
{
    static_assert(!std::is_base_of_v<ZWatchList, ZEvent>);
    // Nor a queue: it is made with the first listener.
    EXPECT_EQ(sizeof(ZEvent24), 40u);
    EXPECT_EQ(sizeof(ZEvent32), 40u);
    // An event fired only at once has no pointer to one either.
    EXPECT_EQ(sizeof(ZImmediateEvent24), 32u);
    EXPECT_EQ(sizeof(ZImmediateEvent32), 32u);
}

// Most events have one listener: its entry takes a room of one, so that three times as many such events as a chunk
// holds rooms of three take no more than two chunks (one of them perhaps in use already); a second listener moves
// both entries to a room of three, giving the small room back.
TEST_F(ZEventTest, AFirstListenerTakesARoomOfOne)
{
    const auto& rooms = zevent_detail::listenerRooms;
    const int64_t liveBefore = rooms.live;
    std::vector<Recorder> listeners(2);
    std::vector<std::unique_ptr<ZEvent24>> events;
    const auto inUse = [&] { return rooms.chunks - rooms.emptyChunks; };
    const int32_t inUseBefore = inUse();
    for (int32_t e = 0; e < 3 * zevent_detail::kListenerRoomsPerChunk; ++e)
    {
        events.push_back(std::make_unique<ZEvent24>());
        events.back()->Connect(&listeners[0], &Recorder::OnValue);
    }
    EXPECT_LE(inUse() - inUseBefore, 2);
    EXPECT_EQ(rooms.live - liveBefore, int64_t(events.size()));
    for (int32_t e = 0; e < int32_t(events.size()); e += 3)
        events[size_t(e)]->Connect(&listeners[1], &Recorder::OnOther);
    EXPECT_EQ(rooms.live - liveBefore, int64_t(events.size()));
    for (int32_t e = 0; e < int32_t(events.size()); ++e)
    {
        Payload24 payload = MakePayload(uint64_t(e));
        events[size_t(e)]->ExecuteImmediately(&payload);
    }
    std::vector<uint64_t> first, second;
    for (int32_t e = 0; e < int32_t(events.size()); ++e)
    {
        first.push_back(uint64_t(e));
        if (e % 3 == 0)
            second.push_back(uint64_t(1000 + e));
    }
    EXPECT_EQ(listeners[0].values, first);
    EXPECT_EQ(listeners[1].values, second);
    events.clear();
    EXPECT_EQ(rooms.live, liveBefore);
}

// A first listener that says how many the event gets soon (a parameter's rows in the tables of its module and of
// its hosts) takes a room that holds them: the later ones take no new chunk and move no entry. Beyond the largest
// room the entries still move apart as they come, and every one is delivered in order.
TEST_F(ZEventTest, AFirstListenerExpectingMoreTakesTheirRoom)
{
    const auto& rooms = zevent_detail::listenerRooms;
    const int64_t liveBefore = rooms.live;
    const auto inUse = [&] { return rooms.chunks - rooms.emptyChunks; };
    for (const int32_t expected : {2, 3, 5})
    {
        SCOPED_TRACE(expected);
        std::vector<Recorder> listeners(static_cast<size_t>(expected));
        std::vector<std::unique_ptr<ZEvent24>> events;
        for (int32_t e = 0; e < 2 * zevent_detail::kListenerRoomsPerChunk; ++e)
            events.push_back(std::make_unique<ZEvent24>());
        {
            const ZLibraryLockGuard hold;
            for (auto& event : events)
                event->ConnectNewLocked(&listeners[0], &Recorder::OnValue, expected);
        }
        const int32_t inUseFirst = inUse();
        {
            const ZLibraryLockGuard hold;
            for (int32_t l = 1; l < std::min(expected, zevent_detail::kListenerRoomEntries); ++l)
                for (auto& event : events)
                    event->ConnectNewLocked(&listeners[size_t(l)], &Recorder::OnValue);
        }
        EXPECT_EQ(inUse(), inUseFirst);
        for (int32_t l = zevent_detail::kListenerRoomEntries; l < expected; ++l)
            for (auto& event : events)
                event->Connect(&listeners[size_t(l)], &Recorder::OnValue);
        Payload24 payload = MakePayload(9);
        events.back()->ExecuteImmediately(&payload);
        for (const Recorder& listener : listeners)
            EXPECT_EQ(listener.values, std::vector<uint64_t>{9});
        EXPECT_EQ(events.back()->GetListenerCount(), expected);
        events.clear();
        EXPECT_EQ(rooms.live, liveBefore);
        for (const Recorder& listener : listeners)
            EXPECT_EQ(listener.GetWatchCount(), 0);
    }
}

// An event that only fires at once connects, delivers in order, counts its listeners and leaves both sides clean
// whichever side goes first, rooms given back, also when a listener destroys it while it delivers.
TEST_F(ZEventTest, AnImmediateEventDeliversAndLeavesBothSidesClean)
{
    const auto& rooms = zevent_detail::listenerRooms;
    const int64_t liveBefore = rooms.live;
    for (int32_t count = 1; count <= 5; ++count)
    {
        SCOPED_TRACE(count);
        std::vector<Recorder> listeners(static_cast<size_t>(count));
        auto event = std::make_unique<ZImmediateEvent24>();
        EXPECT_FALSE(event->HasListeners());
        for (Recorder& listener : listeners)
            event->Connect(&listener, &Recorder::OnValue);
        EXPECT_EQ(event->GetListenerCount(), count);
        Payload24 payload = MakePayload(7);
        EXPECT_TRUE(event->ExecuteImmediately(&payload));
        for (const Recorder& listener : listeners)
            EXPECT_EQ(listener.values, std::vector<uint64_t>{7});
        // Nothing pends on such an event.
        event->CancelPending();
        event->ExecutePendingEvent();
        {
            Recorder gone;
            event->Connect(&gone, &Recorder::OnValue);
            EXPECT_EQ(event->GetListenerCount(), count + 1);
        }
        EXPECT_EQ(event->GetListenerCount(), count);
        event->Disconnect(&listeners[0]);
        EXPECT_EQ(event->GetListenerCount(), count - 1);
        EXPECT_EQ(listeners[0].GetWatchCount(), 0);
        event.reset();
        for (const Recorder& listener : listeners)
            EXPECT_EQ(listener.GetWatchCount(), 0);
        EXPECT_EQ(rooms.live, liveBefore);
    }
    struct Destroyer : ZWatchList
    {
        std::unique_ptr<ZImmediateEvent24> event;
        void OnValue(Payload24*) { event.reset(); }
    } destroyer;
    Recorder after;
    destroyer.event = std::make_unique<ZImmediateEvent24>();
    destroyer.event->Connect(&destroyer, &Destroyer::OnValue);
    destroyer.event->Connect(&after, &Recorder::OnValue);
    Payload24 payload = MakePayload(1);
    EXPECT_TRUE(destroyer.event->ExecuteImmediately(&payload));
    EXPECT_EQ(destroyer.event, nullptr);
    EXPECT_TRUE(after.values.empty());
    EXPECT_EQ(after.GetWatchCount(), 0);
    EXPECT_EQ(rooms.live, liveBefore);
}

// Listener rooms: more events than a chunk holds, each with one to five listeners (beyond a room's three the
// entries move apart), deliver to each in order; leaving them gives every room back, and connecting as many again
// takes no new chunk (the empty ones are kept and taken from their start).
TEST_F(ZEventTest, ListenerRoomsHoldEveryEntryAndComeBackWhenLeft)
{
    const auto& rooms = zevent_detail::listenerRooms;
    const int64_t liveBefore = rooms.live;
    constexpr int32_t kEvents = zevent_detail::kListenerRoomsPerChunk + 300;
    std::vector<Recorder> listeners(5);
    int32_t chunksAfterFirst = 0;
    for (int32_t round = 0; round < 2; ++round)
    {
        std::vector<std::unique_ptr<ZEvent24>> events;
        for (int32_t e = 0; e < kEvents; ++e)
        {
            events.push_back(std::make_unique<ZEvent24>());
            for (int32_t l = 0; l <= e % 5; ++l)
                events.back()->Connect(&listeners[size_t(l)], &Recorder::OnValue);
        }
        // Clears what the listeners heard and fires every step-th event with its index.
        const auto fire = [&](int32_t step)
        {
            for (Recorder& listener : listeners)
                listener.values.clear();
            for (int32_t e = 0; e < kEvents; e += step)
            {
                Payload24 payload = MakePayload(uint64_t(e));
                events[size_t(e)]->ExecuteImmediately(&payload);
            }
        };
        // What listener l hears of every step-th event: those it listens to, without the even ones once the first
        // listener left them.
        const auto heard = [&](int32_t l, int32_t step, bool firstLeftEven)
        {
            std::vector<uint64_t> expected;
            for (int32_t e = 0; e < kEvents; e += step)
                if (e % 5 >= l && !(firstLeftEven && l == 0 && e % 2 == 0))
                    expected.push_back(uint64_t(e));
            return expected;
        };
        // Up to three listeners in a room; the events with four or five hold a larger array instead.
        int64_t inRooms = 0, inRoomsAfter = 0;
        for (int32_t e = 0; e < kEvents; ++e)
        {
            inRooms += e % 5 < 3;
            inRoomsAfter += e % 5 < 3 && !(e % 2 == 0 && e % 5 == 0);
        }
        EXPECT_EQ(rooms.live - liveBefore, inRooms);
        if (round == 0)
            chunksAfterFirst = rooms.chunks;
        else
            EXPECT_EQ(rooms.chunks, chunksAfterFirst);
        fire(1);
        for (int32_t l = 0; l < 5; ++l)
            EXPECT_EQ(listeners[size_t(l)].values, heard(l, 1, false)) << "listener " << l;
        // Half left by disconnection (the others stay in order in their rooms), the rest by destruction.
        for (int32_t e = 0; e < kEvents; e += 2)
        {
            events[size_t(e)]->Disconnect(&listeners[0]);
            EXPECT_EQ(events[size_t(e)]->GetListenerCount(), e % 5);
        }
        fire(2);
        for (int32_t l = 0; l < 5; ++l)
            EXPECT_EQ(listeners[size_t(l)].values, heard(l, 2, true))
                << "listener " << l << " after the disconnections";
        // The events left with no listener gave their rooms back at once.
        EXPECT_EQ(rooms.live - liveBefore, inRoomsAfter);
        // New events take the rooms given back, between rooms still held: each keeps its own entries.
        std::vector<std::unique_ptr<ZEvent24>> extras;
        for (int32_t i = 0; i < kEvents / 10; ++i)
        {
            extras.push_back(std::make_unique<ZEvent24>());
            extras.back()->Connect(&listeners[1], &Recorder::OnValue);
            extras.back()->Connect(&listeners[2], &Recorder::OnValue);
        }
        EXPECT_EQ(rooms.chunks, chunksAfterFirst);
        fire(1);
        for (int32_t i = 0; i < kEvents / 10; ++i)
        {
            Payload24 payload = MakePayload(uint64_t(100000 + i));
            extras[size_t(i)]->ExecuteImmediately(&payload);
        }
        for (int32_t l = 0; l < 5; ++l)
        {
            std::vector<uint64_t> expected = heard(l, 1, true);
            if (l == 1 || l == 2)
                for (int32_t i = 0; i < kEvents / 10; ++i)
                    expected.push_back(uint64_t(100000 + i));
            EXPECT_EQ(listeners[size_t(l)].values, expected) << "listener " << l << " beside the new events";
        }
        extras.clear();
        events.clear();
        EXPECT_EQ(rooms.live, liveBefore);
    }
}

// A queueing event makes its queue, with a room for one payload, when its first listener comes (and keeps it while
// it lives): queueing the first payload then allocates nothing, from any thread, also after the listeners left and
// came again.
TEST_F(ZEventTest, AQueueingEventMakesItsQueueWithItsFirstListener)
{
    ZEventDispatcher dispatcher;
    ZEvent24 event;
    EXPECT_FALSE(event.QueuePayload(dispatcher, MakePayload(1)));
    EXPECT_EQ(event.GetDispatcher(), nullptr);
    for (int32_t round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        Recorder listener;
        event.Connect(&listener, &Recorder::OnValue);
        bool queued = false;
        std::thread other(
            [&]
            {
                const auto counts = testsupport::CountRealtimeViolations(
                    [&] { queued = event.QueuePayload(dispatcher, MakePayload(7)); });
                EXPECT_EQ(counts.allocations, 0);
                EXPECT_EQ(counts.frees, 0);
            });
        other.join();
        EXPECT_TRUE(queued);
        EXPECT_EQ(event.GetDispatcher(), &dispatcher);
        dispatcher.ReleaseAll();
        EXPECT_EQ(listener.values, std::vector<uint64_t>{7});
        EXPECT_EQ(event.GetPendingCount(), 0);
    }
    EXPECT_FALSE(event.HasListeners());
}

TEST_F(ZEventTest, QueuedPayloadsAreDeliveredInOrderOnePerDispatcherEntry)
{
    ZEventDispatcher dispatcher;
    ZEvent24 event;
    Recorder listener;
    event.Connect(&listener, &Recorder::OnValue);
    for (uint64_t v : {1u, 2u, 3u})
        EXPECT_TRUE(event.QueuePayload(dispatcher, MakePayload(v)));
    EXPECT_EQ(dispatcher.GetCount(), 3);
    EXPECT_EQ(event.GetPendingCount(), 3);
    EXPECT_EQ(event.GetDispatcher(), &dispatcher);

    dispatcher.ReleaseAll();
    EXPECT_EQ(listener.values, (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(listener.dispatchers, (std::vector<ZEventDispatcher*>(3, &dispatcher)));
    EXPECT_EQ(dispatcher.GetCount(), 0);
    EXPECT_EQ(event.GetPendingCount(), 0);
}

TEST_F(ZEventTest, GlobalDispatcherDeliversWhenTheTickRunsIt)
{
    ZEvent24 event;
    Recorder listener;
    event.Connect(&listener, &Recorder::OnValue);
    EXPECT_TRUE(event.QueuePayload(MakePayload(7)));
    EXPECT_TRUE(listener.values.empty());
    ZGlobalEventDispatcher().ReleaseAll();
    EXPECT_EQ(listener.values, (std::vector<uint64_t>{7}));
    EXPECT_EQ(listener.dispatchers[0], &ZGlobalEventDispatcher());
}

TEST_F(ZEventTest, EventWithoutListenersRefusesPayload)
{
    ZEventDispatcher dispatcher;
    ZEvent24 event;
    EXPECT_FALSE(event.QueuePayload(dispatcher, MakePayload(1)));
    EXPECT_EQ(dispatcher.GetCount(), 0);
    EXPECT_EQ(event.GetPendingCount(), 0);
    EXPECT_EQ(event.GetDispatcher(), nullptr);
}

TEST_F(ZEventTest, ExecuteImmediatelyCallsEveryListenerWithTheCallersPayload)
{
    ZEvent24 event;
    Recorder a, b;
    event.Connect(&a, &Recorder::OnValue);
    event.Connect(&b, &Recorder::OnOther);
    Payload24 payload = MakePayload(5);
    EXPECT_TRUE(event.ExecuteImmediately(&payload));
    EXPECT_EQ(a.values, (std::vector<uint64_t>{5}));
    EXPECT_EQ(a.dispatchers, (std::vector<ZEventDispatcher*>{nullptr}));
    EXPECT_EQ(b.values, (std::vector<uint64_t>{1005}));
    ZEvent24 silent;
    EXPECT_FALSE(silent.ExecuteImmediately(&payload));
}

TEST_F(ZEventTest, ConnectTwiceCallsTwiceConnectUniqueOnce)
{
    struct Case
    {
        bool unique;
        int32_t expectedEntries;
    };
    for (const Case& c : {Case{false, 2}, Case{true, 1}})
    {
        ZEvent24 event;
        Recorder listener;
        for (int i = 0; i < 2; ++i)
        {
            if (c.unique)
                event.ConnectUnique(&listener, &Recorder::OnValue);
            else
                event.Connect(&listener, &Recorder::OnValue);
        }
        EXPECT_EQ(event.GetListenerCount(), c.expectedEntries);
        EXPECT_EQ(listener.GetWatchCount(), 1);
        Payload24 payload = MakePayload(1);
        event.ExecuteImmediately(&payload);
        EXPECT_EQ(int32_t(listener.values.size()), c.expectedEntries);
    }
}

TEST_F(ZEventTest, ConnectUniqueTellsMethodsApart)
{
    ZEvent24 event;
    Recorder listener;
    event.ConnectUnique(&listener, &Recorder::OnValue);
    event.ConnectUnique(&listener, &Recorder::OnOther);
    EXPECT_EQ(event.GetListenerCount(), 2);
}

TEST_F(ZEventTest, NullMethodIsKeptButNeverCalled)
{
    ZEvent24 event;
    Recorder listener;
    event.Connect(&listener, static_cast<void (Recorder::*)(Payload24*)>(nullptr));
    event.ConnectUnique(&listener, static_cast<void (Recorder::*)(Payload24*)>(nullptr));
    EXPECT_EQ(event.GetListenerCount(), 1);
    Payload24 payload = MakePayload(1);
    EXPECT_FALSE(event.ExecuteImmediately(&payload));
}

TEST_F(ZEventTest, EntriesInlineAndBeyondAreCalledInOrderNullOnesSkipped)
{
    // Up to three entries sit in the event, more go to the heap; null methods keep their place uncalled.
    static_assert(sizeof(ZListenerEntry) == 32);
    using Method = void (Recorder::*)(Payload24*);
    struct Case
    {
        std::vector<bool> callable;
    };
    for (const Case& c : {Case{{true, true, true}}, Case{{true, false, true}}, Case{{false, false, false}},
                          Case{{true, true, true, true, true}}, Case{{false, true, false, true, true, false}}})
    {
        ZEvent24 event;
        std::vector<std::unique_ptr<Recorder>> listeners;
        for (bool callable : c.callable)
        {
            listeners.push_back(std::make_unique<Recorder>());
            event.Connect(listeners.back().get(), callable ? Method(&Recorder::OnValue) : Method(nullptr));
        }
        const int32_t count = int32_t(c.callable.size());
        EXPECT_EQ(event.GetListenerCount(), count);
        const bool anyCallable = std::find(c.callable.begin(), c.callable.end(), true) != c.callable.end();
        Payload24 payload = MakePayload(7);
        EXPECT_EQ(event.ExecuteImmediately(&payload), anyCallable);
        for (int32_t i = 0; i < count; ++i)
            EXPECT_EQ(listeners[size_t(i)]->values.size(), c.callable[size_t(i)] ? 1u : 0u) << i;
        // The first and the last leave; the others are called again, once each.
        event.Disconnect(listeners.front().get());
        listeners.back().reset();
        EXPECT_EQ(event.GetListenerCount(), count - 2);
        payload = MakePayload(8);
        event.ExecuteImmediately(&payload);
        for (int32_t i = 1; i + 1 < count; ++i)
            EXPECT_EQ(listeners[size_t(i)]->values.size(), c.callable[size_t(i)] ? 2u : 0u) << i;
        EXPECT_EQ(listeners.front()->values.size(), c.callable.front() ? 1u : 0u);
    }
}

TEST_F(ZEventTest, ListenerConnectedDuringDeliveryWaitsForTheNextPayload)
{
    struct Connector : ZWatchList
    {
        ZEvent24* event = nullptr;
        Recorder* late = nullptr;
        ZEventDispatcher* dispatcher = nullptr;
        void OnValue(Payload24* payload)
        {
            if (payload->words[0] == 1)
            {
                event->Connect(late, &Recorder::OnValue);
                event->QueuePayload(*dispatcher, MakePayload(2));
            }
        }
    };
    ZEventDispatcher dispatcher;
    ZEvent24 event;
    Recorder late;
    Connector connector;
    connector.event = &event;
    connector.late = &late;
    connector.dispatcher = &dispatcher;
    event.Connect(&connector, &Connector::OnValue);
    event.QueuePayload(dispatcher, MakePayload(1));

    dispatcher.ReleaseAll();
    EXPECT_TRUE(late.values.empty());
    EXPECT_EQ(dispatcher.GetCount(), 1);  // queued during the run: delivered by the next one
    dispatcher.ReleaseAll();
    EXPECT_EQ(late.values, (std::vector<uint64_t>{2}));
}

TEST_F(ZEventTest, DestroyingAnEventDropsItsPendingDeliveries)
{
    ZEventDispatcher dispatcher;
    ZEvent24 other;
    Recorder listener;
    other.Connect(&listener, &Recorder::OnValue);
    {
        ZEvent24 doomed;
        doomed.Connect(&listener, &Recorder::OnOther);
        doomed.QueuePayload(dispatcher, MakePayload(1));
        other.QueuePayload(dispatcher, MakePayload(2));
        doomed.QueuePayload(dispatcher, MakePayload(3));
        EXPECT_EQ(listener.GetWatchCount(), 2);
    }
    EXPECT_EQ(dispatcher.GetCount(), 1);
    EXPECT_EQ(listener.GetWatchCount(), 1);
    dispatcher.ReleaseAll();
    EXPECT_EQ(listener.values, (std::vector<uint64_t>{2}));
}

// A payload delivered at once takes its dispatcher entry with it: an event whose listener then leaves is destroyed
// as an idle one, and the dispatcher's next run must not find it (it read the destroyed event before).
TEST_F(ZEventTest, APayloadExecutedAtOnceLeavesNoDispatcherEntryBehind)
{
    ZEventDispatcher dispatcher;
    ZEvent24 other;
    Recorder kept;
    other.Connect(&kept, &Recorder::OnValue);
    {
        auto event = std::make_unique<ZEvent24>();
        {
            Recorder listener;
            event->Connect(&listener, &Recorder::OnValue);
            event->QueuePayload(dispatcher, MakePayload(1));
            other.QueuePayload(dispatcher, MakePayload(2));
            event->QueuePayload(dispatcher, MakePayload(3));
            event->ExecutePendingEvent();
            EXPECT_EQ(listener.values, (std::vector<uint64_t>{1}));
            EXPECT_EQ(dispatcher.GetCount(), 2);
            event->ExecutePendingEvent();
            EXPECT_EQ(listener.values, (std::vector<uint64_t>{1, 3}));
        }
        EXPECT_EQ(dispatcher.GetCount(), 1);
    }
    dispatcher.ReleaseAll();
    EXPECT_EQ(kept.values, (std::vector<uint64_t>{2}));
    EXPECT_EQ(dispatcher.GetCount(), 0);
}

TEST_F(ZEventTest, CancelPendingReturnsToIdle)
{
    ZEventDispatcher dispatcher;
    ZEvent24 event;
    Recorder listener;
    event.Connect(&listener, &Recorder::OnValue);
    event.QueuePayload(dispatcher, MakePayload(1));
    event.QueuePayload(dispatcher, MakePayload(2));
    event.CancelPending();
    EXPECT_EQ(event.GetPendingCount(), 0);
    EXPECT_EQ(dispatcher.GetCount(), 0);
    dispatcher.ReleaseAll();
    EXPECT_TRUE(listener.values.empty());
    event.CancelPending();  // idle: unchanged
    EXPECT_EQ(event.GetPendingCount(), 0);
}

TEST_F(ZEventTest, DestroyingAListenerConnectedTwiceRemovesBothEntries)
{
    ZEvent24 a, b;
    Recorder keep;
    a.Connect(&keep, &Recorder::OnValue);
    {
        Recorder listener;
        a.Connect(&listener, &Recorder::OnValue);
        a.Connect(&listener, &Recorder::OnOther);
        b.Connect(&listener, &Recorder::OnValue);
        EXPECT_EQ(a.GetListenerCount(), 3);
        EXPECT_EQ(listener.GetWatchCount(), 2);
        EXPECT_TRUE(listener.IsWatching(&a));
    }
    EXPECT_EQ(a.GetListenerCount(), 1);
    EXPECT_EQ(b.GetListenerCount(), 0);
    Payload24 payload = MakePayload(4);
    EXPECT_TRUE(a.ExecuteImmediately(&payload));
    EXPECT_EQ(keep.values, (std::vector<uint64_t>{4}));
}

TEST_F(ZEventTest, DisconnectRemovesEveryEntryOfTheListener)
{
    ZEvent24 event;
    Recorder a, b;
    event.Connect(&a, &Recorder::OnValue);
    event.Connect(&b, &Recorder::OnValue);
    event.Connect(&a, &Recorder::OnOther);
    event.Disconnect(&a);
    EXPECT_EQ(event.GetListenerCount(), 1);
    EXPECT_FALSE(a.IsWatching(&event));
    EXPECT_TRUE(b.IsWatching(&event));
    event.Disconnect(&a);  // nothing left: no change
    EXPECT_EQ(event.GetListenerCount(), 1);
}

TEST_F(ZEventTest, ThrowingListenersAreContainedOneByOne)
{
    struct Thrower : ZWatchList
    {
        int kind = 0;
        void OnValue(Payload24*)
        {
            if (kind == 1)
                throw ZException("Quiet.");
            if (kind == 2)
                throw std::runtime_error("loud");
            if (kind == 3)
                throw 42;
        }
    };
    struct Case
    {
        int kind;
        bool withNormalListener;
        bool expectedResult;
        size_t expectedLogs;
    };
    const Case cases[] = {
        {1, false, false, 0}, {2, false, false, 1}, {3, false, false, 1},
        {1, true, true, 0},   {2, true, true, 1},   {0, false, true, 0},
    };
    for (const Case& c : cases)
    {
        loggedTexts.clear();
        ZEvent24 event;
        Thrower thrower;
        thrower.kind = c.kind;
        Recorder after;
        event.Connect(&thrower, &Thrower::OnValue);
        if (c.withNormalListener)
            event.Connect(&after, &Recorder::OnValue);
        Payload24 payload = MakePayload(9);
        EXPECT_EQ(event.ExecuteImmediately(&payload), c.expectedResult) << c.kind;
        EXPECT_EQ(loggedTexts.size(), c.expectedLogs);
        if (c.expectedLogs > 0)
        {
            EXPECT_EQ(loggedTexts[0], "SYSTEM EXCEPTION! ZEvent::ExecuteImmediately");
        }
        EXPECT_EQ(after.values.size(), c.withNormalListener ? 1u : 0u);

        // The same containment on the queued path, under its own name.
        loggedTexts.clear();
        ZEventDispatcher dispatcher;
        event.QueuePayload(dispatcher, MakePayload(10));
        dispatcher.ReleaseAll();
        EXPECT_EQ(loggedTexts.size(), c.expectedLogs);
        if (c.expectedLogs > 0)
        {
            EXPECT_EQ(loggedTexts[0], "SYSTEM EXCEPTION! ZEvent::ExecutePendingEvent");
        }
    }
}

TEST_F(ZEventTest, ListenerMayDestroyItselfOrTheEventDuringDelivery)
{
    struct SelfDeleting : ZWatchList
    {
        int* calls = nullptr;
        void OnValue(Payload24*)
        {
            ++*calls;
            delete this;
        }
    };
    struct EventDeleting : ZWatchList
    {
        ZEvent24* event = nullptr;
        void OnValue(Payload24*)
        {
            delete event;
            event = nullptr;
        }
    };
    ZEventDispatcher dispatcher;
    int calls = 0;
    auto* event = new ZEvent24;
    auto* self = new SelfDeleting;
    self->calls = &calls;
    EventDeleting deleter;
    deleter.event = event;
    Recorder never;
    event->Connect(self, &SelfDeleting::OnValue);
    event->Connect(&deleter, &EventDeleting::OnValue);
    event->Connect(&never, &Recorder::OnValue);
    event->QueuePayload(dispatcher, MakePayload(1));
    event->QueuePayload(dispatcher, MakePayload(2));

    dispatcher.ReleaseAll();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(deleter.event, nullptr);
    EXPECT_TRUE(never.values.empty());  // the run stopped with the event
    EXPECT_EQ(dispatcher.GetCount(), 0);
    EXPECT_EQ(never.GetWatchCount(), 0);
    EXPECT_EQ(deleter.GetWatchCount(), 0);
}

TEST_F(ZEventTest, RemovingAnEarlierListenerDuringDeliverySkipsNoOther)
{
    struct Remover : ZWatchList
    {
        ZEvent24* event = nullptr;
        ZWatchList* victim = nullptr;
        void OnValue(Payload24*) { event->Disconnect(victim); }
    };
    ZEvent24 event;
    Recorder first, last;
    Remover remover;
    remover.event = &event;
    remover.victim = &first;
    event.Connect(&first, &Recorder::OnValue);
    event.Connect(&remover, &Remover::OnValue);
    event.Connect(&last, &Recorder::OnValue);
    Payload24 payload = MakePayload(3);
    EXPECT_TRUE(event.ExecuteImmediately(&payload));
    EXPECT_EQ(first.values, (std::vector<uint64_t>{3}));
    EXPECT_EQ(last.values, (std::vector<uint64_t>{3}));  // not skipped by the shift
    EXPECT_EQ(event.GetListenerCount(), 2);

    // A listener removed before its turn is not called.
    remover.victim = &last;
    EXPECT_TRUE(event.ExecuteImmediately(&payload));
    EXPECT_EQ(last.values.size(), 1u);
}

TEST_F(ZEventTest, DestroyedDispatcherLeavesEventsClean)
{
    ZEvent24 event;
    Recorder listener;
    event.Connect(&listener, &Recorder::OnValue);
    {
        ZEventDispatcher dispatcher;
        event.QueuePayload(dispatcher, MakePayload(1));
        event.QueuePayload(dispatcher, MakePayload(2));
    }
    EXPECT_EQ(event.GetPendingCount(), 0);
    EXPECT_EQ(event.GetDispatcher(), nullptr);
}

TEST_F(ZEventTest, DispatcherRemoveAtChecksTheIndex)
{
    ZEventDispatcher dispatcher;
    ZEvent24 event;
    Recorder listener;
    event.Connect(&listener, &Recorder::OnValue);
    event.QueuePayload(dispatcher, MakePayload(1));
    for (int32_t index : {-1, 1, 5})
    {
        try
        {
            dispatcher.RemoveAt(index, false, true);
            ADD_FAILURE() << index;
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(e.GetMessage().ToUTF8String(), "Index out of range.");
        }
    }
    dispatcher.RemoveAt(0, false, true);
    EXPECT_EQ(dispatcher.GetCount(), 0);
    event.CancelPending();
}

// ---- Two-thread races ----

namespace
{
// Counts calls; the counter outlives the listener so that a call after destruction is seen.
struct RaceListener : ZWatchList
{
    std::atomic<int64_t>* calls;
    std::atomic<int64_t>* callsAfterDeath;
    std::atomic<bool> dead{false};

    RaceListener(std::atomic<int64_t>* c, std::atomic<int64_t>* late) : calls(c), callsAfterDeath(late) {}
    ~RaceListener() override
    {
        NotifyDestroyed();  // before our members go: another thread may be calling us
        dead.store(true);
    }
    void OnValue(Payload24*)
    {
        if (dead.load())
            callsAfterDeath->fetch_add(1);
        calls->fetch_add(1);
    }
};
}

TEST_F(ZEventTest, RaceListenerDestroyedWhileAnotherThreadFires)
{
    for (int round = 0; round < 20; ++round)
    {
        ZEvent24 event;
        std::atomic<int64_t> calls{0}, late{0}, returned{0};
        auto* listener = new RaceListener(&calls, &late);
        event.Connect(listener, &RaceListener::OnValue);
        std::atomic<bool> destroyed{false}, stop{false};
        std::thread firer(
            [&]
            {
                int after = 0;
                while (!stop.load())
                {
                    Payload24 payload = MakePayload(1);
                    if (event.ExecuteImmediately(&payload))
                        returned.fetch_add(1);
                    if (destroyed.load() && ++after == 200)
                        stop.store(true);
                }
            });
        while (calls.load() < 100)
            platform::YieldThread();
        delete listener;
        const int64_t callsAtDeath = calls.load();
        destroyed.store(true);
        firer.join();
        EXPECT_EQ(late.load(), 0);
        EXPECT_EQ(calls.load(), callsAtDeath);  // nothing reached the listener after its destructor
        EXPECT_EQ(returned.load(), calls.load());
        EXPECT_EQ(event.GetListenerCount(), 0);
    }
}

TEST_F(ZEventTest, RaceEventDestroyedWhileAnotherThreadRunsTheDispatcher)
{
    for (int round = 0; round < 20; ++round)
    {
        ZEventDispatcher dispatcher;
        Recorder listener;  // touched by the dispatcher thread only until the join
        auto* event = new ZEvent24;
        event->Connect(&listener, &Recorder::OnValue);
        std::atomic<bool> stop{false};
        std::atomic<int64_t> runs{0};
        std::thread tick(
            [&]
            {
                while (!stop.load())
                {
                    dispatcher.ReleaseAll();
                    runs.fetch_add(1);
                }
            });
        const uint64_t queued = 500;
        for (uint64_t i = 0; i < queued; ++i)
            event->QueuePayload(dispatcher, MakePayload(i));
        delete event;
        const int64_t runsAtDeath = runs.load();
        while (runs.load() < runsAtDeath + 2)  // two more complete runs after the destruction
            platform::YieldThread();
        stop.store(true);
        tick.join();
        EXPECT_EQ(dispatcher.GetCount(), 0);
        EXPECT_EQ(listener.GetWatchCount(), 0);
        ASSERT_LE(listener.values.size(), queued);
        for (size_t i = 0; i < listener.values.size(); ++i)
            ASSERT_EQ(listener.values[i], i);  // a gap-free prefix, in posting order
    }
}

TEST_F(ZEventTest, RaceTwoProducersOneDispatcherExactCount)
{
    struct Tally : ZWatchList
    {
        std::vector<uint64_t> last{0, 0};
        int64_t count = 0;
        bool ordered = true;
        void OnValue(Payload24* p)
        {
            const uint64_t producer = p->words[0] >> 32, seq = p->words[0] & 0xffffffffu;
            ordered = ordered && seq == last[producer] + 1;
            last[producer] = seq;
            ++count;
        }
    };
    ZEventDispatcher dispatcher;
    ZEvent24 event;
    Tally tally;
    event.Connect(&tally, &Tally::OnValue);
    const uint64_t perProducer = 3000;
    std::atomic<int> producersLeft{2};
    auto produce = [&](uint64_t producer)
    {
        for (uint64_t seq = 1; seq <= perProducer; ++seq)
            event.QueuePayload(dispatcher, MakePayload((producer << 32) | seq));
        producersLeft.fetch_sub(1);
    };
    std::thread p0(produce, 0), p1(produce, 1);
    while (producersLeft.load() > 0)
        dispatcher.ReleaseAll();
    p0.join();
    p1.join();
    dispatcher.ReleaseAll();
    EXPECT_EQ(tally.count, int64_t(2 * perProducer));
    EXPECT_TRUE(tally.ordered);
    EXPECT_EQ(event.GetPendingCount(), 0);
}

TEST_F(ZEventTest, RaceTwoThreadsConnectAndDestroyListeners)
{
    ZEvent24 event;
    std::atomic<int64_t> calls{0}, late{0};
    std::atomic<bool> go{false};
    const int perThread = 200;
    std::vector<std::unique_ptr<RaceListener>> kept[2];
    auto work = [&](int side)
    {
        WaitUntil(go);
        std::vector<std::unique_ptr<RaceListener>> mine;
        for (int i = 0; i < perThread; ++i)
        {
            mine.push_back(std::make_unique<RaceListener>(&calls, &late));
            event.Connect(mine.back().get(), &RaceListener::OnValue);
        }
        for (int i = 0; i < perThread; i += 2)  // destroy every second one
            mine[i].reset();
        for (auto& l : mine)
            if (l)
                kept[side].push_back(std::move(l));
    };
    std::thread a(work, 0), b(work, 1);
    go.store(true);
    a.join();
    b.join();
    EXPECT_EQ(event.GetListenerCount(), perThread);
    for (auto& side : kept)
        for (auto& l : side)
            EXPECT_EQ(l->GetWatchCount(), 1);
    Payload24 payload = MakePayload(0);
    EXPECT_TRUE(event.ExecuteImmediately(&payload));
    EXPECT_EQ(calls.load(), perThread);
    EXPECT_EQ(late.load(), 0);
}

TEST_F(ZEventTest, HasListenersFollowsConnectAndDisconnect)
{
    ZEvent24 event;
    EXPECT_FALSE(event.HasListeners());
    {
        Recorder listener;
        event.Connect(&listener, &Recorder::OnValue);
        EXPECT_TRUE(event.HasListeners());
        event.Disconnect(&listener);
        EXPECT_FALSE(event.HasListeners());
        event.Connect(&listener, &Recorder::OnValue);
        EXPECT_TRUE(event.HasListeners());
    }
    // A listener that goes away leaves the event.
    EXPECT_FALSE(event.HasListeners());
}

TEST_F(ZEventTest, ALongWatchListStaysExactThroughConnectsDisconnectsAndDestruction)
{
    // Past a few dozen events the list keeps an index: every path must keep the two sides in step.
    constexpr int32_t kEvents = 200;
    std::vector<std::unique_ptr<ZEvent24>> events;
    for (int32_t i = 0; i < kEvents; ++i)
        events.push_back(std::make_unique<ZEvent24>());
    auto listener = std::make_unique<Recorder>();
    for (auto& event : events)
    {
        event->Connect(listener.get(), &Recorder::OnValue);
        event->Connect(listener.get(), &Recorder::OnOther);  // a second entry: still one watch
    }
    EXPECT_EQ(listener->GetWatchCount(), kEvents);
    // Disconnect every third, destroy every fifth (out of order), connect one again.
    for (int32_t i = 0; i < kEvents; i += 3)
        events[size_t(i)]->Disconnect(listener.get());
    for (int32_t i = kEvents - 1; i >= 0; i -= 5)
        events[size_t(i)].reset();
    events[0]->Connect(listener.get(), &Recorder::OnValue);
    int32_t watched = 0;
    for (int32_t i = 0; i < kEvents; ++i)
    {
        const bool alive = events[size_t(i)] != nullptr;
        const bool expected = alive && (i % 3 != 0 || i == 0);
        watched += expected ? 1 : 0;
        if (alive)
        {
            EXPECT_EQ(listener->IsWatching(events[size_t(i)].get()), expected) << i;
            EXPECT_EQ(events[size_t(i)]->GetListenerCount(), i == 0 ? 1 : (expected ? 2 : 0)) << i;
        }
    }
    EXPECT_EQ(listener->GetWatchCount(), watched);
    Payload24 payload = MakePayload(9);
    EXPECT_TRUE(events[1]->ExecuteImmediately(&payload));
    EXPECT_EQ(listener->values, (std::vector<uint64_t>{9, 1009}));
    // The listener goes first: every event forgets it, and the events are destroyed after it safely.
    listener.reset();
    for (auto& event : events)
        if (event)
        {
            EXPECT_EQ(event->GetListenerCount(), 0);
        }
}

// An instance destroys thousands of events and watch lists nobody ever connected: they leave without the library
// lock, so that destroying them neither waits for a thread that holds it nor costs a lock each. (Were the lock
// taken, this test would hang until its time-out.) Connected ones still wait for it.
TEST_F(ZEventTest, NeverConnectedEventsAndListenersAreDestroyedWithoutTheLibraryLock)
{
    ASSERT_TRUE(IsLibraryLockActive());
    std::optional<LibraryLockHeldElsewhere> held;
    held.emplace();
    for (int i = 0; i < 100; ++i)
    {
        auto event = std::make_unique<ZEvent24>();
        auto listener = std::make_unique<Recorder>();
        event->ExecuteImmediately(nullptr);
        event.reset();
        listener.reset();
    }
    auto event = std::make_unique<ZEvent24>();
    Recorder listener;
    held.reset();
    // A connected pair: the listener's entry goes with the event, and firing still reaches it.
    event->Connect(&listener, &Recorder::OnValue);
    Payload24 payload = MakePayload(7);
    EXPECT_TRUE(event->ExecuteImmediately(&payload));
    EXPECT_EQ(listener.GetWatchCount(), 1);
    event.reset();
    EXPECT_EQ(listener.GetWatchCount(), 0);
    ASSERT_EQ(listener.values.size(), 1u);
    EXPECT_EQ(listener.values[0], 7u);
}

// An event whose listeners have all left still drops the payloads it queued while they listened, and one that a
// listener disconnects from and destroys during its own delivery still ends that delivery.
TEST_F(ZEventTest, AnEventWithoutListenersStillCleansUpWhatItQueuedOrDelivers)
{
    ZEventDispatcher dispatcher;
    Recorder listener;
    {
        ZEvent24 doomed;
        doomed.Connect(&listener, &Recorder::OnValue);
        EXPECT_TRUE(doomed.QueuePayload(dispatcher, MakePayload(1)));
        doomed.Disconnect(&listener);
        EXPECT_EQ(listener.GetWatchCount(), 0);
        EXPECT_EQ(dispatcher.GetCount(), 1);
    }
    EXPECT_EQ(dispatcher.GetCount(), 0);
    dispatcher.ReleaseAll();
    EXPECT_TRUE(listener.values.empty());

    struct SelfRemover : ZWatchList
    {
        ZEvent24* event = nullptr;
        int32_t calls = 0;
        void OnValue(Payload24*)
        {
            ++calls;
            event->Disconnect(this);
            delete event;
            event = nullptr;
        }
    };
    SelfRemover first, second;
    auto* event = new ZEvent24();
    first.event = event;
    event->Connect(&first, &SelfRemover::OnValue);
    event->Connect(&second, &SelfRemover::OnValue);
    event->Disconnect(&second);
    Payload24 payload = MakePayload(2);
    event->ExecuteImmediately(&payload);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);
    EXPECT_EQ(first.GetWatchCount(), 0);
}

// Retiring many lists at once (a table's rows): each leaves every event it listens to, short and long watch lists
// alike, while other listeners of the same events stay; afterwards the lists are destroyed without the library
// lock, as if never connected.
TEST_F(ZEventTest, RetireAllDisconnectsEveryListAndLeavesOtherListeners)
{
    constexpr int32_t kEvents = 80;
    std::vector<std::unique_ptr<ZEvent24>> events;
    for (int32_t i = 0; i < kEvents; ++i)
        events.push_back(std::make_unique<ZEvent24>());
    // Lists of 1, 4 and all 80 events (the last keeps an index), each connected twice to its first event.
    std::vector<std::unique_ptr<Recorder>> retired;
    for (int32_t watches : {1, 4, kEvents})
    {
        retired.push_back(std::make_unique<Recorder>());
        for (int32_t i = 0; i < watches; ++i)
            events[size_t(i)]->Connect(retired.back().get(), &Recorder::OnValue);
        events[0]->Connect(retired.back().get(), &Recorder::OnOther);
    }
    retired.push_back(std::make_unique<Recorder>());  // never connected
    Recorder kept;
    for (auto& event : events)
        event->Connect(&kept, &Recorder::OnValue);
    std::vector<ZWatchList*> lists;
    for (auto& list : retired)
        lists.push_back(list.get());
    ZWatchList::RetireAll(lists);
    for (auto& list : retired)
        EXPECT_EQ(list->GetWatchCount(), 0);
    for (int32_t i = 0; i < kEvents; ++i)
    {
        EXPECT_EQ(events[size_t(i)]->GetListenerCount(), 1) << i;
        EXPECT_TRUE(kept.IsWatching(events[size_t(i)].get())) << i;
    }
    Payload24 payload = MakePayload(5);
    EXPECT_TRUE(events[0]->ExecuteImmediately(&payload));
    EXPECT_EQ(kept.values, std::vector<uint64_t>{5});
    for (auto& list : retired)
        EXPECT_TRUE(list->values.empty());
    // Destroyed while another thread holds the library lock: they take none (were it taken, this would hang).
    const LibraryLockHeldElsewhere held;
    retired.clear();
}

// Events left with no listener by a retirement are destroyed without the library lock, as if never connected,
// unless a payload still waits for its dispatcher: that event leaves the dispatcher when destroyed. An event
// connected again after a retirement delivers as before.
TEST_F(ZEventTest, RetireAllLeavesIdleEventsToBeDestroyedWithoutTheLock)
{
    ZEventDispatcher dispatcher;
    auto idle = std::make_unique<ZEvent24>();
    auto queued = std::make_unique<ZEvent24>();
    ZEvent24 again;
    auto row = std::make_unique<Recorder>();
    idle->Connect(row.get(), &Recorder::OnValue);
    queued->Connect(row.get(), &Recorder::OnValue);
    again.Connect(row.get(), &Recorder::OnValue);
    EXPECT_TRUE(queued->QueuePayload(dispatcher, MakePayload(3)));
    ZWatchList* lists[] = {row.get()};
    ZWatchList::RetireAll(lists);
    EXPECT_FALSE(idle->HasListeners());
    EXPECT_EQ(dispatcher.GetCount(), 1);

    Recorder later;
    again.Connect(&later, &Recorder::OnValue);
    Payload24 payload = MakePayload(7);
    EXPECT_TRUE(again.ExecuteImmediately(&payload));
    EXPECT_EQ(later.values, std::vector<uint64_t>{7});

    queued.reset();
    EXPECT_EQ(dispatcher.GetCount(), 0);
    dispatcher.ReleaseAll();
    EXPECT_TRUE(row->values.empty());

    const LibraryLockHeldElsewhere held;
    idle.reset();
    row.reset();
}

// A list retired while another thread delivers to it: RetireAll returns only once that call has ended, and no
// call reaches the list afterwards.
TEST_F(ZEventTest, RaceRetireAllWhileAnotherThreadFires)
{
    for (int round = 0; round < 20; ++round)
    {
        ZEvent24 event;
        std::atomic<int64_t> calls{0}, late{0};
        auto listener = std::make_unique<RaceListener>(&calls, &late);
        event.Connect(listener.get(), &RaceListener::OnValue);
        std::atomic<bool> retiredFlag{false}, stop{false};
        std::thread firer(
            [&]
            {
                int after = 0;
                while (!stop.load())
                {
                    Payload24 payload = MakePayload(1);
                    event.ExecuteImmediately(&payload);
                    if (retiredFlag.load() && ++after == 200)
                        stop.store(true);
                }
            });
        while (calls.load() < 100)
            platform::YieldThread();
        ZWatchList* lists[] = {listener.get()};
        ZWatchList::RetireAll(lists);
        const int64_t callsAtRetire = calls.load();
        retiredFlag.store(true);
        firer.join();
        EXPECT_EQ(calls.load(), callsAtRetire);
        EXPECT_EQ(event.GetListenerCount(), 0);
        listener.reset();
        EXPECT_EQ(late.load(), 0);
    }
}

// Fresh listeners connected without the watch-list search (a table's new rows): short lists and long ones (kept
// with an index) end exactly as Connect leaves them; entries are called in connection order beside other
// listeners' entries, and leave cleanly by Disconnect, the listener's destruction, the event's, or RetireAll.
TEST_F(ZEventTest, ConnectNewLockedKeepsBothSidesAsConnectDoes)
{
    enum class Leave
    {
        Disconnect,
        DestroyListener,
        DestroyEvents,
        Retire
    };
    struct Case
    {
        int32_t events;
        Leave leave;
    };
    const Case cases[] = {{1, Leave::Disconnect},    {4, Leave::DestroyListener}, {5, Leave::Retire},
                          {6, Leave::DestroyEvents}, {40, Leave::Disconnect},     {40, Leave::DestroyListener},
                          {40, Leave::Retire},       {40, Leave::DestroyEvents}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.events);
        std::vector<std::unique_ptr<ZEvent24>> events;
        for (int32_t i = 0; i < c.events; ++i)
            events.push_back(std::make_unique<ZEvent24>());
        Recorder before, after;
        auto fresh = std::make_unique<Recorder>();
        for (auto& event : events)
            event->Connect(&before, &Recorder::OnValue);
        {
            ZLibraryLockGuard hold;
            for (auto& event : events)
                event->ConnectNewLocked(fresh.get(), &Recorder::OnOther);
        }
        for (auto& event : events)
            event->Connect(&after, &Recorder::OnValue);
        EXPECT_EQ(fresh->GetWatchCount(), c.events);
        for (auto& event : events)
        {
            EXPECT_TRUE(fresh->IsWatching(event.get()));
            EXPECT_EQ(event->GetListenerCount(), 3);
        }
        // A later ConnectUnique finds the fresh entry; Connect adds a second one and still one watch (not before
        // the listener's destruction or retirement: those must find the fresh connections on their own).
        const bool connectedAgain = c.leave == Leave::Disconnect || c.leave == Leave::DestroyEvents;
        if (connectedAgain)
        {
            events.back()->ConnectUnique(fresh.get(), &Recorder::OnOther);
            EXPECT_EQ(events.back()->GetListenerCount(), 3);
            events.back()->Connect(fresh.get(), &Recorder::OnValue);
            EXPECT_EQ(fresh->GetWatchCount(), c.events);
        }
        const std::vector<uint64_t> heard =
            connectedAgain ? std::vector<uint64_t>{1002, 2} : std::vector<uint64_t>{1002};
        Payload24 payload = MakePayload(2);
        EXPECT_TRUE(events.back()->ExecuteImmediately(&payload));
        EXPECT_EQ(before.values, std::vector<uint64_t>{2});
        EXPECT_EQ(fresh->values, heard);
        EXPECT_EQ(after.values, std::vector<uint64_t>{2});

        switch (c.leave)
        {
        case Leave::Disconnect:
            for (auto& event : events)
                event->Disconnect(fresh.get());
            EXPECT_EQ(fresh->GetWatchCount(), 0);
            break;
        case Leave::DestroyListener:
            fresh.reset();
            break;
        case Leave::DestroyEvents:
            events.clear();
            EXPECT_EQ(fresh->GetWatchCount(), 0);
            EXPECT_EQ(before.GetWatchCount(), 0);
            break;
        case Leave::Retire:
        {
            ZWatchList* lists[] = {fresh.get()};
            ZWatchList::RetireAll(lists);
            EXPECT_EQ(fresh->GetWatchCount(), 0);
            break;
        }
        }
        for (auto& event : events)
        {
            EXPECT_EQ(event->GetListenerCount(), 2);
            EXPECT_TRUE(before.IsWatching(event.get()));
            EXPECT_TRUE(after.IsWatching(event.get()));
            Payload24 again = MakePayload(3);
            EXPECT_TRUE(event->ExecuteImmediately(&again));
        }
        if (fresh)
        {
            EXPECT_EQ(fresh->values, heard);
        }
        EXPECT_EQ(before.values.size(), events.size() + 1);
    }
}

// A list retired as the only listener of an event (a table's row, the common case) leaves the event idle at once,
// destroyed without the library lock, whether it was never queued or its payloads were all delivered; one with a
// payload still waiting leaves its dispatcher when destroyed; one listened to twice, or beside another listener,
// ends as before.
TEST_F(ZEventTest, RetiringTheOnlyListenerLeavesTheEventIdleUnlessAPayloadWaits)
{
    enum class State
    {
        NeverQueued,
        Delivered,
        Pending,
        ConnectedTwice,
        BesideAnother
    };
    struct Case
    {
        State state;
        bool idle;
        int32_t listenersLeft;
    };
    const Case cases[] = {{State::NeverQueued, true, 0},
                          {State::Delivered, true, 0},
                          {State::Pending, false, 0},
                          {State::ConnectedTwice, true, 0},
                          {State::BesideAnother, false, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.state));
        ZEventDispatcher dispatcher;
        auto event = std::make_unique<ZEvent24>();
        auto row = std::make_unique<Recorder>();
        Recorder other;
        {
            ZLibraryLockGuard hold;
            event->ConnectNewLocked(row.get(), &Recorder::OnValue);
        }
        if (c.state == State::ConnectedTwice)
            event->Connect(row.get(), &Recorder::OnOther);
        if (c.state == State::BesideAnother)
            event->Connect(&other, &Recorder::OnValue);
        if (c.state == State::Delivered || c.state == State::Pending)
        {
            EXPECT_TRUE(event->QueuePayload(dispatcher, MakePayload(4)));
        }
        if (c.state == State::Delivered)
            dispatcher.ReleaseAll();
        ZWatchList* lists[] = {row.get()};
        ZWatchList::RetireAll(lists);
        EXPECT_EQ(row->GetWatchCount(), 0);
        EXPECT_EQ(event->GetListenerCount(), c.listenersLeft);
        EXPECT_EQ(event->HasListeners(), c.listenersLeft != 0);
        EXPECT_EQ(dispatcher.GetCount(), c.state == State::Pending ? 1 : 0);
        EXPECT_EQ(row->values, c.state == State::Delivered ? std::vector<uint64_t>{4} : std::vector<uint64_t>{});
        if (c.idle)
        {
            // Destroyed while another thread holds the library lock: it takes none (were it taken, this would hang).
            const LibraryLockHeldElsewhere held;
            event.reset();
            row.reset();
        }
        event.reset();
        EXPECT_EQ(dispatcher.GetCount(), 0);
        dispatcher.ReleaseAll();
        if (row)
        {
            EXPECT_EQ(row->values.size(), c.state == State::Delivered ? 1u : 0u);
        }
        EXPECT_TRUE(other.values.empty());
        EXPECT_EQ(other.GetWatchCount(), 0);
    }
}

// A list retiring itself during a delivery of an event it alone listens to: no later payload reaches it, and a
// listener that then destroys the event ends the run (the event counts as delivered, not idle, until it returns).
TEST_F(ZEventTest, AListRetiredDuringItsOwnDeliveryHearsNoMore)
{
    struct SelfRetirer : ZWatchList
    {
        ZEvent24* event = nullptr;
        bool destroyEvent = false;
        int32_t calls = 0;
        int32_t listenersAfterRetire = -1;
        void OnValue(Payload24*)
        {
            ++calls;
            ZWatchList* lists[] = {this};
            ZWatchList::RetireAll(lists);
            listenersAfterRetire = event->GetListenerCount();
            if (destroyEvent)
            {
                delete event;
                event = nullptr;
            }
        }
    };
    for (const bool destroyEvent : {false, true})
    {
        SCOPED_TRACE(destroyEvent);
        SelfRetirer row;
        row.destroyEvent = destroyEvent;
        row.event = new ZEvent24();
        ZEvent24* event = row.event;
        event->Connect(&row, &SelfRetirer::OnValue);
        Payload24 payload = MakePayload(1);
        EXPECT_TRUE(event->ExecuteImmediately(&payload));
        EXPECT_EQ(row.calls, 1);
        EXPECT_EQ(row.listenersAfterRetire, 0);
        EXPECT_EQ(row.GetWatchCount(), 0);
        if (!destroyEvent)
        {
            EXPECT_FALSE(event->HasListeners());
            EXPECT_FALSE(event->ExecuteImmediately(&payload));
            EXPECT_EQ(row.calls, 1);
            delete event;
        }
    }
}

// Retiring lists from an event's inline entries (rows at several levels listening to one parameter): the others
// keep their order, a list connected twice leaves with both entries, and a later connection is called after them.
TEST_F(ZEventTest, RetiringListsFromSharedEventsKeepsTheOthersInOrder)
{
    struct Logger : ZWatchList
    {
        std::vector<int32_t>* log = nullptr;
        int32_t id = 0;
        void OnValue(Payload24*) { log->push_back(id); }
    };
    struct Case
    {
        std::vector<int32_t> connected;  // listener ids in connection order
        std::vector<int32_t> retired;
        std::vector<int32_t> heard;
    };
    const Case cases[] = {{{0, 1}, {0}, {1}},       {{0, 1}, {1}, {0}},         {{0, 1, 2}, {1}, {0, 2}},
                          {{0, 1, 2}, {0}, {1, 2}}, {{0, 1, 2}, {2, 0}, {1}},   {{0, 1, 0}, {0}, {1}},
                          {{1, 0, 2}, {0, 2}, {1}}, {{0, 1, 2}, {3}, {0, 1, 2}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.connected) + " less " + ::testing::PrintToString(c.retired));
        std::vector<int32_t> log;
        Logger listeners[5];
        for (int32_t i = 0; i < 5; ++i)
        {
            listeners[i].log = &log;
            listeners[i].id = i;
        }
        ZEvent24 event;
        for (const int32_t id : c.connected)
            event.Connect(&listeners[id], &Logger::OnValue);
        std::vector<ZWatchList*> lists;
        for (const int32_t id : c.retired)
            lists.push_back(&listeners[id]);
        ZWatchList::RetireAll(lists);
        EXPECT_EQ(event.GetListenerCount(), int32_t(c.heard.size()));
        Payload24 payload = MakePayload(1);
        EXPECT_TRUE(event.ExecuteImmediately(&payload));
        EXPECT_EQ(log, c.heard);
        for (const int32_t id : c.retired)
            EXPECT_EQ(listeners[id].GetWatchCount(), 0);
        event.Connect(&listeners[4], &Logger::OnValue);
        log.clear();
        EXPECT_TRUE(event.ExecuteImmediately(&payload));
        std::vector<int32_t> later = c.heard;
        later.push_back(4);
        EXPECT_EQ(log, later);
    }
}
