#pragma once
// One early-reflection generator of the reverb module: up to 64 taps per channel set, each a time (fraction of
// Length) and a level, driving one of seven structures chosen by Mode (multi-tap delay, all-pass chain or bank,
// comb bank or ring, coupled all-pass chain, comb chain). The module holds four (E0..E3).
//
// Threads: parameters are written by any thread (atomics); ProcessTaps runs on the audio thread and allocates
// only when a line grows; ResetState runs at set-up.

#include "library/kernels/ZFilterKernels.h"
#include "library/modules/reverb/ZBalanceValue.h"
#include "library/modules/reverb/ZReverbGeneratorBase.h"
#include "library/params/parameters/ZStepParameterBlock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// A ring of length samples with a position: the sample at the position was written length samples ago;
// writing stores at the position and advances it.
class ZTapLine
{
public:
    ZTapLine() = default;
    // The samples' address is kept beside them: a copy would point into the original's storage.
    ZTapLine(const ZTapLine&) = delete;
    ZTapLine& operator=(const ZTapLine&) = delete;

    // length = max(n, 1). Growing stretches the stored history over the new length; shrinking compresses it, so
    // that a tap line's delayed signal goes on from the oldest sample without a jump. Allocates only when the
    // storage must grow.
    void SetLength(int32_t n)
    {
        // Inline: every tap line is set to its delay on every block, almost always the length it has.
        n = std::max(n, 1);
        if (n != length_)
            ChangeLength(n, false);
    }
    // The same for a history ring, read at delays of its own: shrinking keeps the newest samples, where the taps
    // find them.
    void SetHistoryLength(int32_t n)
    {
        n = std::max(n, 1);
        if (n != length_)
            ChangeLength(n, true);
    }
    // Capacity for at least n samples, the contents kept (a placed line: nothing). Set-up, allocates when it
    // grows.
    void Reserve(int32_t n);
    // Length and position 0, the storage kept: the next SetLength starts from silence without allocating.
    void Empty();
    // Zeros written into the line's own storage past what it has held, samples from..to of its capacity: the pages
    // a later growth would fault in are faulted in by this call instead. What the line holds is left alone.
    void TouchRoom(int32_t from, int32_t to);
    // Releases the storage, the caller's memory (Place) included.
    void Free();
    // Moves the samples to capacity (>= the length) floats at memory, which may overlap where they are now and
    // which the caller keeps alive until Free or the line's end. From then on the line lives there: growth
    // within capacity works in place; beyond it the line leaves for storage of its own (allocating). The first
    // Place releases the line's own storage (set-up); later ones move it within the caller's memory, no
    // allocation.
    void Place(float* memory, int32_t capacity);
    // True while the line lives in memory given by Place.
    bool IsPlaced() const { return external_ != nullptr; }
    // Samples the line's own storage holds without allocating (unplaced lines).
    int32_t GetCapacity() const { return data_.GetCapacity(); }
    // Floats from the line's start that it may grow into where it lives (placed lines only; else 0).
    int32_t GetPlacedCapacity() const { return external_ ? externalCapacity_ : 0; }
    float Read() const { return Items()[position_]; }
    void Write(float v)
    {
        Items()[position_] = v;
        if (++position_ == length_)
            position_ = 0;
    }
    // Writes count samples (count <= length) and advances.
    void WriteBlock(const float* in, int32_t count);
    // The next count samples worked in place, run by contiguous run of the ring: f(offset, run, ring) reads
    // ring[0..run) (the delayed samples of block samples offset..offset+run) and overwrites each with the sample
    // to write; the position advances by count. Any count: when the line is shorter than the block, a later run
    // reads what an earlier one wrote, as sample-by-sample processing would.
    template <typename F>
    void Runs(int32_t count, F&& f)
    {
        if (length_ <= 0)
            return;  // not sized yet: nothing to read
        for (int32_t j = 0; j < count;)
        {
            const int32_t run = std::min(count - j, length_ - position_);
            f(j, run, Items() + position_);
            j += run;
            position_ += run;
            if (position_ == length_)
                position_ = 0;
        }
    }
    // The delayed samples from the position up to the ring's end, worked in place by a caller that then moves
    // the position on with Advance.
    float* Head() { return Items() + position_; }
    int32_t HeadLength() const { return length_ - position_; }
    // count <= HeadLength().
    void Advance(int32_t count)
    {
        position_ += count;
        if (position_ == length_)
            position_ = 0;
    }
    // The ring's samples, and the position set directly (0 <= position < length): a caller working run by run in
    // local copies of them writes the position back once.
    float* Samples() { return Items(); }
    void SetPosition(int32_t position) { position_ = position; }
    float At(int32_t index) const { return Items()[index]; }
    const float* Data() const { return Items(); }
    int32_t GetLength() const { return length_; }
    int32_t GetPosition() const { return position_; }
    bool IsEmpty() const { return length_ == 0; }

private:
    // SetLength to a new length n (>= 1).
    void ChangeLength(int32_t n, bool keepNewest);
    float* Items() { return items_; }
    const float* Items() const { return items_; }
    // items_ again after the storage moved (its own grew or was freed, or the line was placed).
    void TrackItems() { items_ = external_ ? external_ : data_.Items(); }

