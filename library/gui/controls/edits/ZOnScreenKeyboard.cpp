/*
 * Builds a tree of key buttons and turns a click on one into input events for the target edit. The
 * constructor draws the two icons, sets up the layouts and creates the blocks; its buttons come
 * from AddKey, which records them in keys_ and connects them to one of two handlers. A handler
 * reads the code from the sending button, gets an event with the pointer position from MakeEvent
 * and hands it straight to the target. Clicks do nothing until SetTarget has given an edit.
 */
#include "library/gui/controls/edits/ZOnScreenKeyboard.h"

#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/edits/ZCharFilter.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/window/ZWindowSystem.h"

#include <cstring>

namespace
{
constexpr int32_t kSpacerPx = 8;

// The Enter key's arrow, 24 x 12: down from the top right, then left to an arrow head.
void DrawEnterIcon(ZAlphaMask& mask)
{
    mask.SetSize(24, 12);
    mask.Fill(0);
    // The stroke fills columns 21 and 22 in rows 0 to 8, so it ends on the lower of the two rows
    // of the horizontal line.
    for (int32_t y = 0; y < 9; ++y)
        mask.CoverageAt(21, y) = mask.CoverageAt(22, y) = 255;
    for (int32_t x = 3; x < 23; ++x)
        mask.CoverageAt(x, 7) = mask.CoverageAt(x, 8) = 255;
    for (int32_t d = 0; d < 4; ++d)
        for (int32_t y = 7 - d; y <= 8 + d; ++y)
            mask.CoverageAt(3 - d + 3, y) = 255;
}

// The BackSpace key's arrow, 20 x 5, pointing left.
void DrawBackSpaceIcon(ZAlphaMask& mask)
{
    mask.SetSize(20, 5);
    mask.Fill(0);
    for (int32_t x = 2; x < 20; ++x)
        mask.CoverageAt(x, 2) = 255;
    // Column d covers rows 2 - d to 2 + d: a single pixel at the tip, and rows 0 to 4 at column 2,
    // which is the full height of the mask.
    for (int32_t d = 0; d < 3; ++d)
        for (int32_t y = 2 - d; y <= 2 + d; ++y)
            mask.CoverageAt(d, y) = 255;
}

// Passes the address of the mask on to the caption, so callers give the keyboard's member masks
// and not temporaries.
ZCaption MaskCaption(const ZAlphaMask& mask, const char* text)
{
    ZCaption caption(ZString(text), ZTextFlags::VerticalCentre | ZTextFlags::SingleLine);
    caption.Edit().SetIconMask(&mask, 0);
    return caption;
}
}  // namespace

// A button that knows what it sends. The code alone does not identify a key: 46 is both the full
// stop and the virtual key of Delete, so the special flag has to be compared as well.
class ZOnScreenKeyboard::Key : public ZButton
{
public:
    Key(ZControl* parent, const ZString& name, const ZCaption& caption, int32_t code, bool special)
        : ZButton(parent, name, caption), code_(code), special_(special)
    {
    }
    int32_t GetCode() const { return code_; }
    bool IsSpecial() const { return special_; }

private:
    // The character for a character key (the capital for a letter), the virtual key for a special
    // one.
    int32_t code_;
    bool special_;
};

