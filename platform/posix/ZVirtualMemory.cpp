#include "platform/ZVirtualMemory.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace platform
{
namespace
{
// munmap needs the length that the release call does not carry: reservations remember it. Never destroyed:
// reservations may still be given back while static destructors run.
struct Reservations
{
    std::mutex lock;
    std::map<void*, size_t> bytes;
};
Reservations& TheReservations()
{
    static Reservations* reservations = new Reservations;
    return *reservations;
}
}

int64_t PageSize()
{
    static const int64_t size = ::sysconf(_SC_PAGESIZE);
    return size;
}

void TouchPages(void* memory, size_t bytes)
{
    // The smallest page there is: larger pages take a write or more each all the same.
    constexpr size_t kStep = 4096;
    auto* p = static_cast<volatile unsigned char*>(memory);
    for (size_t at = 0; at < bytes; at += kStep)
        p[at] = 0;
    if (bytes > 0)
        p[bytes - 1] = 0;
}

void* ReserveAddressSpace(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    void* base = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    Reservations& reservations = TheReservations();
    std::lock_guard<std::mutex> guard(reservations.lock);
    reservations.bytes[base] = bytes;
    return base;
}

int CommitPages(void* address, size_t bytes)
{
    if (bytes == 0)
        return 0;
    return ::mprotect(address, bytes, PROT_READ | PROT_WRITE) == 0 ? 0 : errno;
}

int DecommitPages(void* address, size_t bytes)
{
    if (bytes == 0)
        return 0;
    if (::madvise(address, bytes, MADV_DONTNEED) != 0)
        return errno;
    return ::mprotect(address, bytes, PROT_NONE) == 0 ? 0 : errno;
}

int AdviseLargePages(void* address, size_t bytes)
{
    if (bytes == 0)
        return 0;
#if defined(MADV_HUGEPAGE)
    return ::madvise(address, bytes, MADV_HUGEPAGE) == 0 ? 0 : errno;
#else
    (void)address;
    return ENOSYS;
#endif
}

void ReleaseAddressSpace(void* base)
{
    if (base == nullptr)
        return;
    size_t bytes = 0;
    {
        Reservations& reservations = TheReservations();
        std::lock_guard<std::mutex> guard(reservations.lock);
        auto found = reservations.bytes.find(base);
        if (found == reservations.bytes.end())
            return;
        bytes = found->second;
        reservations.bytes.erase(found);
    }
    ::munmap(base, bytes);
}

int64_t ProcessResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return int64_t(std::atoll(line.c_str() + 6)) * 1024;
    return 0;
}
}
