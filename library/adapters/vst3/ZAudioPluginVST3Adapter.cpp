/*
 * Presents one ZAudioPlugin to a VST 3 host as component, audio processor and edit controller in a
 * single object. Host calls arrive through the interface methods, go to the plug-in through the
 * base adapter, and edits, latency and program changes travel back through the component handler.
 * The first full processing set-up is normally only recorded in initialize and run by the first
 * host call that needs it. Restart requests from other threads wait in atomics until the interface
 * timer sends them on the UI thread. Calls into the plug-in are largely wrapped in
 * ZContainExceptions, so that exceptions do not reach the host.
 */
#include "library/adapters/vst3/ZAudioPluginVST3Adapter.h"

#include "library/adapters/vst3/ZVST3Entry.h"
#include "library/core/ZException.h"
#include "library/core/containers/ZBuffer.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/plugin/ZAudioPlugin.h"
#include "platform/ZProcessor.h"
#include "platform/ZThreadInfo.h"

#include <algorithm>
#include <climits>
#include <vector>

using namespace platform::vst3;

ZAudioPluginVST3Adapter::ZAudioPluginVST3Adapter(std::unique_ptr<ZAudioPlugin> p, ZModule* module)
    : ZHostAdapterBase(std::move(p), module)
{
    // The plug-in is attached before anything else; the unit and program data below are fixed
    // values that do not depend on it.
    AttachPlugin(ZString("VST3"));
    rootUnit_.id = kRootUnitId;
    rootUnit_.parent = kNoParentUnitId;
    rootUnit_.name = u"Root";
    // The root unit refers to the program list by id, so this id and programList_.id below have to
    // stay equal. The same kProgramListId also finds the program parameter in
    // NotifyProgramListChanged.
    rootUnit_.programList = ProgramListID(kProgramListId);
    programList_.id = ProgramListID(kProgramListId);
    programList_.name = u"Presets";
    programList_.programCount = kProgramCount;
    // Room for a busy block of MIDI output, so that the audio thread does not grow the queue in normal use.
    outputEvents_.Reserve(kOutputEventReserve);
    outputEventBytes_.Reserve(4 * kOutputEventReserve);
    handedBytes_.Reserve(4 * kOutputEventReserve);
}

// A host may drop its last reference without calling terminate, so the same clean-up runs here;
// after a terminate, StopTimer finds no run loop and returns at once. The timer goes first because
// its tick uses controller_ and the plug-in.
ZAudioPluginVST3Adapter::~ZAudioPluginVST3Adapter()
{
    StopTimer();
    controller_.Terminate();
    audioInputs_.Clear();
    audioOutputs_.Clear();
    eventInputs_.Clear();
    eventOutputs_.Clear();
}

// ================= FUnknown =================

tresult ZAudioPluginVST3Adapter::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (iid == nullptr)
        return kInvalidArgument;
    // Component and controller are one object: a host that finds a connection point would connect it to itself.
    if (kIID_IConnectionPoint.Matches(iid))
        return kNoInterface;
    // Each interface is a separate base with its own address inside the object, so the pointer
    // must be cast to exactly the interface asked for before it becomes a void pointer. FUnknown
    // is answered with the IComponent base, which gives the object one stable identity whichever
    // interface the host asks through.
    void* found = nullptr;
    if (kIID_IComponent.Matches(iid) || kIID_IPluginBase.Matches(iid) || kIID_FUnknown.Matches(iid))
        found = static_cast<IComponent*>(this);
    else if (kIID_IAudioProcessor.Matches(iid))
        found = static_cast<IAudioProcessor*>(this);
    else if (kIID_IMidiMapping.Matches(iid))
        found = static_cast<IMidiMapping*>(this);
    else if (kIID_IInfoListener.Matches(iid))
        found = static_cast<IInfoListener*>(this);
    else if (kIID_IUnitInfo.Matches(iid))
        found = static_cast<IUnitInfo*>(this);
    else if (kIID_IEditController.Matches(iid))
        found = static_cast<IEditController*>(this);
    else if (kIID_IEditController2.Matches(iid))
        found = static_cast<IEditController2*>(this);
    else if (kIID_IDependent.Matches(iid))
        found = static_cast<IDependent*>(this);
    if (found == nullptr)
        return kNoInterface;
    // The caller receives a counted reference and has to release it; a failed query counts nothing
    // and leaves *obj null.
    addRef();
    *obj = found;
    return kResultOk;
}

// fetch_add returns the count before the addition, so 1 is added to answer the new count: from 1
// to 2 it returns 2.
uint32 ZAudioPluginVST3Adapter::addRef() { return references_.fetch_add(1) + 1; }

