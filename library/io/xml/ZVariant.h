#pragma once
// ZVariant: the typed value of every XML attribute and element. One of eight types, converted on
// demand to the type the reader asks for, compared across types, and able to hold binary bytes
// (optionally zlib-compressed) whose text form is "$" + base64.
//
// A variant is used by one thread at a time; its buffer object comes from the global pool, so variants
// may be created and destroyed on any thread.

#include "library/core/containers/ZObjectPool.h"
#include "library/core/strings/ZString.h"

#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

class ZBuffer;
class ZBufferedWriter;
class ZStream;

class ZVariant
{
public:
    enum Type : int32_t
    {
        kInt64 = 0,
        kInt32 = 1,
        kInt16 = 2,
        kInt8 = 3,  // also the type of booleans
        kFloat = 4,
        kDouble = 5,
        kText = 6,
        kBinary = 7,
    };

    // The empty text.
    ZVariant() noexcept = default;
    ZVariant(int64_t value) noexcept { SetInt64(value); }
    ZVariant(int32_t value) noexcept { SetInt32(value); }
    ZVariant(int16_t value) noexcept { SetInt16(value); }
    ZVariant(int8_t value) noexcept { SetInt8(value); }
    ZVariant(bool value) noexcept { SetBool(value); }
    ZVariant(float value) noexcept { SetFloat(value); }
    ZVariant(double value) noexcept { SetDouble(value); }
    ZVariant(const ZString& text) { SetText(text); }
    // Other integer types: int32 when the value range fits, else int64 (uint64 keeps its bit pattern).
    template <std::integral T>
    requires(!std::is_same_v<T, bool>) ZVariant(T value)
    noexcept
    {
        if constexpr (std::is_signed_v<T> ? sizeof(T) <= 4 : sizeof(T) < 4)
            SetInt32(int32_t(value));
        else
            SetInt64(int64_t(value));
    }
    // A string literal is borrowed, as ZString borrows it.
    template <std::size_t N>
    ZVariant(const char (&text)[N]) noexcept : ZVariant()
    {
        text_ = ZShortString(text);
    }
    // Writable char arrays and char pointers are copied.
    template <std::size_t N>
    ZVariant(char (&text)[N]) : ZVariant(ZString(text))
    {
    }
    template <typename T, std::enable_if_t<std::is_same_v<T, const char*> || std::is_same_v<T, char*>, int> = 0>
    ZVariant(T text) : ZVariant(ZString(text))
    {
    }

    // Binary bytes are always copied into an owned block, also from an attached buffer.
    ZVariant(const ZVariant& source);
    ZVariant(ZVariant&& source) noexcept;
    ZVariant& operator=(const ZVariant& source)
    {
        if (this != &source)
            Assign(source);
        return *this;
    }
    ZVariant& operator=(ZVariant&& source) noexcept;
    ~ZVariant() { ReleaseBuffer(); }
    // The destructor's work for storage about to be reused without it: only a text can hold a string
    // block and only a binary value a buffer (every other type keeps the empty text), so a number is
    // told by its type alone, without reading the text's header.
    void ReleaseForReuse() noexcept
    {
        if (type_ == kText)
            std::destroy_at(&text_);
        else
            ReleaseBuffer();
    }

    // Clear first, then a copy of source (binary bytes copied into an owned block).
    void Assign(const ZVariant& source);
    // Back to the empty text; the buffer returns to the pool.
    void Clear() noexcept
    {
        // The buffer first: it shares its place with the number.
        ReleaseBuffer();
        type_ = kText;
        compressed_ = false;
        value_.i64 = 0;
        text_.ResetStorage();
    }

