#pragma once
// Incoming MIDI of a plug-in, a module or a modulator: decodes raw channel messages, counts held notes per
// channel with sustain and sostenuto semantics, forwards every message to listener processors and hands it to
// its own virtual handlers.
//
// Threads: everything runs on the audio thread inside block processing, under the processor's lock (the
// plug-in's re-entrant state lock after set-up; no lock before). The note tables are sized at construction, so
// no message allocates.

#include "library/core/containers/ZArray.h"
#include "library/core/strings/ZString.h"
#include "library/core/threads/ZLock.h"
#include "library/io/xml/ZStoreContext.h"

#include <cstdint>

// One note, note-off or aftertouch on its way through the handlers.
struct ZMIDINoteMessage
{
    static constexpr uint8_t kNoteOff = 0;
    static constexpr uint8_t kNoteOn = 1;
    static constexpr uint8_t kAftertouch = 2;
    static constexpr uint8_t kChannelPressure = 0xFF;  // the note of a channel-pressure message

    int32_t offset = 0;
    double position = 0;  // quarter notes
    int8_t channel = 0;  // 0..15
    uint8_t note = 0;
    uint8_t kind = kNoteOff;
    double value = 0;  // velocity or pressure, 0..1
    int32_t noteCount = 0;  // held instances of this note on this channel after the event
    int32_t channelCount = 0;  // held notes on this channel after the event
    bool held = false;  // the release was kept back by a pedal
};

// The ten questions a listener's filter answers before a message reaches it (module slots implement it).
enum class ZMIDIFilterTest : uint8_t
{
    Note = 0,
    ControlChange = 1,
    Sustain = 2,
    Sostenuto = 3,
    MonoMode = 4,
    Aftertouch = 5,
    ProgramChange = 6,
    Volume = 7,
    Pan = 8,
    PitchBend = 9,
};

class ZMIDIFilter
{
public:
    virtual ~ZMIDIFilter() = default;
    // message is set for Note and Aftertouch; number is the controller or program; value the normalised value.
    virtual bool Passes(ZMIDIFilterTest test, int8_t channel, const ZMIDINoteMessage* message, int32_t number,
                        double value) = 0;
};

// Where a processor's outgoing MIDI goes. The base sends nothing.
class ZMIDIOutputSink
{
public:
    virtual ~ZMIDIOutputSink() = default;
    // Audio thread, no allocation.
    virtual void SendMIDI(int32_t /*offset*/, const uint8_t /*bytes*/[4]) {}
};

class ZMIDIProcessorBase
{
public:
    static constexpr int32_t kChannels = 16;
    static constexpr int32_t kNotes = 128;
    static constexpr uint8_t kNoPendingMSB = 0xFF;

    ZMIDIProcessorBase();
    virtual ~ZMIDIProcessorBase() = default;
    ZMIDIProcessorBase(const ZMIDIProcessorBase&) = delete;
    ZMIDIProcessorBase& operator=(const ZMIDIProcessorBase&) = delete;

    // ---- Virtual handlers (audio thread) ----
    // Forgets notes, pedals and totals of this processor and its enabled listeners.
    virtual void Reset();
    virtual void ProcessNote(ZMIDINoteMessage& message);
    virtual void ProcessNoteLocked(ZMIDINoteMessage& message);
    virtual void ProcessNotePerform(ZMIDINoteMessage& message, bool notify);
    virtual void ProcessAllNotesOff(int32_t offset, double position);
    virtual void OnSustainPedal(int32_t offset, double position, int8_t channel, bool down, double value);
    virtual void OnSostenutoPedal(int32_t offset, double position, int8_t channel, bool down, double value);
    virtual void ResetAll();
    virtual void ProcessMonoMode(int32_t offset, double position, int8_t channel);
    virtual void ProcessAftertouch(ZMIDINoteMessage& message);
    virtual void ProcessProgramChange(int32_t offset, double position, int8_t channel, uint8_t program);
    virtual void ProcessVolume(int32_t offset, double position, int8_t channel, double value);
    virtual void ProcessPan(int32_t offset, double position, int8_t channel, double value);
    virtual void ProcessPitchBend(int32_t offset, double position, int8_t channel, double bend);
    virtual bool ProcessMIDIController(int32_t offset, double position, int8_t channel, int8_t controller,
                                       double value);

