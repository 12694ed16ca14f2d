// The host side of our AAX layer.

#include "platform/aax/ZAaxHost.h"

#include <cstring>

namespace platform::aax
{
// Entries are appended without a check for an earlier one, so adding an id twice keeps both pairs.
AAX_Result ZAaxPropertyMap::AddProperty(uint32_t id, int32_t value)
{
    properties.emplace_back(id, value);
    return AAX_SUCCESS;
}

int32_t ZAaxPropertyMap::Get(uint32_t id, int32_t fallback) const
{
    // The scan runs in insertion order and stops at the first match, so with pairs (51, 1) and
    // (51, 2) the answer for 51 is 1.
    for (const auto& [key, value] : properties)
        if (key == id)
            return value;
    return fallback;
}

AAX_Result ZAaxComponentDescription::AddAudioIn(AAX_CFieldIndex field)
{
    // The index is the map key, so a later declaration for the same field replaces this label.
    fields[field] = "audio in";
    return AAX_SUCCESS;
}
AAX_Result ZAaxComponentDescription::AddSideChainIn(AAX_CFieldIndex field)
{
    fields[field] = "side-chain";
    return AAX_SUCCESS;
}
AAX_Result ZAaxComponentDescription::AddAudioOut(AAX_CFieldIndex field)
{
    fields[field] = "audio out";
    return AAX_SUCCESS;
}
AAX_Result ZAaxComponentDescription::AddAuxOutputStem(AAX_CFieldIndex, uint32_t, const char* name)
{
    // A std::string can't be built from a null pointer, so a missing name is stored as empty text.
    // The field index and stem format aren't recorded.
    auxOutputs.emplace_back(name != nullptr ? name : "");
    return AAX_SUCCESS;
}
AAX_Result ZAaxComponentDescription::AddAudioBufferLength(AAX_CFieldIndex field)
{
    fields[field] = "buffer length";
    return AAX_SUCCESS;
}
AAX_Result ZAaxComponentDescription::AddDataInPort(AAX_CFieldIndex field, uint32_t, int32_t)
{
    fields[field] = "data in";
    return AAX_SUCCESS;
}
AAX_Result ZAaxComponentDescription::AddPrivateData(AAX_CFieldIndex field, int32_t size, uint32_t)
{
    fields[field] = "private data";
    privateDataSize = size;
    return AAX_SUCCESS;
}
AAX_Result ZAaxComponentDescription::AddMIDINode(AAX_CFieldIndex field, int32_t type, const char* name, uint32_t mask)
{
    // Types other than LocalInput are labelled as output here; the node record below keeps the raw
    // type.
    fields[field] = type == AAX_eMIDINodeType_LocalInput ? "MIDI in" : "MIDI out";
    midiNodes.push_back({field, type, name != nullptr ? name : "", mask});
    return AAX_SUCCESS;
}
AAX_IPropertyMap* ZAaxComponentDescription::NewPropertyMap()
{
    // The component owns the map. Holding it through unique_ptr keeps the returned address valid
    // when the vector grows.
    maps.push_back(std::make_unique<ZAaxPropertyMap>());
    return maps.back().get();
}
AAX_Result ZAaxComponentDescription::AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* map, void*, void*,
                                                           AAX_CTypeID*)
{
    process = proc;
    // The downcast is unchecked, so map must be a ZAaxPropertyMap, as NewPropertyMap makes. The
    // pointer is borrowed, and a second call replaces both it and the procedure.
    properties = static_cast<ZAaxPropertyMap*>(map);
    return AAX_SUCCESS;
}

// Searches the components passed to AddComponent, in that order, and skips those that have no
// property map yet. Values are stored signed, so the cast restores ids with the top bit set:
// 0x80000001 is held as -2147483647 and still matches.
ZAaxComponentDescription* ZAaxEffectDescription::FindComponent(uint32_t property, uint32_t id) const
{
    for (ZAaxComponentDescription* component : components)
        if (component->properties != nullptr && uint32_t(component->properties->Get(property, 0)) == id)
            return component;
    return nullptr;
}

AAX_IComponentDescriptor* ZAaxEffectDescription::NewComponentDescriptor()
{
    // Making a component only gives it an owner; FindComponent can't see it until AddComponent
    // lists it.
    made.push_back(std::make_unique<ZAaxComponentDescription>());
    return made.back().get();
}
AAX_Result ZAaxEffectDescription::AddComponent(AAX_IComponentDescriptor* component)
{
    components.push_back(static_cast<ZAaxComponentDescription*>(component));
    return AAX_SUCCESS;
}
AAX_Result ZAaxEffectDescription::AddName(const char* name)
{
    names.emplace_back(name);
    return AAX_SUCCESS;
}
AAX_Result ZAaxEffectDescription::AddCategory(int32_t value)
{
    category = value;
    return AAX_SUCCESS;
}
AAX_Result ZAaxEffectDescription::AddProcPtr(void* proc, int32_t id)
{
    procedures[id] = proc;
    return AAX_SUCCESS;
}

