#pragma once
// The host side of our AAX layer, as a test host uses it: a collection that records the description, a
// controller and a transport with settable answers, MIDI nodes, and one instance's algorithm context.

#include "platform/aax/ZAaxInterfaces.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::aax
{
struct ZAaxPropertyMap final : AAX_IPropertyMap
{
    AAX_Result AddProperty(uint32_t id, int32_t value) override;
    std::vector<std::pair<uint32_t, int32_t>> properties;
    // The value of id, or fallback.
    int32_t Get(uint32_t id, int32_t fallback = -1) const;
};

struct ZAaxComponentDescription final : AAX_IComponentDescriptor
{
    struct MIDINode
    {
        AAX_CFieldIndex field;
        int32_t type;
        std::string name;
        uint32_t mask;
    };
    AAX_Result AddAudioIn(AAX_CFieldIndex field) override;
    AAX_Result AddSideChainIn(AAX_CFieldIndex field) override;
    AAX_Result AddAudioOut(AAX_CFieldIndex field) override;
    AAX_Result AddAuxOutputStem(AAX_CFieldIndex field, uint32_t stemFormat, const char* name) override;
    AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) override;
    AAX_Result AddDataInPort(AAX_CFieldIndex field, uint32_t size, int32_t type) override;
    AAX_Result AddPrivateData(AAX_CFieldIndex field, int32_t size, uint32_t options) override;
    AAX_Result AddMIDINode(AAX_CFieldIndex field, int32_t type, const char* name, uint32_t mask) override;
    AAX_IPropertyMap* NewPropertyMap() override;
    AAX_Result AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties, void* init, void* background,
                                     AAX_CTypeID* selector) override;

    // Field index -> what the component declared there ("audio in", "side-chain", ...).
    std::map<AAX_CFieldIndex, std::string> fields;
    std::vector<std::string> auxOutputs;
    std::vector<MIDINode> midiNodes;
    int32_t privateDataSize = 0;
    std::vector<std::unique_ptr<ZAaxPropertyMap>> maps;
    ZAaxPropertyMap* properties = nullptr;
    AAX_CProcessProc process = nullptr;
};

struct ZAaxEffectDescription final : AAX_IEffectDescriptor
{
    // The component whose property map gives property the value id (the native or the AudioSuite plug-in type
    // id), or null.
    ZAaxComponentDescription* FindComponent(uint32_t property, uint32_t id) const;

    AAX_IComponentDescriptor* NewComponentDescriptor() override;
    AAX_Result AddComponent(AAX_IComponentDescriptor* component) override;
    AAX_Result AddName(const char* name) override;
    AAX_Result AddCategory(int32_t category) override;
    AAX_Result AddProcPtr(void* proc, int32_t id) override;

    std::vector<std::unique_ptr<ZAaxComponentDescription>> made;
    std::vector<ZAaxComponentDescription*> components;
    std::vector<std::string> names;
    int32_t category = 0;
    std::map<int32_t, void*> procedures;
};

struct ZAaxCollection final : AAX_ICollection
{
    AAX_IEffectDescriptor* NewDescriptor() override;
    AAX_Result AddEffect(const char* id, AAX_IEffectDescriptor* descriptor) override;
    AAX_Result SetManufacturerName(const char* name) override;
    AAX_Result AddPackageName(const char* name) override;
    AAX_Result SetPackageVersion(uint32_t version) override;

    std::vector<std::unique_ptr<ZAaxEffectDescription>> made;
    std::map<std::string, ZAaxEffectDescription*> effects;
    std::string manufacturer;
    std::vector<std::string> packages;
    uint32_t version = 0;
};

struct ZAaxController final : AAX_IController
{
    AAX_Result GetSampleRate(float* rate) const override;
    AAX_Result GetInputStemFormat(uint32_t* format) const override;
    AAX_Result GetOutputStemFormat(uint32_t* format) const override;
    AAX_Result SetSignalLatency(int32_t samples) override;

    float sampleRate = 48000.0f;
    uint32_t inputFormat = AAX_eStemFormat_Stereo;
    uint32_t outputFormat = AAX_eStemFormat_Stereo;
    std::vector<int32_t> latencies;
};

struct ZAaxTransport final : AAX_ITransport
{
    AAX_Result GetCurrentTempo(double* tempo) const override;
    AAX_Result GetCurrentMeter(int32_t* numerator, int32_t* denominator) const override;
    AAX_Result IsTransportPlaying(bool* playing) const override;
    AAX_Result GetCurrentTickPosition(int64_t* ticks) const override;
    AAX_Result GetCurrentLoopPosition(bool* looping, int64_t* start, int64_t* end) const override;
    AAX_Result GetCurrentNativeSampleLocation(int64_t* sample) const override;

    double tempo = 120.0;
    int32_t numerator = 4, denominator = 4;
    bool playing = false;
    int64_t ticks = 0;
    bool looping = false;
    int64_t loopStart = 0, loopEnd = 0;
    int64_t sample = 0;
    bool sampleFails = false;
};

// A MIDI node: the packets of the coming block (input) or those the plug-in posted (output).
struct ZAaxMIDINode final : AAX_IMIDINode
{
    AAX_CMidiStream* GetNodeBuffer() override;
    AAX_Result PostMIDIPacket(AAX_CMidiPacket* packet) override;

    std::vector<AAX_CMidiPacket> packets;  // input: set before the block (reserve first: the audio thread reads)
    std::vector<AAX_CMidiPacket> posted;
    AAX_CMidiStream stream{};
    bool read = false;
};

// The text object of the track-name and session-path notifications.
struct ZAaxString final : AAX_IString
{
    explicit ZAaxString(std::string t) : text(std::move(t)) {}
    const char* Get() const override { return text.c_str(); }
    std::string text;
};

// A chunk as a host hands one over: the header, then the data, in storage one byte longer than the data.
struct ZAaxHostChunk
{
    // The header's size field is the data's length unless size says otherwise (a host that gets it wrong).
    static ZAaxHostChunk Of(const std::vector<uint8_t>& data, AAX_CTypeID id);
    static ZAaxHostChunk Of(const std::vector<uint8_t>& data, AAX_CTypeID id, int32_t size);
    AAX_SPlugInChunk* Get() { return reinterpret_cast<AAX_SPlugInChunk*>(storage.data()); }
    // The data the size field names.
    std::vector<uint8_t> Data()
    {
        return {storage.begin() + kChunkHeaderSize, storage.begin() + kChunkHeaderSize + Get()->fSize};
    }

    std::vector<uint8_t> storage;
};

// One instance's algorithm context: the field pointers the process procedure reads.
struct ZAaxContext
{
    explicit ZAaxContext(AAX_CEffectParameters& effect);
    // The field array for one block of n samples; inputs and outputs must stay alive for the call. With a
    // side-chain, inputs holds the main channels and then the side-chain channel at sideChainIndex.
    void* const* Fields(float* const* inputs, float* const* outputs, int32_t n);

    AAX_CEffectParameters& effect;
    alignas(8) uint8_t instance[8] = {};
    int32_t length = 0;
    // Whether the component declared a side-chain input (field 1), and where its channel sits in the inputs.
    bool sideChain = false;
    int32_t sideChainIndex = 0;
    float bypass = 0.0f;
    ZAaxMIDINode midiIn, midiOut;
    void* fields[8] = {};
};
}
