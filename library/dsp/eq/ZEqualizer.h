#pragma once
// The parametric equaliser of the framework: an ordered list of bands, optional high-pass and low-pass cut
// cascades, the filter sections designed from them and the response graphs. Modules embed it; the side-chain
// filter derives its side-chain equaliser from it, and the dynamic equaliser uses its update.
//
// Threads: the GUI thread edits the bands; designs run under the owner's processing lock (the lock pointer), so
// the audio thread never sees a half-designed section list. Designing allocates (the section list grows); the
// audio thread only reads the sections.

#include "library/core/strings/ZKeywordTable.h"
#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZLock.h"
#include "library/dsp/eq/ZEqBand.h"
#include "library/dsp/eq/ZEqSectionList.h"
#include "library/dsp/eq/ZEqShapeGraph.h"
#include "library/dsp/eq/ZEqualizerGraph.h"
#include "library/dsp/eq/ZGraphSettings.h"
#include "library/dsp/filters/ZFilterStateBlock.h"

#include <atomic>
#include <cstdint>

class ZOversamplerChannel;
struct ZStoreContext;

// The control that shows an equaliser; the editor layer implements it.
class ZEqualizerView
{
public:
    virtual ~ZEqualizerView() = default;
    // GUI thread.
    virtual void Invalidate() = 0;
};

// Whoever binds parameters to the bands' fields (a layer above): told each time the band list was set up, so
// that a group keeps editing its band.
class ZEqBandBinder
{
public:
    virtual ~ZEqBandBinder() = default;
    virtual void BindToBands() = 0;
};

// The values of a cut filter's two parameters, owned by the module's panel and bound here: the frequency as
// log10 Hz and the slope 0 .. 11 (0 off, 1 first order, 2 .. 11 cascades of 1 .. 10 sections). A filter
// without a bound frequency is never active.
struct ZEqCutFilter
{
    double* logFrequency = nullptr;
    int32_t* slope = nullptr;

    bool IsLinked() const { return logFrequency != nullptr; }
};

class ZEqualizer
{
public:
    static constexpr double kMinX = 1.3010299956639813;  // log10 20
    static constexpr double kMaxX = 4.301029995663981;  // log10 20000
    static constexpr double kMinGainDb = -24.0;
    static constexpr double kMaxGainDb = 24.0;
    // The cut filters' slope names, index 0 .. 11, as stored.
    static const char* const kHighPassSlopeNames[12];
    static const char* const kLowPassSlopeNames[12];
    // Their keyword tables, for every reader and writer of the stored slope texts. Any thread.
    static ZKeywordTable<12>& HighPassSlopes();
    static ZKeywordTable<12>& LowPassSlopes();

    ZEqualizer();
    ZEqualizer(const ZEqualizer&) = delete;
    ZEqualizer& operator=(const ZEqualizer&) = delete;
    virtual ~ZEqualizer();

    // Stores channels and sample rate, copies every band's edited values into its effective values and asks
    // the response graph to recompute. Set-up.
    virtual void Prepare(int32_t channelCount, double sampleRateHz);
    // Designs the high-pass and low-pass cascades from the cut filters and posts the changed event. Set-up or
    // GUI thread, under the owner's lock.
    virtual void Update();
    // Zeroes a channel's filter memory: one state per section in use and both cascades' states.
    virtual void ResetState(ZOversamplerChannel& channel);
    // When the sections were redesigned, clears the flag and invalidates the attached view. GUI thread.
    virtual void NotifyChanged();

    // The band-count set-up: when forced or when the band count differs from the list's length, creates bands
    // up to the count, truncates the list to it and lays the bands out; then copies every band's edited values
    // into its effective values; then the band binder re-binds. Set-up or GUI thread.
    void SetupBands(bool force);
    // Points every band's own response graph at this equaliser (after bands were created or loaded).
    void AdoptBands();

    // Appends the sections of one band behind the first fill sections of list and advances fill. Reads the
    // band's effective values, the listen state, the frequency factor, the gain curve and the parallel mode.
    void AddBandSections(ZEqBand& band, ZEqSectionList& list, int32_t& fill, float allBandGain);

