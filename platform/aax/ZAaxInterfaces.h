#pragma once
// Our own stand-in for the AAX plug-in library: the result codes, chunk and MIDI records, the host objects a
// plug-in talks to (controller, transport, MIDI node), the description objects (collection, effect, component,
// property map) and the effect-parameters base with its parameter manager, packet dispatcher and its own
// controls chunk. Only what our adapter and our test host use; the layouts are ours.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::aax
{
using AAX_Result = int32_t;
using AAX_CTypeID = uint32_t;
using AAX_CFieldIndex = int32_t;

constexpr AAX_Result AAX_SUCCESS = 0;
constexpr AAX_Result AAX_ERROR_INVALID_PARAMETER_ID = -20001;
constexpr AAX_Result AAX_ERROR_INVALID_CHUNK_ID = -20003;
constexpr AAX_Result AAX_ERROR_NULL_OBJECT = -20004;
constexpr AAX_Result AAX_ERROR_INVALID_CHUNK_INDEX = -20006;
constexpr AAX_Result AAX_ERROR_INCORRECT_CHUNK_SIZE = -20008;

constexpr AAX_CTypeID FourCC(char a, char b, char c, char d)
{
    return (AAX_CTypeID(uint8_t(a)) << 24) | (AAX_CTypeID(uint8_t(b)) << 16) | (AAX_CTypeID(uint8_t(c)) << 8) |
           AAX_CTypeID(uint8_t(d));
}

constexpr uint32_t AAX_eStemFormat_None = 0xFF9C0000u;
constexpr uint32_t AAX_eStemFormat_Mono = 0x00000001u;
constexpr uint32_t AAX_eStemFormat_Stereo = 0x00010002u;
constexpr int32_t StemChannelCount(uint32_t format) { return int32_t(format & 0xFFFFu); }

constexpr int32_t AAX_ePlugInCategory_Reverb = 8;
constexpr int32_t kAAX_ProcPtrID_Create_EffectParameters = 0;
constexpr int32_t kAAX_ProcPtrID_Create_EffectGUI = 1;
constexpr int32_t AAX_eMIDINodeType_LocalInput = 0;
constexpr int32_t AAX_eMIDINodeType_LocalOutput = 1;
constexpr int32_t AAX_eDataInPortType_Unbuffered = 1;

// Property ids of a component's property map.
constexpr uint32_t AAX_eProperty_ManufacturerID = 11;
constexpr uint32_t AAX_eProperty_ProductID = 12;
constexpr uint32_t AAX_eProperty_PlugInID_Native = 13;
constexpr uint32_t AAX_eProperty_PlugInID_AudioSuite = 14;
constexpr uint32_t AAX_eProperty_InputStemFormat = 51;
constexpr uint32_t AAX_eProperty_OutputStemFormat = 52;

// Notifications the host sends to an effect.
constexpr AAX_CTypeID AAX_eNotificationEvent_EnteringOfflineMode = FourCC('A', 'X', 'o', 'f');
constexpr AAX_CTypeID AAX_eNotificationEvent_ExitingOfflineMode = FourCC('A', 'X', 'o', 'x');
constexpr AAX_CTypeID AAX_eNotificationEvent_TrackNameChanged = FourCC('A', 'X', 't', 'n');
constexpr AAX_CTypeID AAX_eNotificationEvent_SessionPathChanged = FourCC('A', 'X', 's', 'p');

// One state chunk as the host hands it over: this header, then fSize bytes of data.
struct AAX_SPlugInChunkHeader
{
    int32_t fSize;
    int32_t fVersion;
    AAX_CTypeID fManufacturerID;
    AAX_CTypeID fProductID;
    AAX_CTypeID fPlugInID;
    AAX_CTypeID fChunkID;
    uint8_t fName[32];
};
struct AAX_SPlugInChunk : AAX_SPlugInChunkHeader
{
    char fData[1];
};
constexpr int32_t kChunkHeaderSize = int32_t(sizeof(AAX_SPlugInChunkHeader));

// One MIDI message of a MIDI node: 16 bytes.
struct AAX_CMidiPacket
{
    uint32_t mTimestamp;
    uint32_t mLength;
    uint8_t mData[4];
    bool mIsImmediate;
};
static_assert(sizeof(AAX_CMidiPacket) == 16);

struct AAX_CMidiStream
{
    uint32_t mBufferSize;
    AAX_CMidiPacket* mBuffer;
};

class AAX_IMIDINode
{
public:
    virtual ~AAX_IMIDINode() = default;
    virtual AAX_CMidiStream* GetNodeBuffer() = 0;
    virtual AAX_Result PostMIDIPacket(AAX_CMidiPacket* packet) = 0;
};

class AAX_IString
{
public:
    virtual ~AAX_IString() = default;
    virtual const char* Get() const = 0;
};

class AAX_IController
{
public:
    virtual ~AAX_IController() = default;
    virtual AAX_Result GetSampleRate(float* rate) const = 0;
    virtual AAX_Result GetInputStemFormat(uint32_t* format) const = 0;
    virtual AAX_Result GetOutputStemFormat(uint32_t* format) const = 0;
    virtual AAX_Result SetSignalLatency(int32_t samples) = 0;
};

class AAX_ITransport
{
public:
    virtual ~AAX_ITransport() = default;
    virtual AAX_Result GetCurrentTempo(double* tempo) const = 0;
    virtual AAX_Result GetCurrentMeter(int32_t* numerator, int32_t* denominator) const = 0;
    virtual AAX_Result IsTransportPlaying(bool* playing) const = 0;
    virtual AAX_Result GetCurrentTickPosition(int64_t* ticks) const = 0;
    virtual AAX_Result GetCurrentLoopPosition(bool* looping, int64_t* start, int64_t* end) const = 0;
    virtual AAX_Result GetCurrentNativeSampleLocation(int64_t* sample) const = 0;
};

// ---- Description ----
using AAX_CProcessProc = void (*)(void* const* first, void* const* last);
using AAX_CreateProc = void* (*)();

class AAX_IPropertyMap
{
public:
    virtual ~AAX_IPropertyMap() = default;
    virtual AAX_Result AddProperty(uint32_t id, int32_t value) = 0;
};

class AAX_IComponentDescriptor
{
public:
    virtual ~AAX_IComponentDescriptor() = default;
    virtual AAX_Result AddAudioIn(AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddSideChainIn(AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddAudioOut(AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddAuxOutputStem(AAX_CFieldIndex field, uint32_t stemFormat, const char* name) = 0;
    virtual AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddDataInPort(AAX_CFieldIndex field, uint32_t size, int32_t type) = 0;
    virtual AAX_Result AddPrivateData(AAX_CFieldIndex field, int32_t size, uint32_t options) = 0;
    virtual AAX_Result AddMIDINode(AAX_CFieldIndex field, int32_t type, const char* name, uint32_t mask) = 0;
    virtual AAX_IPropertyMap* NewPropertyMap() = 0;
    virtual AAX_Result AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties, void* init,
                                             void* background, AAX_CTypeID* selector) = 0;
};

class AAX_IEffectDescriptor
{
public:
    virtual ~AAX_IEffectDescriptor() = default;
    virtual AAX_IComponentDescriptor* NewComponentDescriptor() = 0;
    virtual AAX_Result AddComponent(AAX_IComponentDescriptor* component) = 0;
    virtual AAX_Result AddName(const char* name) = 0;
    virtual AAX_Result AddCategory(int32_t category) = 0;
    virtual AAX_Result AddProcPtr(void* proc, int32_t id) = 0;
};

class AAX_ICollection
{
public:
    virtual ~AAX_ICollection() = default;
    virtual AAX_IEffectDescriptor* NewDescriptor() = 0;
    virtual AAX_Result AddEffect(const char* id, AAX_IEffectDescriptor* descriptor) = 0;
    virtual AAX_Result SetManufacturerName(const char* name) = 0;
    virtual AAX_Result AddPackageName(const char* name) = 0;
    virtual AAX_Result SetPackageVersion(uint32_t version) = 0;
};

// ---- Parameters ----
enum class AAX_ParameterTaper
{
    Binary,  // false below 0.5, true from 0.5
    Linear,  // the normalised value itself
};

// One host-visible parameter of the parameter manager: its value is normalised (0..1).
struct AAX_CParameter
{
    std::string id;
    std::string name;
    double defaultValue = 0;
    double value = 0;
    int32_t steps = 128;
    bool discrete = false;
    bool automatable = true;
    AAX_ParameterTaper taper = AAX_ParameterTaper::Linear;
    // The binary display texts (false, true); a linear parameter shows its value with this many decimals.
    std::string falseText, trueText;
    int32_t decimals = 3;
    bool touched = false;

    // As a taper constrains it: held to 0..1; a value that is no number leaves it.
    void SetValueWithFloat(float v)
    {
        if (v == v)
            value = std::clamp(double(v), 0.0, 1.0);
    }
    std::string ValueText(double normalized) const;
};

// The effect's parameters, the packet dispatcher and the library's controls chunk ('elck': every parameter's id
// and value). The adapter derives from it and overrides what it answers itself.
class AAX_CEffectParameters
{
public:
    static constexpr AAX_CTypeID kControlsChunkId = FourCC('e', 'l', 'c', 'k');
    static constexpr const char* kMasterBypassId = "MasterBypassID";

    virtual ~AAX_CEffectParameters() = default;

    // The host's first call: keeps the host objects and runs EffectInit.
    virtual AAX_Result Initialize(AAX_IController* controller, AAX_ITransport* transport);
    virtual AAX_Result EffectInit() { return AAX_SUCCESS; }
    virtual AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size);
    virtual AAX_Result ResetFieldData(AAX_CFieldIndex field, void* block, uint32_t size);

    virtual AAX_Result GetNumberOfParameters(int32_t* count) const;
    virtual AAX_Result GetParameterIDFromIndex(int32_t index, std::string* id) const;
    virtual AAX_Result GetParameterName(const char* id, std::string* name);
    virtual AAX_Result GetParameterNameOfLength(const char* id, std::string* name, int32_t maxChars);
    virtual AAX_Result GetParameterDefaultNormalizedValue(const char* id, double* value);
    virtual AAX_Result GetParameterStringFromValue(const char* id, double value, std::string* text, int32_t maxChars);
    virtual AAX_Result GetParameterNormalizedValue(const char* id, double* value);
    virtual AAX_Result GetParameterNumberOfSteps(const char* id, int32_t* steps) const;
    virtual AAX_Result GetParameterIsAutomatable(const char* id, bool* automatable) const;
    virtual AAX_Result SetParameterNormalizedValue(const char* id, double value);
    virtual AAX_Result SetParameterNormalizedRelative(const char* id, double delta);
    virtual AAX_Result UpdateParameterNormalizedValue(const char* id, double value, int32_t source);
    virtual AAX_Result TouchParameter(const char* id);
    virtual AAX_Result ReleaseParameter(const char* id);

    virtual AAX_Result GetNumberOfChunks(int32_t* count) const;
    virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const;
    virtual AAX_Result GetChunkSize(AAX_CTypeID id, uint32_t* size);
    virtual AAX_Result GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk);
    virtual AAX_Result SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk);

    // ---- Parameter manager ----
    void AddParameter(std::unique_ptr<AAX_CParameter> parameter);
    AAX_CParameter* FindParameter(const char* id) const;
    int32_t ParameterCount() const { return int32_t(parameters_.size()); }

    // ---- Packet dispatcher: a registered parameter's value is posted to a data-in field ----
    void RegisterPacket(const char* id, AAX_CFieldIndex field);
    // The last value posted for field (0 when none was); the host copies it into the field's 4 bytes.
    float PostedPacket(AAX_CFieldIndex field) const;

    AAX_IController* Controller() const { return controller_; }
    AAX_ITransport* Transport() const { return transport_; }

private:
    std::vector<std::unique_ptr<AAX_CParameter>> parameters_;
    struct Packet
    {
        std::string id;
        AAX_CFieldIndex field;
        float value;
    };
    std::vector<Packet> packets_;
    AAX_IController* controller_ = nullptr;
    AAX_ITransport* transport_ = nullptr;
};

