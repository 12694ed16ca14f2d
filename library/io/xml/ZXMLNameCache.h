#pragma once
// The names a reader met last, so that a name that comes again (documents repeat a few element and
// attribute names thousands of times) is recognised where it stands in the input, without scanning for
// its end, widening, checking or hashing it again. One load, one thread. Only names of up to kMaxBytes
// bytes are kept, each in a slot chosen by its first two input bytes (for a one-byte name the second is
// the byte that ends it), and recognised by comparing whole words against the input.

#include "library/io/xml/ZXMLKey.h"

#include <cstdint>
#include <cstring>

class ZXMLNameCache
{
public:
    static constexpr int32_t kMaxBytes = 23;

    // The remembered key whose bytes stand at p, followed by a byte for which ends(byte) holds (the
    // reader's end of a name), or null. length receives the name's byte count. Reads nothing at or
    // past end.
    template <class Ends>
    const ZXMLAttributeKey* MatchKey(const uint8_t* p, const uint8_t* end, int32_t& length, Ends ends) const
    {
        const KeySlot* slot = Match(keys_, p, end, ends);
        if (slot == nullptr)
            return nullptr;
        length = slot->probe.length;
        return &slot->key;
    }
    // The remembered key whose bytes stand at p directly followed by =" (the usual form of an attribute),
    // or null; length receives the name's byte count. One masked comparison covers the name and the two
    // bytes after it. Reads nothing at or past end.
    const ZXMLAttributeKey* MatchAssignment(const uint8_t* p, const uint8_t* end, int32_t& length) const
    {
        if (end - p <= int64_t(sizeof(Probe::words)))
            return nullptr;
        uint64_t word;
        std::memcpy(&word, p, sizeof(word));
        const KeySlot& slot = keys_[SlotOfWord(word)];
        uint64_t difference = (word ^ slot.assignment.words[0]) & slot.assignment.masks[0];
        if (slot.assignment.length > 8)
        {
            for (int32_t i = 1; i < kWords; ++i)
            {
                std::memcpy(&word, p + 8 * i, sizeof(word));
                difference |= (word ^ slot.assignment.words[i]) & slot.assignment.masks[i];
            }
        }
        if (difference != 0 || slot.assignment.length < 0)
            return nullptr;
        length = slot.probe.length;
        return &slot.key;
    }
    template <class Ends>
    const ZXMLElementName* MatchElementName(const uint8_t* p, const uint8_t* end, int32_t& length, Ends ends) const
    {
        const NameSlot* slot = Match(names_, p, end, ends);
        if (slot == nullptr)
            return nullptr;
        length = slot->probe.length;
        return &slot->name;
    }

    // Remembers the name of length bytes at p in the input (which ends at end) for the next time; the
    // name follows the name rule. Returns the kept copy, or null for a name too long to keep.
    const ZXMLAttributeKey* KeepKey(const uint8_t* p, const uint8_t* end, int32_t length, const ZXMLAttributeKey& key)
    {
        if (length > kMaxBytes || length < 1)
            return nullptr;
        KeySlot& slot = keys_[SlotOf(p, end)];
        slot.probe.Set(p, length);
        slot.assignment = Probe();
        if (length + 2 <= int32_t(sizeof(Probe::words)))
        {
            uint8_t form[sizeof(Probe::words)];
            std::memcpy(form, p, size_t(length));
            form[length] = '=';
            form[length + 1] = '"';
            slot.assignment.Set(form, length + 2);
        }
        slot.key = key;
        return &slot.key;
    }
    const ZXMLElementName* KeepElementName(const uint8_t* p, const uint8_t* end, int32_t length,
                                           const ZXMLElementName& name)
    {
        if (length > kMaxBytes || length < 1)
            return nullptr;
        NameSlot& slot = names_[SlotOf(p, end)];
        slot.probe.Set(p, length);
        slot.name = name;
        return &slot.name;
    }

    // Forgets every name (the bytes of a name may mean something else from here on).
    void Clear()
    {
        for (KeySlot& slot : keys_)
            slot = KeySlot();
        for (NameSlot& slot : names_)
            slot = NameSlot();
    }

private:
    static constexpr int32_t kSlots = 64;
    static constexpr int32_t kWords = (kMaxBytes + 8) / 8;

    // The bytes of a kept name zero-padded to whole words, and a mask per word of the bytes that count.
    struct Probe
    {
        uint64_t words[kWords] = {};
        uint64_t masks[kWords] = {};
        int32_t length = -1;

        void Set(const uint8_t* p, int32_t count)
        {
            uint8_t bytes[kWords * 8] = {};
            uint8_t mask[kWords * 8] = {};
            std::memcpy(bytes, p, size_t(count));
            std::memset(mask, 0xFF, size_t(count));
            std::memcpy(words, bytes, sizeof(words));
            std::memcpy(masks, mask, sizeof(masks));
            length = count;
        }
    };
    struct KeySlot
    {
        Probe probe;
        Probe assignment;  // the name and =" after it; length -1 for a name too long to hold both
        ZXMLAttributeKey key;
    };
    struct NameSlot
    {
        Probe probe;
        ZXMLElementName name;
    };

    // The slot of the name whose first bytes are the low bytes of word (as SlotOf chooses it).
    static int32_t SlotOfWord(uint64_t word)
    {
        return int32_t((uint8_t(word) * 5u + uint8_t(word >> 8) * 3u) % kSlots);
    }
    static int32_t SlotOf(const uint8_t* p, const uint8_t* end)
    {
        const uint32_t second = p + 1 < end ? p[1] : 0;
        return int32_t((p[0] * 5u + second * 3u) % kSlots);
    }

    template <class Slot, class Ends>
    static const Slot* Match(const Slot (&slots)[kSlots], const uint8_t* p, const uint8_t* end, Ends ends)
    {
        if (end - p > int64_t(sizeof(Probe::words)))
        {
            // The usual case: whole words, and the byte after the name, all inside the input. The slot
            // comes from the first word already loaded; most names fit that word.
            uint64_t word;
            std::memcpy(&word, p, sizeof(word));
            const uint8_t first = uint8_t(word);
            const uint8_t second = uint8_t(word >> 8);
            const Slot& slot = slots[(first * 5u + second * 3u) % kSlots];
            const int32_t length = slot.probe.length;
            uint64_t difference = (word ^ slot.probe.words[0]) & slot.probe.masks[0];
            if (length >= 8)
            {
                for (int32_t i = 1; i < kWords; ++i)
                {
                    std::memcpy(&word, p + 8 * i, sizeof(word));
                    difference |= (word ^ slot.probe.words[i]) & slot.probe.masks[i];
                }
            }
            if (difference != 0 || length < 0 || !ends(p[length]))
                return nullptr;
            return &slot;
        }
        if (p >= end)
            return nullptr;
        // Near the end of the input: byte by byte, the ending byte inside the input too.
        const Slot& slot = slots[SlotOf(p, end)];
        const int32_t length = slot.probe.length;
        if (length < 0 || length >= end - p || std::memcmp(p, slot.probe.words, size_t(length)) != 0 ||
            !ends(p[length]))
            return nullptr;
        return &slot;
    }

    KeySlot keys_[kSlots];
    NameSlot names_[kSlots];
};
