#include "library/gui/shell/ZMainMenu.h"

#include "library/core/ZException.h"
#include "library/core/ZSystem.h"
#include "library/core/strings/ZFormatter.h"
#include "library/core/strings/ZKeywordTable.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/images/ZPNGFile.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/shell/ZCustomEditorWindow.h"
#include "library/gui/shell/ZEditorBuilder.h"
#include "library/gui/styles/ZWindowsModule.h"
#include "library/gui/window/ZClipboard.h"
#include "library/gui/window/ZGUIConfiguration.h"
#include "library/io/files/ZFile.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "library/params/parameters/ZParameter.h"
#include "library/plugin/ZAudioPlugin.h"
#include "library/plugin/definition/ZPluginDefinition.h"
#include "library/plugin/presets/ZSettingsFile.h"

#include <algorithm>
#include <cmath>

namespace
{
ZMainMenu::Services& InstalledServices()
{
    static ZMainMenu::Services services;
    return services;
}

int32_t Icon(const char* name) { return std::max(0, ZKeywords::StdIcon().Find(ZString(name))); }

int32_t CheckIcon(bool on) { return Icon(on ? "checkboxon" : "checkboxoff"); }

ZString Format(const char* pattern, std::initializer_list<ZString> arguments)
{
    ZFormatter text{ZString(pattern)};
    for (const ZString& argument : arguments)
        text.AppendString(argument);
    return text.GetText();
}

// The factors the definition offers: 2^1 ... 2^N with N = floor(log2("maxoversampling")), none below 2.
int32_t OfferedExponents(ZPluginDefinition& definition)
{
    int32_t limit = definition.GetInteger("maxoversampling", 8);
    int32_t n = 0;
    while (limit >= 2 && n < 10)
    {
        limit /= 2;
        ++n;
    }
    return n;
}

bool IsAsleep(ZAudioPlugin& plugin)
{
    return plugin.GetOptions().sleepOnSilence && plugin.IsAsleep() && plugin.GetClassSettings().sleepCapable &&
           plugin.CanSleep() && !plugin.IsModule();
}
}  // namespace

void ZMainMenu::SetServices(const Services& services) { InstalledServices() = services; }

ZMainMenu::ZMainMenu(ZCustomEditorWindow& window) : window_(window) {}

ZMainMenu::~ZMainMenu() = default;

void ZMainMenu::Build(ZPopupMenu& menu)
{
    ZAudioPlugin& plugin = window_.GetPlugin();
    ZPluginDefinition* definition = plugin.GetDefinition();
    toggles_.clear();
    bool anyMenu = false;
    if (definition != nullptr)
    {
        for (ZXMLNode* element = definition->GetFirstChild(); element != nullptr; element = element->GetNext())
        {
            if (!element->IsNamed(ZString("menu")))
                continue;
            anyMenu = true;
            const ZString target = element->GetRequiredAttribute(ZXMLKey("target")).ToString();
            if (ZEditorBuilder::IsName(target, "oversampling"))
            {
                const int32_t chosen = definition->GetOversampling().Get();
                menu.AddItem(ZString("Oversampling OFF"), ZString(), CheckIcon(chosen == 0), kOversamplingFirst);
                for (int32_t n = 1; n <= OfferedExponents(*definition); ++n)
                    menu.AddItem(Format("Oversampling {0}x", {ZString::FromInteger(1 << n)}), ZString(),
                                 CheckIcon(chosen == n), uint64_t(kOversamplingFirst + n));
                continue;
            }
            // A number outside the multiparameters is a definition fault: the row is left out.
            ZMultiParameterHost* multiParameters = window_.GetMultiParameters();
            const int32_t m = ZEditorBuilder::ParseTarget(target);
            if (multiParameters == nullptr || m < 1 || m > multiParameters->GetCount())
                continue;
            ZMultiParameter& multiParameter = multiParameters->Get(m - 1);
            menu.AddItem(multiParameter.Name, ZString(),
                         CheckIcon(multiParameter.GetValueParameter().GetCurrentValue() >= 0.5),
                         uint64_t(kToggleFirst + int32_t(toggles_.size())));
            toggles_.push_back(&multiParameter);
        }
    }
    if (anyMenu)
        menu.AddSeparator();
    const char* const zoomIcons[] = {"zoomout", "zoomout", "zoomdefault", "zoomin", "zoomin"};
    const int32_t percents[] = {50, 75, 100, 150, 200};
    for (int32_t i = 0; i < 5; ++i)
        menu.AddItem(ZString::FromInteger(percents[i]) + ZString("%"), ZString(), Icon(zoomIcons[i]),
                     uint64_t(kZoomFirst + i));
    menu.AddItem(ZString("Copy settings"), ZString(), Icon("clipboardcopy"), kCopySettings);
    menu.AddItem(ZString("Paste settings"), ZString(), Icon("clipboardpaste"), kPasteSettings);
    menu.AddItem(ZString("Save screenshot"), ZString(), Icon("save"), kScreenshot);
    menu.AddSeparator();
    menu.AddItem(ZString("WWW"), ZString(), Icon("www"), kWebsite);
    menu.AddItem(ZString("Documentation"), ZString(), Icon("help"), kDocumentation);
    menu.AddItem(ZString("Contact support"), ZString(), Icon("mail"), kSupport);
    menu.AddItem(ZString("Open presets folder"), ZString(), Icon("directory"), kPresetsFolder);
    menu.AddItem(ZString("Version: ") + ZString(kVersion), ZString(), Icon("www"), kVersionCheck);
    menu.AddSeparator();
    const ZGUIConfiguration& configuration = GetGUIConfiguration();
    menu.AddItem(ZString("GPU acceleration"), ZString(), CheckIcon(configuration.enable.load() != 0), kGPU);
    if (plugin.GetClassSettings().sleepCapable && plugin.CanSleep())
    {
        const bool sleepOn = configuration.pluginSleepOnSilence.load();
        menu.AddItem(ZString("Intelligent sleep on silence"), ZString(), CheckIcon(sleepOn), kSleepOnSilence);
        if (sleepOn)
            menu.AddItem(ZString("Current status: ") + ZString(IsAsleep(plugin) ? "Disabled" : "Active"), ZString(),
                         Icon("signal"), kSleepStatus);
    }
    menu.AddItem(ZString("Tablet mode"), ZString(), CheckIcon(configuration.tabletMode.load()), kTabletMode);
}

