#pragma once
// What the X server says this process's connections hold on a display, through its X-Resource extension: the count
// of each kind of server resource by the kind's name ("WINDOW", "GLXContext", ...), summed over every connection the
// process opened, as xrestop shows them. A host tells by it, from outside the plug-in, whether an editor draws
// through OpenGL (its GL connection holds GLX contexts) or in software (none). Any thread; opens a connection of its
// own for the query.
#include <cstdint>
#include <map>
#include <string>

namespace platform
{
// False, with the reason, when the display cannot be opened or lacks the extension (1.2, which names a connection's
// process).
bool CountOwnResources(const std::string& displayName, std::map<std::string, int64_t>& counts, std::string& error);
}  // namespace platform
