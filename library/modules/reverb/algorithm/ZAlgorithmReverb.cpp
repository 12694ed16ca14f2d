#include "library/modules/reverb/algorithm/ZAlgorithmReverb.h"

#include "library/dsp/common/ZWrittenReserve.h"
#include "library/kernels/ZLaneFilterKernels.h"
#include "library/kernels/ZVectorKernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>
#include <type_traits>

namespace
{
// The highest shelf frequency, as a fraction of the rate: a shelf closer to Nyquist is so ill-conditioned that a
// ring of them at a low rate (Damp at 0, 8 kHz) rings on at Nyquist instead of decaying.
constexpr double kReverbShelfLimit = 0.45;

// Whether table holds kept's values from cursor on (bits), all of them within it.
template <class T, class Table>
bool HoldsFrom(const std::vector<T>& kept, const Table& table, int32_t cursor)
{
    const size_t n = kept.size();
    return cursor >= 0 && size_t(cursor) + n <= size_t(table.GetCount()) &&
           (n == 0 || std::memcmp(kept.data(), table.Items() + cursor, n * sizeof(T)) == 0);
}

// kept takes table's values from cursor on; false when they do not all lie within it.
template <class T, class Table>
bool KeepFrom(std::vector<T>& kept, const Table& table, int32_t cursor)
{
    const size_t n = kept.size();
    if (cursor < 0 || size_t(cursor) + n > size_t(table.GetCount()))
        return false;
    std::copy(table.Items() + cursor, table.Items() + cursor + n, kept.begin());
    return true;
}

// Where a slab's first line starts: its first 64-byte boundary.
float* FirstLine(ZLargePageFloats& slab)
{
    constexpr size_t kUnit = 16;  // floats in 64 bytes
    return slab.data() + (kUnit - (reinterpret_cast<uintptr_t>(slab.data()) / sizeof(float)) % kUnit) % kUnit;
}
}  // namespace

bool ZAlgorithmReverbRing::AddChild(std::unique_ptr<ZAlgorithmNode>& node)
{
    return perLine_ && ZAlgorithmSerial::AddChild(node);
}

void ZAlgorithmReverbRing::ResizeRing(int32_t n, bool link)
{
    const size_t before = nodes_.size();
    if (int32_t(nodes_.size()) > n)
        nodes_.resize(size_t(n));
    while (int32_t(nodes_.size()) < n)
    {
        if (neighbour_)
            nodes_.push_back(std::make_unique<ZAlgorithmFdn4D>());
        else
            nodes_.push_back(std::make_unique<ZAlgorithmFdn4>());
    }
    // Links to nodes that are gone must not stay a moment.
    if (link || nodes_.size() != before)
        LinkFeeds();
}

void ZAlgorithmReverbRing::LinkFeeds()
{
    for (int32_t c = 0; c < int32_t(channels_.size()); ++c)
        LinkChannel(c);
}

void ZAlgorithmReverbRing::LinkChannel(int32_t c)
{
    const size_t lines = 4 * nodes_.size();
    Channel& ch = channels_[size_t(c)];
    // Nodes linked anew take their values afresh at the next configure; the room for them is sized once.
    ch.repeatable = false;
    if (ch.repeatDelays.size() != lines)
    {
        ch.repeatDelays.assign(lines, 0);
        ch.repeatLongest.assign(lines, 0);
        ch.repeatPoolA.assign(lines, 0.0f);
        ch.repeatPoolB.assign(lines, 0.0f);
    }
    ch.lineSamples.assign(lines, nullptr);
    ch.lineLengths.assign(lines, 0);
    ch.lineOverhangs.assign(lines, 0);
    TakeLineRecords(ch, c);
    ch.oneRun.assign(nodes_.size(), 0);
    FlagOneRuns(ch);
    const uint8_t* direct = ch.direct.data();
    const uint8_t* shelvedInLine = ch.shelvedInLine.data();
    ch.inLineRows.clear();
    ch.blockFeeds.clear();
    ch.blockRestarts.clear();
    // Room for every line at once, not grown entry by entry (each list holds at most one entry a line).
    ch.inLineRows.reserve(lines);
    ch.blockFeeds.reserve(lines);
    ch.blockRestarts.reserve(lines);
    ch.spillRestarts.reserve(lines);
    if (ch.direct.size() >= lines && ch.spill.size() >= lines && ch.shelvedInLine.size() >= lines)
        for (size_t r = 0; r < lines; ++r)
        {
            if (shelvedInLine[r])
                ch.inLineRows.push_back(int32_t(r));
            if (!direct[r])
                ch.blockRestarts.push_back(int32_t(r));
            // Line r takes ring line r + 4 (mod 4N) through the block unless that one goes in directly.
            const size_t fed = r + 4 < lines ? r + 4 : r + 4 - lines;
            if (!direct[fed])
                ch.blockFeeds.push_back({int32_t(fed), int32_t(r)});
        }
    ListSpillRestarts(ch);
    ch.linkedBlockLength = ch.blockLength;
    ResetChannelRun(ch, c);
}

void ZAlgorithmReverbRing::TakeLineRecords(Channel& ch, int32_t c) const
{
    // A node's four lines at once.
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (ZDelayRing* four = nodes_[i]->LinesOrNull(c))
            for (size_t k = 0; k < 4; ++k)
            {
                const size_t l = 4 * i + k;
                ch.lineSamples[l] = four[k].GetSamples();
                ch.lineLengths[l] = four[k].GetLength();
                ch.lineOverhangs[l] = four[k].GetOverhang();
            }
}

void ZAlgorithmReverbRing::ListSpillRestarts(Channel& ch) const
{
    // The direct lines that spill (the others restart from the block); none before the flags are sized.
    const size_t lines = 4 * nodes_.size();
    ch.spillRestarts.clear();
    if (ch.direct.size() >= lines && ch.spill.size() >= lines)
        for (size_t r = 0; r < lines; ++r)
            if (ch.direct[r] && ch.spill[r])
                ch.spillRestarts.push_back(int32_t(r));
}

void ZAlgorithmReverbRing::FlagOneRuns(Channel& ch) const
{
    // A piece is never longer than the block, so a block's room past a line holds whatever runs over.
    const size_t lines = 4 * nodes_.size();
    const bool flagged = ch.oneRun.size() >= nodes_.size() && ch.direct.size() >= lines && ch.spill.size() >= lines &&
                         ch.blockLength > 0;
    // Through local pointers: the flags' bytes would have every array's start loaded again at each line.
    float* const* samples = ch.lineSamples.data();
    const int32_t* lengths = ch.lineLengths.data();
    const int32_t* overhangs = ch.lineOverhangs.data();
    const uint8_t* direct = ch.direct.data();
    const uint8_t* spill = ch.spill.data();
    const int32_t blockLength = ch.blockLength;
    for (size_t i = 0; i < nodes_.size() && flagged; ++i)
    {
        bool room = true;
        for (size_t l = 4 * i; l < 4 * i + 4; ++l)
        {
            room = room && samples[l] != nullptr && lengths[l] >= blockLength && overhangs[l] >= blockLength;
            if (i > 0 && direct[l] && !spill[l])
                room = room && overhangs[l - 4] >= blockLength;
        }
        ch.oneRun[i] = room;
    }
    ch.allOneRun = std::all_of(ch.oneRun.begin(), ch.oneRun.end(), [](uint8_t one) { return one != 0; });
}

void ZAlgorithmReverbRing::FlagSpills(Channel& ch, int32_t channel) const
{
    // Measured: letting the unshelved direct lines spill as well (no split where their target wraps, a copy back
    // at the flush instead) cost about 3 % more, and so (4 %) did leaving the part past the end where it is for
    // the next lap's reader instead of copying it back. Either way part of the lines is written where it was not
    // just read, and those writes miss the cache.
    for (int32_t r = 4; r < int32_t(ch.spill.size()); ++r)
        ch.spill[size_t(r)] = ch.shelvedInLine[size_t(r)] &&
                              nodes_[size_t(r / 4 - 1)]->GetLine(channel, r % 4).GetOverhang() >= ch.blockLength;
}

