/*
 * Builds, searches, edits, copies and frees a tree of named elements whose nodes and attributes
 * live in slots of two shared object pools. The lookups that remember their result store a raw
 * pointer in a one-entry cache of the element, so removal has to clear those pointers first:
 * ForgetSubtreeInCaches runs while the parent links can still be read, and the nodes are freed
 * after it. Whole child lists go through FreeChildList, which empties the list and passes its last
 * element to FreeElements, a loop without recursion. Deep copies are made by NewCopy and
 * CopyChildren calling each other level by level, while TakeContents relinks the existing nodes
 * instead.
 */
#include "library/io/xml/ZXMLNode.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/streams/ZStream.h"
#include "library/core/strings/ZFormatter.h"
#include "platform/ZProcessor.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace
{
// Lets a half-built element be held by a unique_ptr: if naming it or setting an attribute throws,
// the element goes back to the node pool instead of to operator delete, which never allocated it.
struct PooledNodeDeleter
{
    void operator()(ZXMLNode* element) const noexcept { ZXMLNode::DeletePooled(element); }
};
using PooledNode = std::unique_ptr<ZXMLNode, PooledNodeDeleter>;

// Puts name in place of {0} in pattern and throws. Since it never returns, callers may dereference
// the pointer they have just tested without an else branch.
[[noreturn]] void ThrowWithName(const char* pattern, const ZString& name)
{
    ZFormatter formatter(ZString::Literal(pattern, zstring_detail::LiteralLength(pattern)));
    formatter.AppendString(name);
    throw ZExceptionFromFormatter(ZString(), formatter, kErrorGeneral);
}

// The one test for element names in the lookups here. Attribute names go through ZXMLKey and the
// attribute list's Find instead.
bool NamesEqual(const ZString& a, const ZString& b) noexcept { return CompareTextNoCase(a, b) == 0; }

// The pool slot just before entry's, slotBytes apart (only compared, never read unless it is the entry's real
// link).
template <class T>
T* SlotBefore(T* entry, size_t slotBytes) noexcept
{
    return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(entry) - slotBytes);
}
}

// ---- Pools ----

ZObjectPool& ZXMLNodePool::Instance()
{
    // Built on first use and never destroyed, so that trees destroyed at process exit (statics built
    // before the pool) can still return their elements.
    static ZObjectPool* const pool = new ZObjectPool(sizeof(ZXMLNode));
    return *pool;
}

// The element has no parent and no list yet, so the caller must link it or give it to
// DeletePooled; the functions here that can throw in between hold it in a PooledNode.
ZXMLNode* ZXMLNode::NewPooled() { return ::new (ZXMLNodePool::Allocate()) ZXMLNode; }

// The destructor frees the subtree but does not look at caches in ancestors. An element that is
// still in a tree must therefore go through ZXMLNodeList::Remove, which clears them first.
void ZXMLNode::DeletePooled(ZXMLNode* element) noexcept
{
    if (element == nullptr)
        return;
    std::destroy_at(element);
    ZXMLNodePool::Release(element);
}

// ---- ZXMLNodeList ----

void ZXMLNodeList::Unlink(ZXMLNode* element) noexcept
{
    // A null previous link means that element is the first one, so the list head moves instead of
    // a neighbour's link; the last element is handled the same way below. Nothing checks that
    // element belongs to this list: with a foreign element the wrong head, tail and count would
    // change.
    if (element->previous_ != nullptr)
        element->previous_->next_ = element->next_;
    else
        first_ = element->next_;
    if (element->next_ != nullptr)
        element->next_->previous_ = element->previous_;
    else
        last_ = element->previous_;
    element->previous_ = nullptr;
    element->next_ = nullptr;
    --count_;
}

void ZXMLNodeList::Remove(ZXMLNode* element, bool keep)
{
    // Must come before the element is destroyed, because the test follows parent pointers from the
    // cached element up through this one. An element without a parent has no ancestors whose
    // caches could point at it.
    if (element->parent_ != nullptr)
        element->parent_->ForgetSubtreeInCaches(element, true);
    Unlink(element);
    if (!keep)
        ZXMLNode::DeletePooled(element);
}

// ---- Keys and caches ----

