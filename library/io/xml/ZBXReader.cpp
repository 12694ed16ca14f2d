#include "library/io/xml/ZBXReader.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZBuffer.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/strings/ZFormatter.h"
#include "library/io/streams/ZZlibStream.h"
#include "library/io/xml/ZBXWriter.h"
#include "library/io/xml/ZXMLNode.h"

#include <cstring>
#include <memory>

namespace
{
constexpr int64_t kReadPiece = 65536;
// Names longer than a string can hold are damage, not data.
constexpr int64_t kMaxNameBytes = (int64_t(1) << 29) - 64;

[[noreturn]] void Fail(const char* message) { throw ZException(ZString::FromCString(message), kErrorInvalidData); }

// The zero-terminated 8-bit name at offset, each byte one character; offset moves past the zero byte.
ZString ReadName(const ZBuffer& data, int64_t& offset)
{
    const int64_t length = data.GetStringLength(offset);
    if (length > kMaxNameBytes)
        Fail("Data range not available.");
    ZString name(reinterpret_cast<const char*>(data.GetData() + offset), int32_t(length));
    offset += length + 1;
    return name;
}

// ParseZBX, telling the caller whether the magic was there (so that its failure is final).
void ParseStream(ZXMLNode& root, ZStream& source, bool& magicSeen)
{
    magicSeen = false;
    root.Clear();
    uint8_t magic[4];
    int64_t got = 0;
    while (got < 4)
    {
        const int64_t n = source.Read(magic + got, 4 - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (!ZBXReader::HasMagic(magic, got))
        Fail("Not an ZBX file.");
    magicSeen = true;
    ZMemoryStream collected;
    ZBXReader::CollectDocumentBytes(source, collected);
    ZBuffer data;
    data.Attach(collected.GetData(), collected.GetSize());
    ZBXReader::ParseZBXCommands(root, data, 0);
}
}  // namespace

bool ZBXReader::HasMagic(const uint8_t* bytes, int64_t count)
{
    return count >= 4 && std::memcmp(bytes, ZBXWriter::kMagic, 4) == 0;
}

void ZBXReader::CollectDocumentBytes(ZStream& source, ZMemoryStream& collected, int64_t maxBytes)
{
    std::unique_ptr<uint8_t[]> piece(new uint8_t[kReadPiece]);
    for (;;)
    {
        const int64_t got = source.Read(piece.get(), kReadPiece);
        if (got <= 0)
            return;
        if (collected.GetSize() + got > maxBytes)
            throw ZException(
                ZFormatter("The document exceeds the limit of {0} bytes.").AppendInteger(maxBytes).GetText(),
                kErrorInvalidData);
        collected.Write(piece.get(), got);
        if (got < kReadPiece)
            return;
    }
}

void ZBXReader::ReadBinaryZBX(ZXMLNode& root, ZStream& source)
{
    int64_t start = 0;
    try
    {
        start = source.GetPosition();
    }
    catch (const ZException&)
    {
        start = 0;
    }
    bool magicSeen = false;
    try
    {
        ZZlibStream inflater;
        inflater.Attach(&source, false, 0);
        ParseStream(root, inflater, magicSeen);
        inflater.Terminate();
        return;
    }
    catch (const ZException&)
    {
        if (magicSeen)
            throw;
    }
    source.Seek(start, ZStream::kSeekStart);
    ParseStream(root, source, magicSeen);
}

void ZBXReader::ParseZBX(ZXMLNode& root, ZStream& source)
{
    bool magicSeen = false;
    ParseStream(root, source, magicSeen);
}

void ZBXReader::ParseDocument(ZXMLNode& root, const uint8_t* bytes, int64_t count)
{
    root.Clear();
    if (!HasMagic(bytes, count))
        Fail("Not an ZBX file.");
    ZBuffer data;
    data.Attach(const_cast<uint8_t*>(bytes), count);
    ParseZBXCommands(root, data, 4);
}

void ZBXReader::ParseZBXCommands(ZXMLNode& root, const ZBuffer& data, int64_t offset)
{
    const uint8_t* bytes = data.GetData();
    const int64_t size = data.GetSize();
    ZXMLNode* current = nullptr;  // null until the first 'X'
    int32_t depth = 0;
    int64_t p = offset;
    if (p < 0)
        Fail("Data range not available.");
    ZAttributeList incoming;
    for (;;)
    {
        if (p >= size)
            Fail("ZBX data ended before the end command.");
        const uint8_t command = bytes[p++];
        switch (command)
        {
        case 'X':
        {
            ZString name = ReadName(data, p);
            if (current == nullptr)
            {
                root.SetName(name);
                current = &root;
                depth = 1;
            }
            else
            {
                if (depth >= kMaxDepth)
                    Fail("ZBX elements are nested too deeply.");
                current = &current->AppendChild(name);
                ++depth;
            }
            break;
        }
        case 'A':
        {
            if (current == nullptr)
                Fail("ZBX command outside of any element.");
            ZString name = ReadName(data, p);
            if (name.Find(u' ') >= 0)
                name.RemoveWhitespace();
            ZVariant value;
            p = value.ReadTagged(data, p);
            ZXMLAttribute* attribute = ZXMLAttribute::Create(ZXMLKey(name), ZVariant());
            attribute->value = std::move(value);
            // A repeated name gives a second attribute, as written.
            incoming.Append(attribute);
            current->AdoptAttributes(incoming);
            break;
        }
        case 'V':
            if (current == nullptr)
                Fail("ZBX command outside of any element.");
            p = current->GetValue().ReadTagged(data, p);
            break;
        case '/':
            if (current == nullptr)
                Fail("ZBX command outside of any element.");
            if (current == &root)
                Fail("Incorrect ZBX ending.");
            current = current->GetParent();
            --depth;
            break;
        case '~':
            if (current != &root)
                Fail("Unexpected ZBX end.");
            return;
        default:
            Fail("Incorrect ZBX command identifier.");
        }
    }
}
