/*
 * Turns recorded audio into material for the generator: either one custom waveform cycle, or a
 * spectrum of harmonics measured from an averaged period. The analysis detects the pitch, walks
 * from one rising crossing to the next, brings each period to the fixed cycle length, sums them
 * and hands the result to a harmonics step that also serves the conversion of the current wave
 * table. A failed analysis ends with a message and a cleared availability flag before the
 * harmonics are touched; custom loading throws instead.
 */
#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "library/core/strings/ZValueText.h"
#include "library/dsp/pitch/ZPitchDetector.h"
#include "library/params/generator/ZSignalGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>

namespace
{
constexpr int32_t kAnalysisCycle = ZSignalGenerator::kCycle;

// One pooled work block for the analysis (not on the audio thread: it may allocate).
class GeneratorAnalysisBlock
{
public:
    explicit GeneratorAnalysisBlock(int32_t floats) : block_(AllocPooledBlock(floats * int32_t(sizeof(float)))) {}
    ~GeneratorAnalysisBlock() { FreePooledBlock(block_); }
    GeneratorAnalysisBlock(const GeneratorAnalysisBlock&) = delete;
    GeneratorAnalysisBlock& operator=(const GeneratorAnalysisBlock&) = delete;
    float* Data() const { return static_cast<float*>(block_->data); }

private:
    ZPooledBlock* block_;
};

// The analysis frame: about 4096 / 48000 s, as a power of two (the lower one on a tie).
int32_t GeneratorAnalysisFrameSize(double fs)
{
    // At 48000 Hz q is 4096 and is returned as it stands; at 36000 Hz q is 3072, exactly between
    // 2048 and 4096, and the tie goes to 2048.
    const int32_t q = int32_t(std::nearbyint(0.08533333333333333 * fs));
    if (q < 3)
        return q;
    int32_t upper = 1;
    while (upper < q)
        upper *= 2;
    const int32_t lower = upper / 2;
    return (q - lower) <= (upper - q) ? lower : upper;
}
}  // namespace

// The caller's buffer is itself resampled to one cycle, so it does not come back unchanged; only
// its first channel is used.
void ZSignalGenerator::LoadCustomSample(ZSampleBuffer& buffer)
{
    if (buffer.GetLength() < 1 || buffer.GetChannelCount() < 1)
        throw ZException("The specified sample is empty.");
    buffer.Resample(kAnalysisCycle, true);
    if (buffer.GetLength() != kAnalysisCycle)
        throw ZException("The specified sample is empty.");
    float* custom = ShapeModel.CustomSample;
    std::memcpy(custom, buffer.GetChannel(0), sizeof(float) * kAnalysisCycle);
    float peak = 0.0f;
    for (float& v : std::span(custom, kAnalysisCycle))
    {
        if (!std::isfinite(v))
            v = 0.0f;
        peak = std::max(peak, std::fabs(v));
    }
    // Only a cycle that exceeds full scale is scaled: a peak of 2.5 multiplies by 0.4, while a
    // quiet cycle keeps its level.
    if (peak > 1.0f)
        for (float& v : std::span(custom, kAnalysisCycle))
            v *= 1.0f / peak;
    ShapeModel.CustomSampleAvailable = true;
    MarkChanged(false);
}

void ZSignalGenerator::ClearCustomSample()
{
    ShapeModel.CustomSampleAvailable = false;
    MarkChanged(false);
}

