#include "library/plugin/multiband/ZAudioPluginMB.h"

#include "library/core/ZException.h"
#include "library/core/threads/ZLock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
std::unique_ptr<ZBoundDouble> DecibelRange()
{
    auto v = ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(0.0), -24.0, 24.0);
    v->SetSteps(48.0 * 0.00025, 48.0 * 0.0025);
    return v;
}

std::unique_ptr<ZBoundDouble> ToneRange()
{
    auto v = ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(0.0), -12.0, 12.0);
    v->SetSteps(24.0 * 0.00025, 24.0 * 0.0025);
    return v;
}

template <class Bound>
std::unique_ptr<Bound> UnitOf(double value, double maximum = 1.0)
{
    auto v = std::make_unique<Bound>(ZValueBinding<double>(value), 0.0, maximum);
    v->SetDefault(value);
    return v;
}

ZString Numbered(const char* prefix, int32_t number) { return ZString(prefix) + ZString::FromInteger(number); }
}  // namespace

const char* const ZAudioPluginMB::kCrossoverTypeNames[kTypeNameCount] = {
    "Analog",   "Analog LP", "Linear-phase",    "Hybrid", "Level",      "Panorama",   "Mid/Side",
    "Parallel", "Spectrum",  "Tonal/Transient", "Serial", "Reserved 2", "Reserved 3", "Reserved 4"};
const char* const ZAudioPluginMB::kCrossoverModeNames[kModeNameCount] = {
    "6dB/oct A", "6dB/oct B", "12dB/oct", "24dB/oct", "48dB/oct", "72dB/oct", "96dB/oct", "120dB/oct"};
const double ZAudioPluginMB::kDefaultLimits[7][5] = {
    {0, 0, 0, 0, 0},         {0, 0, 0, 0, 0},           {1000, 0, 0, 0, 0},          {200, 2000, 0, 0, 0},
    {200, 1000, 5000, 0, 0}, {100, 500, 2000, 8000, 0}, {100, 300, 1000, 3000, 8000}};

// ---- The background build ----

void ZCrossoverBuildTask::Execute(ZWorkerPool&, ZWorkerThread&)
{
    // The engine a hand-over left here goes first, on this thread.
    result.reset();
    auto engine = std::make_unique<ZCrossoverEngine>();
    engine->Rebuild(request, false);
    result = std::move(engine);
    if (!IsCancelled())
        ready.store(true, std::memory_order_release);
}

// ---- Construction ----

ZAudioPluginMB::ZAudioPluginMB(const ZString& name, const ZString& category)
    : ZAudioPlugin(name, category), dryWet(UnitOf<ZBoundPercent>(1.0)), dry(UnitOf<ZBoundPercent>(1.0)),
      inputGain(DecibelRange()), outputGain(DecibelRange()), tempGain(DecibelRange()),
      crossoverType(kCrossoverTypeNames, kTypeNameCount, 0), crossoverMode(kCrossoverModeNames, kModeNameCount, 3),
      levelSlope(UnitOf<ZBoundPercent>(0.5)), levelValue(UnitOf<ZBoundGain>(0.0)), tone(ToneRange()),
      smoothing(UnitOf<ZBoundPercent>(0.0)), spectralResolution(UnitOf<ZBoundPercent>(0.5)),
      transientResolution(UnitOf<ZBoundTimeQuadratic>(0.05, 0.2)), transientRelease(UnitOf<ZBoundTime>(0.05, 1.0)),
      decibelForm(UnitOf<ZBoundGain>(1.0)), percentForm(UnitOf<ZBoundPercent>(0.0)),
      panForm(std::make_unique<ZBoundPanorama>(ZValueBinding<double>(0.0), -1.0, 1.0)),
      engine_(std::make_unique<ZCrossoverEngine>())
{
}

ZAudioPluginMB::~ZAudioPluginMB()
{
    CancelBuild();
    ZContainExceptions("ZAudioPluginMB::~ZAudioPluginMB", [&] { ClearParameters(); });
    alignDelays_.Clear();
    dryDelays_.Clear();
    for (int32_t b = 0; b < bandPlugins_.GetCount(); ++b)
        DetachChild(*bandPlugins_[b]);
    if (master_)
        DetachChild(*master_);
    master_.reset();
    bandPlugins_.Clear();
}

void ZAudioPluginMB::CancelBuild()
{
    generation_.fetch_add(1, std::memory_order_acq_rel);
    ZWorkerPool::GetDefault().CancelTask(&buildTask_, 0);
    buildTask_.WaitWhileState(false);
    buildTask_.ready.store(false, std::memory_order_relaxed);
    buildWaiting_ = false;
}

