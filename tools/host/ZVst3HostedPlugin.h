#pragma once
// A VST 3 plug-in loaded from its bundle (Name.vst3/Contents/<machine>-linux/Name.so) or its shared object: dlopen,
// ModuleEntry, the factory walk and the whole life cycle of a Linux host (platform::vst3::HostedPlugin). MIDI
// in becomes note events, controller changes become points of the parameters the plug-in maps them to, and any
// other message a data event; the plug-in's output events come back as MIDI.

#include "platform/ZDynamicLibrary.h"
#include "platform/vst3/ZVst3Host.h"
#include "tools/host/ZHostedPlugin.h"

#include <array>
#include <vector>

class ZVst3HostedPlugin : public ZHostedPlugin
{
public:
    // Throws ZException when the bundle cannot be loaded, lacks an entry point or offers no audio module class.
    explicit ZVst3HostedPlugin(const std::string& path);
    ~ZVst3HostedPlugin() override;

    std::string GetFormat() const override { return "VST 3"; }
    std::string GetName() override;
    std::string GetVendor() override;
    // The class id as 32 hexadecimal digits.
    std::string GetUniqueId() override;
    std::string GetCategory() override;
    int32_t GetInputCount() override { return inputs_; }
    int32_t GetOutputCount() override { return outputs_; }

    int32_t GetParameterCount() override { return host_.GetParameterCount(); }
    std::string GetParameterName(int32_t index) override;
    std::string GetParameterDisplay(int32_t index) override;
    std::string GetParameterLabel(int32_t index) override;
    float GetParameter(int32_t index) override;
    void SetParameter(int32_t index, float value) override;
    bool TakesParameterOffsets() const override { return true; }
    // As a host draws a jump: the held value on the frame before (a step rather than a ramp from the block's
    // start), the new one on the frame.
    void QueueParameterStep(int32_t index, int32_t offset, float from, float to) override;
    // The controller's setParamNormalized, without a point for the processor (the step carried the value there).
    void ShowAutomatedValue(int32_t index, float value) override;
    // The plug-in reads the text itself (getParamValueByString); a value whose text does not read back like the
    // typed one leaves it to the base.
    bool ParameterFromText(int32_t index, const std::string& text, float& normalised) override;

    void Start(double sampleRate, int32_t maxBlock, bool offline) override;
    void Stop() override { host_.Stop(); }
    void Process(float* const* inputs, float* const* outputs, int32_t n,
                 const std::vector<ZHostedMidiEvent>& events) override;
    const std::vector<ZHostedMidiEvent>& GetMidiOutput() const override { return midiOut_; }

    int32_t GetLatency() override { return int32_t(host_.GetLatency()); }
    int64_t GetTailFrames() override;

    std::vector<uint8_t> GetState() override;
    bool SetState(const std::vector<uint8_t>& state) override;

    int32_t GetProgramCount() override;
    std::string GetProgramName(int32_t index) override;
    bool SetProgram(int32_t index) override;

    platform::vst3::HostedPlugin& GetHost() { return host_; }

    bool GetEditorSize(int32_t& width, int32_t& height) override;
    bool OpenEditor(uint64_t parentWindow) override;
    void ServeEditor(int32_t maxWaitMs) override;
    void CloseEditor() override;
    bool SendEditorKey(int32_t character, int32_t vstVirtualKey) override;
    void GetRequestedEditorSize(int32_t& width, int32_t& height) override;
    int32_t FindEditorParameter(int32_t x, int32_t y) override;

private:
    platform::vst3::ParamID IdOf(int32_t index);
    // The component handler's calls since the last look, as edits.
    void CollectEdits();

    platform::ZDynamicLibrary library_;
    platform::vst3::HostedPlugin host_;
    // The editor: the view, its frame and the run loop it registers on.
    platform::vst3::IPlugView* view_ = nullptr;
    platform::vst3::RunLoop editorLoop_;
    platform::vst3::PlugFrame frame_{&editorLoop_};
    size_t handledCalls_ = 0;
    // The parameters' ids by index, read at Start on the host's thread: the automation the audio thread queues
    // asks the controller nothing.
    std::vector<platform::vst3::ParamID> ids_;
    int32_t requestedWidth_ = 0, requestedHeight_ = 0;
    std::vector<ZHostedMidiEvent> midiOut_;
    // Bytes of the data events handed to the plug-in, alive for the block.
    std::vector<std::array<uint8_t, 4>> dataBytes_;
    platform::vst3::EventList outputEvents_;
    // The main buses' channels, read once the buses are arranged.
    int32_t inputs_ = 0;
    int32_t outputs_ = 0;
};

// Whether a path names a VST 3 bundle (ends in ".vst3").
bool IsVst3Bundle(const std::string& path);