// The object owns itself through this count: the release that brings it from 1 to 0 deletes it, so
// no member may be touched after that point.
uint32 ZAudioPluginVST3Adapter::release()
{
    const uint32 before = references_.load();
    if (before == 0)
        return 0;  // a host that releases more than it holds does not destroy the object twice
    const uint32 left = references_.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

// ================= IPluginBase =================

tresult ZAudioPluginVST3Adapter::initialize(FUnknown* context)
{
    const platform::ZFlushToZeroScope floatingPoint;
    // The controller tells the first call from a repeated one. kResultFalse means already
    // initialised, and the buses, parameters and timer are then left alone instead of being built
    // twice.
    const tresult result = controller_.Initialize(context);
    if (result == kResultFalse)
        return kResultOk;  // the second of the host's two calls (component role, controller role)
    if (result != kResultOk)
        return result;
    // The thread that initialises the object counts as the host's UI thread from here on.
    // RequestRestart and NotifyProgramListChanged compare against it to decide between calling the
    // host now and leaving it to the timer.
    uiThread_ = platform::CurrentThreadId();
    ZContainExceptions("ZAudioPluginVST3Adapter::initialize",
                       [&]
                       {
                           if (context != nullptr)
                           {
                               // queryInterface has already counted a reference for its caller, so
                               // the pointer takes that one over (false) instead of adding
                               // another, which would never be released.
                               InterfacePtr<IHostApplication> host(
                                   QueryInterfaceOf<IHostApplication>(context, kIID_IHostApplication), false);
                               String128 name{};
                               if (host && host->getName(name) == kResultOk)
                                   SetHostApplicationName(ZString(ReadText16(name, 128).c_str()));
                           }
                           // The arrangements must be set before BuildAudioBuses, which copies
                           // them into each bus. Stereo holds until the host calls
                           // setBusArrangements.
                           inputArrangement_ = kSpeakerStereo;
                           outputArrangement_ = kSpeakerStereo;
                           SetChannelCounts(2, 2);
                           BuildAudioBuses();
                           BuildEventBuses();
                           BuildParameterList();
                           // setup_ holds what the host last passed to setupProcessing, or its
                           // initial values on a first initialise. A rate the plug-in does not
                           // accept is left out, and the plug-in keeps the one it has.
                           if (AcceptsSampleRate(setup_.sampleRate))
                               SetSampleRate(setup_.sampleRate);
                           SetMaxBlockSize(setup_.maxSamplesPerBlock);
                           // Recorded, not run (see RunRecordedSetup), unless a handler could already hear its
                           // latency.
                           if (controller_.GetComponentHandler() == nullptr)
                           {
                               // The block size and the flag are written under the lock that
                               // RunRecordedSetup holds while it reads them, so the flag is not
                               // seen there without its block size.
                               const ZLockGuard setup = ZLockGuard::Wait(setupLock_);
                               recordedBlock_ = GetMaxBlockSize();
                               setupRecorded_.store(true);
                           }
                           else
                               ApplyProcessingSetup(false);
                       });
    // Host detection and the timer are contained separately from the building above and from each
    // other, so an exception in one does not keep the next from running.
    ZContainExceptions("ZAudioPluginVST3Adapter::initialize", [&] { DetectHost(); });
    ZContainExceptions("ZAudioPluginVST3Adapter::initialize", [&] { StartTimer(context); });
    return kResultOk;
}

// Ends the controller role and the timer but keeps the plug-in and the buses; the host may
// initialise the object again, and the destructor repeats these two steps.
tresult ZAudioPluginVST3Adapter::terminate()
{
    const platform::ZFlushToZeroScope floatingPoint;
    StopTimer();
    controller_.Terminate();
    return kResultOk;
}

// ================= Buses =================

BusList* ZAudioPluginVST3Adapter::GetBusList(MediaType type, BusDirection dir)
{
    // Null stands for a direction or media type that has no list. Callers turn it into a count of
    // 0 or kResultFalse, so unknown values from the host need no further check there.
    if (dir != kInput && dir != kOutput)
        return nullptr;
    if (type == kAudio)
        return dir == kInput ? &audioInputs_ : &audioOutputs_;
    if (type == kEvent)
        return dir == kInput ? &eventInputs_ : &eventOutputs_;
    return nullptr;
}

bool ZAudioPluginVST3Adapter::HasAudioInputPort() { return GetPlugin().GetInputPortCount() > 0; }

// Makes one bus per plug-in port, all with the current main arrangement of their direction.
// setBusArrangements calls this first and then overwrites the buses for which the host gave an
// entry.
void ZAudioPluginVST3Adapter::BuildAudioBuses()
{
    audioInputs_.Clear();
    audioOutputs_.Clear();
    for (int32 i = 0; i < GetPlugin().GetInputPortCount(); ++i)
    {
        Bus bus;
        const ZString name = GetPlugin().GetInputName(i);
        bus.name.assign(ZVST3ToUtf16(name));
        bus.mediaType = kAudio;
        // Only the second input port is an auxiliary (side-chain) bus; the first and any from the
        // third on are main buses.
        bus.busType = i == 1 ? kAux : kMain;
        bus.flags = kDefaultActive;
        bus.arrangement = inputArrangement_;
        audioInputs_.Add(bus);
    }
    for (int32 j = 0; j < GetPlugin().GetOutputPortCount(); ++j)
    {
        Bus bus;
        const ZString name = GetPlugin().GetOutputName(j);
        bus.name.assign(ZVST3ToUtf16(name));
        bus.mediaType = kAudio;
        bus.busType = kMain;
        bus.flags = kDefaultActive;
        bus.arrangement = outputArrangement_;
        audioOutputs_.Add(bus);
    }
}

void ZAudioPluginVST3Adapter::BuildEventBuses()
{
    // Rebuilt (not appended again) when the host initialises the object a second time after terminate.
    eventInputs_.Clear();
    eventOutputs_.Clear();
    // One record serves both lists, since the input and output event bus differ only in name. A
    // product with both MIDI flags gets one bus in each list, one with neither gets none.
    Bus bus;
    bus.mediaType = kEvent;
    bus.busType = kMain;
    bus.flags = kDefaultActive;
    // One event channel for each of the 16 MIDI channels.
    bus.eventChannels = 16;
    const uint8_t flags = GetPlugin().GetMIDIFlags();
    if ((flags & ZAudioPlugin::kMIDIFlagInput) != 0)
    {
        bus.name = u"Midi In";
        eventInputs_.Add(bus);
    }
    if ((flags & ZAudioPlugin::kMIDIFlagOutput) != 0)
    {
        bus.name = u"Midi Out";
        eventOutputs_.Add(bus);
    }
}

// Component and controller are the same object, so there is no separate controller class to name;
// the host gets IEditController by querying the component.
tresult ZAudioPluginVST3Adapter::getControllerClassId(TUID) { return kNotImplemented; }

tresult ZAudioPluginVST3Adapter::setIoMode(IoMode) { return kNotImplemented; }

int32 ZAudioPluginVST3Adapter::getBusCount(MediaType type, BusDirection dir)
{
    BusList* list = GetBusList(type, dir);
    return list != nullptr ? list->GetCount() : 0;
}

tresult ZAudioPluginVST3Adapter::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info)
{
    // The host may pass a null pointer across the binary interface where C++ sees a reference. A
    // compiler may assume that a reference is never null and drop a plain comparison, hence the
    // helper.
    if (IsNullAddress(&info))
        return kInvalidArgument;
    BusList* list = GetBusList(type, dir);
    Bus* bus = list != nullptr ? list->Get(index) : nullptr;
    if (bus == nullptr)
        return kResultFalse;
    bus->FillInfo(info, dir);
    return kResultOk;
}

