#pragma once
// One analysed signal of a spectrum analyser: per resolution level the frame being filled, the half-band
// low-pass that feeds the next level and an accumulator for each curve slot that is switched on (AP0 .. AP3),
// the samples the audio thread handed over and not yet analysed, and the listeners told after every level-0
// frame. Sources and listeners know each other both ways, so whichever dies first unlinks itself.
//
// Threads. The lock guards the levels, the published settings and the accumulators: the analysing thread holds
// it while a frame is accumulated, readers while they copy a spectrum. The hand-over is lock-free: the audio
// thread only pushes into it.

#include "library/core/containers/ZArray.h"
#include "library/core/threads/ZLock.h"
#include "library/dsp/analysis/ZSpectrumAverager.h"
#include "library/dsp/common/ZSampleHandOver.h"
#include "library/kernels/ZFilterKernels.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZSpectrumSource;

// Told after each level-0 frame of a source it listens to, on the analysing thread, with the source's lock held.
class ZSpectrumListener
{
public:
    ZSpectrumListener() = default;
    ZSpectrumListener(const ZSpectrumListener&) = delete;
    ZSpectrumListener& operator=(const ZSpectrumListener&) = delete;
    // Leaves every source it listens to (the first registration in each).
    virtual ~ZSpectrumListener();

    virtual void OnSpectrum(ZSpectrumSource& source) { (void)source; }
    // The sources this listener is registered with, once per registration, in order.
    const std::vector<ZSpectrumSource*>& GetRegistrations() const { return registrations_; }

private:
    friend class ZSpectrumSource;
    std::vector<ZSpectrumSource*> registrations_;
};

class ZSpectrumSource
{
public:
    static constexpr int32_t kLevels = 5;
    static constexpr int32_t kKinds = 4;

    struct Level
    {
        ZFloatArray frame;
        int32_t fill = 0;
        ZFilterSectionState lowPass[4] = {};
        bool odd = false;  // the decimation phase of the next level's feed
        std::unique_ptr<ZSpectrumAverager> averagers[kKinds];
        int64_t frames = 0;  // analysed so far
    };

    ZSpectrumSource() = default;
    ZSpectrumSource(const ZSpectrumSource&) = delete;
    ZSpectrumSource& operator=(const ZSpectrumSource&) = delete;
    // Unlinks every listener (the first registration of this source in each).
    ~ZSpectrumSource();

    // Registering twice registers twice.
    void AddListener(ZSpectrumListener& listener);
    const std::vector<ZSpectrumListener*>& GetListeners() const { return listeners_; }
    // Every listener in registration order. Caller holds the lock.
    void NotifyListeners();

    // The level's frame of fftSize samples, fill 0, its low-pass state zeroed and every accumulator set up.
    void SetupLevel(int32_t level, int32_t frames, int32_t fftSize, double framesPerSecond);
    // Frees the level's frame and accumulators.
    void FreeLevel(int32_t level);
    // The accumulator of a curve slot at a level, or null when the slot is off.
    ZSpectrumAverager* GetAccumulator(int32_t level, int32_t slot) const
    {
        return level >= 0 && level < kLevels && slot >= 0 && slot < kKinds ? levels[level].averagers[slot].get()
                                                                           : nullptr;
    }

    ZLock lock;
    double averageLength = 0.3;
    int32_t overlapLength = 0;
    bool multiResolution = false;
    bool logValues = true;
    Level levels[kLevels];
    // The decimation low-pass state of the analyser's input rate reduction and its phase.
    ZFilterSectionState decimation[4] = {};
    int32_t decimationPhase = 0;
    // What the audio thread handed over for the analysing thread.
    ZSampleHandOver handOver;

private:
    friend class ZSpectrumListener;
    std::vector<ZSpectrumListener*> listeners_;
};
