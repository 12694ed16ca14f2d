#include "library/core/strings/ZFormatter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

namespace
{
constexpr ZString kEndsInArgument = "Formatting string ends in an argument specification.";

[[noreturn]] void ThrowEndsInArgument() { throw ZException(ZString(), kEndsInArgument, kErrorGeneral); }

// Reads an optional '-' and decimal digits from at most maxChars characters at index; advances the
// index over the characters used. Nothing is used (and 0 results) when no digit follows.
template <class Unit>
std::int32_t ReadSmallNumber(const Unit* text, std::int32_t length, std::int32_t& index, std::int32_t maxChars)
{
    const std::int32_t end = std::min(length, index + maxChars);
    std::int32_t i = index;
    const bool negative = i < end && text[i] == '-';
    if (negative)
        ++i;
    if (i >= end || !IsAsciiDigit(static_cast<char16_t>(text[i])))
        return 0;
    std::int32_t value = 0;
    for (; i < end && IsAsciiDigit(static_cast<char16_t>(text[i])); ++i)
        value = value * 10 + (static_cast<char16_t>(text[i]) - u'0');
    index = i;
    return negative ? -value : value;
}

std::int32_t ReadSmallNumber(const ZString& text, std::int32_t& index, std::int32_t maxChars)
{
    return text.IsLiteral() ? ReadSmallNumber(text.LiteralText(), text.Length(), index, maxChars)
                            : ReadSmallNumber(text.WideText(), text.Length(), index, maxChars);
}

// Options of one placeholder, read up to its closing '}'.
struct PlaceholderOptions
{
    std::uint8_t flags = 0;
    bool hasPad = false;
    char pad = ' ';
    std::int8_t width = 0;
    bool hasPrecision = false;
    std::uint8_t precision = 0;
};

// index stands after the argument number; on return it stands after the '}'.
template <class Unit>
PlaceholderOptions ReadOptions(const Unit* pattern, std::int32_t length, std::int32_t& index)
{
    PlaceholderOptions options;
    for (;;)
    {
        if (index >= length)
            ThrowEndsInArgument();
        const char16_t c = static_cast<char16_t>(pattern[index++]);
        switch (c)
        {
        case u'}':
            return options;
        case u' ':
        case u'0':
            options.hasPad = true;
            options.pad = static_cast<char>(c);
            options.width = static_cast<std::int8_t>(ReadSmallNumber(pattern, length, index, 2));
            break;
        case u'+':
            options.flags |= ZFormatter::kFlagPlus;
            break;
        case u'.':
            options.hasPrecision = true;
            options.precision = static_cast<std::uint8_t>(ReadSmallNumber(pattern, length, index, 2));
            break;
        case u'x':
            options.flags |= ZFormatter::kFlagHex;
            break;
        default:
            break;  // separators such as ';'
        }
    }
}

PlaceholderOptions ReadOptions(const ZString& pattern, std::int32_t& index)
{
    return pattern.IsLiteral() ? ReadOptions(pattern.LiteralText(), pattern.Length(), index)
                               : ReadOptions(pattern.WideText(), pattern.Length(), index);
}

// Index of the first '{' or '}' at or after start, or n. Eight bytes are tested at a time (the
// lowest-unit-is-zero test of each unit of x ^ brace).
template <class Unit>
std::int32_t PlainRunEnd(const Unit* text, std::int32_t start, std::int32_t n)
{
    using Word = std::uint64_t;
    constexpr std::int32_t kPerWord = sizeof(Word) / sizeof(Unit);
    constexpr Word kOnes = ~Word(0) / static_cast<std::make_unsigned_t<Unit>>(-1);
    constexpr Word kHighs = kOnes << (8 * sizeof(Unit) - 1);
    const auto hasZeroUnit = [](Word v) { return (v - kOnes) & ~v & kHighs; };
    std::int32_t i = start;
    for (; i + kPerWord <= n; i += kPerWord)
    {
        Word x;
        std::memcpy(&x, text + i, sizeof(x));
        if (hasZeroUnit(x ^ (kOnes * u'{')) | hasZeroUnit(x ^ (kOnes * u'}')))
            break;
    }
    while (i < n && text[i] != '{' && text[i] != '}')
        ++i;
    return i;
}

// Two digits per division by a constant (the compiler turns it into a multiplication).
constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

// Writes the digits of v backwards from end, zeros included when eight; returns where they start.
char16_t* WriteEightDigits(char16_t* end, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        const std::uint32_t pair = (v % 100) * 2;
        v /= 100;
        *--end = static_cast<char16_t>(kDigitPairs[pair + 1]);
        *--end = static_cast<char16_t>(kDigitPairs[pair]);
    }
    return end;
}

