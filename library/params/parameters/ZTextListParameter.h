#pragma once
// A parameter that holds a text instead of a number, of one of three kinds: a plain text (the late generators'
// algorithm), a folder path, or a file of a library folder. A library file is kept relative to the root folder
// (a full path with the custom-path flag) and the host automates it like any parameter: the normalised value picks
// a file of the current file's folder by its place in that folder's natural order, and shows the file's title.
// Stored as the text attribute of its key (and the key followed by "CustomPath" while the flag is set).
//
// Threads: any thread may read or set the text and the normalised value; the lock is held while the text is copied
// and while the folder listing is read. The listing is read again only when the value's full path changed, so a
// file added to the folder shows once the value moved to another file. On the audio thread a library file takes
// no host value and its normalised value is read from the listing there is, without waiting for the lock. A reader
// that only needs to know whether the text changed compares GetVersion, which takes no lock.

#include "library/core/strings/ZStringArray.h"
#include "library/core/threads/ZLock.h"
#include "library/params/parameters/ZParameter.h"

#include <atomic>
#include <cstdint>
#include <vector>

class ZFileTypeFilter;

class ZTextListParameter : public ZParameter
{
public:
    // SetupWithType's types.
    static constexpr int32_t kTypeText = 0;
    static constexpr int32_t kTypePath = 1;
    static constexpr int32_t kTypeLibraryFile = 2;

    ZTextListParameter() = default;
    ~ZTextListParameter() override = default;

    Kind GetKind() const override { return Kind::Text; }
    // A copy of the current text, exactly as stored; a library file's title.
    ZString GetValueText() const override;
    // A library file: the title of the file the value picks in the current file's folder ("Undefined" in an
    // empty one). The other kinds: the text.
    ZString NormalizedToText(double x) const override;
    // A library file: the current file's place in its folder, 0 with fewer than two files; the other kinds 0.
    double GetNormalized() const override;
    // A library file: the file at the value's place (the nearest, halves to even); true when the text changed.
    // The other kinds take no host value. The GUI refresh is posted for every library-file call.
    bool SetNormalized(double x) override;
    double GetDefaultNormalized() const override { return 0.0; }
    void LoadStoreState(ZStoreContext& context, bool commonKey) override;

    // Name, key, help and the default text (which also becomes the text); immediate, requests updates.
    void SetupWithType(ZAudioPluginRoot* owner, const ZString& name, const ZString& key, const ZString& helpText,
                       const ZString& text, int32_t type, int32_t value);
    // Sets the text; when it differs: the version advances, the owner's update is marked and, with notify,
    // the value-changed event runs now on this thread.
    void SetText(const ZString& text, bool notify);
    // The text as stored (a library file's relative or full path).
    ZString GetText() const;
    const ZString& GetDefaultText() const { return defaultText_; }
    // Advances whenever the text changes.
    uint32_t GetVersion() const { return version_.load(std::memory_order_acquire); }

    bool IsPath() const { return type_ == kTypePath; }
    bool IsLibraryFile() const { return type_ == kTypeLibraryFile; }
    // The folder a library file's relative text is found in (empty: the text is a full path). Set before use.
    void SetRootFolder(const ZString& folder);
    const ZString& GetRootFolder() const { return rootFolder_; }
    // The library file's text is a full path outside the root folder.
    void SetCustomPath(bool custom);
    bool IsCustomPath() const { return customPath_; }
    // The files a library file picks among (not owned; outlives the parameter); none: every file.
    void SetFilter(const ZFileTypeFilter* filter) { filter_ = filter; }
    const ZFileTypeFilter* GetFilter() const { return filter_; }
    // The file's full path: the text after the root folder unless it is a custom path, made absolute.
    ZString GetFullPath() const;
    // The listing the normalised value reads (after a normalised-value call): the folder's files and the current
    // file's place (0 when it is not among them, -1 before the first listing).
    ZStringArray GetListedFiles() const;
    int32_t GetListedIndex() const;

private:
    // Lists the current file's folder again when the full path changed. Lock held.
    void UpdateFileList() const;
    ZString FullPathLocked() const;
    // The place x picks among count files.
    static int32_t PickIndex(double x, int32_t count);

    mutable ZLock lock_;
    ZString text_;
    ZString defaultText_;
    mutable ZString listedPath_;
    mutable ZStringArray fileList_;
    mutable int32_t fileIndex_ = -1;
    ZString rootFolder_;
    bool customPath_ = false;
    const ZFileTypeFilter* filter_ = nullptr;
    int32_t type_ = kTypeText;
    std::atomic<uint32_t> version_{0};
};
