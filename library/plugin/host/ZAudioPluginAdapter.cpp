#include "library/plugin/host/ZAudioPluginAdapter.h"

#include "library/core/ZException.h"
#include "library/core/ZSystem.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/plugin/ZAudioPlugin.h"
#include "platform/ZProcessor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

bool ZAudioPluginAdapter::AcceptsSampleRate(double rate) const
{
    return IsUsableSampleRate(rate) && plugin_.AcceptsSampleRate(rate);
}

namespace
{
// A sample is sound when it is finite and at most ZAudioPlugin::kAbsurdLevel in magnitude: compared as the bits of
// its magnitude, which order like the values and put infinities and NaNs above every finite one (one integer test
// a sample, in vector lanes).
constexpr uint32_t kAbsurdBits = std::bit_cast<uint32_t>(ZAudioPlugin::kAbsurdLevel);

inline bool IsSound(const float* x, int32_t n)
{
    uint32_t worst = 0;
    for (int32_t i = 0; i < n; ++i)
        worst = std::max(worst, std::bit_cast<uint32_t>(x[i]) & 0x7fffffffu);
    return worst <= kAbsurdBits;
}

// x with every sample that is not sound replaced by silence, into copy.
inline float* CleanSound(const float* x, float* copy, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        copy[i] = (std::bit_cast<uint32_t>(x[i]) & 0x7fffffffu) <= kAbsurdBits ? x[i] : 0.0f;
    return copy;
}
}  // namespace

ZAudioPluginAdapter::ZAudioPluginAdapter(ZAudioPlugin& plugin) : ZAudioPluginInterface(plugin), plugin_(plugin)
{
    plugin_.SetAdapter(this);
    plugin_.SetHostAdapter(this);
}

ZAudioPluginAdapter::~ZAudioPluginAdapter()
{
    plugin_.SetAdapter(nullptr);
    plugin_.SetHostAdapter(nullptr);
}

void ZAudioPluginAdapter::SetSampleRate(double rate) { plugin_.SetHostSampleRate(rate); }

void ZAudioPluginAdapter::SetMaxBlockSize(int32_t samples) { maxBlock_ = std::clamp(samples, 1, kLargestBlock); }

void ZAudioPluginAdapter::ApplyProcessingSetup(bool onlyIfChanged)
{
    ApplyProcessingSetupFor(maxBlock_, onlyIfChanged);
}

void ZAudioPluginAdapter::ApplyProcessingSetupFor(int32_t block, bool onlyIfChanged)
{
    const int32_t count = plugin_.AdjustChannelCount(std::max(GetHostInputCount(), GetHostOutputCount()));
    if (onlyIfChanged && count == plugin_.GetHostChannelCount())
        return;
    plugin_.SetHostChannelCount(std::min(count, ZAudioPlugin::kMaxChannels));
    plugin_.SetMaxHostBlock(block);
    silence_.SetCount(block);
    std::fill(silence_.begin(), silence_.end(), 0.0f);
    scratch_.SetCount(block);
    cleaned_.SetCount(block * std::max(plugin_.GetInputPortCount(), 1) * plugin_.GetChannelsPerPort());
    plugin_.Setup();
    plugin_.RequestFirstBlockSettle();
    const int32_t total = plugin_.GetTotalLatency();
    plugin_.SetReportedTotalLatency(total);
    ReportLatency(plugin_.IsLatencyReporting() ? total : 0);
    plugin_.OnLatencyChanged();
    RequestLatencyCheck(1);
}

void ZAudioPluginAdapter::ReleaseStaleGestures()
{
    if (GetLatencyRequest() != 0 && plugin_.PrepareDeferredUpdate())
        plugin_.CheckLatency(true, false);
    // Values that MIDI controllers moved on the audio thread reach the host from here.
    if (ZMIDIControllerSet* controllers = plugin_.GetControllers())
        if (controllers->TakeAutomationPending())
            SendAllAutomation();
    ZAudioPluginInterface::ReleaseStaleGestures();
}