AAX_IEffectDescriptor* ZAaxCollection::NewDescriptor()
{
    made.push_back(std::make_unique<ZAaxEffectDescription>());
    return made.back().get();
}
AAX_Result ZAaxCollection::AddEffect(const char* id, AAX_IEffectDescriptor* descriptor)
{
    // Registering an id again redirects the entry, while the earlier description stays alive in
    // made.
    effects[id] = static_cast<ZAaxEffectDescription*>(descriptor);
    return AAX_SUCCESS;
}
AAX_Result ZAaxCollection::SetManufacturerName(const char* name)
{
    manufacturer = name;
    return AAX_SUCCESS;
}
AAX_Result ZAaxCollection::AddPackageName(const char* name)
{
    packages.emplace_back(name);
    return AAX_SUCCESS;
}
AAX_Result ZAaxCollection::SetPackageVersion(uint32_t value)
{
    version = value;
    return AAX_SUCCESS;
}

AAX_Result ZAaxController::GetSampleRate(float* rate) const
{
    *rate = sampleRate;
    return AAX_SUCCESS;
}
AAX_Result ZAaxController::GetInputStemFormat(uint32_t* format) const
{
    *format = inputFormat;
    return AAX_SUCCESS;
}
AAX_Result ZAaxController::GetOutputStemFormat(uint32_t* format) const
{
    *format = outputFormat;
    return AAX_SUCCESS;
}
AAX_Result ZAaxController::SetSignalLatency(int32_t samples)
{
    // Values are appended rather than overwritten, so a test can check how often latency was
    // reported and in what order.
    latencies.push_back(samples);
    return AAX_SUCCESS;
}

AAX_Result ZAaxTransport::GetCurrentTempo(double* value) const
{
    *value = tempo;
    return AAX_SUCCESS;
}
AAX_Result ZAaxTransport::GetCurrentMeter(int32_t* n, int32_t* d) const
{
    *n = numerator;
    *d = denominator;
    return AAX_SUCCESS;
}
AAX_Result ZAaxTransport::IsTransportPlaying(bool* value) const
{
    *value = playing;
    return AAX_SUCCESS;
}
AAX_Result ZAaxTransport::GetCurrentTickPosition(int64_t* value) const
{
    *value = ticks;
    return AAX_SUCCESS;
}
AAX_Result ZAaxTransport::GetCurrentLoopPosition(bool* value, int64_t* start, int64_t* end) const
{
    *value = looping;
    *start = loopStart;
    *end = loopEnd;
    return AAX_SUCCESS;
}
AAX_Result ZAaxTransport::GetCurrentNativeSampleLocation(int64_t* value) const
{
    // On the simulated failure the caller's variable is left untouched.
    if (sampleFails)
        return AAX_ERROR_NULL_OBJECT;
    *value = sample;
    return AAX_SUCCESS;
}

AAX_CMidiStream* ZAaxMIDINode::GetNodeBuffer()
{
    // Records that the plug-in asked for its input, even when there are no packets.
    read = true;
    stream.mBufferSize = uint32_t(packets.size());
    // The stream borrows the vector's storage, so adding packets after this call can leave the
    // pointer dangling until the next call.
    stream.mBuffer = packets.data();
    return &stream;
}
AAX_Result ZAaxMIDINode::PostMIDIPacket(AAX_CMidiPacket* packet)
{
    // The packet is copied, so the caller may reuse its own.
    posted.push_back(*packet);
    return AAX_SUCCESS;
}

ZAaxHostChunk ZAaxHostChunk::Of(const std::vector<uint8_t>& data, AAX_CTypeID id)
{
    return Of(data, id, int32_t(data.size()));
}

ZAaxHostChunk ZAaxHostChunk::Of(const std::vector<uint8_t>& data, AAX_CTypeID id, int32_t size)
{
    ZAaxHostChunk chunk;
    // The zero fill also clears the header fields not set below. With a 56-byte header, 10 data
    // bytes give 67 bytes of storage.
    chunk.storage.assign(size_t(kChunkHeaderSize) + data.size() + 1, 0);
    // This is the claimed size, which may differ from the bytes actually stored.
    chunk.Get()->fSize = size;
    chunk.Get()->fChunkID = id;
    // An empty vector may return a null data pointer, which memcpy must not be given.
    if (!data.empty())
        std::memcpy(chunk.storage.data() + kChunkHeaderSize, data.data(), data.size());
    return chunk;
}

ZAaxContext::ZAaxContext(AAX_CEffectParameters& owner) : effect(owner)
{
    // The effect fills the private data block before any Fields call hands it out. The context
    // keeps only a reference, so the effect must outlive it.
    effect.ResetFieldData(7, instance, sizeof instance);
}

// Refills the one member array and returns it, so a later call overwrites the earlier result. Most
// entries point into this object, which must stay in place while they are used.
void* const* ZAaxContext::Fields(float* const* inputs, float* const* outputs, int32_t n)
{
    length = n;
    // Bypass is sampled once here, so it holds one value for the whole block.
    bypass = effect.PostedPacket(4);
    fields[0] = const_cast<float**>(inputs);
    // A null entry marks the absence of a side-chain. With stereo main inputs at 0 and 1, the
    // index would be 2.
    fields[1] = sideChain ? &sideChainIndex : nullptr;
    fields[2] = const_cast<float**>(outputs);
    fields[3] = &length;
    fields[4] = &bypass;
    // Converting to the interface before the pointer becomes void* lets the reader cast it back to
    // AAX_IMIDINode* correctly, wherever that base sits in the object.
    fields[5] = static_cast<AAX_IMIDINode*>(&midiIn);
    fields[6] = static_cast<AAX_IMIDINode*>(&midiOut);
    fields[7] = instance;
    return fields;
}
}
