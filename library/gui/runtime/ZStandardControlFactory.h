#pragma once
// The runtime's hooks into the standard controls, which live in a layer above it: the runtime builds menus,
// labelled rows and file selection windows, and asks these hooks for the labels, button rows and panels in
// them. The standard controls install the hooks; without them the runtime uses plain stand-ins (a label is a
// control that carries its text as title; there is no button row and no panel). GUI thread only.
#include "library/core/strings/ZString.h"

#include <cstdint>

class ZControl;

// The settings object a caller hands to its file selection panel; the presets layer derives its own.
class ZFileSelectionSettings
{
public:
    virtual ~ZFileSelectionSettings() = default;
};

// What a file selection window hands on to the panel that fills it, unread.
struct ZFileSelectionOptions
{
    int32_t modeBits = 0;
    ZString text;
    ZFileSelectionSettings* settings = nullptr;  // not owned; may be null
    bool flag = false;
};

struct ZStandardControlFactory
{
    struct Hooks
    {
        // A label under parent with the caption text. Owned by parent.
        ZControl* (*makeLabel)(ZControl& parent, const ZString& name, const ZString& caption) = nullptr;
        // A dialog button row of the type (2: "Close") under parent; null for none. Owned by parent.
        ZControl* (*makeDialogButtonBar)(ZControl& parent, int32_t type) = nullptr;
        // Fills a file selection window with its panel.
        void (*buildFileSelectionPanel)(ZControl& window, const ZFileSelectionOptions& options) = nullptr;
    };

    // Replaces every hook (a null one: the stand-in).
    static void Install(const Hooks& hooks);
    // The hooks installed now, for an installer that changes one of them.
    static Hooks GetHooks();
    static ZControl* Label(ZControl& parent, const ZString& name, const ZString& caption);
    static ZControl* DialogButtonBar(ZControl& parent, int32_t type);
    static void FileSelectionPanel(ZControl& window, const ZFileSelectionOptions& options);
};
