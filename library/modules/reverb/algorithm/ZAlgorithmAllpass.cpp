#include "library/modules/reverb/algorithm/ZAlgorithmAllpass.h"

#include "library/kernels/ZKernelDispatch.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
// The lattice over m samples: w = x - c z (flushed), y = c w + z, w into the ring's block v. Elementwise, so the
// vectorised loops give every sample the same bits however wide they run.
inline void AllpassLatticeRun(float c, const float* z, const float* x, float* y, float* v, int32_t m)
{
    for (int32_t i = 0; i < m; ++i)
    {
        const float w = ZAlgorithmBlock::Flush(x[i] - c * z[i]);
        y[i] = c * w + z[i];
        v[i] = w;
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
// Eight samples to a vector, built for AVX without FMA (a fused product would round once instead of twice).
[[gnu::target("avx")]] void AllpassLatticeWide(float c, const float* z, const float* x, float* y, float* v, int32_t m)
{
    AllpassLatticeRun(c, z, x, y, v, m);
}

bool AllpassLatticeWideAvailable() { return GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2; }
#endif

// The lattice in place in the ring's samples r (each read as the delayed sample, then overwritten with w); y may be x.
// The same operations as AllpassLatticeRun, so the same bits.
inline void AllpassLatticeInPlaceRun(float c, float* __restrict r, const float* x, float* y, int32_t m)
{
    for (int32_t i = 0; i < m; ++i)
    {
        const float z = r[i];
        const float w = ZAlgorithmBlock::Flush(x[i] - c * z);
        y[i] = c * w + z;
        r[i] = w;
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
[[gnu::target("avx")]] void AllpassLatticeInPlaceWide(float c, float* r, const float* x, float* y, int32_t m)
{
    AllpassLatticeInPlaceRun(c, r, x, y, m);
}

// The in-place lattice on the low lanes of a vector: the same operations, so the same bits (|w| above the floor
// or 0, as Flush: a NaN gives 0 either way). floor and abs: the floor and the mask of all bits but the sign.
[[gnu::target("avx")]] inline __m128 AllpassChainStep4(__m128 c, __m128 z, __m128 x, __m128 floor, __m128 abs,
                                                       __m128& w)
{
    const __m128 v = _mm_sub_ps(x, _mm_mul_ps(c, z));
    w = _mm_and_ps(v, _mm_cmp_ps(_mm_and_ps(v, abs), floor, _CMP_GT_OQ));
    return _mm_add_ps(_mm_mul_ps(c, w), z);
}

// One vector of a chain's stage at r, x and y.
[[gnu::target("avx"), gnu::always_inline]] inline void AllpassChainStep8(__m256 c8, __m256 floor8, __m256 abs8,
                                                                         float* __restrict r, const float* x, float* y)
{
    const __m256 z = _mm256_loadu_ps(r);
    const __m256 v = _mm256_sub_ps(_mm256_loadu_ps(x), _mm256_mul_ps(c8, z));
    const __m256 w = _mm256_and_ps(v, _mm256_cmp_ps(_mm256_and_ps(v, abs8), floor8, _CMP_GT_OQ));
    _mm256_storeu_ps(y, _mm256_add_ps(_mm256_mul_ps(c8, w), z));
    _mm256_storeu_ps(r, w);
}

// Whole vectors of a chain's stage: m a multiple of eight (Some: at least eight, no check for none). y may be x.
// The constants come from the caller, made once for the chain instead of once per stage.
template <bool Some = false>
[[gnu::target("avx"), gnu::always_inline]] inline void AllpassChainVectors(__m256 c8, __m256 floor8, __m256 abs8,
                                                                           float* __restrict r, const float* x,
                                                                           float* y, int32_t m)
{
    if constexpr (Some)
    {
        int32_t i = 0;
        do
        {
            AllpassChainStep8(c8, floor8, abs8, r + i, x + i, y + i);
            i += 8;
        } while (i < m);
    }
    else
        for (int32_t i = 0; i < m; i += 8)
            AllpassChainStep8(c8, floor8, abs8, r + i, x + i, y + i);
}

// Two stages in series over whole vectors (m a multiple of eight, at least eight), from x to y: each vector goes
// through the first stage and then the second in registers, the same operations on every sample as one stage's
// loop after the other's, without storing and loading the block between them. y may be x.
[[gnu::target("avx"), gnu::always_inline]] inline void AllpassPairVectors(__m256 ca, __m256 cb, __m256 floor8,
                                                                          __m256 abs8, float* __restrict ra,
                                                                          float* __restrict rb, const float* x,
                                                                          float* y, int32_t m)
{
    int32_t i = 0;
    do
    {
        const __m256 za = _mm256_loadu_ps(ra + i);
        const __m256 va = _mm256_sub_ps(_mm256_loadu_ps(x + i), _mm256_mul_ps(ca, za));
        const __m256 wa = _mm256_and_ps(va, _mm256_cmp_ps(_mm256_and_ps(va, abs8), floor8, _CMP_GT_OQ));
        const __m256 ya = _mm256_add_ps(_mm256_mul_ps(ca, wa), za);
        _mm256_storeu_ps(ra + i, wa);
        const __m256 zb = _mm256_loadu_ps(rb + i);
        const __m256 vb = _mm256_sub_ps(ya, _mm256_mul_ps(cb, zb));
        const __m256 wb = _mm256_and_ps(vb, _mm256_cmp_ps(_mm256_and_ps(vb, abs8), floor8, _CMP_GT_OQ));
        _mm256_storeu_ps(y + i, _mm256_add_ps(_mm256_mul_ps(cb, wb), zb));
        _mm256_storeu_ps(rb + i, wb);
        i += 8;
    } while (i < m);
}

// One run of a chain's stage, eight samples to a vector; the remainder (a run ends at its ring's end, at any
// length) as four, two and one lanes with plain loads and stores. y may be x.
[[gnu::target("avx"), gnu::always_inline]] inline void AllpassChainRun(__m256 c8, __m256 floor8, __m256 abs8,
                                                                       float* __restrict r, const float* x, float* y,
                                                                       int32_t m)
{
    const int32_t whole = m & ~7;
    AllpassChainVectors(c8, floor8, abs8, r, x, y, whole);
    int32_t i = whole;
    if (i == m)
        return;
    const __m128 c4 = _mm256_castps256_ps128(c8);
    const __m128 floor4 = _mm256_castps256_ps128(floor8);
    const __m128 abs4 = _mm256_castps256_ps128(abs8);
    __m128 w;
    if (m - i >= 4)
    {
        _mm_storeu_ps(y + i, AllpassChainStep4(c4, _mm_loadu_ps(r + i), _mm_loadu_ps(x + i), floor4, abs4, w));
        _mm_storeu_ps(r + i, w);
        i += 4;
    }
    if (m - i >= 2)
    {
        const __m128 z = _mm_castsi128_ps(_mm_loadu_si64(r + i));
        const __m128 v = _mm_castsi128_ps(_mm_loadu_si64(x + i));
        _mm_storeu_si64(y + i, _mm_castps_si128(AllpassChainStep4(c4, z, v, floor4, abs4, w)));
        _mm_storeu_si64(r + i, _mm_castps_si128(w));
        i += 2;
    }
    if (i < m)
    {
        _mm_store_ss(y + i, AllpassChainStep4(c4, _mm_load_ss(r + i), _mm_load_ss(x + i), floor4, abs4, w));
        _mm_store_ss(r + i, w);
    }
}

// A stage's block that reaches its ring's end: up to the end, whole turns of the ring from its start, then what is
// left (maybe nothing). Returns the position after the block.
[[gnu::target("avx"), gnu::always_inline]] inline int32_t AllpassChainTurns(__m256 c8, __m256 floor8, __m256 abs8,
                                                                            const ZAlgorithmAllpass::InPlaceLane& lane,
                                                                            const float* x, float* y, int32_t n)
{
    float* const r = lane.samples;
    const int32_t length = lane.length;
    const int32_t head = length - lane.position;
    AllpassChainRun(c8, floor8, abs8, r + lane.position, x, y, head);
    int32_t j = head;
    for (; n - j >= length; j += length)
        AllpassChainRun(c8, floor8, abs8, r, x + j, y + j, length);
    AllpassChainRun(c8, floor8, abs8, r, x + j, y + j, n - j);
    return n - j;
}

// Lane tables for the vector across a ring's end, by the count k (1 to 7) of its samples before the end: the low
// k lanes selected; each lane from k lanes below (up) or above (down).
alignas(32) constexpr int32_t kAllpassLowLanes[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},       {-1, 0, 0, 0, 0, 0, 0, 0},      {-1, -1, 0, 0, 0, 0, 0, 0},
    {-1, -1, -1, 0, 0, 0, 0, 0},    {-1, -1, -1, -1, 0, 0, 0, 0},   {-1, -1, -1, -1, -1, 0, 0, 0},
    {-1, -1, -1, -1, -1, -1, 0, 0}, {-1, -1, -1, -1, -1, -1, -1, 0}};
alignas(32) constexpr int32_t kAllpassLanesUp[8][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 1, 2, 3, 4, 5, 6}, {0, 0, 0, 1, 2, 3, 4, 5}, {0, 0, 0, 0, 1, 2, 3, 4},
    {0, 0, 0, 0, 0, 1, 2, 3}, {0, 0, 0, 0, 0, 0, 1, 2}, {0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0}};
alignas(32) constexpr int32_t kAllpassLanesDown[8][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7, 7}, {2, 3, 4, 5, 6, 7, 7, 7}, {3, 4, 5, 6, 7, 7, 7, 7},
    {4, 5, 6, 7, 7, 7, 7, 7}, {5, 6, 7, 7, 7, 7, 7, 7}, {6, 7, 7, 7, 7, 7, 7, 7}, {7, 7, 7, 7, 7, 7, 7, 7}};

[[gnu::target("avx2"), gnu::always_inline]] inline __m256 AllpassLanes(const int32_t (&table)[8][8], int32_t k)
{
    return _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(table[k])));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256 AllpassShift(__m256 v, const int32_t (&table)[8][8],
                                                                       int32_t k)
{
    return _mm256_permutevar8x32_ps(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(table[k])));
}

