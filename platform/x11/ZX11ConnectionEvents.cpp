// X events into neutral events: pointer, keys (keysyms to Windows virtual-key codes, text to UTF-16), focus, exposure,
// size and close.
#include "platform/x11/ZX11Connection.h"

#include "platform/x11/ZX11ConnectionState.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>

namespace platform
{
namespace
{
struct KeyMapping
{
    KeySym keysym;
    int32_t virtualKey;
};
constexpr KeyMapping kKeys[] = {
    {XK_BackSpace, 0x08},  {XK_Tab, 0x09},          {XK_ISO_Left_Tab, 0x09}, {XK_Return, 0x0D},
    {XK_KP_Enter, 0x0D},   {XK_Shift_L, 0x10},      {XK_Shift_R, 0x10},      {XK_Control_L, 0x11},
    {XK_Control_R, 0x11},  {XK_Alt_L, 0x12},        {XK_Alt_R, 0x12},        {XK_Pause, 0x13},
    {XK_Caps_Lock, 0x14},  {XK_Escape, 0x1B},       {XK_space, 0x20},        {XK_Prior, 0x21},
    {XK_Next, 0x22},       {XK_End, 0x23},          {XK_Home, 0x24},         {XK_Left, 0x25},
    {XK_Up, 0x26},         {XK_Right, 0x27},        {XK_Down, 0x28},         {XK_Insert, 0x2D},
    {XK_Delete, 0x2E},     {XK_KP_Multiply, 0x6A},  {XK_KP_Add, 0x6B},       {XK_KP_Subtract, 0x6D},
    {XK_KP_Decimal, 0x6E}, {XK_KP_Divide, 0x6F},    {XK_Num_Lock, 0x90},     {XK_Scroll_Lock, 0x91},
    {XK_semicolon, 0xBA},  {XK_equal, 0xBB},        {XK_comma, 0xBC},        {XK_minus, 0xBD},
    {XK_period, 0xBE},     {XK_slash, 0xBF},        {XK_grave, 0xC0},        {XK_bracketleft, 0xDB},
    {XK_backslash, 0xDC},  {XK_bracketright, 0xDD}, {XK_apostrophe, 0xDE},
};

int32_t VirtualKeyOf(KeySym keysym)
{
    if (keysym >= XK_a && keysym <= XK_z)
        return int32_t('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z)
        return int32_t('A' + (keysym - XK_A));
    if (keysym >= XK_0 && keysym <= XK_9)
        return int32_t('0' + (keysym - XK_0));
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return int32_t(0x60 + (keysym - XK_KP_0));
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return int32_t(0x70 + (keysym - XK_F1));
    for (const KeyMapping& m : kKeys)
        if (m.keysym == keysym)
            return m.virtualKey;
    return 0;
}

uint32_t ModifiersOf(unsigned int state)
{
    uint32_t modifiers = 0;
    if (state & Button1Mask)
        modifiers |= kModifierLeft;
    if (state & Button2Mask)
        modifiers |= kModifierMiddle;
    if (state & Button3Mask)
        modifiers |= kModifierRight;
    if (state & ControlMask)
        modifiers |= kModifierCtrl;
    if (state & Mod1Mask)
        modifiers |= kModifierAlt;
    if (state & ShiftMask)
        modifiers |= kModifierShift;
    return modifiers;
}

uint32_t ButtonModifier(unsigned int button)
{
    return button == 1 ? kModifierLeft : button == 2 ? kModifierMiddle : button == 3 ? kModifierRight : 0;
}

// UTF-8 to UTF-16 units.
void AppendUTF16(const char* text, int length, std::vector<char16_t>& out)
{
    for (int i = 0; i < length;)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t code = c;
        int extra = 0;
        if (c >= 0xF0)
            code = c & 0x07, extra = 3;
        else if (c >= 0xE0)
            code = c & 0x0F, extra = 2;
        else if (c >= 0xC0)
            code = c & 0x1F, extra = 1;
        if (i + extra >= length)
            break;  // a cut sequence
        for (int k = 1; k <= extra; ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += extra + 1;
        if (code >= 0x10000)
        {
            code -= 0x10000;
            out.push_back(char16_t(0xD800 + (code >> 10)));
            out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
        }
        else
            out.push_back(char16_t(code));
    }
}
}  // namespace

bool ZX11Connection::NextEvent(ZNativeEvent& out)
{
    State& s = *state_;
    while (s.queued.empty() && IsOpen() && EventsWaiting())
    {
        XEvent xe;
        XNextEvent(s.display, &xe);
        if (XFilterEvent(&xe, None))
            continue;
        ZNativeEvent e;
        e.windowId = uint64_t(xe.xany.window);
        switch (xe.type)
        {
        case Expose:
            e.kind = ZNativeEventKind::Paint;
            e.x = xe.xexpose.x;
            e.y = xe.xexpose.y;
            e.width = xe.xexpose.width;
            e.height = xe.xexpose.height;
            s.queued.push_back(e);
            break;
        case ConfigureNotify:
        {
            auto& size = s.sizes[xe.xconfigure.window];
            if (size.first == xe.xconfigure.width && size.second == xe.xconfigure.height)
                break;
            size = {xe.xconfigure.width, xe.xconfigure.height};
            e.kind = ZNativeEventKind::Resize;
            e.width = xe.xconfigure.width;
            e.height = xe.xconfigure.height;
            s.queued.push_back(e);
            break;
        }
        case SelectionRequest:
            AnswerSelectionRequest(&xe.xselectionrequest);
            break;
        case SelectionClear:
            if (xe.xselectionclear.selection == s.clipboard && xe.xselectionclear.window == s.selectionWindow)
                s.clipboardData.clear();
            break;
        case SelectionNotify:
            ReceiveDroppedFiles(&xe.xselection);
            break;
        case ClientMessage:
            if (HandleDragMessage(&xe.xclient))
                break;
            if (Atom(xe.xclient.data.l[0]) == s.deleteWindow)
            {
                e.kind = ZNativeEventKind::Close;
                s.queued.push_back(e);
            }
            break;
        case MotionNotify:
            if (s.warpWindow == xe.xmotion.window && xe.xmotion.x == s.warpX && xe.xmotion.y == s.warpY)
            {
                s.warpWindow = 0;
                break;
            }
            e.kind = ZNativeEventKind::MouseMove;
            e.x = xe.xmotion.x;
            e.y = xe.xmotion.y;
            e.modifiers = ModifiersOf(xe.xmotion.state);
            e.timeMs = xe.xmotion.time;
            s.queued.push_back(e);
            break;
        case ButtonPress:
        case ButtonRelease:
        {
            const unsigned int button = xe.xbutton.button;
            e.x = xe.xbutton.x;
            e.y = xe.xbutton.y;
            e.timeMs = xe.xbutton.time;
            // The state is the one before the event: the pressed or released button is added or taken away.
            uint32_t modifiers = ModifiersOf(xe.xbutton.state);
            if (button == 4 || button == 5)
            {
                if (xe.type == ButtonRelease)
                    break;
                e.kind = ZNativeEventKind::Wheel;
                e.wheelDelta = button == 4 ? 120 : -120;
                e.modifiers = modifiers;
                s.queued.push_back(e);
                break;
            }
            if (button > 3)
                break;
            e.button = button == 1 ? ZMouseButton::Left : button == 2 ? ZMouseButton::Middle : ZMouseButton::Right;
            if (xe.type == ButtonPress)
                modifiers |= ButtonModifier(button);
            else
                modifiers &= ~ButtonModifier(button);
            e.modifiers = modifiers;
            e.kind = xe.type == ButtonPress ? ZNativeEventKind::ButtonDown : ZNativeEventKind::ButtonUp;
            s.queued.push_back(e);
            break;
        }
        case LeaveNotify:
            if (xe.xcrossing.mode != NotifyNormal)
                break;
            e.kind = ZNativeEventKind::MouseLeave;
            e.x = xe.xcrossing.x;
            e.y = xe.xcrossing.y;
            s.queued.push_back(e);
            break;
        case FocusIn:
        case FocusOut:
        {
            // Keyboard grabs (a window manager's or a menu's) lend the focus for a moment; moves inside our
            // window and the pointer-root bookkeeping are no change of the window's focus either.
            const int detail = xe.xfocus.detail;
            if (xe.xfocus.mode == NotifyGrab || xe.xfocus.mode == NotifyUngrab || detail == NotifyInferior ||
                detail == NotifyPointer || detail == NotifyPointerRoot || detail == NotifyDetailNone)
                break;
            if (xe.type == FocusIn)
                e.kind = ZNativeEventKind::FocusGained;
            else
            {
                e.kind = ZNativeEventKind::FocusLost;
                // The focus has moved by now: its window is the one that takes it.
                Window focus = 0;
                int revert = 0;
                XGetInputFocus(s.display, &focus, &revert);
                if (focus != None && focus != PointerRoot && focus != xe.xfocus.window)
                    e.relatedWindowId = focus;
            }
            s.queued.push_back(e);
            break;
        }
        case KeyPress:
        case KeyRelease:
        {
            char text[64] = {};
            KeySym keysym = NoSymbol;
            int length = 0;
            const auto ic = s.ics.find(xe.xkey.window);
            if (xe.type == KeyPress && ic != s.ics.end())
            {
                Status status = 0;
                length = Xutf8LookupString(ic->second, &xe.xkey, text, sizeof(text) - 1, &keysym, &status);
                if (status != XLookupChars && status != XLookupBoth)
                    length = 0;
                if (status != XLookupKeySym && status != XLookupBoth)
                    keysym = XLookupKeysym(&xe.xkey, 0);
            }
            else
                keysym = XLookupKeysym(&xe.xkey, 0);
            // The virtual key is the unshifted key's.
            e.virtualKey = VirtualKeyOf(XkbKeycodeToKeysym(s.display, KeyCode(xe.xkey.keycode), 0, 0));
            if (e.virtualKey == 0)
                e.virtualKey = VirtualKeyOf(keysym);
            e.modifiers = ModifiersOf(xe.xkey.state);
            e.timeMs = xe.xkey.time;
            e.kind = xe.type == KeyPress ? ZNativeEventKind::KeyDown : ZNativeEventKind::KeyUp;
            s.queued.push_back(e);
            if (xe.type == KeyPress && length > 0)
            {
                std::vector<char16_t> units;
                AppendUTF16(text, length, units);
                for (char16_t unit : units)
                {
                    if (unit < 0x20 || unit == 0x7F)
                        continue;  // control characters come as keys
                    ZNativeEvent c = e;
                    c.kind = ZNativeEventKind::Character;
                    c.character = unit;
                    c.virtualKey = 0;
                    s.queued.push_back(c);
                }
            }
            break;
        }
        default:
            break;
        }
    }
    if (s.queued.empty())
        return false;
    out = s.queued.front();
    s.queued.erase(s.queued.begin());
    return true;
}
}  // namespace platform
