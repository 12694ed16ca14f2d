// The effect-parameters base of our AAX layer: parameter manager, packet dispatcher and the controls chunk.

#include "platform/aax/ZAaxInterfaces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform::aax
{
namespace
{
// The controls chunk: a version, a count, then per parameter its id (length, bytes) and its value (double).
constexpr int32_t kControlsVersion = 1;

void Append(std::vector<char>& out, const void* bytes, size_t count)
{
    const char* p = static_cast<const char*>(bytes);
    out.insert(out.end(), p, p + count);
}
}

std::string AAX_CParameter::ValueText(double normalized) const
{
    if (taper == AAX_ParameterTaper::Binary)
        return normalized >= 0.5 ? trueText : falseText;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", int(decimals), normalized);
    return text;
}

AAX_Result AAX_CEffectParameters::Initialize(AAX_IController* controller, AAX_ITransport* transport)
{
    controller_ = controller;
    transport_ = transport;
    return EffectInit();
}

AAX_Result AAX_CEffectParameters::NotificationReceived(AAX_CTypeID, const void*, uint32_t) { return AAX_SUCCESS; }

AAX_Result AAX_CEffectParameters::ResetFieldData(AAX_CFieldIndex, void* block, uint32_t size)
{
    if (block != nullptr)
        std::memset(block, 0, size);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfParameters(int32_t* count) const
{
    *count = ParameterCount();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterIDFromIndex(int32_t index, std::string* id) const
{
    if (index < 0 || index >= ParameterCount())
        return AAX_ERROR_INVALID_PARAMETER_ID;
    *id = parameters_[size_t(index)]->id;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterName(const char* id, std::string* name)
{
    const AAX_CParameter* parameter = FindParameter(id);
    if (parameter == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    *name = parameter->name;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterNameOfLength(const char* id, std::string* name, int32_t maxChars)
{
    const AAX_Result result = GetParameterName(id, name);
    if (result == AAX_SUCCESS && int32_t(name->size()) > maxChars)
        name->resize(size_t(std::max(maxChars, 0)));
    return result;
}

AAX_Result AAX_CEffectParameters::GetParameterDefaultNormalizedValue(const char* id, double* value)
{
    const AAX_CParameter* parameter = FindParameter(id);
    if (parameter == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    *value = parameter->defaultValue;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterStringFromValue(const char* id, double value, std::string* text,
                                                              int32_t maxChars)
{
    const AAX_CParameter* parameter = FindParameter(id);
    if (parameter == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    *text = parameter->ValueText(value).substr(0, size_t(std::max(maxChars, 0)));
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterNormalizedValue(const char* id, double* value)
{
    const AAX_CParameter* parameter = FindParameter(id);
    if (parameter == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    *value = parameter->value;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterNumberOfSteps(const char* id, int32_t* steps) const
{
    const AAX_CParameter* parameter = FindParameter(id);
    if (parameter == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    *steps = parameter->steps;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterIsAutomatable(const char* id, bool* automatable) const
{
    const AAX_CParameter* parameter = FindParameter(id);
    if (parameter == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    *automatable = parameter->automatable;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetParameterNormalizedValue(const char* id, double value)
{
    AAX_CParameter* parameter = FindParameter(id);
    if (parameter == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    // A value that is no number leaves the parameter as it was.
    if (std::isnan(value))
        return AAX_SUCCESS;
    parameter->value = std::clamp(value, 0.0, 1.0);
    // The host's echo: the library reports every stored value back as an update.
    return UpdateParameterNormalizedValue(id, parameter->value, 0);
}

AAX_Result AAX_CEffectParameters::SetParameterNormalizedRelative(const char* id, double delta)
{
    AAX_CParameter* parameter = FindParameter(id);
    if (parameter == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    return SetParameterNormalizedValue(id, parameter->value + delta);
}

AAX_Result AAX_CEffectParameters::UpdateParameterNormalizedValue(const char* id, double value, int32_t)
{
    AAX_CParameter* parameter = FindParameter(id);
    if (parameter == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    if (std::isnan(value))
        return AAX_SUCCESS;
    parameter->value = std::clamp(value, 0.0, 1.0);
    for (Packet& packet : packets_)
        if (packet.id == parameter->id)
            packet.value = float(parameter->value);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::TouchParameter(const char* id)
{
    AAX_CParameter* parameter = FindParameter(id);
    if (parameter == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    parameter->touched = true;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::ReleaseParameter(const char* id)
{
    AAX_CParameter* parameter = FindParameter(id);
    if (parameter == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    parameter->touched = false;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChunks(int32_t* count) const
{
    *count = 1;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const
{
    if (index != 0)
    {
        *id = 0;
        return AAX_ERROR_INVALID_CHUNK_INDEX;
    }
    *id = kControlsChunkId;
    return AAX_SUCCESS;
}

namespace
{
std::vector<char> ControlsData(const std::vector<std::unique_ptr<AAX_CParameter>>& parameters)
{
    std::vector<char> out;
    const int32_t count = int32_t(parameters.size());
    Append(out, &kControlsVersion, 4);
    Append(out, &count, 4);
    for (const auto& parameter : parameters)
    {
        const int32_t length = int32_t(parameter->id.size());
        Append(out, &length, 4);
        Append(out, parameter->id.data(), parameter->id.size());
        Append(out, &parameter->value, 8);
    }
    return out;
}
}

AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID id, uint32_t* size)
{
    if (id != kControlsChunkId)
        return AAX_ERROR_INVALID_CHUNK_ID;
    *size = uint32_t(ControlsData(parameters_).size());
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk)
{
    if (id != kControlsChunkId)
        return AAX_ERROR_INVALID_CHUNK_ID;
    if (chunk == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    const std::vector<char> data = ControlsData(parameters_);
    chunk->fSize = int32_t(data.size());
    std::memcpy(chunk->fData, data.data(), data.size());
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk)
{
    if (id != kControlsChunkId)
        return AAX_ERROR_INVALID_CHUNK_ID;
    if (chunk == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    // Read everything first: a chunk that does not parse sets nothing.
    const char* p = chunk->fData;
    const int64_t size = chunk->fSize;
    int64_t at = 0;
    auto read = [&](void* out, int64_t count)
    {
        if (count < 0 || at + count > size)
            return false;
        std::memcpy(out, p + at, size_t(count));
        at += count;
        return true;
    };
    int32_t version = 0, count = 0;
    if (!read(&version, 4) || version != kControlsVersion || !read(&count, 4) || count < 0)
        return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    std::vector<std::pair<std::string, double>> values;
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t length = 0;
        if (!read(&length, 4) || length < 0 || length > size - at)
            return AAX_ERROR_INCORRECT_CHUNK_SIZE;
        std::string name(size_t(length), '\0');
        double value = 0;
        if (!read(name.data(), length) || !read(&value, 8))
            return AAX_ERROR_INCORRECT_CHUNK_SIZE;
        values.emplace_back(std::move(name), value);
    }
    for (const auto& [name, value] : values)
        if (FindParameter(name.c_str()) != nullptr)
            SetParameterNormalizedValue(name.c_str(), value);
    return AAX_SUCCESS;
}

void AAX_CEffectParameters::AddParameter(std::unique_ptr<AAX_CParameter> parameter)
{
    parameters_.push_back(std::move(parameter));
}

AAX_CParameter* AAX_CEffectParameters::FindParameter(const char* id) const
{
    if (id == nullptr)
        return nullptr;
    for (const auto& parameter : parameters_)
        if (parameter->id == id)
            return parameter.get();
    return nullptr;
}

void AAX_CEffectParameters::RegisterPacket(const char* id, AAX_CFieldIndex field)
{
    const AAX_CParameter* parameter = FindParameter(id);
    packets_.push_back({id, field, parameter != nullptr ? float(parameter->value) : 0.0f});
}

float AAX_CEffectParameters::PostedPacket(AAX_CFieldIndex field) const
{
    for (const Packet& packet : packets_)
        if (packet.field == field)
            return packet.value;
    return 0.0f;
}
}
