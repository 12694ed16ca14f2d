/*
 * Runs bzip2 for the piece loops of ZCompressionStream, in one direction per attachment. When
 * writing, each library call fills output_, which goes to the target before the next call; when
 * reading, input_ is refilled from the target and plain bytes land straight in the caller's
 * buffer. Once Attach has returned, a non-null bzip2_ means a running engine, and the base class
 * uses that to tell an unfinished writer from a finished one.
 */
#include "library/io/streams/ZBzip2Stream.h"

#include "library/core/ZException.h"

#include <bzlib.h>

#include <algorithm>
#include <new>

namespace
{
[[noreturn]] void ThrowNotCompressed(int32_t code)
{
    throw ZException(ZString(), "Data could not be compressed.", code);
}
}

struct ZBzip2Stream::Record : bz_stream
{
};

ZBzip2Stream::~ZBzip2Stream() { ReleaseEngine(); }

void ZBzip2Stream::ReleaseEngine() noexcept
{
    if (bzip2_ == nullptr)
        return;
    // Each direction has its own End call, so compress_ must still hold the value the engine was
    // started with.
    if (compress_)
        BZ2_bzCompressEnd(bzip2_);
    else
        BZ2_bzDecompressEnd(bzip2_);
    delete bzip2_;
    bzip2_ = nullptr;
}

void ZBzip2Stream::Attach(ZStream* target, bool compress, int32_t quality)
{
    BeginAttach(target, compress);
    if (target == nullptr)
        return;
    // Zeroing leaves the allocator pointers null, so bzip2 uses malloc and free, and sets avail_in
    // to 0, so the first DecompressPiece starts by reading input.
    bzip2_ = new (std::nothrow) Record{};
    if (bzip2_ == nullptr)
    {
        target_ = nullptr;
        ThrowEngineStart(compress);
    }
    // Quality 55 gives 54 / 10 = 5, which is a block size of 500,000 bytes.
    const int result = compress ? BZ2_bzCompressInit(bzip2_, std::clamp((quality - 1) / 10, 0, 9), 0, 30)
                                : BZ2_bzDecompressInit(bzip2_, 0, 0);
    if (result != BZ_OK)
    {
        // A record that never started must not count as an unfinished writer: the stream stays detached.
        delete bzip2_;
        bzip2_ = nullptr;
        target_ = nullptr;
        ThrowEngineStart(compress);
    }
}

// Sends what the last call left in the output buffer to the target.
void ZBzip2Stream::WriteOutput()
{
    const int64_t produced = kOutputBytes - int64_t(bzip2_->avail_out);
    if (produced > 0)
        target_->Write(output_, produced);
}

void ZBzip2Stream::CompressPiece(const uint8_t* bytes, uint32_t count)
{
    bzip2_->next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes));
    bzip2_->avail_in = count;
    while (bzip2_->avail_in > 0)
    {
        bzip2_->next_out = reinterpret_cast<char*>(output_);
        bzip2_->avail_out = kOutputBytes;
        if (BZ2_bzCompress(bzip2_, BZ_RUN) < 0)
            ThrowNotCompressed(kErrorInvalidData);
        WriteOutput();
    }
}

void ZBzip2Stream::FinishEngine()
{
    bzip2_->next_in = nullptr;
    bzip2_->avail_in = 0;
    for (;;)
    {
        bzip2_->next_out = reinterpret_cast<char*>(output_);
        bzip2_->avail_out = kOutputBytes;
        // The remaining data may exceed one output buffer, so BZ_FINISH is repeated until bzip2
        // reports BZ_STREAM_END.
        const int result = BZ2_bzCompress(bzip2_, BZ_FINISH);
        if (result < 0)
            ThrowNotCompressed(kErrorGeneral);
        WriteOutput();
        if (result == BZ_STREAM_END)
            break;
    }
}

int64_t ZBzip2Stream::DecompressPiece(uint8_t* buffer, uint32_t count)
{
    bzip2_->next_out = reinterpret_cast<char*>(buffer);
    bzip2_->avail_out = count;
    for (;;)
    {
        // Input left from the previous call is used first; next_in and avail_in keep the place in
        // input_ between calls.
        if (bzip2_->avail_in == 0)
        {
            const int64_t n = ReadInput(input_, kInputBytes);
            bzip2_->next_in = reinterpret_cast<char*>(input_);
            bzip2_->avail_in = unsigned(n);
        }
        const int result = BZ2_bzDecompress(bzip2_);
        if (result == BZ_STREAM_END)
        {
            MarkEnd();
            // With count 1000 and 400 bytes still free this returns 600, the short count that ends
            // the loop in Read.
            return int64_t(count) - bzip2_->avail_out;
        }
        if (result < 0)
            ThrowInvalidContent(kErrorInvalidData);
        if (bzip2_->avail_out == 0)
            return count;
    }
}
