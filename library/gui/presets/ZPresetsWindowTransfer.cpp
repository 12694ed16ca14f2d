// The presets window's transfers through files: the backup of every preset file of all products and its restore,
// and a folder exported to a preset folder file and imported into the selected folder (added beside its presets or
// replacing them, with a text put in front of every imported preset's information); in authoring mode every preset
// folder file below a directory imported at once, and the report of the presets' authors.
#include "library/core/ZException.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/presets/ZPresetTree.h"
#include "library/gui/presets/ZPresetsWindow.h"
#include "library/gui/presets/dialogs/ZEditorDialog.h"
#include "library/gui/presets/dialogs/ZMessageBox.h"
#include "library/gui/presets/files/ZFileDialogs.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/window/ZClipboard.h"
#include "library/io/files/ZFileTypeFilter.h"
#include "library/params/presets/ZPresetBackup.h"
#include "library/params/presets/ZPresetExchange.h"
#include "library/params/presets/ZPresetManager.h"
#include "library/params/presets/ZPresetNames.h"

namespace
{
ZCaption TransferMessage(const ZString& text) { return ZCaption(text, kMessageFlags); }

ZCaption TransferButton(const char* text)
{
    return ZCaption(ZString(text), ZTextFlags::Centre | ZTextFlags::VerticalCentre | ZTextFlags::SingleLine);
}

// The import's "Add text to information" field: its text goes to the caller's as the file window takes it down.
class ZImportInformationField final : public ZEdit
{
public:
    // The panel is this field's parent, and the field keeps a reference to the caller's string, so
    // that string has to outlive the file window. The overlay layout puts the field into the
    // panel, and the assignment to Shown() makes it reachable from outside while it exists.
    ZImportInformationField(ZControl& panel, ZString& text)
        : ZEdit(&panel, ZString("Info"), ZString(), false), text_(text)
    {
        SetMultiLine(true);
        SetTitle(ZString("Add text to information"));
        SetMinimumSize(0, 60);
        panel.AddLayout<ZOverlayLayout>(true).Add(*this);
        Shown() = this;
    }
    ~ZImportInformationField() override
    {
        // The string is filled here and not with each edit, so the caller sees nothing typed
        // before the field is destroyed. This also happens after a cancelled choice; ImportFolder
        // then returns on the empty path and drops the text.
        text_ = GetText();
        Shown() = nullptr;
    }
    // The field while its window stands.
    static ZEdit*& Shown()
    {
        // One slot for the whole program, returned by reference so that constructor and destructor
        // can assign to it. It holds a single field, so the code counts on one import window at a
        // time.
        static ZEdit* field = nullptr;
        return field;
    }

private:
    ZString& text_;
};
}  // namespace

// Null while no import file window stands. The pointer ends with that window, so it must be
// fetched anew and not kept.
ZEdit* ZPresetsWindow::GetImportInformationField() { return ZImportInformationField::Shown(); }

void ZPresetsWindow::BackupAllPresets()
{
    ZFileTypeFilter filter;
    filter.AddGroup(ZString(ZPresetBackup::kFilterName), ZString(ZPresetBackup::kExtension));
    const ZString path = ShowFileSelection(*this, ZString(ZPresetBackup::kPurpose),
                                           ZString(ZPresetBackup::kBackupTitle), true, &filter, nullptr);
    if (path.IsEmpty())
        return;
    ZString report;
    try
    {
        // Written and formatted in one step: an exception from either leaves through the error box
        // and the return, so the report dialog appears only after a backup that ran to its end.
        report = ZPresetBackup::FormatBackupReport(ZPresetBackup::Write(path));
    }
    catch (const ZException& e)
    {
        ShowErrorBox(*this, TransferMessage(e.GetMessage()));
        return;
    }
    ShowEditDialogMultiLine(*this, ZString(ZPresetBackup::kBackupReportTitle), report);
}

void ZPresetsWindow::RestoreAllPresets()
{
    ZFileTypeFilter filter;
    filter.AddGroup(ZString(ZPresetBackup::kFilterName), ZString(ZPresetBackup::kExtension));
    const ZString path = ShowFileSelection(*this, ZString(ZPresetBackup::kPurpose),
                                           ZString(ZPresetBackup::kRestoreTitle), false, &filter, nullptr);
    if (!path.IsEmpty())
    {
        // A "no" leaves the whole method, so the reload at the end does not run. An empty path
        // skips only this block and still reaches the reload.
        if (!ShowQuestionBox(*this, TransferMessage(ZString(ZPresetBackup::kRestoreQuestion)), true))
            return;
        ZString report;
        try
        {
            report = ZPresetBackup::FormatRestoreReport(ZPresetBackup::Restore(path));
        }
        catch (const ZException& e)
        {
            // No return here, unlike in the backup: the report stays empty, which suppresses the
            // report dialog, and the reload below still runs after a failed restore.
            ShowErrorBox(*this, TransferMessage(e.GetMessage()));
        }
        if (!report.IsEmpty())
            ShowEditDialogMultiLine(*this, ZString(ZPresetBackup::kRestoreReportTitle), report);
    }
    // The restored file is read again, also after a cancelled choice.
    try
    {
        // The tree's nodes carry pointers to preset elements, so the tree is rebuilt after the
        // reload, not before it. If the reload throws, the rebuild is skipped and only the message
        // appears.
        manager_.ReloadXML();
        RebuildTree();
    }
    catch (const ZException& e)
    {
        ShowErrorBox(*this, TransferMessage(e.GetMessage()));
    }
}

