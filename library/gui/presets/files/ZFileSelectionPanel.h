#pragma once
// ZFileSelectionPanel: what fills the framework's file selection window (ZFileSelectionWindow): a path field, the
// file selector of the caller's root folder, a file-name field in save mode, a filter button when the caller gives
// several filters, an empty panel for the caller's options and Ok and Cancel. Ok checks the choice, and in save
// mode asks before writing over an existing file; a double click on a file chooses it at once. The caller joins
// GetFolder and GetSelectedPath. Questions go through ZFilePrompts. The panel keeps its purpose's folder, filter,
// file name, selector and options in the window's state ("Selector", "Custom", "filterindex", "RootPath", "Path",
// "FileName"). GUI thread only.
//
//   ZFileSelectionRequest request;
//   request.saveMode = true;
//   request.filters = &presetFilter;  // one group: "Preset folders" with "zpresets"
//   ZFileSelectionWindow window(root, owner, ZString("ExportPresets"), ZString("Export a preset directory"),
//                               ZFileSelectionOptions{0, ZString(), &request, false});
//   if (window.ExecuteModal() == 1)
//       Export(CombinePath(ZFileSelectionPanel::Of(window)->GetFolder(),
//       ZFileSelectionPanel::Of(window)->GetSelectedPath()));

#include "library/gui/controls/files/ZFileSelector.h"
#include "library/gui/runtime/ZStandardControlFactory.h"
#include "library/gui/text/ZCaption.h"
#include "library/io/files/ZFileTypeFilter.h"

#include <cstdint>
#include <memory>

class ZButton;
class ZEdit;
class ZPanel;
class ZPopupMenu;

// What a caller asks of its file selection window.
class ZFileSelectionRequest : public ZFileSelectionSettings
{
public:
    bool saveMode = false;
    // Each group is one filter the user can choose (not owned; outlives the window); none: every file.
    const ZFileTypeFilter* filters = nullptr;
    // Empty: the whole system, its root changeable with the tree's buttons.
    ZString rootFolder;
    uint16_t selectorOptions = ZFileSelector::kElementOptions;
};

class ZFileSelectionPanel : public ZControl
{
public:
    // The standard icon of the Locate and select buttons ("search").
    static constexpr int32_t kIconSearch = 121;
    // A one-line centred caption of a button or label.
    static ZCaption ButtonCaption(const char* text);

    // Installs the builder the window asks for its panel (a window without a request gets a load panel over
    // the whole system).
    static void Install();
    // The panel of a file selection window; null without one.
    static ZFileSelectionPanel* Of(ZControl& window);

    ZFileSelectionPanel(ZControl& window, const ZFileSelectionRequest& request);
    ~ZFileSelectionPanel() override;

    ZFileSelector& GetSelector() const { return *selector_; }
    ZPanel& GetCustomPanel() const { return *custom_; }
    ZEdit& GetPathEdit() const { return *pathEdit_; }
    ZEdit* GetFileNameEdit() const { return fileNameEdit_; }
    ZButton* GetFilterButton() const { return filterButton_; }
    bool IsSaveMode() const { return saveMode_; }
    void SetAskOverwrite(bool ask) { askOverwrite_ = ask; }
    void SetKeepOpenOnActivate(bool keep) { keepOpenOnActivate_ = keep; }

    // The chosen file's name without folder: load mode the selected file, save mode the typed name with the
    // single extension of the current filter added when it does not end with it already.
    ZString GetSelectedPath() const;
    // The folder the file is chosen in.
    ZString GetFolder() const;
    // Ok: closes the window with 1 when a file is chosen (after the overwrite question), else tells the user.
    void Confirm();
    // A file of the list activated (double click): chosen at once unless the window stays open; a folder opens.
    void ActivateSelected();
    // The current filter, and its label "name (ext;ext)".
    int32_t GetFilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int32_t index);
    ZString FormatFilterLabel(int32_t index) const;
    // Shows the folder (relative to the root) when it exists; the path field follows.
    void NavigateTo(const ZString& relativePath);
    // Selects the file in the list and, in save mode, shows its name (without the single filter's extension) in
    // the name field. Restoring: the stored selector state is not applied again while the window lives.
    void SetFileName(const ZString& name, bool restoring);
    // Into the window's own state element, and back.
    bool StoreWindowState(ZXMLNode& node) override;
    void LoadWindowState(ZXMLNode& node) override;
    // {dispatcher, panel, 0}: a file of the list was activated (queued).
    ZEvent24& GetFileActivatedEvent() { return fileActivated_; }

private:
    int32_t FilterCount() const { return filters_ != nullptr ? filters_->GetGroupCount() : 0; }
    // The current filter's only extension; empty when it has none or several.
    ZString GetSingleExtension() const;
    ZString WithoutSingleExtension(const ZString& name) const;
    void ApplyFilter();
    void UpdatePathField();
    void UpdateFileNameFromSelection();
    void ConfirmOverwrite(int32_t result);
    void ShowFilterMenu();
    void OnFolderChanged(ZEvent24::PayloadType*) { UpdatePathField(); }
    void OnFileSelected(ZEvent24::PayloadType*) { UpdateFileNameFromSelection(); }
    void OnItemActivated(ZEvent24::PayloadType*) { ActivateSelected(); }
    void OnPathEntered(ZEvent24::PayloadType*);
    void OnLocateClicked(ZEvent32::PayloadType*);
    void OnOkClicked(ZEvent32::PayloadType*) { Confirm(); }
    void OnFilterClicked(ZEvent32::PayloadType*) { ShowFilterMenu(); }
    void OnFilterChosen(ZEvent40::PayloadType* payload);

    ZControl& window_;
    const ZFileTypeFilter* filters_;
    std::unique_ptr<ZFileTypeFilter> currentFilter_;  // a copy of the chosen filter alone
    int32_t filterIndex_ = 0;
    bool saveMode_;
    bool askOverwrite_ = true;
    bool keepOpenOnActivate_ = false;
    bool restoreSelector_ = true;
    bool restorePath_ = true;
    ZEdit* pathEdit_ = nullptr;
    ZFileSelector* selector_ = nullptr;
    ZEdit* fileNameEdit_ = nullptr;
    ZButton* filterButton_ = nullptr;
    ZPanel* custom_ = nullptr;
    ZButton* ok_ = nullptr;
    ZButton* cancel_ = nullptr;
    std::unique_ptr<ZPopupMenu> filterMenu_;
    ZEvent24 fileActivated_;
};
