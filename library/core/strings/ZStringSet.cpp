#include "library/core/strings/ZStringSet.h"

#include "library/core/ZException.h"

#include <cstdlib>
#include <new>

ZStringSet::~ZStringSet()
{
    for (int32_t i = 0; i < pageCount_; ++i)
        std::free(pages_[i]);
    std::free(pages_);
}

const char* ZStringSet::Store(const ZString& text)
{
    if (text.IsLiteral())
        return text.LiteralText();
    const int32_t length = text.Length();
    if (length >= kPageBytes)
        throw ZException("ZStringSet failure");

    if (length + used_ + 1 > kPageBytes)
    {
        // The page pointer array grows like a string array: to the power of two above the count.
        int32_t power = 1;
        while (power <= pageCount_)
            power <<= 1;
        if (power - 1 >= capacity_)
        {
            void* grown = std::realloc(static_cast<void*>(pages_), sizeof(char*) * size_t(power));
            if (!grown)
                throw std::bad_alloc();
            pages_ = static_cast<char**>(grown);
            capacity_ = power;
        }
        char* page = static_cast<char*>(std::malloc(kPageBytes));
        if (!page)
            throw std::bad_alloc();
        pages_[pageCount_++] = page;
        used_ = 0;
    }

    char* copy = pages_[pageCount_ - 1] + used_;
    const char16_t* units = text.WideText();
    // Almost every text has no unit of 256 or above: it is told and narrowed in two passes the compiler
    // vectorises (a table keeps thousands of parameter names here).
    uint32_t any = 0;
    for (int32_t i = 0; i < length; ++i)
        any |= units[i];
    if (any < 256)
        for (int32_t i = 0; i < length; ++i)
            copy[i] = char(units[i]);
    else
        for (int32_t i = 0; i < length; ++i)
            copy[i] = char(units[i] < 256 ? units[i] : FoldAccent(units[i]));
    copy[length] = 0;
    used_ += length + 1;
    return copy;
}