    // Setters: the former value (text, buffer) is released.
    void SetInt64(int64_t value) noexcept { SetNumber(kInt64, &Value::i64, value); }
    void SetInt32(int32_t value) noexcept { SetNumber(kInt32, &Value::i32, value); }
    void SetInt16(int16_t value) noexcept { SetNumber(kInt16, &Value::i16, value); }
    void SetInt8(int8_t value) noexcept { SetNumber(kInt8, &Value::i8, value); }
    void SetBool(bool value) noexcept { SetInt8(value ? 1 : 0); }
    void SetFloat(float value) noexcept { SetNumber(kFloat, &Value::f, value); }
    void SetDouble(double value) noexcept { SetNumber(kDouble, &Value::d, value); }
    void SetText(const ZString& text);
    // A text of count 8-bit (Latin-1) bytes or UTF-16 units.
    void SetTextLatin1(const char* bytes, int32_t count)
    {
        Clear();
        text_.AssignLatin1(bytes, count);
        NoteHolding();
    }
    // SetTextLatin1 for a reader inside its input: the bytes up to count rounded up to a multiple of 8
    // must be readable.
    void SetTextLatin1Padded(const char* bytes, int32_t count)
    {
        Clear();
        text_.AssignLatin1Padded(bytes, count);
        NoteHolding();
    }
    // SetTextLatin1Padded on a variant that holds the empty text (as made): nothing to release first.
    void InitTextLatin1Padded(const char* bytes, int32_t count)
    {
        text_.AssignLatin1Padded(bytes, count);
        NoteHolding();
    }
    // The number setters on such a variant (its number bytes are still zero): int64_t, int32_t, int16_t,
    // int8_t, float or double.
    template <typename T>
    void InitNumber(T value) noexcept
    {
        if constexpr (std::is_same_v<T, int64_t>)
            InitNumber(kInt64, &Value::i64, value);
        else if constexpr (std::is_same_v<T, int32_t>)
            InitNumber(kInt32, &Value::i32, value);
        else if constexpr (std::is_same_v<T, int16_t>)
            InitNumber(kInt16, &Value::i16, value);
        else if constexpr (std::is_same_v<T, int8_t>)
            InitNumber(kInt8, &Value::i8, value);
        else if constexpr (std::is_same_v<T, float>)
            InitNumber(kFloat, &Value::f, value);
        else
        {
            static_assert(std::is_same_v<T, double>);
            InitNumber(kDouble, &Value::d, value);
        }
    }
    // InitNumber from the number's little-endian bytes, held in the low bytes of bits with the rest zero
    // (a reader's stored form): type is the number's type. The result is InitNumber's with that number.
    void InitNumberBits(int32_t type, uint64_t bits) noexcept
    {
        type_ = type;
        if constexpr (std::endian::native == std::endian::little)
        {
            // One store for every number type: the low bytes are the number, the others stay zero.
            std::memcpy(value_.bytes, &bits, sizeof(bits));
        }
        else
        {
            switch (type)
            {
            case kInt64:
                value_.i64 = int64_t(bits);
                break;
            case kInt32:
                value_.i32 = int32_t(uint32_t(bits));
                break;
            case kInt16:
                value_.i16 = int16_t(uint16_t(bits));
                break;
            case kInt8:
                value_.i8 = int8_t(uint8_t(bits));
                break;
            case kFloat:
                value_.f = std::bit_cast<float>(uint32_t(bits));
                break;
            default:
                value_.d = std::bit_cast<double>(bits);
                break;
            }
        }
    }
    void SetTextUnits(const char16_t* units, int32_t count)
    {
        Clear();
        text_.AssignUnits(units, count);
        NoteHolding();
    }
    // Clear, then a text of count units (count >= 0) that the caller writes, every one of them, at the
    // returned place before the variant is used again.
    char16_t* WriteText(int32_t count)
    {
        Clear();
        char16_t* out = text_.WriteBuffer(count);
        text_.SetLength(count);
        NoteHolding();
        return out;
    }
    // Clear; with count >= 1 the variant becomes binary: the bytes copied, or deflated (zlib level 9)
    // with the compressed flag set. zlib errors propagate and leave an empty binary value.
    void SetBinary(const void* bytes, int64_t count, bool compress);
    // Installs bytes held elsewhere as the binary value without inflating or deflating them.
    void SetBinaryStored(const void* bytes, int64_t count, bool compressed);