void ZPresetsWindow::ExportFolder()
{
    ZPresetTreeNode* folder = tree_->GetSelected();
    if (folder == nullptr)
        return;
    ZFileTypeFilter filter;
    filter.AddGroup(ZString(ZPresetExchange::kFilterName), ZString(ZPresetExchange::kExtension));
    const ZString path = ShowFileSelection(*this, ZString(ZPresetExchange::kPurpose),
                                           ZString(ZPresetExchange::kExportTitle), true, &filter, nullptr);
    if (path.IsEmpty())
        return;
    try
    {
        ZPresetExchange::ExportFolder(*folder->element, path);
    }
    catch (const ZException& e)
    {
        ShowErrorBox(*this, TransferMessage(e.GetMessage()));
    }
}

void ZPresetsWindow::ImportFolder()
{
    ZPresetTreeNode* folder = tree_->GetSelected();
    if (folder == nullptr)
        return;
    ZFileTypeFilter filter;
    filter.AddGroup(ZString(ZPresetExchange::kFilterName), ZString(ZPresetExchange::kExtension));
    // Declared before the file selection because the field made in the callback writes into it
    // when it is destroyed. The callback does not keep the new field's pointer; the field belongs
    // to the panel it is created on.
    ZString information;
    const ZString path = ShowFileSelection(
        *this, ZString(ZPresetExchange::kPurpose), ZString(ZPresetExchange::kImportTitle), false, &filter,
        [&information](ZControl& panel) { new ZImportInformationField(panel, information); });
    if (path.IsEmpty())
        return;
    // The two imports, which change the presets, pass true to Guard; ReportAuthors, which only
    // reads them, passes false.
    Guard(true,
          [&]
          {
              // The file goes into a node of its own before the question is asked. If loading
              // throws, nothing has been asked and the selected folder is as it was.
              ZXMLNode loaded;
              ZPresetExchange::LoadFolderFile(loaded, path);
              const int32_t answer =
                  ShowChoiceBox(*this, TransferMessage(ZString(ZPresetExchange::kImportQuestion)),
                                TransferButton("Add"), TransferButton("Replace"), TransferButton("Cancel"), 2);
              // 1 is "Add" and 2 is "Replace". Every other answer, "Cancel" included, ends here
              // with the folder, the stored presets and the tree untouched.
              if (answer != 1 && answer != 2)
                  return;
              const auto mode = answer == 2 ? ZPresetExchange::ImportMode::kReplace : ZPresetExchange::ImportMode::kAdd;
              // The text is put in front while the presets are still in the loaded node. Done on
              // the folder after an "Add", it would also reach the presets that were there before.
              ZPresetExchange::PrefixInformation(loaded, information);
              const int32_t count = ZPresetExchange::ImportFolder(*folder->element, loaded, mode);
              ShowInformationBox(*this, TransferMessage(ZPresetExchange::FormatImportReport(mode, count)));
              // With an inactive manager the imported presets stay in the document without being
              // written here; the tree is rebuilt either way. The folder node is not used after
              // the rebuild.
              if (manager_.IsActive())
                  manager_.WriteBack();
              RebuildTree();
          });
}

void ZPresetsWindow::ImportAllFiles()
{
    ZPresetTreeNode* folder = tree_->GetSelected();
    if (folder == nullptr)
        return;
    Guard(true,
          [&]
          {
              ZString directory;
              {
                  // The dialog lives in its own block, so it is gone before the import starts and
                  // its boxes open. A result other than 1 leaves the directory empty, which skips
                  // the import.
                  ZSelectPathDialog dialog(*this, ZString(ZPresetExchange::kImportAllPurpose),
                                           ZString(ZPresetExchange::kImportAllTitle), ZString(), true);
                  if (dialog.ExecuteModal() == 1)
                      directory = dialog.GetFolder();
              }
              if (!directory.IsEmpty())
              {
                  ZStringArray errors;
                  // There is no "Add" or "Replace" question here: the report names the adding
                  // mode. With two entries in errors, two error boxes come first, then one box
                  // with the count.
                  const int32_t count = ZPresetExchange::ImportAllFiles(*folder->element, directory, errors);
                  // Each file that could not be read is told on its own; the others went in.
                  for (int32_t i = 0; i < errors.GetCount(); ++i)
                      ShowErrorBox(*this, TransferMessage(errors[i]));
                  ShowInformationBox(*this, TransferMessage(ZPresetExchange::FormatImportReport(
                                                ZPresetExchange::ImportMode::kAdd, count)));
              }
              // Written also after a cancelled choice, as the document stands.
              if (manager_.IsActive())
                  manager_.WriteBack();
              RebuildTree();
          });
}

void ZPresetsWindow::ReportAuthors()
{
    ZPresetTreeNode* folder = tree_->GetSelected();
    if (folder == nullptr)
        return;
    Guard(false,
          [&]
          {
              const ZString report = BuildPresetAuthorsReport(*folder->element);
              // Copied before the box opens, so the report can already be pasted elsewhere while
              // the message is showing.
              ZClipboard::SetText(report);
              ShowInformationBox(*this, TransferMessage(report));
          });
}
