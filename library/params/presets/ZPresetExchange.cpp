/*
 * Moves single preset folders between the document and files of their own, and merges whole
 * directories of such files. LoadFolderFile fills a detached tree, PrefixInformation may then mark
 * its presets, and ImportFolder copies or merges that tree into the target. ImportAllFiles does
 * the reading and merging itself, file by file. Nothing here saves the preset document, so keeping
 * an import is up to the caller.
 */
#include "library/params/presets/ZPresetExchange.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "library/io/files/ZFile.h"
#include "library/io/files/ZFileTypeFilter.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/params/presets/ZPresetDocument.h"
#include "library/params/presets/ZPresetMerge.h"

namespace
{
// No separator is put in: "Live " before "Bass" gives "Live Bass", and before an empty text the
// trim leaves "Live". The descent enters each child, whatever its kind, so presets at any folder
// depth are reached.
void PrefixBelow(ZXMLNode& element, const ZString& prefix)
{
    for (ZXMLNode* child = element.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        if (IsPresetElement(*child))
        {
            ZString info = prefix + child->GetAttributeText(ZPresetKeys::kInfo, ZString());
            info.Trim();
            child->SetAttribute(ZPresetKeys::kInfo, ZVariant(info));
        }
        PrefixBelow(*child, prefix);
    }
}
}  // namespace

namespace ZPresetExchange
{
void ExportFolder(const ZXMLNode& folder, const ZString& path) { ZXMLDocument::SaveToFile(folder, path, true); }

void LoadFolderFile(ZXMLNode& root, const ZString& path) { ZXMLDocument::LoadFromFile(root, path); }

void PrefixInformation(ZXMLNode& loaded, const ZString& infoPrefix)
{
    if (infoPrefix.IsEmpty())
        return;
    // PrefixBelow starts at the children, so a root that is itself a preset is handled here.
    if (IsPresetElement(loaded))
    {
        ZString info = infoPrefix + loaded.GetAttributeText(ZPresetKeys::kInfo, ZString());
        info.Trim();
        loaded.SetAttribute(ZPresetKeys::kInfo, ZVariant(info));
    }
    PrefixBelow(loaded, infoPrefix);
}

int32_t ImportFolder(ZXMLNode& target, ZXMLNode& loaded, ImportMode mode)
{
    if (mode == ImportMode::kReplace)
    {
        target.ClearSubItems();
        ZXMLNode::CopyChildren(target, loaded, target.GetParent());
        // The target was emptied first, so counting its subtree counts the imported presets alone.
        return CountPresetsRecursive(target);
    }
    return MergePresetTrees(target, loaded, -1, ZPresetMergeMode::kAddAll, false);
}

ZString FormatImportReport(ImportMode mode, int32_t count)
{
    ZFormatter text(mode == ImportMode::kReplace ? ZString("The contents have been replaced with {0} new presets.")
                                                 : ZString("{0} new presets have been added."));
    text.AppendInteger(count);
    return text.GetText();
}

int32_t ImportAllFiles(ZXMLNode& target, const ZString& directory, ZStringArray& errors)
{
    ZFileTypeFilter filter;
    filter.AddGroup(ZString(kFilterName), ZString(kExtension));
    ZStringArray files;
    ZFile::GetFileList(kListFiles | kListRecursive, ZString(), directory, files, &filter);
    int32_t total = 0;
    for (int32_t i = 0; i < files.GetCount(); ++i)
    {
        try
        {
            // A fresh tree per file keeps one file's presets out of the next merge. The total
            // grows only once a merge has returned.
            ZXMLNode loaded;
            LoadFolderFile(loaded, files[i]);
            total += MergePresetTrees(target, loaded, -1, ZPresetMergeMode::kAddAll, true);
        }
        catch (const ZException& e)
        {
            errors.Add(e.GetMessage());
        }
    }
    return total;
}
}  // namespace ZPresetExchange
