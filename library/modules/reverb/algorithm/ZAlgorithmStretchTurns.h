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
    // Starts a configure: the turn it takes.
    int32_t Begin(const ZAlgorithmBuildContext& context)
    {
        const int32_t turn = next_;
        if (context.spreadStretches)
            next_ = uint8_t((next_ + 1) & 3);
        return turn;
    }
    // The length line number index takes for the wanted one: its own while it holds a history and its turn has
    // not come, counted in the context's deferredLines.
    static int32_t Length(ZAlgorithmBuildContext& context, const ZDelayRing& line, int32_t wanted, int32_t index,
                          int32_t turn)
    {
        const int32_t current = line.GetLength();
        if (!context.spreadStretches || current <= 1 || current == wanted || ((index + turn) & 3) == 0)
            return wanted;
        ++context.deferredLines;
        return current;
    }
    // A feedback line of a configure drawn: the length it takes (Length of the context's next delay), with storage
    // for the largest room size, so that moving the size while audio runs allocates nothing.
    static int32_t DrawLine(ZAlgorithmBuildContext& context, ZDelayRing& line, int32_t index, int32_t turn)
    {
        int32_t longest = 0;
        const int32_t length = Length(context, line, context.TakeDelay(&longest), index, turn);
        line.Reserve(longest);
        line.SetLength(length);
        return length;
    }

private:
    uint8_t next_ = 0;
};