ZOnScreenKeyboard::ZOnScreenKeyboard(ZControl* parent, const ZString& name, const ZCharFilter* filter, bool multiLine)
    : ZControl(parent, name)
{
    SetControlType(ZControlType::Empty);
    DrawEnterIcon(enterIcon_);
    DrawBackSpaceIcon(backSpaceIcon_);
    ZLayout* keyRow = nullptr;
    // Both branches must set upper_, lower_ and keyRow, as GetUpperArea and GetLowerArea
    // dereference their pointers unchecked. With a single line the key row is the last layout
    // added; with several lines it is the upper area, and the keys stand at the bottom.
    if (!multiLine)
    {
        upper_ = &AddLayout<ZSideLayout>(ZSideLayout::kTop);
        lower_ = &AddLayout<ZSideLayout>(ZSideLayout::kBottom);
        keyRow = &AddLayout<ZLineLayout>(false);
    }
    else
    {
        lower_ = &AddLayout<ZSideLayout>(ZSideLayout::kBottom);
        keyRow = &AddLayout<ZSideLayout>(ZSideLayout::kBottom);
        upper_ = &AddLayout<ZLineLayout>(false);
    }
    // 23 has the bits 0x01 and 0x02 set, so without a filter both the letters and the numbers are
    // built.
    const uint8_t groups = filter != nullptr ? filter->GetKeyGroups() : 23;
    const bool letters = (groups & (0x01 | 0x08)) != 0;
    if (letters)
    {
        auto* block = new ZControl(this, ZString("Letters"));
        block->SetControlType(ZControlType::Empty);
        block->GetCell().stretchX = 10;
        keyRow->Add(*block);
        // AddButtonLine and the space bar's container go into the block's last layout, so this one
        // must be added before them and stay the last.
        block->AddLayout<ZLineLayout>(true);
        AddButtonLine(*block, "QWERTYUIOP", filter, 0, 0);
        AddButtonLine(*block, "ASDFGHJKL", filter, 10, 10);
        AddButtonLine(*block, "ZXCVBNM", filter, 20, 30);
        auto* container = new ZControl(block, ZString("SpacebarContainer"));
        container->SetControlType(ZControlType::Empty);
        block->GetLayouts().back()->Add(*container);
        container->AddLayout<ZOccupyBorderLayout>(30, 0, 40, 0);
        Key* space = AddKey(*container, ZString("Spacebar"),
                            ZCaption(ZString(), ZTextFlags::VerticalCentre | ZTextFlags::SingleLine), 32, false);
        // A refused space bar is disabled and not left out, so the block keeps its shape whatever
        // the filter allows.
        container->AddLayout<ZOverlayLayout>(false).Add(*space);
        if (filter != nullptr && !filter->IsAllowed(u' '))
            space->SetEnabled(false);
        keyRow->Add(*AddSpacer(*this));
    }
    if ((groups & 0x02) != 0)
    {
        auto* block = new ZControl(this, ZString("Numbers"));
        block->SetControlType(ZControlType::Empty);
        block->GetCell().stretchX = 3;
        // Without the letters beside it the number pad gets a minimum width of its own; next to
        // them it relies on the stretch factors, 10 for letters and 3 for numbers.
        if (!letters)
            block->SetMinimumSize(150, 0);
        keyRow->Add(*block);
        block->AddLayout<ZLineLayout>(true);
        for (const char* line : {"789", "456", "123", ".0-"})
            AddButtonLine(*block, line, filter, 0, 0);
    }
    keyRow->Add(*AddSpacer(*this));
    auto* special = new ZControl(this, ZString("SpecKeys2"));
    special->SetControlType(ZControlType::Empty);
    special->GetCell().stretchX = 0;
    keyRow->Add(*special);
    ZLayout& column = special->AddLayout<ZLineLayout>(true);
    column.Add(*AddKey(*special, ZString("BackSpace"), MaskCaption(backSpaceIcon_, ""), kVirtualKeyBackspace, true));
    column.Add(*AddKey(*special, ZString("Delete"),
                       ZCaption(ZString("Del"), ZTextFlags::VerticalCentre | ZTextFlags::SingleLine), kVirtualKeyDelete,
                       true));
    // A single-line keyboard has neither key, so FindKey(13, true) returns null there.
    if (multiLine)
    {
        column.Add(*AddKey(*special, ZString("Tab"),
                           ZCaption(ZString("Tab"), ZTextFlags::VerticalCentre | ZTextFlags::SingleLine),
                           kVirtualKeyTab, true));
        column.Add(*AddKey(*special, ZString("Enter"), MaskCaption(enterIcon_, "Enter"), kVirtualKeyReturn, true));
    }
}

// The keys are not deleted here: keys_ holds plain pointers to buttons that were constructed under
// their parent controls.
ZOnScreenKeyboard::~ZOnScreenKeyboard() = default;

// Creates the gap without placing it; the caller adds it to a layout. Its stretch factors are 0 in
// both directions, so the gap is meant to stay at its minimum size.
ZControl* ZOnScreenKeyboard::AddSpacer(ZControl& parent)
{
    auto* spacer = new ZControl(&parent, ZString());
    spacer->SetControlType(ZControlType::Empty);
    spacer->SetMinimumSize(kSpacerPx, kSpacerPx);
    spacer->GetCell().stretchX = 0;
    spacer->GetCell().stretchY = 0;
    return spacer;
}

// Creates, records and connects a key; the caller still has to add it to a layout. A button made
// without this method would be unknown to FindKey and would send nothing.
ZOnScreenKeyboard::Key* ZOnScreenKeyboard::AddKey(ZControl& parent, const ZString& name, const ZCaption& caption,
                                                  int32_t code, bool special)
{
    auto* key = new Key(&parent, name, caption, code, special);
    // Keys stay out of the Tab order.
    key->SetTabStop(false);
    key->GetClickEvent().Connect(this, special ? &ZOnScreenKeyboard::OnSpecialKey : &ZOnScreenKeyboard::OnCharacterKey);
    keys_.push_back(key);
    return key;
}

