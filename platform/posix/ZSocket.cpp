/*
 * Provides IPv4 TCP client sockets and host name lookups. The socket is non-blocking: Connect,
 * Send and Receive try their system call first and go to WaitFor only when it cannot finish at
 * once. Addresses stay in network byte order throughout, while ports are passed in host order.
 * Socket errors come back as errno values, with ETIMEDOUT for a wait that ran out.
 */
#include "platform/ZSocket.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform
{
namespace
{
// A count for one system call: the calls take int-sized counts.
size_t CallCount(int64_t count) { return size_t(count < INT_MAX ? count : INT_MAX); }
}

std::unique_ptr<ZTcpSocket> ZTcpSocket::Create(int& error)
{
    // Non-blocking: every wait goes through poll with the caller's time-out.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (fd < 0)
    {
        error = errno;
        return nullptr;
    }
    error = 0;
    return std::unique_ptr<ZTcpSocket>(new ZTcpSocket(fd));
}

ZTcpSocket::~ZTcpSocket() { ::close(fd_); }

// Waits until the socket is ready or the time is up; a time-out of 0 or less waits without limit.
// The deadline is fixed once, so interruptions do not extend it: with 500 ms, a signal after 200
// ms leaves about 300 ms for the next poll.
int ZTcpSocket::WaitFor(short events, int32_t timeoutMs) const
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        int wait = -1;
        if (timeoutMs > 0)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left > 0 ? int(left) : 0;
        }
        pollfd entry{fd_, events, 0};
        const int ready = ::poll(&entry, 1, wait);
        if (ready > 0)
            return 0;  // ready, or an error condition the next call reports
        if (ready == 0)
            return ETIMEDOUT;
        if (errno != EINTR)
            return errno;
    }
}

int ZTcpSocket::Connect(uint32_t address, uint16_t port, int32_t timeoutMs)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = address;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) == 0)
        return 0;
    // An interrupted connect goes on in the background just like one in progress, so both wait for
    // the socket to become writable.
    if (errno != EINPROGRESS && errno != EINTR)
        return errno;
    if (const int error = WaitFor(POLLOUT, timeoutMs))
        return error;
    // Writable only says that the attempt has ended; SO_ERROR tells how, with 0 for connected.
    int result = 0;
    socklen_t length = sizeof(result);
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &result, &length) != 0)
        return errno;
    return result;
}

// May send less than count, so the caller has to go on with the rest. The time-out applies to each
// wait for buffer space.
int64_t ZTcpSocket::Send(const void* bytes, int64_t count, int32_t timeoutMs, int& error)
{
    for (;;)
    {
        // MSG_NOSIGNAL turns a connection closed by the peer into EPIPE; otherwise SIGPIPE could
        // end the process.
        const ssize_t n = ::send(fd_, bytes, CallCount(count), MSG_NOSIGNAL);
        if (n >= 0)
        {
            error = 0;
            return n;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
        {
            error = errno;
            return -1;
        }
        if ((error = WaitFor(POLLOUT, timeoutMs)) != 0)
            return -1;
    }
}

// Returns as soon as some bytes are there, which may be fewer than count. For a count above 0, a
// result of 0 means the peer has closed its sending side; -1 comes with error set.
int64_t ZTcpSocket::Receive(void* buffer, int64_t count, int32_t timeoutMs, int& error)
{
    for (;;)
    {
        const ssize_t n = ::recv(fd_, buffer, CallCount(count), 0);
        if (n >= 0)
        {
            error = 0;
            return n;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
        {
            error = errno;
            return -1;
        }
        if ((error = WaitFor(POLLIN, timeoutMs)) != 0)
            return -1;
    }
}

int GetLocalHostName(std::string& name)
{
    char buffer[256] = {};
    // The last byte is held back from the call and stays 0, so the name is terminated even if it
    // was cut.
    if (::gethostname(buffer, sizeof(buffer) - 1) != 0)
        return errno;
    name = buffer;
    return 0;
}

bool ResolveHostName(const std::string& name, uint32_t& address, std::string& canonicalName)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    if (name.empty() || ::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || list == nullptr)
        return false;
    // Only the first address of the list is used, and the canonical name is stored in that first
    // entry too. Both are copied out before the list is freed.
    address = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
    canonicalName = list->ai_canonname != nullptr ? list->ai_canonname : name;
    ::freeaddrinfo(list);
    return true;
}

bool ReverseLookup(uint32_t address, std::string& name)
{
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = address;
    char host[NI_MAXHOST] = {};
    // NI_NAMEREQD makes an address without a name fail; otherwise its numeric text would come back
    // as the name.
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&source), sizeof(source), host, sizeof(host), nullptr, 0,
                      NI_NAMEREQD) != 0)
        return false;
    name = host;
    return true;
}

uint32_t ParseDottedIPv4(const std::string& text) { return ::inet_addr(text.c_str()); }
}
