#pragma once
// The framework's own file selection window: a top-level window owned by the caller's window, named after its
// purpose so that every purpose keeps its own window state file. The panel inside comes from the presets layer
// through the standard control hooks. A modal run reads the purpose's state file when it shows the window and writes
// it when the window closes with a result below 2 (Cancel keeps the last one): the window's place and size, then
// what each child control stores into the same element (the panel's folder, filter and file name). GUI thread only.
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

    int32_t ExecuteModal() override;
    bool StoreWindowState(ZXMLNode& node) override;
    void LoadWindowState(ZXMLNode& node) override;

private:
    int32_t modeBits_ = 0;
    std::vector<void*> files_;
    ZEvent24 changeEvent_;
};
