#pragma once
#include <cstddef>
#include <cstdint>

// Address space reserved without memory behind it; pages are committed and decommitted inside it.
namespace platform
{
// The system's page size in bytes.
int64_t PageSize();
// One zero byte written to every page of the bytes at memory (which hold zeros or nothing read yet), so that the
// pages are mapped now and not at a first write on the audio thread (a read would map the shared zero page and
// leave the fault to that write).
void TouchPages(void* memory, size_t bytes);

// Reserves bytes (a whole number of pages) of inaccessible address space; null on failure.
void* ReserveAddressSpace(size_t bytes);
// Makes the pages readable and writable (they read as zero the first time); returns 0 or the error number.
int CommitPages(void* address, size_t bytes);
// Returns the pages' memory to the system and makes them inaccessible again; 0 or the error number.
int DecommitPages(void* address, size_t bytes);
// Gives back a whole reservation made by ReserveAddressSpace; null and unknown bases are ignored.
void ReleaseAddressSpace(void* base);
// Asks that committed pages be backed by large pages (2 MiB) where the system offers them, before they are first
// touched: streams through large delay memories then cost fewer address translations. Only a hint; returns 0 or
// the error number (the pages work as before either way).
int AdviseLargePages(void* address, size_t bytes);
// The large page size this hint aims at, in bytes.
constexpr size_t kLargePageBytes = size_t(2) << 20;
// The process's resident set in bytes (every mapping, files and anonymous memory alike); 0 where the system does
// not tell.
int64_t ProcessResidentBytes();
}