int32_t ZXMLNode::CompareKey(const ZXMLKey& a, const ZXMLKey& b) noexcept
{
    // The sign does not tell which hash is larger, as the subtraction wraps: hashes 1 and
    // 0xFFFFFFFF give 2, although the first is smaller. Names are compared only when the hashes
    // agree, which settles collisions.
    if (a.GetHash() != b.GetHash())
        return static_cast<int32_t>(a.GetHash() - b.GetHash());
    return CompareTextNoCase(a.GetName(), b.GetName());
}

// Climbs the parent links, so the cost is the depth of element, not the size of the subtree. An
// element counts as within itself, and a null element is within nothing.
bool ZXMLNode::IsWithin(const ZXMLNode* element, const ZXMLNode* top) noexcept
{
    for (; element != nullptr; element = element->parent_)
    {
        if (element == top)
            return true;
    }
    return false;
}

void ZXMLNode::ForgetSubtreeInCaches(const ZXMLNode* top, bool includingTop) noexcept
{
    // HasSubItemPath leaves its result in every element on the path, so ancestors may point deep down.
    for (ZXMLNode* element = this; element != nullptr; element = element->parent_)
    {
        // For a path root, a, b, c on which HasSubItemPath found c, both root and a cache c.
        // Removing b starts at a with top b: c lies within b, so both caches are cleared. With
        // includingTop false a cache that holds top itself stays, since top survives and only its
        // descendants go.
        const ZXMLNode* cached = element->subitemCache_;
        if (cached != nullptr && (includingTop || cached != top) && IsWithin(cached, top))
            element->subitemCache_ = nullptr;
    }
}

// ---- Attributes ----

void ZXMLNode::SetAttribute(const ZXMLKey& key, const ZVariant& value)
{
    if (ZXMLAttribute* existing = attributes_.Find(key))
    {
        // value may be a reference to this very attribute's value, obtained from a lookup; there
        // is nothing to copy then.
        if (&existing->value != &value)
            existing->value.Assign(value);
        return;
    }
    void* slot = ZAttributeNodePool::Allocate();
    auto* attribute = ::new (slot) ZXMLAttribute;
    try
    {
        attribute->key.Set(key);
        attribute->value.Assign(value);
    }
    catch (...)
    {
        // The attribute is not in the list yet, so nothing else would give back its slot.
        // Appending it last also means that a failed copy leaves the element's attributes as they
        // were.
        ZXMLAttribute::Dispose(attribute);
        throw;
    }
    attributes_.Append(attribute);
}

const ZVariant* ZXMLNode::FindAttribute(const ZXMLKey& key) const
{
    const ZXMLAttribute* attribute = attributes_.Find(key);
    return attribute != nullptr ? &attribute->value : nullptr;
}

ZVariant* ZXMLNode::FindAttribute(const ZXMLKey& key)
{
    ZXMLAttribute* attribute = attributes_.Find(key);
    return attribute != nullptr ? &attribute->value : nullptr;
}

bool ZXMLNode::HasAttribute(const ZXMLKey& key)
{
    // A miss stores null over the earlier result, so GetCachedAttribute throws after a failed
    // lookup instead of returning an attribute found before it.
    attributeCache_ = attributes_.Find(key);
    return attributeCache_ != nullptr;
}

ZVariant& ZXMLNode::GetCachedAttribute()
{
    if (attributeCache_ == nullptr)
        throw ZException("There is no attribute in the cache. Previous call to HasAttribute probably did not succeed.");
    return attributeCache_->value;
}

ZVariant& ZXMLNode::GetRequiredAttribute(const ZXMLKey& key)
{
    ZXMLAttribute* attribute = attributes_.Find(key);
    if (attribute == nullptr)
        ThrowWithName("Could not find required attribute ({0}).", key.GetName().ToString());
    return attribute->value;
}

ZString ZXMLNode::GetAttributeText(const ZXMLKey& key, const ZString& defaultText) const
{
    const ZXMLAttribute* attribute = attributes_.Find(key);
    return attribute != nullptr ? attribute->value.ToString() : defaultText;
}

void ZXMLNode::RemoveAttribute(const ZXMLKey& key)
{
    if (ZXMLAttribute* attribute = attributes_.Find(key))
        ReleaseAttributeNode(attribute, false);
}

