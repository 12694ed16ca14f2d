#include "library/gui/presets/dialogs/ZEditorEntries.h"

#include "library/core/ZException.h"
#include "library/gui/analysers/ZTimeGraph.h"
#include "library/gui/analysers/ZTunerSettingsPanel.h"
#include "library/gui/controls/base/ZValueControl.h"
#include "library/gui/controls/colour/ZColorEditor.h"
#include "library/gui/controls/edits/ZCharFilter.h"
#include "library/gui/controls/files/ZFilePrompts.h"
#include "library/gui/controls/views/ZStyleSettingsPanel.h"
#include "library/gui/generators/ZGeneratorSampleLoader.h"
#include "library/gui/generators/ZStepSequenceEditor.h"
#include "library/gui/graphs/ZEnvelopeGraphMenu.h"
#include "library/gui/graphs/ZEnvelopePresets.h"
#include "library/gui/graphs/ZNoteFrequencyEditor.h"
#include "library/gui/graphs/ZSampleLevelAnalyzer.h"
#include "library/gui/presets/ZPluginPresetsWindow.h"
#include "library/gui/presets/ZPresetBar.h"
#include "library/gui/presets/ZPresetsWindow.h"
#include "library/gui/presets/dialogs/ZEditorDialog.h"
#include "library/gui/presets/dialogs/ZMessageBox.h"
#include "library/gui/presets/files/ZFileDialogs.h"
#include "library/gui/presets/files/ZFileSelectionPanel.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/shell/ZMainMenu.h"
#include "library/gui/shell/ZSkinPresetSelector.h"
#include "library/io/files/ZFileTypeFilter.h"
#include "library/params/values/ZGuiSeams.h"

#include <memory>

namespace
{
class PresetNameEntry final : public ZPresetNameDialog
{
public:
    bool AskPresetName(ZString& name, ZString& info, ZParameterView* parent) override
    {
        ZControl* over = dynamic_cast<ZControl*>(parent);
        if (over == nullptr)
            over = LastShownWindow();
        if (over == nullptr)
            return false;
        return ShowEditDialogWithInfo(*over, ZString("Enter the name of the new preset"), name, ZString("Information"),
                                      info, true, ZCharFilter::AnyCharacter(), false);
    }

private:
    static ZControl* LastShownWindow()
    {
        ZWindows* root = ZWindows::Get();
        if (root == nullptr)
            return nullptr;
        const auto& open = root->GetOpenWindows();
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if ((*it)->IsWindowShown() && !(*it)->IsPopupWindow())
                return *it;
        return nullptr;
    }
};

PresetNameEntry& NameEntry()
{
    static PresetNameEntry entry;
    return entry;
}

const ZCharFilter& CharFilterOf(const ZEditFilter* filter)
{
    if (filter == nullptr)
        return ZCharFilter::AnyCharacter();
    switch (filter->GetKind())
    {
    case ZEditFilter::kInteger:
        return ZCharFilter::Integer();
    case ZEditFilter::kDecimal:
        return ZCharFilter::Float();
    case ZEditFilter::kUnrestricted:
        break;
    }
    return ZCharFilter::AnyCharacter();
}

// The open entry of a value control: "Ok" hands the typed text to the control.
class ValueTextEntry final : public ZValueTextDialog, public ZWatchList
{
public:
    ValueTextEntry(ZValueControl& control, const ZValueTextRequest& request)
        : control_(control), maximum_(request.maximum)
    {
        dialog_ = ShowEditDialogAsync(control, request.title, request.text, this, &ValueTextEntry::OnText, true,
                                      CharFilterOf(request.filter), false);
        // The value's entry aid under the field: a piano for frequencies and notes, note lengths for times.
        ZControl* panel = dialog_->FindChild(ZString("Panel"));
        if (ZBoundValue* value = control.GetValueObject(); value != nullptr && panel != nullptr)
        {
            ZEntryAidHost host(*panel, dialog_->GetMainField());
            value->CreatePopupEditor(&host);
        }
    }
    ~ValueTextEntry() override
    {
        dialog_.reset();
        NotifyDestroyed();
    }
    ZEditorDialog& GetDialog() const { return *dialog_; }

private:
    void OnText(ZEvent24::PayloadType* payload)
    {
        control_.OnValueTextEntered(*reinterpret_cast<const ZString*>(uintptr_t(payload->words[0])), maximum_);
    }

