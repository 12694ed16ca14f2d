/*
 * Brings the input's level to that of the side-chain. For each sample, the mean squares of both
 * signals run through equally long sliding windows, and the square root of their ratio, limited by
 * the range, becomes the gain. The rings behind the windows are large, so in real time a worker
 * task makes missing ones while the audio thread passes the input through. ResetState sizes or
 * releases the rings and clears the running state that blocks carry on from. Switching on the
 * output-gain switch freezes the current gain into the output gain, which the GUI thread then
 * announces.
 */
#include "library/modules/agc/ZAGC.h"

#include "library/core/ZException.h"
#include "library/dsp/filters/ZFilterDesign.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
// Limits the speed parameter and also sizes the rings in ResetState; sharing it means that the
// longest window fits.
constexpr double kAGCSpeedMax = 10.0;
// Lower limit for both mean squares in Ratio. It prevents a division by zero, and two silent
// signals give a gain of 1.
constexpr float kAGCFloor = 1e-10f;
// Hold in pauses: the side-chain pauses while its level over the last few milliseconds lies 20 dB under its
// window's level (it stopped), 30 dB under the highest window level it reached, which falls by 6 dB a second (it
// fell to a noise floor), or under -90 dB.
constexpr double kAGCShortSeconds = 0.005;
constexpr double kAGCStopRatio = 0.01;
constexpr double kAGCFloorRatio = 0.001;
constexpr double kAGCReferenceFallPerSecond = 0.25;
constexpr double kAGCSilentLevel = 1e-9;
constexpr double kAGCGlideSeconds = 0.02;

std::unique_ptr<ZBoundDouble> AGCDecibel(double value, double minimum, double maximum)
{
    auto v = ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(value), minimum, maximum);
    // Steps are fractions of the span: -24 to 24 gives 0.012 and 0.12.
    v->SetSteps((maximum - minimum) * 0.00025, (maximum - minimum) * 0.0025);
    return v;
}

std::unique_ptr<ZBoundDouble> AGCSpeed()
{
    auto v = std::make_unique<ZBoundTime>(ZValueBinding<double>(0.3), 0.001, kAGCSpeedMax);
    v->SetSteps((kAGCSpeedMax - 0.001) * 0.00025, (kAGCSpeedMax - 0.001) * 0.0025);
    return v;
}
}  // namespace

// ---- Window ----

// A ring that is zero (no block since it was last cleared) is handed back so, the next owner then need not clear it.
ZAGCWindow::~ZAGCWindow()
{
    if (!dirty_)
        ring_.FreeZero();
}

// The ring size is rounded up to a power of two so that positions wrap with a mask: 480001 samples
// take 524288. An unchanged size reuses the ring and clears it if needed; another size allocates,
// so this does not belong on a real-time audio thread.
void ZAGCWindow::Prepare(int32_t capacity)
{
    const int32_t size = int32_t(std::bit_ceil(uint32_t(std::max(capacity, 1))));
    if (int32_t(ring_.size()) != size)
        Take(MakeRing(capacity));
    else
    {
        mask_ = size - 1;
        length_ = std::min(length_, size);
        Reset();
    }
}

ZLargePageFloats ZAGCWindow::MakeRing(int32_t capacity)
{
    // Zero as it comes from the system (a window is megabytes): no clearing, one write per page so that the pages
    // are mapped here and not on the audio thread.
    ZLargePageFloats ring(size_t(std::bit_ceil(uint32_t(std::max(capacity, 1)))));
    ring.TouchPages();
    return ring;
}

// The new ring must hold zeros. It is marked as not written before Reset runs, which therefore
// skips clearing it. The length is kept as far as the ring allows.
void ZAGCWindow::Take(ZLargePageFloats&& ring)
{
    if (!dirty_)
        ring_.FreeZero();
    ring_ = std::move(ring);
    dirty_ = false;
    const int32_t size = int32_t(ring_.size());
    mask_ = std::max(size - 1, 0);
    length_ = std::clamp(length_, 1, std::max(size, 1));
    Reset();
}

// Leaves the window without a ring. ProcessBasicPlugin sees the zero capacity and asks for new
// rings, and until then Process treats the window as one sample long.
void ZAGCWindow::Release()
{
    if (!dirty_)
        ring_.FreeZero();
    ring_ = ZLargePageFloats();
    dirty_ = false;
    mask_ = 0;
    length_ = 1;
    Reset();
}

// Ring, position and sum must go back together, because the running sum is valid only for the
// samples in the ring. The length is kept.
void ZAGCWindow::Reset()
{
    if (dirty_ && !ring_.empty())
        std::memset(ring_.data(), 0, sizeof(float) * ring_.size());
    dirty_ = false;
    position_ = 0;
    sum_ = 0.0;
}

