#pragma once
// The editor's contents as the plug-in holds them: the root window of its GUI, made by the editor layers (the
// plug-in class's CreateGUI) and owned by the plug-in, which drives its life cycle through these operations
// (ZAudioPluginEditor.cpp). The editor layers implement it; the plug-in layer sees no control or window.
//
// GUI thread only (the host's editor thread).

#include <cstdint>

class ZParameter;

class ZPluginEditorContents
{
public:
    virtual ~ZPluginEditorContents() = default;

    // The finishing step of a build: window options off (centring, state saving, closing on Escape), the help
    // caption button alone, focus on the contents, the tab chain rebuilt and a repaint.
    virtual void PrepareContents() = 0;
    // Gives the contents a native window now (a tool window about to be embedded); false when it has one.
    virtual bool OpenNativeWindow(bool asApplicationWindow) = 0;
    virtual bool HasNativeWindow() const = 0;
    // Makes the host's window (an X window id on Linux) the parent of the native window; 0 detaches it.
    virtual void SetHostParentWindow(uint64_t hostWindow) = 0;
    virtual void ShowContents() = 0;
    virtual void HideContents() = 0;
    // Saves the window's state, closes the windows it owns, detaches and destroys the native window; the
    // control tree stays.
    virtual void CloseNativeWindow() = 0;
    // The contents' size in window pixels.
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    // The GUI scale of the contents' window (its style's).
    virtual double GetScale() const = 0;
    // The primary monitor's work area (width and height in pixels).
    virtual void GetPrimaryWorkArea(int32_t& widthPx, int32_t& heightPx) const = 0;
    // Stores the size as the window's and clears the placed-once flag, so the next opening places it again.
    virtual void SetWindowSize(int32_t widthPx, int32_t heightPx) = 0;
    // Repaints the contents (all of them, at the next tick).
    virtual void RefreshContents() = 0;
    // The parameter bound to the deepest control at a point of the contents (window pixels); null over a control
    // bound to none (a host's parameter finder).
    virtual ZParameter* FindParameterAt(int32_t x, int32_t y) = 0;
};