    // Counts a note on or off and, with notify and consistent counters, hands it to ProcessNote.
    void ProcessNotePerformCore(ZMIDINoteMessage& message, bool notify);
    // Passes a note to the listeners whose channel, note range and filter accept it.
    void ForwardNote(ZMIDINoteMessage& message);
    // The pedal logic without forwarding.
    void ProcessSustain(int32_t offset, double position, int8_t channel, bool down, double value);
    void ProcessSostenuto(int32_t offset, double position, int8_t channel, bool down, double value);
    void UpdateNoteTotals(int32_t note);
    // Sends a note on or off through a sink: {0x90|ch or 0x80|ch, note, round(velocity x 127), 1}.
    static void SendNote(ZMIDIOutputSink& sink, int32_t offset, uint8_t channel, uint8_t note, double velocity,
                         bool on);

    // ---- Listeners and settings (not audio thread unless said) ----
    // The owner adds before processing starts; listeners are not owned.
    void AddListener(ZMIDIProcessorBase* listener) { listeners_.Add(listener); }
    void RemoveListener(ZMIDIProcessorBase* listener);
    int32_t GetListenerCount() const { return listeners_.GetCount(); }
    void SetLock(ZLock* lock) { lock_ = lock; }
    ZLock* GetLock() const { return lock_; }
    void SetFilter(ZMIDIFilter* filter) { filter_ = filter; }
    bool IsEnabled() const { return enabled_; }
    void SetEnabled(bool on) { enabled_ = on; }
    void SetName(const ZString& name) { name_ = name; }
    const ZString& GetName() const { return name_; }
    uint32_t GetChannelMask() const { return channelMask_; }
    void SetChannelMask(uint32_t mask) { channelMask_ = mask; }
    void SetNoteRange(int8_t lowest, int8_t highest)
    {
        lowestNote_ = lowest;
        highestNote_ = highest;
    }
    void SetPedalsEnabled(bool sustain, bool sostenuto)
    {
        sustainEnabled_ = sustain;
        sostenutoEnabled_ = sostenuto;
    }

    // ---- Queries ----
    double GetVolume() const { return volume_; }
    double GetPan() const { return pan_; }
    double GetPitchBend() const { return pitchBend_; }
    int32_t GetBankSelect(int32_t channel) const { return bankSelect_[channel & 15]; }
    bool IsSustainDown() const { return sustainDown_; }
    bool IsSostenutoDown() const { return sostenutoDown_; }
    int32_t GetHeld(int32_t channel, int32_t note) const;
    int32_t GetDeferred(int32_t channel, int32_t note) const;
    int32_t GetLatched(int32_t channel, int32_t note) const;
    int32_t GetHeldTotal(int32_t note) const { return heldTotal_[note & 127]; }
    int32_t GetDeferredTotal(int32_t note) const { return deferredTotal_[note & 127]; }
    int32_t GetChannelHeldCount(int32_t channel) const { return channelHeld_[channel & 15]; }
    int32_t GetHeldCount() const { return heldCount_; }

protected:
    // Whether a listener receives a message of this channel (enabled, channel bit, filter).
    bool Accepts(const ZMIDIProcessorBase& listener, ZMIDIFilterTest test, int8_t channel,
                 const ZMIDINoteMessage* message, int32_t number, double value) const;
    // The audio thread comes here holding the lock already (the block lock, re-entrant): its try takes one more
    // level and cannot fail, so it never reaches the waiting form. Other threads (a set-up, a load) wait.
    ZLockGuard Guard()
    {
        if (lock_ != nullptr && lock_->IsHeldByCurrentThread())
            return ZLockGuard::Try(*lock_);
        return ZLockGuard::ZLockGuardOptional(lock_, kLockWait | kLockExclusive);
    }
    // Releases one instance of (channel, note) as a note-off through ProcessNoteLocked.
    void ReleaseInstance(int32_t offset, double position, int32_t channel, int32_t note);
    void ResetCore();