void ZAudioPluginMB::AddBandPlugin(std::unique_ptr<ZAudioPlugin> band)
{
    if (band == nullptr || IsInitialized())
        return;
    // Its parent from the start: what the band asks of its host (IsHostedBy) holds before it is attached.
    band->SetHostPlugin(this);
    bandPlugins_.Add(band.release());
}

void ZAudioPluginMB::SetMasterPlugin(std::unique_ptr<ZAudioPlugin> master)
{
    if (master != nullptr)
        master->SetHostPlugin(this);
    master_ = std::move(master);
}

int32_t ZAudioPluginMB::GetBandIndexOf(const ZAudioPlugin& child) const
{
    if (&child == master_.get())
        return -1;
    for (int32_t b = 0; b < bandPlugins_.GetCount(); ++b)
        if (bandPlugins_[b] == &child)
            return b;
    return -2;
}

void ZAudioPluginMB::SetBandCount(int32_t n) { bandCount_ = std::clamp(n, 1, std::max(bandPlugins_.GetCount(), 1)); }

void ZAudioPluginMB::Uninitialize()
{
    ZAudioPlugin::Uninitialize();
    if (master_)
        master_->Uninitialize();
    for (int32_t b = 0; b < bandPlugins_.GetCount(); ++b)
        bandPlugins_[b]->Uninitialize();
}

// ---- Parameters ----

