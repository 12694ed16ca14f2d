/*
 * Data passes through a zlib engine in either direction, with optional scrambling of the
 * compressed bytes. Attach starts the engine, the piece methods feed or drain it through fixed
 * buffers, and FinishEngine writes what zlib still holds. The scramble state runs on from piece to
 * piece, so pieces must be handled in stream order.
 */
#include "library/io/streams/ZZlibStream.h"

#include "library/core/ZException.h"
#include "library/kernels/ZScramblerKernel.h"

#include <zlib.h>

#include <algorithm>
#include <new>

ZZlibStream::ZZlibStream()
    : ZCompressionStream("ZLIB stream has not been terminated."), scrambleState_(ZVectorKernels::kScrambleStartKey)
{
}

ZZlibStream::~ZZlibStream() { ReleaseEngine(); }

void ZZlibStream::ReleaseEngine() noexcept
{
    if (zlib_ == nullptr)
        return;
    // The end call must match the direction in which the engine was started.
    if (compress_)
        deflateEnd(zlib_);
    else
        inflateEnd(zlib_);
    delete zlib_;
    zlib_ = nullptr;
}

void ZZlibStream::Attach(ZStream* target, bool deflate, int32_t quality)
{
    BeginAttach(target, deflate);
    scrambleState_ = ZVectorKernels::kScrambleStartKey;
    if (target == nullptr)
        return;
    // Zero-initialized, which makes zlib use its default allocator.
    zlib_ = new (std::nothrow) z_stream{};
    if (zlib_ == nullptr)
        ThrowEngineStart(deflate);
    if (deflate)
    {
        // Quality 1 to 10 gives level 0 (stored), 50 gives 4 and 100 gives 9.
        const int level = std::clamp((quality - 1) / 10, 0, 9);
        if (deflateInit(zlib_, level) != Z_OK)
            ThrowEngineStart(true);
    }
    else if (inflateInit(zlib_) != Z_OK)
    {
        ThrowEngineStart(false);
    }
}

void ZZlibStream::Deflate(int flush)
{
    do
    {
        zlib_->next_out = output_;
        zlib_->avail_out = kPieceBytes;
        deflate(zlib_, flush);
        const int32_t produced = kPieceBytes - int32_t(zlib_->avail_out);
        if (produced > 0)
        {
            if (scramble_)
                ZVectorKernels::ScrambleBytes(output_, produced, scrambleState_);
            target_->Write(output_, produced);
        }
    } while (zlib_->avail_out == 0);
}

void ZZlibStream::CompressPiece(const uint8_t* bytes, uint32_t count)
{
    // The cast only fits zlib's interface; deflate does not write to its input.
    zlib_->next_in = const_cast<Bytef*>(bytes);
    zlib_->avail_in = uInt(count);
    Deflate(Z_NO_FLUSH);
}

void ZZlibStream::FinishEngine()
{
    zlib_->next_in = nullptr;
    zlib_->avail_in = 0;
    Deflate(Z_FINISH);
}

int64_t ZZlibStream::DecompressPiece(uint8_t* buffer, uint32_t count)
{
    zlib_->next_out = buffer;
    zlib_->avail_out = count;
    for (;;)
    {
        // Input left from an earlier call is used up before more is read.
        if (zlib_->avail_in == 0)
        {
            const int64_t n = ReadInput(input_, kPieceBytes);
            if (scramble_)
                ZVectorKernels::ScrambleBytes(input_, int32_t(n), scrambleState_);
            zlib_->next_in = input_;
            zlib_->avail_in = uInt(n);
        }
        const int result = inflate(zlib_, Z_SYNC_FLUSH);
        // Tested before the full-buffer check, so an end that coincides with a full buffer is
        // still marked.
        if (result == Z_STREAM_END)
        {
            MarkEnd();
            return int64_t(count) - zlib_->avail_out;
        }
        // Z_BUF_ERROR is not listed because it only means that zlib needs more input or output
        // space.
        if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_STREAM_ERROR)
            ThrowInvalidContent(kErrorInvalidData);
        if (zlib_->avail_out == 0)
            return count;
    }
}