void ZAGCWindow::SetLength(int32_t length)
{
    length = std::clamp(length, 1, std::max(int32_t(ring_.size()), 1));
    if (length == length_)
        return;
    length_ = length;
    // A ring nothing wrote since it was zeroed sums to zero at every length (a set-up sizes the windows after
    // each reset, and a window is megabytes).
    if (!dirty_)
    {
        sum_ = 0.0;
        return;
    }
    // Rebuilt from the newest samples, since the old sum covers another span. position_ is the
    // next slot to write, so the newest sample lies one before it; at position 0 in a ring of 8,
    // -1 & 7 gives slot 7.
    double sum = 0.0;
    const float* ring = ring_.data();
    for (int32_t i = 1; i <= length && ring != nullptr; ++i)
        sum += double(ring[(position_ - i) & mask_]);
    sum_ = sum;
}

void ZAGCWindow::Process(const float* input, float* output, int32_t count)
{
    float* ring = ring_.data();
    if (ring == nullptr)
    {
        for (int32_t i = 0; i < count; ++i)
            output[i] = std::max(input[i], 0.0f);
        return;
    }
    dirty_ = dirty_ || count > 0;
    const double scale = 1.0 / double(length_);
    for (int32_t i = 0; i < count; ++i)
    {
        // Read before output[i] is written, because callers pass the same array as input and
        // output.
        const float x = input[i];
        // The sample leaving the window is subtracted before the new one is stored: when the
        // length equals the ring size, both use the same slot.
        sum_ += double(x) - double(ring[(position_ - length_) & mask_]);
        ring[position_] = x;
        position_ = (position_ + 1) & mask_;
        // Rounding in the running sum can leave it slightly below zero after loud passages, and a
        // mean square must not be negative.
        output[i] = std::max(float(sum_ * scale), 0.0f);
    }
}

// ---- Module ----

ZAGC::ZAGC(ZModule& module)
    : ZModulePlugin(module, ZString("ZAGC"), ZString("Dynamics")), gainIn(AGCDecibel(0.0, -24.0, 24.0)),
      gainOut(AGCDecibel(0.0, -24.0, 24.0)), range(AGCDecibel(40.0, 0.0, 60.0)), speed(AGCSpeed()), prefilter(false),
      setOutputGain(false), sideChainListen(false), holdInPauses(false)
{
    // Two input ports and one output port. The side-chain's channels follow the main ones, which
    // is why processing finds them at inputs + k.
    SetPortLayout(GetChannelsPerPort(), 2, 1);
    moduleSettings_.multiParameterCount = 0;
    captureEvent_.Connect(this, &ZAGC::OnCapture);
}

ZAGC::~ZAGC()
{
    // The queued event and the worker task both refer to this object, so both must be finished
    // before its members go.
    captureEvent_.CancelPending();
    StopWindowTask();
}

void ZAGCWindowTask::Execute(ZWorkerPool&, ZWorkerThread&)
{
    main = ZAGCWindow::MakeRing(capacity);
    side = ZAGCWindow::MakeRing(capacity);
    // Set last and with release order: when TakeWindows reads true with acquire, both rings are
    // complete and visible to the audio thread.
    ready.store(true, std::memory_order_release);
}

void ZAGC::Setup_Locked()
{
    ZModulePlugin::Setup_Locked();
    // A failure to start workers does not stop the set-up; with no threads TakeWindows makes the
    // rings itself.
    if (!IsOffline())
        ZContainExceptions("ZAGC::Setup_Locked", [] { ZWorkerPool::GetDefault().EnsureThreads(); });
}

void ZAGC::StopWindowTask()
{
    // The worker touches the task until it goes idle.
    ZWorkerPool::GetDefault().CancelTask(&windowTask_, 10000);
    windowTask_.WaitWhileState(false);
    // Rings that were finished but not yet taken are dropped with the flag. Otherwise a later
    // block could take rings made for an earlier capacity.
    windowTask_.ready.store(false, std::memory_order_relaxed);
    windowTask_.main = ZLargePageFloats();
    windowTask_.side = ZLargePageFloats();
}

