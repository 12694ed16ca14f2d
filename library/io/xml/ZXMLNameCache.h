#pragma once
// The names a reader met last, so that a name that comes again (documents repeat a few element and
// attribute names thousands of times) is recognised where it stands in the input, without scanning for
// its end, widening, checking or hashing it again. One load, one thread. Only names of up to kMaxBytes
// bytes are kept, each in a slot chosen by its first two input bytes (for a one-byte name the second is
// the byte that ends it), and recognised by comparing whole words against the input. A reader whose names
// usually stand in one form (a key followed by =" in XML text, a name ended by its zero byte in ZBX)
// gives the bytes that follow: a name in that form is then recognised, with those bytes, in one masked
// comparison.

#include "library/io/xml/ZXMLKey.h"

#include <cstdint>
#include <cstring>
#include <string_view>

class ZXMLNameCache
{
public:
    static constexpr int32_t kMaxBytes = 23;

    // keyFollower and nameFollower: the bytes that follow a key or an element name in its usual form
    // (at most two each; none when names have no usual form).
    explicit ZXMLNameCache(std::string_view keyFollower = {}, std::string_view nameFollower = {})
        : keyFollower_(keyFollower.substr(0, 2)), nameFollower_(nameFollower.substr(0, 2))
    {
    }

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
    // The remembered key whose bytes stand at p in the usual form (directly followed by the key
    // follower), or null; length receives the name's byte count. Null as well near the end of the input
    // (within kFormReach bytes), where MatchKey still answers. Reads nothing at or past end.
    const ZXMLAttributeKey* MatchKeyForm(const uint8_t* p, const uint8_t* end, int32_t& length) const
    {
        const KeySlot* slot = MatchForm(keys_, p, end);
        if (slot == nullptr)
            return nullptr;
        length = slot->probe.length;
        return &slot->key;
    }
    // MatchKeyForm for a p that has more than kFormReach bytes of input from it.
    const ZXMLAttributeKey* MatchKeyFormInReach(const uint8_t* p, int32_t& length) const
    {
        const KeySlot* slot = MatchFormInReach(keys_, p);
        if (slot == nullptr)
            return nullptr;
        length = slot->probe.length;
        return &slot->key;
    }

private:
    struct KeySlot;
    struct NameSlot;
    template <class Slot>
    class RunOf
    {
    private:
        friend class ZXMLNameCache;
        Slot* slot = nullptr;
    };

public:
    // Where a run of keys (or element names) stands: the slot of the one matched last (see
    // MatchKeyFormAfter).
    using KeyRun = RunOf<KeySlot>;
    using NameRun = RunOf<NameSlot>;
    // MatchKeyFormInReach for a key that comes after run's last one. Documents repeat their keys in the
    // same order, so the key that came after that one the last time is tried first: its length is then
    // known without waiting for the input's bytes and the slot they choose, and the reader can go on to
    // the next key before the match is confirmed. run then holds the key matched (or nothing).
    const ZXMLAttributeKey* MatchKeyFormAfter(const uint8_t* p, KeyRun& run, int32_t& length)
    {
        const KeySlot* slot = MatchFormAfter(keys_, p, run);
        if (slot == nullptr)
            return nullptr;
        length = slot->probe.length;
        return &slot->key;
    }
    // MatchElementNameForm the same way, for the element name after run's last one.
    const ZXMLElementName* MatchElementNameFormAfter(const uint8_t* p, const uint8_t* end, NameRun& run,
                                                     int32_t& length)
    {
        if (end - p <= int64_t(kFormReach))
            return nullptr;
        const NameSlot* slot = MatchFormAfter(names_, p, run);
        if (slot == nullptr)
            return nullptr;
        length = slot->probe.length;
        return &slot->name;
    }
    const ZXMLElementName* MatchElementNameForm(const uint8_t* p, const uint8_t* end, int32_t& length) const
    {
        const NameSlot* slot = MatchForm(names_, p, end);
        if (slot == nullptr)
            return nullptr;
        length = slot->probe.length;
        return &slot->name;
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
        slot.form.SetForm(p, length, keyFollower_);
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
        slot.form.SetForm(p, length, nameFollower_);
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
    static constexpr int32_t kSlotBits = 6;
    static constexpr int32_t kSlots = 1 << kSlotBits;
    static constexpr int32_t kWords = (kMaxBytes + 8) / 8;

public:
    // How near the end of the input the form matches give up (see MatchKeyForm).
    static constexpr int32_t kFormReach = kWords * 8;

private:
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
        // The name's count bytes at p with follower after them; length -1 (never matching) without a
        // follower or when both do not fit.
        void SetForm(const uint8_t* p, int32_t count, std::string_view follower)
        {
            *this = Probe();
            const int32_t total = count + int32_t(follower.size());
            if (follower.empty() || total > int32_t(sizeof(words)))
                return;
            uint8_t bytes[sizeof(words)] = {};
            std::memcpy(bytes, p, size_t(count));
            std::memcpy(bytes + count, follower.data(), follower.size());
            Set(bytes, total);
        }
    };
    // A slot is two cache lines, the form's words and masks in the first: a slot's place is a shift.
    struct alignas(64) KeySlot
    {
        Probe form;  // the name followed by the key follower
        Probe probe;
        ZXMLAttributeKey key;
        // The slot of the key that came after this one the last time (see MatchKeyFormAfter).
        KeySlot* successor = nullptr;
    };
    static_assert(sizeof(KeySlot) == 128, "a key slot is two cache lines");
    struct alignas(64) NameSlot
    {
        Probe form;  // the name followed by the name follower
        Probe probe;
        ZXMLElementName name;
        // The slot of the element name that came after this one the last time.
        NameSlot* successor = nullptr;
    };
    static_assert(sizeof(NameSlot) == 128, "a name slot is two cache lines");

