#include "library/params/parameters/ZKeptNameTexts.h"

#include "library/core/threads/ZLock.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace zkepttexts
{
namespace
{

struct Slot
{
    const char* text = nullptr;
    uint32_t hash = 0;
    int32_t length = 0;
};

class Store
{
public:
    // The kept text equal to the bytes, or null when the store is full.
    const char* Find(const char* bytes, int32_t length, uint32_t hash)
    {
        // Instances are mostly built one at a time: the inline try almost always takes the lock.
        ZLockGuard tried = ZLockGuard::Try(lock_);
        const ZLockGuard guard = tried.IsHeld() ? std::move(tried) : ZLockGuard::Wait(lock_);
        if (slots_.empty())
            slots_.resize(4096);
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask)
        {
            Slot& slot = slots_[i];
            if (slot.text == nullptr)
                break;
            if (slot.hash == hash && slot.length == length && std::memcmp(slot.text, bytes, size_t(length)) == 0)
                return slot.text;
        }
        if (bytes_ + length + 1 > kMaxKeptBytes)
            return nullptr;
        char* kept = Allocate(length + 1);
        std::memcpy(kept, bytes, size_t(length));
        kept[length] = 0;
        bytes_ += length + 1;
        if (size_t(count_ + 1) * 2 > slots_.size())
            Grow();
        Insert(Slot{kept, hash, length});
        ++count_;
        return kept;
    }

    int32_t Bytes()
    {
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        return bytes_;
    }

private:
    static constexpr int32_t kChunkBytes = 64 * 1024;

    char* Allocate(int32_t bytes)
    {
        if (bytes > kChunkBytes / 4)
        {
            // A long text takes a piece of its own and leaves the current chunk's room as it is.
            large_.push_back(std::make_unique<char[]>(size_t(bytes)));
            return large_.back().get();
        }
        if (chunks_.empty() || chunkUsed_ + bytes > kChunkBytes)
        {
            chunks_.push_back(std::make_unique<char[]>(size_t(kChunkBytes)));
            chunkUsed_ = 0;
        }
        char* at = chunks_.back().get() + chunkUsed_;
        chunkUsed_ += bytes;
        return at;
    }

    void Insert(const Slot& slot)
    {
        const size_t mask = slots_.size() - 1;
        size_t i = slot.hash & mask;
        while (slots_[i].text != nullptr)
            i = (i + 1) & mask;
        slots_[i] = slot;
    }

    void Grow()
    {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& slot : old)
            if (slot.text != nullptr)
                Insert(slot);
    }

    ZLock lock_;
    std::vector<Slot> slots_;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::vector<std::unique_ptr<char[]>> large_;
    int32_t chunkUsed_ = 0;
    int32_t bytes_ = 0;
    int32_t count_ = 0;
};

// Freed with the library: its parameters are all gone by then.
Store& TheStore()
{
    static Store store;
    return store;
}

// The kept copy of the bytes, which have room to be padded with zeros to whole words for the hash; null when the
// store is full.
const char* FindPadded(char* bytes, int32_t length)
{
    const int32_t words = (length + 7) / 8;
    std::memset(bytes + length, 0, size_t(words * 8 - length));
    uint64_t h = uint64_t(length);
    for (int32_t w = 0; w < words; ++w)
    {
        uint64_t word;
        std::memcpy(&word, bytes + w * 8, sizeof(word));
        h = (h ^ word) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    return TheStore().Find(bytes, length, uint32_t(h ^ (h >> 32)));
}

}  // namespace

ZTinyString Keep(const ZString& text)
{
    const int32_t length = text.Length();
    if (text.Kind() != zstring_detail::kInline || length <= ZTinyString::kInlineLimit)
        return ZTinyString(text);
    // Narrowed into room on the stack (an inline text is short), padded with zeros to whole words for the hash.
    constexpr int32_t kRoom = 64;
    static_assert((ZString::kInlineLimit + 7) / 8 * 8 <= kRoom);
    alignas(8) char bytes[kRoom];
    const char16_t* units = text.WideText();
    char16_t high = 0;
    bool zero = false;
    for (int32_t k = 0; k < length; ++k)
    {
        const char16_t unit = units[k];
        high |= unit;
        zero |= unit == 0;
        bytes[k] = char(unit);
    }
    if ((high & 0xFF00) != 0 || zero)
        return ZTinyString(text);
    const char* kept = FindPadded(bytes, length);
    return kept != nullptr ? ZTinyString::FromLastingText(kept, length) : ZTinyString(text);
}

ZString KeepBytes(const char* text, int32_t length)
{
    constexpr int32_t kRoom = 64;
    if (length < 0 || length > kRoom - 8)
        return ZString(text, length);
    alignas(8) char bytes[kRoom];
    std::memcpy(bytes, text, size_t(length));
    const char* kept = FindPadded(bytes, length);
    return kept != nullptr ? ZString::Literal(kept, length) : ZString(text, length);
}

int32_t KeptBytes() { return TheStore().Bytes(); }

}  // namespace zkepttexts
