// The AAX adapter object: construction, parameters and state chunks.

#include "library/adapters/aax/ZAudioPluginAAXAdapter.h"

#include "library/core/ZException.h"
#include "library/plugin/ZAudioPlugin.h"
#include "platform/ZProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace platform::aax;

namespace
{
std::string ToHostText(const ZString& text)
{
    const ZBuffer bytes = text.ToAnsiBuffer(false);
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetSize()));
}

std::string IdOf(int32_t index) { return std::to_string(index); }

// Runs read on the row's parameter under the plug-in's parameter lock as a host read; false (read not run) while
// it is busy or the row is out of range.
template <class Read>
bool ReadTable(ZHostAdapterBase& adapter, int32_t index, Read&& read)
{
    ZAudioPlugin& plugin = adapter.GetPlugin();
    bool done = false;
    adapter.ReadParametersForHost(
        [&]
        {
            if (index >= 0 && index < plugin.GetHostParameterCount() && index < plugin.GetParameterCount())
            {
                read(*plugin.GetParameter(index));
                done = true;
            }
        });
    return done;
}
}

ZAudioPluginAAXAdapter::ZAudioPluginAAXAdapter(std::unique_ptr<ZAudioPlugin> plugin, ZModule* module)
    : ZHostAdapterBase(std::move(plugin), module)
{
    ZContainExceptions("ZAudioPluginAAXAdapter::ZAudioPluginAAXAdapter",
                       [&]
                       {
                           AttachPlugin(ZString("AAX"));
                           if ((GetPlugin().GetMIDIFlags() & ZAudioPlugin::kMIDIFlagOutput) != 0)
                           {
                               midiQueue_ = static_cast<AAX_CMidiPacket*>(
                                   std::aligned_alloc(32, size_t(kMIDIOutputReserve) * sizeof(AAX_CMidiPacket)));
                               midiCapacity_ = midiQueue_ != nullptr ? kMIDIOutputReserve : 0;
                           }
                           setupFinished_ = false;
                           AAX_CEffectParameters::GetNumberOfChunks(&libraryChunks_);
                           SetHostApplicationName(ZString("ProTools"));
                           ZHostAdapterBase::SetSampleRate(44100.0);
                           ApplyProcessingSetup(false);
                           setupFinished_ = true;
                       });
    DetectHost();
}

ZAudioPluginAAXAdapter::~ZAudioPluginAAXAdapter()
{
    std::free(midiQueue_);
    midiQueue_ = nullptr;
    midiCount_ = 0;
}

bool ZAudioPluginAAXAdapter::IsBypass(const char* id) { return id != nullptr && std::strcmp(id, kMasterBypassId) == 0; }

int32_t ZAudioPluginAAXAdapter::IndexOf(const char* id)
{
    if (id == nullptr)
        return -1;
    // Held to the int32 range: a longer number must not wrap round onto a parameter.
    const long index = std::strtol(id, nullptr, 10);
    return int32_t(std::clamp<long>(index, INT32_MIN, INT32_MAX));
}

int32_t ZAudioPluginAAXAdapter::HostRowOf(const char* id)
{
    // Only the id the row was registered under (decimal, no sign, no leading zeros or blanks): a changed value
    // must reach the parameter the host means, and an id nobody registered changes none.
    const int32_t index = IndexOf(id);
    if (index < 0 || index >= GetPlugin().GetHostParameterCount() || IdOf(index) != id)
        return -1;
    return index;
}