void ZAlgorithmReverbRing::RelinkLengths(Channel& ch, int32_t channel)
{
    // What a full link would take again of lines that only changed length: their lengths and overhangs, the
    // flags and restarts those bound; the layout, the shelved and direct lines and their lists stand.
    ch.repeatable = false;
    TakeLineRecords(ch, channel);
    FlagSpills(ch, channel);
    FlagOneRuns(ch);
    ListSpillRestarts(ch);
    ch.linkedBlockLength = ch.blockLength;
    ResetChannelRun(ch, channel);
}

void ZAlgorithmReverbRing::ResetChannelRun(Channel& ch, int32_t c)
{
    // The arrays sized and cleared for the nodes, the runs pointing into them; then what a refresh takes.
    const size_t lines = 4 * nodes_.size();
    ch.wrapped.assign(lines, 0);
    // Every caller has flushed, which gave the positions back to the lines.
    ch.positions.assign(lines, 0);
    ch.mixes.assign(nodes_.size(), ZVectorKernels::ZFourLineCoefficients{});
    ch.cursors.assign(nodes_.size(), ZAlgorithmFdn4::Cursors{});
    ch.calm.assign(nodes_.size(), 0);
    ch.dues.assign(nodes_.size(), Channel::Dues{});
    ch.runs.assign(nodes_.size(), ZVectorKernels::ZFourLineNode{});
    for (size_t i = 0; i < nodes_.size(); ++i)
        ch.runs[i] = {ch.cursors[i].read, ch.cursors[i].write, &ch.mixes[i]};
    RefreshChannelRun(ch, c);
}

void ZAlgorithmReverbRing::RefreshChannelRun(Channel& ch, int32_t c)
{
    // The flush before the configure gave the positions back: the next piece takes them from the lines and aims the
    // cursors afresh (every field the run reads), so of the run's state only the mixes and readiness are new. The
    // arrays keep their sizes, and the runs their pointers into them.
    ch.ownsPositions = false;
    ch.aimed = false;
    for (size_t i = 0; i < nodes_.size(); ++i)
        ch.mixes[i] = nodes_[i]->IsConfigured(c) ? nodes_[i]->GetMix(c) : ZVectorKernels::ZFourLineCoefficients{};
    ch.rowsBlock = nullptr;
    ch.rowsStride = 0;
    ch.nodesReady = NodesReady(c);
    ch.ready = ComputeReady(c);
}

template <class Same>
bool ZAlgorithmReverbRing::LinesLieAsLinked(const Channel& ch, int32_t channel, Same same) const
{
    for (size_t i = 0; i < nodes_.size(); ++i)
    {
        const ZDelayRing* four = nodes_[i]->LinesOrNull(channel);
        if (four == nullptr)
            return false;
        for (size_t k = 0; k < 4; ++k)
        {
            const ZDelayRing& line = four[k];
            const size_t l = 4 * i + k;
            if (!line.IsExternal() || line.GetSamples() != ch.lineSamples[l] || !same(line, l))
                return false;
        }
    }
    return true;
}

bool ZAlgorithmReverbRing::KeepsLinks(const Channel& ch, int32_t channel) const
{
    const size_t lines = 4 * nodes_.size();
    if (!ch.configured || ch.lineSamples.size() != lines || ch.linkedBlockLength != ch.blockLength ||
        ch.linkedShelves != Channel::Shelves{lowEnabled_, highEnabled_, lowSparse_, highSparse_})
        return false;
    return LinesLieAsLinked(ch, channel,
                            [&ch](const ZDelayRing& line, size_t l) {
                                return line.GetLength() == ch.lineLengths[l] &&
                                       line.GetOverhang() == ch.lineOverhangs[l];
                            });
}

bool ZAlgorithmReverbRing::KeepsLayout(const Channel& ch, int32_t channel) const
{
    // Flags for these lines, as the last full link sized them (not for a ring of another size since).
    const size_t lines = 4 * nodes_.size();
    if (!ch.configured || ch.lineSamples.size() != lines || ch.direct.size() != lines ||
        ch.shelvedInLine.size() != lines || ch.spill.size() != lines || ch.oneRun.size() != nodes_.size() ||
        ch.linkedShelves != Channel::Shelves{lowEnabled_, highEnabled_, lowSparse_, highSparse_})
        return false;
    // Each line's storage as large (length and overhang together).
    return LinesLieAsLinked(ch, channel,
                            [&ch](const ZDelayRing& line, size_t l)
                            { return line.GetCapacity() == ch.lineLengths[l] + ch.lineOverhangs[l]; });
}

void ZAlgorithmReverbRing::TakePositions(int32_t channel)
{
    Channel& ch = channels_[size_t(channel)];
    for (size_t i = 0; i < nodes_.size(); ++i)
    {
        const ZDelayRing* lines = nodes_[i]->Lines(channel);
        for (size_t k = 0; k < 4; ++k)
            ch.positions[4 * i + k] = lines[k].GetReadPosition();
    }
    ch.ownsPositions = true;
    ch.aimed = false;
}

void ZAlgorithmReverbRing::SettlePositions(Channel& ch) const
{
    if (!ch.aimed)
        return;
    for (size_t i = 0; i < nodes_.size(); ++i)
        for (size_t k = 0; k < 4; ++k)
            ch.positions[4 * i + k] = int32_t(ch.cursors[i].read[k] - ch.cursors[i].readStart[k]);
}

void ZAlgorithmReverbRing::RestartBlockWrites(Channel& ch, int32_t b) const
{
    const size_t length = size_t(ch.blockLength);
    for (const int32_t r : ch.blockRestarts)
        ch.cursors[size_t(r) / 4].AimBlock(r % 4, ch.block.data() + size_t(r) * length);
    const int32_t* positions = ch.positions.data();
    for (const int32_t r : ch.spillRestarts)
    {
        // A spilling write stands at its target's position, one length on once the block reached the end (the
        // position is then below the block): only then it goes back.
        const size_t l = size_t(r) - 4;
        if (const int32_t p = positions[l]; p < b)
            ch.cursors[size_t(r) / 4].AimTarget(r % 4, ch.lineSamples[l], ch.lineLengths[l], p, true, 0);
    }
}

void ZAlgorithmReverbRing::GivePositions(int32_t channel)
{
    Channel& ch = channels_[size_t(channel)];
    SettlePositions(ch);
    for (size_t i = 0; i < nodes_.size(); ++i)
    {
        ZDelayRing* lines = nodes_[i]->Lines(channel);
        for (size_t k = 0; k < 4; ++k)
            lines[k].SetPositions(ch.positions[4 * i + k]);
    }
    ch.ownsPositions = false;
}

bool ZAlgorithmReverbRing::NodesReady(int32_t channel) const
{
    const Channel& ch = channels_[size_t(channel)];
    for (const auto& node : nodes_)
        if (!node->IsConfigured(channel) || node->GetMinDelay(channel) < std::min(ch.blockLength, kAlgorithmPiece))
            return false;
    return true;
}

void ZAlgorithmReverbRing::CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts)
{
    Flush();
    // The same nodes need no new links: a flush in channels gave every position back, and their lines stand
    // as the last configure linked them (a glide counts before each of its steps).
    ResizeRing(ZAlgorithmDamping::Complexity(settings), mode_ == Mode::Joint);
    for (auto& node : nodes_)
        node->CountAutoValues(settings, counts);
    if (perLine_)
        ZAlgorithmSerial::CountAutoValues(settings, counts);
}

void ZAlgorithmReverbRing::Reset()
{
    if (perLine_)
        children_.ResetAll();
    for (auto& node : nodes_)
        node->Reset();
    for (int32_t c = 0; c < int32_t(channels_.size()); ++c)
    {
        Channel& ch = channels_[size_t(c)];
        ch.fill = 0;
        ch.configured = false;
        ch.repeatable = false;
        ch.ready = false;
        ch.ownsPositions = false;
        ch.aimed = false;
        // The block needs no clearing: the mixes write each of its samples before a flush reads it.
        std::fill(ch.low.begin(), ch.low.end(), ZFilterSectionState{});
        std::fill(ch.high.begin(), ch.high.end(), ZFilterSectionState{});
        // The slab stays for the next configuration, which takes it again where the lines come out as long as
        // before (a set-up that changed nothing that sizes them); only what audio reached since is cleared.
        if (ch.staleBeyond)
        {
            ch.dirty = true;
            ch.reach = kUnknownReach;
            ch.staleBeyond = false;
        }
        if (ch.dirty)
            ClearReached(c);
        ch.dirty = false;
        ch.reach = 0;
    }
    mode_ = Mode::None;
}

