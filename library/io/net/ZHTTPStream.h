#pragma once
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/streams/ZTCPStream.h"
#include "library/io/xml/ZXMLKey.h"

#include <cstdint>

// One HTTP/1.0 exchange over a TCP stream: Open connects (and builds a POST body from form fields),
// Request sends the request, reads the reply's status line and headers and follows redirects, then Read
// delivers the body. Nothing from the reply is trusted: a header line holds at most 8 KiB, a reply at
// most 100 header lines, the body at most the body limit (and never more than its announced length);
// redirects stay on http:// and are at most 5; every wait has the TCP stream's time-outs.
//   ZHTTPStream http;
//   http.Open("example.org", "/version.txt", nullptr, 80);
//   if (http.Request(3)) ... read the body with http.Read until it comes short ...
// Errors: the TCP stream's (512) and the reply's (513). One thread at a time.
class ZHTTPStream : public ZTCPStream
{
public:
    static constexpr int32_t kMethodGet = 0;
    static constexpr int32_t kMethodPost = 1;
    static constexpr int32_t kMaxRedirects = 5;
    static constexpr int32_t kMaxHeaderLineBytes = 8192;
    static constexpr int32_t kMaxHeaderLines = 100;
    static constexpr int64_t kDefaultBodyLimit = int64_t(64) << 20;

    ZHTTPStream();
    ~ZHTTPStream() override;

    // host: a name or dotted address, a leading "scheme://" is dropped. fields (not owned; may be null):
    // a POST whose body is "name=value&..." with each value URL-encoded (the names as they are);
    // without fields a GET. Resolves the host and connects to port.
    void Open(const ZString& host, const ZString& path, const ZAttributeArray* fields, uint16_t port);
    // Sends the request and reads the reply's head; true for a final status of 200 to 299. A 3xx reply is
    // followed while redirectsAllowed (at most kMaxRedirects) lasts: the same method and body go to
    // the new place; a Location for another scheme than http:// is not followed (false). Malformed
    // replies throw (513): "Invalid HTTP reply header." (nothing came), "Invalid HTTP reply header
    // line." (a status line without status, a header line beyond 8 KiB, more than 100 header lines, a
    // bad Content-length), "ZHTTPStream reading HTTP reply header." (the head ended early),
    // "ZHTTPStream invalid HTTP reply header line." (a header line without ':'); "Requested HTTP
    // header not found." for a redirect without Location.
    bool Request(int32_t redirectsAllowed);

    // The value of the reply header of that name (ignoring case and accents); of the last reply that
    // sent it. "Requested HTTP header not found." (513) when none did.
    ZString GetHeader(const ZString& name) const;
    // Appends one reply header.
    virtual void AddReplyHeader(const ZString& name, const ZString& value);

    // Sent after '?' in a GET request, not encoded.
    void SetQuery(const ZString& query) { query_ = query; }
    void SetMethod(int32_t method) { method_ = method; }
    int32_t GetMethod() const { return method_; }
    // Extra request lines "name: value", sent after the fixed ones in list order.
    ZAttributeArray& GetRequestHeaders() { return requestHeaders_; }
    // The headers of every reply of a redirect chain, sorted by key after each reply's head.
    const ZAttributeArray& GetReplyHeaders() const { return replyHeaders_; }
    // The last reply's status code (-1 before a reply) and its first line, trimmed.
    int32_t GetStatus() const { return status_; }
    const ZString& GetStatusLine() const { return statusLine_; }
    const ZString& GetHost() const { return host_; }
    const ZString& GetPath() const { return path_; }
    uint16_t GetHTTPPort() const { return httpPort_; }
    ZMemoryStream& GetBody() { return body_; }
    // The most body bytes Read delivers; a reply with more (announced or sent) throws "HTTP reply body
    // exceeds the limit of {0} bytes." (513).
    void SetBodyLimit(int64_t bytes) { bodyLimit_ = bytes; }

    // After Request: the body, up to its announced length; fewer than asked (0, or -1 when the peer
    // closed) at its end. Before: the connection's bytes.
    int64_t Read(void* buffer, int64_t count) override;
    // The announced body length (0 when the reply announced none).
    int64_t GetSize() override { return contentLength_; }

private:
    // Host name or dotted address of host_ into the remote host record.
    void ResolveRemote();
    void SendRequest();
    void ReadReplyHead();
    // One line of the head without its CR LF; false when the connection ended before any byte.
    bool ReadHeadLine(ZString& line);

    ZAttributeArray requestHeaders_;
    ZAttributeArray replyHeaders_;
    ZString host_;
    ZString path_;
    ZString query_;
    uint16_t httpPort_ = 0;
    ZMemoryStream body_;
    int64_t contentLength_ = 0;
    bool lengthAnnounced_ = false;
    int32_t status_ = -1;
    ZString statusLine_;
    int32_t method_ = kMethodGet;
    bool inBody_ = false;
    int64_t bodyRead_ = 0;
    int64_t bodyLimit_ = kDefaultBodyLimit;
};

// "scheme://host:port/path" into its parts: everything up to "://" is dropped; the path starts at the
// first '/' ("/" without one); the port follows the first ':' of the host (80 when absent or 0).
void ParseHTTPURL(const ZString& url, ZString& host, ZString& path, uint16_t& port);
// ASCII letters and digits stay; every other character becomes '%' and two upper-case hexadecimal digits
// of its low 8 bits (a space is %20).
ZString URLEncodeValue(const ZString& text);
// Characters whose low 8 bits are a control character, a space or 128..255 become '%' and two
// hexadecimal digits; all others stay.
ZString EncodeURLPath(const ZString& text);
// The relative path joined with '/' to the folder part of the base path.
ZString ResolveRelativePath(const ZString& basePath, const ZString& relativePath);
