#include "tools/host/ZVst2HostedPlugin.h"
#include "tools/host/ZAaxHostedPlugin.h"
#include "tools/host/ZVst3HostedPlugin.h"

#include "library/core/ZException.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

using namespace vst2;

namespace
{
// The instance whose entry call is running: the plug-in may call the host before it has handed out its record.
thread_local ZVst2HostedPlugin* opening = nullptr;

[[noreturn]] void Fail(const std::string& text)
{
    throw ZException(ZString::FromCString(text.c_str()), kErrorInvalidData);
}
}

std::unique_ptr<ZHostedPlugin> OpenHostedPlugin(const std::string& path)
{
    if (IsAaxModulePath(path))
        return std::make_unique<ZAaxHostedPlugin>(path);
    if (IsVst3Bundle(path))
        return std::make_unique<ZVst3HostedPlugin>(path);
    return std::make_unique<ZVst2HostedPlugin>(path);
}

ZVst2HostedPlugin::ZVst2HostedPlugin(const std::string& path)
{
    // Modules stay mapped once loaded: their library's never-destroyed pools stay reachable.
    if (!library_.Open(path, true))
        Fail("Cannot load the plug-in " + path + ": " + library_.GetError());
    auto entry = reinterpret_cast<EntryProc>(library_.FindSymbol("VSTPluginMain"));
    if (entry == nullptr)
        entry = reinterpret_cast<EntryProc>(library_.FindSymbol("main"));
    if (entry == nullptr)
        Fail("No VST 2 entry point (VSTPluginMain or main) in " + path + ".");
    opening = this;
    AEffect* effect = entry(&HostCallback);
    opening = nullptr;
    if (effect == nullptr || effect->magic != kEffectMagic || effect->dispatcher == nullptr)
        Fail("The plug-in " + path + " gave no valid VST 2 effect.");
    effect_ = effect;
    effect_->user = this;
    Dispatch(effOpen);
}

ZVst2HostedPlugin::~ZVst2HostedPlugin()
{
    if (effect_ != nullptr)
    {
        Stop();
        Dispatch(effClose);
        effect_ = nullptr;
    }
}

VstIntPtr ZVst2HostedPlugin::Dispatch(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt)
{
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

VstIntPtr ZVst2HostedPlugin::HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                          float opt)
{
    if (opcode == audioMasterVersion)
        return kVstVersion;
    ZVst2HostedPlugin* self =
        effect != nullptr && effect->user != nullptr ? static_cast<ZVst2HostedPlugin*>(effect->user) : opening;
    return self != nullptr ? self->Answer(opcode, index, value, ptr, opt) : 0;
}

VstIntPtr ZVst2HostedPlugin::Answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode)
    {
    case audioMasterGetProductString:
        if (ptr != nullptr)
            std::strcpy(static_cast<char*>(ptr), kHostName);
        return 1;
    case audioMasterGetVendorString:
        if (ptr != nullptr)
            std::strcpy(static_cast<char*>(ptr), "Tallowby");
        return 1;
    case audioMasterGetVendorVersion:
        return 1000;
    case audioMasterGetCurrentProcessLevel:
        return offline_ ? kVstProcessLevelOffline : kVstProcessLevelRealtime;
    case audioMasterGetTime:
        return reinterpret_cast<VstIntPtr>(&time_);
    case audioMasterGetSampleRate:
        return VstIntPtr(sampleRate_);
    case audioMasterGetBlockSize:
        return maxBlock_;
    case audioMasterAutomate:
        ++automationCount_;
        edits_.push_back(Edit{'p', index, double(opt)});
        return 1;
    case audioMasterBeginEdit:
        edits_.push_back(Edit{'b', index, 0.0});
        return 1;
    case audioMasterEndEdit:
        edits_.push_back(Edit{'e', index, 0.0});
        return 1;
    case audioMasterSizeWindow:
        requestedWidth_ = index;
        requestedHeight_ = int32_t(value);
        ResizeEditorWindow(requestedWidth_, requestedHeight_);
        return 1;
    case audioMasterIOChanged:
        // A DAW reads the new latency now.
        if (effect_ != nullptr)
            edits_.push_back(Edit{'l', -1, double(effect_->initialDelay)});
        return 1;
    case audioMasterUpdateDisplay:
    case audioMasterWantMidi:
        return 1;
    case audioMasterProcessEvents:
    {
        const auto* list = static_cast<const VstEvents*>(ptr);
        if (list == nullptr)
            return 0;
        for (int32_t i = 0; i < list->numEvents; ++i)
        {
            const VstEvent* event = list->events[i];
            if (event == nullptr || event->type != kVstMidiType)
                continue;
            const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
            ZHostedMidiEvent out;
            out.offset = midi->deltaFrames;
            std::memcpy(out.bytes, midi->midiData, 4);
            midiOut_.push_back(out);
        }
        return 1;
    }
    case audioMasterCanDo:
    {
        const char* text = static_cast<const char*>(ptr);
        if (text == nullptr)
            return 0;
        for (const char* yes : {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "receiveVstEvents",
                                "receiveVstMidiEvent", "startStopProcess", "acceptIOChanges"})
            if (std::strcmp(text, yes) == 0)
                return 1;
        return 0;
    }
    default:
        return 0;
    }
}

