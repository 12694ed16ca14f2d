/*
 * Builds exceptions and routes reports of foreign ones through a single replaceable hook, atomic
 * so that it can be swapped while other threads log.
 */
#include "library/core/ZException.h"

#include "library/core/strings/ZFormatter.h"

#include <atomic>
#include <cstdio>

// what() is noexcept and returns a bare pointer, so the UTF-8 copy is made here and lives as long
// as the exception.
ZException::ZException(const ZString& message, int32_t code)
    : message_(message), code_(code), what_(message.ToUTF8String())
{
}

ZException::ZException(const ZString& first, const ZString& message, int32_t code)
    : first_(first), message_(message), code_(code), what_(message.ToUTF8String())
{
}

ZException::~ZException() = default;

namespace
{
void WriteToStandardError(const ZString& text) { std::fprintf(stderr, "%s\n", text.ToUTF8String().c_str()); }

std::atomic<ZExceptionLogHook> logHook{&WriteToStandardError};
}

void SetExceptionLogHook(ZExceptionLogHook hook) { logHook.store(hook != nullptr ? hook : &WriteToStandardError); }

void LogSystemException(const char* operationName) noexcept
{
    // Called from catch handlers: nothing may escape from here.
    try
    {
        ZFormatter text("SYSTEM EXCEPTION! {0}");
        text.AppendString(ZString(operationName));
        logHook.load()(text.GetText());
    }
    catch (...)
    {
    }
}
