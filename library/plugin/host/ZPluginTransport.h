#pragma once
// The host's transport as the adapter fills it before a block; a negative number means the host did not say.

#include <cstdint>

struct ZPluginTransport
{
    static constexpr uint8_t kPlaying = 1;
    static constexpr uint8_t kPositionJumped = 2;
    static constexpr uint8_t kPlayStateChanged = 4;

    double tempo = -1;  // beats per minute
    double position = -1;  // quarter notes at the block start
    double barStart = -1;
    int64_t samplePosition = -1;
    int32_t numerator = 4;
    int32_t denominator = 4;
    double loopStart = -1;
    double loopEnd = -1;
    uint8_t flags = 0;
};
