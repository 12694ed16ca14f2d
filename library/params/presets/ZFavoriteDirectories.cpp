/*
 * Keeps the favourites as a plain list that is read from and written to a small XML tree, and adds
 * two path helpers that do not touch that list. FindMatch turns a path into a position, and that
 * position then decides both the action's caption and what ApplyAction does. The position has to
 * be used on the same unchanged list, since removing an entry shifts the later ones down.
 */
#include "library/params/presets/ZFavoriteDirectories.h"

#include "library/core/ZException.h"
#include "library/io/files/ZFile.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"

namespace
{
constexpr ZXMLKey kFavouritePath("Path");
constexpr ZXMLKey kFavouriteGlobal("Global");

int32_t CountSlashes(const ZString& text)
{
    int32_t count = 0;
    for (int32_t i = 0; i < text.Length(); ++i)
        count += text.At(i) == u'/' ? 1 : 0;
    return count;
}
}  // namespace

void ZFavoriteDirectories::Load(const ZString& filePath)
{
    entries.clear();
    ZXMLNode root("FavoriteDirectories");
    try
    {
        ZXMLDocument::LoadFromFile(root, filePath);
    }
    catch (const ZException&)
    {
        // The list is already empty here, and whatever part of the tree was read is dropped with
        // root.
        return;
    }
    for (ZXMLNode* dir = root.GetFirstChild(); dir != nullptr; dir = dir->GetNext())
    {
        if (!dir->IsNamed("Dir"))
            continue;
        ZFavoriteDirectory favourite;
        const ZVariant* path = dir->FindAttribute(kFavouritePath);
        // An element without "Path" carries the path as its own value; Save writes the attribute
        // form only.
        favourite.path = path != nullptr ? path->ToString() : dir->GetValue().ToString();
        const ZVariant* global = dir->FindAttribute(kFavouriteGlobal);
        favourite.global = global != nullptr && global->ToBool();
        entries.push_back(favourite);
    }
}

void ZFavoriteDirectories::Save(const ZString& filePath) const
{
    ZXMLNode root("FavoriteDirectories");
    for (const ZFavoriteDirectory& favourite : entries)
    {
        ZXMLNode& dir = root.AppendChild("Dir");
        dir.SetAttribute(kFavouritePath, ZVariant(favourite.path));
        dir.SetAttribute(kFavouriteGlobal, ZVariant(favourite.global));
    }
    ZXMLDocument::SaveXMLTextToFile(root, filePath, false);
}

int32_t ZFavoriteDirectories::FindMatch(const ZString& path) const
{
    int32_t match = -1;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // The search runs on after a hit, so the last duplicate wins: "A", "B", "a" searched for
        // "a" gives 2.
        if (entries[i].path.CompareNoCase(path) == 0)
            match = int32_t(i);
    }
    return match;
}

ZString ZFavoriteDirectories::GetCaption(const ZFavoriteDirectory& favourite)
{
    return favourite.path.IsEmpty() ? ZString("default") : favourite.path;
}

ZString ZFavoriteDirectories::GetActionCaption(int32_t match)
{
    return match < 0 ? ZString("Create new favorite") : ZString("Delete this favorite");
}

void ZFavoriteDirectories::ApplyAction(int32_t match, const ZString& path, bool global)
{
    // A position at or past the end changes nothing.
    if (match < 0)
        entries.push_back(ZFavoriteDirectory{path, global});
    else if (size_t(match) < entries.size())
        entries.erase(entries.begin() + match);
}

void ResolveDroppedParameterPath(const ZString& root, const ZString& dropped, ZString& storedPath, bool& custom)
{
    const int32_t count = root.Length() < dropped.Length() ? root.Length() : dropped.Length();
    if (root.CompareRegion(0, dropped, 0, count) != 0)
    {
        custom = true;
        storedPath = dropped;
        return;
    }
    custom = false;
    storedPath = ZFile::GetRelativePath(dropped, root);
}

int32_t ComparePresetFilePaths(const ZString& a, const ZString& b)
{
    // Only the presence of a slash counts, not the depth: "z" comes before "Sub/a", while "Sub/a"
    // and "Sub/Deep/a" are left to the natural order.
    const bool aNested = CountSlashes(a) > 0;
    const bool bNested = CountSlashes(b) > 0;
    if (!aNested && bNested)
        return -1;
    if (aNested && !bNested)
        return 1;
    return CompareNamesNatural(ZTextRef(a), ZTextRef(b));
}
