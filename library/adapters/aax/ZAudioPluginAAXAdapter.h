#pragma once
// ZAudioPluginAAXAdapter: the face the plug-in module shows to AAX hosts through our AAX layer. It is the
// effect-parameters object the host creates per instance: its parameter queries and changes come from the
// plug-in's table, its state chunk 'Qorv' carries the host state chunk of the adapter base beside the layer's own
// controls chunk, and its process procedure drives the plug-in block by block. A plug-in with a second input
// port is described with a side-chain input: the host's one side-chain channel keys every channel of that port.
// An AudioSuite render is the same component told that rendering is offline ('AXof').
//
// Threads: Process runs on the host's render thread, allocates nothing and takes no lock but the MIDI output
// queue's (held only while messages are appended or posted); every other call comes from the host's control
// thread.

#include "library/adapters/ZHostAdapterBase.h"
#include "library/core/containers/ZBuffer.h"
#include "library/core/threads/ZLock.h"
#include "platform/aax/ZAaxInterfaces.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ZAudioPlugin;
class ZModule;

// The fields of an instance's algorithm context, in the order the description declares them.
enum ZAAXField : int32_t
{
    kAAXFieldAudioIn = 0,
    kAAXFieldSideChainIn = 1,
    kAAXFieldAudioOut = 2,
    kAAXFieldBufferLength = 3,
    kAAXFieldBypass = 4,
    kAAXFieldMIDIIn = 5,
    kAAXFieldMIDIOut = 6,
    kAAXFieldInstance = 7,
    kAAXFieldCount = 8,
};

class ZAAXGUI;

class ZAudioPluginAAXAdapter final : public platform::aax::AAX_CEffectParameters, public ZHostAdapterBase
{
public:
    using AAX_Result = platform::aax::AAX_Result;
    using AAX_CTypeID = platform::aax::AAX_CTypeID;

    static constexpr AAX_CTypeID kStateChunkId = platform::aax::FourCC('Q', 'o', 'r', 'v');
    // The longest state chunk SetChunk reads.
    static constexpr int64_t kMaxStateBytes = int64_t(64) << 20;
    // MIDI messages the plug-in may send per block; the queue is sized once, before the first block.
    static constexpr int32_t kMIDIOutputReserve = 256;

    ZAudioPluginAAXAdapter(std::unique_ptr<ZAudioPlugin> plugin, ZModule* module);
    ~ZAudioPluginAAXAdapter() override;