// A block of whole vectors that reaches the end of a ring longer than the block, with room for a vector past its
// end: its vectors stay on the block's eights. The one across the end takes its delayed samples from both ends of
// the ring in registers; its new samples go to the ring's end (the lanes past it into the room, which nothing
// reads) and to its start, together with those of the vector after it, in one store after that vector's own.
// Every sample is worked out as in a run up to the end and one from the start (the same operations, in another
// grouping), and no load meets a store it only partly overlaps. Returns the position after the block.
[[gnu::target("avx2"), gnu::always_inline]] inline int32_t AllpassChainAcross(
    __m256 c8, __m256 floor8, __m256 abs8, const ZAlgorithmAllpass::InPlaceLane& lane, const float* x, float* y,
    int32_t n)
{
    float* const r = lane.samples;
    const int32_t length = lane.length;
    const int32_t head = length - lane.position;
    const int32_t before = head & 7;
    if (before == 0)
    {
        AllpassChainVectors(c8, floor8, abs8, r + lane.position, x, y, head);
        AllpassChainVectors(c8, floor8, abs8, r, x + head, y + head, n - head);
        return n - head;
    }
    const int32_t whole = head - before;
    const int32_t after = 8 - before;  // the vector's samples from the ring's start
    AllpassChainVectors(c8, floor8, abs8, r + lane.position, x, y, whole);
    const __m256 start = _mm256_loadu_ps(r);
    const __m256 low = AllpassLanes(kAllpassLowLanes, before);
    const __m256 z =
        _mm256_blendv_ps(AllpassShift(start, kAllpassLanesUp, before), _mm256_loadu_ps(r + length - before), low);
    const __m256 v = _mm256_sub_ps(_mm256_loadu_ps(x + whole), _mm256_mul_ps(c8, z));
    const __m256 w = _mm256_and_ps(v, _mm256_cmp_ps(_mm256_and_ps(v, abs8), floor8, _CMP_GT_OQ));
    _mm256_storeu_ps(y + whole, _mm256_add_ps(_mm256_mul_ps(c8, w), z));
    _mm256_storeu_ps(r + length - before, w);
    const __m256 first = AllpassShift(w, kAllpassLanesDown, before);
    const int32_t rest = n - whole - 8;  // a multiple of eight: the block's samples after the vector
    const __m256 lowAfter = AllpassLanes(kAllpassLowLanes, after);
    if (rest == 0)
    {
        _mm256_storeu_ps(r, _mm256_blendv_ps(start, first, lowAfter));
        return after;
    }
    const __m256 z1 = _mm256_loadu_ps(r + after);
    const __m256 v1 = _mm256_sub_ps(_mm256_loadu_ps(x + whole + 8), _mm256_mul_ps(c8, z1));
    const __m256 w1 = _mm256_and_ps(v1, _mm256_cmp_ps(_mm256_and_ps(v1, abs8), floor8, _CMP_GT_OQ));
    _mm256_storeu_ps(y + whole + 8, _mm256_add_ps(_mm256_mul_ps(c8, w1), z1));
    _mm256_storeu_ps(r + after, w1);
    _mm256_storeu_ps(r, _mm256_blendv_ps(AllpassShift(w1, kAllpassLanesUp, after), first, lowAfter));
    AllpassChainVectors(c8, floor8, abs8, r + after + 8, x + whole + 16, y + whole + 16, rest - 8);
    return after + rest;
}

