#pragma once
// The host's transport as the adapter fills it before a block; a negative number means the host did not say.

#include <cstdint>

struct ZPluginTransport
{
    static constexpr uint8_t kPlaying = 1;
    static constexpr uint8_t kPositionJumped = 2;
    static constexpr uint8_t kPlayStateChanged = 4;
    // Positions (samples or quarter notes) and tempi beyond this are no session's: the plug-in counts on from a
    // position block by block and turns positions into whole numbers.
    static constexpr double kLargest = 4503599627370496.0;  // 2^52

    // Turns what the host said but no plug-in can count with (not finite, or beyond kLargest) into "not said".
    void Bound()
    {
        const auto usable = [](double x) { return x > -kLargest && x < kLargest; };  // false for NaN
        if (!usable(tempo))
            tempo = -1;
        if (!usable(position))
            position = -1;
        if (!usable(barStart))
            barStart = -1;
        if (samplePosition > int64_t(kLargest))
            samplePosition = -1;
        if (!usable(loopStart) || !usable(loopEnd))
            loopStart = loopEnd = -1;
    }

    double tempo = -1;  // beats per minute
    double position = -1;  // quarter notes at the block start
    double barStart = -1;
    int64_t samplePosition = -1;
    int32_t numerator = 4;
    int32_t denominator = 4;
    double loopStart = -1;
    double loopEnd = -1;
    uint8_t flags = 0;

    // Set by the plug-in whose transport this is once every field is said (tempo, positions, bar start, time
    // signature): a module handed its host's transport takes it as it is without testing each field. A copy or an
    // assignment never carries it, so a copy whose fields are changed afterwards is tested again.
    struct Complete
    {
        bool on = false;
        Complete() = default;
        Complete(const Complete&) {}
        Complete& operator=(const Complete&)
        {
            on = false;
            return *this;
        }
    };
    Complete complete;

    bool IsComplete() const
    {
        return tempo >= 0 && samplePosition >= 0 && position >= 0 && numerator > 0 && denominator > 0 && barStart >= 0;
    }
};
