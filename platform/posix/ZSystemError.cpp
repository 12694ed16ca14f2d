#include "platform/ZSystemError.h"

#include <cerrno>
#include <cstring>

namespace platform
{
int LastSystemError() { return errno; }

void SetLastSystemError(int code) { errno = code; }

std::string SystemErrorText(int code)
{
    if (code == 0)
        return std::string();
    // Null for an unknown number, unlike strerror's "Unknown error N".
    const char* text = ::strerrordesc_np(code);
    return text != nullptr ? std::string(text) : std::string();
}
}
