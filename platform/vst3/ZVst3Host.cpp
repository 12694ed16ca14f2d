/*
 * Hosts one plug-in instance: it enters the module, picks a class from the factory, creates and
 * initialises the component, and then feeds it blocks of stereo audio. Open must succeed before
 * the other calls have an effect on the plug-in; Start may be repeated to change rate, block size
 * or mode. Parameter points and notes wait in queues until the next Process, which delivers and
 * empties them. Failures while opening or starting go through Fail, which records the message and
 * runs Close, so Close has to cope with an instance that is only partly set up.
 */
#include "platform/vst3/ZVst3Host.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform::vst3
{
// Trailing slashes go first, then the last path component without its suffix names the binary:
// "/p/Synth.vst3/" gives "/p/Synth.vst3/Contents/x86_64-linux/Synth.so". A path without the exact
// lower-case suffix, or consisting of the suffix alone, gives an empty string.
std::string BundleBinaryPath(const std::string& bundlePath)
{
    std::string path = bundlePath;
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    const std::string suffix = ".vst3";
    if (path.size() <= suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::string();
    const size_t slash = path.find_last_of('/');
    const std::string file = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string name = file.substr(0, file.size() - suffix.size());
    return path + "/Contents/x86_64-linux/" + name + ".so";
}

namespace
{
// A module's factory is shared by every instance a process opens, and it keeps the host context it was given last.
// That context is an instance's member: when the instance closes, the factory is pointed at another open instance's
// context (or none), so it never releases a context that is gone.
std::mutex openHostsMutex;
// Guarded by openHostsMutex. Holds the instances whose factory offered IPluginFactory3; the
// pointers are not owned, and LeaveFactory removes them during Close.
std::vector<HostedPlugin*> openHosts;
}

HostedPlugin::HostedPlugin() { host_.runLoop = &runLoop_; }

HostedPlugin::~HostedPlugin() { Close(); }

bool HostedPlugin::Fail(const std::string& message)
{
    // Stored before Close, which writes its own note about leftover references only while the
    // error is empty. The real cause therefore survives the cleanup.
    error_ = message;
    Close();
    return false;
}

namespace
{
struct NamedIid
{
    const char* name;
    const Uid* iid;
};

// Interfaces that Open asks the new component for. A missing one is skipped, and those that pass
// the counting test are listed by name in interfaces_.
const NamedIid kChecked[] = {
    {"IComponent", &kIID_IComponent},
    {"IAudioProcessor", &kIID_IAudioProcessor},
    {"IEditController", &kIID_IEditController},
    {"IEditController2", &kIID_IEditController2},
    {"IUnitInfo", &kIID_IUnitInfo},
    {"IMidiMapping", &kIID_IMidiMapping},
    {"IInfoListener", &kIID_IInfoListener},
    {"IPluginBase", &kIID_IPluginBase},
    {"IConnectionPoint", &kIID_IConnectionPoint},
};
}

bool HostedPlugin::Open(const ModuleEntryPoints& entry, const std::string& className, double sampleRate, int32 maxBlock,
                        bool offline)
{
    // An earlier plug-in is closed first. The error is cleared afterwards, so a note left by that
    // closing does not appear to belong to this one.
    Close();
    error_.clear();
    entry_ = entry;
    sampleRate_ = sampleRate;
    if (entry.moduleEntry == nullptr || entry.moduleExit == nullptr || entry.getPluginFactory == nullptr)
        return Fail("the module lacks ModuleEntry, ModuleExit or GetPluginFactory");
    if (!entry.moduleEntry(entry.handle))
        return Fail("ModuleEntry answered false");
    // Set only after ModuleEntry succeeded, because Close pairs it with exactly one ModuleExit.
    // The failure returns above must not trigger that exit.
    entered_ = true;
    factory_ = entry.getPluginFactory();
    if (factory_ == nullptr)
        return Fail("GetPluginFactory answered no factory");
    factoryInfo_ = PFactoryInfo{};
    factory_->getFactoryInfo(&factoryInfo_);

    // Class walk: the unicode record where offered, else the second, else the first.
    void* f3 = nullptr;
    IPluginFactory3* factory3 = factory_->queryInterface(kIID_IPluginFactory3.bytes, &f3) == kResultOk
                                    ? static_cast<IPluginFactory3*>(f3)
                                    : nullptr;
    if (factory3 != nullptr)
    {
        // The context is handed over before any class is created. This instance then joins the
        // list, so that Close knows the factory may hold a pointer to host_.
        factory3->setHostContext(&host_);
        const std::lock_guard<std::mutex> guard(openHostsMutex);
        openHosts.push_back(this);
    }
    void* f2 = nullptr;
    IPluginFactory2* factory2 = factory_->queryInterface(kIID_IPluginFactory2.bytes, &f2) == kResultOk
                                    ? static_cast<IPluginFactory2*>(f2)
                                    : nullptr;
    bool found = false;
    for (int32 i = 0; i < factory_->countClasses() && !found; ++i)
    {
        // Zeroed for each class: when only the plain record is available, it fills the front part
        // and the remaining fields stay empty.
        PClassInfo2 info{};
        if (factory2 == nullptr || factory2->getClassInfo2(i, &info) != kResultOk)
        {
            PClassInfo plain{};
            if (factory_->getClassInfo(i, &plain) != kResultOk)
                continue;
            std::memcpy(&info, &plain, sizeof(plain));
        }
        // Other categories, such as separate controller classes, are passed over. The length bound
        // keeps the comparison inside the field.
        if (std::strncmp(info.category, "Audio Module Class", sizeof(info.category)) != 0)
            continue;
        // An empty className accepts the first audio class. The bounded length copes with a name
        // that fills its field without a terminator.
        if (!className.empty() && className != std::string(info.name, strnlen(info.name, sizeof(info.name))))
            continue;
        classInfo_ = info;
        found = true;
    }
    // Both queried references are given back before the check for a missing class, so its early
    // return leaks neither. The factory itself stays held by factory_.
    if (factory2 != nullptr)
        factory2->release();
    if (factory3 != nullptr)
        factory3->release();
    if (!found)
        return Fail("no audio module class" + (className.empty() ? std::string() : " named " + className));

    void* object = nullptr;
    if (factory_->createInstance(classInfo_.cid, kIID_IComponent.bytes, &object) != kResultOk || object == nullptr)
        return Fail("createInstance refused the class");
    component_ = static_cast<IComponent*>(object);

    // Every interface: a successful query adds exactly one reference, and its release takes it away again.
    interfaces_.clear();
    for (const NamedIid& named : kChecked)
    {
        void* p = nullptr;
        if (component_->queryInterface(named.iid->bytes, &p) != kResultOk || p == nullptr)
            continue;
        auto* unknown = static_cast<FUnknown*>(p);
        // A further addRef and release must differ by one: with 2 references held, they answer 3
        // and then 2. The last release gives back the query's own reference, whether or not the
        // test passes.
        const uint32 up = unknown->addRef();
        const uint32 down = unknown->release();
        unknown->release();
        if (up != down + 1)
            return Fail(std::string("reference counting of ") + named.name + " is off");
        interfaces_.push_back(named.name);
    }

    void* p = nullptr;
    if (component_->queryInterface(kIID_IAudioProcessor.bytes, &p) != kResultOk)
        return Fail("no IAudioProcessor");
    // This reference is kept until Close, which must drop it before the component's last release
    // is counted.
    processor_ = static_cast<IAudioProcessor*>(p);
    if (component_->initialize(&host_) != kResultOk)
        return Fail("initialize failed");
    // From here on Close has to call terminate before releasing; before this point it must not.
    initialized_ = true;
    // A united component answers IEditController itself; a separate controller class is not hosted here.
    if (component_->queryInterface(kIID_IEditController.bytes, &p) != kResultOk)
        return Fail("the component offers no edit controller");
    controller_ = static_cast<IEditController*>(p);
    if (controller_->initialize(&host_) != kResultOk)
        return Fail("initialize of the controller failed");
    controller_->setComponentHandler(&handler_);
    MemoryStream state;
    if (component_->getState(&state) == kResultOk)
    {
        // Writing left the position at the end of the data, so it goes back to 0 for the
        // controller to read from the start. This brings the controller's values in line with the
        // component's; a component that refuses getState is tolerated.
        state.position = 0;
        controller_->setComponentState(&state);
    }

    SpeakerArrangement in = kSpeakerStereo;
    SpeakerArrangement out = kSpeakerStereo;
    const int32 inputBuses = component_->getBusCount(kAudio, kInput);
    // An instrument without audio inputs is offered zero input arrangements, and one stereo output
    // is requested in either case.
    if (processor_->setBusArrangements(&in, inputBuses > 0 ? 1 : 0, &out, 1) != kResultOk)
        return Fail("stereo buses refused");
    // Only the first audio bus in each direction is switched on, since Process supplies buffers
    // for no more than one. Event inputs are all switched on.
    for (int32 i = 0; i < inputBuses; ++i)
        component_->activateBus(kAudio, kInput, i, i == 0);
    for (int32 i = 0; i < component_->getBusCount(kAudio, kOutput); ++i)
        component_->activateBus(kAudio, kOutput, i, i == 0);
    for (int32 i = 0; i < component_->getBusCount(kEvent, kInput); ++i)
        component_->activateBus(kEvent, kInput, i, 1);
    return Start(sampleRate, maxBlock, offline);
}

bool HostedPlugin::Start(double sampleRate, int32 maxBlock, bool offline)
{
    if (component_ == nullptr)
        return false;
    // The setup may only change while the component is inactive, so a running one is stopped
    // first. That makes Start usable again after Open, for instance to move from 44100 to 48000.
    Stop();
    sampleRate_ = sampleRate;
    offline_ = offline;
    ProcessSetup setup{offline ? kOffline : kRealtime, kSample32, maxBlock, sampleRate};
    // A refusal here or below closes the plug-in entirely, so it must be opened again before
    // another Start.
    if (processor_->canProcessSampleSize(kSample32) != kResultOk || processor_->setupProcessing(setup) != kResultOk)
        return Fail("setupProcessing refused");
    if (component_->setActive(1) != kResultOk)
        return Fail("setActive refused");
    // Set between the two calls on purpose: if setProcessing is refused, the Close inside Fail
    // still deactivates the component.
    active_ = true;
    if (processor_->setProcessing(1) != kResultOk)
        return Fail("setProcessing refused");
    samplePosition_ = 0;
    return true;
}

void HostedPlugin::Stop()
{
    // Undoes Start in reverse order: processing ends before the component is deactivated. Clearing
    // active_ makes a repeated call do nothing.
    if (processor_ != nullptr && active_)
        processor_->setProcessing(0);
    if (component_ != nullptr && active_)
        component_->setActive(0);
    active_ = false;
}

ParamID HostedPlugin::MapController(int16 channel, int16 controller)
{
    if (component_ == nullptr)
        return kNoParamId;
    void* p = nullptr;
    if (component_->queryInterface(kIID_IMidiMapping.bytes, &p) != kResultOk)
        return kNoParamId;
    auto* mapping = static_cast<IMidiMapping*>(p);
    ParamID id = kNoParamId;
    // The id is passed by reference, so a refusing plug-in may still have written to it; it is put
    // back to kNoParamId. The query concerns event bus 0.
    if (mapping->getMidiControllerAssignment(0, channel, controller, id) != kResultOk)
        id = kNoParamId;
    mapping->release();
    return id;
}

uint32 HostedPlugin::GetLatency() { return processor_ != nullptr ? processor_->getLatencySamples() : 0; }

uint32 HostedPlugin::GetTail() { return processor_ != nullptr ? processor_->getTailSamples() : 0; }

int32 HostedPlugin::GetChannelCount(BusDirection direction)
{
    // Looks at the first audio bus only, and gives 0 when there is none, when nothing is open or
    // when its information is refused.
    if (component_ == nullptr || component_->getBusCount(kAudio, direction) < 1)
        return 0;
    BusInfo info{};
    return component_->getBusInfo(kAudio, direction, 0, info) == kResultOk ? info.channelCount : 0;
}

void HostedPlugin::Close()
{
    // Works backwards through Open: stop, controller, component, factory, module. Each step checks
    // what was reached, so it can run after a failure at any point or a second time.
    Stop();
    if (controller_ != nullptr)
    {
        // The plug-in must let go of handler_ while it still exists, as that object is a member of
        // this instance.
        controller_->setComponentHandler(nullptr);
        if (initialized_)
            controller_->terminate();
        controller_->release();
        controller_ = nullptr;
    }
    if (component_ != nullptr && initialized_)
        component_->terminate();
    initialized_ = false;
    if (processor_ != nullptr)
        processor_->release();
    processor_ = nullptr;
    if (component_ != nullptr)
    {
        // The controller and processor references are already gone, so the count should be 0 here.
        // Anything else means references are still held somewhere, and it is reported unless an
        // earlier error is waiting.
        const uint32 left = component_->release();
        if (left != 0 && error_.empty())
            error_ = "the plug-in kept " + std::to_string(left) + " references after the last release";
    }
    component_ = nullptr;
    if (factory_ != nullptr)
    {
        // Needs factory_ to be alive, so it comes before the release.
        LeaveFactory();
        factory_->release();
    }
    factory_ = nullptr;
    // Last of the module calls, because the objects released above run code from that module.
    if (entered_ && entry_.moduleExit != nullptr)
        entry_.moduleExit();
    entered_ = false;
    // Points and notes that were never processed must not reach the next plug-in opened with this
    // object.
    changes_.Clear();
    events_.events.clear();
}

void HostedPlugin::LeaveFactory()
{
    const std::lock_guard<std::mutex> guard(openHostsMutex);
    const auto mine = std::find(openHosts.begin(), openHosts.end(), this);
    // Not listed when Open failed before the registration or the factory lacks IPluginFactory3; it
    // then holds no context from here.
    if (mine == openHosts.end())
        return;
    // Erased before the search below, which would otherwise pick this very instance again.
    openHosts.erase(mine);
    void* f3 = nullptr;
    if (factory_->queryInterface(kIID_IPluginFactory3.bytes, &f3) != kResultOk || f3 == nullptr)
        return;
    auto* factory3 = static_cast<IPluginFactory3*>(f3);
    const auto other = std::find_if(openHosts.begin(), openHosts.end(),
                                    [this](const HostedPlugin* h) { return h->factory_ == factory_; });
    // With A and B open on one factory, closing B passes it A's context, and closing A afterwards
    // passes null. The lock is held throughout, so the chosen instance cannot get through its own
    // LeaveFactory and disappear meanwhile.
    factory3->setHostContext(other != openHosts.end() ? &(*other)->host_ : nullptr);
    factory3->release();
}

int32 HostedPlugin::GetParameterCount() { return controller_ != nullptr ? controller_->getParameterCount() : 0; }

bool HostedPlugin::GetParameterInfo(int32 index, ParameterInfo& info)
{
    return controller_ != nullptr && controller_->getParameterInfo(index, info) == kResultOk;
}

std::u16string HostedPlugin::GetParameterText(ParamID id, ParamValue value)
{
    String128 text{};
    if (controller_ == nullptr || controller_->getParamStringByValue(id, value, text) != kResultOk)
        return std::u16string();
    // The limit equals the buffer's length, so a text that fills it completely still ends inside
    // it.
    return ReadText16(text, 128);
}

bool HostedPlugin::ParseParameterText(ParamID id, const std::u16string& text, ParamValue& value)
{
    // The interface takes a writable pointer, so the plug-in gets a copy and the caller's text
    // cannot change.
    std::u16string copy = text;
    return controller_ != nullptr && controller_->getParamValueByString(id, copy.data(), value) == kResultOk;
}

void HostedPlugin::SetParameter(ParamID id, ParamValue value, int32 offset)
{
    // The controller shows the new value at once, while the processor receives it with the next
    // Process, offset samples into that block.
    if (controller_ != nullptr)
        controller_->setParamNormalized(id, value);
    QueuePoint(id, offset, value);
}

ParamValue HostedPlugin::GetParameter(ParamID id)
{
    return controller_ != nullptr ? controller_->getParamNormalized(id) : 0.0;
}

// Reaches the processor alone: GetParameter, which asks the controller, does not see the point
// through this call. SetParameter updates both sides.
void HostedPlugin::QueuePoint(ParamID id, int32 offset, ParamValue value) { changes_.Add(id, offset, value); }

void HostedPlugin::QueueNote(bool on, int16 channel, int16 pitch, float velocity, int32 offset)
{
    Event e{};
    // Counted from the start of the next block. Events keep the order of the calls and are not
    // sorted by offset, so queue them in time order.
    e.sampleOffset = offset;
    e.type = on ? kNoteOnEvent : kNoteOffEvent;
    if (on)
    {
        e.noteOn.channel = channel;
        e.noteOn.pitch = pitch;
        e.noteOn.velocity = velocity;
        // -1 means the note carries no id of its own; a note-off is then matched by channel and
        // pitch.
        e.noteOn.noteId = -1;
    }
    else
    {
        e.noteOff.channel = channel;
        e.noteOff.pitch = pitch;
        e.noteOff.velocity = velocity;
        e.noteOff.noteId = -1;
    }
    events_.events.push_back(e);
}

// outputs must hold two channel pointers, and inputs too unless it is null. n may not exceed the
// maxBlock given to Start. Without an open plug-in the outputs are left untouched and the queues
// keep their contents.
void HostedPlugin::Process(float* const* inputs, float* const* outputs, int32 n, IEventList* outputEvents)
{
    if (processor_ == nullptr)
        return;
    // Local pointer arrays, because the bus record wants a modifiable array while the caller's is
    // const. They need to last only for the process call.
    float* in[2] = {inputs != nullptr ? inputs[0] : nullptr, inputs != nullptr ? inputs[1] : nullptr};
    float* out[2] = {outputs[0], outputs[1]};
    AudioBusBuffers inBus{};
    inBus.numChannels = 2;
    inBus.channelBuffers32 = in;
    AudioBusBuffers outBus{};
    outBus.numChannels = 2;
    outBus.channelBuffers32 = out;
    // Rebuilt for each block, so nothing the plug-in saw earlier lingers. Two blocks of 512 report
    // positions 0 and 512.
    context_ = ProcessContext{};
    context_.sampleRate = sampleRate_;
    context_.projectTimeSamples = samplePosition_;
    ProcessData data{};
    data.processMode = offline_ ? kOffline : kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = n;
    data.numInputs = inputs != nullptr ? 1 : 0;
    data.numOutputs = 1;
    data.inputs = inputs != nullptr ? &inBus : nullptr;
    data.outputs = &outBus;
    data.inputParameterChanges = &changes_;
    data.inputEvents = &events_;
    data.outputEvents = outputEvents;
    data.processContext = &context_;
    processor_->process(data);
    // Emptied after delivery; otherwise the same notes and parameter points would be played again
    // in the next block.
    changes_.Clear();
    events_.events.clear();
    samplePosition_ += n;
}

bool HostedPlugin::GetState(std::vector<uint8_t>& state)
{
    MemoryStream stream;
    if (component_ == nullptr || component_->getState(&stream) != kResultOk)
        return false;
    // Assigned only on success, so a refusal leaves the caller's bytes as they were.
    state = stream.bytes;
    return true;
}

bool HostedPlugin::SetState(const std::vector<uint8_t>& state)
{
    MemoryStream stream;
    stream.bytes = state;
    if (component_ == nullptr || component_->setState(&stream) != kResultOk)
        return false;
    // The component has read the stream, so it is rewound before the controller reads the same
    // bytes. The result depends on the component alone; what the controller answers is not
    // checked.
    stream.position = 0;
    if (controller_ != nullptr)
        controller_->setComponentState(&stream);
    return true;
}
}
