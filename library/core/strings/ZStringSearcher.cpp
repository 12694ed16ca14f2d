#include "library/core/strings/ZStringSearcher.h"

#include <cstring>
#include <type_traits>

ZStringSearcher::ZStringSearcher(ZString pattern, bool caseSensitive) : caseSensitive_(caseSensitive)
{
    pattern.FoldAccents();
    if (!caseSensitive)
        pattern.MakeLower();
    pattern.MakeWritable();
    const int32_t n = pattern.Length();
    if (n > 0)
    {
        pattern_ = ZBuffer(int64_t(n) * int64_t(sizeof(char16_t)));
        std::memcpy(pattern_.GetData(), pattern.WideText(), size_t(n) * sizeof(char16_t));
    }
    for (int32_t& shift : shift_)
        shift = n + 1;
    const char16_t* units = reinterpret_cast<const char16_t*>(pattern_.GetData());
    // A later occurrence overwrites an earlier one: the smallest shift wins, so no match is skipped
    // even when characters share their low 8 bits.
    for (int32_t i = 0; i < n; ++i)
        shift_[units[i] & 0xFF] = n - i;
}

template <class Char>
int32_t ZStringSearcher::FindIn(const Char* text, int32_t length, int32_t start) const
{
    const int32_t n = GetPatternLength();
    const char16_t* pattern = reinterpret_cast<const char16_t*>(pattern_.GetData());
    const bool lower = !caseSensitive_;
    auto prepare = [lower](Char raw)
    {
        // Literal bytes are Latin-1 and fold like the same UTF-16 characters.
        const char16_t folded = FoldAccent(char16_t(static_cast<std::make_unsigned_t<Char>>(raw)));
        return lower ? LowerAscii(folded) : folded;
    };
    while (start <= length - n)
    {
        int32_t i = 0;
        while (i < n && prepare(text[start + i]) == pattern[i])
            ++i;
        if (i == n)
            return start;
        // text[length] is the terminator, so the character after the last window exists.
        start += shift_[prepare(text[start + n]) & 0xFF];
    }
    return -1;
}

int32_t ZStringSearcher::Find(const ZString& text, int32_t start) const
{
    if (start < 0)
        start = 0;
    const int32_t length = text.Length();
    const int32_t n = GetPatternLength();
    if (start > length - n)
        return -1;
    if (n < 1)
        return start;
    return text.IsLiteral() ? FindIn(text.LiteralText(), length, start) : FindIn(text.WideText(), length, start);
}