    ZFloatArray data_;
    // Where the samples are (external_ or data_'s): read on every block by every line, one load instead of a
    // choice between them.
    float* items_ = nullptr;
    float* external_ = nullptr;  // the caller's memory (Place)
    int32_t externalCapacity_ = 0;
    int32_t length_ = 0;
    int32_t position_ = 0;
};

// Where an editor's taps graph attaches; the editor layers implement it.
class ZTapsGraphView
{
public:
    virtual ~ZTapsGraphView() = default;
    virtual void SetTimeSpan(double startSeconds, double endSeconds) = 0;
    virtual void Invalidate() = 0;
};

class ZEarlyReflections
{
public:
    static constexpr int32_t kTapCount = 64;
    static constexpr int32_t kModeCount = 7;
    // The level the block processing applies for the tap stage's level value (1 above 10000: taps all but
    // silent).
    static double AppliedLevel(double v) { return v > 10000.0 ? 1.0 : v; }
    static const char* const kModeNames[kModeCount];

    // The Mode parameter's choices by their index (kModeNames spells them).
    enum class Mode : int32_t
    {
        Direct = 0,
        Diffuser = 1,
        Room = 2,
        Reverb1 = 3,
        Reverb2 = 4,
        Canyon = 5,
        Ringer = 6,
    };

private:
    // The taps' effective values, time then level of tap 0 of set 0, ..., of set 1: each block reads them in a row
    // here, where read through each parameter they lay a cache miss apart. Declared before the parameters, so that
    // it outlives them.
    std::array<std::atomic<double>, 4 * kTapCount> tapEffective_{};
    // Writes of the effective values the taps are laid out from (the taps', Complexity, Length, Decay, Deform),
    // counted by the parameters: a block that finds the count unchanged reads none of them.
    std::atomic<uint32_t> tapInputChanges_{0};

public:
    ZEarlyReflections();
    ZEarlyReflections(const ZEarlyReflections&) = delete;
    ZEarlyReflections& operator=(const ZEarlyReflections&) = delete;
    ~ZEarlyReflections();

