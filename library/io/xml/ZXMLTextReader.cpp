#include "library/io/xml/ZXMLTextReader.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZBuffer.h"
#include "library/core/strings/ZFormatter.h"
#include "library/core/text/ZCodePageCodec.h"
#include "library/core/text/ZTextCodec.h"
#include "library/core/text/ZUTF8.h"
#include "library/io/xml/ZXMLEntityTable.h"
#include "library/io/xml/ZXMLLimits.h"
#include "library/io/xml/ZXMLNameCache.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// Byte classes of the tokenizer: 0..32 are skipped (white space, line ends), ! / < = > and the quotation
// mark are tokens by themselves, every other byte belongs to words. Bytes from 0x80 only ever start or
// continue characters from U+0080 on, which are word characters in every encoding read here.
enum : uint8_t
{
    kWord = 0,
    kSkip = 1,
    kToken = 2,
};

constexpr std::array<uint8_t, 256> MakeClasses()
{
    std::array<uint8_t, 256> classes{};
    for (int c = 0; c <= 32; ++c)
        classes[size_t(c)] = kSkip;
    for (const char c : {'!', '/', '<', '=', '>', '"'})
        classes[size_t(static_cast<unsigned char>(c))] = kToken;
    return classes;
}
constexpr std::array<uint8_t, 256> kClass = MakeClasses();

// Where a word ends: at any byte that is not a word byte.
bool EndsWord(uint8_t c) { return kClass[c] != kWord; }

// Bytes that take an attribute value off the plain ASCII path: entities, line ends, non-ASCII.
constexpr std::array<bool, 256> MakeValueSpecials()
{
    std::array<bool, 256> special{};
    for (int c = 0x80; c < 256; ++c)
        special[size_t(c)] = true;
    special['&'] = true;
    special['\n'] = true;
    special[0] = true;
    return special;
}
constexpr std::array<bool, 256> kValueSpecial = MakeValueSpecials();

// The first byte from start that is a quotation mark or takes a value off the plain path, or end.
inline const uint8_t* PlainRun(const uint8_t* start, const uint8_t* end)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint8_t* q = start;
#if defined(__SSE2__)
    // Sixteen bytes at a time. A signed comparison flags every byte below the apostrophe (each special
    // byte but the high ones, with a few harmless others) and every high byte (negative as signed); the
    // flagged bytes are then looked at one by one, lowest first.
    const __m128i below = _mm_set1_epi8('\'');
    while (end - q >= 16)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        for (uint32_t flags = uint32_t(_mm_movemask_epi8(_mm_cmplt_epi8(bytes, below))); flags != 0; flags &= flags - 1)
        {
            const uint8_t* const at = q + std::countr_zero(flags);
            if (*at == '"' || kValueSpecial[*at])
                return at;
        }
        q += 16;
    }
#endif
    // Eight bytes at a time. One rough test flags every byte below the apostrophe (each special byte
    // but the high ones, with a few harmless others) and every high byte; from the lowest flagged one
    // (always a true flag) the rest of the word is looked at byte by byte.
    while (q + 8 <= end)
    {
        uint64_t word;
        std::memcpy(&word, q, sizeof(word));
        const uint64_t rough = (((word - kOnes * '\'') & ~word) | word) & kHigh;
        if (rough == 0)
        {
            q += 8;
            continue;
        }
        const uint8_t* const stop = q + 8;
        for (q += std::countr_zero(rough) / 8; q < stop; ++q)
        {
            if (*q == '"' || kValueSpecial[*q])
                return q;
        }
    }
    while (q < end && *q != '"' && !kValueSpecial[*q])
        ++q;
    return q;
}

// How many bytes from a value on must be in the input for InlineValueLength.
constexpr int64_t kValueReach = 32;

// The length of the plain value at value when its quotation mark ends it within the inline limit, else more than
// the limit. Like PlainRun, but only as far as a value held inline can reach, and without any bound of its own.
inline int32_t InlineValueLength(const uint8_t* value)
{
    constexpr int32_t kNone = ZShortString::kInlineLimit + 1;
    static_assert(kNone <= kValueReach);
#if defined(__SSE2__)
    // As in PlainRun: the flagged bytes (those below the apostrophe and the high ones) one by one, lowest first;
    // the second sixteen bytes only when the first hold no end.
    const __m128i below = _mm_set1_epi8('\'');
    uint32_t flags =
        uint32_t(_mm_movemask_epi8(_mm_cmplt_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(value)), below)));
    for (int32_t offset = 0;; offset = 16)
    {
        for (; flags != 0; flags &= flags - 1)
        {
            const int32_t at = offset + std::countr_zero(flags);
            if (value[at] == '"')
                return at < kNone ? at : kNone;
            if (kValueSpecial[value[at]])
                return kNone;
        }
        if (offset != 0)
            return kNone;
        flags = uint32_t(
            _mm_movemask_epi8(_mm_cmplt_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(value + 16)), below)));
    }
#else
    const uint8_t* close = PlainRun(value, value + kNone);
    return close < value + kNone && *close == '"' ? int32_t(close - value) : kNone;
#endif
}

// How many bytes from an attribute on ShortValueClose reads.
constexpr int64_t kShortValueReach = 32;

