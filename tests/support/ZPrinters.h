#pragma once
// How failing comparisons print the text types: quoted UTF-8, control characters, quotes and backslashes
// escaped. gtest finds PrintTo by argument-dependent lookup in the type's namespace (the global one) where
// the comparison is written, so every test program that links the core layer force-includes this header
// (tests/CMakeLists.txt); test files need not include it.
#include "library/core/strings/ZString.h"

#include <cstdio>
#include <ostream>
#include <string>

namespace testsupport
{
// utf8 in double quotes, with C escapes for the bytes that would not read back as themselves.
inline std::string Quoted(const std::string& utf8)
{
    std::string out = "\"";
    for (const char c : utf8)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (byte < 0x20 || byte == 0x7F)
        {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\x%02X", byte);
            out += escape;
        }
        else
            out += c;
    }
    return out + "\"";
}
}

inline void PrintTo(const ZString& text, std::ostream* os) { *os << testsupport::Quoted(text.ToUTF8String()); }
inline void PrintTo(const ZShortString& text, std::ostream* os) { PrintTo(text.ToString(), os); }
inline void PrintTo(const ZTinyString& text, std::ostream* os) { PrintTo(text.ToString(), os); }
