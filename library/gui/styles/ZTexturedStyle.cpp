/*
 * Chooses and loads a style file, and keeps further styles built for other scales. ApplySettings
 * tries the named file, then "Neon", then what the folder lists, and hands the settings to the
 * base once resources are in place. GetInstanceForScale repeats folder, resources and definition
 * for a second object, steering its size through a temporary "Resize" value. The name of the file
 * settled on is what gets stored and compared later.
 */
#include "library/gui/styles/ZTexturedStyle.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZStringArray.h"
#include "library/gui/styles/ZWindowsModule.h"
#include "library/io/files/ZFile.h"
#include "library/io/files/ZFileTypeFilter.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/streams/ZFileStream.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"

#include <algorithm>
#include <cmath>

ZTexturedStyle::~ZTexturedStyle()
{
    // Instances that share this style's library forget it first (their base only borrows it).
    instances_.clear();
}

ZStyleDescription ZTexturedStyle::GetDescription() const
{
    return ZStyleDescription{0, 1, ZString("ZTexturedStyle"), ZString("Universal textured style using XML definition")};
}

// Without an owner the built-for scale is passed, which selects this style itself.
ZStyle& ZTexturedStyle::GetInstanceForWindow(const ZControl&)
{
    // The window system gives every window the global scale.
    return GetInstanceForScale(GetOwner() != nullptr ? GetOwner()->GetGlobalScale() : builtForScale_);
}

ZStyle& ZTexturedStyle::GetInstanceForScale(double scale)
{
    // Scales are computed doubles, so they match within a tolerance; exact comparison could build
    // a near-duplicate instance.
    if (std::abs(scale - builtForScale_) < 1e-10)
        return *this;
    for (const auto& instance : instances_)
        if (std::abs(instance->builtForScale_ - scale) < 1e-10)
            return *instance;

    ZXMLNode& s = AreResourcesShared() ? GetDefinition() : settingsCopy_;
    const ZVariant* resize = s.FindAttribute(ZXMLKey("Resize"));
    const double d = resize != nullptr ? resize->ToDouble() : 1.0;
    const double f = GetOwner() != nullptr ? GetOwner()->GetGlobalScale() : 1.0;
    // The new instance reads its size from this node, so the value stays changed until its
    // LoadDefinition is done. With d = 1.5, a global scale of 1.25 and a scale of 2.5 it becomes
    // 2.5 * 1.5 / 1.25 = 3; at the global scale itself it stays d.
    s.SetAttribute(ZXMLKey("Resize"), ZVariant(scale * d / f));
    auto instance = std::make_unique<ZTexturedStyle>();
    try
    {
        // The folder comes first because ApplySettings looks for style files in it. A style with
        // shared resources lends them instead, as ApplySettings returns at once for such a style.
        instance->SetStylesFolder(GetStylesFolder());
        if (AreResourcesShared())
            instance->ShareResources(GetResources());
        else
            instance->ApplySettings(s);
        instance->LoadDefinition(GetOwner());
    }
    catch (const ZException&)
    {
        s.SetAttribute(ZXMLKey("Resize"), ZVariant(d));
        // No instance is kept after a failure, so the next request for this scale tries to build
        // it again.
        return *this;
    }
    s.SetAttribute(ZXMLKey("Resize"), ZVariant(d));
    // The key later lookups compare; set before the instance joins the list.
    instance->builtForScale_ = scale;
    instances_.push_back(std::move(instance));
    return *instances_.back();
}

bool ZTexturedStyle::Serves(const ZStyleQueries* queries) const
{
    return queries == this ||
           std::any_of(instances_.begin(), instances_.end(), [queries](const auto& i) { return i.get() == queries; });
}