void ZXMLNode::ReleaseAttributeNode(ZXMLAttribute* attribute, bool keep)
{
    // The cache must go even when the attribute is kept, because it may then belong to another
    // owner and no longer to this element.
    if (attributeCache_ == attribute)
        attributeCache_ = nullptr;
    ReleaseAttributeNode(attributes_, attribute, keep);
}

// Works on a bare list and knows no element, so it cannot clear an attribute cache. For an
// attribute of an element use the member overload, which does that first.
void ZXMLNode::ReleaseAttributeNode(ZAttributeList& list, ZXMLAttribute* attribute, bool keep) noexcept
{
    list.Unlink(attribute);
    if (!keep)
        ZXMLAttribute::Dispose(attribute);
}

void ZXMLNode::ReleaseAttributeList(ZAttributeList& list, bool unlinkOnly) noexcept
{
    if (!unlinkOnly)
    {
        if (list.GetFirst() != nullptr)
        {
            // One stock serves the whole list; an empty list does not create one at all.
            ZObjectPoolStock stock(ZAttributeNodePool::Instance());
            DisposeAttributes(list, stock);
        }
        return;
    }
    for (ZXMLAttribute* attribute = list.GetFirst(); attribute != nullptr;)
    {
        // Read before the links are cleared, or the walk would end after the first entry. The
        // attributes stay alive here and belong to whoever still holds pointers to them.
        ZXMLAttribute* next = attribute->next;
        attribute->previous = nullptr;
        attribute->next = nullptr;
        attribute = next;
    }
    list.Forget();
}

void ZXMLNode::DisposeAttributes(ZAttributeList& list, ZObjectPoolStock& stock) noexcept
{
    // Last to first: the reverse of the order in which a reader took the slots (see ZObjectPoolStock).
    for (ZXMLAttribute* attribute = list.GetLast(); attribute != nullptr;)
    {
        // Taken before the entry is destroyed and its slot handed to the stock, after which the
        // link may not be read.
        ZXMLAttribute* previous = attribute->previous;
        std::destroy_at(attribute);
        stock.Release(attribute);
        attribute = previous;
    }
    list.Forget();
}

void ZXMLNode::ReleaseAttribute(ZXMLAttribute& attribute) noexcept
{
    attribute.value.Clear();
    attribute.key.Reset();
}

// ---- The element's own value ----

void ZXMLNode::SetValueBytes(const void* bytes, int64_t count, bool compress)
{
    value_.SetBinary(bytes, count, compress);
}

void ZXMLNode::WriteValueTo(ZStream& target, bool inflateText) const
{
    if (value_.IsEmpty())
        return;
    value_.WriteBinaryTo(target, inflateText, true, std::numeric_limits<int64_t>::max());
    try
    {
        target.Seek(0, ZStream::kSeekStart);
    }
    catch (const ZException&)
    {
        // Streams that cannot seek back are still fully written.
    }
}

int64_t ZXMLNode::GetValueBytes(void* dest, int32_t count, bool inflateText, int32_t mode) const
{
    // A negative count is treated as 0, which keeps the conversions to size_t below from turning
    // into huge lengths.
    if (count < 0)
        count = 0;
    auto* bytes = static_cast<uint8_t*>(dest);
    if (value_.IsEmpty())
    {
        // An empty value zeroes dest in mode 1 too, unlike a short value, whose tail mode 1 leaves
        // untouched.
        if (mode != 0 && count > 0)
            std::memset(bytes, 0, size_t(count));
        return 0;
    }
    int64_t n = 0;
    try
    {
        ZMemoryStream stream;
        stream.AttachMemory(bytes, count);
        n = value_.WriteBinaryTo(stream, inflateText, true, count);
        if (n < count)
        {
            if (mode == 0)
                throw ZException("Value doesn't have correct format.");
            // With 5 bytes of value, count 8 and mode 2, n is 5, bytes 5 to 7 are zeroed and 5 is
            // returned.
            if (mode != 1)
                std::memset(bytes + n, 0, size_t(count - n));
        }
    }
    catch (const ZException&)
    {
        // Also passes on the exception thrown above for a short value. In the other modes a
        // failure part way through wipes whatever was already written to dest, so the caller sees
        // zeros and a result of 0, never half a value.
        if (mode == 0)
            throw;
        if (count > 0)
            std::memset(bytes, 0, size_t(count));
        return 0;
    }
    return n;
}

