#pragma once
// The GUI of the plug-in module as its editors share it: the GUI root while any editor contents exist, and the
// window system (the X connection and its descriptor) while any editor is open or being measured. The first user
// opens the X11 window system on $DISPLAY; the last one closes it, so nothing of the window system outlives the
// last open editor. A window system someone else installed (a test's offscreen one) is used and never closed.
// The host's loop serves it through ServeHostLoop: VST 2 idle calls, a VST 3 run loop's fd and timer handlers.
//
// GUI thread only (the host's editor thread).

#include <cstdint>

class ZWindows;
class ZWindowSystem;

class ZPluginGUI
{
public:
    // Shares the GUI root (ZWindows::Acquire) and a use of the font engine; every Acquire is matched by one
    // Release.
    static ZWindows& AcquireRoot();
    static void ReleaseRoot();

    // The window system, opened on first use. Throws "Could not initialize the GUI subsystem.\n\nError: " and
    // the reason when none can be opened (no X server).
    static ZWindowSystem& AcquireWindowSystem();
    // The last release closes the window system this class opened.
    static void ReleaseWindowSystem();
    // Window-system users now (open editors and running measurements).
    static int32_t GetWindowSystemUsers();

    // One round of the host's loop, never waiting: the X connection's waiting events, the due timers (the GUI
    // tick among them) and what they invalidated. Nothing while no window system is open.
    static void ServeHostLoop();
    // The X connection's file descriptor for a host's run loop; -1 while none is open.
    static int GetConnectionDescriptor();
    // The GUI tick's period: 1000 / FPS of the GUI configuration.
    static int32_t GetTickIntervalMs();
};

// Holds the window system for a scope (a measurement before the editor opens).
class ZPluginGUIScope
{
public:
    ZPluginGUIScope() { ZPluginGUI::AcquireWindowSystem(); }
    ~ZPluginGUIScope() { ZPluginGUI::ReleaseWindowSystem(); }
    ZPluginGUIScope(const ZPluginGUIScope&) = delete;
    ZPluginGUIScope& operator=(const ZPluginGUIScope&) = delete;
};
