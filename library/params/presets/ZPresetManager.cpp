/*
 * Keeps the preset document in memory in step with its file and passes presets between it and the
 * target. LoadXML rereads the file when its size or time differs from the recorded stamp, and
 * WriteBack saves and renews that stamp. Operations that load, replace or add presets call LoadXML
 * first and only then collect a flat list, because the list holds pointers into the document that
 * a reread would invalidate. The current preset is remembered by its full name rather than by
 * pointer, so it can be looked up again after a reread. Listeners learn of loads, writes and
 * changes of the current preset through events.
 */
#include "library/params/presets/ZPresetManager.h"

#include "library/core/ZException.h"
#include "library/core/ZRandomState.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/streams/ZFileStream.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/params/parameters/ZPresetable.h"
#include "library/runtime/ZModule.h"

namespace
{
// Restores a root's preset flag as it was when the scope began.
class ScopedPresetFlag
{
public:
    // The old flag is read before the body sets the new one; the destructor restores it even when
    // an exception leaves the scope.
    explicit ScopedPresetFlag(ZXMLNode& root) : root_(root), was_(IsPresetTree(root)) { SetPresetTree(root_, true); }
    ~ScopedPresetFlag() { SetPresetTree(root_, was_); }
    ScopedPresetFlag(const ScopedPresetFlag&) = delete;
    ScopedPresetFlag& operator=(const ScopedPresetFlag&) = delete;

private:
    ZXMLNode& root_;
    bool was_;
};

// Drops the low 16 bits of the draw. The count is the divisor, so callers must rule out an empty
// list first.
uint32_t DrawIndex(size_t count) { return uint32_t(ZRandomState::Draw() >> 16) % uint32_t(count); }
}  // namespace

ZPresetManager::ZPresetManager() = default;

// The presets window goes first, the watch list's notification last.
ZPresetManager::~ZPresetManager() = default;

// Target and control are always exchanged, but the document survives when base name and path still
// match, so switching between targets of one kind costs no reread. Otherwise document and stamp
// are emptied, which makes the next LoadXML read the file.
void ZPresetManager::SetTarget(ZPresetable* target, ZParameterView* control, const ZString& baseName,
                               const ZString& customPath)
{
    target_ = target;
    control_ = control;
    // Paths on this system tell letter case apart; base names do not.
    if (baseName.CompareNoCase(baseName_) == 0 && customPath == customPath_)
        return;
    document_.Clear();
    document_.SetName(ZString());
    baseName_ = baseName;
    customPath_ = customPath;
    documentPath_ = ZString();
    fileSize_ = 0;
    fileTime_ = ZDateTime();
    fileMissing_ = false;
    presetsWindow_.reset();
}

// ---- The document and its file ----

ZString ZPresetManager::GetDocumentPath() const
{
    if (!customPath_.IsEmpty())
        return customPath_;
    return ZModule::GetDataPath_File_UserShared(GetPresetFilePath(), false);
}

ZString ZPresetManager::GetLegacyPresetFullPath() const
{
    // A custom path has no older file; LoadXML takes the empty result as the sign to go on to the
    // global one.
    if (!customPath_.IsEmpty())
        return ZString();
    return ZModule::GetDataPath_File_UserShared(GetLegacyPresetFilePath(), false);
}

ZString ZPresetManager::GetGlobalPresetFilePath() const
{
    if (!customPath_.IsEmpty())
        return customPath_;
    // The first folder that has the file wins. With no hit the result is a path in the first
    // folder where no file was found, so the caller still has to test it.
    const ZStringArray folders = GetGlobalDataFolders();
    for (int32_t i = 0; i < folders.GetCount(); ++i)
    {
        const ZString path = CombinePath(folders[i], GetPresetFilePath());
        if (IsExistingFile(path))
            return path;
    }
    return folders.GetCount() > 0 ? CombinePath(folders[0], GetPresetFilePath()) : ZString();
}

bool ZPresetManager::RecordFileStamp()
{
    if (!IsActive())
        return false;
    // Set ahead of the try, so that LoadXML can rely on it even when the size query throws.
    fileMissing_ = !FileExists(documentPath_);
    try
    {
        fileSize_ = GetFileSizeByPath(documentPath_);
        ZDateTime written;
        GetFileTimes(documentPath_, nullptr, &written, nullptr);
        fileTime_ = written;
        return true;
    }
    catch (const ZException&)
    {
        return false;
    }
}

