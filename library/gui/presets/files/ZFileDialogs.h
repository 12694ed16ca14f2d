#pragma once
// The prompts that choose a file or a folder from several places of the editor: the main menu's open and save
// dialog (the framework's own file selection window: the system has no dialog of its own here), the audio file
// prompt that loads a sample, the select-path dialog with a directory tree, and ZPathEdit, a folder field whose
// button opens that dialog. Each window lives for one modal run. GUI thread only.
#include "library/gui/runtime/ZControl.h"

#include <functional>

class ZDirectoryTree;
class ZEdit;
class ZFileTypeFilter;
class ZPanel;
class ZSampleBuffer;

// The chosen full path of a file selection window of the purpose over the whole system, empty when cancelled;
// addOptions (may be empty) fills the window's option area before it opens.
ZString ShowFileSelection(ZControl& owner, const ZString& purpose, const ZString& title, bool save,
                          const ZFileTypeFilter* filters, const std::function<void(ZControl&)>& addOptions);

// The chosen full path of an open (or, with save, a save) prompt over the whole system; empty when cancelled.
// Saving over an existing file asks first.
ZString ShowNativeFileDialog(ZControl& owner, bool save, const ZString& title, const ZFileTypeFilter* filters);

// Chooses an audio file (title "Load audio file" and purpose "LoadAudio" when empty) and loads it into the buffer,
// whose name becomes the path. chosenPath receives the path before the load; a failed load shows "Error loading
// file \"{0}\"." and answers false, a cancelled prompt false with chosenPath untouched.
bool ShowLoadAudioFileDialog(ZControl& owner, ZSampleBuffer& buffer, const ZString& title, const ZString& purpose,
                             ZString* chosenPath, const ZString& rootFolder);

// A modal window with a decorated directory tree (and its button bar) for choosing a folder, named "Directory_"
// and the purpose; 1 Ok, 2 Cancel. The chosen folder is the tree's current folder.
class ZSelectPathDialog : public ZControl
{
public:
    ZSelectPathDialog(ZControl& owner, const ZString& purpose, const ZString& title, const ZString& rootFolder,
                      bool withButtons);
    ZDirectoryTree& GetTree() const { return *tree_; }
    ZPanel& GetCustomPanel() const { return *custom_; }
    ZString GetFolder() const;
    // "Root" and "Path" beside the window's own state.
    bool StoreWindowState(ZXMLNode& node) override;
    void LoadWindowState(ZXMLNode& node) override;

private:
    ZDirectoryTree* tree_ = nullptr;
    ZPanel* custom_ = nullptr;
};

// A folder field: an edit "path" holding a folder relative to the root folder (the full path without a root) and
// a "select" button that opens the select-path dialog at that folder and writes the chosen one back. Its change
// event follows every change of the text.
class ZPathEdit : public ZControl
{
public:
    ZPathEdit(ZControl* parent, const ZString& name, const ZString& rootFolder);
    ZEdit& GetEdit() const { return *edit_; }
    const ZString& GetRootFolder() const { return rootFolder_; }
    // The select button's click: 1 when a folder was chosen.
    int32_t ShowSelectPathDialog();

private:
    void OnEditChanged(ZEvent24::PayloadType*) { QueueChange(); }
    void OnSelectClicked(ZEvent32::PayloadType*) { ShowSelectPathDialog(); }

    ZEdit* edit_ = nullptr;
    ZString rootFolder_;
};
