#pragma once
// ZAAXGUI: the AAX editor object beside an instance's effect parameters. It finds the instance's adapter, has the
// plug-in build its editor contents, embeds them in the host's native window (on Linux the X window of our own
// host's view container), reports their size, serves the editor at the host's timer wake-ups and takes the window
// out again when the host takes the view away.
//
// Threads: the host's GUI thread.

#include "platform/aax/ZAaxInterfaces.h"

class ZAudioPluginAAXAdapter;

class ZAAXGUI final : public platform::aax::AAX_CEffectGUI
{
public:
    ZAAXGUI() = default;
    // Detaches from the adapter and destroys the plug-in's editor window.
    ~ZAAXGUI() override;

    // 0, or -20004 while no adapter is attached.
    platform::aax::AAX_Result GetViewSize(platform::aax::AAX_Point* size) const override;
    platform::aax::AAX_Result TimerWakeup() override;
    ZAudioPluginAAXAdapter* GetAdapter() const { return adapter_; }

protected:
    void CreateViewContents() override;
    void CreateViewContainer() override;
    void DeleteViewContainer() override;

private:
    ZAudioPluginAAXAdapter* adapter_ = nullptr;
};
