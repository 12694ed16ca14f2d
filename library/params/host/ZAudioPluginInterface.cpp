/*
 * Carries parameter values and latency changes from the plug-in to the host, and completes the
 * channel pointers for a block. A sent value opens a gesture for its row, or renews the time stamp
 * of one already open; EndGesture, EndAllGestures or the age test in ReleaseStaleGestures closes
 * it again. The gesture list is shared between threads and is read and changed only under
 * gestureLock_. A latency request is stored first and served by the next ReleaseStaleGestures
 * call, while the plug-in's own CheckLatency reports through its adapter at once.
 */
#include "library/params/host/ZAudioPluginInterface.h"

#include "library/params/host/ZAudioPluginBase.h"

#include <algorithm>
#include <cmath>

namespace
{
// The age test includes this value: a gesture 1000 ms old stays open, one of 1001 ms is ended.
constexpr uint64_t kStaleGestureMs = 1001;
}

ZAudioPluginInterface::ZAudioPluginInterface(ZAudioPluginBase& plugin) : plugin_(plugin) {}

ZAudioPluginInterface::~ZAudioPluginInterface() = default;

void ZAudioPluginInterface::SetHostChannelCounts(int32_t inputs, int32_t outputs)
{
    hostInputs_ = inputs;
    hostOutputs_ = outputs;
}

// ---- Gestures and automation ----

void ZAudioPluginInterface::TouchAutomation(int32_t row, ZGestureRecord& gesture)
{
    // The host hears of its own rows only, as SendAutomation sends.
    if (row < 0 || row >= plugin_.GetHostParameterCount())
        return;
    if (gesture.kind == ZGestureRecord::kBegin)
        BeginGesture(row);
    else if (gesture.kind == ZGestureRecord::kEnd)
        EndGesture(row);
}

void ZAudioPluginInterface::DecrementAutomationCounter() { plugin_.EndOwnAutomation(); }

int32_t ZAudioPluginInterface::SendAutomation(int32_t row, double value)
{
    const int32_t n = plugin_.GetHostParameterCount();
    if (row >= n)
        return n;
    if (row < 0)
        return 0;
    plugin_.BeginOwnAutomation();
    int32_t result = 0;
    try
    {
        // Opened before the value goes out, so that BeginEdit comes first. The gesture stays open
        // on return: further sends for the row join the same edit until something ends it.
        BeginGesture(row);
        result = SetParameterAutomated(row, value);
    }
    catch (const ZException&)
    {
        // A ZException is dropped without a log entry, other exceptions are logged. Both paths
        // still reach the counter's release below, which has to match BeginOwnAutomation.
        result = 0;
    }
    catch (...)
    {
        LogSystemException("ZAudioPluginInterface::SendAutomation");
        result = 0;
    }
    DecrementAutomationCounter();
    return result;
}

void ZAudioPluginInterface::SendAllAutomation()
{
    plugin_.BeginOwnAutomation();
    ZContainExceptions("ZAudioPluginInterface::SendAllAutomation",
                       [&]
                       {
                           const int32_t n = std::min(plugin_.GetHostParameterCount(), plugin_.GetParameterCount());
                           for (int32_t row = 0; row < n; ++row)
                           {
                               ZAudioPluginBase::Parameter& record = plugin_.GetRecord(row);
                               if (!record.parameter->HasFlag(ZParameter::kFlagSendAll))
                                   continue;
                               const double value = record.parameter->GetNormalized();
                               // A change of 1e-9 is skipped. The last value is stored only after
                               // Automate returns, so a send that throws leaves the row due for
                               // the next pass.
                               if (std::fabs(value - record.GetLastValue()) >= 1e-8)
                               {
                                   Automate(row, value);
                                   record.SetLastValue(value);
                               }
                           }
                           // Also ends gestures that the editor or SendAutomation opened. An
                           // exception in the loop skips this step.
                           EndAllGestures();
                       });
    DecrementAutomationCounter();
}

