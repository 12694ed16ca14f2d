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
    ZStandardControlFactory::FileSelectionPanel(*this, panel);
}

ZFileSelectionWindow::~ZFileSelectionWindow() { files_.clear(); }
