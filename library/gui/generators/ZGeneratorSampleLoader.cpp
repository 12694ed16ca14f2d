/*
 * Keeps one process-wide function pointer that Set replaces and Load forwards to; while it is
 * null, Load returns false and leaves buffer and path untouched.
 */
#include "library/gui/generators/ZGeneratorSampleLoader.h"

namespace
{
ZGeneratorSampleLoader::Loader gLoader = nullptr;
}

void ZGeneratorSampleLoader::Set(Loader loader) { gLoader = loader; }

bool ZGeneratorSampleLoader::IsInstalled() { return gLoader != nullptr; }

bool ZGeneratorSampleLoader::Load(ZControl& owner, ZSampleBuffer& buffer, const ZString& title, const ZString& purpose,
                                  ZString* path)
{
    return gLoader != nullptr && gLoader(owner, buffer, title, purpose, path);
}