bool ZTexturedStyle::TryLoadStyleFile(const ZString& path)
{
    // No exception leaves this block: a ZException is passed over quietly, anything else is
    // logged, and either way the caller can go on to its next candidate.
    try
    {
        ZFileStream file(path, ZFileStream::kRead);
        LoadResources(file);
        return true;
    }
    catch (const ZException&)
    {
    }
    catch (...)
    {
        LogSystemException("Load style");
    }
    // Stored without the folder, the form in which ApplySettings compares it with the listed
    // files.
    skippedFiles_.Add(ZFile::GetFileName(path));
    return false;
}

void ZTexturedStyle::ApplySettings(ZXMLNode& settings)
{
    if (AreResourcesShared())
        return;
    ClearResources();
    settingsCopy_.Clear();
    settingsCopy_.Assign(settings);
    // Cleared here so that the list covers this call alone.
    skippedFiles_.Clear();
    const ZString folder = GetStylesFolder();
    styleName_ = settings.GetAttributeText(ZXMLKey("Style"), ZString());
    const auto inFolder = [&folder](const ZString& file) { return CombinePath(folder, file); };
    bool loaded = false;
    // A name is a file title in the folder: one with a separator (from a settings file) names no style.
    if (!styleName_.IsEmpty() && styleName_.Find(u'/') < 0 && styleName_.Find(u'\\') < 0)
    {
        const ZString path = inFolder(styleName_ + ZString(".zstyle"));
        loaded = FileExists(path) && TryLoadStyleFile(path);
    }
    if (!loaded)
    {
        // Replaces the requested name even before the file is known to load, so a fallback is also
        // what StoreSettings writes.
        styleName_ = ZString("Neon");
        const ZString neon = inFolder(ZString("Neon.zstyle"));
        loaded = FileExists(neon) && TryLoadStyleFile(neon);
    }
    if (!loaded)
    {
        // The first style file in natural order that has not just failed: a damaged "Neon" is not read twice.
        ZStringArray files;
        const auto failed = [this](const ZString& file)
        {
            for (int32_t i = 0; i < skippedFiles_.GetCount(); ++i)
                if (skippedFiles_[i] == file)
                    return true;
            return false;
        };
        // The "zrf" files are listed only when no "zstyle" file is left after dropping the failed
        // ones.
        for (const char* extension : {"zstyle", "zrf"})
        {
            ZFileTypeFilter filter;
            filter.AddGroup(ZString("Styles"), ZString::FromCString(extension));
            ZStringArray listed;
            ZFile::GetFileList(kListFiles, folder, folder, listed, &filter);
            for (int32_t i = 0; i < listed.GetCount(); ++i)
                if (!failed(listed[i]))
                    files.Add(listed[i]);
            if (files.GetCount() > 0)
                break;
        }
        if (files.GetCount() == 0)
            throw ZException("No styles are available. Please reinstall the software.");
        styleName_ = GetFileTitle(files[0]);
        ZFileStream file(inFolder(files[0]), ZFileStream::kRead);
        LoadResources(file);
    }
    // Comes last, after the resources have been loaded from whichever file was chosen.
    ZStyle::ApplySettings(settings);
}

void ZTexturedStyle::StoreSettings(ZXMLNode& settings)
{
    ZStyle::StoreSettings(settings);
    settings.SetAttribute(ZXMLKey("Style"), ZVariant(styleName_));
}

bool ZTexturedStyle::HasSameSettings(ZXMLNode& settings)
{
    const ZString name = settings.GetAttributeText(ZXMLKey("Style"), ZString());
    // The length is one past the longer name, so a prefix does not pass as equal: "Neon" against
    // "NeonDark" compares 9 characters, not 4.
    if (name.CompareRegion(0, styleName_, 0, std::max(name.Length(), styleName_.Length()) + 1) != 0)
        return false;
    return ZStyle::HasSameSettings(settings);
}

// Copies neither folder, settings nor resources; the caller has to supply them and load the
// definition before painting.
std::unique_ptr<ZStyle> ZTexturedStyle::Clone() const { return std::make_unique<ZTexturedStyle>(); }
