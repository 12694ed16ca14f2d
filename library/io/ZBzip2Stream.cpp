/*
 * Compresses or decompresses bzip2 data on its way to or from another stream, which it uses but
 * does not delete. Attach picks the direction and starts the engine. Compressing then takes any
 * number of Write calls, Finish to drain the engine, and Terminate to detach; decompressing takes
 * Read calls until one returns less than asked, then Terminate. Both directions share the engine
 * record and the count of uncompressed bytes, so an object serves one direction at a time.
 */
#include "library/io/ZBzip2Stream.h"

#include "library/core/ZException.h"

#include <bzlib.h>

#include <algorithm>

namespace
{
// bzip2 takes 32-bit amounts; larger transfers go in pieces of this size.
constexpr int64_t kMaxCall = int64_t(1) << 30;

[[noreturn]] void ThrowInvalidContent(int32_t code)
{
    throw ZException(ZString(), "Source compressed stream has invalid content.", code);
}

[[noreturn]] void ThrowNotCompressed(int32_t code)
{
    throw ZException(ZString(), "Data could not be compressed.", code);
}
}

// Being a bz_stream itself, the record can be passed straight to the library.
struct ZBzip2Stream::Record : bz_stream
{
};

ZBzip2Stream::~ZBzip2Stream()
{
    ReleaseCompressor();
}

// The End call must match the Init call, so compress_ may not change while an engine exists;
// Attach therefore terminates first. The null pointer left behind makes a second call harmless and
// tells Terminate that the data was finished.
void ZBzip2Stream::ReleaseCompressor() noexcept
{
    if (bzip2_ == nullptr)
        return;
    if (compress_)
        BZ2_bzCompressEnd(bzip2_);
    else
        BZ2_bzDecompressEnd(bzip2_);
    delete bzip2_;
    bzip2_ = nullptr;
}

void ZBzip2Stream::Attach(ZStream* target, bool compress, int32_t quality)
{
    Terminate();
    compress_ = compress;
    target_ = target;
    count_ = 0;
    end_ = false;
    if (target == nullptr)
        return;
    // The braces zero the record, and with null allocator fields bzlib uses malloc and free.
    bzip2_ = new Record{};
    if (compress)
    {
        const int blockSize = std::clamp((quality - 1) / 10, 0, 9);
        if (BZ2_bzCompressInit(bzip2_, blockSize, 0, 30) != BZ_OK)
            throw ZException(ZString(), "Could not initialize deflating.", kErrorEngineStart);
    }
    else if (BZ2_bzDecompressInit(bzip2_, 0, 0) != BZ_OK)
    {
        throw ZException(ZString(), "Could not initialize inflating.", kErrorEngineStart);
    }
}

void ZBzip2Stream::Terminate()
{
    if (target_ == nullptr)
        return;
    // Only Finish writes the last block and the end marker. The throw comes before anything is
    // released, so Finish can still be called afterwards.
    if (compress_ && bzip2_ != nullptr)
        throw ZException(ZString(), "BZIP2 stream has not been terminated.", kErrorInvalidData);
    ReleaseCompressor();
    target_ = nullptr;
}

void ZBzip2Stream::CheckAttached() const
{
    if (target_ == nullptr || bzip2_ == nullptr)
        throw ZException(ZString(), "Compression stream is not attached.", kErrorNotInitialized);
}

void ZBzip2Stream::Write(const void* bytes, int64_t count)
{
    if (count <= 0)
        return;
    if (!compress_)
        ZStream::Write(bytes, count);
    CheckAttached();
    auto* next = static_cast<char*>(const_cast<void*>(bytes));
    for (int64_t left = count; left > 0;)
    {
        // For 2.5 GiB the pieces are 1, 1 and 0.5 GiB.
        const int64_t piece = std::min(left, kMaxCall);
        bzip2_->next_in = next;
        bzip2_->avail_in = unsigned(piece);
        while (bzip2_->avail_in > 0)
        {
            bzip2_->next_out = reinterpret_cast<char*>(output_);
            bzip2_->avail_out = kOutputBytes;
            if (BZ2_bzCompress(bzip2_, BZ_RUN) < 0)
                ThrowNotCompressed(kErrorInvalidData);
            // Often 0: the engine gathers a whole block before it gives anything out.
            const int64_t produced = kOutputBytes - int64_t(bzip2_->avail_out);
            if (produced > 0)
                target_->Write(output_, produced);
        }
        next += piece;
        left -= piece;
    }
    count_ += count;
}

void ZBzip2Stream::Finish()
{
    if (!compress_ || bzip2_ == nullptr || target_ == nullptr)
        return;
    bzip2_->next_in = nullptr;
    bzip2_->avail_in = 0;
    for (;;)
    {
        bzip2_->next_out = reinterpret_cast<char*>(output_);
        bzip2_->avail_out = kOutputBytes;
        const int result = BZ2_bzCompress(bzip2_, BZ_FINISH);
        if (result < 0)
            ThrowNotCompressed(kErrorGeneral);
        const int64_t produced = kOutputBytes - int64_t(bzip2_->avail_out);
        if (produced > 0)
            target_->Write(output_, produced);
        // Any other result that is not negative means more output is waiting, so the loop goes
        // round with an emptied buffer.
        if (result == BZ_STREAM_END)
            break;
    }
    ReleaseCompressor();
}

// Fills the buffer, or returns less once the end marker is reached. Input left over stays in
// input_ for the next call. As the target is read in whole buffers, it may end up positioned past
// the compressed data.
int64_t ZBzip2Stream::ReadPiece(uint8_t* buffer, uint32_t count)
{
    bzip2_->next_out = reinterpret_cast<char*>(buffer);
    bzip2_->avail_out = count;
    for (;;)
    {
        if (bzip2_->avail_in == 0)
        {
            const int64_t n = target_->Read(input_, kInputBytes);
            if (n <= 0)
                ThrowInvalidContent(kErrorGeneral);  // the data ended before its end marker
            bzip2_->next_in = reinterpret_cast<char*>(input_);
            bzip2_->avail_in = unsigned(n);
        }
        const int result = BZ2_bzDecompress(bzip2_);
        if (result == BZ_STREAM_END)
        {
            end_ = true;
            const int64_t produced = int64_t(count) - bzip2_->avail_out;
            count_ += produced;
            return produced;
        }
        if (result < 0)
            ThrowInvalidContent(kErrorInvalidData);
        if (bzip2_->avail_out == 0)
        {
            count_ += count;
            return count;
        }
    }
}

int64_t ZBzip2Stream::Read(void* buffer, int64_t count)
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
        // With a limit of 100 and nothing read, a request for 200 asks for 101. Data of exactly
        // 100 bytes returns 100 and passes; a 101st byte lifts count_ over the limit and throws.
        // The request only ever shrinks, so the caller's buffer is never overrun.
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

void ZBzip2Stream::Flush()
{
    // Only the target is tested, so flushing still works between Finish and Terminate, when the
    // engine is already gone. Bytes still held by the engine are not pushed out.
    if (target_ == nullptr)
        CheckAttached();
    target_->Flush();
}
