#include "tools/host/ZAaxHostedPlugin.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZString.h"
#include "tools/host/ZRenderSession.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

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
    CloseEditor();
    gui_.reset();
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

void ZAaxHostedPlugin::UseAudioSuite()
{
    const uint32_t id = uint32_t(component_->properties->Get(AAX_eProperty_PlugInID_AudioSuite, 0));
    ZAaxComponentDescription* suite = effect_->FindComponent(AAX_eProperty_PlugInID_AudioSuite, id);
    if (id == 0 || suite == nullptr || suite->process == nullptr)
        FailAax("The plug-in describes no AudioSuite component.");
    const std::vector<uint8_t> state = GetState();
    context_.reset();
    instance_.reset();
    controller_.latencies.clear();
    component_ = suite;
    audioSuite_ = true;
    CreateInstance();
    if (!state.empty())
        SetState(state);
}

bool ZAaxHostedPlugin::HasSideChain() const
{
    const auto field = component_->fields.find(1);
    return field != component_->fields.end() && field->second == "side-chain";
}

void ZAaxHostedPlugin::SetSideChain(std::vector<float> key) { sideChain_ = std::move(key); }

void ZAaxHostedPlugin::Start(double sampleRate, int32_t maxBlock, bool offline)
{
    offline = offline || audioSuite_;
    keyBlock_.assign(size_t(std::max(maxBlock, 1)), 0.0f);
    keyedInputs_.assign(size_t(GetInputCount() + 1), nullptr);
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
    // The GUI object shows the instance it was made for.
    CloseEditor();
    gui_.reset();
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
    // The side-chain channel follows the main ones in the input array.
    context_->sideChain = HasSideChain();
    context_->sideChainIndex = GetInputCount();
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
    float* const* hostInputs = inputs;
    if (context_->sideChain)
    {
        // The host's own buffers: sized by Start, grown here for a longer block than it announced.
        if (keyBlock_.size() < size_t(n))
            keyBlock_.resize(size_t(n));
        keyedInputs_.resize(size_t(GetInputCount() + 1));
        std::fill(keyBlock_.begin(), keyBlock_.begin() + n, 0.0f);
        const int64_t end = std::min<int64_t>(int64_t(sideChain_.size()), position_ + n);
        if (position_ < end)
            std::copy(sideChain_.begin() + position_, sideChain_.begin() + end, keyBlock_.begin());
        for (int32_t c = 0; c < GetInputCount(); ++c)
            keyedInputs_[size_t(c)] = inputs[c];
        keyedInputs_[size_t(GetInputCount())] = keyBlock_.data();
        hostInputs = keyedInputs_.data();
    }
    void* fields = const_cast<void**>(context_->Fields(hostInputs, outputs, n));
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
    ZAaxHostChunk chunk = ZAaxHostChunk::Of(std::vector<uint8_t>(size), kStateChunk, 0);
    if (instance_->GetChunk(kStateChunk, chunk.Get()) != AAX_SUCCESS || chunk.Get()->fSize < 0 ||
        uint32_t(chunk.Get()->fSize) > size)
        return {};
    return chunk.Data();
}

bool ZAaxHostedPlugin::SetState(const std::vector<uint8_t>& state)
{
    ZAaxHostChunk chunk = ZAaxHostChunk::Of(state, kStateChunk);
    return instance_->SetChunk(kStateChunk, chunk.Get()) == AAX_SUCCESS;
}

ZRenderResult RenderAudioSuiteClip(ZAaxHostedPlugin& plugin, const ZChannels& input, ZRenderSettings settings)
{
    if (!plugin.IsAudioSuite())
        plugin.UseAudioSuite();
    settings.offline = true;
    // The instance for the render's rate reports the latency the render will have.
    plugin.Start(settings.sampleRate, settings.blockSize, true);
    plugin.Stop();
    const int64_t latency = std::max(0, plugin.GetLatency());
    ZChannels padded = input;
    for (auto& channel : padded)
        channel.insert(channel.end(), size_t(latency), 0.0f);
    ZRenderResult result = RenderThrough(plugin, padded, settings);
    for (auto& channel : result.output)
        channel.erase(channel.begin(), channel.begin() + std::min<int64_t>(latency, int64_t(channel.size())));
    for (ZRenderMidiEvent& event : result.midiOut)
        event.frame = std::max<int64_t>(0, event.frame - latency);
    result.audioSeconds = double(result.output.empty() ? 0 : result.output[0].size()) / settings.sampleRate;
    return result;
}

// ---- The editor ----

bool ZAaxHostedPlugin::MakeGUI()
{
    if (gui_ != nullptr)
        return true;
    auto create = reinterpret_cast<AAX_CreateProc>(effect_->procedures[kAAX_ProcPtrID_Create_EffectGUI]);
    if (create == nullptr || instance_ == nullptr)
        return false;
    gui_.reset(static_cast<AAX_CEffectGUI*>(create()));
    if (gui_ == nullptr)
        return false;
    gui_->Initialize(instance_.get());
    return true;
}

bool ZAaxHostedPlugin::GetEditorSize(int32_t& width, int32_t& height)
{
    AAX_Point size;
    if (!MakeGUI() || gui_->GetViewSize(&size) != AAX_SUCCESS)
        return false;
    width = int32_t(size.horz);
    height = int32_t(size.vert);
    return width > 0 && height > 0;
}

bool ZAaxHostedPlugin::OpenEditor(uint64_t parentWindow)
{
    if (!MakeGUI() || viewShown_)
        return false;
    view_.window = parentWindow;
    view_.resized = [this](int32_t width, int32_t height) { ResizeEditorWindow(width, height); };
    gui_->SetViewContainer(&view_);
    viewShown_ = true;
    return true;
}

void ZAaxHostedPlugin::ServeEditor(int32_t maxWaitMs)
{
    if (maxWaitMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(maxWaitMs));
    if (gui_ != nullptr)
        gui_->TimerWakeup();
}

void ZAaxHostedPlugin::CloseEditor()
{
    if (gui_ == nullptr || !viewShown_)
        return;
    gui_->SetViewContainer(nullptr);
    viewShown_ = false;
}

void ZAaxHostedPlugin::GetRequestedEditorSize(int32_t& width, int32_t& height)
{
    width = view_.requestedWidth;
    height = view_.requestedHeight;
}

AAX_Result ZAaxHostedPlugin::ViewContainer::GetModifiers(uint32_t* modifiers) const
{
    if (modifiers != nullptr)
        *modifiers = 0;
    return AAX_SUCCESS;
}

AAX_Result ZAaxHostedPlugin::ViewContainer::SetViewSize(AAX_Point& size)
{
    requestedWidth = int32_t(size.horz);
    requestedHeight = int32_t(size.vert);
    if (resized)
        resized(requestedWidth, requestedHeight);
    return AAX_SUCCESS;
}