// ---- Children ----

bool ZXMLNode::IsNamed(const ZString& name) const { return NamesEqual(name_.Get(), name); }

ZXMLNode* ZXMLNode::FindSubItem(const ZString& name) const
{
    for (ZXMLNode* child = children_.first_; child != nullptr; child = child->next_)
    {
        if (NamesEqual(child->name_.Get(), name))
            return child;
    }
    return nullptr;
}

bool ZXMLNode::HasSubItem(const ZString& name)
{
    subitemCache_ = FindSubItem(name);
    return subitemCache_ != nullptr;
}

bool ZXMLNode::HasSubItemPath(const ZString& name)
{
    for (ZXMLNode* child = children_.first_; child != nullptr; child = child->next_)
    {
        // A child is tested before its own descendants, and its whole subtree before its next
        // sibling. If root holds a and x, and a holds another x, the search for x returns the one
        // inside a. Elements searched without success have their cache set to null on the way.
        if (NamesEqual(child->name_.Get(), name))
        {
            subitemCache_ = child;
            return true;
        }
        if (child->HasSubItemPath(name))
        {
            subitemCache_ = child->subitemCache_;
            return true;
        }
    }
    subitemCache_ = nullptr;
    return false;
}

ZXMLNode& ZXMLNode::GetCachedSubItem()
{
    if (subitemCache_ == nullptr)
        throw ZException("There is no subitem in the cache. Previous call to HasSubItem probably did not succeed.");
    return *subitemCache_;
}

ZXMLNode& ZXMLNode::AppendChild(const ZString& name)
{
    // Kept in the holder until it is linked, so a throw while the name is set leaves the tree
    // unchanged. LinkChild cannot throw, and release then passes ownership to the tree.
    PooledNode child(NewPooled());
    child->name_.Set(name);
    LinkChild(child.get());
    return *child.release();
}

// The string is not moved from: the name is made from it as a const reference, so the caller's
// string stays intact.
ZXMLNode& ZXMLNode::AppendChild(ZString&& name, ZObjectPoolStock& stock)
{
    return AppendChild(static_cast<const ZString&>(name), stock);
}

ZXMLNode& ZXMLNode::AppendChild(const ZString& name, ZObjectPoolStock& stock)
{
    // The name first: making it may throw, and a slot taken would then be lost to the stock.
    const ZXMLElementName shared(name);
    return AppendChild(shared, stock);
}

ZXMLNode& ZXMLNode::SubItem(const ZString& name)
{
    if (ZXMLNode* child = FindSubItem(name))
        return *child;
    return AppendChild(name);
}

ZXMLNode& ZXMLNode::GetRequiredSubItem(const ZString& name) const
{
    ZXMLNode* child = FindSubItem(name);
    if (child == nullptr)
        ThrowWithName("Could not find required subitem ({0}).", name);
    return *child;
}

ZXMLNode* ZXMLNode::FindSubItemWithAttribute(const ZString& name, const ZString& attributeName, const ZVariant& value)
{
    const ZXMLKey key(attributeName);
    for (ZXMLNode* child = children_.first_; child != nullptr; child = child->next_)
    {
        // The order of the tests matters: HasAttribute fills the child's cache, which the next
        // test reads without a null check. A child with the right name but another value is passed
        // over, so several children of one name can be told apart by the attribute.
        if (NamesEqual(child->name_.Get(), name) && child->HasAttribute(key) &&
            child->attributeCache_->value.Compare(value) == 0)
            return child;
    }
    return nullptr;
}

ZXMLNode& ZXMLNode::FindSubItemByAttribute(const ZString& name, const ZString& attributeName, const ZVariant& value)
{
    if (ZXMLNode* child = FindSubItemWithAttribute(name, attributeName, value))
        return *child;
    // The new child gets its name and attribute before it is linked, so a failure never leaves a
    // child in the tree that lacks the attribute it was made for.
    PooledNode child(NewPooled());
    child->name_.Set(name);
    child->SetAttribute(ZXMLKey(attributeName), value);
    LinkChild(child.get());
    return *child.release();
}

