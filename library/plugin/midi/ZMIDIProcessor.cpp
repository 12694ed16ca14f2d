/*
 * Decodes raw MIDI messages and passes them through a tree of listeners, each keeping its own
 * count of held notes by channel and key. ProcessMIDIEvent is the entry: notes go through
 * ProcessNotePerform, which serves the listeners, then updates the counts and calls ProcessNote,
 * while controllers branch into volume, pan, pedals and note-off commands. A note-off under
 * sustain leaves the held count as it is, and the pedal's release pays it back through
 * ReleaseInstance. The handlers call each other with the guard taken, so it must let the same
 * thread in again.
 */
#include "library/plugin/midi/ZMIDIProcessor.h"

#include "library/core/ZException.h"
#include "library/io/xml/ZStoreFields.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Runs body; a ZException ends it quietly, anything else is logged under name.
template <class Body>
void Contained(const char* name, Body&& body)
{
    ZContainExceptions(name, body);
}
}  // namespace

ZMIDIProcessorBase::ZMIDIProcessorBase()
{
    // Rows of all channels exist from the start so that no message allocates; "present" marks the channels
    // that have seen a note since the last reset.
    for (ChannelRows& rows : rows_)
    {
        std::memset(rows.deferred, 0, sizeof(rows.deferred));
        std::memset(rows.latched, 0, sizeof(rows.latched));
        std::memset(rows.held, 0, sizeof(rows.held));
    }
}

// Runs from the end so that RemoveAt does not shift entries still to be visited, and goes on after
// a match, so a listener added twice is removed twice.
void ZMIDIProcessorBase::RemoveListener(ZMIDIProcessorBase* listener)
{
    for (int32_t i = listeners_.GetCount() - 1; i >= 0; --i)
        if (listeners_[i] == listener)
            listeners_.RemoveAt(i);
}

int32_t ZMIDIProcessorBase::GetHeld(int32_t channel, int32_t note) const
{
    const ChannelRows& rows = rows_[channel & 15];
    return rows.present ? rows.held[note & 127] : 0;
}

int32_t ZMIDIProcessorBase::GetDeferred(int32_t channel, int32_t note) const
{
    const ChannelRows& rows = rows_[channel & 15];
    return rows.present ? rows.deferred[note & 127] : 0;
}

int32_t ZMIDIProcessorBase::GetLatched(int32_t channel, int32_t note) const
{
    const ChannelRows& rows = rows_[channel & 15];
    return rows.present ? rows.latched[note & 127] : 0;
}

// The settings read are the listener's, not those of this processor. The mask has one bit per
// channel counted from 0, so channel 3 tests the bit of value 8.
bool ZMIDIProcessorBase::Accepts(const ZMIDIProcessorBase& listener, ZMIDIFilterTest test, int8_t channel,
                                 const ZMIDINoteMessage* message, int32_t number, double value) const
{
    if (!listener.enabled_ || (listener.channelMask_ & (1u << (channel & 15))) == 0)
        return false;
    return listener.filter_ == nullptr || listener.filter_->Passes(test, channel, message, number, value);
}

// Forgets held notes without sending a note-off, unlike ProcessAllNotesOff. Both pedals count as
// up afterwards, even when still pressed, until the next pedal message. Volume, pan and pitch bend
// are left alone.
void ZMIDIProcessorBase::ResetCore()
{
    sustainDown_ = false;
    sostenutoDown_ = false;
    for (ChannelRows& rows : rows_)
    {
        if (!rows.present)
            continue;
        rows.present = false;
        std::memset(rows.deferred, 0, sizeof(rows.deferred));
        std::memset(rows.latched, 0, sizeof(rows.latched));
        std::memset(rows.held, 0, sizeof(rows.held));
    }
    std::memset(deferredTotal_, 0, sizeof(deferredTotal_));
    std::memset(heldTotal_, 0, sizeof(heldTotal_));
    std::memset(channelHeld_, 0, sizeof(channelHeld_));
    heldCount_ = 0;
}

void ZMIDIProcessorBase::Reset()
{
    auto guard = Guard();
    for (int32_t i = 0; i < listeners_.GetCount(); ++i)
        if (listeners_[i]->enabled_)
            listeners_[i]->Reset();
    ResetCore();
}

void ZMIDIProcessorBase::ProcessNote(ZMIDINoteMessage&) { auto guard = Guard(); }

