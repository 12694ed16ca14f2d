#pragma once
// ZCheckBox: the check box and radio button. A state of two or three values (0 unchecked, 1 checked, 2 the
// third) in its own byte or an outside one, an optional radio group in which the last-set member is the checked
// one, a default state that Ctrl+right-click or its menu restores, and the state stored with the window. The
// style's "checkbox" element paints it, in the radio look for radio buttons and group members. GUI thread only.

#include "library/gui/controls/base/ZCaptionControl.h"
#include "library/gui/controls/buttons/ZBoundFlag.h"
#include "library/gui/styles/ZStyledControls.h"

#include <cstdint>
#include <optional>
#include <vector>

class ZCheckBox;

// Where a check box's state lives: an outside byte (linked; it must outlive the link), or the own byte with an
// optional initial value.
struct ZCheckBoxBinding
{
    uint8_t* outside = nullptr;
    std::optional<int32_t> value;
};

// The members of a radio group (not owned) and the checked one.
class ZCheckBoxGroup
{
public:
    ZCheckBoxGroup() = default;
    ZCheckBoxGroup(const ZCheckBoxGroup&) = delete;
    ZCheckBoxGroup& operator=(const ZCheckBoxGroup&) = delete;
    // The members forget the group.
    ~ZCheckBoxGroup();
    // Appends the box; a group with a checked member unchecks it, else a checked box becomes that member.
    void Add(ZCheckBox& box);
    // Drops the members; the checked member stays recorded.
    void Clear() { members_.clear(); }
    const std::vector<ZCheckBox*>& GetMembers() const { return members_; }
    ZCheckBox* GetChecked() const { return checked_; }

private:
    friend class ZCheckBox;

    // Where a check box's state lives: an outside byte (linked; it must outlive the link), or the own byte with an
    // optional initial value.
    struct ZCheckBoxBinding
    {
        uint8_t* outside = nullptr;
        std::optional<int32_t> value;
    };
    std::vector<ZCheckBox*> members_;
    ZCheckBox* checked_ = nullptr;
};

class ZCheckBox : public ZCaptionControl, public ZStyledCheck
{
public:
    ZCheckBox(ZControl* parent, const ZString& name, const ZCaption& caption = ZCaption(),
              ZCheckBoxBinding binding = ZCheckBoxBinding());
    // A bold title above a description, in rich text, keeping its letter case.
    static ZCheckBox* ZCheckBoxWithDescription(ZControl* parent, const ZString& name, const ZString& title,
                                               const ZString& description,
                                               ZCheckBoxBinding binding = ZCheckBoxBinding());
    ~ZCheckBox() override;

    // The control's and the caption's attributes, then "threestate", "default", "check" and "radiobutton".
    void LoadFromXML(const ZXMLNode& node) override;
    bool OnInputEvent(const ZInputEvent& event) override;
    bool StoreWindowState(ZXMLNode& node) override;
    void LoadWindowState(ZXMLNode& node) override;
    ZCursorKind GetCursorAt(ZPoint) const override { return ZCursorKind::Hand; }

    // ZStyledCheck.
    int32_t GetCheckState() const override { return state_.Get(); }
    bool IsRadio() const override { return radioLook_ || group_ != nullptr; }

    int32_t GetState() const { return state_.Get(); }
    ZBoundFlag& GetBoundState() { return state_; }
    void SetState(ZCheckBoxBinding binding);
    // The click: 0, 1 (, 2) in turn; the change event runs even when nothing changed.
    void Toggle();
    // The default state, with a repaint and the change event, unless it is the state already.
    void ResetToDefault();
    // The control tree's reset: the default state, silently.
    void ResetToDefaultTree();
    int32_t GetDefaultState() const { return defaultState_; }
    void SetDefaultState(int32_t state) { defaultState_ = Normalised(state); }
    void SetThreeState(bool on) { threeState_ = on; }
    bool IsThreeState() const { return threeState_; }
    void SetRadioLook(bool on) { radioLook_ = on; }
    ZCheckBoxGroup* GetGroup() const { return group_; }
    // The state picture of a state (none set: null). Throws "Invalid checkbox state to get image to." outside
    // 0 to 2.
    const ZCaption* GetStateImageFor(int32_t state) const;

    // Negative values count as 1, 0 and 1 stay, 2 and above are 2.
    static uint8_t Normalised(int32_t state);

private:
    friend class ZCheckBoxGroup;
    void WriteState(int32_t state);
    void UpdateGroup();
    // The parameter menu: "Default value" and, with a help text, "Help".
    void ShowMenu();

    ZBoundFlag state_;
    ZCheckBoxGroup* group_ = nullptr;
    ZCaption stateImages_[3];
    bool stateImageSet_[3] = {false, false, false};
    bool radioLook_ = false;
    bool threeState_ = false;
    int32_t defaultState_ = 0;
};
