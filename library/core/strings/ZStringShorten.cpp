#include "library/core/strings/ZString.h"
#include "library/core/strings/ZStringArray.h"

#include <algorithm>

ZStringArray ZString::SplitWords(const ZString& text)
{
    ZStringArray words;
    const std::int32_t length = text.Length();
    for (std::int32_t i = 0; i < length;)
    {
        const std::int32_t start = i;
        while (i < length && text[i] > 32)
            ++i;
        words.Add(text.Mid(start, i - start));
        if (i < length)
            ++i;
    }
    return words;
}

ZString ZString::Shorten(const ZString& name, std::int32_t maximum)
{
    if (name.Length() <= maximum)
        return name;
    ZStringArray words = SplitWords(name);
    std::int32_t total = 0;
    std::int32_t longest = 0;
    for (ZString& word : words)
    {
        if (word.Length() > 0 && word[0] >= u'a' && word[0] <= u'z')
        {
            ZString capitalised;
            capitalised += char16_t(word[0] - u'a' + u'A');
            capitalised += word.Mid(1, word.Length());
            word = capitalised;
        }
        total += word.Length();
        longest = std::max(longest, word.Length());
    }
    if (maximum >= total)
        return words.Join(ZString());
    for (std::int32_t n = longest - 1; n >= 1; --n)
    {
        std::int32_t sum = 0;
        for (const ZString& word : words)
            sum += std::min(n, word.Length());
        if (sum <= maximum)
        {
            ZString result;
            for (const ZString& word : words)
                result += word.Left(n);
            return result;
        }
    }
    ZString initials;
    for (const ZString& word : words)
        initials += word.Left(1);
    return initials.Left(std::max(0, maximum));
}
