/*
 * Applies edits to a live style and refreshes the windows that paint with it, keeping the opening
 * settings as the way back. An edit starts from the style's stored settings, overwrites the edited
 * attributes, swaps a shared default style for the module's replacement, then applies, reloads and
 * lays out again. The swap can change style_, so it has to come before any write to the style, and
 * the scheme list has to be pointed at the new object too.
 */
#include "library/gui/styles/ZBaseStyleConfiguration.h"

#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/styles/ZStyleHelpers.h"
#include "library/gui/styles/ZWindowsModule.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
using stylehelp::MainColorKey;

// The window itself when the control is one, else the window it lies in.
ZControl* WindowOf(ZControl* control)
{
    while (control != nullptr && !control->IsWindowControl())
        control = control->GetParent();
    return control;
}
}  // namespace

int32_t ZBaseStyleConfiguration::SizeIndexFor(double resize)
{
    // Rounding to whole percent keeps floating-point noise from pushing a factor into the next
    // entry: 1.1 becomes 110 and takes index 4, which is 120 %.
    const double p = std::round(resize * 100.0);
    // The negated test also catches NaN. Past it, p is at most 300, so the search below finds an
    // entry.
    if (!(p <= 300.0))
        return 2;
    const auto found = std::find_if(kSizePercents.begin(), kSizePercents.end(), [p](int32_t s) { return p <= s; });
    // Each entry takes the percentages above the one before it ("61 to 80" give 80 %).
    return p < 61.0 ? 0 : int32_t(found - kSizePercents.begin());
}

ZBaseStyleConfiguration::ZBaseStyleConfiguration(ZControl* opener, ZStyle& style, ZWindowsModule* module)
    : ZControl(nullptr, ZString("ZBaseStyleConfiguration")), style_(&style), module_(module),
      openerWindow_(WindowOf(opener))
{
    const ZString title("Style configuration");
    SetTitle(title);
    SetControlType(ZControlType::Window);
    SetRoot(openerWindow_ != nullptr && openerWindow_->GetRoot() != nullptr ? openerWindow_->GetRoot()
                                                                            : ZWindows::Get());
    // The root must be set before this test. Without a window system no native window is made, and
    // the control is only marked as a window and given its owner.
    if (GetRoot() != nullptr && GetRoot()->GetWindowSystem() != nullptr)
        MakeWindow(openerWindow_, title, ZPoint{0, 0}, 1, 1, ZNativeWindowOptions{});
    else
    {
        SetWindowControl(true);
        if (openerWindow_ != nullptr)
            SetOwnerWindow(openerWindow_);
    }
    SetCentreOnOpen(true);
    opening_.SetName(ZString("StyleConfiguration"));
    // Taken before anything here can change the style, since this is what ApplyAndClose restores.
    style_->StoreSettings(opening_);
    PaintWindowWith(*this, style_);
    schemes_.SetStyle(style_);
    // A scheme changes the style's colours: a shared style is copied first.
    schemes_.SetBeforeChange([this] { ReplaceSharedStyle(); });
    // A loaded scheme is already in the style when this fires, so it leads to Apply with
    // fromPreset, which writes no edited values over it.
    schemes_.GetPresetManager().OnSettingsLoaded().Connect(this, &ZBaseStyleConfiguration::OnSchemeLoaded);
}

ZBaseStyleConfiguration::~ZBaseStyleConfiguration() = default;

void ZBaseStyleConfiguration::ReplaceSharedStyle()
{
    // Without a module, or with a style that is not the module's default, changes go straight into
    // the given style.
    if (module_ == nullptr || module_->GetDefaultStyle() != style_)
        return;
    style_ = module_->ReplaceDefaultStyle();
    schemes_.SetStyle(style_);
}

