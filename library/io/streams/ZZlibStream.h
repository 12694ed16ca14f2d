#pragma once
#include "library/io/streams/ZCompressionStream.h"

#include <cstdint>

struct z_stream_s;

// Deflate between the user and a target stream (zlib format, RFC 1950). Attached as a writer it takes
// plain bytes through Write and writes compressed bytes to the target; attached as a reader it reads
// compressed bytes from the target and delivers plain bytes through Read. Calling order and target
// ownership as in ZCompressionStream; Terminate throws "ZLIB stream has not been terminated." (256).
class ZZlibStream : public ZCompressionStream
{
public:
    static constexpr int32_t kPieceBytes = 4096;

    ZZlibStream();
    // Ends the compressor without throwing; an unfinished writer's output is lost.
    ~ZZlibStream() override;

    // Terminates a previous attachment first. quality 1..100 maps to level (quality - 1) / 10, clamped to
    // 0..9. A null target leaves the stream detached. Throws code 257 when zlib does not start.
    void Attach(ZStream* target, bool deflate, int32_t quality);

    // Compressed bytes pass through the byte scrambler (both directions); set before Attach.
    void SetScramble(bool scramble) { scramble_ = scramble; }

private:
    bool HasEngine() const override { return zlib_ != nullptr; }
    void CompressPiece(const uint8_t* bytes, uint32_t count) override;
    void FinishEngine() override;
    int64_t DecompressPiece(uint8_t* buffer, uint32_t count) override;
    void ReleaseEngine() noexcept override;
    // Runs deflate with flush until it leaves room in the output piece, writing each piece to the target.
    void Deflate(int flush);

    z_stream_s* zlib_ = nullptr;
    uint8_t scrambleState_ = 0;
    bool scramble_ = false;
    uint8_t input_[kPieceBytes];
    uint8_t output_[kPieceBytes];
};