tresult ZAudioPluginVST3Adapter::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult ZAudioPluginVST3Adapter::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
    BusList* list = GetBusList(type, dir);
    Bus* bus = list != nullptr ? list->Get(index) : nullptr;
    if (bus == nullptr)
        return kResultFalse;
    // Only the switch is recorded here; the bus stays in its list and the channel counts do not
    // change.
    bus->active = state != 0;
    return kResultOk;
}

// Accepts or refuses the layout as a whole: all checks come before the first member is written, so
// a refused proposal leaves arrangements, buses and channel counts as they were.
tresult ZAudioPluginVST3Adapter::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                    SpeakerArrangement* outputs, int32 numOuts)
{
    const platform::ZFlushToZeroScope floatingPoint;
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr))
        return kInvalidArgument;
    BeforeHostCall();
    // One entry per bus: more than the buses cannot be reported back.
    if (numIns > audioInputs_.GetCount() || numOuts > audioOutputs_.GetCount())
        return kResultFalse;
    // The start values let an empty list pass the range check below: with numOuts 0, maxOut stays
    // 0 and minOut stays INT_MAX, so neither limit is hit. Stereo and mono inputs together give
    // maxIn 2 and minIn 1.
    int32 maxIn = 0;
    int32 minIn = INT_MAX;
    int32 maxOut = 0;
    int32 minOut = INT_MAX;
    for (int32 i = 0; i < numIns; ++i)
    {
        maxIn = std::max(maxIn, CountSpeakers(inputs[i]));
        minIn = std::min(minIn, CountSpeakers(inputs[i]));
    }
    for (int32 i = 0; i < numOuts; ++i)
    {
        maxOut = std::max(maxOut, CountSpeakers(outputs[i]));
        minOut = std::min(minOut, CountSpeakers(outputs[i]));
    }
    // The widest port: the plug-in's maximum, and two unless the surround settings allow more.
    int32 n = std::min(GetPlugin().GetClassSettings().maxChannels, ZAudioPlugin::kMaxChannels);
    if (!GetPlugin().IsMultichannelAllowed())
        n = std::min(n, 2);
    // With n = 2, a six-speaker output is refused because 6 > 2, and an output entry with no
    // speakers because 0 < 1. An input entry with no speakers is refused likewise when the product
    // has an audio input.
    if (maxIn > n || (HasAudioInputPort() && minIn < 1) || maxOut > n || minOut < 1)
        return kResultFalse;
    // The first entry becomes the default for its direction, which BuildAudioBuses gives to buses
    // without an entry of their own. With two inputs and numIns 1, both get inputs[0]; with numIns
    // 0 the earlier default stays.
    if (numIns > 0)
        inputArrangement_ = inputs[0];
    if (numOuts > 0)
        outputArrangement_ = outputs[0];
    return ZContainExceptions(
        "ZAudioPluginVST3Adapter::setBusArrangements",
        [&]
        {
            // The rebuild has to come before the loops, because it resets each bus to the default
            // arrangement and would wipe out the individual entries.
            BuildAudioBuses();
            for (int32 k = 0; k < numIns && k < audioInputs_.GetCount(); ++k)
                audioInputs_.Get(k)->arrangement = inputs[k];
            for (int32 k = 0; k < numOuts && k < audioOutputs_.GetCount(); ++k)
                audioOutputs_.Get(k)->arrangement = outputs[k];
            // The channels processed are those the buses now report, given or kept (a host may pass fewer
            // entries than buses, or none).
            const auto widest = [](BusList& buses)
            {
                int32 most = 0;
                for (int32 k = 0; k < buses.GetCount(); ++k)
                    most = std::max(most, CountSpeakers(buses.Get(k)->arrangement));
                return most;
            };
            // The plug-in gets one channel count per direction, wide enough for the widest bus: a
            // stereo main input with a mono side chain gives 2 input channels. A direction without
            // buses gives 0.
            SetChannelCounts(widest(audioInputs_), widest(audioOutputs_));
            return kResultOk;
        },
        kResultFalse);
}

tresult ZAudioPluginVST3Adapter::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
    // Unlike GetBusList, the choice below treats whatever is not kInput as output, so other
    // directions have to be refused here.
    if (IsNullAddress(&arr) || (dir != kInput && dir != kOutput))
        return kInvalidArgument;
    Bus* bus = (dir == kInput ? audioInputs_ : audioOutputs_).Get(index);
    if (bus == nullptr || bus->mediaType != kAudio)
        return kResultFalse;
    arr = bus->arrangement;
    return kResultOk;
}

// ================= Processing set-up =================

tresult ZAudioPluginVST3Adapter::canProcessSampleSize(int32 symbolicSampleSize)
{
    // Audio is processed in 32-bit samples only; setupProcessing relies on this answer to refuse a
    // 64-bit set-up.
    return symbolicSampleSize == kSample32 ? kResultOk : kResultFalse;
}

