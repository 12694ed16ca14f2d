#pragma once
// ZAudioPluginVSTAdapter: the face a VST 2 host sees. It owns the effect record handed to the host, answers the
// dispatcher opcodes and the parameter callbacks, lays the host's channel arrays out on the plug-in's ports, moves
// MIDI both ways and sends automation, gestures, latency and display updates back to the host.
//
// Every entry from the host validates its pointers, indices and sizes and answers the opcode's default (0, an
// empty text, nothing) instead of touching bad memory; no exception crosses back into the host. The editor's
// opcodes are in ZAudioPluginVSTEditor.cpp.
//
// Threads: processReplacing and processEvents run on the host's audio thread and never wait for a lock;
// setParameter and getParameter come from any thread; every other opcode comes from the host's UI or set-up
// thread. Each entry below names its thread.

#include "library/adapters/ZHostAdapterBase.h"
#include "library/core/containers/ZBuffer.h"
#include "library/core/strings/ZStringArray.h"
#include "library/core/threads/ZLock.h"
#include "platform/vst2/ZVst2Interface.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ZAudioPluginVSTAdapter : public ZHostAdapterBase
{
public:
    // Records each MIDI queue holds; prepared at construction so that the audio thread never allocates. Events
    // beyond it in one block are dropped.
    static constexpr int32_t kMidiQueueCapacity = 4096;
    static constexpr int32_t kVendorVersion = 133120;
    // Characters (without the terminating zero) written into the host's text buffers.
    static constexpr int32_t kParameterTextLength = 24;
    static constexpr int32_t kProgramNameLength = 23;
    static constexpr int32_t kEffectNameLength = 31;
    static constexpr int32_t kLongTextLength = 63;
    // A parameter's short label (8 bytes with the zero).
    static constexpr int32_t kShortLabelLength = 7;
    // The request mask of audioMasterGetTime.
    static constexpr int32_t kTimeInfoRequest = 0x3EC7;

    // Attaches the plug-in and sets up the effect record. A ZException on the way is shown in a warning box and
    // the adapter stays usable. Host loading thread.
    ZAudioPluginVSTAdapter(vst2::HostCallback host, std::unique_ptr<ZAudioPlugin> plugin, ZModule* module,
                           int32_t uniqueId);
    ~ZAudioPluginVSTAdapter() override;

    vst2::AEffect* GetEffect() { return &effect_; }
    // The adapter behind an effect record, or null for a null record, a wrong magic or no object.
    static ZAudioPluginVSTAdapter* FromEffect(vst2::AEffect* effect);

    // ---- Host to plug-in (the effect record's functions land here) ----
    // Routes an opcode to the entry below, on the thread the host calls from (effProcessEvents: the audio
    // thread; the others: the UI or set-up thread).
    vst2::VstIntPtr Dispatch(int32_t opcode, int32_t index, vst2::VstIntPtr value, void* ptr, float opt);
    // Any thread; ignored while the plug-in is sending automation itself.
    void setParameter(int32_t index, float value);
    float getParameter(int32_t index);
    // Audio thread; see the processing notes in the source.
    void processReplacing(float** inputs, float** outputs, int32_t sampleFrames);
    // Queues the block's MIDI events; always 1. Audio thread, before the block: polls the MIDI-in lock, which
    // the block's own hand-over holds only for a swap.
    int32_t processEvents(const vst2::VstEvents* events);
    // Also settles a set-up the rate recorded (below).
    void ApplyProcessingSetup(bool onlyIfChanged) override;

    // ---- What the host asks (control thread); texts go to the host's buffer, bounded ----
    void getParameterName(int32_t index, char* text);
    void getParameterDisplay(int32_t index, char* text);
    void getParameterLabel(int32_t index, char* text);
    // Switches and steps as hosts read them (no text parsing): a switch is marked as one; steps step by one
    // value's share of the normalised range. The long and short names ride along (hosts show the label as the
    // name). False outside the host table or while the parameter lock is busy.
    bool getParameterProperties(int32_t index, vst2::VstParameterProperties* properties);
    // Programs are the plug-in's presets (GetHostPresets), at least one; without presets one unnamed program.
    // effGetProgram: the current preset's program (0 without one); effSetProgram loads one (an index outside the
    // list changes nothing); effSetProgramName names the current preset.
    int32_t getProgram();
    void setProgram(int32_t index);
    void getProgramName(char* text);
    void setProgramName(const char* text);
    // 1 with a name for a program of the list.
    bool getProgramNameIndexed(int32_t index, char* text);
    // The chunk stays valid until the next getChunk or the adapter's end.
    int32_t getChunk(void** data);
    // 1 when the state loaded; 0 for no data or damaged data (the state is left as it was).
    int32_t setChunk(const void* data, vst2::VstIntPtr size);
    bool getInputProperties(int32_t index, vst2::VstPinProperties* properties);
    bool getOutputProperties(int32_t index, vst2::VstPinProperties* properties);
    bool setSpeakerArrangement(const vst2::VstSpeakerArrangement* input, const vst2::VstSpeakerArrangement* output);
    int32_t canDo(const char* text);
    bool getMidiKeyName(int32_t channel, vst2::MidiKeyName* keyName);
    // True when the plug-in takes the rate. A refused rate is not applied, and the blocks are silent until a rate
    // is taken: the plug-in never runs at a rate other than the host's.
    bool setSampleRate(float rate);
    void setBlockSize(vst2::VstIntPtr size);
    void resume();
    // The room-effects category when the entry that made the instance names "Reverb" (the plug-in's own
    // category text may be empty).
    int32_t getPlugCategory();
    void SetEntryCategory(const ZString& category) { entryCategory_ = category; }

    // ---- Plug-in to host (the adapter base's virtuals) ----
    // Any thread, as the base states: each is one call of the host's callback.
    void BeginEdit(int32_t row) override;
    int32_t SetParameterAutomated(int32_t row, double value) override;
    void EndEdit(int32_t row) override;
    // A set-up, or the interface timer's latency check on the GUI thread.
    void ReportLatency(int32_t samples) override;
    // The thread that renamed the parameters or applied a preset, never the audio thread: the host redraws its
    // display.
    void UpdateParameterNames() override;
    void NotifyPresetChanged() override;
    // The presets changed: numPrograms follows and the host reads the program names again.
    void NotifyProgramListChanged() override;
    // Audio thread: queued under the MIDI-out lock and sent after the block.
    void GenerateMIDIEvent(int32_t offset, const uint8_t midi[4]) override;
    // The plug-in asks for a new editor size: the host's audioMasterSizeWindow. GUI thread.
    int32_t ChangeEditorSize(int32_t width, int32_t height) override;

    // ---- The editor (ZAudioPluginVSTEditor.cpp; the host's GUI thread) ----
    // effEditGetRect: the editor's rectangle, built before the editor opens; false without an editor.
    bool getRect(vst2::ERect** rect);
    // effEditOpen: embeds the editor in the host's X window (the pointer is its id).
    bool open(void* parentWindow);
    void close();
    // effEditIdle: serves the X connection and the due timers, the GUI tick among them.
    void idle();
    // effEditKeyDown / effEditKeyUp: nonzero when the editor used the key; 0 leaves it to the host.
    int32_t onKeyDown(int32_t character, int32_t virtualKey, int32_t modifiers);
    int32_t onKeyUp(int32_t character, int32_t virtualKey, int32_t modifiers);
    void* GetSystemWindow() const { return systemWindow_; }

    // ---- Read by tests and the entry ----
    bool IsFullLayout() const { return fullLayout_; }
    bool IsOfflineDetectionAllowed() const { return offlineDetection_; }
    int32_t GetHostInputChannels() const { return hostInputChannels_; }
    int32_t GetHostOutputChannels() const { return hostOutputChannels_; }
    const ZStringArray& GetInputPinLabels() const { return inputLabels_; }
    const ZStringArray& GetOutputPinLabels() const { return outputLabels_; }
    double GetStoredSampleRate() const { return storedSampleRate_; }
    int32_t GetStoredBlockSize() const { return storedBlockSize_; }

private:
    // numPrograms from the presets there are now; the count.
    int32_t CountPrograms();
    // A fixed-capacity record queue; whole queues change hands by swapping storage.
    struct MidiQueue
    {
        std::unique_ptr<vst2::VstMidiEvent[]> records;
        int32_t count = 0;
        void Swap(MidiQueue& other)
        {
            records.swap(other.records);
            std::swap(count, other.count);
        }
    };

    vst2::VstIntPtr CallHost(int32_t opcode, int32_t index = 0, vst2::VstIntPtr value = 0, void* ptr = nullptr,
                             float opt = 0.0f);
    bool IsOfflineNow();
    void Construct(int32_t uniqueId);
    bool GetPinProperties(int32_t index, bool input, vst2::VstPinProperties* properties);
    void FillPlaybackInfo(bool offline);
    void DeliverMIDIInput();
    void SendMIDIOutput();
    void ProcessLaidOut(float** inputs, float** outputs, int32_t sampleFrames);
    // A rate set while suspended is recorded, not set up: the resume that follows sets up anyway (a host opens
    // with rate, block size, resume). Any other call first runs the recorded set-up, with the block size the
    // rate met, so that everything it reads is what an immediate set-up left.
    void RunRecordedSetup();
    // The parameter's text under a try of the parameter lock; empty when busy or out of range.
    ZString ParameterText(int32_t index, int32_t which);

    vst2::AEffect effect_{};
    vst2::HostCallback host_ = nullptr;
    double storedSampleRate_ = 44100.0;
    int32_t storedBlockSize_ = 1024;
    ZLock setupLock_;
    std::atomic<bool> setupRecorded_{false};
    int32_t recordedBlock_ = 0;
    bool resumed_ = false;
    ZBuffer chunk_;
    ZLock midiOutLock_;
    MidiQueue outgoing_;
    MidiQueue sending_;
    std::unique_ptr<uint8_t[]> eventsBlock_;  // a VstEvents header with kMidiQueueCapacity pointers
    ZLock midiInLock_;
    MidiQueue incoming_;
    MidiQueue delivering_;
    int32_t hostInputChannels_ = 0;
    int32_t hostOutputChannels_ = 0;
    bool fullLayout_ = true;
    bool offlineDetection_ = true;
    ZStringArray inputLabels_;
    ZStringArray outputLabels_;
    ZString entryCategory_;
    // The host's window of the last effEditOpen.
    void* systemWindow_ = nullptr;
};
