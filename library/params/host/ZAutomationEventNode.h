#pragma once
// The pending sample-accurate changes of one host-table row: a short piecewise-linear curve of the
// parameter's effective normalised value, points in processing samples relative to the current block.
// Nodes are allocated off the audio path and recycled through a free list, never freed while their
// plug-in lives.

#include <cstdint>

struct ZAutomationEventNode
{
    static constexpr int32_t kMaxPoints = 64;
    static constexpr int32_t kBlockEnd = 2147483647;

    // Packed to 12 bytes (the value 4-byte aligned): a node is reserved for every row of every table, tens of
    // thousands per instance, all faulted in at set-up; padded to 16, a node took 1 048 bytes instead of 800.
    // A function taking a reference (std::clamp) gets a copy of the value: a reference to it would be misaligned.
#pragma pack(push, 4)
    struct Point
    {
        int32_t time;
        double value;
    };
#pragma pack(pop)
    static_assert(sizeof(Point) == 12);

    ZAutomationEventNode* previous = nullptr;
    ZAutomationEventNode* next = nullptr;
    int32_t row = 0;
    // Written before they are read (count says how many hold a curve): left unset, so that reserving a node per
    // row of a table of thousands does not clear a kilobyte for each.
    Point points[kMaxPoints];
    int32_t count = 0;  // 2 .. 64 while pending
    bool smooth = false;  // the parameter's kFlagSmooth when the node was made
    bool pooled = false;  // part of a block the plug-in reserved (freed with the block, never on its own)

    // The value at time 0: point 0 while it lies ahead, else the line through points 0 and 1; points at the
    // same time give the later one's value. Clamped to 0 .. 1.
    double ValueNow() const;
    // The time of the next point that lies ahead (point 0 when above 0, else point 1).
    int32_t NextTime() const { return points[0].time > 0 ? points[0].time : points[1].time; }
};

// A doubly linked list of nodes {head, tail, count}.
class ZAutomationEventList
{
public:
    ZAutomationEventNode* GetHead() const { return head_; }
    int32_t GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }

    void PushFront(ZAutomationEventNode* node);
    void PushBack(ZAutomationEventNode* node);
    void Unlink(ZAutomationEventNode* node);
    // Unlinks and returns the head, or null.
    ZAutomationEventNode* PopFront();
    // Deletes every node that is not part of a reserved block, and empties the list (only when the owner is
    // destroyed).
    void DeleteAll();

private:
    ZAutomationEventNode* head_ = nullptr;
    ZAutomationEventNode* tail_ = nullptr;
    int32_t count_ = 0;
};
