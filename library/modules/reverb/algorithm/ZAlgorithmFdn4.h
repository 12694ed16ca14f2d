#pragma once
// Four-line feedback delay networks: "fdn4", "fdn4d", "xfdn4" and "xfdn4d". Per channel four delay lines whose
// outputs are summed into the channel's output; the same outputs, scaled by their decay gains, are mixed by an
// orthogonal 4 x 4 matrix, the input is added and the result re-enters the lines. The reverb ring drives the
// same node through ReadLines / MixLines / WriteLines, or runs its mixes over cursors of its own (RunMixes),
// writing each node's mixed blocks into its neighbour.
//
// Lengths, input and output coefficients and the decay come from the channel's build context: four of each
// per channel. Blocks never exceed the shortest line, so a block never reads what it writes.

#include "library/kernels/ZFourLineKernels.h"
#include "library/modules/reverb/algorithm/ZAlgorithmNode.h"
#include "library/modules/reverb/algorithm/ZAlgorithmStretchTurns.h"
#include "library/modules/reverb/algorithm/ZDelayRing.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class ZAlgorithmFdn4 : public ZAlgorithmNode
{
public:
    ZAlgorithmFdn4() : ZAlgorithmFdn4(false, false) {}

    // Four of each value per channel.
    void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts) override;
    // Empties every line (storage released); the coefficients stay.
    void Reset() override;
    // The lines silent (those in a ring's memory left to the ring, which clears it), positions at 0.
    bool ClearKeepingConfiguration() override;
    // The channel's mean line length.
    int32_t GetDelay(int32_t channel) const override;
    // The four output weights' squares (root law; the linear law none).
    double GetOutputPower(int32_t channel) const override;
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    // Configure in two halves, for a ring that takes every node's root-law weights in one pass between them
    // (channel at least 0). First the lines, their gains and the pools' values: raw and gains receive the four
    // lines' pool weights and decay gains; returns whether a line's gains moved, and when none did the node is
    // configured. Then, when one did, the weights in use and the mix: targets holds the root-law weights of raw
    // and gains (the linear law takes its own).
    bool ConfigureLines(int32_t channel, ZAlgorithmBuildContext& context, float* raw, float* gains);
    void FinishConfigure(int32_t channel, ZAlgorithmBuildContext& context, const float* targets);
    // For a ring that found the values its nodes take (delays, bounds, pools, decay) as its last configure took
    // them: whether the channel still stands as that configure left it (every line as long and with the room it
    // gave them, every weight at its target), so that configuring it again would change nothing (it moves no line,
    // so it takes no turn either). Inline: a Damp glide asks it of every node at each step.
    bool RepeatsConfigure(int32_t channel) const
    {
        if (channel < 0 || channel >= int32_t(channels_.size()))
            return false;
        const Channel& ch = channels_[size_t(channel)];
        if (!ch.normalized || ch.moved != 0)
            return false;
        bool same = true;
        for (size_t k = 0; k < 4; ++k)
            same = same && ch.gains[k].output == ch.gains[k].target &&
                   ch.lines[k].GetLength() == std::max(ch.gains[k].delay, 1) &&
                   ch.lines[k].GetCapacity() >= ch.longest[k];
        return same;
    }
    // The same, with the decay moved (a Time glide's steps): ConfigureLines' first half for every line's new decay
    // gain, returning true as it would (every line moved, none by its length alone); FinishConfigure follows.
    void RegainLines(int32_t channel, const ZAlgorithmBuildContext& context, float* raw, float* gains);
    // A channel not configured since the last Reset passes through. Audio thread, no allocation.
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;

    // Reads n samples of every line into b0 .. b3, writes (or adds) the output mix into output, then mixes the
    // blocks with the input (MixLines). n must not exceed the shortest line; input must not be one of the
    // blocks. Audio thread, no allocation.
    // targets (optional, four entries): a non-null targets[k] receives mixed signal k at its write position,
    // which moves on, instead of block k; its samples there must have been read already, and n must not exceed
    // its length.
    // spill (optional, four entries, with targets): a nonzero spill[k] lets target k's writes run on past its end
    // into its overhang instead of wrapping to its start, for a caller that filters the run there and copies the
    // part past the end back; written is how many samples the targets have taken since that run began, and the
    // overhang must hold the whole run.
    void ReadLines(int32_t channel, const float* input, float* output, float* b0, float* b1, float* b2, float* b3,
                   int32_t n, bool add, ZDelayRing* const* targets = nullptr, const uint8_t* spill = nullptr,
                   int32_t written = 0);
    // Where the four reads and the four writes of one call stand, how far each goes before it wraps and where it
    // wraps to. A write that never wraps has writeLeft PTRDIFF_MAX.
    // The reads and writes first, on one cache line of their own: a ring's run of a piece reads only those, and
    // at a host block of 64 they come from memory at every block.
    struct alignas(64) Cursors
    {
        const float* read[4];
        float* write[4];
        ptrdiff_t readLeft[4];
        ptrdiff_t writeLeft[4];
        const float* readStart[4];
        float* writeStart[4];
        int32_t readLength[4];
        int32_t writeLength[4];

        // Read k from position p of a line of length samples.
        void AimRead(int32_t k, const float* samples, int32_t length, int32_t p)
        {
            readStart[k] = samples;
            readLength[k] = length;
            read[k] = samples + p;
            readLeft[k] = length - p;
        }
        // Write k into a block, which never wraps.
        void AimBlock(int32_t k, float* block)
        {
            write[k] = block;
            writeLeft[k] = PTRDIFF_MAX;
            writeStart[k] = nullptr;
            writeLength[k] = 0;
        }
        // Write k into a line at its write position p. With spill the writes run on past its end into its
        // overhang, which must hold the whole run, instead of wrapping: written is what the run took so far, and a
        // p below it means the run already passed the end.
        void AimTarget(int32_t k, float* samples, int32_t length, int32_t p, bool spill, int32_t written)
        {
            writeStart[k] = samples;
            writeLength[k] = length;
            write[k] = samples + p + (spill && p < written ? length : 0);
            writeLeft[k] = spill ? PTRDIFF_MAX : length - p;
        }
    };
    // The mixes of n samples from the cursors, in pieces that end where one of them wraps; the cursors move on.
    // Returns the samples done (fewer only when a cursor has nothing left: an empty line). Audio thread.
    static inline int32_t RunMixes(ZVectorKernels::ZFourLineRun run, const ZVectorKernels::ZFourLineCoefficients& mix,
                                   const float* input, float* output, Cursors& c, int32_t n);
    // Replaces the four blocks in place by the lines' new input signals: the feedback matrix over the decayed
    // line outputs plus the weighted input.
    void MixLines(int32_t channel, const float* input, float* b0, float* b1, float* b2, float* b3, int32_t n) const;
    // Writes the four blocks into the channel's lines; n must not exceed the shortest line. A null block leaves
    // its line alone (its input went in directly).
    void WriteLines(int32_t channel, const float* b0, const float* b1, const float* b2, const float* b3, int32_t n);

    // True between a Configure of the channel and the next Reset.
    bool IsConfigured(int32_t channel) const
    {
        return channel >= 0 && channel < int32_t(channels_.size()) && channels_[size_t(channel)].minDelay > 0 &&
               channels_[size_t(channel)].lines[0].GetLength() > 0;
    }
    // The channel's block length: min(1024, its line lengths); 0 before configuration.
    int32_t GetMinDelay(int32_t channel) const
    {
        return channel >= 0 && channel < int32_t(channels_.size()) ? channels_[size_t(channel)].minDelay : 0;
    }
    // Inline, as the rest: a ring's configure asks them for every line at each step of a glide.
    int32_t GetLineLength(int32_t channel, int32_t line) const { return GetLine(channel, line).GetLength(); }
    // The length the line reaches at the largest room size (at least its length); 0 before configuration.
    int32_t GetLongestLength(int32_t channel, int32_t line) const
    {
        if (!IsConfigured(channel) || line < 0 || line >= 4)
            return 0;
        return channels_[size_t(channel)].longest[size_t(line)];
    }
    const ZDelayRing& GetLine(int32_t channel, int32_t line) const
    {
        if (channel < 0 || channel >= int32_t(channels_.size()) || line < 0 || line >= 4)
            return NoLine();
        return channels_[size_t(channel)].lines[size_t(line)];
    }
    // The line itself, for a ring that writes into it directly; null when there is none.
    ZDelayRing* GetLineForWriting(int32_t channel, int32_t line)
    {
        if (channel < 0 || channel >= int32_t(channels_.size()) || line < 0 || line >= 4)
            return nullptr;
        return &channels_[size_t(channel)].lines[size_t(line)];
    }
    // For a ring that lays the lines out in its own memory right after configuring the channel: lines without
    // storage yet take none of their own (ZDelayRing::DeferStorage). Set-up, before Configure.
    void DeferLineStorage(int32_t channel);
    // The channel's four lines without checks, for a ring that has checked the channel is configured.
    ZDelayRing* Lines(int32_t channel) { return channels_[size_t(channel)].lines.data(); }
    // The same, null for a channel the node has no lines of (GetLineForWriting of its four lines at once).
    ZDelayRing* LinesOrNull(int32_t channel)
    {
        return channel >= 0 && channel < int32_t(channels_.size()) ? channels_[size_t(channel)].lines.data() : nullptr;
    }
    // The channel's mix coefficients without checks, for a ring that runs the mixes over its own line cursors.
    const ZVectorKernels::ZFourLineCoefficients& GetMix(int32_t channel) const
    {
        return channels_[size_t(channel)].mix;
    }
    float GetInputCoefficient(int32_t channel, int32_t line) const;
    float GetOutputCoefficient(int32_t channel, int32_t line) const;
    // Decay gain times the matrix scale.
    float GetFeedbackGain(int32_t channel, int32_t line) const;
    // Used by the ring to keep its total input energy independent of its size.
    void ScaleInputCoefficients(int32_t channel, float factor);
    bool UsesNeighbourMatrix() const { return neighbour_; }

