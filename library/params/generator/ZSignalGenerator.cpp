/*
 * Renders one cycle's settings into a wave table, with edits going to a pending copy and table
 * renders reading an active one. A finished edit enters through PendingSettingsChanged, which
 * either flags it for the owner or commits and renders it on the spot. CommitSettings copies
 * pending over active, and Update then renders the active copy in the branch chosen by Mode.
 * Renders recompute the harmonic spectrum only when RegenerateHarmonics is set, and the render
 * that finds the flag clears it.
 */
#include "library/params/generator/ZSignalGenerator.h"

#include "library/core/ZException.h"
#include "library/core/ZRandomState.h"
#include "library/core/threads/ZLock.h"
#include "library/dsp/generator/ZHarmonicGenerator.h"

#include <algorithm>
#include <cstring>

std::atomic<bool> ZSignalGenerator::showHighlightPosition_{true};
ZSignalGenerator::EnvelopeStore ZSignalGenerator::envelopeStore = nullptr;

namespace
{
// The larger of the two renderers' needs, so one block size serves both modes. The reservation and
// each request use this same size.
int32_t GeneratorWorkBytes()
{
    return int32_t(sizeof(float)) * std::max(ZShapeRenderer::ShapeWorkFloats(), ZShapeRenderer::HarmonicsWorkFloats());
}

// Render memory for one render: from the generator's reservation, so the audio thread neither waits nor
// allocates; only a render beyond the reserved ones (never on the audio thread) takes a new block.
class GeneratorRenderWork
{
public:
    GeneratorRenderWork() : block_(TryAllocPooledBlock(GeneratorWorkBytes()))
    {
        if (block_ == nullptr)
            block_ = AllocPooledBlock(GeneratorWorkBytes());
    }
    ~GeneratorRenderWork() { FreePooledBlock(block_); }
    // The destructor frees the block, so a copy would free it twice.
    GeneratorRenderWork(const GeneratorRenderWork&) = delete;
    GeneratorRenderWork& operator=(const GeneratorRenderWork&) = delete;
    float* Data() const { return static_cast<float*>(block_->data); }

private:
    ZPooledBlock* block_;
};

// Keeps 32 bits of the draw and maps 0xFFFFFFFF to 0, so a seed lies in 0 .. 0xFFFFFFFE.
uint64_t GeneratorDrawSeed()
{
    const uint32_t draw = uint32_t(ZRandomState::Draw() >> 16);
    return draw == 0xFFFFFFFFu ? 0 : draw;
}
}  // namespace

ZSignalGenerator::ZSignalGenerator()
{
    ZShapeRenderer::PrepareShared();
    // One block for the table's renders and one for a preview at the same time.
    workReservation_.Reserve(GeneratorWorkBytes(), 2);
    // The storage holds 8195 floats; starting one in makes indexes -1 to 8193 valid for the guard
    // samples.
    WaveTable = tableStorage_ + 1;
    TablePointer = WaveTable;
    HardRectangle = false;
    InterpolateShapeChanges = true;
    Owner = nullptr;
    HighlightPosition = -1.0;
    Interpolate10 = true;
    Assignable = true;
    // Reset(true) below already renders, so the table pointer and the flags it reads are set
    // first. That render runs without a lock; LockRef gets the generator's own lock only
    // afterwards.
    LockRef = nullptr;
    Reset(true);
    PresetManager.SetTarget(this, ZString("ZSignalGenerator"), ZString());
    LockRef = &Lock;
}

ZSignalGenerator::~ZSignalGenerator() { NotifyDestroyed(); }

