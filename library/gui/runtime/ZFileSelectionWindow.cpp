#include "library/gui/runtime/ZFileSelectionWindow.h"

#include "library/gui/runtime/ZStandardControlFactory.h"
#include "library/gui/runtime/ZWindowSystem.h"
#include "library/gui/runtime/ZWindows.h"

ZFileSelectionWindow::ZFileSelectionWindow(ZWindows& root, ZControl* owner, const ZString& purpose, int32_t modeBits,
                                           const ZString& title, const ZString& text, void* settings, bool flag)
    : ZControl(nullptr, ZString("File_") + purpose), modeBits_(modeBits)
{
    SetRoot(&root);
    ZControl* ownerWindow = owner != nullptr ? owner->GetWindow() : nullptr;
    ZNativeWindowOptions options;
    options.title = title;
    // Position (0, 0) and size (1, 1): the control keeps its own position and size.
    MakeWindow(ownerWindow, title, ZPoint{0, 0}, 1, 1, options);
    ZStandardControlFactory::FileSelectionPanel(*this, modeBits, text, settings, flag);
}

ZFileSelectionWindow::~ZFileSelectionWindow() { files_.clear(); }
