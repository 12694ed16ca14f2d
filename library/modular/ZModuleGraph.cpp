#include "library/modular/ZModuleGraph.h"

#include "library/core/ZException.h"
#include "library/modular/ZAudioPluginModular.h"
#include "library/modular/ZModuleSlot.h"
#include "library/plugin/ZAudioPlugin.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>

namespace signal = platform::signal;

// ---- Bus buffers ----

namespace
{
// length zeros: growth zeroes what it appends, so only the samples kept from before are cleared again.
void ClearBusBufferToLength(ZFloatArray& buffer, int32_t length)
{
    const int32_t kept = std::min(buffer.GetCount(), std::max(length, 0));
    buffer.SetCount(length);
    std::fill(buffer.begin(), buffer.begin() + kept, 0.0f);
}
}  // namespace

void ZBusBufferPool::Resize(int32_t buses, int32_t channels, int32_t stride, int32_t length)
{
    stride = std::max(stride, 1);
    channels = std::clamp(channels, 1, stride < 2 ? 2 : stride);
    const size_t entries = size_t(buses) * size_t(std::max(channels, stride)) * 2;
    buffers_.resize(entries);
    for (int32_t b = 0; b < buses; ++b)
        for (int32_t c = 0; c < std::max(channels, stride); ++c)
            for (int32_t phase = 0; phase < 2; ++phase)
            {
                auto& buffer =
                    buffers_[(size_t(b) * size_t(std::max(channels, stride)) + size_t(c)) * 2 + size_t(phase)];
                if (c >= channels)
                {
                    buffer.reset();
                    continue;
                }
                if (!buffer)
                    buffer = std::make_unique<ZFloatArray>();
                ClearBusBufferToLength(*buffer, length);
            }
    ClearBusBufferToLength(silence_, length);
    discard_.SetCount(length);
    buses_ = buses;
    channels_ = channels;
    stride_ = std::max(channels, stride);
    length_ = length;
}

float* ZBusBufferPool::Buffer(int32_t bus, int32_t channel, int32_t phase)
{
    if (bus < 0 || bus >= buses_ || channel < 0 || channel >= channels_)
        return discard_.Items();
    auto& buffer = buffers_[(size_t(bus) * size_t(stride_) + size_t(channel)) * 2 + size_t(phase & 1)];
    return buffer ? buffer->Items() : discard_.Items();
}

// ---- Noted peaks ----

void ZBufferPeaks::ForgetNoted(float* const* buffers, size_t count)
{
    for (size_t i = 0; i < count && count_ > 0; ++i)
    {
        const float* written = buffers[i];
        // A run of one buffer (the unwired pins all write the discard buffer) is looked up once.
        if (i > 0 && written == buffers[i - 1])
            continue;
        for (int32_t e = 0; e < count_; ++e)
            if (buffers_[e] == written)
            {
                // A buffer is noted once at most.
                --count_;
                buffers_[e] = buffers_[count_];
                peaks_[e] = peaks_[count_];
                break;
            }
    }
}

// ---- Analyser channels ----

void ZAnalyserChannel::Prepare(int32_t channels, int32_t length)
{
    buffers.resize(size_t(std::max(channels, 1)));
    for (auto& buffer : buffers)
        buffer.SetCount(std::max(length, 1));
    storedCount = 0;
    channelCount = 0;
}

bool ZAnalyserChannel::Reserve(int32_t n, int32_t channels)
{
    if (storedCount > n && channelCount == channels)
        return false;
    const int32_t capacity = buffers.empty() ? 0 : buffers[0].GetCount();
    storedCount = std::min(n, capacity);
    channelCount = std::min(channels, int32_t(buffers.size()));
    return true;
}

// ---- Delay compensation ----

void ZModuleGraph::DelayCompensation::Apply(const ZModuleBlockContext& context)
{
    // The buses are delayed in place: no peak noted so far still holds.
    if (context.peaks != nullptr)
        context.peaks->Clear();
    for (Bus& bus : buses)
    {
        if (bus.delay <= 0 || bus.buffers.empty())
            continue;
        const int32_t channels = std::min(context.channels, int32_t(bus.lines.size()));
        for (int32_t c = 0; c < channels; ++c)
        {
            float* buffer = bus.buffers[size_t(c)];
            if (bus.loadPin >= 0 && context.inputs != nullptr)
            {
                const float* x = context.inputs[bus.loadPin * context.stride + c];
                if (x != nullptr)
                    signal::Move(buffer, x, context.n);
                else
                    signal::Zero(buffer, context.n);
            }
            bus.lines[size_t(c)]->ProcessInPlace(buffer, context.n);
        }
    }
}

