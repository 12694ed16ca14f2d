#pragma once
// ZCharFilter: which characters an edit, the on-screen keyboard or a text entry takes, and which key groups the
// keyboard offers for them. Four shared instances exist for the process; users point to them and never own them.
// Any thread (the instances are constant).

#include <cstdint>

class ZCharFilter
{
public:
    // Key-group bits of the on-screen keyboard.
    static constexpr uint8_t kLetters = 0x01;
    static constexpr uint8_t kDigits = 0x02;
    static constexpr uint8_t kDecimal = 0x04;
    static constexpr uint8_t kSymbols = 0x10;

    virtual bool IsAllowed(char16_t character) const = 0;
    virtual uint8_t GetKeyGroups() const = 0;

    // Every character (key groups 23).
    static const ZCharFilter& AnyCharacter();
    // '0'-'9', 'A'-'Z', 'a'-'z' (3).
    static const ZCharFilter& Alphanumeric();
    // '-' and '0'-'9' (2).
    static const ZCharFilter& Integer();
    // '0'-'9', ',', '-', '.' (6).
    static const ZCharFilter& Float();

protected:
    ~ZCharFilter() = default;
};
