#pragma once
// The reverberator of the late reflections: "reverb" ("r", the default algorithm), "reverbd" ("rd"), "reverbp"
// ("rp") and "reverbpd" ("rpd"). A ring of N four-line networks (N = Complexity), 4N lines per channel: every
// node adds its output mix to the channel's output and mixes its lines with the input; the mixed signals of
// node i + 1 (mod N), through the dampening shelves, enter the lines of node i. The whole ring is one feedback
// network whose matrix is a cyclic shift of the nodes' orthogonal 4 x 4 blocks.
//
// The ring runs in blocks as long as the channel's shortest line: outputs and mixed signals are computed as the
// audio arrives and the block's mixed signals enter the lines once the block is complete. In the "p" variants
// child k processes ring line k (line j of node i is ring line 4i + j) after the shelves.

#include "library/dsp/common/ZLargePageArena.h"
#include "library/dsp/filters/ZFilterDesign.h"
#include "library/modules/reverb/algorithm/ZAlgorithmFdn4.h"
#include "library/modules/reverb/algorithm/ZAlgorithmNodeValues.h"
#include "library/modules/reverb/algorithm/ZAlgorithmSerial.h"

#include <climits>
#include <memory>
#include <vector>

// The damped ring of all four keywords. A container so that the "p" variants can hold their per-line
// processors; the plain variants refuse children.
class ZAlgorithmReverbRing : public ZAlgorithmSerial
{
public:
    // Each channel's slab is given back known zero where the ring knows what audio reached (ReleaseSlab).
    ~ZAlgorithmReverbRing() override;
    // Refused unless the ring takes per-line processors.
    bool AddChild(std::unique_ptr<ZAlgorithmNode>& node) override;
    // Flushes the pending block, sizes the ring to Complexity and counts 4N of each value (children first in
    // the "p" variants).
    void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts) override;
    // Empties every line, block and shelf state (children first).
    void Reset() override;
    // The same, every channel keeping its configuration (line lengths and layout, mixes, shelves).
    bool ClearKeepingConfiguration() override;
    // The mean of the ring nodes' delays.
    int32_t GetDelay(int32_t channel) const override;
    // The ring nodes' and the line processors'.
    double GetOutputPower(int32_t channel) const override;
    // Children first; channel 0 flushes the pending block and takes the shelves from the settings.
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    // A channel not configured since the last Reset passes through. Audio thread, no allocation.
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;
    void Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels) override;
    // Each channel's slab and block left unwritten and not yet run through: listed, or exchanged for written
    // pieces of the reserve, the lines moved into them in place (they and the pieces hold zeros) and linked again.
    void WalkUnwrittenRoom(ZUnwrittenRoomWalk& walk) override;

    // Shelves (and in the "p" variants the line's child) over one ring line's block, in place.
    virtual void FilterLine(int32_t channel, int32_t line, float* data, int32_t n);
    // The same for every channel at once; data holds one pointer per channel.
    virtual void FilterLines(int32_t line, float* const* data, int32_t n, int32_t channels);

    int32_t GetNodeCount() const { return int32_t(nodes_.size()); }
    ZAlgorithmFdn4& GetNode(int32_t i) const { return *nodes_[size_t(i)]; }
    // The channel's block length: its shortest ring line; 0 before configuration.
    int32_t GetBlockLength(int32_t channel) const;
    // Samples of the current block already computed (channel 0's in multi-channel mode).
    int32_t GetFillCount(int32_t channel) const;
    bool UsesNeighbourMatrix() const { return neighbour_; }
    bool TakesLineProcessors() const { return perLine_; }

protected:
    ZAlgorithmReverbRing(bool neighbour, bool perLine)
        : neighbour_(neighbour), perLine_(perLine), mixSet_(ZVectorKernels::FourLineMixRun(neighbour, false)),
          mixAdd_(ZVectorKernels::FourLineMixRun(neighbour, true)), ringRun_(ZVectorKernels::FourLineRingRun(neighbour))
    {
    }

