#pragma once
// The integer-sample delay of the framework: bypass latency lines, band alignment, the oversampler's channel
// state, the dynamics processor's audio path, reverb nodes and modulator inputs.

#include "library/core/containers/ZArray.h"

#include <cstdint>

// A mono delay of a whole number of samples. A changed delay keeps the stored history, stretched or compressed
// to the new length (no click-free guarantee). A fresh line passes samples through until its first SetDelay.
// Not thread-safe: one processing path owns a line.
class ZDelayLine
{
public:
    ZDelayLine() = default;
    ZDelayLine(const ZDelayLine&) = delete;
    ZDelayLine& operator=(const ZDelayLine&) = delete;
    virtual ~ZDelayLine() { Free(); }

    // Stores samples as the requested delay and sets the delay to max(samples, 1), resizing the ring and
    // keeping its content; a requested delay of 0 or less passes samples through unchanged. True when the
    // delay changed. Allocates: set-up only, under the owner's processing lock.
    bool SetDelay(int32_t samples);

    // A ring of max(n, 1) samples, write position 0, content neither cleared nor stretched (the reverb nodes'
    // fractional reads). False when n equals the delay. Allocates: set-up only.
    bool SetLength(int32_t n);

    // destination[i] = input delayed by the delay; source may equal destination. Audio thread, no allocation.
    void Process(const float* source, float* destination, int32_t count);
    void ProcessInPlace(float* buffer, int32_t count);

    // Rotates the ring so that the oldest sample is at index 0 and the position is 0. May allocate.
    void Linearize();

    // The value between ring[index] and ring[index + 1] at fraction (0 <= fraction < 1), read through a
    // 37-tap windowed sinc; indexes wrap at the ring length. 0 without storage. Audio thread, no allocation.
    float ReadSinc(int32_t index, double fraction) const;

    // Releases the ring; delay, requested delay and position become 0 and the line passes samples through.
    void Free();
    // As Free, but the storage stays (zeroed): no allocation and no free, audio thread allowed.
    void Clear();
    // Storage for delays of up to n samples, kept until Free: SetDelay within it allocates nothing and frees
    // nothing, so the delay can follow automation on the audio thread. Allocates: set-up only.
    void Reserve(int32_t n);

    int32_t GetDelay() const { return delay_; }
    int32_t GetRequestedDelay() const { return requested_; }
    int32_t GetPosition() const { return position_; }
    int32_t GetSize() const { return storage_.GetCount(); }
    int32_t GetCapacity() const { return storage_.GetCapacity(); }
    const float* GetStorage() const { return storage_.Items(); }
    float* GetStorage() { return storage_.Items(); }

private:
    // Copies count ring samples from the position (wrapping at the delay) to out.
    void ReadRing(float* out, int32_t count) const;
    // Stores count input samples (count <= delay) at the position and advances it.
    void WriteRing(const float* in, int32_t count);
    // Chunks of at most chunk samples through a stack scratch block.
    void ProcessChunksInPlace(float* buffer, int32_t count, int32_t chunk);
    void SwapPerSample(const float* source, float* destination, int32_t count);

    ZFloatArray storage_;
    int32_t reserved_ = 0;  // the longest delay the storage holds without reallocating; 0: none reserved
    int32_t delay_ = 0;
    int32_t requested_ = 0;
    int32_t position_ = 0;
};
