/*
 * Converts between single-byte code pages and UTF-16 text. Decoding and line reading look each
 * byte up directly in the page's table. Encoding and writing go through ByteOf, which needs the
 * opposite direction: a reverse map built on first use and kept until ReleaseReverseMap. One lock
 * shared by the codecs guards building and releasing. Characters the page lacks are left out of
 * the output without an error.
 */
#include "library/core/text/ZCodePageCodec.h"

#include "library/core/containers/ZSortedPairArray.h"
#include "library/core/streams/ZByteReader.h"

#include <mutex>
#include <utility>

using ztextcodec_detail::LineStage;

namespace
{
// Guards the one-time building of the reverse maps.
std::mutex gReverseMapLock;

// The static array is built once, on the first call, and codecs[i] belongs to kCodePages[i].
template <std::size_t... I>
const ZCodePageCodec* MakeCodecs(std::index_sequence<I...>)
{
    static const ZCodePageCodec codecs[] = {ZCodePageCodec(kCodePages[I])...};
    return codecs;
}

inline char16_t CharOf(const ZCodePage& page, uint8_t byte)
{
    // Byte 0x80 reads table[0] and byte 0xFF reads table[127].
    return byte < 0x80 ? char16_t(byte) : page.table[byte - 0x80];
}
}

ZCodePageCodec::ZCodePageCodec(const ZCodePage& page) : page_(&page) {}

ZCodePageCodec::~ZCodePageCodec() = default;

const ZCodePageCodec* ZCodePageCodec::GetCodePageCodecs()
{
    return MakeCodecs(std::make_index_sequence<kCodePageCount>());
}

ZString ZCodePageCodec::GetName() const
{
    const char* name = page_->names[0];
    return ZString::Literal(name, zstring_detail::LiteralLength(name));
}

int32_t InsertSortedCodeRecord(ZSortedPairArray& bucket, uint16_t code, uint8_t byte)
{
    return bucket.Insert({code, byte}, true);
}

const ZSortedPairArray* ZCodePageCodec::ReverseMap() const
{
    // The acquire load pairs with the release store below: a thread that sees a non-zero count
    // also sees the finished buckets and needs no lock.
    if (reverseCount_.load(std::memory_order_acquire) == 0)
    {
        std::lock_guard<std::mutex> guard(gReverseMapLock);
        // Another thread may have built the map while this one waited for the lock.
        if (reverseCount_.load(std::memory_order_relaxed) == 0)
        {
            auto buckets = std::make_unique<ZSortedPairArray[]>(kBucketCount);
            int32_t count = 0;
            for (int32_t i = 0; i < 128; ++i)
            {
                const char16_t c = page_->table[i];
                // Undefined positions all hold U+FFFD; the page has no byte for that character.
                if (c == 0xFFFD)
                    continue;
                // The low five bits choose the bucket: U+20AC goes to bucket 12. ByteOf must use
                // the same rule.
                InsertSortedCodeRecord(buckets[c & 31], c, static_cast<uint8_t>(0x80 + i));
                ++count;
            }
            buckets_ = std::move(buckets);
            reverseCount_.store(count, std::memory_order_release);
        }
    }
    return buckets_.get();
}

void ZCodePageCodec::ReleaseReverseMap() const
{
    std::lock_guard<std::mutex> guard(gReverseMapLock);
    // Pointers handed out by ReverseMap die here; the zero count makes the next use build the map
    // again.
    buckets_.reset();
    reverseCount_.store(0, std::memory_order_release);
}

int32_t ZCodePageCodec::ByteOf(char16_t c) const
{
    // ASCII needs no map, so encoding pure ASCII text never builds one.
    if (c < 0x80)
        return c;
    const ZSortedPairArray& bucket = ReverseMap()[c & 31];
    const int32_t index = bucket.Find(c);
    return index < 0 ? -1 : bucket[index].value;
}

ZString ZCodePageCodec::Decode(const ZBuffer& bytes) const
{
    const int64_t count = ztextcodec_detail::BytesBeforeZero(bytes);
    if (count == 0)
        return ZString();
    const uint8_t* data = bytes.GetData();
    ZString text;
    char16_t* out = text.WriteBuffer(ztextcodec_detail::CheckedTextLength(count));
    for (int64_t i = 0; i < count; ++i)
        out[i] = CharOf(*page_, data[i]);
    text.SetLength(static_cast<int32_t>(count));
    return text;
}

ZBuffer ZCodePageCodec::Encode(const ZString& text, bool terminate) const
{
    const int32_t length = text.Length();
    ZBuffer bytes(int64_t(length) + (terminate ? 1 : 0));
    uint8_t* out = bytes.GetData();
    int64_t written = 0;
    for (int32_t i = 0; i < length; ++i)
    {
        const int32_t byte = ByteOf(text.At(i));
        if (byte >= 0)
            out[written++] = static_cast<uint8_t>(byte);
    }
    if (terminate)
        out[written++] = 0;
    // The buffer was sized for one byte per character; skipped characters leave it shorter.
    bytes.Resize(written);
    return bytes;
}

bool ZCodePageCodec::ReadLine(ZByteReader& reader, ZString& line) const
{
    LineStage stage(line);
    uint8_t byte;
    while (reader.ReadByte(byte))
    {
        if (stage.Take(CharOf(*page_, byte)))
            return true;
    }
    return stage.Finish();
}

void ZCodePageCodec::WriteText(ZByteWriter& writer, const ZString& text) const
{
    const int32_t length = text.Length();
    for (int32_t i = 0; i < length; ++i)
    {
        const int32_t byte = ByteOf(text.At(i));
        if (byte >= 0)
            writer.WriteByte(static_cast<uint8_t>(byte));
    }
}
