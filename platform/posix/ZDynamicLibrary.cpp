#include "platform/ZDynamicLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace platform
{
ZDynamicLibrary::ZDynamicLibrary(ZDynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)), error_(std::move(other.error_))
{
}

ZDynamicLibrary& ZDynamicLibrary::operator=(ZDynamicLibrary&& other) noexcept
{
    if (this != &other)
    {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool ZDynamicLibrary::Open(const std::string& path, bool keepMapped)
{
    Close();
    error_.clear();
    // A name without a slash would be searched on the library path; a plug-in file is meant as given.
    const std::string name = path.find('/') == std::string::npos ? "./" + path : path;
    handle_ = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | (keepMapped ? RTLD_NODELETE : 0));
    if (handle_ == nullptr)
    {
        const char* text = ::dlerror();
        error_ = text != nullptr ? text : "cannot load " + path;
        return false;
    }
    path_ = path;
    return true;
}

void* ZDynamicLibrary::FindSymbol(const std::string& name)
{
    if (handle_ == nullptr)
    {
        error_ = "no library is loaded";
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(handle_, name.c_str());
    if (address == nullptr)
    {
        const char* text = ::dlerror();
        error_ = text != nullptr ? text : name + " not found";
    }
    return address;
}

void ZDynamicLibrary::Close()
{
    if (handle_ != nullptr)
        ::dlclose(handle_);
    handle_ = nullptr;
    path_.clear();
}
}