// Writes the digits of v backwards from end, without leading zeros; returns where they start.
char16_t* WriteDigits(char16_t* end, std::uint32_t v)
{
    while (v >= 100)
    {
        const std::uint32_t pair = (v % 100) * 2;
        v /= 100;
        *--end = static_cast<char16_t>(kDigitPairs[pair + 1]);
        *--end = static_cast<char16_t>(kDigitPairs[pair]);
    }
    if (v >= 10)
    {
        *--end = static_cast<char16_t>(kDigitPairs[v * 2 + 1]);
        *--end = static_cast<char16_t>(kDigitPairs[v * 2]);
    }
    else
    {
        *--end = static_cast<char16_t>(u'0' + v);
    }
    return end;
}

std::int32_t DecimalDigitCount(std::uint64_t v)
{
    // Entry 0 is 0, not 1: zero has one digit.
    static constexpr std::uint64_t kPowers[] = {0ull,
                                                10ull,
                                                100ull,
                                                1000ull,
                                                10000ull,
                                                100000ull,
                                                1000000ull,
                                                10000000ull,
                                                100000000ull,
                                                1000000000ull,
                                                10000000000ull,
                                                100000000000ull,
                                                1000000000000ull,
                                                10000000000000ull,
                                                100000000000000ull,
                                                1000000000000000ull,
                                                10000000000000000ull,
                                                100000000000000000ull,
                                                1000000000000000000ull,
                                                10000000000000000000ull};
    // log10(2) ~ 1233 / 4096 turns the bit width into the count or one less.
    const std::int32_t guess = (static_cast<std::int32_t>(std::bit_width(v | 1)) * 1233) >> 12;
    return guess + 1 - (v < kPowers[guess] ? 1 : 0);
}

std::int32_t HexDigitCount(std::uint64_t v) { return (static_cast<std::int32_t>(std::bit_width(v | 1)) + 3) / 4; }

// Copies count units, widening 8-bit ones; the output never overlaps the pattern.
void WidenRun(char16_t* __restrict out, const char* __restrict in, std::int32_t count)
{
    for (std::int32_t k = 0; k < count; ++k)
        out[k] = static_cast<unsigned char>(in[k]);
}

void WidenRun(char16_t* out, const char16_t* in, std::int32_t count)
{
    std::memcpy(out, in, static_cast<std::size_t>(count) * sizeof(char16_t));
}

// Room for the arguments of this many more placeholders.
std::int32_t ArgumentRoom(std::int32_t placeholders) { return 24 * std::min<std::int32_t>(placeholders, 8); }

void CopyUnits(char16_t* out, const ZString& text)
{
    const std::int32_t n = text.Length();
    if (text.IsLiteral())
    {
        const char* bytes = text.LiteralText();
        for (std::int32_t i = 0; i < n; ++i)
            out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
    }
    else
    {
        std::memcpy(out, text.WideText(), static_cast<std::size_t>(n) * sizeof(char16_t));
    }
}
}

// Patterns up to kCachedBytes with up to kCachedSlots slots are kept; longer ones are parsed every time.
struct ZFormatter::CachedParse
{
    static constexpr std::int32_t kEntries = 8;
    static constexpr std::int32_t kCachedBytes = 96;
    static constexpr std::int32_t kCachedSlots = 8;

    // The key is the literal's address, checked against the stored bytes: a module unloaded and another
    // loaded in its place may put other text at the same address.
    const char* pattern;
    std::int32_t length;
    std::int32_t textLength;
    std::int32_t slotCount;
    char bytes[kCachedBytes];
    char16_t text[kCachedBytes];
    Slot slots[kCachedSlots];

    static CachedParse& For(const char* pattern)
    {
        // Zero-initialised per thread, so every entry starts unused (null key) without a constructor call.
        thread_local CachedParse entries[kEntries];
        const auto address = reinterpret_cast<std::uintptr_t>(pattern);
        return entries[(address * 0x9E3779B97F4A7C15ull) >> 61];
    }
};

ZFormatter::ZFormatter(const ZString& pattern) { Parse(pattern); }

void ZFormatter::Parse(const ZString& pattern)
{
    if (pattern.IsLiteral())
    {
        const char* bytes = pattern.LiteralText();
        const std::int32_t length = pattern.Length();
        if (TakeCachedParse(bytes, length))
            return;
        ParseUnits(bytes, length);
        StoreCachedParse(bytes, length);
    }
    else
    {
        ParseUnits(pattern.WideText(), pattern.Length());
    }
}

