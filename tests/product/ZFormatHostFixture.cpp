#include "tests/product/ZFormatHostFixture.h"

#include "product/CustomPlugin.h"
#include "tests/product/ZProductHostRender.h"

#include <thread>

namespace formathost
{
namespace
{
constexpr int32_t kBlock = 256;

std::vector<HostCall>* gVst2Calls = nullptr;

vst2::VstIntPtr RecordingVst2Host(vst2::AEffect* effect, vst2::VstInt32 opcode, vst2::VstInt32 index,
                                  vst2::VstIntPtr value, void* ptr, float opt)
{
    if (gVst2Calls != nullptr)
        switch (opcode)
        {
        case vst2::audioMasterBeginEdit:
            gVst2Calls->push_back({HostCall::Begin, index, 0.0});
            break;
        case vst2::audioMasterAutomate:
            gVst2Calls->push_back({HostCall::Perform, index, double(opt)});
            break;
        case vst2::audioMasterEndEdit:
            gVst2Calls->push_back({HostCall::End, index, 0.0});
            break;
        case vst2::audioMasterUpdateDisplay:
            gVst2Calls->push_back({HostCall::ParameterValuesChanged, 0, 0.0});
            break;
        case vst2::audioMasterIOChanged:
            gVst2Calls->push_back({HostCall::LatencyChanged, 0, 0.0});
            break;
        default:
            break;
        }
    return hostrender::Vst2HostCallback(effect, opcode, index, value, ptr, opt);
}

// A block of silence in and out.
struct SilentBlock
{
    std::vector<float> in[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    std::vector<float> out[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    float* ip[2] = {in[0].data(), in[1].data()};
    float* op[2] = {out[0].data(), out[1].data()};
};

class Vst2FormatHost final : public FormatHost
{
public:
    Vst2FormatHost()
    {
        gVst2Calls = &calls;
        plugin_.Open(48000.0, kBlock);
        plugin_.Resume();
    }
    ~Vst2FormatHost() override { gVst2Calls = nullptr; }
    CustomPlugin& Plugin() override
    {
        return dynamic_cast<CustomPlugin&>(ZAudioPluginVSTAdapter::FromEffect(plugin_.Effect())->GetPlugin());
    }
    double HostValue(int32_t row) override { return plugin_.Get(row); }
    void HostSets(int32_t row, double value) override { plugin_.Set(row, value); }
    void SetFromAudioThread(int32_t row, double value) override
    {
        std::thread audio(
            [&]
            {
                Block();
                plugin_.Set(row, value);
                Block();
            });
        audio.join();
    }
    bool OpenEditor(uint64_t parentWindow) override
    {
        return plugin_.Dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(parentWindow))) == 1;
    }
    void ServeEditor() override { plugin_.Dispatch(vst2::effEditIdle); }
    void CloseEditor() override { plugin_.Dispatch(vst2::effEditClose); }

private:
    void Block()
    {
        SilentBlock b;
        plugin_.Process(b.ip, b.op, kBlock);
    }
    hostrender::Vst2Plugin plugin_{&RecordingVst2Host};
};

class Vst3Recorder final : public platform::vst3::HostObject<platform::vst3::IComponentHandler>
{
public:
    explicit Vst3Recorder(std::vector<HostCall>& calls)
        : HostObject(platform::vst3::kIID_IComponentHandler), calls_(calls)
    {
    }
    platform::vst3::tresult beginEdit(platform::vst3::ParamID id) override
    {
        calls_.push_back({HostCall::Begin, Row(id), 0.0});
        return platform::vst3::kResultOk;
    }
    platform::vst3::tresult performEdit(platform::vst3::ParamID id, platform::vst3::ParamValue value) override
    {
        calls_.push_back({HostCall::Perform, Row(id), value});
        return platform::vst3::kResultOk;
    }
    platform::vst3::tresult endEdit(platform::vst3::ParamID id) override
    {
        calls_.push_back({HostCall::End, Row(id), 0.0});
        return platform::vst3::kResultOk;
    }
    platform::vst3::tresult restartComponent(platform::vst3::int32 flags) override
    {
        if ((flags & platform::vst3::kParamValuesChanged) != 0)
            calls_.push_back({HostCall::ParameterValuesChanged, 0, 0.0});
        if ((flags & platform::vst3::kLatencyChanged) != 0)
            calls_.push_back({HostCall::LatencyChanged, 0, 0.0});
        return platform::vst3::kResultOk;
    }

private:
    static int32_t Row(platform::vst3::ParamID id)
    {
        return id == ZAudioPluginVST3Adapter::kBypassId ? hostrender::kBypass : int32_t(id);
    }
    std::vector<HostCall>& calls_;
};

class Vst3FormatHost final : public FormatHost
{
public:
    Vst3FormatHost()
    {
        plugin_.Initialize();
        plugin_.Controller().setComponentHandler(&recorder_);
        EXPECT_EQ(plugin_.Setup(48000.0, kBlock, true), platform::vst3::kResultOk);
        plugin_.Activate();
    }
    ~Vst3FormatHost() override
    {
        CloseEditor();
        plugin_.Controller().setComponentHandler(nullptr);
    }
    CustomPlugin& Plugin() override { return dynamic_cast<CustomPlugin&>(plugin_.Adapter().GetPlugin()); }
    double HostValue(int32_t row) override { return plugin_.Controller().getParamNormalized(plugin_.IdOf(row)); }
    void HostSets(int32_t row, double value) override
    {
        // A host moves its own copy and hands the change to the component with the next block.
        plugin_.Controller().setParamNormalized(plugin_.IdOf(row), value);
        platform::vst3::ParameterChanges changes;
        changes.Add(plugin_.IdOf(row), 0, value);
        Block(&changes);
    }
    void SetFromAudioThread(int32_t row, double value) override
    {
        std::thread audio(
            [&]
            {
                platform::vst3::ParameterChanges changes;
                Block(nullptr);
                changes.Add(plugin_.IdOf(row), 17, value);
                Block(&changes);
                Block(nullptr);
            });
        audio.join();
    }