// Resets the active copies too but renders nothing, so WaveTable keeps its old cycle until the
// next Update. Without clearBuffers the two sample buffers survive, while the spectrum taken from
// them is still zeroed.
void ZSignalGenerator::ResetSettings(bool clearBuffers)
{
    Mode = kModeNormal;
    ShapeModel.Reset();
    ActiveShape.Reset();
    PendingShape.Reset();
    HarmonicCount = 32;
    Seed = GeneratorDrawSeed();
    SamplePosition = 0.2;
    SampleAveraging = 1.0;
    DetectionMode = 2;
    SampleAvailable = false;
    if (clearBuffers)
    {
        SampleBuffer.Clear();
        AnalysedCycle.Clear();
    }
    std::fill(SampleMagnitudes, SampleMagnitudes + kHarmonics, 0.0f);
    std::fill(SamplePhases, SamplePhases + kHarmonics, 0.0f);
    ActiveHarmonics.Reset();
    PendingHarmonics.Reset();
}

void ZSignalGenerator::Reset(bool commit)
{
    ResetSettings();
    if (commit)
    {
        CommitSettings();
        Update();
    }
}

void ZSignalGenerator::CommitSettings()
{
    ActiveShape = PendingShape;
    ActiveHarmonics = PendingHarmonics;
}

// These switches have no pending copy: a change shows in the next render, whether preview or
// table.
ZShapeRenderer::Options ZSignalGenerator::RenderOptions() const
{
    ZShapeRenderer::Options options;
    options.normalize = Normalize;
    options.invert = Invert;
    options.hardRectangle = HardRectangle;
    return options;
}

// Lets an interpolating reader reach one sample before and two past the cycle without wrapping its
// index. With Interpolate10 the cycle continues periodically, so [8192] equals [0]; otherwise the
// end samples are held, so [8192] and [8193] both equal [8191].
void ZSignalGenerator::WriteGuardSamples()
{
    if (Interpolate10)
    {
        WaveTable[-1] = WaveTable[kCycle - 1];
        WaveTable[kCycle] = WaveTable[0];
        WaveTable[kCycle + 1] = WaveTable[1];
    }
    else
    {
        WaveTable[-1] = WaveTable[0];
        WaveTable[kCycle] = WaveTable[kCycle - 1];
        WaveTable[kCycle + 1] = WaveTable[kCycle - 1];
    }
}

void ZSignalGenerator::Update()
{
    ZLockGuard guard = ZLockGuard::ZLockGuardOptional(LockRef, kLockWait | kLockExclusive);
    GeneratorRenderWork work;
    if (Mode == kModeHarmonics)
    {
        // GenerateHarmonics takes LockRef again while this method holds it, so a lock supplied by
        // an owner must admit the same thread twice. Exchanging the flag before generating keeps a
        // request that arrives meanwhile for the next render.
        if (RegenerateHarmonics.exchange(false))
            GenerateHarmonics(ActiveHarmonics);
        ZShapeRenderer::RenderHarmonics(WaveTable, ActiveHarmonics, HarmonicCount, RenderOptions(), work.Data());
    }
    else if (Mode == kModeNormal)
    {
        RegenerateHarmonics.store(false);
        tableRenderer_.RenderShape(WaveTable, ActiveShape, ShapeModel, RenderOptions(), MorphFraction, work.Data());
    }
    WriteGuardSamples();
    // Neither range value may be zero. With 1 and 4 the ratio is 4 and SamplesPerUnit is 8192 * 1
    // / 4 = 2048.
    RangeRatio = RangeSecond / RangeFirst;
    SamplesPerUnit = 8192.0 * RangeFirst / RangeSecond;
    // Posting needs the event's listener list; an event nobody ever connected to is skipped without a lock.
    if (WaveformUpdated.WasEverConnected())
        WaveformUpdated.QueuePayload(ZEvent32::PayloadType{nullptr, this, {0, 0}});
}

void ZSignalGenerator::RenderPreview(float* out)
{
    GeneratorRenderWork work;
    if (Mode == kModeHarmonics)
    {
        // A due spectrum goes into the pending copy and reaches the active one with the next
        // commit. This step does take LockRef, inside GenerateHarmonics.
        if (RegenerateHarmonics.exchange(false))
            GenerateHarmonics(PendingHarmonics);
        ZShapeRenderer::RenderHarmonics(out, PendingHarmonics, HarmonicCount, RenderOptions(), work.Data());
    }
    else if (Mode == kModeNormal)
    {
        // The preview passes a local morph of 0, so MorphFraction stays as the table render left
        // it.
        double morph = 0.0;
        previewRenderer_.RenderShape(out, PendingShape, ShapeModel, RenderOptions(), morph, work.Data());
    }
}

