#pragma once
// One channel's delay memory with separate read and write positions: the loop memory of the comb, all-pass
// and feedback-group nodes. A changed length keeps the history, stretched or compressed over the new length
// through the cubic stretch: a feedback line's history passes the stretch at every step of a glide, and a
// linear one took the highs away a little more each time (while a host ramped Size, 4 dB above 6 kHz).

#include "library/core/containers/ZArray.h"

#include <algorithm>
#include <cstdint>

class ZDelayRing
{
public:
    ZDelayRing() = default;
    ZDelayRing(const ZDelayRing&) = delete;
    ZDelayRing& operator=(const ZDelayRing&) = delete;
    ZDelayRing(ZDelayRing&&) noexcept = default;
    ZDelayRing& operator=(ZDelayRing&&) noexcept = default;

    // Sets the length to max(n, 1), oldest sample first, positions 0; false when unchanged. Within the storage
    // the ring has (its own or a caller's) the change works in place and allocates nothing, so that a caller that
    // reserved storage for the longest length it may set can move the length while audio runs.
    // silent: every sample of the storage reads +0 (a ring untouched by audio since it was cleared), so that the
    // samples need neither rotating nor stretching: the result is the same.
    // Inline, the unchanged case: a glide's configure asks it of every line at each step.
    // zeroMemory: the memory a ring in a caller's memory grows into reads as zero already (it is not zeroed again).
    bool SetLength(int32_t n, bool silent = false, bool zeroMemory = false)
    {
        return std::max(n, 1) != length_ && Resize(n, silent, zeroMemory);
    }
    // Storage for at least capacity floats (the length and an overhang past the ring's end, for a caller that
    // works on a run crossing the end in one piece: it copies the run's part from the start there and back), the
    // samples and positions kept. Set-up, allocates when it grows.
    void Reserve(int32_t capacity)
    {
        if (capacity > GetCapacity())
            Grow(capacity);
    }
    // Releases the storage; length and positions become 0.
    void Free();
    // Like Free, except that samples living in a caller's memory leave it to the caller, who keeps it alive and
    // zeroed: a later growth within it (Reserve, SetLength) takes it again without allocating or copying. The
    // capacity grows as it would from empty storage, so a configuration after this one is the same as after Free.
    void Vacate();
    // Floats of the caller's memory the ring may take again (its capacity while the samples live there).
    int32_t GetRoom() const { return external_ ? std::max(externalRoom_, externalCapacity_) : 0; }
    int32_t GetOverhang() const { return GetCapacity() - length_; }
    // Floats of storage: the length and the overhang.
    int32_t GetCapacity() const
    {
        return external_ ? externalCapacity_ : deferred_ ? deferredCapacity_ : samples_.GetCount();
    }

    // Moves the samples (and overhang) into capacity (>= GetCapacity()) floats at memory, which the caller keeps
    // alive until the next MoveTo, Free, growth beyond it (SetLength, Reserve) or the ring's end;
    // the rest of them are zeroed. The ring's own storage is released. Set-up only; without storage nothing
    // happens. memoryIsZero: the caller's memory reads as zero already (fresh from the system), so that a deferred
    // ring (DeferStorage) only touches its pages; touchZero false: not even that (memory meant to stay unheld until
    // audio writes it).
    void MoveTo(float* memory, int32_t capacity, bool memoryIsZero = false, bool touchZero = true);
    // A ring in a caller's memory (IsExternal) takes memory in its place, as large: the caller holds the same
    // samples there (zeros of a silent ring in zero memory). Nothing is copied. Audio thread, no allocation.
    void Rehome(float* memory)
    {
        if (external_ != nullptr)
            external_ = memory;
    }
    // For a caller that moves the ring into its own memory right after sizing it (MoveTo): while the ring has no
    // storage and no length, its growth (Reserve, SetLength) only counts the capacity, all of it silence, and the
    // move writes the zeros. Nothing may read or write the samples before that move. A ring with storage, or
    // after the move, Free or Vacate, grows as usual. Inline: every configure asks it of every line.
    void DeferStorage()
    {
        if (!external_ && samples_.GetCount() == 0 && length_ == 0)
            deferred_ = true;
    }
    // True while the ring's samples wait for the move (DeferStorage).
    bool IsDeferred() const { return deferred_; }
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

    // Places one position at p (0 <= p < length): callers that carry a position through several runs in place.
    void SetReadPosition(int32_t p) { readPosition_ = p; }
    void SetWritePosition(int32_t p) { writePosition_ = p; }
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
    // SetLength and Reserve past their unchanged cases.
    bool Resize(int32_t n, bool silent, bool zeroMemory);
    void Grow(int32_t capacity);
    // The own storage at capacity floats, allocated to fit.
    void SizeSamples(int32_t capacity);
    ZFloatArray samples_;
    float* external_ = nullptr;  // the caller's memory, when the samples live there
    int32_t externalCapacity_ = 0;
    int32_t externalRoom_ = 0;  // floats at external_ the caller lent (the capacity of the last MoveTo)
    int32_t deferredCapacity_ = 0;  // the capacity counted while deferred_
    bool deferred_ = false;
    int32_t length_ = 0;
    int32_t writePosition_ = 0;
    int32_t readPosition_ = 0;
};