// ---- Nodes ----

ZModuleGraph::Processor::Processor(ZModuleSlot& slot, int32_t inputPins, int32_t outputPins, int32_t stride)
    : slot(slot), module(slot.GetModule()), inputPins(inputPins), outputPins(outputPins)
{
    // Room for as many ports as the host has buses: a mixer whose mask grows gets more ports while this node
    // may still run it.
    modulePorts = std::max(
        {inputPins, outputPins, module.GetInputPortCount(), module.GetOutputPortCount(), slot.GetBusCount(), 1});
    const size_t count = size_t(modulePorts) * size_t(stride);
    inputs.assign(count, nullptr);
    outputs.assign(count, nullptr);
    inputSources.assign(count, -1);
    outputTargets.assign(count, -1);
    blockInputs.assign(count, nullptr);
    blockOutputs.assign(count, nullptr);
}

void ZModuleGraph::Processor::CopyInputsToOutputs(const ZModuleBlockContext& context)
{
    const int32_t s = context.stride;
    for (int32_t j = 0; j < outputPins; ++j)
        for (int32_t c = 0; c < context.channels; ++c)
        {
            float* y = blockOutputs[size_t(j * s + c)];
            const float* x = j < inputPins ? blockInputs[size_t(j * s + c)] : nullptr;
            if (y == nullptr || y == x)
                continue;
            if (x != nullptr)
                signal::Move(y, x, context.n);
            else
                signal::Zero(y, context.n);
        }
}

void ZModuleGraph::Processor::PrepareUnheard(int32_t stride, int32_t length, float* silence, float* discard)
{
    unheardLength_ = std::max(length, 1);
    unheardInputs_.assign(inputs.size(), silence);
    unheardOutputs_.assign(outputs.size(), discard);
    unheardBuffers_.resize(std::min(size_t(outputPins) * size_t(stride), outputs.size()));
    for (size_t i = 0; i < unheardBuffers_.size(); ++i)
    {
        unheardBuffers_[i].SetCount(unheardLength_);
        unheardOutputs_[i] = unheardBuffers_[i].Items();
    }
}

void ZModuleGraph::Processor::RunUnheard(const ZModuleBlockContext& context, float* const* in)
{
    module.ProcessBlock(inputPins > 0 ? (in != nullptr ? in : unheardInputs_.data()) : nullptr, unheardOutputs_.data(),
                        context.n, context.host->GetTransport());
}

void ZModuleGraph::Processor::MakeDrain(int32_t stride, int32_t length, int32_t quietNeeded, int32_t longest,
                                        float* silence, float* discard)
{
    PrepareUnheard(stride, length, silence, discard);
    inputs = unheardInputs_;
    outputs = unheardOutputs_;
    std::fill(inputSources.begin(), inputSources.end(), -1);
    std::fill(outputTargets.begin(), outputTargets.end(), -1);
    analyserChannel = -1;
    drainLength_ = unheardLength_;
    drainQuietNeeded_ = std::max(quietNeeded, 1);
    drainLeft_ = std::max(longest, 1);
}

void ZModuleGraph::Processor::ProcessDrain(const ZModuleBlockContext& context)
{
    const int32_t n = context.n;
    if (n > drainLength_ || slot.drained.load(std::memory_order_relaxed))
        return;
    bool loud = false;
    try
    {
        RunUnheard(context);
        loud = ZAudioPlugin::AnyAboveSilence(unheardOutputs_.data(), outputPins, context.stride, context.channels, n);
    }
    catch (...)
    {
        // A module that fails has nothing more to let die away.
        drainQuiet_ = drainQuietNeeded_;
    }
    drainQuiet_ = loud ? 0 : std::min(drainQuiet_ + n, drainQuietNeeded_);
    drainLeft_ -= n;
    if (drainQuiet_ < drainQuietNeeded_ && drainLeft_ > 0)
        return;
    slot.drained.store(true, std::memory_order_release);
    context.host->RequestRebuild();
}

