#pragma once
// Byte and text literals for the text codec tests.
#include "library/core/containers/ZBuffer.h"
#include "library/core/strings/ZString.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport
{
inline ZBuffer Bytes(std::initializer_list<int> values)
{
    ZBuffer buffer(static_cast<int64_t>(values.size()));
    int64_t i = 0;
    for (int v : values)
        buffer.GetData()[i++] = static_cast<uint8_t>(v);
    return buffer;
}

inline std::vector<int> ToVector(const ZBuffer& buffer)
{
    return std::vector<int>(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

inline ZString Wide(const std::u16string& text) { return ZString(text.data(), static_cast<int32_t>(text.size())); }
}
