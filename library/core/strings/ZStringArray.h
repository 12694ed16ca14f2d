#pragma once
#include "library/core/containers/ZArray.h"
#include "library/core/strings/ZString.h"

#include <cstdint>

// A string ordering for SortBy: negative when a sorts first, 0 when equal, positive otherwise.
using ZStringComparison = int32_t (*)(const ZString& a, const ZString& b);

// Natural order of file names over whole texts (numbers by value, also inside a word; letters ignoring case
// and accents): "take 2" sorts before "take 10", "file2" before "File10".
int32_t CompareStringsNatural(const ZString& a, const ZString& b);

// A growable array of strings. Strings hold no pointer into themselves, so the array grows, shifts
// and sorts them as raw memory without touching their reference counts. One thread at a time.
class ZStringArray
{
public:
    ZStringArray() = default;
    ~ZStringArray();
    ZStringArray(const ZStringArray& other);
    ZStringArray& operator=(const ZStringArray& other);
    ZStringArray(ZStringArray&& other) noexcept;
    ZStringArray& operator=(ZStringArray&& other) noexcept;

    int32_t GetCount() const { return count_; }
    int32_t GetCapacity() const { return capacity_; }
    bool IsEmpty() const { return count_ == 0; }

    // Unchecked access; index must lie in 0 .. count - 1.
    const ZString& operator[](int32_t index) const { return elements_[index]; }
    ZString& operator[](int32_t index) { return elements_[index]; }
    // Checked access: throws "Index out of range.".
    const ZString& At(int32_t index) const;

    const ZString* begin() const { return elements_; }
    const ZString* end() const { return elements_ + count_; }
    ZString* begin() { return elements_; }
    ZString* end() { return elements_ + count_; }

    // Appends a copy. text may be an element of this array.
    void Add(const ZString& text);
    // Inserts a copy at index clamped to 0 .. count; returns that index.
    int32_t InsertAt(int32_t index, const ZString& text);
    // Removes the element at index; throws "Index out of range." before changing anything.
    // keepElement leaves the element's storage unreleased: only for a caller that has already taken
    // the string out as raw memory. shrink reduces the capacity to fit.
    void RemoveAt(int32_t index, bool keepElement = false, bool shrink = true);
    // Releases every element and frees the storage.
    void Clear();

    // Inserts a copy into an ascending array (ignoring ASCII case and accents); returns its index.
    int32_t InsertSorted(const ZString& text);
    // Bisection over elements low .. high of an ascending array for the place of text: -1 when
    // high < low; the index of an equal element when one is met; otherwise the upper (or lower)
    // index of the last pair.
    int32_t FindInsertPosition(int32_t low, int32_t high, const ZString& text, bool upper) const;
    // Stable ascending sort ignoring ASCII case and accents.
    void Sort();
    // Stable bottom-up merge sort by compare (equal elements keep their order); strings move as raw
    // memory, the scratch area is on the stack below 1600 strings.
    void SortBy(ZStringComparison compare);
    // The elements in order with separator between two of them; empty for an empty array.
    ZString Join(const ZString& separator) const;

    // Similarity of two word lists; the highest score, 2147483647, is a complete match.
    int32_t MatchScore(const ZStringArray& other) const;

    // Appends the parts of text cut at every separator. An empty part becomes a copy of
    // placeholder, except a last empty part, which is dropped.
    void Split(const ZString& text, char16_t separator, const ZString& placeholder = ZString());

private:
    // Makes room for one more string by the growth rule.
    void Grow();
    void Reallocate(int32_t capacity);

    ZString* elements_ = nullptr;
    int32_t capacity_ = 0;
    int32_t count_ = 0;
};

// A string array holds no pointer into itself, so arrays of them move it as raw bytes.
template <>
struct ZIsRelocatable<ZStringArray> : std::true_type
{
};

// One word list per name (the name lookup's word cache).
class ZWordListArray : public ZArray<ZStringArray>
{
public:
    // Cuts the array to n lists (n below 0 as 0) and fits the capacity; nothing when it holds fewer than n.
    // keep leaves the cut lists' strings and storage unreleased: only for a caller that has already taken them
    // out as raw memory.
    void Truncate(int32_t n, bool keep);
};