uint32 ZAudioPluginVST3Adapter::getLatencySamples()
{
    // A set-up that is still only recorded must run first, as the latency is to come from a
    // plug-in that is set up.
    BeforeHostCall();
    lastLatency_ = ZContainExceptions("ZAudioPluginVST3Adapter::getLatencySamples",
                                      [&] { return GetPlugin().GetReportedLatency(); });
    // The result is unsigned, so a negative latency is raised to 0; cast directly, -1 would reach
    // the host as 4294967295 samples.
    return uint32(std::max(0, lastLatency_));
}

uint32 ZAudioPluginVST3Adapter::getTailSamples()
{
    BeforeHostCall();
    lastTail_ =
        ZContainExceptions("ZAudioPluginVST3Adapter::getTailSamples", [&] { return GetPlugin().GetTotalTailLength(); });
    // A negative tail length means endless sound and is reported as kInfiniteTail; 0 and above are
    // passed on as sample counts.
    return lastTail_ < 0 ? kInfiniteTail : uint32(lastTail_);
}

// Takes the busy mark if it is free and never waits. Waiting would hang, because the holder can be
// the same thread further up: ReportLatency holds the mark while restartComponent runs, and a host
// may answer that with setActive or setProcessing from inside the call. Those nested calls then
// only record their state.
bool ZAudioPluginVST3Adapter::TryTakeSetupBusy()
{
    int32_t expected = 0;
    return setupBusy_.compare_exchange_strong(expected, 1);
}

void ZAudioPluginVST3Adapter::ReleaseSetupBusy()
{
    int32_t expected = 1;
    setupBusy_.compare_exchange_strong(expected, 0);
}

// Runs the set-up that initialize recorded, at most once per recording. The first test is a cheap
// way out for the usual case and decides nothing by itself.
void ZAudioPluginVST3Adapter::RunRecordedSetup()
{
    if (!setupRecorded_.load(std::memory_order_relaxed))
        return;
    ZContainExceptions("ZAudioPluginVST3Adapter::RunRecordedSetup",
                       [&]
                       {
                           const ZLockGuard setup = ZLockGuard::Wait(setupLock_);
                           // Decided again under the lock: of two threads that both passed the
                           // first test, one gets true and the other returns. The flag is down
                           // before the set-up starts, so a nested call on this thread leaves at
                           // the first test instead of waiting for the lock.
                           if (!setupRecorded_.exchange(false))
                               return;
                           // The destructor clears the thread mark even when the set-up throws; a
                           // mark left behind would silence later latency reports from this
                           // thread. 0 stands for no thread.
                           struct Quiet
                           {
                               std::atomic<uint32_t>& thread;
                               ~Quiet() { thread.store(0); }
                           } quiet{quietThread_};
                           // While the mark is set, ReportLatency sends no restart from this
                           // thread: the set-up runs inside a host call, and the latency it
                           // reports is no change to a running plug-in. Reports from other threads
                           // still go out.
                           quietThread_.store(platform::CurrentThreadId());
                           // Uses the block size recorded in initialize, not the current one, so
                           // the late run gives the plug-in the size it would have had then.
                           ApplyProcessingSetupFor(recordedBlock_, false);
                           setupFresh_.store(true);
                       });
}

// Stands at the start of host calls that read or change the plug-in: it brings a recorded set-up
// up to date and then marks the set-up as no longer fresh, so the next setProcessing(true) sets
// the plug-in up again. setActive and setProcessing call RunRecordedSetup directly, because they
// must not clear that mark.
void ZAudioPluginVST3Adapter::BeforeHostCall()
{
    RunRecordedSetup();
    // Tested before it is written, so that frequent calls do not write to the shared atomic when
    // it is already false.
    if (setupFresh_.load(std::memory_order_relaxed))
        setupFresh_.store(false, std::memory_order_relaxed);
}

// A full set-up (false) does the work of a recorded one, so the recording is dropped before it
// starts, and the plug-in counts as fresh only after it has finished. With onlyIfChanged true
// neither mark is touched.
void ZAudioPluginVST3Adapter::ApplyProcessingSetup(bool onlyIfChanged)
{
    const ZLockGuard setup = ZLockGuard::Wait(setupLock_);
    if (!onlyIfChanged)
        setupRecorded_.store(false);
    ZHostAdapterBase::ApplyProcessingSetup(onlyIfChanged);
    if (!onlyIfChanged)
        setupFresh_.store(true);
}

void ZAudioPluginVST3Adapter::ReleaseStaleGestures()
{
    BeforeHostCall();
    ZHostAdapterBase::ReleaseStaleGestures();
}

tresult ZAudioPluginVST3Adapter::setActive(TBool state)
{
    const platform::ZFlushToZeroScope floatingPoint;
    const bool on = state != 0;
    // Not BeforeHostCall: in the sequence setupProcessing, setActive(true), setProcessing(true)
    // the fresh mark has to survive this call, or the last step would repeat the full set-up.
    RunRecordedSetup();
    if (!TryTakeSetupBusy())
    {
        // Reached when a set-up or a latency restart is under way, possibly further up on this
        // thread. Only the new state is kept; the plug-in is not set up from within that work.
        active_ = on;
        return kResultOk;
    }
    // Only the change from off to on sets the plug-in up, and only if something changed; repeated
    // activation and switching off just record the state.
    if (on && !active_)
        ZContainExceptions("ZAudioPluginVST3Adapter::setActive", [&] { ApplyProcessingSetup(true); });
    active_ = on;
    // Exceptions are contained above so that this line is reached. A mark left taken would reduce
    // later setActive and setProcessing calls to recording their state and would stop latency
    // restarts.
    ReleaseSetupBusy();
    return kResultOk;
}