void ZSignalGenerator::AnalyzeSample()
{
    // Held to the end of the function. SetHarmonicsFromCycle takes the same LockRef again
    // meanwhile, so that lock must admit a second entry by one thread.
    ZLockGuard guard = ZLockGuard::ZLockGuardOptional(LockRef, kLockWait | kLockExclusive);
    const int32_t n = SampleBuffer.GetLength();
    if (n < kAnalysisCycle || SampleBuffer.GetChannelCount() < 1)
    {
        AnalysisMessage = ZString("Sample was not loaded or is too short.");
        SampleAvailable = false;
        return;
    }
    const double position = std::isfinite(SamplePosition) ? std::clamp(SamplePosition, 0.0, 1.0) : 0.0;
    // Moves the start back so that 16384 samples remain where the sample has that many: with n =
    // 100000 and position 0.9 the start is 83616, not 90000. A shorter sample starts at 0.
    const int32_t start = std::max(0, std::min(int32_t(double(n) * position), n - 16384));
    const float* x = SampleBuffer.GetChannel(0) + start;
    const int32_t r = n - start;

    auto detector = std::make_unique<ZPitchDetector>();
    detector->analysis.minFrequency = 20.0;
    const double fs = SampleBuffer.GetSampleRate();
    if (fs >= 1.0)
    {
        const int32_t frame = GeneratorAnalysisFrameSize(fs);
        detector->analysis.sampleRate = fs;
        if (detector->frameSize != frame)
            detector->frameSize = frame;
        detector->SetFrameSize();
        detector->analysis.Setup(detector->overlap, fs, frame);
        detector->Reset();
    }
    const int32_t analysed = std::min(std::max(std::min(int32_t(std::nearbyint(fs)), r), kAnalysisCycle), r);
    detector->Process(x, analysed);
    const double f = detector->analysis.pitch;
    // No usable period: the previous spectrum stays and the failure is reported.
    if (!(f > 10.0))
    {
        AnalysisMessage = ZString("Unable to detect the sample pitch.");
        SampleAvailable = false;
        return;
    }
    const double h = fs / f;
    // The expected period in whole samples: 48000 Hz and a pitch of 440 Hz give h = 109.09 and P =
    // 109.
    const int32_t P = std::max(1, int32_t(std::min(h, double(kAnalysisCycle))));

    int32_t m = -1;
    for (int32_t i = 1; i < r; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            m = i;
            break;
        }
    // Room for the accumulator, the resampled period and the longest period measured (bounded by r).
    GeneratorAnalysisBlock block(2 * kAnalysisCycle + r + 4);
    float* A = block.Data();
    float* F = A + kAnalysisCycle;
    float* period = F + kAnalysisCycle;
    std::fill(A, A + kAnalysisCycle, 0.0f);
    // Counts the periods to average, with a fraction as the last weight: 2.5 adds periods at 1, 1
    // and 0.5. A remainder of 0.1 or less is dropped.
    double w = SampleAveraging;
    int32_t count = 0;
    int32_t length = 0;
    if (m >= 0)
    {
        const float o = x[m];
        while (w > 0.1)
        {
            if (m + P - 1 >= r)
            {
                length = P - 2;
                break;
            }
            bool found = false;
            // The search begins two samples short of the expected period, because the crossing
            // tested is at m + j - 2. With P = 109 the first length tried is 107, and a true
            // period of 109 is found at j = 111.
            int32_t j = P;
            for (;; ++j)
            {
                if (m + j - 2 >= r - 1)
                    break;
                // For j below 3 the first index would fall before m.
                if (j >= 3 && x[m + j - 3] < o && x[m + j - 2] >= o)
                {
                    found = true;
                    break;
                }
            }
            length = j - 2;
            if (!found || length < 1)
                break;
            switch (DetectionMode)
            {
            case 0:
                std::memcpy(period, x + m, sizeof(float) * size_t(length));
                // StretchCycleLinear works in place, so its buffer must hold the larger of the two
                // lengths: F suffices for a short period, a longer one needs the scratch area.
                if (length <= kAnalysisCycle)
                {
                    std::memcpy(F, period, sizeof(float) * size_t(length));
                    StretchCycleLinear(F, length);
                }
                else
                {
                    StretchCycleLinear(period, length);
                    std::memcpy(F, period, sizeof(float) * kAnalysisCycle);
                }
                break;
            case 1:
                // The measured period of L samples from x[m], read as one periodic cycle.
                ResampleCycleCubic(x + m, length, F, double(length) / double(kAnalysisCycle));
                break;
            default:
                // The step follows the detected period h, fraction included, instead of the whole
                // number of samples measured.
                ResampleCycleCubic(x + m, length, F, h / 8191.0);
                break;
            }
            const float weight = w >= 1.0 ? 1.0f : float(w);
            for (int32_t i = 0; i < kAnalysisCycle; ++i)
                A[i] += F[i] * weight;
            m += length;
            ++count;
            w -= 1.0;
        }
    }
    // Without a period taken the previous spectrum stays: no success is reported for an empty average.
    if (count == 0)
    {
        AnalysisMessage = ZString(m < 0 ? "Unable to find a rising zero crossing in the sample."
                                        : "Unable to take a period of the sample.");
        SampleAvailable = false;
        return;
    }
    float peak = 0.0f;
    for (int32_t i = 0; i < kAnalysisCycle; ++i)
        peak = std::max(peak, std::fabs(A[i]));
    // A is a weighted sum, and scaling it to a peak of 1 makes a division by the weights
    // unnecessary. The threshold keeps near silence from being blown up and avoids dividing by
    // zero.
    if (peak > 0.0001f)
        for (int32_t i = 0; i < kAnalysisCycle; ++i)
            A[i] *= 1.0f / peak;
    AnalysedCycle.Clear();
    AnalysedCycle.Allocate(1, kAnalysisCycle);
    AnalysedCycle.SetSampleRate(fs);
    std::memcpy(AnalysedCycle.GetChannel(0), A, sizeof(float) * kAnalysisCycle);
    SetHarmonicsFromCycle(A, SampleMagnitudes, SamplePhases);

    // Arguments fill the placeholders by number, in the order appended, so the note name comes
    // last below although {4} stands second in the text.
    ZFormatter text(ZString("Sample was analyzed successfully.\nDetected pitch {0} Hz ({4}), length of a period {1} "
                            "samples ({2}), analyzed {3}"));
    text.AppendDouble(f);
    text.AppendInteger(length);
    text.AppendString(FormatMilliseconds(double(length) / fs));
    text.AppendString(FormatMilliseconds(double(length) * count / fs));
    text.AppendString(FormatFrequencyAsNoteCents(f));
    AnalysisMessage = text.GetText();
    SampleAvailable = true;
}

// Analyses one full cycle into the arrays given, then switches the generator to harmonics with the
// full count. AnalyzeSample targets the sample's own spectrum, ConvertToHarmonics the pending
// settings.
void ZSignalGenerator::SetHarmonicsFromCycle(const float* cycle, float* magnitudes, float* phases)
{
    GeneratorAnalysisBlock block(ZShapeRenderer::HarmonicsWorkFloats());
    {
        ZLockGuard guard = ZLockGuard::ZLockGuardOptional(LockRef, kLockWait | kLockExclusive);
        ZShapeRenderer::AnalyzeCycle(cycle, Normalize, magnitudes, phases, block.Data());
    }
    Mode = kModeHarmonics;
    HarmonicCount = kHarmonics;
    CommitSettings();
    Update();
}

void ZSignalGenerator::ConvertToHarmonics()
{
    // In harmonics mode the pending spectrum is already the source, and a conversion would
    // overwrite it.
    if (Mode == kModeHarmonics)
        return;
    float cycle[kAnalysisCycle];
    std::memcpy(cycle, WaveTable, sizeof(cycle));
    SetHarmonicsFromCycle(cycle, PendingHarmonics.Magnitudes, PendingHarmonics.Phases);
    CommitSettings();
    Mode = kModeHarmonics;
    CommitSettings();
    Update();
}