bool ZPresetManager::LoadDocumentFrom(const ZString& path)
{
    ZFileStream file(path, ZFileStream::kRead);
    ZXMLDocument::Load(document_, file);
    return true;
}

// Does nothing while a filled document matches the file's stamp, so element pointers survive
// repeated calls. Otherwise it tries the user's file, then the older one, then the global one. A
// document from a fallback is neither normalised nor saved here; WriteBack does both later, under
// the user's path.
void ZPresetManager::LoadXML()
{
    if (!IsActive())
        return;
    documentPath_ = GetDocumentPath();
    if (document_.GetAttributeCount() > 0 || document_.GetChildCount() > 0)
    {
        // A document read from a fallback stays while the user's file is still missing: reading it again at
        // every look would replace every element the window and the host's programs hold.
        if (fileMissing_ && !FileExists(documentPath_))
            return;
        try
        {
            ZDateTime written;
            if (GetFileSizeByPath(documentPath_) == fileSize_ &&
                GetFileTimes(documentPath_, nullptr, &written, nullptr) &&
                written.ToMicroseconds() == fileTime_.ToMicroseconds())
                return;
        }
        catch (const ZException&)
        {
            // Counts as changed.
        }
    }
    document_.SetName(baseName_ + ZString("presets"));
    try
    {
        LoadDocumentFrom(documentPath_);
        // Saves only when normalising changed something. The stamp is taken at the end of the
        // method, so this save is not mistaken for a change from outside.
        if (NormalizePresetDocument(document_) != 0)
            ZXMLDocument::SaveToFile(document_, documentPath_, false);
    }
    catch (const ZException&)
    {
        // An existing file that cannot be read is never replaced by a fallback: its presets would be lost at the
        // next write.
        if (!FileExists(documentPath_))
        {
            try
            {
                const ZString legacy = GetLegacyPresetFullPath();
                if (legacy.IsEmpty())
                    throw ZException("No older preset file.");
                ZXMLDocument::LoadFromFile(document_, legacy);
            }
            catch (const ZException&)
            {
                const ZString global = GetGlobalPresetFilePath();
                // With a custom path the global path equals the document path, so the file that
                // just failed is not tried twice. An error in this last read goes to the caller.
                if (!global.IsEmpty() && global != documentPath_ && FileExists(global))
                    ZXMLDocument::LoadFromFile(document_, global);
            }
        }
    }
    SetPresetTree(document_, true);
    RecordFileStamp();
}

// Unlike LoadXML, reads without comparing the stamp and uses no fallback files.
void ZPresetManager::ReloadXML()
{
    if (!IsActive())
        return;
    documentPath_ = GetDocumentPath();
    document_.SetName(baseName_ + ZString("presets"));
    try
    {
        LoadDocumentFrom(documentPath_);
        try
        {
            // Has its own try, so a failed save does not count as a failed load.
            if (NormalizePresetDocument(document_) != 0)
                ZXMLDocument::SaveToFile(document_, documentPath_, false);
        }
        catch (const ZException&)
        {
            // The document is normalised in memory; the file is written again by the next change.
        }
    }
    catch (const ZException&)
    {
        // The file keeps what it holds; the document what the failed load left.
    }
    SetPresetTree(document_, true);
    RecordFileStamp();
}

// Normalising comes before the save, so a named preset just stored in plain form reaches the file
// compressed. The new stamp keeps the next LoadXML from rereading our own write. An error while
// saving goes to the caller, and then neither the stamp nor the event follows.
void ZPresetManager::WriteBack()
{
    if (!IsActive())
        return;
    if (documentPath_.IsEmpty())
        documentPath_ = GetDocumentPath();
    if (document_.GetName().IsEmpty())
        document_.SetName(baseName_ + ZString("presets"));
    SetPresetTree(document_, true);
    NormalizePresetDocument(document_);
    ZXMLDocument::SaveToFile(document_, documentPath_, false);
    RecordFileStamp();
    FireEvent(onDocumentWritten_, control_);
}

// ---- Loading and storing presets ----

ZPresetList ZPresetManager::CollectFlatList(bool skipRandomizer)
{
    ZPresetList list;
    CollectPresets(document_, list, skipRandomizer);
    return list;
}

void ZPresetManager::FireEvent(ZEvent24& event, void* sender)
{
    ZEvent24::PayloadType payload{};
    payload.sender = sender;
    event.ExecuteImmediately(&payload);
}

