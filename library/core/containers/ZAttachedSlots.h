#pragma once
// A small open-addressed table of values and owned objects attached to an object by a 32-bit key (bitmaps,
// cursor images, menu items and controls carry one). The probe starts at the exclusive-or of the key's four
// bytes masked to the table size and wraps round; key -1 marks a free slot and is never accepted. A full table
// refuses a new key. Not thread-safe: the owner's thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

template <class Object, int32_t Count>
class ZAttachedSlots
{
    static_assert(Count > 0 && (Count & (Count - 1)) == 0, "the probe masks by the table size");

public:
    static constexpr int32_t kFreeKey = -1;

    ZAttachedSlots() = default;
    ZAttachedSlots(const ZAttachedSlots&) = delete;
    ZAttachedSlots& operator=(const ZAttachedSlots&) = delete;

    static int32_t ProbeStart(int32_t key)
    {
        const auto k = uint32_t(key);
        return int32_t((k ^ (k >> 8) ^ (k >> 16) ^ (k >> 24)) & uint32_t(Count - 1));
    }

    // Stores a value under the key, replacing what the key held (an owned object is deleted); false when the key
    // is -1 or every slot holds another key.
    bool SetValue(int32_t key, uint64_t value)
    {
        Slot* slot = Find(key, true);
        if (slot == nullptr)
            return false;
        *slot = Slot{key, false, value, nullptr};
        return true;
    }

    // Stores an owned object under the key, as SetValue; on false the object is deleted.
    bool SetObject(int32_t key, std::unique_ptr<Object> object)
    {
        Slot* slot = Find(key, true);
        if (slot == nullptr)
            return false;
        *slot = Slot{key, true, 0, std::move(object)};
        return true;
    }

    // The value under the key; false when the key holds none (absent, or an object).
    bool GetValue(int32_t key, uint64_t& value) const
    {
        const Slot* slot = Find(key);
        if (slot == nullptr || slot->holdsObject)
            return false;
        value = slot->value;
        return true;
    }

    // The object under the key; null when the key holds none.
    Object* GetObject(int32_t key) const
    {
        const Slot* slot = Find(key);
        return slot != nullptr ? slot->object.get() : nullptr;
    }

    // Frees the key's slot (deleting an owned object); nothing when the key is absent.
    void Clear(int32_t key)
    {
        if (Slot* slot = Find(key, false))
            *slot = Slot{};
    }

    // Frees every slot.
    void ClearAll()
    {
        for (Slot& slot : slots_)
            slot = Slot{};
    }

    // The slot index that holds the key, -1 when none.
    int32_t IndexOf(int32_t key) const
    {
        const Slot* slot = Find(key);
        return slot != nullptr ? int32_t(slot - slots_.data()) : -1;
    }

private:
    struct Slot
    {
        int32_t key = kFreeKey;
        bool holdsObject = false;  // else a value
        uint64_t value = 0;
        std::unique_ptr<Object> object;
    };

    // The key's slot, or with create the first free slot from the probe start when the key is absent.
    Slot* Find(int32_t key, bool create)
    {
        if (key == kFreeKey)
            return nullptr;
        const int32_t start = ProbeStart(key);
        Slot* free = nullptr;
        for (int32_t i = 0; i < Count; ++i)
        {
            Slot& slot = slots_[size_t((start + i) & (Count - 1))];
            if (slot.key == key)
                return &slot;
            if (slot.key == kFreeKey && free == nullptr)
                free = &slot;
        }
        return create ? free : nullptr;
    }
    const Slot* Find(int32_t key) const { return const_cast<ZAttachedSlots*>(this)->Find(key, false); }

    std::array<Slot, size_t(Count)> slots_{};
};