    // The slot of the name whose first bytes are the low bytes of word (as SlotOf chooses it).
    // The top bits of a multiplicative hash of the first two bytes (three instructions).
    static uint32_t SlotOfWord(uint64_t word) { return (uint32_t(uint16_t(word)) * 0x85EBCA6Bu) >> (32 - kSlotBits); }
    static uint32_t SlotOf(const uint8_t* p, const uint8_t* end)
    {
        const uint32_t second = p + 1 < end ? p[1] : 0;
        return SlotOfWord(p[0] | second << 8);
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
            const Slot& slot = slots[SlotOfWord(word)];
            const int32_t length = slot.probe.length;
            uint64_t difference = (word ^ slot.probe.words[0]) & slot.probe.masks[0];
            // One test for both the longer names and the empty slot (length -1).
            if (uint32_t(length) >= 8)
            {
                if (length < 0)
                    return nullptr;
                for (int32_t i = 1; i < kWords; ++i)
                {
                    std::memcpy(&word, p + 8 * i, sizeof(word));
                    difference |= (word ^ slot.probe.words[i]) & slot.probe.masks[i];
                }
            }
            if (difference != 0 || !ends(p[length]))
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

    // The name in its usual form at p: one masked comparison of whole words, the follower included.
    template <class Slot>
    static const Slot* MatchForm(const Slot (&slots)[kSlots], const uint8_t* p, const uint8_t* end)
    {
        if (end - p <= int64_t(kFormReach))
            return nullptr;
        return MatchFormInReach(slots, p);
    }
    template <class Slot>
    static const Slot* MatchFormInReach(const Slot (&slots)[kSlots], const uint8_t* p)
    {
        uint64_t word;
        std::memcpy(&word, p, sizeof(word));
        const Slot& slot = slots[SlotOfWord(word)];
        return FormMatchesInReach(slot, word, p) ? &slot : nullptr;
    }
    template <class Slot>
    static Slot* MatchFormAfter(Slot (&slots)[kSlots], const uint8_t* p, RunOf<Slot>& run)
    {
        Slot* const last = run.slot;
        Slot* slot = last != nullptr ? last->successor : nullptr;
        if (slot == nullptr || !FormMatchesInReach(*slot, p)) [[unlikely]]
        {
            slot = const_cast<Slot*>(MatchFormInReach(slots, p));
            if (last != nullptr)
                last->successor = slot;
        }
        run.slot = slot;
        return slot;
    }
    template <class Slot>
    static bool FormMatchesInReach(const Slot& slot, const uint8_t* p)
    {
        uint64_t word;
        std::memcpy(&word, p, sizeof(word));
        return FormMatchesInReach(slot, word, p);
    }
    // word: the first word at p.
    template <class Slot>
    static bool FormMatchesInReach(const Slot& slot, uint64_t word, const uint8_t* p)
    {
        uint64_t difference = (word ^ slot.form.words[0]) & slot.form.masks[0];
        // One test for both the longer forms and the empty slot (length -1).
        if (uint32_t(slot.form.length) > 8)
        {
            if (slot.form.length < 0)
                return false;
            for (int32_t i = 1; i < kWords; ++i)
            {
                std::memcpy(&word, p + 8 * i, sizeof(word));
                difference |= (word ^ slot.form.words[i]) & slot.form.masks[i];
            }
        }
        return difference == 0;
    }

    std::string_view keyFollower_;
    std::string_view nameFollower_;
    KeySlot keys_[kSlots];
    NameSlot names_[kSlots];
};
