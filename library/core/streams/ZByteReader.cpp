/*
 * Moves bytes between a stream and a fixed heap buffer, so that codecs can take or add single
 * bytes and 16-bit units cheaply. The reader goes to its source only when the buffer runs short.
 */
#include "library/core/streams/ZByteReader.h"

#include "library/core/streams/ZStream.h"

#include <algorithm>
#include <cstring>

namespace
{
// Keeps the fill and position counts within int32_t.
constexpr int64_t kMaxBufferSize = int64_t(1) << 30;
}

ZByteReader::ZByteReader(ZStream& source, int64_t bufferSize)
    : source_(&source), size_(std::clamp<int64_t>(bufferSize, 2, kMaxBufferSize))
{
    buffer_ = std::make_unique<uint8_t[]>(static_cast<size_t>(size_));
}

bool ZByteReader::TryRefill()
{
    const int64_t got = source_->Read(buffer_.get(), size_);
    position_ = 0;
    fill_ = got > 0 ? static_cast<int32_t>(std::min(got, size_)) : 0;
    return fill_ > 0;
}

void ZByteReader::Refill()
{
    if (!TryRefill())
        ThrowNoMoreData();
}

bool ZByteReader::TryRefillKeeping()
{
    // With fill_ 4096 and position_ 4095, one byte moves to index 0 and up to 4095 are read behind
    // it.
    const int32_t kept = std::max(fill_ - position_, 0);
    if (kept > 0)
        std::memmove(buffer_.get(), buffer_.get() + position_, static_cast<size_t>(kept));
    position_ = 0;
    fill_ = kept;
    const int64_t got = source_->Read(buffer_.get() + kept, size_ - kept);
    if (got > 0)
        fill_ += static_cast<int32_t>(std::min(got, size_ - kept));
    return fill_ >= 2;
}

ZByteWriter::ZByteWriter(ZStream& target, int64_t capacity)
    : target_(&target), capacity_(std::clamp<int64_t>(capacity, 2, kMaxBufferSize))
{
    buffer_ = std::make_unique<uint8_t[]>(static_cast<size_t>(capacity_));
}

void ZByteWriter::Flush()
{
    if (position_ == 0)
        return;
    target_->Write(buffer_.get(), position_);
    // Reset only after Write returns, so a throwing Write leaves the bytes buffered.
    position_ = 0;
}
