/*
 * Carries out HTTP requests over the inherited TCP connection. Open stores the target, connects
 * and encodes form fields into a memory body; Request then writes the head and body, parses the
 * reply's head and may reconnect and call itself for a redirect. Host, path and port live in
 * members, so a redirect only rewrites them before the next round. Once the head has been
 * consumed, inBody_ switches Read from raw connection bytes to counted body bytes. The calls must
 * therefore come in the order Open, Request, Read.
 */
#include "library/io/net/ZHTTPStream.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZByteReader.h"
#include "library/core/strings/ZBinaryText.h"
#include "library/core/strings/ZFormatter.h"
#include "library/core/text/ZTextCodec.h"
#include "library/io/files/ZSystemFolders.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int64_t kMaxDecimalDigits = 18;  // a value that cannot overflow int64

// Being [[noreturn]] lets GetHeader end with this call and no return value.
[[noreturn]] void ThrowReply(const char* message) { throw ZException(ZString(), message, kErrorHttpReply); }

[[noreturn]] void ThrowBadLine() { ThrowReply("Invalid HTTP reply header line."); }

// An optional '-' and the decimal digits after it, up to the first other character; false without a
// digit or with more digits than an int64 holds.
bool ParseDecimal(const ZString& text, int32_t start, int64_t& value)
{
    // value is written only on success, so a caller's default survives a failure. Parsing stops at
    // the first other character: "8080/x" gives 8080.
    int32_t i = start;
    const bool negative = i < text.Length() && text[i] == u'-';
    if (negative)
        ++i;
    int32_t digits = 0;
    int64_t result = 0;
    for (; i < text.Length() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    {
        // Leading zeros count as digits too, so a long row of zeros also fails.
        if (++digits > kMaxDecimalDigits)
            return false;
        result = result * 10 + (text[i] - u'0');
    }
    if (digits == 0)
        return false;
    value = negative ? -result : result;
    return true;
}

// Writes the low 8 bits as two hexadecimal digits, high half first: a space (0x20) becomes "%20".
void AppendEscaped(ZString& out, char16_t c)
{
    out += u'%';
    out += char16_t(kHexDigits[(c >> 4) & 15]);
    out += char16_t(kHexDigits[c & 15]);
}

// Explicit ASCII ranges, so accented letters are not taken as letters and get escaped.
bool IsAsciiLetterOrDigit(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

ZString Trimmed(ZString text)
{
    text.TrimLeft();
    text.TrimRight();
    return text;
}
}

ZHTTPStream::ZHTTPStream() = default;

ZHTTPStream::~ZHTTPStream() = default;

void ZHTTPStream::ResolveRemote()
{
    uint32_t address = 0;
    if (ParseDottedAddress(host_, address))
        GetRemoteHost().ResolveName(host_);
    else
        GetRemoteHost().SetAddress(address, 0);
}

void ZHTTPStream::Open(const ZString& host, const ZString& path, const ZAttributeArray* fields, uint16_t port)
{
    status_ = -1;
    // The presence of the list decides the method, so an empty but non-null list still makes a
    // POST. query_ and requestHeaders_ are left untouched and can be set before or after Open, as
    // long as it is before Request.
    method_ = fields != nullptr ? kMethodPost : kMethodGet;
    host_ = host;
    const int32_t slashes = host_.FindNoCase(ZString("//"), 0);
    if (slashes > 0)
        host_ = host_.Mid(slashes + 2, host_.Length() - slashes - 2);
    path_ = path;
    httpPort_ = port;
    CreateSocket();
    ResolveRemote();
    Connect(port);
    body_.Clear();
    if (fields == nullptr)
        return;
    // The body is built in memory because its length must be known before the head is sent, and
    // because a redirect sends it a second time.
    ZByteWriter writer(body_, 1024);
    const ZTextCodec& codec = ZTextCodec::GetUTF8();
    for (int32_t i = 0; i < fields->GetCount(); ++i)
    {
        const ZXMLAttribute* field = (*fields)[i];
        if (i > 0)
            codec.WriteText(writer, ZString("&"));
        codec.WriteText(writer, field->key.GetName().ToString());
        codec.WriteText(writer, ZString("="));
        codec.WriteText(writer, URLEncodeValue(field->value.ToString()));
    }
    // The writer buffers, so without this flush body_ could be short and its size wrong in
    // SendRequest.
    writer.Flush();
}

void ZHTTPStream::SendRequest()
{
    ZByteWriter writer(*this, 1024);
    const ZTextCodec& codec = *ZTextCodec::GetByName("utf-8");
    if (method_ == kMethodPost)
    {
        ZFormatter line("POST {0} HTTP/1.0\n");
        line.AppendString(EncodeURLPath(path_));
        codec.WriteText(writer, line.GetText());
        codec.WriteText(writer, ZString("Content-Type: application/x-www-form-urlencoded\n"));
        ZFormatter length("Content-Length: {0}\n");
        length.AppendInteger(body_.GetSize());
        codec.WriteText(writer, length.GetText());
    }
    else
    {
        // query_ is appended after the path has been encoded, so the caller must supply it already
        // escaped.
        ZString target = EncodeURLPath(path_);
        if (!query_.IsEmpty())
        {
            target += u'?';
            target += query_;
        }
        ZFormatter line("GET {0} HTTP/1.0\n");
        line.AppendString(target);
        codec.WriteText(writer, line.GetText());
    }
    ZFormatter hostLine("Host: {0}:{1}\n");
    hostLine.AppendString(host_);
    hostLine.AppendUnsigned(httpPort_);
    codec.WriteText(writer, hostLine.GetText());
    // Asks the server to close the connection after the reply, which is what marks the end of a
    // body without an announced length.
    codec.WriteText(writer, ZString("Connection: Close\n"));
    for (int32_t i = 0; i < requestHeaders_.GetCount(); ++i)
    {
        const ZXMLAttribute* header = requestHeaders_[i];
        ZFormatter line("{0}: {1}\n");
        line.AppendString(header->key.GetName().ToString());
        line.AppendString(header->value.ToString());
        codec.WriteText(writer, line.GetText());
    }
    codec.WriteText(writer, ZString("\n"));
    // The body below is copied straight to the connection, past the writer. The head must be
    // flushed first or the body could overtake it.
    writer.Flush();
    if (body_.GetSize() > 0)
    {
        // Writing the body, or sending it in an earlier redirect round, leaves the position at the
        // end.
        body_.Seek(0, kSeekStart);
        CopyStream(body_, *this, body_.GetSize());
    }
}

bool ZHTTPStream::ReadHeadLine(ZString& line)
{
    std::vector<uint8_t> bytes;
    uint8_t byte = 0;
    // Tells an empty line, which ends the head, from a closed connection, which yields no byte at
    // all.
    bool any = false;
    // One byte per receive: the body starts exactly after the empty line.
    while (Receive(&byte, 1) == 1)
    {
        any = true;
        // A line ends at LF or at a zero byte. CR is dropped wherever it appears and does not
        // count towards the length limit.
        if (byte == 10 || byte == 0)
            break;
        if (byte == 13)
            continue;
        // Tested before storing, so a line of exactly 8192 bytes passes and the next byte throws.
        if (bytes.size() >= size_t(kMaxHeaderLineBytes))
            ThrowBadLine();
        bytes.push_back(byte);
    }
    line = DecodeUTF8Text(bytes.data(), int64_t(bytes.size()));
    return any;
}

void ZHTTPStream::ReadReplyHead()
{
    ZString line;
    if (!ReadHeadLine(line))
        ThrowReply("Invalid HTTP reply header.");
    const int32_t space = line.Find(u' ');
    if (space < 0)
        ThrowBadLine();
    int64_t status = 0;
    // For "HTTP/1.1 404 Not Found" the first space is at 8, and the three characters from 9 on
    // give 404.
    if (!ParseDecimal(line.Mid(space + 1, 3), 0, status))
        ThrowBadLine();
    status_ = int32_t(status);
    statusLine_ = Trimmed(line);
    // Reset for every reply, so the length of a redirect's own body is not applied to the final
    // one.
    contentLength_ = 0;
    lengthAnnounced_ = false;

    for (int32_t count = 0;; ++count)
    {
        if (!ReadHeadLine(line))
            ThrowReply("ZHTTPStream reading HTTP reply header.");
        if (line.IsEmpty())
            break;
        const int32_t colon = line.Find(u':');
        if (colon < 0)
            ThrowReply("ZHTTPStream invalid HTTP reply header line.");
        // Checked after the empty-line test, so exactly 100 header lines followed by the empty
        // line are accepted and the 101st throws.
        if (count >= kMaxHeaderLines)
            ThrowBadLine();
        const ZString name = Trimmed(line.Left(colon));
        const ZString value = Trimmed(line.Mid(colon + 1, line.Length() - colon - 1));
        AddReplyHeader(name, value);
        // When the header is repeated, the last value counts. The flag keeps an announced length
        // of 0 apart from no announcement.
        if (name.EqualsNoCase(ZString("Content-length")))
        {
            int64_t length = 0;
            if (!ParseDecimal(value, 0, length) || length < 0)
                ThrowBadLine();
            contentLength_ = length;
            lengthAnnounced_ = true;
        }
    }
    replyHeaders_.SortByKey();
}

bool ZHTTPStream::Request(int32_t redirectsAllowed)
{
    if (method_ != kMethodGet && method_ != kMethodPost)
        return false;
    // Also bounds the recursion below, whatever number the caller passes.
    if (redirectsAllowed > kMaxRedirects)
        redirectsAllowed = kMaxRedirects;
    // Each round starts its own body count, and inBody_ stays false until the reply's head has
    // been read completely.
    inBody_ = false;
    bodyRead_ = 0;
    SendRequest();
    ReadReplyHead();
    inBody_ = true;
    const bool success = status_ >= 200 && status_ <= 299;
    // With no redirects left, a 3xx reply ends here as false, and its body can still be read.
    if (redirectsAllowed <= 0 || status_ < 300 || status_ > 399)
        return success;

    const ZString location = GetHeader("Location");
    const int32_t scheme = location.FindNoCase(ZString("://"), 0);
    if (scheme >= 0)
    {
        // Only plain http: another scheme (https, file, ...) is never followed.
        if (!location.Left(scheme).EqualsNoCase(ZString("http")))
            return false;
        // Overwrites host, path and port together; a Location without a port falls back to 80.
        ParseHTTPURL(location, host_, path_, httpPort_);
    }
    else if (!location.IsEmpty() && location[0] == u'/')
    {
        path_ = location;  // a path on the same host
    }
    else
    {
        // With path_ "/a/b.html", a Location of "c.html" leads to "/a/c.html".
        path_ = ResolveRelativePath(path_, location);
    }
    // A query in the Location is already part of path_, since EncodeURLPath leaves '?' alone.
    // Keeping the old one would append it a second time.
    query_.Reset();
    // The rest of the redirect's body is not read; the next round uses a new connection. The
    // address must be resolved again before connecting, as host_ may have changed.
    CreateSocket();
    ResolveRemote();
    Connect(httpPort_);
    return Request(redirectsAllowed - 1);
}

ZString ZHTTPStream::GetHeader(const ZString& name) const
{
    // Searches from the end, so among several entries of the same name the one placed last wins.
    for (int32_t i = replyHeaders_.GetCount() - 1; i >= 0; --i)
    {
        const ZXMLAttribute* header = replyHeaders_[i];
        if (CompareTextNoCase(header->key.GetName(), name) == 0)
            return header->value.ToString();
    }
    ThrowReply("Requested HTTP header not found.");
}

void ZHTTPStream::AddReplyHeader(const ZString& name, const ZString& value)
{
    ZXMLAttribute* header = ZXMLAttribute::Create(ZXMLKey(name), ZVariant(value));
    try
    {
        replyHeaders_.Add(header);
    }
    catch (...)
    {
        // Until Add succeeds, the list does not hold the new attribute, so it has to be released
        // here.
        ZXMLAttribute::Dispose(header);
        throw;
    }
}

int64_t ZHTTPStream::Read(void* buffer, int64_t count)
{
    if (!inBody_)
        return ZTCPStream::Read(buffer, count);
    if (count <= 0)
        return 0;
    int64_t asked = count;
    if (lengthAnnounced_)
    {
        // An announced length above the limit throws on the first read, before any body byte is
        // delivered.
        if (contentLength_ > bodyLimit_)
        {
            ZFormatter message("HTTP reply body exceeds the limit of {0} bytes.");
            message.AppendInteger(bodyLimit_);
            throw ZExceptionFromFormatter(ZString(), message, kErrorHttpReply);
        }
        // With 10 bytes announced and 7 read, a request for 100 asks for 3. After that Read
        // returns 0 without waiting on the connection.
        asked = std::min(count, contentLength_ - bodyRead_);
        if (asked <= 0)
            return 0;
    }
    else
    {
        // One byte beyond the limit tells a body that is too long from one that fits exactly.
        asked = std::min(count, bodyLimit_ - bodyRead_ + 1);
    }
    const int64_t n = ZTCPStream::Read(buffer, asked);
    // A negative result for a closed connection must not reduce the count.
    if (n > 0)
        bodyRead_ += n;
    if (bodyRead_ > bodyLimit_)
    {
        ZFormatter message("HTTP reply body exceeds the limit of {0} bytes.");
        message.AppendInteger(bodyLimit_);
        throw ZExceptionFromFormatter(ZString(), message, kErrorHttpReply);
    }
    return n;
}

void ParseHTTPURL(const ZString& url, ZString& host, ZString& path, uint16_t& port)
{
    ZString rest = url;
    const int32_t scheme = rest.FindNoCase(ZString("://"), 0);
    if (scheme >= 0)
        rest = rest.Mid(scheme + 3, rest.Length() - scheme - 3);
    const int32_t slash = rest.Find(u'/');
    if (slash >= 0)
    {
        host = rest.Left(slash);
        path = rest.Mid(slash, rest.Length() - slash);
    }
    else
    {
        host = rest;
        path = ZString("/");
    }
    port = 80;
    // Searched only after the path is split off, so a colon in the path is not taken for a port.
    const int32_t colon = host.Find(u':');
    if (colon >= 0)
    {
        int64_t value = 0;
        // Digits beyond what an int64 holds count as no port.
        if (ParseDecimal(host, colon + 1, value))
            port = uint16_t(value);
        // Covers an explicit 0 as well as a colon without digits, where value keeps its 0.
        if (port == 0)
            port = 80;
        host = host.Left(colon);
    }
}

// Escaping '&' and '=' keeps a value from breaking up the form body: "a b&c" becomes "a%20b%26c".
ZString URLEncodeValue(const ZString& text)
{
    ZString out;
    for (int32_t i = 0; i < text.Length(); ++i)
    {
        const char16_t c = text[i];
        if (IsAsciiLetterOrDigit(c))
            out += c;
        else
            AppendEscaped(out, char16_t(c & 0xFF));
    }
    return out;
}

ZString EncodeURLPath(const ZString& text)
{
    ZString out;
    for (int32_t i = 0; i < text.Length(); ++i)
    {
        const char16_t c = text[i];
        // The signed cast turns 128 to 255 into negative numbers, so one comparison catches them
        // together with control characters and the space. '/', '?' and '%' stay, so an already
        // escaped path is not escaped twice.
        if (int8_t(c & 0xFF) <= 32)
            AppendEscaped(out, char16_t(c & 0xFF));
        else
            out += c;
    }
    return out;
}

ZString ResolveRelativePath(const ZString& basePath, const ZString& relativePath)
{
    // The base's file name is dropped first: "/index.html" with "a.txt" gives "/a.txt". Leading
    // "../" parts are resolved by CombinePath.
    return CombinePath(GetDirectoryPart(basePath), relativePath);
}
