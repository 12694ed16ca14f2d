#include "library/gui/styles/ZWindowsModule.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/description/ZGUIFactory.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/styles/ZTexturedStyle.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/streams/ZFileStream.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/runtime/ZLibraryGlobals.h"
#include "library/runtime/ZModule.h"

#include <algorithm>

namespace
{
// The built-in resource block (tools/gen_builtin_style.py writes it from ZBuiltInStyle.xml).
const uint8_t kBuiltInResources[] = {
#include "library/gui/styles/ZBuiltInStyle.inc"
};

const char* const kStyleSettingsFile = "StyleSettingsV13.cfg";
}  // namespace

void InstallBuiltInResources()
{
    ZResourceLibrary& resources = ZLibraryGlobals::Get().GetResourceLibrary();
    if (resources.IsLoaded())
        return;
    // Read in place: the block lives as long as the process.
    ZMemoryStream block;
    block.AttachMemory(const_cast<uint8_t*>(kBuiltInResources), int64_t(sizeof(kBuiltInResources)));
    resources.LoadFromMemory(block);
}

// ---- The style list ----

ZStyleList& ZStyleList::Get()
{
    static ZStyleList list;
    return list;
}

void ZStyleList::AddStyle(std::unique_ptr<ZStyle> style)
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    style->ReferenceCount().store(1, std::memory_order_relaxed);
    styles_.push_back(std::move(style));
}

void ZStyleList::ReleaseStyle(ZStyle* style)
{
    std::unique_ptr<ZStyle> last;
    {
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        const auto found =
            std::find_if(styles_.begin(), styles_.end(), [style](const auto& s) { return s.get() == style; });
        if (found == styles_.end())
            return;
        if (style->ReferenceCount().fetch_sub(1, std::memory_order_acq_rel) > 1)
            return;
        last = std::move(*found);
        styles_.erase(found);
    }
    // Destroyed outside the lock: a style's fonts and images take their own.
}

ZStyle* ZStyleList::FindOrCreateStyle(ZWindowsModule& module, ZXMLNode& settings)
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    for (const auto& style : styles_)
        if (style->HasSameSettings(settings))
        {
            style->ReferenceCount().fetch_add(1, std::memory_order_acq_rel);
            return style.get();
        }
    auto created = std::make_unique<ZTexturedStyle>();
    created->SetOwner(&module);
    created->ApplySettings(settings);
    created->LoadDefinition(&module);
    created->ReferenceCount().store(1, std::memory_order_relaxed);
    styles_.push_back(std::move(created));
    return styles_.back().get();
}

ZStyle* ZStyleList::ReplaceStyle(ZStyle* style)
{
    if (style->ReferenceCount().load(std::memory_order_acquire) <= 1)
        return style;
    std::unique_ptr<ZStyle> clone = style->Clone();
    ZXMLNode settings;
    style->StoreSettings(settings);
    clone->SetOwner(style->GetOwner());
    // The copy looks for its style files where the original did.
    clone->SetStylesFolder(style->GetStylesFolder());
    clone->ApplySettings(settings);
    clone->LoadDefinition(style->GetOwner());
    ZStyle* copy = clone.get();
    AddStyle(std::move(clone));
    style->ReferenceCount().fetch_sub(1, std::memory_order_acq_rel);
    return copy;
}

int32_t ZStyleList::GetCount() const
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    return int32_t(styles_.size());
}

// ---- The module ----

ZWindowsModule::~ZWindowsModule() { CloseZWindows(); }

double ZWindowsModule::GetGlobalScale() const
{
    const ZWindows* root = ZWindows::Get();
    const ZWindowSystem* system = root != nullptr ? root->GetWindowSystem() : nullptr;
    return system != nullptr ? system->GetGlobalScale() : 1.0;
}

void ZWindowsModule::StartGUI(ZXMLNode* settings, std::unique_ptr<ZStyle> style)
{
    ZGUIFactory::Get();
    InstallBuiltInResources();
    if (style != nullptr)
    {
        ZStyle* given = style.get();
        given->SetOwner(this);
        ZStyleList::Get().AddStyle(std::move(style));
        style_ = given;
        given->LoadDefinition(this);
        return;
    }
    if (style_ == nullptr)
        CreateStyle(settings);
}