ZXMLNode* ZXMLNode::FindSubItemWithValue(const ZString& name, const ZString& text) const
{
    // The text is wrapped once for the whole search; what counts as equal for a child whose value
    // has another type is decided by ZVariant::Compare.
    const ZVariant wanted(text);
    for (ZXMLNode* child = children_.first_; child != nullptr; child = child->next_)
    {
        if (NamesEqual(child->name_.Get(), name) && child->value_.Compare(wanted) == 0)
            return child;
    }
    return nullptr;
}

int32_t ZXMLNode::CountSubItemsRecursive(const ZString& name) const
{
    int32_t count = 0;
    for (const ZXMLNode* child = children_.first_; child != nullptr; child = child->next_)
    {
        if (NamesEqual(child->name_.Get(), name))
            ++count;
        // A matching child is searched as well, so an item nested in another item gives 2, not 1.
        count += child->CountSubItemsRecursive(name);
    }
    return count;
}

void ZXMLNode::ClearSubItems()
{
    // Clears this element's own cache and those of its ancestors, but an ancestor's cache that
    // holds this element stays valid. An object attached to the child list is kept, unlike in
    // DeleteChildren.
    ForgetSubtreeInCaches(this, false);
    FreeChildList(children_, false);
}

void ZXMLNode::RemoveSubItems(const ZString& name)
{
    ZXMLNode* child = children_.first_;
    while (child != nullptr)
    {
        // Read first, because Remove destroys the child together with its links.
        ZXMLNode* next = child->next_;
        if (NamesEqual(child->name_.Get(), name))
            children_.Remove(child, false);
        child = next;
    }
}

void ZXMLNode::Delete()
{
    // A root belongs to its owner, not to the pool.
    if (parent_ == nullptr)
        return;
    // Destroys this object and returns its slot, so neither this function nor its caller may touch
    // the element afterwards.
    parent_->children_.Remove(this, false);
}

void ZXMLNode::MoveChild(int32_t from, int32_t to)
{
    if (from == to || children_.count_ < 2 || from < 0 || from >= children_.count_)
        return;
    ZXMLNode* moved = children_.first_;
    for (int32_t i = 0; i < from; ++i)
        moved = moved->next_;
    // The target is found with the moved child already out of the list. For A B C D, moving 0 to 2
    // leaves B C D, where position 2 is D; inserting before D gives B C A D, with A at position 2.
    // Moving 0 to 3 finds no such position among the remaining three, so A is appended.
    children_.Unlink(moved);
    ZXMLNode* before = nullptr;
    if (to <= 0)
        before = children_.first_;
    else if (to < children_.count_)
    {
        before = children_.first_;
        for (int32_t i = 0; i < to; ++i)
            before = before->next_;
    }
    if (before == nullptr)
    {
        children_.Append(moved);
        return;
    }
    // Unlink lowered the count and cleared the sibling links but kept the parent, so only the
    // links and the count have to be restored here. Append does the same for the other path.
    moved->next_ = before;
    moved->previous_ = before->previous_;
    if (before->previous_ != nullptr)
        before->previous_->next_ = moved;
    else
        children_.first_ = moved;
    before->previous_ = moved;
    ++children_.count_;
}

void ZXMLNode::DeleteChildren()
{
    ForgetSubtreeInCaches(this, false);
    FreeChildList(children_, false);
    children_.attachment_.Release();
}

void ZXMLNode::DeleteChildList(ZXMLNodeList& list, bool unlinkOnly) noexcept
{
    ZXMLNode* first = list.first_;
    // Tells the child list of a living element from a stand-alone list by comparing addresses:
    // only the former has ancestors whose caches may point into it.
    if (first != nullptr && first->parent_ != nullptr && &first->parent_->children_ == &list)
        first->parent_->ForgetSubtreeInCaches(first->parent_, false);
    FreeChildList(list, unlinkOnly);
}

