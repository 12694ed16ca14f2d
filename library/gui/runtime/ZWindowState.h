#pragma once
// Window state: where a window was, how large, whether maximised or collapsed, and the state of named
// sub-controls. It is written into an XML element by ZControl::StoreWindowState and applied by
// ZControl::LoadWindowState; a window keeps it in "Window_{name}.winstate" in the user data folder (read when it
// first opens, written when it closes) and presets keep it in their "state" child. GUI thread only.

#include "library/core/strings/ZString.h"

#include <cstdint>
#include <utility>
#include <vector>

class ZModule;

// A boolean of a control kept in its state under an attribute name.
struct ZStateBinding
{
    ZString key;
    bool* value = nullptr;
    bool keepsState = true;
    bool loaded = false;
};

// What a control's state covers (the description keys of the same names set them).
struct ZWindowStateOptions
{
    bool saveWindowPos = false;
    bool saveWindowSize = false;
    bool enableSaveState = false;  // a named child takes part in its parent's sub-control state
    bool saveSubControlState = false;
    bool autoSaveState = false;  // the window reads its state file when it first opens and writes it when it closes
    bool moveToScreenCenter = false;
    bool stateApplied = false;  // a window with it set is not centred when it first opens
    bool layoutDone = false;
    bool stateFileRead = false;
    bool collapsable = false;
    bool maximizeButton = false;
    bool resizableX = true, resizableY = true;
    // The window style's scale factor: sizes are stored unscaled.
    double scale = 1.0;
    // The module whose user folder holds the state files; null: the shared user data folder.
    const ZModule* module = nullptr;
    std::vector<ZStateBinding> bindings;
};

// The text value of "WindowPos" and "WindowSize": two decimal integers joined by a comma.
class ZWindowState
{
public:
    explicit ZWindowState(std::pair<int32_t, int32_t> value);
    const ZString& GetText() const { return text_; }

    // Reads "x,y" (or "x;y"); fields not found count as 0, so a damaged text gives the numbers read so far.
    static std::pair<int32_t, int32_t> Parse(const ZString& text);

private:
    ZString text_;
};
