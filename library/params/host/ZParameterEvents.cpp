// Sample-accurate parameter events: changes inside the coming block become points of a short linear
// curve of the parameter's effective normalised value; the block processor cuts the block at the points.
#include "library/params/host/ZAudioPluginBase.h"
#include "platform/ZVirtualMemory.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <type_traits>

// ---- Nodes ----

double ZAutomationEventNode::ValueNow() const
{
    const Point& p0 = points[0];
    if (p0.time > 0)
        return p0.value;
    const Point& p1 = points[1];
    const int32_t d = p1.time - p0.time;
    // Two points at one time are a step: the later value holds.
    if (d <= 0 || -p0.time >= d)
        return std::clamp(double(p1.value), 0.0, 1.0);
    const double v = p0.value + double(-p0.time) * (p1.value - p0.value) / double(d);
    return std::clamp(v, 0.0, 1.0);
}

void ZAutomationEventList::PushFront(ZAutomationEventNode* node)
{
    node->previous = nullptr;
    node->next = head_;
    if (head_ != nullptr)
        head_->previous = node;
    else
        tail_ = node;
    head_ = node;
    ++count_;
}

void ZAutomationEventList::PushBack(ZAutomationEventNode* node)
{
    node->next = nullptr;
    node->previous = tail_;
    if (tail_ != nullptr)
        tail_->next = node;
    else
        head_ = node;
    tail_ = node;
    ++count_;
}

void ZAutomationEventList::Unlink(ZAutomationEventNode* node)
{
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else
        head_ = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
    else
        tail_ = node->previous;
    node->previous = nullptr;
    node->next = nullptr;
    --count_;
}

ZAutomationEventNode* ZAutomationEventList::PopFront()
{
    ZAutomationEventNode* node = head_;
    if (node != nullptr)
        Unlink(node);
    return node;
}

void ZAutomationEventList::DeleteAll()
{
    while (ZAutomationEventNode* node = PopFront())
        if (!node->pooled)
            delete node;
}

// ---- Plug-in side ----

void ZAudioPluginBase::SetEventTimeMapping(int32_t multiplier, int32_t offset)
{
    const ZLockGuard guard = ZLockGuard::Wait(GetBlockLock());
    timeMultiplier_ = multiplier < 1 ? 1 : multiplier;
    timeOffset_ = offset;
}

void ZAudioPluginBase::ReserveEventNodes(int32_t count)
{
    const ZLockGuard guard = ZLockGuard::Wait(GetBlockLock());
    const int32_t missing = count - (pending_.GetCount() + GetFreeEventCount());
    if (missing <= 0)
        return;
    // One block for all of them: a table of thousands of rows made as many allocations.
    static_assert(alignof(ZAutomationEventNode) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ &&
                  std::is_trivially_destructible_v<ZAutomationEventNode>);
    const size_t bytes = sizeof(ZAutomationEventNode) * size_t(missing);
    auto block = std::make_unique_for_overwrite<unsigned char[]>(bytes);
    // Faulted in here, never on the audio thread that takes the nodes: one write per page.
    platform::TouchPages(block.get(), bytes);
    ZAutomationEventNode* first = reinterpret_cast<ZAutomationEventNode*>(block.get());
    ZAutomationEventNode* end = first + missing;
    nodeBlocks_.push_back(std::move(block));
    // One range stays fresh (written when first taken); the other joins the free list node by node. The smaller
    // joins: a set-up topping a table's thousands of untaken nodes up by a few walks only those few.
    if (freshEnd_ - freshNodes_ > end - first)
    {
        std::swap(first, freshNodes_);
        std::swap(end, freshEnd_);
    }
    while (freshNodes_ != freshEnd_)
    {
        ZAutomationEventNode* node = new (freshNodes_++) ZAutomationEventNode;
        node->pooled = true;
        free_.PushBack(node);
    }
    freshNodes_ = first;
    freshEnd_ = end;
}

int32_t ZAudioPluginBase::GetAudioEventRowCount() const
{
    const ZAudioPluginBase* top = this;
    while (top->hostPlugin_ != nullptr)
        top = top->hostPlugin_;
    const int64_t rows = int64_t(std::max(top->GetHostParameterCount(), 0)) + audioEditedRows_ + kAudioEventSpare;
    return int32_t(std::min<int64_t>(records_.GetCount(), rows));
}

void ZAudioPluginBase::ReserveEventNodesForTable() { ReserveEventNodes(GetAudioEventRowCount()); }

ZAutomationEventNode* ZAudioPluginBase::FindPendingNode(int32_t row) const
{
    for (ZAutomationEventNode* node = pending_.GetHead(); node != nullptr; node = node->next)
        if (node->row == row)
            return node;
    return nullptr;
}

