#include "library/io/net/ZHTTPStream.h"

#include "tests/io/ZIoTestSupport.h"
#include "tests/io/ZLoopbackServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using iotest::Catch;
using iotest::LoopbackServer;
using iotest::Thrown;

namespace
{
using Exchange = LoopbackServer::Exchange;

std::string Port(uint16_t port) { return std::to_string(port); }

// The body, read in pieces of the given size until one comes short.
std::string ReadBody(ZHTTPStream& http, int64_t piece = 4096)
{
    std::string body;
    std::string buffer(size_t(piece), '\0');
    for (;;)
    {
        const int64_t n = http.Read(buffer.data(), piece);
        if (n > 0)
            body.append(buffer.data(), size_t(n));
        if (n < piece)
            return body;
    }
}

std::string Reply(const std::string& status, const std::string& headers, const std::string& body)
{
    return "HTTP/1.0 " + status + "\r\n" + headers + "\r\n" + body;
}

// Short time-outs so that a failing test ends quickly.
void Quick(ZHTTPStream& http, int32_t transferMs = 2000) { http.SetTimeouts(2000, transferMs); }
}

TEST(ZHTTPStream, GetRequestBytesAndASimpleReply)
{
    LoopbackServer server({{Reply("200 OK", "Content-length: 5\r\nX-Note: a: b \r\n", "hello")}});
    ZHTTPStream http;
    Quick(http);
    http.Open("http://127.0.0.1", "/a b", nullptr, server.Port());
    http.SetQuery("x=1");
    http.GetRequestHeaders().Add(ZXMLAttribute::Create(ZXMLKey(ZString("X-Client")), ZVariant("tests")));
    EXPECT_EQ(http.GetHost().ToUTF8String(), "127.0.0.1");
    EXPECT_TRUE(http.Request(0));
    EXPECT_EQ(http.GetStatus(), 200);
    EXPECT_EQ(http.GetStatusLine().ToUTF8String(), "HTTP/1.0 200 OK");
    EXPECT_EQ(http.GetSize(), 5);
    EXPECT_EQ(http.GetHeader("CONTENT-LENGTH").ToUTF8String(), "5");
    EXPECT_EQ(http.GetHeader("x-note").ToUTF8String(), "a: b");
    EXPECT_EQ(ReadBody(http), "hello");
    server.Join();
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], "GET /a%20b?x=1 HTTP/1.0\nHost: 127.0.0.1:" + Port(server.Port()) +
                                        "\nConnection: Close\nX-Client: tests\n\n");
    EXPECT_EQ(Catch([&] { http.GetHeader("Location"); }).message, "Requested HTTP header not found.");
    EXPECT_EQ(Catch([&] { http.GetHeader("Location"); }).code, kErrorHttpReply);
}

TEST(ZHTTPStream, PostRequestBytesAndAHostName)
{
    if (!iotest::LocalhostResolves())
        GTEST_SKIP() << iotest::kNoLocalhost;
    LoopbackServer server({{Reply("201 Created", "", "")}});
    ZAttributeArray fields;
    fields.Add(ZXMLAttribute::Create(ZXMLKey(ZString("q")), ZVariant("a b&c")));
    ZHTTPStream http;
    Quick(http);
    http.Open("http://localhost", "/form", &fields, server.Port());
    EXPECT_EQ(http.GetRemoteHost().GetAddress(), 0x0100007Fu);
    EXPECT_TRUE(http.Request(3));
    EXPECT_EQ(http.GetStatus(), 201);
    server.Join();
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], "POST /form HTTP/1.0\nContent-Type: application/x-www-form-urlencoded\n"
                                    "Content-Length: 11\nHost: localhost:" +
                                        Port(server.Port()) + "\nConnection: Close\n\nq=a%20b%26c");
}

TEST(ZHTTPStream, StatusesOutsideSuccessReturnFalseWithTheBodyReadable)
{
    LoopbackServer server({{Reply("404 Not Found", "", "missing")}});
    ZHTTPStream http;
    Quick(http);
    http.Open("127.0.0.1", "/x", nullptr, server.Port());
    EXPECT_FALSE(http.Request(5));
    EXPECT_EQ(http.GetStatus(), 404);
    EXPECT_EQ(http.GetSize(), 0);
    EXPECT_EQ(ReadBody(http, 3), "missing");
}

