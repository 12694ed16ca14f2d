#pragma once
// Schroeder all-passes: "allpass" ("a") over one ring per channel, and the nested "allpassn" ("an"), whose
// delayed signal runs through the children of its group before it enters the lattice. The coefficient follows
// the decay over the node's own ring, carries no random sign, and an automatic one is 2/3 of a pool in gain.
// Both report a delay of 0 to their containers.

#include "library/modules/reverb/algorithm/ZAlgorithmComb.h"

#include <array>

class ZAlgorithmAllpass : public ZAlgorithmNode
{
public:
    void SetParameters(ZString text) override;
    void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts) override;
    // Releases the rings; the coefficients stay.
    void Reset() override;
    // The plain all-pass only (the nested one's children answer for themselves): its rings silent, positions 0.
    bool ClearKeepingConfiguration() override;
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;

    float GetCoefficient(int32_t channel) const;
    int32_t GetRingLength(int32_t channel) const
    {
        return channel >= 0 && channel < int32_t(rings_.size()) ? rings_[size_t(channel)].GetLength() : 0;
    }
    const ZGainText& GetGainText() const { return gain_; }

    // All-passes one after another in series on channel (x to y, y may be x), in one call instead of a call each:
    // the leading stages (nodes null end them, at most count) whose lattices work in their rings in place, each
    // as its ProcessChannel would run it (so the bits are the same). Returns how many ran: 0 when none could (the
    // caller runs the node itself). Audio thread, no allocation.
    static int32_t ProcessChain(ZAlgorithmAllpass* const* nodes, int32_t count, int32_t channel, const float* x,
                                float* y, int32_t n);
    // A channel's ring as the chains and ProcessChannel work in it in place: its samples (null while the channel
    // is not configured, and always for the nested all-pass, whose lattice reads the ring through its children),
    // length, coefficient and position side by side, one record a block reads and writes back. Laid out again
    // whenever the rings or coefficients change; the position lives here while the channel is laid out (the ring's
    // own positions take it at set-up, before they are used).
    struct InPlaceLane
    {
        float* samples = nullptr;
        int32_t length = 0;
        int32_t position = 0;
        float c = 0.0f;
        // The ring is at least twice kRoom long and its storage runs on kRoom floats past its end: a chain's vector
        // across the end may store its lanes past it there, clear of the ring's start.
        bool room = false;
    };
    static constexpr int32_t kRoom = 8;
    // channel < kAlgorithmMaxChannels.
    InPlaceLane& LaneAt(size_t channel) { return lanes_[channel]; }
    const InPlaceLane& LaneAt(size_t channel) const { return lanes_[channel]; }

protected:
    void CountOwnValues(ZAutoValueCounts& counts) const;
    void ConfigureOwn(int32_t channel, ZAlgorithmBuildContext& context);
    bool IsConfigured(int32_t channel) const
    {
        return GetRingLength(channel) > 0 && channel < int32_t(coefficient_.size());
    }
    // v = x - c z, y = c v + z, v written back to the ring.
    void Lattice(int32_t channel, const float* z, const float* x, float* y, int32_t m);

    ZGainText gain_;
    ZExplicitDelay delay_;
    std::vector<ZDelayRing> rings_;
    std::vector<float> coefficient_;

private:
    // The lanes from the rings and coefficients as they now are, positions included (set-up).
    void LayOutLanes();
    // The lanes' positions back into their rings, before set-up works on the rings.
    void StorePositions();

    std::array<InPlaceLane, kAlgorithmMaxChannels> lanes_{};
    size_t lanesLaidOut_ = kAlgorithmMaxChannels;  // lanes the last LayOutLanes may have filled
    // The processor runs the chains' vector build (read at set-up: a chain asks its first node, not the processor).
    bool chainsWide_ = false;
};

class ZAlgorithmAllpassN : public ZAlgorithmAllpass
{
public:
    bool AddChild(std::unique_ptr<ZAlgorithmNode>& node) override;
    void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts) override;
    void Reset() override;
    // Children first, then the node's own ring and coefficient.
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;
    void Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels) override;
    void SkipSilence(int32_t n) override { children_.SkipAll(n); }
    void WalkUnwrittenRoom(ZUnwrittenRoomWalk& walk) override { children_.WalkAll(walk); }
    bool IsNonlinear() const override { return children_.HoldsNonlinear(); }

    int32_t GetChildCount() const { return children_.Count(); }
    ZAlgorithmNode& GetChild(int32_t i) const { return children_[i]; }

private:
    ZAlgorithmChildren children_;
};
