#include "tools/host/ZVst3HostedPlugin.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZString.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace platform::vst3;

namespace
{
[[noreturn]] void Fail(const std::string& text)
{
    throw ZException(ZString::FromCString(text.c_str()), kErrorInvalidData);
}

std::string Utf8(const std::u16string& text) { return ZString(text.c_str()).ToUTF8String(); }

std::string Field(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }
}

bool IsVst3Bundle(const std::string& path)
{
    std::string trimmed = path;
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    return trimmed.size() > 5 && trimmed.compare(trimmed.size() - 5, 5, ".vst3") == 0;
}

ZVst3HostedPlugin::ZVst3HostedPlugin(const std::string& path)
{
    const std::string binary = IsVst3Bundle(path) ? BundleBinaryPath(path) : path;
    // Modules stay mapped once loaded: their library's never-destroyed pools stay reachable.
    if (!library_.Open(binary, true))
        Fail("Cannot load the plug-in " + binary + ": " + library_.GetError());
    ModuleEntryPoints entry;
    entry.moduleEntry = reinterpret_cast<bool (*)(void*)>(library_.FindSymbol("ModuleEntry"));
    entry.moduleExit = reinterpret_cast<bool (*)()>(library_.FindSymbol("ModuleExit"));
    entry.getPluginFactory = reinterpret_cast<IPluginFactory* (*)()>(library_.FindSymbol("GetPluginFactory"));
    if (!host_.Open(entry, std::string(), 48000.0, 512))
        Fail("The VST 3 plug-in " + path + " could not be hosted: " + host_.GetError() + ".");
    inputs_ = host_.GetChannelCount(kInput);
    outputs_ = host_.GetChannelCount(kOutput);
    dataBytes_.reserve(1024);
}

ZVst3HostedPlugin::~ZVst3HostedPlugin()
{
    CloseEditor();
    host_.Close();
}

std::string ZVst3HostedPlugin::GetName()
{
    const PClassInfo2& info = host_.GetClassInfo();
    return Field(info.name, sizeof(info.name));
}

std::string ZVst3HostedPlugin::GetVendor()
{
    // An empty class vendor means the factory's.
    const PClassInfo2& info = host_.GetClassInfo();
    const std::string vendor = Field(info.vendor, sizeof(info.vendor));
    return vendor.empty() ? Field(host_.GetFactoryInfo().vendor, sizeof(PFactoryInfo::vendor)) : vendor;
}

std::string ZVst3HostedPlugin::GetUniqueId()
{
    std::string text;
    char digits[3];
    for (char byte : host_.GetClassInfo().cid)
    {
        std::snprintf(digits, sizeof(digits), "%02X", unsigned(uint8_t(byte)));
        text += digits;
    }
    return text;
}

std::string ZVst3HostedPlugin::GetCategory()
{
    const PClassInfo2& info = host_.GetClassInfo();
    const std::string sub = Field(info.subCategories, sizeof(info.subCategories));
    if (sub.find("Reverb") != std::string::npos)
        return "reverb";
    if (sub.find("Instrument") != std::string::npos)
        return "instrument";
    if (sub.find("Analyzer") != std::string::npos)
        return "analysis";
    if (sub.find("Fx") != std::string::npos)
        return "effect";
    return "unknown";
}

ParamID ZVst3HostedPlugin::IdOf(int32_t index)
{
    ParameterInfo info{};
    return host_.GetParameterInfo(index, info) ? info.id : kNoParamId;
}

std::string ZVst3HostedPlugin::GetParameterName(int32_t index)
{
    ParameterInfo info{};
    return host_.GetParameterInfo(index, info) ? Utf8(ReadText16(info.title, 128)) : std::string();
}

std::string ZVst3HostedPlugin::GetParameterDisplay(int32_t index)
{
    const ParamID id = IdOf(index);
    return id == kNoParamId ? std::string() : Utf8(host_.GetParameterText(id, host_.GetParameter(id)));
}

std::string ZVst3HostedPlugin::GetParameterLabel(int32_t index)
{
    ParameterInfo info{};
    return host_.GetParameterInfo(index, info) ? Utf8(ReadText16(info.units, 128)) : std::string();
}

float ZVst3HostedPlugin::GetParameter(int32_t index)
{
    const ParamID id = IdOf(index);
    return id == kNoParamId ? 0.0f : float(host_.GetParameter(id));
}

void ZVst3HostedPlugin::SetParameter(int32_t index, float value)
{
    const ParamID id = IdOf(index);
    if (id != kNoParamId)
        host_.SetParameter(id, value);
}

