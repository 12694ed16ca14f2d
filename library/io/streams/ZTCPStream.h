#pragma once
#include "library/core/streams/ZStream.h"

#include <cstdint>
#include <memory>

namespace platform
{
class ZTcpSocket;
}

// A host record: an IPv4 address as it travels on the network (the first byte of the dotted form in the
// lowest memory byte) and a host name.
class ZNetAddress
{
public:
    bool IsValid() const { return valid_ != 0; }
    const ZString& GetName() const { return name_; }
    uint32_t GetAddress() const { return address_; }
    // Back to empty: not valid, no name, address 0.
    void Clear();

    // The local machine's host name (only the name is set). "Could not resolve host network name." (512).
    void ResolveOwnHostName();
    // The first IPv4 address of name (hosts file, then the resolver) and its canonical name.
    // "Could not resolve network name \"{0}\"." (512) when it does not resolve.
    void ResolveName(const ZString& name);
    // Stores the address, then looks up its name (empty when none is registered). Never throws.
    void SetAddress(uint32_t address, int32_t family);

private:
    int32_t valid_ = 0;
    ZString name_;
    uint32_t address_ = 0;
};

// "10.1.2.3": the four bytes, first byte first.
ZString FormatIPv4Address(uint32_t address);
// The address of a dotted text into address; returns true when the text is NOT a dotted address.
bool ParseDottedAddress(const ZString& text, uint32_t& address);

// A blocking TCP client connection read and written as a stream. Every wait is bounded: connecting by
// the connect time-out, each send and each receive by the transfer time-out. Writing to a peer that is
// gone throws; it never raises a signal. One thread at a time.
//   ZTCPStream tcp;
//   tcp.CreateSocket();
//   tcp.GetRemoteHost().ResolveName("example.org");
//   tcp.Connect(80);
class ZTCPStream : public ZStream
{
public:
    static constexpr int32_t kDefaultConnectTimeoutMs = 15000;
    static constexpr int32_t kDefaultTransferTimeoutMs = 30000;

    ZTCPStream();
    // Closes the socket.
    ~ZTCPStream() override;

    // A new socket (an open one is closed first), then the local host name. "Could not create TCP
    // socket." (512), or the host name error.
    void CreateSocket();
    void CloseSocket();
    // "The network socket stream has not been initialized." (512) when there is no socket.
    void CheckSocket() const;
    // Connects to the remote host; a port of 0 reuses the last one. "Could not connect to a TCP server
    // (host {0}, port {1}, code {2})." (512), also when the connect time-out passes.
    void Connect(uint16_t port);
    // Sends all bytes or throws (512): "Could not write to socket stream." without a socket, "All data
    // were not sent before target disconnected." when nothing could be sent, "Not all data have been
    // sent." when the peer went away part-way, "The network connection timed out." when the peer takes
    // nothing for the transfer time-out. Returns count.
    int64_t Send(const void* bytes, int64_t count);
    // Waits until count bytes arrived or the peer closed: the bytes received, or -1 when the peer closed
    // (or failed) before any. "The network connection timed out." (512) when nothing arrives for the
    // transfer time-out.
    int64_t Receive(void* buffer, int64_t count);

    // Values <= 0 mean no limit. Any time before the call they bound.
    void SetTimeouts(int32_t connectMs, int32_t transferMs);
    int32_t GetConnectTimeout() const { return connectTimeoutMs_; }
    int32_t GetTransferTimeout() const { return transferTimeoutMs_; }

    ZNetAddress& GetLocalHost() { return localHost_; }
    ZNetAddress& GetRemoteHost() { return remoteHost_; }
    uint16_t GetPort() const { return port_; }
    bool HasSocket() const { return socket_ != nullptr; }
    // True until a connection is made, and again once the peer is found gone.
    bool IsDisconnected() const { return disconnected_; }

    // Send.
    void Write(const void* bytes, int64_t count) override;
    // Receive.
    int64_t Read(void* buffer, int64_t count) override;

private:
    [[noreturn]] void ThrowTimeout();

    ZNetAddress localHost_;
    std::unique_ptr<platform::ZTcpSocket> socket_;
    bool disconnected_ = true;
    ZNetAddress remoteHost_;
    uint16_t port_ = 0;
    int32_t connectTimeoutMs_ = kDefaultConnectTimeoutMs;
    int32_t transferTimeoutMs_ = kDefaultTransferTimeoutMs;
};
