#pragma once
// The undo history of a plug-in: at most 32 steps, each a settings snapshot or the normalised values
// some host-table rows had before an edit. GUI thread; no lock of its own.

#include "library/core/containers/ZArray.h"
#include "library/io/xml/ZXMLNode.h"

#include <cstdint>
#include <memory>

class ZUndoStep
{
public:
    enum Kind : int32_t
    {
        kSnapshot = 0,  // the plug-in's settings as its Store writes them
        kValues = 1,  // {row, normalised value} entries
    };

    struct Entry
    {
        int32_t row;
        double value;
    };

    explicit ZUndoStep(Kind kind) : kind_(kind), snapshot_("Undo") {}

    Kind GetKind() const { return kind_; }
    ZXMLNode& GetSnapshot() { return snapshot_; }
    void Add(int32_t row, double value) { entries_.Add(Entry{row, value}); }
    bool Contains(int32_t row) const;
    int32_t GetCount() const { return entries_.GetCount(); }
    const Entry& operator[](int32_t index) const { return entries_[index]; }
    const Entry* begin() const { return entries_.begin(); }
    const Entry* end() const { return entries_.end(); }

private:
    Kind kind_;
    ZXMLNode snapshot_;
    ZArray<Entry, 0, ZHeapKind::Aligned32> entries_;
};

class ZUndoHistory
{
public:
    static constexpr int32_t kLimit = 32;

    ZUndoHistory() = default;
    ZUndoHistory(const ZUndoHistory&) = delete;
    ZUndoHistory& operator=(const ZUndoHistory&) = delete;
    ~ZUndoHistory() { Clear(); }

    // Drops the steps after the position (or, with the replace option right after a Redo to the end, the
    // last one), then appends; the oldest steps go beyond limit. With dropIdentical a snapshot equal to the
    // last snapshot is dropped (false).
    bool Push(std::unique_ptr<ZUndoStep> step, bool dropIdentical, int32_t limit = kLimit);
    // The step to apply for an Undo; throws "Undo is not available.".
    ZUndoStep& StepBack();
    // The step to apply for a Redo; throws "Redo is not available.".
    ZUndoStep& StepForward();
    void Clear() { Clear(false, true); }
    // Empties the history: the steps are deleted unless keepSteps, the storage freed when freeStorage.
    void Clear(bool keepSteps, bool freeStorage);
    // Removes one step (deleted unless keepStep), the later ones moving down; with shrink the storage is fitted to
    // the count (0, 1 or 2, else the power of two at or above it). "Index out of range." outside 0 .. count - 1.
    void RemoveAt(int32_t index, bool keepStep, bool shrink);
    // Cuts the history to max(n, 0) steps (the removed ones deleted unless keepSteps) and fits the storage; nothing
    // when it holds fewer than n.
    void Truncate(int32_t n, bool keepSteps);
    int32_t GetCapacity() const { return steps_.GetCapacity(); }

    int32_t GetCount() const { return steps_.GetCount(); }
    // 1-based position of the step that matches the present after Undo or Redo; the count after a new step.
    int32_t GetPosition() const { return position_; }
    bool IsAtRedoPoint() const { return redoPoint_; }
    ZUndoStep& GetStep(int32_t index) { return *steps_.At(index); }
    // steps[position - 1] when there is one (position > 1, or position 1 with one step), else null.
    ZUndoStep* GetCurrentStep();
    bool CanUndo() const { return position_ > 1 || (position_ == 1 && GetCount() == 1); }
    bool CanRedo() const { return position_ < GetCount(); }

    void SetReplaceAfterRedo(bool replace) { replaceAfterRedo_ = replace; }

private:
    void DeleteFrom(int32_t index);

    ZPointerArray<ZUndoStep> steps_;
    int32_t position_ = 0;
    bool redoPoint_ = false;
    bool replaceAfterRedo_ = false;
};
