// The window state operations of ZControl and the text values of positions and sizes.
#include "library/gui/runtime/ZWindowState.h"

#include "library/core/ZException.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/runtime/ZModule.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
// Positions and sizes beyond any screen, from a damaged file, are held here so that no sum overflows.
constexpr int32_t kWindowStateLimit = 1000000;

int32_t ClampStateValue(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, -kWindowStateLimit, kWindowStateLimit));
}

int32_t RoundStateValue(double value) { return ClampStateValue(int64_t(std::llround(value))); }

std::optional<ZString> StateAttribute(ZXMLNode& node, const char* name)
{
    const ZXMLKey key{ZString::FromCString(name)};
    if (!node.HasAttribute(key))
        return std::nullopt;
    return node.GetAttributeText(key, ZString());
}

// A name that stays one file inside the data folder whatever the description calls the window.
ZString StateFileSafeName(const ZString& name)
{
    ZString safe;
    for (int32_t i = 0; i < name.Length(); ++i)
    {
        const char16_t c = name.At(i);
        const bool bad = c < 0x20 || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
                         c == u'<' || c == u'>' || c == u'|';
        safe += bad ? u'_' : c;
    }
    if (safe == ZString(".") || safe == ZString(".."))
        safe = ZString("_");
    return safe;
}
}  // namespace

ZWindowState::ZWindowState(std::pair<int32_t, int32_t> value)
{
    text_ = ZString::FromInteger(value.first);
    text_ += u',';
    text_ += ZString::FromInteger(value.second);
}

std::pair<int32_t, int32_t> ZWindowState::Parse(const ZString& text)
{
    int32_t values[2] = {0, 0};
    int32_t at = 0;
    const int32_t length = text.Length();
    for (int32_t field = 0; field < 2; ++field)
    {
        while (at < length && (text.At(at) == u' ' || text.At(at) == u'\t'))
            ++at;
        bool negative = false;
        if (at < length && (text.At(at) == u'-' || text.At(at) == u'+'))
            negative = text.At(at++) == u'-';
        int64_t value = 0;
        bool digits = false;
        while (at < length && text.At(at) >= u'0' && text.At(at) <= u'9')
        {
            value = std::min<int64_t>(value * 10 + (text.At(at++) - u'0'), int64_t(1) << 40);
            digits = true;
        }
        if (!digits)
            break;
        values[field] = ClampStateValue(negative ? -value : value);
        while (at < length && (text.At(at) == u' ' || text.At(at) == u'\t'))
            ++at;
        if (field == 0 && (at >= length || (text.At(at) != u',' && text.At(at) != u';')))
            break;
        ++at;
    }
    return {values[0], values[1]};
}

bool ZControl::StoreWindowState(ZXMLNode& node)
{
    ZWindowStateOptions& o = windowState_;
    bool written = false;
    if (o.collapsable)
    {
        node.SetAttribute(ZXMLKey("collapsed"), ZVariant(collapsed_));
        written = true;
    }
    if (isWindow_)
    {
        if (o.saveWindowPos)
        {
            node.SetAttribute(ZXMLKey("WindowPos"), ZVariant(ZWindowState({x_, y_}).GetText()));
            written = true;
        }
        if (o.saveWindowSize)
        {
            const double scale = o.scale > 0 ? o.scale : 1.0;
            const int32_t w = RoundStateValue(GetEffectiveWidth() / scale);
            const int32_t h = RoundStateValue(GetEffectiveHeight() / scale);
            node.SetAttribute(ZXMLKey("WindowSize"), ZVariant(ZWindowState({w, h}).GetText()));
            ZWindowSystem* system = root_ != nullptr ? root_->GetWindowSystem() : nullptr;
            if (nativeId_ != 0 && system != nullptr && system->IsMaximized(nativeId_))
                node.SetAttribute(ZXMLKey("maximized"), ZVariant(int32_t(1)));
            else
                node.RemoveAttribute(ZXMLKey("maximized"));
        }
    }
    if (o.saveSubControlState)
    {
        for (const ZStateBinding& binding : o.bindings)
            if (binding.keepsState && binding.value != nullptr && !binding.key.IsEmpty())
                node.SetAttribute(ZXMLKey(binding.key), ZVariant(*binding.value));
        for (ZControl* child : children_)
        {
            if (!child->windowState_.enableSaveState || child->name_.IsEmpty())
                continue;
            ZXMLNode& element = node.SubItem(child->name_);
            if (child->StoreWindowState(element))
                written = true;
            else
                element.Delete();
        }
    }
    return written;
}