TEST(ZHTTPStream, MalformedRepliesAreRefusedWithTheirMessage)
{
    const std::string longLine(ZHTTPStream::kMaxHeaderLineBytes + 1, 'v');
    const std::string fittingLine = "X: " + std::string(ZHTTPStream::kMaxHeaderLineBytes - 3, 'v');
    std::string manyHeaders;
    for (int i = 0; i < ZHTTPStream::kMaxHeaderLines; ++i)
        manyHeaders += "H" + std::to_string(i) + ": v\r\n";
    const struct
    {
        std::string reply;
        std::string message;  // empty: accepted
    } cases[] = {
        {"", "Invalid HTTP reply header."},
        {"HTTP/1.0\r\n\r\n", "Invalid HTTP reply header line."},
        {"HTTP/1.0 OK\r\n\r\n", "Invalid HTTP reply header line."},
        {"HTTP/1.0 200 OK\r\nNo colon here\r\n\r\n", "ZHTTPStream invalid HTTP reply header line."},
        {"HTTP/1.0 200 OK\r\nA: b\r\n", "ZHTTPStream reading HTTP reply header."},
        {"HTTP/1.0 200 OK\r\nX: " + longLine + "\r\n\r\n", "Invalid HTTP reply header line."},
        {"HTTP/1.0 200 " + longLine + "\r\n\r\n", "Invalid HTTP reply header line."},
        {"HTTP/1.0 200 OK\r\n" + fittingLine + "\r\n\r\n", ""},
        {"HTTP/1.0 200 OK\r\n" + manyHeaders + "\r\n", ""},
        {"HTTP/1.0 200 OK\r\n" + manyHeaders + "One: more\r\n\r\n", "Invalid HTTP reply header line."},
        {"HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n", "Invalid HTTP reply header line."},
        {"HTTP/1.0 200 OK\r\nContent-Length: many\r\n\r\n", "Invalid HTTP reply header line."},
        {"HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", "Invalid HTTP reply header line."},
        {std::string("HTTP/1.0 200 OK\r\nA\0: b\r\n\r\n", 27), "ZHTTPStream invalid HTTP reply header line."},
    };
    for (const auto& c : cases)
    {
        LoopbackServer server({{c.reply}});
        ZHTTPStream http;
        Quick(http);
        http.Open("127.0.0.1", "/", nullptr, server.Port());
        const Thrown thrown = Catch([&] { http.Request(5); });
        if (c.message.empty())
        {
            EXPECT_FALSE(thrown.thrown) << thrown.message;
            EXPECT_EQ(http.GetStatus(), 200);
            continue;
        }
        EXPECT_EQ(thrown.message, c.message) << c.reply.substr(0, 60);
        EXPECT_EQ(thrown.code, kErrorHttpReply);
    }
}

TEST(ZHTTPStream, RelativeRedirectStaysOnHostAndPort)
{
    LoopbackServer server(
        {{Reply("302 Found", "Location: next.php\r\n", "")}, {Reply("200 OK", "Content-Length: 2\r\n", "ok")}});
    ZHTTPStream http;
    Quick(http);
    http.Open("127.0.0.1", "/dir/page.php", nullptr, server.Port());
    http.SetQuery("a=1");
    EXPECT_TRUE(http.Request(1));
    EXPECT_EQ(ReadBody(http), "ok");
    server.Join();
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].substr(0, requests[0].find('\n')), "GET /dir/page.php?a=1 HTTP/1.0");
    EXPECT_EQ(requests[1].substr(0, requests[1].find('\n')), "GET /dir/next.php HTTP/1.0");
    // Both replies' headers are kept; content length and status are the last reply's.
    EXPECT_EQ(http.GetReplyHeaders().GetCount(), 2);
    EXPECT_EQ(http.GetHeader("Location").ToUTF8String(), "next.php");
    EXPECT_EQ(http.GetStatus(), 200);
}

