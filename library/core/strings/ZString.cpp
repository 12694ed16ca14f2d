/*
 * Implements text strings that hold their characters in one of three forms: inside the object, as
 * a borrowed 8-bit literal, or in a reference-counted UTF-16 block on the heap. Reading code goes
 * through At, WithText or CopyChars, which widen literal bytes. Editing code first calls
 * MakeWritable or Reserve, which give the string UTF-16 storage of its own, and only then takes
 * MutableUnits, because either call can move the text. New strings are built by asking WriteBuffer
 * for room, filling it and fixing the length with SetLength. Edits move or rewrite the terminator
 * together with length_.
 */
#include "library/core/strings/ZString.h"

#include "library/core/ZRounding.h"
#include "library/core/strings/ZStringArray.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

namespace zstring_detail
{

// Bytes for a block of chars characters: 8 for the header, 2 per character and 2 for the
// terminator, rounded up to a power of two. 27 characters need 64 bytes and get 64; 28 need 66 and
// get 128. A negative count is taken as 0.
std::int32_t BlockCapacityFor(std::int32_t chars)
{
    const std::uint64_t need = 2u * static_cast<std::uint64_t>(std::max(chars, 0)) + 10u;
    // The largest block is 2^30 bytes; longer texts are outside the string model.
    if (need > (std::uint64_t(1) << 30))
        throw std::bad_alloc();
    return static_cast<std::int32_t>(std::bit_ceil(need));
}

// The result points at the text, 8 bytes into the allocation: header[0] is the capacity in bytes,
// header[1] the reference count, which starts at one owner. Text and terminator are left unset, so
// the caller must write both.
char16_t* NewBlock(std::int32_t chars)
{
    const std::int32_t capacity = BlockCapacityFor(chars);
    auto* header = static_cast<std::int32_t*>(std::malloc(static_cast<std::size_t>(capacity)));
    if (header == nullptr)
        throw std::bad_alloc();
    header[0] = capacity;
    std::atomic_ref<std::int32_t>(header[1]).store(1, std::memory_order_relaxed);
    return reinterpret_cast<char16_t*>(header + 2);
}

// Only a sole owner may call this: realloc can move the block, and another string would keep the
// old address. Text and reference count move along, and the result replaces the old pointer. A
// block that is already large enough is returned as it is and does not shrink.
char16_t* GrowBlock(char16_t* text, std::int32_t chars)
{
    const std::int32_t capacity = BlockCapacityFor(chars);
    if (capacity <= BlockCapacity(text))
        return text;
    auto* header = static_cast<std::int32_t*>(std::realloc(BlockHeader(text), static_cast<std::size_t>(capacity)));
    // A failed realloc leaves the old block valid, and the throw comes before the caller stores a
    // new pointer, so the string keeps its text.
    if (header == nullptr)
        throw std::bad_alloc();
    header[0] = capacity;
    return reinterpret_cast<char16_t*>(header + 2);
}

// free needs the address that malloc returned, which is the header and not the text.
void FreeBlock(char16_t* text) noexcept { std::free(BlockHeader(text)); }

}  // namespace zstring_detail

using namespace zstring_detail;

namespace
{

// Copies `count` characters from `start`, widening literal bytes.
template <int U>
inline void CopyChars(const ZStringStorage<U>& s, std::int32_t start, std::int32_t count, char16_t* out) noexcept
{
    // No terminator is written here, and the range must lie inside the text.
    if (count <= 0)
        return;
    if (s.IsLiteral())
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(s.LiteralText()) + start;
        for (std::int32_t i = 0; i < count; ++i)
            out[i] = bytes[i];
    }
    else
    {
        std::memcpy(out, s.WideText() + start, static_cast<std::size_t>(count) * sizeof(char16_t));
    }
}

// Calls f with the string's text as unsigned 8-bit or UTF-16 units.
template <int U, typename F>
inline decltype(auto) WithText(const ZStringStorage<U>& s, F&& f)
{
    // f is compiled for both unit types, so both calls must return the same type. Literal bytes
    // are passed as unsigned, so that byte 0xE9 equals the UTF-16 unit 0x00E9 instead of turning
    // negative.
    if (s.IsLiteral())
        return f(reinterpret_cast<const unsigned char*>(s.LiteralText()));
    return f(s.WideText());
}

