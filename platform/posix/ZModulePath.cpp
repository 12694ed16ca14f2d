#include "platform/ZModulePath.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace platform
{
namespace
{
// The executable's path without a fixed-size limit: the buffer doubles until the link fits.
std::string ExecutablePath()
{
    std::vector<char> buffer(PATH_MAX);
    for (;;)
    {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return std::string();
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}
}

std::string GetModuleFilePath()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&GetModuleFilePath), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] != '\0')
    {
        const std::string name(info.dli_fname);
        if (name[0] == '/')
            return name;
        // A shared object opened by a relative path.
        if (name.find('/') != std::string::npos)
        {
            if (char* resolved = ::realpath(name.c_str(), nullptr))
            {
                std::string path(resolved);
                std::free(resolved);
                return path;
            }
        }
    }
    // dladdr names the main program by argv[0] (or not at all); the kernel knows its real path.
    return ExecutablePath();
}
}
