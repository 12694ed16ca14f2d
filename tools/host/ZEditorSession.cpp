#include "tools/host/ZEditorSession.h"

#include "library/core/ZException.h"
#include "platform/ZVirtualMemory.h"
#include "platform/x11/ZX11Connection.h"
#include "platform/x11/resources/ZX11ClientResources.h"
#include "tools/host/ZRenderReport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int64_t ResidentKilobytes() { return platform::ProcessResidentBytes() / 1024; }

[[noreturn]] void FailEditor(const std::string& text)
{
    throw ZException(ZString::FromCString(text.c_str()), kErrorInvalidArgument);
}

// Whether the editor has painted into the host's window: its centre is no longer the window's black.
bool ShowsAFrame(platform::ZX11Connection& host, uint64_t window, int32_t width, int32_t height)
{
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    if (!host.CaptureWindow(window, pixels, w, h) || w < width || h < height)
        return false;
    for (int32_t y = height / 4; y < height; y += height / 4 + 1)
        for (int32_t x = width / 4; x < width; x += width / 4 + 1)
            if (pixels[size_t(y) * size_t(w) + size_t(x)] != 0)
                return true;
    return false;
}

class ScreenInput
{
public:
    explicit ScreenInput(platform::ZX11Connection& connection) : connection_(connection) {}
    // A point of a window.
    void Move(uint64_t window, int32_t x, int32_t y)
    {
        int32_t sx = 0, sy = 0;
        connection_.GetScreenPosition(window, sx, sy);
        connection_.FakeMotion(sx + x, sy + y);
        connection_.Flush();
    }
    void Button(bool down, int32_t button = 1)
    {
        connection_.FakeButton(button, down);
        connection_.Flush();
    }

private:
    platform::ZX11Connection& connection_;
};