// Character i, or 0 outside the text.
inline char16_t SafeAt(const ZString& s, std::int64_t i) noexcept
{
    // The 64-bit index lets callers add an offset to a 32-bit position without overflow. A null
    // character inside the text cannot be told from a position outside it.
    return (i < 0 || i >= s.Length()) ? char16_t(0) : s.At(static_cast<std::int32_t>(i));
}

// Standard decimal text-to-double, '.' as decimal point, on ASCII text.
double ParseDouble(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    // The sign is consumed above because from_chars accepts no plus. A second sign is refused
    // here, since from_chars would take a minus itself and read "+-5" as -5; this way it gives 0.
    if (p == end || *p == '+' || *p == '-')
        return 0.0;
    double value = 0.0;
    std::from_chars_result r{p, std::errc::invalid_argument};
    if (end - p > 1 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
    {
        // from_chars wants hexadecimal digits without their prefix, so "0x1F" is parsed from the
        // '1' and gives 31.
        r = std::from_chars(p + 2, end, value, std::chars_format::hex);
        if (r.ec == std::errc::invalid_argument)
            return 0.0;  // "0x" alone reads as 0
    }
    else
    {
        // Parsing stops at the first character that does not fit and the rest is ignored: "12abc"
        // gives 12.
        r = std::from_chars(p, end, value, std::chars_format::general);
    }
    if (r.ec == std::errc::invalid_argument)
        return 0.0;
    if (r.ec == std::errc::result_out_of_range)
    {
        // Overflow gives infinity and underflow zero, as the C conversion does.
        std::string copy(p, r.ptr);
        // from_chars leaves value untouched when the result is out of range, so strtod supplies
        // it. The copy provides the terminator strtod needs and holds no sign, which is applied on
        // return.
        value = std::strtod(copy.c_str(), nullptr);
        return negative ? -value : value;
    }
    return negative ? -value : value;
}

// Reads the start of the text as a number, with '.' or ',' as decimal point, and gives 0 when
// there is none. A comma does not group thousands: "1,5" gives 1.5, but "1,234.5" becomes
// "1.234.5" and gives 1.234.
template <int U>
double ToDoubleOf(const ZStringStorage<U>& s)
{
    const std::int32_t n = s.Length();
    char local[128];
    std::string heap;
    char* buffer = local;
    // Up to 128 characters are converted on the stack. The buffer needs no terminator because
    // ParseDouble is given its end.
    if (n > static_cast<std::int32_t>(sizeof(local)))
    {
        heap.resize(static_cast<std::size_t>(n));
        buffer = heap.data();
    }
    for (std::int32_t i = 0; i < n; ++i)
    {
        const char16_t c = s.At(i);
        // Anything outside ASCII cannot belong to a number and ends it.
        buffer[i] = c == u',' ? '.' : (c < 0x80 ? static_cast<char>(c) : '\x01');
    }
    return ParseDouble(buffer, buffer + n);
}

// Replaces every from with to; the count replaced.
template <int U>
std::int32_t ReplaceCharOf(ZStringStorage<U>& s, char16_t from, char16_t to)
{
    const std::int32_t n = s.Length();
    if (n < 1)
        return 0;
    // This comes before the search for a match, so a literal or shared text gets its own storage
    // even when nothing is replaced. The comparison below is exact, whereas ReplaceCharAll ignores
    // ASCII case.
    s.MakeWritable();
    char16_t* d = s.MutableUnits();
    std::int32_t replaced = 0;
    for (std::int32_t i = 0; i < n; ++i)
    {
        if (d[i] == from)
        {
            d[i] = to;
            ++replaced;
        }
    }
    return replaced;
}

inline bool IsAsciiAlnum(char16_t c) noexcept
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Storage

template <int InlineUnits>
void ZStringStorage<InlineUnits>::ReplaceStorage(std::int32_t room, std::int32_t keep)
{
    // The source is a literal or a block outside this object, so overwriting the union is safe.
    const std::int32_t oldKind = kind_;
    // inline_, literal_ and block_ overlap in memory, so both pointers are saved before the target
    // is written. keep must not exceed room, or the copy would run past the target.
    const char* oldLiteral = literal_;
    char16_t* oldBlock = block_;
    char16_t* target;
    if (room <= kInlineLimit)
    {
        target = inline_;
    }
    else
    {
        // This can throw, and no member has been changed yet, so the string then keeps its old
        // text.
        target = NewBlock(room);
    }
    if (oldKind == kLiteral)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(oldLiteral);
        for (std::int32_t i = 0; i < keep; ++i)
            target[i] = bytes[i];
    }
    else
    {
        std::memmove(target, oldBlock, static_cast<std::size_t>(keep) * sizeof(char16_t));
    }
    target[keep] = 0;
    if (room <= kInlineLimit)
    {
        kind_ = kInline;
    }
    else
    {
        kind_ = kShared;
        block_ = target;
    }
    length_ = keep;
    // The old reference is given up only after the copy, because until then it keeps the block
    // alive. fetch_sub returns the count before the decrement: 1 means the other owners have let
    // go in the meantime, and this string has to free the block.
    if (oldKind == kShared)
    {
        auto refs = BlockRefs(oldBlock);
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            FreeBlock(oldBlock);
    }
}

