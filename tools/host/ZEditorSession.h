#pragma once
// The render host's editor mode: opens the plug-in's editor as a DAW does, in a parent X window of the host's own
// on $DISPLAY, serves the format's loop (VST 2 effEditIdle, the VST 3 run loop the plug-in registered on, the AAX
// view), replays scripted input with XTest (clicks, drags, keys), collects the edits the editor sent to the host
// and saves a screenshot of the host's window. Asked to, it plays audio through the plug-in meanwhile, as a DAW's
// transport runs while its user looks at the plug-in. Several instances open their editors side by side, each in
// a window of the host's own, as a DAW shows two plug-ins of a session: each step addresses one of them.

#include "tools/host/ZHostedPlugin.h"
#include "tools/host/ZRenderSession.h"

#include <cstdint>
#include <string>
#include <vector>

struct ZEditorStep
{
    enum class Kind
    {
        Click,  // x, y, with the held keys down
        Drag,  // x, y by dx, dy (left button held, moved in steps)
        Key,  // a character (or a VST virtual key with character 0) handed to the editor by the host
        Wait,  // ms
        Find,  // x, y: the parameter the host's parameter finder gets there
        RightClick,  // x, y, with the held keys down
        Move,  // x, y: the pointer only
        Press,  // keysym: a key pressed on the display's keyboard (to the window under the pointer)
        Screen,  // path: the whole screen as a PNG (the editor's menus and boxes are windows of their own)
        // dx, dy, ms: until the display holds dx top-level windows more than before the steps, dy of them shown (ms at
        // most; a dialog may keep a window of its own unmapped)
        Settle,
        Type,  // path: the text typed on the display's keyboard, a key press per character ('\r': Return)
        Played,  // ms: until the host's audio thread has played this much more audio (a failure ten seconds late)
        // path: the CLIPBOARD selection's text (UTF8_STRING) as another client of the display reads it, saved to the
        // file; its owner answers from its event loop while the host serves the editors
        ReadClipboard,
        // path, ms: until a window of that name (WM_NAME) shows on the screen, as the title of a dialog the editor
        // opened (ms at most; the session fails after that)
        Shown,
        // dx, dy, ms: until the step's host window is dx x dy pixels, as a DAW's window follows the plug-in's resize
        // request (ms at most; the session fails after that)
        Sized,
    };
    Kind kind = Kind::Wait;
    // The instance whose editor the step addresses (0: the first): pointer positions are in its host window, keys
    // and the parameter finder go to it.
    int32_t instance = 0;
    int32_t x = 0, y = 0, dx = 0, dy = 0;
    int32_t character = 0, virtualKey = 0;
    int32_t ms = 0;
    uint32_t keysym = 0;
    // Keys of the display's keyboard held down through a click (keysyms: Control_L, Alt_L, Shift_L), pressed
    // before the button and released after it, as a user's Ctrl-click.
    std::vector<uint32_t> held;
    std::string path;
};

struct ZEditorOptions
{
    std::vector<ZEditorStep> steps;
    std::string screenshot;  // PNG of the host's window, empty for none
    int32_t openMs = 500;  // how long the editor stays open after the steps
    int32_t cycles = 1;  // open and close this many times (the steps and the screenshot in the first)
    std::string display;  // empty: $DISPLAY
    // Played through the plug-in while the editor is open, on an audio thread of the host's own that never waits
    // for the editor's: the channels loop (matched to the plug-in's inputs, the last one repeated), one block at
    // each block's time, as a sound card asks for them. The plug-in is started for it (in real time) before the
    // editor opens and stopped after its last close. Nothing is played when empty.
    ZChannels play;
    double playRate = 48000.0;
    int32_t playBlock = 512;
    // The host's automation while it plays, at frames counted from the first block played: applied per block on
    // the audio thread through the format's own path (VST 2 setParameter before the block, VST 3 points in the
    // block's parameter changes), and each value then told to the editor's side on the host's thread as a DAW
    // does (the VST 3 controller).
    std::vector<ZRenderAutomation> automation;
};

struct ZEditorResult
{
    int32_t reportedWidth = 0, reportedHeight = 0;  // before opening
    int32_t windowWidth = 0, windowHeight = 0;  // the editor's window inside the host's
    int32_t childWindows = 0;  // children of the host's window while open
    int32_t childWindowsAfterClose = 0;
    // Top-level windows of the display before the steps and at each Screen step (the editor's menus and boxes
    // are windows of their own; the input-only windows that hold the clipboard are not counted).
    int32_t topLevelBefore = 0;
    std::vector<int32_t> topLevelAtScreens;
    // The names of the windows shown on the screen at each Screen step, from the bottom of the stack up.
    std::vector<std::vector<std::string>> namesAtScreens;
    double firstFrameMs = 0;  // from the open call to the first painted frame
    // The host's resident memory (KiB) before the first opening and while the editors are open (after the steps
    // and the time the editor stays open, before the screenshot).
    int64_t residentBeforeKb = 0, residentOpenKb = 0;
    // The GLX contexts this process held on the display after the steps, the editors open, as the server's
    // X-Resource extension counts them: one shared by the windows drawn through OpenGL and one per such window;
    // none while every editor draws in software. -1 when the display cannot tell.
    int64_t glContexts = -1;
    std::vector<ZHostedPlugin::Edit> edits;
    std::vector<bool> keysUsed;
    std::vector<int32_t> found;  // per Find step: the host parameter, -1 none, -2 no finder
    // The screenshot as saved (0x00RRGGBB), empty without one.
    std::vector<uint32_t> screenshot;
    int32_t screenshotWidth = 0, screenshotHeight = 0;
    int64_t playedFrames = 0;  // what the host's audio thread played while the editor was open
    int64_t playedBlocks = 0;
    int64_t automatedChanges = 0;  // automation points the audio thread handed the plug-in
    int64_t playedAtFirstFrame = 0;  // what the audio thread had played when the first frame showed
    std::vector<std::string> clipboardTexts;  // per ReadClipboard step
    // The edits of the further instances' editors, a list per instance (the first instance's are in edits).
    std::vector<std::vector<ZHostedPlugin::Edit>> moreEdits;
};

// Throws ZException when no display can be opened or the plug-in has no editor.
ZEditorResult RunEditorSession(ZHostedPlugin& plugin, const ZEditorOptions& options);
// The editors of several instances, open at once in host windows stacked from the top of the screen (each below
// the one before) and served together on the host's thread; each cycle opens and closes them all. The sizes and
// the screenshot are the first instance's, and only the first plays. Throws ZException for a step that addresses
// no instance.
ZEditorResult RunEditorSession(const std::vector<ZHostedPlugin*>& instances, const ZEditorOptions& options);

// Writes 0x00RRGGBB pixels as an RGB PNG; a ZException names the file when it cannot be written.
void SaveRGBPicture(const std::string& path, const std::vector<uint32_t>& pixels, int32_t width, int32_t height);
