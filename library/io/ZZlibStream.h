#pragma once
#include "library/io/ZStream.h"

#include <cstdint>

struct z_stream_s;

// Deflate between the user and a target stream (zlib format, RFC 1950). Attached as a writer it takes
// plain bytes through Write and writes compressed bytes to the target; attached as a reader it reads
// compressed bytes from the target and delivers plain bytes through Read. Writer: Attach, Write...,
// Finish, then Terminate or destruction. Reader: Attach, Read until short (or IsEnd), then Terminate or
// destruction. The target is never deleted by the stream. Seeks go forward only, by reading.
class ZZlibStream : public ZStream
{
public:
    static constexpr int32_t kPieceBytes = 4096;

    ZZlibStream();
    // Ends the compressor without throwing; an unfinished writer's output is lost.
    ~ZZlibStream() override;

    // Terminates a previous attachment first. quality 1..100 maps to level (quality - 1) / 10, clamped to
    // 0..9. A null target leaves the stream detached. Throws code 257 when zlib does not start.
    void Attach(ZStream* target, bool deflate, int32_t quality);
    // Ends a writer: the rest of the compressed data goes to the target. Nothing for a reader.
    virtual void Finish();
    // Detaches. Throws "ZLIB stream has not been terminated." (256) for a writer not finished.
    void Terminate();

    // Compressed bytes pass through the byte scrambler (both directions); set before Attach.
    void SetScramble(bool scramble) { scramble_ = scramble; }
    // The most plain bytes a reader delivers per attachment (kMaxInflatedBytes unless set); more throws
    // code 256.
    void SetInflateLimit(int64_t limit) { inflateLimit_ = limit; }

    ZStream* GetSubStream() override { return target_; }
    void Write(const void* bytes, int64_t count) override;
    // Fewer bytes than asked only at the end of the compressed data. Damaged data throws code 256,
    // data that ends before its end marker code 0.
    int64_t Read(void* buffer, int64_t count) override;
    // Plain bytes written or read since Attach.
    int64_t GetPosition() override { return count_; }
    void Flush() override;
    bool IsEnd() override { return end_; }

private:
    // Throws code 258 when detached.
    void CheckAttached() const;
    int64_t ReadPiece(uint8_t* buffer, uint32_t count);
    void WriteOutput(int32_t produced);
    void ReleaseCompressor() noexcept;

    bool deflate_ = false;
    ZStream* target_ = nullptr;
    z_stream_s* zlib_ = nullptr;
    int64_t count_ = 0;
    bool end_ = false;
    uint8_t scrambleState_ = 0;
    bool scramble_ = false;
    int64_t inflateLimit_ = kMaxInflatedBytes;
    uint8_t input_[kPieceBytes];
    uint8_t output_[kPieceBytes];
};