// Gives both windows their rings and returns true, or returns false while the worker is still
// busy, in which case the caller tries again with the next block. Offline, off the audio thread or
// without workers it allocates at once.
bool ZAGC::TakeWindows()
{
    if (IsOffline() || !IsAudioThread() || ZWorkerPool::GetDefault().GetThreadCount() == 0)
    {
        mainWindow_.Prepare(windowCapacity_);
        sideWindow_.Prepare(windowCapacity_);
    }
    else
    {
        if (!windowTask_.ready.load(std::memory_order_acquire))
        {
            // Blocks keep arriving while the task is queued or running, so it is added only when
            // idle. The capacity is written before that, while no worker reads it.
            if (windowTask_.GetState() == ZTask::kStateIdle)
            {
                windowTask_.capacity = windowCapacity_;
                ZWorkerPool::GetDefault().AddTask(&windowTask_, 2, false);
            }
            return false;
        }
        // The windows hold no rings here: taking the new ones frees nothing.
        mainWindow_.Take(std::move(windowTask_.main));
        sideWindow_.Take(std::move(windowTask_.side));
        // Cleared after both moves; from here the task may be filled again.
        windowTask_.ready.store(false, std::memory_order_release);
    }
    // Release left the length at one sample, so the windows need the length that the speed asks
    // for.
    UpdateProcessing();
    return true;
}

void ZAGC::DefineParameters()
{
    ZModulePlugin::DefineParameters();
    gainIn.InitReal(this, ZString("Gain In"), ZString("GainIn"),
                    ZString("<name>Input gain</name> defines the input gain, power modification applied to the input "
                            "signal, but not the side-chain."));
    gainIn.SetShortName(ZString("Input"));
    gainOut.InitReal(this, ZString("Gain Out"), ZString("GainOut"),
                     ZString("<name>Output gain</name> defines the power modification applied to the output signal."));
    gainOut.SetShortName(ZString("Output"));
    range.InitReal(this, ZString("Range"), ZString("Range"),
                   ZString("<name>Range</name> controls the maximum gain the plugin can perform."));
    speed.InitReal(this, ZString("Speed"), ZString("Speed"),
                   ZString("<name>Speed</name> defines the time response of the plugin."));
    prefilter.InitSwitch(this, ZString("Psycho-acoustic prefiltering"), ZString("PsychoAcousticPrefiltering"),
                         ZString("<name>Psycho-acoustic prefiltering</name> weights both levels by the ear's "
                                 "sensitivity (K-weighting) before they are compared."),
                         false, 0, false);
    setOutputGain.InitSwitch(this, ZString("Set output gain"), ZString("Set"),
                             ZString("<name>Set output gain</name> when enabled takes the current level compensation "
                                     "and sets it as output gain. It also stops processing, so while Set is enabled, "
                                     "the level is kept stable."),
                             false, 0, false);
    sideChainListen.InitSwitch(this, ZString("Side-chain listen"), ZString("SideChainListen"),
                               ZString("<name>Side-chain listen</name> replaces the output with the side-chain signal. "
                                       "It is useful to monitor if the signal driving the processor is the correct "
                                       "one."),
                               false, 0, false);
    holdInPauses.InitSwitch(this, ZString("Hold in pauses"), ZString("HoldInPauses"),
                            ZString("<name>Hold in pauses</name> keeps the gain while the side-chain pauses, so that "
                                    "what the input goes on carrying, a reverb's tail, is not brought down to the "
                                    "silence."),
                            false, 0, false);
}

int32_t ZAGC::WindowLength() const
{
    // Half a second at 48000 gives 24000 samples. An unknown rate of 0 still gives one sample,
    // because Process divides by the length.
    return std::max(1, int32_t(std::trunc(speed.GetEffectiveValue() * GetSampleRate())));
}

// Both windows get the same length, so the two levels cover the same stretch of time.
void ZAGC::UpdateProcessing()
{
    const int32_t length = WindowLength();
    mainWindow_.SetLength(length);
    sideWindow_.SetLength(length);
}