void ZAudioPluginMB::DefineParameters()
{
    ZAudioPlugin::DefineParameters();
    // The multiband parameters are stored by this class's Store and registered by its NameParameters: they do
    // not join the generic list.
    auto own = [this](ZParameter& p) { p.SetOwner(this); };
    const bool hosted = IsModule();
    if ((Features & kFeatureDryWet) != 0)
    {
        dryWet.InitReal(nullptr, ZString((Features & kFeatureDry) != 0 ? "Wet" : "Dry/Wet"), ZString("DryWet"),
                        ZString());
        own(dryWet);
    }
    if ((Features & kFeatureDry) != 0)
    {
        // A hosted plug-in starts without dry signal.
        dry.GetValue().SetDefault(hosted ? 0.0 : 1.0);
        dry.GetValue().Set(hosted ? 0.0 : 1.0);
        dry.InitReal(nullptr, ZString("Dry"), ZString("DryWet2"), ZString());
        own(dry);
    }
    if ((Features & kFeatureInputGain) != 0)
    {
        inputGain.InitReal(nullptr, ZString("Input gain"), ZString("InputGain"),
                           ZString("<name>Input gain</name> defines the power modification applied to the incoming "
                                   "signal, before it is split into bands."));
        inputGain.SetShortName(ZString("Input"));
        own(inputGain);
    }
    if ((Features & kFeatureOutputGain) != 0)
    {
        outputGain.InitReal(nullptr, ZString("Output gain"), ZString("OutputGain"),
                            ZString("<name>Output gain</name> defines the power modification applied to the output "
                                    "signal, right after it is summed from the bands."));
        outputGain.SetShortName(ZString("Output"));
        own(outputGain);
    }
    if ((Features & kFeatureTempGain) != 0)
    {
        tempGain.InitReal(nullptr, ZString("Temporary gain"), ZString("TempGain"),
                          ZString("<name>Temp gain</name> defines a temporary power modification applied to the input "
                                  "signal and then reversed on the output. You can achieve the same effect by setting "
                                  "<reference>Input gain</reference> to a value <value>G</value> and "
                                  "<reference>Output gain</reference> to value <value>-G</value>."));
        own(tempGain);
    }
    crossoverType.InitChoice(nullptr, ZString("Crossover type"), ZString("~"), ZString(), 0);
    own(crossoverType);
    crossoverMode.InitChoice(nullptr, ZString("Crossover analog mode"), ZString("~"), ZString(), 3);
    own(crossoverMode);
    levelSlope.InitReal(nullptr, ZString("Level crossover slope"), ZString("CrossoverLevelSlope"), ZString());
    levelSlope.SetShortName(ZString("Level slope"));
    own(levelSlope);
    levelValue.InitReal(nullptr, ZString("Level crossover value"), ZString("CrossoverLevelValue"), ZString());
    levelValue.SetShortName(ZString("Level"));
    own(levelValue);
    tone.InitReal(nullptr, ZString("Crossover tone"), ZString("CSSlope"), ZString());
    tone.SetShortName(ZString("Tone"));
    own(tone);
    smoothing.InitReal(nullptr, ZString("Crossover smoothing"), ZString("CSSmoothing"), ZString());
    smoothing.SetShortName(ZString("Smoothing"));
    own(smoothing);
    spectralResolution.InitReal(nullptr, ZString("Crossover spectral resolution"), ZString("CSSpectralResolution"),
                                ZString());
    spectralResolution.SetShortName(ZString("Spectral resolution"));
    own(spectralResolution);
    transientResolution.InitReal(nullptr, ZString("Crossover transient resolution"), ZString("CSTransientResolution"),
                                 ZString());
    transientResolution.SetShortName(ZString("Transient resolution"));
    own(transientResolution);
    transientRelease.InitReal(nullptr, ZString("Crossover transient release"), ZString("CSTransientRelease"),
                              ZString());
    transientRelease.SetShortName(ZString("Transient release"));
    own(transientRelease);

    // The band families, one member per band plug-in.
    const int32_t m = bandPlugins_.GetCount();
    while (BandGains.GetCount() < m)
        BandGains.Add(new ZDecibelParameter(DecibelRange()));
    while (BandPanoramas.GetCount() < m)
        BandPanoramas.Add(new ZValueParameter(-1.0, 1.0, 0.0));
    while (BandMutes.GetCount() < m)
        BandMutes.Add(new ZSwitchParameter(false));
    while (BandBypasses.GetCount() < m)
        BandBypasses.Add(new ZSwitchParameter(false));
    while (BandLimits.GetCount() < std::max(m - 1, 0))
        BandLimits.Add(new ZBandLimitParameter());
    for (int32_t i = 0; i < m; ++i)
    {
        BandGains[i]->InitReal(nullptr, Numbered("Band gain ", i + 1), Numbered("Gain", i), ZString());
        own(*BandGains[i]);
        BandPanoramas[i]->InitReal(nullptr, Numbered("Band panorama ", i + 1), Numbered("Pan", i), ZString());
        own(*BandPanoramas[i]);
        BandMutes[i]->InitSwitch(nullptr, Numbered("Band mute ", i + 1), Numbered("Mute", i), ZString(), false, 0,
                                 false);
        own(*BandMutes[i]);
        BandBypasses[i]->InitSwitch(nullptr, Numbered("Band bypass ", i + 1), Numbered("Bypass", i), ZString(), false,
                                    0, false);
        own(*BandBypasses[i]);
    }
    for (int32_t i = 0; i + 1 < m; ++i)
    {
        BandLimits[i]->InitRealVariant(nullptr, Numbered("Band limit ", i + 1), Numbered("Limit", i), ZString());
        own(*BandLimits[i]);
    }
    bandGainRamps_.SetCount(m);
    bandPanRamps_.SetCount(m);
    for (int32_t i = 0; i < m; ++i)
        bandGainRamps_[i] = bandPanRamps_[i] = Ramp();
    bandMasks_.SetCount(std::max(m, 1));
    std::fill(bandMasks_.begin(), bandMasks_.end(), 0xFFFFFFFFu);
    inputGainRamp_ = outputGainRamp_ = tempGainRamp_ = Ramp();
    wetRamp_.current = dryWet.GetEffectiveValue();
    dryRamp_.current = dry.GetEffectiveValue();
    levelRamp_ = Ramp();

    // Band defaults.
    if ((Features & kFixedBands) != 0)
    {
        bandCount_ = std::max(m, 1);
        for (int32_t j = 1; j < m; ++j)
            BandLimits[j - 1]->Assign(ZBandLimitParameter::kLog10Min + 3.0 * double(j) / double(m));
    }
    else
        ResetBands(std::clamp(DefaultBandCount, 1, 6));

    // The children.
    for (int32_t b = 0; b < m; ++b)
        AttachChild(*bandPlugins_[b]);
    if (master_)
        AttachChild(*master_);
    if (m > 0)
        SetPortLayout(GetChannelsPerPort(), std::max(GetInputPortCount(), bandPlugins_[0]->GetInputPortCount()),
                      GetOutputPortCount());
    // The analyser shows input and output, and offers the side-chain when there is one.
    const bool sideChain = GetInputPortCount() == 2;
    Analyzer.Source = sideChain ? 3 : 2;
    Analyzer.OffersInput = true;
    Analyzer.OffersSideChain = sideChain;
    Analyzer.Alpha = Analyzer.DefaultAlpha = 0.3f;
}

void ZAudioPluginMB::ResetBands(int32_t count)
{
    count = std::clamp(count, 1, 6);
    if (count >= 2)
        for (int32_t j = 0; j + 1 < count && j < BandLimits.GetCount(); ++j)
            BandLimits[j]->Assign(std::log10(kDefaultLimits[count][j]));
    for (int32_t i = 0; i < count && i < BandGains.GetCount(); ++i)
    {
        for (ZValueParameter* p : {static_cast<ZValueParameter*>(BandGains[i]), BandPanoramas[i]})
        {
            p->StoreEffective(0.0);
            p->GetValue().MarkSet();
            p->GetValue().Set(0.0);
        }
        BandMutes[i]->SetNormalized(0.0);
        BandBypasses[i]->SetNormalized(0.0);
    }
    bandCount_ = std::min(count, std::max(bandPlugins_.GetCount(), 1));
}

