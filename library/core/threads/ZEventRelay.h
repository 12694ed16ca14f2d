#pragma once
// ZEventRelay: passes every notification of source events on to a target event of the same payload type, so that
// the target's listeners hear the sources without knowing them (a caption button's clicks reach its header item,
// an editor's changes its model's event).
//
//   ZEventRelay<ZEvent32::PayloadType> relay(item.clickEvent);
//   relay.ConnectTo(button.clickEvent);
//
// A queued notification (its dispatcher set) is queued on the target through the same dispatcher and reaches the
// target's listeners at that dispatcher's next run; nothing is queued when the target has no listeners. An
// immediate one runs the target's listeners at once, before the source's later listeners. The payload is copied
// whole, unchanged. The target outlives the relay; the relay leaves its sources when it goes.
#include "library/core/threads/ZEvent.h"

template <class Payload>
class ZEventRelay : public ZWatchList
{
public:
    explicit ZEventRelay(ZEventOf<Payload>& target) : target_(target) {}

    // Relays source from now on (under the library lock, any thread).
    void ConnectTo(ZEventOf<Payload>& source) { source.Connect(this, &ZEventRelay::Relay); }
    ZEventOf<Payload>& GetTarget() const { return target_; }

    // The listener operation: one notification of a source.
    void Relay(const Payload* payload)
    {
        Payload copy = *payload;
        if (copy.dispatcher != nullptr)
            target_.QueuePayload(*copy.dispatcher, copy);
        else
            target_.ExecuteImmediately(&copy);
    }

private:
    ZEventOf<Payload>& target_;
};

using ZEventRelay32 = ZEventRelay<ZEvent32::PayloadType>;