// The stages one after the other, each over the whole block (the first from x, the others in place on y), up to
// the first that cannot work in its ring in place; returns how many ran. Stage by stage rather than sample by
// sample through all of them: those runs would end at every ring's end, and each vector would wait on the stages
// in turn. One call for the chain, the runs inside it: a call per run cost as much as a short run. Each stage
// reads its lane alone (samples, length, position, coefficient side by side) and writes its position back there.
// Whole: n is a multiple of eight, and no run of a block that stays before the ring's end has a remainder.
template <bool Whole>
[[gnu::target("avx2")]] int32_t AllpassChainWide(ZAlgorithmAllpass* const* nodes, int32_t count, size_t channel,
                                                 const float* x, float* y, int32_t n)
{
    const __m256 floor8 = _mm256_set1_ps(1e-25f);
    const __m256 abs8 = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const float* from = x;
    ZAlgorithmAllpass* const* at = nodes;
    for (ZAlgorithmAllpass* const* const end = nodes + count; at != end && *at != nullptr; ++at)
    {
        ZAlgorithmAllpass::InPlaceLane& lane = (*at)->LaneAt(channel);
        float* const r = lane.samples;
        if (r == nullptr)
            break;
        const __m256 c8 = _mm256_set1_ps(lane.c);
        const int32_t p = lane.position;
        if (n < lane.length - p)
        {
            if constexpr (Whole)
            {
                // The next stage before its ring's end as well (most blocks): the two in one pass. The nodes are
                // the series' own, each once: the two lanes are never the same.
                ZAlgorithmAllpass* const* const next = at + 1;
                if (next != end && *next != nullptr)
                {
                    ZAlgorithmAllpass::InPlaceLane& nextLane = (*next)->LaneAt(channel);
                    const int32_t nextP = nextLane.position;
                    if (nextLane.samples != nullptr && n < nextLane.length - nextP)
                    {
                        AllpassPairVectors(c8, _mm256_set1_ps(nextLane.c), floor8, abs8, r + p,
                                           nextLane.samples + nextP, from, y, n);
                        lane.position = p + n;
                        nextLane.position = nextP + n;
                        at = next;
                        from = y;
                        continue;
                    }
                }
            }
            // Most blocks of a ring longer than the block: one run that does not reach the end.
            if constexpr (Whole)
                AllpassChainVectors<true>(c8, floor8, abs8, r + p, from, y, n);
            else
                AllpassChainRun(c8, floor8, abs8, r + p, from, y, n);
            lane.position = p + n;
        }
        else if (Whole && n < lane.length && lane.room)
            lane.position = AllpassChainAcross(c8, floor8, abs8, lane, from, y, n);
        else
            lane.position = AllpassChainTurns(c8, floor8, abs8, lane, from, y, n);
        from = y;
    }
    return int32_t(at - nodes);
}
#endif
}  // namespace

