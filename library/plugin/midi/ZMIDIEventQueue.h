#pragma once
// The plug-in's queue of MIDI events for the coming and current block, in processing samples.
//
// Threads: the audio thread fills and empties it (adapters schedule before the block, handlers may append during
// it); no lock. A set-up on the control thread (a load ends with one) clears it and sets the offset mapping
// while the audio thread may schedule: the count and the mapping are atomics. Storage for the whole limit is
// reserved at construction, so nothing here allocates.

#include "library/plugin/midi/ZMIDIProcessor.h"

#include <atomic>
#include <cstdint>

struct ZMIDIQueueEntry
{
    int32_t offset = 0;  // processing samples from the start of the part of the block not yet processed
    uint8_t bytes[4] = {};  // status, data 1, data 2, extra (1 from every producer of this system)
};

class ZMIDIEventQueue
{
public:
    // Pending entries at most; a full queue refuses new entries (see Schedule).
    static constexpr int32_t kLimit = 1025;

    ZMIDIEventQueue();
    ZMIDIEventQueue(const ZMIDIEventQueue&) = delete;
    ZMIDIEventQueue& operator=(const ZMIDIEventQueue&) = delete;

    // Queues one event at host offset x factor + compensation. When the queue is full the newest entry is
    // dropped: the incoming one, except that an incoming note-off replaces the newest pending entry that is
    // not a note-off, so a held note is never left hanging by an overflow. False when the event was dropped.
    bool Schedule(int32_t hostOffset, const uint8_t bytes[4]);
    // Host offsets become offset x factor + compensation (oversampling; set-up keeps them current).
    void SetOffsetMapping(int32_t factor, int32_t compensation)
    {
        factor_.store(factor < 1 ? 1 : factor, std::memory_order_relaxed);
        compensation_.store(compensation, std::memory_order_relaxed);
    }
    int32_t GetOffsetFactor() const { return factor_.load(std::memory_order_relaxed); }
    int32_t GetOffsetCompensation() const { return compensation_.load(std::memory_order_relaxed); }

    // Stable sort by offset (equal offsets keep their arrival order).
    void Sort();
    // Dispatches every leading entry whose offset is 0 or less to the processor (offset 0), removes them,
    // limits length to the offset of the first entry left and returns it; the caller then subtracts the
    // processed length with Advance. Handlers may append meanwhile.
    int32_t DispatchDue(ZMIDIProcessor& processor, int32_t length);
    // Moves every remaining offset length samples earlier.
    void Advance(int32_t length);
    // The first offset above 0, or -1 when no entry lies ahead.
    int32_t FirstPositiveOffset() const;

    void Clear() { count_.store(0, std::memory_order_relaxed); }
    int32_t GetCount() const { return count_.load(std::memory_order_relaxed); }
    const ZMIDIQueueEntry& At(int32_t index) const { return entries_[index]; }

    static bool IsNoteOff(const uint8_t bytes[4])
    {
        return (bytes[0] & 0xF0) == 0x80 || ((bytes[0] & 0xF0) == 0x90 && (bytes[2] & 0x7F) == 0);
    }

private:
    ZArray<ZMIDIQueueEntry> entries_;
    std::atomic<int32_t> count_{0};
    std::atomic<int32_t> factor_{1};
    std::atomic<int32_t> compensation_{0};
};