void ZAudioPluginInterface::BeginGesture(int32_t row)
{
    const uint64_t now = plugin_.GetClock().NowMilliseconds();
    const ZLockGuard guard = ZLockGuard::Wait(gestureLock_);
    for (Gesture& gesture : gestures_)
        if (gesture.row == row)
        {
            gesture.time = now;
            return;
        }
    gestures_.Add(Gesture{row, now});
    // The lock is still held, so begins and ends reach the host in the order in which the list
    // changes.
    BeginEdit(row);
}

// A row without an open gesture is ignored, so an end may arrive after the idle test has already
// closed it.
void ZAudioPluginInterface::EndGesture(int32_t row)
{
    const ZLockGuard guard = ZLockGuard::Wait(gestureLock_);
    for (int32_t i = 0; i < gestures_.GetCount(); ++i)
        if (gestures_[i].row == row)
        {
            EndEdit(row);
            gestures_.RemoveAt(i);
            return;
        }
}

void ZAudioPluginInterface::EndAllGestures()
{
    const ZLockGuard guard = ZLockGuard::Wait(gestureLock_);
    for (const Gesture& gesture : gestures_)
        EndEdit(gesture.row);
    gestures_.Free();
}

int32_t ZAudioPluginInterface::GetGestureCount() const
{
    const ZLockGuard guard = ZLockGuard::Wait(gestureLock_);
    return gestures_.GetCount();
}

bool ZAudioPluginInterface::HasGesture(int32_t row) const
{
    const ZLockGuard guard = ZLockGuard::Wait(gestureLock_);
    for (const Gesture& gesture : gestures_)
        if (gesture.row == row)
            return true;
    return false;
}

void ZAudioPluginInterface::ReleaseStaleGestures()
{
    if (GetGestureCount() > 0)
    {
        const uint64_t now = plugin_.GetClock().NowMilliseconds();
        const ZLockGuard guard = ZLockGuard::Wait(gestureLock_);
        for (int32_t i = 0; i < gestures_.GetCount();)
        {
            const uint64_t stamp = gestures_[i].time;
            // The clock is read before the lock is taken, so another thread may have stamped the
            // gesture later than now. Taking the distance either way keeps the unsigned
            // subtraction from wrapping: stamp 5002 against now 5000 gives 2.
            const uint64_t age = stamp > now ? stamp - now : now - stamp;
            if (age >= kStaleGestureMs)
            {
                EndEdit(gestures_[i].row);
                // The index stays, because another gesture may now stand at i.
                gestures_.RemoveAt(i);
            }
            else
            {
                ++i;
            }
        }
    }
    // The latency half.
    const uint8_t request = GetLatencyRequest();
    if (request == 0)
        return;
    const int32_t total = plugin_.ComputeTotalLatency();
    // With reporting off the host is told 0, while the plug-in still stores the real total below.
    const int32_t reported = plugin_.IsLatencyReporting() ? total : 0;
    if (request == 1 && reported == lastReportedLatency_.load(std::memory_order_relaxed))
    {
        RequestLatencyCheck(0);
        return;
    }
    // Stored here too, because ReportLatency is virtual and an override need not store it.
    lastReportedLatency_.store(reported, std::memory_order_relaxed);
    plugin_.SetReportedTotalLatency(total);
    ReportLatency(reported);
    plugin_.OnLatencyChanged();
    RequestLatencyCheck(0);
}

void ZAudioPluginInterface::ReportLatency(int32_t samples)
{
    lastReportedLatency_.store(samples, std::memory_order_relaxed);
    if (samples != 0)
        latencyReported_ = true;
}

// ---- Block preparation ----

float* ZAudioPluginInterface::EnsureBuffer(ZFloatArray& buffer, int32_t count, bool zeroNew)
{
    if (buffer.GetCount() < count)
    {
        const int32_t old = buffer.GetCount();
        // A count of 100 reserves 128, so a later request for 120 raises the count without new
        // capacity.
        const int32_t capacity = count < 3 ? count : zarray_detail::PowerOfTwoAtOrAbove(count);
        if (buffer.GetCapacity() < capacity)
            buffer.SetCapacity(capacity);
        buffer.SetCount(count);
        if (zeroNew)
            std::fill(buffer.Items() + old, buffer.Items() + count, 0.0f);
    }
    return buffer.Items();
}