void ZBaseStyleConfiguration::ApplyValues(ZStyleConfigurationValues& values, bool setDefaults, bool fromPreset)
{
    // Starting from the complete current settings lets attributes not written below keep their
    // values.
    ZXMLNode n;
    style_->StoreSettings(n);
    if (!fromPreset)
    {
        n.SetAttribute(ZXMLKey("Style"), ZVariant(values.styleName));
        if (!setDefaults)
            for (int32_t i = 0; i < 5; ++i)
                n.SetAttribute(MainColorKey(i), ZVariant(values.mainColors[size_t(i)].ToHexString()));
        // An index outside the list is clamped: 20 becomes 10, which gives 300 % and a Resize of
        // 3.0.
        const size_t size = size_t(std::clamp(values.sizeIndex, 0, int32_t(kSizePercents.size()) - 1));
        n.SetAttribute(ZXMLKey("Resize"), ZVariant(double(kSizePercents[size]) * 0.01));
        n.SetAttribute(ZXMLKey("InvertColors"), ZVariant(int32_t(values.invert ? 1 : 0)));
        n.SetAttribute(ZXMLKey("EnableUpperCase"), ZVariant(int32_t(values.upperCase ? 1 : 0)));
        // The colours were left out above, and this flag asks the style for its default ones
        // instead.
        if (setDefaults)
            n.SetAttribute(ZXMLKey("SetDefaultColors"), ZVariant(int32_t(1)));
    }
    ReplaceSharedStyle();
    style_->ApplySettings(n);
    RefreshStyle(false);
    // The edited values must take over what the style now has, or the next plain change would
    // write the old colours back over it.
    if (setDefaults || fromPreset)
    {
        for (int32_t i = 0; i < 5; ++i)
            values.mainColors[size_t(i)] = style_->GetConfiguredMainColor(i);
        values.invert = style_->IsInvertColors();
        values.upperCase = style_->IsEnableUpperCase();
    }
    schemes_.SetStyleName(values.styleName);
}

void ZBaseStyleConfiguration::RefreshStyle(bool replaceFirst)
{
    // The windows to repaint: this one, its opener's, and those that paint with the style while no other
    // module shares it.
    std::vector<ZControl*> windows = {this};
    if (openerWindow_ != nullptr)
        windows.push_back(openerWindow_);
    // Counted and collected before the swap below, while style_ is still the object the open
    // windows paint with.
    const bool shared = style_->ReferenceCount().load() > 1;
    if (const ZWindows* root = ZWindows::Get(); root != nullptr && !shared)
        for (ZControl* window : root->GetOpenWindows())
            if (style_->Serves(window->GetPaintHook().GetStyle()) &&
                std::find(windows.begin(), windows.end(), window) == windows.end())
                windows.push_back(window);
    if (replaceFirst)
        ReplaceSharedStyle();
    // The size before the reload is a lower bound: a 600 wide window stays 600 with a minimum of
    // 480 and grows to 700 with a minimum of 700.
    const int32_t w0 = GetWidth(), h0 = GetHeight();
    style_->LoadDefinition(module_ != nullptr ? module_ : style_->GetOwner());
    for (ZControl* window : windows)
    {
        // The window is pointed at style_ first, as that may be a new object, and only then
        // measured, so that its minimum sizes come from the reloaded style.
        PaintWindowWith(*window, style_);
        window->ComputeMinimumSizes();
        if (window == this)
            SetSize(std::max(std::max(GetWidth(), GetMinimumWidth()), w0),
                    std::max(std::max(GetHeight(), GetMinimumHeight()), h0));
        if (window == this)
            AfterRelayout();
        else
            window->Relayout();
        window->Invalidate();
    }
    if (GetRoot() != nullptr && GetRoot()->GetWindowSystem() != nullptr && IsWindowShown())
        ActivateWindow();
}

void ZBaseStyleConfiguration::ApplyAndClose()
{
    ReplaceSharedStyle();
    ZXMLNode opening;
    // A copy is applied, so opening_ stays as it was whatever ApplySettings does with its
    // argument.
    opening.Assign(opening_);
    style_->ApplySettings(opening);
    RefreshStyle(true);
    EndModal(2);
}
