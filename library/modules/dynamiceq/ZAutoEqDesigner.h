#pragma once
// ZAutoEqDesigner: turns a correction curve (1024 gains in dB on a logarithmic axis from 20 Hz to 20 kHz) into a
// few equaliser bands, greedily. A catalogue of 472 candidate shapes (ZAutoEqCandidate) is built once per sample
// rate; each step slides every allowed candidate along the axis, scales it to the rest of the curve in the
// least-squares sense, keeps the best one as a band and subtracts that band's real response.
//
// Threads: the automatic equaliser's actions (GUI or worker thread), never the audio thread; it allocates.

#include "library/dsp/analysis/ZRealFFT.h"
#include "library/dsp/analysis/ZSpectrumBands.h"

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

struct ZAutoEqCandidate
{
    static constexpr int32_t kPoints = 1024;

    int32_t type = 0;  // band type index 0 .. 13
    double q = 0.0;
    bool hasGain = false;
    std::vector<float> prototype;  // dB response at -24 dB, 632.46 Hz, on the frequency scale
    std::vector<float> spectrum;  // 2048 values: the packed spectrum of the unit-norm prototype and 1024 zeros
    double norm = 0.0;  // the prototype's Euclidean norm
    int32_t shiftLimit = 0;  // 0 .. 512
    std::vector<double> energy;  // by shift s + 512 (s = -512 .. 511): the sum of the placed prototype's squares
};

// One fitted band.
struct ZAutoEqFit
{
    double frequency = 0.0;  // Hz
    double gain = 0.0;  // dB
    double q = 0.0;
    int32_t type = 0;
};

class ZAutoEqDesigner
{
public:
    static constexpr int32_t kPoints = ZAutoEqCandidate::kPoints;
    static constexpr double kDesignFrequency = 632.4555320336765;  // sqrt(20 * 20000)
    static constexpr double kNoError = 3.4e38;

    struct Evaluation
    {
        double error = kNoError;
        int32_t centre = 0;
        double scale = 0.0;
    };

    // The catalogue for sampleRate; nothing when it is built for that rate already.
    void BuildCandidates(double sampleRate);
    // Fits up to maxBands bands to curve (kPoints values, left as the residual) and appends them to results.
    // algorithm: 0 "Default" (every placement), 1 "Optimized" (the placement of the largest correlation). Throws
    // ZException "Invalid source data. Please perform analysis." when a step finds no candidate.
    void FitBands(float* curve, double sampleRate, std::vector<ZAutoEqFit>& results, int32_t maxBands,
                  bool allowGainless, int32_t algorithm, double maxQ);
    Evaluation EvaluateByScan(const ZAutoEqCandidate& candidate, const float* residual, double lower, double upper);
    // Only the placement of the largest correlation is evaluated.
    Evaluation EvaluateByCorrelation(const ZAutoEqCandidate& candidate, const float* residual, double lower,
                                     double upper);
    void Clear();

    // The dB response of one band design (type index, gain dB, Hz, Q) at the scale frequencies, floor 1e-10.
    void BandResponse(int32_t type, double gainDb, double frequencyHz, double sampleRate, double q, float* out) const;

    int32_t GetCandidateCount() const { return int32_t(candidates_.size()); }
    const ZAutoEqCandidate& GetCandidate(int32_t i) const { return *candidates_[size_t(i)]; }
    float Frequency(int32_t i) const { return scale_.Frequency(i); }
    double GetCandidateRate() const { return rate_; }
    // The largest candidate Q of a design code.
    static double MaxQOfCode(int32_t code);

private:
    // |H| of a design at every scale point.
    void Magnitudes(int32_t type, double gainDb, double frequencyHz, double sampleRate, double q, double* out) const;
    // Sum over k of residual[k] * prototype(k + s), the prototype's ends extended, for every s = -512 .. 511 (by
    // s + 512), from one correlation by FFT and the residual's partial sums.
    void Correlate(const ZAutoEqCandidate& candidate);
    // The residual's padded spectrum, partial sums and energy for the scan.
    void PrepareScan(const float* residual);
    Evaluation ScanPrepared(const ZAutoEqCandidate& candidate, double lower, double upper);
    Evaluation CorrelationPrepared(const ZAutoEqCandidate& candidate, const float* residual, double lower,
                                   double upper);

    ZSpectrumScale scale_;
    std::vector<std::complex<double>> z1_, z2_;
    double rate_ = 0.0;
    ZRealFFT fft_;
    std::vector<std::unique_ptr<ZAutoEqCandidate>> candidates_;
    std::vector<float> residualSpectrum_;  // 2048: the residual's spectrum with 1024 zeros
    std::vector<float> work_;  // 2048
    std::vector<double> prefix_;  // 1025 partial sums of the residual
    std::vector<double> dots_;  // 1024, by s + 512
    double residualEnergy_ = 0.0;
};
