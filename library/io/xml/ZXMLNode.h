#pragma once
// ZXMLNode: one element of the in-memory tree behind every settings file, preset, saved state, GUI
// description and resource index: a name, one typed value, ordered attributes and ordered children.
//
// A root is an ordinary object owned by its creator; every element below it comes from the node pool
// and every attribute from the attribute pool. A tree has no lock: its users serialise access to it.
//
// Readers look up with the const FindAttribute / FindSubItem / GetAttributeText. The one-entry caches are
// for the places that need them: HasAttribute / HasSubItem (and the lookups that fill a cache as a side
// effect) remember what they found, which writes to the tree, and GetCachedAttribute / GetCachedSubItem read it.
// Removing an attribute or element clears every cache that pointed at it.

#include "library/core/containers/ZObjectPool.h"
#include "library/core/strings/ZString.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"

#include <cstddef>
#include <cstdint>

class ZSearchQuery;
class ZStream;

// The shared pool of elements. Any thread.
class ZXMLNodePool
{
public:
    static ZObjectPool& Instance();
    static void* Allocate() { return Instance().Allocate(); }
    static void* AllocateFrom(ZObjectPool& pool) { return pool.Allocate(); }
    static void Release(void* slot) { Instance().Release(slot); }
    // As ZAttributeNodePool::FetchAhead, for elements.
    static void FetchAhead(const void* slot) noexcept;
};

// The child list of an element: {first, last, count, attachment}, doubly linked through the siblings.
class ZXMLNodeList
{
public:
    ZXMLNode* GetFirst() const { return first_; }
    ZXMLNode* GetLast() const { return last_; }
    int32_t GetCount() const { return count_; }
    ZXMLAttachment& GetAttachment() { return attachment_; }

    // Unlinks element (count - 1, its sibling links null, its parent pointer kept); unless keep, destroys
    // it and returns it to the node pool. Caches of the element's ancestors that point into it are cleared.
    void Remove(ZXMLNode* element, bool keep);

private:
    friend class ZXMLNode;
    friend class ZXMLSubItemIterator;
    friend class ZXMLTreeIterator;

    void Append(ZXMLNode* element) noexcept;
    void Unlink(ZXMLNode* element) noexcept;

    ZXMLNode* first_ = nullptr;
    ZXMLNode* last_ = nullptr;
    int32_t count_ = 0;
    ZXMLAttachment attachment_;
};

class ZXMLNode
{
public:
    // Flag bits 0 and 1: set by users on a root to tell what kind of tree it is; the tree only clears them.
    static constexpr uint8_t kKindFlags = 3;

    // An empty root: no name, the empty text value, no attributes, no children.
    ZXMLNode() = default;
    explicit ZXMLNode(const ZString& name) { name_.Set(name); }
    ZXMLNode(const ZXMLNode&) = delete;
    ZXMLNode& operator=(const ZXMLNode&) = delete;
    ~ZXMLNode() { ReleaseContents(); }

    // ---- Pooled elements ----
    // A new unlinked element from the node pool.
    static ZXMLNode* NewPooled();
    // Destroys a pooled element (with its subtree) and returns it to the pool; null does nothing.
    static void DeletePooled(ZXMLNode* element) noexcept;

    // ---- Data ----
    const ZString& GetName() const { return name_.Get(); }
    // Whether the element is named name as FindSubItem compares names (case and accents aside).
    bool IsNamed(const ZString& name) const;
    void SetName(const ZString& name) { name_.Set(name); }
    // The same sharing name's record (the readers' form).
    void SetName(const ZXMLElementName& name) { name_ = name; }
    ZVariant& GetValue() { return value_; }
    const ZVariant& GetValue() const { return value_; }
    ZXMLNode* GetParent() const { return parent_; }
    ZXMLNode* GetPrevious() const { return previous_; }
    ZXMLNode* GetNext() const { return next_; }
    ZXMLNode* GetFirstChild() const { return children_.first_; }
    ZXMLNode* GetLastChild() const { return children_.last_; }
    int32_t GetChildCount() const { return children_.count_; }
    const ZXMLNodeList& GetChildren() const { return children_; }
    ZXMLNodeList& GetChildren() { return children_; }
    const ZAttributeList& GetAttributes() const { return attributes_; }
    int32_t GetAttributeCount() const { return attributes_.GetCount(); }
    uint8_t GetFlags() const { return flags_; }
    void SetFlags(uint8_t flags) { flags_ = flags; }
    ZXMLAttachment& GetAttachment() { return attachment_; }
    ZXMLAttachment& GetChildListAttachment() { return children_.attachment_; }
    ZXMLAttachment& GetAttributeListAttachment() { return attributes_.GetAttachment(); }

