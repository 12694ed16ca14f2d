#pragma once
#include "library/core/strings/ZString.h"

#include <cstdint>

// Thin services over the operating system: warning boxes, system error texts, reserved virtual memory,
// file times and the hardware thread count.

// ---- Warning boxes ----

// Shows the text to the user and returns when it has been dismissed. Any thread.
using ZWarningBoxHook = void (*)(const ZString& text);
// Replaces the box; null restores the default, which writes the text to standard error.
void SetWarningBoxHook(ZWarningBoxHook hook);

// Shows text in a warning box; the box counts as open until the hook returns (or throws).
void ShowWarningMessage(const ZString& text);
// True while at least one warning box is open on any thread; the GUI tick does nothing then.
bool IsWarningBoxOpen();

// ---- System errors ----

// The system's message for the calling thread's last error: empty when no error is recorded,
// "No error description available." for a number the system does not describe.
ZString GetLastErrorText();
// The same for a given error number.
ZString GetSystemErrorText(int32_t errorCode);
// message, then a blank and the system's text for errorCode when there is one: the form of every
// file-system message.
ZString AppendSystemErrorText(const ZString& message, int32_t errorCode);

// ---- Reserved virtual memory ----

// Reserves size bytes rounded up to whole pages, nothing committed; null for size <= 0 or on failure.
void* ReserveVirtualMemory(int64_t size);
// Commits or decommits the pages between the two sizes (each rounded up to whole pages). Throws
// "Error reallocating virtual memory: " with the system text; pages committed before stay committed.
void ResizeVirtualMemory(void* base, int64_t oldSize, int64_t newSize);
// Gives back a whole reservation; null does nothing.
void ReleaseVirtualMemory(void* base);
// The system's page size in bytes.
int64_t GetVirtualMemoryPageSize();

// ---- Dates and file times ----

struct ZDateTime
{
    int8_t hour = 0;  // 0-23
    int8_t minute = 0;
    int8_t second = 0;
    int32_t microsecond = 0;
    int16_t year = 0;
    int8_t month = 0;  // 1-12
    int8_t day = 0;  // 1-31

    // Microseconds since 1 January of year 1, 00:00 (proleptic Gregorian); comparable across records.
    int64_t ToMicroseconds() const;
};

// Fills the outputs that are not null with the file's times in UTC (whole seconds). Throws
// "Cannot retrieve file time of  \"{0}\"." with the path and the system text; the outputs are then
// untouched. Returns true (the file needs no handle to be closed here).
bool GetFileTimes(const ZString& path, ZDateTime* creation, ZDateTime* lastWrite, ZDateTime* lastAccess);

// ---- Machine ----

// Logical processors of the machine; 0 when unknown.
unsigned int GetHardwareThreadCount();