AAX_Result ZAudioPluginAAXAdapter::EffectInit()
{
    const platform::ZFlushToZeroScope floatingPoint;
    return ZContainExceptions(
        "ZAudioPluginAAXAdapter::EffectInit",
        [&]
        {
            float rate = 0;
            if (Controller() != nullptr)
                Controller()->GetSampleRate(&rate);
            // A rate the plug-in cannot serve is not applied (its buffers grow with the rate): the instance
            // keeps the one it was made with, as the other formats keep their last.
            if (AcceptsSampleRate(double(rate)))
                ZHostAdapterBase::SetSampleRate(double(rate));
            ApplyProcessingSetup(false);

            auto bypass = std::make_unique<AAX_CParameter>();
            bypass->id = kMasterBypassId;
            bypass->name = "Master Bypass";
            bypass->taper = AAX_ParameterTaper::Binary;
            bypass->falseText = "bypass";
            bypass->trueText = "on";
            bypass->steps = 2;
            bypass->discrete = true;
            AddParameter(std::move(bypass));

            int32_t count = 0;
            {
                const ZLockGuard guard = ZLockGuard::Wait(GetPlugin().GetParameterLock());
                count = GetPlugin().GetHostParameterCount();
            }
            for (int32_t i = 0; i < count; ++i)
            {
                ZString name;
                double value = 0, defaultValue = 0;
                int32_t steps = 0;
                ReadTable(*this, i, [&](ZParameter& p) { name = p.GetName(false).Left(32); });
                ReadTable(*this, i,
                          [&](ZParameter& p)
                          {
                              value = p.GetNormalized();
                              defaultValue = p.GetDefaultNormalized();
                          });
                ReadTable(*this, i, [&](ZParameter& p) { steps = p.GetStepCount(); });
                auto parameter = std::make_unique<AAX_CParameter>();
                parameter->id = IdOf(i);
                parameter->name = ToHostText(name);
                // The default a host resets to is the parameter's own, as the other formats report it.
                parameter->defaultValue = double(float(defaultValue));
                parameter->value = value;
                parameter->decimals = 3;
                if (steps > 0)
                {
                    parameter->steps = steps;
                    parameter->discrete = true;
                }
                AddParameter(std::move(parameter));
            }
            RegisterPacket(kMasterBypassId, kAAXFieldBypass);
            PreparePlugin();
            return AAX_SUCCESS;
        },
        AAX_ERROR_NULL_OBJECT);
}

AAX_Result ZAudioPluginAAXAdapter::NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size)
{
    const platform::ZFlushToZeroScope floatingPoint;
    if (type == AAX_eNotificationEvent_EnteringOfflineMode || type == AAX_eNotificationEvent_ExitingOfflineMode)
    {
        // The render thread may be inside a block: the mode and the set-up it calls for take effect at the start
        // of the next block, on the render thread (as the VST 2 face sets up for a mode change).
        offlineWanted_.store(type == AAX_eNotificationEvent_EnteringOfflineMode, std::memory_order_release);
    }
    else if ((type == AAX_eNotificationEvent_TrackNameChanged || type == AAX_eNotificationEvent_SessionPathChanged) &&
             data != nullptr)
    {
        // Each byte of the host's text is one character.
        const char* bytes = static_cast<const AAX_IString*>(data)->Get();
        ZString text;
        for (const char* p = bytes; p != nullptr && *p != 0; ++p)
            text += char16_t(uint8_t(*p));
        const bool track = type == AAX_eNotificationEvent_TrackNameChanged;
        if (text != (track ? GetChannelName() : GetProjectPath()))
        {
            if (track)
                SetChannelName(text);
            else
                SetProjectPath(text);
            // The plug-in's channel-context notification comes with the layers that use it.
            ++channelNotifications_;
        }
    }
    return AAX_CEffectParameters::NotificationReceived(type, data, size);
}

AAX_Result ZAudioPluginAAXAdapter::ResetFieldData(AAX_CFieldIndex field, void* block, uint32_t size)
{
    const platform::ZFlushToZeroScope floatingPoint;
    if (field == kAAXFieldInstance && block != nullptr && size >= sizeof(void*))
    {
        std::memset(block, 0, size);
        ZAudioPluginAAXAdapter* self = this;
        std::memcpy(block, &self, sizeof self);
    }
    return AAX_SUCCESS;
}

// ================= Parameter queries =================

AAX_Result ZAudioPluginAAXAdapter::GetParameterName(const char* id, std::string* name)
{
    return GetParameterNameOfLength(id, name, 32);
}

AAX_Result ZAudioPluginAAXAdapter::GetParameterNameOfLength(const char* id, std::string* name, int32_t maxChars)
{
    return ZContainExceptions(
        "ZAudioPluginAAXAdapter::GetParameterNameOfLength",
        [&]
        {
            if (IsBypass(id))
            {
                *name = maxChars >= 13  ? "Master Bypass"
                        : maxChars >= 8 ? "Mast Byp"
                        : maxChars >= 6 ? "MstByp"
                                        : "MByp";
                return AAX_SUCCESS;
            }
            const int32_t index = IndexOf(id);
            ZString text;
            ReadTable(*this, index, [&](ZParameter&) { text = GetPlugin().GetParameterDisplayName(index, true); });
            *name = ToHostText(ZString::Shorten(text, maxChars));
            return AAX_SUCCESS;
        },
        AAX_ERROR_NULL_OBJECT);
}

AAX_Result ZAudioPluginAAXAdapter::GetParameterDefaultNormalizedValue(const char* id, double* value)
{
    return ZContainExceptions(
        "ZAudioPluginAAXAdapter::GetParameterDefaultNormalizedValue",
        [&]
        {
            *value = 0.0;
            if (!IsBypass(id))
                ReadTable(*this, IndexOf(id), [&](ZParameter& p) { *value = double(float(p.GetDefaultNormalized())); });
            return AAX_SUCCESS;
        },
        AAX_ERROR_NULL_OBJECT);
}

