/*
 * Escapes the characters listed in a small table into entity references, and decodes such
 * references back. Escaping runs in one of two modes that give the same text for this table: a
 * scan over the entries, or an indexed lookup that exists only between BuildLookup and FreeLookup.
 * Decoding ignores the lookup and shrinks a buffer in place. Building or freeing the lookup must
 * not overlap an Escape on the same table, which reads it without a lock.
 */
#include "library/io/xml/ZXMLEntityTable.h"

#include <string>

namespace
{
// In this order: the ampersand first, so that the ampersands of later entities are not escaped again.
constexpr ZXMLEntity kEntities[ZXMLEntityTable::kEntityCount] = {
    {u'&', "amp"}, {u'<', "lt"}, {u'>', "gt"}, {u'\'', "apos"}, {u'"', "quot"}, {u'\n', "#10"},
};

constexpr int32_t kBlockChars = 1024;

int32_t NameLength(const char* name) { return zstring_detail::LiteralLength(name); }

// Collects output in blocks of kBlockChars characters before moving it into the result.
class BlockOutput
{
public:
    void Put(char16_t c)
    {
        // Between calls count_ stays below kBlockChars, since a full block is drained at once;
        // this store therefore needs no check of its own.
        block_[count_++] = c;
        if (count_ == kBlockChars)
            Drain();
    }
    void Put(const ZString& text)
    {
        for (int32_t i = 0; i < text.Length(); ++i)
            Put(text.At(i));
    }
    void PutName(const char* name)
    {
        Put(u'&');
        for (; *name != 0; ++name)
            Put(static_cast<char16_t>(*name));
        Put(u';');
    }
    ZString Finish()
    {
        // The last block is usually only partly filled and would be lost without this drain.
        Drain();
        return ZString(collected_.data(), static_cast<int32_t>(collected_.size()));
    }

private:
    void Drain()
    {
        collected_.append(block_, static_cast<size_t>(count_));
        count_ = 0;
    }

    char16_t block_[kBlockChars];
    int32_t count_ = 0;
    std::u16string collected_;
};

const ZXMLEntity* EntityOf(const ZXMLEntity* entries, int32_t count, char16_t c)
{
    for (int32_t i = 0; i < count; ++i)
    {
        if (entries[i].character == c)
            return &entries[i];
    }
    return nullptr;
}
}

// A slot in texts is meaningful only where its flag is set; the others hold empty strings, so the
// flag must be tested first.
struct ZXMLEntityTable::Lookup
{
    bool flags[256] = {};
    ZString texts[256];
};

ZXMLEntityTable::ZXMLEntityTable() : entries_(kEntities), count_(kEntityCount) {}

// Defined here because destroying lookup_ needs the complete Lookup type.
ZXMLEntityTable::~ZXMLEntityTable() = default;

const ZXMLEntityTable& ZXMLEntityTable::Shared()
{
    static const ZXMLEntityTable table;
    return table;
}

void InitXMLEntityTable(ZXMLEntityTable& table) { table.FreeLookup(); }

void ZXMLEntityTable::BuildLookup()
{
    auto lookup = std::make_unique<Lookup>();
    for (int32_t i = 0; i < count_; ++i)
    {
        const ZXMLEntity& entry = entries_[i];
        // Such a character has no slot and would be escaped by the scan alone, so the two modes
        // agree only while every entry stays below 256.
        if (entry.character >= 256)
            continue;
        lookup->flags[entry.character] = true;
        ZString text("&");
        text += ZString::Literal(entry.name, NameLength(entry.name));
        text += u';';
        lookup->texts[entry.character] = text;
    }
    // Installed only when complete, so an exception while building leaves the former lookup in
    // place.
    lookup_ = std::move(lookup);
}

void ZXMLEntityTable::FreeLookup() noexcept { lookup_.reset(); }

ZString ZXMLEntityTable::Escape(const ZString& text) const
{
    const int32_t length = text.Length();
    int32_t first = 0;
    if (lookup_ != nullptr)
    {
        while (first < length && !(text.At(first) < 256 && lookup_->flags[text.At(first)]))
            ++first;
    }
    else
    {
        while (first < length && EntityOf(entries_, count_, text.At(first)) == nullptr)
            ++first;
    }
    if (first == length)
        return text;

    // One pass in both modes; the entry-by-entry replacement gives the same text since only the
    // ampersand of an entity can itself be an entity character and it is escaped first.
    BlockOutput output;
    for (int32_t i = 0; i < first; ++i)
        output.Put(text.At(i));
    for (int32_t i = first; i < length; ++i)
    {
        const char16_t c = text.At(i);
        if (lookup_ != nullptr)
        {
            if (c < 256 && lookup_->flags[c])
                output.Put(lookup_->texts[c]);
            else
                output.Put(c);
        }
        else if (const ZXMLEntity* entity = EntityOf(entries_, count_, c))
        {
            output.PutName(entity->name);
        }
        else
        {
            output.Put(c);
        }
    }
    return output.Finish();
}

ZString ZXMLEntityTable::Unescape(const ZString& text) const
{
    const int32_t length = text.Length();
    int32_t next = 0;
    while (next < length && text.At(next) != u'&')
        ++next;
    if (next == length)
        return text;
    std::u16string units(static_cast<size_t>(length), u'\0');
    for (int32_t i = 0; i < length; ++i)
        units[size_t(i)] = text.At(i);
    return ZString(units.data(), UnescapeUnits(units.data(), length));
}

// Works in place because out never passes i: a reference always shrinks to one unit. For "a&lt;b"
// the count goes from 6 to 3; units past the returned count are leftovers.
int32_t ZXMLEntityTable::UnescapeUnits(char16_t* units, int32_t count) const noexcept
{
    // One pass is the same as replacing in place and searching on after the decoded character: what
    // was decoded is never looked at again.
    int32_t out = 0;
    int32_t i = 0;
    while (i < count)
    {
        const char16_t c = units[i];
        if (c != u'&')
        {
            units[out++] = c;
            ++i;
            continue;
        }
        const ZXMLEntity* match = nullptr;
        int32_t matchLength = 0;
        // The first matching entry wins. No present name begins another; a new one that did would
        // have to stand after the longer name.
        for (int32_t e = 0; e < count_ && match == nullptr; ++e)
        {
            const char* name = entries_[e].name;
            const int32_t n = NameLength(name);
            int32_t k = 0;
            // Only the input is folded to lower case, so "&AMP;" matches too, and names in the
            // table must be lower case themselves.
            while (k < n && i + 1 + k < count &&
                   LowerAscii(FoldAccent(units[i + 1 + k])) == static_cast<char16_t>(name[k]))
                ++k;
            if (k == n)
            {
                match = &entries_[e];
                matchLength = n;
            }
        }
        if (match == nullptr)
        {
            // Only the ampersand is consumed, so a reference right behind it is still found:
            // "&&lt;" becomes "&<".
            units[out++] = u'&';
            ++i;
            continue;
        }
        units[out++] = match->character;
        // '&', the name and the character after it (';' in well-formed text), never half a pair.
        i += matchLength + 1;
        if (i < count)
        {
            const bool pair = units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
                              units[i + 1] <= 0xDFFF;
            i += pair ? 2 : 1;
        }
    }
    return out;
}

// The shared table is const and starts without a lookup, so this takes the scanning path.
ZString EscapeXMLText(const ZString& text) { return ZXMLEntityTable::Shared().Escape(text); }