    bool OpenEditor(uint64_t parentWindow) override
    {
        using namespace platform::vst3;
        view_ = plugin_.Controller().createView(kEditorViewName);
        if (view_ == nullptr)
            return false;
        frame_.view = view_;
        if (view_->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) == kResultOk &&
            view_->setFrame(&frame_) != kInvalidArgument &&
            view_->attached(reinterpret_cast<void*>(uintptr_t(parentWindow)), kPlatformTypeX11EmbedWindowID) ==
                kResultOk)
            return true;
        view_->setFrame(nullptr);
        view_->release();
        view_ = nullptr;
        return false;
    }
    void ServeEditor() override { runLoop_.Serve(0); }
    void CloseEditor() override
    {
        if (view_ == nullptr)
            return;
        view_->setFrame(nullptr);
        view_->removed();
        view_->release();
        view_ = nullptr;
        frame_.view = nullptr;
    }
    int32_t GetRunLoopRegistrations() override { return runLoop_.GetTimerCount() + runLoop_.GetEventHandlerCount(); }

private:
    void Block(platform::vst3::IParameterChanges* changes)
    {
        SilentBlock b;
        plugin_.Process(b.ip, b.op, kBlock, changes);
    }
    Vst3Recorder recorder_{calls};
    hostrender::Vst3Plugin plugin_;
    platform::vst3::RunLoop runLoop_;
    platform::vst3::PlugFrame frame_{&runLoop_};
    platform::vst3::IPlugView* view_ = nullptr;
};
}  // namespace

std::unique_ptr<FormatHost> MakeFormatHost(Format format)
{
    if (format == Format::Vst2)
        return std::make_unique<Vst2FormatHost>();
    return std::make_unique<Vst3FormatHost>();
}
}  // namespace formathost
