#pragma once
#include "library/core/strings/ZString.h"

#include <cstdint>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

// Error categories carried by ZException; nothing reads them back, they travel with the error.
enum ZErrorCode : int32_t
{
    kErrorGeneral = 0,
    kErrorNotImplemented = 1,
    kErrorInvalidArgument = 2,
    kErrorInvalidData = 256,
    kErrorEngineStart = 257,
    kErrorNotInitialized = 258,
    kErrorNetwork = 512,
    kErrorHttpReply = 513,
    kErrorDrawing = 768,
};

// The framework's single exception type: thrown by value, caught by reference. A standard exception, so that
// what() gives its message (in UTF-8) to whoever reports an uncaught one, a test runner among them.
class ZException : public std::exception
{
public:
    // The usual form: a message and a category.
    explicit ZException(const ZString& message, int32_t code = kErrorGeneral);
    // The full form; the first text is empty in every throw of the framework.
    ZException(const ZString& first, const ZString& message, int32_t code);
    ZException(const ZException&) = default;
    ZException& operator=(const ZException&) = default;
    virtual ~ZException();

    const ZString& GetFirst() const { return first_; }
    const ZString& GetMessage() const { return message_; }
    int32_t GetCode() const { return code_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    ZString first_;
    ZString message_;
    int32_t code_ = kErrorGeneral;
    std::string what_;
};

// Bodies of empty virtual operations and callbacks.
inline void NoOperation() {}
inline int ReturnZero() { return 0; }

// Receives the text of a foreign exception caught by a contained operation.
using ZExceptionLogHook = void (*)(const ZString& text);

// Replaces the hook; null restores the default, which writes the text to standard error.
void SetExceptionLogHook(ZExceptionLogHook hook);

// Hands "SYSTEM EXCEPTION! <operationName>" to the current hook.
void LogSystemException(const char* operationName) noexcept;

// Runs body; a ZException is dropped, any other exception is logged under operationName.
// Either way the operation's default result is returned.
template <class Body, class Result = std::invoke_result_t<Body&>>
Result ZContainExceptions(const char* operationName, Body&& body,
                          Result defaultResult = Result()) requires(!std::is_void_v<Result>)
{
    try
    {
        return body();
    }
    catch (const ZException&)
    {
    }
    catch (...)
    {
        LogSystemException(operationName);
    }
    return defaultResult;
}

template <class Body>
void ZContainExceptions(const char* operationName, Body&& body) requires std::is_void_v<std::invoke_result_t<Body&>>
{
    try
    {
        body();
    }
    catch (const ZException&)
    {
    }
    catch (...)
    {
        LogSystemException(operationName);
    }
}