void Pause(int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Whether the character lies on the shifted level of the US layout, the display's keyboard under Xvfb.
bool TypedWithShift(char c)
{
    return (c >= 'A' && c <= 'Z') || std::string_view("~!@#$%^&*()_+{}|:\"<>?").find(c) != std::string_view::npos;
}

// The host's audio thread while the editor is open: the input loops through the plug-in block by block, each at
// its time as a sound card asks for it, with the automation due in the block. It shares nothing with the editor's
// thread but the count of frames played and the automated values to show, so that it never waits for it.
class Player
{
public:
    Player(ZHostedPlugin& plugin, const ZEditorOptions& options) : plugin_(plugin), options_(options) {}
    ~Player() { Stop(); }
    bool IsPlaying() const { return thread_.joinable(); }
    void Start()
    {
        PrepareAutomation();
        const int32_t inputs = plugin_.GetInputCount();
        const int32_t outputs = plugin_.GetOutputCount();
        const size_t block = size_t(options_.playBlock);
        inBlocks_.assign(size_t(std::max(inputs, 0)), std::vector<float>(block, 0.0f));
        outBlocks_.assign(size_t(std::max(outputs, 0)), std::vector<float>(block, 0.0f));
        for (auto& channel : inBlocks_)
            inPointers_.push_back(channel.data());
        for (auto& channel : outBlocks_)
            outPointers_.push_back(channel.data());
        inPointers_.resize(std::max<size_t>(inPointers_.size(), 1), nullptr);
        outPointers_.resize(std::max<size_t>(outPointers_.size(), 1), nullptr);
        plugin_.Start(options_.playRate, options_.playBlock, false);
        thread_ = std::thread([this] { Run(); });
    }
    void Stop()
    {
        if (!thread_.joinable())
            return;
        stop_.store(true);
        thread_.join();
        plugin_.Stop();
    }
    int64_t GetPlayedFrames() const { return frames_.load(); }
    int64_t GetPlayedBlocks() const { return blocks_.load(); }
    int64_t GetAutomatedChanges() const { return changes_.load(); }
    // On the host's thread before it serves the editor: the automated values played since the last call, told to
    // the plug-in's editing side (the latest of each parameter only, as a DAW's GUI thread catches up).
    void ShowAutomation()
    {
        for (const int32_t index : automated_)
            if (pending_[size_t(index)].exchange(false))
                plugin_.ShowAutomatedValue(index, shown_[size_t(index)].load());
    }

private:
    void PrepareAutomation()
    {
        const int32_t count = plugin_.GetParameterCount();
        automation_ = options_.automation;
        std::stable_sort(automation_.begin(), automation_.end(),
                         [](const auto& a, const auto& b) { return a.frame < b.frame; });
        held_.assign(size_t(std::max(count, 0)), 0.0f);
        shown_ = std::make_unique<std::atomic<float>[]>(held_.size());
        pending_ = std::make_unique<std::atomic<bool>[]>(held_.size());
        for (const ZRenderAutomation& change : automation_)
        {
            if (change.index < 0 || change.index >= count)
                FailEditor("An automated parameter does not exist.");
            if (std::find(automated_.begin(), automated_.end(), change.index) == automated_.end())
                automated_.push_back(change.index);
        }
        for (const int32_t index : automated_)
            held_[size_t(index)] = plugin_.GetParameter(index);
    }
    // The automation due in the block of n frames from `played` on: VST 3 points at their frames in it, else the
    // values set before it (a DAW's fixed blocks are not cut).
    void Automate(int64_t played, int32_t n)
    {
        const bool offsets = plugin_.TakesParameterOffsets();
        for (; nextChange_ < automation_.size() && automation_[nextChange_].frame < played + n; ++nextChange_)
        {
            const ZRenderAutomation& change = automation_[nextChange_];
            const size_t i = size_t(change.index);
            if (offsets)
                plugin_.QueueParameterStep(change.index, int32_t(std::max<int64_t>(0, change.frame - played)), held_[i],
                                           change.value);
            else
                plugin_.SetParameter(change.index, change.value);
            held_[i] = change.value;
            shown_[i].store(change.value);
            pending_[i].store(true);
            changes_.fetch_add(1);
        }
    }

    void Run()
    {
        const ZChannels& input = options_.play;
        const int64_t length = int64_t(input[0].size());
        const int32_t n = options_.playBlock;
        const auto period =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(n) / options_.playRate));
        const std::vector<ZHostedMidiEvent> none;
        int64_t position = 0;
        Clock::time_point due = Clock::now();
        while (!stop_.load())
        {
            for (size_t c = 0; c < inBlocks_.size(); ++c)
            {
                const std::vector<float>& source = input[std::min(c, input.size() - 1)];
                int64_t at = position;
                for (float& x : inBlocks_[c])
                {
                    x = source[size_t(at)];
                    at = at + 1 == length ? 0 : at + 1;
                }
            }
            position = (position + n) % length;
            Automate(frames_.load(), n);
            plugin_.Process(inPointers_.data(), outPointers_.data(), n, none);
            frames_.fetch_add(n);
            blocks_.fetch_add(1);
            // A sound card that was kept waiting asks for the next block at once, without catching up on the
            // blocks it missed.
            due = std::max(due + period, Clock::now() - period);
            std::this_thread::sleep_until(due);
        }
    }

    ZHostedPlugin& plugin_;
    const ZEditorOptions& options_;
    std::vector<std::vector<float>> inBlocks_, outBlocks_;
    std::vector<float*> inPointers_, outPointers_;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> frames_{0}, blocks_{0}, changes_{0};
    std::thread thread_;
    std::vector<ZRenderAutomation> automation_;
    size_t nextChange_ = 0;
    std::vector<float> held_;  // what each automated parameter holds, for a step's first point
    std::unique_ptr<std::atomic<float>[]> shown_;
    std::unique_ptr<std::atomic<bool>[]> pending_;
    std::vector<int32_t> automated_;
};

using Instances = std::vector<ZHostedPlugin*>;

// One round of the host's loop for every open editor, waiting up to maxWaitMs in all: the automation played
// meanwhile, then each plug-in's loop.
void ServeAll(const Instances& instances, Player& player, int32_t maxWaitMs)
{
    player.ShowAutomation();
    const int32_t each = maxWaitMs / int32_t(instances.size());
    for (ZHostedPlugin* plugin : instances)
        plugin->ServeEditor(each);
}

// Serves the plug-ins' loop for a while (a DAW's GUI thread between user actions).
void ServeFor(const Instances& instances, Player& player, int32_t ms)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    do
        ServeAll(instances, player, 10);
    while (Clock::now() < end);
}

