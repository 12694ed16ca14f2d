#pragma once
// What a test body throws (with the UTF-8 text conversions, which most such tests use too).
#include "library/core/ZException.h"
#include "library/core/strings/ZString.h"
#include "tests/support/ZUtf8.h"

#include <cstdint>
#include <string>

namespace testsupport
{
struct Thrown
{
    bool thrown = false;
    std::string message;
    int32_t code = -1;
};

// What body throws as ZException (nothing thrown: thrown == false).
template <class Body>
Thrown Catch(Body&& body)
{
    try
    {
        body();
    }
    catch (const ZException& e)
    {
        return {true, e.GetMessage().ToUTF8String(), e.GetCode()};
    }
    return {};
}

// The message body throws as ZException, or "<nothing thrown>".
template <class Body>
std::string MessageOf(Body&& body)
{
    Thrown thrown = Catch(body);
    return thrown.thrown ? thrown.message : "<nothing thrown>";
}
}
