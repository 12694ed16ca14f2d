/*
 * Moves bytes between plain and zlib form through two fixed buffers, so memory use does not grow
 * with the data. Write feeds deflate and hands the output to the target through WriteOutput; Read
 * asks ReadPiece, which refills input_ from the target and inflates straight into the caller's
 * memory. A non-null zlib_ marks a running compressor and a non-null target_ an attachment: Finish
 * clears the first, Terminate leaves both null, and it refuses a writer whose zlib_ is still
 * there.
 */
#include "library/io/ZZlibStream.h"

#include "library/core/ZException.h"
#include "library/dsp/kernels/ZScramblerKernel.h"

#include <zlib.h>

#include <algorithm>

namespace
{
// zlib takes 32-bit amounts; larger transfers go in pieces of this size.
constexpr int64_t kMaxCall = int64_t(1) << 30;

[[noreturn]] void ThrowInvalidContent(int32_t code)
{
    throw ZException(ZString(), "Source compressed stream has invalid content.", code);
}
}

ZZlibStream::ZZlibStream() : scrambleState_(ZVectorKernels::kScrambleStartKey) {}

ZZlibStream::~ZZlibStream()
{
    ReleaseCompressor();
}

void ZZlibStream::ReleaseCompressor() noexcept
{
    if (zlib_ == nullptr)
        return;
    // The matching end call frees zlib's own state, so it must run before the record is deleted.
    if (deflate_)
        deflateEnd(zlib_);
    else
        inflateEnd(zlib_);
    delete zlib_;
    zlib_ = nullptr;
}

void ZZlibStream::Attach(ZStream* target, bool deflate, int32_t quality)
{
    Terminate();
    deflate_ = deflate;
    target_ = target;
    count_ = 0;
    end_ = false;
    scrambleState_ = ZVectorKernels::kScrambleStartKey;
    if (target == nullptr)
        return;
    zlib_ = new z_stream{};
    if (deflate)
    {
        // Quality 55 gives 54 / 10 = level 5; 10 or less gives level 0, which stores without
        // compressing.
        const int level = std::clamp((quality - 1) / 10, 0, 9);
        if (deflateInit(zlib_, level) != Z_OK)
            throw ZException(ZString(), "Could not initialize deflating.", kErrorEngineStart);
    }
    else if (inflateInit(zlib_) != Z_OK)
    {
        throw ZException(ZString(), "Could not initialize inflating.", kErrorEngineStart);
    }
}

void ZZlibStream::Terminate()
{
    if (target_ == nullptr)
        return;
    // Finish releases the compressor, so a writer that still has one may hold output the target
    // has not received. Attach comes through here too and throws before it changes anything.
    if (deflate_ && zlib_ != nullptr)
        throw ZException(ZString(), "ZLIB stream has not been terminated.", kErrorInvalidData);
    ReleaseCompressor();
    target_ = nullptr;
}

void ZZlibStream::CheckAttached() const
{
    if (target_ == nullptr || zlib_ == nullptr)
        throw ZException(ZString(), "Compression stream is not attached.", kErrorNotInitialized);
}

void ZZlibStream::WriteOutput(int32_t produced)
{
    if (produced <= 0)
        return;
    if (scramble_)
        ZVectorKernels::ScrambleBytes(output_, produced, scrambleState_);
    target_->Write(output_, produced);
}

void ZZlibStream::Write(const void* bytes, int64_t count)
{
    if (count <= 0)
        return;
    if (!deflate_)
        ZStream::Write(bytes, count);
    CheckAttached();
    const auto* next = static_cast<const uint8_t*>(bytes);
    for (int64_t left = count; left > 0;)
    {
        const int64_t piece = std::min(left, kMaxCall);
        zlib_->next_in = const_cast<Bytef*>(next);
        zlib_->avail_in = uInt(piece);
        // An output buffer filled to the end may mean more is waiting, so deflate runs again; room
        // left over means it has taken all of the input.
        do
        {
            zlib_->next_out = output_;
            zlib_->avail_out = kPieceBytes;
            deflate(zlib_, Z_NO_FLUSH);
            WriteOutput(kPieceBytes - int32_t(zlib_->avail_out));
        } while (zlib_->avail_out == 0);
        next += piece;
        left -= piece;
    }
    count_ += count;
}

void ZZlibStream::Finish()
{
    if (!deflate_ || zlib_ == nullptr || target_ == nullptr)
        return;
    // Z_FINISH pushes out what zlib still holds plus the end marker. target_ stays set, so Flush
    // still reaches the target afterwards, while Write throws.
    zlib_->next_in = nullptr;
    zlib_->avail_in = 0;
    do
    {
        zlib_->next_out = output_;
        zlib_->avail_out = kPieceBytes;
        deflate(zlib_, Z_FINISH);
        WriteOutput(kPieceBytes - int32_t(zlib_->avail_out));
    } while (zlib_->avail_out == 0);
    ReleaseCompressor();
}

int64_t ZZlibStream::ReadPiece(uint8_t* buffer, uint32_t count)
{
    zlib_->next_out = buffer;
    zlib_->avail_out = count;
    for (;;)
    {
        if (zlib_->avail_in == 0)
        {
            // A short read is fine; only nothing at all counts as the end. Whole pieces are asked
            // for, so the target may be left past the end marker.
            const int64_t n = target_->Read(input_, kPieceBytes);
            if (n <= 0)
                ThrowInvalidContent(kErrorGeneral);  // the data ended before its end marker
            if (scramble_)
                ZVectorKernels::ScrambleBytes(input_, int32_t(n), scrambleState_);
            zlib_->next_in = input_;
            zlib_->avail_in = uInt(n);
        }
        const int result = inflate(zlib_, Z_SYNC_FLUSH);
        if (result == Z_STREAM_END)
        {
            end_ = true;
            const int64_t produced = int64_t(count) - zlib_->avail_out;
            count_ += produced;
            return produced;
        }
        // Z_BUF_ERROR is not in this list: it reports that no progress was possible, and the loop
        // goes round for more input.
        if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_STREAM_ERROR)
            ThrowInvalidContent(kErrorInvalidData);
        if (zlib_->avail_out == 0)
        {
            count_ += count;
            return count;
        }
    }
}

int64_t ZZlibStream::Read(void* buffer, int64_t count)
{
    if (count <= 0 || end_)
        return 0;
    if (deflate_)
        return ZStream::Read(buffer, count);
    CheckAttached();
    auto* next = static_cast<uint8_t*>(buffer);
    int64_t total = 0;
    while (total < count && !end_)
    {
        int64_t asked = std::min(count - total, kMaxCall);
        // Asking one byte beyond the limit tells data that stops at the limit from data that goes on.
        const int64_t allowed = std::max<int64_t>(inflateLimit_ - count_, 0);
        // With a limit of 100 and 90 delivered, a request for 50 becomes 11; an eleventh byte
        // makes count_ 101 and throws.
        if (asked > allowed)
            asked = allowed + 1;
        const int64_t n = ReadPiece(next + total, uint32_t(asked));
        if (count_ > inflateLimit_)
            ThrowInflateLimit(inflateLimit_);
        total += n;
        if (n < asked)
            break;
    }
    return total;
}

void ZZlibStream::Flush()
{
    if (target_ == nullptr)
        CheckAttached();
    target_->Flush();
}