tresult ZAudioPluginVST3Adapter::setProcessing(TBool state)
{
    const platform::ZFlushToZeroScope floatingPoint;
    const bool on = state != 0;
    // As in setActive, the fresh mark must not be cleared here, since it is read a few lines
    // further down.
    RunRecordedSetup();
    if (!TryTakeSetupBusy())
    {
        processing_ = on;
        return kResultOk;
    }
    // A plug-in as the last full set-up left it (the host's setupProcessing just before) is not set up again.
    if (on && !processing_ && !setupFresh_.load())
        ZContainExceptions("ZAudioPluginVST3Adapter::setProcessing", [&] { ApplyProcessingSetup(false); });
    processing_ = on;
    ReleaseSetupBusy();
    return kResultOk;
}

tresult ZAudioPluginVST3Adapter::setupProcessing(ProcessSetup& setup)
{
    const platform::ZFlushToZeroScope floatingPoint;
    if (IsNullAddress(&setup))
        return kInvalidArgument;
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultOk)
        return kResultFalse;
    // A rate the product cannot serve is refused as a whole; the set-up stays as it was, and a host that
    // processes anyway hears silence.
    if (IsUsableSampleRate(setup.sampleRate) && !AcceptsSampleRate(setup.sampleRate))
    {
        // The refusal is remembered, and nothing else is changed: setup_, the block size and the
        // rate stay. The next accepted rate lifts it again below.
        SetRateRefused(true);
        return kResultFalse;
    }
    // A set-up that follows makes a recorded one needless; without one, the recorded set-up runs first.
    if (!AcceptsSampleRate(setup.sampleRate))
        BeforeHostCall();
    // Kept as a whole, even when its rate is not applied below; initialize reads the rate and
    // block size from here if the object is initialised again.
    setup_ = setup;
    processMode_ = setup.processMode;
    ZContainExceptions("ZAudioPluginVST3Adapter::setupProcessing",
                       [&]
                       {
                           // Offline mode and block size are set before ApplyProcessingSetup so
                           // that one run covers them together with the rate.
                           SetOffline(setup.processMode == kOffline);
                           // Buffers are sized for the announced block; longer blocks are processed in pieces.
                           if (setup.maxSamplesPerBlock > 0)
                               SetMaxBlockSize(setup.maxSamplesPerBlock);
                           // A rate no plug-in runs at (NaN, none, or one its buffers cannot grow to) is not
                           // applied.
                           if (AcceptsSampleRate(setup.sampleRate))
                           {
                               SetRateRefused(false);
                               SetSampleRate(setup.sampleRate);
                               ApplyProcessingSetup(false);
                           }
                       });
    return kResultOk;
}

// ================= State =================

tresult ZAudioPluginVST3Adapter::getState(IBStream* state)
{
    const platform::ZFlushToZeroScope floatingPoint;
    if (state == nullptr)
        return kInvalidArgument;
    // The recorded set-up runs before the state is collected, so the chunk comes from a plug-in
    // that is set up.
    BeforeHostCall();
    return ZContainExceptions(
        "ZAudioPluginVST3Adapter::getState",
        [&]
        {
            // One object: what the controller accepted is part of the state, processed or not.
            ApplyPendingValues();
            ZBuffer chunk;
            if (!SaveState(chunk))
                return kInternalError;
            // The stream takes its length as int32; a larger chunk would be cut or turn negative
            // in the cast, so it fails instead.
            if (chunk.GetSize() > INT32_MAX)
                return kInternalError;
            // Starts at -1 to tell a stream that fills in no count from one that wrote too little.
            // For a chunk of 1000 bytes, a reported 600 is an error, while an untouched -1 leaves
            // the stream's own result to decide.
            int32 written = -1;
            const tresult result = state->write(chunk.GetData(), int32(chunk.GetSize()), &written);
            // A stream that says it took fewer bytes has not stored the state.
            if (result == kResultOk && written >= 0 && written < int32(chunk.GetSize()))
                return kInternalError;
            return result;
        },
        kInternalError);
}

tresult ZAudioPluginVST3Adapter::setState(IBStream* state)
{
    const platform::ZFlushToZeroScope floatingPoint;
    if (state == nullptr)
        return kInvalidArgument;
    BeforeHostCall();
    return ZContainExceptions(
        "ZAudioPluginVST3Adapter::setState",
        [&]
        {
            ZMemoryStream stream;
            // Zeroed: a stream that reports more bytes than it copied leaves no unset memory in the state read.
            uint8_t piece[4096] = {};
            // The length is not known beforehand, so reading goes on until the stream reports an
            // error or no more bytes. A state of 10000 bytes arrives as 4096, 4096 and 1808, and
            // the next read of 0 ends the loop.
            for (;;)
            {
                int32 read = 0;
                const tresult result = state->read(piece, int32(sizeof(piece)), &read);
                if (result != kResultOk || read <= 0)
                    break;
                // A stream that never ends is not a state: refused before it fills the memory.
                if (stream.GetSize() + read > kMaxStateBytes)
                    return kInternalError;
                // Never takes more than the piece holds, whatever the stream reports: a claimed
                // 5000 adds 4096 bytes. The limit above counts the claimed number.
                stream.Write(piece, std::min<int32>(read, int32(sizeof(piece))));
            }
            stream.Seek(0, ZStream::kSeekStart);
            ZBuffer bytes;
            stream.TakeBuffer(bytes);
            if (!LoadState(bytes.GetData(), bytes.GetSize()))
                return kInternalError;
            {
                // The loaded values replace what the host set before; bypass reads back the stored switch.
                const ZLockGuard guard = ZLockGuard::Wait(pendingLock_);
                // Done only after a successful load; if the state is refused, the pending values
                // stay and are still applied.
                pendingValues_.RemoveAll();
            }
            // The load sent the values it changed as edits; the host reads every value again as well (a host
            // may take no edits while it restores a state).
            RequestRestart(kParamValuesChanged);
            return kResultOk;
        },
        kInternalError);
}

