#pragma once
// One late-reflection generator of the reverb module: the parameters of one Late panel, the processor tree
// built from its algorithm text with one build context per channel, the inputs of the last build and the
// error text of the last failed one. The module holds six (L0..L5).
//
// Threads: the tree and the contexts are touched only by the module's update, reset and block processing (audio
// thread or under the processing lock). The error text is written there and read by the editor: it passes
// under a short lock.

#include "library/core/threads/ZLock.h"
#include "library/modules/reverb/ZBalanceValue.h"
#include "library/modules/reverb/ZDecayEnergy.h"
#include "library/modules/reverb/ZReverbGeneratorBase.h"
#include "library/modules/reverb/algorithm/ZAlgorithmNode.h"
#include "library/params/parameters/ZStepParameterBlock.h"
#include "library/params/parameters/ZTextListParameter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The per-channel build contexts of a generator and the root of its processor tree (owned).
class ZAlgorithmContextArray
{
public:
    ZAlgorithmContextArray() = default;
    ZAlgorithmContextArray(const ZAlgorithmContextArray&) = delete;
    ZAlgorithmContextArray& operator=(const ZAlgorithmContextArray&) = delete;
    ~ZAlgorithmContextArray();

    // count contexts: new ones start with the default settings copy; those beyond count are destroyed.
    void SetCount(int32_t count);
    // Frees every context (keepObjects: only empties the slots' count); freeStorage releases the array.
    void Clear(bool keepObjects, bool freeStorage);
    int32_t GetCount() const { return int32_t(contexts_.size()); }
    ZAlgorithmBuildContext& operator[](int32_t i) { return *contexts_[size_t(i)]; }
    // The settings copy a new context starts with (and Reset restores): count 4, decay 1, rate 0, channels 1,
    // size 0.5, seed -1, delay max 1, both sparse values 1, pitch shift 12, the rest 0.
    static ZAlgorithmSettings DefaultSettings();
    // Restores every context's settings copy to the defaults and its cursors to 0, so that the next fill
    // reports a change.
    void ResetSettings();

    // Exchanges root and contexts with other (a tree built elsewhere comes in whole). No allocation.
    void Swap(ZAlgorithmContextArray& other)
    {
        root.swap(other.root);
        contexts_.swap(other.contexts_);
    }

    std::unique_ptr<ZAlgorithmNode> root;

private:
    std::vector<std::unique_ptr<ZAlgorithmBuildContext>> contexts_;
};

class ZLateReflections
{
public:
    static constexpr int32_t kOrderCount = 9;
    static const char* const kOrderNames[kOrderCount];

    ZLateReflections();
    ZLateReflections(const ZLateReflections&) = delete;
    ZLateReflections& operator=(const ZLateReflections&) = delete;
    ~ZLateReflections();

    // The error text of the last build (empty after a good one). Any thread; takes the short lock.
    ZString GetErrorText() const;
    void SetErrorText(const ZString& text);

    ZReverbGeneratorBase base;
    ZAlgorithmContextArray holder;

    // The tree a rebuild replaced while the generator ran: it keeps processing and fades out over fadeLength
    // samples, so that its tail is not cut. Audio thread only.
    std::unique_ptr<ZAlgorithmNode> fadingRoot;
    int32_t fadePosition = 0;
    int32_t fadeLength = 0;
    // root starts fading out over length samples, with the running tree's level correction (fadingEnergy).
    void StartFadingOut(std::unique_ptr<ZAlgorithmNode> root, int32_t length)
    {
        fadingRoot = std::move(root);
        fadePosition = 0;
        fadeLength = length;
        fadingEnergy = decayEnergy;
    }
    // The replaced tree (maybe none) and its correction end.
    std::unique_ptr<ZAlgorithmNode> TakeFadingRoot()
    {
        fadingEnergy.Forget();
        return std::move(fadingRoot);
    }
    bool fadeAllowed = false;  // set by the update while the generator was running before the build
    bool rebuildWaiting = false;  // inputs changed while a background build ran: build again when it ends
    // The newest tree's lines start empty: its input fades in over inputFadeLength samples, inputFadePosition of
    // them done, so that what it passes on starts from silence wherever its delays put it. Audio thread only.
    int32_t inputFadePosition = 0;
    int32_t inputFadeLength = 0;
    // The count and seed the running tree was built and configured with: its contexts keep them until a new
    // tree takes over, so that a sweep of either never regenerates the running tree's values.
    int32_t treeCount = 0;
    int32_t treeSeed = 0;
    // The memory the newest accepted tree was judged to take (0 without one): the module's trees share one budget.
    // Written by the thread that judged the tree, read by the builds of the other generators.
    std::atomic<int64_t> treeBytes{0};
    // While its output is not heard (its mix balance or, in parallel, its volume rests at 0) the tree runs on
    // silence until its output has stayed silent a while, then sleeps: it does not run, and wakes with silent
    // lines, as it would have run them. A reset leaves the lines silent. Audio thread only.
    bool asleep = true;
    // The tree was last configured or built asleep and unheard: its lines may lie in memory left unwritten, which
    // they leave for written memory when the generator is heard again (TakeWrittenRoom). Audio thread only.
    bool roomUnwritten = false;
    int32_t quietSamples = 0;
    // Takes back the level step of a decay change while the lines' energy follows it; fadingEnergy goes on for the
    // replaced tree while it fades out (dropped at the swap, its level would step; StartFadingOut and
    // TakeFadingRoot keep the two together). Audio thread only.
    ZDecayEnergy decayEnergy;
    ZDecayEnergy fadingEnergy;