ZAutomationEventNode* ZAudioPluginBase::TakeFreeNode()
{
    // Every row the audio thread may edit has a node waiting once the table is built; other threads allocate
    // beyond them (the node then stays in the free list), the audio thread gets none.
    if (ZAutomationEventNode* node = free_.PopFront())
        return node;
    if (freshNodes_ != freshEnd_)
    {
        ZAutomationEventNode* node = new (freshNodes_++) ZAutomationEventNode;
        node->pooled = true;
        return node;
    }
    if (IsAudioThread())
        return nullptr;
    return new ZAutomationEventNode;
}

void ZAudioPluginBase::ApplyNodeValue(const ZAutomationEventNode& node)
{
    if (ZParameter* parameter = GetParameter(node.row))
        parameter->SetEffectiveNormalized(node.ValueNow());
}

void ZAudioPluginBase::SetParameterEdited(int32_t time, int32_t row, double value, bool step)
{
    ZContainExceptions("ZAudioPluginBase::SetParameterEdited",
                       [&]
                       {
                           // Try first: the audio thread queueing host events mostly finds the lock free.
                           ZLock& lock = GetBlockLock();
                           bool held = lock.Lock(kLockExclusive);
                           if (!held && IsAudioThread())
                           {
                               // A save holds it for as long as it takes; the audio thread does not wait: the
                               // value takes effect at once (the block passes through meanwhile anyway).
                               if (ZParameter* parameter = GetParameter(row))
                                   parameter->SetEffectiveNormalized(value);
                               return;
                           }
                           held = held || lock.Lock(kLockWait | kLockExclusive);
                           if (!held)
                               return;
                           struct Release
                           {
                               ZLock& lock;
                               ~Release() { lock.Unlock(kLockExclusive); }
                           } release{lock};
                           ZParameter* parameter = GetParameter(row);
                           if (parameter == nullptr)
                               return;
                           if (time < 1 || !sampleAccurate_.load(std::memory_order_relaxed) ||
                               eventsBlocked_.load(std::memory_order_relaxed))
                           {
                               // A curve still pending for the row would overwrite the newer value later.
                               if (ZAutomationEventNode* node = FindPendingNode(row))
                               {
                                   pending_.Unlink(node);
                                   free_.PushBack(node);
                               }
                               if (std::fabs(parameter->GetEffectiveNormalized() - value) >= 1e-8)
                                   parameter->SetEffectiveNormalized(value);
                               return;
                           }
                           ZContainExceptions("ScheduleAutomationEvent",
                                              [&] { ScheduleAutomationEvent(time, row, value, step); });
                       });
}

void ZAudioPluginBase::FlushPendingCurves()
{
    SetEventFlagBits(kEventFlushPending, false);
    for (ZAutomationEventNode* node = pending_.GetHead(); node != nullptr; node = node->next)
        if (ZParameter* parameter = GetParameter(node->row))
            parameter->SetEffectiveNormalized(std::clamp(double(node->points[node->count - 1].value), 0.0, 1.0));
    RecyclePendingEvents();
}

void ZAudioPluginBase::ScheduleAutomationEvent(int32_t time, int32_t row, double value, bool step)
{
    // A flush asked for (a set-up or a load) is meant for the curves queued before it: done now, so that it does
    // not end this change at the next block's start.
    if ((GetEventFlags() & kEventFlushPending) != 0)
        FlushPendingCurves();
    int32_t m;
    if (time == ZAutomationEventNode::kBlockEnd)
    {
        m = ZAutomationEventNode::kBlockEnd;
        endEventQueued_ = true;
    }
    else
    {
        const int64_t mapped = int64_t(time) * timeMultiplier_ + timeOffset_;
        m = int32_t(std::clamp<int64_t>(mapped, 1, ZAutomationEventNode::kBlockEnd - 1));
    }
    ZParameter& parameter = *GetParameter(row);
    const double u = parameter.GetEffectiveNormalized();
    if (ZAutomationEventNode* node = FindPendingNode(row))
    {
        ZAutomationEventNode::Point* points = node->points;
        if (node->count >= ZAutomationEventNode::kMaxPoints)
        {
            points[ZAutomationEventNode::kMaxPoints - 1] = {m, value};
            return;
        }
        // An event earlier than queued ones replaces them; two at the same time both stay (a step).
        int32_t k = 0;
        while (k < node->count && points[k].time < m)
            ++k;
        if (k + 1 < node->count && points[k].time == m)
            ++k;
        // A step holds the curve's last value up to its time.
        if (step && k >= 1 && points[k - 1].time < m && k + 1 < ZAutomationEventNode::kMaxPoints)
        {
            points[k] = {m, points[k - 1].value};
            ++k;
        }
        node->count = k + 1;
        points[k] = {m, value};
        return;
    }
    // A point at the value already held still holds it up to its time: a host draws a step as such a point
    // followed by the new value, which would otherwise be spread from the block's start.
    if (std::fabs(u - value) < 1e-8 && m == ZAutomationEventNode::kBlockEnd)
        return;
    ZAutomationEventNode* node = TakeFreeNode();
    if (node == nullptr)
    {
        // No node left for the audio thread: the value takes effect now rather than allocate there.
        if (std::fabs(u - value) >= 1e-8)
            parameter.SetEffectiveNormalized(value);
        return;
    }
    node->row = row;
    node->count = 2;
    node->smooth = parameter.HasFlag(ZParameter::kFlagSmooth);
    node->points[0] = {0, u};
    node->points[1] = {m, step ? u : value};
    if (step)
    {
        node->points[2] = {m, value};
        node->count = 3;
    }
    pending_.PushFront(node);
}