void ZAudioPluginMB::NameParameters()
{
    const ZString none;
    for (ZParameter* p :
         {static_cast<ZParameter*>(&dryWet), static_cast<ZParameter*>(&dry), static_cast<ZParameter*>(&inputGain),
          static_cast<ZParameter*>(&outputGain), static_cast<ZParameter*>(&tempGain)})
        if (p->GetOwner() == this)
            AddParameter(p, none);
    for (ZParameter* p :
         {static_cast<ZParameter*>(&crossoverType), static_cast<ZParameter*>(&crossoverMode),
          static_cast<ZParameter*>(&levelSlope), static_cast<ZParameter*>(&levelValue), static_cast<ZParameter*>(&tone),
          static_cast<ZParameter*>(&smoothing), static_cast<ZParameter*>(&transientRelease),
          static_cast<ZParameter*>(&transientResolution), static_cast<ZParameter*>(&spectralResolution)})
        AddParameter(p, none);
    const int32_t m = bandPlugins_.GetCount();
    const bool fixed = (Features & kFixedBands) != 0;
    if (!fixed && m > 0)
    {
        for (int32_t i = 0; i < m; ++i)
            AddParameter(BandGains[i], none);
        for (int32_t i = 0; i + 1 < m; ++i)
            AddParameter(BandLimits[i], none);
        for (int32_t i = 0; i < m; ++i)
            AddParameter(BandPanoramas[i], none);
        for (int32_t i = 0; i < m; ++i)
        {
            AddParameter(BandMutes[i], none);
            AddParameter(BandBypasses[i], none);
        }
    }
    if (master_)
        AddParameterGroup(master_->GetDefinedParameters(), MasterParameterPrefix);
    if (!fixed)
        for (int32_t b = 0; b < m; ++b)
            AddParameterGroup(bandPlugins_[b]->GetDefinedParameters(), Numbered("Band ", b + 1));
    ZAudioPlugin::NameParameters();
}

// ---- Change detection ----

// The crossover settings are compared with those of the last rebuild at every block rather than followed by
// listeners: firing a parameter's listeners takes the library lock, which the audio thread (where host
// automation arrives) must not wait for.
bool ZAudioPluginMB::CompareSettings(const ZCrossoverRequest& now, bool& choice, bool& spectral) const
{
    const ZCrossoverRequest& built = lastRequest_;
    choice = now.type != built.type || now.slope != built.slope;
    spectral = std::fabs(now.spectralResolution - built.spectralResolution) >= 1e-12;
    bool differ = choice || spectral || now.bandCount != built.bandCount;
    for (int32_t j = 0; j + 1 < now.bandCount && !differ; ++j)
        differ = now.limits[j] != built.limits[j];
    // "Level" follows its slope at every block anyway.
    const bool slope = now.type != int32_t(ZCrossoverKind::Level) && now.levelSlope != built.levelSlope;
    return differ || slope || now.tone != built.tone || now.smoothing != built.smoothing ||
           now.transientResolution != built.transientResolution || now.transientRelease != built.transientRelease;
}

bool ZAudioPluginMB::IsCrossoverDirty() const
{
    bool choice = false, spectral = false;
    const ZLockGuard guard = ZLockGuard::Wait(const_cast<ZAudioPluginMB*>(this)->GetProcessingLock());
    return crossoverDirty_.load(std::memory_order_acquire) ||
           CompareSettings(MakeRequest(CurrentType(), false), choice, spectral);
}

int32_t ZAudioPluginMB::CurrentType() const { return std::clamp(crossoverType.GetIndex(), 0, 10); }

void ZAudioPluginMB::DetectChanges()
{
    bool choice = false, spectral = false;
    if (!CompareSettings(MakeRequest(CurrentType(), false), choice, spectral))
        return;
    crossoverDirty_.store(true, std::memory_order_release);
    if (choice)
    {
        // The control thread rebuilds once more and reports the latency (FlushCrossoverChoice).
        choicePending_.store(true, std::memory_order_release);
        GetLatencyCountdown().store(0, std::memory_order_relaxed);
    }
    else if (spectral)
    {
        // After about 250 ms of audio the host-block entry asks for a latency check, which reports the
        // spectral split's new latency.
        GetLatencyCountdown().store(int32_t(std::lround(GetHostSampleRate() * 0.25)), std::memory_order_relaxed);
    }
}