    // Sizes the tap-stage state to channels and empties every line. A generator that is on keeps storage for the
    // longest Length (in its mode, at the taps' current times), so that moving Length while audio runs allocates
    // nothing. Set-up.
    void ResetTapState(int32_t channels, double sampleRate);
    // The tap stage: y (K input blocks) into B (K blocks, zeroed by the caller unless zeroed is false); returns
    // the level value v (1.7e308 when nothing lowered it). Audio thread.
    // modeIndex: the mode to run, or -1 for the Mode parameter's. zeroed false: B holds anything, and the stage
    // zeroes it first unless it writes every sample of every channel (a steady diffuser chain).
    double ProcessTaps(const float* const* y, float* const* b, int32_t channels, int32_t n, double sampleRate,
                       int32_t modeIndex = -1, bool zeroed = true);
    // While the plug-in sleeps nothing sounds in the lines: a Mode changed meanwhile is taken at once, so sound
    // that wakes the plug-in meets the new mode instead of the old one fading out. Audio thread, no allocation.
    void TakeModeWhileSilent();
    // While the running Mode fades out for "Direct", a block of n of the fade's fadeSamples: the history rings'
    // storage a share at a time, so that the rings growing to their length when Direct takes over fault in no
    // page on the audio thread in one block (about 0.5 ms in 64-frame blocks). Audio thread, no allocation.
    void PrepareDirectRing(int32_t n, int32_t fadeSamples, double sampleRate);
    // Per channel the tap delays (samples) and gains the stage uses now (for tests and the taps graph).
    void ComputeTaps(int32_t tapSet, double sampleRate, int32_t* delays, float* gains, int32_t& used,
                     int32_t& total) const;

    ZTimeParameter& TapTime(int32_t set, int32_t tap) { return *tapTimes[size_t(set * kTapCount + tap)]; }
    ZPercentParameter& TapLevel(int32_t set, int32_t tap) { return *tapLevels[size_t(set * kTapCount + tap)]; }

    ZReverbGeneratorBase base;

    // Editor seam: the taps graph control while an editor shows it (null otherwise; set through the module's
    // AttachTapsGraph) and the visibility of the 128 points (channel x 64 + tap).
    ZTapsGraphView* graphView = nullptr;
    std::array<std::atomic<uint8_t>, 2 * kTapCount> tapVisible{};

    // The panel's numbers, built with the generator and lent to its parameters (declared before them, so that they
    // outlive them): one block instead of a heap block per number.
    struct Values
    {
        Values();
        ZBoundDouble complexity;
        ZBoundTime length;
        ZBoundDouble decay;
        ZBoundPercent deform;
        ZBoundTime predelay;
        ZBoundGain volume;
        ZBoundPanorama panorama;
        ZStereoWidthValue widening;
        ZBoundPercent cross, depth;
        ZBoundLogFrequency rate;
        ZBoundDouble highPassFrequency;
        ZQuarticValue highPassQ;
        ZBoundDouble lowPassFrequency;
        ZQuarticValue lowPassQ;
    };
    Values values;

    ZTabParameter tab;
    ZPanelParameter early;
    ZListParameter mode;
    ZValueParameter complexity;
    ZTimeParameter length;
    ZDecibelParameter decay;
    ZPercentParameter deform;
    ZTimeParameter predelay;
    ZGainParameter volume;
    ZPanParameter panorama;
    ZValueParameter widening;
    ZPercentParameter cross;
    ZBalanceParameter input;
    ZBalanceParameter output;
    ZSwitchParameter monophonic;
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
    ZPanelParameter tapsHeader;
    // The taps' parameters, set 0 taps 0..63, then set 1; they live in tapBlock_.
    class TapBlock;
    std::unique_ptr<TapBlock> tapBlock_;
    std::vector<ZTimeParameter*> tapTimes;
    std::vector<ZPercentParameter*> tapLevels;
    int32_t lastMode = 0;
    // No block has run since the lines were emptied: a new Mode has nothing to fade out and starts at once.
    bool linesEmpty = true;
    // A new Mode that takes over from emptied lines while sound runs hears its input fade in over
    // inputFadeLength samples, inputFadePosition of them done, with its output: a tap whose delay lies past the
    // output's fade starts from silence too. Audio thread only.
    int32_t inputFadePosition = 0;
    int32_t inputFadeLength = 0;

private:
    // The inputs of one tap set's delays and gains as read at one moment, and what they give.
    struct TapLayout
    {
        double complexity = -1.0;
        double lengthSamples = 0.0;
        double decayDb = 0.0;
        double deform = 0.0;
        std::array<double, kTapCount> times{};
        std::array<double, kTapCount> levels{};
        int32_t used = 0;
        int32_t total = 0;
        std::array<int32_t, kTapCount> delays{};
        std::array<float, kTapCount> gains{};
        // Half of each gain: the diffuser's coefficients.
        std::array<float, kTapCount> halfGains{};
        // Which laying out gave the delays and gains (0: none yet); see linesSet_.
        uint64_t serial = 0;
        // The input count and sample rate when the inputs were last read (none yet: not known).
        bool inputsKnown = false;
        uint32_t inputChanges = 0;
        double sampleRate = 0.0;
    };
    void EmptyTapLines();
    // Reads the inputs of a tap set (total taps from Complexity); true when they differ from layout's.
    bool ReadTapInputs(int32_t tapSet, double sampleRate, TapLayout& layout) const;
    static void LayTaps(TapLayout& layout);
    // The audio thread's copy of set's layout, its inputs read as they stand at the input count changes and laid
    // out again when one of them moved; a block calls it only when the count or the rate moved. No allocation.
    void RefreshTaps(int32_t tapSet, double sampleRate, uint32_t changes);