    ZValueControl& control_;
    bool maximum_;
    std::unique_ptr<ZEditorDialog> dialog_;
};

std::unique_ptr<ZValueTextDialog> OpenValueTextEntry(ZValueControl& control, const ZValueTextRequest& request)
{
    return std::make_unique<ValueTextEntry>(control, request);
}

// The file controls' questions and messages, in the editor's boxes.
bool AskFileQuestion(ZControl& parent, const ZCaption& message, bool defaultYes)
{
    return ShowQuestionBox(parent, message, defaultYes);
}
bool EditFileText(ZControl& parent, const ZString& title, ZString& text)
{
    return ShowEditDialog(parent, title, text, true, ZCharFilter::AnyCharacter(), false);
}
void ShowFileError(ZControl& parent, const ZString& message) { ShowErrorBox(parent, ZCaption(message, kMessageFlags)); }
void ShowFileInformation(ZControl& parent, const ZString& message)
{
    ShowInformationBox(parent, ZCaption(message, kMessageFlags));
}

// The envelope menu's CSV files: one filter of the request's extensions.
ZString ChooseEnvelopeFile(ZControl& owner, const ZEnvelopeGraphMenu::FileRequest& request)
{
    ZFileTypeFilter filter;
    filter.AddGroup(request.filterName, request.extensions);
    return ShowFileSelection(owner, request.purpose, request.title, request.save, &filter, request.addOptions);
}

// The envelope menu's "Step sequencer": the step sequence editor over the envelope's range.
bool EditEnvelopeSteps(ZControl& owner, const ZEnvelopeGraphMenu::StepRequest& request)
{
    return ZStepSequenceEditor::EditValues(owner, ZString("EnvelopeStepSequencerEditor"), ZString("Step sequencer"),
                                           request.count, request.levels, request.minimum, request.maximum);
}

// The envelope editors' and the colour editor's presets in the bar, with Copy and Paste: the Presets button loads a
// random preset with Ctrl, else opens the window.
std::unique_ptr<ZWatchList> AttachEnvelopePresetBar(ZPresetManager& manager, ZControl& owner)
{
    auto bar = std::make_unique<ZPresetBar>(manager, owner, ZPresetBar::Variant::Direct);
    bar->CreateClipboardButtons();
    return bar;
}

// The randomizer's Random button of the envelope menu and the generator windows.
void AttachRandomizerButton(ZPresetManager& manager, ZControl& owner, bool withText)
{
    ZRandomizerButton::Create(manager, owner, withText);
}

// The colour schemes' bar in the style window: Presets opens the schemes' menu.
std::unique_ptr<ZWatchList> AttachSchemePresetBar(ZPresetManager& schemes, ZControl& section)
{
    return std::make_unique<ZPresetBar>(schemes, section, ZPresetBar::Variant::Menu);
}

// The tuner's settings window carries its presets' bar: the Presets button loads a random preset with Ctrl, else
// opens the window.
std::unique_ptr<ZWatchList> AttachTunerPresetBar(ZPresetManager& manager, ZControl& panel)
{
    return std::make_unique<ZPresetBar>(manager, panel, ZPresetBar::Variant::Direct);
}

// The audio level window's file: an audio file loaded into its buffer.
bool LoadLevelAudio(ZControl& owner, ZSampleBuffer& buffer, const ZString& title, const ZString& purpose)
{
    return ShowLoadAudioFileDialog(owner, buffer, title, purpose, nullptr, ZString());
}

// The signal generator windows' samples: the chosen path is kept by the harmonics generator.
bool LoadGeneratorAudio(ZControl& owner, ZSampleBuffer& buffer, const ZString& title, const ZString& purpose,
                        ZString* path)
{
    return ShowLoadAudioFileDialog(owner, buffer, title, purpose, path, ZString());
}

// The main menu's save dialog: one filter of the one extension.
ZString ChooseSavePath(ZControl& owner, const ZString& title, const ZString& filterName, const ZString& extension)
{
    ZFileTypeFilter filter;
    filter.AddGroup(filterName, extension);
    return ShowNativeFileDialog(owner, true, title, &filter);
}

// The settings files' selection window: one filter of the one extension, under the purpose's window name.
ZString ChooseFile(ZControl& owner, const ZString& purpose, const ZString& title, bool save, const ZString& filterName,
                   const ZString& extension)
{
    ZFileTypeFilter filter;
    filter.AddGroup(filterName, extension);
    return ShowFileSelection(owner, purpose, title, save, &filter, nullptr);
}
// The preset box of the product's editor opens the presets window of its preset set, a second click closes it.
void OpenPresetsWindow(ZSkinPresetSelector& clicked)
{
    ZPresetManager* presets = clicked.GetPresetManager();
    if (presets == nullptr)
        return;
    try
    {
        TogglePresetsWindow(*presets, clicked.GetPlugin(), clicked, clicked.GetPresetID());
    }
    catch (const ZException& e)
    {
        ShowErrorBox(clicked, ZCaption(e.GetMessage(), kMessageFlags));
    }
}
}  // namespace