tresult ZAudioPluginVST3Adapter::setComponentState(IBStream* state)
{
    const platform::ZFlushToZeroScope floatingPoint;
    // The controller reads its values from the plug-in, which the component's setState already loaded.
    return state == nullptr ? kInvalidArgument : kNotImplemented;
}

// ================= Editor =================

tresult ZAudioPluginVST3Adapter::setKnobMode(KnobMode mode)
{
    controller_.knobMode = mode;
    return kResultOk;
}

tresult ZAudioPluginVST3Adapter::openHelp(TBool) { return kResultFalse; }

tresult ZAudioPluginVST3Adapter::openAboutBox(TBool) { return kResultFalse; }

// ================= Host notifications =================

tresult ZAudioPluginVST3Adapter::setComponentHandler(IComponentHandler* handler)
{
    controller_.SetComponentHandler(handler);
    return kResultOk;
}

// Asks the host to read the given aspects again. Without a handler the request is dropped, since
// there is no one to send it to. On the UI thread it is sent at once, and the host may call back
// into this object before restartComponent returns.
void ZAudioPluginVST3Adapter::RequestRestart(int32 flags)
{
    IComponentHandler* handler = controller_.GetComponentHandler();
    if (handler == nullptr)
        return;
    if (platform::CurrentThreadId() != uiThread_)
    {
        // restartComponent belongs to the host's UI thread: the next timer tick sends it.
        deferredRestart_.fetch_or(flags);
        return;
    }
    handler->restartComponent(flags);
}

// A parameter's row is its VST 3 id as well, so no lookup is needed. Bypass and program selection
// have ids of their own, kBypassId and kProgramListId.
void ZAudioPluginVST3Adapter::BeginEdit(int32_t row)
{
    if (IComponentHandler* handler = controller_.GetComponentHandler())
        handler->beginEdit(ParamID(row));
}

int32_t ZAudioPluginVST3Adapter::SetParameterAutomated(int32_t row, double value)
{
    if (IComponentHandler* handler = controller_.GetComponentHandler())
        handler->performEdit(ParamID(row), value);
    return 0;
}

int32_t ZAudioPluginVST3Adapter::Automate(int32_t row, double value)
{
    // The gesture is opened before the value is sent, as the host expects beginEdit ahead of
    // performEdit.
    BeginGesture(row);
    return SetParameterAutomated(row, value);
}

void ZAudioPluginVST3Adapter::EndEdit(int32_t row)
{
    if (IComponentHandler* handler = controller_.GetComponentHandler())
        handler->endEdit(ParamID(row));
}

void ZAudioPluginVST3Adapter::SendBypassAutomation()
{
    IComponentHandler* handler = controller_.GetComponentHandler();
    if (handler == nullptr)
        return;
    // A host takes a performEdit only between beginEdit and endEdit: the click is one complete edit.
    GetPlugin().BeginOwnAutomation();
    // The host calls are contained on their own so that an exception in them cannot skip
    // EndOwnAutomation, which has to pair with the BeginOwnAutomation above.
    ZContainExceptions("ZAudioPluginVST3Adapter::SendBypassAutomation",
                       [&]
                       {
                           handler->beginEdit(kBypassId);
                           handler->performEdit(kBypassId, GetPlugin().IsBypassed() ? 1.0 : 0.0);
                           handler->endEdit(kBypassId);
                       });
    GetPlugin().EndOwnAutomation();
}

void ZAudioPluginVST3Adapter::ReportLatency(int32_t samples)
{
    ZContainExceptions("ZAudioPluginVST3Adapter::ReportLatency",
                       [&]
                       {
                           // The base records the latency in any case; the conditions below only
                           // decide whether the host is told.
                           ZAudioPluginAdapter::ReportLatency(samples);
                           const uint32_t quiet = quietThread_.load();
                           // Nothing is sent without a handler, from the thread that is running
                           // the recorded set-up, or while setActive, setProcessing or another
                           // report holds the busy mark. TryTakeSetupBusy stands last because it
                           // has a side effect: had a later test failed, the mark would stay
                           // taken.
                           if (controller_.GetComponentHandler() == nullptr ||
                               (quiet != 0 && quiet == platform::CurrentThreadId()) || !TryTakeSetupBusy())
                               return;
                           // The inner containment makes sure the busy mark is released even when
                           // the host's restart throws. Away from the UI thread only the flag is
                           // stored here, and the restart goes out on a later tick without the
                           // mark.
                           ZContainExceptions("ZAudioPluginVST3Adapter::ReportLatency",
                                              [&] { RequestRestart(kLatencyChanged); });
                           ReleaseSetupBusy();
                       });
}

void ZAudioPluginVST3Adapter::NotifyPresetChanged()
{
    if (presetPrograms_.load())
        RequestRestart(kParamValuesChanged);
}

void ZAudioPluginVST3Adapter::NotifyProgramListChanged()
{
    if (!presetPrograms_.load())
        return;
    ZContainExceptions("ZAudioPluginVST3Adapter::NotifyProgramListChanged",
                       [&]
                       {
                           ZPresetManager* presets = GetPlugin().GetHostPresets();
                           // Without a preset manager the count is 0, and the list still shows one
                           // program.
                           const int32_t programs = presets != nullptr ? ZPresetPrograms(*presets).GetCount() : 0;
                           // The program parameter stays with one program at least: its id is the host's.
                           programList_.programCount = std::max(1, programs);
                           // VST 3 counts steps between values, not values: 128 programs give a
                           // stepCount of 127, and the single remaining program gives 0.
                           if (ParameterContainer::Entry* entry = controller_.GetParameters().Find(kProgramListId))
                               entry->info.stepCount = programList_.programCount - 1;
                           // The notice goes to the host on its UI thread only. It comes before
                           // the restart in both cases: directly here, or in OnInterfaceTimer,
                           // which sends the notice first and the collected flags after it.
                           if (platform::CurrentThreadId() != uiThread_)
                               deferredProgramListNotice_.store(true);
                           else
                               SendProgramListNotice();
                           RequestRestart(kParamValuesChanged | kParamTitlesChanged);
                       });
}

