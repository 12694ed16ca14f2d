/*
 * Builds up and takes down what the host adapters share around one plug-in. The constructor takes
 * the plug-in and starts the timer, AttachPlugin then adds the module reference, initialisation
 * and channel counts, and destruction goes in the order timer, Uninitialize, plug-in, module
 * reference. The setters for rate, channel counts and offline mode compare with the current value
 * first, so a repeated host setting answers false and changes nothing.
 */
#include "library/adapters/ZHostAdapterBase.h"

#include "library/core/ZException.h"
#include "library/core/ZSystem.h"
#include "library/runtime/ZModule.h"

#include <atomic>
#include <cmath>

namespace
{
// Read once in each adapter's constructor, so a factory installed later gives existing adapters no
// timer.
std::atomic<ZInterfaceTimerFactory> timerFactory{nullptr};
// Written once per adapter, read by the GUI thread's keyboard forwarding.
std::atomic<bool> bitwigHost{false};
}

void SetInterfaceTimerFactory(ZInterfaceTimerFactory factory) { timerFactory.store(factory); }

adapter_detail::PluginOwner::~PluginOwner()
{
    ZContainExceptions("ZAudioPluginInterface::~ZAudioPluginInterface",
                       [&]
                       {
                           plugin.reset();
                           if (module != nullptr)
                               std::exchange(module, nullptr)->ZModuleDecRef();
                       });
}

// PluginOwner is the first base, so the plug-in already exists when ZAudioPluginAdapter receives a
// reference to it.
ZHostAdapterBase::ZHostAdapterBase(std::unique_ptr<ZAudioPlugin> owned, ZModule* module)
    : PluginOwner(std::move(owned)), ZAudioPluginAdapter(*PluginOwner::plugin), moduleToAttach_(module)
{
    if (ZInterfaceTimerFactory factory = timerFactory.load())
        timer_ = factory([this] { TickInterfaceTimer(); }, kTimerPeriodMs);
}

ZHostAdapterBase::~ZHostAdapterBase()
{
    // No tick may run while the plug-in goes away.
    timer_.reset();
    ZContainExceptions("ZAudioPluginInterface::~ZAudioPluginInterface", [&] { plugin->Uninitialize(); });
}

void ZHostAdapterBase::AttachPlugin(const ZString& formatName)
{
    // The second test keeps a repeated call from taking another reference, as the destructor
    // releases only one.
    if (moduleToAttach_ != nullptr && module == nullptr)
    {
        moduleToAttach_->AddRef();
        module = moduleToAttach_;
    }
    formatName_ = formatName;
    try
    {
        plugin->Initialize();
    }
    catch (const ZException& e)
    {
        // A failed Initialize does not end attaching: the channel counts below are still set.
        ShowWarningMessage(e.GetMessage());
    }
    const int32_t channels = plugin->GetChannelsPerPort();
    SetHostChannelCounts(channels, channels);
    plugin->SetHostChannelCount(channels);
}

void ZHostAdapterBase::DetectHost()
{
    if (hostApplication_.Length() >= 6 && hostApplication_.CompareRegion(0, ZString("Bitwig"), 0, 6) == 0)
        bitwigHost.store(true);
}

bool ZHostAdapterBase::IsBitwigHost() { return bitwigHost.load(); }

void ZHostAdapterBase::ResetBitwigHostForTesting() { bitwigHost.store(false); }

bool ZHostAdapterBase::SetSampleRate(double rate)
{
    // The negated >= also turns away a NaN rate, which a plain "< 1e-10" test would let through.
    if (!(std::fabs(rate - plugin->GetHostSampleRate()) >= 1e-10))
        return false;
    ZAudioPluginAdapter::SetSampleRate(rate);
    return true;
}

bool ZHostAdapterBase::SetChannelCounts(int32_t inputs, int32_t outputs)
{
    if (inputs == GetHostInputCount() && outputs == GetHostOutputCount())
        return false;
    SetHostChannelCounts(inputs, outputs);
    return true;
}

bool ZHostAdapterBase::SetOffline(bool offline)
{
    if (plugin->IsOffline() == offline)
        return false;
    plugin->SetOffline(offline);
    return true;
}

void ZHostAdapterBase::ResetPlaybackInfo(ZPlaybackInfo& info)
{
    info.tempo = -1.0;
    info.position = -1.0;
    info.barStart = -1.0;
    info.samplePosition = -1;
    info.numerator = 4;
    info.denominator = 4;
    info.loopStart = -1.0;
    info.loopEnd = -1.0;
    // Higher flag bits survive: 0x0D becomes 0x08.
    info.flags = uint8_t(info.flags & ~0x07);
}
