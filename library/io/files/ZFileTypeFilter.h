#pragma once
#include "library/core/strings/ZString.h"
#include "library/core/strings/ZStringArray.h"

#include <cstdint>
#include <memory>
#include <vector>

// A named list of file extensions, sorted ascending ignoring case and accents.
class ZFileTypeGroup
{
public:
    // extensions: "wav;aif;flac"; an empty text gives a group that accepts every file.
    ZFileTypeGroup(const ZString& name, const ZString& extensions);

    const ZString& GetName() const { return name_; }
    const ZStringArray& GetExtensions() const { return extensions_; }

    // Bisection of sorted between first and last for text (case and accents ignored): its index or -1.
    static int32_t FindExtension(int32_t first, int32_t last, const ZStringArray& sorted, const ZString& text);

private:
    ZString name_;
    ZStringArray extensions_;
};

// Accepts file paths by extension; owns its groups. Read-only once filled, so any thread may ask it.
class ZFileTypeFilter
{
public:
    ZFileTypeFilter() = default;
    ZFileTypeFilter(const ZFileTypeFilter&) = delete;
    ZFileTypeFilter& operator=(const ZFileTypeFilter&) = delete;
    virtual ~ZFileTypeFilter();

    // True when a group has no extensions or lists the path's extension.
    virtual bool Accepts(const ZString& path) const;

    void AddGroup(const ZString& name, const ZString& extensions);
    int32_t GetGroupCount() const { return static_cast<int32_t>(groups_.size()); }
    const ZFileTypeGroup& GetGroup(int32_t index) const { return *groups_[static_cast<size_t>(index)]; }

private:
    std::vector<std::unique_ptr<ZFileTypeGroup>> groups_;
};
