#pragma once
// An AAX plug-in loaded from its module through the AAX exports, as our AAX layer's host does it: ACFStartup,
// ACFRegisterPlugin with a recording collection, the effect-parameters procedure of the stereo component, the
// controller and transport of platform/aax, and blocks through the component's process procedure with MIDI
// through its input node. Named on the command line as "aax:" followed by the module's path.
//
// As an AudioSuite host it makes the instance of the component that its AudioSuite type id names, tells it that
// rendering is offline and renders a clip with the plug-in's latency taken out (RenderAudioSuiteClip). A
// component that declares a side-chain input is given the key signal set with SetSideChain, one channel after
// the main ones.

#include "platform/ZDynamicLibrary.h"
#include "platform/aax/ZAaxHost.h"
#include "tools/host/ZHostedPlugin.h"

#include <functional>
#include <memory>

class ZAaxHostedPlugin : public ZHostedPlugin
{
public:
    // Throws ZException when the module cannot be loaded, lacks the exports or describes no stereo component.
    explicit ZAaxHostedPlugin(const std::string& modulePath);
    ~ZAaxHostedPlugin() override;

    std::string GetFormat() const override { return "AAX"; }
    std::string GetName() override;
    std::string GetVendor() override { return collection_.manufacturer; }
    // The stereo component's native plug-in type id as four characters.
    std::string GetUniqueId() override;
    std::string GetCategory() override;
    int32_t GetInputCount() override { return 2; }
    int32_t GetOutputCount() override { return 2; }

    // The plug-in's parameters, the master bypass left out: index i is the id "i".
    int32_t GetParameterCount() override;
    std::string GetParameterName(int32_t index) override;
    std::string GetParameterDisplay(int32_t index) override;
    std::string GetParameterLabel(int32_t) override { return std::string(); }
    float GetParameter(int32_t index) override;
    void SetParameter(int32_t index, float value) override;

    void Start(double sampleRate, int32_t maxBlock, bool offline) override;
    void Stop() override {}
    void Process(float* const* inputs, float* const* outputs, int32_t n,
                 const std::vector<ZHostedMidiEvent>& events) override;
    const std::vector<ZHostedMidiEvent>& GetMidiOutput() const override { return midiOut_; }

    int32_t GetLatency() override;
    int64_t GetTailFrames() override { return kTailNotReported; }

    // The plug-in's own state chunk ('Qorv').
    std::vector<uint8_t> GetState() override;
    bool SetState(const std::vector<uint8_t>& state) override;

    // Switches to the component with the stereo component's AudioSuite type id: a new instance, the state carried
    // over; from then on every render is offline. Throws ZException when no component has that id.
    void UseAudioSuite();
    bool IsAudioSuite() const { return audioSuite_; }
    // Whether the component declares a side-chain input.
    bool HasSideChain() const;
    // The key signal from frame 0 of a render (silence after its end); empty for none.
    void SetSideChain(std::vector<float> key);

    // The editor: the GUI object the description's procedure makes, in a view container of the X window.
    bool GetEditorSize(int32_t& width, int32_t& height) override;
    bool OpenEditor(uint64_t parentWindow) override;
    void ServeEditor(int32_t maxWaitMs) override;
    void CloseEditor() override;
    void GetRequestedEditorSize(int32_t& width, int32_t& height) override;

private:
    // A new instance of the stereo component, initialised at the controller's rate.
    void CreateInstance();
    // The instance's GUI object, made on first use; false when the plug-in registers none.
    bool MakeGUI();

    // The host's view that holds the editor: an X window.
    struct ViewContainer final : platform::aax::AAX_IViewContainer
    {
        int32_t GetType() const override { return platform::aax::AAX_eViewContainer_Type_X11Window; }
        void* GetPtr() const override { return reinterpret_cast<void*>(uintptr_t(window)); }
        platform::aax::AAX_Result GetModifiers(uint32_t* modifiers) const override;
        platform::aax::AAX_Result SetViewSize(platform::aax::AAX_Point& size) override;
        platform::aax::AAX_Result HandleParameterMouseDown(const char*, uint32_t) override { return 0; }
        platform::aax::AAX_Result HandleParameterMouseUp(const char*, uint32_t) override { return 0; }
        uint64_t window = 0;
        int32_t requestedWidth = 0, requestedHeight = 0;
        std::function<void(int32_t, int32_t)> resized;
    };

    platform::ZDynamicLibrary library_;
    platform::aax::ZAaxCollection collection_;
    platform::aax::ZAaxEffectDescription* effect_ = nullptr;
    platform::aax::ZAaxComponentDescription* component_ = nullptr;
    platform::aax::ZAaxController controller_;
    platform::aax::ZAaxTransport transport_;
    std::unique_ptr<platform::aax::AAX_CEffectParameters> instance_;
    std::unique_ptr<platform::aax::ZAaxContext> context_;
    std::unique_ptr<platform::aax::AAX_CEffectGUI> gui_;
    ViewContainer view_;
    bool viewShown_ = false;
    int64_t position_ = 0;
    std::vector<ZHostedMidiEvent> midiOut_;
    bool audioSuite_ = false;
    std::vector<float> sideChain_;
    // The key's frames of the current block, and the main channels followed by it.
    std::vector<float> keyBlock_;
    std::vector<float*> keyedInputs_;
};

struct ZRenderSettings;
struct ZRenderResult;
using ZChannels = std::vector<std::vector<float>>;
// Renders input offline as an AudioSuite host renders a clip: the plug-in's latency is rendered past the end
// and dropped from the start, so the output lines up with the input. MIDI the plug-in sends is moved with it.
ZRenderResult RenderAudioSuiteClip(ZAaxHostedPlugin& plugin, const ZChannels& input, ZRenderSettings settings);

// Whether a plug-in path names an AAX module ("aax:" followed by the path).
bool IsAaxModulePath(const std::string& path);
