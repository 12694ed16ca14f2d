#include "library/dsp/convolution/ZConvolution.h"

#include "library/core/ZException.h"
#include "library/kernels/ZBlockKernels.h"
#include "platform/signal/ZSignal.h"
#include "platform/signal/ZSignalComplex.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <new>
#include <utility>

namespace sig = platform::signal;

namespace
{
// Plans are numbered across all convolutions, so a state initialised by one convolution never matches another.
std::atomic<uint64_t> planCounter{0};

uint64_t NextPlan() { return planCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

// Exactly n elements (zeroed), without the power-of-two headroom of SetCount.
void SizeExactly(ZFloatArray& array, int32_t n)
{
    array.RemoveAll();
    array.SetCapacity(n);
    array.SetCount(n);
}

int32_t Log2(int32_t n)
{
    int32_t order = 0;
    while ((1 << order) < n)
        ++order;
    return order;
}

// Level 1 runs first, then level 2; the large levels share priority 2.
int32_t StagePriority(int32_t level) { return level == 1 ? 4 : level == 2 ? 3 : 2; }

void InitFFT(sig::RealFFTSetup32& fft, int32_t points)
{
    if (fft.Size() == points && fft.Scaling() == sig::FFTScaling::InverseByN)
        return;
    if (!fft.Init(Log2(points), sig::FFTScaling::InverseByN))
        throw std::bad_alloc();
}
}

// ---- FFTStage ----

template <int32_t L>
ZConvolution<L>::FFTStage::FFTStage(const ZConvolution& owner, int32_t level)
    : owner_(owner), level_(level), partition_(PartitionSize(level)), points_(2 * PartitionSize(level)),
      partitionCount_(owner.levels_[level].count)
{
    const int32_t slotCount = partitionCount_ + 1;
    SizeExactly(storage_, slotCount * points_);
    slots_.SetCount(partitionCount_);
    for (int32_t i = 0; i < partitionCount_; ++i)
        slots_[i] = storage_.Items() + size_t(i) * size_t(points_);
    gather_ = storage_.Items() + size_t(partitionCount_) * size_t(points_);
    SizeExactly(accumulator_, points_);
    SizeExactly(fftWork_, std::max(owner.levels_[level].fft.WorkSize(), 1));
    delayBlocks_ = level > 0 ? owner.extraBlocks_[level] : 0;
    if (delayBlocks_ > 0)
        SizeExactly(delayRing_, delayBlocks_ * PartitionSize(level - 1));
    SizeExactly(outputRing_, 3 * partition_);
    writePosition_ = 2 * partition_;
}

template <int32_t L>
ZConvolution<L>::FFTStage::~FFTStage()
{
    StopThread();
}

template <int32_t L>
void ZConvolution<L>::FFTStage::Execute(ZWorkerPool&, ZWorkerThread&)
{
    ComputeBlock();
}

template <int32_t L>
void ZConvolution<L>::FFTStage::StopThread()
{
    ZContainExceptions("ZConvolution::FFTStage::StopThread",
                       [&]
                       {
                           ZWorkerPool::GetDefault().CancelTask(this, INT32_MAX);
                           // The worker lets go of the task only when it is idle again.
                           WaitWhileState(false);
                       });
}

template <int32_t L>
void ZConvolution<L>::FFTStage::ComputeBlock()
{
    const Level& level = owner_.levels_[level_];
    const int32_t n = points_;
    const int32_t p = partition_;
    const int32_t k = partitionCount_;
    float* x = slots_[ringIndex_];
    sig::Zero(x + p, p);
    level.fft.Forward(x, fftWork_.Items());

    float* a = accumulator_.Items();
    const float* h = level.spectra.Items();
    sig::MulPerm(a, x, h, n);
    for (int32_t j = 1; j < k; ++j)
    {
        int32_t slot = ringIndex_ + j;
        if (slot >= k)
            slot -= k;
        sig::AddProductPerm(a, slots_[slot], h + size_t(j) * size_t(n), n);
    }
    level.fft.Inverse(a, fftWork_.Items());

    // The write position cycles 2P, 0, P; the reader is always in the third this run does not touch.
    float* ring = outputRing_.Items();
    if (writePosition_ > p)
    {
        sig::Copy(ring, a + p, p);
        sig::Add(ring + 2 * p, ring + 2 * p, a, p);
        writePosition_ = 0;
    }
    else
    {
        sig::Add(ring + writePosition_, ring + writePosition_, a, p);
        sig::Copy(ring + writePosition_ + p, a + p, p);
        writePosition_ += p;
    }
    ringIndex_ = (ringIndex_ > 0 ? ringIndex_ : k) - 1;
}

// ---- State ----

template <int32_t L>
ZConvolution<L>::State::State()
{
    sig::Zero(history_, kHistory);
    fillPosition_ = kHeadTaps;
}

template <int32_t L>
ZConvolution<L>::State::~State() = default;

// ---- ZConvolution ----

template <int32_t L>
ZConvolution<L>::ZConvolution()
{
    for (int32_t k = 0; k < L; ++k)
        partitionSize_[k] = PartitionSize(k);
}

template <int32_t L>
ZConvolution<L>::~ZConvolution() = default;

template <int32_t L>
void ZConvolution<L>::MakeEmpty()
{
    levelCount_ = 0;
    headLength_ = 0;
    for (int32_t k = 0; k < L; ++k)
    {
        extraBlocks_[k] = 0;
        levels_[k].spectra.Free();
        levels_[k].samples.Free();
        levels_[k].count = 0;
        levels_[k].fft.Clear();
    }
}

template <int32_t L>
void ZConvolution<L>::Initialize(const float* samples, int32_t n)
{
    plan_ = NextPlan();
    if (n <= 0 || samples == nullptr)
    {
        MakeEmpty();
        return;
    }
    try
    {
        Build(samples, n);
    }
    catch (const ZException&)
    {
        MakeEmpty();
    }
    catch (...)
    {
        MakeEmpty();
        LogSystemException("ZConvolution::Initialize");
    }
}

template <int32_t L>
void ZConvolution<L>::Build(const float* samples, int32_t n)
{
    if (n > kMaxImpulseSamples)
        throw ZException(ZString::FromCString("Impulse response too long."), kErrorInvalidArgument);
    const int32_t padded = (n + kBlock - 1) / kBlock * kBlock;

    // Head: taps 0 .. 255, padded with zeros to a multiple of 16.
    const int32_t headCount = std::min(n, kHeadTaps);
    sig::Zero(head_, kHistory);
    sig::Copy(head_, samples, headCount);
    headLength_ = (headCount + 15) / 16 * 16;
    for (int32_t k = 0; k < L; ++k)
        extraBlocks_[k] = 0;

    int32_t counts[L] = {};
    int32_t levelCount = 0;
    if (n > kHeadTaps)
    {
        // The highest level whose three partitions fit the impulse (n itself, not the padded length).
        int32_t top = 0;
        for (int32_t k = L - 1; k >= 1 && top == 0; --k)
            if (n >= 3 * PartitionSize(k))
                top = k;
        const int32_t topSize = PartitionSize(top);
        counts[top] = (padded - 2 * topSize) / topSize;
        // The rest, in base 4, tells how many extra blocks each lower level takes on.
        const int32_t rest = (padded - 2 * topSize - counts[top] * topSize) / kBlock;
        for (int32_t k = 1; k <= top; ++k)
            extraBlocks_[k] = (rest >> (2 * (k - 1))) & 3;
        for (int32_t k = 0; k < top; ++k)
            counts[k] = 6 + extraBlocks_[k + 1];
        levelCount = top + 1;
        largestPartition_ = topSize;
    }
    else
    {
        largestPartition_ = 0;
    }

    // Partition spectra, level after level from sample 256 on; together they cover [256, padded).
    int32_t read = kHeadTaps;
    for (int32_t k = 0; k < levelCount; ++k)
    {
        Level& level = levels_[k];
        const int32_t p = PartitionSize(k);
        const int32_t points = 2 * p;
        InitFFT(level.fft, points);
        SizeExactly(level.spectra, counts[k] * points);
        level.samples.RemoveAll();
        level.samples.SetCount(counts[k]);
        level.count = counts[k];
        for (int32_t j = 0; j < counts[k]; ++j)
        {
            float* buffer = level.spectra.Items() + size_t(j) * size_t(points);
            const int32_t take = std::clamp(n - read, 0, p);
            sig::Copy(buffer, samples + read, take);
            sig::Zero(buffer + take, points - take);
            level.fft.Forward(buffer);
            level.samples[j] = take;
            read += take;
        }
    }
    for (int32_t k = levelCount; k < L; ++k)
    {
        levels_[k].spectra.Free();
        levels_[k].samples.Free();
        levels_[k].count = 0;
        levels_[k].fft.Clear();
    }
    levelCount_ = levelCount;
    // The levels after the first run on workers: the pool starts with the first impulse that has them (an empty
    // convolution or a short impulse starts no thread). A running pool is left as it is: resizing it from one of
    // its own workers (an engine prepared by a loader task) would wait for itself.
    if (levelCount_ >= 2)
        ZWorkerPool::GetDefault().EnsureThreads();
}

template <int32_t L>
void ZConvolution<L>::ClearState(State& state) const
{
    ZContainExceptions("ZConvolution::ClearState",
                       [&]
                       {
                           for (FFTStage* stage : state.stages_)
                               stage->StopThread();
                           state.stages_.Clear();
                           state.plan_ = 0;
                       });
}

template <int32_t L>
void ZConvolution<L>::InitializeState(State& state) const
{
    ClearState(state);
    sig::Zero(state.history_, kHistory);
    state.fillPosition_ = kHeadTaps;
    try
    {
        state.stages_.Reserve(levelCount_);  // so that Add cannot fail after the stage is built
        for (int32_t k = 0; k < levelCount_; ++k)
            state.stages_.Add(new FFTStage(*this, k));
        state.plan_ = plan_;
    }
    catch (const ZException&)
    {
        state.stages_.Clear();
    }
    catch (...)
    {
        state.stages_.Clear();
        LogSystemException("ZConvolution::InitializeState");
    }
}

template <int32_t L>
void ZConvolution<L>::Process(State& state, const float* input, float* output, int32_t count) const
{
    if (count <= 0)
        return;
    if (headLength_ == 0 || state.plan_ != plan_)
    {
        if (input != output)
            sig::Move(output, input, count);
        return;
    }
    FFTStage* const* stages = state.stages_.Items();
    while (count > 0)
    {
        // No chunk crosses a block boundary, so every output ring is read without wrapping inside a chunk.
        const int32_t m = std::min(count, kHistory - state.fillPosition_);
        float* x = state.history_ + state.fillPosition_;
        sig::Copy(x, input, m);
        if (levelCount_ > 0)
        {
            for (int32_t k = 0; k < levelCount_; ++k)
            {
                FFTStage& stage = *stages[k];
                const float* ring = stage.outputRing_.Items() + stage.readPosition_;
                if (k == 0)
                    sig::Copy(output, ring, m);
                else
                    sig::Add(output, output, ring, m);
                stage.readPosition_ += m;
                if (stage.readPosition_ >= 3 * stage.partition_)
                    stage.readPosition_ = 0;
            }
        }
        else
        {
            sig::Zero(output, m);
        }
        ZVectorKernels::DirectConvolve(x, output, m, head_, headLength_);
        state.fillPosition_ += m;
        input += m;
        output += m;
        count -= m;
        if (state.fillPosition_ == kHistory)
            CompleteBlock(state);
    }
}

template <int32_t L>
void ZConvolution<L>::CompleteBlock(State& state) const
{
    if (levelCount_ > 0)
    {
        FFTStage* const* stages = state.stages_.Items();
        FFTStage& first = *stages[0];
        first.WaitWhileState(true);
        sig::Copy(first.Slot(first.ringIndex_), state.history_ + kHeadTaps, kBlock);

        // Each level's newest block feeds the level above, through that level's delay ring.
        int32_t due = 1;
        for (int32_t k = 1; k < levelCount_; ++k)
        {
            const FFTStage& below = *stages[k - 1];
            const float* block = below.Slot(below.ringIndex_);
            const int32_t size = below.partition_;
            FFTStage& stage = *stages[k];
            float* target = stage.gather_ + stage.gatheredCount_;
            if (stage.delayBlocks_ > 0)
            {
                float* delayed = stage.delayRing_.Items() + size_t(stage.delayIndex_) * size_t(size);
                sig::Copy(target, delayed, size);
                sig::Copy(delayed, block, size);
                if (++stage.delayIndex_ == stage.delayBlocks_)
                    stage.delayIndex_ = 0;
            }
            else
            {
                sig::Copy(target, block, size);
            }
            stage.gatheredCount_ += size;
            if (stage.gatheredCount_ < stage.partition_)
                break;
            // The previous run of this level must be done before its input slot changes.
            stage.WaitWhileState(true);
            std::swap(stage.gather_, stage.slots_[stage.ringIndex_]);
            stage.gatheredCount_ = 0;
            due = k + 1;
        }

        first.ComputeBlock();
        ZWorkerPool& pool = ZWorkerPool::GetDefault();
        for (int32_t k = 1; k < due; ++k)
            pool.AddTask(stages[k], StagePriority(k), true);
    }
    sig::Move(state.history_, state.history_ + kBlock, kHeadTaps);
    state.fillPosition_ = kHeadTaps;
}

template class ZConvolution<3>;
template class ZConvolution<6>;