void ZAlgorithmAllpass::SetParameters(ZString text) { gain_.Read(text, delay_); }

void ZAlgorithmAllpass::CountOwnValues(ZAutoValueCounts& counts) const
{
    if (!delay_.hasDelay)
        ++counts.delays;
    else
        counts.ownSeconds += double(delay_.delay);
    if (!gain_.gainExplicit)
        ++counts.poolA;
}

void ZAlgorithmAllpass::CountAutoValues(const ZAlgorithmSettings&, ZAutoValueCounts& counts) { CountOwnValues(counts); }

void ZAlgorithmAllpass::Reset()
{
    for (auto& ring : rings_)
        ring.Free();
    LayOutLanes();
}

void ZAlgorithmAllpass::LayOutLanes()
{
#if defined(__GNUC__) && defined(__x86_64__)
    chainsWide_ = AllpassLatticeWideAvailable();
#endif
    // The nested all-pass keeps its positions in its rings: its lattice reads them through its children.
    const bool plain = typeid(*this) == typeid(ZAlgorithmAllpass);
    // The lanes of channels without a ring stay empty: only those a lay-out filled before are emptied again.
    const size_t used = std::min(rings_.size(), lanes_.size());
    for (size_t c = 0; c < used; ++c)
    {
        ZDelayRing* const ring = &rings_[c];
        lanes_[c] = plain && c < coefficient_.size() && ring->GetLength() > 0
                        ? InPlaceLane{ring->GetSamples(), ring->GetLength(), ring->GetWritePosition(), coefficient_[c],
                                      ring->GetOverhang() >= kRoom && ring->GetLength() >= 2 * kRoom}
                        : InPlaceLane{};
    }
    for (size_t c = used; c < lanesLaidOut_; ++c)
        lanes_[c] = InPlaceLane{};
    lanesLaidOut_ = used;
}

