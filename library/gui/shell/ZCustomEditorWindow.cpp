#include "library/gui/shell/ZCustomEditorWindow.h"

#include "library/core/ZException.h"
#include "library/gui/binding/ZParameterBinding.h"
#include "library/gui/controls/skin/ZSkinAttributes.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/shell/ZEditorBuilder.h"
#include "library/gui/shell/ZMainMenu.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/styles/ZWindowsModule.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/modular/ZAudioPluginModular.h"
#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "library/plugin/ZAudioPlugin.h"
#include "library/plugin/config/ZPluginConfiguration.h"
#include "library/plugin/definition/ZPluginDefinition.h"

#include <algorithm>
#include <cmath>

namespace
{
// Nearest integer, ties to even.
int32_t RoundEven(double value) { return int32_t(std::nearbyint(value)); }

int32_t IntegerAttribute(const ZXMLNode& node, const char* key, int32_t absent)
{
    const ZVariant* value = node.FindAttribute(ZXMLKey(key));
    return value != nullptr ? value->ToInt32() : absent;
}

// Clears the build flag on every way out.
struct BuildFlagRelease
{
    std::atomic<int32_t>& flag;
    ~BuildFlagRelease() { flag.store(0); }
};

ZMultiParameterHost* MultiParametersOf(ZAudioPlugin& plugin)
{
    auto* modular = dynamic_cast<ZAudioPluginModular*>(&plugin);
    return modular != nullptr ? modular->GetMultiParameters() : nullptr;
}

const ZModule* ModuleOf(ZAudioPlugin& plugin)
{
    auto* modular = dynamic_cast<ZAudioPluginModular*>(&plugin);
    return modular != nullptr ? modular->GetModuleObject() : nullptr;
}

// A control that follows a multiparameter's enabled and shown state only (a trigger's switch).
class ZLinkedControlView final : public ZParameterView
{
public:
    ZLinkedControlView(ZControl& control, ZMultiParameter& multiParameter)
        : control_(control), attachment_(multiParameter.AddLinkedControl(*this))
    {
    }
    void SetEnabled(bool enabled) override { control_.SetEnabled(enabled); }
    int32_t SetVisible(bool visible) override { return control_.SetVisible(visible) ? 1 : 0; }
    void SetOnState(bool) override {}
    void SetEnabledBit(bool enabled) override { control_.SetEnabled(enabled); }

private:
    ZControl& control_;
    ZControlAttachment attachment_;
};
}  // namespace

ZCustomEditorWindow::ZCustomEditorWindow(ZAudioPlugin& plugin, const ZString& name)
    : ZPluginEditorWindow(plugin, name), multiParameters_(MultiParametersOf(plugin)),
      bindings_(std::make_unique<ZBindingSet>(*ZWindows::Get()))
{
    switchEvent_.Connect(this, &ZCustomEditorWindow::OnSwitchEvent);
}

ZCustomEditorWindow::~ZCustomEditorWindow()
{
    ClearContents();
    bindings_.reset();
}

ZStyle* ZCustomEditorWindow::StyleForWindowsOver(const ZControl* window)
{
    if (window == nullptr)
        return nullptr;
    if (auto* style = dynamic_cast<ZStyle*>(window->GetPaintHook().GetStyle()))
        return style;
    auto* editor = dynamic_cast<ZCustomEditorWindow*>(const_cast<ZControl*>(window));
    return editor != nullptr ? editor->GetOwnWindowsStyle() : nullptr;
}

ZStyle* ZCustomEditorWindow::GetOwnWindowsStyle()
{
    if (auto* style = dynamic_cast<ZStyle*>(GetPaintHook().GetStyle()))
        return style;
    if (ownWindowsStyle_ == nullptr)
    {
        auto module = std::make_unique<ZWindowsModule>();
        module->StartGUI(nullptr);
        ownWindowsStyle_ = std::move(module);
    }
    return ownWindowsStyle_->GetDefaultStyle();
}

void ZCustomEditorWindow::StyleOwnedWindow(ZControl& window) { PaintWindowWith(window, GetOwnWindowsStyle()); }

