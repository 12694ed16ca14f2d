#pragma once
// "noise": every channel replaced by uniform noise in [0, 1) from the node's own generator.
// "convonoise": a reverberator by convolution with a generated impulse of decaying, filtered noise per channel.
// Its length follows the generator's decay length (or the text), its colour two filters gliding over the
// impulse; a changed impulse is built on the shared worker pool while the old one plays, then crossfaded in.
// Text: shape;length s;low-pass curve;low-pass Q;low-pass Hz;high-pass curve;high-pass Q;high-pass Hz.

#include "library/dsp/convolution/ZConvolutionProcessor.h"
#include "library/modules/reverb/algorithm/ZAlgorithmNodeValues.h"

#include <atomic>
#include <memory>
#include <vector>

class ZAlgorithmNoise : public ZAlgorithmNode
{
public:
    // Seeded from the millisecond clock.
    ZAlgorithmNoise();
    explicit ZAlgorithmNoise(uint64_t seed) : state_(seed) {}
    // Writes n draws / (2^32 - 1) and ignores the input. Audio thread, no allocation.
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;

private:
    uint64_t state_;
};

// What one noise impulse is made from.
struct ZNoiseImpulseSettings
{
    double sampleRate = 0.0;
    int32_t length = -1;  // samples; -1 until the first build and after a reset
    double shape = 0.0;
    double lowPassHz = 20000.0;
    double lowPassQ = 0.4;
    double lowPassCurve = 0.0;
    double highPassHz = 20.0;
    double highPassQ = 0.0;
    double highPassCurve = 0.0;
    uint32_t seed = 0;

    // Stores other's values where they differ (doubles by 1e-10 or more); true when something changed.
    bool Assign(const ZNoiseImpulseSettings& other);
};

// Generates the impulse of the settings into impulse (resized to the length; empty for a length of 0 or less).
// cancelled is polled while generating: when it becomes true the generation stops with a ZException. Any thread.
void GenerateNoiseImpulse(const ZNoiseImpulseSettings& settings, std::vector<float>& impulse,
                          const std::atomic<bool>* cancelled = nullptr);

// One channel's convolution with its noise impulse, rebuilt in the background.
class ZNoiseConvolver final : public ZConvolutionProcessor<3>
{
public:
    ~ZNoiseConvolver() override;

    // The settings the next build uses; true when they changed. Set-up (the generator's update step).
    bool SetSettings(const ZNoiseImpulseSettings& settings) { return wanted_.Assign(settings); }
    const ZNoiseImpulseSettings& GetSettings() const { return wanted_; }
    // Builds now on the calling thread, after cancelling a running build. Set-up; allocates.
    void BuildNow();
    // For the configuration step on the audio thread: after cancelling a running build, the convolver is set up
    // silent at once (no impulse generated) and the impulse is built on the worker pool, then faded in. A length
    // of 0 or less has nothing to generate and is set up at once. Allocates (the set-up), never generates.
    void BuildInBackground();
    // Where every first build runs: on the worker pool (the default), or on the calling thread for callers that
    // need the impulse at once. Any thread.
    static void SetFirstBuildsInBackground(bool on);
    static bool AreFirstBuildsInBackground();
    // Asks for a background build with the current settings; the old impulse plays until it is ready.
    void RequestBuild() { buildPending_ = true; }
    // Cancels and waits out a running build (it stops within a few thousand samples of generation) and
    // forgets the length, so that the next configuration builds at once. Not during Process.
    void Cancel();
    // One block; starts a requested build when no build or crossfade is under way. Audio thread, no allocation.
    void ProcessBlock(const float* input, float* output, int32_t n);

    bool IsBuildPending() const { return buildPending_; }

protected:
    void LoadImpulses(Engine& engine) override;

private:
    ZNoiseImpulseSettings wanted_;  // audio (update) thread only
    ZNoiseImpulseSettings building_;  // read by the build; written only while no build runs
    bool buildPending_ = false;
    bool silentSetup_ = false;  // the set-up loads a silent impulse; the real one follows in the background
    std::atomic<bool> cancel_{false};
    std::vector<float> impulse_;  // the build's scratch
};

class ZAlgorithmConvoNoise : public ZAlgorithmNode
{
public:
    void SetParameters(ZString text) override;
    // Counts the impulse's seconds (twice: the impulse and the convolver's partitions) for the cost estimate.
    void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts) override;
    // Cancels every running build and forgets the impulses' lengths: the following configuration rebuilds.
    void Reset() override;
    // The channel's impulse settings. On the first configuration, after Reset or a rate change the convolver is
    // set up again, silent until its impulse, built on the worker pool, fades in; otherwise a changed impulse is
    // built in the background while the old one plays. Draws once from the context.
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    // Audio thread, no allocation; channels without a convolver pass through.
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;
    void Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels) override;

    int32_t GetLengthSamples() const { return lengthSamples_; }
    int32_t GetConvolverCount() const { return int32_t(convolvers_.size()); }
    ZNoiseConvolver& GetConvolver(int32_t channel) const { return *convolvers_[size_t(channel)]; }
    double GetShape() const { return shape_; }
    double GetLength() const { return length_; }
    bool IsLengthGiven() const { return lengthGiven_; }

private:
    enum Given
    {
        kLowPassHz,
        kLowPassQ,
        kLowPassCurve,
        kHighPassHz,
        kHighPassQ,
        kHighPassCurve,
        kGivenCount
    };

    std::vector<std::unique_ptr<ZNoiseConvolver>> convolvers_;
    bool lengthGiven_ = false;
    double length_ = 0.0;
    double shape_ = 0.0;
    int32_t lengthSamples_ = 0;
    double lowPassHz_ = 0.0;
    double lowPassQ_ = 0.0;
    double lowPassCurve_ = 0.0;
    double highPassHz_ = 0.0;
    double highPassQ_ = 0.0;
    double highPassCurve_ = 0.0;
    bool given_[kGivenCount] = {};
};
