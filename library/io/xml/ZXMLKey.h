#pragma once
// Attribute keys with their precomputed name hash, attribute entries and lists, and the two element
// loops (children of one name, every element of a tree).

#include "library/core/containers/ZArray.h"
#include "library/core/containers/ZObjectPool.h"
#include "library/core/containers/ZOneAtATimeHash.h"
#include "library/core/strings/ZString.h"
#include "library/io/xml/ZVariant.h"
#include "platform/ZProcessor.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

class ZXMLNode;

// Base of the objects that a node or list may carry in its attachment slot.
class ZXMLAttachedObject
{
public:
    virtual ~ZXMLAttachedObject() = default;
};

// {mode, object}: mode 2 means the holder owns the object and deletes it on destruction.
struct ZXMLAttachment
{
    static constexpr int32_t kOwned = 2;

    int32_t mode = 0;
    ZXMLAttachedObject* object = nullptr;

    // Deletes an owned object; the slot becomes empty.
    void Release() noexcept
    {
        if (mode == kOwned)
            delete object;
        mode = 0;
        object = nullptr;
    }
};

// The name of an attribute with its hash: Jenkins' one-at-a-time over the name with only 'A'..'Z'
// lowered, 8-bit names read as Latin-1, so a name hashes the same in both storages.
// Literal names hash at compile time: static constexpr ZXMLKey kSize("size");
class ZXMLKey
{
public:
    constexpr ZXMLKey() noexcept = default;
    // A string literal: borrowed, hash computed over its bytes at compile time (consteval: a literal key
    // named in a call is never hashed at run time, and a load names thousands).
    template <std::size_t N>
    consteval ZXMLKey(const char (&name)[N]) noexcept : hash_(HashOf(name)), name_(name)
    {
    }
    // A literal with its hash computed in advance.
    template <std::size_t N>
    constexpr ZXMLKey(uint32_t hash, const char (&name)[N]) noexcept : hash_(hash), name_(name)
    {
    }
    // Borrows zero-terminated static 8-bit text (it must outlive every copy of the key).
    template <typename T, std::enable_if_t<std::is_same_v<T, const char*>, int> = 0>
    explicit ZXMLKey(T name) : hash_(HashOf(name)), name_(ZString::Literal(name, zstring_detail::LiteralLength(name)))
    {
    }
    explicit ZXMLKey(const ZString& name) { Set(name); }
    explicit ZXMLKey(const ZShortString& name) { SetShort(name); }

    // Replaces the name by a copy and recomputes the hash.
    void Set(const ZString& name);
    void SetShort(const ZShortString& name);
    // Back to the empty name (hash 0).
    void Reset() noexcept;
    // Replaces the name by count 8-bit (Latin-1) bytes or UTF-16 units, hashing as it copies.
    void SetLatin1(const char* bytes, int32_t count);
    void SetUnits(const char16_t* units, int32_t count);

    constexpr uint32_t GetHash() const { return hash_; }
    const ZShortString& GetName() const { return name_; }

