#pragma once
// The GUI side of a plug-in module: the module whose file locates the style files, and the default style its
// windows paint with, made at GUI start from the built-in "zstyle" resource (or, without it, from the style
// settings and the style files). Styles with equal settings are shared between modules through the style list.
// GUI thread only; the style list has its own lock.

#include "library/core/strings/ZString.h"
#include "library/core/threads/ZLock.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZControl;
class ZModule;
class ZStyle;
class ZXMLNode;

// The styles registered by the modules, with their reference counts.
class ZStyleList
{
public:
    static ZStyleList& Get();

    // Registers a new style (count 1); the list owns it.
    void AddStyle(std::unique_ptr<ZStyle> style);
    // One registration less; the last one destroys the style.
    void ReleaseStyle(ZStyle* style);
    // A registered style with the same settings (one registration more), else a new textured style registered,
    // given the module, the settings and its definition; a failure releases it again and passes on.
    ZStyle* FindOrCreateStyle(class ZWindowsModule& module, ZXMLNode& settings);
    // The style itself when only one module uses it, else a registered clone with its settings.
    ZStyle* ReplaceStyle(ZStyle* style);
    int32_t GetCount() const;

private:
    ZStyleList() = default;
    mutable ZLock lock_;
    std::vector<std::unique_ptr<ZStyle>> styles_;
};

class ZWindowsModule
{
public:
    // module may be null (tests, tools): styles are then looked for in an explicit folder only.
    explicit ZWindowsModule(ZModule* module = nullptr) : module_(module) {}
    ~ZWindowsModule();
    ZWindowsModule(const ZWindowsModule&) = delete;
    ZWindowsModule& operator=(const ZWindowsModule&) = delete;

    ZModule* GetModule() const { return module_; }
    // The scale factor of the window system of the GUI root (1 without one).
    double GetGlobalScale() const;

    // GUI start: the description registry, the built-in resources when the process has none, and the default
    // style (CreateStyle with the settings) unless one is given (registered, given this module and loaded).
    void StartGUI(ZXMLNode* settings, std::unique_ptr<ZStyle> style = nullptr);
    // The default style from the built-in "zstyle" with the product's settings merged into its definition, else
    // from the style settings file and the style files. Throws "No style couldn't be created. Ensure you have any
    // fonts installed in your operating system. Consider reinstalling the software and/or operating system."
    void CreateStyle(ZXMLNode* settings);
    // The product's own style settings file when there is one (false), else the common file (true). A missing
    // or damaged file throws and leaves the node as it was.
    bool LoadStyleSettingsFile(ZXMLNode& node);
    // "StyleSettingsV13.cfg" in the module's own user data folder (created; the module's title names it) with the
    // product flag and a module, else in the user data folder itself.
    ZString GetStyleSettingsPath(bool product) const;
    // The node named "StyleConfiguration" with the default style's settings (nothing more without a style).
    void StoreStyleConfiguration(ZXMLNode& node) const;
    // Writes the default style's settings as XML text: which < 0 the product flag decides, 0 the common file,
    // else the product's own. The file is replaced whole once the text is complete; a failure throws the file's
    // ZException and leaves the previous file as it was.
    void SaveStyleSettingsFile(int32_t which);
    // Releases the default style.
    void CloseZWindows();

    ZStyle* GetDefaultStyle() const { return style_; }
    // The default style, first replaced by a private copy when another module shares it.
    ZStyle* ReplaceDefaultStyle();
    // Makes the window paint with its instance of the default style.
    void ApplyStyleTo(ZControl& window) const;
    // The product's file ("StyleSettingsV13.cfg" in the module's own folder) or the common one.
    void SetUsesProductFile(bool product) { productFile_ = product; }

private:
    ZModule* module_;
    ZStyle* style_ = nullptr;
    bool productFile_ = true;
};

// Makes the window paint with the style's instance for it (null: without a style), through a paint hook of its own.
void PaintWindowWith(ZControl& window, ZStyle* style);

// Loads the built-in resource block (which holds "zstyle") into the process's resources when they hold none.
void InstallBuiltInResources();
