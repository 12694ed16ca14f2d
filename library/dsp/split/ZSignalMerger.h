#pragma once
// Combines one input of the mixer module (A) with the mix of the inputs before it (B) and writes the result back
// into B. The mode forms a signal T from A and B; the mix amount then blends T into B: 0 leaves B, 1 adds T,
// 2 replaces B by T, values between crossfade.
//
// | mode | name                          | T                                                    |
// |------|-------------------------------|------------------------------------------------------|
// | 0    | "Mix"                         | A                                                    |
// | 1    | "Frequency modulation"        | B through a delay modulated by A                     |
// | 2    | "Frequency modulation (abs)"  | B through a delay modulated by abs(A)                |
// | 3    | "Ring modulation"             | A x B                                                |
// | 4    | "Frequency shift"             | the single-sideband product of A and B               |
// | 5    | "Maximization"                | max(A, B)                                            |
// | 6    | "Convolution"                 | running sum of abs(A) x B over a window              |
// | 7    | "Sync"                        | A re-timed to the rising zero crossings of B         |

#include "library/core/containers/ZArray.h"
#include "library/dsp/delay/ZDelayLine.h"
#include "library/kernels/ZFilterKernels.h"

#include <cstdint>

// 10 ms in samples: the delay unit the mixer passes as maxDelay.
int32_t MergerMaxDelay(double sampleRate);

class ZSignalMerger
{
public:
    static constexpr int32_t kPiece = 256;  // samples per piece; four stack buffers of it at most

    // A ring of the modulated delays with its read parameters.
    struct Ring
    {
        ZDelayLine line;
        int32_t reach = 5;  // t: 5 for the cubic read, 39 for the sinc read
        int32_t usable = 0;  // R - t
        bool sinc = false;
        double length = 0.0;  // R
        double readOffset = 0.0;  // R - t + floor(t / 2)
    };

    ZSignalMerger() = default;
    ZSignalMerger(const ZSignalMerger&) = delete;
    ZSignalMerger& operator=(const ZSignalMerger&) = delete;
    ~ZSignalMerger();

    // Stores the five values and, for modes 1 to 7, prepares the mode's state (cleared). Mode 0 allocates
    // nothing. Set-up path; allocates.
    void Setup(int32_t channels, double sampleRate, int32_t mode, int32_t maxDelay, bool sincRead);
    // A and B hold channels pointers of n samples; B is read and overwritten, A is only read. Mix and depth
    // ramp by their steps per sample when their flags are set. Audio thread: no allocation.
    void Process(const float* const* a, float* const* b, int32_t n, double mixStart, double mixStep, bool mixRamp,
                 double depthStart, double depthStep, bool depthRamp);
    // Mixes t[c][0 .. n) into b[c][offset .. offset + n) for every channel.
    void Mix(const float* const* t, float* const* b, int32_t n, int32_t offset, double mix, double mixStep,
             bool mixRamp) const;
    static void MixChannel(const float* t, float* b, int32_t n, double mix, double mixStep, bool mixRamp);

    // Interpolating reads of a ring at relative position x <= 0 (0: the base delay behind the newest sample).
    static float ReadCubic(const Ring& ring, double x);
    static float ReadSinc(const Ring& ring, double x);

    int32_t GetChannels() const { return channels_; }
    int32_t GetMode() const { return mode_; }
    int32_t GetMaxDelay() const { return maxDelay_; }
    const Ring& GetRing(int32_t channel) const { return state_[channel]->ring; }

private:
    struct Channel
    {
        Ring ring;  // modes 1, 2 and 7
        ZFilterSectionState hilbertA[8] = {};  // mode 4
        ZFilterSectionState hilbertB[8] = {};
        ZDelayLine windowA;  // mode 6
        ZDelayLine windowB;
        float syncPrevA = 0.0f;  // mode 7
        float syncPrevB = 0.0f;
        double syncCounter = 0.0;
        double syncDelay = 0.0;
    };

    void ProcessPiece(int32_t channel, const float* a, float* b, int32_t k, double depth, double depthStep,
                      bool depthRamp, float* t);

    bool sincRead_ = false;
    int32_t channels_ = 0;
    double sampleRate_ = 0.0;
    int32_t maxDelay_ = 0;
    bool setupFlag_ = false;
    int32_t mode_ = 0;
    int32_t windowLimit_ = 1;  // mode 6: the longest window, reached at depth 1; prepared in Setup
    ZFilterCoefficients hilbert_[8];
    ZOwnedPtrArray<Channel> state_;
};