void ZCustomEditorWindow::ClearContents()
{
    if (multiParameters_ != nullptr)
        for (int32_t i = 0; i < multiParameters_->GetCount(); ++i)
            multiParameters_->Get(i).ClearLinkedControls();
    placements_.clear();
    presetSets_.clear();
    linkedViews_.clear();
    if (!hiddenOnBypass_.empty())
        GetPlugin().GetBypassParameter().GetValueChangedEvent().Disconnect(this);
    hiddenOnBypass_.clear();
    for (ZMultiParameter* mp : titleEnables_)
        mp->GetValueParameter().GetValueChangedEvent().Disconnect(this);
    titleEnables_.clear();
    DeleteContents(0);
}

void ZCustomEditorWindow::LinkControl(ZControl& control, ZMultiParameter& multiParameter)
{
    linkedViews_.push_back(std::make_unique<ZLinkedControlView>(control, multiParameter));
}

void ZCustomEditorWindow::HideOnBypass(ZMultiParameter& multiParameter)
{
    if (hiddenOnBypass_.empty())
        GetPlugin().GetBypassParameter().GetValueChangedEvent().Connect(this, &ZCustomEditorWindow::OnBypassChanged);
    if (std::find(hiddenOnBypass_.begin(), hiddenOnBypass_.end(), &multiParameter) == hiddenOnBypass_.end())
        hiddenOnBypass_.push_back(&multiParameter);
}

void ZCustomEditorWindow::OnBypassChanged(ZEvent24::PayloadType*)
{
    for (ZMultiParameter* mp : hiddenOnBypass_)
        mp->UpdateLinkedControls();
}

void ZCustomEditorWindow::WatchTitleEnable(ZMultiParameter& multiParameter)
{
    if (std::find(titleEnables_.begin(), titleEnables_.end(), &multiParameter) != titleEnables_.end())
        return;
    titleEnables_.push_back(&multiParameter);
    multiParameter.GetValueParameter().GetValueChangedEvent().Connect(this, &ZCustomEditorWindow::OnTitleEnableChanged);
}

void ZCustomEditorWindow::OnTitleEnableChanged(ZEvent24::PayloadType*)
{
    if (multiParameters_ != nullptr)
        multiParameters_->UpdateAllLinkedControls();
    Invalidate();
}

ZXMLNode& ZCustomEditorWindow::SelectLayout(ZXMLNode& definition, int32_t storedIndex)
{
    const int32_t count = std::max(1, IntegerAttribute(definition, "GUICount", 1));
    const int32_t index = storedIndex % count;
    ZXMLNode* child = definition.FindSubItem(ZString("GUI") + ZString::FromInteger(index));
    return child != nullptr ? *child : definition;
}

int32_t ZCustomEditorWindow::GetReferenceWidth() const
{
    return background_.GetCount() > 0 ? background_.GetEntry(background_.GetCount() - 1)->bitmap.GetWidth() : 0;
}

int32_t ZCustomEditorWindow::GetReferenceHeight() const
{
    return background_.GetCount() > 0 ? background_.GetEntry(background_.GetCount() - 1)->bitmap.GetHeight() : 0;
}

void ZCustomEditorWindow::BuildGUI(ZXMLNode* layoutElement)
{
    int32_t idle = 0;
    if (!building_.compare_exchange_strong(idle, 1))
        return;
    const BuildFlagRelease release{building_};
    ZXMLNode* root = layoutElement != nullptr ? layoutElement : GetPlugin().GetDefinition();
    if (root == nullptr)
        throw ZException(ZString("Main image is not available."));
    selectedLayout_ = 0;
    if (const ZModule* module = ModuleOf(GetPlugin()))
    {
        ZXMLNode configuration;
        ZPluginConfiguration::LoadGlobalConfiguration(*module, configuration);
        selectedLayout_ = IntegerAttribute(configuration, "GUI", 0);
    }
    ZXMLNode& layout = SelectLayout(*root, selectedLayout_);

    background_ = ZImageList();
    halfBackground_.Free();
    halfBackgroundOf_ = nullptr;
    const ZString backgroundName = layout.GetAttributeText(ZXMLKey("Background"), ZString("plugin"));
    ZImageRegistry::FindImageSeries(background_, backgroundName, nullptr, ZColorAdjustments{}, ZString());
    if (background_.GetCount() == 0)
        throw ZException(ZString("Main image is not available."));

    bottomStretch_ = IntegerAttribute(layout, "BottomStretch", 0);
    bottomColor_ = ReadSkinColor(layout, ZXMLKey("BottomColor"), ZColor(0u));
    if (root->FindAttribute(ZXMLKey("ResizingBorderSize")) != nullptr)
        SetResizeBorderWidth(IntegerAttribute(*root, "ResizingBorderSize", 0));
    SetControlType(ZControlType::NoBackground);

    const bool firstBuild = skinScaleX_ == 0.0;
    if (firstBuild)
    {
        // The background is drawn for twice the display scale.
        const ZWindowSystem* system = GetRoot() != nullptr ? GetRoot()->GetWindowSystem() : nullptr;
        const double scale = system != nullptr ? system->GetGlobalScale() : 1.0;
        skinScaleX_ = skinScaleY_ = scale / 2.0;
    }

    if (multiParameters_ != nullptr)
        multiParameters_->LinkEnablingGroups();
    ZEditorBuilder(*this).BuildControls(layout);

    if (firstBuild && GetPlugin().IsResizable())
        ApplyFirstSize();
    Initialise();
}