std::string ZVst2HostedPlugin::Text(int32_t opcode, int32_t index)
{
    char buffer[256] = {};
    Dispatch(opcode, index, 0, buffer);
    buffer[255] = '\0';
    return std::string(buffer);
}

std::string ZVst2HostedPlugin::GetName()
{
    std::string name = Text(effGetEffectName, 0);
    return name.empty() ? Text(effGetProductString, 0) : name;
}

std::string ZVst2HostedPlugin::GetVendor() { return Text(effGetVendorString, 0); }

std::string ZVst2HostedPlugin::GetUniqueId()
{
    std::string id;
    for (int32_t shift = 24; shift >= 0; shift -= 8)
    {
        const char c = char((uint32_t(effect_->uniqueID) >> shift) & 0xFF);
        id += c >= 32 && c < 127 ? c : '?';
    }
    return id;
}

std::string ZVst2HostedPlugin::GetCategory()
{
    static const char* const names[] = {"unknown", "effect",   "instrument",  "analysis", "mastering", "spatialiser",
                                        "reverb",  "surround", "restoration", "offline",  "shell",     "generator"};
    const VstIntPtr category = Dispatch(effGetPlugCategory);
    return category >= 0 && category < 12 ? names[category] : "unknown";
}

std::string ZVst2HostedPlugin::GetParameterName(int32_t index) { return Text(effGetParamName, index); }
std::string ZVst2HostedPlugin::GetParameterDisplay(int32_t index) { return Text(effGetParamDisplay, index); }
std::string ZVst2HostedPlugin::GetParameterLabel(int32_t index) { return Text(effGetParamLabel, index); }
float ZVst2HostedPlugin::GetParameter(int32_t index) { return effect_->getParameter(effect_, index); }
void ZVst2HostedPlugin::SetParameter(int32_t index, float value) { effect_->setParameter(effect_, index, value); }

void ZVst2HostedPlugin::Start(double sampleRate, int32_t maxBlock, bool offline)
{
    Stop();
    sampleRate_ = sampleRate;
    maxBlock_ = maxBlock;
    offline_ = offline;
    time_ = VstTimeInfo{};
    time_.sampleRate = sampleRate;
    time_.tempo = 120.0;
    time_.timeSigNumerator = 4;
    time_.timeSigDenominator = 4;
    time_.flags = kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid | kVstTransportPlaying;
    // The format has no refusal; a plug-in that answers -1 says it does not run at the rate.
    if (Dispatch(effSetSampleRate, 0, 0, nullptr, float(sampleRate)) == -1)
        Fail("The VST 2 plug-in does not run at " + RateText(sampleRate) + ".");
    Dispatch(effSetBlockSize, 0, maxBlock);
    Dispatch(effMainsChanged, 0, 1);
    Dispatch(effStartProcess);
    running_ = true;
}

void ZVst2HostedPlugin::Stop()
{
    if (!running_)
        return;
    Dispatch(effStopProcess);
    Dispatch(effMainsChanged, 0, 0);
    running_ = false;
}

