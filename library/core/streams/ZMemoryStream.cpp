/*
 * Keeps a block of bytes in memory and moves one shared position through it for reads, writes and
 * seeks. attached_ decides who owns data_: an owned block comes from malloc or realloc and is
 * released with free, while an attached one is only pointed at. Write calls Grow when it would
 * pass the capacity, and Grow turns an attached view into an owned copy.
 */
#include "library/core/streams/ZMemoryStream.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZBuffer.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

ZMemoryStream::~ZMemoryStream() { Clear(); }

void ZMemoryStream::AttachMemory(void* data, int64_t size)
{
    // Must test attached_ before it is set below, or an owned block would leak. free accepts null,
    // so an empty stream needs no test.
    if (!attached_)
        std::free(data_);
    attached_ = true;
    data_ = static_cast<uint8_t*>(data);
    // Capacity equals size, so a write past the end goes through Grow and does not run over the
    // outside memory.
    capacity_ = size_ = size;
    position_ = 0;
}

void ZMemoryStream::AttachBuffer(const ZBuffer& buffer)
{
    // The view is read; a write within the size would land in the buffer's bytes.
    AttachMemory(const_cast<uint8_t*>(buffer.GetData()), buffer.GetSize());
}

void ZMemoryStream::Clear()
{
    if (!attached_)
        std::free(data_);
    attached_ = false;
    data_ = nullptr;
    capacity_ = size_ = position_ = 0;
}

void ZMemoryStream::TakeBuffer(ZBuffer& out)
{
    if (attached_)
    {
        out.Attach(data_, size_);
    }
    else
    {
        // ZBuffer cannot adopt a block, so the owned bytes move by one exact-size copy.
        ZBuffer taken(size_);
        if (size_ > 0)
            std::memcpy(taken.GetData(), data_, size_t(size_));
        out = std::move(taken);
        std::free(data_);
    }
    attached_ = false;
    data_ = nullptr;
    capacity_ = size_ = position_ = 0;
}

void ZMemoryStream::Grow(int64_t needed)
{
    int64_t capacity = needed;
    // The first growth from empty is exact and later ones round up: writing 100 bytes gives
    // capacity 100, then one more byte needs 101 and gets 128.
    if (capacity_ > 0 && needed >= 3)
        capacity = int64_t(std::bit_ceil(uint64_t(needed)));
    capacity = std::max(capacity, capacity_);
    uint8_t* block = nullptr;
    if (attached_)
    {
        // Someone else's memory is never reallocated: continue in an owned copy.
        block = static_cast<uint8_t*>(std::malloc(size_t(capacity)));
        if (block != nullptr && size_ > 0)
            std::memcpy(block, data_, size_t(size_));
    }
    else
    {
        block = static_cast<uint8_t*>(std::realloc(data_, size_t(capacity)));
    }
    // A failed realloc leaves the old block valid, so the members change only past this check and
    // the stream keeps its contents.
    if (block == nullptr)
        throw std::bad_alloc();
    data_ = block;
    capacity_ = capacity;
    attached_ = false;
}

void ZMemoryStream::Write(const void* bytes, int64_t count)
{
    if (count < 0)
        throw ZException(ZString(), "Trying to write a block of negative size.", kErrorGeneral);
    if (count == 0)
        return;
    // Bounds the end position by 2^62 - 1 without overflowing the sum, so the power of two chosen
    // in Grow still fits int64_t.
    if (count > std::numeric_limits<int64_t>::max() / 2 - position_)
        throw std::bad_alloc();
    // Overwriting the middle does not shorten the stream: with size 10 and position 4, writing 3
    // bytes needs 10, moves the position to 7 and leaves the size at 10.
    const int64_t needed = std::max(size_, position_ + count);
    if (needed > capacity_)
        Grow(needed);
    std::memcpy(data_ + position_, bytes, size_t(count));
    position_ += count;
    size_ = std::max(size_, position_);
}

int64_t ZMemoryStream::Read(void* buffer, int64_t count)
{
    if (count < 0)
        throw ZException(ZString(), "Trying to read a block of negative size.", kErrorGeneral);
    const int64_t n = std::min(count, size_ - position_);
    if (n <= 0)
        return 0;
    std::memcpy(buffer, data_ + position_, size_t(n));
    position_ += n;
    return n;
}

int32_t ZMemoryStream::ReadLine(char* buffer, int64_t size)
{
    if (size < 0)
        throw ZException(ZString(), "Trying to read a string of negative size.", kErrorGeneral);
    if (size == 0)
        return kLineRead;
    if (position_ >= size_)
    {
        buffer[0] = 0;
        return kLineNone;
    }
    int64_t stored = 0;
    if (size == 1)
    {
        buffer[0] = 0;
        return kLinePartial;
    }
    while (position_ < size_)
    {
        const uint8_t byte = data_[position_++];
        if (byte == 13)
            continue;
        if (byte == 10)
            break;
        buffer[stored++] = char(byte);
        // A line that just fills the buffer is reported as partial before its end is seen: with
        // size 4, "abc" and a line feed give "abc", and the next call returns an empty kLineRead.
        if (stored == size - 1)
        {
            buffer[stored] = 0;
            return kLinePartial;
        }
    }
    buffer[stored] = 0;
    return kLineRead;
}

void ZMemoryStream::Seek(int64_t offset, int32_t origin)
{
    position_ = ClampedSeekPosition(position_, size_, offset, origin);
}
