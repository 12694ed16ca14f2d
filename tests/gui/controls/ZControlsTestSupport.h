#pragma once
// The standard controls' tests: windows in the offscreen system painted by the built-in style, descriptions
// parsed from text, XML written back as compact text, and input injected as the X11 translation delivers it.
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/controls/lists/ZTreeItem.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/io/xml/ZXMLWriter.h"
#include "tests/gui/styles/ZStyleSheetSupport.h"
#include "tests/gui/styles/ZStyleTestSupport.h"
#include "tests/support/ZTestPng.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace controls_test
{
inline void Parse(ZXMLNode& root, const std::string& text)
{
    ZMemoryStream source;
    source.AttachMemory(const_cast<char*>(text.data()), int64_t(text.size()));
    ZXMLDocument::Load(root, source);
}

// The element as compact XML text.
inline std::string ToText(const ZXMLNode& node)
{
    ZMemoryStream target;
    SaveXMLText(node, target, false, true);
    std::string text(reinterpret_cast<const char*>(target.GetData()), size_t(target.GetSize()));
    if (text.rfind("<?xml", 0) == 0)
        text.erase(0, text.find("?>") + 2);
    std::erase(text, '\n');
    return text;
}

// Counts the payloads an event delivers (queued ones at the next tick) and keeps the last.
template <class Event>
class EventCounter : public ZWatchList
{
public:
    explicit EventCounter(Event& event) { event.Connect(this, &EventCounter::OnEvent); }
    ~EventCounter() override { NotifyDestroyed(); }
    void OnEvent(typename Event::PayloadType* payload)
    {
        ++count;
        last = *payload;
    }
    int32_t count = 0;
    typename Event::PayloadType last{};
};

// Writes the picture as name.png into AUROVANE_SCREENSHOT_DIR when it is set (to be looked at), opaque.
inline void SaveScreenshot(const ZBitmap& bitmap, const std::string& name)
{
    const char* folder = std::getenv("AUROVANE_SCREENSHOT_DIR");
    if (folder == nullptr || bitmap.GetPixels() == nullptr)
        return;
    testsupport::TestPicture picture{bitmap.GetWidth(), bitmap.GetHeight(), {}};
    picture.pixels.assign(bitmap.GetPixels(), bitmap.GetPixels() + size_t(bitmap.GetWidth()) * bitmap.GetHeight());
    for (uint32_t& p : picture.pixels)
        p |= 0xFF000000u;
    testsupport::WritePng((std::filesystem::path(folder) / (name + ".png")).string(), picture);
}

inline ZString Text(const char* text) { return ZString(text, int32_t(std::char_traits<char>::length(text))); }

// A new child item of the text under parent.
inline ZTreeItem& Add(ZTreeItem& parent, const char* text)
{
    return parent.AddChild(std::make_unique<ZTreeItem>(Text(text)));
}

// Windows painted by the built-in style at scale 1.
class StyledFixture : public styletest::StyleGuiFixture
{
protected:
    void SetUp() override
    {
        StyleGuiFixture::SetUp();
        style_ = stylesheet::MakeBuiltInStyle(1.0);
    }
    void TearDown() override
    {
        for (auto& window : windows_)
            window->GetPaintHook().SetStyle(nullptr);
        ZWindowPaintHook::Standard().SetStyle(nullptr);
        StyleGuiFixture::TearDown();
    }
    void ReleaseStyles() override { style_.reset(); }
    // A window of the size with the style, not yet opened.
    ZControl& StyledWindow(int32_t widthPx, int32_t heightPx)
    {
        ZControl& window = MakeWindow(widthPx, heightPx);
        window.SetControlType(ZControlType::Window);
        window.GetPaintHook().SetStyle(style_.get());
        return window;
    }
    // Opens the window with the style on its own paint hook, lays it out and paints it.
    uint64_t OpenStyled(ZControl& window)
    {
        const uint64_t id = Open(window);
        window.GetPaintHook().SetStyle(style_.get());
        window.Relayout();
        window.Invalidate();
        Tick();
        return id;
    }
    void Click(uint64_t id, int32_t x, int32_t y, uint32_t modifiers = 0)
    {
        system_->InjectMouse(id, ZNativeEventKind::MouseMove, x, y, ZMouseButton::None, modifiers);
        system_->InjectMouse(id, ZNativeEventKind::ButtonDown, x, y, ZMouseButton::Left, modifiers);
        system_->InjectMouse(id, ZNativeEventKind::ButtonUp, x, y, ZMouseButton::Left, modifiers);
        system_->ProcessPendingMessages();
    }
    void Key(uint64_t id, int32_t virtualKey, uint32_t modifiers = 0)
    {
        system_->InjectKey(id, virtualKey, modifiers);
        system_->ProcessPendingMessages();
    }
    void Wheel(uint64_t id, int32_t x, int32_t y, int32_t delta, uint32_t modifiers = 0)
    {
        ZNativeEvent event;
        event.kind = ZNativeEventKind::Wheel;
        event.windowId = id;
        event.x = x;
        event.y = y;
        event.wheelDelta = delta;
        event.modifiers = modifiers;
        system_->InjectEvent(event);
        system_->ProcessPendingMessages();
    }

    std::unique_ptr<ZTexturedStyle> style_;
};
}  // namespace controls_test
