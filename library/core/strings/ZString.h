#pragma once
// ZString: the UTF-16 text value of the whole system, with ZShortString and ZTinyString
// (same value, smaller inline areas) and the text comparison families.
//
// Making strings:
//   ZString a = "Gain";          // string literal: a borrowed 8-bit literal, no allocation, no copy
//   ZString b = "Gain"_zs;       // the same, as a user-defined literal
//   static constexpr ZString k("Reverb");   // usable in constant initialisation
//   ZString c = someCharPointer; // const char* / char* / char[N] buffers are COPIED (never borrowed)
//   ZString d = u"Caf\u00e9";    // UTF-16 text is copied
//   ZString e = ZString::Literal(text, n);  // borrow static 8-bit text of known length
// Only genuine string literals (const char arrays) are borrowed; they must outlive every copy.
// 8-bit text is Latin-1 throughout: byte b is the character U+00bb.
//
// A string is used by one thread at a time; copies sharing a heap block may live on other threads.
// Strings hold no pointer into themselves, so arrays may move them as raw memory.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

class ZBuffer;
class ZString;
class ZShortString;
class ZStringArray;
class ZTinyString;

// maxCount that compares whole texts.
inline constexpr std::int32_t kZWholeText = 2147483647;

namespace zstring_detail
{

inline constexpr char kEmptyText[1] = {0};

enum : std::int32_t
{
    kLiteral = 0,
    kInline = 1,
    kShared = 2
};

// Shared heap block: {int32 capacity in bytes, int32 reference count, UTF-16 text, 0}.
// These work on the text pointer; the header lies just before it.
std::int32_t BlockCapacityFor(std::int32_t chars);  // throws std::bad_alloc beyond 2^30 bytes
char16_t* NewBlock(std::int32_t chars);  // reference count 1, text not written
char16_t* GrowBlock(char16_t* text, std::int32_t chars);  // uniquely owned; never shrinks
void FreeBlock(char16_t* text) noexcept;

inline std::int32_t* BlockHeader(const char16_t* text) noexcept
{
    return reinterpret_cast<std::int32_t*>(const_cast<char16_t*>(text)) - 2;
}
inline std::int32_t BlockCapacity(const char16_t* text) noexcept { return BlockHeader(text)[0]; }
inline std::atomic_ref<std::int32_t> BlockRefs(const char16_t* text) noexcept
{
    return std::atomic_ref<std::int32_t>(BlockHeader(text)[1]);
}

constexpr std::int32_t LiteralLength(const char* text) noexcept
{
    return static_cast<std::int32_t>(std::char_traits<char>::length(text));
}

struct LiteralTag
{
};

}  // namespace zstring_detail

// Storage shared by the three string types: {length, kind, literal pointer | block text | inline units}.
// InlineUnits counts the terminator, so a type holds InlineUnits - 1 characters inline.
template <int InlineUnits>
class ZStringStorage
{
public:
    static constexpr std::int32_t kInlineLimit = InlineUnits - 1;

    constexpr ZStringStorage() noexcept
        : length_(0), kind_(zstring_detail::kLiteral), literal_(zstring_detail::kEmptyText)
    {
    }
    constexpr ZStringStorage(const char* text, std::int32_t length, zstring_detail::LiteralTag) noexcept
        : length_(length), kind_(zstring_detail::kLiteral), literal_(text)
    {
    }
    ZStringStorage(const ZStringStorage& other) { CopyFrom(other); }
    ZStringStorage(ZStringStorage&& other) noexcept
    {
        std::memcpy(static_cast<void*>(this), &other, sizeof(*this));
        other.SetEmpty();
    }
    ZStringStorage& operator=(const ZStringStorage& other)
    {
        if (this != &other)
        {
            Release();
            CopyFrom(other);
        }
        return *this;
    }
    ZStringStorage& operator=(ZStringStorage&& other) noexcept
    {
        if (this != &other)
        {
            Release();
            std::memcpy(static_cast<void*>(this), &other, sizeof(*this));
            other.SetEmpty();
        }
        return *this;
    }
    constexpr ~ZStringStorage()
    {
        if (kind_ == zstring_detail::kShared)
            Release();
    }

