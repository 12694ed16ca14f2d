#pragma once
// ZAudioPluginVST3Adapter: the face the shared object shows to VST 3 hosts. One object is the component, the audio
// processor and the edit controller (with units, the program list and the MIDI controller mapping); the host gets
// the same instance for every role. It owns its plug-in object and drives it through the adapter base.
//
// Threads: process runs on the host's audio thread, allocates nothing except when the plug-in's output-event queue
// grows, and never waits for a lock (what another thread holds waits for a later block); every other call comes
// from the host's UI or set-up thread, except where a method names another. No exception leaves any method.

#include "library/adapters/ZHostAdapterBase.h"
#include "library/core/containers/ZArray.h"
#include "library/core/threads/ZLock.h"
#include "platform/vst3/ZVst3Helpers.h"

#include <array>
#include <atomic>
#include <memory>

class ZAudioPlugin;
class ZModule;

class ZAudioPluginVST3Adapter final : public platform::vst3::IComponent,
                                      public platform::vst3::IAudioProcessor,
                                      public platform::vst3::IEditController,
                                      public platform::vst3::IEditController2,
                                      public platform::vst3::IUnitInfo,
                                      public platform::vst3::IMidiMapping,
                                      public platform::vst3::IInfoListener,
                                      public platform::vst3::IDependent,
                                      public ZHostAdapterBase
{
public:
    using tresult = platform::vst3::tresult;
    using int32 = platform::vst3::int32;
    using uint32 = platform::vst3::uint32;
    using TBool = platform::vst3::TBool;
    using ParamID = platform::vst3::ParamID;
    using ParamValue = platform::vst3::ParamValue;

    static constexpr ParamID kBypassId = 32767;
    static constexpr ParamID kProgramListId = 32766;
    static constexpr ParamID kControllerProxyBase = 10000;
    static constexpr int32 kProgramCount = 128;
    static constexpr int32 kOutputEventReserve = 256;
    // The longest state setState reads (the document loader's own budget is smaller).
    static constexpr int64_t kMaxStateBytes = int64_t(64) << 20;

    // Takes the plug-in (not yet initialised: attaching initialises it) and takes its own reference to the
    // module. The reference count starts at 1: the creator's.
    ZAudioPluginVST3Adapter(std::unique_ptr<ZAudioPlugin> plugin, ZModule* module);

    // ---- FUnknown (shared by every interface of the object) ----
    tresult queryInterface(const platform::vst3::TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    // ---- IPluginBase ----
    tresult initialize(platform::vst3::FUnknown* context) override;
    tresult terminate() override;

    // ---- IComponent ----
    tresult getControllerClassId(platform::vst3::TUID classId) override;
    tresult setIoMode(platform::vst3::IoMode mode) override;
    int32 getBusCount(platform::vst3::MediaType type, platform::vst3::BusDirection dir) override;
    tresult getBusInfo(platform::vst3::MediaType type, platform::vst3::BusDirection dir, int32 index,
                       platform::vst3::BusInfo& bus) override;
    tresult getRoutingInfo(platform::vst3::RoutingInfo& inInfo, platform::vst3::RoutingInfo& outInfo) override;
    tresult activateBus(platform::vst3::MediaType type, platform::vst3::BusDirection dir, int32 index,
                        TBool state) override;
    tresult setActive(TBool state) override;
    // Both the component's and the controller's entries load and save the complete plug-in state.
    tresult setState(platform::vst3::IBStream* state) override;
    tresult getState(platform::vst3::IBStream* state) override;

    // ---- IAudioProcessor ----
    tresult setBusArrangements(platform::vst3::SpeakerArrangement* inputs, int32 numIns,
                               platform::vst3::SpeakerArrangement* outputs, int32 numOuts) override;
    tresult getBusArrangement(platform::vst3::BusDirection dir, int32 index,
                              platform::vst3::SpeakerArrangement& arr) override;
    tresult canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 getLatencySamples() override;
    tresult setupProcessing(platform::vst3::ProcessSetup& setup) override;
    tresult setProcessing(TBool state) override;
    // Audio thread.
    tresult process(platform::vst3::ProcessData& data) override;
    uint32 getTailSamples() override;

    // ---- IEditController ----
    tresult setComponentState(platform::vst3::IBStream* state) override;
    int32 getParameterCount() override;
    tresult getParameterInfo(int32 paramIndex, platform::vst3::ParameterInfo& info) override;
    tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, platform::vst3::String128 string) override;
    tresult getParamValueByString(ParamID id, platform::vst3::TChar* string, ParamValue& valueNormalized) override;
    ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue getParamNormalized(ParamID id) override;
    tresult setParamNormalized(ParamID id, ParamValue value) override;
    tresult setComponentHandler(platform::vst3::IComponentHandler* handler) override;
    // A new view (ZAudioPluginVST3View.h) for the name "editor" exactly, with one reference for the caller; null
    // for any other name and for a plug-in that makes no editor contents.
    platform::vst3::IPlugView* createView(platform::vst3::FIDString name) override;
    // The editor view.
    class ZEditor;

    // ---- IEditController2 ----
    tresult setKnobMode(platform::vst3::KnobMode mode) override;
    tresult openHelp(TBool onlyCheck) override;
    tresult openAboutBox(TBool onlyCheck) override;

    // ---- IUnitInfo ----
    int32 getUnitCount() override;
    tresult getUnitInfo(int32 unitIndex, platform::vst3::UnitInfo& info) override;
    int32 getProgramListCount() override;
    tresult getProgramListInfo(int32 listIndex, platform::vst3::ProgramListInfo& info) override;
    tresult getProgramName(platform::vst3::ProgramListID listId, int32 programIndex,
                           platform::vst3::String128 name) override;
    tresult getProgramInfo(platform::vst3::ProgramListID listId, int32 programIndex,
                           platform::vst3::CString attributeId, platform::vst3::String128 attributeValue) override;
    tresult hasProgramPitchNames(platform::vst3::ProgramListID listId, int32 programIndex) override;
    tresult getProgramPitchName(platform::vst3::ProgramListID listId, int32 programIndex, platform::vst3::int16 pitch,
                                platform::vst3::String128 name) override;
    platform::vst3::UnitID getSelectedUnit() override;
    tresult selectUnit(platform::vst3::UnitID unitId) override;
    tresult getUnitByBus(platform::vst3::MediaType type, platform::vst3::BusDirection dir, int32 busIndex,
                         int32 channel, platform::vst3::UnitID& unitId) override;
    tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, platform::vst3::IBStream* data) override;

    // ---- IMidiMapping ----
    tresult getMidiControllerAssignment(int32 busIndex, platform::vst3::int16 channel,
                                        platform::vst3::CtrlNumber controller, ParamID& id) override;

    // ---- IInfoListener ----
    tresult setChannelContextInfos(platform::vst3::IAttributeList* list) override;

    // ---- IDependent ----
    void update(platform::vst3::FUnknown*, int32) override {}

    // ---- What the plug-in asks of the host (adapter base) ----
    // GUI thread.
    void TouchAutomation(int32_t row, ZGestureRecord& gesture) override;
    // Any thread, as the base states: each is one call of the component handler.
    void BeginEdit(int32_t row) override;
    int32_t SetParameterAutomated(int32_t row, double value) override;
    // A bulk send (SendAllAutomation): the value inside an edit of its row, as VST 3 wants every performEdit;
    // the bulk send ends the edits when it is done.
    int32_t Automate(int32_t row, double value) override;
    void EndEdit(int32_t row) override;
    void SendBypassAutomation() override;
    // The plug-in asks the host to resize the view (the frame's resizeView); nonzero when handled. GUI thread.
    int32_t ChangeEditorSize(int32_t width, int32_t height) override;
    // Any thread: the restart goes to the host now on the UI thread, from the next timer tick otherwise.
    void ReportLatency(int32_t samples) override;
    // Takes the parameter lock (waiting) for the count, then tries it per parameter. Not the audio thread.
    void UpdateParameterNames() override;
    // A preset loaded (the editor's arrows, a host's program): with the presets as programs, the host reads the
    // values again, the program parameter's among them.
    void NotifyPresetChanged() override;
    // The presets changed: the program list takes their count again, the host hears of the list's change (its
    // unit handler) and reads the program parameter's steps and values again.
    void NotifyProgramListChanged() override;
    // notifyProgramListChange for the whole list through the component handler's unit handler, if it has one.
    void SendProgramListNotice();
    // Also settles a set-up initialize recorded, and keeps whether the plug-in is as a full set-up left it.
    void ApplyProcessingSetup(bool onlyIfChanged) override;
    // The timers' tick: first the recorded set-up.
    void ReleaseStaleGestures() override;
    // Audio thread, inside process: appends to the output-event queue.
    void GenerateMIDIEvent(int32_t offset, const uint8_t message[4]) override;
    // The 100 ms interface timer (the host's run loop drives it on Linux): the base's tick, then a restart the
    // audio thread deferred. UI thread.
    void OnInterfaceTimer();

    // ---- Parameter menus ----
    // The view the host's context menu belongs to (the view createView made, null while there is none).
    void SetEditorView(platform::vst3::IPlugView* view) { view_ = view; }
    // Opens the host's context menu for a parameter with the plug-in's items ("Default value", and "Help" when
    // the parameter has a help text). True when the host showed one. UI thread.
    bool OpenHostContextMenu(int32_t row, int32_t x, int32_t y);
    // Runs a parameter menu item: tag 1 resets the parameter to its default value, tag 4 shows its help.
    void ExecuteParameterMenuItem(int32_t row, int32_t tag);

    // ---- Read by tests and the entry ----
    uint32 GetReferenceCount() const { return references_.load(); }
    bool IsActive() const { return active_; }
    bool IsProcessing() const { return processing_; }
    const platform::vst3::ProcessSetup& GetProcessSetup() const { return setup_; }
    int32 GetPendingValueCount();
    int32_t GetChannelContextNotifications() const { return channelNotifications_; }

