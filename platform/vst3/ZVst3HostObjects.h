#pragma once
// The host side of the VST 3 interface, as small objects a render host and the tests hand to a plug-in: a memory
// stream, parameter-change queues, an event list, the host application, a recording component handler, an
// attribute list and a run loop whose timers the host drives. Each is owned by its C++ scope: addRef and release
// only count (the count is checked by tests), the last release deletes nothing.

#include "platform/vst3/ZVst3Interfaces.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform::vst3
{
// FUnknown bookkeeping shared by the host objects: answers FUnknown and its own interface id.
template <class Interface>
class HostObject : public Interface
{
public:
    explicit HostObject(const Uid& iid) : iid_(iid) {}
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        if (iid_.Matches(iid) || kIID_FUnknown.Matches(iid))
        {
            addRef();
            *obj = static_cast<Interface*>(this);
            return kResultOk;
        }
        return kNoInterface;
    }
    uint32 addRef() override { return ++references; }
    uint32 release() override { return --references; }
    std::atomic<int32_t> references{0};

private:
    Uid iid_;
};

class MemoryStream final : public HostObject<IBStream>
{
public:
    MemoryStream() : HostObject(kIID_IBStream) {}
    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult seek(int64 pos, int32 mode, int64* result) override;
    tresult tell(int64* pos) override;
    std::vector<uint8_t> bytes;
    int64 position = 0;
    // At most this many bytes per read (0: no limit), to test readers that must loop.
    int32 readLimit = 0;
};

class ParamValueQueue final : public HostObject<IParamValueQueue>
{
public:
    explicit ParamValueQueue(ParamID id) : HostObject(kIID_IParamValueQueue), id_(id) {}
    ParamID getParameterId() override { return id_; }
    int32 getPointCount() override { return int32(points_.size()); }
    tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
    tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

private:
    ParamID id_;
    std::vector<std::pair<int32, ParamValue>> points_;
};

class ParameterChanges final : public HostObject<IParameterChanges>
{
public:
    ParameterChanges() : HostObject(kIID_IParameterChanges) {}
    ~ParameterChanges();
    int32 getParameterCount() override { return int32(queues_.size()); }
    IParamValueQueue* getParameterData(int32 index) override;
    IParamValueQueue* addParameterData(const ParamID& id, int32& index) override;
    // Adds one point to the queue of id (made when missing).
    void Add(ParamID id, int32 offset, ParamValue value);
    void Clear();

private:
    std::vector<ParamValueQueue*> queues_;
};

class EventList final : public HostObject<IEventList>
{
public:
    EventList() : HostObject(kIID_IEventList) {}
    int32 getEventCount() override { return int32(events.size()); }
    tresult getEvent(int32 index, Event& e) override;
    tresult addEvent(Event& e) override;
    std::vector<Event> events;
};

class HostApplication final : public HostObject<IHostApplication>
{
public:
    explicit HostApplication(std::u16string name) : HostObject(kIID_IHostApplication), name_(std::move(name)) {}
    tresult getName(String128 name) override;
    void SetName(std::u16string name) { name_ = std::move(name); }
    tresult createInstance(TUID, TUID, void** obj) override;
    // A run loop offered through queryInterface (null: none).
    IRunLoop* runLoop = nullptr;
    tresult queryInterface(const TUID iid, void** obj) override;

private:
    std::u16string name_;
};

// Records what the plug-in reports; offers IComponentHandler3 only when asked to.
class ComponentHandler final : public HostObject<IComponentHandler>
{
public:
    ComponentHandler() : HostObject(kIID_IComponentHandler) {}
    tresult beginEdit(ParamID id) override;
    tresult performEdit(ParamID id, ParamValue value) override;
    tresult endEdit(ParamID id) override;
    tresult restartComponent(int32 flags) override;
    struct Call
    {
        char kind;  // 'b' begin, 'p' perform, 'e' end, 'r' restart
        ParamID id;
        ParamValue value;
    };
    std::vector<Call> calls;
    uint32_t restartThread = 0;
};

class AttributeList final : public HostObject<IAttributeList>
{
public:
    AttributeList() : HostObject(kIID_IAttributeList) {}
    tresult setInt(AttrID id, int64 value) override;
    tresult getInt(AttrID id, int64& value) override;
    tresult setFloat(AttrID, double) override { return kNotImplemented; }
    tresult getFloat(AttrID, double&) override { return kResultFalse; }
    tresult setString(AttrID id, const TChar* string) override;
    tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) override;
    tresult setBinary(AttrID, const void*, uint32) override { return kNotImplemented; }
    tresult getBinary(AttrID, const void*&, uint32&) override { return kResultFalse; }

private:
    std::map<std::string, int64> ints_;
    std::map<std::string, std::u16string> strings_;
};

// The host's UI loop as a plug-in sees it: timers and file-descriptor handlers the plug-in registers. Tick calls
// every timer once; Serve is one round of a real loop (waits for a descriptor or the next due timer).
class RunLoop final : public HostObject<IRunLoop>
{
public:
    RunLoop() : HostObject(kIID_IRunLoop) {}
    tresult registerEventHandler(IEventHandler* handler, int fd) override;
    tresult unregisterEventHandler(IEventHandler* handler) override;
    tresult registerTimer(ITimerHandler* handler, uint64 milliseconds) override;
    tresult unregisterTimer(ITimerHandler* handler) override;
    // Calls every registered timer once.
    void Tick();
    // Waits up to maxWaitMs (less when a timer is due sooner) for a registered descriptor to become readable, then
    // calls the handlers of readable descriptors and the timers that are due.
    void Serve(int32 maxWaitMs);
    int32 GetTimerCount() const { return int32(timers_.size()); }
    int32 GetEventHandlerCount() const { return int32(handlers_.size()); }

private:
    struct Timer
    {
        ITimerHandler* handler;
        uint64 intervalMs;
        uint64 dueMs;
    };
    std::vector<Timer> timers_;
    std::vector<std::pair<IEventHandler*, int>> handlers_;
};

// The frame of an editor view: resizeView answers as an editor host does (the view's onSize inside the call when
// the size changed) and reports the new size to the host's window through onResize.
class PlugFrame final : public HostObject<IPlugFrame>
{
public:
    explicit PlugFrame(RunLoop* runLoop) : HostObject(kIID_IPlugFrame), runLoop_(runLoop) {}
    tresult queryInterface(const TUID iid, void** obj) override;
    tresult resizeView(IPlugView* view, ViewRect* newSize) override;
    // The view the frame belongs to (resizeView refuses others).
    IPlugView* view = nullptr;
    // Told each accepted size (width, height).
    void (*onResize)(void* context, int32 width, int32 height) = nullptr;
    void* resizeContext = nullptr;
    int32 resizeRequests = 0;

private:
    RunLoop* runLoop_;
    bool inResize_ = false;
};
}