TEST(ZHTTPStream, WithoutRedirectsAllowedARedirectIsTheAnswer)
{
    LoopbackServer server({{Reply("302 Found", "Location: next.php\r\n", "")}});
    ZHTTPStream http;
    Quick(http);
    http.Open("127.0.0.1", "/dir/page.php", nullptr, server.Port());
    EXPECT_FALSE(http.Request(0));
    EXPECT_EQ(http.GetStatus(), 302);
}

TEST(ZHTTPStream, AbsoluteRedirectsMoveAPostToAnotherServer)
{
    LoopbackServer target({{Reply("200 OK", "", "moved")}});
    LoopbackServer first({{Reply("307 Temporary Redirect",
                                 "Location: http://127.0.0.1:" + Port(target.Port()) + "/new/place\r\n", "")}});
    ZAttributeArray fields;
    fields.Add(ZXMLAttribute::Create(ZXMLKey(ZString("k")), ZVariant("v")));
    ZHTTPStream http;
    Quick(http);
    http.Open("127.0.0.1", "/old", &fields, first.Port());
    EXPECT_TRUE(http.Request(2));
    EXPECT_EQ(ReadBody(http), "moved");
    EXPECT_EQ(http.GetPath().ToUTF8String(), "/new/place");
    target.Join();
    ASSERT_EQ(target.Requests().size(), 1u);
    EXPECT_EQ(target.Requests()[0].substr(0, 25), "POST /new/place HTTP/1.0\n");
    EXPECT_EQ(target.Requests()[0].substr(target.Requests()[0].size() - 3), "k=v");
}

TEST(ZHTTPStream, RedirectsAreLimitedAndNeverLeaveHttp)
{
    {
        // An absolute path on the same host, followed five times at most whatever the caller allows.
        std::vector<Exchange> loop(6, Exchange{Reply("302 Found", "Location: /again\r\n", "")});
        LoopbackServer server(loop);
        ZHTTPStream http;
        Quick(http);
        http.Open("127.0.0.1", "/start", nullptr, server.Port());
        EXPECT_FALSE(http.Request(100));
        EXPECT_EQ(http.GetStatus(), 302);
        server.Join();
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), size_t(1 + ZHTTPStream::kMaxRedirects));
        EXPECT_EQ(requests[5].substr(0, requests[5].find('\n')), "GET /again HTTP/1.0");
    }
    for (const char* location : {"https://127.0.0.1/secure", "file:///etc/passwd", "ftp://127.0.0.1/x"})
    {
        LoopbackServer server({{Reply("301 Moved", std::string("Location: ") + location + "\r\n", "")}});
        ZHTTPStream http;
        Quick(http);
        http.Open("127.0.0.1", "/", nullptr, server.Port());
        EXPECT_FALSE(http.Request(5)) << location;
        EXPECT_EQ(http.GetPath().ToUTF8String(), "/") << location;
    }
    LoopbackServer server({{Reply("302 Found", "", "")}});
    ZHTTPStream http;
    Quick(http);
    http.Open("127.0.0.1", "/", nullptr, server.Port());
    EXPECT_EQ(Catch([&] { http.Request(1); }).message, "Requested HTTP header not found.");
}

TEST(ZHTTPStream, EveryReadHasATimeOut)
{
    {
        LoopbackServer server({{"", true, true}});  // reads the request, never answers
        ZHTTPStream http;
        Quick(http, 150);
        http.Open("127.0.0.1", "/", nullptr, server.Port());
        const Thrown thrown = Catch([&] { http.Request(0); });
        EXPECT_EQ(thrown.message, "The network connection timed out.");
        EXPECT_EQ(thrown.code, kErrorNetwork);
    }
    {
        LoopbackServer server({{Reply("200 OK", "Content-Length: 10\r\n", "abc"), true, true}});
        ZHTTPStream http;
        Quick(http, 150);
        http.Open("127.0.0.1", "/", nullptr, server.Port());
        EXPECT_TRUE(http.Request(0));
        char body[10];
        EXPECT_EQ(Catch([&] { http.Read(body, 10); }).message, "The network connection timed out.");
    }
}

