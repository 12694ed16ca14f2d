/*
 * Turns attribute and element names into shared immutable records, makes the pooled attribute
 * entries that refer to them, and runs the lists, arrays and tree walks built on those. A new name
 * is hashed and looked up in a locked table, one for keys and one for element names. A name that
 * is too long, or new when the table is full, gets a record with its own reference count instead,
 * and bit 0 of the stored pointer tells the two kinds apart. Entries come from one shared pool and
 * pass to a list or array that owns them. Lists also track whether their entries fill neighbouring
 * slots.
 */
#include "library/io/xml/ZXMLKey.h"

#include "library/core/containers/ZStableMergeSort.h"
#include "library/io/xml/ZXMLNode.h"

#include "library/core/threads/ZLock.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <vector>

// ---- ZXMLKey ----

void ZXMLKey::Set(const ZString& name)
{
    name_.AssignFrom(name);
    hash_ = HashOf(name_);
}

void ZXMLKey::SetShort(const ZShortString& name)
{
    name_.AssignFrom(name);
    hash_ = HashOf(name_);
}

void ZXMLKey::Reset() noexcept
{
    name_ = ZShortString();
    hash_ = 0;
}

void ZXMLKey::SetLatin1(const char* bytes, int32_t count)
{
    name_.AssignLatin1(bytes, count);
    // The cast to unsigned char matters: where char is signed, byte 0xE9 would widen to 0xFFFFFFE9
    // and hash differently from the UTF-16 unit 0x00E9 of the same name.
    uint32_t h = 0;
    for (int32_t i = 0; i < count; ++i)
        h = HashStep(h, static_cast<unsigned char>(bytes[i]));
    hash_ = HashFinish(h);
}

void ZXMLKey::SetUnits(const char16_t* units, int32_t count)
{
    name_.AssignUnits(units, count);
    uint32_t h = 0;
    for (int32_t i = 0; i < count; ++i)
        h = HashStep(h, units[i]);
    hash_ = HashFinish(h);
}

// ---- ZXMLAttributeKey ----

const ZXMLKey ZXMLAttributeKey::kEmpty;

namespace
{
// Compares exactly, letter case included, across both storages. The hash lowers A to Z, so "Size"
// and "size" share a hash and a probe start; this test keeps them as two records, each with its
// own spelling.
template <int A, int B>
bool SameUnits(const ZStringStorage<A>& a, const ZStringStorage<B>& b) noexcept
{
    const int32_t length = a.Length();
    if (length != b.Length())
        return false;
    for (int32_t i = 0; i < length; ++i)
    {
        if (a.At(i) != b.At(i))
            return false;
    }
    return true;
}

// The spelling of a key record or of an element name record.
template <typename Record>
const auto& TextOf(const Record& record) noexcept
{
    // Chosen at compile time: a record with a member called key yields that key's name, the other
    // kind its name directly.
    if constexpr (requires { record.key; })
        return record.key.GetName();
    else
        return record.name;
}

// Kept records: an open-addressed table (hash, then the exact spelling) under one lock. Built on first
// use and never destroyed: kept records are referred to until the process ends.
template <typename Record>
class KeptRecords
{
public:
    // The kept record spelled as text, made when the table has room; null when it is full.
    template <typename Text, typename Make>
    Record* Find(uint32_t hash, const Text& text, Make make)
    {
        // Held over the whole probe and the insertion, so two threads asking for the same new name
        // get one record. The result may be used after unlocking because records are never changed
        // or removed.
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        for (uint32_t i = hash & kMask;; i = (i + 1) & kMask)
        {
            Slot& slot = slots_[i];
            if (slot.record == nullptr)
            {
                // Tested only at an empty slot, so a full table still finds the names it already
                // holds and refuses only new ones.
                if (count_ >= ZXMLAttributeKey::kMaxKept)
                    return nullptr;
                // If make throws, the slot is still null and the count unchanged, so the table
                // stays usable.
                slot.record = make();
                slot.hash = hash;
                ++count_;
                return slot.record;
            }
            if (slot.hash == hash && SameUnits(TextOf(*slot.record), text))
                return slot.record;
        }
    }

