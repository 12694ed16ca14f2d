#pragma once
#include <cstdint>
#include <memory>

class ZStream;

// A buffered byte source over a stream, consumed by the text codecs' line readers. The caller owns
// it; one caller at a time. The stream must outlive the reader.
class ZByteReader
{
public:
    static constexpr int64_t kDefaultSize = 4096;

    // bufferSize is clamped to 2 .. 2^30 (a UTF-16 unit must fit beside a kept byte).
    explicit ZByteReader(ZStream& source, int64_t bufferSize = kDefaultSize);
    ZByteReader(const ZByteReader&) = delete;
    ZByteReader& operator=(const ZByteReader&) = delete;

    ZStream& GetSource() const { return *source_; }
    int64_t GetSize() const { return size_; }
    int32_t GetFill() const { return fill_; }
    int32_t GetPosition() const { return position_; }
    int32_t GetUnread() const { return fill_ - position_; }

    // The next byte, refilling the buffer when it is used up; false when the source has no more data.
    bool ReadByte(uint8_t& byte)
    {
        if (position_ >= fill_ && !TryRefill())
            return false;
        byte = buffer_[position_++];
        return true;
    }

    // The next little-endian 16-bit unit; a unit split between two reads is joined. False when fewer
    // than two bytes are left (a lone last byte is dropped).
    bool ReadUnit(char16_t& unit)
    {
        if (fill_ - position_ < 2 && !TryRefillKeeping())
            return false;
        unit = static_cast<char16_t>(buffer_[position_] | (buffer_[position_ + 1] << 8));
        position_ += 2;
        return true;
    }

    // Reads the next piece from the source: false when it yields no byte (the buffer is then empty).
    bool TryRefill();
    // As TryRefill, but throws "No more data in source stream." (256) at the end of the data.
    void Refill();
    // Moves an unread byte to the start and reads behind it; false when fewer than two bytes result.
    bool TryRefillKeeping();

private:
    ZStream* source_;
    std::unique_ptr<uint8_t[]> buffer_;
    int64_t size_;
    int32_t fill_ = 0;
    int32_t position_ = 0;
};

// A buffered byte sink over a stream, filled by the text codecs' WriteText. The owner calls Flush when
// done: the codecs never write out the rest themselves, and neither does the destructor.
class ZByteWriter
{
public:
    static constexpr int64_t kDefaultCapacity = 4096;

    // capacity is clamped to 2 .. 2^30.
    explicit ZByteWriter(ZStream& target, int64_t capacity = kDefaultCapacity);
    ZByteWriter(const ZByteWriter&) = delete;
    ZByteWriter& operator=(const ZByteWriter&) = delete;

    ZStream& GetTarget() const { return *target_; }
    int64_t GetCapacity() const { return capacity_; }
    int32_t GetPosition() const { return position_; }

    void WriteByte(uint8_t byte)
    {
        if (position_ > 0 && position_ >= capacity_ - 1)
            Flush();
        buffer_[position_++] = byte;
    }

    // Low byte first.
    void WriteUnit(char16_t unit)
    {
        if (position_ > 0 && position_ >= capacity_ - 2)
            Flush();
        buffer_[position_] = static_cast<uint8_t>(unit);
        buffer_[position_ + 1] = static_cast<uint8_t>(unit >> 8);
        position_ += 2;
    }

    void WriteBytes(const uint8_t* bytes, int64_t count)
    {
        for (int64_t i = 0; i < count; ++i)
            WriteByte(bytes[i]);
    }

    // Hands what the buffer holds to the target's Write and empties the buffer.
    void Flush();

private:
    ZStream* target_;
    std::unique_ptr<uint8_t[]> buffer_;
    int64_t capacity_;
    int32_t position_ = 0;
};
