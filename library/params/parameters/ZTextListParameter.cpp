/*
 * Holds a text that may name a file, and lets a library file be chosen by a normalised position
 * among the files of its folder. The text, the custom path flag, the root folder and the cached
 * listing share one lock; FullPathLocked and UpdateFileList expect the caller to hold it. The
 * listing is made on demand and kept until the full path changes. Writers release the lock before
 * they raise the version and send notices, so a listener can read the text back. The audio thread
 * neither waits for the lock in GetNormalized nor reads a folder there.
 */
#include "library/params/parameters/ZTextListParameter.h"

#include "library/io/files/ZFile.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/params/host/ZAudioPluginBase.h"

#include <algorithm>
#include <cmath>

namespace
{
ZString CustomPathKey(const ZString& key) { return key + ZString("CustomPath"); }
}  // namespace

ZString ZTextListParameter::GetText() const
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    return text_;
}

ZString ZTextListParameter::GetValueText() const
{
    const ZString text = GetText();
    return IsLibraryFile() ? GetFileTitle(ZFile::GetFileName(text)) : text;
}

void ZTextListParameter::SetupWithType(ZAudioPluginRoot* owner, const ZString& name, const ZString& key,
                                       const ZString& helpText, const ZString& text, int32_t type, int32_t)
{
    SetNames(owner, name, key, helpText);
    SetFlagBits(kFlagImmediate, true);
    SetFlagBits(kFlagUpdatesProcessing, true);
    // An unknown type falls back to plain text, which has no listing and reads as position 0.
    type_ = type == kTypePath || type == kTypeLibraryFile ? type : kTypeText;
    defaultText_ = text;
    {
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        text_ = text;
        customPath_ = false;
        // A negative index means no listing has been made yet, which forces UpdateFileList to
        // build one even if the path matches.
        fileIndex_ = -1;
        listedPath_ = ZString();
        fileList_.Clear();
    }
    version_.fetch_add(1, std::memory_order_acq_rel);
}

void ZTextListParameter::SetText(const ZString& text, bool notify)
{
    {
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        // An equal text ends here: no version step, no processing update and no event.
        if (text_ == text)
            return;
        text_ = text;
    }
    version_.fetch_add(1, std::memory_order_acq_rel);
    if (HasFlag(kFlagUpdatesProcessing) && owner_ != nullptr)
        owner_->SetProcessingUpdatePending();
    // The immediate event comes in addition to the posted notice, which goes out whether or not
    // notify is set.
    if (notify)
    {
        ZParameterEventPayload payload = MakePayload();
        GetValueChangedEvent().ExecuteImmediately(&payload);
    }
    PostValueChanged();
}

void ZTextListParameter::SetRootFolder(const ZString& folder)
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    rootFolder_ = folder;
}

void ZTextListParameter::SetCustomPath(bool custom)
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    customPath_ = custom;
}

ZString ZTextListParameter::FullPathLocked() const
{
    // A custom path drops the root folder, so the text alone decides the location.
    return MakeAbsolutePath(CombinePath(customPath_ ? ZString() : rootFolder_, text_));
}

ZString ZTextListParameter::GetFullPath() const
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    return FullPathLocked();
}

ZStringArray ZTextListParameter::GetListedFiles() const
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    return fileList_;
}

// Gives the index as last computed, without refreshing the listing; it is -1 before the first one.
int32_t ZTextListParameter::GetListedIndex() const
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    return fileIndex_;
}