void ZAGC::ResetState()
{
    ZModulePlugin::ResetState();
    // Starts from the switch's present state, so a switch that is already on after a reset is not
    // taken as just switched and captures no gain.
    setMemory_ = setOutputGain.GetState();
    lastGain_ = 1.0f;
    reference_ = 0.0;
    recent_ = 0.0;
    heldGain_ = 1.0;
    const double rate = GetSampleRate() > 0.0 ? GetSampleRate() : 48000.0;
    // Sized once a rate is known: the windows are megabytes, which an instance opened and closed without a set-up
    // (a host's scan) made and touched at its close. Without a rate a window is one sample long, as an empty one
    // gives it. Bypassed in real time (the product's default) they are given back, made again when it is switched
    // on.
    StopWindowTask();
    if (GetSampleRate() > 0.0)
    {
        // Room for the longest window plus one sample: 480001 at 48000.
        windowCapacity_ = std::max(1, int32_t(std::trunc(kAGCSpeedMax * rate)) + 1);
        if (IsBypassed() && !IsOffline())
        {
            mainWindow_.Release();
            sideWindow_.Release();
        }
        else
        {
            mainWindow_.Prepare(windowCapacity_);
            sideWindow_.Prepare(windowCapacity_);
        }
    }
    else
    {
        mainWindow_.Reset();
        sideWindow_.Reset();
    }
    // The coefficients depend on the rate. The channel states below are cleared along with them,
    // as their history belongs to the earlier signal and filter.
    ZFilterDesign::DesignKWeighting(sections_, rate);
    sectionCount_ = 2;
    const int32_t k = std::max(GetChannelCount(), 1);
    mainStates_.SetCount(k);
    sideStates_.SetCount(k);
    for (int32_t c = 0; c < k; ++c)
    {
        mainStates_[c] = ChannelStates();
        sideStates_[c] = ChannelStates();
    }
    // Comes last because SetLength limits the length to the rings as they are now.
    UpdateProcessing();
}

void ZAGC::TakeRampOrigins()
{
    ZModulePlugin::TakeRampOrigins();
    gainIn.SetPreviousEffective(gainIn.GetEffectiveValue());
    gainOut.SetPreviousEffective(gainOut.GetEffectiveValue());
}

// Averages the squares over the channels, sample by sample. A null channel counts as silence but
// stays in the divisor: with two channels, one null and the other at 0.5, the result is 0.125.
// Weighting filters into scratch, so the audio itself is not altered, and each channel carries its
// filter state on to the next chunk.
void ZAGC::MeanSquare(float* const* channels, int32_t offset, int32_t n, ChannelStates* states, bool weighted,
                      float* square, float* scratch)
{
    const int32_t k = GetChannelCount();
    std::memset(square, 0, sizeof(float) * size_t(n));
    for (int32_t c = 0; c < k; ++c)
    {
        const float* x = channels[c] != nullptr ? channels[c] + offset : nullptr;
        if (x == nullptr)
            continue;
        if (weighted)
        {
            ZVectorKernels::BiquadCascade(sections_, states[c].s, sectionCount_, x, scratch, n, false);
            x = scratch;
        }
        for (int32_t i = 0; i < n; ++i)
            square[i] += x[i] * x[i];
    }
    if (k >= 2)
        platform::signal::MulC(square, square, n, 1.0f / float(k));
}

float ZAGC::Ratio(float main, float side, float low, float high)
{
    const float a = std::max(main, kAGCFloor);
    const float b = std::max(side, kAGCFloor);
    // In double precision: equal levels give a gain of exactly 1 (a side-chain on the main input).
    return std::clamp(float(std::sqrt(double(b) / double(a))), low, high);
}

// On entry main holds the main window's level, on return the gain for each sample. The three
// running values are members, so a pause can span chunks and blocks.
void ZAGC::HoldInPauses(float* main, const float* side, const float* instant, int32_t n, float low, float high)
{
    const double rate = GetSampleRate() > 0.0 ? GetSampleRate() : 48000.0;
    // Per-sample factors derived from the rate, so the times stay the same at 44100 and at 96000.
    const double fall = std::pow(kAGCReferenceFallPerSecond, 1.0 / rate);
    const double glide = std::exp(-1.0 / (kAGCGlideSeconds * rate));
    const double follow = 1.0 - std::exp(-1.0 / (kAGCShortSeconds * rate));
    double reference = reference_;
    double recent = recent_;
    double gain = heldGain_;
    for (int32_t i = 0; i < n; ++i)
    {
        const double level = double(side[i]);
        recent += (double(instant[i]) - recent) * follow;
        // Rises at once with the level and falls slowly, so it remembers how loud the side-chain
        // recently was.
        reference = std::max(level, reference * fall);
        // The highest of three thresholds applies. A window level of 0.04 and a reference of 0.1
        // give 0.0004 and 0.0001, so the short level must reach 0.0004; below that the gain stays
        // where it is.
        if (recent >= std::max({kAGCSilentLevel, level * kAGCStopRatio, reference * kAGCFloorRatio}))
        {
            const double target = double(Ratio(main[i], side[i], low, high));
            // Moves towards the target exponentially, so the gain does not jump when the
            // side-chain returns after a pause. main[i] has to be read for the target before the
            // gain overwrites it.
            gain = target + (gain - target) * glide;
        }
        main[i] = float(gain);
    }
    reference_ = reference;
    recent_ = recent;
    heldGain_ = gain;
}