void ZWindowsModule::CreateStyle(ZXMLNode* settings)
{
    ZStyleList& list = ZStyleList::Get();
    if (style_ != nullptr)
        style_ = list.ReplaceStyle(style_);
    else
    {
        // The built-in definition; on this path the settings file is not read.
        try
        {
            ZResourceLibrary& registry = ZLibraryGlobals::Get().GetResourceLibrary();
            auto library = std::make_unique<ZResourceLibrary>();
            library->LoadIndex(registry.GetResourceStream(registry.FindResource(ZString("zstyle"))));
            auto style = std::make_unique<ZTexturedStyle>();
            style->SetOwner(this);
            style_ = style.get();
            list.AddStyle(std::move(style));
            style_->SetResources(std::move(library));
            if (settings != nullptr)
                style_->GetResources().GetIndex().MergeAttributes(*settings);
            style_->LoadDefinition(this);
            return;
        }
        catch (const ZException&)
        {
            if (style_ != nullptr)
                list.ReleaseStyle(style_);
            style_ = nullptr;
        }
    }
    const auto applyStyle = [this, &list](ZXMLNode& node)
    {
        if (style_ != nullptr)
        {
            style_->SetOwner(this);
            style_->ApplySettings(node);
            style_->LoadDefinition(this);
        }
        else
            style_ = list.FindOrCreateStyle(*this, node);
    };
    try
    {
        ZXMLNode node;
        const bool common = LoadStyleSettingsFile(node);
        if (settings != nullptr && common)
            node.MergeAttributes(*settings);
        applyStyle(node);
    }
    catch (const ZException&)
    {
        ZXMLNode fallback;
        if (settings != nullptr)
            fallback.Assign(*settings);
        applyStyle(fallback);
    }
    if (style_ == nullptr)
        throw ZException("No style couldn't be created. Ensure you have any fonts installed in your operating system. "
                         "Consider reinstalling the software and/or operating system.");
}

bool ZWindowsModule::LoadStyleSettingsFile(ZXMLNode& node)
{
    bool common = !productFile_ || module_ == nullptr;
    ZString path = GetStyleSettingsPath(!common);
    if (!common && !FileExists(path))
    {
        path = GetStyleSettingsPath(false);
        common = true;
    }
    ZFileStream file(path, ZFileStream::kRead);
    ZXMLDocument::Load(node, file);
    return common;
}

ZString ZWindowsModule::GetStyleSettingsPath(bool product) const
{
    const ZString name = ZString::FromCString(kStyleSettingsFile);
    if (product && module_ != nullptr)
        return ZModule::GetDataPath_File_User(*module_, name, false);
    return ZModule::GetDataPath_File_UserShared(name, false);
}

void ZWindowsModule::StoreStyleConfiguration(ZXMLNode& node) const
{
    node.SetName(ZString("StyleConfiguration"));
    if (style_ != nullptr)
        style_->StoreSettings(node);
}

void ZWindowsModule::SaveStyleSettingsFile(int32_t which)
{
    ZXMLNode node;
    StoreStyleConfiguration(node);
    const bool product = which < 0 ? productFile_ : which != 0;
    ZXMLDocument::SaveXMLTextToFile(node, GetStyleSettingsPath(product), false);
}

void ZWindowsModule::CloseZWindows()
{
    if (style_ != nullptr)
        ZStyleList::Get().ReleaseStyle(style_);
    style_ = nullptr;
}

ZStyle* ZWindowsModule::ReplaceDefaultStyle()
{
    if (style_ != nullptr)
        style_ = ZStyleList::Get().ReplaceStyle(style_);
    return style_;
}

void ZWindowsModule::ApplyStyleTo(ZControl& window) const { PaintWindowWith(window, style_); }

void PaintWindowWith(ZControl& window, ZStyle* style)
{
    // The standard hook serves every window without one: a style set on it would change them all.
    if (&window.GetPaintHook() == &ZWindowPaintHook::Standard())
        window.SetPaintHook(std::make_unique<ZWindowPaintHook>());
    window.GetPaintHook().SetStyle(style != nullptr ? &style->GetInstanceForWindow(window) : nullptr);
}