ZAlgorithmReverbRing::~ZAlgorithmReverbRing()
{
    for (int32_t c = 0; c < int32_t(channels_.size()); ++c)
    {
        ReleaseSlab(c);
        ReleaseBlock(channels_[size_t(c)]);
    }
}

void ZAlgorithmReverbRing::ReleaseBlock(Channel& ch)
{
    if (ch.block.empty())
        return;
    // Given back as it is, the arena would take the whole chunk for written and read it for the next owner.
    if (ch.blockWritten)
        std::fill(ch.block.begin(), ch.block.begin() + ch.blockClean, 0.0f);
    ch.block.FreeZero();
    ch.blockUsed = 0;
    ch.blockClean = 0;
    ch.blockWritten = false;
}

void ZAlgorithmReverbRing::ReleaseSlab(int32_t channel)
{
    // A slab freed as it is makes its next owner read all of it (megabytes) for the few samples audio reached: an
    // instance's close clears those here instead, and the next instance's rings take the memory as it is.
    Channel& ch = channels_[size_t(channel)];
    if (ch.slab.empty() || ch.staleBeyond)
        return;
    const int64_t limit = int64_t(ch.reach) + int64_t(ch.blockLength);
    if (ch.dirty && (ch.reach == kUnknownReach || limit >= int64_t(ch.slab.size())))
        return;
    const float* const begin = ch.slab.data();
    const float* const end = begin + ch.slab.size();
    for (auto& node : nodes_)
        for (int32_t k = 0; k < 4; ++k)
        {
            const ZDelayRing* line = node->GetLineForWriting(channel, k);
            if (line == nullptr)
                continue;
            const float* samples = line->GetSamples();
            if (!line->IsExternal() || samples < begin || samples + line->GetRoom() > end)
                return;
        }
    if (ch.dirty)
        ClearReached(channel);
    ch.slab.FreeZero();
}

bool ZAlgorithmReverbRing::ClearKeepingConfiguration()
{
    if (perLine_ && !children_.ClearAll())
        return false;
    for (auto& node : nodes_)
        if (!node->ClearKeepingConfiguration())
            return false;
    for (int32_t c = 0; c < int32_t(channels_.size()); ++c)
        if (!channels_[size_t(c)].configured)
            return false;
    // What Reset clears, then what the configuration's feed links start from (LinkFeeds): the rest stays as the
    // configuration made it.
    for (int32_t c = 0; c < int32_t(channels_.size()); ++c)
    {
        Channel& ch = channels_[size_t(c)];
        ch.fill = 0;
        ch.ownsPositions = false;
        ch.aimed = false;
        std::fill(ch.low.begin(), ch.low.end(), ZFilterSectionState{});
        std::fill(ch.high.begin(), ch.high.end(), ZFilterSectionState{});
        if (ch.dirty)
            ClearWritten(c);
        ch.dirty = false;
        ch.reach = 0;
        std::fill(ch.wrapped.begin(), ch.wrapped.end(), 0);
        std::fill(ch.positions.begin(), ch.positions.end(), 0);
        std::fill(ch.cursors.begin(), ch.cursors.end(), ZAlgorithmFdn4::Cursors{});
    }
    mode_ = Mode::None;
    return true;
}

void ZAlgorithmReverbRing::ClearReached(int32_t channel)
{
    Channel& ch = channels_[size_t(channel)];
    // Every line's positions start at 0 and move on together, one per sample, so after `reach` samples no line
    // has written past that: a direct mix writes its target where that target is read, a spilling one past the
    // end only where the positions went (no margin needed: a clear one sample short leaves audio). A configure
    // of a line holding audio (a length stretched over the line) marks the reach unknown.
    const int64_t limit = int64_t(ch.reach);
    if (ch.reach == kUnknownReach || limit >= int64_t(ch.slab.size()))
    {
        std::fill(ch.slab.begin(), ch.slab.end(), 0.0f);
        return;
    }
    for (auto& node : nodes_)
        for (int32_t k = 0; k < 4; ++k)
            if (ZDelayRing* line = node->GetLineForWriting(channel, k); line != nullptr && line->IsExternal())
            {
                float* samples = line->GetSamples();
                std::fill(samples, samples + std::min(int64_t(line->GetRoom()), limit), 0.0f);
            }
}

void ZAlgorithmReverbRing::ClearWritten(int32_t channel)
{
    Channel& ch = channels_[size_t(channel)];
    const int64_t limit = int64_t(ch.reach) + int64_t(ch.blockLength);
    if (ch.reach != kUnknownReach && limit < int64_t(ch.slab.size()))
    {
        ClearReached(channel);
        return;
    }
    for (auto& node : nodes_)
        for (int32_t k = 0; k < 4; ++k)
            if (ZDelayRing* line = node->GetLineForWriting(channel, k); line != nullptr && line->IsExternal())
            {
                const int64_t room = line->GetRoom();
                const int64_t written = int64_t(line->GetLength()) + int64_t(ch.blockLength);
                float* samples = line->GetSamples();
                std::fill(samples, samples + std::min(room, written), 0.0f);
                ch.staleBeyond = ch.staleBeyond || written < room;
            }
}

double ZAlgorithmReverbRing::GetOutputPower(int32_t channel) const
{
    double sum = ZAlgorithmSerial::GetOutputPower(channel);
    for (const auto& node : nodes_)
        sum += node->GetOutputPower(channel);
    return sum;
}

int32_t ZAlgorithmReverbRing::GetDelay(int32_t channel) const
{
    if (nodes_.empty())
        return 0;
    int64_t sum = 0;
    for (const auto& node : nodes_)
        sum += node->GetDelay(channel);
    return int32_t(sum / int64_t(nodes_.size()));
}

int32_t ZAlgorithmReverbRing::GetBlockLength(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(channels_.size()) ? channels_[size_t(channel)].blockLength : 0;
}

int32_t ZAlgorithmReverbRing::GetFillCount(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(channels_.size()) ? channels_[size_t(channel)].fill : 0;
}

