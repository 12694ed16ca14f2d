#pragma once
#include "library/io/files/ZFileTypeFilter.h"

// The system's shared file-type filters, each one group: built on first use, never changed
// afterwards (any thread may ask them), released at process exit. File dialogs, listings and the
// file-icon lookup use them.
struct ZStaticFileFilters
{
    // "Audio files": wav, rf64, zaf, aif, aiff, mp3, flac.
    static const ZFileTypeFilter& Audio();
    // "Image files": png, jpg, jpeg, tga, zimg.
    static const ZFileTypeFilter& Image();
    // "Text files": txt, rtf, doc, pdf.
    static const ZFileTypeFilter& Text();
    // "ZedezoZir files": nam.
    static const ZFileTypeFilter& ZedezoZir();
};
