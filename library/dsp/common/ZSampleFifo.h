#pragma once
// A first-in first-out queue of float samples on a power-of-two ring.

#include "library/core/containers/ZArray.h"

#include <cstdint>

class ZSampleFifo
{
public:
    ZSampleFifo() = default;
    ZSampleFifo(const ZSampleFifo&) = delete;
    ZSampleFifo& operator=(const ZSampleFifo&) = delete;

    // Room for at least n samples without growing. Allocates: set-up only.
    void Reserve(int32_t n);
    // Appends; grows (allocating) only when the queue would exceed its room.
    void Write(const float* samples, int32_t n);
    void WriteConstant(float value, int32_t n);
    // Takes up to n samples; returns how many were taken.
    int32_t Read(float* samples, int32_t n);
    // Drops the queued samples and keeps the storage.
    void Clear()
    {
        read_ = 0;
        fill_ = 0;
    }
    // Releases the storage.
    void Free();
    // Makes the queued samples contiguous, the oldest at index 0.
    void Linearize();

    int32_t GetFill() const { return fill_; }
    int32_t GetCapacity() const { return buffer_.GetCount(); }

private:
    void Grow(int32_t needed);

    ZFloatArray buffer_;
    int32_t read_ = 0;
    int32_t fill_ = 0;
};
