/*
 * Keeps a growable block of strings and builds insertion, sorting, joining, splitting and
 * similarity scoring on it. Add, InsertSorted and Split all go through InsertAt, which copies the
 * text, grows the block and shifts the tail as raw bytes. Slots below count_ hold live strings and
 * the rest are raw memory, so constructors and destructors are run by hand as count_ changes.
 * InsertSorted and FindInsertPosition expect an array that is already ascending.
 */
#include "library/core/strings/ZStringArray.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZArray.h"
#include "library/core/containers/ZStableMergeSort.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// Moves strings as raw bytes: no copy, no release, no reference count change.
void MoveRaw(ZString* to, const ZString* from, int32_t count)
{
    // The count is 0 when appending or removing the last string. Otherwise source and target can
    // overlap, hence memmove.
    if (count > 0)
        std::memmove(static_cast<void*>(to), static_cast<const void*>(from), sizeof(ZString) * size_t(count));
}

int32_t CompareWhole(const ZString& a, const ZString& b) { return a.CompareRegion(0, b, 0, kZWholeText); }
}

ZStringArray::~ZStringArray() { Clear(); }

ZStringArray::ZStringArray(const ZStringArray& other)
{
    if (other.count_ == 0)
        return;
    // Sized to the count, not to the other's spare room.
    Reallocate(other.count_ <= 2 ? other.count_ : zarray_detail::PowerOfTwoAtOrAbove(other.count_));
    // A constructor that throws gets no destructor call, so the strings built so far are released
    // here. count_ rises only after a copy succeeds, so Clear touches finished strings alone.
    try
    {
        for (int32_t i = 0; i < other.count_; ++i, ++count_)
            new (&elements_[i]) ZString(other.elements_[i]);
    }
    catch (...)
    {
        Clear();
        throw;
    }
}

ZStringArray& ZStringArray::operator=(const ZStringArray& other)
{
    if (this != &other)
    {
        // Copying first means that a failed copy leaves this array's old strings in place.
        ZStringArray copy(other);
        *this = static_cast<ZStringArray&&>(copy);
    }
    return *this;
}

ZStringArray::ZStringArray(ZStringArray&& other) noexcept
    : elements_(other.elements_), capacity_(other.capacity_), count_(other.count_)
{
    other.elements_ = nullptr;
    other.capacity_ = 0;
    other.count_ = 0;
}

ZStringArray& ZStringArray::operator=(ZStringArray&& other) noexcept
{
    // A self-move would otherwise clear the strings it is meant to keep.
    if (this != &other)
    {
        Clear();
        elements_ = other.elements_;
        capacity_ = other.capacity_;
        count_ = other.count_;
        other.elements_ = nullptr;
        other.capacity_ = 0;
        other.count_ = 0;
    }
    return *this;
}

const ZString& ZStringArray::At(int32_t index) const
{
    if (index < 0 || index >= count_)
        throw ZException("Index out of range.");
    return elements_[index];
}

void ZStringArray::Reallocate(int32_t capacity)
{
    // realloc to size 0 may return null, which would read as a failure below.
    if (capacity == 0)
    {
        std::free(elements_);
        elements_ = nullptr;
        capacity_ = 0;
        return;
    }
    // A failed realloc leaves the old block alone, and the members change only after the check, so
    // the array stays usable.
    void* block = std::realloc(static_cast<void*>(elements_), sizeof(ZString) * size_t(capacity));
    if (!block)
        throw std::bad_alloc();
    elements_ = static_cast<ZString*>(block);
    capacity_ = capacity;
}

void ZStringArray::Grow()
{
    // The power must exceed count_ to leave a free slot. With 4 strings in 4 slots, a power of 8
    // passes the test (7 >= 4) and the block grows to 8; with 5 strings in 8 slots, 7 >= 8 fails
    // and the spare room is used.
    const int32_t power = zarray_detail::PowerOfTwoAbove(count_);
    if (power - 1 >= capacity_)
        Reallocate(power);
}

void ZStringArray::Add(const ZString& text) { InsertAt(count_, text); }

int32_t ZStringArray::InsertAt(int32_t index, const ZString& text)
{
    index = std::clamp(index, 0, count_);
    // Copied before the storage moves: text may be one of the elements, and a failed copy changes nothing.
    ZString copy(text);
    Grow();
    MoveRaw(elements_ + index + 1, elements_ + index, count_ - index);
    ++count_;
    // The slot holds raw memory or leftover bytes of the string just shifted up, so it is
    // constructed, not assigned: an assignment would release a string still in use.
    new (&elements_[index]) ZString(static_cast<ZString&&>(copy));
    return index;
}

void ZStringArray::RemoveAt(int32_t index, bool keepElement, bool shrink)
{
    if (index < 0 || index >= count_)
        throw ZException("Index out of range.");
    if (!keepElement)
        elements_[index].~ZString();
    --count_;
    MoveRaw(elements_ + index, elements_ + index + 1, count_ - index);
    if (shrink)
    {
        // Done after the tail has closed up, so the slots cut off hold no live string. Going from
        // 5 strings to 4 in 8 slots gives capacity 4.
        const int32_t capacity = count_ < 3 ? count_ : zarray_detail::PowerOfTwoAtOrAbove(count_);
        if (capacity != capacity_)
            Reallocate(capacity);
    }
}

void ZStringArray::Clear()
{
    for (int32_t i = 0; i < count_; ++i)
        elements_[i].~ZString();
    std::free(elements_);
    elements_ = nullptr;
    capacity_ = 0;
    count_ = 0;
}