// Must run before a write through MutableUnits. Inline text and a block with a single owner stay
// where they are; a literal is widened and a shared block copied, so other owners do not see the
// edit. The acquire load pairs with the decrement in ReplaceStorage: a former owner has finished
// reading before this string writes.
template <int InlineUnits>
void ZStringStorage<InlineUnits>::MakeWritable()
{
    if (kind_ == kInline)
        return;
    if (kind_ == kShared && BlockRefs(block_).load(std::memory_order_acquire) < 2)
        return;
    ReplaceStorage(length_, length_);
}

// Makes room for n characters and also leaves the storage writable, so callers need no
// MakeWritable. Pass at least the current length to keep the text: a literal or a block with other
// owners is cut to n characters, while inline or solely owned text keeps its length.
template <int InlineUnits>
void ZStringStorage<InlineUnits>::Reserve(std::int32_t n)
{
    if (n < 0)
        n = 0;
    if (kind_ == kInline)
    {
        if (n <= kInlineLimit)
            return;
        char16_t* block = NewBlock(n);
        // The text is copied out before block_ is set, because block_ overlays inline_. The extra
        // unit is the terminator.
        std::memcpy(block, inline_, (static_cast<std::size_t>(length_) + 1) * sizeof(char16_t));
        block_ = block;
        kind_ = kShared;
        return;
    }
    if (kind_ == kShared && BlockRefs(block_).load(std::memory_order_acquire) < 2)
    {
        block_ = GrowBlock(block_, n);
        return;
    }
    ReplaceStorage(n, std::min(n, length_));
}

// The storage members are defined in this source file, so only the sizes instantiated here can be
// linked. A string type with another inline size needs its own line.
template class ZStringStorage<60>;
template class ZStringStorage<24>;
template class ZStringStorage<4>;

// ---------------------------------------------------------------------------------------------
// Construction and assignment

ZString::ZString(const char* text, std::int32_t length)
{
    if (text == nullptr || length <= 0)
        length = 0;
    // A null text has length 0 by now, so the loop does not touch the pointer.
    char16_t* out = WriteBuffer(length);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (std::int32_t i = 0; i < length; ++i)
        out[i] = bytes[i];
    SetLength(length);
}

ZString::ZString(const char16_t* text)
    : ZString(text, text ? static_cast<std::int32_t>(std::char_traits<char16_t>::length(text)) : 0)
{
}

// A null pointer or a length below 1 gives an empty string. The length counts UTF-16 units, and
// null units within it are copied like the others.
ZString::ZString(const char16_t* text, std::int32_t length)
{
    if (text == nullptr || length <= 0)
        length = 0;
    char16_t* out = WriteBuffer(length);
    if (length > 0)
        std::memcpy(out, text, static_cast<std::size_t>(length) * sizeof(char16_t));
    SetLength(length);
}

ZString::ZString(std::u16string_view text) : ZString(text.data(), static_cast<std::int32_t>(text.size())) {}

// Copies the text, so the caller may free it afterwards. Each byte becomes one character of the
// same value; multi-byte sequences are not decoded.
ZString ZString::FromCString(const char* text)
{
    return ZString(text, text ? static_cast<std::int32_t>(std::strlen(text)) : 0);
}

ZString ZString::FromCString(const char* text, std::int32_t length) { return ZString(text, length); }

void ZString::AssignCString(const char* text) { *this = FromCString(text); }

// Stores the pointer and copies nothing, so text must stay valid and unchanged for as long as a
// string refers to it. The first edit through MakeWritable or Reserve moves the characters into
// storage of the string's own.
void ZString::AssignLiteral(const char* text)
{
    Release();
    if (text == nullptr)
    {
        SetEmpty();
        return;
    }
    length_ = LiteralLength(text);
    kind_ = kLiteral;
    literal_ = text;
}