void ZMIDIProcessorBase::ProcessNoteLocked(ZMIDINoteMessage& message)
{
    auto guard = Guard();
    ProcessNote(message);
}

// The listeners get the same message object, and a listener's core writes its own held, noteCount
// and channelCount into it. The core of this processor must therefore run afterwards, to put its
// own figures in before ProcessNote reads them.
void ZMIDIProcessorBase::ProcessNotePerform(ZMIDINoteMessage& message, bool notify)
{
    auto guard = Guard();
    ForwardNote(message);
    ProcessNotePerformCore(message, notify);
}

void ZMIDIProcessorBase::ForwardNote(ZMIDINoteMessage& message)
{
    auto guard = Guard();
    for (int32_t i = 0; i < listeners_.GetCount(); ++i)
    {
        ZMIDIProcessorBase& listener = *listeners_[i];
        if (message.note < uint8_t(listener.lowestNote_) || message.note > uint8_t(listener.highestNote_))
            continue;
        if (Accepts(listener, ZMIDIFilterTest::Note, message.channel, &message, message.note, message.value))
            listener.ProcessNotePerform(message, true);
    }
}

void ZMIDIProcessorBase::ProcessNotePerformCore(ZMIDINoteMessage& message, bool notify)
{
    Contained("ZMIDIProcessorBase::ProcessNotePerformCore",
              [&]
              {
                  auto guard = Guard();
                  const int32_t channel = message.channel & 15;
                  const int32_t note = message.note & 127;
                  ChannelRows& rows = rows_[channel];
                  rows.present = true;
                  int32_t& h = rows.held[note];
                  int32_t& n = channelHeld_[channel];
                  if (message.kind == ZMIDINoteMessage::kNoteOn)
                  {
                      ++h;
                      ++n;
                      message.held = sustainDown_;
                  }
                  else if (sustainDown_)
                  {
                      // The held count stays up while the pedal is down. Key 60 played and
                      // released twice under sustain gives held 2 and deferred 2, and the pedal's
                      // release then sends two note-offs.
                      ++rows.deferred[note];
                      message.held = true;
                  }
                  else if (rows.latched[note] >= h)
                      message.held = true;
                  else
                  {
                      // Reached when more instances are held than sostenuto latched. With 1
                      // latched and the key struck again, held is 2: the first note-off lowers it
                      // to 1, the next finds 1 >= 1 and is kept for the pedal.
                      message.held = false;
                      if (h > 0)
                      {
                          --h;
                          --n;
                      }
                  }
                  h = std::max(h, 0);
                  n = std::max(n, 0);
                  message.noteCount = h;
                  message.channelCount = n;
                  // A channel's total includes each of its keys, so it must not be lower than one
                  // key's count. If it is, the counts have come apart: ResetAll starts afresh, and
                  // ProcessNote is not called for this message.
                  if (n < h)
                  {
                      ResetAll();
                      return;
                  }
                  UpdateNoteTotals(note);
                  if (notify)
                      ProcessNote(message);
              });
}

// Sums one key over the channels afresh instead of adjusting the totals, so errors cannot add up.
// It must run after a change to that key's rows. heldCount_ spans all keys, because channelHeld_
// does.
void ZMIDIProcessorBase::UpdateNoteTotals(int32_t note)
{
    auto guard = Guard();
    note &= 127;
    int32_t deferred = 0;
    int32_t held = 0;
    int32_t count = 0;
    for (int32_t c = 0; c < kChannels; ++c)
    {
        if (!rows_[c].present)
            continue;
        deferred += rows_[c].deferred[note];
        held += rows_[c].held[note];
        count += channelHeld_[c];
    }
    deferredTotal_[note] = deferred;
    heldTotal_[note] = held;
    heldCount_ = count;
}

// Ends one held instance of a key and reports it as a note-off with value 0. The counts drop
// before the message is filled, so the last release on a channel carries channelCount 0. Nothing
// is forwarded: listeners are sent pedal and all-notes-off messages themselves and release from
// their own rows.
void ZMIDIProcessorBase::ReleaseInstance(int32_t offset, double position, int32_t channel, int32_t note)
{
    int32_t& h = rows_[channel].held[note];
    int32_t& n = channelHeld_[channel];
    h = std::max(h - 1, 0);
    n = std::max(n - 1, 0);
    UpdateNoteTotals(note);
    ZMIDINoteMessage message;
    message.offset = offset;
    message.position = position;
    message.channel = int8_t(channel);
    message.note = uint8_t(note);
    message.kind = ZMIDINoteMessage::kNoteOff;
    message.value = 0;
    message.noteCount = h;
    message.channelCount = n;
    message.held = false;
    ProcessNoteLocked(message);
}