    std::int32_t Length() const noexcept { return length_; }
    bool IsEmpty() const noexcept { return length_ == 0; }
    // 0 literal, 1 inline, 2 shared.
    std::int32_t Kind() const noexcept { return kind_; }
    bool IsLiteral() const noexcept { return kind_ == zstring_detail::kLiteral; }
    bool IsShared() const noexcept { return kind_ == zstring_detail::kShared; }

    // Character i (0 <= i <= Length(); index Length() is the terminator).
    char16_t At(std::int32_t i) const noexcept
    {
        return kind_ == zstring_detail::kLiteral ? static_cast<char16_t>(static_cast<unsigned char>(literal_[i]))
                                                 : Units()[i];
    }
    char16_t operator[](std::int32_t i) const noexcept { return At(i); }

    // The 8-bit text of a literal (only when IsLiteral()).
    const char* LiteralText() const noexcept { return literal_; }
    // The UTF-16 text of an inline or shared string (only when !IsLiteral()); zero-terminated.
    const char16_t* WideText() const noexcept { return Units(); }

    // Reference count of the shared block (1 for inline and literal); for tests and diagnostics.
    std::int32_t ShareCount() const noexcept
    {
        return kind_ == zstring_detail::kShared ? zstring_detail::BlockRefs(block_).load(std::memory_order_relaxed) : 1;
    }
    // Bytes of the shared block (0 for inline and literal).
    std::int32_t BlockBytes() const noexcept
    {
        return kind_ == zstring_detail::kShared ? zstring_detail::BlockCapacity(block_) : 0;
    }

    // Makes the storage private and UTF-16.
    void MakeWritable();
    // Makes the string writable with room for n characters; may cut a shared or literal text to n.
    void Reserve(std::int32_t n);

    // Direct writing: Reserve(n) and the writable units; finish with SetLength.
    char16_t* WriteBuffer(std::int32_t n)
    {
        Reserve(n);
        return MutableUnits();
    }
    // Sets the length of a writable string (after WriteBuffer) and writes the terminator.
    void SetLength(std::int32_t n) noexcept
    {
        length_ = n;
        MutableUnits()[n] = 0;
    }
    // Writable units of an already writable (inline or uniquely owned) string.
    char16_t* MutableUnits() noexcept { return kind_ == zstring_detail::kInline ? inline_ : block_; }

