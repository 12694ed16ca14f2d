#include "library/core/threads/ZEventRelay.h"

#include "tests/support/ZLoggedLibraryTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Payload32 = ZEvent32::PayloadType;

class ZEventRelayTest : public testsupport::LoggedLibraryTest
{
};

// Writes what it hears into a shared log, so that the order across listeners shows.
struct Logger : ZWatchList
{
    Logger(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void OnPayload(const Payload32* payload)
    {
        log.push_back(name + ":" + std::to_string(payload->words[0]) + "," + std::to_string(payload->words[1]));
        senders.push_back(payload->sender);
        dispatchers.push_back(payload->dispatcher);
    }
    std::vector<std::string>& log;
    std::string name;
    std::vector<void*> senders;
    std::vector<ZEventDispatcher*> dispatchers;
};
}  // namespace

TEST_F(ZEventRelayTest, QueuedNotificationReachesTheTargetAtTheNextRunUnchanged)
{
    std::vector<std::string> log;
    ZEvent32 button, item;
    Logger listener(log, "item");
    item.Connect(&listener, &Logger::OnPayload);
    ZEventRelay32 relay(item);
    relay.ConnectTo(button);

    ZEventDispatcher tick;
    int sender = 0;
    EXPECT_TRUE(button.QueuePayload(tick, Payload32{nullptr, &sender, {1, 0xFFFFFFFFFFFFFFFFu}}));
    tick.ReleaseAll();  // the button's payload runs the relay, which queues on the item
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(item.GetPendingCount(), 1);
    tick.ReleaseAll();
    EXPECT_EQ(log, (std::vector<std::string>{"item:1,18446744073709551615"}));
    EXPECT_EQ(listener.senders, (std::vector<void*>{&sender}));
    EXPECT_EQ(listener.dispatchers, (std::vector<ZEventDispatcher*>{&tick}));
}

TEST_F(ZEventRelayTest, ImmediateNotificationRunsTheTargetBeforeTheSourcesLaterListeners)
{
    std::vector<std::string> log;
    ZEvent32 source, target;
    Logger first(log, "first"), relayed(log, "relayed"), last(log, "last");
    source.Connect(&first, &Logger::OnPayload);
    ZEventRelay32 relay(target);
    relay.ConnectTo(source);
    source.Connect(&last, &Logger::OnPayload);
    target.Connect(&relayed, &Logger::OnPayload);

    Payload32 payload{nullptr, nullptr, {2, 3}};
    EXPECT_TRUE(source.ExecuteImmediately(&payload));
    EXPECT_EQ(log, (std::vector<std::string>{"first:2,3", "relayed:2,3", "last:2,3"}));
    EXPECT_EQ(relayed.dispatchers, (std::vector<ZEventDispatcher*>{nullptr}));
}

TEST_F(ZEventRelayTest, TargetWithoutListenersIgnoresAndAGoneRelayHearsNothing)
{
    std::vector<std::string> log;
    ZEvent32 source, target;
    ZEventDispatcher tick;
    {
        ZEventRelay32 relay(target);
        relay.ConnectTo(source);
        EXPECT_TRUE(source.QueuePayload(tick, Payload32{nullptr, nullptr, {4, 0}}));
        tick.ReleaseAll();
        EXPECT_EQ(target.GetPendingCount(), 0);
        EXPECT_EQ(tick.GetCount(), 0);
        EXPECT_EQ(source.GetListenerCount(), 1);
    }
    // The relay left its source with itself.
    EXPECT_EQ(source.GetListenerCount(), 0);
    Logger listener(log, "target");
    target.Connect(&listener, &Logger::OnPayload);
    Payload32 payload{nullptr, nullptr, {5, 0}};
    EXPECT_FALSE(source.ExecuteImmediately(&payload));
    EXPECT_TRUE(log.empty());
}
