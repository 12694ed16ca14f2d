#include "library/core/strings/ZStringSet.h"

#include "library/core/ZException.h"

#include <cstdlib>
#include <cstring>
#include <new>

ZStringSet::~ZStringSet()
{
    for (int32_t i = 0; i < pageCount_; ++i)
        std::free(pages_[i]);
    std::free(pages_);
}

namespace
{
// Narrows UTF-16 units as Store does: characters of 256 and above folded to their base letter, else the low byte.
// Almost every text has no unit of 256 or above: it is told and narrowed in two passes the compiler vectorises.
void NarrowStringSetUnits(const char16_t* units, int32_t length, char* out)
{
    uint32_t any = 0;
    for (int32_t i = 0; i < length; ++i)
        any |= units[i];
    if (any < 256)
        for (int32_t i = 0; i < length; ++i)
            out[i] = char(units[i]);
    else
        for (int32_t i = 0; i < length; ++i)
            out[i] = char(units[i] < 256 ? units[i] : FoldAccent(units[i]));
}

// The 8-bit form of the whole text, as Store gives it: a literal's bytes are its characters.
template <int N>
void NarrowStringSetText(const ZStringStorage<N>& text, char* out)
{
    if (text.IsLiteral())
        std::memcpy(out, text.LiteralText(), size_t(text.Length()));
    else
        NarrowStringSetUnits(text.WideText(), text.Length(), out);
}

// Whether "first - " needs its dash: AppendWithDash adds none after a text already ending in "- ".
bool StringSetNeedsDash(const ZString& first)
{
    const int32_t n = first.Length();
    return !(n >= 2 && first.At(n - 2) == u'-' && first.At(n - 1) == u' ');
}
}  // namespace

char* ZStringSet::ReserveInNewPage(int32_t length)
{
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
    used_ += length + 1;
    last_ = copy;
    lastLength_ = length;
    return copy;
}

const char* ZStringSet::Store(const ZString& text) { return StoreText(text); }

const char* ZStringSet::StoreBytes(const char* bytes, int32_t length)
{
    char* copy = Reserve(length);
    std::memcpy(copy, bytes, size_t(length));
    copy[length] = 0;
    return copy;
}

template <int N>
const char* ZStringSet::StoreText(const ZStringStorage<N>& text)
{
    if (text.IsLiteral())
        return text.LiteralText();
    const int32_t length = text.Length();
    char* copy = Reserve(length);
    NarrowStringSetUnits(text.WideText(), length, copy);
    copy[length] = 0;
    return copy;
}

const char* ZStringSet::StoreWithDash(const ZString& first, const ZString& second)
{
    return StoreJoined(first, second);
}

const char* ZStringSet::StoreWithDash(const ZString& first, const ZTinyString& second)
{
    return StoreJoined(first, second);
}

template <int N>
const char* ZStringSet::StoreJoined(const ZString& first, const ZStringStorage<N>& second)
{
    if (first.IsEmpty())
        return StoreText(second);
    if (second.IsEmpty())
        return StoreText(first);
    const int32_t n = first.Length();
    const int32_t dash = StringSetNeedsDash(first) ? 3 : 0;
    const int32_t length = n + dash + second.Length();
    char* copy = Reserve(length);
    NarrowStringSetText(first, copy);
    std::memcpy(copy + n, " - ", size_t(dash));
    NarrowStringSetText(second, copy + n + dash);
    copy[length] = 0;
    return copy;
}

const char* ZStringSet::StoreWithDash(const ZString& first, const char* second)
{
    const int32_t tail = second != nullptr ? int32_t(std::strlen(second)) : 0;
    if (first.IsEmpty() || tail == 0)
        return Store(ZString::AppendWithDash(first, ZString::FromCString(second)));
    const int32_t n = first.Length();
    const int32_t dash = StringSetNeedsDash(first) ? 3 : 0;
    const int32_t length = n + dash + tail;
    char* copy = Reserve(length);
    NarrowStringSetText(first, copy);
    std::memcpy(copy + n, " - ", size_t(dash));
    std::memcpy(copy + n + dash, second, size_t(tail));
    copy[length] = 0;
    return copy;
}

ZStringSetPrefix::ZStringSetPrefix(const ZString& text) : text_(text)
{
    if (text.IsEmpty())
        return;
    const int32_t n = text.Length();
    const int32_t dash = StringSetNeedsDash(text) ? 3 : 0;
    narrowed_.SetCount(n + dash);
    NarrowStringSetText(text, narrowed_.Items());
    std::memcpy(narrowed_.Items() + n, " - ", size_t(dash));
}

const char* ZStringSet::StoreWithDash(const ZStringSetPrefix& first, const ZString& second)
{
    return StoreJoined(first, second);
}

const char* ZStringSet::StoreWithDash(const ZStringSetPrefix& first, const ZTinyString& second)
{
    return StoreJoined(first, second);
}

template <int N>
const char* ZStringSet::StoreJoined(const ZStringSetPrefix& first, const ZStringStorage<N>& second)
{
    if (first.text_.IsEmpty() || second.IsEmpty())
        return StoreJoined(first.text_, second);
    const int32_t n = first.narrowed_.GetCount();
    const int32_t length = n + second.Length();
    char* copy = Reserve(length);
    std::memcpy(copy, first.narrowed_.Items(), size_t(n));
    NarrowStringSetText(second, copy + n);
    copy[length] = 0;
    return copy;
}

const char* ZStringSet::StoreWithDash(const ZStringSetPrefix& first, const char* second)
{
    const int32_t tail = second != nullptr ? int32_t(std::strlen(second)) : 0;
    if (first.text_.IsEmpty() || tail == 0)
        return StoreWithDash(first.text_, second);
    const int32_t n = first.narrowed_.GetCount();
    const int32_t length = n + tail;
    char* copy = Reserve(length);
    std::memcpy(copy, first.narrowed_.Items(), size_t(n));
    std::memcpy(copy + n, second, size_t(tail));
    copy[length] = 0;
    return copy;
}
