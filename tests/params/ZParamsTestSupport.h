/*
 * Lets tests drive the parameter layer without a host or a real control. Constructing the adapter
 * attaches it to the plug-in and destroying it detaches it, so the plug-in must outlive its
 * adapter. The doubles append what they are told to public vectors and counters, which tests read
 * directly, and some answers are public fields that tests set beforehand.
 */
#pragma once
// Test doubles for the parameter layer: a plug-in with a few parameters, a controllable clock, an adapter
// that records what the plug-in asks of the host, and a control that records what it is told.
#include "library/params/host/ZAudioPluginBase.h"
#include "library/params/host/ZAudioPluginInterface.h"
#include "library/params/parameters/ZStandardParameters.h"

#include <atomic>
#include <string>
#include <vector>

namespace testsupport
{
// Time stands still until a test calls Advance or writes the field, so waiting periods can be
// checked without sleeping.
class FakeClock : public ZMillisecondClock
{
public:
    uint64_t NowMilliseconds() const override { return now.load(); }
    void Advance(uint64_t ms) { now += ms; }
    // Atomic, so one thread may advance the time while another reads it.
    std::atomic<uint64_t> now{100000};
};

// A plug-in whose state Store is the base's (its defined parameters).
class TestPlugin : public ZAudioPluginBase
{
public:
    explicit TestPlugin(const ZString& name = "Test") : ZAudioPluginBase(name, "Reverb") {}
    void OnStateLoaded() override {}
    void OnStateLoadedGUI() override { ++loadedGUI; }
    // The row is recorded whatever the answer is; showMenu decides what the caller is told.
    bool ShowParameterMenu(int32_t row, void*) override
    {
        menuRows.push_back(row);
        return showMenu;
    }
    // Recorded without calling the base, unlike the end of an edit, which is passed on after it is
    // recorded.
    void OnParameterEditBegin(int32_t row, double) override { editBegins.push_back(row); }
    void OnParameterEditEnd(int32_t row, double value) override
    {
        editEnds.push_back(row);
        ZAudioPluginBase::OnParameterEditEnd(row, value);
    }
    int32_t GetLatency() const override { return latency; }
    int32_t GetOversamplerLatency() override { return oversamplerLatency; }
    void RebuildBypassDelays() override { ++bypassRebuilds; }

    int32_t loadedGUI = 0;
    bool showMenu = true;
    std::vector<int32_t> menuRows;
    std::vector<int32_t> editBegins;
    std::vector<int32_t> editEnds;
    // Set by the test and handed out by the two latency getters.
    int32_t latency = 0;
    int32_t oversamplerLatency = 0;
    int32_t bypassRebuilds = 0;
};

// Records every host call; its rows and values in call order.
class RecordingAdapter : public ZAudioPluginInterface
{
public:
    explicit RecordingAdapter(ZAudioPluginBase& plugin) : ZAudioPluginInterface(plugin) { plugin.SetAdapter(this); }
    ~RecordingAdapter() override { GetPlugin().SetAdapter(nullptr); }

    void BeginEdit(int32_t row) override { calls.push_back("begin " + std::to_string(row)); }
    // Both value-carrying calls add to the calls and values vectors. Begin and end add to calls
    // alone, so the same index in the two vectors need not belong to the same call.
    int32_t SetParameterAutomated(int32_t row, double value) override
    {
        calls.push_back("set " + std::to_string(row));
        values.push_back(value);
        return 1;
    }
    int32_t Automate(int32_t row, double value) override
    {
        calls.push_back("automate " + std::to_string(row));
        values.push_back(value);
        return 1;
    }
    void EndEdit(int32_t row) override { calls.push_back("end " + std::to_string(row)); }
    // The base handles the report first, then the number is kept in a vector of its own and not in
    // the calls list.
    void ReportLatency(int32_t samples) override
    {
        ZAudioPluginInterface::ReportLatency(samples);
        latencies.push_back(samples);
    }
    void UpdateParameterNames() override { ++nameUpdates; }
    void ApplyProcessingSetup(bool force) override { setups.push_back(force); }

    std::vector<std::string> calls;
    std::vector<double> values;
    std::vector<int32_t> latencies;
    std::vector<bool> setups;
    int32_t nameUpdates = 0;
};

class FakeControl : public ZParameterView
{
public:
    void SetEnabled(bool on) override { enabled.push_back(on); }
    // The result differs for shown and hidden, so a test can tell which answer was passed on.
    int32_t SetVisible(bool on) override
    {
        visible.push_back(on);
        return on ? 7 : 3;
    }
    void SetOnState(bool on) override { onStates.push_back(on); }
    void SetEnabledBit(bool on) override { enabledBits.push_back(on); }

    // One entry per call, repeats included, so redundant updates show up as extra entries.
    std::vector<bool> enabled, visible, onStates, enabledBits;
};

// Inline because the header may be included by several test sources of one program.
inline std::string Utf8(const ZString& text) { return text.ToUTF8String(); }
}