void ZAudioPluginVST3Adapter::SendProgramListNotice()
{
    IComponentHandler* handler = controller_.GetComponentHandler();
    if (handler == nullptr)
        return;
    // IUnitHandler is an optional interface of the component handler; a host without it gets no
    // notice and learns of the change from the restart flags alone.
    InterfacePtr<IUnitHandler> units(QueryInterfaceOf<IUnitHandler>(handler, kIID_IUnitHandler), false);
    if (units)
        units->notifyProgramListChange(programList_.id, kAllProgramInvalid);
}

void ZAudioPluginVST3Adapter::UpdateParameterNames()
{
    if (controller_.GetComponentHandler() == nullptr)
        return;
    ZContainExceptions("ZAudioPluginVST3Adapter::UpdateParameterNames",
                       [&]
                       {
                           int32_t n = 0;
                           {
                               // Held only to read the count. The loop locks again for each row,
                               // so that other users of the parameters are not shut out for the
                               // whole pass and the host is not called with the lock held.
                               const ZLockGuard guard = ZLockGuard::Wait(GetPlugin().GetParameterLock());
                               n = GetPlugin().GetHostParameterCount();
                           }
                           for (int32_t i = 0; i < n; ++i)
                           {
                               ZString name;
                               int32_t values = 0;
                               ZLock& lock = GetPlugin().GetParameterLock();
                               if (GetPlugin().LockParametersForHostRead())
                               {
                                   // The host's count can be higher than the number of parameters,
                                   // and parameters may have changed since it was read. Rows
                                   // beyond the real ones get an empty title and a stepCount of 0.
                                   if (i < GetPlugin().GetParameterCount())
                                   {
                                       name = GetPlugin().GetParameterDisplayName(i, true);
                                       if (ZParameter* parameter = GetPlugin().GetParameter(i))
                                           values = parameter->GetStepCount();
                                   }
                                   lock.Unlock(kLockExclusive);
                               }
                               if (ParameterContainer::Entry* entry = controller_.GetParameters().Find(ParamID(i)))
                               {
                                   CopyText16(entry->info.title, 128, ZVST3ToUtf16(name));
                                   // Turns a number of values into VST 3 steps: a switch with 2
                                   // values gives 1, a list of 5 gives 4. With 0 or 1 value the
                                   // result is 0, which VST 3 reads as continuous.
                                   entry->info.stepCount = values >= 2 ? values - 1 : 0;
                               }
                           }
                           RequestRestart(kParamValuesChanged | kParamTitlesChanged);
                       });
}

void ZAudioPluginVST3Adapter::TouchAutomation(int32_t row, ZGestureRecord& gesture)
{
    BeforeHostCall();
    ZContainExceptions("ZAudioPluginVST3Adapter::TouchAutomation",
                       [&]
                       {
                           // Right button without modifiers, or the middle button: the host's menu when it offers
                           // one; the framework handles everything else (and the click when no menu appeared).
                           const bool right =
                               gesture.kind == 1 && (gesture.buttons & ZGestureRecord::kModifierMask) == 0;
                           // The menu is tried only for the two matching clicks, as
                           // OpenHostContextMenu has the visible effect of opening it. When it
                           // answers false, the gesture goes on unchanged to the base.
                           if ((right || gesture.kind == 2) && OpenHostContextMenu(row, 0, 0))
                           {
                               gesture.kind = ZGestureRecord::kConsumed;
                               return;
                           }
                           ZAudioPluginAdapter::TouchAutomation(row, gesture);
                       });
}

// Answers true only once the host's menu has been shown; on each false nothing has appeared, and
// TouchAutomation lets the framework handle the click.
bool ZAudioPluginVST3Adapter::OpenHostContextMenu(int32_t row, int32_t x, int32_t y)
{
    if (view_ == nullptr)
        return false;
    IComponentHandler* handler = controller_.GetComponentHandler();
    if (handler == nullptr)
        return false;
    {
        // The lock covers the range check alone and is released before the host is called, since
        // the menu can run commands that come back into the plug-in.
        const ZLockGuard guard = ZLockGuard::Wait(GetPlugin().GetParameterLock());
        if (row < 0 || row >= GetPlugin().GetHostParameterCount())
            return false;
    }
    if (GetHostApplicationName().FindNoCase(ZString("Bitwig"), 0) >= 0)
        return false;  // such hosts get no menu from the plug-in
    InterfacePtr<IComponentHandler3> handler3(QueryInterfaceOf<IComponentHandler3>(handler, kIID_IComponentHandler3),
                                              false);
    if (!handler3)
        return false;
    const ParamID id = ParamID(row);
    InterfacePtr<IContextMenu> menu(handler3->createContextMenu(view_, &id), false);
    if (!menu)
        return false;
    // One target serves all items of this menu. It remembers the row and holds a reference on the
    // adapter, so the adapter outlives a menu that the host keeps longer than expected.
    InterfacePtr<ZPluginContextMenuTarget> target(new ZPluginContextMenuTarget(*this, row), false);
    std::vector<ZParameterMenuEntry> items;
    GetPlugin().BuildParameterMenu(row, items);
    for (const ZParameterMenuEntry& item : items)
    {
        IContextMenuItem entry{};
        CopyText16(entry.name, 128, WidenAscii(item.caption.ToUTF8String().c_str()));
        // The tag carries the command number: the host passes it back to executeMenuItem, which
        // hands it to ExecuteParameterMenuItem together with the remembered row.
        entry.tag = item.command;
        entry.flags = 0;
        menu->addItem(entry, target.Get());
    }
    target.Reset();  // the menu holds its own references
    // All items have to be in the menu before it is shown. The position is the one given by the
    // caller; TouchAutomation passes 0, 0.
    menu->popup(x, y);
    return true;
}

