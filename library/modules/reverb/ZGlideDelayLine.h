#pragma once
// The predelay line of every reverb generator and of the reverb's global output: a power-of-two ring whose
// delay changes glide at constant speed (heard as a short pitch change) instead of jumping (a click).
//
// Audio thread: SetDelay and Process allocate only when the ring must grow beyond its reserve. One processing
// path owns a line.

#include "library/core/containers/ZArray.h"
#include "library/dsp/common/ZLargePageArena.h"
#include "library/modules/reverb/ZRingDelay.h"

#include <cstdint>

class ZGlideDelayLine
{
public:
    ZGlideDelayLine() = default;
    ~ZGlideDelayLine();
    ZGlideDelayLine(const ZGlideDelayLine&) = delete;
    ZGlideDelayLine& operator=(const ZGlideDelayLine&) = delete;

    // Sets the delay in samples; true when anything changed. A change glides from the current distance. A delay
    // below 1 glides to the undelayed sound and turns the line off there: it hears nothing then, so the delay
    // after it glides from the signal, not from what the ring held before (nor, for a line never used, from
    // silence: the sound went on undelayed).
    bool SetDelay(int32_t samples)
    {
        // The same delay again (most blocks) changes nothing.
        if (samples == delay_ && samples >= 1 && size_ > 0 && !resetPending_)
            return false;
        return ChangeDelay(samples);
    }
    // Delays n samples in place. Steady (most blocks) the whole block at the fixed lag, inline in the caller.
    void Process(float* buffer, int32_t n)
    {
        if ((delay_ <= 0 && glideLeft_ <= 0) || size_ == 0 || n <= 0)
            return;
        if (resumePending_)
            Resume(buffer, n);
        if (glideLeft_ <= 0)
            ProcessFixed(buffer, n);
        else
            ProcessGliding(buffer, n);
    }
    // Forgets cursors, delay and glide, keeping the storage: the next SetDelay is a first use.
    void Empty();
    // Storage for delays up to longestDelay samples, the ring kept: neither the first use nor a growth up to it
    // allocates. The reserve takes memory only where audio reaches it, but the pages a ring for expectedDelay uses
    // are written now, so that a first use at it faults no page on the audio thread. Set-up (the reserve is mapped
    // here, not on the audio thread).
    void Reserve(int32_t longestDelay, int32_t expectedDelay = 0);
    // The next SetDelay empties the ring first (and starts as a first use).
    void RequestReset() { resetPending_ = true; }

    int32_t GetDelay() const { return delay_; }
    // Turned off since its last reset, with nothing pending: an owner passing the sound undelayed need not say so
    // again.
    bool IsOff() const { return delay_ <= 0 && resumePending_ && !resetPending_; }
    int32_t GetRingSize() const { return size_; }
    bool IsGliding() const { return glideLeft_ > 0; }
    int32_t GetGlideLeft() const { return glideLeft_; }
    double GetGlideSpeed() const { return speed_; }

private:
    // Enlarges the ring to newSize keeping the samples in order; the newest lies just before the write index.
    void Grow(int32_t newSize);
    void ProcessFixed(float* buffer, int32_t n)
    {
        const int32_t mask = size_ - 1;
        const int32_t lag = ((write_ - read_) & mask) == 0 ? size_ : ((write_ - read_) & mask);
        DelayThroughRing(samples_, size_, write_, lag, buffer, n);
        read_ = (read_ + n) & mask;
        write_ = (write_ + n) & mask;
    }
    void ProcessGliding(float* buffer, int32_t n);
    // Back on after an off stretch, at the first block: over sound, the ring holds its first sample, continuing
    // the undelayed sound the glide starts from; over silence the ring is silent too and the delay is whole at
    // once, as set up front (a glide from none would bring the first sound after the silence early).
    void Resume(const float* buffer, int32_t n);
    // The newest `count` samples written are silence (no more than kDelaySilence each), looked at newest first.
    bool HistorySilent(int32_t count) const;
    // At the new delay at once, over a silent ring.
    void JumpTo(int32_t d);
    // The ring now uses its first `used` floats: where they lie in the reserve, they are noted as written.
    void NoteUsed(int32_t used)
    {
        if (samples_ == reserve_.data() && used > reserveUsed_)
            reserveUsed_ = used;
    }
    void GiveBackReserve();
    bool ChangeDelay(int32_t samples);
    // Puts the glide position where the read cursor is (a glide under way keeps its own) and returns the
    // distance it keeps behind the writes.
    double GlideFromHere();
    // A glide from distance `from` to the delay `to` (0: the undelayed sound), from the glide position.
    void StartGlide(double from, int32_t to);

    // The ring's storage: the reserve, mapped apart and unwritten beyond what the ring has used (an output predelay
    // at its few milliseconds holds a page or two of its second's room), or the heap room a first use or a growth
    // past the reserve took on the audio thread (the reserve then stays until the next set-up or the end).
    float* samples_ = nullptr;
    int32_t room_ = 0;  // floats at samples_
    ZLargePageFloats reserve_;
    ZFloatArray grown_;
    // Floats at the reserve's start that audio may have written since it was taken; beyond them the reserve reads
    // zero, so that a growth into it writes none of its pages before audio does.
    int32_t reserveUsed_ = 0;
    int32_t size_ = 0;  // power of two, 0 before first use
    int32_t delay_ = 0;
    int32_t write_ = 0;
    int32_t read_ = 0;
    double glidePosition_ = 0.0;
    double speed_ = 0.0;
    int32_t glideLeft_ = 0;
    bool resetPending_ = false;
    // Set by an off stretch and kept through the delay that ends it: the first block fills the ring (its samples
    // are from before the stretch, and replayed would sound long after their time).
    bool resumePending_ = false;
};