    // Replaces the text by count 8-bit (Latin-1) bytes or UTF-16 units; texts that fit inline are
    // copied without any call (the readers of documents fill many short names and values this way).
    void AssignLatin1(const char* bytes, std::int32_t count)
    {
        char16_t* out = PrepareAssign(count);
        for (std::int32_t i = 0; i < count; ++i)
            out[i] = static_cast<unsigned char>(bytes[i]);
    }
    // AssignLatin1 for a reader inside its input: the bytes up to count rounded up to a multiple of 8
    // must be readable. A text that fits inline so rounded is widened eight bytes at a time.
    void AssignLatin1Padded(const char* bytes, std::int32_t count)
    {
        if (count < 0 || count > kInlineLimit || ((count + 7) & ~7) > InlineUnits)
        {
            AssignLatin1(bytes, count);
            return;
        }
        Release();
        kind_ = zstring_detail::kInline;
        length_ = count;
        for (std::int32_t i = 0; i < count; i += 8)
        {
#if defined(__GNUC__)
            // Eight bytes widened to eight units in one vector step (a zero-extending unpack).
            using Bytes8 = std::uint8_t __attribute__((vector_size(8)));
            using Units8 = std::uint16_t __attribute__((vector_size(16)));
            Bytes8 eight;
            std::memcpy(&eight, bytes + i, sizeof(eight));
            if constexpr (std::endian::native == std::endian::little)
            {
                // Interleaved with zero bytes: compilers make the conversion below five instructions,
                // this one.
                const Bytes8 zero = {};
                const auto units =
                    __builtin_shufflevector(eight, zero, 0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
                std::memcpy(inline_ + i, &units, sizeof(units));
            }
            else
            {
                const Units8 units = __builtin_convertvector(eight, Units8);
                std::memcpy(inline_ + i, &units, sizeof(units));
            }
#else
            if constexpr (std::endian::native == std::endian::little)
            {
                // Each half of eight bytes spread to four 16-bit units.
                std::uint64_t eight;
                std::memcpy(&eight, bytes + i, sizeof(eight));
                const auto spread = [](std::uint64_t x)
                {
                    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
                    return (x | x << 8) & 0x00FF00FF00FF00FFull;
                };
                const std::uint64_t low = spread(eight & 0xFFFFFFFFull);
                const std::uint64_t high = spread(eight >> 32);
                std::memcpy(inline_ + i, &low, sizeof(low));
                std::memcpy(inline_ + i + 4, &high, sizeof(high));
            }
            else
            {
                for (std::int32_t k = 0; k < 8; ++k)
                    inline_[i + k] = static_cast<unsigned char>(bytes[i + k]);
            }
#endif
        }
        inline_[count] = 0;
    }
    void AssignUnits(const char16_t* units, std::int32_t count)
    {
        char16_t* out = PrepareAssign(count);
        if (count > 0)
            std::memcpy(out, units, static_cast<std::size_t>(count) * sizeof(char16_t));
    }
    // Back to the empty literal.
    void ResetStorage() noexcept
    {
        Release();
        SetEmpty();
    }

    // Copies any of the three types by the copy rule of this type's inline limit.
    template <int OtherUnits>
    void AssignFrom(const ZStringStorage<OtherUnits>& source)
    {
        if (static_cast<const void*>(&source) == static_cast<const void*>(this))
            return;
        Release();
        CopyFrom(source);
    }

protected:
    template <int>
    friend class ZStringStorage;

    const char16_t* Units() const noexcept { return kind_ == zstring_detail::kInline ? inline_ : block_; }

    void SetEmpty() noexcept
    {
        length_ = 0;
        kind_ = zstring_detail::kLiteral;
        literal_ = zstring_detail::kEmptyText;
    }

    // Drops the block reference; leaves the fields stale (callers overwrite them).
    void Release() noexcept
    {
        if (kind_ != zstring_detail::kShared)
            return;
        auto refs = zstring_detail::BlockRefs(block_);
        // A sole owner cannot race with a copy, so it frees without a read-modify-write.
        if (refs.load(std::memory_order_acquire) == 1 || refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            zstring_detail::FreeBlock(block_);
    }

    // Copy rule into uninitialised (or released) fields.
    template <int OtherUnits>
    void CopyFrom(const ZStringStorage<OtherUnits>& source)
    {
        length_ = source.length_;
        if (source.kind_ == zstring_detail::kLiteral)
        {
            kind_ = zstring_detail::kLiteral;
            literal_ = source.literal_;
            return;
        }
        const char16_t* units = source.Units();
        if (length_ <= kInlineLimit)
        {
            kind_ = zstring_detail::kInline;
            std::memcpy(inline_, units, (static_cast<std::size_t>(length_) + 1) * sizeof(char16_t));
            return;
        }
        kind_ = zstring_detail::kShared;
        if (source.kind_ == zstring_detail::kShared)
        {
            block_ = source.block_;
            zstring_detail::BlockRefs(block_).fetch_add(1, std::memory_order_relaxed);
            return;
        }
        block_ = zstring_detail::NewBlock(length_);
        std::memcpy(block_, units, (static_cast<std::size_t>(length_) + 1) * sizeof(char16_t));
    }

    // New private storage holding the first `keep` characters, room for `room` characters.
    void ReplaceStorage(std::int32_t room, std::int32_t keep);

    // Private storage for count characters, the length set and the terminator written; the old text
    // is released. Returns where the characters go.
    char16_t* PrepareAssign(std::int32_t count)
    {
        if (count < 0)
            count = 0;
        if (count <= kInlineLimit)
        {
            Release();
            kind_ = zstring_detail::kInline;
            length_ = count;
            inline_[count] = 0;
            return inline_;
        }
        ResetStorage();
        char16_t* out = WriteBuffer(count);
        SetLength(count);
        return out;
    }

    std::int32_t length_;
    std::int32_t kind_;
    union
    {
        const char* literal_;
        char16_t* block_;
        char16_t inline_[InlineUnits];
    };
};

extern template class ZStringStorage<60>;
extern template class ZStringStorage<24>;
extern template class ZStringStorage<4>;

// Keeps characters for ZString::KeepIf: Keep is the first virtual operation.
class ZCharPredicate
{
public:
    virtual bool Keep(const char16_t& c) const = 0;
    virtual ~ZCharPredicate() = default;
};

class ZString : public ZStringStorage<60>
{
    using Base = ZStringStorage<60>;

public:
    constexpr ZString() noexcept = default;
    // String literal: borrowed, never copied or freed.
    template <std::size_t N>
    constexpr ZString(const char (&text)[N]) noexcept
        : Base(text, zstring_detail::LiteralLength(text), zstring_detail::LiteralTag{})
    {
    }
    // Writable char buffers and char pointers are copied.
    template <std::size_t N>
    ZString(char (&text)[N]) : ZString(FromCString(text))
    {
    }
    template <typename T, std::enable_if_t<std::is_same_v<T, const char*> || std::is_same_v<T, char*>, int> = 0>
    ZString(T text) : ZString(FromCString(text))
    {
    }
    // Copies `length` 8-bit (Latin-1) bytes.
    ZString(const char* text, std::int32_t length);
    // Copies zero-terminated UTF-16 text (null gives the empty string).
    ZString(const char16_t* text);
    ZString(const char16_t* text, std::int32_t length);
    explicit ZString(std::u16string_view text);

    ZString(const ZString&) = default;
    ZString(ZString&&) noexcept = default;
    ZString& operator=(const ZString&) = default;
    ZString& operator=(ZString&&) noexcept = default;
    ~ZString() = default;

    // Borrows static 8-bit text of known length (no allocation, no copy).
    static constexpr ZString Literal(const char* text, std::int32_t length) noexcept
    {
        return ZString(text, length, zstring_detail::LiteralTag{});
    }
    // Copies a zero-terminated 8-bit text (null gives the empty string); never a literal.
    static ZString FromCString(const char* text);
    static ZString FromCString(const char* text, std::int32_t length);

    // Assignment: releases the old block reference, then copies / borrows.
    void Assign(const ZString& other) { AssignFrom(other); }
    void AssignCString(const char* text);
    void AssignLiteral(const char* text);
    void Reset() noexcept
    {
        Release();
        SetEmpty();
    }

    // ---- Editing ----
    void Delete(std::int32_t position, std::int32_t count);
    ZString Mid(std::int32_t start, std::int32_t count) const;
    ZString Left(std::int32_t count) const { return Mid(0, count); }
    ZString Right(std::int32_t count) const { return Mid(length_ - count, count); }
    // A copy that owns its characters: what is kept past the literal it may point at.
    ZString Owned() const { return IsLiteral() ? ZString(LiteralText(), Length()) : *this; }
    ZString& AppendWide(const ZString& other);
    ZString& Append(const ZString& other) { return AppendWide(other); }
    ZString& Append(char16_t c);
    ZString& operator+=(const ZString& other) { return AppendWide(other); }
    ZString& operator+=(char16_t c) { return Append(c); }
    // first + " - " + second (no dash when either is empty or first already ends with "- ").
    static ZString AppendWithDash(const ZString& first, const ZString& second);
    std::int32_t ReplaceChar(char16_t from, char16_t to);
    void ReplaceRange(std::int32_t index, std::int32_t count, const ZString& insert);
    void Insert(std::int32_t index, const ZString& insert) { ReplaceRange(index, 0, insert); }
    // Replaces c (either ASCII case) by replacement everywhere; returns the number replaced.
    std::int32_t ReplaceCharAll(char16_t c, const ZString& replacement);
    // ReplaceCharAll for each character of the set in turn (so a set holding x replaces X too); the total.
    std::int32_t ReplaceEachCharOf(const ZString& characters, const ZString& replacement);

    // ---- Shortening for fixed host fields (ZStringShorten.cpp) ----
    // The name cut to at most maximum characters keeping the start of every word: a name that fits is returned
    // unchanged; otherwise the words, first letters in upper case, are cut to one common length and joined
    // without blanks ("Master Bypass" to 8 gives "MastBypa").
    static ZString Shorten(const ZString& name, std::int32_t maximum);
    // Words separated by characters of code 32 or below: the separator after a word goes with it, every further
    // one adds an empty word.
    static ZStringArray SplitWords(const ZString& text);
    // Appends the words of this text to words: maximal runs of ASCII letters and digits, anything else separating;
    // a text ending in separators adds a last empty word. joinNumbers appends each following number that is not
    // the start of a word to the word before it, after one blank ("Gain 2.5" gives "Gain 2 5"; "2nd Band" stays two
    // words), and then adds no empty last word.
    void SplitWords(ZStringArray& words, bool joinNumbers) const;

    // ---- Searching (FindNoCase / FindLast ignore ASCII case) ----
    std::int32_t FindNoCase(ZString needle, std::int32_t start) const;
    std::int32_t FindLast(ZString needle, std::int32_t from) const;
    // Exact (case-sensitive) searches.
    std::int32_t Find(char16_t c, std::int32_t start = 0) const noexcept;
    std::int32_t FindLastChar(char16_t c) const noexcept;
    std::int32_t Find(const ZString& needle, std::int32_t start = 0) const noexcept;
    // The last index at or below start where needle occurs; -1 for an empty needle.
    std::int32_t FindLastExact(const ZString& needle, std::int32_t start) const noexcept;
    // Region comparisons ignoring accents (and ASCII case for CompareRegion).
    std::int32_t CompareRegion(std::int32_t index, const ZString& other, std::int32_t otherIndex,
                               std::int32_t count) const noexcept;
    std::int32_t CompareRegionCase(std::int32_t index, const ZString& other, std::int32_t otherIndex,
                                   std::int32_t count) const noexcept;

    // ---- Case and cleaning ----
    void TrimLeft();
    void TrimRight();
    void Trim()
    {
        TrimRight();
        TrimLeft();
    }
    void RemoveWhitespace();
    void RemoveControlChars();
    void KeepIf(const ZCharPredicate& predicate);
    void KeepLettersAndDigits();
    void MakeLower();
    void MakeUpperAscii();
    void FoldAccents();

    // ---- Numbers ('.' decimal point; ',' accepted when reading) ----
    double ToDouble() const;
    static ZString FormatDouble(double x, std::int8_t decimals);
    static ZString FromInteger(std::int64_t value, std::int8_t radix = 10, std::int8_t minDigits = 0,
                               const char16_t& pad = u' ');

    // ---- Comparisons ----
    // Ignoring ASCII case and accents (names); whole texts.
    std::int32_t CompareNoCase(const ZString& other) const noexcept;
    bool EqualsNoCase(const ZString& other) const noexcept { return CompareNoCase(other) == 0; }
    // Ignoring accents only.
    std::int32_t CompareIgnoringAccents(const ZString& other) const noexcept;
    // Natural order (numbers by value, letters ignoring case and accents).
    std::int32_t CompareNaturalOrder(const ZString& other) const noexcept;
    // Exact unit-by-unit equality (a literal equals the inline text of the same characters).
    friend bool operator==(const ZString& a, const ZString& b) noexcept { return Equal(a, b); }

    // ---- Encodings ----
    // 8-bit text: attached to a literal's own bytes, else a new owned buffer (characters >= 256 folded).
    ZBuffer ToAnsiBuffer(bool terminate) const;
    // UTF-16 text: attached to the string's own units, else (a literal) a new owned buffer.
    ZBuffer ToWide(bool terminate) const;
    // 8-bit text, always a new owned buffer.
    ZBuffer ToAnsi(bool terminate) const;
    // UTF-8 text, always a new owned buffer. U+10FE01..U+10FEFF are written as the single raw byte 01..FF.
    ZBuffer ToUTF8(bool terminate) const;
    // The same UTF-8 encoding as a std::string (for platform calls, logs and tests).
    std::string ToUTF8String() const;
    std::u16string ToU16String() const;

    // ---- System services (ZSystem.cpp) ----
    // ShowWarningMessage with this text: returns when the box has been dismissed. Any thread.
    void ShowWarning() const;

private:
    constexpr ZString(const char* text, std::int32_t length, zstring_detail::LiteralTag tag) noexcept
        : Base(text, length, tag)
    {
    }
    static bool Equal(const ZString& a, const ZString& b) noexcept;
};

ZString operator+(const ZString& a, const ZString& b);

// ZString literal: "text"_zs borrows the literal.
constexpr ZString operator""_zs(const char* text, std::size_t length) noexcept
{
    return ZString::Literal(text, static_cast<std::int32_t>(length));
}

// Compact string for numerous records (variants, XML attribute names); 23 characters inline.
class ZShortString : public ZStringStorage<24>
{
    using Base = ZStringStorage<24>;

public:
    constexpr ZShortString() noexcept = default;
    template <std::size_t N>
    constexpr ZShortString(const char (&text)[N]) noexcept
        : Base(text, zstring_detail::LiteralLength(text), zstring_detail::LiteralTag{})
    {
    }
    explicit ZShortString(const ZString& text) { CopyFrom(text); }

    static ZShortString FromString(const ZString& text) { return ZShortString(text); }
    ZString ToString() const;
    std::int32_t ReplaceChar(char16_t from, char16_t to);
    double ToDouble() const;
    friend bool operator==(const ZShortString& a, const ZShortString& b) noexcept;
};

// Compact string for parameter and modulation records; 3 characters inline.
class ZTinyString : public ZStringStorage<4>
{
    using Base = ZStringStorage<4>;

public:
    constexpr ZTinyString() noexcept = default;
    template <std::size_t N>
    constexpr ZTinyString(const char (&text)[N]) noexcept
        : Base(text, zstring_detail::LiteralLength(text), zstring_detail::LiteralTag{})
    {
    }
    explicit ZTinyString(const ZString& text) { CopyFrom(text); }

    static ZTinyString FromString(const ZString& text) { return ZTinyString(text); }
    // Refers to an 8-bit, zero-terminated text that stays unchanged until the process ends, without copying it
    // (names shared by thousands of parameters in every instance).
    static ZTinyString FromLastingText(const char* text, std::int32_t length) noexcept
    {
        return ZTinyString(text, length, zstring_detail::LiteralTag{});
    }
    ZString ToString() const;
    friend bool operator==(const ZTinyString& a, const ZTinyString& b) noexcept;

private:
    constexpr ZTinyString(const char* text, std::int32_t length, zstring_detail::LiteralTag tag) noexcept
        : Base(text, length, tag)
    {
    }
};

static_assert(sizeof(ZString) == 128 && sizeof(ZShortString) == 56 && sizeof(ZTinyString) == 16);

// ---- Text comparison ----

// Writes the base character of *in (its accent removed) to *out.
void FoldAccentChar(const char16_t* in, char16_t* out) noexcept;
// Table lookup behind FoldAccentChar.
char16_t FoldAccentSlow(char16_t c) noexcept;
inline char16_t FoldAccent(char16_t c) noexcept { return c < 0xC0 ? c : FoldAccentSlow(c); }
inline char16_t LowerAscii(char16_t c) noexcept { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }
inline bool IsAsciiDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }

// Each family compares zero-terminated texts (8-bit read as Latin-1) over at most maxCount characters:
// negative when a sorts first, 0 when equal, positive otherwise.
// Ignoring ASCII case and accents.
std::int32_t CompareTextNoCase8(const char* a, const char* b, std::int32_t maxCount) noexcept;
std::int32_t CompareTextNoCase8To16(const char* a, const char16_t* b, std::int32_t maxCount) noexcept;
std::int32_t CompareTextNoCase16To8(const char16_t* a, const char* b, std::int32_t maxCount) noexcept;
std::int32_t CompareTextNoCase16(const char16_t* a, const char16_t* b, std::int32_t maxCount) noexcept;
// Ignoring accents, case respected.
std::int32_t CompareNoAccent(const char* a, const char* b, std::int32_t maxCount) noexcept;
std::int32_t CompareNoAccentNarrowWide(const char* a, const char16_t* b, std::int32_t maxCount) noexcept;
std::int32_t CompareNoAccentWideNarrow(const char16_t* a, const char* b, std::int32_t maxCount) noexcept;
std::int32_t CompareNoAccentWide(const char16_t* a, const char16_t* b, std::int32_t maxCount) noexcept;
// Natural order: digit/sign runs at a text start, after a character <= U+0020 or after another run
// compare by value; other characters ignoring ASCII case and accents.
std::int32_t CompareTextNatural8(const char* a, const char* b, std::int32_t count) noexcept;
std::int32_t CompareTextNatural8To16(const char* a, const char16_t* b, std::int32_t count) noexcept;
std::int32_t CompareTextNatural16To8(const char16_t* a, const char* b, std::int32_t count) noexcept;
std::int32_t CompareTextNatural16(const char16_t* a, const char16_t* b, std::int32_t count) noexcept;

// A zero-terminated 8-bit or UTF-16 text without copying: any of the string types (valid while the
// string lives unchanged) or a raw pointer. Picks the comparison member by storage.
struct ZTextRef
{
    const void* text;
    bool wide;

