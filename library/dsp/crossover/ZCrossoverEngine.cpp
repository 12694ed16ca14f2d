/*
 * Turns a crossover request into a ready splitter: analog filters (kind 0), FIR filters (1 to 3),
 * level or stereo splitting (4 to 6) or split engines (8 and 9). Rebuild sets everything up and
 * may allocate; its realtime path, RebuildInPlace, reuses what is there and returns false where it
 * cannot. Once a new engine is built, TakeHistory can swap in the states of the previous one so
 * that filtering continues. The kind, sizes and latency are recorded with each build, because
 * later rebuilds and TakeHistory compare against the kind and sizes.
 */
#include "library/dsp/crossover/ZCrossoverEngine.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr double kLog10Of20 = 1.3010299956639813;

// Type 1 with a first-order slope runs as analog, so kind_ can differ from the requested type.
bool IsAnalogKind(int32_t type, int32_t slope) { return type == 0 || (type == 1 && slope <= 1); }
}  // namespace

ZCrossoverEngine::ZCrossoverEngine() { Reserve(6); }

void ZCrossoverEngine::Reserve(int32_t bands)
{
    bands = std::clamp(bands, 1, kMaxCrossoverBands);
    // The room does not shrink; RebuildInPlace relies on reserved_ to know how many bands were
    // prepared.
    if (bands <= reserved_ && reserved_ > 1)
        return;
    reserved_ = std::max(reserved_, bands);
    analog_.Reserve(reserved_);
    level_.Reserve(reserved_);
    stereo_.Reserve(reserved_);
}

// Maps 20 Hz to 0 and 20000 Hz to 1 on a log scale: 200 Hz gives (2.301 - 1.301) / 3 = 0.333.
double ZCrossoverEngine::LimitPosition(double log10Hz) { return (log10Hz - kLog10Of20) / 3.0; }

int32_t ZCrossoverEngine::SpectralFrameSize(double sampleRate, double resolution)
{
    // Resolution 0.5 gives exponent 11, so 2048 samples at 48000 Hz and 4096 at 96000 Hz.
    const double exponent = 9.0 + std::nearbyint(4.0 * resolution);
    return RoundToPowerOfTwo(std::nearbyint(sampleRate / 48000.0 * std::exp2(exponent)));
}

void ZCrossoverEngine::PrepareBanks(int32_t slots, int32_t n, int32_t maxBlock)
{
    while (banks_.GetCount() > slots)
        banks_.RemoveAt(banks_.GetCount() - 1, false, false);
    while (banks_.GetCount() < slots)
        banks_.Add(new ZCrossoverBank());
    for (int32_t s = 0; s < slots; ++s)
    {
        // Both calls do nothing on a bank that already fits, so a redesign with the same band
        // count keeps its states. They also spare ProcessBand the allocation for blocks up to
        // maxBlock.
        banks_[s]->SetBandCount(n);
        banks_[s]->PrepareWork(maxBlock);
    }
}

void ZCrossoverEngine::ClearHistory()
{
    for (int32_t s = 0; s < banks_.GetCount(); ++s)
        banks_[s]->Clear();
    for (int32_t i = 0; i < firStates_.GetCount(); ++i)
        firStates_[i]->Reset();
    stereo_.Forget();
    for (int32_t i = 0; i < split_.GetCount(); ++i)
        split_[i]->Reset();
}