    // 0 when the keys are equal: hashes first (their wrapped difference), then the names ignoring case
    // and accents over their whole length.
    static int32_t CompareKey(const ZXMLKey& a, const ZXMLKey& b) noexcept;

    // ---- Names ----
    // The one rule for element and attribute names that every document reader accepts and every
    // document writer writes, so that whatever loads saves and loads again in every form: one or more
    // characters from U+0021 to U+00FF, none of ! " / < = >, the first not '?'. ZBX holds such a name
    // byte for byte, XML text as its UTF-8, and both read it back unchanged.
    static constexpr bool IsNameChar(uint32_t c) noexcept
    {
        return c > 0x20 && c <= 0xFF && c != '!' && c != '"' && c != '/' && c != '<' && c != '=' && c != '>';
    }
    template <int N>
    static bool IsStorableName(const ZStringStorage<N>& name) noexcept
    {
        const int32_t length = name.Length();
        if (length == 0 || name.At(0) == u'?')
            return false;
        for (int32_t i = 0; i < length; ++i)
        {
            if (!IsNameChar(name.At(i)))
                return false;
        }
        return true;
    }

    // ---- Attributes ----
    // The first attribute with an equal key takes a copy of value (keeping its spelling); otherwise a new
    // attribute is appended with a copy of the key's name (hash recomputed) and of value.
    void SetAttribute(const ZXMLKey& key, const ZVariant& value);
    // The value of the first attribute with an equal key, or null; the cache is not touched. The form for reading:
    //   if (const ZVariant* size = node.FindAttribute("size")) width = size->ToInt32();
    const ZVariant* FindAttribute(const ZXMLKey& key) const;
    ZVariant* FindAttribute(const ZXMLKey& key);
    // Finds the first attribute with an equal key and caches it (null when there is none).
    bool HasAttribute(const ZXMLKey& key);
    // The value of the cached attribute; throws when the last lookup failed.
    ZVariant& GetCachedAttribute();
    // Throws "Could not find required attribute ({0})." when absent; the cache is not touched.
    ZVariant& GetRequiredAttribute(const ZXMLKey& key);
    // The attribute's value as text, or defaultText when absent.
    ZString GetAttributeText(const ZXMLKey& key, const ZString& defaultText) const;
    // Removes and destroys the first attribute with an equal key; nothing when there is none.
    void RemoveAttribute(const ZXMLKey& key);
    // Unlinks one of this element's attributes; unless keep, destroys it (the caller owns it otherwise).
    void ReleaseAttributeNode(ZXMLAttribute* attribute, bool keep);
    // Moves every entry of source, in order, to the end of this element's attributes (a reader's hand-off).
    void AdoptAttributes(ZAttributeList& source) noexcept { attributes_.MoveAllFrom(source); }

    // The same steps on a stand-alone list. Unlink (count - 1, links null); unless keep, destroy.
    static void ReleaseAttributeNode(ZAttributeList& list, ZXMLAttribute* attribute, bool keep) noexcept;
    // unlinkOnly: every entry's links become null; otherwise every entry is destroyed. Then the list is
    // empty; its attachment slot is not touched.
    static void ReleaseAttributeList(ZAttributeList& list, bool unlinkOnly) noexcept;
    // Releases the value and the key's name of one attribute; the entry stays with the caller.
    static void ReleaseAttribute(ZXMLAttribute& attribute) noexcept;

    // ---- The element's own value ----
    // count > 0: a binary value (deflated with compress); otherwise the empty text.
    void SetValueBytes(const void* bytes, int64_t count, bool compress);
    // Writes a non-empty value's bytes, then seeks target to its start (a failing seek is ignored).
    void WriteValueTo(ZStream& target, bool inflateText) const;
    // Up to count bytes of the value into dest. mode 0: an empty value delivers 0 and leaves dest alone,
    // a short value throws "Value doesn't have correct format."; mode 1: a short value is accepted;
    // other modes: the rest of dest is zeroed. Modes other than 0 never throw: dest is zeroed instead.
    int64_t GetValueBytes(void* dest, int32_t count, bool inflateText, int32_t mode) const;