void ZVst2HostedPlugin::Process(float* const* inputs, float* const* outputs, int32_t n,
                                const std::vector<ZHostedMidiEvent>& events)
{
    midiOut_.clear();
    if (!events.empty())
    {
        midiIn_.assign(events.size(), VstMidiEvent{});
        midiInPointers_.resize(events.size());
        for (size_t i = 0; i < events.size(); ++i)
        {
            VstMidiEvent& record = midiIn_[i];
            record.type = kVstMidiType;
            record.byteSize = int32_t(sizeof(VstMidiEvent));
            record.deltaFrames = events[i].offset;
            std::memcpy(record.midiData, events[i].bytes, 4);
            midiInPointers_[i] = reinterpret_cast<VstEvent*>(&record);
        }
        eventList_.assign(offsetof(VstEvents, events) + events.size() * sizeof(VstEvent*), 0);
        auto* list = reinterpret_cast<VstEvents*>(eventList_.data());
        list->numEvents = int32_t(events.size());
        std::memcpy(eventList_.data() + offsetof(VstEvents, events), midiInPointers_.data(),
                    events.size() * sizeof(VstEvent*));
        Dispatch(effProcessEvents, 0, 0, list);
    }
    time_.ppqPos = time_.samplePos / sampleRate_ * time_.tempo / 60.0;
    if ((effect_->flags & effFlagsCanReplacing) != 0 && effect_->processReplacing != nullptr)
        effect_->processReplacing(effect_, const_cast<float**>(inputs), const_cast<float**>(outputs), n);
    else if (effect_->process != nullptr)
    {
        for (int32_t c = 0; c < effect_->numOutputs; ++c)
            std::fill(outputs[c], outputs[c] + n, 0.0f);
        effect_->process(effect_, const_cast<float**>(inputs), const_cast<float**>(outputs), n);
    }
    time_.samplePos += n;
}

int64_t ZVst2HostedPlugin::GetTailFrames()
{
    // effGetTailSize: 0 for a plug-in that does not say, 1 for none.
    const VstIntPtr tail = Dispatch(effGetTailSize);
    if (tail <= 0)
        return kTailNotReported;
    return tail == 1 ? kTailNone : int64_t(tail);
}

std::vector<uint8_t> ZVst2HostedPlugin::GetState()
{
    if (UsesChunks())
    {
        void* data = nullptr;
        const VstIntPtr size = Dispatch(effGetChunk, 0, 0, &data);
        if (data == nullptr || size <= 0)
            return {};
        // The block belongs to the plug-in and lives until the next request: copy it now.
        return std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    }
    // Without chunks the state is the parameter values.
    std::vector<uint8_t> state(size_t(effect_->numParams) * sizeof(float));
    for (int32_t i = 0; i < effect_->numParams; ++i)
    {
        const float value = GetParameter(i);
        std::memcpy(state.data() + size_t(i) * sizeof(float), &value, sizeof(float));
    }
    return state;
}

bool ZVst2HostedPlugin::SetState(const std::vector<uint8_t>& state)
{
    if (state.empty())
        return false;
    if (UsesChunks())
    {
        std::vector<uint8_t> copy = state;
        return Dispatch(effSetChunk, 0, VstIntPtr(copy.size()), copy.data()) != 0;
    }
    if (state.size() != size_t(effect_->numParams) * sizeof(float))
        return false;
    for (int32_t i = 0; i < effect_->numParams; ++i)
    {
        float value = 0;
        std::memcpy(&value, state.data() + size_t(i) * sizeof(float), sizeof(float));
        SetParameter(i, value);
    }
    return true;
}

// ---- Programs ----

int32_t ZVst2HostedPlugin::GetProgramCount() { return std::max(0, effect_->numPrograms); }

std::string ZVst2HostedPlugin::GetProgramName(int32_t index)
{
    // Room past the format's 24 bytes, for plug-ins that write more.
    char text[256] = {};
    if (Dispatch(effGetProgramNameIndexed, index, 0, text) == 0)
        return std::string();
    text[sizeof text - 1] = '\0';
    return text;
}

bool ZVst2HostedPlugin::SetProgram(int32_t index)
{
    if (index < 0 || index >= GetProgramCount())
        return false;
    Dispatch(effBeginSetProgram);
    Dispatch(effSetProgram, 0, index);
    Dispatch(effEndSetProgram);
    return Dispatch(effGetProgram) == index;
}

// ---- The editor ----

bool ZVst2HostedPlugin::GetEditorSize(int32_t& width, int32_t& height)
{
    if ((effect_->flags & effFlagsHasEditor) == 0)
        return false;
    ERect* rect = nullptr;
    if (Dispatch(effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr)
        return false;
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    return true;
}

bool ZVst2HostedPlugin::OpenEditor(uint64_t parentWindow)
{
    return (effect_->flags & effFlagsHasEditor) != 0 &&
           Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(parentWindow))) != 0;
}

void ZVst2HostedPlugin::ServeEditor(int32_t maxWaitMs)
{
    // A DAW's idle timer: one call per round.
    if (maxWaitMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(maxWaitMs));
    Dispatch(effEditIdle);
}

void ZVst2HostedPlugin::CloseEditor() { Dispatch(effEditClose); }

bool ZVst2HostedPlugin::SendEditorKey(int32_t character, int32_t vstVirtualKey)
{
    const bool used = Dispatch(effEditKeyDown, character, vstVirtualKey) != 0;
    Dispatch(effEditKeyUp, character, vstVirtualKey);
    return used;
}