void ZAudioPluginAdapter::ProcessAudio(float* const* inputs, float* const* outputs, int32_t n, int32_t inputEntries)
{
    const platform::ZFlushToZeroScope flushToZero;
    if (outputs == nullptr || outputs[0] == nullptr || n <= 0)
        return;
    if (silence_.GetCount() == 0 || plugin_.GetSampleRate() < 1 || IsRateRefused())
    {
        // Not set up yet, never at a rate (a set-up without one set nothing up), or not at the host's: silence.
        for (int32_t c = 0; c < GetHostOutputCount(); ++c)
            if (outputs[c] != nullptr)
                std::memset(outputs[c], 0, size_t(n) * sizeof(float));
        return;
    }
    ZContainExceptions(
        "ZAudioPluginInterface::ProcessAudio",
        [&]
        {
            const int32_t stride = plugin_.GetChannelsPerPort();
            const int32_t channels = std::min(plugin_.GetHostChannelCount(), stride);
            const int32_t inPorts = plugin_.GetInputPortCount();
            const int32_t outPorts = plugin_.GetOutputPortCount();
            const int32_t hostIn = inputs == nullptr ? 0 : inputEntries >= 0 ? inputEntries : GetHostInputCount();
            const bool monoHost = inputs != nullptr && GetHostInputCount() == 1;
            const int32_t hostOut = GetHostOutputCount();
            const int32_t chunk = std::max(1, std::min<int32_t>(maxBlock_, silence_.GetCount()));
            ZAudioPlugin::Pointers in;
            ZAudioPlugin::Pointers out;
            ZPluginTransport transport = transport_;
            transport.Bound();
            const int32_t latency = GetLastReportedLatency();
            if (latency >= 1 && transport.position >= 0)
            {
                const double rate = plugin_.GetHostSampleRate();
                if (rate > 0 && transport.tempo > 0)
                    transport.position -= latency * transport.tempo / (60 * rate);
                if (transport.numerator < 1)
                    transport.numerator = 4;
                const int64_t whole = int64_t(transport.position);
                transport.barStart = double(whole - whole % transport.numerator);
            }
            for (int32_t done = 0; done < n; done += chunk)
            {
                const int32_t m = std::min(chunk, n - done);
                float* silence = silence_.Items();
                float* scratch = scratch_.Items();
                for (int32_t port = 0; port < inPorts; ++port)
                    for (int32_t c = 0; c < stride; ++c)
                    {
                        const int32_t h = port * channels + c;
                        float* x = c < channels && h < hostIn && inputs[h] != nullptr ? inputs[h] + done : nullptr;
                        if (x == nullptr && c == 1 && channels == 2 && monoHost && port == 0)
                            x = in.slot[0];  // a mono host feeds both channels
                        if (x != nullptr && !IsSound(x, m))
                        {
                            const int32_t slot = port * stride + c;
                            x = (slot + 1) * chunk <= cleaned_.GetCount()
                                    ? CleanSound(x, cleaned_.Items() + slot * chunk, m)
                                    : silence;
                        }
                        in.slot[port * stride + c] = x != nullptr ? x : silence;
                    }
                for (int32_t port = 0; port < outPorts; ++port)
                    for (int32_t c = 0; c < stride; ++c)
                    {
                        const int32_t h = port * channels + c;
                        float* y = c < channels && h < hostOut && outputs[h] != nullptr ? outputs[h] + done : nullptr;
                        out.slot[port * stride + c] = y != nullptr ? y : scratch;
                    }
                plugin_.SetHostPieceStart(done);
                plugin_.ProcessBlock(inPorts > 0 ? in.slot : nullptr, out.slot, m, transport);
                // Host outputs beyond the channels of the last set-up (the host changed its layout and has not
                // restarted the processing yet) hold silence, not what the host left there.
                for (int32_t h = std::max(0, outPorts * channels); h < hostOut; ++h)
                    if (outputs[h] != nullptr)
                        std::memset(outputs[h] + done, 0, size_t(m) * sizeof(float));
                transport.position = -1;
                transport.barStart = -1;
                transport.samplePosition = -1;
            }
            plugin_.SetHostPieceStart(0);
        });
}