    // ---- Children ----
    // First child with an equal name (ignoring case and accents), cached.
    bool HasSubItem(const ZString& name);
    // Depth-first search of the descendants; every element on the path caches the element found.
    bool HasSubItemPath(const ZString& name);
    // The cached child; throws when the last lookup failed.
    ZXMLNode& GetCachedSubItem();
    // The first child with an equal name, appended empty when there is none.
    ZXMLNode& SubItem(const ZString& name);
    ZXMLNode* FindSubItem(const ZString& name) const;
    // Throws "Could not find required subitem ({0})." when absent.
    ZXMLNode& GetRequiredSubItem(const ZString& name) const;
    // The first child named name whose attribute attributeName equals value; each child of that name
    // examined keeps the attribute found (or null) in its cache.
    ZXMLNode* FindSubItemWithAttribute(const ZString& name, const ZString& attributeName, const ZVariant& value);
    // As FindSubItemWithAttribute, appending a new child with that attribute when none qualifies.
    ZXMLNode& FindSubItemByAttribute(const ZString& name, const ZString& attributeName, const ZVariant& value);
    // The first child named name whose own value equals the text.
    ZXMLNode* FindSubItemWithValue(const ZString& name, const ZString& text) const;
    // Descendants (not this element) with an equal name.
    int32_t CountSubItemsRecursive(const ZString& name) const;
    // A new pooled element named name appended as the last child.
    ZXMLNode& AppendChild(const ZString& name);
    // The same with the element taken from stock (a stock of the node pool): the readers' bulk form.
    ZXMLNode& AppendChild(ZString&& name, ZObjectPoolStock& stock);
    ZXMLNode& AppendChild(const ZString& name, ZObjectPoolStock& stock);
    ZXMLNode& AppendChild(const ZXMLElementName& name, ZObjectPoolStock& stock);
    // Links an attribute built by the caller (from the attribute pool) at the end of the attributes.
    void AppendAttribute(ZXMLAttribute* attribute) noexcept { attributes_.Append(attribute); }
    // Links a run of attributes built by the caller at the end (see ZAttributeList::AppendSlotRun).
    void AppendAttributeRun(ZXMLAttribute* first, ZXMLAttribute* last) noexcept
    {
        attributes_.AppendSlotRun(first, last);
    }
    // Destroys every child.
    void ClearSubItems();
    // Removes and destroys every child with an equal name, keeping the others in order.
    void RemoveSubItems(const ZString& name);
    // Unlinks this element from its parent and destroys it with its pool slot. Only for elements below
    // a root (a root is destroyed by its owner).
    void Delete();
    // Moves the child at position from (counted from 0, which must exist) so that it ends at position to of the
    // children: at or below 0 first, at or beyond the end last. Equal positions or fewer than two children: nothing.
    void MoveChild(int32_t from, int32_t to);
    // Destroys every child, then an owned object attached to the child list.
    void DeleteChildren();
    // unlinkOnly: every element's sibling links become null; otherwise every element is destroyed. The
    // list becomes empty; its attachment slot is not touched. Caches are the caller's business.
    static void DeleteChildList(ZXMLNodeList& list, bool unlinkOnly) noexcept;

    // ---- The whole element ----
    // Releases everything the element holds (attachments, attributes, value, name, children); the
    // element is empty afterwards and keeps its place in its tree.
    void Destroy() noexcept;
    // Empties value, attributes and children, clears both caches and flag bits 0 and 1; keeps the name,
    // the parent, the siblings and the attachment slots.
    void Clear();
    // A deep copy of other in this element's own place.
    void Assign(const ZXMLNode& other);
    // Assign without copying: source's children (their parent becomes this) and attributes are relinked
    // here and its value moved; the name is copied. source is left without value, attributes and
    // children, keeping its name, flags and attachment slots. The caches of both are cleared. source may
    // lie inside this element's subtree; this element must not lie inside source's subtree ("Cannot move
    // an XML element into its own subtree.", invalid argument).
    void TakeContents(ZXMLNode& source);
    // SetAttribute for each of other's attributes, then deep copies of other's children appended.
    void MergeAttributes(const ZXMLNode& other);
    // Deep copies of source's children appended to target's; target's parent becomes parent.
    static void CopyChildren(ZXMLNode& target, const ZXMLNode& source, ZXMLNode* parent);
    // 0 when the two subtrees are equal (attributes in any order, children in order). Leaves other's
    // attribute cache at the last attribute looked up.
    int32_t Compare(ZXMLNode& other);