void ZAlgorithmReverbRing::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    if (perLine_)
        children_.ConfigureAll(channel, context);
    if (channel < 0)
        return;
    // Whatever was computed of the current block enters the lines before they change.
    Flush();
    ZAlgorithmBlock::GrowTo(channels_, channel);
    unwrittenRoom_ = context.unwrittenRoom;
    // Lengths that move stretch the audio the lines hold over them.
    if (channels_[size_t(channel)].dirty)
        channels_[size_t(channel)].reach = kUnknownReach;
    const ZAlgorithmSettings& settings = context.settings;
    const int32_t n = ZAlgorithmDamping::Complexity(settings);
    // Linked once, at the end: a Size or Time glide configures every engine at each of its steps.
    ResizeRing(n, false);
    const float inputScale = float(1.0 / std::sqrt(double(n)));
    int32_t shortest = INT32_MAX;
    int32_t longestBlock = INT32_MAX;  // the block at the largest room size
    // Lines no audio ran through since they were cleared hold only zeros: their stretch to new lengths would
    // write the same zeros (an unheard stage asleep from the start configures at every step of a glide).
    context.silentLines = !channels_[size_t(channel)].dirty;
    context.zeroLines = !channels_[size_t(channel)].dirty && !channels_[size_t(channel)].staleBeyond;
    // The root-law weights of the nodes whose gains moved in one pass between the two halves of their configure:
    // a Time glide moves every line's gain at each step, and each weight waits on two divisions and a root, node
    // after node. The moved nodes' values are packed: a Size glide's step moves some nodes only. (A ring larger
    // than the stack's room configures node by node.)
    constexpr size_t kBatchNodes = 64;
    alignas(64) float raw[4 * kBatchNodes];
    alignas(64) float gains[4 * kBatchNodes];
    alignas(64) float targets[4 * kBatchNodes];
    bool moved[kBatchNodes];
    const bool batch = nodes_.size() <= kBatchNodes;
    size_t movedNodes = 0;
    const int32_t entry[3] = {context.delayCursor, context.poolACursor, context.poolBCursor};
    const int32_t deferredBefore = context.deferredLines;
    // The same values for nodes that stand as the last configure left them (a Damp glide moves the shelves
    // alone): configuring them again would give each the same lengths, gains and mix, and move no line (no turn
    // is taken). With the decay moved (a Time glide) their gains and weights follow it.
    const Repeat repeat = batch ? RepeatsNodes(channels_[size_t(channel)], channel, context) : Repeat::None;
    if (repeat != Repeat::None)
    {
        const int32_t taken = 4 * int32_t(nodes_.size());
        if (repeat == Repeat::Gains)
            for (size_t i = 0; i < nodes_.size(); ++i)
            {
                nodes_[i]->RegainLines(channel, context, raw + 4 * i, gains + 4 * i);
                moved[i] = true;
            }
        movedNodes = repeat == Repeat::Gains ? nodes_.size() : 0;
        context.delayCursor += taken;
        context.poolACursor += taken;
        context.poolBCursor += taken;
        shortest = channels_[size_t(channel)].repeatShortest;
        longestBlock = channels_[size_t(channel)].repeatLongestBlock;
    }
    for (size_t i = 0; i < nodes_.size() && repeat == Repeat::None; ++i)
    {
        ZAlgorithmFdn4& node = *nodes_[i];
        // Lines new to this channel go straight into the slab (LayOutLines), without storage of their own first.
        node.DeferLineStorage(channel);
        if (batch)
        {
            moved[i] = node.ConfigureLines(channel, context, raw + 4 * movedNodes, gains + 4 * movedNodes);
            movedNodes += moved[i] ? 1 : 0;
        }
        else
            node.Configure(channel, context);
        node.ScaleInputCoefficients(channel, inputScale);
        for (int32_t k = 0; k < 4; ++k)
        {
            shortest = std::min(shortest, node.GetLineLength(channel, k));
            longestBlock = std::min(longestBlock, node.GetLongestLength(channel, k));
        }
    }
    if (batch)
    {
        ZVectorKernels::RootWeights(raw, gains, targets, int32_t(4 * movedNodes));
        for (size_t i = 0, m = 0; m < movedNodes; ++i)
            if (moved[i])
            {
                nodes_[i]->FinishConfigure(channel, context, targets + 4 * m);
                ++m;
            }
    }
    context.silentLines = false;
    context.zeroLines = false;
    Channel& ch = channels_[size_t(channel)];
    // Settled: no node left a line's stretch or a weight's glide for later configures.
    const bool settled = batch && context.deferredLines == deferredBefore;
    const bool verified = repeat != Repeat::None;
    const int32_t nodesLongestBlock = longestBlock;
    ch.blockLength = std::max(shortest, 1);
    longestBlock = std::max(longestBlock, ch.blockLength);
    // Room for the largest size's block, so that moving the size while audio runs allocates nothing; its pages
    // touched here, not first on the audio thread.
    const size_t longestFloats = size_t(4 * n) * size_t(longestBlock);
    if (ch.block.size() < longestFloats)
    {
        ZLargePageFloats room =
            unwrittenRoom_ ? ZLargePageFloats::Unwritten(longestFloats) : ZLargePageFloats(longestFloats);
        if (!unwrittenRoom_)
            room.TouchPages();
        ReleaseBlock(ch);
        ch.block.swap(room);
    }
    // The mixes write every block sample before a flush reads it, so what a block of another length left behind
    // needs no clearing (a Size move configures every engine on the audio thread); a longer block's new part
    // reads zero all the same.
    const size_t used = size_t(4 * n) * size_t(ch.blockLength);
    if (ch.blockWritten && used > ch.blockUsed && ch.blockClean > ch.blockUsed)
        std::fill(ch.block.begin() + ch.blockUsed, ch.block.begin() + std::min(used, ch.blockClean), 0.0f);
    ch.blockUsed = used;
    ch.blockClean = std::max(ch.blockClean, used);
    ch.fill = 0;
    if (channel == 0)
    {
        namespace D = ZAlgorithmDamping;
        lowEnabled_ = D::LowOn(settings);
        highEnabled_ = D::HighOn(settings);
        if (lowEnabled_)
        {
            ZFilterDesign::Design(lowShelf_, ZFilterType::LowShelf, D::LowGain(settings),
                                  std::min(D::LowFrequency(settings), kReverbShelfLimit * settings.sampleRate),
                                  settings.sampleRate, D::LowQ(settings));
            lowSparse_ = std::max(D::LowSparse(settings), 1);
        }
        if (highEnabled_)
        {
            // A shelf at or above Nyquist (a 20 kHz damping at a low rate) is no stable filter: it stays below.
            ZFilterDesign::Design(highShelf_, ZFilterType::HighShelf, D::HighGain(settings),
                                  std::min(D::HighFrequency(settings), kReverbShelfLimit * settings.sampleRate),
                                  settings.sampleRate, D::HighQ(settings));
            highSparse_ = std::max(D::HighSparse(settings), 1);
        }
    }
    ch.low.resize(size_t(4 * n));
    ch.high.resize(size_t(4 * n));
    // Lines shelved in place keep room for a block past their end: a block that wraps is shelved in one piece.
    // Measured: without the room (a wrapped block shelved in the block and copied back) the default state cost
    // about 5 % more.
    if (!perLine_ && (lowEnabled_ || highEnabled_))
        for (auto& node : nodes_)
            for (int32_t k = 0; k < 4; ++k)
                node->GetLineForWriting(channel, k)->Reserve(node->GetLongestLength(channel, k) + longestBlock);
    // Lines, block and shelves as the last link left them (a Time or Damp move changes gains and shelves'
    // coefficients only): the layout, the lines' flags and the links stand, and only the mixes and the run's
    // state are taken again. Lines that only changed length, or a new block (a Size glide's steps), keep the
    // layout: their lengths and the flags those bound are taken again.
    const bool linked = KeepsLinks(ch, channel);
    if (linked || KeepsLayout(ch, channel))
    {
        if (linked)
            RefreshChannelRun(ch, channel);
        else
            RelinkLengths(ch, channel);
        KeepRepeat(ch, context, entry, settled, verified, shortest, nodesLongestBlock);
        return;
    }
    LayOutLines(channel);
    ch.direct.assign(size_t(4 * n), 0);
    ch.shelvedInLine.assign(size_t(4 * n), 0);
    ch.spill.assign(size_t(4 * n), 0);
    ch.rows.assign(size_t(4 * n), nullptr);
    for (int32_t r = 4; r < 4 * n; ++r)
    {
        const bool low = lowEnabled_ && r % lowSparse_ == 0 && r < int32_t(ch.low.size());
        const bool high = highEnabled_ && r % highSparse_ == 0 && r < int32_t(ch.high.size());
        // With per-line processors the block keeps the order shelves, child, line for every line.
        ch.direct[size_t(r)] = !perLine_ || !(low || high || r < children_.Count());
        ch.shelvedInLine[size_t(r)] = !perLine_ && (low || high);
    }
    FlagSpills(ch, channel);
    ch.configured = true;
    ch.linkedShelves = {lowEnabled_, highEnabled_, lowSparse_, highSparse_};
    // Only this channel's links change. The other channels' lines keep their samples, lengths and mixes (a node
    // configures one channel; its lines' samples live on the heap or in their ring's slab, so they stay put when
    // a node's channels grow), and what a relink would reset of them (positions, cursors) is taken afresh from
    // the lines before their next run, the flush above having given every position back. A change in the number
    // of nodes linked every channel in ResizeRing.
    LinkChannel(channel);
    KeepRepeat(ch, context, entry, settled, verified, shortest, nodesLongestBlock);
}