    void RunDirect(int32_t c, const float* y, float* b, int32_t n, int32_t hlen, const int32_t* d, const float* g,
                   int32_t used, int32_t total, double& v);
    // The m samples of "Direct" for the taps (d, g) that end at ring position p, written into out.
    static void RenderDirectTaps(const float* ring, int32_t hlen, int32_t p, int32_t m, const int32_t* d,
                                 const float* g, int32_t total, int32_t level, float* out);
    // The history ring's length in "Direct": the longest Length's (set-up), or the formula's when longer, so that
    // a Length that moves leaves the history where it is and every tap, old or new, reads it as it was written.
    int32_t DirectRing(double sampleRate) const;
    // One channel's block through the tap lines of a mode: the taps' delays and gains (this block's copy), the
    // lines used and laid out, the processor's vector level.
    struct TapRun
    {
        int32_t channel = 0;
        const float* in = nullptr;
        float* out = nullptr;
        int32_t n = 0;
        const int32_t* delays = nullptr;
        const float* gains = nullptr;
        const float* halfGains = nullptr;
        int32_t used = 0;
        int32_t total = 0;
        int32_t cpuLevel = 0;
        // The lines have the delays' lengths already (the layout and the mode those of the channel's last block).
        bool linesSet = false;
    };
    ZTapLine& TapLine(int32_t c, int32_t i) { return (*tapLines_[size_t(c)])[size_t(i)]; }
    // The modes' runs; each sets or lowers level, the value that evens out the block's taps.
    void RunDiffuser(const TapRun& run, double& level);
    void RunRoom(const TapRun& run, double& level);
    void RunReverb(const TapRun& run, bool chained, double& level);
    void RunCanyon(const TapRun& run, double& level);
    void RunRinger(const TapRun& run, double& level);
    // The run of a mode that goes through the tap lines (every mode but Direct).
    void RunTapLineMode(Mode m, const TapRun& run, double& level);