    static KeptRecords& Instance()
    {
        static KeptRecords* const table = new KeptRecords;
        return *table;
    }

private:
    // Twice the most kept: probes stay short and always reach an empty slot.
    static constexpr uint32_t kSlots = 2 * ZXMLAttributeKey::kMaxKept;
    // Works as a remainder only for a power of two: 2 * 4096 = 8192 slots give the mask 0x1FFF, so
    // hash 0x12345 starts at slot 0x345, and a probe past slot 8191 wraps to 0.
    static constexpr uint32_t kMask = kSlots - 1;
    static_assert((kSlots & kMask) == 0);

    struct Slot
    {
        Record* record = nullptr;
        uint32_t hash = 0;
    };

    ZLock lock_;
    int32_t count_ = 0;
    Slot slots_[kSlots] = {};
};
}  // namespace

void ZXMLAttributeKey::Set(const ZXMLKey& key)
{
    // A copy of the name in the key's own storage (never a borrowed literal) and its computed hash.
    const ZShortString& name = key.GetName();
    // Rebuilding the key also recomputes its hash. A ZXMLKey can carry a hash supplied by its
    // maker, while the table relies on equal spellings having equal hashes.
    ZXMLKey own;
    if (name.IsLiteral())
        own.SetLatin1(name.LiteralText(), name.Length());
    else
        own.SetUnits(name.WideText(), name.Length());
    SetOwn(own);
}

void ZXMLAttributeKey::SetLatin1(const char* bytes, int32_t count)
{
    ZXMLKey own;
    own.SetLatin1(bytes, count);
    SetOwn(own);
}

void ZXMLAttributeKey::SetUnits(const char16_t* units, int32_t count)
{
    ZXMLKey own;
    own.SetUnits(units, count);
    SetOwn(own);
}

// Builds the new record completely before giving up the old one, so an exception leaves this key
// as it was. An empty name needs no record and is stored as 0.
void ZXMLAttributeKey::SetOwn(const ZXMLKey& key)
{
    uintptr_t record = 0;
    if (!key.GetName().IsEmpty())
    {
        KeyRecord* kept = nullptr;
        if (key.GetName().Length() <= kMaxKeptChars)
            kept = KeptRecords<KeyRecord>::Instance().Find(key.GetHash(), key.GetName(),
                                                           [&key]
                                                           {
                                                               auto* made = new KeyRecord;
                                                               made->key = key;
                                                               return made;
                                                           });
        if (kept != nullptr)
        {
            record = reinterpret_cast<uintptr_t>(kept);
        }
        else
        {
            auto* own = new KeyRecord;
            try
            {
                own->key = key;
            }
            catch (...)
            {
                delete own;
                throw;
            }
            // The record's atomic count gives it an alignment above 1, so bit 0 of its address is
            // free for the mark: 0x5000 is stored as 0x5001, and Record() masks it off. The count
            // starts at 1, which is this key's own share.
            record = reinterpret_cast<uintptr_t>(own) | kCounted;
        }
    }
    Release();
    record_ = record;
    if ((record_ & kCounted) != 0)
        ZObjectPool::NoteHolder(this);
}

// ---- ZXMLElementName ----

const ZString ZXMLElementName::kEmpty;

// Does for element names what SetOwn does for keys. A name too long for the table skips the hash,
// and make then runs outside the table's lock.
void ZXMLElementName::Set(const ZString& name)
{
    uintptr_t record = 0;
    if (!name.IsEmpty())
    {
        // Made in its own storage: a borrowed literal must not be referred to by a kept record.
        auto make = [&name]
        {
            auto* made = new NameRecord;
            if (name.IsLiteral())
                made->name.AssignLatin1(name.LiteralText(), name.Length());
            else
                made->name = name;
            return made;
        };
        NameRecord* kept = nullptr;
        if (name.Length() <= ZXMLAttributeKey::kMaxKeptChars)
            kept = KeptRecords<NameRecord>::Instance().Find(ZXMLKey::HashOf(name), name, make);
        record = kept != nullptr ? reinterpret_cast<uintptr_t>(kept) : reinterpret_cast<uintptr_t>(make()) | kCounted;
    }
    // Comes after the last use of name, which may be the reference Get() returned and so live in
    // the very record released here.
    Release();
    record_ = record;
}