ZString ZAudioPluginAdapter::GetStateRootName() const
{
    const ZString name = plugin_.GetName();
    ZString root;
    for (int32_t i = 0; i < name.Length(); ++i)
    {
        const char16_t c = name[i];
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            root += c;
    }
    return root + ZString("settings");
}

void ZAudioPluginAdapter::WriteState(ZBuffer& chunk)
{
    ZXMLNode root(GetStateRootName());
    ZStoreContext context{ZStoreContext::kSaving, &root};
    plugin_.StoreLock(context);
    ZMemoryStream stream;
    ZXMLDocument::Save(root, stream, true);
    stream.TakeBuffer(chunk);
}

bool ZAudioPluginAdapter::IsRunningState(const uint8_t* bytes, int64_t count)
{
    if (bytes == nullptr || count <= 0)
        return false;
    try
    {
        // The running state's document, compared without compressing it (its bytes would be compressed alike).
        ZXMLNode root(GetStateRootName());
        ZStoreContext context{ZStoreContext::kSaving, &root};
        plugin_.StoreLock(context);
        return ZXMLDocument::HoldsSavedDocument(root, bytes, count);
    }
    catch (const ZException&)
    {
        // A state that cannot be written is compared with nothing: the chunk loads as usual.
        return false;
    }
}

bool ZAudioPluginAdapter::SaveState(ZBuffer& chunk)
{
    lastError_ = ZString();
    try
    {
        WriteState(chunk);
        return true;
    }
    catch (const ZException& e)
    {
        lastError_ =
            ZString("Error saving plugin settings for ") + plugin_.GetName() + ZString(".\n\n") + e.GetMessage();
        ShowWarningMessage(lastError_);
        return false;
    }
}

bool ZAudioPluginAdapter::LoadState(const uint8_t* bytes, int64_t count)
{
    lastError_ = ZString();
    // Hosts load the state an instance already runs (a session reopened, a project saved and restored): the
    // same bytes it would write need no store, value by value, nor the snapshot a store is rolled back to. The
    // set-up that ends every load follows all the same: the plug-in sounds from here as a fresh one that
    // loaded the state.
    if (IsRunningState(bytes, count))
    {
        try
        {
            plugin_.ReloadRunningState();
            return true;
        }
        catch (const ZException& e)
        {
            lastError_ =
                ZString("Error loading plugin settings for ") + plugin_.GetName() + ZString(".\n\n") + e.GetMessage();
            ShowWarningMessage(lastError_);
            return false;
        }
    }
    bool stored = false;
    try
    {
        ZMemoryStream stream;
        stream.AttachMemory(const_cast<uint8_t*>(bytes), bytes != nullptr ? count : 0);
        ZXMLNode root;
        ZXMLDocument::Load(root, stream);
        ZStoreContext context{0, &root};
        stored = true;
        plugin_.StoreLock(context);
        return true;
    }
    catch (const ZException& e)
    {
        // Every load attempt leaves the plug-in set up; StoreLock does so itself, a chunk that did not parse
        // never reached it.
        if (!stored)
            ZContainExceptions("ZAudioPluginAdapter::LoadState",
                               [&]
                               {
                                   plugin_.Setup();
                                   plugin_.RequestFirstBlockSettle();
                               });
        lastError_ =
            ZString("Error loading plugin settings for ") + plugin_.GetName() + ZString(".\n\n") + e.GetMessage();
        ShowWarningMessage(lastError_);
        return false;
    }
}
