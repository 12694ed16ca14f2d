#pragma once
#include "library/core/containers/ZBuffer.h"
#include "library/core/strings/ZString.h"

#include <cstdint>

// A prepared pattern that finds a text in others, ignoring accents and optionally ASCII case
// (Sunday's quick search: the shift is chosen by the character just after the compared window).
// Prepared once, then used for many texts by one thread at a time.
class ZStringSearcher
{
public:
    ZStringSearcher(ZString pattern, bool caseSensitive);

    // Position of the first match at or after start (a negative start counts as 0), or -1.
    // An empty pattern matches at start.
    int32_t Find(const ZString& text, int32_t start) const;

    int32_t GetPatternLength() const { return int32_t(pattern_.GetSize() / int64_t(sizeof(char16_t))); }

private:
    template <class Char>
    int32_t FindIn(const Char* text, int32_t length, int32_t start) const;

    bool caseSensitive_;
    // The folded (and, ignoring case, lowered) pattern as UTF-16 units.
    ZBuffer pattern_;
    int32_t shift_[256];
};
