#include "library/gui/runtime/ZFileSelectionWindow.h"

#include "library/gui/runtime/ZStandardControlFactory.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/window/ZWindowSystem.h"

ZFileSelectionWindow::ZFileSelectionWindow(ZWindows& root, ZControl* owner, const ZString& purpose,
                                           const ZString& title, const ZFileSelectionOptions& panel)
    : ZControl(nullptr, ZString("File_") + purpose), modeBits_(panel.modeBits)
{
    SetRoot(&root);
    ZControl* ownerWindow = owner != nullptr ? owner->GetWindow() : nullptr;
    ZNativeWindowOptions options;
    options.title = title;
    // Position (0, 0) and size (1, 1): the control keeps its own position and size.
    MakeWindow(ownerWindow, title, ZPoint{0, 0}, 1, 1, options);
    ZWindowStateOptions& state = GetWindowStateOptions();
    state.saveWindowPos = true;
    state.saveWindowSize = true;
    state.saveSubControlState = false;
    // Centred until the user has placed it: its saved place then comes back.
    SetCentreOnOpen(true);
    ZStandardControlFactory::FileSelectionPanel(*this, panel);
}

ZFileSelectionWindow::~ZFileSelectionWindow() { files_.clear(); }

int32_t ZFileSelectionWindow::ExecuteModal()
{
    LoadWindowStateFile();
    const int32_t result = ZControl::ExecuteModal();
    if (result < 2)
        SaveControlState();
    return result;
}

bool ZFileSelectionWindow::StoreWindowState(ZXMLNode& node)
{
    bool written = ZControl::StoreWindowState(node);
    for (ZControl* child : GetChildren())
        written = child->StoreWindowState(node) || written;
    return written;
}

void ZFileSelectionWindow::LoadWindowState(ZXMLNode& node)
{
    ZControl::LoadWindowState(node);
    for (ZControl* child : GetChildren())
        child->LoadWindowState(node);
}