void ZModuleGraph::Processor::SetFade(float gain, float inputGain, float target, float step, int32_t stride,
                                      int32_t length, float* silence, float* discard)
{
    fadeSet_ = true;
    fadeTarget_ = target;
    fadeStep_ = std::max(step, 1e-6f);
    RetakeFade(gain, inputGain);
    fadeInputs.assign(outputs.size(), -1);
    fadeBuses.assign(outputs.size(), nullptr);
    if (target == 0.0f)
        PrepareUnheard(stride, length, silence, discard);
    // Fading out, the input fades out after the output (live).
    if (inputPins > 0 && (GetInputGain() < 1.0f || target == 0.0f))
    {
        fadeScratch_.resize(size_t(inputPins) * size_t(stride));
        for (ZFloatArray& scratch : fadeScratch_)
            scratch.SetCount(std::max(length, 1));
        fadeInputPointers_.assign(inputs.size(), nullptr);
    }
}

void ZModuleGraph::Processor::RetakeFade(float gain, float inputGain)
{
    fadeGain_.store(std::clamp(gain, 0.0f, 1.0f), std::memory_order_relaxed);
    inputGain_.store(inputPins > 0 ? std::clamp(inputGain, 0.0f, 1.0f) : 1.0f, std::memory_order_relaxed);
    UpdateFade();
}

float* const* ZModuleGraph::Processor::FadeInputsIn(const ZModuleBlockContext& context, bool out)
{
    const int32_t s = context.stride;
    const int32_t n = std::min(context.n, fadeScratch_.empty() ? 0 : fadeScratch_[0].GetCount());
    std::copy(blockInputs.begin(), blockInputs.end(), fadeInputPointers_.begin());
    const float from = GetInputGain();
    const float step = out ? -fadeStep_ : fadeStep_;
    for (int32_t j = 0; j < inputPins; ++j)
        for (int32_t c = 0; c < context.channels; ++c)
        {
            const size_t at = size_t(j * s + c);
            const float* x = blockInputs[at];
            if (x == nullptr)
                continue;
            // Pins that read one buffer still do (a module tells a side-chain of its own from its main input so).
            const auto same = std::find(blockInputs.begin(), blockInputs.begin() + std::ptrdiff_t(at), x);
            if (same != blockInputs.begin() + std::ptrdiff_t(at))
            {
                fadeInputPointers_[at] = fadeInputPointers_[size_t(same - blockInputs.begin())];
                continue;
            }
            float* y = fadeScratch_[at].Items();
            for (int32_t i = 0; i < n; ++i)
                y[i] = std::clamp(from + step * float(i + 1), 0.0f, 1.0f) * x[i];
            fadeInputPointers_[at] = y;
        }
    inputGain_.store(std::clamp(from + step * float(n), 0.0f, 1.0f), std::memory_order_relaxed);
    UpdateFade();
    return fadeInputPointers_.data();
}

void ZModuleGraph::Processor::FinishFade(ZAudioPluginModular& host)
{
    fadeGain_.store(fadeTarget_, std::memory_order_relaxed);
    inputGain_.store(fadeTarget_, std::memory_order_relaxed);
    UpdateFade();
    if (fadeTarget_ == 0.0f)
        host.RequestRebuild();
}

void ZModuleGraph::Processor::ApplyFade(const ZModuleBlockContext& context)
{
    const int32_t s = context.stride;
    const int32_t n = context.n;
    const float from = GetFadeGain();
    const float step = fadeTarget_ > from ? fadeStep_ : -fadeStep_;
    const int32_t left =
        from == fadeTarget_ ? 0 : std::max(1, int32_t(std::ceil(std::fabs(fadeTarget_ - from) / fadeStep_)));
    const int32_t m = std::min(n, left);
    for (int32_t j = 0; j < outputPins; ++j)
        for (int32_t c = 0; c < context.channels; ++c)
        {
            const size_t at = size_t(j * s + c);
            float* y = blockOutputs[at];
            const int32_t input = fadeInputs[at];
            const float* w = input >= 0 ? blockInputs[size_t(input)] : fadeBuses[at];
            // A pin that writes what it would fade from (a host's buffer processed in place) switches at once.
            if (y == nullptr || y == w)
                continue;
            for (int32_t i = 0; i < m; ++i)
            {
                const float g = std::clamp(from + step * float(i + 1), 0.0f, 1.0f);
                const float x = w != nullptr ? w[i] : 0.0f;
                y[i] = x + g * (y[i] - x);
            }
            if (fadeTarget_ == 0.0f && m < n)
            {
                if (w != nullptr)
                    signal::Move(y + m, w + m, n - m);
                else
                    signal::Zero(y + m, n - m);
            }
        }
    fadeGain_.store(m == left ? fadeTarget_ : std::clamp(from + step * float(m), 0.0f, 1.0f),
                    std::memory_order_relaxed);
    UpdateFade();
    // Live, the module leaves once its input has faded out as well.
    if (GetFadeGain() == 0.0f && fadeTarget_ == 0.0f && (GetInputGain() == 0.0f || context.host->IsOffline()))
        context.host->RequestRebuild();
}