    // ---- Search, sorting and random merge ----
    // Descendants named name whose "<firstAttribute text> <secondAttribute text>" matches query.
    int32_t CountMatchingSubItems(const ZString& name, const ZString& firstAttribute, const ZString& secondAttribute,
                                  const ZSearchQuery& query) const;
    // Stable reordering of the children by the text of an attribute (absent: empty text), ignoring
    // case and accents.
    void SortSubItems(const ZString& attributeName);
    // Mixes other into this element at random (the process-wide random state); other is consumed.
    void RandomMerge(ZXMLNode& other, bool recurse);

    // Binary document reading and writing (Load, WriteZBX) and the XML text form belong to the
    // document loader and the XML reader and writer.

private:
    friend class ZXMLNodeList;
    friend class ZXMLSubItemIterator;
    friend class ZXMLTreeIterator;

    // A pooled deep copy of source (name, value, attributes; children when deep) with empty caches.
    static ZXMLNode* NewCopy(const ZXMLNode& source, bool deep);
    void LinkChild(ZXMLNode* child) noexcept;
    // Clears the subitem cache of this element and of its ancestors wherever it points into the
    // subtree of top (top itself included when includingTop).
    void ForgetSubtreeInCaches(const ZXMLNode* top, bool includingTop) noexcept;
    // Destroy without looking at the ancestors' caches (callers have done that for the whole subtree).
    void ReleaseContents() noexcept;
    static void FreeChildList(ZXMLNodeList& list, bool unlinkOnly) noexcept;
    // Destroys last, its preceding siblings and all their descendants, returning every slot.
    static void FreeElements(ZXMLNode* last) noexcept;
    // The element's and its attribute list's attached objects.
    void ReleaseAttachments() noexcept;
    // Attachments, attributes, value and name; the children stay.
    void ReleaseOwnParts(ZObjectPoolStock& attributes) noexcept;
    static void DisposeAttributes(ZAttributeList& list, ZObjectPoolStock& stock) noexcept;
    static bool IsWithin(const ZXMLNode* element, const ZXMLNode* top) noexcept;

    ZXMLNode* previous_ = nullptr;
    ZXMLNode* next_ = nullptr;
    ZXMLNode* parent_ = nullptr;
    ZXMLNodeList children_;
    ZXMLElementName name_;
    ZVariant value_;
    ZAttributeList attributes_;
    ZXMLAttribute* attributeCache_ = nullptr;
    ZXMLNode* subitemCache_ = nullptr;
    uint8_t flags_ = 0;
    ZXMLAttachment attachment_;
};

inline void ZXMLNodePool::FetchAhead(const void* slot) noexcept
{
    const char* ahead = static_cast<const char*>(slot) + 2 * sizeof(ZXMLNode);
    for (size_t line = 0; line < sizeof(ZXMLNode) + 63; line += 64)
        platform::PrefetchForWrite(ahead + line);
}

// Inline: the readers link every element they make.
inline void ZXMLNodeList::Append(ZXMLNode* element) noexcept
{
    element->previous_ = last_;
    element->next_ = nullptr;
    if (last_ != nullptr)
        last_->next_ = element;
    else
        first_ = element;
    last_ = element;
    ++count_;
}

inline void ZXMLNode::LinkChild(ZXMLNode* child) noexcept
{
    child->parent_ = this;
    children_.Append(child);
}

// Inline: the readers make every element this way.
inline ZXMLNode& ZXMLNode::AppendChild(const ZXMLElementName& name, ZObjectPoolStock& stock)
{
    void* slot = stock.Allocate();
    auto* child = ::new (slot) ZXMLNode;
    LinkChild(child);
    // The name last: sharing a counted name is a call, which would keep the default links' stores.
    child->name_ = name;
    return *child;
}