bool ZAudioPluginMB::FlushCrossoverChoice()
{
    bool changed = false;
    {
        // The audio thread updates the last request under this lock.
        const ZLockGuard guard = ZLockGuard::Wait(GetProcessingLock());
        changed = lastRequest_.type != CurrentType() ||
                  lastRequest_.slope != std::clamp(crossoverMode.GetIndex(), 0, kCrossoverSlopeCount - 1);
    }
    if (!choicePending_.exchange(false, std::memory_order_acq_rel) && !changed)
        return false;
    ReInitializeCrossover(false);
    if (GetHostSampleRate() >= 1.0)
        ReportLatencyChange();
    return true;
}

bool ZAudioPluginMB::PrepareDeferredUpdate()
{
    FlushCrossoverChoice();
    return ZAudioPlugin::PrepareDeferredUpdate();
}

void ZAudioPluginMB::OnParameterChanged(int32_t row, double value)
{
    ZAudioPlugin::OnParameterChanged(row, value);
    int32_t expected = 0;
    if (!linkGuard_.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
        return;
    struct Release
    {
        std::atomic<int32_t>& guard;
        ~Release() { guard.store(0, std::memory_order_release); }
    } release{linkGuard_};
    if (!Link && !(IsEditorOpen() && IsLinkModifierHeld()))
        return;
    if (row < 0 || row >= GetParameterCount())
        return;
    const char* name = GetRecord(row).name;
    char buffer[512];
    const size_t length = std::strlen(name);
    if (length < 6 || length >= sizeof(buffer) || std::strncmp(name, "Band ", 5) != 0)
        return;
    const char digit = name[5];
    if (digit < '1' || digit > '9' || digit - '1' >= bandCount_)
        return;
    std::memcpy(buffer, name, length + 1);
    for (int32_t i = 0; i < bandCount_ && i < 9; ++i)
    {
        if (i == digit - '1')
            continue;
        buffer[5] = char('1' + i);
        const int32_t* found = LookupParameterName(ZString::Literal(buffer, int32_t(length)));
        if (found == nullptr)
            continue;
        if (ZParameter* sibling = GetParameter(*found))
        {
            sibling->SetNormalized(value);
            sibling->SetValueNotify(true, true, false);
        }
    }
}

// ---- Set-up ----

void ZAudioPluginMB::Setup_Locked()
{
    ZContainExceptions("ZAudioPluginMB::Setup_Locked",
                       [&]
                       {
                           ZAudioPlugin::Setup_Locked();
                           // Live crossover rebuilds run on the shared pool; offline ones run in place.
                           if (!IsOffline())
                               ZWorkerPool::GetDefault().EnsureThreads();
                           usesSideChain_ = false;
                           for (int32_t b = 0; b < bandPlugins_.GetCount(); ++b)
                               CopySettingsToChild(*bandPlugins_[b], true);
                           if (master_)
                               CopySettingsToChild(*master_, true);
                           // Known before the first block, not one block late.
                           UpdateSideChainUse();
                           UpdateMaxBlockSize();
                           PrepareWork();
                           ReInitializeCrossover(true);
                           InitMultiBandLatencyCompensation();
                           PrepareLatencyCompensation();
                           alignDelays_.Silence();
                           dryDelays_.Silence();
                           Analyzer.SetLock(&GetProcessingLock());
                           Analyzer.SetSampleRate(GetSampleRate(), true);
                           for (int32_t i = 0; i < bandGainRamps_.GetCount(); ++i)
                           {
                               bandGainRamps_[i].current = BandGains[i]->GetEffectiveValue();
                               bandPanRamps_[i].current = BandPanoramas[i]->GetEffectiveValue();
                           }
                           inputGainRamp_.current = inputGain.GetEffectiveValue();
                           outputGainRamp_.current = outputGain.GetEffectiveValue();
                           tempGainRamp_.current = tempGain.GetEffectiveValue();
                           wetRamp_.current = dryWet.GetEffectiveValue();
                           dryRamp_.current = dry.GetEffectiveValue();
                           levelRamp_.current = levelValue.GetEffectiveValue();
                       });
}

void ZAudioPluginMB::UpdateMaxBlockSize()
{
    ZContainExceptions("ZAudioPluginMB::UpdateMaxBlockSize",
                       [&]
                       {
                           ZAudioPlugin::UpdateMaxBlockSize();
                           int32_t limit = internalMaxBlock_;
                           if (master_)
                               limit = std::min(limit, master_->GetInternalMaxBlockSize());
                           for (int32_t b = 0; b < bandCount_ && b < bandPlugins_.GetCount(); ++b)
                               limit = std::min(limit, bandPlugins_[b]->GetInternalMaxBlockSize());
                           internalMaxBlock_ = std::max(limit, 1);
                       });
}

void ZAudioPluginMB::PrepareWork()
{
    const int32_t length = std::max({internalMaxBlock_, subBlockLimit_, 1});
    const int32_t ch = std::max(GetChannelCount(), 1);
    const int32_t bi = std::max(GetInputPortCount(), 1);
    const int32_t bo = std::max(GetOutputPortCount(), 1);
    const int32_t floats = length * (ch * (2 * bo + bi) + 2);
    if (work_.GetCount() < floats)
        work_.SetCount(floats);
    std::fill(work_.begin(), work_.end(), 0.0f);
    workLength_ = length;
}

// ---- Latency, tail, sleep ----

int32_t ZAudioPluginMB::GetLatency() const
{
    const bool serial = crossoverKind_.load(std::memory_order_acquire) == int32_t(ZCrossoverKind::Serial);
    int32_t total = 0;
    for (int32_t b = 0; b < bandCount_ && b < bandPlugins_.GetCount(); ++b)
    {
        const int32_t latency = bandPlugins_[b]->GetLatency();
        total = serial ? total + latency : std::max(total, latency);
    }
    if (master_ && MasterEnabled)
        total += master_->GetTotalLatency();
    return total + crossoverLatency_.load(std::memory_order_acquire);
}

int32_t ZAudioPluginMB::GetSleepTail() const
{
    const bool serial = crossoverKind_.load(std::memory_order_acquire) == int32_t(ZCrossoverKind::Serial);
    int32_t total = 0;
    for (int32_t b = 0; b < bandCount_ && b < bandPlugins_.GetCount(); ++b)
    {
        const int32_t delay = bandPlugins_[b]->GetSleepTail();
        total = serial ? total + delay : std::max(total, delay);
    }
    if (master_ && MasterEnabled)
        total += master_->GetSleepTail();
    return total + crossoverLatency_.load(std::memory_order_acquire);
}

int32_t ZAudioPluginMB::GetTailLength() const
{
    const int32_t kind = crossoverKind_.load(std::memory_order_acquire);
    const bool serial = kind == int32_t(ZCrossoverKind::Serial);
    int32_t total = 0;
    for (int32_t b = 0; b < bandCount_ && b < bandPlugins_.GetCount(); ++b)
    {
        const int32_t tail = bandPlugins_[b]->GetTailLength();
        if (tail < 0)
            return -1;
        total = serial ? total + tail : std::max(total, tail);
    }
    if (master_)
    {
        const int32_t tail = master_->GetTailLength();
        if (tail < 0)
            return -1;
        total += tail;
    }
    if (bandCount_ < 2)
        return total;
    switch (kind)
    {
    case 0:
        return total + 4096;
    case 1:
    case 2:
    case 3:
    case 8:
    case 9:
        return total + 2 * crossoverLatency_.load(std::memory_order_acquire);
    default:
        return total;
    }
}

// ---- Crossover ----

ZCrossoverRequest ZAudioPluginMB::MakeRequest(int32_t type, bool reset) const
{
    ZCrossoverRequest r;
    r.type = std::clamp(type, 0, kCrossoverKindCount - 1);
    r.slope = std::clamp(crossoverMode.GetIndex(), 0, kCrossoverSlopeCount - 1);
    r.bandCount = bandCount_;
    for (int32_t j = 0; j + 1 < bandCount_ && j < BandLimits.GetCount(); ++j)
        r.limits[j] = BandLimits[j]->GetEffectiveValue();
    r.sampleRate = GetSampleRate() >= 1.0 ? GetSampleRate() : 48000.0;
    r.buses = std::max(GetInputPortCount(), 1);
    r.stride = std::max(GetChannelsPerPort(), 1);
    r.channels = std::max(GetChannelCount(), 1);
    r.maxBlock = std::max(workLength_, 1);
    r.levelSlope = levelSlope.GetEffectiveValue();
    r.tone = tone.GetEffectiveValue();
    r.smoothing = smoothing.GetEffectiveValue();
    r.spectralResolution = spectralResolution.GetEffectiveValue();
    r.transientResolution = transientResolution.GetEffectiveValue();
    r.transientRelease = transientRelease.GetEffectiveValue();
    r.reset = reset;
    // The bands sound the same whatever the host's block size, on every processor.
    r.splitInvariant = true;
    return r;
}

void ZAudioPluginMB::WriteBandMasks()
{
    const int32_t m = bandPlugins_.GetCount();
    const uint32_t upper = m >= 32 ? 0u : ~((uint32_t(1) << m) - 1u);
    for (int32_t b = 0; b < bandMasks_.GetCount(); ++b)
        bandMasks_[b] = bandCount_ >= 2 ? ((uint32_t(1) << (b & 31)) | upper) : 0xFFFFFFFFu;
}

void ZAudioPluginMB::AttachDelegates(int32_t kind)
{
    const ZParameter* form = nullptr;
    switch (kind)
    {
    case 4:
    case 8:
        form = &decibelForm;
        break;
    case 5:
        form = &panForm;
        break;
    case 6:
    case 7:
    case 9:
    case 10:
        form = &percentForm;
        break;
    default:
        break;
    }
    for (int32_t j = 0; j < BandLimits.GetCount(); ++j)
        BandLimits[j]->SetDelegate(form);
}

void ZAudioPluginMB::PublishEngine()
{
    crossoverKind_.store(engine_->GetKind(), std::memory_order_release);
    crossoverLatency_.store(engine_->GetLatency(), std::memory_order_release);
    WriteBandMasks();
    AttachDelegates(engine_->GetKind());
}

void ZAudioPluginMB::RebuildCrossover(int32_t type, bool reset)
{
    // Anything a background build is making for older settings is dropped.
    generation_.fetch_add(1, std::memory_order_acq_rel);
    buildWaiting_ = false;
    lastRequest_ = MakeRequest(type, reset);
    engine_->Rebuild(lastRequest_, false);
    PublishEngine();
}

void ZAudioPluginMB::ReInitializeCrossover(bool reset)
{
    ZContainExceptions("ZAudioPluginMB::ReInitializeCrossover",
                       [&]
                       {
                           const ZLockGuard guard = ZLockGuard::Wait(GetProcessingLock());
                           crossoverDirty_.store(false, std::memory_order_release);
                           RebuildCrossover(CurrentType(), reset);
                       });
}

bool ZAudioPluginMB::IsBuildPending() const
{
    return buildWaiting_ || buildTask_.GetState() != ZTask::kStateIdle ||
           buildTask_.ready.load(std::memory_order_acquire);
}

bool ZAudioPluginMB::QueueBuild(const ZCrossoverRequest& request)
{
    lastRequest_ = request;
    ZWorkerPool& pool = ZWorkerPool::GetDefault();
    if (IsOffline() || !pool.IsRunning())
    {
        // Rendering offline may take its time: the rebuild happens here.
        engine_->Rebuild(request, false);
        PublishEngine();
        return true;
    }
    if (buildTask_.GetState() != ZTask::kStateIdle || buildTask_.ready.load(std::memory_order_acquire))
    {
        buildWaiting_ = true;
        waitingRequest_ = request;
        return false;
    }
    buildWaiting_ = false;
    buildTask_.request = request;
    buildTask_.generation = generation_.load(std::memory_order_acquire);
    return pool.AddTask(&buildTask_, 2, false);
}

void ZAudioPluginMB::ApplyPendingCrossover()
{
    const int32_t latencyBefore = engine_->GetLatency();
    if (buildTask_.ready.load(std::memory_order_acquire))
    {
        buildTask_.ready.store(false, std::memory_order_relaxed);
        if (buildTask_.generation == generation_.load(std::memory_order_acquire) && buildTask_.result != nullptr &&
            buildTask_.result->GetBandCount() == bandCount_)
        {
            buildTask_.result->TakeHistory(*engine_);
            // The replaced engine stays in the task; its next build frees it off this thread.
            std::swap(engine_, buildTask_.result);
            PublishEngine();
            handOvers_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    if (buildWaiting_ && buildTask_.GetState() == ZTask::kStateIdle &&
        !buildTask_.ready.load(std::memory_order_acquire))
        QueueBuild(waitingRequest_);
    DetectChanges();
    if (crossoverDirty_.exchange(false, std::memory_order_acq_rel))
    {
        const ZCrossoverRequest request = MakeRequest(CurrentType(), false);
        if (engine_->Rebuild(request, true))
        {
            lastRequest_ = request;
            // A newer state than any build under way.
            generation_.fetch_add(1, std::memory_order_acq_rel);
            buildWaiting_ = false;
            PublishEngine();
        }
        else
            QueueBuild(request);
    }
    if (engine_->GetKind() == int32_t(ZCrossoverKind::Level) && bandCount_ >= 2)
        engine_->Rebuild(MakeRequest(int32_t(ZCrossoverKind::Level), true), true);
    if (engine_->GetLatency() != latencyBefore)
        GetLatencyCountdown().store(0, std::memory_order_relaxed);
}

// ---- Latency compensation ----

int32_t ZAudioPluginMB::BandLatency(int32_t band) const
{
    if (BandBypasses[band]->GetState())
        return 0;
    return bandPlugins_[band]->GetTotalLatency();
}

void ZAudioPluginMB::InitMultiBandLatencyCompensation()
{
    ZContainExceptions("ZAudioPluginMB::InitMultiBandLatencyCompensation",
                       [&]
                       {
                           alignActive_ = false;
                           dryActive_ = false;
                           if ((Features2 & kLatencyCompensation) == 0 || bandPlugins_.GetCount() == 0)
                               return;
                           const int32_t n = std::min(bandCount_, bandPlugins_.GetCount());
                           int32_t lat[kMaxCrossoverBands];
                           for (int32_t i = 0; i < n; ++i)
                               lat[i] = BandLatency(i);
                           const int32_t lines = std::max(GetInputPortCount(), 1) * std::max(GetChannelCount(), 1);
                           const bool hasDryWet = (Features & kFeatureDryWet) != 0;
                           auto ensure = [&](ZBandDelayLines& set, int32_t bands)
                           {
                               if (set.GetBandCount() < bands)
                                   set.SetBandCount(bands);
                               for (int32_t i = 0; i < bands; ++i)
                                   if (set.GetLineCount(i) != lines)
                                       set.SetLineCount(i, lines);
                           };
                           if (n >= 2)
                           {
                               const int32_t lo = *std::min_element(lat, lat + n);
                               const int32_t hi = *std::max_element(lat, lat + n);
                               alignActive_ = hi != lo;
                               dryActive_ = (hi != 0 || lo != 0) && hasDryWet;
                               if (alignActive_)
                               {
                                   ensure(alignDelays_, n);
                                   for (int32_t i = 0; i < n; ++i)
                                       for (int32_t c = 0; c < lines; ++c)
                                           alignDelays_.Line(i, c).SetDelay(hi - lat[i]);
                               }
                               if (dryActive_)
                               {
                                   ensure(dryDelays_, n);
                                   for (int32_t i = 0; i < n; ++i)
                                       for (int32_t c = 0; c < lines; ++c)
                                           dryDelays_.Line(i, c).SetDelay(lat[i]);
                               }
                               return;
                           }
                           if (!hasDryWet || lat[0] == 0)
                               return;
                           dryActive_ = true;
                           ensure(dryDelays_, 1);
                           for (int32_t c = 0; c < lines; ++c)
                               dryDelays_.Line(0, c).SetDelay(lat[0]);
                       });
}

void ZAudioPluginMB::PrepareLatencyCompensation()
{
    // Off the audio thread: the sets take exactly the layout in use, and every line gets room for the largest
    // delay any band could ask for (at any value of its parameters), so that a bypass switch or a latency change
    // never allocates on the audio thread.
    int32_t largest = 0;
    if ((Features2 & kLatencyCompensation) != 0)
        for (int32_t b = 0; b < bandCount_ && b < bandPlugins_.GetCount(); ++b)
            largest =
                std::max({largest, bandPlugins_[b]->GetTotalLatency(), bandPlugins_[b]->ComputeLargestTotalLatency()});
    // Sets no band can need go; the others keep the bands in use.
    if (!alignActive_ && largest == 0)
        alignDelays_.Clear();
    else
        alignDelays_.Truncate(bandCount_);
    if (!dryActive_ && largest == 0)
        dryDelays_.Clear();
    else
        dryDelays_.Truncate(bandCount_ < 2 ? 1 : bandCount_);
    if (largest == 0)
        return;
    const int32_t n = std::min(bandCount_, bandPlugins_.GetCount());
    const int32_t lines = std::max(GetInputPortCount(), 1) * std::max(GetChannelCount(), 1);
    for (ZBandDelayLines* set : {&alignDelays_, &dryDelays_})
    {
        if ((set == &dryDelays_) && (Features & kFeatureDryWet) == 0)
            continue;
        if (set->GetBandCount() < n)
            set->SetBandCount(n);
        for (int32_t i = 0; i < n; ++i)
            if (set->GetLineCount(i) != lines)
                set->SetLineCount(i, lines);
        set->Reserve(largest);
    }
}

void ZAudioPluginMB::UpdateActiveFlag()
{
    InitMultiBandLatencyCompensation();
    UpdateSideChainUse();
}

void ZAudioPluginMB::UpdateSideChainUse()
{
    bool uses = false;
    if (GetInputPortCount() >= 2)
    {
        if (master_ && (MasterEnabled || (Features2 & kSwitchableMaster) == 0) && master_->GetInputPortCount() > 1)
            uses = true;
        for (int32_t b = 0; b < bandCount_ && b < bandPlugins_.GetCount() && !uses; ++b)
            uses = bandPlugins_[b]->GetInputPortCount() > 1;
        // The modulator layers add their side-chain sources here.
        uses = uses || UsesSideChainModulation();
    }
    usesSideChain_ = uses;
}
