/*
 * Keeps pending MIDI events in a fixed array and hands them to the processor as they come due.
 * DispatchDue looks only at the front, so Sort must run after scheduling, or a due entry would
 * wait behind a later one. Once a stretch has been processed, Advance must be called with its
 * length.
 */
#include "library/plugin/midi/ZMIDIEventQueue.h"

#include <algorithm>
#include <cstring>

ZMIDIEventQueue::ZMIDIEventQueue() { entries_.SetCount(kLimit); }

bool ZMIDIEventQueue::Schedule(int32_t hostOffset, const uint8_t bytes[4])
{
    ZMIDIQueueEntry entry;
    // With factor 2 and compensation 3, host offset 10 is stored as 23.
    entry.offset = hostOffset * GetOffsetFactor() + GetOffsetCompensation();
    std::memcpy(entry.bytes, bytes, 4);
    if (count_ >= kLimit)
    {
        if (!IsNoteOff(bytes))
            return false;
        int32_t victim = count_ - 1;
        while (victim >= 0 && IsNoteOff(entries_[victim].bytes))
            --victim;
        if (victim < 0)
            return false;
        // The gap is closed by shifting, not by moving the last entry into it, so arrival order
        // survives for the stable sort.
        for (int32_t i = victim; i + 1 < count_; ++i)
            entries_[i] = entries_[i + 1];
        --count_;
    }
    entries_[count_++] = entry;
    return true;
}

void ZMIDIEventQueue::Sort()
{
    // Insertion sort: stable, and the few events of one block are usually in order already.
    for (int32_t i = 1; i < count_; ++i)
    {
        const ZMIDIQueueEntry entry = entries_[i];
        int32_t j = i;
        while (j > 0 && entries_[j - 1].offset > entry.offset)
        {
            entries_[j] = entries_[j - 1];
            --j;
        }
        entries_[j] = entry;
    }
}

int32_t ZMIDIEventQueue::DispatchDue(ZMIDIProcessor& processor, int32_t length)
{
    if (count_ == 0)
        return length;
    // With length 64 and the first entry at 20 this returns 20; after Advance(20) that entry sits
    // at 0 and goes out on the next call.
    if (entries_[0].offset > 0)
        return std::min(length, entries_[0].offset);
    int32_t dispatched = 0;
    // A handler may append while an entry is dispatched: count_ is read afresh after each one.
    while (dispatched < count_ && entries_[dispatched].offset <= 0)
    {
        // Copied first, because the handler may change the array while the bytes are in use.
        const ZMIDIQueueEntry entry = entries_[dispatched++];
        processor.ProcessMIDIEvent(0, entry.bytes);
    }
    const int32_t left = count_ - dispatched;
    for (int32_t i = 0; i < left; ++i)
        entries_[i] = entries_[i + dispatched];
    count_ = left;
    if (left > 0 && entries_[0].offset > 0)
        length = std::min(length, entries_[0].offset);
    return length;
}

void ZMIDIEventQueue::Advance(int32_t length)
{
    for (int32_t i = 0; i < count_; ++i)
        entries_[i].offset -= length;
}

int32_t ZMIDIEventQueue::FirstPositiveOffset() const
{
    for (int32_t i = 0; i < count_; ++i)
        if (entries_[i].offset > 0)
            return entries_[i].offset;
    return -1;
}
