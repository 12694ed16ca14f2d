#include "tools/host/ZEditorSession.h"

#include "library/core/ZException.h"
#include "platform/x11/ZX11Connection.h"

#include <chrono>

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

// Serves the plug-in's loop for a while (a DAW's GUI thread between user actions).
void ServeFor(ZHostedPlugin& plugin, int32_t ms)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    do
        plugin.ServeEditor(10);
    while (Clock::now() < end);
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
    ScreenInput(platform::ZX11Connection& host, uint64_t window) : host_(host), window_(window) {}
    void Move(int32_t x, int32_t y)
    {
        int32_t sx = 0, sy = 0;
        host_.GetScreenPosition(window_, sx, sy);
        host_.FakeMotion(sx + x, sy + y);
        host_.Flush();
    }
    void Button(bool down)
    {
        host_.FakeButton(1, down);
        host_.Flush();
    }

private:
    platform::ZX11Connection& host_;
    uint64_t window_;
};

void RunSteps(ZHostedPlugin& plugin, platform::ZX11Connection& host, uint64_t window,
              const std::vector<ZEditorStep>& steps, ZEditorResult& result)
{
    ScreenInput input(host, window);
    for (const ZEditorStep& step : steps)
        switch (step.kind)
        {
        case ZEditorStep::Kind::Click:
            input.Move(step.x, step.y);
            ServeFor(plugin, 30);
            input.Button(true);
            ServeFor(plugin, 30);
            input.Button(false);
            ServeFor(plugin, 60);
            break;
        case ZEditorStep::Kind::Drag:
        {
            input.Move(step.x, step.y);
            ServeFor(plugin, 30);
            input.Button(true);
            ServeFor(plugin, 30);
            constexpr int32_t kSteps = 10;
            for (int32_t i = 1; i <= kSteps; ++i)
            {
                input.Move(step.x + step.dx * i / kSteps, step.y + step.dy * i / kSteps);
                ServeFor(plugin, 20);
            }
            input.Button(false);
            ServeFor(plugin, 60);
            break;
        }
        case ZEditorStep::Kind::Key:
            result.keysUsed.push_back(plugin.SendEditorKey(step.character, step.virtualKey));
            ServeFor(plugin, 30);
            break;
        case ZEditorStep::Kind::Wait:
            ServeFor(plugin, step.ms);
            break;
        case ZEditorStep::Kind::Find:
            result.found.push_back(plugin.FindEditorParameter(step.x, step.y));
            break;
        }
}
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
                plugin.ServeEditor(1);
            result.firstFrameMs = MillisecondsSince(opening);
            result.childWindows = host.CountChildren(window);
            RunSteps(plugin, host, window, options.steps, result);
            ServeFor(plugin, options.openMs);
            int32_t requestedWidth = 0, requestedHeight = 0;
            plugin.GetRequestedEditorSize(requestedWidth, requestedHeight);
            result.windowWidth = requestedWidth > 0 ? requestedWidth : result.reportedWidth;
            result.windowHeight = requestedHeight > 0 ? requestedHeight : result.reportedHeight;
            if (!options.screenshot.empty())
            {
                std::vector<uint32_t> pixels;
                int32_t w = 0, h = 0;
                if (!host.CaptureWindow(window, pixels, w, h))
                    FailEditor("The host's window could not be captured.");
                SaveRGBPicture(options.screenshot, pixels, w, h);
            }
        }
        else
            ServeFor(plugin, 20);
        plugin.CloseEditor();
        host.Sync();
        result.childWindowsAfterClose = host.CountChildren(window);
        host.DestroyWindow(window);
        host.Sync();
    }
    const std::vector<ZHostedPlugin::Edit> edits = plugin.TakeEdits();
    result.edits.insert(result.edits.end(), edits.begin(), edits.end());
    host.Close();
    return result;
}