#if defined(__SSE2__)
// The place (from q) of the second byte flagged as in PlainRun among the kShortValueReach bytes from q when that
// is a quotation mark, else 0. At an attribute whose name and =" stand at q this is the closing mark of a value
// without flagged bytes, unless the name has one: then it is the opening mark or no mark. Found from the input bytes
// alone, not from the name's length: the next attribute's place waits for the loads of the input rather than for the
// name cache as well.
inline uint32_t ShortValueClose(const uint8_t* q)
{
    // A byte below the apostrophe as signed (a high byte too) stays negative when the apostrophe is taken away
    // with saturation: its sign bit flags it.
    const __m128i apostrophe = _mm_set1_epi8('\'');
    const __m128i low = _mm_subs_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), apostrophe);
    const __m128i high = _mm_subs_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16)), apostrophe);
    const uint32_t flagged = uint32_t(_mm_movemask_epi8(low)) | uint32_t(_mm_movemask_epi8(high)) << 16;
    const uint32_t after = flagged & (flagged - 1);
    if (after == 0)
        return 0;
    const uint32_t close = uint32_t(std::countr_zero(after));
    return q[close] == '"' ? close : 0;
}
#endif

// The first byte from start above 32 (the end of white space and line ends), or end.
inline const uint8_t* SkipIndentation(const uint8_t* start, const uint8_t* end)
{
    const uint8_t* q = start;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a byte is above 32 when its unsigned maximum with 33 is itself.
    const __m128i above = _mm_set1_epi8(33);
    while (end - q >= 16)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const uint32_t found = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, above), bytes)));
        if (found != 0)
            return q + std::countr_zero(found);
        q += 16;
    }
#endif
    while (q < end && *q <= 32)
        ++q;
    return q;
}

constexpr std::array<bool, 256> MakeNameBytes()
{
    std::array<bool, 256> table{};
    for (uint32_t c = 0; c < 128; ++c)
        table[c] = ZXMLNode::IsNameChar(c);
    return table;
}
constexpr std::array<bool, 256> kAsciiNameByte = MakeNameBytes();

[[noreturn]] void ThrowInvalid(const char* detail, const ZString& argument)
{
    ZFormatter formatter("Invalid file contents. "_zs + ZString::FromCString(detail));
    formatter.AppendString(argument);
    throw ZExceptionFromFormatter(ZString(), formatter, kErrorInvalidData);
}

[[noreturn]] void ThrowInvalid(const char* detail, char16_t argument) { ThrowInvalid(detail, ZString(&argument, 1)); }

[[noreturn]] void ThrowNoEndingDelimiter()
{
    throw ZException("Invalid file contents. No ending delimiter found.", kErrorInvalidData);
}

// The character that a message shows for what was found: itself, or a space for a word character
// or the end of the input (both reported as 0).
char16_t Shown(char16_t c) { return c == 0 ? u' ' : c; }