// The steps' pointer and keyboard input runs on a thread of its own with a connection of its own, as a user's
// hand beside the DAW: a menu or box the editor runs modally keeps the host's thread inside the plug-in, which
// serves its own loop meanwhile. Steps that call the plug-in (keys the host hands it, the parameter finder) are
// handed to the host's thread, which runs them between its calls that serve the editor.
class StepRunner
{
public:
    // input: a connection of the input's own, opened with the host's (before the plug-in touches the display);
    // windows: the host's window of each instance's editor.
    StepRunner(const Instances& plugins, platform::ZX11Connection& input, const std::vector<uint64_t>& windows,
               const ZEditorOptions& options, Player& player, ZEditorResult& result)
        : plugins_(plugins), input_(input), windows_(windows), steps_(options.steps), playRate_(options.playRate),
          player_(player), result_(result)
    {
    }
    // On the host's thread: serves the editors until every step has run.
    void Run()
    {
        std::thread hand([this] { RunInput(); });
        while (!done_.load())
        {
            ServeAll(plugins_, player_, 10);
            RunHandedStep();
        }
        hostBack_.store(true);
        hand.join();
        if (!failure_.empty())
            FailEditor(failure_);
    }

private:
    void RunInput()
    {
        ScreenInput input(input_);
        viewableBefore_ = input_.CountViewableChildren(0);
        for (const ZEditorStep& step : steps_)
        {
            const uint64_t window = windows_[size_t(step.instance)];
            switch (step.kind)
            {
            case ZEditorStep::Kind::Click:
            case ZEditorStep::Kind::RightClick:
            {
                const int32_t button = step.kind == ZEditorStep::Kind::Click ? 1 : 3;
                // Every key bound before any goes down, so that none stays held when one cannot be.
                if (!std::all_of(step.held.begin(), step.held.end(),
                                 [&](uint32_t key) { return input_.BindSpareKeycode(key); }))
                {
                    failure_ = "The display has no key for a held key.";
                    break;
                }
                for (const uint32_t key : step.held)
                    input_.FakeKey(key, true);
                input.Move(window, step.x, step.y);
                Pause(30);
                input.Button(true, button);
                Pause(30);
                input.Button(false, button);
                // The release's event carries the held keys; they go up after it, the last held first.
                for (auto key = step.held.rbegin(); key != step.held.rend(); ++key)
                    input_.FakeKey(*key, false);
                Pause(60);
                break;
            }
            case ZEditorStep::Kind::Drag:
            {
                input.Move(window, step.x, step.y);
                Pause(30);
                input.Button(true);
                Pause(30);
                constexpr int32_t kSteps = 10;
                for (int32_t i = 1; i <= kSteps; ++i)
                {
                    input.Move(window, step.x + step.dx * i / kSteps, step.y + step.dy * i / kSteps);
                    Pause(20);
                }
                input.Button(false);
                Pause(60);
                break;
            }
            case ZEditorStep::Kind::Move:
                input.Move(window, step.x, step.y);
                Pause(60);
                break;
            case ZEditorStep::Kind::Press:
                if (!input_.BindSpareKeycode(step.keysym))
                {
                    failure_ = "The display has no key for a pressed key.";
                    break;
                }
                input_.FakeKey(step.keysym, true);
                Pause(30);
                input_.FakeKey(step.keysym, false);
                Pause(60);
                break;
            case ZEditorStep::Kind::Type:
                FocusTopDialog();
                for (const char c : step.path)
                {
                    constexpr uint32_t kShift = 0xffe1, kReturn = 0xff0d;
                    const bool shift = TypedWithShift(c);
                    // A carriage return is Return, tapped: pressed and released at once, so that a dialog it
                    // closes takes the release as well (the window under it would take it for its own).
                    const uint32_t keysym = c == '\r' ? kReturn : uint8_t(c);
                    if (!input_.BindSpareKeycode(keysym) || (shift && !input_.BindSpareKeycode(kShift)))
                    {
                        failure_ = "The display has no key for a typed character.";
                        break;
                    }
                    if (shift)
                        input_.FakeKey(kShift, true);
                    input_.FakeKey(keysym, true);
                    if (keysym != kReturn)
                        Pause(15);
                    input_.FakeKey(keysym, false);
                    if (shift)
                        input_.FakeKey(kShift, false);
                    Pause(25);
                }
                break;
            case ZEditorStep::Kind::Wait:
                Pause(step.ms);
                break;
            case ZEditorStep::Kind::Settle:
                // A loaded machine serves the editor late: a menu's opening (made, then mapped) or closing is waited
                // for, not guessed.
                WaitUntil(step.ms,
                          [&]
                          {
                              return input_.CountOutputChildren(0) == result_.topLevelBefore + step.dx &&
                                     input_.CountViewableChildren(0) == viewableBefore_ + step.dy;
                          });
                break;
            case ZEditorStep::Kind::Shown:
            {
                const auto shown = [&]
                {
                    const std::vector<std::string> names = input_.GetViewableChildNames();
                    return std::find(names.begin(), names.end(), step.path) != names.end();
                };
                if (!WaitUntil(step.ms, shown))
                    failure_ = "No window named \"" + step.path + "\" was shown.";
                break;
            }
            case ZEditorStep::Kind::Sized:
            {
                const auto sized = [&]
                {
                    int32_t w = 0, h = 0;
                    return input_.GetWindowSize(window, w, h) && w == step.dx && h == step.dy;
                };
                if (!WaitUntil(step.ms, sized))
                    failure_ = "The host's window did not take the size the editor asked for.";
                break;
            }
            case ZEditorStep::Kind::Played:
            {
                // The audio thread keeps the sound card's pace whatever the editor's thread does; ten seconds
                // late it has stopped.
                if (!player_.IsPlaying())
                {
                    failure_ = "Nothing is played while the editor is open.";
                    break;
                }
                const int64_t frames = player_.GetPlayedFrames() + int64_t(double(step.ms) * playRate_ / 1000.0);
                const Clock::time_point end = Clock::now() + std::chrono::milliseconds(step.ms + 10000);
                while (player_.GetPlayedFrames() < frames && Clock::now() < end)
                    Pause(10);
                if (player_.GetPlayedFrames() < frames)
                    failure_ = "The host's audio thread stopped playing while the editor was open.";
                break;
            }
            case ZEditorStep::Kind::Screen:
            {
                Pause(100);
                std::vector<uint32_t> pixels;
                int32_t w = 0, h = 0;
                if (!input_.CaptureWindow(input_.GetRootWindow(), pixels, w, h))
                {
                    failure_ = "The screen could not be captured.";
                    break;
                }
                result_.topLevelAtScreens.push_back(input_.CountOutputChildren(0));
                result_.namesAtScreens.push_back(input_.GetViewableChildNames());
                try
                {
                    SaveRGBPicture(step.path, pixels, w, h);
                }
                catch (const ZException& e)
                {
                    failure_ = e.GetMessage().ToUTF8String();
                }
                break;
            }
            case ZEditorStep::Kind::ReadClipboard:
            {
                // Another client's request: the owner, the plug-in's connection, answers it from the loop the
                // host's thread serves meanwhile.
                std::string text;
                const platform::ZX11SelectionResult read = input_.ReadClipboard("UTF8_STRING", text, 5000);
                if (read != platform::ZX11SelectionResult::Ok)
                {
                    failure_ = read == platform::ZX11SelectionResult::NoOwner ? "Nobody holds the clipboard."
                                                                              : "The clipboard could not be read.";
                    break;
                }
                result_.clipboardTexts.push_back(text);
                try
                {
                    WriteTextFile(step.path, text);
                }
                catch (const ZException& e)
                {
                    failure_ = e.GetMessage().ToUTF8String();
                }
                break;
            }
            case ZEditorStep::Kind::Key:
            case ZEditorStep::Kind::Find:
                HandOver(step);
                Pause(30);
                break;
            }
            if (!failure_.empty())
                break;
        }
        done_.store(true);
        // A menu or box the steps left open keeps the host's thread inside the plug-in's call: Escape closes it, as
        // a user would, and the session fails instead of waiting for ever.
        constexpr uint32_t kEscape = 0xff1b;
        for (int32_t tries = 0; tries < 5 && !hostBack_.load(); ++tries)
        {
            for (int32_t waited = 0; waited < 5000 && !hostBack_.load(); waited += 10)
                Pause(10);
            if (hostBack_.load() || !input_.BindSpareKeycode(kEscape))
                break;
            if (failure_.empty())
                failure_ = "A window of the editor was still open after the steps (closed with Escape).";
            FocusTopDialog();
            input_.FakeKey(kEscape, true);
            Pause(30);
            input_.FakeKey(kEscape, false);
            input_.Flush();
        }
    }
    // Checks the condition every 10 ms for ms at most; true once it holds.
    template <typename Condition>
    bool WaitUntil(int32_t ms, const Condition& holds)
    {
        for (int32_t waited = 0; waited < ms; waited += 10)
        {
            if (holds())
                return true;
            Pause(10);
        }
        return holds();
    }
    // The display has no window manager: as one gives a newly shown dialog the keyboard, the topmost window that is
    // neither a host's window nor a menu takes the typed keys (a dialog that asked for the focus before it was
    // viewable on a loaded machine would otherwise leave them to the window below).
    void FocusTopDialog()
    {
        const uint64_t top = input_.GetTopFocusableChild();
        if (top != 0 && std::find(windows_.begin(), windows_.end(), top) == windows_.end())
            input_.SetInputFocus(top);
    }
    // Waits until the host's thread has taken the step (between its calls that serve the editor); the step may
    // open a box that runs modally, which the next steps close.
    void HandOver(const ZEditorStep& step)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        handed_ = &step;
        handedDone_.wait(lock, [this] { return handed_ == nullptr; });
    }
    void RunHandedStep()
    {
        const ZEditorStep* step = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            step = handed_;
            handed_ = nullptr;
        }
        if (step == nullptr)
            return;
        handedDone_.notify_all();
        ZHostedPlugin& plugin = *plugins_[size_t(step->instance)];
        if (step->kind == ZEditorStep::Kind::Key)
        {
            const bool used = plugin.SendEditorKey(step->character, step->virtualKey);
            std::lock_guard<std::mutex> lock(mutex_);
            result_.keysUsed.push_back(used);
        }
        else
        {
            const int32_t found = plugin.FindEditorParameter(step->x, step->y);
            std::lock_guard<std::mutex> lock(mutex_);
            result_.found.push_back(found);
        }
    }

    const Instances& plugins_;
    platform::ZX11Connection& input_;
    const std::vector<uint64_t>& windows_;
    const std::vector<ZEditorStep>& steps_;
    double playRate_;
    Player& player_;
    ZEditorResult& result_;
    std::atomic<bool> done_{false};
    std::atomic<bool> hostBack_{false};  // the host's thread has left its loop (no plug-in call holds it)
    std::mutex mutex_;
    std::condition_variable handedDone_;
    const ZEditorStep* handed_ = nullptr;
    std::string failure_;
    int32_t viewableBefore_ = 0;
};
}  // namespace

