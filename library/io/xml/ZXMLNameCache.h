#pragma once
// The names a reader met last, so that a name that comes again (documents repeat a few element and
// attribute names thousands of times) is copied instead of widened, checked and hashed again. One
// load, one thread. Only names of up to kMaxBytes bytes are kept.

#include "library/io/xml/ZXMLKey.h"

#include <cstdint>
#include <cstring>

class ZXMLNameCache
{
public:
    static constexpr int32_t kMaxBytes = 23;

    // The remembered key or element name with exactly these 8-bit (Latin-1) bytes, or null.
    const ZXMLAttributeKey* FindKey(const uint8_t* bytes, int32_t length) const
    {
        const KeySlot& slot = keys_[SlotOf(bytes, length)];
        return slot.length == length && Same(slot.bytes, bytes, length) ? &slot.key : nullptr;
    }
    const ZXMLElementName* FindElementName(const uint8_t* bytes, int32_t length) const
    {
        const NameSlot& slot = names_[SlotOf(bytes, length)];
        return slot.length == length && Same(slot.bytes, bytes, length) ? &slot.name : nullptr;
    }

    // Remembers a name that follows the name rule (longer ones are not kept).
    void KeepKey(const uint8_t* bytes, int32_t length, const ZXMLAttributeKey& key)
    {
        if (length > kMaxBytes)
            return;
        KeySlot& slot = keys_[SlotOf(bytes, length)];
        slot.length = length;
        std::memcpy(slot.bytes, bytes, size_t(length));
        slot.key = key;
    }
    void KeepElementName(const uint8_t* bytes, int32_t length, const ZXMLElementName& name)
    {
        if (length > kMaxBytes)
            return;
        NameSlot& slot = names_[SlotOf(bytes, length)];
        slot.length = length;
        std::memcpy(slot.bytes, bytes, size_t(length));
        slot.name = name;
    }

private:
    static constexpr int32_t kSlots = 32;

    struct KeySlot
    {
        int32_t length = -1;
        uint8_t bytes[kMaxBytes];
        ZXMLAttributeKey key;
    };
    struct NameSlot
    {
        int32_t length = -1;
        uint8_t bytes[kMaxBytes];
        ZXMLElementName name;
    };

    static bool Same(const uint8_t* a, const uint8_t* b, int32_t length)
    {
        for (int32_t i = 0; i < length; ++i)
        {
            if (a[i] != b[i])
                return false;
        }
        return true;
    }

    static int32_t SlotOf(const uint8_t* bytes, int32_t length)
    {
        const uint32_t first = length > 0 ? bytes[0] : 0;
        const uint32_t last = length > 0 ? bytes[length - 1] : 0;
        return int32_t((first * 7 + last * 3 + uint32_t(length) * 13) % kSlots);
    }

    KeySlot keys_[kSlots];
    NameSlot names_[kSlots];
};
