#pragma once
#include <string>

namespace platform
{
// The file of the loaded object that holds this library: the shared object a host loaded, or the
// executable when the library is linked into it. Absolute, as the loader names it; empty when neither
// can be read.
std::string GetModuleFilePath();
}
