/*
 * Turns one key reported by the host into events for the editor window and tells the host whether
 * the window used it. ProcessVSTKeyDown picks the events: command keys go through
 * TranslateVSTVirtualKey and leave as a bare key event, printable ones become a character event on
 * press plus, for letters and digits, a key event. Both kinds go out through Send, which stamps
 * the time and returns the window's answer.
 */
#include "library/adapters/ZEditorTranslation.h"

#include "library/core/ZException.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/window/ZInputEvent.h"
#include "library/gui/window/ZTimer.h"

namespace
{
constexpr int32_t kVKeySpace = 7;

int32_t Send(ZControl& window, ZInputKind kind, int32_t code, char16_t character, uint32_t modifiers)
{
    ZInputEvent event;
    event.kind = kind;
    event.virtualKey = code;
    event.character = character;
    event.modifiers = modifiers;
    event.timeMs = ZGUIClock::NowMs();
    return window.RouteInputEvent(event);
}
}  // namespace

int32_t TranslateVSTVirtualKey(int32_t virtualKey)
{
    switch (virtualKey)
    {
    case 1:  // VKEY_BACK
        return 8;
    case 2:  // VKEY_TAB
        return 9;
    case 4:  // VKEY_RETURN
    case 19:  // VKEY_ENTER
        return 13;
    case 6:  // VKEY_ESCAPE
        return 27;
    case kVKeySpace:
        return 32;
    case 15:  // VKEY_PAGEUP
        return 33;
    case 8:  // VKEY_NEXT
    case 16:  // VKEY_PAGEDOWN
        return 34;
    case 9:  // VKEY_END
        return 35;
    case 10:  // VKEY_HOME
        return 36;
    case 11:  // VKEY_LEFT
        return 37;
    case 12:  // VKEY_UP
        return 38;
    case 13:  // VKEY_RIGHT
        return 39;
    case 14:  // VKEY_DOWN
        return 40;
    case 18:  // VKEY_PRINT
        return 42;
    case 21:  // VKEY_INSERT
        return 45;
    case 22:  // VKEY_DELETE
        return 46;
    case 23:  // VKEY_HELP
        return 47;
    default:
        return 0;
    }
}

int32_t ProcessVSTKeyDown(ZControl* window, int32_t character, int32_t virtualKey, bool keyDown, uint32_t modifiers)
{
    if (window == nullptr)
        return 0;
    return ZContainExceptions(
        "ProcessVSTKeyDown",
        [&]() -> int32_t
        {
            const ZInputKind keyKind = keyDown ? ZInputKind::KeyDown : ZInputKind::KeyUp;
            int32_t code = 0;
            int32_t charHandled = 0;
            if (character == 0)
            {
                code = TranslateVSTVirtualKey(virtualKey);
                if (code == 0)
                    return 0;
                if (code != 32)
                    return Send(*window, keyKind, code, 0, modifiers);
                // Space came as a virtual key (7, translated to 32) but must also type, so it goes
                // on as a character instead of leaving as a bare key event.
                character = 32;
            }
            // Backspace and return may also arrive as characters; they go out as key events only,
            // so no control character is typed.
            if (character == 8 || character == 13)
                return Send(*window, keyKind, character, 0, modifiers);
            // Case follows the Shift bit, not the character received: 'a' with Shift becomes 'A',
            // 'A' without it 'a'. Shifted digits index the US symbol row, so '2' gives '@'.
            const bool shift = (modifiers & kModifierShift) != 0;
            if (shift && character >= 'a' && character <= 'z')
                character -= 'a' - 'A';
            else if (shift && character >= '0' && character <= '9')
                character = ")!@#$%^&*("[character - '0'];
            else if (!shift && character >= 'A' && character <= 'Z')
                character += 'a' - 'A';
            if (keyDown)
                charHandled =
                    Send(*window, ZInputKind::Character, 0, char16_t(int16_t(int8_t(character & 0xFF))), modifiers);
            // Letters use their capital as key code, so 'a' (97) becomes 65. Other characters,
            // such as '@' or space, send no key event and return the character's answer, which is
            // 0 on release.
            code = character >= 'a' && character <= 'z' ? character - ('a' - 'A') : character;
            const bool letterOrDigit = (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9');
            if (!letterOrDigit)
                return charHandled;
            const int32_t keyHandled = Send(*window, keyKind, code, 0, modifiers);
            return charHandled != 0 || keyHandled != 0 ? 1 : 0;
        },
        0);
}
