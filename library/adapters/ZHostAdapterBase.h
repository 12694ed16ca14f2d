#pragma once
// ZHostAdapterBase: the part of the adapter base that the host formats share beyond processing and state
// (ZAudioPluginAdapter): it owns the plug-in and one reference to its module object, attaches the plug-in
// (format name, initialisation, channels per port), keeps the host's names and the transport record, answers
// whether a host setting changed, detects the Bitwig host and runs the 100 ms interface timer.
//
// Threads: construction, attaching, the setters and destruction on the host's control thread; the interface
// timer ticks on the GUI thread.

#include "library/core/strings/ZString.h"
#include "library/plugin/ZAudioPlugin.h"
#include "library/plugin/host/ZAudioPluginAdapter.h"
#include "library/plugin/host/ZPluginTransport.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class ZModule;

// The host transport for the next block; every adapter resets and fills it before each block.
using ZPlaybackInfo = ZPluginTransport;

// The periodic timer of an adapter. The GUI runtime supplies the real one (SetInterfaceTimerFactory); without a
// factory no timer runs and a host format may call TickInterfaceTimer from its own idle calls.
class ZInterfaceTimer
{
public:
    virtual ~ZInterfaceTimer() = default;
};
using ZInterfaceTimerFactory = std::unique_ptr<ZInterfaceTimer> (*)(std::function<void()> tick, int32_t periodMs);
void SetInterfaceTimerFactory(ZInterfaceTimerFactory factory);

namespace adapter_detail
{
// Built before and destroyed after the adapter base proper: the plug-in is deleted only once the adapter has let
// go of it, and the module reference is released after the plug-in is gone.
struct PluginOwner
{
    explicit PluginOwner(std::unique_ptr<ZAudioPlugin> owned) : plugin(std::move(owned)) {}
    ~PluginOwner();
    std::unique_ptr<ZAudioPlugin> plugin;
    ZModule* module = nullptr;  // one reference, taken by AttachPlugin
};
}

class ZHostAdapterBase : private adapter_detail::PluginOwner, public ZAudioPluginAdapter
{
public:
    static constexpr int32_t kTimerPeriodMs = 100;

    // Takes the plug-in (not null) and starts the interface timer when a factory is installed.
    ZHostAdapterBase(std::unique_ptr<ZAudioPlugin> plugin, ZModule* module);
    // Uninitialises and deletes the plug-in, then releases the module reference; nothing thrown escapes.
    ~ZHostAdapterBase() override;

    // Once, in the derived adapter's constructor: takes the module reference, stores the format name ("VST",
    // "VST3", "AAX"), runs the plug-in's Initialize (a ZException is shown in a warning box and attaching goes
    // on) and sets both channel counts and the plug-in's current channel count to its channels per port.
    void AttachPlugin(const ZString& formatName);
    // Sets the process-wide Bitwig flag when the host application's name begins with "Bitwig" (case and accents
    // ignored); nothing clears it.
    void DetectHost();
    static bool IsBitwigHost();
    static void ResetBitwigHostForTesting();

    // True, and the plug-in's rate set, when rate differs from the plug-in's by at least 1e-10.
    bool SetSampleRate(double rate);
    // False when both equal the stored counts; otherwise stores them (no set-up runs).
    bool SetChannelCounts(int32_t inputs, int32_t outputs);
    // Sets the plug-in's offline flag; true when it changed.
    bool SetOffline(bool offline);

    // The timer's work: deferred latency, controller automation, stale gestures. GUI thread.
    void TickInterfaceTimer() { ReleaseStaleGestures(); }
    bool HasInterfaceTimer() const { return timer_ != nullptr; }

    ZAudioPlugin& GetPlugin() { return *plugin; }
    // Runs read under the plug-in's parameter lock as host reads take it (only tried on a thread that runs blocks);
    // false, and read not run, while it is busy there. What read throws passes on with the lock released.
    template <class Read>
    bool ReadParametersForHost(Read&& read)
    {
        if (!plugin->LockParametersForHostRead())
            return false;
        struct Release
        {
            ZLock& lock;
            ~Release() { lock.Unlock(kLockExclusive); }
        } release{plugin->GetParameterLock()};
        read();
        return true;
    }
    ZModule* GetModule() const override { return module; }
    const ZString& GetFormatName() const { return formatName_; }
    const ZString& GetHostApplicationName() const { return hostApplication_; }
    void SetHostApplicationName(const ZString& name) { hostApplication_ = name; }
    const ZString& GetChannelName() const { return channelName_; }
    void SetChannelName(const ZString& name) { channelName_ = name; }
    int32_t GetChannelColor() const { return channelColor_; }
    void SetChannelColor(int32_t color) { channelColor_ = color; }
    const ZString& GetProjectPath() const { return projectPath_; }
    void SetProjectPath(const ZString& path) { projectPath_ = path; }

    ZPlaybackInfo& GetPlaybackInfo() { return GetTransport(); }
    // Positions, sample position and cycle to -1, signature 4/4, the three low flag bits cleared.
    static void ResetPlaybackInfo(ZPlaybackInfo& info);

    // 1 while an editor resize or opening runs; changed only by compare-and-swap.
    std::atomic<int32_t>& GetResizeBusy() { return resizeBusy_; }

private:
    ZModule* moduleToAttach_ = nullptr;
    ZString formatName_;
    ZString hostApplication_;
    ZString channelName_;
    int32_t channelColor_ = 0;
    ZString projectPath_;
    std::atomic<int32_t> resizeBusy_{0};
    std::unique_ptr<ZInterfaceTimer> timer_;
};