void ZMainMenu::Perform(int32_t command)
{
    ZAudioPlugin& plugin = window_.GetPlugin();
    const ZString name = plugin.GetName();
    ZGUIConfiguration& configuration = GetGUIConfiguration();
    const auto saveConfiguration = [this]
    {
        if (ZWindows* root = window_.GetRoot())
            root->SaveGlobalConfiguration();
    };
    if (command >= kZoomFirst && command < kZoomFirst + 5)
    {
        const int32_t percents[] = {50, 75, 100, 150, 200};
        Zoom(percents[command - kZoomFirst]);
    }
    else if (command >= kOversamplingFirst && command <= kOversamplingFirst + 10)
        SetOversampling(command - kOversamplingFirst);
    else if (command >= kToggleFirst && command < kToggleFirst + int32_t(toggles_.size()))
        Toggle(*toggles_[size_t(command - kToggleFirst)]);
    else
        switch (command)
        {
        case kWebsite:
            ZFile::ExecuteWWW(Format("{0}/{1}/", {ZString(kMakerAddress), name}));
            break;
        case kDocumentation:
            window_.OpenHelpLink();
            break;
        case kSupport:
            window_.OpenEmailLink();
            break;
        case kPresetsFolder:
            // The user's file manager shows the folder: the opener gets it as its one argument.
            ZFile::Execute(plugin.GetPresetFolder(ZString()), nullptr, ZString(), false, true);
            break;
        case kVersionCheck:
            ZFile::ExecuteWWW(Format("{0}/{1}/version-check?v={2}", {ZString(kMakerAddress), name, ZString(kVersion)}));
            break;
        case kScreenshot:
            SaveScreenshot();
            break;
        case kCopySettings:
            CopySettings();
            break;
        case kPasteSettings:
            PasteSettings();
            break;
        case kGPU:
            // Windows opened later draw the new way; the open one keeps its drawer.
            configuration.ToggleGPUAcceleration();
            saveConfiguration();
            break;
        case kSleepOnSilence:
            configuration.pluginSleepOnSilence = !configuration.pluginSleepOnSilence.load();
            ZAudioPlugin::SetGlobalSleepOnSilence(configuration.pluginSleepOnSilence.load());
            saveConfiguration();
            break;
        case kTabletMode:
            configuration.tabletMode = !configuration.tabletMode.load();
            saveConfiguration();
            break;
        default:
            break;
        }
}

void ZMainMenu::Zoom(int32_t percent)
{
    // 100 % at scale 1 is half the background, as the builder's skin scale is.
    const double factor = percent * (window_.GetScale() * 0.005);
    window_.SetSize(int32_t(std::nearbyint(window_.GetReferenceWidth() * factor)),
                    int32_t(std::nearbyint(window_.GetReferenceHeight() * factor)));
}

