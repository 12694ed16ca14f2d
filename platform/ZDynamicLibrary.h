#pragma once
// A shared object loaded at run time (dlopen on this system): the render host loads plug-ins through it as a
// DAW does. Move-only; the destructor unloads. Any thread, but one object is not for concurrent use.

#include <string>

namespace platform
{
class ZDynamicLibrary
{
public:
    ZDynamicLibrary() = default;
    ~ZDynamicLibrary() { Close(); }
    ZDynamicLibrary(const ZDynamicLibrary&) = delete;
    ZDynamicLibrary& operator=(const ZDynamicLibrary&) = delete;
    ZDynamicLibrary(ZDynamicLibrary&& other) noexcept;
    ZDynamicLibrary& operator=(ZDynamicLibrary&& other) noexcept;

    // Loads the file with its symbols kept local to it (so two plug-ins never see each other's). With
    // keepMapped the file stays in memory after Close until the process ends (what many hosts do with plug-ins:
    // memory a module's static storage still holds stays reachable, and loading it again finds it in place).
    // False with the loader's text in GetError() when it cannot be loaded; a library already open is closed
    // first.
    bool Open(const std::string& path, bool keepMapped = false);
    // The address of an exported symbol, or null (GetError() then says why).
    void* FindSymbol(const std::string& name);
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
    const std::string& GetError() const { return error_; }
    const std::string& GetPath() const { return path_; }

private:
    void* handle_ = nullptr;
    std::string path_;
    std::string error_;
};
}