void ZXMLNode::FreeChildList(ZXMLNodeList& list, bool unlinkOnly) noexcept
{
    ZXMLNode* element = list.first_;
    ZXMLNode* last = list.last_;
    // The list is emptied before anything is freed, and the saved pointers carry on. FreeElements
    // needs just the last element, as it works backwards and stops at the null previous link of
    // the first.
    list.first_ = nullptr;
    list.last_ = nullptr;
    list.count_ = 0;
    if (!unlinkOnly)
    {
        if (last != nullptr)
            FreeElements(last);
        return;
    }
    while (element != nullptr)
    {
        ZXMLNode* next = element->next_;
        // Only the sibling links are cleared; each element keeps its parent pointer.
        element->previous_ = nullptr;
        element->next_ = nullptr;
        element = next;
    }
}

void ZXMLNode::ReleaseAttachments() noexcept
{
    attachment_.Release();
    attributes_.GetAttachment().Release();
}

void ZXMLNode::ReleaseOwnParts(ZObjectPoolStock& attributes) noexcept
{
    attachment_.Release();
    DisposeAttributes(attributes_, attributes);
    attributes_.GetAttachment().Release();
    value_.Clear();
    name_.Reset();
    attributeCache_ = nullptr;
    subitemCache_ = nullptr;
}

void ZXMLNode::FreeElements(ZXMLNode* last) noexcept
{
    // Without recursion, one pool lock per batch of slots, and in the reverse of the order in which a
    // reader builds a tree (an element, its attributes, then its children), so that the slots return
    // in address order (see ZObjectPoolStock). An element's children are taken from last to first, the
    // first child leading back to the element; when it comes up again its own parts and slot go.
    // Attached objects are still deleted parent first, as destruction does.
    // Every slot goes back to its pool without its destructor, so only what holds something of its own
    // is released and nothing else is reset: of the elements only those with children are written to
    // (the links back), and no attribute.
    ZObjectPoolStock nodes(ZXMLNodePool::Instance());
    ZObjectPoolStock attributes(ZAttributeNodePool::Instance());
    const size_t nodeSlot = ZXMLNodePool::Instance().GetSlotBytes();
    ZObjectPool& attributePool = ZAttributeNodePool::Instance();
    const size_t attributeSlot = attributePool.GetSlotBytes();
    // The attribute slots given back are gathered here in locals: they come as runs of neighbours
    // (see ZObjectPool), which the stock then takes whole.
    uint8_t* attributeRun = nullptr;
    size_t attributeRunCount = 0;
    // Gathers count neighbouring slots from slot into the run when they end where it begins.
    const auto gather = [&](uint8_t* slot, size_t count)
    {
        // Slots arrive from high to low addresses, so a run grows downwards. With a run of 2
        // starting at slot 7, gathering 2 from slot 5 ends exactly at 7 and makes a run of 4 from
        // slot 5. Gathering 2 from slot 1 next ends at 3, so the run of 4 is released and a new
        // one starts. The initial null run matches no slot, and its count of 0 keeps it from being
        // released.
        if (slot + count * attributeSlot == attributeRun) [[likely]]
        {
            attributeRunCount += count;
        }
        else
        {
            if (attributeRunCount > 0)
                attributes.ReleaseRun(attributeRun, attributeRunCount);
            attributeRunCount = count;
        }
        attributeRun = slot;
    };
    ZXMLNode* work = last;
    while (work != nullptr)
    {
        ZXMLNode* element = work;
        // Owned attachments are rare: the slots are only read to tell.
        if (element->attachment_.mode == ZXMLAttachment::kOwned ||
            element->attributes_.GetAttachment().mode == ZXMLAttachment::kOwned)
            element->ReleaseAttachments();
        ZXMLNodeList& children = element->children_;
        if (children.last_ != nullptr)
        {
            // The first child's unused previous link becomes the way back up. For P with children
            // A and B the visits are P, B, A and P again; the second time P's list is empty, so
            // the code below frees P and goes on to P's previous sibling, or to its parent through
            // the same kind of link.
            children.first_->previous_ = element;
            work = children.last_;
            children.first_ = nullptr;
            children.last_ = nullptr;
            continue;
        }
        // A reader takes an element's leaf siblings and an element's attributes in address order, so
        // each one's predecessor is usually the slot just before it.
        work = platform::FollowGuessed(element->previous_, SlotBefore(element, nodeSlot));
        const ZAttributeList& list = element->attributes_;
        auto* const firstSlot = reinterpret_cast<uint8_t*>(list.GetFirst());
        const size_t count = size_t(list.GetCount());
        if (count != 0 && list.IsInSlotOrder() && !attributePool.MayHoldAny(firstSlot, count)) [[likely]]
        {
            // Neighbouring slots none of which holds anything of its own (as a reader makes them, unless
            // changed since): they go back without being read.
            gather(firstSlot, count);
        }
        else if (count != 0)
        {
            for (ZXMLAttribute* attribute = list.GetLast(); attribute != nullptr;)
            {
                ZXMLAttribute* previous =
                    platform::FollowGuessed(attribute->previous, SlotBefore(attribute, attributeSlot));
                std::destroy_at(&attribute->key);
                attribute->value.ReleaseForReuse();
                // Handed over one slot at a time, but neighbours still join into a run, so a list
                // that had to be read entry by entry can go back to the stock whole.
                gather(reinterpret_cast<uint8_t*>(attribute), 1);
                attribute = previous;
            }
            // Their slots hold nothing now; the bits are cleared while the slots are still ours.
            if (list.IsInSlotOrder())
                attributePool.ForgetHolders(firstSlot, count);
        }
        std::destroy_at(&element->value_);
        std::destroy_at(&element->name_);
        // Reached only once the children are gone, the same order as in DeleteChildren.
        if (children.attachment_.mode == ZXMLAttachment::kOwned)
            children.attachment_.Release();
        // The next element to visit was read from the previous link above, so the slot is not
        // needed any more.
        nodes.Release(element);
    }
    // The last run has no following gather to push it out; without this its slots would never
    // reach the pool.
    if (attributeRunCount > 0)
        attributes.ReleaseRun(attributeRun, attributeRunCount);
}

