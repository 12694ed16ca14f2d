#pragma once
// Pulls a detected pitch towards the nearest allowed note of a scale, with an adjustable speed and depth of
// correction; the pitch section of the LFO modulator runs it once per block on fractional MIDI note numbers
// (note = 12 log2(f / 440) + 69, and back).

#include <cstdint>

class ZPitchQuantizer
{
public:
    ZPitchQuantizer();

    // After speed, depth or sampleRate changed: glideIncrement = 1 / ((1 - speed)^4 rate + 1), smoothingSamples =
    // (1 - depth)^4 rate.
    void UpdateCoefficients();
    // The allowed note nearest to x: round(x) (ties to even) when allowed, else its neighbours from the side of
    // x outwards; -1 when none is allowed, when the note is negative or x is no usable number.
    int32_t Snap(double x) const;
    // One block of n samples with detected note x; the corrected note is left in output. Nothing for n < 1.
    void Process(double x, int32_t n);

    double speed = 0.5;  // 0 .. 1
    double depth = 0.5;  // 0 .. 1
    double sampleRate = 0.0;
    int32_t noteIndex = -1;  // allowed note of the last block; -1 when none
    double lastInput = -1.0;
    double output = -1.0;
    double glide = 0.0;  // how far the correction has faded in, 0 .. 1
    double glideIncrement = 0.0;  // per sample
    double deviation = 0.0;  // smoothed distance between input and allowed note
    double smoothingSamples = 0.0;  // time constant of the deviation
    bool allowed[12] = {true, true, true, true, true, true, true, true, true, true, true, true};  // by note mod 12
};
