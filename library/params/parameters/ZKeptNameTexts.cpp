#include "library/params/parameters/ZKeptNameTexts.h"

#include "library/core/threads/ZLock.h"

#include <cstring>
#include <memory>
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
    // The kept text equal to units, or null when the store is full.
    const char* Find(const char16_t* units, int32_t length, uint32_t hash)
    {
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        if (slots_.empty())
            slots_.resize(4096);
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask)
        {
            Slot& slot = slots_[i];
            if (slot.text == nullptr)
                break;
            if (slot.hash == hash && slot.length == length && Equal(slot.text, units, length))
                return slot.text;
        }
        if (bytes_ + length + 1 > kMaxKeptBytes)
            return nullptr;
        char* kept = Allocate(length + 1);
        for (int32_t k = 0; k < length; ++k)
            kept[k] = char(units[k]);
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

    static bool Equal(const char* kept, const char16_t* units, int32_t length)
    {
        for (int32_t k = 0; k < length; ++k)
            if (static_cast<unsigned char>(kept[k]) != units[k])
                return false;
        return true;
    }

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

}  // namespace

ZTinyString Keep(const ZString& text)
{
    const int32_t length = text.Length();
    if (text.Kind() != zstring_detail::kInline || length <= ZTinyString::kInlineLimit)
        return ZTinyString(text);
    const char16_t* units = text.WideText();
    uint32_t hash = 2166136261u;
    for (int32_t k = 0; k < length; ++k)
    {
        if (units[k] > 0xFF || units[k] == 0)
            return ZTinyString(text);
        hash = (hash ^ units[k]) * 16777619u;
    }
    const char* kept = TheStore().Find(units, length, hash);
    return kept != nullptr ? ZTinyString::FromLastingText(kept, length) : ZTinyString(text);
}

int32_t KeptBytes() { return TheStore().Bytes(); }

}  // namespace zkepttexts
