#pragma once
// Hosts one VST 3 class the way a Linux host does: module entry, factory walk, instance creation, a query of every
// interface the plug-in offers with a check of its reference counting, initialisation of component and controller,
// bus arrangements, processing set-up, activation, blocks with parameter points and note events at their sample
// offsets, state through a stream, and the orderly shutdown. The render host and the tests drive it; the shared
// object is loaded by the caller (or linked in), which hands over its three entry points.

#include "platform/vst3/ZVst3Helpers.h"
#include "platform/vst3/ZVst3HostObjects.h"
#include "platform/vst3/ZVst3Interfaces.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::vst3
{
struct ModuleEntryPoints
{
    bool (*moduleEntry)(void*) = nullptr;
    bool (*moduleExit)() = nullptr;
    IPluginFactory* (*getPluginFactory)() = nullptr;
    void* handle = nullptr;  // passed to ModuleEntry
};

// The shared object inside a bundle: Name.vst3/Contents/x86_64-linux/Name.so. Empty when the path does not end in
// ".vst3".
std::string BundleBinaryPath(const std::string& bundlePath);

class HostedPlugin
{
public:
    HostedPlugin();
    ~HostedPlugin();
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    // Everything up to an initialised instance of the first "Audio Module Class" (or of className when not empty)
    // with stereo buses, then Start. False with a message in GetError on any refusal.
    bool Open(const ModuleEntryPoints& entry, const std::string& className, double sampleRate, int32 maxBlock,
              bool offline = true);
    // Processing set-up, activation and processing on (after Stop when running). False with a message on refusal.
    bool Start(double sampleRate, int32 maxBlock, bool offline);
    // Processing off, inactive.
    void Stop();
    // Processing off, inactive, terminated, every interface released (the plug-in's last release must answer 0),
    // factory released, ModuleExit. Safe to call twice.
    void Close();
    const std::string& GetError() const { return error_; }

    // ---- Parameters (controller side) ----
    int32 GetParameterCount();
    bool GetParameterInfo(int32 index, ParameterInfo& info);
    std::u16string GetParameterText(ParamID id, ParamValue value);
    bool ParseParameterText(ParamID id, const std::u16string& text, ParamValue& value);
    // Sets the controller value and queues a point for the next block, as a host does for a user edit.
    void SetParameter(ParamID id, ParamValue value, int32 offset = 0);
    ParamValue GetParameter(ParamID id);
    // A point for the next block only (automation).
    void QueuePoint(ParamID id, int32 offset, ParamValue value);
    void QueueNote(bool on, int16 channel, int16 pitch, float velocity, int32 offset);
    void QueueEvent(const Event& e) { events_.events.push_back(e); }
    // The parameter a MIDI controller (0..129, 128 channel pressure, 129 pitch bend) is mapped to, or kNoParamId.
    ParamID MapController(int16 channel, int16 controller);
    uint32 GetLatency();
    uint32 GetTail();
    // Audio buses and their channels.
    int32 GetChannelCount(BusDirection direction);

    // ---- Processing (stereo in, stereo out) ----
    void Process(float* const* inputs, float* const* outputs, int32 n, IEventList* outputEvents = nullptr);

    // ---- State through a stream ----
    bool GetState(std::vector<uint8_t>& state);
    bool SetState(const std::vector<uint8_t>& state);

    // ---- What the checks found ----
    const PClassInfo2& GetClassInfo() const { return classInfo_; }
    const PFactoryInfo& GetFactoryInfo() const { return factoryInfo_; }
    IComponent* GetComponent() const { return component_; }
    IEditController* GetController() const { return controller_; }
    // Interfaces the object answered, by name.
    const std::vector<std::string>& GetInterfaces() const { return interfaces_; }
    ComponentHandler& GetHandler() { return handler_; }
    RunLoop& GetRunLoop() { return runLoop_; }

private:
    bool Fail(const std::string& message);
    // Hands the shared factory's host context to another open instance of it before this one lets go.
    void LeaveFactory();

    ModuleEntryPoints entry_;
    bool entered_ = false;
    IPluginFactory* factory_ = nullptr;
    IComponent* component_ = nullptr;
    IAudioProcessor* processor_ = nullptr;
    IEditController* controller_ = nullptr;
    bool initialized_ = false;
    bool active_ = false;
    PClassInfo2 classInfo_{};
    PFactoryInfo factoryInfo_{};
    std::vector<std::string> interfaces_;
    std::string error_;
    HostApplication host_{u"Aurovane render host"};
    ComponentHandler handler_;
    RunLoop runLoop_;
    ParameterChanges changes_;
    EventList events_;
    ProcessContext context_{};
    int64 samplePosition_ = 0;
    double sampleRate_ = 48000;
    bool offline_ = true;
};
}
