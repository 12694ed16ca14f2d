#pragma once
// How far the ramps a processing piece starts may reach: the samples from the piece's start to the next point
// where a glide turns (the block is cut there). A ramp toward a new value spans that whole stretch and is
// continued piece by piece, so that it moves on the same samples however the host's blocks cut the stretch; with
// no glide running a ramp spans its piece, as it always did.
//
// Audio thread: one value per thread, set by the piece loop of the plug-in being processed (nested modules see
// their host's stretch).

#include <cstdint>

class ZValueParameter;

class ZRampHorizon
{
public:
    // Samples to the next turn from the start of the piece being processed; 0 when none is known.
    static int32_t Get();
    static void Set(int32_t samples);
    // Where a ramp from `from` toward `to` stands after the n samples of this piece: `to` unless the stretch to
    // the next turn is longer than the piece.
    static double Reach(double from, double to, int32_t n);
    // A linear ramp of the parameter's effective value over this piece's n samples, from where its last ramp
    // stood (its previous effective value, moved on to where this one ends): true when it moves.
    static bool Take(ZValueParameter& parameter, int32_t n, double& start, double& step);

private:
    static thread_local int32_t horizon_;
};

// Sets the horizon for a scope and puts the previous one back.
class ZRampHorizonScope
{
public:
    explicit ZRampHorizonScope(int32_t samples) : previous_(ZRampHorizon::Get()) { ZRampHorizon::Set(samples); }
    ~ZRampHorizonScope() { ZRampHorizon::Set(previous_); }
    ZRampHorizonScope(const ZRampHorizonScope&) = delete;
    ZRampHorizonScope& operator=(const ZRampHorizonScope&) = delete;

private:
    int32_t previous_;
};
