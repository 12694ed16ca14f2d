#include "library/gui/presets/ZPresetBar.h"

#include "library/core/ZException.h"
#include "library/gui/controls/base/ZCaptionControl.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/presets/ZPresetsWindow.h"
#include "library/gui/presets/dialogs/ZMessageBox.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/window/ZClipboard.h"
#include "library/io/xml/ZVariant.h"
#include "library/params/parameters/ZPresetable.h"
#include "library/params/parameters/ZStandardParameters.h"
#include "library/params/presets/ZPresetDocument.h"
#include "library/params/presets/ZPresetManager.h"

namespace
{
constexpr ZTextFlags kCaptionFlags = ZTextFlags::VerticalCentre | ZTextFlags::SingleLine;
constexpr int32_t kPresetsIcon = 111;

// The Presets button's face: the name with the presets icon before it.
ZCaption PresetsFace(const ZString& name)
{
    ZCaption caption = ZCaption::ZCaptionFromTextAndIcon(name, kPresetsIcon, ZIconPosition::Left);
    caption.Edit().textFlags = kCaptionFlags;
    return caption;
}

// Runs a manager operation for the control; a failure is shown over it and counts as false.
template <class Operation>
bool Guarded(ZControl& ctx, Operation operation)
{
    try
    {
        return operation();
    }
    catch (const ZException& e)
    {
        ShowErrorBox(ctx, ZCaption(e.GetMessage(), kMessageFlags));
        return false;
    }
}

// The root's index-th own "preset" child; "Preset hasn't been found." beyond them.
ZXMLNode& TopLevelPreset(ZXMLNode& root, uint64_t index)
{
    uint64_t seen = 0;
    for (ZXMLNode* child = root.GetFirstChild(); child != nullptr; child = child->GetNext())
        if (IsPresetElement(*child) && seen++ == index)
            return *child;
    throw ZException(ZString("Preset hasn't been found."));
}
}  // namespace

ZPresetsButton::ZPresetsButton(ZPresetManager& manager, const ZCaption& face)
    : ZButtonItem(ZString("Presets"), face), manager_(manager)
{
}

ZPresetsButton::~ZPresetsButton()
{
    ZEvent24::PayloadType payload{nullptr, this, {0}};
    destroyed_.ExecuteImmediately(&payload);
}

ZRandomizerButton::ZRandomizerButton(ZPresetManager& manager, const ZCaption& face)
    : ZButtonItem(ZString("Random"), face), manager_(manager)
{
    SetOrder(kOrder);
    SetHelp(ZString("<name><img icon=randomize> Random</name> button generates random settings using the existing "
                    "presets."));
    SetGroupEnd(true);
    GetClickedEvent().Connect(this, &ZRandomizerButton::OnClicked);
}

ZRandomizerButton& ZRandomizerButton::Create(ZPresetManager& manager, ZControl& owner, bool withText)
{
    const ZCaption face = withText ? ZCaption(ZString("Random"), kCaptionFlags) : ZCaption::ZCaptionFromStdIcon(112, 0);
    return static_cast<ZRandomizerButton&>(owner.AttachBinding(std::make_unique<ZRandomizerButton>(manager, face)));
}

int32_t ZRandomizerButton::Randomize()
{
    int32_t read = 0;
    if (ZControl* owner = GetOwner())
        Guarded(*owner,
                [&]
                {
                    read = manager_.Randomize();
                    return true;
                });
    return read;
}