AAX_Result ZAudioPluginAAXAdapter::GetParameterStringFromValue(const char* id, double value, std::string* text,
                                                               int32_t maxChars)
{
    return ZContainExceptions(
        "ZAudioPluginAAXAdapter::GetParameterStringFromValue",
        [&]
        {
            if (IsBypass(id))
            {
                *text = value == 0.0 ? "Off" : maxChars >= 8 ? "Bypassed" : "Byp";
                return AAX_SUCCESS;
            }
            ZString shown;
            ReadTable(*this, IndexOf(id), [&](ZParameter& p) { shown = p.NormalizedToText(value); });
            *text = ToHostText(shown.Left(std::max(maxChars, 0)));
            return AAX_SUCCESS;
        },
        AAX_ERROR_NULL_OBJECT);
}

AAX_Result ZAudioPluginAAXAdapter::GetParameterNormalizedValue(const char* id, double* value)
{
    return ZContainExceptions(
        "ZAudioPluginAAXAdapter::GetParameterNormalizedValue",
        [&]
        {
            if (IsBypass(id))
                return AAX_CEffectParameters::GetParameterNormalizedValue(id, value);
            *value = 0.0;
            ReadTable(*this, IndexOf(id), [&](ZParameter& p) { *value = p.GetNormalized(); });
            return AAX_SUCCESS;
        },
        AAX_ERROR_NULL_OBJECT);
}

// ================= Host changes =================

AAX_Result ZAudioPluginAAXAdapter::SetParameterNormalizedValue(const char* id, double value)
{
    const platform::ZFlushToZeroScope floatingPoint;
    return ZContainExceptions(
        "ZAudioPluginAAXAdapter::SetParameterNormalizedValue",
        [&]
        {
            const bool bypass = IsBypass(id);
            const int32_t index = bypass ? -1 : HostRowOf(id);
            if (!bypass && index < 0)
                return AAX_ERROR_INVALID_PARAMETER_ID;
            // A value that is no number changes nothing.
            if (std::isnan(value))
                return AAX_SUCCESS;
            if (bypass)
            {
                GetPlugin().SetBypass(value >= 0.5);
                return AAX_SUCCESS;
            }
            if (AAX_CParameter* parameter = FindParameter(id))
                parameter->SetValueWithFloat(float(value));
            GetPlugin().SetParameterFromHost(0x7FFFFFFF, index, std::clamp(value, 0.0, 1.0));
            return AAX_SUCCESS;
        },
        AAX_ERROR_NULL_OBJECT);
}

AAX_Result ZAudioPluginAAXAdapter::SetParameterNormalizedRelative(const char* id, double delta)
{
    const platform::ZFlushToZeroScope floatingPoint;
    return ZContainExceptions(
        "ZAudioPluginAAXAdapter::SetParameterNormalizedRelative",
        [&]
        {
            if (IsBypass(id))
                return AAX_SUCCESS;
            const int32_t index = HostRowOf(id);
            if (index < 0)
                return AAX_ERROR_INVALID_PARAMETER_ID;
            if (std::isnan(delta))
                return AAX_SUCCESS;
            double current = 0.0;
            ReadTable(*this, index, [&](ZParameter& p) { current = p.GetNormalized(); });
            const double x = std::clamp(current + delta, 0.0, 1.0);
            GetPlugin().SetParameterFromHost(0x7FFFFFFF, index, x);
            if (AAX_CParameter* parameter = FindParameter(id))
                parameter->SetValueWithFloat(float(x));
            return AAX_SUCCESS;
        },
        AAX_ERROR_NULL_OBJECT);
}

AAX_Result ZAudioPluginAAXAdapter::UpdateParameterNormalizedValue(const char* id, double value, int32_t source)
{
    const platform::ZFlushToZeroScope floatingPoint;
    const AAX_Result r = AAX_CEffectParameters::UpdateParameterNormalizedValue(id, value, source);
    return ZContainExceptions(
        "ZAudioPluginAAXAdapter::UpdateParameterNormalizedValue",
        [&]
        {
            // The host's echo of a value the plug-in itself is sending.
            if (GetPlugin().GetAutomationCounter().load(std::memory_order_acquire) > 0)
                return AAX_SUCCESS;
            if (std::isnan(value))
                return r;
            const double x = std::clamp(value, 0.0, 1.0);
            const bool bypass = IsBypass(id);
            const int32_t index = bypass ? -1 : HostRowOf(id);
            if (bypass)
                GetPlugin().SetBypass(x >= 0.5);
            else if (index >= 0 && index < GetPlugin().GetParameterCount())
            {
                ZParameter* parameter = GetPlugin().GetParameter(index);
                if (parameter != nullptr && parameter->SetNormalized(x) && index < GetPlugin().GetParameterCount())
                    parameter->SetEffectiveNormalized(x);
            }
            return r;
        },
        r);
}