// UTF-16 (little- or big-endian) as UTF-8; a lone surrogate becomes U+FFFD, a lone last byte is dropped.
std::vector<uint8_t> UTF16ToUTF8(const uint8_t* bytes, int64_t count, bool bigEndian)
{
    std::vector<uint8_t> out;
    out.reserve(size_t(count / 2 * 3 + 4));
    const int64_t units = count / 2;
    auto unitAt = [&](int64_t i)
    {
        const uint8_t a = bytes[2 * i];
        const uint8_t b = bytes[2 * i + 1];
        return char32_t(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    for (int64_t i = 0; i < units; ++i)
    {
        char32_t c = unitAt(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && unitAt(i + 1) >= 0xDC00 && unitAt(i + 1) <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00);
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
        {
            c = 0xFFFD;
        }
        if (c < 0x80)
        {
            out.push_back(uint8_t(c));
        }
        else if (c < 0x800)
        {
            out.push_back(uint8_t(0xC0 | c >> 6));
            out.push_back(uint8_t(0x80 | (c & 0x3F)));
        }
        else if (c < 0x10000)
        {
            out.push_back(uint8_t(0xE0 | c >> 12));
            out.push_back(uint8_t(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(uint8_t(0x80 | (c & 0x3F)));
        }
        else
        {
            out.push_back(uint8_t(0xF0 | c >> 18));
            out.push_back(uint8_t(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(uint8_t(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(uint8_t(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

class TextReader
{
public:
    TextReader(ZXMLNode& root, ZXMLBuildBudget& budget)
        : root_(root), budget_(budget), nodes_(ZXMLNodePool::Instance()), attributes_(ZAttributeNodePool::Instance()),
          entities_(ZXMLEntityTable::Shared()), names_("=\"")
    {
    }

    void Parse(const uint8_t* bytes, int64_t count);

private:
    enum class Decoding
    {
        kUTF8,
        kLatin1,
        kCodePage,
        kOther,
    };

    // ---- Input ----
    // Makes [bytes, bytes + count) the input, without CR.
    void UseInput(const uint8_t* bytes, int64_t count, std::vector<uint8_t>& storage);
    // The scans work on locals: the input bytes may alias any member, so a loop on p_ itself would
    // store it back at every byte.
    void SkipSpace()
    {
        const uint8_t* q = p_;
        const uint8_t* const end = end_;
        while (q < end && *q <= 32)
            ++q;
        p_ = q;
    }
    // A word at p_ (which is at a word byte): its bytes; one skipped byte after it is consumed too.
    void Word(const uint8_t*& start, const uint8_t*& stop)
    {
        const uint8_t* q = p_;
        const uint8_t* const end = end_;
        start = q;
        while (q < end && kClass[*q] == kWord)
            ++q;
        stop = q;
        if (q < end && kClass[*q] == kSkip)
            ++q;
        p_ = q;
    }
    // A word of length bytes known to stand at p_ (a remembered name), consumed as Word consumes it.
    void KnownWord(int32_t length, const uint8_t*& start, const uint8_t*& stop)
    {
        start = p_;
        stop = p_ + length;
        p_ = stop;
        if (p_ < end_ && kClass[*p_] == kSkip)
            ++p_;
    }
    // The tokenizer's NextToken: a token byte, a word, or nothing at the end.
    void Token(const uint8_t*& start, const uint8_t*& stop);
    // The tokenizer's NextPunctuation: a token character (consumed), or 0 at a word or the end.
    char16_t Punctuation();

    // ---- Decoding ----
    // Decodes count bytes (no CR, no zero byte) into units_; returns the unit count.
    int32_t Decode(const uint8_t* bytes, int64_t count);
    // White space runs made single spaces (the ends dropped), decoded, entities decoded, trimmed.
    int32_t DecodeText(const uint8_t* start, const uint8_t* stop, bool entities);
    ZString Units(int32_t count) const { return ZString(units_.data(), count); }
    void SwitchEncoding(const ZString& name);

    // ---- Markup ----
    // After '<'. True when the root element was closed.
    bool Markup();
    bool OpeningTag();
    bool ClosingTag();
    void Declaration();
    // An attribute value at p_ (after '='): its decoded text in units_; returns the unit count.
    int32_t AttributeValue();

    // ---- Building ----
    // Whether the bytes of a name follow the name rule as ASCII; ascii tells whether they are all ASCII
    // (other names are decoded and checked by character).
    static bool CheckName(const uint8_t* start, const uint8_t* stop, bool& ascii);
    void OpenElement(const uint8_t* start, const uint8_t* stop);
    // Makes a new element named name the current one (the root when none is open yet).
    void AddElement(const ZXMLElementName& name);
    // known: the remembered key of the name at start (null when it has to be made).
    void AddAttribute(const ZXMLAttributeKey* known, const uint8_t* start, const uint8_t* stop, bool plainValue,
                      const uint8_t* value, int32_t valueUnits);
    // Whether a plain value of valueUnits bytes at value can be held inline (its padded load stays in the input).
    bool FitsInline(const uint8_t* value, int32_t valueUnits, const uint8_t* end) const
    {
        return valueUnits <= ZShortString::kInlineLimit && end - value >= ((valueUnits + 7) & ~7);
    }
    // A new attribute of element under a remembered key with a plain value that fits inline: nothing can fail, so
    // it is made whole in place, then linked. Default-initialised, not value-initialised: nothing is zeroed first.
    // Not charged: the caller counts it.
    [[gnu::always_inline]] void AppendInlineKnown(ZXMLNode* element, const ZXMLAttributeKey& key, const uint8_t* value,
                                                  int32_t valueUnits)
    {
        void* slot = attributes_.Allocate();
        auto* attribute = ::new (slot) ZXMLAttribute;
        attribute->value.InitTextLatin1Padded(reinterpret_cast<const char*>(value), valueUnits);
        element->AppendAttribute(attribute);
        // The key last: taking a counted key's reference is a call, which would keep the default stores.
        attribute->key.InitFrom(key);
        // A remembered name is short enough to be held inline too.
        static_assert(ZXMLNameCache::kMaxBytes <= ZShortString::kInlineLimit);
    }
    // AddAttribute for a remembered key and a plain value: the common case inline, the rest handed on.
    // Always inline: a call here costs as much as the common case's own work.
    [[gnu::always_inline]] void AddKnownAttribute(const ZXMLAttributeKey* known, const uint8_t* name, int32_t length,
                                                  const uint8_t* value, int32_t valueUnits,
                                                  ZXMLPendingAttributes& pending)
    {
        if (FitsInline(value, valueUnits, end_))
        {
            AppendInlineKnown(element_, *known, value, valueUnits);
            pending.Add(length + valueUnits);
            return;
        }
        pending.Charge();
        AddAttribute(known, name, name + length, true, value, valueUnits);
    }
    // How many bytes from an attribute's separating white space on KnownAttributes reads at most: the name with its
    // follower, then the value.
    static constexpr int64_t kAttributeReach = 1 + std::max(ZXMLNameCache::kFormReach + kValueReach, kShortValueReach);
    // The fewest bytes an attribute takes: a name of one byte, =, and the value's quotation marks.
    static constexpr int64_t kMinAttributeBytes = 4;
    // From q in an element's tag: the usual attributes, name="plain value" with a name met before and
    // a value that fits inline, each read in one step. Returns the first byte after white space that does not
    // start one. The input's end and the element stay in locals: the attributes' stores would make every member be
    // read again. Far enough from the end (kAttributeReach) no read needs a bound of its own; the last bytes are
    // left to the general steps. The attributes are counted here and handed to pending in runs that end at a stop
    // kMinAttributeBytes * (kMaxPending - 1) bytes on: no run holds more than kMaxPending of them.
    [[gnu::always_inline]] const uint8_t* KnownAttributes(const uint8_t* q, ZXMLPendingAttributes& pending)
    {
        const uint8_t* const end = end_;
        ZXMLNode* const element = element_;
        for (;;)
        {
            if (end - q < kAttributeReach)
                break;
            const uint8_t* const stop =
                q + std::min<int64_t>(end - q - kAttributeReach,
                                      kMinAttributeBytes * (ZXMLPendingAttributes::kMaxPending - 1));
            // The run's attributes are counted from the element's list, their characters as the bytes from each
            // name to its closing mark, less the two of =" each.
            const int32_t before = element->GetAttributes().GetCount();
            int64_t chars = 0;
            const auto handOn = [&]
            {
                const int64_t count = element->GetAttributes().GetCount() - before;
                pending.Add(count, chars - 2 * count);
            };
            while (q <= stop)
            {
                // Mostly one space before each.
                if (*q <= 32)
                {
                    ++q;
                    if (*q <= 32)
                        break;
                }
                int32_t length = 0;
                // A kept name starts with a word byte and follows the name rule.
                const ZXMLAttributeKey* key = names_.MatchKeyFormInReach(q, length);
                if (key == nullptr)
                {
                    handOn();
                    return q;
                }
                const uint8_t* const name = q;
                const uint8_t* const value = name + length + 2;
                // The closing mark's place from the name.
                uint32_t close = 0;
#if defined(__SSE2__)
                close = ShortValueClose(name);
                // None found, or the opening mark after a flagged byte of the name ("#n", as the product's own
                // settings are named): the value's own bytes tell.
                if (close < uint32_t(length) + 2)
#endif
                    close = uint32_t(length) + 2 + uint32_t(InlineValueLength(value));
                // The next place first: it is what the next attribute waits for.
                q = name + close + 1;
                // Past the limit too when it comes out negative.
                const uint32_t valueUnits = close - uint32_t(length) - 2;
                if (valueUnits > uint32_t(ZShortString::kInlineLimit))
                {
                    handOn();
                    return name;
                }
                AppendInlineKnown(element, *key, value, int32_t(valueUnits));
                chars += close;
            }
            // Charged whole: the next run may make kMaxPending more.
            handOn();
            pending.Charge();
            // A longer run of white space, or the stop: the bounds again from the next byte that is not one.
            while (q < end && *q <= 32)
                ++q;
        }
        while (q < end && *q <= 32)
            ++q;
        return q;
    }
    void Text(const uint8_t* start, const uint8_t* stop, bool entities);
    // Text for the usual case: an element without a value yet and ASCII text without entities, whose
    // white space runs become single spaces as DecodeText makes them. False (nothing done) otherwise.
    bool PlainText(const uint8_t* start, const uint8_t* stop);
    // Closes the current element (name units_[0, count) when check). True when it was the root.
    bool Close(int32_t count, bool check);
    // Close without the name check, for an element open now (an empty-element tag).
    bool Leave()
    {
        // Stop at root even when it has a parent of its own.
        current_ = current_ == &root_ ? nullptr : current_->GetParent();
        --depth_;
        return current_ == nullptr;
    }

    ZXMLNode& root_;
    ZXMLBuildBudget& budget_;
    ZObjectPoolStock nodes_;
    ZObjectPoolStock attributes_;
    const ZXMLEntityTable& entities_;

    const uint8_t* p_ = nullptr;
    const uint8_t* end_ = nullptr;
    const uint8_t* input_ = nullptr;  // start of the current input (after any byte-order mark)
    const uint8_t* original_ = nullptr;  // the same before CR was taken out
    int64_t originalCount_ = 0;
    bool stripped_ = false;
    std::vector<uint8_t> storage_;
    std::vector<uint8_t> converted_;

    Decoding decoding_ = Decoding::kUTF8;
    const ZTextCodec* codec_ = nullptr;
    const char16_t* page_ = nullptr;
    bool utf16_ = false;

    ZXMLNode* current_ = nullptr;
    ZXMLNode* element_ = nullptr;  // the element whose tag is being read (null for an instruction)
    int32_t depth_ = 0;
    bool started_ = false;

    std::vector<char16_t> units_;
    std::vector<uint8_t> bytes_;
    ZXMLNameCache names_;
    ZString encoding_;
    bool hasEncoding_ = false;
};

void TextReader::UseInput(const uint8_t* bytes, int64_t count, std::vector<uint8_t>& storage)
{
    // The scans below take no null pointer, even for no bytes.
    static const uint8_t kNothing[1] = {0};
    if (bytes == nullptr || count <= 0)
    {
        bytes = kNothing;
        count = 0;
    }
    original_ = bytes;
    originalCount_ = count;
    stripped_ = std::memchr(bytes, '\r', size_t(count)) != nullptr;
    if (stripped_)
    {
        std::vector<uint8_t> kept;
        kept.reserve(size_t(count));
        for (int64_t i = 0; i < count; ++i)
        {
            if (bytes[i] != '\r')
                kept.push_back(bytes[i]);
        }
        storage.swap(kept);
        bytes = storage.data();
        count = int64_t(storage.size());
    }
    input_ = bytes;
    p_ = bytes;
    end_ = bytes + count;
}

void TextReader::Token(const uint8_t*& start, const uint8_t*& stop)
{
    SkipSpace();
    start = stop = p_;
    if (p_ == end_)
        return;
    if (kClass[*p_] == kToken)
    {
        stop = ++p_;
        return;
    }
    Word(start, stop);
}

char16_t TextReader::Punctuation()
{
    SkipSpace();
    if (p_ == end_ || kClass[*p_] != kToken)
        return 0;
    return char16_t(*p_++);
}

int32_t TextReader::Decode(const uint8_t* bytes, int64_t count)
{
    int64_t units = count;
    if (decoding_ == Decoding::kUTF8)
        units = ZUTF8::CountUnits(bytes, count);
    else if (decoding_ == Decoding::kOther)
        units = 2 * count;
    budget_.CheckContent(2 * units);
    if (units_.size() < size_t(units))
        units_.resize(size_t(units));
    char16_t* out = units_.data();
    switch (decoding_)
    {
    case Decoding::kUTF8:
        return int32_t(ZUTF8::Decode(bytes, count, out));
    case Decoding::kLatin1:
        for (int64_t i = 0; i < count; ++i)
            out[i] = bytes[i];
        return int32_t(count);
    case Decoding::kCodePage:
        for (int64_t i = 0; i < count; ++i)
            out[i] = bytes[i] < 0x80 ? char16_t(bytes[i]) : page_[bytes[i] - 0x80];
        return int32_t(count);
    case Decoding::kOther:
    default:
    {
        ZBuffer attached;
        attached.Attach(const_cast<uint8_t*>(bytes), count);
        const ZString text = codec_->Decode(attached);
        const int32_t length = text.Length();
        if (units_.size() < size_t(length))
            units_.resize(size_t(length));
        for (int32_t i = 0; i < length; ++i)
            units_[size_t(i)] = text.At(i);
        return length;
    }
    }
}

int32_t TextReader::DecodeText(const uint8_t* start, const uint8_t* stop, bool entities)
{
    bytes_.clear();
    bool space = false;
    for (const uint8_t* q = start; q < stop; ++q)
    {
        if (*q <= 32)
        {
            space = !bytes_.empty();
            continue;
        }
        if (space)
            bytes_.push_back(' ');
        space = false;
        bytes_.push_back(*q);
    }
    int32_t count = Decode(bytes_.data(), int64_t(bytes_.size()));
    if (entities)
        count = entities_.UnescapeUnits(units_.data(), count);
    int32_t first = 0;
    while (first < count && units_[size_t(first)] <= 32)
        ++first;
    while (count > first && units_[size_t(count - 1)] <= 32)
        --count;
    if (first > 0)
        std::memmove(units_.data(), units_.data() + first, size_t(count - first) * sizeof(char16_t));
    return count - first;
}

void TextReader::SwitchEncoding(const ZString& name)
{
    const ZTextCodec* codec = ZTextCodec::GetByName(name);
    // A UTF-16 byte-order mark decides for the whole document.
    if (utf16_)
        return;
    // The names read so far were decoded the old way.
    names_.Clear();
    if (codec == &ZTextCodec::GetUTF8())
    {
        decoding_ = Decoding::kUTF8;
        return;
    }
    if (codec == &ZTextCodec::GetAscii())
    {
        decoding_ = Decoding::kLatin1;
        return;
    }
    if (codec == &ZTextCodec::GetUTF16())
    {
        // The rest of the original bytes, from right after the instruction, are UTF-16.
        int64_t offset = p_ - input_;
        const uint8_t* rest = input_ + offset;
        int64_t restCount = end_ - rest;
        if (stripped_)
        {
            int64_t kept = 0;
            int64_t i = 0;
            while (kept < offset)
            {
                if (original_[i++] != '\r')
                    ++kept;
            }
            rest = original_ + i;
            restCount = originalCount_ - i;
        }
        converted_ = UTF16ToUTF8(rest, restCount, false);
        std::vector<uint8_t> strippedStorage;
        UseInput(converted_.data(), int64_t(converted_.size()), strippedStorage);
        if (stripped_)
            converted_.swap(strippedStorage);
        input_ = p_ = converted_.data();
        end_ = converted_.data() + converted_.size();
        stripped_ = false;
        utf16_ = true;
        decoding_ = Decoding::kUTF8;
        return;
    }
    codec_ = codec;
    if (const auto* page = dynamic_cast<const ZCodePageCodec*>(codec))
    {
        page_ = page->GetPage().table;
        decoding_ = Decoding::kCodePage;
        return;
    }
    decoding_ = Decoding::kOther;
}

void TextReader::Parse(const uint8_t* bytes, int64_t count)
{
    if (count >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
    {
        converted_ = UTF16ToUTF8(bytes + 2, count - 2, bytes[0] == 0xFE);
        utf16_ = true;
        bytes = converted_.data();
        count = int64_t(converted_.size());
    }
    else if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
    {
        bytes += 3;
        count -= 3;
    }
    UseInput(bytes, count, storage_);

    int32_t markup = 0;
    for (;;)
    {
        // Between tags there is mostly only indentation: passed over here, and only real text (a byte
        // above 32 before the next '<') is searched to its end.
        const uint8_t* const end = end_;
        const uint8_t* q = SkipIndentation(p_, end);
        const uint8_t* lt = q;
        if (q == end)
        {
            lt = nullptr;
        }
        else if (*q != '<')
        {
            lt = static_cast<const uint8_t*>(std::memchr(q, '<', size_t(end - q)));
            Text(p_, lt != nullptr ? lt : end, true);
        }
        if (lt == nullptr)
        {
            p_ = end_;
            break;
        }
        p_ = lt + 1;
        if (Markup())
            return;
        ++markup;
    }
    if (markup == 0)
        throw ZException("Error parsing a XML file.", kErrorGeneral);
    if (!started_)
        throw ZException("The XML does not contain any elements.", kErrorGeneral);
    if (current_ != nullptr)
        ThrowInvalid("The data ends before element '{0}' is closed.", current_->GetName());
}

bool TextReader::Markup()
{
    SkipSpace();
    if (p_ < end_ && kClass[*p_] == kToken)
    {
        const uint8_t c = *p_++;
        if (c == '/')
            return ClosingTag();
        if (c == '!')
            Declaration();
        // Any other token character after '<' is passed over.
        return false;
    }
    return OpeningTag();
}

bool TextReader::ClosingTag()
{
    const uint8_t* start;
    const uint8_t* stop;
    Token(start, stop);
    const int32_t count = Decode(start, stop - start);
    if (Punctuation() != u'>')
        ThrowInvalid("Invalid closing element syntax. '{0}'", Units(count));
    return Close(count, true);
}

bool TextReader::Close(int32_t count, bool check)
{
    if (current_ == nullptr)
        throw ZException("Invalid file contents. Invalid closing element name.", kErrorInvalidData);
    if (check)
    {
        const ZString& name = current_->GetName();
        bool same = name.Length() == count && !name.IsLiteral() &&
                    std::memcmp(name.WideText(), units_.data(), size_t(count) * sizeof(char16_t)) == 0;
        if (!same && CompareTextNoCase(name, Units(count)) != 0)
            throw ZException("Invalid file contents. Invalid closing element name.", kErrorInvalidData);
    }
    return Leave();
}

void TextReader::Declaration()
{
    SkipSpace();
    if (p_ == end_)
        ThrowNoEndingDelimiter();
    const uint8_t x = *p_++;
    if (x == '[')
    {
        const auto* bracket = static_cast<const uint8_t*>(std::memchr(p_, '[', size_t(end_ - p_)));
        const uint8_t* wordEnd = bracket != nullptr ? bracket : end_;
        const ZString word = Units(DecodeText(p_, wordEnd, false));
        p_ = bracket != nullptr ? bracket + 1 : end_;
        const uint8_t* contentStart = p_;
        const uint8_t* contentEnd = p_;
        // With the input used up the content is empty; otherwise it must end.
        if (bracket != nullptr)
        {
            const uint8_t* found = nullptr;
            for (const uint8_t* q = p_; q + 3 <= end_ && found == nullptr; ++q)
            {
                q = static_cast<const uint8_t*>(std::memchr(q, ']', size_t(end_ - q)));
                if (q == nullptr)
                    break;
                if (q + 3 <= end_ && q[1] == ']' && q[2] == '>')
                    found = q;
            }
            if (found == nullptr)
                ThrowNoEndingDelimiter();
            contentEnd = found;
            p_ = found + 3;
        }
        if (word.EqualsNoCase("CDATA"))
            Text(contentStart, contentEnd, false);
        return;
    }
    if (x == '-')
    {
        const uint8_t* found = nullptr;
        for (const uint8_t* q = p_; q + 3 <= end_ && found == nullptr; ++q)
        {
            q = static_cast<const uint8_t*>(std::memchr(q, '-', size_t(end_ - q)));
            if (q == nullptr)
                break;
            if (q + 3 <= end_ && q[1] == '-' && q[2] == '>')
                found = q;
        }
        if (found == nullptr)
            ThrowNoEndingDelimiter();
        p_ = found + 3;
        return;
    }
    const auto* gt = static_cast<const uint8_t*>(std::memchr(p_, '>', size_t(end_ - p_)));
    if (gt == nullptr)
        ThrowNoEndingDelimiter();
    p_ = gt + 1;
}

int32_t TextReader::AttributeValue()
{
    const uint8_t first = *p_;
    if (first == '"')
    {
        ++p_;
        const auto* quote = static_cast<const uint8_t*>(std::memchr(p_, '"', size_t(end_ - p_)));
        if (quote == nullptr)
            ThrowNoEndingDelimiter();
        // Line ends inside the value join the lines directly.
        bytes_.clear();
        for (const uint8_t* q = p_; q < quote; ++q)
        {
            if (*q != '\n' && *q != 0)
                bytes_.push_back(*q);
        }
        p_ = quote + 1;
    }
    else
    {
        if (kClass[first] == kToken)
            ++p_;
        const uint8_t* start;
        const uint8_t* stop;
        Token(start, stop);
        bytes_.assign(start, stop);
    }
    const int32_t count = Decode(bytes_.data(), int64_t(bytes_.size()));
    return entities_.UnescapeUnits(units_.data(), count);
}

bool TextReader::OpeningTag()
{
    if (p_ == end_)
        ThrowInvalid("No element name found. '{0}'", u' ');
    const uint8_t* nameStart;
    const uint8_t* nameStop;
    int32_t knownLength = 0;
    const ZXMLElementName* knownName = names_.MatchElementName(p_, end_, knownLength, EndsWord);
    if (knownName != nullptr)
        KnownWord(knownLength, nameStart, nameStop);
    else
        Word(nameStart, nameStop);
    const bool instruction = *nameStart == '?';
    element_ = nullptr;
    hasEncoding_ = false;
    if (knownName != nullptr)
    {
        budget_.AddElement(knownLength);
        AddElement(*knownName);
    }
    else if (!instruction)
    {
        OpenElement(nameStart, nameStop);
    }

    bool closing = false;
    // The tag's usual attributes, charged before any other step of the tag.
    ZXMLPendingAttributes pending(budget_);
    for (;;)
    {
        // The usual attributes first, in one loop; anything else takes the general steps below from
        // where that loop stopped.
        if (element_ != nullptr)
            p_ = KnownAttributes(p_, pending);
        else
            SkipSpace();
        if (p_ == end_)
        {
            pending.Charge();
            ThrowInvalid("Invalid character found where attribute was expected. '{0}'", u' ');
        }
        const uint8_t e = *p_;
        // Anything else may fail or charge the budget itself: the attributes before it are charged first.
        pending.Charge();
        if (kClass[e] == kToken)
        {
            ++p_;
            if (e == '>')
                break;
            if (e == '/')
            {
                const char16_t next = Punctuation();
                if (next != u'>')
                    ThrowInvalid("Invalid element finishing sequence. '{0}'", Shown(next));
                closing = true;
                break;
            }
            ThrowInvalid("Special character found where attribute was expected. '{0}'", char16_t(e));
        }

        const uint8_t* attributeStart;
        const uint8_t* attributeStop;
        const ZXMLAttributeKey* knownKey = names_.MatchKey(p_, end_, knownLength, EndsWord);
        if (knownKey != nullptr)
            KnownWord(knownLength, attributeStart, attributeStop);
        else
            Word(attributeStart, attributeStop);
        if (attributeStop - attributeStart == 1 && *attributeStart == '?')
        {
            const char16_t next = Punctuation();
            if (next != u'>')
                ThrowInvalid("Invalid special element sequence. '{0}'", Shown(next));
            closing = true;
            break;
        }
        SkipSpace();
        if (p_ == end_)
            ThrowInvalid("Invalid character found where attribute was expected. '{0}'", u' ');
        if (*p_ != '=')
            ThrowInvalid("Invalid character found where attribute was expected. '{0}'",
                         kClass[*p_] == kToken ? char16_t(*p_) : u' ');
        ++p_;
        SkipSpace();
        if (p_ == end_)
            ThrowInvalid("Invalid character found where attribute was expected. '{0}'", u' ');

        // The usual value: quoted plain ASCII, taken straight from the bytes.
        if (*p_ == '"' && element_ != nullptr)
        {
            const uint8_t* value = p_ + 1;
            const uint8_t* q = PlainRun(value, end_);
            if (q < end_ && *q == '"')
            {
                p_ = q + 1;
                if (knownKey != nullptr)
                {
                    AddKnownAttribute(knownKey, attributeStart, int32_t(attributeStop - attributeStart), value,
                                      int32_t(q - value), pending);
                    pending.Charge();
                }
                else
                    AddAttribute(nullptr, attributeStart, attributeStop, true, value, int32_t(q - value));
                continue;
            }
        }
        const int32_t valueUnits = AttributeValue();
        if (element_ != nullptr)
        {
            AddAttribute(knownKey, attributeStart, attributeStop, false, nullptr, valueUnits);
        }
        else if (!hasEncoding_)
        {
            // An instruction: only its first "encoding" attribute matters.
            const ZString value = Units(valueUnits);
            const int32_t nameUnits = Decode(attributeStart, attributeStop - attributeStart);
            ZXMLKey key;
            key.SetUnits(units_.data(), nameUnits);
            if (ZXMLNode::CompareKey(key, ZXMLKey("encoding")) == 0)
            {
                encoding_ = value;
                hasEncoding_ = true;
            }
        }
    }

    if (instruction)
    {
        if (hasEncoding_)
            SwitchEncoding(encoding_);
        return false;
    }
    // Where the event parser refuses it: once the tag is read, before its depth is judged.
    if (element_->GetAttributes().GetCount() > 1)
        ZXMLTextReader::RefuseRepeatedAttributes(element_->GetAttributes());
    if (depth_ > ZXMLLimits::kMaxDepth)
        throw ZException("Invalid file contents. Elements are nested too deeply.", kErrorInvalidData);
    return closing && Leave();
}

bool TextReader::CheckName(const uint8_t* start, const uint8_t* stop, bool& ascii)
{
    bool valid = *start != '?';
    uint8_t any = 0;
    for (const uint8_t* q = start; q < stop; ++q)
    {
        any |= *q;
        valid &= kAsciiNameByte[*q];
    }
    ascii = any < 0x80;
    return valid;
}

void TextReader::OpenElement(const uint8_t* start, const uint8_t* stop)
{
    const int32_t length = int32_t(stop - start);
    ZString name;
    bool ascii = true;
    bool valid = CheckName(start, stop, ascii);
    if (ascii)
        name.AssignLatin1(reinterpret_cast<const char*>(start), length);
    else
    {
        const int32_t count = Decode(start, length);
        valid = *start != '?';
        for (int32_t i = 0; i < count && valid; ++i)
            valid = ZXMLNode::IsNameChar(units_[size_t(i)]);
        name.AssignUnits(units_.data(), count);
    }
    if (!valid)
        ThrowInvalid("Invalid element name '{0}'.", name);
    const ZXMLElementName shared(name);
    if (ascii)
        names_.KeepElementName(start, end_, length, shared);
    budget_.AddElement(name.Length());
    AddElement(shared);
}

void TextReader::AddElement(const ZXMLElementName& name)
{
    if (current_ == nullptr)
    {
        root_.SetName(name);
        current_ = &root_;
        started_ = true;
    }
    else
    {
        current_ = &current_->AppendChild(name, nodes_);
    }
    // Checked once the tag is read, as the tree builder does.
    ++depth_;
    element_ = current_;
}

void TextReader::AddAttribute(const ZXMLAttributeKey* known, const uint8_t* start, const uint8_t* stop, bool plainValue,
                              const uint8_t* value, int32_t valueUnits)
{
    const int32_t length = int32_t(stop - start);
    auto* attribute = ::new (attributes_.Allocate()) ZXMLAttribute;
    // Linked first: a failure further on leaves it to the tree, which the caller drops.
    element_->AppendAttribute(attribute);
    if (plainValue && end_ - value >= ((valueUnits + 7) & ~7))
        attribute->value.SetTextLatin1Padded(reinterpret_cast<const char*>(value), valueUnits);
    else if (plainValue)
        attribute->value.SetTextLatin1(reinterpret_cast<const char*>(value), valueUnits);
    else
        attribute->value.SetTextUnits(units_.data(), valueUnits);

    if (known != nullptr)
    {
        attribute->key = *known;
        budget_.AddAttribute(length, valueUnits, 0);
        return;
    }
    bool ascii = true;
    bool valid = CheckName(start, stop, ascii);
    if (ascii)
    {
        attribute->key.SetLatin1(reinterpret_cast<const char*>(start), length);
        if (valid)
            names_.KeepKey(start, end_, length, attribute->key);
    }
    else
    {
        const int32_t count = Decode(start, length);
        valid = *start != '?';
        for (int32_t i = 0; i < count && valid; ++i)
            valid = ZXMLNode::IsNameChar(units_[size_t(i)]);
        attribute->key.SetUnits(units_.data(), count);
    }
    if (!valid)
        ThrowInvalid("Invalid attribute name '{0}'.", attribute->key.GetName().ToString());
    budget_.AddAttribute(attribute->key.GetName().Length(), valueUnits, 0);
}

bool TextReader::PlainText(const uint8_t* start, const uint8_t* stop)
{
    if (decoding_ == Decoding::kOther || current_ == nullptr || !current_->GetValue().IsEmpty())
        return false;
    while (start < stop && *start <= 32)
        ++start;
    while (stop > start && stop[-1] <= 32)
        --stop;
    // The length once each white space run is one space.
    int32_t count = 0;
    for (const uint8_t* q = start; q < stop; ++q)
    {
        const uint8_t c = *q;
        if (c >= 0x80 || c == '&')
            return false;
        count += c > 32 || q[-1] > 32;
    }
    if (count == 0)
        return true;
    budget_.CheckContent(2 * int64_t(count));
    budget_.AddText(count);
    char16_t* out = current_->GetValue().WriteText(count);
    for (const uint8_t* q = start; q < stop; ++q)
    {
        if (*q > 32)
            *out++ = *q;
        else if (q[-1] > 32)
            *out++ = u' ';
    }
    return true;
}

void TextReader::Text(const uint8_t* start, const uint8_t* stop, bool entities)
{
    // Mostly ASCII words and white space without entities: made from the bytes in one pass.
    if (entities && PlainText(start, stop))
        return;
    const int32_t count = DecodeText(start, stop, entities);
    if (count == 0)
        return;
    if (current_ == nullptr)
    {
        ZFormatter formatter("Text outside of any element. '{0}'");
        formatter.AppendString(Units(count < 32 ? count : 32));
        throw ZExceptionFromFormatter(ZString(), formatter, kErrorGeneral);
    }
    ZVariant& value = current_->GetValue();
    const bool separate = !value.IsEmpty();
    budget_.AddText(count + (separate ? 1 : 0));
    if (separate)
        value.AppendText(" ");
    if (value.IsEmpty())
        value.SetTextUnits(units_.data(), count);
    else
        value.AppendText(Units(count));
}
}  // namespace

void ZXMLTextReader::RefuseRepeatedAttributes(const ZAttributeList& attributes)
{
    if (const ZXMLAttribute* repeated = attributes.FindRepeated())
        ThrowInvalid("Repeated attribute name '{0}'.", repeated->key.GetName().ToString());
}

void ZXMLTextReader::ParseDocument(ZXMLNode& root, const uint8_t* bytes, int64_t count, ZXMLBuildBudget& budget)
{
    TextReader reader(root, budget);
    reader.Parse(bytes, count);
}