// A compressed preset is inflated into a local tree, so its element in the document stays
// untouched; a plain one is handed to the target directly. An error from the target becomes false,
// but one from inflating a damaged value goes to the caller.
bool ZPresetManager::ApplyPreset(ZXMLNode& preset, ZParameterView* context)
{
    (void)context;
    if (!IsActive() || target_ == nullptr)
        return false;
    ZXMLNode inflated;
    ZXMLNode* settings = &preset;
    if (preset.FindAttribute(ZPresetKeys::kCompressed) != nullptr)
    {
        GetPresetSettingsDocument(preset, inflated);
        CopySharedAttributes(preset, inflated);
        settings = &inflated;
    }
    bool loaded = false;
    {
        // Marks the tree as a preset while the target reads it, which makes StoreSettings leave
        // the current preset alone. The flag is back to its old state before the event fires.
        ScopedPresetFlag flag(XMLRootOf(*settings));
        try
        {
            loaded = target_->LoadPreset(*settings);
        }
        catch (const ZException&)
        {
            loaded = false;
        }
    }
    if (loaded)
        FireEvent(onSettingsLoaded_, control_);
    return loaded;
}

// The index must be valid for the list. The name is taken from that same list, as a full name may
// be a position in it.
void ZPresetManager::MakeCurrent(const ZPresetList& list, int32_t index)
{
    const ZXMLNode& preset = *list[size_t(index)];
    currentPreset_->id = GetPresetFullName(preset, list);
    currentPreset_->name = preset.GetAttributeText(ZPresetKeys::kName, ZString());
    UpdatePresetDisplay();
    presetsWindow_.reset();
}

bool ZPresetManager::LoadAdjacentPreset(ZParameterView* context, int32_t delta)
{
    if (!IsActive())
        return false;
    LoadXML();
    const ZPresetList list = CollectFlatList(true);
    const int64_t n = int64_t(list.size());
    if (n == 0)
        return false;
    int64_t i = int64_t(FindPresetIndex(document_, list, currentPreset_->id)) + delta;
    if (i < 0)
    {
        // Adding 100 rounds keeps the remainder from being negative: with 5 presets, one step back
        // from index 0 gives -1, then 499, then 4, the last one. Steps further back than that end
        // at 0. With no current preset the search gives -1, so a step of 1 starts at index 0.
        i += 100 * n;
        if (i <= 0)
            i = 0;
    }
    i %= n;
    ApplyPreset(*list[size_t(i)], context);
    MakeCurrent(list, int32_t(i));
    return true;
}

bool ZPresetManager::LoadRandomPreset(ZParameterView* context)
{
    if (!IsActive())
        return false;
    LoadXML();
    const ZPresetList list = CollectFlatList(true);
    if (list.empty())
        return false;
    uint32_t index = 0;
    // Up to ten draws look for a preset other than the current one; after that the last draw is
    // used, so a list of one still loads.
    for (int32_t draw = 0; draw < 10; ++draw)
    {
        index = DrawIndex(list.size());
        if (GetPresetFullName(*list[index], list).CompareNoCase(currentPreset_->id) != 0)
            break;
    }
    ApplyPreset(*list[index], context);
    MakeCurrent(list, int32_t(index));
    FireEvent(onRandomPresetLoaded_, this);
    return true;
}

bool ZPresetManager::ReplaceSelectedPreset(ZParameterView* context)
{
    if (!IsActive())
        return false;
    LoadXML();
    const ZPresetList list = CollectFlatList(false);
    if (list.empty())
        return false;
    const int32_t index = FindPresetIndex(document_, list, currentPreset_->id);
    if (index < 0)
        throw ZException("No preset is selected.");
    ZXMLNode& preset = *list[size_t(index)];
    // Children, value and the compressed mark all go, or the new plain settings would be taken for
    // a deflated value. WriteBack compresses a named preset again.
    preset.ClearSubItems();
    preset.GetValue() = ZVariant(ZString());
    preset.RemoveAttribute(ZPresetKeys::kCompressed);
    if (target_ != nullptr)
        target_->StorePreset(preset, int32_t(list.size()), context, true, ZString());
    WriteBack();
    return true;
}

