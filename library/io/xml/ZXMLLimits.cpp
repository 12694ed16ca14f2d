/*
 * Enforces the limits of one document load, first on the input bytes and then on the tree built
 * from them. ZXMLInputBytes borrows a memory stream's bytes or collects another stream's, and both
 * ways refuse input beyond the budget's share. ZXMLBuildBudget keeps running totals that a reader
 * charges as it builds; the functions here work out the larger charges and throw once a total has
 * passed its limit.
 */
#include "library/io/xml/ZXMLLimits.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZBuffer.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/strings/ZFormatter.h"
#include "library/io/xml/ZXMLNode.h"

#include <bit>
#include <cstring>
#include <memory>
#include <new>

namespace
{
[[noreturn]] void ThrowLimit(const char* pattern, int64_t limit)
{
    ZFormatter message(ZString::Literal(pattern, zstring_detail::LiteralLength(pattern)));
    message.AppendInteger(limit);
    throw ZExceptionFromFormatter(ZString(), message, kErrorInvalidData);
}

// The header's charge formulas repeat these inline sizes and the 32 bytes of a buffer as plain
// constants, so a change to either type must stop the build here.
static_assert(ZString::kInlineLimit == 59 && ZShortString::kInlineLimit == 23);
static_assert(sizeof(ZBuffer) <= 32);
}

ZXMLBuildBudget::ZXMLBuildBudget(const ZXMLLimits& limits)
    : limits_(limits), elementBytes_(int64_t(ZXMLNodePool::Instance().GetSlotBytes())),
      attributeBytes_(int64_t(ZAttributeNodePool::Instance().GetSlotBytes())), maxElements_(limits.GetMaxElements()),
      maxContent_(limits.GetMaxContentBytes()), maxTree_(limits.GetMaxTreeBytes())
{
}

// Two bytes a character plus 10, rounded up to a power of two: 24 characters give 58, so 64 bytes.
int64_t ZXMLBuildBudget::HeapBlockBytes(int64_t n) { return int64_t(std::bit_ceil(uint64_t(2 * n + 10))); }

void ZXMLBuildBudget::ThrowCharge() const
{
    // Charge adds to both totals before testing, so both may be over; the content message then
    // wins.
    if (content_ > limits_.GetMaxContentBytes())
        ThrowContent();
    ThrowLimit("The document needs more than {0} bytes of memory.", limits_.GetMaxTreeBytes());
}

void ZXMLBuildBudget::ThrowElements() const
{
    ThrowLimit("The document has more than {0} elements.", limits_.GetMaxElements());
}

void ZXMLBuildBudget::ThrowContent() const
{
    ThrowLimit("The texts and values of the document exceed {0} bytes.", limits_.GetMaxContentBytes());
}

void ZXMLBuildBudget::CheckContent(int64_t bytes) const
{
    // Subtracting from the limit keeps a huge announced size from overflowing the sum.
    if (bytes > limits_.GetMaxContentBytes() - content_)
        ThrowContent();
}

// Tree bytes count double because a growing text may hold twice what it uses: 100 characters
// charge 400 tree and 200 content bytes.
void ZXMLBuildBudget::AddText(int64_t chars) { Charge(4 * chars, 2 * chars); }

void ZXMLBuildBudget::AddValue(int64_t valueChars, int64_t binaryBytes)
{
    int64_t tree = HeapBytes(valueChars, kShortInline);
    if (binaryBytes > 0)
        tree += kBufferBytes + binaryBytes;
    Charge(tree, 2 * valueChars + binaryBytes);
}

void ZXMLThrowForeign(const std::exception& error)
{
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
        throw ZException("Not enough memory to read the document.", kErrorInvalidData);
    throw ZException("The document could not be read.", kErrorInvalidData);
}

namespace
{
constexpr int64_t kReadPiece = 65536;

[[noreturn]] void ThrowTooLarge(int64_t limit) { ThrowLimit("The document exceeds the limit of {0} bytes.", limit); }
}

bool ZXMLLooksLikeDocument(const uint8_t* bytes, int64_t count)
{
    if (count >= 4 && std::memcmp(bytes, "\0ZBX", 4) == 0)
        return true;
    // A zlib header: method 8, window code up to 7, and both bytes as a big-endian number
    // divisible by 31, as 0x789C = 31 * 996.
    if (count >= 2 && (bytes[0] & 0x0F) == 8 && (bytes[0] >> 4) <= 7 && ((bytes[0] << 8) | bytes[1]) % 31 == 0)
        return true;
    if (count >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
        return true;
    int64_t i = 0;
    if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        i = 3;
    while (i < count && bytes[i] <= 32 && bytes[i] != 0)
        ++i;
    // '$' counts only as the very first byte, '<' also after a byte order mark or blanks.
    return i < count && (bytes[i] == '<' || (i == 0 && bytes[i] == '$'));
}

void ZXMLCheckInputSize(int64_t count, const ZXMLLimits& limits)
{
    if (count > kMaxInflatedBytes)
        ThrowTooLarge(kMaxInflatedBytes);
    if (count > limits.GetMaxInputBytes())
        ThrowTooLarge(limits.GetMaxInputBytes());
}

void ZXMLCollectInput(ZStream& source, ZMemoryStream& collected, const ZXMLLimits& limits)
{
    const int64_t held = limits.GetMaxInputBytes();
    std::unique_ptr<uint8_t[]> piece(new uint8_t[kReadPiece]);
    int64_t total = 0;
    bool judged = false;
    for (;;)
    {
        const int64_t got = source.Read(piece.get(), kReadPiece);
        if (got <= 0)
            break;
        total += got;
        if (total > kMaxInflatedBytes)
            ThrowTooLarge(kMaxInflatedBytes);
        if (total <= held)
        {
            collected.Write(piece.get(), got);
        }
        else if (!judged)
        {
            // Keep the head to judge by; a document that is too large is refused without reading on.
            judged = true;
            // Fills collected to exactly the limit: with 16384 allowed, a first piece of 65536
            // keeps 16384 bytes.
            collected.Write(piece.get(), held - collected.GetSize());
            if (ZXMLLooksLikeDocument(collected.GetData(), collected.GetSize()))
                ThrowTooLarge(held);
        }
        if (got < kReadPiece)
            break;
    }
    if (total > held)
        ThrowTooLarge(held);
}

ZXMLInputBytes::ZXMLInputBytes(ZStream& source, const ZXMLLimits& limits)
{
    if (auto* memory = dynamic_cast<ZMemoryStream*>(&source))
    {
        const int64_t position = memory->GetPosition();
        const int64_t size = memory->GetSize() - position;
        // Checked before the seek, so a refused stream keeps its position.
        ZXMLCheckInputSize(size, limits);
        // Points into the source's own memory, which must stay alive and unchanged while these
        // bytes are read.
        data_ = memory->GetData() + position;
        size_ = size;
        memory->Seek(0, ZStream::kSeekEnd);
        return;
    }
    ZXMLCollectInput(source, collected_, limits);
    data_ = collected_.GetData();
    size_ = collected_.GetSize();
}