void InstallEditorEntries()
{
    SetPresetNameDialog(&NameEntry());
    SetValueTextEntryFactory(&OpenValueTextEntry);
    SetPopupEditorFactory(&GetEntryAidFactory());
    ZFilePrompts::Install({&AskFileQuestion, &EditFileText, &ShowFileError, &ShowFileInformation});
    ZFileSelectionPanel::Install();
    ZMainMenu::SetServices({&ChooseSavePath, &ShowFileError, &ChooseFile});
    ZEnvelopeGraphMenu::SetServices({&ChooseEnvelopeFile, &EditEnvelopeSteps});
    ZEnvelopePresets::SetBarFactory(&AttachEnvelopePresetBar);
    ZEnvelopePresets::SetRandomizerFactory(&AttachRandomizerButton);
    ZColorEditor::SetBarFactory(&AttachEnvelopePresetBar);
    ZSampleLevelAnalyzer::SetLoader(&LoadLevelAudio);
    ZGeneratorSampleLoader::Set(&LoadGeneratorAudio);
    ZStyleSettingsPanel::Register();
    ZStyleSettingsPanel::SetSchemeBarMaker(&AttachSchemePresetBar);
    ZTimeGraph::InstallDisplayFactory();
    ZTunerSettingsPanel::presetButtons = &AttachTunerPresetBar;
    ZSkinPresetSelector::SetWindowOpener(&OpenPresetsWindow);
}

void RemoveEditorEntries()
{
    SetPresetNameDialog(nullptr);
    SetValueTextEntryFactory(nullptr);
    SetPopupEditorFactory(nullptr);
    ZFilePrompts::Install({});
    ZMainMenu::SetServices({});
    ZEnvelopeGraphMenu::SetServices({});
    ZEnvelopePresets::SetBarFactory(nullptr);
    ZEnvelopePresets::SetRandomizerFactory(nullptr);
    ZColorEditor::SetBarFactory(nullptr);
    ZSampleLevelAnalyzer::SetLoader(nullptr);
    ZGeneratorSampleLoader::Set(nullptr);
    ZStyleSettingsPanel::SetSchemeBarMaker(nullptr);
    ZTimeGraph::RemoveDisplayFactory();
    ZTunerSettingsPanel::presetButtons = nullptr;
    ZSkinPresetSelector::SetWindowOpener(nullptr);
}