// Exact comparison: case and accents count. Two texts in the same form are compared as raw memory,
// which is enough for equality; a literal and a UTF-16 text are compared character by character.
bool ZString::Equal(const ZString& a, const ZString& b) noexcept
{
    const std::int32_t n = a.length_;
    if (n != b.length_)
        return false;
    if (a.IsLiteral() && b.IsLiteral())
        return std::memcmp(a.literal_, b.literal_, static_cast<std::size_t>(n)) == 0;
    if (!a.IsLiteral() && !b.IsLiteral())
        return std::memcmp(a.Units(), b.Units(), static_cast<std::size_t>(n) * sizeof(char16_t)) == 0;
    for (std::int32_t i = 0; i < n; ++i)
        if (a.At(i) != b.At(i))
            return false;
    return true;
}

ZString operator+(const ZString& a, const ZString& b)
{
    ZString result;
    char16_t* out = result.WriteBuffer(a.Length() + b.Length());
    CopyChars(a, 0, a.Length(), out);
    CopyChars(b, 0, b.Length(), out + a.Length());
    result.SetLength(a.Length() + b.Length());
    return result;
}

// ---------------------------------------------------------------------------------------------
// Editing

void ZString::Delete(std::int32_t position, std::int32_t count)
{
    if (position < 0)
        return;
    // Limits count to what follows position, in 64 bits so that extreme arguments do not overflow.
    // With length 5, position 3 and count 10 this gives 2; a position past the end gives a
    // negative count and nothing happens.
    count = static_cast<std::int32_t>(std::min<std::int64_t>(count, std::int64_t(length_) - position));
    if (count < 1)
        return;
    MakeWritable();
    char16_t* d = MutableUnits();
    // The extra unit moves the terminator too. Deleting 2 characters at position 1 of "abcdef"
    // moves 4 units, "def" and the terminator, and leaves "adef".
    std::memmove(d + position, d + position + count,
                 (static_cast<std::size_t>(length_ - position - count) + 1) * sizeof(char16_t));
    length_ -= count;
}

ZString ZString::Mid(std::int32_t start, std::int32_t count) const
{
    // A negative start becomes 0 without shortening count, so Mid(-3, 2) gives the first two
    // characters.
    if (start < 1)
        start = 0;
    count = static_cast<std::int32_t>(std::min<std::int64_t>(count, std::int64_t(length_) - start));
    if (count < 1)
        return ZString();
    if (start == 0 && count == length_)
        return *this;
    ZString result;
    CopyChars(*this, start, count, result.WriteBuffer(count));
    result.SetLength(count);
    return result;
}

ZString& ZString::AppendWide(const ZString& other)
{
    const std::int32_t add = other.length_;
    if (add == 0)
        return *this;
    // The old length is needed after Reserve, both as the place to append and as the size of the
    // text when a string is appended to itself.
    const std::int32_t old = length_;
    Reserve(old + add);
    char16_t* d = MutableUnits();
    // When appending itself, the string reads from its new storage. Source and target do not
    // overlap, because the copy starts where the old text ends.
    if (&other == this)
        std::memcpy(d + old, d, static_cast<std::size_t>(old) * sizeof(char16_t));
    else
        CopyChars(other, 0, add, d + old);
    d[old + add] = 0;
    length_ = old + add;
    return *this;
}

// Repeated appends seldom allocate, since block sizes are powers of two: a block made for 60
// characters has 256 bytes and holds up to 123 before it must grow.
ZString& ZString::Append(char16_t c)
{
    Reserve(length_ + 1);
    char16_t* d = MutableUnits();
    d[length_] = c;
    d[++length_] = 0;
    return *this;
}

ZString ZString::AppendWithDash(const ZString& first, const ZString& second)
{
    if (first.IsEmpty())
        return second;
    if (second.IsEmpty())
        return first;
    const std::int32_t n = first.length_;
    // A first part that already ends in "- " gets no second dash: "A - " and "B" give "A - B",
    // just as "A" and "B" do.
    const bool endsWithDash = n >= 2 && first.At(n - 2) == u'-' && first.At(n - 1) == u' ';
    const std::int32_t dash = endsWithDash ? 0 : 3;
    ZString result;
    char16_t* out = result.WriteBuffer(n + dash + second.length_);
    CopyChars(first, 0, n, out);
    if (dash)
    {
        out[n] = u' ';
        out[n + 1] = u'-';
        out[n + 2] = u' ';
    }
    CopyChars(second, 0, second.length_, out + n + dash);
    result.SetLength(n + dash + second.length_);
    return result;
}