protected:
    ZAlgorithmFdn4(bool neighbour, bool linearLaw)
        : neighbour_(neighbour), linearLaw_(linearLaw), mixSet_(ZVectorKernels::FourLineMixRun(neighbour, false)),
          mixAdd_(ZVectorKernels::FourLineMixRun(neighbour, true))
    {
    }

private:
    // What GetLine gives for a line that does not exist: empty.
    static const ZDelayRing& NoLine();
    // A line's decay gain and output weight as last computed, with what they were computed from: a configure
    // that finds the same delay, decay and pool value (a Size move changes few lines) takes them again instead of
    // another exponential, square root and division.
    struct LineGains
    {
        int32_t delay = -1;
        double decayPerSample = 0.0;
        float raw = 0.0f;
        float gain = 0.0f;
        float output = 0.0f;  // the weight in use: it glides to target while a Size move runs
        float target = 0.0f;
    };
    struct Channel
    {
        std::array<ZDelayRing, 4> lines;
        std::array<int32_t, 4> longest{};
        int32_t minDelay = 0;
        ZVectorKernels::ZFourLineCoefficients mix{};
        std::array<LineGains, 4> gains{};
        ZAlgorithmStretchTurns turns;  // which lines a spread configure moves
        // The pools' values the last configure took and what their normalisation made of them: a Size or Time
        // glide configures with the same ones at every step.
        bool normalized = false;
        bool scaleOutputs = false;
        float outputScale = 1.0f;
        std::array<float, 4> takenInput{};
        std::array<float, 4> takenOutput{};
        std::array<float, 4> normalizedInput{};
        // Between ConfigureLines and FinishConfigure: the lines whose gains moved, and of those the ones whose
        // length alone moved (their weight glides), a bit each.
        uint8_t moved = 0;
        uint8_t lengthOnly = 0;
    };

    // FinishConfigure's work on a channel.
    void FinishChannel(Channel& ch, ZAlgorithmBuildContext& context, const float* targets, uint32_t moved,
                       uint32_t lengthOnly);
    // Moves the output weight in use toward its target (at once unless a Size move runs; see the .cpp).
    static void GlideOutputWeight(LineGains& known, ZAlgorithmBuildContext& context);
    // A weight's largest move per configure while a Size move runs: this share of itself.
    static constexpr float kOutputGlide = 1.0f / 512.0f;

    const bool neighbour_;  // neighbour matrix (scale 0.5) instead of the pair matrix (scale 1/sqrt 2)
    const bool linearLaw_;  // output weight b (1 - g) instead of b sqrt(1 - g^2)
    // The mixes' builds, chosen once: a ring calls them per node and piece.
    ZVectorKernels::ZFourLineRun mixSet_;
    ZVectorKernels::ZFourLineRun mixAdd_;
    std::vector<Channel> channels_;
};
static_assert(offsetof(ZAlgorithmFdn4::Cursors, readLeft) == 64, "a cursor's reads and writes fill one cache line");