// The pedal flag spans all channels, and a release pays back the deferred note-offs of every
// channel, whichever channel sent it. With sustainEnabled_ off, a press is handled as a release.
void ZMIDIProcessorBase::ProcessSustain(int32_t offset, double position, int8_t, bool down, double)
{
    Contained("ZMIDIProcessorBase::ProcessSustain",
              [&]
              {
                  auto guard = Guard();
                  sustainDown_ = sustainEnabled_ && down;
                  if (sustainDown_)
                      return;
                  for (int32_t c = 0; c < kChannels; ++c)
                  {
                      ChannelRows& rows = rows_[c];
                      if (!rows.present)
                          continue;
                      for (int32_t note = 0; note < kNotes; ++note)
                      {
                          if (rows.deferred[note] <= 0)
                              continue;
                          // Instances latched by sostenuto stay with that pedal. With held,
                          // latched and deferred all 1, count is 0 here and the later sostenuto
                          // release sends the note-off. If sostenuto goes up first, it finds 1 - 1
                          // = 0 and leaves the note to sustain.
                          const int32_t count = rows.deferred[note] - rows.latched[note];
                          // Cleared before the releases, because ReleaseInstance recomputes the
                          // deferred total from this row.
                          rows.deferred[note] = 0;
                          for (int32_t k = 0; k < count; ++k)
                              ReleaseInstance(offset, position, c, note);
                      }
                  }
              });
}

void ZMIDIProcessorBase::ProcessSostenuto(int32_t offset, double position, int8_t channel, bool down, double)
{
    Contained("ZMIDIProcessorBase::ProcessSostenuto",
              [&]
              {
                  auto guard = Guard();
                  sostenutoDown_ = sostenutoEnabled_ && down;
                  if (sostenutoDown_)
                  {
                      // Latches only the keys held at the press, on the sending channel. A key
                      // struck later has latched 0, so its note-off ends it at once unless sustain
                      // is down.
                      ChannelRows& rows = rows_[channel & 15];
                      if (rows.present)
                          std::memcpy(rows.latched, rows.held, sizeof(rows.latched));
                      return;
                  }
                  for (int32_t c = 0; c < kChannels; ++c)
                  {
                      ChannelRows& rows = rows_[c];
                      if (!rows.present)
                          continue;
                      for (int32_t note = 0; note < kNotes; ++note)
                      {
                          if (rows.latched[note] <= 0)
                              continue;
                          const int32_t count = rows.latched[note] - rows.deferred[note];
                          rows.latched[note] = 0;
                          for (int32_t k = 0; k < count; ++k)
                              ReleaseInstance(offset, position, c, note);
                      }
                  }
              });
}

// Ends each held note with a note-off to ProcessNote, then resets. The listeners go first and are
// not tested with Accepts, so disabled or filtered ones are silenced too.
void ZMIDIProcessorBase::ProcessAllNotesOff(int32_t offset, double position)
{
    Contained("ZMIDIProcessorBase::ProcessAllNotesOff",
              [&]
              {
                  auto guard = Guard();
                  for (int32_t i = 0; i < listeners_.GetCount(); ++i)
                      listeners_[i]->ProcessAllNotesOff(offset, position);
                  for (int32_t c = 0; c < kChannels; ++c)
                  {
                      ChannelRows& rows = rows_[c];
                      if (!rows.present)
                          continue;
                      for (int32_t note = 0; note < kNotes; ++note)
                      {
                          rows.deferred[note] = 0;
                          rows.latched[note] = 0;
                          while (rows.held[note] > 0)
                          {
                              // ReleaseInstance lowers both counts together, so a channel total of
                              // 0 with a key still held means they disagree. ResetAll then drops
                              // the remaining notes without note-offs.
                              if (channelHeld_[c] <= 0)
                              {
                                  ResetAll();
                                  return;
                              }
                              ReleaseInstance(offset, position, c, note);
                          }
                          UpdateNoteTotals(note);
                      }
                  }
                  std::memset(channelHeld_, 0, sizeof(channelHeld_));
                  Reset();
              });
}