void ZControl::LoadWindowState(ZXMLNode& node)
{
    ZWindowStateOptions& o = windowState_;
    if (o.collapsable)
    {
        const auto collapsed = StateAttribute(node, "collapsed");
        SetCollapsed(collapsed.has_value() && ZVariant(*collapsed).ToBool(), collapsedWidth_, collapsedHeight_);
    }
    if (o.saveSubControlState)
        for (ZStateBinding& binding : o.bindings)
        {
            if (!binding.keepsState || binding.value == nullptr || binding.key.IsEmpty())
                continue;
            binding.loaded = true;
            if (const auto text = StateAttribute(node, binding.key.ToUTF8String().c_str()))
            {
                const bool value = ZVariant(*text).ToBool();
                if (*binding.value != value)
                    *binding.value = value;
            }
        }
    if (isWindow_ && (o.saveWindowPos || o.saveWindowSize))
    {
        ZWindowSystem* system = root_ != nullptr ? root_->GetWindowSystem() : nullptr;
        const double scale = o.scale > 0 ? o.scale : 1.0;
        const auto maximized = StateAttribute(node, "maximized");
        if (o.maximizeButton && !collapsed_ && o.resizableX && o.resizableY && maximized.has_value() &&
            ZVariant(*maximized).ToInt32() != 0)
        {
            if (nativeId_ != 0 && system != nullptr)
            {
                SetCapture(nullptr);
                system->SetMouseCapture(nativeId_, false);
                system->MaximizeWindow(nativeId_);
            }
        }
        else if (const auto position = StateAttribute(node, "WindowPos");
                 position || (o.saveWindowSize && StateAttribute(node, "WindowSize")))
        {
            // Saved without its place (an editor in a host's window, whose place the host owns): the size alone
            // comes back, where the window stands.
            const auto [x, y] = position ? ZWindowState::Parse(*position) : std::pair<int32_t, int32_t>{x_, y_};
            if (!o.layoutDone)
                Relayout();
            int64_t left = x, top = y, right = 0, bottom = 0;
            if (const auto size = StateAttribute(node, "WindowSize"))
            {
                const auto [w, h] = ZWindowState::Parse(*size);
                right = left + RoundStateValue(w * scale) - 1;
                bottom = top + RoundStateValue(h * scale) - 1;
            }
            else
            {
                right = left + width_ - 1;
                bottom = top + height_ - 1;
            }
            const ZPoint at{x, y};
            ZRect area{0, 0, 1919, 1079};
            if (system != nullptr)
                area = system->GetPointMonitorRect(&at);
            // Without a saved place the window is not moved: only its size keeps to the area.
            if (!position)
                area = ZRect{int32_t(left), int32_t(top), int32_t(left) + (area.right - area.left),
                             int32_t(top) + (area.bottom - area.top)};
            else
                SetCentreOnOpen(false);  // the place the user left it in wins over centring
            if (right > area.right)
            {
                left -= right - area.right;
                right = area.right;
            }
            if (left < area.left)
            {
                right += area.left - left;
                left = area.left;
            }
            if (bottom > area.bottom)
            {
                top -= bottom - area.bottom;
                bottom = area.bottom;
            }
            if (top < area.top)
            {
                bottom += area.top - top;
                top = area.top;
            }
            const int64_t areaWidth = int64_t(area.right) - area.left + 1;
            const int64_t areaHeight = int64_t(area.bottom) - area.top + 1;
            int32_t width = int32_t(std::max<int64_t>(0, std::min(right - left + 1, areaWidth)));
            int32_t height = int32_t(std::max<int64_t>(0, std::min(bottom - top + 1, areaHeight)));
            if (collapsed_)
            {
                width = std::max(width, collapsedWidth_);
                height = collapsedHeight_;
            }
            // The client size keeps to the minimum size.
            width = std::max(width, GetRequiredWidth());
            if (!collapsed_)
                height = std::max(height, GetRequiredHeight());
            SetBounds(int32_t(left), int32_t(top), width, height);
            Relayout();
            if (nativeId_ != 0 && system != nullptr)
                system->SetNativeBounds(nativeId_, x_, y_, GetEffectiveWidth(), GetEffectiveHeight());
        }
        o.stateApplied = true;
    }
    if (o.saveSubControlState)
        for (ZControl* child : children_)
        {
            if (!child->windowState_.enableSaveState || child->name_.IsEmpty())
                continue;
            if (ZXMLNode* element = node.FindSubItem(child->name_))
                child->LoadWindowState(*element);
            else
                child->StoreSubControlState();
        }
}

