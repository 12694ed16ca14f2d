#pragma once
// The framework's own file selection window: a top-level window owned by the caller's window, named after its
// purpose so that every purpose keeps its own window state file. The panel inside comes from the presets layer
// through the standard control hooks. GUI thread only.
#include "library/core/threads/ZEvent.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZStandardControlFactory.h"

#include <cstdint>
#include <vector>

class ZFileSelectionWindow : public ZControl
{
public:
    // Named "File_" followed by purpose; owned by owner's window (none when owner is itself a window's root
    // container or null). The panel options go to the panel builder. Hidden until shown; the caller owns the window.
    ZFileSelectionWindow(ZWindows& root, ZControl* owner, const ZString& purpose, const ZString& title,
                         const ZFileSelectionOptions& panel);
    ~ZFileSelectionWindow() override;

    int32_t GetModeBits() const { return modeBits_; }
    // The files the panel lists (not owned).
    std::vector<void*>& GetFileList() { return files_; }
    ZEvent24& GetChangeEvent() { return changeEvent_; }

private:
    int32_t modeBits_ = 0;
    std::vector<void*> files_;
    ZEvent24 changeEvent_;
};
