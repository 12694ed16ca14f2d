#pragma once
// Backing up and restoring every preset file of the user data folder (all products of the maker) as one archive
// with the extension "presetbackup": an index "PresetBackup" with one "file" per preset file ("path" relative to
// the folder), items and index zlib-compressed. The archive is written beside its target and replaces it only when
// complete. A restore writes files missing on this machine as stored and merges the others preset by preset,
// after a safety copy in "PRESETBACKUP"; it reads and merges everything first and writes afterwards, so a restore
// that fails leaves the presets as they were (files written before the failure are put back). GUI thread; the items
// are compressed on the worker pool.

#include "library/core/strings/ZString.h"
#include "library/core/strings/ZStringArray.h"

#include <cstdint>

namespace ZPresetBackup
{
inline constexpr const char* kExtension = "presetbackup";
inline constexpr const char* kFilterName = "Preset backup files";
inline constexpr const char* kSafetyFolder = "PRESETBACKUP";
inline constexpr const char* kPurpose = "BackupPresets";
inline constexpr const char* kBackupTitle = "Backup presets for all Tessaline software";
inline constexpr const char* kRestoreTitle = "Restore presets from backup for all Tessaline software";
inline constexpr const char* kRestoreQuestion =
    "Are you sure you want to replace all preset files for every Tessaline software with the contents of the backup?";
inline constexpr const char* kBackupReportTitle = "Backup";
inline constexpr const char* kRestoreReportTitle = "Restore from backup";

struct RestoreResult
{
    int32_t processed = 0;  // files written (added, merged with changes, or replaced whole)
    ZStringArray names;  // every entry restored, counted or not
    ZString errors;  // merge failures, one line each
};

// The preset files (extension "presets", any depth, safety copies included) relative to the user data folder.
ZStringArray ListPresetFiles();
// Writes the archive of every preset file to archivePath; returns the files packed. Throws the file and archive
// errors; an existing archive stays as it was then.
ZStringArray Write(const ZString& archivePath);
// Restores archivePath into the user data folder. Entries whose path leaves the folder are skipped. Throws the
// archive's, a reader's or a writer's error; no preset file is changed then.
RestoreResult Restore(const ZString& archivePath);
// The reports shown at the end.
ZString FormatBackupReport(const ZStringArray& files);
ZString FormatRestoreReport(const RestoreResult& result);
}  // namespace ZPresetBackup