void ZTextListParameter::UpdateFileList() const
{
    const ZString full = FullPathLocked();
    // The full path is the cache key, so a new text, root folder or custom flag is noticed here
    // without the setters having to clear the listing. Files added to the same folder do not by
    // themselves cause a new reading.
    if (full == listedPath_ && fileIndex_ >= 0)
        return;
    listedPath_ = full;
    const ZString name = ZFile::GetFileName(full);
    const ZString folder = GetDirectoryPart(full);
    fileList_.Clear();
    // A folder that cannot be read lists nothing.
    if (!folder.IsEmpty())
        ZFile::GetFileList(ZFileListFlags::kListFiles, folder, folder, fileList_, filter_);
    // The listing is in natural order: the current file's place by bisection in the same order.
    int32_t low = 0, high = fileList_.GetCount();
    // Finds the first entry not below the name. With a1, a2, a10 and the name a10, the middle a2
    // is below it, so low becomes 2; a10 is not below itself, so high becomes 2 and the search
    // ends at index 2.
    while (low < high)
    {
        const int32_t middle = low + (high - low) / 2;
        if (fileList_[middle].CompareNaturalOrder(name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    // A name that is not listed gives 0 rather than -1, so the listing counts as made and is not
    // read again for the same path.
    fileIndex_ = low < fileList_.GetCount() && fileList_[low].CompareNaturalOrder(name) == 0 ? low : 0;
}

// Needs a count of at least 1, since the final clamp would otherwise have its ends reversed; both
// callers check for an empty list first. With 4 files, x = 0.5 gives 1.5 and picks index 2; with 6
// files it gives 2.5 and also picks 2.
int32_t ZTextListParameter::PickIndex(double x, int32_t count)
{
    const double clamped = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
    // Halves go to the even neighbour, as the processor rounds.
    return std::clamp(int32_t(std::nearbyint(double(count - 1) * clamped)), 0, count - 1);
}

bool ZTextListParameter::SetNormalized(double x)
{
    // Choosing a file reads its folder and builds a path: never on the audio thread.
    if (!IsLibraryFile() || ZAudioPluginBase::IsAudioThread())
        return false;
    bool changed = false;
    {
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        UpdateFileList();
        const int32_t count = fileList_.GetCount();
        if (count >= 1)
        {
            const int32_t index = PickIndex(x, count);
            if (index != fileIndex_)
            {
                fileIndex_ = index;
                // A relative text stays relative, a full one full.
                text_ = CombinePath(GetDirectoryPart(text_), fileList_[index]);
                // Must follow the new text, from which the path is built. Storing it with the new
                // index keeps the listing valid, so stepping through a folder does not read it
                // again for each choice.
                listedPath_ = FullPathLocked();
                changed = true;
            }
        }
    }
    if (changed)
    {
        version_.fetch_add(1, std::memory_order_acq_rel);
        if (HasFlag(kFlagUpdatesProcessing) && owner_ != nullptr)
            owner_->SetProcessingUpdatePending();
    }
    PostValueChanged();
    return changed;
}

double ZTextListParameter::GetNormalized() const
{
    if (!IsLibraryFile())
        return 0.0;
    // The audio thread reads the listing there is, when the lock is free.
    const bool audio = ZAudioPluginBase::IsAudioThread();
    // Waiting could stall the audio thread behind a folder being read under this lock, so it only
    // tries and reports 0 when the lock is taken.
    const ZLockGuard guard = audio ? ZLockGuard::Try(lock_) : ZLockGuard::Wait(lock_);
    if (!guard.IsHeld())
        return 0.0;
    if (!audio)
        UpdateFileList();
    if (fileIndex_ < 0)
        return 0.0;
    const int32_t count = fileList_.GetCount();
    // The inverse of PickIndex: index 2 of 5 files gives 0.5, and 4 * 0.5 picks 2 again. Fewer
    // than two files would divide by zero or less.
    return count < 2 ? 0.0 : double(fileIndex_) / double(count - 1);
}

ZString ZTextListParameter::NormalizedToText(double x) const
{
    if (!IsLibraryFile())
        return GetValueText();
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    UpdateFileList();
    const int32_t count = fileList_.GetCount();
    if (count == 0)
        return ZString("Undefined");
    return GetFileTitle(fileList_[PickIndex(x, count)]);
}

void ZTextListParameter::LoadStoreState(ZStoreContext& context, bool commonKey)
{
    if (!TakesPartIn(context))
        return;
    const ZString storeKey = GetStoreKey(true, commonKey);
    const ZXMLKey key(storeKey);
    const ZXMLKey customKey(CustomPathKey(storeKey));
    if (context.IsSaving())
    {
        const ZString text = GetText();
        // Written before the default check below, so the flag is kept even when the text itself is
        // left out.
        if (IsLibraryFile() && IsCustomPath())
            context.node->SetAttribute(customKey, ZVariant(true));
        if (!commonKey && text == defaultText_)
            return;
        context.node->SetAttribute(key, ZVariant(text));
        return;
    }
    if (IsLibraryFile())
    {
        const ZVariant* custom = context.node->FindAttribute(customKey);
        // Set before the text, because SetText runs listeners at once and the full path they may
        // ask for depends on this flag. A missing attribute clears it.
        SetCustomPath(custom != nullptr && custom->ToInt32() != 0);
    }
    if (const ZVariant* stored = context.node->FindAttribute(key))
        SetText(stored->ToString(), true);
    else
        SetText(defaultText_, true);
}