bool ZFormatter::TakeCachedParse(const char* pattern, std::int32_t length)
{
    static_assert(std::is_trivially_copyable_v<Slot>);
    const CachedParse& entry = CachedParse::For(pattern);
    if (entry.pattern != pattern || entry.length != length ||
        std::memcmp(entry.bytes, pattern, static_cast<std::size_t>(length)) != 0)
        return false;
    text_.AssignUnits(entry.text, entry.textLength);
    std::memcpy(store_.slots, entry.slots, static_cast<std::size_t>(entry.slotCount) * sizeof(Slot));
    slotCount_ = entry.slotCount;
    return true;
}

void ZFormatter::StoreCachedParse(const char* pattern, std::int32_t length) const
{
    if (length > CachedParse::kCachedBytes || slotCount_ > CachedParse::kCachedSlots)
        return;
    CachedParse& entry = CachedParse::For(pattern);
    entry.pattern = pattern;
    entry.length = length;
    entry.textLength = text_.Length();
    entry.slotCount = slotCount_;
    std::memcpy(entry.bytes, pattern, static_cast<std::size_t>(length));
    // The literal text is never longer than the pattern.
    std::memcpy(entry.text, text_.WideText(), static_cast<std::size_t>(entry.textLength) * sizeof(char16_t));
    std::memcpy(entry.slots, store_.slots, static_cast<std::size_t>(slotCount_) * sizeof(Slot));
}

template <class Unit>
void ZFormatter::ParseUnits(const Unit* pattern, std::int32_t n)
{
    // The literal text is never longer than the pattern: write it straight into the output. Made inline
    // first, a short output needs no further storage change.
    text_.AssignUnits(nullptr, 0);
    char16_t* const out = text_.WriteBuffer(n);
    std::int32_t written = 0;
    auto unit = [&](std::int32_t i)
    { return static_cast<char16_t>(static_cast<std::make_unsigned_t<Unit>>(pattern[i])); };

    std::int32_t i = 0;
    for (;;)
    {
        const std::int32_t end = PlainRunEnd(pattern, i, n);
        WidenRun(out + written, pattern + i, end - i);
        written += end - i;
        i = end;
        if (i >= n)
            break;
        const char16_t c = unit(i);
        if (c == u'}')
        {
            if (i + 1 >= n)
                break;
            out[written++] = unit(i + 1);
            i += 2;
            continue;
        }
        if (i + 1 < n && unit(i + 1) == u'{')
        {
            out[written++] = u'{';
            i += 2;
            continue;
        }

        std::int32_t number;
        PlaceholderOptions options;
        if (i + 2 < n && IsAsciiDigit(unit(i + 1)) && unit(i + 2) == u'}')
        {
            // The common plain "{n}".
            number = unit(i + 1) - u'0';
            i += 3;
        }
        else
        {
            std::int32_t at = i + 1;
            number = ReadSmallNumber(pattern, n, at, 3);
            if (at < n && unit(at) == u'}')
                ++at;
            else
                options = ReadOptions(pattern, n, at);
            i = at;
        }
        // A number outside 0..31 names no slot: its placeholder receives nothing.
        if (number < 0 || number >= kMaxArguments)
            continue;

        // Slots come into being as the pattern names them; the rest stay untouched.
        for (; slotCount_ <= number; ++slotCount_)
            store_.slots[slotCount_] = Slot{};
        Slot& slot = store_.slots[number];
        slot.position = written;
        for (std::int32_t j = 0; j < slotCount_; ++j)
        {
            if (j != number && store_.slots[j].position == slot.position)
                ++slot.order;
        }
        // Options given again add to (flags) or replace (pad, width, precision) the earlier ones.
        slot.flags |= options.flags;
        if (options.hasPad)
        {
            slot.pad = options.pad;
            slot.width = options.width;
        }
        if (options.hasPrecision)
            slot.precision = options.precision;
    }
    text_.SetLength(written);
}

char16_t* ZFormatter::OpenGap(std::int32_t count)
{
    const std::int32_t k = nextArgument_++;
    if (k >= slotCount_ || store_.slots[k].position < 0)
        return nullptr;

    const Slot& slot = store_.slots[k];
    const std::int32_t length = text_.Length();
    const std::int32_t at = std::min(slot.position, length);
    // Leaving the inline area, the block gets room for the arguments still to come: it is made once.
    const std::int32_t need = length + count;
    char16_t* units = text_.WriteBuffer(
        need > ZString::kInlineLimit && !text_.IsShared() ? need + ArgumentRoom(slotCount_ - k - 1) : need);
    // The tail moves; SetLength writes the terminator.
    if (at < length)
        std::memmove(units + at + count, units + at, static_cast<std::size_t>(length - at) * sizeof(char16_t));
    text_.SetLength(length + count);

    // Later placeholders behind this one move; at the same position pattern order decides.
    for (std::int32_t j = k + 1; j < slotCount_; ++j)
    {
        Slot& other = store_.slots[j];
        if (other.position > slot.position || (other.position == slot.position && other.order > slot.order))
            other.position += count;
    }
    return units + at;
}