void ZAudioPluginVST3Adapter::ExecuteParameterMenuItem(int32_t row, int32_t tag)
{
    BeforeHostCall();
    ZContainExceptions("ZAudioPluginVST3Adapter::ExecuteParameterMenuItem",
                       [&] { GetPlugin().ExecuteParameterMenuCommand(row, tag); });
}

ZPluginContextMenuTarget::ZPluginContextMenuTarget(ZAudioPluginVST3Adapter& adapter, int32_t row)
    : adapter_(adapter), row_(row)
{
    static_cast<IComponent&>(adapter_).addRef();
}

// Gives back the reference taken in the constructor. If it was the last one, the adapter is
// deleted here.
ZPluginContextMenuTarget::~ZPluginContextMenuTarget() { static_cast<IComponent&>(adapter_).release(); }

tresult ZPluginContextMenuTarget::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (kIID_IContextMenuTarget.Matches(iid) || kIID_FUnknown.Matches(iid))
    {
        addRef();
        *obj = static_cast<IContextMenuTarget*>(this);
        return kResultOk;
    }
    return kNoInterface;
}

uint32 ZPluginContextMenuTarget::addRef() { return references_.fetch_add(1) + 1; }

uint32 ZPluginContextMenuTarget::release()
{
    const uint32 left = references_.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

tresult ZPluginContextMenuTarget::executeMenuItem(int32 tag)
{
    adapter_.ExecuteParameterMenuItem(row_, tag);
    return kResultOk;
}

tresult ZAudioPluginVST3Adapter::setChannelContextInfos(IAttributeList* list)
{
    const platform::ZFlushToZeroScope floatingPoint;
    if (list == nullptr)
        return kResultFalse;
    BeforeHostCall();
    return ZContainExceptions(
        "ZAudioPluginVST3Adapter::setChannelContextInfos",
        [&]
        {
            bool changed = false;
            String128 text{};
            // The size is given in bytes, as the attribute list expects, not in characters: 128
            // characters of 16 bits are 256 bytes. When the host sends no name, the stored one
            // stays.
            if (list->getString("channel name", text, sizeof(text)) == kResultOk)
            {
                const ZString name(ReadText16(text, 128).c_str());
                // Hosts may send the same information again; only a real difference counts as a
                // change.
                if (!(name == GetChannelName()))
                {
                    SetChannelName(name);
                    changed = true;
                }
            }
            int64 color = 0;
            // The host's 64-bit value is cut to its low 32 bits before it is compared, in the same
            // form as it is stored. A colour of 4294901760 (hex FFFF0000) becomes -65536; compared
            // uncut it would never equal the stored value and each call would count as a change.
            if (list->getInt("channel color", color) == kResultOk && int32_t(uint32_t(color)) != GetChannelColor())
            {
                SetChannelColor(int32_t(uint32_t(color)));
                changed = true;
            }
            if (changed)
            {
                // The plug-in's channel-context notification comes with the layers that use it.
                ++channelNotifications_;
            }
            return kResultOk;
        },
        kResultFalse);
}

// ================= Interface timer =================

void ZAudioPluginVST3Adapter::OnInterfaceTimer()
{
    // Runs on each tick of the host's run loop and delivers what other threads left behind. The
    // whole tick is contained, so an exception does not travel into the host's loop.
    ZContainExceptions("ZAudioPluginVST3Adapter::OnInterfaceTimer",
                       [&]
                       {
                           TickInterfaceTimer();
                           if (deferredProgramListNotice_.exchange(false))
                               SendProgramListNotice();
                           // Reading and clearing are one step: flags that another thread adds
                           // while restartComponent runs are kept for the next tick. Several
                           // requests since the last tick go out as one call with their flags
                           // combined.
                           const int32_t flags = deferredRestart_.exchange(0);
                           if (flags != 0)
                               if (IComponentHandler* handler = controller_.GetComponentHandler())
                                   handler->restartComponent(flags);
                       });
}

tresult ZAudioPluginVST3Adapter::TimerHandler::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (kIID_ITimerHandler.Matches(iid) || kIID_FUnknown.Matches(iid))
    {
        addRef();
        *obj = static_cast<ITimerHandler*>(this);
        return kResultOk;
    }
    return kNoInterface;
}

void ZAudioPluginVST3Adapter::TimerHandler::onTimer() { owner_.OnInterfaceTimer(); }

// Finds the host's run loop, first through the context given to initialize, then through the one
// given to the factory. A set runLoop_ means the timer is registered, so a second call does
// nothing.
void ZAudioPluginVST3Adapter::StartTimer(FUnknown* context)
{
    if (runLoop_)
        return;
    IRunLoop* loop = QueryInterfaceOf<IRunLoop>(context, kIID_IRunLoop);
    if (loop == nullptr)
        loop = QueryInterfaceOf<IRunLoop>(ZVST3GetFactoryHostContext(), kIID_IRunLoop);
    if (loop == nullptr)
        return;
    // The query has already counted a reference, so the pointer takes it over without adding one.
    runLoop_.Reset(loop, false);
    // Asks for a tick every 100 milliseconds. If the host refuses, the loop is let go at once, so
    // that StopTimer does not unregister a timer that was never registered.
    if (runLoop_->registerTimer(&timer_, 100) != kResultOk)
        runLoop_.Reset();
}

void ZAudioPluginVST3Adapter::StopTimer()
{
    if (!runLoop_)
        return;
    // The host holds the address of timer_, a member of this object, so the timer must be
    // unregistered before the object goes away, and before the reference to the loop is dropped.
    runLoop_->unregisterTimer(&timer_);
    runLoop_.Reset();
}