int32_t ZStringArray::InsertSorted(const ZString& text)
{
    // In a short array the text lands before the first equal string; in a longer one it can land
    // before, between or after equal ones.
    if (count_ <= 7)
    {
        for (int32_t i = 0; i < count_; ++i)
            if (CompareWhole(elements_[i], text) >= 0)
                return InsertAt(i, text);
        return InsertAt(count_, text);
    }
    if (CompareWhole(elements_[count_ - 1], text) <= 0)
        return InsertAt(count_, text);
    return InsertAt(FindInsertPosition(0, count_ - 1, text, true), text);
}

int32_t ZStringArray::FindInsertPosition(int32_t low, int32_t high, const ZString& text, bool upper) const
{
    if (high < low)
        return -1;
    // A single element is returned without being compared, so the caller has to know on which side
    // of it text belongs.
    if (low == high)
        return low;
    if (CompareWhole(elements_[low], text) >= 0)
        return low;
    if (CompareWhole(elements_[high], text) <= 0)
        return high;
    // Element low stays below text and element high above it. For d in a, c, e: middle 1 holds c,
    // low becomes 1, and the pair 1, 2 gives 2 as upper or 1 as lower.
    while (high > low + 1)
    {
        const int32_t middle = low + (high - low) / 2;
        const int32_t c = CompareWhole(elements_[middle], text);
        if (c == 0)
            return middle;
        if (c < 0)
            low = middle;
        else
            high = middle;
    }
    return upper ? high : low;
}

int32_t CompareStringsNatural(const ZString& a, const ZString& b) { return CompareNamesNatural(a, b); }

void ZStringArray::Sort()
{
    SortBy([](const ZString& a, const ZString& b) { return CompareTextNoCase(a, b); });
}

void ZStringArray::SortBy(ZStringComparison compare)
{
    StableMergeSort(elements_, count_, [compare](const ZString& a, const ZString& b) { return compare(a, b) > 0; });
}

ZString ZStringArray::Join(const ZString& separator) const
{
    if (count_ == 0)
        return ZString();
    if (count_ == 1)
        return elements_[0];
    // Summed in 64 bits so that the range check sees the true length before the cast. Three
    // strings of 4 with a separator of 2 give 2 * 2 + 12 = 16.
    int64_t total = int64_t(separator.Length()) * (count_ - 1);
    for (int32_t i = 0; i < count_; ++i)
        total += elements_[i].Length();
    if (total > INT32_MAX)
        throw std::bad_alloc();
    ZString result;
    result.Reserve(static_cast<int32_t>(total));
    result += elements_[0];
    for (int32_t i = 1; i < count_; ++i)
    {
        result += separator;
        result += elements_[i];
    }
    return result;
}

int32_t ZStringArray::MatchScore(const ZStringArray& other) const
{
    const int32_t n = count_;
    const int32_t m = other.count_;

    // Words of this list found in the other one, accents folded but case respected.
    int32_t common = 0;
    for (int32_t h = 0; h < n; ++h)
        for (int32_t j = 0; j < m; ++j)
            if (CompareTextNoAccent(elements_[h], other.elements_[j]) == 0)
            {
                ++common;
                break;
            }
    // One list is fully covered: 2 words all found among 3 give 2147483647 - 1. common can exceed
    // m when this list repeats a word, hence the absolute values.
    if (common >= n || common >= m)
        return 2147483647 - std::max(std::abs(m - common), std::abs(n - common));

    auto sameWord = [&](int32_t h, int32_t j) { return CompareTextNoCase(elements_[h], other.elements_[j]) == 0; };
    // Accumulated wide: very long runs would overflow 32 bits; the result saturates instead.
    int64_t score = 0;
    for (int32_t h = 0; h < n; ++h)
    {
        int32_t j = 0;
        while (j < m)
        {
            if (sameWord(h, j))
            {
                int32_t run = 1;
                while (h + run < n && j + run < m && sameWord(h + run, j + run))
                    ++run;
                // Squaring makes adjoining matches outweigh scattered ones: one word gives 16384,
                // two in a row 65536.
                score += int64_t(128 * run) * int64_t(128 * run);
                j += run;
            }
            else
            {
                const ZString& a = elements_[h];
                const ZString& b = other.elements_[j];
                const int32_t limit = std::min(a.Length(), b.Length());
                int32_t prefix = 0;
                while (prefix < limit && a.At(prefix) == b.At(prefix))
                    ++prefix;
                // Unequal words earn a point per shared leading character, case and accents
                // respected: "take" and "tale" give 2.
                score += prefix;
                j += 1;
            }
        }
    }
    return int32_t(std::min<int64_t>(score, 2147483647));
}

void ZStringArray::Split(const ZString& text, char16_t separator, const ZString& placeholder)
{
    const int32_t length = text.Length();
    int32_t start = 0;
    // i reaches length itself so that the end of the text closes the last part. Cut at commas,
    // "a,,b," adds a, the placeholder and b.
    for (int32_t i = 0; i <= length; ++i)
    {
        if (i < length && text.At(i) != separator)
            continue;
        if (i > start)
            Add(text.Mid(start, i - start));
        else if (i < length)
            Add(placeholder);
        start = i + 1;
    }
}

void ZWordListArray::Truncate(int32_t n, bool keep)
{
    if (GetCount() < n)
        return;
    // Clamped so that a negative n empties the array instead of indexing in front of it.
    n = std::max(n, 0);
    // Kept lists are forgotten, not destroyed: empty lists in their place release nothing.
    for (int32_t i = n; keep && i < GetCount(); ++i)
        new (&(*this)[i]) ZStringArray();
    SetCount(n);
    Fit();
}
