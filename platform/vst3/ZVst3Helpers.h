#pragma once
// Small building blocks of a VST 3 plug-in on top of our binary declarations: text fields, the parameter
// container, bus lists, units and program lists, the edit-controller bookkeeping (host context, component handler)
// and the plug-in factory. Control thread unless said; none of them is touched by process.

#include "platform/vst3/ZVst3Interfaces.h"

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::vst3
{
// Copies an 8-bit text into a fixed field: at most size - 1 bytes, the rest zero-filled.
void CopyText8(char8* field, size_t size, const char* text);
// Copies UTF-16 units into a fixed field of capacity units: at most capacity - 1, the rest zero-filled.
void CopyText16(char16* field, size_t capacity, const char16* text, size_t length);
void CopyText16(char16* field, size_t capacity, const std::u16string& text);
// Each byte one unit (ASCII texts).
std::u16string WidenAscii(const char* text);
// The units of a zero-terminated UTF-16 text, at most limit of them; empty for null.
std::u16string ReadText16(const char16* text, size_t limit = 4096);
// Whether an argument a host passed by reference points nowhere. Out of line: the compiler may not assume an
// address taken from a reference is valid, since a faulty host can pass null for it.
bool IsNullAddress(const void* address);
// Speakers of an arrangement.
int32 CountSpeakers(SpeakerArrangement arrangement);

// The parameter descriptions a host lists, in registration order, with the controller-side normalised value.
class ParameterContainer
{
public:
    struct Entry
    {
        ParameterInfo info;
        ParamValue value;
    };
    // Registers a description; the value starts at its default. A second description with the same id is refused.
    bool Add(const ParameterInfo& info);
    void RemoveAll();
    int32 GetCount() const { return int32(entries_.size()); }
    // Null outside 0 .. count - 1.
    Entry* GetByIndex(int32 index);
    // Null when no description has this id.
    Entry* Find(ParamID id);
    // Limits to 0..1; false when no description has this id.
    bool SetNormalized(ParamID id, ParamValue value);

private:
    std::vector<Entry> entries_;
    std::unordered_map<ParamID, size_t> index_;
};

// One bus of a component: audio buses carry an arrangement, event buses a channel count.
struct Bus
{
    std::u16string name;
    MediaType mediaType = kAudio;
    BusType busType = kMain;
    uint32 flags = kDefaultActive;
    SpeakerArrangement arrangement = kSpeakerStereo;
    int32 eventChannels = 16;
    bool active = false;

    int32 GetChannelCount() const { return mediaType == kAudio ? CountSpeakers(arrangement) : eventChannels; }
    void FillInfo(BusInfo& info, BusDirection direction) const;
};

// The buses of one media type and direction, in insertion order.
class BusList
{
public:
    BusList(MediaType type, BusDirection direction) : type_(type), direction_(direction) {}
    void Add(const Bus& bus) { buses_.push_back(bus); }
    void Clear() { buses_.clear(); }
    int32 GetCount() const { return int32(buses_.size()); }
    // Null outside 0 .. count - 1.
    Bus* Get(int32 index);
    MediaType GetMediaType() const { return type_; }
    BusDirection GetDirection() const { return direction_; }

private:
    MediaType type_;
    BusDirection direction_;
    std::vector<Bus> buses_;
};

struct Unit
{
    UnitID id = kRootUnitId;
    UnitID parent = kNoParentUnitId;
    std::u16string name;
    ProgramListID programList = kNoProgramListId;
    void FillInfo(UnitInfo& info) const;
};

struct ProgramList
{
    ProgramListID id = 0;
    std::u16string name;
    int32 programCount = 0;
    void FillInfo(ProgramListInfo& info) const;
};

// Holds a counted reference to an interface; releases it when replaced or destroyed.
template <class T>
class InterfacePtr
{
public:
    InterfacePtr() = default;
    explicit InterfacePtr(T* p, bool addRef = true) : p_(p)
    {
        if (p_ != nullptr && addRef)
            p_->addRef();
    }
    InterfacePtr(const InterfacePtr&) = delete;
    InterfacePtr& operator=(const InterfacePtr&) = delete;
    ~InterfacePtr() { Reset(); }
    void Reset(T* p = nullptr, bool addRef = true)
    {
        if (p != nullptr && addRef)
            p->addRef();
        T* old = p_;
        p_ = p;
        if (old != nullptr)
            old->release();
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// Asks an object for an interface; null when it does not offer it. The result holds its own reference.
template <class T>
T* QueryInterfaceOf(FUnknown* object, const Uid& iid)
{
    if (object == nullptr)
        return nullptr;
    void* out = nullptr;
    if (object->queryInterface(iid.bytes, &out) != kResultOk)
        return nullptr;
    return static_cast<T*>(out);
}

// The edit-controller bookkeeping: the host context (set once per initialize), the component handler with its
// second interface, the parameter container, the knob mode and the selected unit.
class EditControllerState
{
public:
    // kResultFalse when a context is already set; kInvalidArgument for null.
    tresult Initialize(FUnknown* context);
    // Forgets the context and the handler and empties the container.
    void Terminate();
    bool IsInitialized() const { return context_.Get() != nullptr; }
    FUnknown* GetHostContext() const { return context_.Get(); }
    // Counted references to the handler and, when it offers it, its IComponentHandler2. Null clears them.
    void SetComponentHandler(IComponentHandler* handler);
    IComponentHandler* GetComponentHandler() const { return handler_.Get(); }
    ParameterContainer& GetParameters() { return parameters_; }
    KnobMode knobMode = 0;
    UnitID selectedUnit = kRootUnitId;

private:
    InterfacePtr<FUnknown> context_;
    InterfacePtr<IComponentHandler> handler_;
    InterfacePtr<FUnknown> handler2_;
    ParameterContainer parameters_;
};

// The plug-in factory: fixed factory information and a class table whose entries create a new object (one
// reference for the caller) or return null. Reference counted; the owner's hook runs when the last reference goes.
class PluginFactory final : public IPluginFactory3
{
public:
    using CreateFunction = FUnknown* (*)();
    PluginFactory(const PFactoryInfo& info, void (*onDestroyed)(PluginFactory*));
    void RegisterClass(const PClassInfo2& info, CreateFunction create);
    // The host context given by setHostContext (Linux hosts pass their run loop), or null. Not counted for callers.
    FUnknown* GetHostContext() const { return hostContext_.Get(); }
    uint32 GetReferenceCount() const { return references_.load(); }

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;
    tresult getFactoryInfo(PFactoryInfo* info) override;
    int32 countClasses() override;
    tresult getClassInfo(int32 index, PClassInfo* info) override;
    tresult createInstance(FIDString cid, FIDString iid, void** obj) override;
    tresult getClassInfo2(int32 index, PClassInfo2* info) override;
    tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override;
    tresult setHostContext(FUnknown* context) override;

private:
    ~PluginFactory() = default;

    struct ClassEntry
    {
        PClassInfo2 info;
        CreateFunction create;
    };
    PFactoryInfo info_;
    std::vector<ClassEntry> classes_;
    std::atomic<uint32> references_{1};
    InterfacePtr<FUnknown> hostContext_;
    void (*onDestroyed_)(PluginFactory*);
};
}