ZPresetBar::ZPresetBar(ZPresetManager& manager, ZControl& owner, Variant variant)
    : manager_(manager), owner_(owner), variant_(variant),
      openWindow_([&manager](ZControl& ctx) { ShowPresetsWindow(manager, ctx, false); })
{
    auto presets = std::make_unique<ZPresetsButton>(manager, PresetsFace(manager.GetTitle()));
    presets_ = presets.get();
    presets_->GetDestroyedEvent().Connect(this, &ZPresetBar::OnPresetsButtonGone);
    AddButton(std::move(presets), kOrderPresets,
              "<name><img icon=presets /> Presets</name> button displays a window where you can load and manage "
              "available presets. Hold <control>Ctrl</control> when clicking to load a random preset instead.")
        .GetClickedEvent()
        .Connect(this, &ZPresetBar::OnPresetsClicked);
    AddButton(std::make_unique<ZButtonItem>(ZString("Previous"), ZCaption::ZCaptionFromStdIcon(9, 0)), kOrderPrevious,
              "<name><img icon=lefttriangle> Left arrow</name> button loads the previous preset.")
        .GetClickedEvent()
        .Connect(this, &ZPresetBar::OnPreviousClicked);
    AddButton(std::make_unique<ZButtonItem>(ZString("Next"), ZCaption::ZCaptionFromStdIcon(8, 0)), kOrderNext,
              "<name><img icon=righttriangle> Right arrow</name> button loads the next preset.")
        .GetClickedEvent()
        .Connect(this, &ZPresetBar::OnNextClicked);
    ZButtonItem& random =
        AddButton(std::make_unique<ZButtonItem>(ZString("Random"), ZCaption::ZCaptionFromStdIcon(112, 0)), kOrderRandom,
                  "<name><img icon=randomize> Randomize</name> button loads a random preset.");
    random.GetClickedEvent().Connect(this, &ZPresetBar::OnRandomClicked);
    random.SetGroupEnd(true);
    manager_.OnCurrentPresetChanged().Connect(this, &ZPresetBar::OnCurrentChanged);
    UpdatePresetDisplay();
}

ZPresetBar::~ZPresetBar()
{
    if (presets_ != nullptr)
        presets_->GetDestroyedEvent().Disconnect(this);
    NotifyDestroyed();
}

ZButtonItem& ZPresetBar::AddButton(std::unique_ptr<ZButtonItem> item, int8_t order, const char* help)
{
    item->SetOrder(order);
    item->SetHelp(ZString(help));
    ZButtonItem& attached = owner_.AttachBinding(std::move(item));
    buttons_.push_back(&attached);
    manager_.GetPointerList().Add(&attached);
    return attached;
}

void ZPresetBar::OnPresetsButtonGone(ZEvent24::PayloadType*)
{
    // The owner's items go together: the manager forgets every button of the bar.
    presets_ = nullptr;
    buttons_.clear();
    manager_.GetPointerList().RemoveAll();
}

void ZPresetBar::UpdatePresetDisplay()
{
    if (presets_ == nullptr || !manager_.GetShowCurrentName())
        return;
    const ZString& name = manager_.GetCurrentPreset().name;
    const ZCaption caption = PresetsFace(name.IsEmpty() ? manager_.GetTitle() : name);
    auto* button = dynamic_cast<ZCaptionControl*>(presets_->GetButton());
    if (button == nullptr)
        return;
    button->SetCaption(caption);
    // The button is as wide as the name it shows.
    if (ZControl* window = owner_.GetWindow())
        if (auto* style = dynamic_cast<ZStyle*>(window->GetPaintHook().GetStyle()))
            style->InitialiseCaption(owner_);
}

bool ZPresetBar::ClickPresets(uint32_t modifiers)
{
    return Guarded(owner_,
                   [&]
                   {
                       if (variant_ == Variant::Direct && (modifiers & kModifierCtrl) != 0)
                           return manager_.LoadRandomPreset(nullptr);
                       if (variant_ == Variant::Menu && ShowPresetsMenu(manager_, owner_) == 0)
                           return true;
                       if (openWindow_)
                           openWindow_(owner_);
                       return true;
                   });
}

bool ZPresetBar::StepPreset(int32_t delta)
{
    return Guarded(owner_, [&] { return manager_.LoadAdjacentPreset(nullptr, delta); });
}

bool ZPresetBar::LoadRandomPreset()
{
    return Guarded(owner_, [&] { return manager_.LoadRandomPreset(nullptr); });
}

void ZPresetBar::CreateClipboardButtons()
{
    AddButton(std::make_unique<ZButtonItem>(ZString("Copy"), ZCaption::ZCaptionFromStdIcon(63, 0)), kOrderClipboard,
              "<name><img icon=clipboardcopy> Copy</name> button copies the settings onto the system clipboard.")
        .GetClickedEvent()
        .Connect(this, &ZPresetBar::OnCopyClicked);
    ZButtonItem& paste = AddButton(
        std::make_unique<ZButtonItem>(ZString("Paste"), ZCaption::ZCaptionFromStdIcon(64, 0)), kOrderClipboard,
        "<name><img icon=clipboardpaste> Paste</name> button loads the settings from the system clipboard.");
    paste.GetClickedEvent().Connect(this, &ZPresetBar::OnPasteClicked);
    paste.SetGroupEnd(true);
}

