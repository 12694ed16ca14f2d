#pragma once
// The icon a folder or a file shows in the directory tree and the file list (GetDirectoryIcon): for a folder, the
// picture of a ".directoryicon" file (PNG or JPEG) in the folder or in the nearest folder above it that has one,
// read once per file and kept while the module lives; else the drawer's standard icon of the user's home
// ("user"), documents ("report"), downloads ("download"), desktop ("layout") or of any other folder ("directory").
// For a file, the standard icon of its kind by extension: "audio", "midi", "video" and "presets", or none. GUI
// thread only.
//
//   ZPathIcon icon = GetDirectoryIcon(path, true);
//   icon.ApplyTo(caption);   // the icon at the left of the row's text

#include "library/core/strings/ZString.h"

#include <cstdint>

class ZBitmap;
class ZCaption;

struct ZPathIcon
{
    // The drawer's standard icons of folders and file kinds.
    static constexpr int32_t kReport = 15;
    static constexpr int32_t kDownload = 38;
    static constexpr int32_t kDirectory = 42;
    static constexpr int32_t kDrive = 44;
    static constexpr int32_t kVideo = 99;
    static constexpr int32_t kAudio = 100;
    static constexpr int32_t kMidi = 101;
    static constexpr int32_t kPresets = 111;
    static constexpr int32_t kLayout = 128;
    static constexpr int32_t kUser = 133;

    int32_t standardIcon = -1;  // the drawer's standard icon (-1: none)
    const ZBitmap* bitmap = nullptr;  // a folder's own picture, kept by the icon cache (never freed by callers)
    bool IsEmpty() const { return standardIcon < 0 && bitmap == nullptr; }
    // Puts the icon at the left of the caption's text (nothing for an empty icon).
    void ApplyTo(ZCaption& caption) const;
};

ZPathIcon GetDirectoryIcon(const ZString& path, bool isFolder);
// The standard icon of a file's kind by its extension (ASCII case aside); -1 for other files.
int32_t GetFileKindIcon(const ZString& fileName);