void ZVst3HostedPlugin::QueueParameterStep(int32_t index, int32_t offset, float from, float to)
{
    const ParamID id = index >= 0 && size_t(index) < ids_.size() ? ids_[size_t(index)] : kNoParamId;
    if (id == kNoParamId)
        return;
    if (offset > 0)
        host_.QueuePoint(id, offset - 1, from);
    host_.QueuePoint(id, offset, to);
}

void ZVst3HostedPlugin::ShowAutomatedValue(int32_t index, float value)
{
    const ParamID id = IdOf(index);
    IEditController* controller = host_.GetController();
    if (id != kNoParamId && controller != nullptr)
        controller->setParamNormalized(id, value);
}

bool ZVst3HostedPlugin::ParameterFromText(int32_t index, const std::string& text, float& normalised)
{
    const ParamID id = IdOf(index);
    IEditController* controller = host_.GetController();
    if (id != kNoParamId && controller != nullptr)
    {
        std::u16string units;
        for (char c : text)
            units += char16_t(uint8_t(c));
        std::vector<TChar> field(units.begin(), units.end());
        field.resize(std::max<size_t>(field.size() + 1, 128), 0);
        ParamValue value = 0.0;
        if (controller->getParamValueByString(id, field.data(), value) == kResultOk && value >= 0.0 && value <= 1.0)
        {
            // Accepted when the value's own text reads like the typed one (blanks and letter case aside, or the
            // same number and unit).
            const auto folded = [](const std::string& t)
            {
                std::string f;
                for (char c : t)
                    if (c != ' ')
                        f += char(std::tolower(uint8_t(c)));
                return f;
            };
            const std::string shown = folded(Utf8(host_.GetParameterText(id, value)));
            const std::string typed = folded(text);
            char* shownEnd = nullptr;
            char* typedEnd = nullptr;
            const double a = std::strtod(shown.c_str(), &shownEnd);
            const double b = std::strtod(typed.c_str(), &typedEnd);
            const bool sameNumber = shownEnd != shown.c_str() && typedEnd != typed.c_str() &&
                                    std::string(shownEnd) == std::string(typedEnd) &&
                                    std::fabs(a - b) <= 0.01 * std::max(std::fabs(a), std::fabs(b)) + 1e-9;
            if (shown == typed || sameNumber)
            {
                normalised = float(value);
                return true;
            }
        }
    }
    return ZHostedPlugin::ParameterFromText(index, text, normalised);
}

void ZVst3HostedPlugin::Start(double sampleRate, int32_t maxBlock, bool offline)
{
    if (!host_.Start(sampleRate, maxBlock, offline))
        Fail("The VST 3 plug-in refused to start at " + RateText(sampleRate) + ": " + host_.GetError() + ".");
    ids_.resize(size_t(std::max(0, GetParameterCount())));
    for (size_t i = 0; i < ids_.size(); ++i)
        ids_[i] = IdOf(int32_t(i));
}

