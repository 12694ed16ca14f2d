/*
 * Carries out the edits of the presets window on the in-memory document. Each edit changes the
 * elements directly and then calls WriteBack, so if the write throws, the change stays in memory
 * until ReloadXML reads the file again. Methods that store from the target fill an element already
 * in the tree, and record it as current only once the write has succeeded. Element references
 * passed in must belong to this manager's document; a deleted or moved element must not be used
 * afterwards.
 */
#include "library/core/strings/ZFormatter.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/params/parameters/ZPresetable.h"
#include "library/params/presets/ZPresetManager.h"
#include "library/params/presets/ZPresetNames.h"

namespace
{

// Rich text made plain: line breaks kept, tags and stray '>' dropped, the XML entities and "&nbsp;" decoded.
ZString RemoveTags(const ZString& text)
{
    struct Entity
    {
        const char* name;
        char16_t c;
    };
    static constexpr Entity kEntities[] = {{"&amp;", u'&'},  {"&lt;", u'<'},   {"&gt;", u'>'},  {"&apos;", u'\''},
                                           {"&quot;", u'"'}, {"&#10;", u'\n'}, {"&nbsp;", u' '}};
    ZString plain;
    const int32_t length = text.Length();
    for (int32_t i = 0; i < length; ++i)
    {
        const char16_t c = text.At(i);
        if (c == u'<')
        {
            const int32_t close = text.Find(u'>', i);
            // A '<' without a closing '>' swallows the rest of the text.
            const int32_t end = close < 0 ? length : close;
            ZString tag = text.Mid(i + 1, end - i - 1);
            tag.RemoveWhitespace();
            if (tag.EqualsNoCase(ZString("br/")) || tag.EqualsNoCase(ZString("br")))
                plain += u'\n';
            // Stops on the '>' itself; the loop's increment steps past it.
            i = end;
            continue;
        }
        if (c == u'>')
            continue;
        bool decoded = false;
        if (c == u'&')
        {
            for (const Entity& entity : kEntities)
            {
                const ZString name(entity.name);
                if (text.Mid(i, name.Length()) == name)
                {
                    plain += entity.c;
                    // Skips all but the last character of the entity, which the loop's increment
                    // passes: for "&lt;" i grows by 3, then by 1.
                    i += name.Length() - 1;
                    decoded = true;
                    break;
                }
            }
        }
        if (!decoded)
            plain += c;
    }
    return plain;
}

ZString PlainName(const ZXMLNode& preset) { return RemoveTags(preset.GetAttributeText(ZPresetKeys::kName, ZString())); }

// Depth-first in document order, so a preset inside an earlier folder is found before a later one
// at the top level. The element itself is not tested; null when nothing below it is a preset.
ZXMLNode* FirstPreset(ZXMLNode& element)
{
    for (ZXMLNode* child = element.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        if (IsPresetElement(*child))
            return child;
        if (ZXMLNode* found = FirstPreset(*child))
            return found;
    }
    return nullptr;
}
}  // namespace

ZXMLNode& ZPresetManager::AddFolder(ZXMLNode& parent, const ZString& name)
{
    ZXMLNode& folder = parent.AppendChild(ZPresetKeys::kFolderElement);
    folder.SetAttribute(ZPresetKeys::kFolderName, ZVariant(name));
    WriteBack();
    return folder;
}

void ZPresetManager::RenameFolder(ZXMLNode& folder, const ZString& name)
{
    folder.SetAttribute(ZPresetKeys::kFolderName, ZVariant(name));
    WriteBack();
}

void ZPresetManager::DeleteFolder(ZXMLNode& folder)
{
    folder.Delete();
    WriteBack();
}

ZXMLNode& ZPresetManager::MovePresetToFolder(ZXMLNode& preset, ZXMLNode& folder)
{
    // The new element is appended before the old one is deleted, because the contents are taken
    // from it. Within one folder holding A, B, C, moving A therefore gives B, C, A.
    ZXMLNode& moved = folder.AppendChild(preset.GetName());
    moved.TakeContents(preset);
    preset.Delete();
    WriteBack();
    return moved;
}

ZXMLNode* ZPresetManager::AddPresetToFolder(ZXMLNode& folder, ZParameterView* context, int32_t rows,
                                            const ZString& proposedName)
{
    ZXMLNode& preset = folder.AppendChild(ZPresetKeys::kPresetElement);
    // The flag is up while the target stores, so that it leaves out the settings that don't belong
    // in presets.
    SetPresetTree(document_, true);
    if (target_ == nullptr || !target_->StorePreset(preset, rows, context, false, proposedName))
    {
        // The element was appended before the dialog, so a cancel has to take it out again.
        preset.Delete();
        return nullptr;
    }
    SetPresetTree(document_, false);
    WriteBack();
    RecordCurrentPreset(preset);
    return &preset;
}

