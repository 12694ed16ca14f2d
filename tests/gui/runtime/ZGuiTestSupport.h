#pragma once
// Test controls and a fixture that opens windows in the offscreen window system on its virtual clock.
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/window/ZOffscreenWindowSystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace gui_test
{
// A filled rectangle that records its input and paints.
class ZTestBox : public ZControl
{
public:
    ZTestBox(ZControl* parent, const char* name, ZColor color, std::vector<std::string>* log = nullptr)
        : ZControl(parent, ZString(name, int32_t(std::char_traits<char>::length(name)))), color_(color), log_(log)
    {
    }
    void Paint(ZDrawer& drawer, const ZRect& clip) const override
    {
        ZColor color = color_;
        if (HasAnyFlag(GetStateBits(), ZControlState::Hovered) && hoverTint_)
            color = ZColor(0xFFFFFFFFu);
        drawer.FillRectangle(clip, color, ZBlendMode::Copy);
        ++paints;
        if (log_ != nullptr)
            log_->push_back("paint " + GetName().ToUTF8String());
    }
    bool OnInputEvent(const ZInputEvent& event) override
    {
        events.push_back(event);
        if (log_ != nullptr)
            log_->push_back(GetName().ToUTF8String() + " " + std::to_string(int(event.kind)));
        return handles_;
    }
    void SetHandles(bool handles) { handles_ = handles; }
    void SetHoverTint(bool tint) { hoverTint_ = tint; }
    int32_t CountOf(ZInputKind kind) const
    {
        int32_t n = 0;
        for (const ZInputEvent& e : events)
            n += e.kind == kind;
        return n;
    }

    std::vector<ZInputEvent> events;
    mutable int32_t paints = 0;

private:
    ZColor color_;
    std::vector<std::string>* log_;
    bool handles_ = true;
    bool hoverTint_ = false;
};

// A box that takes dropped files (or declines them) and records the paths that reached it.
class ZFileTaker : public ZTestBox
{
public:
    ZFileTaker(ZControl* parent, const char* name, bool takes)
        : ZTestBox(parent, name, ZColor(0xFF808080u)), takes_(takes)
    {
        AcceptDroppedFiles();
    }
    bool AcceptFiles(const std::vector<ZString>& paths) override
    {
        for (const ZString& path : paths)
            received.push_back(path.ToUTF8String());
        return takes_;
    }
    std::vector<std::string> received;

private:
    bool takes_;
};

// A box that asks for its cursor kind, or for none (its parent decides) left of deferBelowX.
class ZCursorBox : public ZTestBox
{
public:
    ZCursorBox(ZControl* parent, const char* name, ZCursorKind kind, int32_t deferBelowX = 0)
        : ZTestBox(parent, name, ZColor(0xFF808080u)), kind_(kind), deferBelowX_(deferBelowX)
    {
    }
    ZCursorKind GetCursorAt(ZPoint point) const override { return point.x < deferBelowX_ ? ZCursorKind::None : kind_; }

private:
    ZCursorKind kind_;
    int32_t deferBelowX_;
};

// The innermost shown modal window of the root (a box over a dialog over the editor), or null.
inline ZControl* ShownModal(ZWindows& root)
{
    for (auto it = root.GetOpenWindows().rbegin(); it != root.GetOpenWindows().rend(); ++it)
        if ((*it)->IsModal() && (*it)->IsWindowShown())
            return *it;
    return nullptr;
}

// Steps run from the GUI tick, one every fifth tick: the clock moves on between them, as a user's clicks do.
class ZTickScript : public ZWatchList
{
public:
    explicit ZTickScript(ZWindows& root) { root.GetTickEvent().Connect(this, &ZTickScript::OnTick); }
    void Add(std::function<void()> step) { steps_.push_back(std::move(step)); }
    void OnTick(ZEventPayload16*)
    {
        if (++ticks_ % 5 == 0 && next_ < steps_.size())
            steps_[next_++]();
    }
    size_t GetDone() const { return next_; }

private:
    std::vector<std::function<void()>> steps_;
    size_t next_ = 0;
    int32_t ticks_ = 0;
};

class ZGuiFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root_ = &ZWindows::Acquire();
        auto system = std::make_unique<ZOffscreenWindowSystem>();
        system_ = system.get();
        root_->SetWindowSystem(std::move(system));
    }
    void TearDown() override
    {
        windows_.clear();
        ZWindows::Release();
    }
    // A window control of the size, its tree built by the caller, opened and shown.
    ZControl& MakeWindow(int32_t widthPx, int32_t heightPx)
    {
        windows_.push_back(std::make_unique<ZControl>(nullptr, ZString("window")));
        ZControl& window = *windows_.back();
        window.SetRoot(root_);
        window.SetWindowControl(true);
        window.SetBounds(0, 0, widthPx, heightPx);
        return window;
    }
    uint64_t Open(ZControl& window, uint64_t parentId = 0)
    {
        ZNativeWindowOptions options;
        options.parentId = parentId;
        const uint64_t id = system_->CreateWindowFor(window, options);
        system_->ShowNativeWindow(id, true);
        window.ActivateWindow();  // a shown window takes the focus, as a window manager gives it
        return id;
    }
    // One GUI tick later, with the paint it brings.
    void Tick() { system_->AdvanceClock(root_->GetIntervalMs()); }

    ZWindows* root_ = nullptr;
    ZOffscreenWindowSystem* system_ = nullptr;
    std::vector<std::unique_ptr<ZControl>> windows_;
};
}  // namespace gui_test