void ZVst3HostedPlugin::Process(float* const* inputs, float* const* outputs, int32_t n,
                                const std::vector<ZHostedMidiEvent>& events)
{
    dataBytes_.clear();
    for (const ZHostedMidiEvent& m : events)
    {
        const uint8_t status = m.bytes[0] & 0xF0;
        const int16 channel = int16(m.bytes[0] & 0x0F);
        const int32 offset = std::clamp(m.offset, 0, std::max(0, n - 1));
        if (status == 0x90 || status == 0x80)
        {
            const bool on = status == 0x90 && m.bytes[2] != 0;
            host_.QueueNote(on, channel, int16(m.bytes[1] & 0x7F), float(m.bytes[2] & 0x7F) / 127.0f, offset);
            continue;
        }
        // Controllers, channel pressure and pitch bend travel as points of the parameters they are mapped to.
        ParamID id = kNoParamId;
        double value = 0;
        if (status == 0xB0)
        {
            id = host_.MapController(channel, int16(m.bytes[1] & 0x7F));
            value = (m.bytes[2] & 0x7F) / 127.0;
        }
        else if (status == 0xD0)
        {
            id = host_.MapController(channel, kAfterTouch);
            value = (m.bytes[1] & 0x7F) / 127.0;
        }
        else if (status == 0xE0)
        {
            id = host_.MapController(channel, kPitchBend);
            value = ((m.bytes[1] & 0x7F) | ((m.bytes[2] & 0x7F) << 7)) / 16383.0;
        }
        if (id != kNoParamId)
        {
            host_.QueuePoint(id, offset, value);
            continue;
        }
        if (dataBytes_.size() == dataBytes_.capacity())
            continue;  // the block's data events are full
        dataBytes_.push_back({m.bytes[0], m.bytes[1], m.bytes[2], m.bytes[3]});
        Event e{};
        e.sampleOffset = offset;
        e.type = kDataEvent;
        e.data.size = 4;
        e.data.type = kMidiSysEx;
        e.data.bytes = dataBytes_.back().data();
        host_.QueueEvent(e);
    }
    outputEvents_.events.clear();
    host_.Process(GetInputCount() > 0 ? inputs : nullptr, outputs, n, &outputEvents_);
    midiOut_.clear();
    for (const Event& e : outputEvents_.events)
    {
        ZHostedMidiEvent m;
        m.offset = e.sampleOffset;
        switch (e.type)
        {
        case kNoteOnEvent:
            m.bytes[0] = uint8_t(0x90 | (e.noteOn.channel & 0x0F));
            m.bytes[1] = uint8_t(e.noteOn.pitch & 0x7F);
            m.bytes[2] = uint8_t(std::lround(std::clamp(e.noteOn.velocity, 0.0f, 1.0f) * 127.0f));
            break;
        case kNoteOffEvent:
            m.bytes[0] = uint8_t(0x80 | (e.noteOff.channel & 0x0F));
            m.bytes[1] = uint8_t(e.noteOff.pitch & 0x7F);
            m.bytes[2] = uint8_t(std::lround(std::clamp(e.noteOff.velocity, 0.0f, 1.0f) * 127.0f));
            break;
        case kLegacyMIDICCOutEvent:
            if (e.midiCCOut.controlNumber == uint8_t(kPitchBend))
            {
                m.bytes[0] = uint8_t(0xE0 | (e.midiCCOut.channel & 0x0F));
                m.bytes[1] = uint8_t(e.midiCCOut.value & 0x7F);
                m.bytes[2] = uint8_t(e.midiCCOut.value2 & 0x7F);
            }
            else
            {
                m.bytes[0] = uint8_t(0xB0 | (e.midiCCOut.channel & 0x0F));
                m.bytes[1] = e.midiCCOut.controlNumber;
                m.bytes[2] = uint8_t(e.midiCCOut.value & 0x7F);
            }
            break;
        case kDataEvent:
            if (e.data.bytes == nullptr)
                continue;
            for (uint32 b = 0; b < 4 && b < e.data.size; ++b)
                m.bytes[b] = e.data.bytes[b];
            break;
        default:
            continue;
        }
        midiOut_.push_back(m);
    }
}

int64_t ZVst3HostedPlugin::GetTailFrames()
{
    // VST 3 has no "not reported": 0 is no tail.
    const uint32 tail = host_.GetTail();
    if (tail == kInfiniteTail)
        return kTailEndless;
    return tail == 0 ? kTailNone : int64_t(tail);
}

std::vector<uint8_t> ZVst3HostedPlugin::GetState()
{
    std::vector<uint8_t> state;
    host_.GetState(state);
    return state;
}

bool ZVst3HostedPlugin::SetState(const std::vector<uint8_t>& state) { return host_.SetState(state); }

// ---- Programs: the root unit's program list, chosen through its program change parameter ----

namespace
{
IUnitInfo* UnitsOf(IEditController* controller) { return QueryInterfaceOf<IUnitInfo>(controller, kIID_IUnitInfo); }

// The first program list's description; false without one.
bool FirstProgramList(IEditController* controller, ProgramListInfo& list)
{
    InterfacePtr<IUnitInfo> units(UnitsOf(controller), false);
    return units && units->getProgramListCount() > 0 && units->getProgramListInfo(0, list) == kResultOk;
}
}  // namespace

int32_t ZVst3HostedPlugin::GetProgramCount()
{
    ProgramListInfo list{};
    return FirstProgramList(host_.GetController(), list) ? std::max(0, list.programCount) : 0;
}

std::string ZVst3HostedPlugin::GetProgramName(int32_t index)
{
    ProgramListInfo list{};
    InterfacePtr<IUnitInfo> units(UnitsOf(host_.GetController()), false);
    if (!units || !FirstProgramList(host_.GetController(), list))
        return std::string();
    String128 name = {};
    if (units->getProgramName(list.id, index, name) != kResultOk)
        return std::string();
    return Utf8(ReadText16(name, 128));
}