private:
    ~ZAudioPluginVST3Adapter() override;

    // A value the host set on the controller side, live until a block starts after it (the host sends the same
    // change to the processor with that block).
    struct PendingValue
    {
        int32 id;
        double value;
        uint32_t block;  // blocksStarted_ when it was set
    };

    // Routes one parameter point of a block. Audio thread.
    void HandleParameterChange(ParamID id, int32 offset, double value);
    // The steps of process, in order (audio thread, no allocation but the output queue's).
    void ReadTransport(const platform::vst3::ProcessContext* context);
    // The points inside the block (past: false) or those at or after its end (true, applied after its audio as
    // values that hold from the next block on); a block of no samples takes them all with past false.
    void ApplyParameterPoints(platform::vst3::IParameterChanges& changes, int32 n, bool past);
    void ScheduleInputEvents(platform::vst3::IEventList& events, int32 n);
    void ProcessAudioBuses(platform::vst3::ProcessData& data, int32 n);
    void HandOverOutputEvents(platform::vst3::IEventList* events, int32 n);
    // Under pendingLock_: drops the values a block has taken since they were set.
    void DropTakenValues();
    // The values the controller accepted that no block has taken yet reach the plug-in now, so that a state saved
    // before the next block holds them. Not the audio thread.
    void ApplyPendingValues();
    void BuildAudioBuses();
    void BuildEventBuses();
    void BuildParameterList();
    // The program change parameter's value and the program it names, over the program list's count.
    int32_t NormalizedToProgram(double value) const;
    double ProgramToNormalized(int32_t program) const;
    // The current preset's program, 0 without one.
    int32_t CurrentPresetProgram();
    platform::vst3::BusList* GetBusList(platform::vst3::MediaType type, platform::vst3::BusDirection dir);
    bool HasAudioInputPort();
    // Sends a restart to the handler now (UI thread) or from the next timer tick (other threads).
    void RequestRestart(int32 flags);
    bool TryTakeSetupBusy();
    void ReleaseSetupBusy();
    // initialize records its set-up instead of running it (a host sets up processing right after, which sets up
    // anyway). Any call that reaches the plug-in first runs a recorded one, with the block size initialize
    // met and without the latency restart that initialize could not send, so that everything it reads is what
    // an immediate set-up left.
    void RunRecordedSetup();
    // RunRecordedSetup, and the plug-in may have moved since the last full set-up: setProcessing sets up again.
    // Every host call that reaches the plug-in, but setActive and setProcessing, starts with it.
    void BeforeHostCall();
    // The run loop's 100 ms timer, when the host context offers a run loop.
    void StartTimer(platform::vst3::FUnknown* context);
    void StopTimer();

    class TimerHandler final : public platform::vst3::ITimerHandler
    {
    public:
        explicit TimerHandler(ZAudioPluginVST3Adapter& owner) : owner_(owner) {}
        tresult queryInterface(const platform::vst3::TUID iid, void** obj) override;
        uint32 addRef() override { return ++references_; }
        uint32 release() override { return --references_; }
        void onTimer() override;
        std::atomic<uint32> references_{0};

    private:
        ZAudioPluginVST3Adapter& owner_;
    };

    std::atomic<uint32> references_{1};
    platform::vst3::EditControllerState controller_;
    int32 processMode_ = -1;
    platform::vst3::SpeakerArrangement inputArrangement_ = platform::vst3::kSpeakerStereo;
    platform::vst3::SpeakerArrangement outputArrangement_ = platform::vst3::kSpeakerStereo;
    int32 lastLatency_ = 0;
    int32 lastTail_ = 0;
    ZLock outputEventLock_;
    ZArray<platform::vst3::Event> outputEvents_;
    // The data events' bytes live here until the host has taken the block's events.
    ZArray<uint8_t> outputEventBytes_;
    ZArray<uint8_t> handedBytes_;
    // Events in the queue, so that a block without MIDI output takes no lock.
    std::atomic<int32_t> queuedEvents_{0};
    // What the plug-in sends from inside process: kept by the audio thread alone, without a lock, until a block
    // with the host's list hands it over (beyond the room, events are dropped).
    std::array<platform::vst3::Event, kOutputEventReserve> staged_{};
    std::array<uint8_t, 4 * kOutputEventReserve> stagedBytes_{};
    int32_t stagedCount_ = 0;
    // Guarded by pendingLock_, which only the host's other threads take: the audio thread ends the values'
    // life by counting blocksStarted_ up.
    ZArray<PendingValue> pendingValues_;
    ZLock pendingLock_;
    std::atomic<uint32_t> blocksStarted_{0};
    bool processing_ = false;
    bool active_ = false;
    std::atomic<int32_t> setupBusy_{0};
    // Set-ups never overlap: the recorded one may run on a thread that reads parameters or ticks the timer.
    ZLock setupLock_;
    std::atomic<bool> setupRecorded_{false};
    int32_t recordedBlock_ = 0;
    // The thread running the recorded set-up (0 while none does): its latency report sends no restart.
    std::atomic<uint32_t> quietThread_{0};
    // Nothing reached the plug-in since the last full set-up (setProcessing's own would leave it the same).
    std::atomic<bool> setupFresh_{false};
    std::atomic<int32_t> deferredRestart_{0};
    // A program-list notice for the host's UI thread (set elsewhere, sent at the next timer tick).
    std::atomic<bool> deferredProgramListNotice_{false};
    platform::vst3::ProcessSetup setup_{0, 0, 1024, 44100.0};
    platform::vst3::BusList audioInputs_{platform::vst3::kAudio, platform::vst3::kInput};
    platform::vst3::BusList audioOutputs_{platform::vst3::kAudio, platform::vst3::kOutput};
    platform::vst3::BusList eventInputs_{platform::vst3::kEvent, platform::vst3::kInput};
    platform::vst3::BusList eventOutputs_{platform::vst3::kEvent, platform::vst3::kOutput};
    platform::vst3::Unit rootUnit_;
    platform::vst3::ProgramList programList_;
    // The plug-in's presets are the program list and its program change parameter (the list's id), counted when
    // the parameter list is built; without presets the list is kProgramCount MIDI programs and no parameter.
    std::atomic<bool> presetPrograms_{false};
    int32_t channelNotifications_ = 0;
    TimerHandler timer_{*this};
    platform::vst3::InterfacePtr<platform::vst3::IRunLoop> runLoop_;
    uint32_t uiThread_ = 0;
    // The view of the context menus, and the last view made (null once it is gone), whose frame takes the
    // resize requests.
    platform::vst3::IPlugView* view_ = nullptr;
    ZEditor* editor_ = nullptr;
    // Set while the adapter itself asks the frame to resize; cleared while the host's onSize runs.
    bool resizing_ = false;
    bool frameResizeAllowed_ = true;
};

// The receiver of a chosen host-menu item: holds a reference to its adapter, so the menu may outlive the call that
// filled it.
class ZPluginContextMenuTarget final : public platform::vst3::IContextMenuTarget
{
public:
    ZPluginContextMenuTarget(ZAudioPluginVST3Adapter& adapter, int32_t row);
    platform::vst3::tresult queryInterface(const platform::vst3::TUID iid, void** obj) override;
    platform::vst3::uint32 addRef() override;
    platform::vst3::uint32 release() override;
    platform::vst3::tresult executeMenuItem(platform::vst3::int32 tag) override;

private:
    ~ZPluginContextMenuTarget();
    std::atomic<platform::vst3::uint32> references_{1};
    ZAudioPluginVST3Adapter& adapter_;
    int32_t row_;
};
