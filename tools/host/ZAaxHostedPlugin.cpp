#include "tools/host/ZAaxHostedPlugin.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZString.h"

#include <cstring>

using namespace platform::aax;

namespace
{
constexpr const char* kAaxPrefix = "aax:";
constexpr AAX_CTypeID kStateChunk = FourCC('Q', 'o', 'r', 'v');

[[noreturn]] void FailAax(const std::string& text)
{
    throw ZException(ZString::FromCString(text.c_str()), kErrorInvalidData);
}
}

bool IsAaxModulePath(const std::string& path) { return path.rfind(kAaxPrefix, 0) == 0; }

ZAaxHostedPlugin::ZAaxHostedPlugin(const std::string& modulePath)
{
    const std::string path = IsAaxModulePath(modulePath) ? modulePath.substr(std::strlen(kAaxPrefix)) : modulePath;
    // Modules stay mapped once loaded: their library's never-destroyed pools stay reachable.
    if (!library_.Open(path, true))
        FailAax("Cannot load the plug-in " + path + ": " + library_.GetError());
    auto startup = reinterpret_cast<AAX_Result (*)()>(library_.FindSymbol("ACFStartup"));
    auto registerPlugin = reinterpret_cast<AAX_Result (*)(AAX_ICollection*)>(library_.FindSymbol("ACFRegisterPlugin"));
    if (startup == nullptr || registerPlugin == nullptr)
        FailAax("No AAX entry points (ACFStartup, ACFRegisterPlugin) in " + path + ".");
    if (startup() != AAX_SUCCESS || registerPlugin(&collection_) != AAX_SUCCESS || collection_.effects.empty())
        FailAax("The plug-in " + path + " describes no AAX effect.");
    effect_ = collection_.effects.begin()->second;
    for (ZAaxComponentDescription* component : effect_->components)
        if (component->properties != nullptr &&
            uint32_t(component->properties->Get(AAX_eProperty_InputStemFormat)) == AAX_eStemFormat_Stereo &&
            uint32_t(component->properties->Get(AAX_eProperty_OutputStemFormat)) == AAX_eStemFormat_Stereo)
            component_ = component;
    if (component_ == nullptr || component_->process == nullptr)
        FailAax("The plug-in " + path + " describes no stereo AAX component.");
    CreateInstance();
}

ZAaxHostedPlugin::~ZAaxHostedPlugin()
{
    context_.reset();
    instance_.reset();
    if (auto shutdown = reinterpret_cast<AAX_Result (*)()>(library_.FindSymbol("ACFShutdown")))
        shutdown();
}

std::string ZAaxHostedPlugin::GetName() { return effect_->names.empty() ? std::string() : effect_->names.front(); }

std::string ZAaxHostedPlugin::GetUniqueId()
{
    const uint32_t id = uint32_t(component_->properties->Get(AAX_eProperty_PlugInID_Native, 0));
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const char c = char((id >> shift) & 0xFF);
        text += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text;
}

std::string ZAaxHostedPlugin::GetCategory()
{
    return effect_->category == AAX_ePlugInCategory_Reverb ? "reverb" : "effect";
}

int32_t ZAaxHostedPlugin::GetParameterCount()
{
    int32_t count = 0;
    instance_->GetNumberOfParameters(&count);
    // Before the host's initialisation the instance has no parameter objects; afterwards the bypass is one.
    return count > 0 ? count - 1 : 0;
}

std::string ZAaxHostedPlugin::GetParameterName(int32_t index)
{
    std::string name;
    instance_->GetParameterNameOfLength(std::to_string(index).c_str(), &name, 128);
    return name;
}

std::string ZAaxHostedPlugin::GetParameterDisplay(int32_t index)
{
    const std::string id = std::to_string(index);
    double value = 0;
    instance_->GetParameterNormalizedValue(id.c_str(), &value);
    std::string text;
    instance_->GetParameterStringFromValue(id.c_str(), value, &text, 128);
    return text;
}

float ZAaxHostedPlugin::GetParameter(int32_t index)
{
    double value = 0;
    instance_->GetParameterNormalizedValue(std::to_string(index).c_str(), &value);
    return float(value);
}

