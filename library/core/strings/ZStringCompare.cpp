// Accent folding and the text comparison families (case/accent-insensitive, accent-insensitive, natural).
#include "library/core/strings/ZString.h"

namespace
{

struct AccentRow
{
    char16_t character;
    char16_t base;
};

// Rows must ascend by character, because FoldAccentSlow finds them by bisection.
constexpr AccentRow kAccentTable[] = {
#include "library/core/strings/ZAccentTable.inc"
};
static_assert(sizeof(kAccentTable) / sizeof(kAccentTable[0]) == 988);

// Text units as characters: 8-bit text is Latin-1.
inline char16_t Unit(char c) noexcept { return static_cast<unsigned char>(c); }
inline char16_t Unit(char16_t c) noexcept { return c; }

// Accents go first, so an accented capital whose base is an ASCII capital is lowered too.
inline char16_t FoldLower(char16_t c) noexcept { return LowerAscii(FoldAccent(c)); }

// Units equal as they stand, or once both are folded, compare equal.
template <char16_t (*Fold)(char16_t), typename A, typename B>
std::int32_t Folded(const A* a, const B* b, std::int32_t maxCount) noexcept
{
    // A maxCount of 0 or less compares nothing and yields 0. Under FoldLower, b against D gives 98
    // - 100 = -2, though the raw codes order them the other way.
    for (; maxCount > 0; --maxCount, ++a, ++b)
    {
        const char16_t ca = Unit(*a), cb = Unit(*b);
        if (ca == cb)
        {
            // Both texts end here; going on would read past their terminators.
            if (ca == 0)
                return 0;
            continue;
        }
        const char16_t x = Fold(ca), y = Fold(cb);
        if (x != y)
            return std::int32_t(x) - std::int32_t(y);
    }
    return 0;
}

template <typename A, typename B>
std::int32_t NoCase(const A* a, const B* b, std::int32_t maxCount) noexcept
{
    return Folded<FoldLower>(a, b, maxCount);
}

template <typename A, typename B>
std::int32_t NoAccent(const A* a, const B* b, std::int32_t maxCount) noexcept
{
    return Folded<FoldAccent>(a, b, maxCount);
}

inline bool IsRunChar(char16_t c) noexcept { return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-'; }

// A run of digits and signs read as a number: the leading signs give its sign (odd count of '-' is
// negative), all its digits in order give its magnitude (compared digit by digit, so any length works).
template <typename T>
struct Run
{
    const T* text;
    std::int32_t length;
    bool negative = false;
    std::int32_t firstSignificant = 0;  // index of the first non-zero digit, or length when zero
    std::int32_t significantDigits = 0;

    // limit keeps the scan inside the caller's count. "-0012" gives length 5, negative,
    // firstSignificant 3 and significantDigits 2.
    Run(const T* t, std::int32_t limit) : text(t), length(0)
    {
        while (length < limit && IsRunChar(Unit(t[length])))
            ++length;
        std::int32_t i = 0;
        // Only signs before the first digit count: "--5" is positive, and "1-2" reads as 12.
        for (; i < length && !IsAsciiDigit(Unit(t[i])); ++i)
            if (Unit(t[i]) == u'-')
                negative = !negative;
        while (i < length && !(IsAsciiDigit(Unit(t[i])) && Unit(t[i]) != u'0'))
            ++i;
        firstSignificant = i;
        for (; i < length; ++i)
            if (IsAsciiDigit(Unit(t[i])))
                ++significantDigits;
    }
    // Also true for a run of signs alone, so a lone "-" has the value 0.
    bool IsZero() const noexcept { return significantDigits == 0; }
};

template <typename A, typename B>
std::int32_t CompareMagnitude(const Run<A>& a, const Run<B>& b) noexcept
{
    // Leading zeros are already left out, so more digits means a larger magnitude: 99 is below 100
    // without looking at the digits.
    if (a.significantDigits != b.significantDigits)
        return a.significantDigits < b.significantDigits ? -1 : 1;
    std::int32_t i = a.firstSignificant, j = b.firstSignificant;
    for (;;)
    {
        while (i < a.length && !IsAsciiDigit(Unit(a.text[i])))
            ++i;
        while (j < b.length && !IsAsciiDigit(Unit(b.text[j])))
            ++j;
        // The digit counts are equal, so both runs end together with every digit matched.
        if (i >= a.length || j >= b.length)
            return 0;
        const char16_t x = Unit(a.text[i++]), y = Unit(b.text[j++]);
        if (x != y)
            return x < y ? -1 : 1;
    }
}

template <typename A, typename B>
std::int32_t CompareRunValues(const Run<A>& a, const Run<B>& b) noexcept
{
    if (a.IsZero() && b.IsZero())
        return 0;
    // The sign of a zero is dropped, so "-0" sorts above "-1" and equals "0".
    const bool aNeg = a.negative && !a.IsZero();
    const bool bNeg = b.negative && !b.IsZero();
    if (aNeg != bNeg)
        return aNeg ? -1 : 1;
    // Of two negatives, the one with the larger magnitude is smaller: -5 against -3 gives 1,
    // turned into -1.
    const std::int32_t m = CompareMagnitude(a, b);
    return aNeg ? -m : m;
}

// inWords: a number also starts right after a letter, so "file2" sorts before "file10" (file listings).
template <bool inWords = false, typename A, typename B>
std::int32_t Natural(const A* a, const B* b, std::int32_t count) noexcept
{
    // Alternates two steps: numbers while both texts stand at a run, then characters up to a point
    // where a number may start. A run on one side only is compared as characters.
    while (count > 0)
    {
        // Number step.
        while (count > 0 && IsRunChar(Unit(*a)) && IsRunChar(Unit(*b)))
        {
            const Run<A> ra(a, count);
            const Run<B> rb(b, count);
            const std::int32_t order = CompareRunValues(ra, rb);
            if (order != 0)
                return order;
            const char16_t x = Unit(a[ra.length]), y = Unit(b[rb.length]);
            // After equal numbers the text that ends first sorts first; 0 comes back when both
            // end.
            if (x == 0)
                return -std::int32_t(y);
            if (y == 0)
                return 1;
            // One space or control character after a number is passed over on each side
            // separately, so "5 a" and "5a" compare equal.
            const std::int32_t advanceA = ra.length + (x <= 0x20 ? 1 : 0);
            const std::int32_t advanceB = rb.length + (y <= 0x20 ? 1 : 0);
            a += advanceA;
            b += advanceB;
            count -= advanceA < advanceB ? advanceA : advanceB;
        }
        // Character step, up to and including a space or control character.
        for (;;)
        {
            if (count <= 0)
                return 0;
            const char16_t x = FoldLower(Unit(*a)), y = FoldLower(Unit(*b));
            if (x != y)
                return std::int32_t(x) - std::int32_t(y);
            if (x == 0)
                return 0;
            ++a;
            ++b;
            --count;
            // A number may start after a blank: "take 2" and "take 10" match up to the space, then
            // the number step puts 2 below 10.
            if (x <= 0x20)
                break;
            // Both sides must be at a digit. A sign does not start a number inside a word, so the
            // hyphen in "a-1" is compared as a character.
            if constexpr (inWords)
                if (IsAsciiDigit(Unit(*a)) && IsAsciiDigit(Unit(*b)))
                    break;
        }
    }
    return 0;
}

}  // namespace

char16_t FoldAccentSlow(char16_t c) noexcept
{
    // Each round drops middle from the range, so the search ends even for a character without a
    // row, which is returned unchanged.
    std::int32_t low = 0, high = static_cast<std::int32_t>(sizeof(kAccentTable) / sizeof(kAccentTable[0])) - 1;
    while (low <= high)
    {
        const std::int32_t middle = low + (high - low) / 2;
        const char16_t key = kAccentTable[middle].character;
        if (key == c)
            return kAccentTable[middle].base;
        if (key < c)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return c;
}

void FoldAccentChar(const char16_t* in, char16_t* out) noexcept { *out = FoldAccent(*in); }

std::int32_t CompareTextNoCase8(const char* a, const char* b, std::int32_t maxCount) noexcept
{
    return NoCase(a, b, maxCount);
}
// Mixed widths are compared unit by unit without converting either text: the 8-bit unit 0xE9
// equals U+00E9.
std::int32_t CompareTextNoCase8To16(const char* a, const char16_t* b, std::int32_t maxCount) noexcept
{
    return NoCase(a, b, maxCount);
}
std::int32_t CompareTextNoCase16To8(const char16_t* a, const char* b, std::int32_t maxCount) noexcept
{
    return NoCase(a, b, maxCount);
}
std::int32_t CompareTextNoCase16(const char16_t* a, const char16_t* b, std::int32_t maxCount) noexcept
{
    return NoCase(a, b, maxCount);
}

// Case still counts in this family: "a" against "A" gives 97 - 65 = 32.
std::int32_t CompareNoAccent(const char* a, const char* b, std::int32_t maxCount) noexcept
{
    return NoAccent(a, b, maxCount);
}
std::int32_t CompareNoAccentNarrowWide(const char* a, const char16_t* b, std::int32_t maxCount) noexcept
{
    return NoAccent(a, b, maxCount);
}
std::int32_t CompareNoAccentWideNarrow(const char16_t* a, const char* b, std::int32_t maxCount) noexcept
{
    return NoAccent(a, b, maxCount);
}
std::int32_t CompareNoAccentWide(const char16_t* a, const char16_t* b, std::int32_t maxCount) noexcept
{
    return NoAccent(a, b, maxCount);
}

// Numbers are recognised only at the start or after a space or control character, so "file10"
// sorts before "file2" here.
std::int32_t CompareTextNatural8(const char* a, const char* b, std::int32_t count) noexcept
{
    return Natural(a, b, count);
}
std::int32_t CompareTextNatural8To16(const char* a, const char16_t* b, std::int32_t count) noexcept
{
    return Natural(a, b, count);
}
std::int32_t CompareTextNatural16To8(const char16_t* a, const char* b, std::int32_t count) noexcept
{
    return Natural(a, b, count);
}
std::int32_t CompareTextNatural16(const char16_t* a, const char16_t* b, std::int32_t count) noexcept
{
    return Natural(a, b, count);
}

namespace
{

template <typename F>
std::int32_t Dispatch(ZTextRef a, ZTextRef b, F&& f) noexcept
{
    // text carries no unit type, so wide must match it or the units are read at the wrong width. f
    // is instantiated for all four pointer pairings, hence the generic lambdas passed in.
    if (a.wide)
    {
        const auto* wa = static_cast<const char16_t*>(a.text);
        return b.wide ? f(wa, static_cast<const char16_t*>(b.text)) : f(wa, static_cast<const char*>(b.text));
    }
    const auto* na = static_cast<const char*>(a.text);
    return b.wide ? f(na, static_cast<const char16_t*>(b.text)) : f(na, static_cast<const char*>(b.text));
}

}  // namespace

std::int32_t CompareTextNoCase(ZTextRef a, ZTextRef b, std::int32_t maxCount) noexcept
{
    return Dispatch(a, b, [maxCount](const auto* x, const auto* y) { return NoCase(x, y, maxCount); });
}

std::int32_t CompareTextNoAccent(ZTextRef a, ZTextRef b, std::int32_t maxCount) noexcept
{
    return Dispatch(a, b, [maxCount](const auto* x, const auto* y) { return NoAccent(x, y, maxCount); });
}

std::int32_t CompareTextNatural(ZTextRef a, ZTextRef b, std::int32_t maxCount) noexcept
{
    return Dispatch(a, b, [maxCount](const auto* x, const auto* y) { return Natural(x, y, maxCount); });
}

// Turns inWords on and sets no shorter limit, so "file2" comes before "File10".
// CompareStringsNatural gives this order the signature that SortBy takes.
std::int32_t CompareNamesNatural(ZTextRef a, ZTextRef b) noexcept
{
    return Dispatch(a, b, [](const auto* x, const auto* y) { return Natural<true>(x, y, kZWholeText); });
}