std::int32_t ZString::ReplaceChar(char16_t from, char16_t to) { return ReplaceCharOf(*this, from, to); }

void ZString::ReplaceRange(std::int32_t index, std::int32_t count, const ZString& insert)
{
    // Delete would change the inserted text along with this one, so the string works from a copy.
    // If both share a block, the reference count makes the edit move to separate storage.
    if (&insert == this)
    {
        const ZString before(insert);
        ReplaceRange(index, count, before);
        return;
    }
    // Nothing is deleted for a negative index, one past the end or a count below 1, and the call
    // becomes a plain insertion. The clamp below then places it at the front or the end.
    Delete(index, count);
    const std::int32_t add = insert.length_;
    Reserve(length_ + add);
    index = std::clamp(index, 0, length_);
    char16_t* d = MutableUnits();
    // Opens the gap and moves the terminator. Replacing 2 characters at index 1 of "abcdef" with
    // "XYZ" has left "adef"; "def" moves up by 3 and the result is "aXYZdef".
    std::memmove(d + index + add, d + index, (static_cast<std::size_t>(length_ - index) + 1) * sizeof(char16_t));
    CopyChars(insert, 0, add, d + index);
    length_ += add;
}

// Replaces c regardless of ASCII case, because the search is FindNoCase: 'x' also replaces 'X'.
// The replacement may have any length, including 0.
std::int32_t ZString::ReplaceCharAll(char16_t c, const ZString& replacement)
{
    if (&replacement == this)
    {
        const ZString copy(replacement);
        return ReplaceCharAll(c, copy);
    }
    const char16_t needle[2] = {c, 0};
    const ZString single(needle, 1);
    std::int32_t from = 0, replaced = 0;
    for (;;)
    {
        const std::int32_t position = FindNoCase(single, from);
        if (position < 0)
            break;
        ReplaceRange(position, 1, replacement);
        ++replaced;
        // Continues behind the inserted text, so a replacement that contains c is not searched
        // again and the loop ends. Replacing 'x' by "xx" in "xAx" finds positions 0 and 3 and
        // gives "xxAxx".
        from = position + replacement.length_;
    }
    return replaced;
}

// Runs one full pass per character of the set, in order, so a later pass also sees text inserted
// by earlier ones. With the set "ab" and the replacement "b-", the text "a" becomes "b-" and then
// "b--", counted as 2.
std::int32_t ZString::ReplaceEachCharOf(const ZString& characters, const ZString& replacement)
{
    // Copies: either may be this text.
    const ZString set(characters);
    const ZString with(replacement);
    std::int32_t replaced = 0;
    for (std::int32_t i = 0; i < set.Length(); ++i)
        replaced += ReplaceCharAll(set[i], with);
    return replaced;
}

// ---------------------------------------------------------------------------------------------
// Searching

namespace
{

// First (forward) or last (backward) i in [lo, hi] where lower(text[i + j]) == needle[j] for all j.
template <typename T>
std::int32_t SearchLowered(const T* text, const char16_t* needle, std::int32_t needleLength, std::int32_t lo,
                           std::int32_t hi, bool forward) noexcept
{
    // The needle must already be lowered, and hi must be at most the text length minus the needle
    // length, which keeps text[i + j] inside the text. A needle longer than the text makes hi
    // negative and ends here. An empty needle matches at the first position tried.
    if (lo > hi)
        return -1;
    for (std::int32_t i = forward ? lo : hi; forward ? i <= hi : i >= lo; forward ? ++i : --i)
    {
        std::int32_t j = 0;
        while (j < needleLength && LowerAscii(static_cast<char16_t>(text[i + j])) == needle[j])
            ++j;
        if (j == needleLength)
            return i;
    }
    return -1;
}

// First (forward) or last (backward) i in [lo, hi] where text[i + j] == needle[j] for all j.
template <typename T>
std::int32_t SearchExact(const T* text, const ZString& needle, std::int32_t lo, std::int32_t hi,
                         bool forward = true) noexcept
{
    // The needle is read through At, so it may be a literal or UTF-16 whatever the form of the
    // text.
    const std::int32_t m = needle.Length();
    if (lo > hi)
        return -1;
    for (std::int32_t i = forward ? lo : hi; forward ? i <= hi : i >= lo; forward ? ++i : --i)
    {
        std::int32_t j = 0;
        while (j < m && static_cast<char16_t>(text[i + j]) == needle.At(j))
            ++j;
        if (j == m)
            return i;
    }
    return -1;
}

inline bool IsAsciiDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }
inline bool IsAsciiLetter(char16_t c) noexcept { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Splits at characters other than ASCII letters and digits. With joinNumbers, all-digit groups
// that follow are attached to the word with one space each: "Take 12/34 2nd" gives "Take 12 34"
// and "2nd".
template <typename T>
void SplitWordsOf(const ZString& s, const T* text, ZStringArray& words, bool joinNumbers)
{
    const std::int32_t n = s.Length();
    auto isWord = [&](std::int32_t i) { return IsAsciiDigit(text[i]) || IsAsciiLetter(text[i]); };
    std::int32_t p = 0;
    while (p < n)
    {
        while (p < n && !isWord(p))
            ++p;
        const std::int32_t start = p;
        while (p < n && isWord(p))
            ++p;
        ZString word = s.Mid(start, p - start);
        while (joinNumbers)
        {
            std::int32_t next = p;
            while (next < n && !isWord(next))
                ++next;
            if (next == n)
            {
                // Only separators are left. Without this jump the outer loop would run again and
                // add an empty word.
                p = n;
                break;
            }
            std::int32_t digits = next;
            while (digits < n && IsAsciiDigit(text[digits]))
                ++digits;
            // A run that does not start with a digit, or whose digits go on as letters ("2nd"), is the next word.
            if (digits == next || (digits < n && IsAsciiLetter(text[digits])))
                break;
            word += u' ';
            word += s.Mid(next, digits - next);
            p = digits;
        }
        words.Add(word);
    }
}

}  // namespace