ZAlgorithmReverbRing::Repeat ZAlgorithmReverbRing::RepeatsNodes(const Channel& ch, int32_t channel,
                                                                const ZAlgorithmBuildContext& context) const
{
    // (The kept values are sized with the link, for the nodes there are: a ring of another size linked anew.)
    const size_t taken = 4 * nodes_.size();
    if (!ch.repeatable || taken == 0 || ch.repeatDelays.size() != taken)
        return Repeat::None;
    if (!HoldsFrom(ch.repeatDelays, context.delays, context.delayCursor) ||
        !HoldsFrom(ch.repeatLongest, context.longestDelays, context.delayCursor) ||
        !HoldsFrom(ch.repeatPoolA, context.poolA, context.poolACursor) ||
        !HoldsFrom(ch.repeatPoolB, context.poolB, context.poolBCursor))
        return Repeat::None;
    for (const auto& node : nodes_)
        if (!node->RepeatsConfigure(channel))
            return Repeat::None;
    return std::bit_cast<uint64_t>(context.decayPerSample) == ch.repeatDecay ? Repeat::All : Repeat::Gains;
}

void ZAlgorithmReverbRing::KeepRepeat(Channel& ch, const ZAlgorithmBuildContext& context, const int32_t* entry,
                                      bool settled, bool verified, int32_t shortest, int32_t longestBlock)
{
    ch.repeatDecay = std::bit_cast<uint64_t>(context.decayPerSample);
    if (verified)
    {
        // The values found the same: kept already.
        ch.repeatable = settled;
        return;
    }
    // Sized with the link (all four alike): the same count as the nodes' values.
    const size_t taken = ch.repeatDelays.size();
    ch.repeatable = settled && taken > 0 && context.delayCursor - entry[0] == int32_t(taken) &&
                    KeepFrom(ch.repeatDelays, context.delays, entry[0]) &&
                    KeepFrom(ch.repeatLongest, context.longestDelays, entry[0]) &&
                    KeepFrom(ch.repeatPoolA, context.poolA, entry[1]) &&
                    KeepFrom(ch.repeatPoolB, context.poolB, entry[2]);
    ch.repeatShortest = shortest;
    ch.repeatLongestBlock = longestBlock;
}

void ZAlgorithmReverbRing::WalkUnwrittenRoom(ZUnwrittenRoomWalk& walk)
{
    ZAlgorithmSerial::WalkUnwrittenRoom(walk);
    if (walk.sizes == nullptr && walk.reserve == nullptr)
        return;
    bool flushed = false;
    for (size_t c = 0; c < channels_.size(); ++c)
    {
        Channel& ch = channels_[c];
        // Audio ran through it: its pages hold samples now, which a new piece would have to copy.
        if (ch.dirty || ch.blockWritten || !ch.configured)
            continue;
        const bool slab = ch.slab.IsUnwritten();
        const bool block = ch.block.IsUnwritten();
        if (walk.sizes != nullptr)
        {
            if (slab)
                walk.sizes->push_back(ch.slab.size());
            if (block)
                walk.sizes->push_back(ch.block.size());
            continue;
        }
        if (!slab && !block)
            continue;
        if (!flushed)
            Flush();
        flushed = true;
        bool moved = false;
        if (slab)
        {
            const float* const from = FirstLine(ch.slab);
            const float* const end = ch.slab.data() + ch.slab.size();
            if (walk.reserve->Take(ch.slab.size(), ch.slab))
            {
                float* const to = FirstLine(ch.slab);
                for (auto& node : nodes_)
                    for (int32_t k = 0; k < 4; ++k)
                    {
                        ZDelayRing* line = node->GetLineForWriting(int32_t(c), k);
                        const float* samples = line != nullptr ? line->GetSamples() : nullptr;
                        if (line != nullptr && line->IsExternal() && samples >= from && samples < end)
                            line->Rehome(to + (samples - from));
                    }
                moved = true;
                ++walk.moved;
            }
            else
                ++walk.missed;
        }
        if (block)
        {
            if (walk.reserve->Take(ch.block.size(), ch.block))
            {
                moved = true;
                ++walk.moved;
            }
            else
                ++walk.missed;
        }
        if (moved)
            RelinkLengths(ch, int32_t(c));
    }
}

void ZAlgorithmReverbRing::LayOutLines(int32_t channel)
{
    // Measured: the lines in their own heap blocks cost the default state several percent more, the ring's
    // streams spread over pages among other objects. Staggering the lines' starts against 4 KiB aliasing
    // changed nothing (their positions drift apart anyway).
    // The lines point into the slab, which must move with its channel when the channels grow, never be copied.
    static_assert(std::is_nothrow_move_constructible_v<Channel>);
    Channel& ch = channels_[size_t(channel)];
    constexpr size_t kUnit = 16;  // floats in 64 bytes
    const auto region = [](const ZDelayRing& line) { return (size_t(line.GetCapacity()) + kUnit - 1) / kUnit * kUnit; };
    const auto firstLine = [](ZLargePageFloats& slab) { return FirstLine(slab); };
    size_t total = kUnit;
    // Lines that all lie where a new layout would put them (none outgrew its region: a setting that changes only
    // gains, shelves or shorter lengths) stay: no allocation on the audio thread, no copy of every line.
    bool inPlace = !ch.slab.empty();
    float* expected = inPlace ? firstLine(ch.slab) : nullptr;
    for (auto& node : nodes_)
        for (int32_t k = 0; k < 4; ++k)
        {
            const ZDelayRing& line = node->GetLine(channel, k);
            // A line vacated by a reset lies in place when the memory it had is the region it takes now.
            inPlace =
                inPlace && line.IsExternal() && line.GetSamples() == expected && size_t(line.GetRoom()) == region(line);
            total += region(line);
            if (inPlace)
                expected += region(line);
        }
    if (inPlace && total == ch.slab.size())
    {
        // Each line takes its whole region, as a move into a new slab would give it (zeroed past its samples).
        for (auto& node : nodes_)
            for (int32_t k = 0; k < 4; ++k)
            {
                ZDelayRing& line = *node->GetLineForWriting(channel, k);
                if (size_t(line.GetCapacity()) != region(line))
                    line.MoveTo(line.GetSamples(), int32_t(region(line)));
            }
        return;
    }
    // Zero as it comes (ZLargePageFloats); unwritten room is not even touched, so that it takes no memory until
    // audio reaches it.
    ZLargePageFloats slab = unwrittenRoom_ ? ZLargePageFloats::Unwritten(total) : ZLargePageFloats(total);
    float* at = firstLine(slab);
    for (auto& node : nodes_)
        for (int32_t k = 0; k < 4; ++k)
        {
            ZDelayRing& line = *node->GetLineForWriting(channel, k);
            const size_t size = region(line);
            line.MoveTo(at, int32_t(size), true, !unwrittenRoom_);
            at += size;
        }
    ch.slab.swap(slab);
}

// Inline: every call of the ring asks it.
inline bool ZAlgorithmReverbRing::IsReady(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(channels_.size()) && channels_[size_t(channel)].ready;
}

bool ZAlgorithmReverbRing::ComputeReady(int32_t channel) const
{
    if (channel < 0 || channel >= int32_t(channels_.size()) || nodes_.empty())
        return false;
    const Channel& ch = channels_[size_t(channel)];
    if (!ch.configured || ch.blockLength < 1 || ch.blockUsed < size_t(4) * nodes_.size() * size_t(ch.blockLength) ||
        ch.direct.size() < size_t(4) * nodes_.size() || ch.shelvedInLine.size() < size_t(4) * nodes_.size() ||
        ch.spill.size() < size_t(4) * nodes_.size() || ch.rows.size() < size_t(4) * nodes_.size() ||
        ch.wrapped.size() < size_t(4) * nodes_.size() || ch.positions.size() < size_t(4) * nodes_.size() ||
        ch.lineSamples.size() < size_t(4) * nodes_.size() || ch.lineLengths.size() < size_t(4) * nodes_.size() ||
        ch.lineOverhangs.size() < size_t(4) * nodes_.size() || ch.mixes.size() < nodes_.size() ||
        ch.cursors.size() < nodes_.size() || ch.oneRun.size() < nodes_.size() || ch.calm.size() < nodes_.size() ||
        ch.dues.size() < nodes_.size() || ch.runs.size() < nodes_.size())
        return false;
    return ch.nodesReady;
}

