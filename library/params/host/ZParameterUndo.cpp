// Undo and redo of a plug-in: edits of single parameters as small merged steps, whole settings as
// snapshots.
#include "library/params/host/ZAudioPluginBase.h"
#include "library/params/host/ZAudioPluginInterface.h"

#include <cmath>

namespace
{
constexpr uint64_t kMergeAnyMs = 200;  // any edit within this joins the open step
constexpr uint64_t kMergeSameMs = 2000;  // edits of rows already in the open step add nothing within this

// Raises both suppression counters while a step is applied.
struct SuppressUndo
{
    std::atomic<int32_t>& plugin;
    SuppressUndo(std::atomic<int32_t>& counter) : plugin(counter)
    {
        plugin.fetch_add(1);
        ZAudioPluginBase::GetGlobalUndoSuppression().fetch_add(1);
    }
    ~SuppressUndo()
    {
        ZAudioPluginBase::GetGlobalUndoSuppression().fetch_sub(1);
        plugin.fetch_sub(1);
    }
};
}

std::atomic<int32_t>& ZAudioPluginBase::GetGlobalUndoSuppression()
{
    static std::atomic<int32_t> counter{0};
    return counter;
}

void ZAudioPluginBase::SetUndoButtons(ZParameterView* undoButton, ZParameterView* redoButton)
{
    undoButton_ = undoButton;
    redoButton_ = redoButton;
    RefreshUndoButtons();
}

void ZAudioPluginBase::RefreshUndoButtons()
{
    if (undoButton_ != nullptr)
        undoButton_->SetEnabled(undo_.CanUndo());
    if (redoButton_ != nullptr)
        redoButton_->SetEnabled(undo_.CanRedo());
}

void ZAudioPluginBase::UndoStore(int32_t row, double oldValue)
{
    ZContainExceptions("ZAudioPluginBase::UndoStore",
                       [&]
                       {
                           if (undoSuppression_.load() > 0 || GetGlobalUndoSuppression().load() > 0)
                               return;
                           const uint64_t now = clock_->NowMilliseconds();
                           bool opensStep = true;
                           if (openStep_ != nullptr && now < lastEditTime_ + kMergeSameMs)
                           {
                               opensStep = false;
                               if (!openStep_->Contains(row))
                               {
                                   if (now < lastEditTime_ + kMergeAnyMs)
                                       openStep_->Add(row, oldValue);
                                   else
                                       opensStep = true;
                               }
                           }
                           if (opensStep)
                           {
                               auto step = std::make_unique<ZUndoStep>(ZUndoStep::kValues);
                               ZUndoStep* current = undo_.GetCurrentStep();
                               bool rowAdded = false;
                               if (current != nullptr && current->GetKind() == ZUndoStep::kValues)
                               {
                                   for (const ZUndoStep::Entry& entry : *current)
                                   {
                                       if (entry.row == row && !rowAdded)
                                       {
                                           step->Add(row, oldValue);
                                           rowAdded = true;
                                       }
                                       else if (const ZParameter* parameter = GetParameter(entry.row))
                                       {
                                           const double present = parameter->GetNormalized();
                                           if (std::fabs(entry.value - present) >= 1e-6)
                                               step->Add(entry.row, present);
                                       }
                                   }
                               }
                               if (!rowAdded)
                                   step->Add(row, oldValue);
                               // The rows stand where the step found them; the edited one is noted by its edit.
                               openStepLeft_.RemoveAll();
                               for (const ZUndoStep::Entry& entry : *step)
                                   openStepLeft_.Add(entry);
                               openStepLeftOf_ = step.get();
                               openStep_ = step.get();
                               if (!undo_.Push(std::move(step), false))
                                   openStep_ = nullptr;
                           }
                           lastEditTime_ = now;
                           RefreshUndoButtons();
                       });
}

bool ZAudioPluginBase::HostMovedOpenStepRow(int32_t row, double lastValue) const
{
    if (openStep_ == nullptr || openStepLeftOf_ != openStep_)
        return false;
    for (const ZUndoStep::Entry& entry : openStepLeft_)
        if (entry.row == row)
            // Beyond a VST 2 host's echo of the value sent (a float).
            return std::fabs(entry.value - lastValue) >= 1e-6;
    return false;
}