void ZMainMenu::SetOversampling(int32_t exponent)
{
    ZPluginDefinition* definition = window_.GetPlugin().GetDefinition();
    if (definition == nullptr)
        return;
    // The same choice again still applies the factor and sets up again.
    if (definition->GetOversampling().Get() != exponent)
        definition->GetOversampling().Set(exponent);
    definition->GetOversampling().MarkSet();
    window_.GetPlugin().ApplyOversamplingChoice(true);
}

void ZMainMenu::Toggle(ZMultiParameter& multiParameter)
{
    ZMultiParameterValue& parameter = multiParameter.GetValueParameter();
    const ZBoundDouble& value = parameter.GetValue();
    const double v = std::clamp(parameter.GetCurrentValue() < 0.5 ? 1.0 : 0.0, value.GetMinimum(), value.GetMaximum());
    // One whole edit for the host, as a click on a switch is: begin, the value, end.
    ZGestureRecord gesture;
    parameter.SendGesture(gesture);
    parameter.SetBoth(v);
    parameter.SetValueNotify(true, false, true);
    gesture.kind = ZGestureRecord::kEnd;
    parameter.SendGesture(gesture);
}

void ZMainMenu::SaveScreenshot()
{
    // The window as it shows now, the menu closed and before the dialog opens.
    ZBitmap image;
    window_.TakeWindowScreenshot(image);
    if (uint32_t* pixels = image.GetPixels())
        for (int64_t i = 0, n = int64_t(image.GetWidth()) * image.GetHeight(); i < n; ++i)
            pixels[i] |= 0xFF000000u;
    const Services& services = InstalledServices();
    if (services.chooseSavePath == nullptr)
        return;
    ZString path = services.chooseSavePath(window_, ZString("Save screenshot"), ZString("PNG files"), ZString("png"));
    if (path.IsEmpty())
        return;
    if (ZFile::GetExtension(path).IsEmpty())
        path += ZString(".png");
    SavePNG(image, path);
}

namespace
{
ZString ChooseSettingsFile(ZCustomEditorWindow& window, bool save)
{
    const ZMainMenu::Services& services = InstalledServices();
    if (services.chooseFile == nullptr)
        return ZString();
    ZString path =
        services.chooseFile(window, ZString("SaveSettings"), ZString(save ? "Save settings" : "Load settings"), save,
                            ZString(ZSettingsFile::kTypeDescription), ZString(ZSettingsFile::kExtension));
    if (save && !path.IsEmpty() && ZFile::GetExtension(path).IsEmpty())
        path += ZString(".") + ZString(ZSettingsFile::kExtension);
    return path;
}
}  // namespace

void ZMainMenu::SaveSettingsFile(ZCustomEditorWindow& window)
{
    const ZString path = ChooseSettingsFile(window, true);
    if (!path.IsEmpty())
        ZSettingsFile::Save(window.GetPlugin(), path);
}

void ZMainMenu::LoadSettingsFile(ZCustomEditorWindow& window)
{
    const ZString path = ChooseSettingsFile(window, false);
    if (!path.IsEmpty())
        ZSettingsFile::Load(window.GetPlugin(), path);
}

void ZMainMenu::CopySettings() { ZClipboard::SetText(ZSettingsFile::BuildText(window_.GetPlugin())); }

void ZMainMenu::PasteSettings()
{
    // The clipboard's text as a settings file holds it: one that is no settings document changes nothing. An empty
    // text is an empty settings document.
    const ZString text = ZClipboard::GetText();
    if (!text.IsEmpty())
        return ZSettingsFile::ApplyText(window_.GetPlugin(), text);
    ZXMLNode settings(ZString("settings"));
    window_.GetPlugin().ApplyPreset(settings);
}

void ZMainMenu::Show(ZCustomEditorWindow& window)
{
    try
    {
        ZMainMenu menu(window);
        ZPopupMenu popup(&window, ZString("MainMenu"));
        PaintWindowWith(popup, window.GetOwnWindowsStyle());
        menu.Build(popup);
        popup.ExecuteAtCursor();
        const uint64_t chosen = popup.GetResultValue();
        popup.OnClose();
        menu.Perform(chosen == ZPopupMenu::kNoResult ? -1 : int32_t(chosen));
    }
    catch (const ZException& e)
    {
        ShowError(window, e.GetMessage());
    }
}

void ZMainMenu::ShowError(ZControl& owner, const ZString& message)
{
    if (const Services& services = InstalledServices(); services.showError != nullptr)
        services.showError(owner, message);
    else
        ShowWarningMessage(message);
}