ZFormatter& ZFormatter::AppendString(const ZString& text)
{
    if (&text == &text_)
        return AppendString(ZString(text));
    if (char16_t* out = OpenGap(text.Length()))
        CopyUnits(out, text);
    return *this;
}

void ZFormatter::AppendMagnitude(std::uint64_t magnitude, bool negative)
{
    const std::int32_t k = nextArgument_;
    if (k >= slotCount_ || store_.slots[k].position < 0)
    {
        ++nextArgument_;
        return;
    }
    const Slot slot = store_.slots[k];
    const bool hex = (slot.flags & kFlagHex) != 0;
    const std::int32_t digits = hex ? HexDigitCount(magnitude) : DecimalDigitCount(magnitude);
    // The width counts digits only; the sign goes in front of the padding.
    const std::int32_t padCount = std::max<std::int32_t>(0, slot.width - digits);
    const bool sign = negative || ((slot.flags & kFlagPlus) && magnitude != 0);
    const std::int32_t count = digits + padCount + (sign ? 1 : 0);
    // Written in place, last digit first.
    char16_t* const out = OpenGap(count);
    char16_t* p = out + count;
    std::uint64_t v = magnitude;
    if (hex)
    {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        do
        {
            *--p = static_cast<char16_t>(kDigits[v & 15u]);
            v >>= 4;
        } while (v != 0);
    }
    else
    {
        // Eight digits at a time are split off in 64 bits; the rest is done in cheaper 32-bit steps.
        while (v > 0xFFFFFFFFu)
        {
            p = WriteEightDigits(p, static_cast<std::uint32_t>(v % 100000000u));
            v /= 100000000u;
        }
        p = WriteDigits(p, static_cast<std::uint32_t>(v));
    }
    for (std::int32_t i = 0; i < padCount; ++i)
        *--p = static_cast<char16_t>(static_cast<unsigned char>(slot.pad));
    if (negative)
        *--p = u'-';
    else if (sign)
        *--p = u'+';
}

ZFormatter& ZFormatter::AppendInteger(std::int64_t value)
{
    // Negating in unsigned arithmetic keeps the lowest value exact.
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    AppendMagnitude(magnitude, value < 0);
    return *this;
}

ZFormatter& ZFormatter::AppendUnsigned(std::uint64_t value)
{
    AppendMagnitude(value, false);
    return *this;
}

ZFormatter& ZFormatter::AppendIntPair(std::int32_t x, std::int32_t y)
{
    ZFormatter pair(ZString("{0.6},{1.6}"));
    pair.AppendInteger(x).AppendInteger(y);
    return AppendString(pair.GetText());
}

ZFormatter& ZFormatter::AppendDouble(double value)
{
    const std::int32_t k = nextArgument_;
    if (k >= slotCount_ || store_.slots[k].position < 0)
    {
        ++nextArgument_;
        return *this;
    }
    const Slot& slot = store_.slots[k];
    const bool plus = (slot.flags & kFlagPlus) && value > 1e-10;
    // Precisions above 99 (a negative precision read as a byte) use the widest general form.
    const std::int8_t precision = static_cast<std::int8_t>(std::min<int>(slot.precision, 99));
    const ZString digits = ZString::FormatDouble(value, precision);
    const std::int32_t signCount = plus ? 1 : 0;
    if (char16_t* out = OpenGap(digits.Length() + signCount))
    {
        if (plus)
            out[0] = u'+';
        CopyUnits(out + signCount, digits);
    }
    return *this;
}

ZException ZExceptionFromFormatter(const ZString& first, const ZFormatter& formatter, std::int32_t code)
{
    return ZException(first, formatter.GetText(), code);
}

// ---- ZFormatParser ----

ZFormatParser::ZFormatParser(const ZString& pattern, const ZString& input) : input_(input) { Match(pattern); }