ZXMLNode* ZPresetManager::AddRandomNamedPreset(ZXMLNode& folder, ZParameterView* context, int32_t rows)
{
    ZXMLNode& preset = folder.AppendChild(ZPresetKeys::kPresetElement);
    try
    {
        if (target_ == nullptr || !target_->StorePreset(preset, rows, context, true, ZString()))
        {
            preset.Delete();
            return nullptr;
        }
        // Set after storing, so the random name replaces any name the target wrote.
        preset.SetAttribute(ZPresetKeys::kName, ZVariant(MakeRandomPresetName()));
    }
    catch (...)
    {
        // Removes the partly filled element before passing the exception on, so a later write
        // can't save it.
        preset.Delete();
        throw;
    }
    WriteBack();
    RecordCurrentPreset(preset);
    return &preset;
}

void ZPresetManager::RandomRenamePreset(ZXMLNode& preset)
{
    preset.SetAttribute(ZPresetKeys::kName, ZVariant(MakeRandomPresetName()));
    WriteBack();
}

void ZPresetManager::RenamePreset(ZXMLNode& preset, const ZString& name, const ZString& info)
{
    preset.SetAttribute(ZPresetKeys::kName, ZVariant(name));
    // An empty text keeps the existing information, so this method can't erase it.
    if (!info.IsEmpty())
        preset.SetAttribute(ZPresetKeys::kInfo, ZVariant(info));
    WriteBack();
}

void ZPresetManager::ReplacePreset(ZXMLNode& preset, ZParameterView* context, int32_t rows, bool named)
{
    // Clear wipes the attributes, so whatever must survive is copied first. The element itself is
    // reused and keeps its place in the folder.
    const bool favourite = preset.FindAttribute(ZPresetKeys::kFavourite) != nullptr;
    const ZString name = preset.GetAttributeText(ZPresetKeys::kName, ZString());
    const ZString info = preset.GetAttributeText(ZPresetKeys::kInfo, ZString());
    preset.Clear();
    SetPresetTree(document_, true);
    if (target_ != nullptr)
        target_->StorePreset(preset, rows, context, true, ZString());
    SetPresetTree(document_, false);
    if (named)
    {
        preset.SetAttribute(ZPresetKeys::kName, ZVariant(name));
        preset.SetAttribute(ZPresetKeys::kInfo, ZVariant(info));
    }
    if (favourite)
        preset.SetAttribute(ZPresetKeys::kFavourite, ZVariant(true));
    WriteBack();
    RecordCurrentPreset(preset);
}

void ZPresetManager::DeletePreset(ZXMLNode& preset)
{
    preset.Delete();
    WriteBack();
}

void ZPresetManager::ToggleFavourite(ZXMLNode& preset)
{
    // The attribute's presence is the mark, whatever its value, so switching off removes it
    // instead of storing false.
    if (preset.FindAttribute(ZPresetKeys::kFavourite) != nullptr)
        preset.RemoveAttribute(ZPresetKeys::kFavourite);
    else
        preset.SetAttribute(ZPresetKeys::kFavourite, ZVariant(true));
    WriteBack();
}

void ZPresetManager::SortPresets(ZXMLNode& folder)
{
    folder.SortSubItems(ZString("name"));
    WriteBack();
}

ZString ZPresetManager::GetReplaceQuestion(const ZXMLNode& preset, bool named)
{
    if (!named)
        return ZString("Are you sure you want to replace the selected preset?");
    ZFormatter text("Are you sure you want to replace the selected preset <cred>{0}</cred> ?");
    text.AppendString(PlainName(preset));
    return text.GetText();
}

ZString ZPresetManager::GetDeleteQuestion(const ZXMLNode& preset, bool named)
{
    if (!named)
        return ZString("Are you sure you want to delete the selected preset?");
    ZFormatter text("Are you sure you want to delete the selected preset <cred>{0}</cred> ?");
    text.AppendString(PlainName(preset));
    return text.GetText();
}

ZString ZPresetManager::GetDeleteFolderQuestion(const ZString& folderName)
{
    ZFormatter text("Are you sure you want to delete the selected folder <cred>{0}</cred> including all its presets "
                    "and sub-folders?");
    text.AppendString(folderName);
    return text.GetText();
}

bool ZPresetManager::HasNamedPresets()
{
    const ZXMLNode* first = FirstPreset(document_);
    // Only the first preset decides, and an empty "name" still counts. A document without presets
    // gives false.
    return first != nullptr && first->FindAttribute(ZPresetKeys::kName) != nullptr;
}