    // Per channel: memory for its first lines tap lines, packed one after another at their lengths with room to
    // grow, sized for their delays at the longest Length. Lines each reserved apart for the longest Length spread
    // their few used samples over tens of megabytes: measured, the default state then cost 3-6 % more CPU.
    struct TapSlab
    {
        std::unique_ptr<float[]> storage;
        int64_t capacity = 0;  // floats of storage beyond the 16 kept for the boundary
        float* floats = nullptr;  // storage from a 64-byte boundary
        int64_t size = 0;
        int32_t lines = 0;
        // The delays of the last FitTapLines that found every line within its room (-1: none since the slab was
        // laid out).
        int32_t fittedCount = -1;
        std::array<int32_t, kTapCount> fitted{};
        // No lines laid out, the storage kept for the next laying out.
        void Unlay()
        {
            floats = nullptr;
            size = 0;
            lines = 0;
            fittedCount = -1;
            fitted = {};
        }
    };
    // Floats a line of length samples takes in a slab: itself, room to grow, a 64-byte boundary after.
    static int64_t SlabRoom(int32_t length);
    // Set-up: channel c's slab for lines whose delays at the longest Length are longest[0 .. lines).
    void MakeTapSlab(int32_t c, const int32_t* longest, int32_t lines);
    // Set-up: every line of the first channels brought to the length the current settings give it, so that
    // the first blocks grow none of them.
    void SizeLinesForSettings(int32_t channels, double sampleRate);
    // Before a mode sets the lengths of channel c's lines 0 .. count - 1 to d (at least 1): when one of them
    // would outgrow its room, the slab's lines are laid out afresh for the new lengths, moved in place (the
    // shrinking ones shrunk first). A line the slab cannot hold then leaves it as it grows. Audio thread, no
    // allocation.
    void FitTapLines(int32_t c, const int32_t* d, int32_t count);

    std::array<TapLayout, 2> layouts_;  // audio thread
    uint64_t layoutSerial_ = 0;  // the last laying out's serial
    // Per channel, the layout serial and mode its lines were last fitted and set to (serial 0: not since they were
    // emptied). A block with the same ones leaves the lines as they are instead of checking each line again.
    struct LinesSet
    {
        uint64_t serial = 0;
        int32_t mode = -1;
    };
    std::vector<LinesSet> linesSet_;
    // Per channel, the taps of the last "Direct" block and those it fades from (total 0: none since the lines
    // were emptied).
    struct DirectTapSet
    {
        std::array<int32_t, kTapCount> delays{};
        std::array<float, kTapCount> gains{};
        int32_t total = 0;
        double level = 1.0;  // their level value
    };
    struct DirectTaps
    {
        std::array<DirectTapSet, 2> sets;
        int32_t current = 0;  // the last block's; the other is faded from while fadeLeft > 0
        int32_t fadeLeft = 0;
    };
    std::vector<DirectTaps> directTaps_;
    int32_t directRing_ = 0;
    int32_t directTouched_ = 0;  // how far PrepareDirectRing has come since the set-up
    // What the last block ran with, when every channel's lines were set to its layout then (valid): a block that
    // finds the same skips the per-channel checks, each of which would find nothing to do.
    struct Steady
    {
        bool valid = false;
        uint32_t changes = 0;
        double sampleRate = 0.0;
        int32_t mode = -1;
        bool mono = false;
        int32_t channels = 0;
        int32_t cpuLevel = 0;
        // The channels that ran (those with lines), and whether the mode is the diffuser's vector chain.
        int32_t ran = 0;
        bool diffuserChain = false;
    };
    Steady steady_;
    // A block that is not steady: each channel's layout and lines checked first; returns the level value. keepTaps:
    // the layouts stay as they are unless they were never read (a mode fading out).
    [[gnu::noinline]] double ProcessTapsChecked(const float* const* y, float* const* b, int32_t channels, int32_t n,
                                                double sampleRate, Mode m, bool mono, uint32_t changes, bool keepTaps);
    // A steady block: each channel's run of the mode with its lines as they are (the channels of the block that
    // made it steady); returns the level value.
    double RunSteady(const float* const* y, float* const* b, int32_t n);
    std::vector<std::unique_ptr<ZTapLine>> history_;  // per channel
    // Per channel its tap lines side by side: a block visits every line's record, and records each on its own
    // allocation cost a cache miss apiece.
    std::vector<std::unique_ptr<std::array<ZTapLine, kTapCount>>> tapLines_;
    std::vector<TapSlab> tapSlabs_;  // per channel
};