    struct ChannelRows
    {
        bool present = false;
        int32_t deferred[kNotes];
        int32_t latched[kNotes];
        int32_t held[kNotes];
    };

    bool enabled_ = true;
    ZString name_;
    double volume_ = 0.5;
    double pan_ = 0;
    double pitchBend_ = 0;
    ZArray<ZMIDIProcessorBase*> listeners_;
    uint32_t channelMask_ = 0xFFFFFFFFu;
    int8_t lowestNote_ = 0;
    int8_t highestNote_ = 127;
    bool sustainEnabled_ = true;
    bool sostenutoEnabled_ = true;
    uint8_t pendingMSB_ = kNoPendingMSB;
    uint8_t pendingMSBValue_ = 0;
    double pedalThreshold_ = 0.5;
    bool sustainDown_ = false;
    bool sostenutoDown_ = false;
    ChannelRows rows_[kChannels];
    int32_t deferredTotal_[kNotes] = {};
    int32_t heldTotal_[kNotes] = {};
    int32_t channelHeld_[kChannels] = {};
    int32_t heldCount_ = 0;
    int32_t bankSelect_[kChannels] = {};
    ZMIDIFilter* filter_ = nullptr;
    ZLock* lock_ = nullptr;
};

// The processor a plug-in embeds: raw-message decoding, an output sink and the transport it stamps events with.
class ZMIDIProcessor : public ZMIDIProcessorBase
{
public:
    // The transport events are stamped with.
    struct Transport
    {
        double tempo = 120;
        double beatPosition = 0;
        double sampleRate = 48000;
    };

    ZMIDIProcessor() = default;

    // Decodes one raw message at offset (processing samples). Data bytes are masked to 7 bits; system messages
    // and bytes without a status are ignored. 1 after a note, aftertouch or bend; the controller handler's
    // answer after a control change; else 0. Audio thread.
    int32_t ProcessMIDIEvent(int32_t offset, const uint8_t bytes[4]);

    // The sink outgoing events go to (null: the base sink, which sends nothing). Not owned.
    void SetOutputSink(ZMIDIOutputSink* sink) { sink_ = sink != nullptr ? sink : &silentSink_; }
    ZMIDIOutputSink& GetOutputSink() { return *sink_; }

    // Transport used to stamp events: set-up resets it; the block chain updates it per sub-block.
    void SetTransport(double tempo, double beatPosition, double sampleRate)
    {
        *transport_ = Transport{tempo, beatPosition, sampleRate};
    }
    double GetTempo() const { return transport_->tempo; }
    double GetBeatPosition() const { return transport_->beatPosition; }
    double GetSampleRate() const { return transport_->sampleRate; }

protected:
    // The transport kept by the owner, which writes it beside its own at every block (this object's own, past
    // the note tables' 25 KB, was a cache line of its own).
    explicit ZMIDIProcessor(Transport& transport) : transport_(&transport) {}

private:
    ZMIDIOutputSink silentSink_;
    ZMIDIOutputSink* sink_ = &silentSink_;
    Transport ownTransport_;
    Transport* transport_ = &ownTransport_;
};

// A processor that restarts its owner (a modulator) when a note passes its trigger settings.
class ZMIDITriggerProcessor : public ZMIDIProcessorBase
{
public:
    ZMIDITriggerProcessor();

    void ProcessNote(ZMIDINoteMessage& message) override;
    // The owner restarts here.
    virtual void Trigger() {}

    // Bidirectional store of the trigger settings on the context's element.
    void StoreTriggerSettings(ZStoreContext& context);
    // The largest phase a single-shot run may reach.
    double SingleShotEnd() const { return singleShotReset ? 1.0 : 0.9998779296875; }

    bool noteOn = true;
    bool noteOnOnlyFirst = false;
    bool noteOff = false;
    bool noteOffOnlyLast = false;
    double minVelocity = 0;
    double maxVelocity = 1;
    int32_t minNote = 0;
    int32_t maxNote = 127;
    int32_t channel = 0;  // 1..16, 0 any
    double phase = 0;
    bool triggerEnabled = false;
    bool singleShot = false;
    bool singleShotReset = true;
};
