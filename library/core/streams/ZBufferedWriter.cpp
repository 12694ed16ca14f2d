/*
 * Gathers small writes in one block of memory and passes them to a target stream in the order they
 * arrived. The inline Put and PutByte store what fits and fall back on PutSlow, while PutPayload
 * writes a large piece directly instead of starting a new block with it. Both slow paths go
 * through Flush first, which keeps the order.
 */
#include "library/core/streams/ZBufferedWriter.h"

#include "library/core/streams/ZStream.h"

#include <algorithm>
#include <cstring>

ZBufferedWriter::ZBufferedWriter(ZStream& target, int64_t capacity)
    : target_(&target), capacity_(std::max<int64_t>(capacity, 16)), position_(0), notOwned_(false)
{
    // Allocated in the body because buffer_ is declared before capacity_, so an initializer would
    // read capacity_ before it is set.
    buffer_ = new uint8_t[size_t(capacity_)];
}

ZBufferedWriter::ZBufferedWriter(ZStream& target, uint8_t* buffer, int64_t capacity, int32_t position)
    : target_(&target), buffer_(buffer), capacity_(capacity), position_(position), notOwned_(true)
{
}

ZBufferedWriter::~ZBufferedWriter()
{
    try
    {
        Flush();
    }
    catch (...)
    {
        // A destructor must not throw; callers that need the error call Flush themselves.
    }
    if (!notOwned_)
        delete[] buffer_;
}

void ZBufferedWriter::PutSlow(const void* bytes, int64_t count)
{
    if (count <= 0)
        return;
    if (count > capacity_ - position_)
        Flush();
    if (count > capacity_)
    {
        target_->Write(bytes, count);
        return;
    }
    std::memcpy(buffer_ + position_, bytes, size_t(count));
    position_ += int32_t(count);
}

void ZBufferedWriter::PutPayload(const void* bytes, int64_t count)
{
    if (count <= 0)
        return;
    if (count <= capacity_ - position_)
    {
        std::memcpy(buffer_ + position_, bytes, size_t(count));
        position_ += int32_t(count);
        return;
    }
    Flush();
    target_->Write(bytes, count);
}

void ZBufferedWriter::Flush()
{
    if (position_ <= 0)
        return;
    const int32_t count = position_;
    // Reset before the write: if Write throws, the destructor's Flush does not send the same bytes
    // again.
    position_ = 0;
    target_->Write(buffer_, count);
}
