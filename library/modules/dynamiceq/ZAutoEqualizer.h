#pragma once
// The automatic equaliser of the dynamic equaliser module. ZAutoEqComparison holds the module's spectrum
// analyser, the capture of a source and a target analysis from the running audio, the adaptation settings and
// their store, and the comparison files; ZAutoEqualizer adds the band fitting and writes the fitted or resonance
// bands into the module's engine.
//
// Threads. The audio thread only hands captured blocks to ZSampleHandOver (lock-free, bounded: a capture
// that is not drained in time loses blocks, the audio thread never waits). Draining into the analyser, the
// capture toggles, the equalisation and the store run on the GUI, host or a worker thread; the band rewrite
// takes the owner's processing lock, which the audio thread only tries.

#include "library/core/threads/ZLock.h"
#include "library/dsp/analysis/ZAnalyzer.h"
#include "library/dsp/common/ZSampleHandOver.h"
#include "library/io/envelope/ZEnvelope.h"
#include "library/modules/dynamiceq/ZAutoEqDesigner.h"
#include "library/params/parameters/ZStandardParameters.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class ZAudioPlugin;
class ZDynamicEqEngine;

class ZAutoEqComparison
{
public:
    static constexpr int32_t kPoints = 1024;
    using Curve = std::array<float, kPoints>;

    ZAutoEqComparison();
    ZAutoEqComparison(const ZAutoEqComparison&) = delete;
    ZAutoEqComparison& operator=(const ZAutoEqComparison&) = delete;
    virtual ~ZAutoEqComparison() = default;

    // The owner module's parameter definition: the owner, the analyser's defaults and, when automatic, the
    // target envelope and the comparison file type.
    void Setup(ZAudioPlugin* owner, bool isAutomatic);
    // Defines "Smoothness" (key "smooth") with the owner as its owner.
    void DefineSmoothness(ZAudioPlugin* owner);
    // Rate of the analyser (with the Smoothness setting); nothing more below 1 Hz. The analyser is laid out only
    // once something reads it: a capture, or its EnableWhenHidden feed. Until then the rate is only kept.
    void SetSampleRate(double rate, bool force);
    // The capture queue's room, made with the first capture action (a megabyte, which most instances never use),
    // and the analyser laid out for the rate, before Capturing is first set. Not on the audio thread: allocates
    // once.
    void PrepareCapture();
    // The analyser has been laid out for a rate (a capture was prepared, or it is fed while hidden). Control thread.
    bool IsAnalyzerPrepared()
    {
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        return analyzerPrepared_;
    }
    void OnSmoothnessChanged();

    // Switching on starts a capture, switching off finishes it. The source capture fills TargetAnalysis and the
    // target capture SourceAnalysis, as the stored keys name them.
    void ToggleSourceCapture(bool sideChain);
    void ToggleTargetCapture();
    // Audio thread: while a capture runs, the block's signal (by the analyser's channel mode) into the queue.
    void FeedCapture(const float* const* channels, int32_t n, int32_t channelCount);
    // Consumer side: the queued capture into the analyser.
    void DrainCapture();
    // The capture source's average as 1024 linear magnitudes on the display scale.
    void CopyAnalysis(Curve& curve);

    virtual void UpdatePanel() {}
    virtual bool UpdateEngineFlags() { return false; }
    virtual void Equalize(float* curve, int32_t count) = 0;
    virtual void FindResonances(float* curve, int32_t count) = 0;
    virtual void Store(ZStoreContext& context);

    // "Perform equalize": both analyses compared and equalised. Returns the text a window would show (the
    // information or error message); empty when it equalised or had nothing to compare.
    ZString PerformEqualize(bool separate);
    // The analysis as the comparison takes it: smoothed, scaled to its maximum, in dB.
    void PrepareForComparison(const Curve& analysis, Curve& out) const;
    // Power average over a window Smoothness decades wide.
    void SmoothCurve(float* curve) const;

    // Comparison files ("Ideal analysis files") in the user data folder's "Comparisons" folder: the target
    // analysis under a name. A name that would leave the folder, and a file that cannot be read or holds no
    // analysis, throw ZException; a failed load keeps the current analysis.
    ZString GetComparisonFolder() const;
    ZString ComparisonPath(const ZString& name) const;
    void SaveComparison(const ZString& name);
    void LoadComparison(const ZString& name);

    ZAnalyzer analyzer;
    int32_t captureSource = 2;
    ZSampleHandOver captureQueue;
    ZValueParameter smoothness;
    Curve SourceAnalysis{};
    bool SourceAnalysisDefined = false;
    Curve TargetAnalysis{};
    bool TargetAnalysisDefined = false;
    ZBoundDouble AdaptionFrequencyMin;
    ZBoundDouble AdaptionFrequencyMax;
    ZBoundDouble SpaceInMixLimit;
    bool NeverAmplify = false;
    ZEnvelope AutoEqEnvelope;
    ZEnvelope TargetEnvelope;
    std::atomic<bool> Capturing{false};
    bool SourceCaptureRunning = false;
    std::atomic<bool> CaptureFromSideChain{false};
    bool TargetEnvelopeShown = false;
    bool ShapeGraphSuppressed = false;
    bool isAutomatic = false;
    ZString comparisonFileDescription;
    ZString comparisonFileType;
    // Successful equalisations (the editor panel's refresh follows it).
    std::atomic<int32_t> equalizedCount{0};
    double SampleRate = 0.0;

protected:
    ZAudioPlugin* owner_ = nullptr;
    ZLock lock_;  // the toggles, the set-up and the drain

private:
    void FinishOrStart(bool source, bool sideChain);
    // Feeds the analyser what is queued, bounded; lock_ held.
    void DrainQueuedLocked();
    // PrepareCapture and the analyser's layout for SampleRate; lock_ held.
    void PrepareCaptureLocked();
    void SetAnalyzerRateLocked(bool force);
    std::vector<float> drain_;
    // A capture has been prepared: the analyser follows the rate from then on. Both under lock_.
    bool analyzerWanted_ = false;
    bool analyzerPrepared_ = false;
};

class ZAutoEqualizer : public ZAutoEqComparison
{
public:
    ZAutoEqualizer();

    bool UpdateEngineFlags() override;
    void Equalize(float* curve, int32_t count) override;
    void FindResonances(float* curve, int32_t count) override;
    void Store(ZStoreContext& context) override;
    // Shapes a correction curve in place; outside 3.4e38 extends the edge values.
    void ShapeCorrection(float* curve, double outside);
    // The transfer of AutoEqEnvelope at x (0 .. 1), its points joined by straight segments.
    double EnvelopeAt(double x) const;

    bool DisablePassNotchNotStored = false;
    bool DisablePassNotch = false;
    bool ResonancePeakFilters = false;
    ZAutoEqDesigner designer;
    int32_t MaxAdaptionBars = 4;  // 1 .. 32
    int32_t AdaptionAlgorithm = 0;  // 0 "Default", 1 "Optimized"
    ZDynamicEqEngine* engine = nullptr;
    // The fitted bands of the last equalisation.
    std::vector<ZAutoEqFit> lastFit;

    static const char* const kAlgorithmNames[2];
};