// The listeners act on the pedal first, then this processor releases its own deferred notes. A
// listener that took the change in ProcessMIDIController may get it here again; the second release
// finds deferred already 0 and sends nothing.
void ZMIDIProcessorBase::OnSustainPedal(int32_t offset, double position, int8_t channel, bool down, double value)
{
    auto guard = Guard();
    for (int32_t i = 0; i < listeners_.GetCount(); ++i)
        if (Accepts(*listeners_[i], ZMIDIFilterTest::Sustain, channel, nullptr, 64, value))
            listeners_[i]->OnSustainPedal(offset, position, channel, down, value);
    ProcessSustain(offset, position, channel, down, value);
}

void ZMIDIProcessorBase::OnSostenutoPedal(int32_t offset, double position, int8_t channel, bool down, double value)
{
    auto guard = Guard();
    for (int32_t i = 0; i < listeners_.GetCount(); ++i)
        if (Accepts(*listeners_[i], ZMIDIFilterTest::Sostenuto, channel, nullptr, 66, value))
            listeners_[i]->OnSostenutoPedal(offset, position, channel, down, value);
    ProcessSostenuto(offset, position, channel, down, value);
}

void ZMIDIProcessorBase::ResetAll()
{
    auto guard = Guard();
    for (int32_t i = 0; i < listeners_.GetCount(); ++i)
        if (listeners_[i]->enabled_)
            listeners_[i]->ResetAll();
    Reset();
}

void ZMIDIProcessorBase::ProcessMonoMode(int32_t offset, double position, int8_t channel)
{
    auto guard = Guard();
    for (int32_t i = 0; i < listeners_.GetCount(); ++i)
        if (Accepts(*listeners_[i], ZMIDIFilterTest::MonoMode, channel, nullptr, 126, 0))
            listeners_[i]->ProcessMonoMode(offset, position, channel);
    ProcessAllNotesOff(offset, position);
}

void ZMIDIProcessorBase::ProcessAftertouch(ZMIDINoteMessage& message)
{
    auto guard = Guard();
    for (int32_t i = 0; i < listeners_.GetCount(); ++i)
        if (Accepts(*listeners_[i], ZMIDIFilterTest::Aftertouch, message.channel, &message, message.note,
                    message.value))
            listeners_[i]->ProcessAftertouch(message);
}

void ZMIDIProcessorBase::ProcessProgramChange(int32_t offset, double position, int8_t channel, uint8_t program)
{
    auto guard = Guard();
    for (int32_t i = 0; i < listeners_.GetCount(); ++i)
        if (Accepts(*listeners_[i], ZMIDIFilterTest::ProgramChange, channel, nullptr, program, 0))
            listeners_[i]->ProcessProgramChange(offset, position, channel, program);
}

void ZMIDIProcessorBase::ProcessVolume(int32_t offset, double position, int8_t channel, double value)
{
    auto guard = Guard();
    volume_ = value;
    for (int32_t i = 0; i < listeners_.GetCount(); ++i)
        if (Accepts(*listeners_[i], ZMIDIFilterTest::Volume, channel, nullptr, 7, value))
            listeners_[i]->ProcessVolume(offset, position, channel, value);
}

void ZMIDIProcessorBase::ProcessPan(int32_t offset, double position, int8_t channel, double value)
{
    auto guard = Guard();
    pan_ = value;
    for (int32_t i = 0; i < listeners_.GetCount(); ++i)
        if (Accepts(*listeners_[i], ZMIDIFilterTest::Pan, channel, nullptr, 10, value))
            listeners_[i]->ProcessPan(offset, position, channel, value);
}

void ZMIDIProcessorBase::ProcessPitchBend(int32_t offset, double position, int8_t channel, double bend)
{
    auto guard = Guard();
    pitchBend_ = bend;
    for (int32_t i = 0; i < listeners_.GetCount(); ++i)
        if (Accepts(*listeners_[i], ZMIDIFilterTest::PitchBend, channel, nullptr, 0, bend))
            listeners_[i]->ProcessPitchBend(offset, position, channel, bend);
}