    // Inputs of the last build.
    ZString builtText;
    uint32_t builtTextVersion = 0;
    bool built = false;  // the stored inputs are valid
    int32_t builtCount = 0;
    int32_t builtPanic = 0;
    double builtParameters[3] = {0.0, 0.0, 0.0};

    // The panel's numbers, built with the generator and lent to its parameters (declared before them, so that they
    // outlive them): one block instead of a heap block per number, six generators a module.
    struct Values
    {
        Values();
        ZBoundTime length, predelay;
        ZBoundPercent size, cross, depth;
        ZBoundGain volume;
        ZBoundPanorama panorama;
        ZStereoWidthValue widening;
        ZBoundLogFrequency rate;
        ZBoundDouble highPassFrequency, lowPassFrequency;
        ZQuarticValue highPassQ, lowPassQ;
        ZBoundDouble dampLow;
        ZBoundLogFrequency dampLowFrequency;
        ZBoundDouble dampLowQ;
        ZBoundDouble dampHigh;
        ZBoundLogFrequency dampHighFrequency;
        ZBoundDouble dampHighQ;
        ZBoundDouble param1, param2, param3;
        ZBoundPercent delayMin, delayMax;
        ZBoundSignedDouble pitchShift;
        ZBoundPercent focusDelay, widthDelay, focusIn, widthIn, focusOut, widthOut;
    };
    Values values;

    // Panel parameters, in registration order.
    ZTabParameter tab;
    ZPanelParameter late;
    ZSwitchParameter earlySwitch;
    ZTimeParameter length;
    ZIntegerParameter complexity;
    ZPercentParameter size;
    ZTimeParameter predelay;
    ZGainParameter volume;
    ZPanParameter panorama;
    ZValueParameter widening;
    ZPercentParameter cross;
    ZBalanceParameter input;
    ZBalanceParameter output;
    ZSwitchParameter invert;
    ZPanelParameter modulation;
    ZPercentParameter depth;
    ZFrequencyParameter rate;
    ZPanelParameter highPass;
    ZLogFrequencyParameter highPassFrequency;
    ZValueParameter highPassQ;
    ZPanelParameter lowPass;
    ZLogFrequencyParameter lowPassFrequency;
    ZValueParameter lowPassQ;
    ZPanelParameter dampLowEnabled;
    ZDecibelParameter dampLow;
    ZFrequencyParameter dampLowFrequency;
    ZValueParameter dampLowQ;
    ZIntegerParameter dampLowSparse;
    ZPanelParameter dampHighEnabled;
    ZDecibelParameter dampHigh;
    ZFrequencyParameter dampHighFrequency;
    ZValueParameter dampHighQ;
    ZIntegerParameter dampHighSparse;
    ZPanelParameter designer;
    ZTextListParameter algorithm;
    ZIntegerParameter seed;
    ZValueParameter param1;
    ZValueParameter param2;
    ZValueParameter param3;
    ZPercentParameter delayMin;
    ZPercentParameter delayMax;
    ZSignedValueParameter pitchShift;
    ZListParameter orderDelay;
    ZPercentParameter focusDelay;
    ZPercentParameter widthDelay;
    ZListParameter orderIn;
    ZPercentParameter focusIn;
    ZPercentParameter widthIn;
    ZListParameter orderOut;
    ZPercentParameter focusOut;
    ZPercentParameter widthOut;
    ZIntegerParameter panic;
    ZSwitchParameter unrelated;
    ZSwitchParameter unrelatedSeed;

    // Editor seam: the status caption while an editor shows it (the editor layers set it).
    class StatusView
    {
    public:
        virtual ~StatusView() = default;
        virtual void SetStatusMarkup(const ZString& markup) = 0;
    };
    StatusView* statusView = nullptr;

private:
    mutable ZLock errorLock_;
    ZString errorText_;
};
