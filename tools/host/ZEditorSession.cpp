#include "tools/host/ZEditorSession.h"

#include "library/core/ZException.h"
#include "platform/x11/ZX11Connection.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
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
    ScreenInput(platform::ZX11Connection& connection, uint64_t window) : connection_(connection), window_(window) {}
    void Move(int32_t x, int32_t y)
    {
        int32_t sx = 0, sy = 0;
        connection_.GetScreenPosition(window_, sx, sy);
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
    uint64_t window_;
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

// One round of the host's loop for the editor: the automation played meanwhile, then the plug-in's loop.
void ServeEditor(ZHostedPlugin& plugin, Player& player, int32_t maxWaitMs)
{
    player.ShowAutomation();
    plugin.ServeEditor(maxWaitMs);
}

// Serves the plug-in's loop for a while (a DAW's GUI thread between user actions).
void ServeFor(ZHostedPlugin& plugin, Player& player, int32_t ms)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    do
        ServeEditor(plugin, player, 10);
    while (Clock::now() < end);
}

// The steps' pointer and keyboard input runs on a thread of its own with a connection of its own, as a user's
// hand beside the DAW: a menu or box the editor runs modally keeps the host's thread inside the plug-in, which
// serves its own loop meanwhile. Steps that call the plug-in (keys the host hands it, the parameter finder) are
// handed to the host's thread, which runs them between its calls that serve the editor.
class StepRunner
{
public:
    // input: a connection of the input's own, opened with the host's (before the plug-in touches the display).
    StepRunner(ZHostedPlugin& plugin, platform::ZX11Connection& input, uint64_t window, const ZEditorOptions& options,
               Player& player, ZEditorResult& result)
        : plugin_(plugin), input_(input), window_(window), steps_(options.steps), playRate_(options.playRate),
          player_(player), result_(result)
    {
    }
    // On the host's thread: serves the editor until every step has run.
    void Run()
    {
        std::thread hand([this] { RunInput(); });
        while (!done_.load())
        {
            ServeEditor(plugin_, player_, 10);
            RunHandedStep();
        }
        hand.join();
        if (!failure_.empty())
            FailEditor(failure_);
    }

private:
    void RunInput()
    {
        ScreenInput input(input_, window_);
        viewableBefore_ = input_.CountViewableChildren(0);
        for (const ZEditorStep& step : steps_)
        {
            switch (step.kind)
            {
            case ZEditorStep::Kind::Click:
            case ZEditorStep::Kind::RightClick:
            {
                const int32_t button = step.kind == ZEditorStep::Kind::Click ? 1 : 3;
                input.Move(step.x, step.y);
                Pause(30);
                input.Button(true, button);
                Pause(30);
                input.Button(false, button);
                Pause(60);
                break;
            }
            case ZEditorStep::Kind::Drag:
            {
                input.Move(step.x, step.y);
                Pause(30);
                input.Button(true);
                Pause(30);
                constexpr int32_t kSteps = 10;
                for (int32_t i = 1; i <= kSteps; ++i)
                {
                    input.Move(step.x + step.dx * i / kSteps, step.y + step.dy * i / kSteps);
                    Pause(20);
                }
                input.Button(false);
                Pause(60);
                break;
            }
            case ZEditorStep::Kind::Move:
                input.Move(step.x, step.y);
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
                for (int32_t waited = 0; waited < step.ms; waited += 10)
                {
                    if (input_.CountChildren(0) == result_.topLevelBefore + step.dx &&
                        input_.CountViewableChildren(0) == viewableBefore_ + step.dx)
                        break;
                    Pause(10);
                }
                break;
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
                result_.topLevelAtScreens.push_back(input_.CountChildren(0));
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
        if (step->kind == ZEditorStep::Kind::Key)
        {
            const bool used = plugin_.SendEditorKey(step->character, step->virtualKey);
            std::lock_guard<std::mutex> lock(mutex_);
            result_.keysUsed.push_back(used);
        }
        else
        {
            const int32_t found = plugin_.FindEditorParameter(step->x, step->y);
            std::lock_guard<std::mutex> lock(mutex_);
            result_.found.push_back(found);
        }
    }

    ZHostedPlugin& plugin_;
    platform::ZX11Connection& input_;
    uint64_t window_;
    const std::vector<ZEditorStep>& steps_;
    double playRate_;
    Player& player_;
    ZEditorResult& result_;
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    std::condition_variable handedDone_;
    const ZEditorStep* handed_ = nullptr;
    std::string failure_;
    int32_t viewableBefore_ = 0;
};
}  // namespace

ZEditorResult RunEditorSession(ZHostedPlugin& plugin, const ZEditorOptions& options)
{
    ZEditorResult result;
    if (!plugin.GetEditorSize(result.reportedWidth, result.reportedHeight) || result.reportedWidth <= 0 ||
        result.reportedHeight <= 0)
        FailEditor("The plug-in has no editor.");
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
        // The DAW's window that holds the editor, sized to what the plug-in reported.
        platform::ZX11WindowSpec spec;
        spec.widthPx = result.reportedWidth;
        spec.heightPx = result.reportedHeight;
        spec.toolWindow = false;
        spec.title = "Aurovane render host";
        const uint64_t window = host.CreateWindow(spec);
        if (window == 0)
            FailEditor("The host's window could not be created.");
        host.ShowWindow(window, true);
        host.Sync();
        const Clock::time_point opening = Clock::now();
        if (!plugin.OpenEditor(window))
        {
            host.DestroyWindow(window);
            FailEditor("The plug-in did not open its editor.");
        }
        if (cycle == 0)
        {
            // The first frame: served until the editor has painted into the window (five seconds at most).
            while (!ShowsAFrame(host, window, result.reportedWidth, result.reportedHeight) &&
                   MillisecondsSince(opening) < 5000)
                ServeEditor(plugin, player, 1);
            result.firstFrameMs = MillisecondsSince(opening);
            result.playedAtFirstFrame = player.GetPlayedFrames();
            result.childWindows = host.CountChildren(window);
            result.topLevelBefore = host.CountChildren(0);
            StepRunner(plugin, input, window, options, player, result).Run();
            ServeFor(plugin, player, options.openMs);
            int32_t requestedWidth = 0, requestedHeight = 0;
            plugin.GetRequestedEditorSize(requestedWidth, requestedHeight);
            result.windowWidth = requestedWidth > 0 ? requestedWidth : result.reportedWidth;
            result.windowHeight = requestedHeight > 0 ? requestedHeight : result.reportedHeight;
            if (!options.screenshot.empty())
            {
                if (!host.CaptureWindow(window, result.screenshot, result.screenshotWidth, result.screenshotHeight))
                    FailEditor("The host's window could not be captured.");
                SaveRGBPicture(options.screenshot, result.screenshot, result.screenshotWidth, result.screenshotHeight);
            }
        }
        else
            ServeFor(plugin, player, 20);
        plugin.CloseEditor();
        host.Sync();
        result.childWindowsAfterClose = host.CountChildren(window);
        host.DestroyWindow(window);
        host.Sync();
    }
    player.Stop();
    result.playedFrames = player.GetPlayedFrames();
    result.playedBlocks = player.GetPlayedBlocks();
    result.automatedChanges = player.GetAutomatedChanges();
    const std::vector<ZHostedPlugin::Edit> edits = plugin.TakeEdits();
    result.edits.insert(result.edits.end(), edits.begin(), edits.end());
    input.Close();
    host.Close();
    return result;
}