void ZCustomEditorWindow::QueueSwitchToNextGUI()
{
    ZEvent24::PayloadType payload{};
    payload.sender = this;
    switchEvent_.QueuePayload(payload);
}

void ZCustomEditorWindow::SwitchToNextGUI()
{
    ZContainExceptions("ZCustomEditorWindow::SwitchToNextGUI",
                       [&]
                       {
                           ++selectedLayout_;
                           if (const ZModule* module = ModuleOf(GetPlugin()))
                           {
                               ZXMLNode configuration;
                               ZPluginConfiguration::LoadGlobalConfiguration(*module, configuration);
                               configuration.SetAttribute(ZXMLKey("GUI"), ZVariant(selectedLayout_));
                               while (ZXMLNode* stale = configuration.FindSubItem(ZString("BandPluginDefaultSettings")))
                                   configuration.GetChildren().Remove(stale, false);
                               ZPluginConfiguration::SaveGlobalConfiguration(*module, configuration);
                           }
                           ClearContents();
                           if (ZPluginDefinition* definition = GetPlugin().GetDefinition())
                           {
                               const ZLockGuard guard = ZLockGuard::Wait(definition->GetFeedLock());
                               definition->ReleaseFeedObjects();
                           }
                           BuildGUI(nullptr);
                           Invalidate();
                       });
}

void ZCustomEditorWindow::ApplyFirstSize()
{
    const int32_t w0 = RoundEven(GetReferenceWidth() * skinScaleX_);
    const int32_t h0 = RoundEven(GetReferenceHeight() * skinScaleY_);
    int32_t width = w0, height = h0;
    ZAudioPlugin& plugin = GetPlugin();
    if (plugin.GetEditorWidth() > 0)
    {
        int32_t stored = plugin.GetEditorWidth(), storedHeight = plugin.GetEditorHeight();
        int32_t areaWidth = 0, areaHeight = 0;
        GetPrimaryWorkArea(areaWidth, areaHeight);
        if (areaWidth > 0)
            stored = std::min(stored, areaWidth);
        if (areaHeight > 0)
            storedHeight = std::min(storedHeight, areaHeight);
        plugin.SetEditorSize(stored, storedHeight);
        ConstrainSize(stored, storedHeight, stored, storedHeight);
        plugin.SetEditorSize(stored, storedHeight);
        const double scale = GetScale();
        width = RoundEven(stored * scale);
        height = RoundEven(storedHeight * scale);
    }
    SetFixedSize(width, height);
    SetResizable(true, true);
    SetMinimumSize(w0 / 2, h0 / 2);
}

void ZCustomEditorWindow::Initialise()
{
    const double scale = GetScale();
    int32_t w = ZControl::GetWidth(), h = ZControl::GetHeight();
    GetPlugin().SetEditorSize(RoundEven(w / scale), RoundEven(h / scale));
    const int32_t iw = GetReferenceWidth(), ih = GetReferenceHeight();
    if (!GetPlugin().IsResizable())
    {
        w = RoundEven(iw * skinScaleX_);
        h = RoundEven(ih * skinScaleY_);
        SetFixedSize(w, h);
    }
    Relayout();
    w = ZControl::GetWidth();
    h = ZControl::GetHeight();
    backgroundRect_ = ZRect{0, 0, w - 1, h - 1};
    layoutScale_ = iw > 0 ? double(w) / double(iw) : 1.0;
    const double m = layoutScale_;
    for (const Placement& placement : placements_)
    {
        if (placement.control == nullptr)
            continue;
        placement.control->SetBounds(RoundEven(placement.left * m), RoundEven(placement.top * m),
                                     RoundEven((placement.right - placement.left + 1) * m),
                                     RoundEven((placement.bottom - placement.top + 1) * m));
        placement.control->SetFixedSize(placement.control->GetWidth(), placement.control->GetHeight());
        if (placement.setScale != nullptr)
            placement.setScale(*placement.control, m, m);
    }
    UpdatePlacement();
    Invalidate();
}

