#include "library/io/files/ZStaticFileFilters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> Extensions(const ZFileTypeFilter& filter)
{
    std::vector<std::string> list;
    for (const ZString& extension : filter.GetGroup(0).GetExtensions())
        list.push_back(extension.ToUTF8String());
    return list;
}
}

TEST(ZStaticFileFiltersTest, EachFilterHoldsOneSortedGroup)
{
    const struct
    {
        const ZFileTypeFilter& filter;
        const char* name;
        std::vector<std::string> extensions;
    } cases[] = {
        {ZStaticFileFilters::Audio(), "Audio files", {"aif", "aiff", "flac", "mp3", "rf64", "wav", "zaf"}},
        {ZStaticFileFilters::Image(), "Image files", {"jpeg", "jpg", "png", "tga", "zimg"}},
        {ZStaticFileFilters::Text(), "Text files", {"doc", "pdf", "rtf", "txt"}},
        {ZStaticFileFilters::ZedezoZir(), "ZedezoZir files", {"nam"}},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(c.filter.GetGroupCount(), 1) << c.name;
        EXPECT_EQ(c.filter.GetGroup(0).GetName().ToUTF8String(), c.name);
        EXPECT_EQ(Extensions(c.filter), c.extensions) << c.name;
    }
    // Built once: the same object every time.
    EXPECT_EQ(&ZStaticFileFilters::Audio(), &ZStaticFileFilters::Audio());
}

TEST(ZStaticFileFiltersTest, FiltersAcceptTheirExtensionsIgnoringCase)
{
    const struct
    {
        const ZFileTypeFilter& filter;
        const char* path;
        bool accepted;
    } cases[] = {
        {ZStaticFileFilters::Audio(), "/music/take.WAV", true},
        {ZStaticFileFilters::Audio(), "/music/take.flac", true},
        {ZStaticFileFilters::Audio(), "/music/take.ogg", false},
        {ZStaticFileFilters::Audio(), "/music/wav", false},
        {ZStaticFileFilters::Image(), "/img/skin.Jpeg", true},
        {ZStaticFileFilters::Image(), "/img/skin.gif", false},
        {ZStaticFileFilters::Text(), "/doc/readme.txt", true},
        {ZStaticFileFilters::Text(), "/doc/readme.md", false},
        {ZStaticFileFilters::ZedezoZir(), "/x/model.NAM", true},
        {ZStaticFileFilters::ZedezoZir(), "/x/model.nam.bak", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.filter.Accepts(ZString::FromCString(c.path)), c.accepted) << c.path;
}