bool ZCrossoverEngine::RebuildInPlace(const ZCrossoverRequest& r)
{
    const int32_t type = std::clamp(r.type, 0, kCrossoverKindCount - 1);
    const int32_t n = std::clamp(r.bandCount, 1, kMaxCrossoverBands);
    const int32_t slots = std::max(r.buses, 1) * std::max(r.stride, 1);
    // Each refusal in this method comes before it changes a member, so after false the old design
    // is still in place and the caller needs a non-realtime Rebuild.
    if (n != bandCount_ || n > reserved_ || slots != banks_.GetCount())
        return false;
    if (n < 2)
    {
        kind_ = type;
        latency_ = 0;
        return true;
    }
    double positions[kMaxCrossoverBands];
    for (int32_t j = 0; j + 1 < n; ++j)
        positions[j] = LimitPosition(r.limits[j]);
    int32_t kind = type;
    switch (type)
    {
    case 0:
    case 1:
    {
        if (!IsAnalogKind(type, r.slope))
            return false;
        kind = 0;
        for (int32_t s = 0; s < slots; ++s)
            if (banks_[s]->GetBandCount() != n || banks_[s]->GetWorkCapacity() < r.maxBlock)
                return false;
        double f[kMaxCrossoverBands];
        for (int32_t j = 0; j + 1 < n; ++j)
            f[j] = std::clamp(std::pow(10.0, r.limits[j]), 20.0, 20000.0);
        analog_.Design(n, f, r.sampleRate, r.slope);
        slope_ = r.slope;
        // Without a reset, a frequency change keeps the states and the filters run on. Coming from
        // another kind, the banks may hold old history that must not ring into the new signal.
        if (r.reset || kind_ != 0)
            for (int32_t s = 0; s < slots; ++s)
                banks_[s]->Clear();
        break;
    }
    case 4:
    {
        double t[kMaxCrossoverBands];
        for (int32_t j = 0; j + 1 < n; ++j)
            t[j] = CrossoverThresholdDb(positions[j]);
        level_.Set(n, t, LevelCurveArgument(r.levelSlope));
        break;
    }
    case 5:
    case 6:
        if (r.reset)
            stereo_.Forget();
        stereo_.Setup(n, positions, type == 6);
        break;
    case 7:
    case 10:
        break;
    // The FIR and split-engine kinds need the full path.
    default:
        return false;
    }
    // FIR filters and split engines of an earlier kind stay allocated here; releasing them is left
    // to the full rebuild.
    kind_ = kind;
    latency_ = 0;
    return true;
}

