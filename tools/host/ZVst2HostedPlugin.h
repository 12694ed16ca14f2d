#pragma once
// A VST 2 plug-in loaded from its shared object: dlopen, VSTPluginMain (else main), the dispatcher sequence of a
// DAW (open, rate, block size, resume, start processing; stop, suspend, close) and a host callback that answers
// version, names, time information, process level and collects automation and MIDI output.

#include "platform/ZDynamicLibrary.h"
#include "platform/vst2/ZVst2Interface.h"
#include "tools/host/ZHostedPlugin.h"

class ZVst2HostedPlugin : public ZHostedPlugin
{
public:
    static constexpr const char* kHostName = "Aurovane Render Host";

    // Throws ZException when the file cannot be loaded, has no entry or gives no valid effect.
    explicit ZVst2HostedPlugin(const std::string& path);
    ~ZVst2HostedPlugin() override;

    std::string GetFormat() const override { return "VST 2"; }
    std::string GetName() override;
    std::string GetVendor() override;
    std::string GetUniqueId() override;
    std::string GetCategory() override;
    int32_t GetInputCount() override { return effect_->numInputs; }
    int32_t GetOutputCount() override { return effect_->numOutputs; }

    int32_t GetParameterCount() override { return effect_->numParams; }
    std::string GetParameterName(int32_t index) override;
    std::string GetParameterDisplay(int32_t index) override;
    std::string GetParameterLabel(int32_t index) override;
    float GetParameter(int32_t index) override;
    void SetParameter(int32_t index, float value) override;

    void Start(double sampleRate, int32_t maxBlock, bool offline) override;
    void Stop() override;
    void Process(float* const* inputs, float* const* outputs, int32_t n,
                 const std::vector<ZHostedMidiEvent>& events) override;
    const std::vector<ZHostedMidiEvent>& GetMidiOutput() const override { return midiOut_; }

    int32_t GetLatency() override { return effect_->initialDelay; }
    int64_t GetTailFrames() override;

    std::vector<uint8_t> GetState() override;
    bool SetState(const std::vector<uint8_t>& state) override;

    int32_t GetProgramCount() override;
    std::string GetProgramName(int32_t index) override;
    bool SetProgram(int32_t index) override;

    bool GetEditorSize(int32_t& width, int32_t& height) override;
    bool OpenEditor(uint64_t parentWindow) override;
    void ServeEditor(int32_t maxWaitMs) override;
    void CloseEditor() override;
    bool SendEditorKey(int32_t character, int32_t vstVirtualKey) override;
    void GetRequestedEditorSize(int32_t& width, int32_t& height) override
    {
        width = requestedWidth_;
        height = requestedHeight_;
    }

    vst2::AEffect* GetEffect() { return effect_; }
    bool UsesChunks() const { return (effect_->flags & vst2::effFlagsProgramChunks) != 0; }
    int32_t GetAutomationCount() const { return automationCount_; }

    vst2::VstIntPtr Dispatch(int32_t opcode, int32_t index = 0, vst2::VstIntPtr value = 0, void* ptr = nullptr,
                             float opt = 0.0f);

private:
    static vst2::VstIntPtr HostCallback(vst2::AEffect* effect, vst2::VstInt32 opcode, vst2::VstInt32 index,
                                        vst2::VstIntPtr value, void* ptr, float opt);
    vst2::VstIntPtr Answer(vst2::VstInt32 opcode, vst2::VstInt32 index, vst2::VstIntPtr value, void* ptr, float opt);
    std::string Text(int32_t opcode, int32_t index);

    platform::ZDynamicLibrary library_;
    vst2::AEffect* effect_ = nullptr;
    double sampleRate_ = 48000.0;
    int32_t maxBlock_ = 512;
    bool offline_ = true;
    bool running_ = false;
    vst2::VstTimeInfo time_{};
    std::vector<ZHostedMidiEvent> midiOut_;
    std::vector<vst2::VstMidiEvent> midiIn_;
    std::vector<vst2::VstEvent*> midiInPointers_;
    std::vector<uint8_t> eventList_;
    int32_t automationCount_ = 0;
    int32_t requestedWidth_ = 0, requestedHeight_ = 0;
};