// ---- The whole element ----

void ZXMLNode::Destroy() noexcept
{
    // An ancestor's cache that holds this element itself may stay, because the element remains in
    // its tree, only emptied.
    ForgetSubtreeInCaches(this, false);
    ReleaseContents();
}

// Also the body of the destructor. The element's own attachments and attributes go before the
// children, and the child list's attachment goes last.
void ZXMLNode::ReleaseContents() noexcept
{
    {
        // The scope ends this stock before FreeChildList, which sets up its own stock on the same
        // pool.
        ZObjectPoolStock attributes(ZAttributeNodePool::Instance());
        ReleaseOwnParts(attributes);
    }
    FreeChildList(children_, false);
    children_.attachment_.Release();
}

void ZXMLNode::Clear()
{
    value_.Clear();
    attributeCache_ = nullptr;
    ReleaseAttributeList(attributes_, false);
    ForgetSubtreeInCaches(this, false);
    FreeChildList(children_, false);
    subitemCache_ = nullptr;
    // The complement is an int, and the cast cuts it to 0xFC: flags of 7 become 4, so bits set
    // beyond the two kind bits survive.
    flags_ &= uint8_t(~kKindFlags);
}

ZXMLNode* ZXMLNode::NewCopy(const ZXMLNode& source, bool deep)
{
    // The holder frees a partly made copy, children included, if a later step throws. Flags and
    // the element's attachment are not copied, and the parent stays null until the caller links
    // the result.
    PooledNode copy(NewPooled());
    copy->name_ = source.name_;
    copy->value_.Assign(source.value_);
    copy->attributes_.CopyFrom(source.attributes_);
    if (deep)
        CopyChildren(*copy, source, nullptr);
    return copy.release();
}

void ZXMLNode::CopyChildren(ZXMLNode& target, const ZXMLNode& source, ZXMLNode* parent)
{
    // Assign and MergeAttributes pass the target's present parent, so it keeps its place in the
    // tree; NewCopy passes null, and LinkChild sets the real parent later.
    target.parent_ = parent;
    // Stop at the child that was last when we started, so copying into source's own subtree ends.
    const ZXMLNode* last = source.children_.last_;
    for (const ZXMLNode* child = source.children_.first_; child != nullptr; child = child->next_)
    {
        // Each child is copied completely before it is linked, so a target inside that child does
        // not meet its own copy. Merging an element with children A B into itself gives A B A B:
        // the loop stops at the original B and never reaches the new ones.
        target.LinkChild(NewCopy(*child, true));
        if (child == last)
            break;
    }
}