inline int32_t ZAlgorithmFdn4::RunMixes(ZVectorKernels::ZFourLineRun run,
                                        const ZVectorKernels::ZFourLineCoefficients& mix, const float* input,
                                        float* output, Cursors& c, int32_t n)
{
    int32_t done = 0;
    while (done < n)
    {
        ptrdiff_t piece = n - done;
        for (int32_t k = 0; k < 4; ++k)
            piece = std::min({piece, c.readLeft[k], c.writeLeft[k]});
        if (piece <= 0)
            break;  // an empty line: callers configure before they read
        run(c.read, input + done, output + done, c.write, mix, int32_t(piece));
        for (int32_t k = 0; k < 4; ++k)
        {
            c.read[k] += piece;
            c.readLeft[k] -= piece;
            if (c.readLeft[k] == 0)
            {
                c.read[k] = c.readStart[k];
                c.readLeft[k] = c.readLength[k];
            }
            c.write[k] += piece;
            c.writeLeft[k] -= piece;
            if (c.writeLeft[k] == 0)
            {
                // Only a write that wraps has an end.
                c.write[k] = c.writeStart[k];
                c.writeLeft[k] = c.writeLength[k];
            }
        }
        done += int32_t(piece);
    }
    return done;
}

class ZAlgorithmFdn4D : public ZAlgorithmFdn4
{
public:
    ZAlgorithmFdn4D() : ZAlgorithmFdn4(true, false) {}
};

class ZAlgorithmXFdn4 : public ZAlgorithmFdn4
{
public:
    ZAlgorithmXFdn4() : ZAlgorithmFdn4(false, true) {}

protected:
    explicit ZAlgorithmXFdn4(bool neighbour) : ZAlgorithmFdn4(neighbour, true) {}
};

class ZAlgorithmXFdn4D : public ZAlgorithmXFdn4
{
public:
    ZAlgorithmXFdn4D() : ZAlgorithmXFdn4(true) {}
};

// The decay gain of a line of d samples: min(float(exp(d x decay per sample)), 1).
float ZAlgorithmDecayGain(int32_t delaySamples, double decayPerSample);
// b / sqrt(max(1 / (1 - g^2), 0.01)) in double, as float: b sqrt(1 - g^2) for g < 1, 0 for g = 1.
float ZAlgorithmRootOutput(float b, float g);