void ZAlgorithmAllpass::StorePositions()
{
    for (size_t c = 0; c < lanes_.size() && c < rings_.size(); ++c)
        if (lanes_[c].samples != nullptr)
            rings_[c].SetPositions(lanes_[c].position);
}

bool ZAlgorithmAllpass::ClearKeepingConfiguration()
{
    if (typeid(*this) != typeid(ZAlgorithmAllpass))
        return false;
    // A reset ring takes its length again in fresh storage: silence, both positions at 0. The rings hold the
    // lanes' positions first, so that a refusal leaves every ring as it stood.
    StorePositions();
    bool cleared = true;
    for (auto& ring : rings_)
    {
        if (ring.IsExternal())
        {
            cleared = false;
            break;
        }
        std::fill(ring.GetSamples(), ring.GetSamples() + ring.GetCapacity(), 0.0f);
        ring.SetPositions(0);
    }
    LayOutLanes();
    return cleared;
}

float ZAlgorithmAllpass::GetCoefficient(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(coefficient_.size()) ? coefficient_[size_t(channel)] : 0.0f;
}

void ZAlgorithmAllpass::ConfigureOwn(int32_t channel, ZAlgorithmBuildContext& context)
{
    // A new length keeps the history from the write position on.
    StorePositions();
    ZAlgorithmBlock::GrowTo(rings_, channel);
    int32_t longest = 0;
    const int32_t samples = delay_.Samples(context, &longest);
    // Storage for the largest room size: moving the size while audio runs allocates nothing. The chains' room
    // past the end comes with it.
    rings_[size_t(channel)].Reserve(longest + kRoom);
    rings_[size_t(channel)].SetLength(samples);
    ZAlgorithmBlock::GrowTo(coefficient_, channel);
    const int32_t length = rings_[size_t(channel)].GetLength();
    float c = std::min(float(std::exp(double(length) * context.decayPerSample)), 1.0f);
    c = gain_.gainExplicit ? c * gain_.gain : c * (context.TakePoolA() * 0.6666667f);
    coefficient_[size_t(channel)] = c;
    // Growing the lists may have moved every ring.
    LayOutLanes();
}

void ZAlgorithmAllpass::Configure(int32_t channel, ZAlgorithmBuildContext& context) { ConfigureOwn(channel, context); }

void ZAlgorithmAllpass::Lattice(int32_t channel, const float* z, const float* x, float* y, int32_t m)
{
    // z is read before the ring is written, and x before y: y may be x.
    alignas(32) float v[kAlgorithmPiece];
    const float c = coefficient_[size_t(channel)];
#if defined(__GNUC__) && defined(__x86_64__)
    if (AllpassLatticeWideAvailable())
        AllpassLatticeWide(c, z, x, y, v, m);
    else
#endif
        AllpassLatticeRun(c, z, x, y, v, m);
    rings_[size_t(channel)].Write(v, m);
}

void ZAlgorithmAllpass::ProcessChannel(int32_t channel, const float* x, float* y, int32_t n)
{
    if (!IsConfigured(channel))
    {
        ZAlgorithmBlock::Copy(x, y, n);
        return;
    }
    ZDelayRing& ring = rings_[size_t(channel)];
    InPlaceLane* const lane = size_t(channel) < lanes_.size() ? &lanes_[size_t(channel)] : nullptr;
    if ((lane != nullptr && lane->samples != nullptr) || ring.GetReadPosition() == ring.GetWritePosition())
    {
        // The sample read at a position is the one written there a ring length ago: the lattice works in the ring
        // itself, run by run up to its end, without copying the delayed samples out and the new ones back. A
        // laid-out channel keeps its position in its lane.
        const bool laidOut = lane != nullptr && lane->samples != nullptr;
        const float c = coefficient_[size_t(channel)];
        float* samples = ring.GetSamples();
        const int32_t length = ring.GetLength();
#if defined(__GNUC__) && defined(__x86_64__)
        const bool wide = AllpassLatticeWideAvailable();
#endif
        int32_t p = laidOut ? lane->position : ring.GetReadPosition();
        for (int32_t done = 0; done < n;)
        {
            const int32_t m = std::min(n - done, length - p);
#if defined(__GNUC__) && defined(__x86_64__)
            if (wide)
                AllpassLatticeInPlaceWide(c, samples + p, x + done, y + done, m);
            else
#endif
                AllpassLatticeInPlaceRun(c, samples + p, x + done, y + done, m);
            done += m;
            p = p + m == length ? 0 : p + m;
        }
        if (laidOut)
            lane->position = p;
        else
            ring.SetPositions(p);
        return;
    }
    alignas(32) float z[kAlgorithmPiece];
    for (int32_t done = 0; done < n;)
    {
        const int32_t m = std::min({n - done, ring.GetLength(), kAlgorithmPiece});
        ring.Read(z, m);
        Lattice(channel, z, x + done, y + done, m);
        done += m;
    }
}