bool ZMIDIProcessorBase::ProcessMIDIController(int32_t offset, double position, int8_t channel, int8_t controller,
                                               double value)
{
    return ZContainExceptions(
        "ZMIDIProcessorBase::ProcessMIDIController",
        [&]() -> bool
        {
            auto guard = Guard();
            bool result = false;
            // The call stands left of ||, so every accepting listener gets the change even after
            // an earlier one returned true.
            for (int32_t i = 0; i < listeners_.GetCount(); ++i)
                if (Accepts(*listeners_[i], ZMIDIFilterTest::ControlChange, channel, nullptr, controller, value))
                    result =
                        listeners_[i]->ProcessMIDIController(offset, position, channel, controller, value) || result;
            // The listeners have had the plain change by now. These numbers also run a handler of
            // their own and return true even if no listener used them.
            switch (controller)
            {
            case 7:
                ProcessVolume(offset, position, channel, value);
                return true;
            case 10:
                // The 0..1 value becomes -1..1: data 64 arrives as 0.5 and gives 0, the centre.
                ProcessPan(offset, position, channel, std::min(std::max(2 * value - 1, -1.0), 1.0));
                return true;
            case 64:
                OnSustainPedal(offset, position, channel, value >= pedalThreshold_, value);
                return true;
            case 66:
                OnSostenutoPedal(offset, position, channel, value >= pedalThreshold_, value);
                return true;
            case 123:
                ProcessAllNotesOff(offset, position);
                return true;
            case 126:
                ProcessMonoMode(offset, position, channel);
                return true;
            default:
                return result;
            }
        },
        false);
}

void ZMIDIProcessorBase::SendNote(ZMIDIOutputSink& sink, int32_t offset, uint8_t channel, uint8_t note, double velocity,
                                  bool on)
{
    const double v = std::min(std::max(velocity, 0.0), 1.0);
    const uint8_t bytes[4] = {uint8_t((on ? 0x90 : 0x80) | (channel & 15)), uint8_t(note & 127),
                              uint8_t(std::lround(v * 127)), 1};
    sink.SendMIDI(offset, bytes);
}

// Returns 0 for ignored messages, for controllers that nothing used and for program changes,
// though these are passed on. transport_ must be set before the first event, since it is read
// without a test.
int32_t ZMIDIProcessor::ProcessMIDIEvent(int32_t offset, const uint8_t bytes[4])
{
    return ZContainExceptions(
        "ZMIDIProcessor::ProcessMIDIEvent",
        [&]() -> int32_t
        {
            auto guard = Guard();
            const uint8_t status = bytes[0];
            if (status < 0x80 || status >= 0xF0)
                return 0;
            const uint8_t data1 = bytes[1] & 0x7F;
            const uint8_t data2 = bytes[2] & 0x7F;
            const Transport& t = *transport_;
            // Turns the sample offset into beats: at tempo 120 and 48000 samples a second, offset
            // 24000 adds 24000 * 120 / 2880000 = 1 beat. Without a sample rate the transport's
            // position is used alone, which avoids a division by 0.
            const double position = t.beatPosition + (t.sampleRate > 0 ? offset * t.tempo / (t.sampleRate * 60) : 0);
            const int8_t channel = int8_t(status & 0x0F);
            ZMIDINoteMessage message;
            message.offset = offset;
            message.position = position;
            message.channel = channel;
            switch (status & 0xF0)
            {
            case 0x80:
            case 0x90:
                message.note = data1;
                message.value = data2 / 127.0;
                // A note-on with velocity 0 is a note-off by MIDI convention; counted as a note-on
                // it would leave the key held.
                message.kind =
                    ((status & 0xF0) == 0x90 && data2 != 0) ? ZMIDINoteMessage::kNoteOn : ZMIDINoteMessage::kNoteOff;
                ProcessNotePerform(message, true);
                return 1;
            case 0xA0:
                message.note = data1;
                message.value = data2 >= 1 ? (data2 - 1) / 127.0 : 0.0;
                message.kind = ZMIDINoteMessage::kAftertouch;
                ProcessAftertouch(message);
                return 1;
            case 0xD0:
                message.note = ZMIDINoteMessage::kChannelPressure;
                message.value = data1 >= 1 ? (data1 - 1) / 127.0 : 0.0;
                message.kind = ZMIDINoteMessage::kAftertouch;
                ProcessAftertouch(message);
                return 1;
            case 0xE0:
                // Data 1 holds the low seven bits. Bytes 0 and 64 join to 8192 and give 0, bytes 0
                // and 0 give -1, and 127 and 127 give 8191 / 8192, just under 1.
                ProcessPitchBend(offset, position, channel, ((data1 + data2 * 128) - 8192) / 8192.0);
                return 1;
            case 0xC0:
                ProcessProgramChange(offset, position, channel, data1);
                return 0;
            default:  // 0xB0
            {
                int32_t controller = data1;
                double value;
                // Controllers 0..31 can be refined by a second message numbered 32 higher. It
                // joins only if the waiting high part has the matching number; 33 after 2, or with
                // nothing waiting, is handled as a controller of its own.
                if (controller >= 32 && controller <= 63 && pendingMSB_ != kNoPendingMSB &&
                    controller - 32 == pendingMSB_)
                {
                    const int32_t joined = pendingMSBValue_ * 128 + data2;
                    // Joined values 0 and 1 both give 0, the middle 64 * 128 = 8192 gives 8191 /
                    // 16382 = 0.5 exactly, and the top 16383 gives 1.
                    value = (std::max(joined, 1) - 1) / 16382.0;
                    controller = pendingMSB_;
                    pendingMSB_ = kNoPendingMSB;
                    if (controller == 0)
                        bankSelect_[channel] = joined;
                }
                else
                {
                    // The same scale for a single byte: 0 and 1 give 0, 64 gives 63 / 126 = 0.5,
                    // and 127 gives 1.
                    value = (std::max(int32_t(data2), 1) - 1) / 126.0;
                    if (controller <= 31)
                    {
                        // The high part is remembered but also sent on at once, since a low part
                        // may never follow. Controller 1 with 64 goes out as 0.5; a following 33
                        // with 64 sends controller 1 again with 8255 / 16382, about 0.504.
                        pendingMSB_ = uint8_t(controller);
                        pendingMSBValue_ = data2;
                    }
                    if (controller == 0)
                        bankSelect_[channel] = data2;
                }
                return ProcessMIDIController(offset, position, channel, int8_t(controller), value) ? 1 : 0;
            }
            }
        },
        0);
}

