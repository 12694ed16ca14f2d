#pragma once
#include "library/core/streams/ZStream.h"

#include <cstdint>

// What the zlib and bzip2 filter streams share: the target, the direction, the plain byte count, the end
// flag, the inflate limit, and the loops that feed the engine in 32-bit pieces. Writer: Attach, Write...,
// Finish, then Terminate or destruction. Reader: Attach, Read until short (or IsEnd), then Terminate or
// destruction. The target is never deleted by the stream. Seeks go forward only, by reading.
class ZCompressionStream : public ZStream
{
public:
    // Ends a writer: the rest of the compressed data goes to the target. Nothing for a reader.
    virtual void Finish();
    // Detaches. Throws the stream's "... stream has not been terminated." (256) for a writer not finished.
    virtual void Terminate();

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

protected:
    // notTerminatedMessage is a literal that outlives the stream.
    explicit ZCompressionStream(const char* notTerminatedMessage) : notTerminatedMessage_(notTerminatedMessage) {}

    // Terminates a previous attachment, then records the new target and direction; the engine is the
    // caller's to start when the target is not null.
    void BeginAttach(ZStream* target, bool compress);
    // "Could not initialize deflating." / "Could not initialize inflating." (257).
    [[noreturn]] static void ThrowEngineStart(bool compress);
    // "Source compressed stream has invalid content." with the given code.
    [[noreturn]] static void ThrowInvalidContent(int32_t code);
    // Up to size compressed bytes from the target; throws code 0 when the data ended before its end marker.
    int64_t ReadInput(uint8_t* buffer, int64_t size);
    void MarkEnd() { end_ = true; }

    // The engine, called only while attached with its state there.
    virtual bool HasEngine() const = 0;
    // Compresses count bytes, writing what comes out to the target.
    virtual void CompressPiece(const uint8_t* bytes, uint32_t count) = 0;
    // Writes the rest of the compressed data to the target.
    virtual void FinishEngine() = 0;
    // Fills up to count plain bytes; fewer (after MarkEnd) only at the end marker. Returns the bytes filled.
    virtual int64_t DecompressPiece(uint8_t* buffer, uint32_t count) = 0;
    // Ends and frees the engine state; nothing when there is none.
    virtual void ReleaseEngine() noexcept = 0;

    bool compress_ = false;
    ZStream* target_ = nullptr;

private:
    // Throws code 258 when detached.
    void CheckAttached() const;

    const char* notTerminatedMessage_;
    int64_t count_ = 0;
    bool end_ = false;
    int64_t inflateLimit_ = kMaxInflatedBytes;
};
