#pragma once
// Which lines of a node's channel a spread configure (ZAlgorithmBuildContext::spreadStretches) moves: one line in
// four, by its index and the turn, each in turn. While the size glides, stretching every line's history in every
// block would cost more than a short block lasts. Measured with the default state and Size jumping, 64-sample
// blocks: a block's mean cost halves, where two lines in four saved only a third.

#include "library/dsp/algorithm/ZAlgorithmBuildContext.h"
#include "library/modules/reverb/algorithm/ZDelayRing.h"

#include <cstdint>

class ZAlgorithmStretchTurns
{
public:
    // Starts a configure: the turn it takes. Only a spread configure that moved a line's length passes the turn on
    // (to the next configure): one that moves none (a Time step, a repeat, the host's values landing with its first
    // block) must not shift which lines a later Size move stretches, or the sound after it would depend on how
    // many configures led there.
    int32_t Begin()
    {
        if (stretched_)
            next_ = uint8_t((next_ + 1) & 3);
        stretched_ = false;
        return next_;
    }
    // The length line number index takes for the wanted one: its own while it holds a history and its turn has
    // not come, counted in the context's deferredLines.
    int32_t Length(ZAlgorithmBuildContext& context, const ZDelayRing& line, int32_t wanted, int32_t index, int32_t turn)
    {
        const int32_t current = line.GetLength();
        if (!context.spreadStretches || current <= 1 || current == wanted)
            return wanted;
        stretched_ = true;
        if (((index + turn) & 3) == 0)
            return wanted;
        ++context.deferredLines;
        return current;
    }
    // A feedback line of a configure drawn: the length it takes (Length of the context's next delay), with storage
    // for the largest room size, so that moving the size while audio runs allocates nothing.
    int32_t DrawLine(ZAlgorithmBuildContext& context, ZDelayRing& line, int32_t index, int32_t turn)
    {
        int32_t longest = 0;
        const int32_t length = Length(context, line, context.TakeDelay(&longest), index, turn);
        line.Reserve(longest);
        line.SetLength(length);
        return length;
    }

private:
    uint8_t next_ = 0;
    bool stretched_ = false;  // the last configure moved a line with a history
};