// ================= Automation towards the host =================

void ZAudioPluginAAXAdapter::BeginEdit(int32_t row) { TouchParameter(IdOf(row).c_str()); }

int32_t ZAudioPluginAAXAdapter::SetParameterAutomated(int32_t row, double value)
{
    return AAX_CEffectParameters::SetParameterNormalizedValue(IdOf(row).c_str(), value);
}

void ZAudioPluginAAXAdapter::EndEdit(int32_t row) { ReleaseParameter(IdOf(row).c_str()); }

void ZAudioPluginAAXAdapter::SendBypassAutomation()
{
    ZAudioPlugin& plugin = GetPlugin();
    plugin.BeginOwnAutomation();
    struct End
    {
        ZAudioPlugin& plugin;
        ~End() { plugin.EndOwnAutomation(); }
    } end{plugin};
    ZContainExceptions(
        "ZAudioPluginAAXAdapter::SendBypassAutomation",
        [&] { AAX_CEffectParameters::SetParameterNormalizedValue(kMasterBypassId, plugin.IsBypassed() ? 1.0 : 0.0); });
}

// ================= State chunks =================

AAX_Result ZAudioPluginAAXAdapter::GetNumberOfChunks(int32_t* count) const
{
    *count = libraryChunks_ + 1;
    return AAX_SUCCESS;
}

AAX_Result ZAudioPluginAAXAdapter::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const
{
    if (index == libraryChunks_)
    {
        *id = kStateChunkId;
        return AAX_SUCCESS;
    }
    return AAX_CEffectParameters::GetChunkIDFromIndex(index, id);
}

AAX_Result ZAudioPluginAAXAdapter::GetChunkSize(AAX_CTypeID id, uint32_t* size)
{
    if (id != kStateChunkId)
        return AAX_CEffectParameters::GetChunkSize(id, size);
    return ZContainExceptions(
        "ZAudioPluginAAXAdapter::GetChunkSize",
        [&]
        {
            chunkCache_.Clear();
            SaveState(chunkCache_);
            *size = uint32_t(chunkCache_.GetSize());
            return AAX_SUCCESS;
        },
        AAX_ERROR_NULL_OBJECT);
}

AAX_Result ZAudioPluginAAXAdapter::GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk)
{
    const platform::ZFlushToZeroScope floatingPoint;
    if (id != kStateChunkId)
        return AAX_CEffectParameters::GetChunk(id, chunk);
    return ZContainExceptions(
        "ZAudioPluginAAXAdapter::GetChunk",
        [&]
        {
            if (chunk == nullptr)
                return AAX_ERROR_NULL_OBJECT;
            if (chunkCache_.GetSize() == 0)
                SaveState(chunkCache_);
            chunk->fSize = int32_t(chunkCache_.GetSize());
            if (chunkCache_.GetSize() > 0)
                std::memcpy(chunk->fData, chunkCache_.GetData(), size_t(chunkCache_.GetSize()));
            chunkCache_.Clear();
            return AAX_SUCCESS;
        },
        AAX_ERROR_NULL_OBJECT);
}

AAX_Result ZAudioPluginAAXAdapter::SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk)
{
    const platform::ZFlushToZeroScope floatingPoint;
    if (id != kStateChunkId)
        return AAX_CEffectParameters::SetChunk(id, chunk);
    return ZContainExceptions(
        "ZAudioPluginAAXAdapter::SetChunk",
        [&]
        {
            // The header is checked before any byte of the data is read: a chunk of another id, or a length
            // outside what a state can be, never reaches the loader.
            if (chunk == nullptr || (chunk->fChunkID != 0 && chunk->fChunkID != kStateChunkId) || chunk->fSize <= 0 ||
                chunk->fSize > kMaxStateBytes)
                return AAX_ERROR_INCORRECT_CHUNK_SIZE;
            return LoadState(reinterpret_cast<const uint8_t*>(chunk->fData), chunk->fSize)
                       ? AAX_SUCCESS
                       : AAX_ERROR_INCORRECT_CHUNK_SIZE;
        },
        AAX_ERROR_INCORRECT_CHUNK_SIZE);
}
