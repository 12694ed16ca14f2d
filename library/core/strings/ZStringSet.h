#pragma once
#include "library/core/strings/ZString.h"

#include <cstdint>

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

    int32_t GetPageCount() const { return pageCount_; }
    // Bytes used in the last page (8,192 before the first page is opened).
    int32_t GetUsed() const { return used_; }

private:
    char** pages_ = nullptr;
    int32_t capacity_ = 0;
    int32_t pageCount_ = 0;
    int32_t used_ = kPageBytes;
};