ZString ZPresetManager::CreatePreset(ZParameterView* context, const ZString& name)
{
    if (!IsActive())
        return name;
    LoadXML();
    ZXMLNode& preset = document_.AppendChild(ZPresetKeys::kPresetElement);
    if (target_ != nullptr && target_->StorePreset(preset, 0, context, true, name))
    {
        // The name has to be there before WriteBack, whose normalising compresses only named
        // presets.
        preset.SetAttribute(ZPresetKeys::kName, ZVariant(name));
        WriteBack();
    }
    return name;
}

void ZPresetManager::AddPresetElement(ZParameterView* context, const ZString& name)
{
    if (!IsActive())
        return;
    LoadXML();
    ZXMLNode& preset = document_.AppendChild(ZPresetKeys::kPresetElement);
    // Sets no name itself, and takes the appended element out again when the target stores
    // nothing.
    if (target_ != nullptr && target_->StorePreset(preset, 0, context, false, name))
        WriteBack();
    else
        preset.Delete();
}

bool ZPresetManager::StoreClipboardSettings(ZParameterView* context, ZXMLNode& out)
{
    if (!IsActive() || target_ == nullptr)
        return false;
    out.Clear();
    out.SetName(baseName_.IsEmpty() ? ZString("settings") : baseName_);
    try
    {
        return target_->StorePreset(out, 0, context, true, ZString());
    }
    catch (const ZException&)
    {
        return false;
    }
}

bool ZPresetManager::ApplyClipboardSettings(ZParameterView* context, ZXMLNode& settings)
{
    (void)context;
    if (!IsActive() || target_ == nullptr)
        return false;
    bool loaded = false;
    try
    {
        loaded = target_->LoadPreset(settings);
    }
    catch (const ZException&)
    {
        loaded = false;
    }
    if (loaded)
        FireEvent(onSettingsLoaded_, control_);
    return loaded;
}

// The index counts only presets directly below the root, not those of the flat list. For the
// children preset, folder, preset, index 1 is the third child. A negative or too large index ends
// in the exception.
void ZPresetManager::GetPresetSettings(int32_t index, ZXMLNode& out)
{
    int32_t position = 0;
    for (ZXMLNode* child = document_.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        if (!IsPresetElement(*child))
            continue;
        if (position++ != index)
            continue;
        GetPresetSettingsDocument(*child, out);
        if (child->FindAttribute(ZPresetKeys::kCompressed) != nullptr)
            CopySharedAttributes(*child, out);
        return;
    }
    throw ZException("Preset hasn't been found.");
}

// Searches the document as it stands, without looking at the file. The result belongs to the
// document and is valid until its next reread.
ZXMLNode* ZPresetManager::FindPreset(const ZString& id)
{
    const ZPresetList list = CollectFlatList(false);
    const int32_t index = FindPresetIndex(document_, list, id);
    return index < 0 ? nullptr : list[size_t(index)];
}

// ---- The current preset ----

void ZPresetManager::RecordCurrentPreset(const ZXMLNode& preset)
{
    // Unlike MakeCurrent, leaves the presets window open.
    const ZPresetList list = CollectFlatList(true);
    currentPreset_->id = GetPresetFullName(preset, list);
    currentPreset_->name = preset.GetAttributeText(ZPresetKeys::kName, ZString());
    UpdatePresetDisplay();
}

void ZPresetManager::ClearCurrentPreset()
{
    currentPreset_->Clear();
    UpdatePresetDisplay();
}

void ZPresetManager::StoreSettings(ZStoreContext& context)
{
    // The current preset belongs to saved settings, not to a preset; otherwise loading a preset
    // would overwrite the record of which one is current.
    if (context.node == nullptr || IsPresetTree(*context.node))
        return;
    const ZString name = baseName_ + ZString("PresetManager");
    if (context.IsSaving())
    {
        // An empty record writes nothing, and loading clears the record when the item is absent,
        // so "no preset" survives saving and loading. For the base name "Synth" the item is
        // "SynthPresetManager".
        if (currentPreset_->id.IsEmpty())
            return;
        ZStoreContext child{context.flags, &context.node->SubItem(name)};
        currentPreset_->Store(child);
        return;
    }
    ZXMLNode* stored = context.node->FindSubItem(name);
    if (stored == nullptr)
    {
        currentPreset_->Clear();
        return;
    }
    ZStoreContext child{context.flags, stored};
    currentPreset_->Store(child);
}

void ZPresetManager::UpdatePresetDisplay() { FireEvent(onCurrentPresetChanged_, this); }
