#include "library/dsp/common/ZWrittenReserve.h"

#include <algorithm>
#include <map>
#include <utility>

namespace
{
std::atomic<ZWrittenReserve*> theReserve{nullptr};

// Gives the pieces back when the module is unloaded: mapped memory outlives the module's code.
struct ReserveRelease
{
    ~ReserveRelease()
    {
        if (ZWrittenReserve* reserve = theReserve.load(std::memory_order_acquire))
            reserve->ReleaseAll();
    }
} reserveRelease;
}  // namespace

ZWrittenReserve& ZWrittenReserve::Get()
{
    static ZWrittenReserve* reserve = []
    {
        auto* made = new ZWrittenReserve;
        theReserve.store(made, std::memory_order_release);
        return made;
    }();
    return *reserve;
}

ZWrittenReserve::~ZWrittenReserve() { ZWorkerPool::GetDefault().CancelTask(&refill_, 1000); }

// The pieces stay until a claim's refill finds them beyond every claim: an instance closed and opened again (a
// host's scan, a session loading) finds them ready, and its close frees nothing.
ZWrittenReserve::Claim::~Claim() { reserve_.SetClaim(this, {}, nullptr, false); }

void ZWrittenReserve::Claim::Set(std::vector<size_t> sizes, const void* group)
{
    reserve_.SetClaim(this, std::move(sizes), group, true);
}

void ZWrittenReserve::SetClaim(const Claim* claim, std::vector<size_t> sizes, const void* group, bool refill)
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
    // Pieces beyond the claims stay here: the parts of an instance set up one after another would otherwise see
    // the pieces of the parts not yet claimed freed and made again at each claim. The worker's refills free them.
    if (refill)
        Refill(false);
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
        // Made again in between, smaller (a refill trimmed the piece read and made another in its slot).
        if (best->piece.size() < count)
        {
            best->state.store(kReady, std::memory_order_release);
            continue;
        }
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

void ZWrittenReserve::Refill(bool trim)
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    // What takers gave back goes first (its pages may be held).
    for (Slot& slot : slots_)
    {
        int32_t expected = kGivenBack;
        if (slot.state.compare_exchange_strong(expected, kBusy, std::memory_order_acq_rel))
            EmptySlot(slot);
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
        if (trim && slot.state.compare_exchange_strong(expected, kBusy, std::memory_order_acq_rel))
            EmptySlot(slot);
    }
    for (Slot& slot : slots_)
    {
        if (wanted.empty())
            break;
        if (slot.state.load(std::memory_order_acquire) != kEmpty)
            continue;
        // Mapped apart, not from the arena: a piece that lives long would keep its chunk from being given back
        // or kept whole when the instances beside it close, and each one holds only the pages it spans.
        ZLargePageFloats piece = ZLargePageFloats::Unwritten(wanted.back());
        piece.TouchPages();
        slot.piece = std::move(piece);
        slot.size.store(wanted.back(), std::memory_order_relaxed);
        slot.state.store(kReady, std::memory_order_release);
        wanted.pop_back();
    }
}

void ZWrittenReserve::EmptySlot(Slot& slot)
{
    slot.piece = ZLargePageFloats();
    slot.size.store(0, std::memory_order_relaxed);
    slot.state.store(kEmpty, std::memory_order_release);
}

void ZWrittenReserve::ReleaseAll()
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    for (Slot& slot : slots_)
        for (int32_t state : {int32_t(kReady), int32_t(kGivenBack)})
        {
            int32_t expected = state;
            if (slot.state.compare_exchange_strong(expected, kBusy, std::memory_order_acq_rel))
            {
                EmptySlot(slot);
            }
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