void ZCustomEditorWindow::OnSizeChanged()
{
    ZPluginEditorWindow::OnSizeChanged();
    const int32_t iw = GetReferenceWidth();
    if (iw > 0 && double(ZControl::GetWidth()) / double(iw) != layoutScale_)
        Initialise();
}

void ZCustomEditorWindow::Paint(ZDrawer& drawer, const ZRect&) const
{
    const int32_t width = ZControl::GetWidth(), height = ZControl::GetHeight();
    const ZRect whole{0, 0, width - 1, height - 1};
    if (background_.GetCount() == 0)
    {
        drawer.FillRectangle(whole, ZColor(0xFF000000u), ZBlendMode::Copy);
        return;
    }
    const ZRect r = backgroundRect_;
    const bool bottomFill = bottomColor_.GetARGB() >> 24 != 0 && bottomStretch_ == 0 &&
                            (r.right - r.left + 1 < width || r.bottom - r.top + 1 < height);
    if (bottomFill)
        drawer.FillRectangle(whole, bottomColor_, ZBlendMode::Copy);
    const ZBitmap* bitmap = nullptr;
    ZContainExceptions("ZCustomEditorWindow::PaintBackground",
                       [&]
                       {
                           // Halved ahead only where the drawer's own filtering would give the same picture.
                           if (drawer.FiltersStretchedBlits())
                               bitmap = HalfBackgroundFor(r.right - r.left + 1);
                           if (bitmap == nullptr)
                               bitmap = const_cast<ZImageList&>(background_).SelectForSize(r.right - r.left + 1, false);
                       });
    if (bitmap == nullptr || bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0)
        return;
    const int32_t bw = bitmap->GetWidth(), bh = bitmap->GetHeight();
    if (bottomFill)
    {
        drawer.StretchBlt(r, *bitmap, ZRect{0, 0, bw - 1, bh - 1}, 255, ZBlendMode::Copy);
        return;
    }
    const int32_t ih = std::max(1, GetReferenceHeight());
    const int32_t stretched = bottomStretch_ == 0 ? 0 : std::max(1, bh * bottomStretch_ / ih);
    drawer.StretchBltProportional(r, *bitmap, stretched, bottomColor_, 255, ZBlendMode::Copy);
}

const ZBitmap* ZCustomEditorWindow::HalfBackgroundFor(int32_t shownWidth) const
{
    const ZImageEntry* entry = background_.ChooseForSize(shownWidth);
    if (entry == nullptr || entry->bitmap.GetWidth() != 2 * shownWidth)
        return nullptr;
    if (halfBackgroundOf_ != entry)
    {
        halfBackgroundOf_ = entry;
        ZImageRegistry::LoadHalf(*entry, halfBackground_);
    }
    return halfBackground_.GetWidth() == shownWidth ? &halfBackground_ : nullptr;
}

void ZCustomEditorWindow::ConstrainSize(int32_t proposedWidth, int32_t proposedHeight, int32_t& width,
                                        int32_t& height) const
{
    const int32_t iw = GetReferenceWidth(), ih = GetReferenceHeight();
    if (iw <= 0 || ih <= 0)
    {
        width = proposedWidth;
        height = proposedHeight;
        return;
    }
    if (iw < ih)
    {
        width = iw * proposedHeight / ih;
        height = proposedHeight;
    }
    else
    {
        width = proposedWidth;
        height = proposedWidth * ih / iw;
    }
}

int32_t ZCustomEditorWindow::GetResizingBorderSize() const
{
    return RoundEven(ZControl::GetResizingBorderSize() * layoutScale_);
}

bool ZCustomEditorWindow::OnInputEvent(const ZInputEvent& event)
{
    if (event.kind == ZInputKind::MouseUp && event.button == ZMouseButton::Right)
    {
        ZMainMenu::Show(*this);
        return true;
    }
    return ZPluginEditorWindow::OnInputEvent(event);
}

ZPoint ZCustomEditorWindow::ConstrainWindowSize(ZPoint size)
{
    ZPoint constrained;
    ConstrainSize(size.x, size.y, constrained.x, constrained.y);
    return constrained;
}
