#pragma once
// Small colour and definition-reading helpers the style files share. GUI thread only.

#include "library/core/ZColor.h"
#include "library/core/strings/ZString.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace stylehelp
{
inline ZColor WithAlpha(ZColor c, uint32_t alpha) { return ZColor((c.GetARGB() & 0xFFFFFFu) | (alpha & 255u) << 24); }

inline uint8_t MaxChannel(ZColor c) { return std::max({c.GetRed(), c.GetGreen(), c.GetBlue()}); }

// Brightness M becomes 255 - M, hue and saturation kept; black becomes white. Alpha unchanged.
inline ZColor InvertBrightness(ZColor c)
{
    const uint32_t m = MaxChannel(c);
    if (m == 0)
    {
        c.SetRGB(255, 255, 255);
        return c;
    }
    const auto f = [m](uint32_t x) { return uint8_t(x * (255 - m) / m); };
    c.SetRGB(f(c.GetRed()), f(c.GetGreen()), f(c.GetBlue()));
    return c;
}

// Integers a definition gives as sizes, amounts and flags are held within +-65536, so that no pixel arithmetic of
// a damaged or hostile definition overflows.
inline constexpr int32_t kMaxDefinitionInteger = 65536;
inline int32_t HeldInteger(int32_t value) { return std::clamp(value, -kMaxDefinitionInteger, kMaxDefinitionInteger); }

// The element child of the name, appended empty when missing (the definition's optional elements read so).
inline ZXMLNode& Child(ZXMLNode& node, const char* name) { return node.SubItem(ZString::FromCString(name)); }

inline ZXMLNode* FindChild(ZXMLNode& node, const char* name) { return node.FindSubItem(ZString::FromCString(name)); }

// A flag attribute: non-zero as an integer, the fallback when absent.
inline bool BoolAttribute(const ZXMLNode& node, const char* name, bool fallback)
{
    const ZVariant* v = node.FindAttribute(ZXMLKey(name));
    return v != nullptr ? v->ToInt32() != 0 : fallback;
}

// "MainColor" followed by the index.
inline ZXMLKey MainColorKey(int32_t i) { return ZXMLKey(ZString(("MainColor" + std::to_string(i)).c_str())); }
}  // namespace stylehelp
