#pragma once
// The preset bar of an editor with presets: header buttons the owner control carries in its caption, "Presets"
// (naming the current preset), Previous, Next and Random, and on request Copy and Paste, each acting on the editor's
// preset manager; the Presets popup menu (the top-level presets, "Add" and "Presets"); and the caption list of the
// menu. Failures are shown in the error box over the owner. A panel whose header has group presets carries the bar
// of its group (AttachGroupPresetBar). GUI thread only.
//
//   ZPresetBar bar(manager, *panel, ZPresetBar::Variant::Menu);    // lives as long as the panel

#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZWatchList.h"
#include "library/gui/runtime/ZButtonItem.h"
#include "library/gui/text/ZCaption.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class ZControl;
class ZPanelParameter;
class ZPresetManager;

// The bar's "Presets" button: the manager it names; its going is told at once (the manager forgets the bar).
class ZPresetsButton : public ZButtonItem
{
public:
    ZPresetsButton(ZPresetManager& manager, const ZCaption& face);
    ~ZPresetsButton() override;
    ZPresetManager& GetManager() const { return manager_; }
    // {dispatcher null, the button, 0}: run at once by the destructor, before any member goes.
    ZEvent24& GetDestroyedEvent() { return destroyed_; }

private:
    ZPresetManager& manager_;
    ZEvent24 destroyed_;
};

// The randomizer's "Random" header item: a click loads a setting mixed from the manager's presets
// (ZPresetManager::Randomize); a failure is shown in the error box over the owner. Ends its group.
class ZRandomizerButton : public ZButtonItem
{
public:
    static constexpr int8_t kOrder = int8_t(166 - 256);
    // Made and attached to owner, which owns it; the manager must outlive its clicks.
    static ZRandomizerButton& Create(ZPresetManager& manager, ZControl& owner, bool withText);
    ZRandomizerButton(ZPresetManager& manager, const ZCaption& face);
    // Leaves its own clicks before they go.
    ~ZRandomizerButton() override { NotifyDestroyed(); }
    // The manager's operation for the owner: the presets read, 0 after a failure.
    int32_t Randomize();

private:
    void OnClicked(ZEvent32::PayloadType*) { Randomize(); }

    ZPresetManager& manager_;
};

class ZPresetBar : public ZWatchList
{
public:
    // The order keys the bar's buttons sort by in a header (156 ... 159), as the signed byte the items keep.
    static constexpr int8_t kOrderPresets = int8_t(156 - 256), kOrderPrevious = int8_t(157 - 256),
                            kOrderNext = int8_t(158 - 256), kOrderRandom = int8_t(159 - 256),
                            kOrderClipboard = int8_t(165 - 256);
    // Menu: the Presets button opens the Presets menu; Direct: Ctrl loads a random preset, else the window opens.
    enum class Variant
    {
        Menu,
        Direct,
    };
    // The menu's values of "Add" and "Presets"; the presets are their positions below.
    static constexpr uint64_t kMenuAdd = 100000, kMenuWindow = 100001;
    static constexpr int32_t kMenuLimit = 100;

    // Attaches the buttons to owner (which owns them and outlives the bar) and shows the current preset's name.
    ZPresetBar(ZPresetManager& manager, ZControl& owner, Variant variant);
    ~ZPresetBar() override;

    // Adds "Copy" and "Paste": the target's settings as text on the system clipboard, and back.
    void CreateClipboardButtons();

    ZPresetsButton* GetPresetsButton() const { return presets_; }
    // Opens the presets window over the control (the manager's presets window unless replaced; null: nothing opens).
    void SetWindowOpener(std::function<void(ZControl&)> opener) { openWindow_ = std::move(opener); }
    // The Presets button's caption: the current preset's name, or the manager's title without one.
    void UpdatePresetDisplay();

    // The bar's actions, with the owner as the acting control: true when the manager's operation succeeded.
    bool ClickPresets(uint32_t modifiers);
    bool StepPreset(int32_t delta);
    bool LoadRandomPreset();
    // The settings as the compressed "$" text; false when the target stored nothing.
    bool CopyToClipboard();
    // Loads the clipboard's settings. Text that is not settings of this target is refused with a message and
    // nothing changes; settings the target fails to load are refused with a message and the target gets its own
    // back.
    bool PasteFromClipboard();

private:
    ZButtonItem& AddButton(std::unique_ptr<ZButtonItem> item, int8_t order, const char* help);
    void OnPresetsClicked(ZEvent32::PayloadType* payload);
    void OnPreviousClicked(ZEvent32::PayloadType*) { StepPreset(-1); }
    void OnNextClicked(ZEvent32::PayloadType*) { StepPreset(+1); }
    void OnRandomClicked(ZEvent32::PayloadType*) { LoadRandomPreset(); }
    void OnCopyClicked(ZEvent32::PayloadType*) { CopyToClipboard(); }
    void OnPasteClicked(ZEvent32::PayloadType*) { PasteFromClipboard(); }
    void OnCurrentChanged(ZEvent24::PayloadType*) { UpdatePresetDisplay(); }
    void OnPresetsButtonGone(ZEvent24::PayloadType*);

    ZPresetManager& manager_;
    ZControl& owner_;
    Variant variant_;
    ZPresetsButton* presets_ = nullptr;
    std::vector<ZButtonItem*> buttons_;
    std::function<void(ZControl&)> openWindow_;
};

// The bar a panel carries for its group's own presets when its header has them (null otherwise): Presets opens the
// group's menu, Previous, Next and Random step through the group's presets, and the header's control refresh names
// the current one on the Presets button.
std::unique_ptr<ZPresetBar> AttachGroupPresetBar(ZPanelParameter& header, ZControl& panel);

// The captions of the root's own "preset" children in document order, at most limit: the name ("Unnamed preset"
// when empty), or an empty caption for a preset without "name". Presets inside folders are not listed.
void CollectPresetMenuCaptions(ZPresetManager& manager, std::vector<ZCaption>& captions, int32_t limit);
// The Presets menu over ctx: a preset chosen is loaded (the current preset stays), "Add" stores a new preset through
// the naming dialog; 1 when "Presets" was chosen (the caller opens the presets window), else 0. "Preset hasn't been
// found." when a chosen position is beyond the top-level presets.
int32_t ShowPresetsMenu(ZPresetManager& manager, ZControl& ctx);