void ZAlgorithmReverbRing::Shelves(int32_t channel, int32_t line, float* data, int32_t n)
{
    Channel& ch = channels_[size_t(channel)];
    if (lowEnabled_ && line % lowSparse_ == 0 && line < int32_t(ch.low.size()))
        ZVectorKernels::Biquad(&lowShelf_, &ch.low[size_t(line)], data, data, n);
    if (highEnabled_ && line % highSparse_ == 0 && line < int32_t(ch.high.size()))
        ZVectorKernels::Biquad(&highShelf_, &ch.high[size_t(line)], data, data, n);
}

void ZAlgorithmReverbRing::FilterLine(int32_t channel, int32_t line, float* data, int32_t n)
{
    Shelves(channel, line, data, n);
    if (perLine_ && line < children_.Count())
    {
        children_[line].ProcessChannel(channel, data, data, n);
        children_.BoundLoop(data, n);
    }
}

void ZAlgorithmReverbRing::FilterLines(int32_t line, float* const* data, int32_t n, int32_t channels)
{
    for (int32_t c = 0; c < channels; ++c)
        Shelves(c, line, data[c], n);
    if (perLine_ && line < children_.Count())
    {
        children_[line].Process(data, data, n, channels);
        children_.BoundLoop(data, n, channels);
    }
}

void ZAlgorithmReverbRing::Flush()
{
    if (mode_ == Mode::PerChannel)
    {
        for (int32_t c = 0; c < int32_t(channels_.size()); ++c)
        {
            FlushChannel(c);
            if (channels_[size_t(c)].ownsPositions)
                GivePositions(c);
        }
        mode_ = Mode::None;
    }
    else if (mode_ == Mode::Joint)
        FlushJoint();
}

void ZAlgorithmReverbRing::ShelveRows(int32_t channel, float* const* rows, int32_t n)
{
    Channel& ch = channels_[size_t(channel)];
    const int32_t lines = 4 * int32_t(nodes_.size());
    // The lines both shelves filter pass through them in one go, in eights (the wide build's unit); the rest of
    // them, and the lines of one shelf alone, shelf by shelf.
    int32_t every = 1;
    int32_t seriesEnd = 0;
    if (lowEnabled_ && highEnabled_)
    {
        every = std::lcm(lowSparse_, highSparse_);
        const int32_t limit = std::min({lines, int32_t(ch.low.size()), int32_t(ch.high.size())});
        const int32_t both = limit > 0 ? (limit - 1) / every + 1 : 0;
        seriesEnd = (both - both % 8) * every;
        ShelveSeries(ch, rows, every, seriesEnd, n);
    }
    if (lowEnabled_)
        ShelveLines(lowShelf_, lowSparse_, ch.low, rows, lines, every, seriesEnd, n);
    if (highEnabled_)
        ShelveLines(highShelf_, highSparse_, ch.high, rows, lines, every, seriesEnd, n);
}

void ZAlgorithmReverbRing::ShelveBlock(int32_t channel, float* block, size_t stride, int32_t n)
{
    Channel& ch = channels_[size_t(channel)];
    for (size_t r = 0; r < ch.rows.size(); ++r)
        ch.rows[r] = block + r * stride;
    ch.rowsBlock = block;
    ch.rowsStride = stride;
    ShelveRows(channel, ch.rows.data(), n);
}

void ZAlgorithmReverbRing::ShelveLines(const ZFilterCoefficients& shelf, int32_t sparse,
                                       std::vector<ZFilterSectionState>& states, float* const* rows, int32_t lines,
                                       int32_t every, int32_t seriesEnd, int32_t n)
{
    // Every filtered line has its own state, so the lines run side by side, a batch at a time.
    constexpr int32_t kBatch = 64;
    ZFilterSectionState* s[kBatch];
    float* d[kBatch];
    int32_t count = 0;
    const int32_t limit = std::min(lines, int32_t(states.size()));
    for (int32_t r = 0; r < limit; r += sparse)
    {
        if (r < seriesEnd && r % every == 0)
            continue;
        s[count] = &states[size_t(r)];
        d[count] = rows[r];
        if (++count == kBatch)
        {
            ZVectorKernels::BiquadLines(shelf, s, d, count, n);
            count = 0;
        }
    }
    ZVectorKernels::BiquadLines(shelf, s, d, count, n);
}

void ZAlgorithmReverbRing::ShelveSeries(Channel& ch, float* const* rows, int32_t every, int32_t seriesEnd, int32_t n)
{
    constexpr int32_t kBatch = 64;
    ZFilterSectionState* low[kBatch];
    ZFilterSectionState* high[kBatch];
    float* d[kBatch];
    int32_t count = 0;
    for (int32_t r = 0; r < seriesEnd; r += every)
    {
        low[count] = &ch.low[size_t(r)];
        high[count] = &ch.high[size_t(r)];
        d[count] = rows[r];
        if (++count == kBatch)
        {
            ZVectorKernels::BiquadLinesSeries(lowShelf_, low, highShelf_, high, d, count, n);
            count = 0;
        }
    }
    ZVectorKernels::BiquadLinesSeries(lowShelf_, low, highShelf_, high, d, count, n);
}

void ZAlgorithmReverbRing::FlushChannel(int32_t channel)
{
    Channel& ch = channels_[size_t(channel)];
    const int32_t b = ch.fill;
    if (b < 1)
        return;
    SettlePositions(ch);
    ch.fill = 0;
    if (ch.aimed)
        RestartBlockWrites(ch, b);
    const int32_t n = int32_t(nodes_.size());
    const size_t stride = size_t(ch.blockLength);
    // Each line's block passes its shelves and child in order; the lines are independent of one another. The
    // lines shelved in place hold the block's samples just behind their write positions; a block that wraps
    // around is made whole past the line's end (where a spilling line's mixes wrote it; without room there, in the
    // block) and copied back after.
    float* block = ch.block.data();
    float* const* lines = ch.lineSamples.data();
    const int32_t* lengths = ch.lineLengths.data();
    const int32_t* positions = ch.positions.data();
    const auto start = [b, lengths, positions](size_t l)
    {
        // b is at most a line's length: one correction instead of a division per line and flush.
        const int32_t at = positions[l] - b;
        return at < 0 ? at + lengths[l] : at;
    };
    int32_t wraps = 0;
    if (ch.rowsBlock != block || ch.rowsStride != stride)
    {
        for (int32_t r = 0; r < 4 * n; ++r)
            ch.rows[size_t(r)] = block + size_t(r) * stride;
        ch.rowsBlock = block;
        ch.rowsStride = stride;
    }
    for (const int32_t r : ch.inLineRows)
    {
        // Ring line r feeds line r - 4 (only lines from node 1 on are shelved in line).
        const size_t l = size_t(r) - 4;
        const int32_t from = start(l);
        float* samples = lines[l];
        const int32_t length = lengths[l];
        const int32_t tail = from + b - length;
        if (tail > 0)
            ch.wrapped[size_t(wraps++)] = r;
        if (tail <= 0 || ch.lineOverhangs[l] >= tail)
        {
            // A spilling line's mixes wrote the part past the end there already.
            if (tail > 0 && !ch.spill[size_t(r)])
                std::copy(samples, samples + tail, samples + length);
            ch.rows[size_t(r)] = samples + from;
        }
        else
        {
            float* row = block + size_t(r) * stride;
            ch.rows[size_t(r)] = row;
            std::copy(samples + from, samples + length, row);
            std::copy(samples, samples + tail, row + (b - tail));
        }
    }
    ShelveRows(channel, ch.rows.data(), b);
    for (int32_t w = 0; w < wraps; ++w)
    {
        const int32_t r = ch.wrapped[size_t(w)];
        const size_t l = size_t(r) - 4;
        const int32_t from = start(l);
        const int32_t length = lengths[l];
        const int32_t tail = from + b - length;
        const float* row = ch.rows[size_t(r)];
        float* samples = lines[l];
        if (row == samples + from)
            std::copy(samples + length, samples + length + tail, samples);
        else
        {
            std::copy(row, row + (b - tail), samples + from);
            std::copy(row + (b - tail), row + b, samples);
        }
    }
    if (perLine_)
        for (int32_t r = 0, last = std::min(4 * n, children_.Count()); r < last; ++r)
        {
            float* data = ch.block.data() + size_t(r) * stride;
            children_[r].ProcessChannel(channel, data, data, b);
        }
    // The lines fed through the block take it now, where their writes trail (the read position less the block).
    for (const Channel::BlockFeed feed : ch.blockFeeds)
    {
        const size_t l = size_t(feed.line);
        const float* row = block + size_t(feed.row) * stride;
        float* samples = lines[l];
        const int32_t at = start(l);
        const int32_t first = std::min(b, lengths[l] - at);
        std::copy(row, row + first, samples + at);
        std::copy(row + first, row + b, samples);
    }
}

