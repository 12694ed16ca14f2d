#pragma once
// ZAudioPluginVST3Adapter::ZEditor: the VST 3 view through which a host embeds the plug-in's editor. It owns
// nothing of the editor: the contents are the plug-in's (ZAudioPlugin::CreateEditor); the view embeds them in the
// host's X window ("X11EmbedWindowID"), reports and negotiates their size, forwards keys and serves the editor on
// the host's run loop: the X connection's descriptor as an event handler and the GUI tick as a timer, both taken
// from the IPlugFrame's IRunLoop (or the host context's). It holds a reference to its adapter.
//
// Threads: every call comes on the host's UI thread. No exception leaves any method.

#include "library/adapters/vst3/ZAudioPluginVST3Adapter.h"

class ZAudioPluginVST3Adapter::ZEditor final : public platform::vst3::IPlugView,
                                               public platform::vst3::IParameterFinder,
                                               public platform::vst3::IPlugViewContentScaleSupport
{
public:
    explicit ZEditor(ZAudioPluginVST3Adapter& adapter);

    tresult queryInterface(const platform::vst3::TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    // ---- IPlugView ----
    tresult isPlatformTypeSupported(platform::vst3::FIDString type) override;
    tresult attached(void* parent, platform::vst3::FIDString type) override;
    tresult removed() override;
    tresult onWheel(float distance) override;
    tresult onKeyDown(platform::vst3::char16 key, platform::vst3::int16 keyCode,
                      platform::vst3::int16 modifiers) override;
    tresult onKeyUp(platform::vst3::char16 key, platform::vst3::int16 keyCode,
                    platform::vst3::int16 modifiers) override;
    tresult getSize(platform::vst3::ViewRect* size) override;
    tresult onSize(platform::vst3::ViewRect* newSize) override;
    tresult onFocus(TBool state) override;
    tresult setFrame(platform::vst3::IPlugFrame* frame) override;
    tresult canResize() override;
    tresult checkSizeConstraint(platform::vst3::ViewRect* rect) override;

    // ---- IParameterFinder ----
    tresult findParameter(int32 x, int32 y, ParamID& resultTag) override;

    // ---- IPlugViewContentScaleSupport ----
    tresult setContentScaleFactor(float factor) override;

    platform::vst3::IPlugFrame* GetFrame() const { return frame_; }
    // Whether the host's run loop serves the editor (registered while attached).
    bool IsServedByRunLoop() const { return bool(runLoop_); }

private:
    ~ZEditor();

    // The editor's handlers on the host's run loop: registered when attached, unregistered when removed.
    void RegisterWithRunLoop();
    void UnregisterFromRunLoop();

    class LoopHandler final : public platform::vst3::ITimerHandler, public platform::vst3::IEventHandler
    {
    public:
        tresult queryInterface(const platform::vst3::TUID iid, void** obj) override;
        // Not counted: the view outlives its registrations.
        uint32 addRef() override { return 1; }
        uint32 release() override { return 1; }
        void onTimer() override;
        void onFDIsSet(int fd) override;
    };

    std::atomic<uint32> references_{1};
    ZAudioPluginVST3Adapter& adapter_;
    platform::vst3::IPlugFrame* frame_ = nullptr;
    platform::vst3::InterfacePtr<platform::vst3::IRunLoop> runLoop_;
    LoopHandler handler_;
    bool timerRegistered_ = false;
    bool descriptorRegistered_ = false;
    float contentScale_ = 1.0f;
};
