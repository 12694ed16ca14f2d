#include "platform/x11/resources/ZX11ClientResources.h"

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <unistd.h>

namespace platform
{
bool CountOwnResources(const std::string& displayName, std::map<std::string, int64_t>& counts, std::string& error)
{
    counts.clear();
    Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (display == nullptr)
    {
        error = "The X display could not be opened.";
        return false;
    }
    int event = 0, errorBase = 0, major = 0, minor = 0;
    if (!XResQueryExtension(display, &event, &errorBase) || !XResQueryVersion(display, &major, &minor) || major < 1 ||
        (major == 1 && minor < 2))
    {
        XCloseDisplay(display);
        error = "The X display has no X-Resource extension 1.2.";
        return false;
    }
    // The older requests return Xlib's non-zero for success, the identifier request (1.2) X's Success.
    int clientCount = 0;
    XResClient* clients = nullptr;
    if (XResQueryClients(display, &clientCount, &clients) == 0)
    {
        XCloseDisplay(display);
        error = "The X display did not list its clients.";
        return false;
    }
    const pid_t own = getpid();
    for (int i = 0; i < clientCount; ++i)
    {
        XResClientIdSpec spec{clients[i].resource_base, XRES_CLIENT_ID_PID_MASK};
        long valueCount = 0;
        XResClientIdValue* values = nullptr;
        if (XResQueryClientIds(display, 1, &spec, &valueCount, &values) != Success)
            continue;
        bool ours = false;
        for (long v = 0; v < valueCount; ++v)
            ours = ours || XResGetClientPid(&values[v]) == own;
        XResClientIdsDestroy(valueCount, values);
        if (!ours)
            continue;
        int typeCount = 0;
        XResType* types = nullptr;
        if (XResQueryClientResources(display, clients[i].resource_base, &typeCount, &types) == 0)
            continue;
        for (int t = 0; t < typeCount; ++t)
            if (char* name = XGetAtomName(display, types[t].resource_type); name != nullptr)
            {
                counts[name] += int64_t(types[t].count);
                XFree(name);
            }
        XFree(types);
    }
    XFree(clients);
    XCloseDisplay(display);
    return true;
}
}  // namespace platform
