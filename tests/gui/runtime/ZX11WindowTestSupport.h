#pragma once
// The fixture of the tests in real X11 windows of a private Xvfb server: a window system on the server, a
// second connection that plays the host, and a small scene of boxes.
#include "library/gui/window/ZTimer.h"
#include "library/gui/window/x11/ZX11WindowSystem.h"
#include "platform/x11/ZX11Connection.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"
#include "tests/support/ZX11ServerTest.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace gui_test
{
// Keysyms of the keys the tests press (X's own numbers).
constexpr uint32_t kKeysymA = 0x61;
constexpr uint32_t kKeysymTab = 0xFF09;
constexpr uint32_t kKeysymEacute = 0xE9;

// Runs body on this thread while a second thread serves the owner's connection, as another process would
// (bounded: it stops when body returns, or after ten seconds).
inline void WhileServing(platform::ZX11Connection& owner, const std::function<void()>& body)
{
    std::atomic<bool> stop{false};
    std::thread serving(
        [&]
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            ZNativeEvent event;
            while (!stop.load() && std::chrono::steady_clock::now() < end)
            {
                while (owner.NextEvent(event))
                {
                }
                owner.Wait(20);
            }
        });
    body();
    stop.store(true);
    owner.Wake();
    serving.join();
}

// Runs a check at every GUI tick (real time here).
class ZX11TickProbe : public ZWatchList
{
public:
    ZX11TickProbe(ZWindows& root, std::function<void()> probe) : probe_(std::move(probe))
    {
        root.GetTickEvent().Connect(this, &ZX11TickProbe::OnTick);
    }
    void OnTick(ZEventPayload16*)
    {
        ++ticks;
        probe_();
    }
    int32_t ticks = 0;

private:
    std::function<void()> probe_;
};

// Ends its window's modal run with a result when the left button goes up over it.
class ZX11EndBox : public ZTestBox
{
public:
    ZX11EndBox(ZControl* parent, ZControl& window, int32_t result)
        : ZTestBox(parent, "end", ZColor(0xFF40A060u)), window_(window), result_(result)
    {
    }
    bool OnInputEvent(const ZInputEvent& event) override
    {
        ZTestBox::OnInputEvent(event);
        if (event.kind == ZInputKind::MouseUp && event.button == ZMouseButton::Left)
            window_.EndModal(result_);
        return true;
    }

private:
    ZControl& window_;
    int32_t result_;
};

struct X11Scene
{
    ZTestBox* background;
    ZTestBox* left;
    ZTestBox* right;
    ZTestBox* inner;
};

inline X11Scene BuildScene(ZControl& window)
{
    X11Scene s{};
    s.background = new ZTestBox(&window, "background", ZColor(0xFF1E2430u));
    s.background->SetBounds(0, 0, window.GetWidth(), window.GetHeight());
    s.background->SetHandles(false);
    s.left = new ZTestBox(s.background, "left", ZColor(0xFFD04830u));
    s.left->SetBounds(10, 10, 60, 40);
    s.right = new ZTestBox(s.background, "right", ZColor(0xFF3078D0u));
    s.right->SetBounds(90, 10, 60, 40);
    s.inner = new ZTestBox(s.right, "inner", ZColor(0xFFF0C040u));
    s.inner->SetBounds(20, 25, 60, 30);  // cut off by right
    for (ZTestBox* box : {s.left, s.right})
        box->SetFocusable(true);
    return s;
}

class X11WindowTest : public testsupport::X11ServerTest
{
protected:
    void SetUp() override
    {
        if (server_ == nullptr)
            GTEST_SKIP() << "no X server for the window tests: " << reason_;
        root_ = &ZWindows::Acquire();
        auto system = std::make_unique<ZX11WindowSystem>();
        std::string error;
        ASSERT_TRUE(system->Open(server_->GetDisplayName(), error)) << error;
        system_ = system.get();
        root_->SetWindowSystem(std::move(system));
        std::string hostError;
        ASSERT_TRUE(host_.Open(server_->GetDisplayName(), hostError)) << hostError;
    }
    void TearDown() override
    {
        windows_.clear();
        host_.Close();
        if (root_ != nullptr)
            ZWindows::Release();
    }
    ZControl& MakeWindow(int32_t widthPx, int32_t heightPx)
    {
        windows_.push_back(std::make_unique<ZControl>(nullptr, ZString("window")));
        ZControl& window = *windows_.back();
        window.SetRoot(root_);
        window.SetBounds(0, 0, widthPx, heightPx);
        return window;
    }
    // Serves the window system until the condition holds (false after five seconds of real time).
    bool RunUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            system_->RunOnce(50);
        }
        return true;
    }
    // Runs until the window presented again and no paint is waiting.
    bool RunUntilPainted(ZControl& window)
    {
        const int32_t before = system_->GetPresentCount();
        return RunUntil([&] { return system_->GetPresentCount() > before && !window.HasPendingFlush(); });
    }
    void ClickAt(uint64_t id, int32_t x, int32_t y, int32_t button = 1)
    {
        int32_t sx = 0, sy = 0;
        ASSERT_TRUE(host_.GetScreenPosition(id, sx, sy));
        host_.FakeMotion(sx + x, sy + y);
        host_.FakeButton(button, true);
        host_.FakeButton(button, false);
    }

    ZWindows* root_ = nullptr;
    ZX11WindowSystem* system_ = nullptr;
    platform::ZX11Connection host_;  // plays the host: foreign windows, XTest input, screenshots
    std::vector<std::unique_ptr<ZControl>> windows_;
};
}  // namespace gui_test