    // ---- The effect-parameters side ----
    AAX_Result EffectInit() override;
    AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) override;
    AAX_Result ResetFieldData(platform::aax::AAX_CFieldIndex field, void* block, uint32_t size) override;
    AAX_Result GetParameterName(const char* id, std::string* name) override;
    AAX_Result GetParameterNameOfLength(const char* id, std::string* name, int32_t maxChars) override;
    AAX_Result GetParameterDefaultNormalizedValue(const char* id, double* value) override;
    AAX_Result GetParameterStringFromValue(const char* id, double value, std::string* text, int32_t maxChars) override;
    AAX_Result GetParameterNormalizedValue(const char* id, double* value) override;
    AAX_Result SetParameterNormalizedValue(const char* id, double value) override;
    AAX_Result SetParameterNormalizedRelative(const char* id, double delta) override;
    AAX_Result UpdateParameterNormalizedValue(const char* id, double value, int32_t source) override;
    AAX_Result GetNumberOfChunks(int32_t* count) const override;
    AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const override;
    AAX_Result GetChunkSize(AAX_CTypeID id, uint32_t* size) override;
    AAX_Result GetChunk(AAX_CTypeID id, platform::aax::AAX_SPlugInChunk* chunk) override;
    AAX_Result SetChunk(AAX_CTypeID id, const platform::aax::AAX_SPlugInChunk* chunk) override;
    // Reads the host's stem formats, sets the plug-in up again and tells the host the latency.
    virtual AAX_Result PreparePlugin();

    // ---- Processing (render thread) ----
    // One block of one instance; context is the instance's array of field pointers.
    void Process(void* const* context);
    // Fills the transport record from the host's transport.
    void ReadPlaybackInfo();

    // ---- What the plug-in asks of the host (adapter base) ----
    // Any thread, as the base states.
    void BeginEdit(int32_t row) override;
    int32_t SetParameterAutomated(int32_t row, double value) override;
    void EndEdit(int32_t row) override;
    // Control thread.
    void SendBypassAutomation() override;
    // A set-up (PreparePlugin) or the interface timer's latency check: the control thread.
    void ReportLatency(int32_t samples) override;
    // Render thread, inside Process: appends to the MIDI output queue under a try of its lock (a message that
    // meets the lock held is dropped).
    void GenerateMIDIEvent(int32_t offset, const uint8_t message[4]) override;

    // ---- Read by tests ----
    int32_t GetInputChannelCount() const { return inputChannels_; }
    int32_t GetOutputChannelCount() const { return outputChannels_; }
    bool IsSetupFinished() const { return setupFinished_; }
    int32_t GetMIDIQueueCapacity() const { return midiCapacity_; }
    int32_t GetChannelContextNotifications() const { return channelNotifications_; }

    // ---- The editor (ZAAXGUI.cpp; the host's GUI thread) ----
    // The GUI object that shows this instance (null while none does).
    ZAAXGUI* GetAttachedEditor() const { return attachedEditor_; }
    void SetAttachedEditor(ZAAXGUI* editor) { attachedEditor_ = editor; }
    // The plug-in asks for a new editor size: the view container's SetViewSize. Always 0: the host keeps the
    // window's size.
    int32_t ChangeEditorSize(int32_t width, int32_t height) override;

private:
    // Whether id is the master bypass's.
    static bool IsBypass(const char* id);
    // The index a query's id names: read as a decimal number (text that is no number gives 0), held to the
    // int32 range; -1 for a null id. Indices outside the table answer the fallbacks.
    static int32_t IndexOf(const char* id);
    // The host row a change's id names: the row's own registered id only; -1 for any other.
    int32_t HostRowOf(const char* id);

    int32_t libraryChunks_ = 0;
    ZBuffer chunkCache_;
    int32_t inputChannels_ = 0;
    int32_t outputChannels_ = 0;
    bool setupFinished_ = false;
    ZLock midiLock_;
    platform::aax::AAX_CMidiPacket* midiQueue_ = nullptr;
    int32_t midiCapacity_ = 0;
    int32_t midiCount_ = 0;
    int32_t channelNotifications_ = 0;
    // The mode the host last named; the next block's start sets the plug-in up for it.
    std::atomic<bool> offlineWanted_{false};
    ZAAXGUI* attachedEditor_ = nullptr;
};

// The description callback: one effect with one component per supported channel layout. 0, or -20004 without
// an effect descriptor.
platform::aax::AAX_Result GetEffectDescriptions(platform::aax::AAX_ICollection* collection);

// What an AAX host's library reads of a plug-in before describing it.
struct ZAAXPluginInformation
{
    int32_t inputPorts = 0;
    int32_t outputPorts = 0;
    int32_t minChannels = 0;
    int32_t maxChannels = 0;
    bool midiInput = false;
    bool midiOutput = false;
};

// The four procedures stay inside the module: the AAX library reaches them through the pointers the
// description registers (ACFRegisterPlugin), never by name.
extern "C"
{
    // Host control thread.
    platform::aax::AAX_CEffectParameters* ZAAXDispatchCreateInstance(const char* productName, const char* category);
    // Host control thread.
    void* ZAAXDispatchCreateGUI(const char* productName);
    // Render thread: Process for each instance's context from first up to, not including, last.
    void ZAAXProcessCallback(void* const* first, void* const* last);
    // The host's describing thread, before any instance exists.
    void ZAAXDispatchGetPluginInformation(const char* productName, const char* category, ZAAXPluginInformation* record);
}
