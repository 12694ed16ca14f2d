#include "library/params/host/ZUndoHistory.h"

#include "library/core/ZException.h"

#include <algorithm>

bool ZUndoStep::Contains(int32_t row) const
{
    for (const Entry& entry : entries_)
        if (entry.row == row)
            return true;
    return false;
}

void ZUndoHistory::DeleteFrom(int32_t index)
{
    while (steps_.GetCount() > std::max(index, 0))
        steps_.RemoveAt(steps_.GetCount() - 1, false, false);
}

bool ZUndoHistory::Push(std::unique_ptr<ZUndoStep> step, bool dropIdentical, int32_t limit)
{
    if (replaceAfterRedo_ && redoPoint_ && position_ == GetCount())
        DeleteFrom(position_ - 1);
    else if (position_ != GetCount())
        DeleteFrom(position_ - 1);
    redoPoint_ = false;
    if (dropIdentical && GetCount() > 0 && step->GetKind() == ZUndoStep::kSnapshot)
    {
        ZUndoStep& last = *steps_[GetCount() - 1];
        if (last.GetKind() == ZUndoStep::kSnapshot && step->GetSnapshot().Compare(last.GetSnapshot()) == 0)
        {
            position_ = GetCount();
            return false;
        }
    }
    steps_.Add(step.release());
    while (GetCount() > limit)
        steps_.RemoveAt(0, false, false);
    position_ = GetCount();
    return true;
}

ZUndoStep* ZUndoHistory::GetCurrentStep()
{
    if (!CanUndo() || position_ - 1 >= GetCount())
        return nullptr;
    return steps_[position_ - 1];
}

ZUndoStep& ZUndoHistory::StepBack()
{
    if (!CanUndo())
        throw ZException("Undo is not available.");
    redoPoint_ = false;
    --position_;
    // The step before the old position; with one step, that step.
    return *steps_[std::max(position_ - 1, 0)];
}

ZUndoStep& ZUndoHistory::StepForward()
{
    if (!CanRedo())
        throw ZException("Redo is not available.");
    redoPoint_ = true;
    ++position_;
    return *steps_[position_ - 1];
}

void ZUndoHistory::Clear(bool keepSteps, bool freeStorage)
{
    steps_.Clear(keepSteps, freeStorage);
    position_ = 0;
    redoPoint_ = false;
}

void ZUndoHistory::RemoveAt(int32_t index, bool keepStep, bool shrink)
{
    steps_.RemoveAt(index, keepStep, shrink);
    position_ = std::min(position_, GetCount());
}

void ZUndoHistory::Truncate(int32_t n, bool keepSteps)
{
    if (GetCount() < n)
        return;
    steps_.SetCount(std::max(n, 0), keepSteps);
    steps_.Fit();
    position_ = std::min(position_, GetCount());
}
