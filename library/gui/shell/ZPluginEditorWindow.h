#pragma once
// ZPluginEditorWindow: the window control that carries a plug-in's editor inside the host's window, and the
// plug-in's editor contents (ZPluginEditorContents). It holds the GUI root for as long as it lives and the window
// system only while its native window exists: an editor that closes lets go of the X connection, and the last
// one to close takes it down. The native window is made when the host's window is known, as a child of it (the
// XEmbed convention of Linux hosts), or as a tool window of its own when the contents are shown without one.
// Every GUI tick reaches the plug-in's ProcessUpdateIfEditorOpen.
//
// GUI thread only (the host's editor thread).

#include "library/gui/runtime/ZControl.h"
#include "library/plugin/ZPluginEditorContents.h"

#include <cstdint>

class ZAudioPlugin;
struct ZEventPayload16;

namespace shell_detail
{
// Taken before the control base exists and let go after it is gone: the control's destructor still reaches the
// root.
struct ZRootHold
{
    ZRootHold();
    ~ZRootHold();
    ZRootHold(const ZRootHold&) = delete;
    ZRootHold& operator=(const ZRootHold&) = delete;
    ZWindows* root;
};
}  // namespace shell_detail

class ZPluginEditorWindow : private shell_detail::ZRootHold, public ZControl, public ZPluginEditorContents
{
public:
    // A window named after the plug-in, control type 2, listening to the GUI tick.
    ZPluginEditorWindow(ZAudioPlugin& plugin, const ZString& name);
    ~ZPluginEditorWindow() override;

    ZAudioPlugin& GetPlugin() const { return plugin_; }
    // The host's window the native window is a child of (0: none).
    uint64_t GetHostParentWindow() const { return hostParent_; }

    // ---- ZPluginEditorContents ----
    void PrepareContents() override;
    bool OpenNativeWindow(bool asApplicationWindow) override;
    bool HasNativeWindow() const override { return ZControl::HasNativeWindow(); }
    void SetHostParentWindow(uint64_t hostWindow) override;
    void ShowContents() override;
    void HideContents() override;
    void CloseNativeWindow() override;
    int32_t GetWidth() const override { return ZControl::GetWidth(); }
    int32_t GetHeight() const override { return ZControl::GetHeight(); }
    double GetScale() const override;
    void GetPrimaryWorkArea(int32_t& widthPx, int32_t& heightPx) const override;
    void SetWindowSize(int32_t widthPx, int32_t heightPx) override;
    void RefreshContents() override;
    ZParameter* FindParameterAt(int32_t x, int32_t y) override;

    // A new size goes to the host adapter once (ChangeEditorSize); the same size again is not forwarded.
    void OnSizeChanged() override;
    void OnGUITick(ZEventPayload16* payload);

protected:
    // Creates the native window (a child of hostWindow when not 0), taking the window system for it.
    void CreateNativeWindow(uint64_t hostWindow);

private:
    ZAudioPlugin& plugin_;
    bool nativePending_ = false;  // OpenNativeWindow ran; the window comes with the host's window or Show
    bool asApplicationWindow_ = false;
    bool holdsWindowSystem_ = false;
    uint64_t hostParent_ = 0;
    int32_t reportedWidth_ = 0, reportedHeight_ = 0;
    // What the window system last told, for the queries that come while none is open.
    mutable double scale_ = 1.0;
    mutable int32_t areaWidth_ = 0, areaHeight_ = 0;
};
