#pragma once
// UTF-8 in tests: std::string and literals of this UTF-8 source ("Caf\xc3\xa9", file paths) become ZString
// text, and ZString results become UTF-8 for comparison with literals. (A ZString made straight from a
// char literal reads its bytes as Latin-1.)
#include "library/core/strings/ZBinaryText.h"
#include "library/core/strings/ZString.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace testsupport
{
// The text of UTF-8 bytes; malformed bytes are kept as ZString keeps them (U+10FE00 + byte).
inline ZString FromStd(std::string_view utf8)
{
    return DecodeUTF8Text(reinterpret_cast<const uint8_t*>(utf8.data()), static_cast<int64_t>(utf8.size()));
}

// The text as UTF-8 bytes.
inline std::string ToStd(const ZString& text) { return text.ToUTF8String(); }
}