void ZString::SplitWords(ZStringArray& words, bool joinNumbers) const
{
    WithText(*this, [&](const auto* text) { SplitWordsOf(*this, text, words, joinNumbers); });
}

// Takes the needle by value because it is lowered in place; MakeLower also turns a literal into
// UTF-16, which WideText relies on here. Only ASCII case is ignored. A negative start means 0, and
// an empty needle matches at the start position.
std::int32_t ZString::FindNoCase(ZString needle, std::int32_t start) const
{
    if (length_ < start)
        return -1;
    needle.MakeLower();
    const char16_t* n = needle.WideText();
    const std::int32_t m = needle.Length();
    return WithText(*this,
                    [&](const auto* text) { return SearchLowered(text, n, m, std::max(start, 0), length_ - m, true); });
}

// from is the highest position at which a match may begin. Looking for "ABC" in "abcabc", from 2
// finds 0, while from 5 is limited to 6 - 3 = 3 and finds 3.
std::int32_t ZString::FindLast(ZString needle, std::int32_t from) const
{
    needle.MakeLower();
    const char16_t* n = needle.WideText();
    const std::int32_t m = needle.Length();
    const std::int32_t hi = std::min(from, length_ - m);
    if (hi < 0)
        return -1;
    return WithText(*this, [&](const auto* text) { return SearchLowered(text, n, m, 0, hi, false); });
}

std::int32_t ZString::Find(char16_t c, std::int32_t start) const noexcept
{
    for (std::int32_t i = std::max(start, 0); i < length_; ++i)
        if (At(i) == c)
            return i;
    return -1;
}

std::int32_t ZString::FindLastChar(char16_t c) const noexcept
{
    for (std::int32_t i = length_ - 1; i >= 0; --i)
        if (At(i) == c)
            return i;
    return -1;
}

std::int32_t ZString::Find(const ZString& needle, std::int32_t start) const noexcept
{
    if (length_ < start)
        return -1;
    return WithText(*this, [&](const auto* text)
                    { return SearchExact(text, needle, std::max(start, 0), length_ - needle.Length()); });
}

// Here an empty needle gives -1, whereas FindLast finds it at the highest allowed position.
std::int32_t ZString::FindLastExact(const ZString& needle, std::int32_t start) const noexcept
{
    const std::int32_t hi = std::min(start, length_ - needle.Length());
    if (needle.IsEmpty() || hi < 0)
        return -1;
    return WithText(*this, [&](const auto* text) { return SearchExact(text, needle, 0, hi, false); });
}