bool ZPresetBar::CopyToClipboard()
{
    return Guarded(owner_,
                   [&]
                   {
                       ZXMLNode settings;
                       if (!manager_.StoreClipboardSettings(nullptr, settings))
                           return false;
                       ZClipboard::CopyXML(settings, true);
                       return true;
                   });
}

bool ZPresetBar::PasteFromClipboard()
{
    return Guarded(owner_,
                   [&]
                   {
                       ZXMLNode settings;
                       ZClipboard::PasteXML(settings);
                       // Settings copied from this kind of target carry its name; anything else would half load.
                       ZXMLNode expected;
                       if (!manager_.StoreClipboardSettings(nullptr, expected) ||
                           settings.GetName() != expected.GetName())
                           throw ZException(ZString("The clipboard holds no settings for this editor."));
                       if (manager_.ApplyClipboardSettings(nullptr, settings))
                           return true;
                       // A target that gave up halfway gets its settings back.
                       manager_.ApplyClipboardSettings(nullptr, expected);
                       throw ZException(ZString("The clipboard's settings could not be loaded."));
                   });
}

void ZPresetBar::OnPresetsClicked(ZEvent32::PayloadType*)
{
    // A caption button's click carries no modifiers: the plain click's action.
    ClickPresets(0);
}

void CollectPresetMenuCaptions(ZPresetManager& manager, std::vector<ZCaption>& captions, int32_t limit)
{
    ZXMLNode& root = manager.GetDocument();
    for (ZXMLNode* child = root.GetFirstChild(); child != nullptr && int32_t(captions.size()) < limit;
         child = child->GetNext())
    {
        if (!IsPresetElement(*child))
            continue;
        ZCaption caption;
        if (child->FindAttribute(ZPresetKeys::kName) != nullptr)
        {
            ZString name = manager.GetTarget() != nullptr ? manager.GetTarget()->LoadName(*child)
                                                          : child->GetAttributeText(ZPresetKeys::kName, ZString());
            caption = ZCaption(name.IsEmpty() ? ZString("Unnamed preset") : name, kCaptionFlags);
        }
        captions.push_back(caption);
    }
}

int32_t ShowPresetsMenu(ZPresetManager& manager, ZControl& ctx)
{
    if (!manager.IsActive())
        return 0;
    manager.LoadXML();
    std::vector<ZCaption> captions;
    CollectPresetMenuCaptions(manager, captions, ZPresetBar::kMenuLimit);
    ZPopupMenu menu(&ctx, ZString("PresetsMenu"));
    for (size_t i = 0; i < captions.size(); ++i)
        menu.AddItem(ZMenuItem::ZMenuItemFromCaption(captions[i], uint64_t(i)));
    menu.AddItem(ZString("Add"), ZString("Creates a new preset using current settings."), 12, ZPresetBar::kMenuAdd);
    menu.AddItem(ZString("Presets"), ZString("Displays a full presets window."), 111, ZPresetBar::kMenuWindow);
    // The chosen row, negative when the menu was dismissed.
    if (menu.ExecuteNear(ctx, true) < 0 || menu.GetChosenItem() == nullptr)
        return 0;
    const uint64_t value = menu.GetChosenItem()->GetValue();
    if (value == ZPresetBar::kMenuWindow)
        return 1;
    if (value == ZPresetBar::kMenuAdd)
    {
        manager.AddPresetElement(nullptr, ZString());
        return 0;
    }
    manager.ApplyPreset(TopLevelPreset(manager.GetDocument(), value), nullptr);
    return 0;
}

std::unique_ptr<ZPresetBar> AttachGroupPresetBar(ZPanelParameter& header, ZControl& panel)
{
    ZPresetManager* manager = header.GetPresetManager();
    if (manager == nullptr)
        return nullptr;
    return std::make_unique<ZPresetBar>(*manager, panel, ZPresetBar::Variant::Menu);
}