void ZAlgorithmReverbRing::FlushJoint()
{
    if (channels_.empty())
        return;
    const int32_t e = channels_[0].fill;
    if (e < 1)
        return;
    channels_[0].fill = 0;
    const int32_t n = int32_t(nodes_.size());
    const int32_t joint = jointChannels_;
    const size_t stride = size_t(jointStride_);
    for (int32_t c = 0; c < joint; ++c)
        ShelveBlock(c, channels_[size_t(c)].block.data(), stride, e);
    if (perLine_)
        for (int32_t r = 0, last = std::min(4 * n, children_.Count()); r < last; ++r)
        {
            float* data[kAlgorithmMaxChannels];
            for (int32_t c = 0; c < joint; ++c)
                data[c] = channels_[size_t(c)].block.data() + size_t(r) * stride;
            children_[r].Process(data, data, e, joint);
        }
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t j = (i + 1) % n;
        for (int32_t c = 0; c < joint; ++c)
        {
            const float* base = channels_[size_t(c)].block.data() + size_t(4 * j) * stride;
            nodes_[size_t(i)]->WriteLines(c, base, base + stride, base + 2 * stride, base + 3 * stride, e);
        }
    }
}

namespace
{
// The ring's arrays of one channel, per line (or ring line, for the flags).
struct RingLines
{
    float* const* samples;
    const int32_t* lengths;
    const int32_t* positions;
    const uint8_t* direct;
    const uint8_t* spill;
};

// Node i's cursors for the pieces from here (f already in the block): lines 4i .. 4i + 3 read from their
// positions, each mixed signal into the line it feeds (direct) or into the block at base.
inline void AimNode(const RingLines& a, ZAlgorithmFdn4::Cursors& c, size_t i, float* base, size_t length, int32_t f)
{
    for (int32_t k = 0; k < 4; ++k)
    {
        const size_t l = 4 * i + size_t(k);
        c.AimRead(k, a.samples[l], a.lengths[l], a.positions[l]);
        // Ring line l enters line l - 4 (node i - 1's line k), which node i - 1 has just read where this writes.
        if (a.direct[l])
            c.AimTarget(k, a.samples[l - 4], a.lengths[l - 4], a.positions[l - 4], a.spill[l] != 0, f);
        else
            c.AimBlock(k, base + size_t(k) * length);
    }
}

// Samples before the first of the cursors' reads or writes reaches its end.
inline ptrdiff_t CalmOf(const ZAlgorithmFdn4::Cursors& c)
{
    return std::min({c.readLeft[0], c.readLeft[1], c.readLeft[2], c.readLeft[3], c.writeLeft[0], c.writeLeft[1],
                     c.writeLeft[2], c.writeLeft[3]});
}

// The samples a read or write past a line's end carries over. The two runs never overlap (a line is at least a
// piece long): a plain copy instead of one that checks for overlap first (measured: fewer instructions).
inline void CopyPastEnd(const float* from, float* to, ptrdiff_t n) { std::memcpy(to, from, size_t(n) * sizeof(float)); }

// A due far enough ahead never to come (the writes into the block and those that spill have no end).
constexpr ptrdiff_t kRingNeverDue = ptrdiff_t(1) << 52;

// The clock at which the first of four reads or writes that reach their ends at these clocks does.
inline ptrdiff_t DueOf(const ptrdiff_t* ends) { return std::min({ends[0], ends[1], ends[2], ends[3]}); }

// Before a piece that ends at clock end in which a node's reads reach an end (the clocks in its cursors' readLeft):
// the first samples of every line whose read passes its end copied past that end.
inline void BeforeReadsEnd(const ZAlgorithmFdn4::Cursors& c, ptrdiff_t end)
{
    for (int32_t k = 0; k < 4; ++k)
        if (c.readLeft[k] < end)
        {
            // The line's samples: where the read wraps to.
            float* samples = const_cast<float*>(c.readStart[k]);
            CopyPastEnd(samples, samples + c.readLength[k], end - c.readLeft[k]);
        }
}

// After that piece, whose run has moved the pointers on: the reads past their line's end go back by its length.
inline void AfterReadsEnd(ZAlgorithmFdn4::Cursors& c, ptrdiff_t& due, ptrdiff_t end)
{
    ptrdiff_t* const readEnds = c.readLeft;
    for (int32_t k = 0; k < 4; ++k)
        if (readEnds[k] <= end)
        {
            c.read[k] -= c.readLength[k];
            readEnds[k] += c.readLength[k];
        }
    due = DueOf(readEnds);
}

// After a piece that ended at end in which node i's writes reach an end: those past their target's end are copied
// back to its start and go on there.
inline void AfterWritesEnd(ZAlgorithmFdn4::Cursors& c, ptrdiff_t& due, ptrdiff_t end)
{
    ptrdiff_t* const writeEnds = c.writeLeft;
    for (int32_t k = 0; k < 4; ++k)
        if (writeEnds[k] <= end)
        {
            const ptrdiff_t over = end - writeEnds[k];
            CopyPastEnd(c.write[k] - over, c.writeStart[k], over);
            c.write[k] = c.writeStart[k] + over;
            writeEnds[k] += c.writeLength[k];
        }
    due = DueOf(writeEnds);
}

// Node i's mixes over the next h samples in one run (Channel::oneRun): the reads that pass their line's end find
// its first samples copied past it, the writes that pass their target's end are copied back to its start; the
// cursors move on and calm follows them. h is at most every line's length and room past its end.
inline void RunNodeInOne(const RingLines& a, ZVectorKernels::ZFourLineRun run,
                         const ZVectorKernels::ZFourLineCoefficients& mix, const float* input, float* output,
                         ZAlgorithmFdn4::Cursors& c, ptrdiff_t& calm, size_t i, int32_t h)
{
    if (h < calm)
    {
        // No cursor reaches its end.
        run(c.read, input, output, c.write, mix, h);
        calm -= h;
        for (int32_t k = 0; k < 4; ++k)
        {
            c.read[k] += h;
            c.readLeft[k] -= h;
            c.write[k] += h;
            c.writeLeft[k] -= h;
        }
        return;
    }
    for (int32_t k = 0; k < 4; ++k)
        if (c.readLeft[k] < h)
        {
            float* samples = a.samples[4 * i + size_t(k)];
            CopyPastEnd(samples, samples + c.readLength[k], h - c.readLeft[k]);
        }
    run(c.read, input, output, c.write, mix, h);
    ptrdiff_t least = PTRDIFF_MAX;
    for (int32_t k = 0; k < 4; ++k)
    {
        const float* read = c.read[k] + h;
        ptrdiff_t readLeft = c.readLeft[k] - h;
        if (readLeft <= 0)
        {
            read -= c.readLength[k];
            readLeft += c.readLength[k];
        }
        c.read[k] = read;
        c.readLeft[k] = readLeft;
        float* write = c.write[k] + h;
        ptrdiff_t writeLeft = c.writeLeft[k] - h;
        if (writeLeft <= 0)
        {
            // Only a write that wraps has an end.
            CopyPastEnd(write + writeLeft, c.writeStart[k], -writeLeft);
            write = c.writeStart[k] - writeLeft;
            writeLeft += c.writeLength[k];
        }
        c.write[k] = write;
        c.writeLeft[k] = writeLeft;
        least = std::min({least, readLeft, writeLeft});
    }
    calm = least;
}
}