    // Saves or loads the band points ("Graph"), the frequency areas and their rows ("Areas"), the auto-listen
    // switch and the cut filters.
    void StoreGraphSettings(const ZStoreContext& context);
    // The graph's frequency areas and their rows.
    ZGraphSettings graphSettings;

    // Whether a band is being auditioned (auto-listen or width drag with a listened band) or the frequency
    // probe is active.
    bool IsAuditioning() const { return (autoListen || widthDrag) && listenBand >= 0; }

    ZEqualizerGraph& GetBandGraph() { return bandGraph_; }
    ZEqBandVector& Bands() { return bandGraph_.Bands(); }
    int32_t GetBandListLength() const { return bandGraph_.GetBandCount(); }
    ZEqBand& GetBand(int32_t index) const { return bandGraph_.GetBand(index); }
    ZEqualizerView* GetAttachedView() const { return attachedView_; }
    void AttachView(ZEqualizerView* view) { attachedView_ = view; }
    EqShapeGraphCurve& GetShapeGraph(int32_t channel) { return shapeGraphs_[channel & 1]; }
    ZEvent24& GetChangedEvent() { return changedEvent_; }
    // Queued (at most one pending) by band parameters off the audio thread after a band edit; sender the parameter.
    ZEvent24& GetBandChangeEvent() { return bandChangeEvent_; }
    ZLock& GetOwnLock() { return ownLock_; }

    int32_t bandCount = 0;  // bands 0 .. count - 1 are designed
    bool alternativeMode = false;  // parallel combination of the bands (with modeValue)
    int32_t modeValue = 0;  // 0 serial; 1 parallel averaged; 2 parallel summed
    bool responseDirty = false;
    // Audition: auto-listen ("AutoListenEnabled") or a width drag plays the listened band alone; the probe
    // replaces every band by one band-pass at the probe frequency.
    bool autoListen = false;
    bool widthDrag = false;
    int32_t listenBand = -1;
    bool probing = false;
    double probeFrequency = 0.0;  // Hz
    double probeLevel = 0.0;  // 0 .. 1, the probe's width
    // dB range of the response graphs.
    const double* symmetricRange = nullptr;  // borrowed
    bool symmetricRangeOn = true;
    int32_t rangeMinimum = -60;
    int32_t rangeMaximum = 20;
    double frequencyFactor = 1.0;  // multiplies every band frequency
    ZLockable* lock = nullptr;  // the owner's processing lock, borrowed; null: no locking
    double sampleRate = 0.0;
    int32_t channels = 1;
    ZEqSectionList sections;
    int32_t sectionsInUse = 0;
    float gainScaleFactor = 1.0f;  // multiplies every band gain; at 1e-10 or below no band is designed
    float gainCurveFactor = 0.0f;  // reshapes band gains, -1 .. 1; 0 keeps them
    bool highPassActive = false;
    bool lowPassActive = false;
    ZFilterStateBlock10 highPass;
    ZFilterStateBlock10 lowPass;
    bool splitFlagEnabled = true;
    bool stereoSplit = false;  // a designed band applies to one channel only while two or more run
    bool recompute = false;  // the response graph reruns the update before its next snapshot
    ZEqCutFilter highPassCut;
    ZEqCutFilter lowPassCut;
    // Set by every band parameter change, any thread; whoever redesigns clears it.
    std::atomic<bool> bandsChanged{false};
    ZEqBandBinder* bandBinder = nullptr;  // borrowed

protected:
    // Designs one cut cascade; returns whether it is active.
    static bool DesignCut(ZFilterStateBlock10& cascade, const ZEqCutFilter& cut, bool highPass, double sampleRate);
    void PostChanged();

private:
    void LayOutBands();

    ZEvent24 changedEvent_;
    ZEvent24 bandChangeEvent_;
    ZEqualizerView* attachedView_ = nullptr;
    ZEqualizerGraph bandGraph_;
    ZLock ownLock_;
    EqShapeGraphCurve shapeGraphs_[2];
};