void ZXMLNode::Assign(const ZXMLNode& other)
{
    if (&other == this)
        return;
    if (IsWithin(&other, this))
    {
        // Clear would destroy other: copy it out first.
        PooledNode snapshot(NewCopy(other, true));
        // Runs the plain path below, since the snapshot has no parent and so cannot lie within
        // this element.
        Assign(*snapshot);
        return;
    }
    Clear();
    name_ = other.name_;
    value_.Assign(other.value_);
    attributes_.Assign(other.attributes_);
    CopyChildren(*this, other, parent_);
}

void ZXMLNode::TakeContents(ZXMLNode& source)
{
    // Has to come before the subtree test, which is true for an element and itself and would
    // throw.
    if (&source == this)
        return;
    if (IsWithin(this, &source))
        throw ZException("Cannot move an XML element into its own subtree.", kErrorInvalidArgument);
    if (IsWithin(&source, this))
    {
        // Clear would destroy source: move its contents out of this subtree first.
        ZXMLNode outside;
        // The contents are parked in a temporary root outside both elements. The second call then
        // clears this element, which destroys source along with the rest of the old subtree, so in
        // this case the caller must not use source afterwards.
        outside.TakeContents(source);
        TakeContents(outside);
        return;
    }
    // Ancestors of source may cache elements that now move here; their caches would outlive them.
    source.ForgetSubtreeInCaches(&source, false);
    // The attributes are about to belong to this element, so source may not keep pointing at one
    // of them.
    source.attributeCache_ = nullptr;
    Clear();
    name_ = source.name_;
    value_ = std::move(source.value_);
    // Makes source's value empty whatever state the move left it in.
    source.value_.Clear();
    attributes_.MoveAllFrom(source.attributes_);
    // Only the direct children name source as their parent; deeper elements hang from them and
    // need no change, nor do the sibling links.
    for (ZXMLNode* child = source.children_.first_; child != nullptr; child = child->next_)
        child->parent_ = this;
    // Leaving source's list empty is what transfers ownership: otherwise source's destructor would
    // free the elements that now live here.
    children_.first_ = std::exchange(source.children_.first_, nullptr);
    children_.last_ = std::exchange(source.children_.last_, nullptr);
    children_.count_ = std::exchange(source.children_.count_, 0);
}

void ZXMLNode::MergeAttributes(const ZXMLNode& other)
{
    // Merging an element with itself changes no attribute, so that part is skipped, while its
    // children are still copied and appended.
    if (&other != this)
    {
        for (const ZXMLAttribute* a = other.attributes_.GetFirst(); a != nullptr; a = a->next)
            SetAttribute(a->key, a->value);
    }
    CopyChildren(*this, other, parent_);
}

int32_t ZXMLNode::Compare(ZXMLNode& other)
{
    // Equal counts let the attribute loop below look in one direction only, provided the keys
    // within an element are distinct. The 1 returned here and for a missing attribute just means
    // different and gives no order.
    if (attributes_.GetCount() != other.attributes_.GetCount() || children_.count_ != other.children_.count_)
        return 1;
    if (int32_t result = CompareTextNoCase(name_.Get(), other.name_.Get()))
        return result;
    if (int32_t result = value_.Compare(other.value_))
        return result;
    for (const ZXMLAttribute* a = attributes_.GetFirst(); a != nullptr; a = a->next)
    {
        // Looks the key up by name, so a=1 b=2 equals b=2 a=1. It also fills the cache of other
        // that the next comparison reads.
        if (!other.HasAttribute(a->key))
            return 1;
        if (int32_t result = a->value.Compare(other.attributeCache_->value))
            return result;
    }
    // Children are paired by position, so the same children in another order compare as different.
    ZXMLNode* mine = children_.first_;
    ZXMLNode* theirs = other.children_.first_;
    for (; mine != nullptr && theirs != nullptr; mine = mine->next_, theirs = theirs->next_)
    {
        if (int32_t result = mine->Compare(*theirs))
            return result;
    }
    return 0;
}
