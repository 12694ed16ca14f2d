/*
 * Decides whether a text satisfies a search query, and counts, sorts and randomly blends the
 * elements of a tree. Counting joins two attributes of each element with the wanted name into one
 * text and puts it to the query. Sorting relinks the children in place. Blending pairs this
 * element's children with those of another by name and takes each paired child out of the other,
 * so both trees change; its choices come from bits of the shared random draws.
 */
#include "library/io/xml/ZXMLSearch.h"

#include "library/core/ZRandomState.h"
#include "library/io/xml/ZXMLNode.h"

#include <atomic>

// ---- ZSearchQuery ----

bool ZSearchQuery::Matches(const ZString& text) const
{
    if (alternatives_.empty())
        return true;
    // With alternatives {a, b} and {c}, the text "xc" fails the first at a, without trying b, and
    // passes by the second.
    for (const Alternative& terms : alternatives_)
    {
        bool all = true;
        for (const ZStringSearcher* term : terms)
        {
            if (term->Find(text, 0) < 0)
            {
                all = false;
                break;
            }
        }
        if (all)
            return true;
    }
    return false;
}

namespace
{
bool Bit16(uint64_t state) { return ((state >> 16) & 1) != 0; }
}  // namespace

// ---- Tree operations ----

int32_t ZXMLNode::CountMatchingSubItems(const ZString& name, const ZString& firstAttribute,
                                        const ZString& secondAttribute, const ZSearchQuery& query) const
{
    const ZXMLKey firstKey(firstAttribute);
    const ZXMLKey secondKey(secondAttribute);
    int32_t count = 0;
    ZXMLTreeIterator it;
    // The iterator takes a non-const element; nothing is changed through it here.
    it.Begin(const_cast<ZXMLNode&>(*this));
    it.Next();  // the element itself is not counted
    while (it.Next())
    {
        const ZXMLNode& element = *it.GetCurrent();
        if (CompareTextNoCase(element.name_.Get(), name) != 0)
            continue;
        // One text for both attributes lets the terms of an alternative be spread over them. The
        // space keeps a term from matching across the joint: "Lead" and "Bass" do not contain
        // "dB".
        ZString text = element.GetAttributeText(firstKey, ZString());
        text.Append(u' ');
        text.Append(element.GetAttributeText(secondKey, ZString()));
        if (query.Matches(text))
            ++count;
    }
    return count;
}

void ZXMLNode::SortSubItems(const ZString& attributeName)
{
    // The passes below follow first_ and last_ without a null check, so they need two children.
    if (children_.count_ < 2)
        return;
    const ZXMLKey key(attributeName);
    auto greater = [&key](const ZXMLNode* a, const ZXMLNode* b)
    { return CompareTextNoCase(a->GetAttributeText(key, ZString()), b->GetAttributeText(key, ZString())) > 0; };
    // Exchanges two neighbours, a directly before b.
    auto exchange = [this](ZXMLNode* a, ZXMLNode* b)
    {
        // The outer neighbours are read before any link is overwritten; a null one means that the
        // list's own end moves.
        ZXMLNode* before = a->previous_;
        ZXMLNode* after = b->next_;
        if (before != nullptr)
            before->next_ = b;
        else
            children_.first_ = b;
        if (after != nullptr)
            after->previous_ = a;
        else
            children_.last_ = a;
        b->previous_ = before;
        b->next_ = a;
        a->previous_ = b;
        a->next_ = after;
    };
    // Cocktail sort: only strictly greater keys move, so equal keys keep their order.
    for (;;)
    {
        bool exchanged = false;
        for (ZXMLNode* x = children_.first_->next_; x != nullptr;)
        {
            ZXMLNode* p = x->previous_;
            if (greater(p, x))
            {
                exchange(p, x);
                exchanged = true;
                // p now stands behind x, so the larger key is carried on: 3, 1, 2 becomes 1, 3, 2
                // and then 1, 2, 3.
                x = p->next_;
            }
            else
            {
                x = x->next_;
            }
        }
        if (!exchanged)
            return;
        exchanged = false;
        // The way back carries small keys towards the front, which the forward pass moves by only
        // one place.
        for (ZXMLNode* y = children_.last_->previous_; y != nullptr;)
        {
            ZXMLNode* n = y->next_;
            if (greater(y, n))
            {
                exchange(y, n);
                exchanged = true;
                y = n->previous_;
            }
            else
            {
                y = y->previous_;
            }
        }
        if (!exchanged)
            return;
    }
}

void ZXMLNode::RandomMerge(ZXMLNode& other, bool recurse)
{
    if (Bit16(ZRandomState::Draw()))
        value_.Assign(other.value_);

    // Children appended during the loop come at the end and are visited as well.
    ZXMLNode* child = children_.first_;
    while (child != nullptr)
    {
        // Only the next sibling is compared, so a removal below leaves at least one child of that
        // name.
        const bool same =
            child->next_ != nullptr && CompareTextNoCase(child->next_->name_.Get(), child->name_.Get()) == 0;
        ZXMLNode* match = other.FindSubItem(child->name_.Get());
        if (match == nullptr)
        {
            child = child->next_;
            continue;
        }
        ZXMLNode* following = nullptr;
        bool removed = false;
        // Of eight values, 0 keeps the child and 1 overwrites it; 2 removes it or adds a copy when
        // a namesake follows. The rest, and 2 without a namesake, merge deeper if recurse is set.
        const uint32_t k = uint32_t(ZRandomState::Draw() >> 16) & 7;
        if (k == 1)
        {
            child->Assign(*match);
        }
        else if (k == 2 && same)
        {
            if (Bit16(ZRandomState::Draw()))
            {
                // Read before the removal, after which the child's own link is not used.
                following = child->next_;
                children_.Remove(child, false);
                removed = true;
            }
            else
            {
                LinkChild(NewCopy(*match, true));
            }
        }
        else if (k >= 2 && recurse)
        {
            child->RandomMerge(*match, true);
        }
        // Taken out only after its last use. Each match serves once, so appended copies cannot
        // keep the loop going forever.
        other.children_.Remove(match, false);
        child = removed ? following : child->next_;
    }

    // What is left found no partner above; each has an even chance of being copied in.
    for (ZXMLNode* rest = other.children_.first_; rest != nullptr; rest = rest->next_)
    {
        if (Bit16(ZRandomState::Draw()))
            LinkChild(NewCopy(*rest, false));
    }

    for (const ZXMLAttribute* a = other.attributes_.GetFirst(); a != nullptr; a = a->next)
    {
        // About one attribute in three is taken over: 9 passes, 7 and 8 do not.
        if (uint32_t(ZRandomState::Draw() >> 16) % 3 == 0)
            SetAttribute(a->key, a->value);
    }
}
