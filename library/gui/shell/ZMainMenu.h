#pragma once
// ZMainMenu: the editor's menu of editor-wide commands, opened by the layout's "menu" button and by a right
// click on the editor where no control takes it. Built afresh for each showing, so every check mark shows the
// current state: the product definition's "menu" toggles and oversampling factors, the zoom steps, copy and
// paste of the settings through the clipboard, a screenshot, the web links, the presets folder, the version
// check and the process-wide switches of GPU.xml (GPU drawing, sleep on silence, tablet mode). Links and the
// presets folder are opened through ZFile with an argument vector, never a shell command. A failing command
// shows its message and changes nothing more. GUI thread only.

#include "library/core/strings/ZString.h"

#include <cstdint>
#include <vector>

class ZControl;
class ZCustomEditorWindow;
class ZMultiParameter;
class ZPopupMenu;

class ZMainMenu
{
public:
    // The rows' command values.
    static constexpr int32_t kZoomFirst = 0;  // 0 ... 4: 50 %, 75 %, 100 %, 150 %, 200 %
    static constexpr int32_t kWebsite = 200;
    static constexpr int32_t kDocumentation = 201;
    static constexpr int32_t kSupport = 202;
    static constexpr int32_t kPresetsFolder = 203;
    static constexpr int32_t kVersionCheck = 204;
    static constexpr int32_t kScreenshot = 210;
    static constexpr int32_t kCopySettings = 220;
    static constexpr int32_t kPasteSettings = 221;
    static constexpr int32_t kGPU = 300;
    static constexpr int32_t kSleepOnSilence = 301;
    static constexpr int32_t kSleepStatus = 302;
    static constexpr int32_t kTabletMode = 303;
    static constexpr int32_t kToggleFirst = 1000;  // + k: the k-th multiparameter toggle
    static constexpr int32_t kOversamplingFirst = 2000;  // + n: factor 2^n, n = 0: off

    // The maker's web address (the product page and the version check live under it) and the build's version.
    static constexpr const char* kMakerAddress = "https://c-seed-1fe83d00.example";
    static constexpr const char* kVersion = "2.8";

    // What the menu needs of the file dialogs and message boxes of the presets layer, installed by it. Without a
    // save dialog "Save screenshot" writes nothing; without an error box a failure shows in a warning box.
    struct Services
    {
        // The path the user chose in a save dialog owned by the window (empty: cancelled).
        ZString (*chooseSavePath)(ZControl& owner, const ZString& title, const ZString& filterName,
                                  const ZString& extension) = nullptr;
        void (*showError)(ZControl& owner, const ZString& message) = nullptr;
        // The path chosen in the file selection window of the purpose, in save or open mode, offering one file
        // type (empty: cancelled).
        ZString (*chooseFile)(ZControl& owner, const ZString& purpose, const ZString& title, bool save,
                              const ZString& filterName, const ZString& extension) = nullptr;
    };
    static void SetServices(const Services& services);
    // A failure of the editor's own actions: the installed error box over owner, else a warning box.
    static void ShowError(ZControl& owner, const ZString& message);

    explicit ZMainMenu(ZCustomEditorWindow& window);
    ~ZMainMenu();
    ZMainMenu(const ZMainMenu&) = delete;
    ZMainMenu& operator=(const ZMainMenu&) = delete;

    // Builds the rows into menu; throws the definition's errors (a "menu" element without "target").
    void Build(ZPopupMenu& menu);
    // Performs a command (-1: closed without a choice; unknown ones do nothing); throws what the command throws.
    void Perform(int32_t command);
    // The multiparameters behind the toggle rows, in row order.
    const std::vector<ZMultiParameter*>& GetToggles() const { return toggles_; }

    // Builds, shows at the pointer and performs the menu of the editor window; errors are shown, not passed on.
    static void Show(ZCustomEditorWindow& window);

    // A settings file of the window's plug-in chosen in the file selection window ("SaveSettings" for both) and
    // written, or read and applied. Cancelled or without a file selection: nothing happens. Throws the file's
    // and the reader's errors; a refused file leaves the plug-in as it was.
    static void SaveSettingsFile(ZCustomEditorWindow& window);
    static void LoadSettingsFile(ZCustomEditorWindow& window);

private:
    void Zoom(int32_t percent);
    void SetOversampling(int32_t exponent);
    void Toggle(ZMultiParameter& multiParameter);
    void SaveScreenshot();
    void CopySettings();
    void PasteSettings();

    ZCustomEditorWindow& window_;
    std::vector<ZMultiParameter*> toggles_;
};