ZEditorResult RunEditorSession(ZHostedPlugin& plugin, const ZEditorOptions& options)
{
    return RunEditorSession(Instances{&plugin}, options);
}

ZEditorResult RunEditorSession(const std::vector<ZHostedPlugin*>& instances, const ZEditorOptions& options)
{
    if (instances.empty())
        FailEditor("The editor session has no plug-in.");
    for (const ZEditorStep& step : options.steps)
        if (step.instance < 0 || size_t(step.instance) >= instances.size())
            FailEditor("A step addresses the editor of instance " + std::to_string(step.instance + 1) + " of " +
                       std::to_string(instances.size()) + ".");
    ZHostedPlugin& plugin = *instances[0];
    ZEditorResult result;
    // Each instance's reported size; the first one's is the result's.
    std::vector<std::pair<int32_t, int32_t>> sizes;
    for (ZHostedPlugin* instance : instances)
    {
        int32_t width = 0, height = 0;
        if (!instance->GetEditorSize(width, height) || width <= 0 || height <= 0)
            FailEditor("The plug-in has no editor.");
        sizes.emplace_back(width, height);
    }
    result.reportedWidth = sizes[0].first;
    result.reportedHeight = sizes[0].second;
    platform::ZX11Connection host;
    std::string error;
    if (!host.Open(options.display, error))
        FailEditor("The editor needs an X display: " + error);
    platform::ZX11Connection input;
    if (!input.Open(options.display, error))
        FailEditor("The editor's input needs an X display: " + error);
    Player player(plugin, options);
    if (!options.play.empty() && !options.play[0].empty())
    {
        CheckRenderRate(options.playRate);
        if (options.playBlock < 1 || options.playBlock > 1 << 20)
            FailEditor("Invalid block size.");
        player.Start();
    }
    for (int32_t cycle = 0; cycle < std::max(1, options.cycles); ++cycle)
    {
        // The DAW's windows that hold the editors, each sized to what its plug-in reported, one below the other.
        std::vector<uint64_t> windows;
        const auto closeAll = [&]
        {
            for (size_t k = 0; k < windows.size(); ++k)
            {
                instances[k]->CloseEditor();
                instances[k]->SetEditorWindowResizer(nullptr);
                host.Sync();
                if (k == 0)
                    result.childWindowsAfterClose = host.CountChildren(windows[k]);
                host.DestroyWindow(windows[k]);
                host.Sync();
            }
        };
        if (cycle == 0)
            result.residentBeforeKb = ResidentKilobytes();
        const Clock::time_point opening = Clock::now();
        for (size_t k = 0, top = 0; k < instances.size(); top += size_t(sizes[k].second), ++k)
        {
            platform::ZX11WindowSpec spec;
            spec.y = int32_t(top);
            spec.widthPx = sizes[k].first;
            spec.heightPx = sizes[k].second;
            spec.toolWindow = false;
            spec.title = instances.size() == 1 ? "Aurovane render host"
                                               : "Aurovane render host: instance " + std::to_string(k + 1);
            const uint64_t window = host.CreateWindow(spec);
            if (window == 0)
            {
                closeAll();
                FailEditor("The host's window could not be created.");
            }
            host.ShowWindow(window, true);
            host.Sync();
            instances[k]->SetEditorWindowResizer(
                [&host, window, y = spec.y](int32_t width, int32_t height)
                {
                    host.MoveResize(window, 0, y, width, height);
                    host.Sync();
                });
            if (!instances[k]->OpenEditor(window))
            {
                instances[k]->SetEditorWindowResizer(nullptr);
                host.DestroyWindow(window);
                closeAll();
                FailEditor("The plug-in did not open its editor.");
            }
            windows.push_back(window);
        }
        if (cycle == 0)
        {
            // The first frame: served until every editor has painted into its window (five seconds at most).
            const auto allShown = [&]
            {
                for (size_t k = 0; k < windows.size(); ++k)
                    if (!ShowsAFrame(host, windows[k], sizes[k].first, sizes[k].second))
                        return false;
                return true;
            };
            while (!allShown() && MillisecondsSince(opening) < 5000)
                ServeAll(instances, player, 1);
            result.firstFrameMs = MillisecondsSince(opening);
            result.playedAtFirstFrame = player.GetPlayedFrames();
            result.childWindows = host.CountChildren(windows[0]);
            result.topLevelBefore = host.CountOutputChildren(0);
            try
            {
                StepRunner(instances, input, windows, options, player, result).Run();
            }
            catch (const ZException&)
            {
                closeAll();
                throw;
            }
            ServeFor(instances, player, options.openMs);
            result.residentOpenKb = ResidentKilobytes();
            std::map<std::string, int64_t> resources;
            std::string unknown;
            if (platform::CountOwnResources(options.display, resources, unknown))
                result.glContexts = resources["GLXContext"];
            int32_t requestedWidth = 0, requestedHeight = 0;
            plugin.GetRequestedEditorSize(requestedWidth, requestedHeight);
            result.windowWidth = requestedWidth > 0 ? requestedWidth : result.reportedWidth;
            result.windowHeight = requestedHeight > 0 ? requestedHeight : result.reportedHeight;
            if (!options.screenshot.empty())
            {
                if (!host.CaptureWindow(windows[0], result.screenshot, result.screenshotWidth, result.screenshotHeight))
                {
                    closeAll();
                    FailEditor("The host's window could not be captured.");
                }
                SaveRGBPicture(options.screenshot, result.screenshot, result.screenshotWidth, result.screenshotHeight);
            }
        }
        else
            ServeFor(instances, player, 20);
        closeAll();
    }
    player.Stop();
    result.playedFrames = player.GetPlayedFrames();
    result.playedBlocks = player.GetPlayedBlocks();
    result.automatedChanges = player.GetAutomatedChanges();
    const std::vector<ZHostedPlugin::Edit> edits = plugin.TakeEdits();
    result.edits.insert(result.edits.end(), edits.begin(), edits.end());
    for (size_t k = 1; k < instances.size(); ++k)
        result.moreEdits.push_back(instances[k]->TakeEdits());
    input.Close();
    host.Close();
    return result;
}
