#pragma once
// One offline render through a hosted plug-in: the input (a file's channels, an impulse or noise) in blocks of a
// fixed or seeded random size, MIDI at absolute frames, silence after the input for the tail, the plug-in's
// output, and the CPU time it took as a multiple of real time.

#include "tools/host/ZHostedPlugin.h"

#include <cstdint>
#include <functional>
#include <vector>

using ZChannels = std::vector<std::vector<float>>;

struct ZRenderMidiEvent
{
    int64_t frame = 0;  // from the start of the render
    uint8_t bytes[4] = {0, 0, 0, 0};
};

// A parameter's value from a frame on (a step, as a host's automation lane draws a jump).
struct ZRenderAutomation
{
    int64_t frame = 0;  // from the start of the render
    int32_t index = 0;
    float value = 0.0f;
};

struct ZRenderSettings
{
    double sampleRate = 48000.0;
    int32_t blockSize = 512;
    // Random block sizes in minBlock .. blockSize from seed when minBlock is 1 or more.
    int32_t minBlock = 0;
    uint32_t seed = 1;
    double tailSeconds = 0.0;  // silence rendered after the input
    bool offline = true;
    std::vector<ZRenderMidiEvent> midi;
    // Played during the render: at its frame inside the block where a format carries offsets, else before a
    // block cut to start there.
    std::vector<ZRenderAutomation> automation;
    // Called with the fraction done, about every 5 % of a render; may be empty.
    std::function<void(double)> progress;
};

struct ZRenderResult
{
    ZChannels output;
    double audioSeconds = 0.0;
    double cpuSeconds = 0.0;
    double realTimeFactor = 0.0;  // audio seconds per CPU second
    std::vector<ZRenderMidiEvent> midiOut;  // what the plug-in sent, at absolute frames
    int32_t blocks = 0;
    // Wall-clock times: the first block's (where first uses fall), and of the blocks after it the longest (what a
    // live host's deadline, one block size of audio, meets first), its length and where it started.
    double firstBlockSeconds = 0.0;
    double longestBlockSeconds = 0.0;
    int32_t longestBlockFrames = 0;
    int64_t longestBlockFrame = 0;
};

// Starts the plug-in at the settings' rate and block size, renders and stops it. Input channels are matched to
// the plug-in's inputs (the last one repeated when there are fewer). Throws ZException for a rate or block size
// out of range.
ZRenderResult RenderThrough(ZHostedPlugin& plugin, const ZChannels& input, const ZRenderSettings& settings);
// Throws "The sample rate must lie between 1000 and 1536000 Hz." for any other rate (NaN too): checked before
// anything is sized for the rate.
void CheckRenderRate(double sampleRate);

// A unit impulse at frame 0 followed by silence, on every channel.
ZChannels MakeImpulse(int32_t channels, int64_t frames);
// Seeded white noise, uniform in -amplitude .. amplitude, independent per channel.
ZChannels MakeNoise(int32_t channels, int64_t frames, uint32_t seed, float amplitude);
// A sine of cyclesPerFrame (its frequency over the rate) from phase 0, the same on every channel.
ZChannels MakeSine(int32_t channels, int64_t frames, double cyclesPerFrame, float amplitude);
