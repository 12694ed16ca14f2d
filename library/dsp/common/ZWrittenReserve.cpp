#include "library/dsp/common/ZWrittenReserve.h"

#include <algorithm>
#include <map>
#include <utility>

ZWrittenReserve& ZWrittenReserve::Get()
{
    static ZWrittenReserve* reserve = new ZWrittenReserve;
    return *reserve;
}

ZWrittenReserve::~ZWrittenReserve() { ZWorkerPool::GetDefault().CancelTask(&refill_, 1000); }

ZWrittenReserve::Claim::~Claim() { reserve_.SetClaim(this, {}, nullptr); }

void ZWrittenReserve::Claim::Set(std::vector<size_t> sizes, const void* group)
{
    reserve_.SetClaim(this, std::move(sizes), group);
}

void ZWrittenReserve::SetClaim(const Claim* claim, std::vector<size_t> sizes, const void* group)
{
    if (group == nullptr)
        group = claim;
    {
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        const auto at =
            std::find_if(claims_.begin(), claims_.end(), [claim](const Claimed& c) { return c.claim == claim; });
        if (sizes.empty())
        {
            if (at != claims_.end())
                claims_.erase(at);
        }
        else if (at != claims_.end())
        {
            at->group = group;
            at->sizes = std::move(sizes);
        }
        else
            claims_.push_back({claim, group, std::move(sizes)});
    }
    Refill();
}

std::vector<size_t> ZWrittenReserve::TargetLocked() const
{
    std::map<const void*, std::map<size_t, size_t>> groups;
    for (const Claimed& c : claims_)
        for (const size_t s : c.sizes)
            if (s > 0)
                ++groups[c.group][s];
    std::map<size_t, size_t> most;
    for (const auto& [group, counts] : groups)
        for (const auto& [size, count] : counts)
            most[size] = std::max(most[size], count);
    std::vector<size_t> target;
    for (const auto& [size, count] : most)
        target.insert(target.end(), count, size);
    return target;
}

bool ZWrittenReserve::Take(size_t count, ZLargePageFloats& memory)
{
    // A few rounds: another taker may win the piece chosen.
    for (int32_t round = 0; round < 4; ++round)
    {
        Slot* best = nullptr;
        size_t bestSize = SIZE_MAX;
        for (Slot& slot : slots_)
            if (slot.state.load(std::memory_order_acquire) == kReady)
            {
                const size_t size = slot.size.load(std::memory_order_relaxed);
                if (size >= count && size < bestSize)
                {
                    best = &slot;
                    bestSize = size;
                }
            }
        if (best == nullptr)
            break;
        int32_t expected = kReady;
        if (!best->state.compare_exchange_strong(expected, kBusy, std::memory_order_acq_rel))
            continue;
        best->piece.swap(memory);
        best->size.store(best->piece.size(), std::memory_order_relaxed);
        best->state.store(kGivenBack, std::memory_order_release);
        RequestRefill();
        return true;
    }
    misses_.fetch_add(1, std::memory_order_relaxed);
    return false;
}

void ZWrittenReserve::RequestRefill()
{
    if (workerRefills_)
        ZWorkerPool::GetDefault().AddTask(&refill_, 1, true);
}

void ZWrittenReserve::Refill()
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    // What takers gave back goes first (its pages may be held).
    for (Slot& slot : slots_)
    {
        int32_t expected = kGivenBack;
        if (slot.state.compare_exchange_strong(expected, kBusy, std::memory_order_acq_rel))
        {
            slot.piece = ZLargePageFloats();
            slot.size.store(0, std::memory_order_relaxed);
            slot.state.store(kEmpty, std::memory_order_release);
        }
    }
    // The pieces wanted, less those ready; ready ones beyond them are given back. Only this lock's holder moves a
    // slot out of kEmpty, so an empty slot stays free for it.
    std::vector<size_t> wanted = TargetLocked();
    for (Slot& slot : slots_)
    {
        if (slot.state.load(std::memory_order_acquire) != kReady)
            continue;
        const auto match = std::find(wanted.begin(), wanted.end(), slot.size.load(std::memory_order_relaxed));
        if (match != wanted.end())
        {
            wanted.erase(match);
            continue;
        }
        int32_t expected = kReady;
        if (slot.state.compare_exchange_strong(expected, kBusy, std::memory_order_acq_rel))
        {
            slot.piece = ZLargePageFloats();
            slot.size.store(0, std::memory_order_relaxed);
            slot.state.store(kEmpty, std::memory_order_release);
        }
    }
    for (Slot& slot : slots_)
    {
        if (wanted.empty())
            break;
        if (slot.state.load(std::memory_order_acquire) != kEmpty)
            continue;
        ZLargePageFloats piece(wanted.back());
        piece.TouchPages();
        slot.piece = std::move(piece);
        slot.size.store(wanted.back(), std::memory_order_relaxed);
        slot.state.store(kReady, std::memory_order_release);
        wanted.pop_back();
    }
}

int32_t ZWrittenReserve::GetReadyCount() const
{
    int32_t n = 0;
    for (const Slot& slot : slots_)
        n += slot.state.load(std::memory_order_acquire) == kReady ? 1 : 0;
    return n;
}

size_t ZWrittenReserve::GetReadyFloats() const
{
    size_t n = 0;
    for (const Slot& slot : slots_)
        if (slot.state.load(std::memory_order_acquire) == kReady)
            n += slot.size.load(std::memory_order_relaxed);
    return n;
}
