#pragma once
// One channel's delay memory with separate read and write positions: the loop memory of the comb, all-pass
// and feedback-group nodes. A changed length keeps the history, stretched or compressed over the new length.

#include "library/core/containers/ZArray.h"

#include <cstdint>

class ZDelayRing
{
public:
    ZDelayRing() = default;
    ZDelayRing(const ZDelayRing&) = delete;
    ZDelayRing& operator=(const ZDelayRing&) = delete;
    ZDelayRing(ZDelayRing&&) noexcept = default;
    ZDelayRing& operator=(ZDelayRing&&) noexcept = default;

    // Sets the length to max(n, 1), oldest sample first, positions 0; false when unchanged. Set-up, allocates.
    bool SetLength(int32_t n);
    // Releases the storage; length and positions become 0.
    void Free();
    // Keeps at least count floats of storage past the ring's end (until the next SetLength or Free), so that a
    // caller can work on a run that crosses the end in one piece: it copies the run's part from the start there
    // and back. Set-up, allocates.
    void ReserveOverhang(int32_t count);
    int32_t GetOverhang() const { return GetCapacity() - length_; }
    // Floats of storage: the length and the overhang.
    int32_t GetCapacity() const { return external_ ? externalCapacity_ : samples_.GetCount(); }

    // Moves the samples (and overhang) into capacity (>= GetCapacity()) floats at memory, which the caller keeps
    // alive until the next MoveTo, SetLength, ReserveOverhang beyond it or Free, or the ring's end; the rest of
    // them are zeroed. The ring's own storage is released. Set-up only; without storage nothing happens.
    void MoveTo(float* memory, int32_t capacity);
    // True while the samples live in a caller's memory.
    bool IsExternal() const { return external_ != nullptr; }

    // Block delay: each output is the sample at the read position, then the input is written at the write
    // position and both advance. Audio thread, no allocation; without storage the input passes through.
    void Process(const float* input, float* output, int32_t count);

    // Copies count (<= length) samples from the read position into out and advances it.
    void Read(float* out, int32_t count);
    // Moves the read position on by count (<= length) samples: callers that read the storage in place.
    void SkipRead(int32_t count)
    {
        readPosition_ += count;
        if (readPosition_ >= length_)
            readPosition_ -= length_;
    }
    // Moves the write position on by count (<= length) samples: callers that write the storage in place.
    void SkipWrite(int32_t count)
    {
        writePosition_ += count;
        if (writePosition_ >= length_)
            writePosition_ -= length_;
    }
    // Writes count (<= length) samples at the write position and advances it.
    void Write(const float* in, int32_t count);

    // Places both positions at p (0 <= p < length): the nodes that address the storage directly.
    void SetPositions(int32_t p)
    {
        readPosition_ = p;
        writePosition_ = p;
    }

    int32_t GetLength() const { return length_; }
    int32_t GetReadPosition() const { return readPosition_; }
    int32_t GetWritePosition() const { return writePosition_; }
    float* GetSamples() { return external_ ? external_ : samples_.Items(); }
    const float* GetSamples() const { return external_ ? external_ : samples_.Items(); }

private:
    // Takes the samples back from a caller's memory into the ring's own storage. Allocates.
    void Internalise();

    ZFloatArray samples_;
    float* external_ = nullptr;  // the caller's memory, when the samples live there
    int32_t externalCapacity_ = 0;
    int32_t length_ = 0;
    int32_t writePosition_ = 0;
    int32_t readPosition_ = 0;
};
