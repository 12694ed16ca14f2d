/*
 * Provides shared filters for fixed kinds of file. Each accessor builds its one-group filter on
 * the first call and returns the same object afterwards.
 */
#include "library/io/files/ZStaticFileFilters.h"

#include <memory>

namespace
{
std::unique_ptr<ZFileTypeFilter> MakeFilter(const ZString& name, const ZString& extensions)
{
    auto filter = std::make_unique<ZFileTypeFilter>();
    filter->AddGroup(name, extensions);
    return filter;
}
}

const ZFileTypeFilter& ZStaticFileFilters::Audio()
{
    // Initialising a function-local static is thread-safe, so simultaneous first calls still build
    // one filter. The returned reference stays valid until static objects are destroyed at exit.
    static const std::unique_ptr<ZFileTypeFilter> filter = MakeFilter("Audio files", "wav;rf64;zaf;aif;aiff;mp3;flac");
    return *filter;
}

const ZFileTypeFilter& ZStaticFileFilters::Image()
{
    static const std::unique_ptr<ZFileTypeFilter> filter = MakeFilter("Image files", "png;jpg;jpeg;tga;zimg");
    return *filter;
}

const ZFileTypeFilter& ZStaticFileFilters::Text()
{
    static const std::unique_ptr<ZFileTypeFilter> filter = MakeFilter("Text files", "txt;rtf;doc;pdf");
    return *filter;
}

const ZFileTypeFilter& ZStaticFileFilters::ZedezoZir()
{
    static const std::unique_ptr<ZFileTypeFilter> filter = MakeFilter("ZedezoZir files", "nam");
    return *filter;
}
