#pragma once
// N-line feedback delay networks: "fdn" and "xfdn". Per channel N delay lines summed into the output; the same
// line outputs, scaled by their decay gains, are mixed by one random orthogonal N x N matrix shared by all
// channels, the input is added, child k (if any) processes line k's new signal and it re-enters line k.
// N is the parameter text (1 .. 256) or the Complexity. Lengths and input and output values come from the
// channel's build context, the matrix from channel 0's node generator.

#include "library/modules/reverb/algorithm/ZAlgorithmSerial.h"
#include "library/modules/reverb/algorithm/ZAlgorithmStretchTurns.h"
#include "library/modules/reverb/algorithm/ZDelayRing.h"

#include <vector>

class ZAlgorithmFdn : public ZAlgorithmSerial
{
public:
    ZAlgorithmFdn() : ZAlgorithmFdn(false) {}

    static constexpr int32_t kMaxLines = 256;

    // Leading optional '-' and digits: the line count, at most 256, below 2 gives 1.
    void SetParameters(ZString text) override;
    // Children first, then N of each value.
    void CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts) override;
    // Children, then every line emptied.
    void Reset() override;
    // The channel's mean line length.
    int32_t GetDelay(int32_t channel) const override;
    // Its output weights' squares (root law; the linear law none) and its children's.
    double GetOutputPower(int32_t channel) const override;
    // Children first; channel 0 draws the feedback matrix.
    void Configure(int32_t channel, ZAlgorithmBuildContext& context) override;
    // A channel not configured since the last Reset passes through. Audio thread, no allocation.
    void ProcessChannel(int32_t channel, const float* input, float* output, int32_t n) override;
    void Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels) override;

    // One random orthogonal factor into the n x n row-major matrix m: rotation pairs on a prime walk over rows
    // and columns (odd first draw) or a Householder reflection. Draws 5 + n / 2 values (1 for n < 2) or 1 + n.
    static void MakeRandomOrthogonalMatrix(double* m, int32_t n, ZAlgorithmBuildContext& context);
    // The feedback matrix: the product of 1, 2 or 3 random factors, worked out in work (three n x n matrices of
    // doubles, kept by the caller: a configuration repeated at the same size allocates nothing). Set-up.
    static void MakeFeedbackMatrix(std::vector<float>& m, int32_t n, ZAlgorithmBuildContext& context,
                                   std::vector<double>& work);

    int32_t GetLineCount() const { return lineCount_; }
    bool IsLineCountGiven() const { return lineCountGiven_; }
    const std::vector<float>& GetFeedbackMatrix() const { return matrix_; }
    int32_t GetMinDelay(int32_t channel) const;
    int32_t GetJointBlockLength() const { return jointBlockLength_; }
    const ZDelayRing& GetLine(int32_t channel, int32_t line) const;
    float GetInputCoefficient(int32_t channel, int32_t line) const;
    float GetOutputCoefficient(int32_t channel, int32_t line) const;
    float GetFeedbackGain(int32_t channel, int32_t line) const;
    bool IsConfigured(int32_t channel) const;

protected:
    explicit ZAlgorithmFdn(bool linearLaw) : linearLaw_(linearLaw) {}

private:
    struct Channel
    {
        std::vector<ZDelayRing> lines;
        int32_t minDelay = 0;
        std::vector<float> input;
        std::vector<float> output;
        std::vector<float> feedback;
        std::vector<float> scratch;  // N x kAlgorithmPiece: the current block of every line
        ZAlgorithmStretchTurns turns;  // which lines a spread configure moves
    };

    // Reads every line's block into the scratch, writes the output mix and decays the blocks (steps before the
    // matrix); x receives a copy of the input.
    void ReadPiece(Channel& ch, const float* input, float* output, float* x, int32_t n) const;
    // Line k's feedback signal into t.
    void MixLine(const Channel& ch, const float* x, float* t, int32_t k, int32_t n) const;

    const bool linearLaw_;  // output weight (1 - g) b instead of b sqrt(1 - g^2)
    int32_t lineCount_ = 4;
    bool lineCountGiven_ = false;
    int32_t jointBlockLength_ = 0;
    std::vector<float> matrix_;
    std::vector<double> matrixWork_;
    std::vector<Channel> channels_;
};

class ZAlgorithmXFdn : public ZAlgorithmFdn
{
public:
    ZAlgorithmXFdn() : ZAlgorithmFdn(true) {}
};