void ZAaxHostedPlugin::SetParameter(int32_t index, float value)
{
    instance_->SetParameterNormalizedValue(std::to_string(index).c_str(), double(value));
}

void ZAaxHostedPlugin::Start(double sampleRate, int32_t, bool offline)
{
    if (float(sampleRate) != controller_.sampleRate)
    {
        // An AAX host makes a new instance for another rate; the state goes over to it.
        const std::vector<uint8_t> state = GetState();
        context_.reset();
        instance_.reset();
        controller_.latencies.clear();
        controller_.sampleRate = float(sampleRate);
        CreateInstance();
        if (!state.empty())
            SetState(state);
    }
    instance_->NotificationReceived(
        offline ? AAX_eNotificationEvent_EnteringOfflineMode : AAX_eNotificationEvent_ExitingOfflineMode, nullptr, 0);
    position_ = 0;
}

void ZAaxHostedPlugin::CreateInstance()
{
    auto create = reinterpret_cast<AAX_CreateProc>(effect_->procedures[kAAX_ProcPtrID_Create_EffectParameters]);
    if (create == nullptr)
        FailAax("The plug-in registers no effect-parameters procedure.");
    instance_.reset(static_cast<AAX_CEffectParameters*>(create()));
    if (instance_ == nullptr)
        FailAax("The plug-in made no instance.");
    controller_.inputFormat = AAX_eStemFormat_Stereo;
    controller_.outputFormat = AAX_eStemFormat_Stereo;
    // Initialised at once, as a host initialises what it has just made: the parameters exist from here on.
    if (instance_->Initialize(&controller_, &transport_) != AAX_SUCCESS)
        FailAax("The plug-in's initialisation failed.");
    context_ = std::make_unique<ZAaxContext>(*instance_);
}

void ZAaxHostedPlugin::Process(float* const* inputs, float* const* outputs, int32_t n,
                               const std::vector<ZHostedMidiEvent>& events)
{
    ZAaxMIDINode& in = context_->midiIn;
    in.packets.clear();
    for (const ZHostedMidiEvent& e : events)
    {
        AAX_CMidiPacket packet{};
        packet.mTimestamp = uint32_t(e.offset);
        packet.mLength = 3;
        std::memcpy(packet.mData, e.bytes, 4);
        in.packets.push_back(packet);
    }
    context_->midiOut.posted.clear();
    transport_.sample = position_;
    void* fields = const_cast<void**>(context_->Fields(inputs, outputs, n));
    component_->process(&fields, &fields + 1);
    position_ += n;
    midiOut_.clear();
    for (const AAX_CMidiPacket& packet : context_->midiOut.posted)
    {
        ZHostedMidiEvent e;
        e.offset = int32_t(packet.mTimestamp);
        std::memcpy(e.bytes, packet.mData, 4);
        midiOut_.push_back(e);
    }
}

int32_t ZAaxHostedPlugin::GetLatency() { return controller_.latencies.empty() ? 0 : controller_.latencies.back(); }

std::vector<uint8_t> ZAaxHostedPlugin::GetState()
{
    uint32_t size = 0;
    if (instance_->GetChunkSize(kStateChunk, &size) != AAX_SUCCESS)
        return {};
    std::vector<uint8_t> storage(size_t(kChunkHeaderSize) + size + 1, 0);
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(storage.data());
    chunk->fChunkID = kStateChunk;
    if (instance_->GetChunk(kStateChunk, chunk) != AAX_SUCCESS || chunk->fSize < 0 || uint32_t(chunk->fSize) > size)
        return {};
    return std::vector<uint8_t>(storage.begin() + kChunkHeaderSize, storage.begin() + kChunkHeaderSize + chunk->fSize);
}

bool ZAaxHostedPlugin::SetState(const std::vector<uint8_t>& state)
{
    std::vector<uint8_t> storage(size_t(kChunkHeaderSize) + state.size() + 1, 0);
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(storage.data());
    chunk->fSize = int32_t(state.size());
    chunk->fChunkID = kStateChunk;
    if (!state.empty())
        std::memcpy(storage.data() + kChunkHeaderSize, state.data(), state.size());
    return instance_->SetChunk(kStateChunk, chunk) == AAX_SUCCESS;
}