    int32_t GetType() const noexcept { return type_; }
    bool IsNumber() const noexcept { return type_ >= kInt64 && type_ <= kDouble; }
    bool IsText() const noexcept { return type_ == kText; }
    bool IsBinary() const noexcept { return type_ == kBinary; }
    // The characters of a text value (empty for the other types).
    const ZShortString& GetText() const noexcept { return text_; }
    // The stored bytes of a binary value (null otherwise); compressed bytes stay compressed.
    const ZBuffer* GetBuffer() const noexcept { return type_ == kBinary ? value_.buffer : nullptr; }
    bool IsCompressed() const noexcept { return type_ == kBinary && compressed_; }

    // Conversions by the variant rules: integers truncate or sign-extend; float and double round to
    // nearest (ties to even); texts are parsed; binary values give false and 0.
    bool ToBool() const noexcept;
    int16_t ToInt16() const noexcept;
    int32_t ToInt32() const noexcept;
    // Floats and doubles round in 64 bits and saturate; not-a-number gives 0.
    int64_t ToInt64() const noexcept;
    float ToFloat() const noexcept;
    double ToDouble() const noexcept;
    // Integers in decimal, floats with six decimals, doubles with twelve significant digits, binary
    // values as "$" + base64 of the stored bytes.
    ZString ToString() const;
    ZString& AsString(ZString& target) const;

    // Binary: no bytes; text: no characters; numbers: never empty.
    bool IsEmpty() const noexcept;
    // Appends to a text value; any other value is replaced by a copy of text.
    void AppendText(const ZString& text);

    // Writes the bytes of a binary value (inflated when compressed) or of a text in binary text form
    // ("$" + base64, or hexadecimal pairs with binaryTextForm) to target, at most maximum bytes.
    // Returns the bytes written. Throws "Not a buffer variant." for numbers.
    int64_t WriteBinaryTo(ZStream& target, bool inflateText, bool binaryTextForm, int64_t maximum) const;

    // Negative, 0 or positive. Across types: through texts when either side is text or binary, else
    // through doubles with the tolerance 1e-10.
    int32_t Compare(const ZVariant& other) const;

    // The tagged value record of the binary document format.
    void WriteTagged(ZBufferedWriter& output) const;
    // Reads the record at offset; returns the offset just after it. Every size is checked against the
    // data first; on failure the variant is unchanged. Only ZException leaves it.
    int64_t ReadTagged(const ZBuffer& data, int64_t offset);

private:
    // Whenever a value may have come to hold a string block or a buffer, the attribute pool is told,
    // should the value lie in one of its entries (see ZObjectPool::NoteHolder).
    void NoteHolding() const noexcept
    {
        if ((type_ == kBinary && value_.buffer != nullptr) || text_.IsShared())
            ZObjectPool::NoteHolder(this);
    }
    // NoteHolding when it goes, also when an exception leaves the step.
    struct HoldingNote
    {
        const ZVariant& value;
        ~HoldingNote() { value.NoteHolding(); }
    };

    void ReleaseBuffer() noexcept
    {
        if (type_ == kBinary && value_.buffer != nullptr)
            ReleaseBufferSlow();
    }
    void ReleaseBufferSlow() noexcept;
    int64_t ReadTaggedRecord(const ZBuffer& data, int64_t offset);
    void InstallCopy(const void* bytes, int64_t count);

    union Value
    {
        int64_t i64;
        int32_t i32;
        int16_t i16;
        int8_t i8;
        float f;
        double d;
        ZBuffer* buffer;  // binary values only
        uint8_t bytes[8];
    };

    // Clear, then a number of the given type held in member.
    template <typename T>
    void SetNumber(int32_t type, T Value::*member, T value) noexcept
    {
        Clear();
        InitNumber(type, member, value);
    }
    template <typename T>
    void InitNumber(int32_t type, T Value::*member, T value) noexcept
    {
        type_ = type;
        value_.*member = value;
    }

    // The type, the number or buffer, and the text header share a cache line; numbers and the buffer
    // share their place, so a value is 72 bytes.
    int32_t type_ = kText;
    bool compressed_ = false;  // binary values: the stored bytes are zlib data
    Value value_{};
    ZShortString text_;
};