private:
    struct Channel
    {
        // 4N x stride floats, ring line r at r x stride: blockUsed floats of room for the largest size's block,
        // taken from the large-page arena, which hands it out zero (no megabytes cleared at every instance's
        // set-up). From blockClean on the room is still zero: audio wrote only below.
        ZLargePageFloats block;
        size_t blockUsed = 0;
        size_t blockClean = 0;
        int32_t fill = 0;
        int32_t blockLength = 0;
        bool configured = false;
        std::vector<ZFilterSectionState> low;  // one state per ring line
        std::vector<ZFilterSectionState> high;
        // Per ring line: its mixed signal goes straight into the line it feeds as it is computed instead of
        // waiting in the block (never for node 0's lines, whose target node has not yet been read when node 0
        // mixes; never through a child).
        std::vector<uint8_t> direct;
        // Per ring line: direct, and its shelves run over the block's samples where they lie in the line once the
        // block is complete (no line reads them before: every line is at least a block long).
        std::vector<uint8_t> shelvedInLine;
        // Per ring line: shelved in line, and its line's overhang holds a block, so that the mixes write a block
        // that wraps on past the line's end, where it is shelved whole and the part past the end copied back.
        std::vector<uint8_t> spill;
        std::vector<float*> rows;  // per ring line: where its block's samples are while the shelves run
        // The ring's lines, one after another in the order the ring visits them (LayOutLines), in large pages.
        ZLargePageFloats slab;
        bool dirty = false;  // audio ran through the lines since the slab was last all zeros
        // Audio ran since the block came from the arena: until then all of it is zero, whatever blockClean says
        // (a set-up configures every engine several times before the first block, growing and moving the block).
        bool blockWritten = false;
        int32_t reach = 0;  // samples of that audio (kUnknownReach: unknown)
        // A clear in place left lines non-zero past their written ends (ClearWritten): a reset clears them all.
        bool staleBeyond = false;
        // What the pieces and flushes need of each line (line 4i + k is node i's line k), here in a few cache
        // lines instead of in every node's records: its samples, length and room past its end (LinkFeeds), and
        // its position while the channel runs on its own (TakePositions; the lines' records are behind until
        // GivePositions). The read position, and the write position too, except for lines fed through the
        // block: their writes trail by the block's fill until the flush.
        std::vector<float*> lineSamples;
        std::vector<int32_t> lineLengths;
        std::vector<int32_t> lineOverhangs;
        std::vector<int32_t> positions;
        bool ownsPositions = false;
        std::vector<ZVectorKernels::ZFourLineCoefficients> mixes;  // per node, copied at set-up
        // Per node: where its mixes stand, kept from piece to piece while the block fills (the pieces of a
        // block move every cursor on by their length); aimed again from the positions after a flush, a take of
        // the positions and any change of the lines (aimed false). While aimed, the read cursors are the
        // positions (SettlePositions writes them back).
        std::vector<ZAlgorithmFdn4::Cursors> cursors;
        bool aimed = false;
        // Per node: every piece is one run of its mixes. A read that passes its line's end goes on into the
        // line's overhang, where the line's first samples are copied just before; a direct write that passes its
        // target's end goes on into the target's overhang and is copied back to the start just after. Needs a
        // block's room past every line the node reads and writes (LinkFeeds).
        std::vector<uint8_t> oneRun;
        // Per node run in one: samples before the first of its reads or writes reaches its line's end, while the
        // cursors are aimed. Pieces shorter than that move the cursors and nothing else.
        std::vector<ptrdiff_t> calm;
        // Every node runs in one: each piece mixes all nodes in one kernel call (runs: per node its cursors' read
        // and write arrays and its mix), and only a node whose reads or writes reach an end in the piece needs
        // more. clock counts the samples run since the cursors were aimed; while they are, each cursor's readLeft
        // and writeLeft hold the clock at which that read or write reaches its line's end (the samples left as of
        // clock 0), and per node and kind, dues the earliest of them: a node's due lines are found without bringing
        // the other three up to date.
        bool allOneRun = false;
        std::vector<ZVectorKernels::ZFourLineNode> runs;
        ptrdiff_t clock = 0;
        struct Dues
        {
            ptrdiff_t readDue, writeDue, due;  // due: the earlier of the two
        };
        std::vector<Dues> dues;
        std::vector<int32_t> wrapped;  // a flush's lines shelved in place whose block wraps; room for all
        // What a flush visits, listed by LinkFeeds instead of tested line by line on every flush: the ring lines
        // shelved in line; the lines fed through the block, with the ring line each takes (line 4i + k takes ring
        // line 4j + k, j = i + 1 mod N); the ring lines whose writes restart, into the block or spilling.
        std::vector<int32_t> inLineRows;
        struct BlockFeed
        {
            int32_t row, line;
        };
        std::vector<BlockFeed> blockFeeds;
        std::vector<int32_t> blockRestarts;
        std::vector<int32_t> spillRestarts;
        // The block and stride rows was last laid out over, every ring line at its block row (those shelved in
        // line take their line's place at each flush); none after a set-up (LinkFeeds).
        const float* rowsBlock = nullptr;
        size_t rowsStride = 0;
        // Every node configured for the channel with a block no longer than its own (NodesReady), kept by
        // LinkFeeds so that each call need not visit every node.
        bool nodesReady = false;
        // ComputeReady as of the last LinkFeeds (every set-up ends with one; a reset clears it).
        bool ready = false;
        // What the last link was made for besides the lines: the block length, and the shelves' switches and
        // sparseness the lines' flags follow (KeepsLinks).
        int32_t linkedBlockLength = 0;
        struct Shelves
        {
            bool low = false, high = false;
            int32_t lowSparse = 1, highSparse = 1;
            bool operator==(const Shelves&) const = default;
        };
        Shelves linkedShelves;
        // What the nodes took from the context at the last configure that left them all settled (no line's
        // stretch or weight left to glide), for a configure that finds the same values (a Damp glide's steps):
        // its nodes stand as they are, or take a moved decay's gains alone (a Time glide's). Kept only while
        // repeatable; sized with the link.
        bool repeatable = false;
        uint64_t repeatDecay = 0;
        int32_t repeatShortest = 0;
        int32_t repeatLongestBlock = 0;
        std::vector<int32_t> repeatDelays;
        std::vector<int32_t> repeatLongest;
        std::vector<float> repeatPoolA;
        std::vector<float> repeatPoolB;
    };
    enum class Mode
    {
        None,
        PerChannel,
        Joint
    };

    // link false: the caller links the feeds itself before anything reads them (a configure, which links at its
    // end), or they stand as linked; only a change in the number of nodes links them here then.
    void ResizeRing(int32_t n, bool link = true);
    // Copies what the pieces need of every channel's lines and nodes (lineSamples .. mixes) and notes whether its
    // nodes are ready (again after nodes, their channels or their lines change; always after a Flush). Set-up.
    void LinkFeeds();
    // LinkFeeds for one channel.
    void LinkChannel(int32_t channel);
    // What a link resets of the channel's run (positions, cursors, the mixes copied from the nodes), and whether
    // the channel is ready. Set-up.
    void ResetChannelRun(Channel& ch, int32_t channel);
    // After a configure that kept the links (a Time or Damp move: the lines, their lengths and the block stand):
    // the mixes taken again, the rest left to the next piece's aim.
    void RefreshChannelRun(Channel& ch, int32_t channel);
    // Every line of the channel lies where its last link found it (its samples in the ring's slab) and same(line,
    // its index) holds.
    template <class Same>
    bool LinesLieAsLinked(const Channel& ch, int32_t channel, Same same) const;
    // The channel's lines lie, as long and with the room they had, where its last link found them, for the same
    // block length and shelves: its layout, flags and links stand.
    bool KeepsLinks(const Channel& ch, int32_t channel) const;
    // Only the lines' lengths or the block moved since (a Size glide's steps): each line's storage lies where the
    // layout put it and is as large, for the same shelves, and the flags are sized for these lines.
    bool KeepsLayout(const Channel& ch, int32_t channel) const;
    // Every line's samples, length and overhang into the channel's records (sized for the nodes).
    void TakeLineRecords(Channel& ch, int32_t channel) const;
    // The direct lines that spill, in order (spillRestarts).
    void ListSpillRestarts(Channel& ch) const;
    // Links lines that only changed length (KeepsLayout) as LinkChannel would. Set-up.
    void RelinkLengths(Channel& ch, int32_t channel);
    // The nodes whose pieces run in one go (oneRun, allOneRun), from the lines' records, flags and the block.
    void FlagOneRuns(Channel& ch) const;
    // The lines shelved in place whose overhang holds a block (spill).
    void FlagSpills(Channel& ch, int32_t channel) const;
    // What a configure finds of the values the channel's nodes took when they were last left settled
    // (Channel::repeatable), the nodes still standing as then: none of them moved (All), only the decay (Gains),
    // or more (None).
    enum class Repeat
    {
        None,
        All,
        Gains
    };
    Repeat RepeatsNodes(const Channel& ch, int32_t channel, const ZAlgorithmBuildContext& context) const;
    // Keeps what the nodes took from the cursors at entry (delays, pools) for the next configure, or marks the
    // channel not repeatable. verified: the configure found them the same already (nothing to copy).
    static void KeepRepeat(Channel& ch, const ZAlgorithmBuildContext& context, const int32_t* entry, bool settled,
                           bool verified, int32_t shortest, int32_t longestBlock);
    // The channel's line positions into the ring's array, and back into the lines' records (only with the block
    // flushed). Audio thread, no allocation.
    void TakePositions(int32_t channel);
    void GivePositions(int32_t channel);
    bool NodesReady(int32_t channel) const;
    // The read cursors into the positions, where the cursors are aimed. Audio thread.
    void SettlePositions(Channel& ch) const;
    // After a flush of b samples of aimed cursors: the writes into the block start at its beginning again, and
    // those that spilled past their target's end go on at the target's start; every other cursor stands where it is.
    void RestartBlockWrites(Channel& ch, int32_t b) const;
    // Moves the channel's lines into one slab, node by node and line by line, each from a 64-byte boundary. Set-up.
    void LayOutLines(int32_t channel);
    // Zeroes what audio since the last clear may have written of the channel's lines. Set-up.
    void ClearReached(int32_t channel);
    // The same for lines that keep their lengths (a clear in place). After a long run (the reach unknown or past
    // the slab) each line up to its length and a block's overhang, not the whole slab: no line has written
    // beyond that, and what lies beyond (left by a longer length) is never read before a growth zeroes it. A
    // vacated line takes its memory as zero without that growth: the next Reset clears the whole slab then.
    void ClearWritten(int32_t channel);
    // The channel's slab given back to the arena known zero (its reached samples cleared first), when no line has
    // written past the reach and every line lies in the slab; otherwise as it is, for the next owner to look
    // through. Destruction.
    void ReleaseSlab(int32_t channel);
    // The channel's block room given back known zero (what audio may have written cleared first). Set-up.
    static void ReleaseBlock(Channel& ch);
    static constexpr int32_t kUnknownReach = INT32_MAX;
    void Flush();
    void FlushChannel(int32_t channel);
    void FlushJoint();
    bool IsReady(int32_t channel) const;
    // Configured, sized for its nodes and lines, and its nodes ready: the channel runs through the ring.
    bool ComputeReady(int32_t channel) const;
    void Shelves(int32_t channel, int32_t line, float* data, int32_t n);
    // Both shelves over every ring line of one channel whose index their sparse value divides; rows[r] holds ring
    // line r's n samples.
    void ShelveRows(int32_t channel, float* const* rows, int32_t n);
    // The same over one channel's block.
    void ShelveBlock(int32_t channel, float* block, size_t stride, int32_t n);
    // One shelf over every ring line its sparse value divides but the series lines (those every divides, below
    // seriesEnd).
    static void ShelveLines(const ZFilterCoefficients& shelf, int32_t sparse, std::vector<ZFilterSectionState>& states,
                            float* const* rows, int32_t lines, int32_t every, int32_t seriesEnd, int32_t n);
    // Both shelves, low then high, over the series lines.
    void ShelveSeries(Channel& ch, float* const* rows, int32_t every, int32_t seriesEnd, int32_t n);
    // One piece of all joint channels (n no longer than the remaining block and kAlgorithmPiece / joint).
    void ProcessJointPiece(const float* const* inputs, float* const* outputs, int32_t n, int32_t joint);

    const bool neighbour_;
    const bool perLine_;
    // The nodes' mixes, chosen once (every node of the ring has the same matrix).
    const ZVectorKernels::ZFourLineRun mixSet_;
    const ZVectorKernels::ZFourLineRun mixAdd_;
    const ZVectorKernels::ZFourLineRingRun ringRun_;
    std::vector<std::unique_ptr<ZAlgorithmFdn4>> nodes_;
    std::vector<Channel> channels_;
    Mode mode_ = Mode::None;
    // The last configure's context asked for unwritten room: new slabs and blocks are mapped apart and not touched.
    bool unwrittenRoom_ = false;
    int32_t jointChannels_ = 0;  // channels of the pending joint block
    int32_t jointStride_ = 0;  // block stride of the joint mode

    bool lowEnabled_ = false;
    bool highEnabled_ = false;
    int32_t lowSparse_ = 1;
    int32_t highSparse_ = 1;
    ZFilterCoefficients lowShelf_;
    ZFilterCoefficients highShelf_;
};

class ZAlgorithmReverb : public ZAlgorithmReverbRing
{
public:
    ZAlgorithmReverb() : ZAlgorithmReverbRing(false, false) {}
};

class ZAlgorithmReverbD : public ZAlgorithmReverbRing
{
public:
    ZAlgorithmReverbD() : ZAlgorithmReverbRing(true, false) {}
};

class ZAlgorithmReverbP : public ZAlgorithmReverbRing
{
public:
    ZAlgorithmReverbP() : ZAlgorithmReverbRing(false, true) {}
};

class ZAlgorithmReverbPD : public ZAlgorithmReverbRing
{
public:
    ZAlgorithmReverbPD() : ZAlgorithmReverbRing(true, true) {}
};