void ZAudioPluginBase::NoteOpenStepEdit(int32_t row, double value)
{
    if (openStep_ == nullptr || openStepLeftOf_ != openStep_)
        return;
    for (int32_t i = 0; i < openStepLeft_.GetCount(); ++i)
        if (openStepLeft_[i].row == row)
        {
            openStepLeft_[i].value = value;
            return;
        }
    openStepLeft_.Add(ZUndoStep::Entry{row, value});
}

void ZAudioPluginBase::UndoStoreSettings(bool keepIdentical)
{
    ZContainExceptions("ZAudioPluginBase::UndoStoreSettings",
                       [&]
                       {
                           if (undoSuppression_.load() > 0 || GetGlobalUndoSuppression().load() > 0)
                               return;
                           auto step = std::make_unique<ZUndoStep>(ZUndoStep::kSnapshot);
                           // Saved as it is applied, a preset tree: saved as a state, a store that keeps its
                           // values apart in a preset ("1", "2", ...) wrote none, and the step brought defaults.
                           SetPresetTree(step->GetSnapshot(), true);
                           ZStoreContext context{ZStoreContext::kSaving, &step->GetSnapshot()};
                           Store(context);
                           undo_.Push(std::move(step), !keepIdentical);
                           openStep_ = nullptr;
                           lastEditTime_ = 0;
                           RefreshUndoButtons();
                           for (Parameter* record : records_)
                               record->SetLastValue(record->parameter->GetNormalized());
                       });
}

void ZAudioPluginBase::Undo()
{
    ZContainExceptions("ZAudioPluginBase::Undo",
                       [&]
                       {
                           const int32_t position = undo_.GetPosition();
                           const int32_t count = undo_.GetCount();
                           if (position < 1 || (position == 1 && count != 1))
                               return;
                           // Nothing undone since the last change: the present is saved first. Right after a
                           // Redo to the end the last step is the present already, so nothing is pushed.
                           if (position == count && !undo_.IsAtRedoPoint())
                           {
                               ZUndoStep& last = undo_.GetStep(count - 1);
                               if (last.GetKind() == ZUndoStep::kValues)
                               {
                                   auto present = std::make_unique<ZUndoStep>(ZUndoStep::kValues);
                                   for (const ZUndoStep::Entry& entry : last)
                                   {
                                       const ZParameter* parameter = GetParameter(entry.row);
                                       present->Add(entry.row, parameter != nullptr ? parameter->GetNormalized() : 0.0);
                                   }
                                   undo_.Push(std::move(present), true);
                               }
                               else
                               {
                                   // A snapshot equal to the last one is not pushed: the first Undo then goes
                                   // back a step instead of re-applying the present.
                                   UndoStoreSettings(false);
                               }
                           }
                           ApplyUndoStep(undo_.StepBack());
                           openStep_ = nullptr;
                           lastEditTime_ = 0;
                           RefreshUndoButtons();
                       });
}

void ZAudioPluginBase::Redo()
{
    ZContainExceptions("ZAudioPluginBase::Redo",
                       [&]
                       {
                           if (undo_.GetPosition() >= undo_.GetCount())
                               return;
                           ApplyUndoStep(undo_.StepForward());
                           openStep_ = nullptr;
                           lastEditTime_ = 0;
                           RefreshUndoButtons();
                       });
}

void ZAudioPluginBase::ApplyUndoStep(ZUndoStep& step)
{
    if (undoSuppression_.load() > 0 || GetGlobalUndoSuppression().load() > 0)
        return;
    SuppressUndo suppress(undoSuppression_);
    if (step.GetKind() == ZUndoStep::kValues)
    {
        for (const ZUndoStep::Entry& entry : step)
        {
            if (entry.row < 0 || entry.row >= records_.GetCount())
                continue;
            Parameter& record = *records_[entry.row];
            record.SetLastValue(entry.value);
            if (record.parameter->SetNormalized(entry.value))
                record.parameter->SetEffectiveNormalized(entry.value);
            if (adapter_ != nullptr)
                adapter_->SendAutomation(entry.row, entry.value);
        }
        return;
    }
    SetPresetTree(step.GetSnapshot(), true);
    // The store builds the parameter table again, under the parameter lock: it comes first.
    const ZLockGuard parameters = ZLockGuard::Wait(parameterLock_);
    const ZLockGuard processing = ZLockGuard::Wait(GetProcessingLock());
    const ZLockGuard block = ZLockGuard::Wait(GetBlockLock());
    ZStoreContext context{0, &step.GetSnapshot()};
    Store(context);
    OnStateLoadedGUI();
}
