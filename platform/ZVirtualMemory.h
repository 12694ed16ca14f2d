#pragma once
#include <cstddef>
#include <cstdint>

// Address space reserved without memory behind it; pages are committed and decommitted inside it.
namespace platform
{
// The system's page size in bytes.
int64_t PageSize();

// Reserves bytes (a whole number of pages) of inaccessible address space; null on failure.
void* ReserveAddressSpace(size_t bytes);
// Makes the pages readable and writable (they read as zero the first time); returns 0 or the error number.
int CommitPages(void* address, size_t bytes);
// Returns the pages' memory to the system and makes them inaccessible again; 0 or the error number.
int DecommitPages(void* address, size_t bytes);
// Gives back a whole reservation made by ReserveAddressSpace; null and unknown bases are ignored.
void ReleaseAddressSpace(void* base);
}
