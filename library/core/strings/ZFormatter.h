#pragma once
#include "library/core/ZException.h"
#include "library/core/strings/ZString.h"

#include <cstdint>

// "{n}" placeholder formatting. The pattern is parsed once; arguments are then appended in order
// (argument 0 first) and each is inserted where its placeholder stood:
//   ZFormatter f("Could not create path \"{0}\".");
//   f.AppendString(path);
//   throw ZExceptionFromFormatter(ZString(), f, kErrorGeneral);
// Placeholder options, after the number: ' ' or '0' then a width (pad character and minimum digit
// count), '+' forced sign, '.' then a precision (double decimals, default 4), 'x' hexadecimal; other
// characters such as ';' are skipped. "{{" is a literal '{'; '}' outside a placeholder makes the
// next character literal. Argument numbers run from 0 to 31.
// A formatter is a stack object of one thread and receives one set of arguments. The parse of a string
// literal pattern is kept per thread, so a message formatted again does not parse its pattern again.
class ZFormatter
{
public:
    static constexpr std::int32_t kMaxArguments = 32;
    enum : std::uint8_t
    {
        kFlagHex = 1,
        kFlagPlus = 2,
    };

    // Parses the pattern; throws "Formatting string ends in an argument specification." when the
    // pattern ends inside a placeholder.
    explicit ZFormatter(const ZString& pattern);

    // Inserted unchanged; width, pad, precision and flags are ignored.
    ZFormatter& AppendString(const ZString& text);
    ZFormatter& AppendInteger(std::int64_t value);
    ZFormatter& AppendUnsigned(std::uint64_t value);
    ZFormatter& AppendDouble(double value);
    // "x,y" as one text argument (sizes in messages).
    ZFormatter& AppendIntPair(std::int32_t x, std::int32_t y);

    // The output so far: the pattern's literal text with the appended arguments in place.
    const ZString& GetText() const { return text_; }

private:
    // Slots below slotCount_ are set; the others are never read (a formatter is built per message, so
    // not clearing all 32 matters).
    struct Slot
    {
        std::int32_t position = -1;  // index in the output; -1 while the pattern has no placeholder
        std::uint8_t flags = 0;
        std::int8_t width = 0;  // minimum digit count
        char pad = ' ';
        std::uint8_t precision = 4;
        std::uint8_t order = 0;  // placeholders of other numbers already at the same position
    };
    union SlotStore
    {
        SlotStore() {}
        Slot slots[kMaxArguments];
    };

    // The parse of a recent literal pattern, kept per thread (messages are formatted from literals).
    struct CachedParse;

    void Parse(const ZString& pattern);
    template <class Unit>
    void ParseUnits(const Unit* pattern, std::int32_t length);
    // Takes the literal text and slots from this thread's earlier parse of the same pattern, if any.
    bool TakeCachedParse(const char* pattern, std::int32_t length);
    void StoreCachedParse(const char* pattern, std::int32_t length) const;
    // Opens room for the next argument's `count` units and returns where to write them, or null when
    // that argument has no placeholder. Advances to the next argument either way.
    char16_t* OpenGap(std::int32_t count);
    void AppendMagnitude(std::uint64_t magnitude, bool negative);

    SlotStore store_;
    ZString text_;
    std::int32_t slotCount_ = 0;
    std::int32_t nextArgument_ = 0;
};

// Builds the exception whose message is the formatter's text (the usual first text is empty).
ZException ZExceptionFromFormatter(const ZString& first, const ZFormatter& formatter,
                                   std::int32_t code = kErrorGeneral);

// Reads text back against a pattern of the ZFormatter syntax and hands out the captured fields.
// Matching stops silently at the first mismatch; GetMatchedCount() tells how many placeholders were
// reached (failed integer reads lower it), which is the caller's success test.
class ZFormatParser
{
public:
    // Matches at once; throws "Formatting string ends in an argument specification." like ZFormatter.
    ZFormatParser(const ZString& pattern, const ZString& input);

    // Each read takes the field numbered by the read index; with no field left the target is kept.
    ZFormatParser& ReadInt64(std::int64_t& target);
    ZFormatParser& ReadInt32(std::int32_t& target);
    ZFormatParser& ReadInt16(std::int16_t& target);
    ZFormatParser& ReadInt8(std::int8_t& target);
    ZFormatParser& ReadDouble(double& target);
    ZFormatParser& ReadFloat(float& target);

    std::int32_t GetMatchedCount() const { return matchedCount_; }
    // Captured text of argument n (empty when not captured or n is out of range).
    ZString GetField(std::int32_t n) const;

private:
    struct Capture
    {
        ZString text;
        std::uint8_t flags = 0;
    };

    void Match(const ZString& pattern);
    // A pattern may hold more placeholders than there are slots; reads stop at the last slot.
    bool HasField() const { return readIndex_ < matchedCount_ && readIndex_ < ZFormatter::kMaxArguments; }
    // Accumulates an optional '-' and digits into an unsigned value; returns the characters used.
    std::int32_t ReadDigits(std::uint64_t& magnitude, bool& negative) const;
    template <class T>
    ZFormatParser& ReadNarrowInteger(T& target);

    Capture captures_[ZFormatter::kMaxArguments];
    ZString input_;
    std::int32_t matchedCount_ = 0;
    std::int32_t readIndex_ = 0;
};

// '0'..'9', 'A'..'F', 'a'..'f' give 0..15; any other character throws
// "Invalid character to be converted to a number.".
std::uint8_t HexDigitValue(char16_t c);
