/*
 * Decides which characters may be typed and which key groups the on-screen keyboard shows, with
 * one stateless class per rule. Each accessor hands out a single constant instance, so callers can
 * compare filters by address and keep the pointer for the whole run.
 */
#include "library/gui/controls/edits/ZCharFilter.h"

namespace
{
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

class ZAnyCharacter final : public ZCharFilter
{
public:
    bool IsAllowed(char16_t) const override { return true; }
    // The sum of the header's group bits: 1 letters + 2 digits + 4 decimal + 16 symbols = 23.
    uint8_t GetKeyGroups() const override { return 23; }
};

class ZAlphanumeric final : public ZCharFilter
{
public:
    bool IsAllowed(char16_t c) const override
    {
        return IsDigit(c) || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    }
    uint8_t GetKeyGroups() const override { return 3; }
};

class ZIntegerCharacters final : public ZCharFilter
{
public:
    bool IsAllowed(char16_t c) const override { return c == u'-' || IsDigit(c); }
    uint8_t GetKeyGroups() const override { return 2; }
};

class ZFloatCharacters final : public ZCharFilter
{
public:
    bool IsAllowed(char16_t c) const override { return IsDigit(c) || c == u',' || c == u'-' || c == u'.'; }
    uint8_t GetKeyGroups() const override { return 6; }
};
}  // namespace

const ZCharFilter& ZCharFilter::AnyCharacter()
{
    // Built on the first call; C++ makes this initialisation thread-safe.
    static const ZAnyCharacter filter;
    return filter;
}

const ZCharFilter& ZCharFilter::Alphanumeric()
{
    static const ZAlphanumeric filter;
    return filter;
}

const ZCharFilter& ZCharFilter::Integer()
{
    static const ZIntegerCharacters filter;
    return filter;
}

const ZCharFilter& ZCharFilter::Float()
{
    static const ZFloatCharacters filter;
    return filter;
}