void ZAGC::ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n)
{
    const int32_t k = GetChannelCount();
    if (inputs == nullptr)
    {
        ClearChannels(outputs, n);
        return;
    }
    // A zero capacity with a known rate means that the rings were given back during bypass. The
    // input passes at unity gain until new ones are there.
    if (mainWindow_.GetCapacity() == 0 && windowCapacity_ > 0 && !TakeWindows())
    {
        CopyChannels(inputs, outputs, n);
        lastGain_ = 1.0f;
        return;
    }
    const bool held = setOutputGain.GetState();
    const bool memory = setMemory_;
    float captured = 1.0f;
    // The switch has been on since an earlier block, so its gain already sits in the output gain
    // and the input is just copied. In the first block after switching on, memory is still false
    // and the normal path runs once more to supply the gain to capture.
    if (memory && held)
    {
        CopyChannels(inputs, outputs, n);
        lastGain_ = 1.0f;
    }
    else
    {
        setMemory_ = held;
        const double r = range.GetEffectiveValue();
        const bool weighted = prefilter.GetState();
        const bool hold = holdInPauses.GetState();
        // The range works both ways: 20 dB allows gains from 0.1 to 10.
        const float low = float(std::exp(-r * std::log(10.0) / 20.0));
        const float high = float(std::exp(r * std::log(10.0) / 20.0));
        // Writes the amplified input to outputs, where it is measured and then processed in place.
        // The input gain thus counts in the main level, while the side-chain is measured as it
        // arrives.
        ApplyGainRamp(gainIn, inputs, outputs, n, 1.0, false);
        float* const* side = inputs + k;
        alignas(32) float pm[kChunk];
        alignas(32) float ps[kChunk];
        alignas(32) float scratch[kChunk];
        for (int32_t start = 0; start < n; start += kChunk)
        {
            const int32_t m = std::min(kChunk, n - start);
            MeanSquare(outputs, start, m, mainStates_.Items(), weighted, pm, scratch);
            mainWindow_.Process(pm, pm, m);
            MeanSquare(side, start, m, sideStates_.Items(), weighted, ps, scratch);
            if (hold)
            {
                // scratch keeps the side-chain's mean square of each sample.
                std::memcpy(scratch, ps, sizeof(float) * size_t(m));
                sideWindow_.Process(ps, ps, m);
                HoldInPauses(pm, ps, scratch, m, low, high);
            }
            else
            {
                sideWindow_.Process(ps, ps, m);
                for (int32_t i = 0; i < m; ++i)
                    pm[i] = Ratio(pm[i], ps[i], low, high);
            }
            // The gain at the block's first sample is the one that a capture below uses.
            if (start == 0)
                captured = pm[0];
            for (int32_t c = 0; c < k; ++c)
            {
                float* y = outputs[c] + start;
                for (int32_t i = 0; i < m; ++i)
                    y[i] *= pm[i];
            }
            lastGain_ = pm[m - 1];
        }
        // Switched on, a hold starts from the gain that sounds.
        if (!hold)
            heldGain_ = lastGain_;
    }
    ApplyGainRampInPlace(gainOut, outputs, n, 1.0);
    if (memory != held)
    {
        // Switching on stores the captured gain in decibels, so a gain of 2 becomes about 6.02,
        // limited to the parameter's 24 either way. Switching off returns the output gain to 0 dB,
        // as the automatic gain takes over again.
        const double value = held ? std::clamp(std::log(double(captured)) * 8.685889638065037, -24.0, 24.0) : 0.0;
        // The value takes effect from the next block; the GUI and the host hear of it on the GUI thread.
        gainOut.GetValue().Set(value);
        gainOut.StoreEffective(value);
        // The ramp's origin moves too; otherwise the next block would glide from the old output
        // gain to the new one.
        gainOut.SetPreviousEffective(value);
        // One notification in the queue at a time: the queue's inline room, so nothing is allocated.
        if (captureEvent_.HasListeners() && !capturePending_.exchange(true, std::memory_order_acq_rel))
            captureEvent_.QueuePayload(ZEvent24::PayloadType{nullptr, this, {0}});
    }
    // Done last, so it replaces the finished output and the side-chain is heard without gain,
    // while windows and gains have been updated as usual.
    if (sideChainListen.GetState())
        CopyChannels(inputs + k, outputs, n);
}

void ZAGC::OnCapture(ZEvent24::PayloadType*)
{
    // Cleared before the notification, so a capture that happens while listeners run can queue
    // another event instead of being lost.
    capturePending_.store(false, std::memory_order_release);
    gainOut.SetValueNotify(true, false, true);
}

ZAudioPlugin* CreateAGCModule(ZModule& module) { return CreateModuleOf<ZAGC>(module, true); }
