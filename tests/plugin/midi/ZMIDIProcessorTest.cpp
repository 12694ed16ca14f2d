/*
 * Sends raw MIDI bytes through a processor that records the decoded messages, and checks both the
 * records and the held-note counts kept by the base class. Sustain, sostenuto and bank select
 * arrive as ordinary controllers, so their tests depend on the recorder passing controllers on to
 * the base. Listeners are attached to such a recorder and receive what it decodes. The queue tests
 * at the end cover the stage before that, where events wait with sample offsets until they are
 * sorted, dispatched and advanced.
 */
#include "library/plugin/midi/ZMIDIProcessor.h"
#include "library/plugin/midi/ZMIDIEventQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Controller
{
    int32_t number;
    double value;
};

// Records what reaches the handlers.
class RecordingProcessor : public ZMIDIProcessor
{
public:
    void ProcessNote(ZMIDINoteMessage& message) override { notes.push_back(message); }
    void ProcessAftertouch(ZMIDINoteMessage& message) override { touches.push_back(message); }
    void ProcessPitchBend(int32_t offset, double position, int8_t channel, double bend) override
    {
        ZMIDIProcessor::ProcessPitchBend(offset, position, channel, bend);
        bends.push_back(bend);
    }
    // Records first and then forwards. The base acts on the pedals and on all notes off, so
    // without the forwarding call the sustain, sostenuto and release tests would see no effect.
    bool ProcessMIDIController(int32_t offset, double position, int8_t channel, int8_t controller,
                               double value) override
    {
        controllers.push_back({controller, value});
        return ZMIDIProcessor::ProcessMIDIController(offset, position, channel, controller, value);
    }

    // The second data byte defaults to 0 for messages that carry one data byte, such as channel
    // aftertouch.
    void Send(uint8_t status, uint8_t a, uint8_t b = 0)
    {
        const uint8_t bytes[4] = {status, a, b, 1};
        ProcessMIDIEvent(0, bytes);
    }

    std::vector<ZMIDINoteMessage> notes;
    std::vector<ZMIDINoteMessage> touches;
    std::vector<double> bends;
    std::vector<Controller> controllers;
};

TEST(ZMIDIProcessor, NoteOnWithVelocityZeroIsNoteOff)
{
    RecordingProcessor p;
    p.Send(0x90, 60, 100);
    // MIDI allows a note-on with velocity 0 in place of a note-off. It has to lower the held count
    // as well, or the key would stay held.
    p.Send(0x90, 60, 0);
    ASSERT_EQ(p.notes.size(), 2u);
    EXPECT_EQ(p.notes[0].kind, ZMIDINoteMessage::kNoteOn);
    EXPECT_DOUBLE_EQ(p.notes[0].value, 100 / 127.0);
    EXPECT_EQ(p.notes[1].kind, ZMIDINoteMessage::kNoteOff);
    EXPECT_EQ(p.notes[1].value, 0);
    EXPECT_EQ(p.GetHeld(0, 60), 0);
}

TEST(ZMIDIProcessor, SameKeyTwiceHoldsTwoInstances)
{
    RecordingProcessor p;
    p.Send(0x91, 64, 90);
    p.Send(0x91, 64, 90);
    // Two note-ons count as two instances of the key, and one note-off removes one of them. The
    // message reports the single instance left, and held is false since no pedal delays the
    // release.
    p.Send(0x81, 64, 0);
    ASSERT_EQ(p.notes.size(), 3u);
    EXPECT_EQ(p.notes[2].noteCount, 1);
    EXPECT_FALSE(p.notes[2].held);
    EXPECT_EQ(p.GetHeld(1, 64), 1);
    EXPECT_EQ(p.GetHeldTotal(64), 1);
}

