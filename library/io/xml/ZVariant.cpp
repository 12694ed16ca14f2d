/*
 * Implements a value that is a number, a text or a block of bytes: ownership, conversions,
 * ordering and the tagged binary record. The type tag decides which member of value_ counts, while
 * texts live in text_. A byte block sits in a pooled buffer with one owner, so copying duplicates
 * it and moving hands it over. Setters clear the old content first, which leaves an empty text.
 * WriteTagged and ReadTagged mirror each other, a kind byte followed by little-endian operands,
 * but integers are narrowed on the way out and may come back as a smaller type.
 */
#include "library/io/xml/ZVariant.h"

#include "library/core/ZException.h"
#include "library/core/ZRounding.h"
#include "library/core/containers/ZBuffer.h"
#include "library/core/streams/ZBufferedWriter.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/streams/ZStream.h"
#include "library/core/strings/ZBinaryText.h"
#include "library/io/streams/ZZlibStream.h"
#include "library/io/xml/ZXMLLimits.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace
{
// Both the size of the copy buffer and the most asked for in one read.
constexpr int64_t kCopyPiece = 65536;
// Shared by ToBool and Compare, so a double that reads as false also compares equal to 0.
constexpr double kTolerance = 1e-10;

// Floats convert to 32 bits as the processor's conversion does: rounded (ties to even), and the "indefinite"
// value -2147483648 outside the int32 range and for not-a-number.
int32_t RoundToInt32OrIndefinite(double x) noexcept
{
    // Rounding comes before the range test: 2147483647.6 becomes 2147483648 and is caught, while
    // -2147483648.5 ties to -2147483648 and is kept. Casting an out-of-range value or NaN to
    // int32_t would be undefined.
    const double r = RoundHalfToEven(x);
    if (std::isnan(r) || r >= 2147483648.0 || r < -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

// An optional leading '-', then decimal digits up to the first other character, wrapping in the width
// of U.
template <class U>
U ParseInteger(const ZShortString& text) noexcept
{
    // "12abc" gives 12; an empty text, "abc" and "+5" give 0, since parsing stops at the first
    // character that is no digit.
    const int32_t length = text.Length();
    int32_t i = 0;
    const bool negative = length > 0 && text.At(0) == u'-';
    if (negative)
        i = 1;
    U value = 0;
    for (; i < length; ++i)
    {
        const char16_t c = text.At(i);
        if (c < u'0' || c > u'9')
            break;
        // The outer cast does the wrapping: with 16 bits, "70000" ends in 7000 * 10 + 0 = 70000,
        // kept as 4464.
        value = U(value * U(10) + U(c - u'0'));
    }
    // Negated in unsigned arithmetic, which cannot overflow: "-5" in 32 bits is 4294967291, and
    // the caller's cast to int32_t makes it -5.
    return negative ? U(U(0) - value) : value;
}

// Whether the text is the word (ASCII lower case) in any case.
bool IsWordNoCase(const ZShortString& text, const char* word) noexcept
{
    int32_t i = 0;
    for (; word[i] != '\0'; ++i)
    {
        // The length is tested before At, so a text shorter than the word fails here.
        if (i >= text.Length())
            return false;
        char16_t c = text.At(i);
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != char16_t(word[i]))
            return false;
    }
    // Rejects longer texts: "TRUE" matches "true", "trues" does not.
    return i == text.Length();
}

// Takes the difference of two values and returns its sign, with anything within the tolerance as
// 0. A NaN difference fails both tests and counts as equal.
int32_t CompareDoubles(double d) noexcept
{
    if (d < -kTolerance)
        return -1;
    if (d > kTolerance)
        return 1;
    return 0;
}

// Compares instead of subtracting, because the difference of two int64 values can overflow.
template <class T>
int32_t Order(T a, T b) noexcept
{
    return (a > b) - (a < b);
}

// Pieces of at most 65536 bytes from source to target, at most maximum in all; ends after any read that
// did not deliver a whole piece. Returns the bytes moved.
int64_t CopyInPieces(ZStream& source, ZStream& target, int64_t maximum)
{
    // With a maximum of 0 or less the loop does not run and the result is 0.
    std::unique_ptr<uint8_t[]> piece(new uint8_t[kCopyPiece]);
    int64_t total = 0;
    int64_t remaining = maximum;
    while (remaining > 0)
    {
        // The last request shrinks to what remains, so the target never receives more than
        // maximum.
        const int64_t read = source.Read(piece.get(), remaining < kCopyPiece ? remaining : kCopyPiece);
        if (read > 0)
        {
            target.Write(piece.get(), read);
            total += read;
            remaining -= read;
        }
        // Tested after the write, so a short last piece still counts: 70000 bytes arrive as 65536
        // and 4464, then the loop ends. An exact 65536 needs one more read when the maximum allows
        // it.
        if (read != kCopyPiece)
            break;
    }
    return total;
}

// Emits the kind byte and the value in a single Put. The int16 300 (0x012C) under kind '2' becomes
// '2', 2C, 01, whatever the byte order of the processor.
template <class T>
void PutLittleEndian(ZBufferedWriter& output, uint8_t kind, T value)
{
    using U = std::make_unsigned_t<T>;
    U bits = U(value);
    uint8_t bytes[1 + sizeof(T)];
    bytes[0] = kind;
    for (size_t i = 0; i < sizeof(T); ++i)
    {
        bytes[1 + i] = uint8_t(bits & 0xFF);
        // For one-byte types the shift is done after promotion to int, so shifting by 8 is well
        // defined and leaves 0.
        bits = U(bits >> 8);
    }
    output.Put(bytes, sizeof(bytes));
}

// Counterpart of PutLittleEndian for the operand after the kind byte. The bytes are taken from the
// highest down: 2C 01 gives 0x01, then 0x012C, which is 300.
template <class T>
T GetLittleEndian(const ZBuffer& data, int64_t offset)
{
    // Must precede the pointer arithmetic, since the offset comes from the record being read.
    data.CheckRange(offset, int64_t(sizeof(T)));
    using U = std::make_unsigned_t<T>;
    const uint8_t* p = data.GetData() + offset;
    U bits = 0;
    for (size_t i = sizeof(T); i-- > 0;)
        bits = U(U(bits << 8) | p[i]);
    return T(bits);
}

// Chooses the smallest kind whose range holds the value: 127 goes out as '1', 200 as '2', 40000 as
// '4'. The declared type is not kept, so an int64 holding 5 reads back as an int8.
void PutInteger(ZBufferedWriter& output, int64_t value)
{
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        PutLittleEndian<int64_t>(output, '8', value);
    else if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
        PutLittleEndian<int32_t>(output, '4', int32_t(value));
    else if (value < std::numeric_limits<int8_t>::min() || value > std::numeric_limits<int8_t>::max())
        PutLittleEndian<int16_t>(output, '2', int16_t(value));
    else
        PutLittleEndian<int8_t>(output, '1', int8_t(value));
}

// Texts above this many characters cannot be held by a string block.
constexpr int64_t kMaxTextChars = (int64_t(1) << 29) - 64;
}

// Copies deeply: a byte block gets a buffer of its own, so the two values can change or die
// independently.
ZVariant::ZVariant(const ZVariant& source) : text_(source.text_)
{
    const HoldingNote note{*this};
    if (source.type_ != kBinary)
    {
        type_ = source.type_;
        value_ = source.value_;
        return;
    }
    // If this throws, the destructor of the unfinished object will not run; InstallCopy gives back
    // its own buffer, so nothing is left behind.
    if (source.value_.buffer != nullptr)
        InstallCopy(source.value_.buffer->GetData(), source.value_.buffer->GetSize());
    type_ = kBinary;
    compressed_ = source.compressed_;
}

// Takes the buffer pointer over without touching the bytes, which is why it can be noexcept.
ZVariant::ZVariant(ZVariant&& source) noexcept
    : type_(source.type_), compressed_(source.compressed_), value_(source.value_), text_(std::move(source.text_))
{
    // The buffer (if any) is ours now.
    source.type_ = kText;
    // Order matters: value_ still shares its pointer with the source, so the source is turned into
    // a text before it is cleared.
    source.Clear();
    NoteHolding();
}

ZVariant& ZVariant::operator=(ZVariant&& source) noexcept
{
    // Moving a value onto itself must do nothing, as Clear would destroy the content about to be
    // taken.
    if (this != &source)
    {
        // Gives up the old content before value_ is overwritten, since the pointer to an old
        // buffer would otherwise be lost.
        Clear();
        type_ = source.type_;
        compressed_ = source.compressed_;
        value_ = source.value_;
        text_ = std::move(source.text_);
        // The buffer (if any) is ours now.
        source.type_ = kText;
        source.Clear();
        NoteHolding();
    }
    return *this;
}

// Clears first and copies afterwards, so a failed copy leaves an empty text and not the previous
// value.
void ZVariant::Assign(const ZVariant& source)
{
    if (this == &source)
        return;
    const HoldingNote note{*this};
    Clear();
    if (source.type_ == kBinary)
    {
        if (source.value_.buffer != nullptr)
            InstallCopy(source.value_.buffer->GetData(), source.value_.buffer->GetSize());
        // Set after the bytes are in: a throw from InstallCopy then cannot leave a binary value
        // without a buffer.
        type_ = kBinary;
        compressed_ = source.compressed_;
        return;
    }
    // Numbers skip text_, which Clear has already dealt with.
    if (source.type_ == kText)
        text_ = source.text_;
    type_ = source.type_;
    value_ = source.value_;
}

// Hands the buffer back to the pool; the pointer is nulled so that it cannot be given back twice.
void ZVariant::ReleaseBufferSlow() noexcept
{
    ZBufferPool::Release(value_.buffer);
    value_.buffer = nullptr;
}

// Fills a fresh buffer before letting go of the old one, so a failure changes nothing here. A
// count of 0 installs an empty buffer, not a null one. The type is left to the caller.
void ZVariant::InstallCopy(const void* bytes, int64_t count)
{
    ZBuffer* buffer = ZBufferPool::Allocate();
    try
    {
        if (count > 0)
        {
            buffer->Resize(count);
            std::memcpy(buffer->GetData(), bytes, size_t(count));
        }
    }
    catch (...)
    {
        // No value owns the buffer yet, so it has to be returned here before the error travels on.
        ZBufferPool::Release(buffer);
        throw;
    }
    // Callers make the value binary once the bytes are in.
    ReleaseBuffer();
    value_.buffer = buffer;
}

void ZVariant::SetText(const ZString& text)
{
    // Also resets the type to text, which is why no type is set below.
    Clear();
    text_.AssignFrom(text);
    NoteHolding();
}

// Stores raw bytes, packed with zlib on request; the flag tells later readers which form the
// buffer holds.
void ZVariant::SetBinary(const void* bytes, int64_t count, bool compress)
{
    const HoldingNote note{*this};
    Clear();
    // No bytes leave an empty text, not an empty binary; SetBinaryStored differs here.
    if (count < 1)
        return;
    // Binary from here on, holding an empty buffer until the bytes are in (zlib errors leave it so).
    value_.buffer = ZBufferPool::Allocate();
    type_ = kBinary;
    compressed_ = compress;
    if (!compress)
    {
        InstallCopy(bytes, count);
        return;
    }
    ZMemoryStream packed;
    {
        // The scope ends the zlib stream, which writes into packed, before the packed bytes are
        // taken.
        ZZlibStream zlib;
        zlib.Attach(&packed, true, 100);
        zlib.Write(bytes, count);
        zlib.Finish();
        zlib.Terminate();
    }
    ZBuffer* buffer = ZBufferPool::Allocate();
    packed.TakeBuffer(*buffer);
    // Drops the empty placeholder installed above; overwriting the pointer directly would lose it.
    ReleaseBuffer();
    value_.buffer = buffer;
}

// Takes bytes already in their stored form: the flag is recorded, and nothing is packed or
// unpacked. A count of 0 still gives a binary value, with an empty buffer.
void ZVariant::SetBinaryStored(const void* bytes, int64_t count, bool compressed)
{
    const HoldingNote note{*this};
    Clear();
    InstallCopy(bytes, count);
    type_ = kBinary;
    compressed_ = compressed;
}

bool ZVariant::ToBool() const noexcept
{
    switch (type_)
    {
    case kInt64:
        return value_.i64 != 0;
    case kInt32:
        return value_.i32 != 0;
    case kInt16:
        return value_.i16 != 0;
    case kInt8:
        return value_.i8 != 0;
    case kFloat:
        // NaN fails this test and reads as false, as does a tiny value such as 1e-11.
        return std::fabs(double(value_.f)) >= kTolerance;
    case kDouble:
        return std::fabs(value_.d) >= kTolerance;
    case kText:
        // Hand-written files say "true" and "false"; what the system writes are numbers.
        if (IsWordNoCase(text_, "true"))
            return true;
        if (IsWordNoCase(text_, "false"))
            return false;
        // Other texts count by their leading number: "2" and "-1" are true, "yes" and an empty
        // text are false.
        return ParseInteger<uint8_t>(text_) != 0;
    default:
        return false;
    }
}

// Wider integers keep their low 16 bits: 70000 gives 4464. A double of 3e9 first becomes
// -2147483648, whose low 16 bits are 0.
int16_t ZVariant::ToInt16() const noexcept
{
    switch (type_)
    {
    case kInt64:
        return int16_t(value_.i64);
    case kInt32:
        return int16_t(value_.i32);
    case kInt16:
        return value_.i16;
    case kInt8:
        return value_.i8;
    case kFloat:
        return int16_t(RoundToInt32OrIndefinite(value_.f));
    case kDouble:
        return int16_t(RoundToInt32OrIndefinite(value_.d));
    case kText:
        return int16_t(ParseInteger<uint16_t>(text_));
    default:
        return 0;
    }
}

// An int64 keeps its low 32 bits, so 4294967301 gives 5, while the same number held as a double is
// out of range and gives -2147483648.
int32_t ZVariant::ToInt32() const noexcept
{
    switch (type_)
    {
    case kInt64:
        return int32_t(value_.i64);
    case kInt32:
        return value_.i32;
    case kInt16:
        return value_.i16;
    case kInt8:
        return value_.i8;
    case kFloat:
        return RoundToInt32OrIndefinite(value_.f);
    case kDouble:
        return RoundToInt32OrIndefinite(value_.d);
    case kText:
        return int32_t(ParseInteger<uint32_t>(text_));
    default:
        return 0;
    }
}

int64_t ZVariant::ToInt64() const noexcept
{
    switch (type_)
    {
    case kInt64:
        return value_.i64;
    case kInt32:
        return value_.i32;
    case kInt16:
        return value_.i16;
    case kInt8:
        return value_.i8;
    case kFloat:
        // Does not pass through the 32-bit helper, so the int32 range is no limit here.
        return RoundToInt64(value_.f);
    case kDouble:
        return RoundToInt64(value_.d);
    case kText:
        return int64_t(ParseInteger<uint64_t>(text_));
    default:
        return 0;
    }
}

// A float has 24 bits of precision, so large integers are rounded: 16777217 becomes 16777216.
float ZVariant::ToFloat() const noexcept
{
    switch (type_)
    {
    case kInt64:
        return float(value_.i64);
    case kInt32:
        return float(value_.i32);
    case kInt16:
        return float(value_.i16);
    case kInt8:
        return float(value_.i8);
    case kFloat:
        return value_.f;
    case kDouble:
        return float(value_.d);
    case kText:
        return float(text_.ToDouble());
    default:
        return 0.0f;
    }
}

// Exact for floats and for integers up to 32 bits; an int64 beyond 2^53 may be rounded. Compare
// relies on this for numbers of different types.
double ZVariant::ToDouble() const noexcept
{
    switch (type_)
    {
    case kInt64:
        return double(value_.i64);
    case kInt32:
        return value_.i32;
    case kInt16:
        return value_.i16;
    case kInt8:
        return value_.i8;
    case kFloat:
        return value_.f;
    case kDouble:
        return value_.d;
    case kText:
        return text_.ToDouble();
    default:
        return 0.0;
    }
}

ZString ZVariant::ToString() const
{
    switch (type_)
    {
    case kInt64:
        return ZString::FromInteger(value_.i64, 10, 0, u' ');
    case kInt32:
        return ZString::FromInteger(value_.i32, 10, 0, u' ');
    case kInt16:
        return ZString::FromInteger(value_.i16, 10, 0, u' ');
    case kInt8:
        return ZString::FromInteger(value_.i8, 10, 0, u' ');
    case kFloat:
        return ZString::FormatDouble(double(value_.f), 6);
    case kDouble:
        return ZString::FormatDouble(value_.d, 12);
    case kText:
        return text_.ToString();
    case kBinary:
        // Encodes the bytes as stored: a compressed value gives the Base64 of its packed form, not
        // of the original data.
        return EncodeBase64Text(value_.buffer->GetData(), value_.buffer->GetSize(), true);
    default:
        return ZString();
    }
}

ZString& ZVariant::AsString(ZString& target) const
{
    target = ToString();
    return target;
}

// Numbers are never empty, not even 0, so ZBXWriter still writes an element value of 0.
bool ZVariant::IsEmpty() const noexcept
{
    if (type_ == kBinary)
        return value_.buffer == nullptr || value_.buffer->GetSize() == 0;
    if (type_ == kText)
        return text_.Length() == 0;
    return false;
}

void ZVariant::AppendText(const ZString& text)
{
    const HoldingNote note{*this};
    // A number or byte block is replaced, not converted: appending "a" to the number 5 gives "a",
    // not "5a".
    if (type_ != kText)
    {
        SetText(text);
        return;
    }
    const int32_t old = text_.Length();
    const int32_t add = text.Length();
    if (add == 0)
        return;
    // Room is made before the pointer is fetched, because growing may move the characters. The
    // length is raised last, once the new ones are in place.
    text_.Reserve(old + add);
    char16_t* units = text_.MutableUnits();
    for (int32_t i = 0; i < add; ++i)
        units[old + i] = text.At(i);
    text_.SetLength(old + add);
}

// Sends the content as bytes and returns how many were written, with maximum limiting the output.
// Byte blocks go out unpacked, texts are decoded to bytes first, and numbers are refused with an
// exception.
int64_t ZVariant::WriteBinaryTo(ZStream& target, bool inflateText, bool binaryTextForm, int64_t maximum) const
{
    if (type_ == kBinary)
    {
        const int64_t size = value_.buffer->GetSize();
        if (!compressed_)
        {
            // Clamps to 0..size: for 10 bytes, a maximum of 4 gives 4, 20 gives 10 and -1 gives 0.
            const int64_t count = maximum < size ? (maximum > 0 ? maximum : 0) : size;
            if (count > 0)
                target.Write(value_.buffer->GetData(), count);
            return count;
        }
        ZMemoryStream packed;
        // The cast drops const for AttachMemory alone; the stream serves purely as the source for
        // inflating.
        packed.AttachMemory(const_cast<uint8_t*>(value_.buffer->GetData()), size);
        ZZlibStream zlib;
        zlib.Attach(&packed, false, 100);
        // The limit counts inflated bytes. They reach the target as they are unpacked, so an error
        // midway can leave some already written.
        const int64_t written = CopyInPieces(zlib, target, maximum);
        zlib.Terminate();
        return written;
    }
    if (type_ != kText)
        throw ZException("Not a buffer variant.");

    ZMemoryStream decoded;
    WriteBinaryText(decoded, text_.ToString(), binaryTextForm);
    // Writing left the position at the end, so reading needs a rewind.
    decoded.Seek(0, ZStream::kSeekStart);
    if (!inflateText)
        return CopyInPieces(decoded, target, maximum);

    // Inflate completely before anything reaches the target, so that a failure can still fall back
    // to the decoded bytes and a target error is never mistaken for bad data.
    ZMemoryStream inflated;
    bool inflatedWhole = false;
    try
    {
        ZZlibStream zlib;
        zlib.Attach(&decoded, false, 100);
        // Applying the limit here avoids unpacking more than will be used.
        CopyInPieces(zlib, inflated, maximum);
        zlib.Terminate();
        // Last statement of the block, so a failure at any step leaves it false and the partly
        // inflated bytes unused.
        inflatedWhole = true;
    }
    catch (const ZException&)
    {
    }
    if (inflatedWhole)
    {
        inflated.Seek(0, ZStream::kSeekStart);
        // Already cut to maximum while inflating, so no second limit is needed.
        return CopyInPieces(inflated, target, std::numeric_limits<int64_t>::max());
    }
    // The failed attempt consumed part of the stream, so the fallback starts again from the first
    // byte.
    decoded.Seek(0, ZStream::kSeekStart);
    return CopyInPieces(decoded, target, maximum);
}

// Callers should use the sign alone, since the magnitude varies by branch. Equal types compare
// directly, a text or byte block against another type compares as text, and mixed numbers compare
// as doubles.
int32_t ZVariant::Compare(const ZVariant& other) const
{
    if (type_ == other.type_)
    {
        switch (type_)
        {
        case kInt64:
            return Order(value_.i64, other.value_.i64);
        case kInt32:
            return Order(value_.i32, other.value_.i32);
        case kInt16:
            // Both operands are widened first, and the difference of two int16 values fits easily
            // in an int32.
            return int32_t(value_.i16) - int32_t(other.value_.i16);
        case kInt8:
            return int32_t(value_.i8) - int32_t(other.value_.i8);
        case kFloat:
            return CompareDoubles(double(float(value_.f - other.value_.f)));
        case kDouble:
            return CompareDoubles(value_.d - other.value_.d);
        case kText:
            return CompareTextNoAccent(text_, other.text_, kZWholeText);
        case kBinary:
        {
            const int64_t a = value_.buffer->GetSize();
            const int64_t b = other.value_.buffer->GetSize();
            // Size decides before content: the two bytes FF FF sort before the three bytes 00 00
            // 00. The compressed flag plays no part.
            if (a != b)
                return a < b ? -1 : 1;
            if (a == 0)
                return 0;
            return std::memcmp(value_.buffer->GetData(), other.value_.buffer->GetData(), size_t(a));
        }
        default:
            return 0;
        }
    }
    if (type_ == kText || type_ == kBinary || other.type_ == kText || other.type_ == kBinary)
    {
        const ZString a = ToString();
        const ZString b = other.ToString();
        return CompareTextNoAccent(a, b, kZWholeText);
    }
    // An int8 1 equals a double 1.0. Very large int64 values lose their last digits:
    // 9007199254740993 equals the double 9007199254740992.
    return CompareDoubles(ToDouble() - other.ToDouble());
}

void ZVariant::WriteTagged(ZBufferedWriter& output) const
{
    switch (type_)
    {
    case kInt64:
        PutInteger(output, value_.i64);
        return;
    case kInt32:
        PutInteger(output, value_.i32);
        return;
    case kInt16:
        PutInteger(output, value_.i16);
        return;
    case kInt8:
        PutInteger(output, value_.i8);
        return;
    case kFloat:
        // Writing the bit pattern, not a converted number, preserves negative zero and every
        // fraction exactly.
        PutLittleEndian<uint32_t>(output, 'f', std::bit_cast<uint32_t>(value_.f));
        return;
    case kDouble:
        PutLittleEndian<uint64_t>(output, 'd', std::bit_cast<uint64_t>(value_.d));
        return;
    case kText:
    {
        const int32_t length = text_.Length();
        // A character 0 would end an 's' text early, and the rest would be read as document
        // commands: such texts go through 'u', whose count carries them whole.
        bool narrow = true;
        for (int32_t i = 0; i < length && narrow; ++i)
        {
            const char16_t c = text_.At(i);
            narrow = c != 0 && c <= 255;
        }
        if (narrow)
        {
            output.PutByte('s');
            // A literal is already one byte per character and can go out as it is; other texts are
            // narrowed first.
            if (text_.IsLiteral())
            {
                output.PutPayload(text_.LiteralText(), length);
            }
            else
            {
                char local[256];
                std::unique_ptr<char[]> heap;
                char* bytes = local;
                // Up to 256 characters are narrowed on the stack, which spares short texts an
                // allocation.
                if (length > int32_t(sizeof(local)))
                {
                    heap.reset(new char[size_t(length)]);
                    bytes = heap.get();
                }
                for (int32_t i = 0; i < length; ++i)
                    bytes[i] = char(uint8_t(text_.At(i)));
                output.PutPayload(bytes, length);
            }
            // The payload has no terminator of its own, and the reader finds the end of an 's'
            // text by this byte.
            output.PutByte(0);
            return;
        }
        const ZBuffer utf8 = text_.ToString().ToUTF8(false);
        // The count is in UTF-8 bytes, not characters: a single Ω counts as 2.
        PutLittleEndian<int32_t>(output, 'u', int32_t(utf8.GetSize()));
        output.PutPayload(utf8.GetData(), utf8.GetSize());
        return;
    }
    case kBinary:
    {
        const int64_t size = value_.buffer->GetSize();
        // Upper-case kinds carry a 64-bit count and are used when 32 bits cannot hold the size;
        // 'z' and 'Z' mark compressed bytes.
        if (size > std::numeric_limits<int32_t>::max())
            PutLittleEndian<int64_t>(output, compressed_ ? 'Z' : 'B', size);
        else
            PutLittleEndian<int32_t>(output, compressed_ ? 'z' : 'b', int32_t(size));
        output.PutPayload(value_.buffer->GetData(), size);
        return;
    }
    default:
        // ReadTaggedRecord has no case for this mark and throws on it.
        output.PutByte('!');
        return;
    }
}

// Returns the offset just past the record, where the caller goes on reading.
int64_t ZVariant::ReadTagged(const ZBuffer& data, int64_t offset)
{
    // Outside data decides the sizes: no foreign exception (memory) leaves the reader.
    const HoldingNote note{*this};
    int64_t end = 0;
    ZXMLReadGuard([&] { end = ReadTaggedRecord(data, offset); });
    return end;
}

int64_t ZVariant::ReadTaggedRecord(const ZBuffer& data, int64_t offset)
{
    data.CheckRange(offset, 1);
    const uint8_t kind = data.GetData()[offset];
    const int64_t p = offset + 1;
    // Built aside and moved into this value at the end, so a bad record throws and leaves the old
    // value in place.
    ZVariant result;
    int64_t end = 0;
    switch (kind)
    {
    case '1':
        result.SetInt8(GetLittleEndian<int8_t>(data, p));
        end = p + 1;
        break;
    case '2':
        result.SetInt16(GetLittleEndian<int16_t>(data, p));
        end = p + 2;
        break;
    case '4':
        result.SetInt32(GetLittleEndian<int32_t>(data, p));
        end = p + 4;
        break;
    case '8':
        result.SetInt64(GetLittleEndian<int64_t>(data, p));
        end = p + 8;
        break;
    case 'f':
        result.SetFloat(std::bit_cast<float>(GetLittleEndian<uint32_t>(data, p)));
        end = p + 4;
        break;
    case 'd':
        result.SetDouble(std::bit_cast<double>(GetLittleEndian<uint64_t>(data, p)));
        end = p + 8;
        break;
    case 's':
    {
        // The scan stays inside the data; a text without its 0 byte is an error.
        if (p >= data.GetSize())
            throw ZException("Not a terminated string for GetStringLength.");
        const int64_t length = data.GetStringLength(p);
        // Must come before the cast to int32_t below, which could cut a larger length short.
        if (length > kMaxTextChars)
            throw ZException("Data range not available.");
        // A new variant is a text already, so filling text_ is enough.
        result.text_ = ZShortString(ZString(reinterpret_cast<const char*>(data.GetData() + p), int32_t(length)));
        // One more for the terminator: with 's' at offset 10 and the text "ab", p is 11, the
        // length 2 and the end 14.
        end = p + length + 1;
        break;
    }
    case 'u':
    {
        const int32_t n = GetLittleEndian<int32_t>(data, p);
        data.CheckRange(p + 4, n);
        result.text_ = ZShortString(DecodeUTF8Text(data.GetData() + p + 4, n));
        end = p + 4 + n;
        break;
    }
    case 'b':
    case 'z':
    {
        const int32_t n = GetLittleEndian<int32_t>(data, p);
        // The count comes from the data, so it is checked before any byte is copied. For a 'b' at
        // offset 0 with count 3, the bytes start at 5 and the record ends at 8.
        data.CheckRange(p + 4, n);
        result.SetBinaryStored(data.GetData() + p + 4, n, kind == 'z');
        end = p + 4 + n;
        break;
    }
    case 'B':
    case 'Z':
    {
        const int64_t n = GetLittleEndian<int64_t>(data, p);
        // Same layout with an 8-byte count, so the bytes start at p + 8.
        data.CheckRange(p + 8, n);
        result.SetBinaryStored(data.GetData() + p + 8, n, kind == 'Z');
        end = p + 8 + n;
        break;
    }
    default:
        throw ZException("Unknown variant type.");
    }
    *this = std::move(result);
    return end;
}