void ZAudioPluginInterface::PrepareChannelBuffers(int32_t sampleCount)
{
    EnsureBuffer(zeroBuffer_, sampleCount, true);
    EnsureBuffer(scratchBuffer_, sampleCount, false);
}

void ZAudioPluginInterface::CompleteChannelPointers(float** channels, int32_t hostChannels, int32_t ports, bool isInput,
                                                    int32_t sampleCount)
{
    if (hostChannels == 0 || channels == nullptr)
        return;
    const int32_t n = plugin_.GetChannelCount();
    const int32_t perPort = plugin_.GetChannelsPerPort();
    float* b =
        isInput ? EnsureBuffer(zeroBuffer_, sampleCount, true) : EnsureBuffer(scratchBuffer_, sampleCount, false);
    for (int32_t port = 0; port < ports; ++port)
    {
        float** group = channels + int64_t(port) * perPort;
        const int32_t width = std::min(n, perPort);
        if (hostChannels < n)
        {
            if (group[0] == nullptr)
            {
                // Without a first pointer the whole group goes to the shared buffer, even where
                // later pointers are set.
                std::fill(group, group + width, b);
                continue;
            }
            // Runs upwards, so a gap copies a neighbour that is already filled: A, null, null
            // becomes A, A, A.
            for (int32_t i = 1; i < std::min(hostChannels, width); ++i)
                if (group[i] == nullptr)
                    group[i] = group[i - 1];
            for (int32_t i = hostChannels; i < width; ++i)
                group[i] = isInput && n == 2 && hostChannels == 1 ? group[0] : b;
            continue;
        }
        if (n == 1)
        {
            if (group[0] == nullptr)
                group[0] = b;
            continue;
        }
        if (group[0] == nullptr)
        {
            std::fill(group, group + width, b);
            continue;
        }
        for (int32_t i = 1; i < width; ++i)
            if (group[i] == nullptr)
                group[i] = group[i - 1];
    }
}

void ZAudioPluginInterface::SetOfflineAndSetup(bool offline)
{
    if (offline == plugin_.IsOffline())
        return;
    // Set before the set-up runs, so that the set-up finds the new mode.
    plugin_.SetOffline(offline);
    ApplyProcessingSetup(false);
}

// ---- The plug-in's latency check ----

int32_t ZAudioPluginBase::ComputeTotalLatency()
{
    // Asked for every module and block offline (the modular host's rebuild check): no division at factor 1.
    const int32_t factor = GetOversamplingFactor();
    if (factor == 1)
        return GetLatency();
    // The module's latency counts oversampled samples, and the division drops the remainder: 101
    // at factor 4 gives 25. The oversampler's own latency is added undivided.
    int32_t total = GetLatency() / factor;
    if (factor >= 2)
        total += GetOversamplerLatency();
    return total;
}

int32_t ZAudioPluginBase::ComputeLargestTotalLatency()
{
    const int32_t factor = GetOversamplingFactor();
    int32_t total = std::max(GetLargestLatency(), GetLatency()) / factor;
    if (factor >= 2)
        total += GetOversamplerLatency();
    return total;
}

// False means that the check was refused; true does not mean that the latency changed.
bool ZAudioPluginBase::CheckLatency(bool rebuildLines, bool force)
{
    if (rebuildLines && !IsLatencyCheckAllowed())
        return false;
    const int32_t total = ComputeTotalLatency();
    if (force || total != totalLatency_)
    {
        totalLatency_ = total;
        if (adapter_ != nullptr)
            adapter_->ReportLatency(latencyReporting_ ? total : 0);
        if (rebuildLines)
        {
            // The host has been told by now, so neither lock is held during that call. The
            // processing lock is taken before the block lock.
            const ZLockGuard processing = ZLockGuard::Wait(GetProcessingLock());
            const ZLockGuard block = ZLockGuard::Wait(GetBlockLock());
            RebuildBypassDelays();
        }
    }
    OnLatencyChanged();
    return true;
}