TEST(ZMIDIProcessor, SustainDefersTheReleaseUntilPedalUp)
{
    RecordingProcessor p;
    p.Send(0xB0, 64, 127);
    p.Send(0x90, 60, 100);
    // With the pedal down the note-off is still reported, but marked held, and the key stays in
    // the count. Pedal up then sends a second note-off, this time with both counts at 0.
    p.Send(0x80, 60, 0);
    ASSERT_EQ(p.notes.size(), 2u);
    EXPECT_TRUE(p.notes[1].held);
    EXPECT_EQ(p.GetDeferred(0, 60), 1);
    EXPECT_EQ(p.GetHeld(0, 60), 1);
    p.Send(0xB0, 64, 0);
    ASSERT_EQ(p.notes.size(), 3u);
    EXPECT_EQ(p.notes[2].kind, ZMIDINoteMessage::kNoteOff);
    EXPECT_EQ(p.notes[2].noteCount, 0);
    EXPECT_EQ(p.notes[2].channelCount, 0);
}

TEST(ZMIDIProcessor, SostenutoLatchesHeldNotes)
{
    RecordingProcessor p;
    p.Send(0x90, 60, 100);
    // The pedal goes down after the note-on, so it catches a key already held. Releasing the key
    // is then deferred until the pedal comes up.
    p.Send(0xB0, 66, 127);
    p.Send(0x80, 60, 0);
    EXPECT_TRUE(p.notes.back().held);
    EXPECT_EQ(p.GetHeld(0, 60), 1);
    p.Send(0xB0, 66, 0);
    EXPECT_EQ(p.GetHeld(0, 60), 0);
    EXPECT_EQ(p.notes.back().kind, ZMIDINoteMessage::kNoteOff);
    EXPECT_FALSE(p.notes.back().held);
}

TEST(ZMIDIProcessor, PedalValueOfExactlyHalfIsDown)
{
    RecordingProcessor p;
    // 64 maps to exactly 0.5.
    p.Send(0xB0, 64, 64);
    EXPECT_TRUE(p.IsSustainDown());
    // 63 maps to 62 / 126, about 0.492, just under the threshold.
    p.Send(0xB0, 64, 63);
    EXPECT_FALSE(p.IsSustainDown());
}

TEST(ZMIDIProcessor, AllNotesOffReleasesEveryChannel)
{
    RecordingProcessor p;
    p.Send(0x90, 60, 100);
    p.Send(0x93, 61, 100);
    // Sent on channel 5, where no note is held, yet the notes on channels 0 and 3 are released,
    // each with its own note-off.
    p.Send(0xB5, 123, 0);
    EXPECT_EQ(p.GetHeldCount(), 0);
    EXPECT_EQ(p.GetHeld(0, 60), 0);
    EXPECT_EQ(p.GetHeld(3, 61), 0);
    int offs = 0;
    for (const auto& n : p.notes)
        offs += n.kind == ZMIDINoteMessage::kNoteOff;
    EXPECT_EQ(offs, 2);
}

TEST(ZMIDIProcessor, FourteenBitControllersJoin)
{
    RecordingProcessor p;
    // Controller 0 carries the high seven bits and controller 32 the low seven. The high part 1
    // alone gives (1 - 1) / 126 = 0. Joined with the low part 0 it is 1 x 128 + 0 = 128, reported
    // as (128 - 1) / 16382 under number 0.
    p.Send(0xB0, 0, 1);
    p.Send(0xB0, 32, 0);
    ASSERT_EQ(p.controllers.size(), 2u);
    EXPECT_EQ(p.controllers[0].number, 0);
    EXPECT_EQ(p.controllers[0].value, 0);
    EXPECT_EQ(p.controllers[1].number, 0);
    EXPECT_DOUBLE_EQ(p.controllers[1].value, 127 / 16382.0);
    EXPECT_EQ(p.GetBankSelect(0), 128);
    // An LSB without its MSB keeps its own number.
    p.Send(0xB0, 40, 5);
    // 40 would be the low half of controller 8, which was never sent.
    EXPECT_EQ(p.controllers.back().number, 40);
}