// Uses the same renderer as RenderPreview, so the two must not run at the same time.
void ZSignalGenerator::RenderShape(float* out, ZShapeSettings& settings)
{
    GeneratorRenderWork work;
    previewRenderer_.RenderShape(out, settings, ShapeModel, RenderOptions(), MorphFraction, work.Data());
}

void ZSignalGenerator::RenderHarmonics(float* out, const ZHarmonicSettings& settings)
{
    GeneratorRenderWork work;
    ZShapeRenderer::RenderHarmonics(out, settings, HarmonicCount, RenderOptions(), work.Data());
}

void ZSignalGenerator::GenerateHarmonics(ZHarmonicSettings& h)
{
    ZLockGuard guard = ZLockGuard::ZLockGuardOptional(LockRef, kLockWait | kLockExclusive);
    // The source points at the generator's own sample tables instead of copying them, so they must
    // not change until the spectrum is written; the guard covers the whole call.
    ZHarmonicSource source;
    source.seed = Seed;
    source.sampleAvailable = SampleAvailable;
    source.sampleMagnitudes = SampleMagnitudes;
    source.samplePhases = SamplePhases;
    GenerateHarmonicSpectrum(h, source);
}

void ZSignalGenerator::RandomizeHarmonicGenerator(double amount)
{
    RandomizeHarmonicParameters(PendingHarmonics, Seed, amount);
}

void ZSignalGenerator::Randomize()
{
    if (Mode != kModeHarmonics)
        return;
    RandomizeHarmonicGenerator(1.0);
    // The spectrum has to be in the pending copy before the commit, or the active copy would get
    // new parameters with the old spectrum. WaveTable changes only with the next Update.
    GenerateHarmonics(PendingHarmonics);
    CommitSettings();
}

bool ZSignalGenerator::StorePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent,
                                   const ZString& proposedName)
{
    if (!ZPresetable::StorePreset(element, presetIndex, parent, silent, proposedName))
        return false;
    ZStoreContext context{ZStoreContext::kSaving, &element};
    Store(context);
    return true;
}

bool ZSignalGenerator::LoadPreset(ZXMLNode& element)
{
    // Flags of 0 make Store read the element. A failed load leaves by exception, so the result is
    // true whenever the call returns.
    ZStoreContext context{0, &element};
    Store(context);
    return true;
}

void ZSignalGenerator::MarkChanged(bool regenerateHarmonics)
{
    Changed.store(true);
    RegenerateHarmonics.store(regenerateHarmonics);
    // Bound parameters mark the generator from the audio thread: no lock while no display ever listened.
    if (!SettingsChanged.WasEverConnected())
        return;
    ZLibraryLockGuard guard;
    // One waiting payload is enough: ten edits before delivery queue a single event.
    if (SettingsChanged.WasEverConnected() && SettingsChanged.GetListenerCount() > 0 &&
        SettingsChanged.GetPendingCount() == 0)
        SettingsChanged.QueuePayload(ZEvent32::PayloadType{nullptr, this, {0, 0}});
}

void ZSignalGenerator::OnPresetLoaded() { MarkChanged(true); }

void ZSignalGenerator::PendingSettingsChanged(bool regenerateHarmonics)
{
    if (Owner != nullptr && Assignable)
    {
        MarkChanged(regenerateHarmonics);
        return;
    }
    // The request and the commit must both precede Update, which reads only the flag and the
    // active copy. A false argument leaves an earlier request standing.
    if (regenerateHarmonics)
        RegenerateHarmonics.store(true);
    CommitSettings();
    Update();
}
