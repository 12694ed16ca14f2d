#pragma once
// MIDI controllers and note controllers: MIDI drives any host parameter of the plug-in without a modulation
// matrix. A controller maps one source (a control change, aftertouch, pitch bend, note velocity or number, or one
// of the 16 main controllers) onto one target through a value range; a note controller maps the notes played onto
// one target (following the key, the pitch or the velocity, or switching on a key).
//
// Threads: the handlers run on the audio thread inside the MIDI processor's dispatch (the plug-in's block lock
// held); they set parameters with undo recording suppressed and leave the host's automation to the adapter's
// interface timer (TakeAutomationPending), so they allocate nothing and never wait. Store and Register run on the
// control thread under the plug-in's locks.

#include "library/core/containers/ZArray.h"
#include "library/core/strings/ZString.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/params/parameters/ZStandardParameters.h"
#include "library/plugin/midi/ZMIDIProcessor.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class ZAudioPluginBase;

// A value stored normalised that reads and parses in the units of a target parameter (when it has one).
class ZTargetValueParameter : public ZValueParameter
{
public:
    using TargetFunction = std::function<ZParameter*()>;
    ZTargetValueParameter(double defaultValue, TargetFunction target);
    ZString GetValueText() const override;
    ZString NormalizedToText(double x) const override;
    double TextToNormalized(const ZString& text) const override;
    ZParameter* GetTargetParameter() const;

private:
    TargetFunction target_;
};

// What both kinds of controller share: the plug-in and the parameter they drive, found by its name.
class ZMIDITargetLink
{
public:
    explicit ZMIDITargetLink(ZAudioPluginBase& owner) : plugin(owner) {}
    // Target index from the target name (-1 when empty or unknown).
    void Relink();
    ZParameter* GetTarget() const;

    ZAudioPluginBase& plugin;
    int32_t targetIndex = -1;
    ZString targetName;
};

class ZMIDIController : public ZMIDITargetLink
{
public:
    static constexpr int32_t kSourceCount = 151;
    static constexpr int32_t kFirstMain = 135;
    static const char* const* SourceNames();

    ZMIDIController(ZAudioPluginBase& plugin, int32_t number);
    void Reset();
    void Store(ZStoreContext& context);

    ZSwitchParameter enabled{false};
    ZSwitchParameter invert{false};
    ZTargetValueParameter value;
    ZTargetValueParameter maxValue;
    ZPercentParameter range;
    ZListParameter source;
    int32_t rangeMode = 4;
    bool interpolated = true;
    bool trigger = false;
    bool toggle = false;
    bool toggleState = false;
    int32_t channel = 0;  // 1..16, 0 any
};

class ZMIDINoteController : public ZMIDITargetLink
{
public:
    static constexpr int32_t kModeCount = 11;
    static const char* const kModeNames[kModeCount];

    ZMIDINoteController(ZAudioPluginBase& plugin, int32_t number);
    void Reset();
    void Store(ZStoreContext& context);
    // The key-following value of modes 0..3 (others: the linear frequency rule); false outside the key range.
    bool Evaluate(int32_t key, double bend, double& result) const;

    ZSwitchParameter enabled{false};
    ZTargetValueParameter value;
    ZTargetValueParameter maxValue;
    ZIntegerParameter shift;
    int32_t mode = 3;
    int32_t channel = 0;
    int32_t key = 48;
    int32_t lowestKey = 0;
    int32_t highestKey = 127;
    bool followOutside = false;
};

// The controllers a plug-in owns and the handlers that drive them.
class ZMIDIControllerSet
{
public:
    // Posts a control change for later (the Trigger release): offset, bytes.
    using ScheduleFunction = std::function<void(int32_t, const uint8_t*)>;

    ZMIDIControllerSet(ZAudioPluginBase& plugin, int32_t count, const int32_t* mainControllers,
                       ScheduleFunction schedule);

    int32_t GetCount() const { return controllers_.GetCount(); }
    ZMIDIController& Controller(int32_t index) { return *controllers_[index]; }
    ZMIDINoteController& NoteController(int32_t index) { return *noteControllers_[index]; }

    // ---- Audio thread ----
    void OnController(int8_t channel, int32_t number, double value);
    void OnAftertouch(int8_t channel, double value);
    void OnPitchBend(int8_t channel, double bend);
    void OnNote(const ZMIDINoteMessage& message);
    void ApplyControllerValue(ZMIDIController& controller, double x, int32_t channel, int32_t sourceNumber);

    // ---- Control thread ----
    // True once after controllers moved a target: the caller sends the moved values to the host.
    bool TakeAutomationPending() { return automationPending_.exchange(false, std::memory_order_acq_rel); }
    void Store(ZStoreContext& context);
    // Before a load: every controller reset (kept by a preset load with do-not-load-from-presets), and every note
    // controller.
    void ResetForLoad(bool presetLoad);
    void RelinkAll();
    // Adds the parameters of the first 32 of each to the host table.
    void RegisterParameters(ZAudioPluginBase& plugin);

    bool controllersEnabled = false;
    bool noteControllersEnabled = false;
    bool doNotLoadFromPresets = false;
    bool singleChannel = true;
    int32_t lastNoteOnChannel = -1;
    int32_t heldNotes = 0;
    int32_t lastKey = 0;
    double pitchBend = 0;

private:
    bool Matches(const ZMIDIController& controller, int32_t channel, bool noteSource) const;
    int32_t SourceOf(const ZMIDIController& controller) const;
    void SetTarget(int32_t index, double value, bool interpolate);
    void SetNoteResult(ZMIDINoteController& controller, double value);

    ZAudioPluginBase& plugin_;
    const int32_t* main_;
    ScheduleFunction schedule_;
    ZPointerArray<ZMIDIController> controllers_;
    ZPointerArray<ZMIDINoteController> noteControllers_;
    std::atomic<bool> automationPending_{false};

public:
    ~ZMIDIControllerSet();
    ZMIDIControllerSet(const ZMIDIControllerSet&) = delete;
    ZMIDIControllerSet& operator=(const ZMIDIControllerSet&) = delete;
};