TEST(ZMIDIProcessor, ValueMappings)
{
    RecordingProcessor p;
    // Full channel aftertouch stops at 126 / 127, unlike a controller, whose 127 gives 1.0.
    p.Send(0xD0, 127);
    EXPECT_DOUBLE_EQ(p.touches.back().value, 126 / 127.0);
    // The second data byte is the high half: 0x40 x 128 = 8192 is the centre. Bends are (v - 8192)
    // / 8192, so the lowest reaches -1 and the highest, 16383, stays just below 1.
    p.Send(0xE0, 0, 0x40);
    EXPECT_EQ(p.bends.back(), 0);
    p.Send(0xE0, 0, 0);
    EXPECT_EQ(p.bends.back(), -1);
    p.Send(0xE0, 0x7F, 0x7F);
    EXPECT_DOUBLE_EQ(p.bends.back(), 8191 / 8192.0);
    p.Send(0xB0, 20, 64);
    EXPECT_EQ(p.controllers.back().value, 0.5);
    p.Send(0xB0, 20, 127);
    EXPECT_EQ(p.controllers.back().value, 1.0);
}

TEST(ZMIDIProcessor, DataBytesAreMaskedToSevenBits)
{
    RecordingProcessor p;
    // Clearing the top bit turns 0xBC into 0x3C, which is 60, and 0xFF into 127.
    p.Send(0x90, 0xBC, 0xFF);  // note 60, velocity 127
    ASSERT_EQ(p.notes.size(), 1u);
    EXPECT_EQ(p.notes[0].note, 60);
    EXPECT_EQ(p.notes[0].value, 1.0);
    p.Send(0xE0, 0xFF, 0xFF);
    EXPECT_DOUBLE_EQ(p.bends.back(), 8191 / 8192.0);
}

TEST(ZMIDIProcessor, SystemMessagesAndBytesWithoutStatusAreIgnored)
{
    RecordingProcessor p;
    // 0xF0 and above are system messages without a channel, and 0x3C lacks the top bit that marks
    // a status byte.
    for (uint8_t s : {uint8_t(0xF0), uint8_t(0xF8), uint8_t(0xFF), uint8_t(0x3C)})
        p.Send(s, 60, 100);
    EXPECT_TRUE(p.notes.empty());
    EXPECT_TRUE(p.controllers.empty());
}

TEST(ZMIDIProcessor, ListenersReceiveByChannelMask)
{
    RecordingProcessor host;
    RecordingProcessor listener;
    // One bit stands for one channel. Bit 2 lets status 0x92 through and keeps the note on channel
    // 0 out.
    listener.SetChannelMask(1u << 2);
    host.AddListener(&listener);
    host.Send(0x90, 60, 100);
    host.Send(0x92, 61, 100);
    ASSERT_EQ(listener.notes.size(), 1u);
    EXPECT_EQ(listener.notes[0].note, 61);
}

class CountingTrigger : public ZMIDITriggerProcessor
{
public:
    void Trigger() override { ++count; }
    int count = 0;
};

TEST(ZMIDITriggerProcessor, NoteOffOnlyLastFiresWhenTheLastNoteIsReleased)
{
    RecordingProcessor host;
    CountingTrigger trigger;
    trigger.triggerEnabled = true;
    trigger.noteOn = false;
    trigger.noteOff = true;
    trigger.noteOffOnlyLast = true;
    host.AddListener(&trigger);
    host.Send(0x90, 60, 100);
    host.Send(0x90, 62, 100);
    // Key 62 is still held, so this release does not fire. The release of 62 leaves no key and
    // fires once.
    host.Send(0x80, 60, 0);
    EXPECT_EQ(trigger.count, 0);
    host.Send(0x80, 62, 0);
    EXPECT_EQ(trigger.count, 1);
    // While the sustain pedal keeps a note held, its release is not the last.
    host.Send(0x90, 60, 100);
    // The pedal goes down before the key is released, so the note still counts as held and the
    // trigger stays at 1.
    host.Send(0xB0, 64, 127);
    host.Send(0x80, 60, 0);
    EXPECT_EQ(trigger.count, 1);
}