int32_t ZAlgorithmAllpass::ProcessChain([[maybe_unused]] ZAlgorithmAllpass* const* nodes,
                                        [[maybe_unused]] int32_t count, [[maybe_unused]] int32_t channel,
                                        [[maybe_unused]] const float* x, [[maybe_unused]] float* y,
                                        [[maybe_unused]] int32_t n)
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (n <= 0 || count <= 0 || channel < 0 || channel >= kAlgorithmMaxChannels || nodes[0] == nullptr ||
        !nodes[0]->chainsWide_)
        return 0;
    return (n & 7) == 0 ? AllpassChainWide<true>(nodes, count, size_t(channel), x, y, n)
                        : AllpassChainWide<false>(nodes, count, size_t(channel), x, y, n);
#else
    return 0;
#endif
}

bool ZAlgorithmAllpassN::AddChild(std::unique_ptr<ZAlgorithmNode>& node)
{
    children_.Add(std::move(node));
    return true;
}

void ZAlgorithmAllpassN::CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts)
{
    CountOwnValues(counts);
    if (children_.CountAll(settings, counts))
        multiChannel_ = true;
}

void ZAlgorithmAllpassN::Reset()
{
    ZAlgorithmAllpass::Reset();
    children_.ResetAll();
}

void ZAlgorithmAllpassN::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    children_.ConfigureAll(channel, context);
    ConfigureOwn(channel, context);
}

void ZAlgorithmAllpassN::ProcessChannel(int32_t channel, const float* x, float* y, int32_t n)
{
    if (!IsConfigured(channel))
    {
        ZAlgorithmBlock::Copy(x, y, n);
        return;
    }
    ZDelayRing& ring = rings_[size_t(channel)];
    alignas(32) float z[kAlgorithmPiece];
    for (int32_t done = 0; done < n;)
    {
        const int32_t m = std::min({n - done, ring.GetLength(), kAlgorithmPiece});
        ring.Read(z, m);
        for (int32_t i = 0; i < children_.Count(); ++i)
            children_[i].ProcessChannel(channel, z, z, m);
        children_.BoundLoop(z, m);
        Lattice(channel, z, x + done, y + done, m);
        done += m;
    }
}

void ZAlgorithmAllpassN::Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels)
{
    if (!multiChannel_)
    {
        for (int32_t c = 0; c < channels; ++c)
            ProcessChannel(c, inputs[c], outputs[c], n);
        return;
    }
    const int32_t joint = ZAlgorithmBlock::JointChannels(channels, [this](int32_t c) { return IsConfigured(c); });
    for (int32_t c = joint; c < channels; ++c)
        ZAlgorithmBlock::Copy(inputs[c], outputs[c], n);
    if (joint == 0)
        return;
    const int32_t shortest = ZAlgorithmBlock::JointPiece(rings_, joint);
    alignas(32) float zBlock[kAlgorithmPiece];
    float* z[kAlgorithmMaxChannels];
    for (int32_t done = 0; done < n;)
    {
        const int32_t m = std::min(n - done, shortest);
        for (int32_t c = 0; c < joint; ++c)
        {
            z[c] = zBlock + c * m;
            rings_[size_t(c)].Read(z[c], m);
        }
        for (int32_t i = 0; i < children_.Count(); ++i)
            children_[i].Process(z, z, m, joint);
        children_.BoundLoop(z, m, joint);
        for (int32_t c = 0; c < joint; ++c)
            Lattice(c, z[c], inputs[c] + done, outputs[c] + done, m);
        done += m;
    }
}