void ZFormatParser::Match(const ZString& pattern)
{
    const std::int32_t patternLength = pattern.Length();
    const std::int32_t inputLength = input_.Length();
    std::int32_t p = 0;
    std::int32_t in = 0;
    while (p < patternLength && in < inputLength)
    {
        char16_t c = pattern[p];
        if (c == u'{' && p + 1 < patternLength && pattern[p + 1] == u'{')
        {
            if (input_[in] != u'{')
                return;
            p += 2;
            ++in;
            continue;
        }
        if (c == u'{')
        {
            p += 1;
            const std::int32_t number = ReadSmallNumber(pattern, p, 3);
            ++matchedCount_;
            const PlaceholderOptions options = ReadOptions(pattern, p);

            // The capture ends at the character that follows the placeholder in the pattern,
            // or at white space when that is white space or the pattern's end.
            const bool toSpace = p >= patternLength || pattern[p] <= u' ';
            const char16_t terminator = toSpace ? u' ' : pattern[p];
            std::int32_t end = in;
            while (end < inputLength && (toSpace ? input_[end] > u' ' : input_[end] != terminator))
                ++end;
            if (number >= 0 && number < ZFormatter::kMaxArguments)
            {
                captures_[number].text = input_.Mid(in, end - in);
                captures_[number].flags |= options.flags;
            }
            in = end;
            continue;
        }
        if (c == u'}')
        {
            if (p + 1 >= patternLength)
                return;
            c = pattern[++p];
        }
        if (c <= u' ')
        {
            if (input_[in] > u' ')
                return;
            while (p < patternLength && pattern[p] <= u' ')
                ++p;
            while (in < inputLength && input_[in] <= u' ')
                ++in;
            continue;
        }
        if (input_[in] != c)
            return;
        ++p;
        ++in;
    }
}

ZString ZFormatParser::GetField(std::int32_t n) const
{
    if (n < 0 || n >= ZFormatter::kMaxArguments)
        return ZString();
    return captures_[n].text;
}

std::int32_t ZFormatParser::ReadDigits(std::uint64_t& magnitude, bool& negative) const
{
    const Capture& field = captures_[readIndex_];
    const ZString& text = field.text;
    const bool hex = (field.flags & ZFormatter::kFlagHex) != 0;
    const std::int32_t n = text.Length();
    std::int32_t i = 0;
    negative = n > 0 && text[0] == u'-';
    if (negative)
        ++i;
    magnitude = 0;
    for (; i < n; ++i)
    {
        const char16_t c = text[i];
        unsigned digit;
        if (IsAsciiDigit(c))
            digit = c - u'0';
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else
            break;
        magnitude = magnitude * (hex ? 16u : 10u) + digit;  // wraps, as the target would
    }
    return i;
}

template <class T>
ZFormatParser& ZFormatParser::ReadNarrowInteger(T& target)
{
    if (!HasField())
        return *this;
    std::uint64_t magnitude;
    bool negative;
    const std::int32_t used = ReadDigits(magnitude, negative);
    using U = std::make_unsigned_t<T>;
    const U bits = static_cast<U>(negative ? 0 - magnitude : magnitude);
    target = static_cast<T>(bits);
    if (used > 0)
        ++readIndex_;
    else
        matchedCount_ = readIndex_;  // this and every later read now do nothing
    return *this;
}

ZFormatParser& ZFormatParser::ReadInt32(std::int32_t& target) { return ReadNarrowInteger(target); }

ZFormatParser& ZFormatParser::ReadInt16(std::int16_t& target) { return ReadNarrowInteger(target); }

ZFormatParser& ZFormatParser::ReadInt8(std::int8_t& target) { return ReadNarrowInteger(target); }

ZFormatParser& ZFormatParser::ReadInt64(std::int64_t& target)
{
    if (!HasField())
        return *this;
    std::uint64_t magnitude;
    bool negative;
    ReadDigits(magnitude, negative);
    target = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
    ++readIndex_;
    return *this;
}

ZFormatParser& ZFormatParser::ReadDouble(double& target)
{
    if (!HasField())
        return *this;
    target = captures_[readIndex_].text.ToDouble();
    ++readIndex_;
    return *this;
}

ZFormatParser& ZFormatParser::ReadFloat(float& target)
{
    if (!HasField())
        return *this;
    target = static_cast<float>(captures_[readIndex_].text.ToDouble());
    ++readIndex_;
    return *this;
}

std::uint8_t HexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return static_cast<std::uint8_t>(c - u'0');
    if (c >= u'A' && c <= u'F')
        return static_cast<std::uint8_t>(c - u'A' + 10);
    if (c >= u'a' && c <= u'f')
        return static_cast<std::uint8_t>(c - u'a' + 10);
    throw ZException(ZString(), ZString("Invalid character to be converted to a number."), kErrorGeneral);
}
