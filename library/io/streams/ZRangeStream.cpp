/*
 * Reads, writes and seeks are passed to the inner stream after being checked against the window's
 * size. Only a relative position is kept, so the inner stream must not be moved by others while
 * the window is in use.
 */
#include "library/io/streams/ZRangeStream.h"

#include "library/core/ZException.h"

#include <algorithm>

ZRangeStream::ZRangeStream(ZStream* inner, int64_t size, bool ownsInner)
    : inner_(inner), size_(std::max<int64_t>(size, 0)), ownsInner_(ownsInner)
{
}

ZRangeStream::~ZRangeStream()
{
    if (ownsInner_)
        delete inner_;
}

int64_t ZRangeStream::Read(void* buffer, int64_t count)
{
    const int64_t wanted = std::min(count, size_ - position_);
    if (wanted <= 0 || inner_ == nullptr)
        return 0;
    const int64_t got = inner_->Read(buffer, wanted);
    if (got > 0)
        position_ += got;
    return got;
}

void ZRangeStream::Write(const void* bytes, int64_t count)
{
    if (count <= 0)
        return;
    // The whole write is refused before any byte goes out: at position 8 of 10, three bytes throw
    // and none is written.
    if (inner_ == nullptr || count > size_ - position_)
        throw ZException(ZString("The stream cannot be written, because its size is out of range."), kErrorInvalidData);
    inner_->Write(bytes, count);
    position_ += count;
}

void ZRangeStream::Seek(int64_t offset, int32_t origin)
{
    const int64_t target = ClampedSeekPosition(position_, size_, offset, origin);
    if (target == position_ || inner_ == nullptr)
        return;
    // Moving from 20 to 5 seeks the inner stream by -15.
    inner_->Seek(target - position_, kSeekCurrent);
    position_ = target;
}

void ZRangeStream::Flush()
{
    if (inner_ != nullptr)
        inner_->Flush();
}