ZMIDITriggerProcessor::ZMIDITriggerProcessor() { SetName(ZString("MIDI reset - (Re)Trigger")); }

void ZMIDITriggerProcessor::ProcessNote(ZMIDINoteMessage& message)
{
    {
        auto guard = Guard();  // waits for a holder, then lets go at once
    }
    if (!triggerEnabled)
        return;
    if (message.kind == ZMIDINoteMessage::kNoteOn)
    {
        // channelCount already includes this note, so the first key on a channel arrives with 1
        // and a second with 2.
        if (!noteOn || (noteOnOnlyFirst && message.channelCount > 1))
            return;
    }
    else if (message.kind == ZMIDINoteMessage::kNoteOff)
    {
        // The last release leaves 0. Under sustain a key's own note-off arrives with the count
        // unchanged, so with noteOffOnlyLast the trigger waits for the pedal.
        if (!noteOff || (noteOffOnlyLast && message.channelCount > 0))
            return;
    }
    else
        return;
    if (message.note < minNote || message.note > maxNote)
        return;
    // The setting is 1..16 with 0 for any, while the message counts from 0: setting 1 matches
    // message channel 0.
    if (channel != 0 && channel != message.channel + 1)
        return;
    // The small tolerance keeps a velocity equal to a limit inside the range despite rounding.
    // Note-offs are tested by their release velocity, and those sent by ReleaseInstance carry 0.
    if (minVelocity - 1e-10 > message.value || message.value - 1e-10 > maxVelocity)
        return;
    Trigger();
}

// The strings name the stored fields, so their spelling must stay for saved settings to be found
// again. Velocities use the 0..1 scale of message.value, not 0..127.
void ZMIDITriggerProcessor::StoreTriggerSettings(ZStoreContext& context)
{
    zstore::Bool(context, "Enabled", triggerEnabled, false);
    zstore::Bool(context, "NoteOn", noteOn, true);
    zstore::Bool(context, "NoteOnOnlyFirst", noteOnOnlyFirst, false);
    zstore::Bool(context, "NoteOff", noteOff, false);
    zstore::Bool(context, "NoteOffOnlyLast", noteOffOnlyLast, false);
    zstore::Double(context, "MinVelocity", minVelocity, 0.0);
    zstore::Double(context, "MaxVelocity", maxVelocity, 1.0);
    zstore::Int(context, "Channel", channel, 0);
    zstore::Int(context, "MinNote", minNote, 0);
    zstore::Int(context, "MaxNote", maxNote, 127);
    zstore::Double(context, "Phase", phase, 0.0);
    zstore::Bool(context, "SingleShot", singleShot, false);
    zstore::Bool(context, "SingleShotReset", singleShotReset, true);
}