void ZModuleGraph::Processor::Process(const ZModuleBlockContext& context)
{
    if (drainLength_ > 0)
    {
        ProcessDrain(context);
        return;
    }
    const int32_t s = context.stride;
    const int32_t k = context.channels;
    const int32_t n = context.n;
    if (!resolved_)
    {
        // The graph never changes once built: the ranges hold for every block.
        sourcesBegin_ = inputs.size();
        sourcesEnd_ = 0;
        for (size_t i = 0; i < inputs.size(); ++i)
            if (inputSources[i] >= 0)
            {
                sourcesBegin_ = std::min(sourcesBegin_, i);
                sourcesEnd_ = i + 1;
            }
        targetsBegin_ = outputs.size();
        targetsEnd_ = 0;
        for (size_t i = 0; i < outputs.size(); ++i)
            if (outputTargets[i] >= 0)
            {
                targetsBegin_ = std::min(targetsBegin_, i);
                targetsEnd_ = i + 1;
            }
        std::copy(inputs.begin(), inputs.end(), blockInputs.begin());
        std::copy(outputs.begin(), outputs.end(), blockOutputs.begin());
        resolved_ = true;
    }
    for (size_t i = sourcesBegin_; i < sourcesEnd_; ++i)
    {
        const int32_t source = inputSources[i];
        blockInputs[i] = source >= 0 && context.inputs != nullptr ? context.inputs[source] : inputs[i];
    }
    for (size_t i = targetsBegin_; i < targetsEnd_; ++i)
    {
        const int32_t target = outputTargets[i];
        blockOutputs[i] = target >= 0 ? context.outputs[target] : outputs[i];
    }

    if (fade_ && fadeTarget_ == 0.0f && GetFadeGain() == 0.0f)
    {
        // Faded out until the rebuild leaves the module out. Offline it holds still from the fade's last sample,
        // wherever the host's blocks put that rebuild (it is set up when it joins again). Live it runs on, unheard:
        // its input fades out over the fade's length (cut, the step would come out of a delay later, heard when
        // the module is switched on again meanwhile), then it runs on silence, as it will once it has left, so that
        // switched on again it goes on from a sound that decayed, not from one held (a delay would start on the
        // old samples). Either way its input fades in again from where it stands then.
        if (!context.host->IsOffline() && unheardLength_ >= n)
        {
            const bool fading = GetInputGain() > 0.0f && !fadeScratch_.empty();
            try
            {
                RunUnheard(context, fading ? FadeInputsIn(context, true) : nullptr);
            }
            catch (...)
            {
            }
            if (!fading)
                inputGain_.store(0.0f, std::memory_order_relaxed);
        }
        else
            inputGain_.store(0.0f, std::memory_order_relaxed);
        ApplyFade(context);
        Forget(context);
        if (compensation)
            compensation->Apply(context);
        return;
    }
    const bool bypassed = module.IsBypassed();
    if (bypassed && slot.skipWhenBypassed.load(std::memory_order_relaxed))
    {
        // Not run at all: its input goes on unchanged, and its row's compensation keeps running, so nothing
        // downstream hears stale audio.
        CopyInputsToOutputs(context);
        Forget(context);
        if (HasFade())
            ApplyFade(context);
        if (compensation)
            compensation->Apply(context);
        return;
    }
    const bool metered = !bypassed && context.metersRead;
    if (metered && inputPins > 0)
        slot.MeterInputs(blockInputs.data(), inputPins, s, k, n, context.peaks);
    try
    {
        float* const* in = inputPins > 0 ? blockInputs.data() : nullptr;
        if (fade_ && in != nullptr && GetInputGain() < 1.0f && !fadeScratch_.empty())
            in = FadeInputsIn(context);
        module.ProcessBlock(in, blockOutputs.data(), n, context.host->GetTransport());
    }
    catch (...)
    {
        // A module that fails passes its input on for this block.
        CopyInputsToOutputs(context);
    }
    Forget(context);
    if (context.mutesRead && slot.IsMuted())
        for (int32_t j = 0; j < outputPins; ++j)
            for (int32_t c = 0; c < k; ++c)
                if (float* y = blockOutputs[size_t(j * s + c)])
                    signal::Zero(y, n);
    if (HasFade())
        ApplyFade(context);
    if (metered)
        slot.MeterOutputs(blockOutputs.data(), outputPins, s, k, n, context.peaks);
    if (analyserChannel >= 0 && analyserChannel < ZAudioPluginModular::kAnalyserChannels &&
        context.host->HasAnalyserChannels() && outputPins > 0)
    {
        ZAnalyserChannel& channel = context.host->GetAnalyserChannel(analyserChannel);
        const bool replace = channel.Reserve(n, k);
        const int32_t m = std::min(n, channel.storedCount);
        for (int32_t c = 0; c < std::min(k, channel.channelCount); ++c)
        {
            const float* x = blockOutputs[size_t(c)];
            float* y = channel.buffers[size_t(c)].Items();
            if (x == nullptr)
                continue;
            if (replace)
                signal::MulC(y, x, m, analyserGain);
            else
                for (int32_t i = 0; i < m; ++i)
                    y[i] += x[i] * analyserGain;
        }
    }
    if (compensation)
        compensation->Apply(context);
}

