/*
 * Turns the platform layer's plain results into the framework's strings, exceptions and records.
 * Error numbers become text in GetSystemErrorText, which the message helpers and the throwing
 * functions share. Memory sizes pass through one page-rounding helper, so that reserving and
 * resizing agree on page boundaries. The warning hook and the count of open boxes are the only
 * mutable state kept here, and both are atomic because warnings may come from several threads at
 * once.
 */
#include "library/core/ZSystem.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "platform/ZFileSystem.h"
#include "platform/ZProcessor.h"
#include "platform/ZSystemError.h"
#include "platform/ZVirtualMemory.h"

#include <atomic>
#include <cstdio>

namespace
{
void WriteWarningToStandardError(const ZString& text)
{
    const std::string bytes = text.ToUTF8String();
    std::fprintf(stderr, "%s\n", bytes.c_str());
    std::fflush(stderr);
}

// Atomic so that the hook can be replaced while other threads show warnings. It is never null, so
// it is called without a check.
std::atomic<ZWarningBoxHook> warningBoxHook{&WriteWarningToStandardError};
// A count, not a flag: a second box closing must not report "closed" while the first is still open.
std::atomic<int32_t> openWarningBoxes{0};

// Ties the count to a scope, so an exception from the hook still lowers it. Copying is barred
// because a copy would lower the count twice for one rise.
struct OpenWarningBox
{
    OpenWarningBox() { openWarningBoxes.fetch_add(1, std::memory_order_acq_rel); }
    ~OpenWarningBox() { openWarningBoxes.fetch_sub(1, std::memory_order_acq_rel); }
    OpenWarningBox(const OpenWarningBox&) = delete;
    OpenWarningBox& operator=(const OpenWarningBox&) = delete;
};

// Whole pages by integer division: with 4096-byte pages, 5000 gives 9095 / 4096 = 2 pages, so
// 8192, while 4096 stays 4096. Zero and negative sizes give 0.
int64_t RoundUpToPages(int64_t size)
{
    const int64_t page = platform::PageSize();
    if (size <= 0)
        return 0;
    return (size + page - 1) / page * page;
}
}

void SetWarningBoxHook(ZWarningBoxHook hook)
{
    warningBoxHook.store(hook != nullptr ? hook : &WriteWarningToStandardError, std::memory_order_release);
}

void ShowWarningMessage(const ZString& text)
{
    OpenWarningBox open;
    warningBoxHook.load(std::memory_order_acquire)(text);
}

void ZString::ShowWarning() const { ShowWarningMessage(*this); }

bool IsWarningBoxOpen() { return openWarningBoxes.load(std::memory_order_acquire) > 0; }

ZString GetSystemErrorText(int32_t errorCode)
{
    if (errorCode == 0)
        return ZString();
    const std::string text = platform::SystemErrorText(errorCode);
    if (text.empty())
        return ZString("No error description available.");
    return ZString::FromCString(text.c_str());
}

ZString AppendSystemErrorText(const ZString& message, int32_t errorCode)
{
    const ZString system = GetSystemErrorText(errorCode);
    // An empty system text means error 0, and the message then goes back without a trailing blank.
    if (system.IsEmpty())
        return message;
    ZString text = message;
    text += char16_t(u' ');
    text += system;
    return text;
}

ZString GetLastErrorText() { return GetSystemErrorText(platform::LastSystemError()); }

void* ReserveVirtualMemory(int64_t size)
{
    if (size <= 0)
        return nullptr;
    return platform::ReserveAddressSpace(static_cast<size_t>(RoundUpToPages(size)));
}

// Works on the rounded sizes, so a change within one page commits and decommits nothing. With
// 4096-byte pages, going from 100 to 9000 bytes commits 8192 bytes at offset 4096; going back
// decommits the same range.
void ResizeVirtualMemory(void* base, int64_t oldSize, int64_t newSize)
{
    const int64_t a = RoundUpToPages(oldSize);
    const int64_t b = RoundUpToPages(newSize);
    if (a == b)
        return;
    char* bytes = static_cast<char*>(base);
    const int error = b > a ? platform::CommitPages(bytes + a, static_cast<size_t>(b - a))
                            : platform::DecommitPages(bytes + b, static_cast<size_t>(a - b));
    if (error != 0)
        throw ZException(ZString(), ZString("Error reallocating virtual memory: ") + GetSystemErrorText(error),
                         kErrorGeneral);
}

void ReleaseVirtualMemory(void* base) { platform::ReleaseAddressSpace(base); }

int64_t GetVirtualMemoryPageSize() { return platform::PageSize(); }

int64_t ZDateTime::ToMicroseconds() const
{
    static constexpr int32_t kCommonDays[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    static constexpr int32_t kLeapDays[12] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
    const int64_t y = year;
    const bool leap = y > 0 && y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
    // Clamped so that the table index stays within 0 to 11, also for a default record, whose month
    // is 0.
    const int32_t m = month < 2 ? 1 : (month > 12 ? 12 : month);
    const int64_t before = (y - 1);
    // Whole days before this date: 1 March 2024 gives 60 + 2023 * 365 + 505 - 20 + 5 + 0 = 738945.
    const int64_t days =
        (leap ? kLeapDays : kCommonDays)[m - 1] + before * 365 + before / 4 - before / 100 + before / 400 + day - 1;
    return days * 86400000000LL + ((int64_t(hour) * 3600 + int64_t(minute) * 60 + second) * 1000000LL + microsecond);
}

namespace
{
ZDateTime ToDateTime(const platform::CivilTime& time)
{
    ZDateTime result;
    result.hour = static_cast<int8_t>(time.hour);
    result.minute = static_cast<int8_t>(time.minute);
    result.second = static_cast<int8_t>(time.second);
    result.microsecond = 0;
    result.year = static_cast<int16_t>(time.year);
    result.month = static_cast<int8_t>(time.month);
    result.day = static_cast<int8_t>(time.day);
    return result;
}
}

bool GetFileTimes(const ZString& path, ZDateTime* creation, ZDateTime* lastWrite, ZDateTime* lastAccess)
{
    platform::FileTimes times;
    const int error = platform::QueryFileTimes(path.ToUTF8String(), times);
    if (error != 0)
    {
        ZFormatter message("Cannot retrieve file time of  \"{0}\".");
        message.AppendString(path);
        throw ZException(ZString(), AppendSystemErrorText(message.GetText(), error), kErrorGeneral);
    }
    if (creation != nullptr)
        *creation = ToDateTime(times.creation);
    if (lastWrite != nullptr)
        *lastWrite = ToDateTime(times.lastWrite);
    if (lastAccess != nullptr)
        *lastAccess = ToDateTime(times.lastAccess);
    return true;
}

unsigned int GetHardwareThreadCount()
{
    const int count = platform::HardwareThreadCount();
    // A negative count would turn into a huge unsigned number, so it is reported as 0.
    return count > 0 ? static_cast<unsigned int>(count) : 0u;
}