bool ZCrossoverEngine::Rebuild(const ZCrossoverRequest& r, bool realtime)
{
    analog_.SetSplitInvariant(r.splitInvariant);
    if (realtime)
        return RebuildInPlace(r);
    const int32_t type = std::clamp(r.type, 0, kCrossoverKindCount - 1);
    const int32_t n = std::clamp(r.bandCount, 1, kMaxCrossoverBands);
    const int32_t slots = std::max(r.buses, 1) * std::max(r.stride, 1);
    Reserve(n);
    bandCount_ = n;
    // The banks stay prepared for every kind, so that a later switch to "Analog" needs no allocation; a kind
    // that does not use them only forgets their history.
    PrepareBanks(slots, n, r.maxBlock);
    if (n < 2)
    {
        for (int32_t s = 0; s < slots; ++s)
            banks_[s]->Clear();
        fir_.reset();
        firStates_.Clear();
        firSize_ = 0;
        split_.Clear();
        kind_ = type;
        latency_ = 0;
        return true;
    }
    double positions[kMaxCrossoverBands];
    for (int32_t j = 0; j + 1 < n; ++j)
        positions[j] = LimitPosition(r.limits[j]);

    if (type >= 4)
    {
        for (int32_t s = 0; s < slots; ++s)
            banks_[s]->Clear();
        fir_.reset();
        firStates_.Clear();
        firSize_ = 0;
        // Types 8 to 10 keep the split engines; for 8 and 9 they are set up again below, one per
        // bus.
        if (type <= 7)
            split_.Clear();
        latency_ = 0;
        double t[kMaxCrossoverBands];
        for (int32_t j = 0; j + 1 < n; ++j)
            t[j] = CrossoverThresholdDb(positions[j]);
        switch (type)
        {
        case 4:
            level_.Set(n, t, LevelCurveArgument(r.levelSlope));
            break;
        case 5:
        case 6:
            if (r.reset)
                stereo_.Forget();
            stereo_.Setup(n, positions, type == 6);
            break;
        case 8:
        case 9:
        {
            ZSplitEngineSettings settings;
            settings.mode = type - 8;
            settings.channels = std::max(r.channels, 1);
            settings.channelStride = std::max(r.stride, settings.channels);
            settings.frameSize = SpectralFrameSize(r.sampleRate, r.spectralResolution);
            settings.bandCount = n;
            settings.sampleRate = r.sampleRate;
            settings.overlap = 0.6 + 0.3 * r.spectralResolution;
            settings.edges.SetCount(n - 1);
            for (int32_t j = 0; j + 1 < n; ++j)
                settings.edges[j] = t[j];
            settings.slope = LevelCurveArgument(r.levelSlope);
            settings.tone = r.tone;
            // Squaring makes low settings finer: 0.5 with a frame of 2048 gives 0.25 x 0.25 x 2048
            // = 128.
            settings.smoothing = int32_t(std::lround(r.smoothing * r.smoothing * 0.25 * double(settings.frameSize)));
            settings.transientResolution = r.transientResolution;
            settings.transientRelease = r.transientRelease;
            settings.maxBlockSize = std::max(r.maxBlock, 1);
            const int32_t buses = std::max(r.buses, 1);
            while (split_.GetCount() > buses)
                split_.RemoveAt(split_.GetCount() - 1, false, false);
            while (split_.GetCount() < buses)
                split_.Add(new ZSplitEngine());
            for (int32_t b = 0; b < buses; ++b)
            {
                ZSplitEngineSettings copy = settings;
                split_[b]->Setup(copy);
                if (r.reset)
                    split_[b]->Reset();
            }
            latency_ = settings.frameSize;
            break;
        }
        default:
            break;
        }
        kind_ = type;
        return true;
    }

    split_.Clear();
    double f[kMaxCrossoverBands];
    for (int32_t j = 0; j + 1 < n; ++j)
        f[j] = std::clamp(std::pow(10.0, r.limits[j]), 20.0, 20000.0);
    const int32_t kind = IsAnalogKind(type, r.slope) ? 0 : type;
    slope_ = r.slope;
    if (kind == 0)
    {
        analog_.Design(n, f, r.sampleRate, r.slope);
        if (r.reset || kind_ != 0)
            for (int32_t s = 0; s < slots; ++s)
                banks_[s]->Clear();
        fir_.reset();
        firStates_.Clear();
        firSize_ = 0;
        latency_ = 0;
        kind_ = 0;
        return true;
    }

    const int32_t a = ZLinearPhaseCrossover::FIRSize(kind, r.slope, r.sampleRate);
    if (fir_ == nullptr)
        fir_ = std::make_unique<ZLinearPhaseCrossover>();
    if (kind == 1)
    {
        // DesignFromAnalog reads the analog design, so that has to be made first, though the
        // analog filters do not run for this kind.
        analog_.Design(n, f, r.sampleRate, r.slope);
        fir_->DesignFromAnalog(n, analog_, a);
    }
    else
        fir_->DesignSinc(n, f, r.sampleRate, a, kind == 3);
    for (int32_t s = 0; s < slots; ++s)
        banks_[s]->Clear();
    // kind_ and firSize_ still describe the previous build here, which is why they are overwritten
    // at the end. States are kept when the FIR size and the number of slots x bands match;
    // otherwise new ones replace them.
    const bool keep = !r.reset && kind_ >= 1 && kind_ <= 3 && firSize_ == a && firStates_.GetCount() == slots * n;
    if (!keep)
    {
        firStates_.Clear();
        for (int32_t i = 0; i < slots * n; ++i)
            firStates_.Add(new ZFFTFilterState());
    }
    // States are ordered by slot, then band: slot 2, band 1 of three bands is 2 x 3 + 1 = 7. Kept
    // states are prepared as well, because the filters were redesigned.
    for (int32_t s = 0; s < slots; ++s)
        for (int32_t b = 0; b < n; ++b)
            firStates_[s * n + b]->Prepare(fir_->GetFilter(b), r.maxBlock);
    firSize_ = a;
    latency_ = fir_->GetLatency();
    kind_ = kind;
    return true;
}

void ZCrossoverEngine::TakeHistory(ZCrossoverEngine& previous)
{
    // Histories carry over when the kind, band count and slot count agree; otherwise this engine
    // goes on with its own states.
    if (previous.kind_ != kind_ || previous.bandCount_ != bandCount_ || previous.banks_.GetCount() != banks_.GetCount())
        return;
    // A bank taken over must offer at least this engine's work capacity, or a later block could
    // allocate. The previous engine receives the other states in exchange, so it can no longer
    // continue its signal.
    if (kind_ == 0)
        for (int32_t s = 0; s < banks_.GetCount(); ++s)
            if (previous.banks_[s]->GetBandCount() == banks_[s]->GetBandCount() &&
                previous.banks_[s]->GetWorkCapacity() >= banks_[s]->GetWorkCapacity())
                std::swap(banks_[s], previous.banks_[s]);
    // With band and slot counts already equal, each index stands for the same slot and band in
    // both engines.
    if (kind_ >= 1 && kind_ <= 3 && previous.firSize_ == firSize_ &&
        previous.firStates_.GetCount() == firStates_.GetCount())
        for (int32_t i = 0; i < firStates_.GetCount(); ++i)
            std::swap(firStates_[i], previous.firStates_[i]);
}
