#include "library/io/xml/ZXMLDocument.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/strings/ZBinaryText.h"
#include "library/core/strings/ZFormatter.h"
#include "library/io/streams/ZFileStream.h"
#include "library/io/streams/ZZlibStream.h"
#include "library/io/xml/ZBXReader.h"
#include "library/io/xml/ZBXWriter.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/io/xml/ZXMLParser.h"
#include "library/io/xml/ZXMLWriter.h"

#include <atomic>
#include <cstring>
#include <string>

namespace
{
std::atomic<uint8_t> disableZBX{0};

// '$' texts that decode to further '$' texts shrink each time; this only bounds pathological input.
constexpr int32_t kMaxBinaryTextNesting = 16;

[[noreturn]] void ThrowUnknownForm()
{
    throw ZException(ZString("The data is not a document in a known form."), kErrorInvalidData);
}

// A valid RFC 1950 header: deflate, window up to 32 KiB, check bits right. Neither ZBX (00), XML text
// ('<', white space, a byte-order mark) nor the '$' form can start this way.
bool IsZlibHeader(const uint8_t* bytes, int64_t count)
{
    return count >= 2 && (bytes[0] & 0x0F) == 8 && (bytes[0] >> 4) <= 7 && ((bytes[0] << 8) | bytes[1]) % 31 == 0;
}

// Text that means to be XML: a UTF-16 byte-order mark, or an optional UTF-8 one and white space, then '<'.
bool LooksLikeXMLText(const uint8_t* bytes, int64_t count)
{
    if (count >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
        return true;
    int64_t i = 0;
    if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        i = 3;
    while (i < count && bytes[i] <= 32 && bytes[i] != 0)
        ++i;
    return i < count && bytes[i] == '<';
}

void ParseText(ZXMLNode& root, const uint8_t* bytes, int64_t count, const ZXMLLimits& limits)
{
    try
    {
        ParseXMLText(root, bytes, count, limits);
    }
    catch (const ZException&)
    {
        // The parser's message helps with a damaged XML file; for anything else it would mislead.
        if (LooksLikeXMLText(bytes, count))
            throw;
        ThrowUnknownForm();
    }
}

// A zlib stream's bytes into plain, within the limits.
void Inflate(const uint8_t* bytes, int64_t count, const ZXMLLimits& limits, ZMemoryStream& plain)
{
    ZMemoryStream packed;
    packed.AttachMemory(const_cast<uint8_t*>(bytes), count);
    ZZlibStream inflater;
    // A margin of one read piece, so that the collector names the document limit first.
    inflater.SetInflateLimit(limits.GetMaxInputBytes() + 65536);
    inflater.Attach(&packed, false, 0);
    ZXMLCollectInput(inflater, plain, limits);
    inflater.Terminate();
}

void LoadBytes(ZXMLNode& root, const uint8_t* bytes, int64_t count, const ZXMLLimits& limits, int32_t nesting)
{
    if (count <= 0)
        ThrowStreamReadError();

    // Forms 1 and 3: a zlib stream. A damaged or truncated one is reported, not read as something else.
    if (IsZlibHeader(bytes, count))
    {
        ZMemoryStream plain;
        Inflate(bytes, count, limits, plain);
        if (ZBXReader::HasMagic(plain.GetData(), plain.GetSize()))
            ZBXReader::ParseDocument(root, plain.GetData(), plain.GetSize(), limits);
        else
            ParseText(root, plain.GetData(), plain.GetSize(), limits);
        return;
    }
    // Form 2: ZBX.
    if (ZBXReader::HasMagic(bytes, count))
    {
        ZBXReader::ParseDocument(root, bytes, count, limits);
        return;
    }
    // Form 5: '$' and base64 up to LF or a zero byte (CR skipped) holding any of the forms again.
    if (bytes[0] == '$')
    {
        if (count == 1)
            throw ZException(ZString(), "Could not load a line from stream.", kErrorInvalidData);
        if (nesting >= kMaxBinaryTextNesting)
            ThrowUnknownForm();
        std::string text;
        for (int64_t i = 1; i < count && bytes[i] != '\n' && bytes[i] != 0; ++i)
        {
            if (bytes[i] != '\r')
                text.push_back(char(bytes[i]));
        }
        const ZString line(text.data(), int32_t(text.size()));
        text = std::string();
        ZMemoryStream decoded;
        WriteBinaryText(decoded, line, false);
        LoadBytes(root, decoded.GetData(), decoded.GetSize(), limits, nesting + 1);
        return;
    }
    // Form 4: XML text.
    ParseText(root, bytes, count, limits);
}
}  // namespace

void ZXMLDocument::SetDisableZBX(uint8_t value) { disableZBX.store(value, std::memory_order_relaxed); }

uint8_t ZXMLDocument::GetDisableZBX() { return disableZBX.load(std::memory_order_relaxed); }

void ZXMLDocument::Save(const ZXMLNode& root, ZStream& target, bool compress)
{
    if (GetDisableZBX() != 0)
    {
        SaveXMLDocumentText(root, target, compress, false);
        return;
    }
    if (!compress)
    {
        ZBXWriter::WriteDocument(root, target);
        return;
    }
    ZZlibStream deflater;
    deflater.Attach(&target, true, kDocumentZlibQuality);
    ZBXWriter::WriteDocument(root, deflater);
    deflater.Finish();
    deflater.Terminate();
}

bool ZXMLDocument::HoldsSavedDocument(const ZXMLNode& root, const uint8_t* bytes, int64_t count)
{
    if (bytes == nullptr || count <= 0)
        return false;
    if (GetDisableZBX() != 0)
    {
        ZMemoryStream saved;
        Save(root, saved, true);
        return saved.GetSize() == count && std::memcmp(saved.GetData(), bytes, size_t(count)) == 0;
    }
    // Save writes a zlib stream: anything else is another document.
    if (!IsZlibHeader(bytes, count))
        return false;
    ZMemoryStream written;
    ZBXWriter::WriteDocument(root, written);
    bool same = false;
    ZXMLReadGuard(
        [&]
        {
            // Read as LoadBytes reads it, within the same limits.
            ZMemoryStream plain;
            Inflate(bytes, count, ZXMLLimits(), plain);
            same = plain.GetSize() == written.GetSize() &&
                   std::memcmp(plain.GetData(), written.GetData(), size_t(written.GetSize())) == 0;
        });
    return same;
}

void ZXMLDocument::SaveToFile(const ZXMLNode& root, const ZString& path, bool compress)
{
    if (GetDisableZBX() != 0)
    {
        SaveXMLTextToFile(root, path, compress);
        return;
    }
    ZMemoryStream document;
    Save(root, document, compress);
    ZAtomicFileStream file(path);
    file.Write(document.GetData(), document.GetSize());
    file.Commit();
}

void ZXMLDocument::SaveXMLTextToFile(const ZXMLNode& root, const ZString& path, bool compress)
{
    ZAtomicFileStream file(path);
    SaveXMLDocumentText(root, file, compress, false);
    file.Commit();
}

ZString ZXMLDocument::SaveToBinaryText(const ZXMLNode& root)
{
    ZMemoryStream document;
    Save(root, document, true);
    return EncodeBase64Text(document.GetData(), document.GetSize(), true);
}

void ZXMLDocument::Load(ZXMLNode& root, ZStream& source) { Load(root, source, ZXMLLimits()); }

void ZXMLDocument::Load(ZXMLNode& root, ZStream& source, const ZXMLLimits& limits)
{
    ZXMLReadGuard([&] { LoadGuarded(root, source, limits); });
}

void ZXMLDocument::LoadGuarded(ZXMLNode& root, ZStream& source, const ZXMLLimits& limits)
{
    const ZXMLInputBytes input(source, limits);
    if (input.GetSize() == 0)
        ThrowStreamReadError();

    const bool empty = root.GetChildCount() == 0 && root.GetAttributeCount() == 0 && root.GetValue().IsEmpty();
    if (!empty)
    {
        // Build aside and move in, so that a failure leaves the old content as it was.
        ZXMLNode loaded;
        LoadBytes(loaded, input.GetData(), input.GetSize(), limits, 0);
        root.TakeContents(loaded);
        return;
    }
    // An empty root has nothing to lose but its name, value and flags: fill it in place.
    const ZString name = root.GetName();
    const ZVariant value = root.GetValue();
    const uint8_t flags = root.GetFlags();
    try
    {
        LoadBytes(root, input.GetData(), input.GetSize(), limits, 0);
    }
    catch (...)
    {
        root.Clear();
        root.SetName(name);
        root.GetValue() = value;
        root.SetFlags(flags);
        throw;
    }
}

void ZXMLDocument::LoadFromFile(ZXMLNode& root, const ZString& path) { LoadFromFile(root, path, ZXMLLimits()); }

void ZXMLDocument::LoadFromFile(ZXMLNode& root, const ZString& path, const ZXMLLimits& limits)
{
    ZXMLReadGuard(
        [&]
        {
            ZFileStream file(path, ZFileStream::kRead);
            LoadGuarded(root, file, limits);
        });
}