    static constexpr uint32_t HashOf(const char* name) noexcept
    {
        uint32_t h = 0;
        for (; *name != 0; ++name)
            h = HashStep(h, static_cast<unsigned char>(*name));
        return HashFinish(h);
    }
    // The storage is asked once, not for each character (keys are made for thousands of saved values).
    template <int N>
    static uint32_t HashOf(const ZStringStorage<N>& name) noexcept
    {
        uint32_t h = 0;
        const int32_t length = name.Length();
        if (name.IsLiteral())
        {
            const char* bytes = name.LiteralText();
            for (int32_t i = 0; i < length; ++i)
                h = HashStep(h, static_cast<unsigned char>(bytes[i]));
        }
        else
        {
            const char16_t* units = name.WideText();
            for (int32_t i = 0; i < length; ++i)
                h = HashStep(h, units[i]);
        }
        return HashFinish(h);
    }

private:
    static constexpr uint32_t HashStep(uint32_t h, uint32_t c) noexcept
    {
        return ZOneAtATimeHash::Step(h, c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    static constexpr uint32_t HashFinish(uint32_t h) noexcept { return ZOneAtATimeHash::Finish(h); }

    uint32_t hash_ = 0;
    ZShortString name_;
};

// The key of an attribute: one pointer to an immutable key record, so that an attribute stays small.
// Short names are kept for the life of the process in a bounded table shared by every thread (documents
// repeat a few names thousands of times), and copying such a key copies the pointer; other names get a
// record of their own, shared by the copies of the key through an atomic count. Behaves as the
// ZXMLKey it holds (the empty key when default-made). One thread per key object, like the tree.
class ZXMLAttributeKey
{
public:
    ZXMLAttributeKey() noexcept = default;
    explicit ZXMLAttributeKey(const ZXMLKey& key) { Set(key); }
    ZXMLAttributeKey(const ZXMLAttributeKey& other) noexcept : record_(other.record_) { Retain(); }
    ZXMLAttributeKey& operator=(const ZXMLAttributeKey& other) noexcept
    {
        if (record_ != other.record_)
        {
            Release();
            record_ = other.record_;
            Retain();
        }
        return *this;
    }
    ZXMLAttributeKey& operator=(const ZXMLKey& key)
    {
        Set(key);
        return *this;
    }
    ~ZXMLAttributeKey() { Release(); }

    const ZXMLKey& Get() const noexcept { return record_ != 0 ? Record()->key : kEmpty; }
    operator const ZXMLKey&() const noexcept { return Get(); }
    uint32_t GetHash() const noexcept { return Get().GetHash(); }
    const ZShortString& GetName() const noexcept { return Get().GetName(); }

    // As ZXMLKey's setters: the name copied, the hash computed from it.
    void Set(const ZXMLKey& key);
    void Set(const ZString& name) { Set(ZXMLKey(name)); }
    void SetShort(const ZShortString& name) { Set(ZXMLKey(name)); }
    void SetLatin1(const char* bytes, int32_t count);
    void SetUnits(const char16_t* units, int32_t count);
    // Back to the empty key.
    void Reset() noexcept
    {
        Release();
        record_ = 0;
    }
    // operator= on a key that is still empty (as made): nothing to release or compare first.
    void InitFrom(const ZXMLAttributeKey& other) noexcept
    {
        record_ = other.record_;
        Retain();
    }
    // Whether copies of this key share a counted record (their copying is a call then).
    bool IsCounted() const noexcept { return (record_ & kCounted) != 0; }
    // Makes a copy of a key that is not counted: nothing to take or note.
    struct UncountedCopy
    {
        const ZXMLAttributeKey& key;
    };
    explicit ZXMLAttributeKey(UncountedCopy copy) noexcept : record_(copy.key.record_) {}

    // Names of up to this many characters may be kept in the shared table.
    static constexpr int32_t kMaxKeptChars = ZShortString::kInlineLimit;
    // Records the shared table holds at most; further names get records of their own.
    static constexpr int32_t kMaxKept = 4096;

private:
    struct KeyRecord
    {
        ZXMLKey key;
        std::atomic<int32_t> refs{1};
    };
    // Bit 0 set: a counted record of its own; clear: a kept record (or 0, the empty key).
    static constexpr uintptr_t kCounted = 1;
    static const ZXMLKey kEmpty;

    KeyRecord* Record() const noexcept { return reinterpret_cast<KeyRecord*>(record_ & ~kCounted); }
    // A counted record is something of the key's own: the attribute pool notes it (see ZObjectPool).
    void Retain() const noexcept
    {
        if ((record_ & kCounted) != 0)
        {
            RetainCounted();
            ZObjectPool::NoteHolder(this);
        }
    }
    void Release() noexcept
    {
        if ((record_ & kCounted) != 0)
            ReleaseCounted();
    }
    // key: its name in its own storage and the hash computed from it.
    void SetOwn(const ZXMLKey& key);
    void RetainCounted() const noexcept;
    void ReleaseCounted() noexcept;

    uintptr_t record_ = 0;
};

// The name of an element, held as ZXMLAttributeKey holds a key: one pointer to an immutable record,
// kept for the life of the process for short names (a bounded table of its own), counted otherwise.
class ZXMLElementName
{
public:
    ZXMLElementName() noexcept = default;
    explicit ZXMLElementName(const ZString& name) { Set(name); }
    ZXMLElementName(const ZXMLElementName& other) noexcept : record_(other.record_) { Retain(); }
    ZXMLElementName& operator=(const ZXMLElementName& other) noexcept
    {
        if (record_ != other.record_)
        {
            Release();
            record_ = other.record_;
            Retain();
        }
        return *this;
    }
    ~ZXMLElementName() { Release(); }

    const ZString& Get() const noexcept { return record_ != 0 ? Record()->name : kEmpty; }
    // A copy of name (a borrowed literal is copied as well).
    void Set(const ZString& name);
    void Reset() noexcept
    {
        Release();
        record_ = 0;
    }

private:
    struct NameRecord
    {
        ZString name;
        std::atomic<int32_t> refs{1};
    };
    static constexpr uintptr_t kCounted = 1;
    static const ZString kEmpty;

    NameRecord* Record() const noexcept { return reinterpret_cast<NameRecord*>(record_ & ~kCounted); }
    void Retain() const noexcept
    {
        if ((record_ & kCounted) != 0)
            Record()->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void Release() noexcept
    {
        if ((record_ & kCounted) != 0)
            ReleaseCounted();
    }
    void ReleaseCounted() noexcept;

    uintptr_t record_ = 0;
};

// One attribute: an entry of its element's doubly linked attribute list. Every member has its
// initializer, so pooled entries are made by default-initialisation (nothing zeroed first).
struct ZXMLAttribute
{
    ZXMLAttribute* previous = nullptr;
    ZXMLAttribute* next = nullptr;
    // The key beside the links: destroying an entry reads only its first cache line and the value header.
    ZXMLAttributeKey key;
    ZVariant value;

    ZXMLAttribute() = default;
    // A reader's number entry in one go: its links, a key that is not counted and the number's stored
    // form (see ZVariant::InitNumberBits). The members' defaults are never stored first.
    ZXMLAttribute(ZXMLAttribute* previousEntry, ZXMLAttribute* nextEntry, ZXMLAttributeKey::UncountedCopy copy,
                  int32_t numberType, uint64_t numberBits) noexcept
        : previous(previousEntry), next(nextEntry), key(copy)
    {
        value.InitNumberBits(numberType, numberBits);
    }

    // A new unlinked attribute from the attribute pool holding copies of key (hash kept) and value.
    // A failing copy returns the slot before the exception passes on.
    static ZXMLAttribute* Create(const ZXMLKey& key, const ZVariant& value);
    // The same sharing key's record.
    static ZXMLAttribute* Create(const ZXMLAttributeKey& key, const ZVariant& value);
    // Destroys the attribute's contents and returns its slot to the pool; null does nothing.
    static void Dispose(ZXMLAttribute* attribute) noexcept;
};

// Pool slots lie one entry apart (the pool rounds slots to this alignment), so neighbouring slots are
// neighbouring entries.
static_assert(sizeof(ZXMLAttribute) % alignof(std::max_align_t) == 0);

// The shared pool of attribute entries. Any thread. It notes the entries that hold something of their
// own (their values and keys report it), so that destroying a tree returns the other entries unread.
class ZAttributeNodePool
{
public:
    static ZObjectPool& Instance();
    static void* Allocate() { return Instance().Allocate(); }
    static void Release(void* slot) { Instance().Release(slot); }
    // Fetches, for writing, the slot a reader filling slot most likely takes a few entries on (slots
    // come in address order, see ZObjectPoolStock). The readers' usual paths, which make an entry in a
    // few dozen instructions, do without it: the processor's own fetching keeps up there, and the hint
    // measured slower.
    static void FetchAhead(const void* slot) noexcept
    {
        const char* ahead = static_cast<const char*>(slot) + 4 * sizeof(ZXMLAttribute);
        platform::PrefetchForWrite(ahead);
        platform::PrefetchForWrite(ahead + 64);
    }
};

// An ordered attribute list: {first, last, count, attachment}; it owns its entries.
class ZAttributeList
{
public:
    ZAttributeList() = default;
    // Copies of source's attributes in order; an empty attachment slot.
    ZAttributeList(const ZAttributeList& source);
    ZAttributeList& operator=(const ZAttributeList&) = delete;
    // Destroys every attribute, then an owned attached object.
    ~ZAttributeList();

    // Appends copies of source's attributes in order (key hash and name copied, value copied).
    void CopyFrom(const ZAttributeList& source);
    // Destroys every attribute, then appends copies of source's. The attachment slot is not touched.
    void Assign(const ZAttributeList& source);
    // Destroys every attribute and deletes an owned attached object.
    void Clear();

    // The first attribute whose key equals key (hash first, then the name ignoring case), or null.
    ZXMLAttribute* Find(const ZXMLKey& key) const;
    // The first attribute whose name is the name of one before it, letter case included, or null: the document
    // readers refuse a tag that names an attribute twice.
    const ZXMLAttribute* FindRepeated() const;
    // Links an unlinked attribute at the end; the list owns it from then on. Inline: the readers link
    // every attribute they make.
    void Append(ZXMLAttribute* attribute) noexcept
    {
        attribute->previous = last_;
        attribute->next = nullptr;
        if (last_ != nullptr)
        {
            last_->next = attribute;
            // A test and a branch: the flag is written only when the order breaks.
            if (attribute != last_ + 1) [[unlikely]]
                inSlotOrder_ = false;
        }
        else
        {
            first_ = attribute;
        }
        last_ = attribute;
        ++count_;
    }
    // Links a chain of entries in neighbouring pool slots, first to last, at the end (each entry's next and
    // the previous of all but the first already set, the last's next null); the list owns them from then on.
    // A reader's run of attributes, linked once.
    void AppendSlotRun(ZXMLAttribute* first, ZXMLAttribute* last) noexcept
    {
        first->previous = last_;
        if (last_ != nullptr)
        {
            last_->next = first;
            inSlotOrder_ = inSlotOrder_ && first == last_ + 1;
        }
        else
        {
            first_ = first;
            inSlotOrder_ = true;
        }
        last_ = last;
        count_ += int32_t(last - first) + 1;
    }
    // Unlinks an attribute of this list (its links become null); the caller owns it from then on.
    void Unlink(ZXMLAttribute* attribute) noexcept;
    // Relinks every entry of source, in order, at the end of this list; source becomes empty.
    void MoveAllFrom(ZAttributeList& source) noexcept;
    // Forgets every entry without destroying it (the owner keeps them elsewhere).
    void Forget() noexcept;

    ZXMLAttribute* GetFirst() const { return first_; }
    ZXMLAttribute* GetLast() const { return last_; }
    int32_t GetCount() const { return count_; }
    ZXMLAttachment& GetAttachment() { return attachment_; }
    // The entries are neighbouring pool slots, from first to last in list order (as a reader makes them),
    // so that the whole list is the slots from the first one on (true when empty).
    bool IsInSlotOrder() const { return inSlotOrder_; }

private:
    ZXMLAttribute* first_ = nullptr;
    ZXMLAttribute* last_ = nullptr;
    int32_t count_ = 0;
    bool inSlotOrder_ = true;
    ZXMLAttachment attachment_;
};

// An array of attribute entries that it owns (header fields, attributes collected by a reader).
class ZAttributeArray
{
public:
    ZAttributeArray() = default;
    ZAttributeArray(const ZAttributeArray&) = delete;
    ZAttributeArray& operator=(const ZAttributeArray&) = delete;
    ~ZAttributeArray() { Clear(false, true); }

    void Add(ZXMLAttribute* attribute) { items_.Add(attribute); }
    int32_t GetCount() const { return items_.GetCount(); }
    ZXMLAttribute* operator[](int32_t index) const { return items_[index]; }
    // The slot becomes null and the caller owns the entry.
    ZXMLAttribute* Take(int32_t index)
    {
        ZXMLAttribute* attribute = items_.At(index);
        items_[index] = nullptr;
        return attribute;
    }

    // Unless detachOnly, destroys every entry and returns it to the pool; the slots become null and
    // the count 0; with freeArray the storage is freed as well.
    void Clear(bool detachOnly, bool freeArray) noexcept;
    // Stable reordering by key: hash (unsigned), then the name ignoring case and accents; entries with
    // equal keys keep their order.
    void SortByKey();

private:
    ZArray<ZXMLAttribute*> items_;
};

// Walks the children of one element that carry a wanted name (ignoring case and accents):
//   ZXMLSubItemIterator it;
//   it.Begin(element, "preset");
//   while (it.Next()) Use(*it.GetCurrent());
// The element's children must not be removed ahead of the iterator while it runs.
class ZXMLSubItemIterator
{
public:
    void Begin(ZXMLNode& element, const ZString& name);
    // The next child with exactly the wanted name; false when the children are exhausted.
    bool Next();
    // The next child whose name begins with the wanted name ("resource" finds "Resources").
    bool NextWithPrefix();

    ZXMLNode* GetCurrent() const { return current_; }

private:
    template <bool Prefix>
    bool Advance();

    ZXMLNode* const* firstChild_ = nullptr;
    ZXMLNode* current_ = nullptr;
    bool notStarted_ = false;
    ZString name_;
};

// Visits every element of a tree in pre-order: the root, then each child before its own children.
//   ZXMLTreeIterator it;
//   it.Begin(root);
//   while (it.Next()) Use(*it.GetCurrent());
// Elements still to be visited must not be removed while it runs.
class ZXMLTreeIterator
{
public:
    ZXMLTreeIterator() = default;
    ZXMLTreeIterator(const ZXMLTreeIterator&) = delete;
    ZXMLTreeIterator& operator=(const ZXMLTreeIterator&) = delete;
    ~ZXMLTreeIterator() { Clear(); }

    void Begin(ZXMLNode& root);
    bool Next();
    ZXMLNode* GetCurrent() const { return current_; }
    // Frees the frames and an owned auxiliary object.
    void Clear() noexcept;

    ZXMLAttachment& GetAuxiliary() { return auxiliary_; }

private:
    struct Frame
    {
        ZXMLNode* const* firstChild;
        ZXMLNode* child;
        bool notStarted;
    };

    void Push(ZXMLNode& element);

    std::vector<Frame> frames_;
    ZXMLAttachment auxiliary_;
    ZXMLNode* current_ = nullptr;
    bool pending_ = false;
};
