#pragma once
#include "library/core/streams/ZStream.h"

#include <cstdint>
#include <memory>

// A write-only stream that digests every byte written to it; after Finish, WriteDigest puts the digest
// into another stream. Anything that writes to a stream can be hashed this way without holding the data.
// Calling order for one digest: Reset (or a new stream) -> Write... -> Finish -> WriteDigest (any number
// of times). Finish does not reset. Reading and positioning are the interface's not-implemented defaults.
// One thread at a time; no allocation per Write.
class ZHashStream : public ZStream
{
public:
    ZHashStream() = default;
    ~ZHashStream() override;

    // Collects whole blocks for ProcessBlock. Throws "Cryptographic hash stream has not been
    // initialized." (0) while no block size is set; nothing is buffered then.
    void Write(const void* bytes, int64_t count) override;

    // Starts a new message.
    virtual void Reset() { buffered_ = 0; }
    // Ends the message and completes the digest. The base pads a partial block with zeros (FlushBlock).
    virtual void Finish() { FlushBlock(); }
    virtual void WriteDigest(ZStream& target) = 0;
    virtual int32_t GetDigestSize() const = 0;

protected:
    // The block function of a derived algorithm; always receives the stream's own buffer.
    virtual void ProcessBlock(const uint8_t* /*block*/) {}
    // A partial block is filled up with zero bytes and processed; nothing when the buffer is empty.
    void FlushBlock();
    // For algorithms that use the base's block collection: allocates the buffer.
    void SetBlockSize(int64_t size);

private:
    int64_t blockSize_ = 0;
    int64_t buffered_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
};

// MD5 as published in RFC 1321. Keeps its own 64-byte block and does not use the base's collection.
class ZMD5Stream final : public ZHashStream
{
public:
    static constexpr int32_t kDigestBytes = 16;

    // Ready for a message.
    ZMD5Stream() { Reset(); }

    // The RFC 1321 update; whole blocks of the caller's data are transformed where they lie.
    void Write(const void* bytes, int64_t count) override;
    void Reset() override;
    // Pads the message and appends its bit length (RFC 1321); the state then holds the digest.
    void Finish() override;
    // The 16 digest bytes in RFC 1321 order.
    void WriteDigest(ZStream& target) override;
    int32_t GetDigestSize() const override { return kDigestBytes; }
    // The same 16 bytes into out.
    void CopyDigest(uint8_t* out) const;

    // The MD5 compression function: one 64-byte block (sixteen little-endian words) added into state.
    static void Transform(uint32_t state[4], const uint8_t* block);

private:
    uint64_t bitCount_ = 0;
    uint8_t block_[64] = {};
    uint32_t state_[4] = {};
};
