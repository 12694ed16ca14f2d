#pragma once
#include "library/io/streams/ZCompressionStream.h"

#include <cstdint>

// bzip2 between the user and a target stream, used for archive items stored bzip2-compressed. Same
// calling order and rules as ZZlibStream, without scrambling. The target is never deleted by the stream.
class ZBzip2Stream : public ZCompressionStream
{
public:
    static constexpr int32_t kInputBytes = 4096;
    static constexpr int32_t kOutputBytes = 16384;

    ZBzip2Stream() : ZCompressionStream("BZIP2 stream has not been terminated.") {}
    // Ends the compressor without throwing; an unfinished writer's output is lost.
    ~ZBzip2Stream() override;

    // quality 1..100 maps to block size (quality - 1) / 10, at most 9 (a quality of 10 or less gives 0,
    // which bzip2 refuses); work factor 30. Throws code 257 when bzip2 does not start.
    void Attach(ZStream* target, bool compress, int32_t quality);

private:
    struct Record;  // the library's stream record

    bool HasEngine() const override { return bzip2_ != nullptr; }
    void CompressPiece(const uint8_t* bytes, uint32_t count) override;
    void FinishEngine() override;
    int64_t DecompressPiece(uint8_t* buffer, uint32_t count) override;
    void ReleaseEngine() noexcept override;
    void WriteOutput();

    Record* bzip2_ = nullptr;
    uint8_t input_[kInputBytes];
    uint8_t output_[kOutputBytes];
};