TEST(ZHTTPStream, BodiesAreBoundedByTheirLengthAndTheLimit)
{
    const struct
    {
        std::string headers;
        std::string body;
        int64_t limit;
        std::string delivered;  // or the message
        bool refused;
    } cases[] = {
        {"Content-Length: 3\r\n", "abcdef", 100, "abc", false},
        {"Content-Length: 100\r\n", std::string(100, 'x'), 50, "HTTP reply body exceeds the limit of 50 bytes.", true},
        {"", std::string(80, 'y'), 50, "HTTP reply body exceeds the limit of 50 bytes.", true},
        {"", std::string(80, 'y'), 80, std::string(80, 'y'), false},
        {"", "", 0, "", false},
    };
    for (const auto& c : cases)
    {
        LoopbackServer server({{Reply("200 OK", c.headers, c.body)}});
        ZHTTPStream http;
        Quick(http);
        http.SetBodyLimit(c.limit);
        http.Open("127.0.0.1", "/", nullptr, server.Port());
        ASSERT_TRUE(http.Request(0));
        std::string body;
        const Thrown thrown = Catch([&] { body = ReadBody(http, 7); });
        EXPECT_EQ(thrown.thrown ? thrown.message : body, c.delivered) << c.headers << c.limit;
        EXPECT_EQ(thrown.thrown, c.refused);
    }
}

TEST(ZHTTPStream, ConnectionFailuresAreNetworkErrors)
{
    uint16_t closedPort = 0;
    {
        LoopbackServer probe({});
        closedPort = probe.Port();
    }
    ZHTTPStream http;
    Quick(http);
    const Thrown refused = Catch([&] { http.Open("127.0.0.1", "/", nullptr, closedPort); });
    EXPECT_EQ(refused.message,
              "Could not connect to a TCP server (host 127.0.0.1, port " + Port(closedPort) + ", code -1).");
    EXPECT_EQ(refused.code, kErrorNetwork);

    // A peer that goes away while a large body is sent: an error, never a signal that ends the process.
    LoopbackServer server({{"", false}});
    ZAttributeArray fields;
    fields.Add(ZXMLAttribute::Create(ZXMLKey(ZString("big")),
                                     ZVariant(ZString::FromCString(std::string(1 << 20, 'z').c_str()))));
    ZHTTPStream post;
    Quick(post);
    post.Open("127.0.0.1", "/", &fields, server.Port());
    server.Join();
    const Thrown gone = Catch([&] { post.Request(0); });
    EXPECT_TRUE(gone.thrown);
    EXPECT_TRUE(gone.code == kErrorNetwork || gone.code == kErrorHttpReply) << gone.message;
}

TEST(ZHTTPUrl, ParsingAndEncoding)
{
    const struct
    {
        const char* url;
        const char* host;
        const char* path;
        uint16_t port;
    } urls[] = {
        {"http://h:8080/x/y", "h", "/x/y", 8080},
        {"h", "h", "/", 80},
        {"HTTP://h:0/", "h", "/", 80},
        {"h:/p", "h", "/p", 80},
        {"h:70000/", "h", "/", 4464},
        {"h:-1", "h", "/", 65535},
    };
    for (const auto& u : urls)
    {
        ZString host, path;
        uint16_t port = 0;
        ParseHTTPURL(u.url, host, path, port);
        EXPECT_EQ(host.ToUTF8String(), u.host) << u.url;
        EXPECT_EQ(path.ToUTF8String(), u.path) << u.url;
        EXPECT_EQ(port, u.port) << u.url;
    }
    EXPECT_EQ(URLEncodeValue("a b&c").ToUTF8String(), "a%20b%26c");
    EXPECT_EQ(URLEncodeValue(ZString(u"Az09-_.~\u00E9\u20AC")).ToUTF8String(), "Az09%2D%5F%2E%7E%E9%AC");
    EXPECT_EQ(EncodeURLPath(ZString(u"/a b\u0001?x=%\u00E9")).ToUTF8String(), "/a%20b%01?x=%%E9");
    EXPECT_EQ(ResolveRelativePath("/dir/page.php", "next.php").ToUTF8String(), "/dir/next.php");
    EXPECT_EQ(ResolveRelativePath("/dir/sub/page", "../x").ToUTF8String(), "/dir/x");
}
