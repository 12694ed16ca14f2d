/*
 * Keeps the attachment state and the transfer loops for a compressing or decompressing stream, and
 * leaves the codec work to the virtual engine methods. Write cuts plain bytes into pieces for
 * CompressPiece, while Read collects them from DecompressPiece until the request is filled or the
 * end is marked. A finished writer keeps its target but has no engine, and that state lets
 * Terminate detach it without throwing.
 */
#include "library/io/streams/ZCompressionStream.h"

#include "library/core/ZException.h"

#include <algorithm>

namespace
{
// zlib and bzip2 take 32-bit amounts; larger transfers go in pieces of this size.
constexpr int64_t kMaxCall = int64_t(1) << 30;
}

void ZCompressionStream::BeginAttach(ZStream* target, bool compress)
{
    // Must come before compress_ changes, because releasing the old engine depends on its
    // direction. If it throws, the old attachment stays as it was.
    Terminate();
    compress_ = compress;
    target_ = target;
    count_ = 0;
    end_ = false;
}

void ZCompressionStream::ThrowEngineStart(bool compress)
{
    throw ZException(ZString(), compress ? "Could not initialize deflating." : "Could not initialize inflating.",
                     kErrorEngineStart);
}

void ZCompressionStream::ThrowInvalidContent(int32_t code)
{
    throw ZException(ZString(), "Source compressed stream has invalid content.", code);
}

void ZCompressionStream::Terminate()
{
    if (target_ == nullptr)
        return;
    if (compress_ && HasEngine())
        throw ZException(ZString(), notTerminatedMessage_, kErrorInvalidData);
    ReleaseEngine();
    target_ = nullptr;
}

void ZCompressionStream::CheckAttached() const
{
    if (target_ == nullptr || !HasEngine())
        throw ZException(ZString(), "Compression stream is not attached.", kErrorNotInitialized);
}

int64_t ZCompressionStream::ReadInput(uint8_t* buffer, int64_t size)
{
    const int64_t n = target_->Read(buffer, size);
    if (n <= 0)
        ThrowInvalidContent(kErrorGeneral);  // the data ended before its end marker
    return n;
}

void ZCompressionStream::Write(const void* bytes, int64_t count)
{
    if (count <= 0)
        return;
    if (!compress_)
        ZStream::Write(bytes, count);
    CheckAttached();
    const auto* next = static_cast<const uint8_t*>(bytes);
    for (int64_t left = count; left > 0;)
    {
        const int64_t piece = std::min(left, kMaxCall);
        CompressPiece(next, uint32_t(piece));
        next += piece;
        left -= piece;
    }
    // Reached only when every piece went through, so a write that throws adds nothing to the
    // position.
    count_ += count;
}

void ZCompressionStream::Finish()
{
    if (!compress_ || !HasEngine() || target_ == nullptr)
        return;
    // If this throws, the engine stays and the writer still counts as unfinished.
    FinishEngine();
    ReleaseEngine();
}

int64_t ZCompressionStream::Read(void* buffer, int64_t count)
{
    if (count <= 0 || end_)
        return 0;
    if (compress_)
        return ZStream::Read(buffer, count);
    CheckAttached();
    auto* next = static_cast<uint8_t*>(buffer);
    int64_t total = 0;
    while (total < count && !end_)
    {
        int64_t asked = std::min(count - total, kMaxCall);
        // Asking one byte beyond the limit tells data that stops at the limit from data that goes on.
        const int64_t allowed = std::max<int64_t>(inflateLimit_ - count_, 0);
        // With a limit of 100, count_ at 90 and 50 asked, allowed is 10 and 11 are requested: an
        // 11th byte makes count_ 101 and throws, while data ending at 100 passes. The request only
        // ever shrinks here, so it stays inside the caller's buffer.
        if (asked > allowed)
            asked = allowed + 1;
        const int64_t n = DecompressPiece(next + total, uint32_t(asked));
        count_ += n;
        if (count_ > inflateLimit_)
            ThrowInflateLimit(inflateLimit_);
        total += n;
        if (n < asked)
            break;
    }
    return total;
}

void ZCompressionStream::Flush()
{
    // Only the target is required, so flushing still works after Finish. Data held inside the
    // engine is not pushed out by this.
    if (target_ == nullptr)
        CheckAttached();
    target_->Flush();
}