void ZAlgorithmReverbRing::ProcessChannel(int32_t channel, const float* input, float* output, int32_t n)
{
    if (!IsReady(channel))
    {
        ZAlgorithmBlock::Copy(input, output, n);
        return;
    }
    if (mode_ == Mode::Joint)
        FlushJoint();
    mode_ = Mode::PerChannel;
    Channel& ch = channels_[size_t(channel)];
    ch.dirty = true;
    ch.blockWritten = true;
    ch.reach = ch.reach >= kUnknownReach - n ? kUnknownReach : ch.reach + n;
    if (!ch.ownsPositions)
        TakePositions(channel);
    const int32_t length = ch.blockLength;
    const int32_t nodes = int32_t(nodes_.size());
    int32_t* positions = ch.positions.data();
    const RingLines a{ch.lineSamples.data(), ch.lineLengths.data(), positions, ch.direct.data(), ch.spill.data()};
    const ZVectorKernels::ZFourLineCoefficients* mixes = ch.mixes.data();
    ZAlgorithmFdn4::Cursors* cursors = ch.cursors.data();
    const uint8_t* oneRun = ch.oneRun.data();
    ptrdiff_t* calm = ch.calm.data();
    Channel::Dues* dues = ch.dues.data();
    alignas(32) float copy[kAlgorithmPiece];
    while (n > 0)
    {
        const int32_t h = std::min({n, length - ch.fill, kAlgorithmPiece});
        const int32_t f = ch.fill;
        const float* x = input;
        if (input == output)
        {
            std::copy(input, input + h, copy);
            x = copy;
        }
        // The lines come from memory, four new streams per node. The ring's run asks for the next node's reads
        // while a node runs, on pieces of up to 128 samples only (host blocks of 64: about 5 % less time); longer
        // pieces the hardware keeps up with better without hints, as it does with the overhang a spilling line's
        // writes pass into (asked for a piece ahead: 3 % more).
        if (!ch.aimed)
        {
            float* block = ch.block.data() + f;
            for (size_t i = 0; i < size_t(nodes); ++i)
            {
                AimNode(a, cursors[i], i, block + 4 * i * size_t(length), size_t(length), f);
                calm[i] = CalmOf(cursors[i]);
                // Run in one, the samples left as of clock 0 are the clocks of the ends (a write with none never
                // comes due).
                if (ch.allOneRun)
                    for (int32_t k = 0; k < 4; ++k)
                        cursors[i].writeLeft[k] = std::min(cursors[i].writeLeft[k], kRingNeverDue);
                Channel::Dues& d = dues[i];
                d.readDue = DueOf(cursors[i].readLeft);
                d.writeDue = DueOf(cursors[i].writeLeft);
                d.due = std::min(d.readDue, d.writeDue);
            }
            ch.clock = 0;
            ch.aimed = true;
        }
        if (ch.allOneRun)
        {
            // Only the nodes whose cursors reach an end in this piece need more than the run.
            const ptrdiff_t clock = ch.clock;
            const ptrdiff_t end = clock + h;
            for (size_t i = 0; i < size_t(nodes); ++i)
                if (end >= dues[i].readDue)
                    BeforeReadsEnd(cursors[i], end);
            ringRun_(ch.runs.data(), nodes, x, output, h);
            for (size_t i = 0; i < size_t(nodes); ++i)
            {
                Channel::Dues& d = dues[i];
                if (end < d.due)
                    continue;
                if (end >= d.readDue)
                    AfterReadsEnd(cursors[i], d.readDue, end);
                if (end >= d.writeDue)
                    AfterWritesEnd(cursors[i], d.writeDue, end);
                d.due = std::min(d.readDue, d.writeDue);
            }
            ch.clock = end;
            ch.fill = f + h;
            if (ch.fill >= length)
                FlushChannel(channel);
            input += h;
            output += h;
            n -= h;
            continue;
        }
        // Every line is read (and every direct one written) h samples on: the cursors move, the positions
        // follow at the flush.
        bool stopped = false;
        for (size_t i = 0; i < size_t(nodes); ++i)
        {
            if (oneRun[i])
            {
                RunNodeInOne(a, i > 0 ? mixAdd_ : mixSet_, mixes[i], x, output, cursors[i], calm[i], i, h);
                continue;
            }
            const int32_t done =
                ZAlgorithmFdn4::RunMixes(i > 0 ? mixAdd_ : mixSet_, mixes[i], x, output, cursors[i], h);
            if (done < h)
            {
                // An empty line (never in a ready ring): the node's positions move on as if it had run.
                stopped = true;
                for (int32_t k = 0; k < 4; ++k)
                {
                    ZAlgorithmFdn4::Cursors& c = cursors[i];
                    const int32_t lineLength = c.readLength[k];
                    const int32_t p =
                        lineLength > 0 ? int32_t((c.read[k] - c.readStart[k] + (h - done)) % lineLength) : 0;
                    c.read[k] = c.readStart[k] + p;
                    c.readLeft[k] = lineLength - p;
                }
            }
        }
        if (stopped)
        {
            SettlePositions(ch);
            ch.aimed = false;
        }
        ch.fill = f + h;
        if (ch.fill >= length)
            FlushChannel(channel);
        input += h;
        output += h;
        n -= h;
    }
}

void ZAlgorithmReverbRing::ProcessJointPiece(const float* const* inputs, float* const* outputs, int32_t n,
                                             int32_t joint)
{
    alignas(32) float copies[kAlgorithmPiece];
    const int32_t f = channels_[0].fill;
    const size_t stride = size_t(jointStride_);
    const int32_t nodes = int32_t(nodes_.size());
    for (int32_t c = 0; c < joint; ++c)
    {
        const float* x = inputs[c];
        if (inputs[c] == outputs[c])
        {
            float* copy = copies + c * n;
            std::copy(inputs[c], inputs[c] + n, copy);
            x = copy;
        }
        float* block = channels_[size_t(c)].block.data();
        for (int32_t i = 0; i < nodes; ++i)
        {
            float* base = block + size_t(4 * i) * stride + size_t(f);
            nodes_[size_t(i)]->ReadLines(c, x, outputs[c], base, base + stride, base + 2 * stride, base + 3 * stride, n,
                                         i > 0);
        }
    }
    channels_[0].fill = f + n;
}

void ZAlgorithmReverbRing::Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels)
{
    if (!multiChannel_)
    {
        for (int32_t c = 0; c < channels; ++c)
            ProcessChannel(c, inputs[c], outputs[c], n);
        return;
    }
    const int32_t joint = ZAlgorithmBlock::JointChannels(channels, [this](int32_t c) { return IsReady(c); });
    for (int32_t c = joint; c < channels; ++c)
        ZAlgorithmBlock::Copy(inputs[c], outputs[c], n);
    if (joint == 0 || n <= 0)
        return;
    int32_t stride = INT32_MAX;
    for (int32_t c = 0; c < joint; ++c)
        stride = std::min(stride, channels_[size_t(c)].blockLength);
    if (mode_ == Mode::PerChannel)
        Flush();
    else if (mode_ == Mode::Joint && (jointChannels_ != joint || jointStride_ != stride))
        FlushJoint();
    mode_ = Mode::Joint;
    jointChannels_ = joint;
    jointStride_ = stride;
    const int32_t piece = kAlgorithmPiece / joint;
    const float* in[kAlgorithmMaxChannels];
    float* out[kAlgorithmMaxChannels];
    for (int32_t c = 0; c < joint; ++c)
    {
        in[c] = inputs[c];
        out[c] = outputs[c];
        Channel& ch = channels_[size_t(c)];
        ch.dirty = true;
        ch.blockWritten = true;
        ch.reach = ch.reach >= kUnknownReach - n ? kUnknownReach : ch.reach + n;
    }
    while (n > 0)
    {
        const int32_t h = std::min({n, stride - channels_[0].fill, piece});
        ProcessJointPiece(in, out, h, joint);
        if (channels_[0].fill >= stride)
            FlushJoint();
        for (int32_t c = 0; c < joint; ++c)
        {
            in[c] += h;
            out[c] += h;
        }
        n -= h;
    }
}