void ZControl::StoreSubControlState()
{
    for (ZControl* child : children_)
        if (child->windowState_.enableSaveState && !child->name_.IsEmpty())
            child->StoreSubControlState();
}

ZString ZControl::GetWindowStateFileName() const
{
    ZString file = ZString("Window_");
    file += StateFileSafeName(name_);
    file += ZString(".winstate");
    if (windowState_.module != nullptr)
        return ZModule::GetDataPath_File_User(*windowState_.module, file, false);
    return ZModule::GetDataPath_File_UserShared(file, false);
}

int32_t ZControl::SaveControlState()
{
    try
    {
        ZXMLNode document(ZString("ControlState"));
        StoreWindowState(document);
        ZXMLDocument::SaveToFile(document, GetWindowStateFileName(), true);
        return 0;
    }
    catch (const ZException&)
    {
        return 1;
    }
}

bool ZControl::LoadWindowStateFile()
{
    windowState_.stateFileRead = true;
    try
    {
        const ZString path = GetWindowStateFileName();
        if (!IsExistingFile(path))
            return false;
        ZXMLNode document;
        ZXMLDocument::LoadFromFile(document, path);
        LoadWindowState(document);
        return true;
    }
    catch (const ZException&)
    {
        // A damaged or foreign file: the window opens as it would without one.
        return false;
    }
}

void ZControl::StoreStateToXML(ZXMLNode& node)
{
    const bool previous = windowState_.saveSubControlState;
    windowState_.saveSubControlState = true;
    try
    {
        StoreWindowState(node.SubItem(ZString("state")));
    }
    catch (...)
    {
        windowState_.saveSubControlState = previous;
        throw;
    }
    windowState_.saveSubControlState = previous;
}

void ZControl::LoadStateFromXML(ZXMLNode& node)
{
    ZWindowStateOptions& o = windowState_;
    const bool wasOpen = open_;
    const bool collapsed = collapsed_;
    const bool saveSub = o.saveSubControlState, savePos = o.saveWindowPos, saveSize = o.saveWindowSize;
    open_ = false;
    o.saveSubControlState = true;
    o.saveWindowPos = false;
    o.saveWindowSize = false;
    const auto restore = [&]
    {
        o.saveSubControlState = saveSub;
        o.saveWindowPos = savePos;
        o.saveWindowSize = saveSize;
        open_ = wasOpen;
    };
    try
    {
        // A missing element loads as an empty one; the tree being loaded stays as it is.
        const ZString stateName("state");
        ZXMLNode missing(stateName);
        ZXMLNode* const state = node.FindSubItem(stateName);
        LoadWindowState(state != nullptr ? *state : missing);
    }
    catch (...)
    {
        restore();
        throw;
    }
    SetCollapsed(collapsed, collapsedWidth_, collapsedHeight_);
    restore();
    Invalidate();
    if (open_ && IsShownInTree())
    {
        Relayout();
        Invalidate();
    }
}