    template <int N>
    ZTextRef(const ZStringStorage<N>& s) noexcept
        : text(s.IsLiteral() ? static_cast<const void*>(s.LiteralText()) : static_cast<const void*>(s.WideText())),
          wide(!s.IsLiteral())
    {
    }
    ZTextRef(const char* t) noexcept : text(t), wide(false) {}
    ZTextRef(const char16_t* t) noexcept : text(t), wide(true) {}
};

std::int32_t CompareTextNoCase(ZTextRef a, ZTextRef b, std::int32_t maxCount = kZWholeText) noexcept;
std::int32_t CompareTextNoAccent(ZTextRef a, ZTextRef b, std::int32_t maxCount = kZWholeText) noexcept;
std::int32_t CompareTextNatural(ZTextRef a, ZTextRef b, std::int32_t maxCount = kZWholeText) noexcept;
// Natural order for file and folder names over whole texts: as CompareTextNatural, and digit runs inside a
// word compare by value too ("file2" before "File10").
std::int32_t CompareNamesNatural(ZTextRef a, ZTextRef b) noexcept;

// 8-bit formatted output (printf rules) into a caller buffer of `size` bytes.
// Returns the bytes written without the terminator, or -1 when formatting fails or does not fit.
struct ZCString
{
    static std::int32_t Format(char* buffer, std::size_t size, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
};
