#pragma once
// ZOnScreenKeyboard: key buttons that type into a target edit without a physical keyboard: three letter rows with
// a space bar, a number pad and a column of special keys (BackSpace, Delete, and for a multi-line target Tab and
// Enter). The character filter chooses the blocks and disables the keys it refuses; letters are capitalised at the
// start of a sentence. The owner puts its own controls into the upper and lower areas. GUI thread only.

#include "library/core/threads/ZEvent.h"
#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/runtime/ZControl.h"

#include <cstdint>

class ZButton;
class ZCaption;
class ZCharFilter;
class ZEdit;

class ZOnScreenKeyboard : public ZControl
{
public:
    // filter null: every key group, every key enabled.
    ZOnScreenKeyboard(ZControl* parent, const ZString& name, const ZCharFilter* filter, bool multiLine);
    ~ZOnScreenKeyboard() override;

    void SetTarget(ZEdit* target) { target_ = target; }
    ZEdit* GetTarget() const { return target_; }
    // Where the owner puts its controls (the copy of the edit) and its buttons ("Close").
    ZLayout& GetUpperArea() const { return *upper_; }
    ZLayout& GetLowerArea() const { return *lower_; }
    // A character key by its character, or a special key by its virtual key (8, 9, 13, 46); null when not built.
    ZButton* FindKey(int32_t code, bool special = false) const;
    // The code a key button sends (0 for other controls).
    static int32_t GetKeyCode(const ZControl& key);

    // {dispatcher, keyboard, 0}: the keyboard's window closed.
    ZEvent24& GetClosedEvent() { return closedEvent_; }
    void OnClose() override;

private:
    class Key;
    // One row of character keys under the block.
    void AddButtonLine(ZControl& block, const char* characters, const ZCharFilter* filter, int32_t left, int32_t right);
    Key* AddKey(ZControl& parent, const ZString& name, const ZCaption& caption, int32_t code, bool special);
    ZControl* AddSpacer(ZControl& parent);
    void OnCharacterKey(ZEvent32::PayloadType* payload);
    void OnSpecialKey(ZEvent32::PayloadType* payload);
    // The event the key sends, with the window system's pointer when the keyboard has a native window.
    ZInputEvent MakeEvent(ZInputKind kind) const;

    ZAlphaMask enterIcon_;
    ZAlphaMask backSpaceIcon_;
    ZLayout* upper_ = nullptr;
    ZLayout* lower_ = nullptr;
    ZEdit* target_ = nullptr;
    std::vector<Key*> keys_;
    // Declared last: destroyed first.
    ZEvent24 closedEvent_;
};