TEST(ZMIDITriggerProcessor, SettingsRoundTrip)
{
    ZMIDITriggerProcessor a;
    a.triggerEnabled = true;
    a.minVelocity = 0.25;
    a.channel = 3;
    a.maxNote = 100;
    ZXMLNode node("Trigger");
    ZStoreContext save{ZStoreContext::kSaving, &node};
    a.StoreTriggerSettings(save);
    // Four settings were changed and four attributes are written, so settings left at their
    // defaults do not appear in the node.
    EXPECT_EQ(node.GetAttributeCount(), 4);
    ZMIDITriggerProcessor b;
    ZStoreContext load{0, &node};
    b.StoreTriggerSettings(load);
    EXPECT_TRUE(b.triggerEnabled);
    EXPECT_EQ(b.minVelocity, 0.25);
    EXPECT_EQ(b.channel, 3);
    EXPECT_EQ(b.maxNote, 100);
    EXPECT_EQ(b.SingleShotEnd(), 1.0);
}

// ---- Queue ----

TEST(ZMIDIEventQueue, OffsetsAreScaledAndShifted)
{
    ZMIDIEventQueue q;
    const uint8_t on[4] = {0x90, 60, 100, 1};
    q.Schedule(10, on);
    EXPECT_EQ(q.At(0).offset, 10);
    q.SetOffsetMapping(2, 20);
    // The offset is multiplied and then shifted: 10 x 2 + 20 = 40.
    q.Schedule(10, on);
    EXPECT_EQ(q.At(1).offset, 40);
}

TEST(ZMIDIEventQueue, EqualOffsetsKeepArrivalOrder)
{
    ZMIDIEventQueue q;
    RecordingProcessor p;
    const uint8_t a[4] = {0x90, 1, 100, 1};
    const uint8_t b[4] = {0x90, 2, 100, 1};
    const uint8_t c[4] = {0x90, 3, 100, 1};
    q.Schedule(5, a);
    q.Schedule(0, b);
    q.Schedule(5, c);
    q.Sort();
    // Plays what is due at offset 0, here note 2, and returns the number of samples up to the next
    // event, 5.
    EXPECT_EQ(q.DispatchDue(p, 512), 5);
    ASSERT_EQ(p.notes.size(), 1u);
    EXPECT_EQ(p.notes[0].note, 2);
    // Moves the remaining offsets from 5 to 0, so both notes are due at the next call. They keep
    // the order in which they were scheduled, and with nothing left the full 507 samples are
    // returned.
    q.Advance(5);
    EXPECT_EQ(q.DispatchDue(p, 507), 507);
    ASSERT_EQ(p.notes.size(), 3u);
    EXPECT_EQ(p.notes[1].note, 1);
    EXPECT_EQ(p.notes[2].note, 3);
}

TEST(ZMIDIEventQueue, FullQueueDropsTheNewestButNeverANoteOff)
{
    ZMIDIEventQueue q;
    const uint8_t on[4] = {0x90, 60, 100, 1};
    const uint8_t cc[4] = {0xB0, 1, 10, 1};
    const uint8_t off[4] = {0x80, 60, 0, 1};
    // Fills all places but one with note-ons, so the controller below is the newest entry when the
    // queue is full. The note-off takes its place, and the note-on before it stays. A lost
    // note-off would leave its key held.
    for (int32_t i = 0; i < ZMIDIEventQueue::kLimit - 1; ++i)
        ASSERT_TRUE(q.Schedule(0, on));
    ASSERT_TRUE(q.Schedule(0, cc));
    EXPECT_FALSE(q.Schedule(0, on));  // full: the newest is dropped
    EXPECT_EQ(q.GetCount(), ZMIDIEventQueue::kLimit);
    EXPECT_TRUE(q.Schedule(0, off));  // a note-off takes the newest other entry's place
    EXPECT_EQ(q.GetCount(), ZMIDIEventQueue::kLimit);
    EXPECT_EQ(q.At(ZMIDIEventQueue::kLimit - 1).bytes[0], 0x80);
    EXPECT_EQ(q.At(ZMIDIEventQueue::kLimit - 2).bytes[0], 0x90);
}
}  // namespace
