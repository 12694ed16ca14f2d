#pragma once
// The six entities of the XML text form (&amp; &lt; &gt; &apos; &quot; &#10;): escaping for the writer
// and the GUI's markup builders, decoding for the parser.

#include "library/core/strings/ZString.h"

#include <cstdint>
#include <memory>

struct ZXMLEntity
{
    char16_t character;
    const char* name;  // without '&' and ';'
};

class ZXMLEntityTable
{
public:
    static constexpr int32_t kEntityCount = 6;

    // Points at the static entries; no lookup.
    ZXMLEntityTable();
    ZXMLEntityTable(const ZXMLEntityTable&) = delete;
    ZXMLEntityTable& operator=(const ZXMLEntityTable&) = delete;
    ~ZXMLEntityTable();

    // The process-wide table (no lookup), built on first use. Any thread.
    static const ZXMLEntityTable& Shared();

    // Builds the one-pass lookup (a writer builds it for one save); FreeLookup drops it again.
    void BuildLookup();
    void FreeLookup() noexcept;
    bool HasLookup() const { return lookup_ != nullptr; }

    const ZXMLEntity* GetEntries() const { return entries_; }
    int32_t GetCount() const { return count_; }

    // Every character of the table replaced by its entity; the same result with or without lookup.
    ZString Escape(const ZString& text) const;
    // Decodes the table's entities (names compared ignoring case and accents; the character after a
    // matched name is dropped, whatever it is, a surrogate pair as a whole). Anything else, numeric
    // references included, stays.
    ZString Unescape(const ZString& text) const;
    // The same over count units in place (the result is never longer); returns the new count.
    int32_t UnescapeUnits(char16_t* units, int32_t count) const noexcept;

private:
    struct Lookup;

    const ZXMLEntity* entries_;
    std::unique_ptr<Lookup> lookup_;
    int32_t count_;
};

// Resets table to the static entries without lookup.
void InitXMLEntityTable(ZXMLEntityTable& table);

// text with the entity characters escaped (the process-wide table).
ZString EscapeXMLText(const ZString& text);
