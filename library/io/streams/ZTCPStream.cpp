/*
 * Host names and addresses are resolved through the platform layer, and a TCP socket is driven as
 * a stream. The order is CreateSocket, an address in the remote host record, Connect, then
 * transfers. Send and Receive loop over partial transfers until the full count is done or the
 * connection fails. A failed transfer marks the stream disconnected but leaves the socket object
 * in place until CloseSocket or a new CreateSocket.
 */
#include "library/io/streams/ZTCPStream.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZBuffer.h"
#include "library/core/strings/ZBinaryText.h"
#include "library/core/strings/ZFormatter.h"
#include "platform/ZSocket.h"

#include <cerrno>
#include <string>

namespace
{
ZString FromSystemText(const std::string& text)
{
    return DecodeUTF8Text(reinterpret_cast<const uint8_t*>(text.data()), int64_t(text.size()));
}

[[noreturn]] void ThrowNetwork(const char* message) { throw ZException(ZString(), message, kErrorNetwork); }
}

void ZNetAddress::Clear()
{
    valid_ = 0;
    name_.Reset();
    address_ = 0;
}

void ZNetAddress::ResolveOwnHostName()
{
    std::string name;
    if (platform::GetLocalHostName(name) != 0)
        ThrowNetwork("Could not resolve host network name.");
    name_ = FromSystemText(name);
}

// The fields are assigned only after the lookup succeeds, so a failure leaves the previous record
// intact.
void ZNetAddress::ResolveName(const ZString& name)
{
    uint32_t address = 0;
    std::string canonical;
    if (!platform::ResolveHostName(name.ToUTF8String(), address, canonical))
    {
        ZFormatter message("Could not resolve network name \"{0}\".");
        message.AppendString(name);
        throw ZExceptionFromFormatter(ZString(), message, kErrorNetwork);
    }
    address_ = address;
    name_ = FromSystemText(canonical);
    valid_ = 1;
}

// The record is valid even when the reverse lookup finds nothing; only the name is then empty.
void ZNetAddress::SetAddress(uint32_t address, int32_t /*family*/)
{
    address_ = address;
    valid_ = 1;
    std::string name;
    name_ = platform::ReverseLookup(address, name) ? FromSystemText(name) : ZString();
}

ZString FormatIPv4Address(uint32_t address)
{
    ZFormatter text("{0}.{1}.{2}.{3}");
    // The lowest byte comes first: 0x0302010A becomes 10.1.2.3.
    for (int i = 0; i < 4; ++i)
        text.AppendUnsigned((address >> (8 * i)) & 0xFF);
    return text.GetText();
}

// The result is inverted: true means failure, and address has then been overwritten with
// 0xFFFFFFFF.
bool ParseDottedAddress(const ZString& text, uint32_t& address)
{
    const ZBuffer bytes = text.ToAnsi(true);
    address = platform::ParseDottedIPv4(std::string(reinterpret_cast<const char*>(bytes.GetData())));
    return address == 0xFFFFFFFFu;
}

ZTCPStream::ZTCPStream() = default;

ZTCPStream::~ZTCPStream() = default;

void ZTCPStream::CreateSocket()
{
    CloseSocket();
    int error = 0;
    socket_ = platform::ZTcpSocket::Create(error);
    if (socket_ == nullptr)
        ThrowNetwork("Could not create TCP socket.");
    // Runs once the new socket is stored, so if the name lookup throws, the socket still exists.
    localHost_.ResolveOwnHostName();
}

void ZTCPStream::CloseSocket()
{
    socket_.reset();
    disconnected_ = true;
}

void ZTCPStream::CheckSocket() const
{
    if (socket_ == nullptr)
        ThrowNetwork("The network socket stream has not been initialized.");
}

void ZTCPStream::SetTimeouts(int32_t connectMs, int32_t transferMs)
{
    connectTimeoutMs_ = connectMs;
    transferTimeoutMs_ = transferMs;
}

void ZTCPStream::ThrowTimeout()
{
    disconnected_ = true;
    ThrowNetwork("The network connection timed out.");
}

void ZTCPStream::Connect(uint16_t port)
{
    CheckSocket();
    // The port is remembered before the attempt, so a retry with 0 uses it even after a failed
    // connection.
    if (port != 0)
        port_ = port;
    if (socket_->Connect(remoteHost_.GetAddress(), port_, connectTimeoutMs_) != 0)
    {
        ZFormatter message("Could not connect to a TCP server (host {0}, port {1}, code {2}).");
        message.AppendString(FormatIPv4Address(remoteHost_.GetAddress()));
        message.AppendUnsigned(port_);
        message.AppendInteger(-1);
        throw ZExceptionFromFormatter(ZString(), message, kErrorNetwork);
    }
    disconnected_ = false;
}

int64_t ZTCPStream::Send(const void* bytes, int64_t count)
{
    if (socket_ == nullptr)
        ThrowNetwork("Could not write to socket stream.");
    const auto* next = static_cast<const uint8_t*>(bytes);
    int64_t sent = 0;
    while (sent < count)
    {
        int error = 0;
        // The time-out applies to each socket call, not to the whole transfer, so a slow peer that
        // keeps taking data can exceed it in total. Of 1000 bytes, 600 may go first and the next
        // pass offers the remaining 400.
        const int64_t n = socket_->Send(next + sent, count - sent, transferTimeoutMs_, error);
        if (n > 0)
        {
            sent += n;
            continue;
        }
        // Checked first, so a time-out is reported as such even when part of the data has gone
        // out.
        if (error == ETIMEDOUT)
            ThrowTimeout();
        disconnected_ = true;
        if (sent == 0)
            ThrowNetwork("All data were not sent before target disconnected.");
        // Some bytes were sent, so the check after the loop reports the partial transfer.
        break;
    }
    if (sent < count)
        ThrowNetwork("Not all data have been sent.");
    return count;
}

int64_t ZTCPStream::Receive(void* buffer, int64_t count)
{
    CheckSocket();
    auto* next = static_cast<uint8_t*>(buffer);
    int64_t received = 0;
    while (received < count)
    {
        int error = 0;
        const int64_t n = socket_->Receive(next + received, count - received, transferTimeoutMs_, error);
        if (n > 0)
        {
            received += n;
            continue;
        }
        // Only a negative result can be a time-out; zero is handled below as the end of the
        // connection.
        if (n < 0 && error == ETIMEDOUT)
            ThrowTimeout();
        disconnected_ = true;
        // Bytes that arrived before the end are still delivered: 300 of 1000 returns 300, while
        // none at all returns -1.
        return received > 0 ? received : -1;
    }
    return received;
}

// The count can be dropped because Send either sends everything or throws.
void ZTCPStream::Write(const void* bytes, int64_t count) { Send(bytes, count); }

int64_t ZTCPStream::Read(void* buffer, int64_t count) { return Receive(buffer, count); }
