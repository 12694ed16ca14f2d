#pragma once
#include "library/io/ZStream.h"

#include <cstdint>

// bzip2 between the user and a target stream, used for archive items stored bzip2-compressed. Same
// calling order and rules as ZZlibStream, without scrambling. The target is never deleted by the stream.
class ZBzip2Stream : public ZStream
{
public:
    static constexpr int32_t kInputBytes = 4096;
    static constexpr int32_t kOutputBytes = 16384;

    ZBzip2Stream() = default;
    // Ends the compressor without throwing; an unfinished writer's output is lost.
    ~ZBzip2Stream() override;

    // quality 1..100 maps to block size (quality - 1) / 10, at most 9 (a quality of 10 or less gives 0,
    // which bzip2 refuses); work factor 30. Throws code 257 when bzip2 does not start.
    void Attach(ZStream* target, bool compress, int32_t quality);
    // Detaches. Throws "BZIP2 stream has not been terminated." (256) for a writer not finished.
    virtual void Terminate();
    // Ends a writer: the rest of the compressed data goes to the target. Nothing for a reader.
    virtual void Finish();

    // The most plain bytes a reader delivers per attachment (kMaxInflatedBytes unless set).
    void SetInflateLimit(int64_t limit) { inflateLimit_ = limit; }

    ZStream* GetSubStream() override { return target_; }
    void Write(const void* bytes, int64_t count) override;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t GetPosition() override { return count_; }
    void Flush() override;
    bool IsEnd() override { return end_; }

private:
    struct Record;  // the library's stream record

    void CheckAttached() const;
    int64_t ReadPiece(uint8_t* buffer, uint32_t count);
    void ReleaseCompressor() noexcept;

    bool compress_ = false;
    ZStream* target_ = nullptr;
    Record* bzip2_ = nullptr;
    uint8_t input_[kInputBytes];
    uint8_t output_[kOutputBytes];
    int64_t count_ = 0;
    bool end_ = false;
    int64_t inflateLimit_ = kMaxInflatedBytes;
};