int32_t ZAudioPluginBase::InterpolationPrepareCurves(int32_t blockLength, int32_t& subBlockLimit, int32_t smoothLimit)
{
    try
    {
        int32_t n = std::min(subBlockLimit, blockLength);
        if ((GetEventFlags() & kEventFlushPending) == 0 && pending_.IsEmpty())
        {
            // No curve and no flush (most blocks): the flush's effect without its pass and its lock (the caller
            // holds the block lock).
            restOfBlock_ = 0;
            endEventQueued_ = false;
            return n;
        }
        if ((GetEventFlags() & kEventFlushPending) != 0 || pending_.IsEmpty())
        {
            FlushPendingCurves();
            return n;
        }
        if (endEventQueued_)
        {
            endEventQueued_ = false;
            for (ZAutomationEventNode* node = pending_.GetHead(); node != nullptr; node = node->next)
            {
                ZAutomationEventNode::Point* points = node->points;
                const int32_t last = node->count - 1;
                if (points[last].time != ZAutomationEventNode::kBlockEnd)
                    continue;
                // The end value is the final one: points queued beyond the block's end give way to it.
                int32_t kept = 1;
                for (int32_t k = 1; k < last; ++k)
                    if (points[k].time < blockLength)
                        points[kept++] = points[k];
                points[kept] = {blockLength, points[last].value};
                node->count = kept + 1;
            }
        }
        bool smooth = false;
        for (ZAutomationEventNode* node = pending_.GetHead(); node != nullptr; node = node->next)
        {
            n = std::min(n, node->NextTime());
            smooth = smooth || node->smooth;
        }
        if (smooth)
        {
            subBlockLimit = smoothLimit;
            n = std::min(n, smoothLimit);
        }
        // Never a sub-block of nothing while samples remain.
        if (n < 1 && blockLength >= 1)
            n = 1;
        for (ZAutomationEventNode* node = pending_.GetHead(); node != nullptr; node = node->next)
            ApplyNodeValue(*node);
        restOfBlock_ = n < blockLength ? blockLength : 0;
        return n;
    }
    catch (const ZException&)
    {
    }
    catch (...)
    {
        LogSystemException("ZAudioPluginBase::InterpolationPrepare");
    }
    restOfBlock_ = 0;
    return 2147483647;
}

int32_t ZAudioPluginBase::InterpolationProcessCurves(int32_t processed, int32_t nextLimit)
{
    return ZContainExceptions(
        "ZAudioPluginBase::InterpolationProcess",
        [&]() -> int32_t
        {
            ZAutomationEventNode* node = pending_.GetHead();
            while (node != nullptr)
            {
                ZAutomationEventNode* next = node->next;
                for (int32_t k = 0; k < node->count; ++k)
                    node->points[k].time -= processed;
                // Points reached: the curve continues from the last one passed (a step at one time ends on
                // its later value).
                while (node->count >= 3 && node->points[1].time <= 0)
                {
                    std::copy(node->points + 1, node->points + node->count, node->points);
                    --node->count;
                }
                ApplyNodeValue(*node);
                if (node->points[1].time <= 0)
                {
                    pending_.Unlink(node);
                    free_.PushBack(node);
                }
                else
                {
                    nextLimit = std::min(nextLimit, node->NextTime());
                }
                node = next;
            }
            restOfBlock_ -= processed;
            return nextLimit;
        },
        2147483647);
}

void ZAudioPluginBase::InterpolationFinishCurves()
{
    ZContainExceptions("ZAudioPluginBase::InterpolationFinish",
                       [&]
                       {
                           ZAutomationEventNode* node = pending_.GetHead();
                           while (node != nullptr)
                           {
                               ZAutomationEventNode* next = node->next;
                               ApplyNodeValue(*node);
                               if (node->count <= 2 && node->points[1].time <= 0)
                               {
                                   pending_.Unlink(node);
                                   free_.PushBack(node);
                               }
                               node = next;
                           }
                           restOfBlock_ = 0;
                       });
}

void ZAudioPluginBase::RecyclePendingEvents()
{
    const ZLockGuard guard = ZLockGuard::Wait(GetBlockLock());
    while (ZAutomationEventNode* node = pending_.PopFront())
        free_.PushBack(node);
    restOfBlock_ = 0;
    endEventQueued_ = false;
}

void ZAudioPluginBase::CancelPendingEvent(int32_t row)
{
    const ZLockGuard guard = ZLockGuard::Wait(GetBlockLock());
    if (ZAutomationEventNode* node = FindPendingNode(row))
    {
        pending_.Unlink(node);
        free_.PushBack(node);
    }
}
