#pragma once
// The GUI side of a plug-in module: the module whose file locates the style files and the default style its
// windows paint with. GUI thread only.

#include <cstdint>

class ZModule;
class ZStyle;

class ZWindowsModule
{
public:
    // module may be null (tests, tools): styles are then looked for in an explicit folder only.
    explicit ZWindowsModule(ZModule* module = nullptr) : module_(module) {}
    ZWindowsModule(const ZWindowsModule&) = delete;
    ZWindowsModule& operator=(const ZWindowsModule&) = delete;

    ZModule* GetModule() const { return module_; }
    // The scale factor of the window system of the GUI root (1 without one).
    double GetGlobalScale() const;

private:
    ZModule* module_;
};
