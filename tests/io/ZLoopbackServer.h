#pragma once
// A scripted TCP server on 127.0.0.1 for network tests. One thread accepts the scripted connections one
// after another; for each it reads the request (the head up to its empty line, then Content-Length
// bytes), records it and answers with the scripted bytes. Every wait is bounded (five seconds) so that a
// failing client can never hang a test; nothing leaves the loopback address.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace iotest
{
class LoopbackServer
{
public:
    struct Exchange
    {
        std::string reply;  // sent after the request was read
        bool readRequest = true;  // false: close at once, reading nothing
        bool holdOpen = false;  // after the reply, wait for the client to close (or the bound)
    };

    static constexpr int kBoundMs = 5000;

    // backlog: the listen queue length.
    explicit LoopbackServer(std::vector<Exchange> script, int backlog = 8) : script_(std::move(script))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener_, backlog);
        socklen_t length = sizeof(address);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        if (!script_.empty())
            thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackServer()
    {
        Join();
        ::close(listener_);
    }

    uint16_t Port() const { return port_; }
    // Waits for the script to end (or its bounds to pass).
    void Join()
    {
        if (thread_.joinable())
            thread_.join();
    }
    // The requests read so far, in order.
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }

private:
    static bool WaitReadable(int fd)
    {
        pollfd entry{fd, POLLIN, 0};
        return ::poll(&entry, 1, kBoundMs) > 0;
    }

    static std::string ReadRequest(int fd)
    {
        std::string bytes;
        size_t bodyStart = std::string::npos;
        size_t wanted = 0;
        char piece[65536];
        while (bodyStart == std::string::npos || bytes.size() < bodyStart + wanted)
        {
            if (!WaitReadable(fd))
                break;
            const ssize_t n = ::recv(fd, piece, sizeof(piece), 0);
            if (n <= 0)
                break;
            bytes.append(piece, size_t(n));
            if (bodyStart == std::string::npos)
            {
                const size_t end = bytes.find("\n\n");
                if (end == std::string::npos)
                    continue;
                bodyStart = end + 2;
                std::string head = bytes.substr(0, end);
                std::transform(head.begin(), head.end(), head.begin(), [](char c) { return char(std::tolower(c)); });
                const size_t length = head.find("content-length: ");
                if (length != std::string::npos)
                    wanted = std::stoul(head.substr(length + 16));
            }
        }
        return bytes;
    }

    static void SendAll(int fd, const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size())
        {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += size_t(n);
        }
    }

    void Serve()
    {
        for (const Exchange& exchange : script_)
        {
            if (!WaitReadable(listener_))
                return;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            if (exchange.readRequest)
            {
                std::string request = ReadRequest(fd);
                {
                    std::lock_guard<std::mutex> guard(lock_);
                    requests_.push_back(std::move(request));
                }
                SendAll(fd, exchange.reply);
                if (exchange.holdOpen)
                {
                    char sink[4096];
                    while (WaitReadable(fd) && ::recv(fd, sink, sizeof(sink), 0) > 0)
                    {
                    }
                }
            }
            ::close(fd);
        }
    }

    std::vector<Exchange> script_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::string> requests_;
};
}