// ---- The editor ----
// A size as AAX carries it: vertical is the height, horizontal the width, in pixels.
struct AAX_Point
{
    float vert = 0;
    float horz = 0;
};

// The native window kinds a host hands the editor in. Linux has no AAX host; ours names the X window it embeds in.
constexpr int32_t AAX_eViewContainer_Type_NULL = 0;
constexpr int32_t AAX_eViewContainer_Type_NSView = 1;
constexpr int32_t AAX_eViewContainer_Type_UIView = 2;
constexpr int32_t AAX_eViewContainer_Type_HWND = 3;
constexpr int32_t AAX_eViewContainer_Type_X11Window = 4;

// The host's view that holds the editor.
class AAX_IViewContainer
{
public:
    virtual ~AAX_IViewContainer() = default;
    virtual int32_t GetType() const = 0;
    // The native window: an X window id cast to a pointer for the X11 type.
    virtual void* GetPtr() const = 0;
    virtual AAX_Result GetModifiers(uint32_t* modifiers) const = 0;
    virtual AAX_Result SetViewSize(AAX_Point& size) = 0;
    virtual AAX_Result HandleParameterMouseDown(const char* id, uint32_t modifiers) = 0;
    virtual AAX_Result HandleParameterMouseUp(const char* id, uint32_t modifiers) = 0;
};