// The row is a control of its own, so that left and right can inset it within the block: the
// second letter row has 10 on both sides, the third 20 and 30.
void ZOnScreenKeyboard::AddButtonLine(ZControl& block, const char* characters, const ZCharFilter* filter, int32_t left,
                                      int32_t right)
{
    auto* line = new ZControl(&block, ZString("ButtonLine"));
    line->SetControlType(ZControlType::Empty);
    line->SetTabStop(false);
    line->SetPointerPassive(true);
    line->SetUsesParentHelp(true);
    block.GetLayouts().back()->Add(*line);
    line->AddLayout<ZOccupyBorderLayout>(left, 0, right, 0);
    ZLayout& row = line->AddLayout<ZLineLayout>(false);
    for (size_t i = 0; i < std::strlen(characters); ++i)
    {
        // The strings are plain ASCII, so widening a char gives the same character. The code is
        // the capital shown on the key: Q is found by 81, not by 113.
        const auto c = char16_t(characters[i]);
        ZCaption caption(ZString(&c, 1), ZTextFlags::VerticalCentre | ZTextFlags::SingleLine);
        Key* key = AddKey(*line, ZString(), caption, int32_t(c), false);
        key->SetFontIndex(ZFontSlot::Large2);
        row.Add(*key);
        if (filter != nullptr && !filter->IsAllowed(c))
            key->SetEnabled(false);
    }
}

ZButton* ZOnScreenKeyboard::FindKey(int32_t code, bool special) const
{
    for (Key* key : keys_)
        if (key->GetCode() == code && key->IsSpecial() == special)
            return key;
    return nullptr;
}

int32_t ZOnScreenKeyboard::GetKeyCode(const ZControl& key)
{
    // The cast fails for a control that is not a Key, which gives the 0.
    const auto* k = dynamic_cast<const Key*>(&key);
    return k != nullptr ? k->GetCode() : 0;
}

ZInputEvent ZOnScreenKeyboard::MakeEvent(ZInputKind kind) const
{
    ZInputEvent event;
    event.kind = kind;
    const ZControl* window = GetWindow();
    ZWindows* root = ZWindows::Get();
    // Without a native window or a window system the position keeps the defaults of ZInputEvent.
    if (window != nullptr && window->HasNativeWindow() && root != nullptr && root->GetWindowSystem() != nullptr)
    {
        const ZPoint p = root->GetWindowSystem()->GetCursorWindowPos(window->GetNativeId());
        event.x = p.x;
        event.y = p.y;
    }
    return event;
}

// Chooses between the capital on the key and its small letter by looking back through the text
// before the insertion point, then sends one Character event.
void ZOnScreenKeyboard::OnCharacterKey(ZEvent32::PayloadType* payload)
{
    const auto* key = payload != nullptr ? static_cast<ZControl*>(payload->sender) : nullptr;
    if (key == nullptr || target_ == nullptr)
        return;
    const int32_t k = GetKeyCode(*key);
    // 'A' (65) becomes 'a' (97); digits, the space and punctuation stay as they are, so the search
    // below makes no difference to them.
    const int32_t lower = k >= 'A' && k <= 'Z' ? k + 32 : k;
    const ZString& text = target_->GetText();
    // Index of the character just before the cursor, -1 at the start of the text.
    int32_t at = target_->GetCursorPos() - 1;
    // With a selection the search starts before its first character, so the selected text does not
    // influence the case.
    if (target_->HasSelection())
    {
        int32_t first = 0, last = 0;
        target_->GetSelectionRange(first, last);
        at = first - 1;
    }
    // Keeps the index inside the text. An empty text gives -1, the loop does not run and the
    // capital is sent.
    at = std::min(at, text.Length() - 1);
    // A letter continues a sentence, a full stop ends one; blanks and commas between say nothing.
    int32_t sent = k;
    // After "Hi. " the blank is passed over and the full stop ends the search, so A stays "A".
    // After "Hi, " the blank and the comma are passed over and the "i" makes it "a".
    for (; at >= 0; --at)
    {
        const char16_t c = text[at];
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
        {
            sent = lower;
            break;
        }
        if (c == u'!' || c == u'.' || c == u'?')
            break;
    }
    ZInputEvent event = MakeEvent(ZInputKind::Character);
    event.character = char16_t(sent);
    target_->OnInputEvent(event);
}

void ZOnScreenKeyboard::OnSpecialKey(ZEvent32::PayloadType* payload)
{
    const auto* key = payload != nullptr ? static_cast<ZControl*>(payload->sender) : nullptr;
    if (key == nullptr || target_ == nullptr)
        return;
    const int32_t code = GetKeyCode(*key);
    // One event object serves for both halves of the key press, so KeyUp carries the same virtual
    // key, modifiers and position as KeyDown.
    ZInputEvent event = MakeEvent(ZInputKind::KeyDown);
    event.virtualKey = code;
    // Tab reaches the edit as Ctrl+Tab: a plain Tab would move the focus.
    if (code == kVirtualKeyTab)
        event.modifiers |= kModifierCtrl;
    target_->OnInputEvent(event);
    event.kind = ZInputKind::KeyUp;
    target_->OnInputEvent(event);
}

void ZOnScreenKeyboard::OnClose()
{
    ZControl::OnClose();
    // The payload lives on the stack, so the event has to be run before this method returns; the
    // base class has handled the closing by then.
    ZEvent24::PayloadType payload{nullptr, this, {0}};
    closedEvent_.ExecuteImmediately(&payload);
}
