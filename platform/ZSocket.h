#pragma once
#include <cstdint>
#include <memory>
#include <string>

// IPv4 TCP client sockets with time-outs, and host name resolution. Addresses are uint32 values as they
// travel on the network (the first byte of the dotted form in the lowest memory byte). Errors are system
// error numbers (0 = success); a time-out is ETIMEDOUT. A socket is used by one thread at a time.
namespace platform
{
class ZTcpSocket
{
public:
    // Null on failure, with error set.
    static std::unique_ptr<ZTcpSocket> Create(int& error);
    ZTcpSocket(const ZTcpSocket&) = delete;
    ZTcpSocket& operator=(const ZTcpSocket&) = delete;
    // Closes the socket.
    ~ZTcpSocket();

    // Waits at most timeoutMs (<= 0: no limit) for the connection.
    int Connect(uint32_t address, uint16_t port, int32_t timeoutMs);
    // Sends some of the bytes once the socket can take them: bytes sent (> 0), or -1 with error set
    // (EPIPE or ECONNRESET when the peer is gone, ETIMEDOUT after timeoutMs). Never raises SIGPIPE.
    int64_t Send(const void* bytes, int64_t count, int32_t timeoutMs, int& error);
    // Receives what has arrived once something has: bytes received (> 0), 0 when the peer closed the
    // connection, or -1 with error set (ETIMEDOUT when nothing came within timeoutMs).
    int64_t Receive(void* buffer, int64_t count, int32_t timeoutMs, int& error);

private:
    explicit ZTcpSocket(int fd) : fd_(fd) {}
    // Polls for events; 0, ETIMEDOUT or the error.
    int WaitFor(short events, int32_t timeoutMs) const;

    int fd_;
};

// This machine's host name; 0 or the error.
int GetLocalHostName(std::string& name);
// The first IPv4 address of a host name (the hosts file, then the system's resolver) and its canonical
// name. false when the name does not resolve.
bool ResolveHostName(const std::string& name, uint32_t& address, std::string& canonicalName);
// The name registered for an address; false when there is none.
bool ReverseLookup(uint32_t address, std::string& name);
// inet_addr: the address of a dotted text ("10.1.2.3", also the short and octal forms); the all-ones
// value when the text is none (which "255.255.255.255" gives too).
uint32_t ParseDottedIPv4(const std::string& text);
}
