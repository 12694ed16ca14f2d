/*
 * Transfers are cut to the room left in the window and forwarded to the target, and the position
 * then advances by what was moved. Init must supply a target first, since Target throws without
 * one. The position stays within 0 to limit_, which the clamping in Read relies on.
 */
#include "library/io/streams/ZSizeStream.h"

#include "library/core/ZException.h"

#include <algorithm>

ZStream& ZSizeStream::Target() const
{
    if (target_ == nullptr)
        throw ZException(ZString(), "The size-stream has no target stream.", kErrorNotInitialized);
    return *target_;
}

ZSizeStream::~ZSizeStream() { ReleaseTarget(); }

void ZSizeStream::Init(ZStream* target, int64_t limit, bool seekable, bool owns)
{
    ReleaseTarget();
    target_ = target;
    if (owns)
        ownedTarget_.reset(target);
    limit_ = std::max<int64_t>(limit, 0);
    seekable_ = seekable;
    position_ = 0;
    // A target that is not seekable is never asked for its position.
    start_ = seekable && target != nullptr ? target->GetPosition() : 0;
}

void ZSizeStream::ReleaseTarget()
{
    target_ = nullptr;
    ownedTarget_.reset();
}

void ZSizeStream::Write(const void* bytes, int64_t count)
{
    if (count <= 0)
        return;
    const int64_t room = limit_ - position_;
    // At position 8 of 10, a write of 5 passes on 2 bytes, moves to 10 and then throws.
    const int64_t fitting = std::min(room, count);
    if (fitting > 0)
    {
        Target().Write(bytes, fitting);
        position_ += fitting;
    }
    if (count > room)
        throw ZException(ZString(), "The stream cannot be written, because its size is out of range.",
                         kErrorInvalidData);
}

int64_t ZSizeStream::Read(void* buffer, int64_t count)
{
    const int64_t asked = std::clamp<int64_t>(count, 0, limit_ - position_);
    const int64_t n = Target().Read(buffer, asked);
    // A negative result is handed on without moving the position.
    if (n > 0)
        position_ += n;
    return n;
}

void ZSizeStream::Seek(int64_t offset, int32_t origin)
{
    if (!seekable_)
    {
        if (offset != position_)
            throw ZException(ZString(), "Seeking operation is forbidden for the size-stream.", kErrorInvalidData);
        return;
    }
    position_ = ClampedSeekPosition(position_, limit_, offset, origin);
    // The target is positioned absolutely: window position 20 with a start of 100 seeks to 120.
    Target().Seek(start_ + position_, kSeekStart);
}

void ZSizeStream::Flush() { Target().Flush(); }