// The caller has tested the counted bit and must overwrite record_ afterwards. fetch_sub returns
// the value before the decrement, so 1 means this was the last holder; acquire-release ordering
// makes the other holders' use of the record finish before the delete.
void ZXMLElementName::ReleaseCounted() noexcept
{
    NameRecord* record = Record();
    if (record->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete record;
}

// Relaxed order is enough: the key being copied already holds a share, so the count cannot reach
// zero meanwhile.
void ZXMLAttributeKey::RetainCounted() const noexcept { Record()->refs.fetch_add(1, std::memory_order_relaxed); }

void ZXMLAttributeKey::ReleaseCounted() noexcept
{
    KeyRecord* record = Record();
    if (record->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete record;
}

// ---- ZXMLAttribute ----

ZObjectPool& ZAttributeNodePool::Instance()
{
    // Built on first use and never destroyed, so that trees destroyed at process exit (statics built
    // before the pool) can still return their elements.
    static ZObjectPool* const pool = new ZObjectPool(sizeof(ZXMLAttribute), true);
    return *pool;
}

ZXMLAttribute* ZXMLAttribute::Create(const ZXMLKey& key, const ZVariant& value)
{
    void* slot = ZAttributeNodePool::Allocate();
    try
    {
        auto* attribute = ::new (slot) ZXMLAttribute;
        // Inside the try because this assignment may allocate a record, unlike the overload below,
        // which only shares an existing one and cannot throw.
        attribute->key = key;
        attribute->value.Assign(value);
        return attribute;
    }
    catch (...)
    {
        // The partly built entry never reaches a list.
        std::destroy_at(static_cast<ZXMLAttribute*>(slot));
        ZAttributeNodePool::Release(slot);
        throw;
    }
}

ZXMLAttribute* ZXMLAttribute::Create(const ZXMLAttributeKey& key, const ZVariant& value)
{
    void* slot = ZAttributeNodePool::Allocate();
    auto* attribute = ::new (slot) ZXMLAttribute;
    attribute->key = key;
    try
    {
        attribute->value.Assign(value);
        return attribute;
    }
    catch (...)
    {
        std::destroy_at(attribute);
        ZAttributeNodePool::Release(slot);
        throw;
    }
}

// Does not touch the neighbours' links, so an entry must be out of its list, or the whole list be
// going, before it comes here.
void ZXMLAttribute::Dispose(ZXMLAttribute* attribute) noexcept
{
    if (attribute == nullptr)
        return;
    std::destroy_at(attribute);
    ZAttributeNodePool::Release(attribute);
}

// ---- ZAttributeList ----

ZAttributeList::ZAttributeList(const ZAttributeList& source)
{
    // The destructor does not run for an object whose constructor throws, so the entries copied so
    // far are released here.
    try
    {
        CopyFrom(source);
    }
    catch (...)
    {
        ZXMLNode::ReleaseAttributeList(*this, false);
        throw;
    }
}

ZAttributeList::~ZAttributeList()
{
    ZXMLNode::ReleaseAttributeList(*this, false);
    attachment_.Release();
}

void ZAttributeList::CopyFrom(const ZAttributeList& source)
{
    for (const ZXMLAttribute* a = source.first_; a != nullptr; a = a->next)
        Append(ZXMLAttribute::Create(a->key, a->value));
}

void ZAttributeList::Assign(const ZAttributeList& source)
{
    // Without this test, self-assignment would destroy the entries it is about to copy.
    if (&source == this)
        return;
    ZXMLNode::ReleaseAttributeList(*this, false);
    CopyFrom(source);
}

void ZAttributeList::Clear()
{
    ZXMLNode::ReleaseAttributeList(*this, false);
    attachment_.Release();
}

ZXMLAttribute* ZAttributeList::Find(const ZXMLKey& key) const
{
    // CompareKey's test, its hash step inline: a load walks long lists of attributes for each value it reads.
    const uint32_t hash = key.GetHash();
    for (ZXMLAttribute* a = first_; a != nullptr; a = a->next)
    {
        // The hash lowers only A to Z, so "Size" finds "size", but names differing in the case of
        // other letters are passed over here, even where the text comparison would call them
        // equal, unless their hashes happen to collide.
        if (a->key.GetHash() == hash && CompareTextNoCase(a->key.GetName(), key.GetName()) == 0)
            return a;
    }
    return nullptr;
}

const ZXMLAttribute* ZAttributeList::FindRepeated() const
{
    // Names as written: the XML rule (k and K are two attributes, even though a lookup takes either for both).
    const auto same = [](const ZXMLAttribute* a, const ZXMLAttribute* b)
    { return a->key.GetHash() == b->key.GetHash() && a->key.GetName() == b->key.GetName(); };
    // A tag's few attributes each against those before it; a long list (a tag may hold thousands) in key order.
    constexpr int32_t kPairwise = 16;
    if (count_ <= kPairwise)
    {
        // At most 16 * 15 / 2 = 120 comparisons. Walking b in tag order makes the first hit the
        // earliest repeated entry: for a, b, a, b it is the second a.
        for (const ZXMLAttribute* b = first_; b != nullptr; b = b->next)
            for (const ZXMLAttribute* a = first_; a != b; a = a->next)
                if (same(a, b))
                    return b;
        return nullptr;
    }
    std::vector<const ZXMLAttribute*> items;
    items.reserve(size_t(count_));
    for (const ZXMLAttribute* a = first_; a != nullptr; a = a->next)
        items.push_back(a);
    // Positions are sorted rather than pointers, so that the place in the tag is at hand as the
    // tie-break.
    std::vector<int32_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int32_t(i);
    // Equal names side by side, each run in tag order.
    std::sort(order.begin(), order.end(),
              [&](int32_t i, int32_t j)
              {
                  const ZXMLKey& a = items[size_t(i)]->key;
                  const ZXMLKey& b = items[size_t(j)]->key;
                  if (a.GetHash() != b.GetHash())
                      return a.GetHash() < b.GetHash();
                  const ZShortString& x = a.GetName();
                  const ZShortString& y = b.GetName();
                  // Any consistent order would do, since only equal names need to meet; comparing
                  // lengths first avoids most character loops.
                  if (x.Length() != y.Length())
                      return x.Length() < y.Length();
                  for (int32_t k = 0; k < x.Length(); ++k)
                      if (x.At(k) != y.At(k))
                          return x.At(k) < y.At(k);
                  // std::sort is not stable, so the position decides between equal names.
                  return i < j;
              });
    // Every entry of a run but its first is repeated; the earliest in the tag is what the pairwise walk names.
    int32_t found = count_;
    // For a, b, a, b the runs are positions 0, 2 and 1, 3; the repeated ones are 2 and 3, and the
    // smaller, 2, is returned.
    for (size_t i = 1; i < order.size(); ++i)
        if (same(items[size_t(order[i - 1])], items[size_t(order[i])]))
            found = std::min(found, order[i]);
    return found < count_ ? items[size_t(found)] : nullptr;
}

// The attribute must belong to this list, as the count and the ends are adjusted without a check.
// With slots 10, 11, 12, removing 10 or 12 keeps the rest adjacent, while removing 11 leaves a
// gap.
void ZAttributeList::Unlink(ZXMLAttribute* attribute) noexcept
{
    if (attribute->previous != nullptr)
        attribute->previous->next = attribute->next;
    else
        first_ = attribute->next;
    if (attribute->next != nullptr)
        attribute->next->previous = attribute->previous;
    else
        last_ = attribute->previous;
    // Taking the first or the last away leaves neighbours; one in between does not.
    if (attribute->previous != nullptr && attribute->next != nullptr)
        inSlotOrder_ = false;
    attribute->previous = nullptr;
    attribute->next = nullptr;
    // Append leaves the flag alone when it fills an empty list, so it has to be true again by
    // then.
    if (--count_ == 0)
        inSlotOrder_ = true;
}

// Splices the chain without visiting its entries; source keeps its attachment.
void ZAttributeList::MoveAllFrom(ZAttributeList& source) noexcept
{
    if (&source == this || source.first_ == nullptr)
        return;
    source.first_->previous = last_;
    if (last_ != nullptr)
    {
        last_->next = source.first_;
        // Must run before last_ moves on. If this list ends at slot 5, a source starting at slot 6
        // continues the run and one starting at slot 8 breaks it.
        inSlotOrder_ = inSlotOrder_ && source.inSlotOrder_ && source.first_ == last_ + 1;
    }
    else
    {
        first_ = source.first_;
        inSlotOrder_ = source.inSlotOrder_;
    }
    last_ = source.last_;
    count_ += source.count_;
    // Source must let go of the entries, or its destructor would release them a second time.
    source.Forget();
}

void ZAttributeList::Forget() noexcept
{
    first_ = nullptr;
    last_ = nullptr;
    count_ = 0;
    inSlotOrder_ = true;
}

// ---- ZAttributeArray ----

void ZAttributeArray::Clear(bool detachOnly, bool freeArray) noexcept
{
    for (ZXMLAttribute*& attribute : items_)
    {
        // Slots emptied by Take are null, which Dispose accepts.
        if (!detachOnly)
            ZXMLAttribute::Dispose(attribute);
        attribute = nullptr;
    }
    items_.RemoveAll();
    if (freeArray)
        items_.SetCapacity(0);
}

void ZAttributeArray::SortByKey()
{
    // The comparison tells whether a belongs after b. With signed differences, hashes 0,
    // 0x70000000 and 0xE0000000 would each seem larger than the one before, yet the last smaller
    // than the first.
    StableMergeSort(items_,
                    [](const ZXMLAttribute* a, const ZXMLAttribute* b)
                    {
                        // Hashes as unsigned values: their wrapped difference is no consistent order.
                        if (a->key.GetHash() != b->key.GetHash())
                            return a->key.GetHash() > b->key.GetHash();
                        // Equal keys give false, which keeps their order.
                        return ZXMLNode::CompareKey(a->key, b->key) > 0;
                    });
}

// ---- ZXMLSubItemIterator ----

void ZXMLSubItemIterator::Begin(ZXMLNode& element, const ZString& name)
{
    // Keeps the address of the first-child pointer, not the child, so a child put in front before
    // the first Next is still seen. The element must outlive the walk.
    firstChild_ = &element.children_.first_;
    current_ = element.GetFirstChild();
    notStarted_ = true;
    name_ = name;
}

template <bool Prefix>
bool ZXMLSubItemIterator::Advance()
{
    if (firstChild_ == nullptr)
        return false;
    if (notStarted_)
    {
        notStarted_ = false;
        current_ = *firstChild_;
    }
    else if (current_ != nullptr)
    {
        // The sibling is read only now, so the current child must still be linked when the next
        // call comes. After the end current_ stays null and further calls return false.
        current_ = current_->GetNext();
    }
    const int32_t count = Prefix ? name_.Length() : kZWholeText;
    for (; current_ != nullptr; current_ = current_->GetNext())
    {
        if (CompareTextNoCase(current_->GetName(), name_, count) == 0)
            return true;
    }
    return false;
}

bool ZXMLSubItemIterator::Next() { return Advance<false>(); }

bool ZXMLSubItemIterator::NextWithPrefix() { return Advance<true>(); }

// ---- ZXMLTreeIterator ----

void ZXMLTreeIterator::Begin(ZXMLNode& root)
{
    frames_.clear();
    pending_ = true;
    current_ = &root;
    Push(root);
}

void ZXMLTreeIterator::Push(ZXMLNode& element) { frames_.push_back(Frame{&element.children_.first_, nullptr, true}); }

bool ZXMLTreeIterator::Next()
{
    if (pending_)
    {
        pending_ = false;
        return current_ != nullptr;
    }
    // The stack holds one frame for each level being walked. For a root with children A and B,
    // where A holds A1, the calls give root, A, A1, B: A's frame runs out after A1 and is popped,
    // and the root's frame goes on from A.
    while (!frames_.empty())
    {
        Frame& top = frames_.back();
        ZXMLNode* found;
        if (top.notStarted)
        {
            top.notStarted = false;
            found = *top.firstChild;
        }
        else
        {
            found = top.child->GetNext();
        }
        // Stored before Push, which may reallocate frames_ and leave top dangling.
        top.child = found;
        if (found == nullptr)
        {
            frames_.pop_back();
            continue;
        }
        current_ = found;
        // Decided when the element is reached: children given to a childless element after Next
        // has returned it are not visited, except for the root, whose frame Begin pushes
        // regardless.
        if (found->GetFirstChild() != nullptr)
            Push(*found);
        return true;
    }
    current_ = nullptr;
    return false;
}

void ZXMLTreeIterator::Clear() noexcept
{
    frames_.clear();
    frames_.shrink_to_fit();
    auxiliary_.Release();
    current_ = nullptr;
    // With no frames and nothing pending, Next returns false until Begin is called again.
    pending_ = false;
}