// The editor object beside an instance's effect parameters. The host makes it through the description's GUI
// procedure, initialises it with the instance, hands it a view container (SetViewContainer) and takes it away
// (null), calls TimerWakeup from its GUI loop, and deletes it.
class AAX_CEffectGUI
{
public:
    virtual ~AAX_CEffectGUI() = default;

    // ---- The host's calls ----
    AAX_Result Initialize(AAX_CEffectParameters* effect)
    {
        effect_ = effect;
        CreateViewContents();
        return AAX_SUCCESS;
    }
    AAX_Result SetViewContainer(AAX_IViewContainer* container)
    {
        if (container == nullptr)
        {
            DeleteViewContainer();
            container_ = nullptr;
            return AAX_SUCCESS;
        }
        container_ = container;
        CreateViewContainer();
        return AAX_SUCCESS;
    }
    virtual AAX_Result GetViewSize(AAX_Point* size) const = 0;
    virtual AAX_Result TimerWakeup() { return AAX_SUCCESS; }

    // ---- What the library offers the editor ----
    AAX_CEffectParameters* GetEffectParameters() const { return effect_; }
    AAX_IViewContainer* GetViewContainer() const { return container_; }
    int32_t GetViewContainerType() const
    {
        return container_ != nullptr ? container_->GetType() : AAX_eViewContainer_Type_NULL;
    }
    void* GetViewContainerPtr() const { return container_ != nullptr ? container_->GetPtr() : nullptr; }

protected:
    virtual void CreateViewContents() = 0;
    virtual void CreateViewContainer() = 0;
    virtual void DeleteViewContainer() = 0;

private:
    AAX_CEffectParameters* effect_ = nullptr;
    AAX_IViewContainer* container_ = nullptr;
};
}
