#pragma once
#include "library/core/containers/ZArray.h"
#include "library/core/strings/ZString.h"

#include <cstdint>

// A prefix in the 8-bit form ZStringSet stores, with its " - " when it needs one: made once for the many texts
// joined to it (a table names thousands of rows after a few prefixes).
class ZStringSetPrefix
{
public:
    explicit ZStringSetPrefix(const ZString& text);

    const ZString& GetText() const { return text_; }

private:
    friend class ZStringSet;
    ZString text_;
    ZArray<char, 96> narrowed_;
};

// Keeps 8-bit copies of texts at stable addresses until the set is destroyed. Texts are packed into
// 8,192-byte pages, so storing costs no allocation per text. One thread at a time.
class ZStringSet
{
public:
    static constexpr int32_t kPageBytes = 8192;

    ZStringSet() = default;
    ~ZStringSet();
    ZStringSet(const ZStringSet&) = delete;
    ZStringSet& operator=(const ZStringSet&) = delete;

    // A zero-terminated 8-bit copy of text (characters of 256 and above folded to their base letter,
    // else their low byte), valid for the set's lifetime. A literal hands out its own text.
    // Throws "ZStringSet failure" for a text of 8,192 characters or more.
    const char* Store(const ZString& text);
    // Store(ZString::AppendWithDash(first, second)) without building the joined text (a table names
    // thousands of rows "prefix - name"). second is 8-bit text, each byte one character.
    const char* StoreWithDash(const ZString& first, const ZString& second);
    const char* StoreWithDash(const ZString& first, const char* second);
    // The same with the prefix narrowed once.
    const char* StoreWithDash(const ZStringSetPrefix& first, const ZString& second);
    const char* StoreWithDash(const ZStringSetPrefix& first, const char* second);
    // A copy of length 8-bit bytes (no zero among them).
    const char* StoreBytes(const char* bytes, int32_t length);
    // The same from a kept compact text, without making a ZString of it first.
    const char* StoreWithDash(const ZString& first, const ZTinyString& second);
    const char* StoreWithDash(const ZStringSetPrefix& first, const ZTinyString& second);

    // Gives back the room of text when it is the text stored last (its caller keeps an equal text elsewhere); a
    // literal or an earlier text stays.
    void Unstore(const char* text)
    {
        if (text != nullptr && text == last_)
        {
            used_ = int32_t(last_ - pages_[pageCount_ - 1]);
            last_ = nullptr;
        }
    }
    // The length of text when it is the text stored last, else -1 (a literal, or an earlier text).
    int32_t GetLengthIfLast(const char* text) const { return text != nullptr && text == last_ ? lastLength_ : -1; }
    // Whether the set keeps no text (it may still hold an empty page).
    bool IsEmpty() const { return pageCount_ == 0 || (pageCount_ == 1 && used_ == 0); }

    int32_t GetPageCount() const { return pageCount_; }
    // Bytes used in the last page (8,192 before the first page is opened).
    int32_t GetUsed() const { return used_; }

private:
    // Room for length characters and the terminator in the last page; opening a page (or refusing the length)
    // out of line, as a table stores tens of thousands of names.
    char* Reserve(int32_t length)
    {
        if (int64_t(length) + used_ < kPageBytes) [[likely]]
        {
            char* const copy = pages_[pageCount_ - 1] + used_;
            used_ += length + 1;
            last_ = copy;
            lastLength_ = length;
            return copy;
        }
        return ReserveInNewPage(length);
    }
    char* ReserveInNewPage(int32_t length);
    template <int N>
    const char* StoreText(const ZStringStorage<N>& text);
    template <int N>
    const char* StoreJoined(const ZString& first, const ZStringStorage<N>& second);
    template <int N>
    const char* StoreJoined(const ZStringSetPrefix& first, const ZStringStorage<N>& second);

    char** pages_ = nullptr;
    int32_t capacity_ = 0;
    int32_t pageCount_ = 0;
    int32_t used_ = kPageBytes;
    const char* last_ = nullptr;  // the text Reserve handed out last, and its length
    int32_t lastLength_ = 0;
};