void ZModuleGraph::Process(const ZModuleBlockContext& context)
{
    peaks.Clear();
    ZModuleBlockContext block = context;
    block.peaks = &peaks;
    if (independentRuns.empty())
    {
        for (auto& node : nodes)
            node->Process(block);
        return;
    }
    // Every other block an independent run goes backwards: its last node's memory, touched last in one block, is
    // touched first in the next while the cache still holds it (a row of reverbs each streams through lines
    // that together outgrow the cache in one block).
    const bool back = backwards;
    backwards = !backwards;
    size_t i = 0;
    for (const NodeRun& run : independentRuns)
    {
        for (; i < run.begin; ++i)
            nodes[i]->Process(block);
        if (back)
            for (size_t j = run.end; j-- > run.begin;)
                nodes[j]->Process(block);
        else
            for (size_t j = run.begin; j < run.end; ++j)
                nodes[j]->Process(block);
        i = run.end;
    }
    for (; i < nodes.size(); ++i)
        nodes[i]->Process(block);
}

void ZModuleGraph::FindIndependentRuns(const float* sink)
{
    independentRuns.clear();
    const auto alone = [](const Processor& node)
    {
        // A fading node reads buses beside its pins.
        return node.module.IsSelfContained() && node.compensation == nullptr && node.analyserChannel < 0 &&
               !node.HasFade() &&
               std::all_of(node.inputSources.begin(), node.inputSources.end(), [](int32_t s) { return s < 0; }) &&
               std::all_of(node.outputTargets.begin(), node.outputTargets.end(), [](int32_t t) { return t < 0; });
    };
    // Unwired output pins all write the sink: their order matters only to a node that reads it.
    const bool sinkRead =
        std::any_of(nodes.begin(), nodes.end(),
                    [sink](const auto& node)
                    { return std::find(node->inputs.begin(), node->inputs.end(), sink) != node->inputs.end(); });
    const auto shares = [](const std::vector<float*>& a, const std::vector<float*>& b, const float* exempt)
    {
        for (const float* x : a)
            if (x != nullptr && x != exempt && std::find(b.begin(), b.end(), x) != b.end())
                return true;
        return false;
    };
    // Either order gives the same buffers when neither reads what the other writes and their writes differ.
    const float* writtenByAll = sinkRead ? nullptr : sink;
    const auto independent = [&shares, writtenByAll](const Processor& a, const Processor& b)
    {
        return !shares(a.outputs, b.inputs, nullptr) && !shares(b.outputs, a.inputs, nullptr) &&
               !shares(a.outputs, b.outputs, writtenByAll);
    };
    size_t begin = 0;
    while (begin < nodes.size())
    {
        size_t end = begin;
        if (alone(*nodes[begin]))
            for (end = begin + 1; end < nodes.size() && alone(*nodes[end]); ++end)
            {
                bool free = true;
                for (size_t k = begin; k < end && free; ++k)
                    free = independent(*nodes[k], *nodes[end]);
                if (!free)
                    break;
            }
        if (end >= begin + 2)
            independentRuns.push_back({uint32_t(begin), uint32_t(end)});
        begin = std::max(end, begin + 1);
    }
}