bool ZVst3HostedPlugin::SetProgram(int32_t index)
{
    const int32_t count = GetProgramCount();
    if (index < 0 || index >= count)
        return false;
    for (int32_t i = 0; i < host_.GetParameterCount(); ++i)
    {
        ParameterInfo info{};
        if (!host_.GetParameterInfo(i, info) || (info.flags & kIsProgramChange) == 0)
            continue;
        host_.SetParameter(info.id, info.stepCount > 0 ? double(index) / double(info.stepCount) : 0.0);
        return true;
    }
    return false;
}

// ---- The editor: createView, the frame with its run loop, attached in the host's X window ----

bool ZVst3HostedPlugin::GetEditorSize(int32_t& width, int32_t& height)
{
    IPlugView* view = view_;
    const bool own = view == nullptr;
    if (own)
        view = host_.GetController()->createView(kEditorViewName);
    if (view == nullptr)
        return false;
    ViewRect rect{};
    const bool ok = view->getSize(&rect) == kResultOk;
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
    if (own)
        view->release();
    return ok;
}

bool ZVst3HostedPlugin::OpenEditor(uint64_t parentWindow)
{
    if (view_ != nullptr)
        return false;
    view_ = host_.GetController()->createView(kEditorViewName);
    if (view_ == nullptr)
        return false;
    handledCalls_ = host_.GetHandler().calls.size();
    frame_.view = view_;
    frame_.resizeContext = this;
    frame_.onResize = [](void* context, int32 width, int32 height)
    {
        auto* self = static_cast<ZVst3HostedPlugin*>(context);
        self->requestedWidth_ = width;
        self->requestedHeight_ = height;
        // As the SDK's editor host: the window first, then the view told its new size.
        self->ResizeEditorWindow(width, height);
        if (self->view_ != nullptr)
        {
            ViewRect size{0, 0, width, height};
            self->view_->onSize(&size);
        }
    };
    // A Linux host's order: size, resizability, platform type, frame, attach.
    ViewRect rect{};
    view_->getSize(&rect);
    view_->canResize();
    if (view_->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultOk ||
        view_->setFrame(&frame_) == kInvalidArgument ||
        view_->attached(reinterpret_cast<void*>(uintptr_t(parentWindow)), kPlatformTypeX11EmbedWindowID) != kResultOk)
    {
        view_->setFrame(nullptr);
        view_->release();
        view_ = nullptr;
        return false;
    }
    return true;
}

void ZVst3HostedPlugin::ServeEditor(int32_t maxWaitMs)
{
    editorLoop_.Serve(maxWaitMs);
    CollectEdits();
}

void ZVst3HostedPlugin::CloseEditor()
{
    if (view_ == nullptr)
        return;
    // Closing as the SDK's editor host does: the frame first, then removed.
    view_->setFrame(nullptr);
    view_->removed();
    view_->release();
    view_ = nullptr;
    frame_.view = nullptr;
    CollectEdits();
}

bool ZVst3HostedPlugin::SendEditorKey(int32_t character, int32_t vstVirtualKey)
{
    if (view_ == nullptr)
        return false;
    const bool used = view_->onKeyDown(char16(character), int16(vstVirtualKey), 0) == kResultOk;
    view_->onKeyUp(char16(character), int16(vstVirtualKey), 0);
    return used;
}

int32_t ZVst3HostedPlugin::FindEditorParameter(int32_t x, int32_t y)
{
    void* found = nullptr;
    if (view_ == nullptr || view_->queryInterface(kIID_IParameterFinder.bytes, &found) != kResultOk || found == nullptr)
        return -2;
    auto* finder = static_cast<IParameterFinder*>(found);
    ParamID id = 0;
    const bool ok = finder->findParameter(x, y, id) == kResultOk;
    finder->release();
    return ok ? int32_t(id) : -1;
}

void ZVst3HostedPlugin::GetRequestedEditorSize(int32_t& width, int32_t& height)
{
    width = requestedWidth_;
    height = requestedHeight_;
}

void ZVst3HostedPlugin::CollectEdits()
{
    const auto& calls = host_.GetHandler().calls;
    for (; handledCalls_ < calls.size(); ++handledCalls_)
    {
        const ComponentHandler::Call& call = calls[handledCalls_];
        if (call.kind == 'b' || call.kind == 'p' || call.kind == 'e')
            edits_.push_back(Edit{call.kind, int32_t(call.id), call.value});
        else if (call.kind == 'r' && (int32(call.id) & kLatencyChanged) != 0)
            edits_.push_back(Edit{'l', -1, double(GetLatency())});
    }
}