// Compares up to count characters, ignoring accents and ASCII case, and returns the difference of
// the first pair that differs: "Abc" against "abd" gives 'c' - 'd' = -1. It stops with 0 when both
// texts end together; a count below 1 also gives 0.
std::int32_t ZString::CompareRegion(std::int32_t index, const ZString& other, std::int32_t otherIndex,
                                    std::int32_t count) const noexcept
{
    // Positions outside either text read as the terminator, so no read goes past a text.
    for (std::int64_t k = 0; k < count; ++k)
    {
        const char16_t fa = FoldAccent(SafeAt(*this, index + k));
        const char16_t a = LowerAscii(fa);
        const char16_t b = LowerAscii(FoldAccent(SafeAt(other, otherIndex + k)));
        if (fa == 0 || a != b)
            return std::int32_t(a) - std::int32_t(b);
    }
    return 0;
}

// As CompareRegion, but case counts: 'a' against 'B' gives 97 - 66 = 31.
std::int32_t ZString::CompareRegionCase(std::int32_t index, const ZString& other, std::int32_t otherIndex,
                                        std::int32_t count) const noexcept
{
    for (std::int64_t k = 0; k < count; ++k)
    {
        const char16_t a = FoldAccent(SafeAt(*this, index + k));
        const char16_t b = FoldAccent(SafeAt(other, otherIndex + k));
        if (a == 0 || a != b)
            return std::int32_t(a) - std::int32_t(b);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Case and cleaning

namespace
{

// Keeps the characters for which keep(c) is true, in one pass over writable text.
template <typename Keep>
void CompactText(char16_t* d, std::int32_t& length, Keep&& keep)
{
    // out does not pass i, so the text can be packed in place without overwriting characters still
    // to be read. length refers to the string's own length_, which is updated with the terminator.
    std::int32_t out = 0;
    for (std::int32_t i = 0; i < length; ++i)
        if (keep(d[i]))
            d[out++] = d[i];
    d[out] = 0;
    length = out;
}

}  // namespace

// Removes leading characters up to 0x20, so control and null characters go as well as spaces. If
// there are none, Delete gets a count of 0 and does nothing.
void ZString::TrimLeft()
{
    MakeWritable();
    std::int32_t n = 0;
    while (n < length_ && At(n) <= 0x20)
        ++n;
    Delete(0, n);
}

void ZString::TrimRight()
{
    MakeWritable();
    char16_t* d = MutableUnits();
    std::int32_t n = length_;
    while (n > 0 && d[n - 1] <= 0x20)
        --n;
    d[n] = 0;
    length_ = n;
}

void ZString::RemoveWhitespace()
{
    MakeWritable();
    CompactText(MutableUnits(), length_, [](char16_t c) { return c > 0x20; });
}

// Tab, line feed and null characters stay, but carriage return does not, so "\r\n" becomes "\n".
void ZString::RemoveControlChars()
{
    MakeWritable();
    CompactText(MutableUnits(), length_, [](char16_t c) { return c >= 0x20 || c == u'\t' || c == u'\n' || c == 0; });
}

void ZString::KeepIf(const ZCharPredicate& predicate)
{
    MakeWritable();
    CompactText(MutableUnits(), length_, [&](const char16_t& c) { return predicate.Keep(c); });
}

// Letters outside ASCII are dropped too, not replaced by a base letter.
void ZString::KeepLettersAndDigits()
{
    MakeWritable();
    CompactText(MutableUnits(), length_, IsAsciiAlnum);
}

// Changes ASCII capitals only and keeps the length. FindNoCase and FindLast depend on it leaving
// the needle as UTF-16, even when there is nothing to lower.
void ZString::MakeLower()
{
    MakeWritable();
    char16_t* d = MutableUnits();
    for (std::int32_t i = 0; i < length_; ++i)
        d[i] = LowerAscii(d[i]);
}

void ZString::MakeUpperAscii()
{
    MakeWritable();
    char16_t* d = MutableUnits();
    for (std::int32_t i = 0; i < length_; ++i)
        if (d[i] >= u'a' && d[i] <= u'z')
            d[i] = static_cast<char16_t>(d[i] - 32);
}

void ZString::FoldAccents()
{
    MakeWritable();
    char16_t* d = MutableUnits();
    for (std::int32_t i = 0; i < length_; ++i)
        d[i] = FoldAccent(d[i]);
}

// ---------------------------------------------------------------------------------------------
// Numbers

double ZString::ToDouble() const { return ToDoubleOf(*this); }

// The meaning of decimals depends on its range: 0 or less rounds to a 32-bit integer, 1 to 9 is a
// fixed number of decimals, and from 10 it is the number of significant digits. 1234.5 gives
// "1234.50" with 2 and "1234.5" with 12.
ZString ZString::FormatDouble(double x, std::int8_t decimals)
{
    if (decimals <= 0)
    {
        return FromInteger(RoundToInt32(x), 10, 0, u' ');
    }
    // to_chars is the standard formatted conversion in the "C" locale, so the point is always '.'.
    char buffer[512];
    std::to_chars_result r;
    if (decimals < 10)
    {
        // Tiny values print as plain zero, so that -1e-9 with 2 decimals gives "0.00" and not
        // "-0.00".
        if (std::fabs(x) < 1e-6)
            x = 0.0;
        r = std::to_chars(buffer, buffer + sizeof(buffer), x, std::chars_format::fixed, decimals);
    }
    else
    {
        r = std::to_chars(buffer, buffer + sizeof(buffer), x, std::chars_format::general, std::min<int>(decimals, 99));
    }
    if (r.ec != std::errc())
        return ZString();
    return ZString(buffer, static_cast<std::int32_t>(r.ptr - buffer));
}

// Writes value in a radix limited to 2 to 16, with capitals for digits above 9. minDigits does not
// count the sign, and padding goes between sign and digits: -5 with 3 digits and '0' gives "-005".
// Longer numbers are not cut.
ZString ZString::FromInteger(std::int64_t value, std::int8_t radix, std::int8_t minDigits, const char16_t& pad)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const unsigned base = static_cast<unsigned>(std::clamp<int>(radix, 2, 16));
    const bool negative = value < 0;
    // Magnitude in unsigned arithmetic, so the most negative value works too.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char16_t digits[64];
    std::int32_t count = 0;
    // Digits come out lowest first and are reversed below. The loop body runs at least once, so 0
    // gives "0".
    do
    {
        digits[count++] = static_cast<char16_t>(kDigits[magnitude % base]);
        magnitude /= base;
    } while (magnitude != 0);
    const std::int32_t width = std::clamp<std::int32_t>(minDigits, 0, negative ? 61 : 62);
    const std::int32_t pads = std::max(0, width - count);
    // Sign and 64 binary digits of the most negative value.
    char16_t text[65];
    std::int32_t n = 0;
    if (negative)
        text[n++] = u'-';
    for (std::int32_t i = 0; i < pads; ++i)
        text[n++] = pad;
    while (count > 0)
        text[n++] = digits[--count];
    return ZString(text, n);
}

// Returns the characters written without the terminator, or -1 if formatting failed or the text
// did not fit.
std::int32_t ZCString::Format(char* buffer, std::size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    // vsnprintf returns the full length even when it cuts the text, so equality already means that
    // the terminator had no room: "abcd" with size 4 returns 4, and the buffer holds "abc".
    if (written < 0 || static_cast<std::size_t>(written) >= size)
        return -1;
    return written;
}

// ---------------------------------------------------------------------------------------------
// Comparisons

std::int32_t ZString::CompareNoCase(const ZString& other) const noexcept { return CompareTextNoCase(*this, other); }

std::int32_t ZString::CompareIgnoringAccents(const ZString& other) const noexcept
{
    return CompareTextNoAccent(*this, other);
}

std::int32_t ZString::CompareNaturalOrder(const ZString& other) const noexcept
{
    return CompareTextNatural(*this, other);
}

std::u16string ZString::ToU16String() const
{
    std::u16string result(static_cast<std::size_t>(length_), u'\0');
    CopyChars(*this, 0, length_, result.data());
    return result;
}

// ---------------------------------------------------------------------------------------------
// ZShortString and ZTinyString

ZString ZShortString::ToString() const
{
    ZString result;
    result.AssignFrom(*this);
    return result;
}

std::int32_t ZShortString::ReplaceChar(char16_t from, char16_t to) { return ReplaceCharOf(*this, from, to); }

double ZShortString::ToDouble() const { return ToDoubleOf(*this); }

// Exact comparison through At, so a literal and a UTF-16 text with the same characters are equal.
bool operator==(const ZShortString& a, const ZShortString& b) noexcept
{
    if (a.Length() != b.Length())
        return false;
    for (std::int32_t i = 0; i < a.Length(); ++i)
        if (a.At(i) != b.At(i))
            return false;
    return true;
}

ZString ZTinyString::ToString() const
{
    ZString result;
    result.AssignFrom(*this);
    return result;
}

bool operator==(const ZTinyString& a, const ZTinyString& b) noexcept
{
    if (a.Length() != b.Length())
        return false;
    for (std::int32_t i = 0; i < a.Length(); ++i)
        if (a.At(i) != b.At(i))
            return false;
    return true;
}
