#pragma once
// What static initialisers record for the library start: the built-in resource library block and the
// table of named texts; and the lookup of those texts with their "{{{key}}}" references expanded.

#include "library/core/strings/ZString.h"

#include <cstdint>

// One pair of the static text table; the table ends with an entry whose name is null.
struct ZStaticTextEntry
{
    const char* name;
    const char* text;
};

// Records the built-in resource library block (header, index and data) for the next library start. The
// bytes are used in place and must stay valid for the life of the process. Null or size <= 0 records none.
// Called by a static initialiser before any module exists (later calls take effect at the next start).
void RegisterResourceLibraryBlob(const uint8_t* data, int32_t size);
// The recorded block; null and 0 when none.
const uint8_t* GetResourceLibraryBlob(int32_t& size);

// Records the static text table (null: none), copied into the named text table at each library start.
void RegisterStaticTextTable(const ZStaticTextEntry* table);
const ZStaticTextEntry* GetStaticTextTable();

// The named text of the library with every reference "{{{key}}}" expanded; empty when the name is
// unknown. A text that refers to itself stops at the nesting limit of the text table's expansion.
// Any thread while the library is started.
ZString ExpandTextResource(const ZString& name);
