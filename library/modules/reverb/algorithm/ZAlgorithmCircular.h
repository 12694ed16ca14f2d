#pragma once
// Circular rings: "circularcomb" ("cc"), "xcircularcomb" ("xc") and "circularallpass" ("ca"). With 2N children a
// channel keeps N lines: stage i reads line i, combines it with the input, runs child i (the stage processor),
// adds its share to the output and sends the result through child N + i (the link) into line i + 1; the last
// stage feeds line 0. The comb form decays the line signal and adds the input; the all-pass form puts an all-pass
// section into every stage. Below two children the input passes unchanged.

#include "library/modules/reverb/algorithm/ZAlgorithmSerial.h"
#include "library/modules/reverb/algorithm/ZAlgorithmStretchTurns.h"
#include "library/modules/reverb/algorithm/ZDelayRing.h"

#include <vector>

class ZAlgorithmCircularComb : public ZAlgorithmSerial
{
public:
    ZAlgorithmCircularComb() : ZAlgorithmCircularComb(Form::Comb) {}

    // Children, then N of each value.
    void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts) override;
    // Children, then every line emptied; coefficients stay.
    void Reset() override;
    // Mean over the stages of line length plus the stage processor's delay.
    int32_t GetDelay(int32_t channel) const override;
    // Its output weights' squares (the comb form only) and its children's.
    double GetOutputPower(int32_t channel) const override;
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    // A channel not configured since the last Reset passes through. Audio thread, no allocation.
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;
    void Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels) override;

    int32_t GetStageCount() const { return children_.Count() / 2; }
    int32_t GetMinDelay(int32_t channel) const;
    int32_t GetJointBlockLength() const { return jointBlockLength_; }
    const ZDelayRing& GetLine(int32_t channel, int32_t line) const;
    float GetInputCoefficient(int32_t channel, int32_t stage) const;
    float GetOutputCoefficient(int32_t channel, int32_t stage) const;
    float GetFeedbackGain(int32_t channel, int32_t stage) const;
    bool IsConfigured(int32_t channel) const;

protected:
    enum class Form
    {
        Comb,  // output weight b sqrt(1 - g^2)
        LinearComb,  // output weight b (1 - g)
        Allpass  // output weight b
    };
    explicit ZAlgorithmCircularComb(Form form) : form_(form) {}

private:
    struct Channel
    {
        std::vector<ZDelayRing> lines;
        std::vector<float> input;
        std::vector<float> output;
        std::vector<float> feedback;
        int32_t minDelay = 0;
        ZAlgorithmStretchTurns turns;  // which lines a spread configure moves
    };
    struct Scratch
    {
        float* a;  // stage signal
        float* b;  // output sum
        float* t;  // link signal
    };

    // Stage i's signal from line i (already in a) for one channel, and its share of the output.
    void StageIn(const Channel& ch, int32_t i, const float* x, float* a, int32_t n) const;
    void StageOut(const Channel& ch, int32_t i, const float* x, float* a, float* b, int32_t n) const;

    const Form form_;
    int32_t jointBlockLength_ = 0;
    std::vector<Channel> channels_;
};

class ZAlgorithmXCircularComb : public ZAlgorithmCircularComb
{
public:
    ZAlgorithmXCircularComb() : ZAlgorithmCircularComb(Form::LinearComb) {}
};

class ZAlgorithmCircularAllpass : public ZAlgorithmCircularComb
{
public:
    ZAlgorithmCircularAllpass() : ZAlgorithmCircularComb(Form::Allpass) {}
};
