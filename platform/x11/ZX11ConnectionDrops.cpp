// Files dragged from other applications: the receiving side of the XDND protocol (version 5), and a small source of
// such drags for tests. A window that takes files carries XdndAware; a drag that offers text/uri-list is accepted
// over it as a copy, and its drop asks the source for the list, whose local files become one FilesDropped event.
#include "platform/x11/ZX11Connection.h"

#include "platform/x11/ZX11ConnectionState.h"

#include <X11/Xatom.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

namespace platform
{
namespace
{
constexpr long kXdndVersion = 5;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsLocalHost(const std::string& host)
{
    if (host.empty() || host == "localhost")
        return true;
    char name[256] = {};
    return gethostname(name, sizeof(name) - 1) == 0 && host == name;
}

// The path of one "file:" address, or empty when it names no local absolute path.
std::string PathOfFileUri(const std::string& uri)
{
    if (uri.size() < 5 || strncasecmp(uri.c_str(), "file:", 5) != 0)
        return {};
    std::string rest = uri.substr(5);
    if (rest.starts_with("//"))
    {
        const size_t slash = rest.find('/', 2);
        if (slash == std::string::npos || !IsLocalHost(rest.substr(2, slash - 2)))
            return {};
        rest.erase(0, slash);
    }
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i)
    {
        if (rest[i] == '%')
        {
            const int high = i + 2 < rest.size() ? HexDigit(rest[i + 1]) : -1;
            const int low = high >= 0 ? HexDigit(rest[i + 2]) : -1;
            if (low < 0)
                return {};
            path.push_back(char(high * 16 + low));
            i += 2;
        }
        else
            path.push_back(rest[i]);
    }
    // A decoded NUL would cut the path short further down.
    if (!path.starts_with('/') || path.find('\0') != std::string::npos)
        return {};
    return path;
}

void SendClientMessage(Display* display, Window to, Atom type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = to;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, to, False, NoEventMask, &event);
    XFlush(display);
}

// Whether the source's types (in the message, or its XdndTypeList beyond three) include the uri list.
bool OffersUriList(Display* display, const XClientMessageEvent& enter, Atom typeList, Atom uriList)
{
    if ((enter.data.l[1] & 1) == 0)
        return Atom(enter.data.l[2]) == uriList || Atom(enter.data.l[3]) == uriList || Atom(enter.data.l[4]) == uriList;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, Window(enter.data.l[0]), typeList, 0, 1024, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && format == 32)
    {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        found = std::find(atoms, atoms + count, uriList) != atoms + count;
    }
    if (data != nullptr)
        XFree(data);
    return found;
}
}  // namespace

std::vector<std::string> ParseFileUriList(const std::string& text)
{
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        std::string path = PathOfFileUri(line);
        if (!path.empty())
            paths.push_back(std::move(path));
    }
    return paths;
}

std::string MakeFileUri(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path)
    {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) != 0 || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            uri.push_back(c);
        else
        {
            uri.push_back('%');
            uri.push_back(kHex[u >> 4]);
            uri.push_back(kHex[u & 15]);
        }
    }
    return uri;
}

void ZX11Connection::InternDragAtoms()
{
    State& s = *state_;
    Display* d = s.display;
    s.xdndAware = XInternAtom(d, "XdndAware", False);
    s.xdndEnter = XInternAtom(d, "XdndEnter", False);
    s.xdndPosition = XInternAtom(d, "XdndPosition", False);
    s.xdndStatus = XInternAtom(d, "XdndStatus", False);
    s.xdndLeave = XInternAtom(d, "XdndLeave", False);
    s.xdndDrop = XInternAtom(d, "XdndDrop", False);
    s.xdndFinished = XInternAtom(d, "XdndFinished", False);
    s.xdndSelection = XInternAtom(d, "XdndSelection", False);
    s.xdndTypeList = XInternAtom(d, "XdndTypeList", False);
    s.xdndActionCopy = XInternAtom(d, "XdndActionCopy", False);
    s.uriList = XInternAtom(d, "text/uri-list", False);
    s.dropProperty = XInternAtom(d, "AUROVANE_DROP", False);
}

void ZX11Connection::SetAcceptsFiles(uint64_t id, bool accept)
{
    State& s = *state_;
    if (!IsOpen() || id == 0 || AcceptsFiles(id) == accept)
        return;
    if (accept)
    {
        const long version = kXdndVersion;
        XChangeProperty(s.display, Window(id), s.xdndAware, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        s.acceptsFiles[Window(id)] = true;
    }
    else
    {
        XDeleteProperty(s.display, Window(id), s.xdndAware);
        s.acceptsFiles.erase(Window(id));
    }
    XFlush(s.display);
}

bool ZX11Connection::AcceptsFiles(uint64_t id) const { return state_->acceptsFiles.count(Window(id)) != 0; }

bool ZX11Connection::HandleDragMessage(const void* record)
{
    State& s = *state_;
    const XClientMessageEvent& message = *static_cast<const XClientMessageEvent*>(record);
    const Atom type = message.message_type;
    const Window window = message.window;
    const Window source = Window(message.data.l[0]);
    if (type == s.xdndEnter)
    {
        s.drag = {};
        // A drag into a window that takes no files, or of a protocol too old to name its types, is refused.
        if (AcceptsFiles(window) && (message.data.l[1] >> 24) >= 3)
            s.drag = State::Drag{source, window, OffersUriList(s.display, message, s.xdndTypeList, s.uriList)};
        return true;
    }
    if (type == s.xdndPosition)
    {
        const bool ours = s.drag.source == source && s.drag.target == window && !s.drag.converting;
        if (ours)
        {
            Window child = 0;
            const int rootX = int(uint32_t(message.data.l[2]) >> 16), rootY = int(message.data.l[2] & 0xFFFF);
            XTranslateCoordinates(s.display, RootWindow(s.display, s.screen), window, rootX, rootY, &s.drag.x,
                                  &s.drag.y, &child);
        }
        const bool accept = ours && s.drag.offersFiles;
        // Bit 1: send every position, the rectangle left empty.
        SendClientMessage(s.display, source, s.xdndStatus, long(window), accept ? 3 : 2, 0, 0,
                          accept ? long(s.xdndActionCopy) : 0);
        return true;
    }
    if (type == s.xdndLeave)
    {
        if (s.drag.source == source)
            s.drag = {};
        return true;
    }
    if (type == s.xdndDrop)
    {
        if (s.drag.source != source || s.drag.target != window || !s.drag.offersFiles || s.drag.converting)
        {
            SendClientMessage(s.display, source, s.xdndFinished, long(window), 0, 0, 0, 0);
            if (s.drag.source == source)
                s.drag = {};
            return true;
        }
        s.drag.converting = true;
        XDeleteProperty(s.display, window, s.dropProperty);
        XConvertSelection(s.display, s.xdndSelection, s.uriList, s.dropProperty, window, Time(message.data.l[2]));
        XFlush(s.display);
        return true;
    }
    if (type == s.xdndStatus)
    {
        s.dragStatus = int32_t(message.data.l[1] & 1);
        return true;
    }
    if (type == s.xdndFinished)
    {
        s.dragFinished = int32_t(message.data.l[1] & 1);
        return true;
    }
    return false;
}

void ZX11Connection::ReceiveDroppedFiles(const void* record)
{
    State& s = *state_;
    const XSelectionEvent& answer = *static_cast<const XSelectionEvent*>(record);
    if (answer.selection != s.xdndSelection || !s.drag.converting || answer.requestor != s.drag.target)
        return;
    const State::Drag drag = s.drag;
    s.drag = {};
    std::string text;
    if (answer.property != None)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(s.display, drag.target, s.dropProperty, 0, LONG_MAX / 4, True, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success &&
            data != nullptr && format == 8)
            text.assign(reinterpret_cast<const char*>(data), count);
        if (data != nullptr)
            XFree(data);
    }
    auto files = std::make_shared<std::vector<std::string>>(ParseFileUriList(text));
    const bool taken = !files->empty();
    SendClientMessage(s.display, drag.source, s.xdndFinished, long(drag.target), taken ? 1 : 0,
                      taken ? long(s.xdndActionCopy) : 0, 0, 0);
    if (!taken)
        return;
    ZNativeEvent event;
    event.kind = ZNativeEventKind::FilesDropped;
    event.windowId = uint64_t(drag.target);
    event.x = drag.x;
    event.y = drag.y;
    event.files = std::move(files);
    s.queued.push_back(std::move(event));
}

// ---- The test source ----

bool ZX11Connection::StartFileDrag(uint64_t target, const std::string& uriList, bool offerFiles)
{
    State& s = *state_;
    if (!IsOpen())
        return false;
    s.MakeSelectionWindow();
    s.dragOffer = uriList;
    s.dragStatus = -1;
    s.dragFinished = -1;
    XSetSelectionOwner(s.display, s.xdndSelection, s.selectionWindow, CurrentTime);
    if (XGetSelectionOwner(s.display, s.xdndSelection) != s.selectionWindow)
        return false;
    SendClientMessage(s.display, Window(target), s.xdndEnter, long(s.selectionWindow), kXdndVersion << 24,
                      long(offerFiles ? s.uriList : XA_STRING), 0, 0);
    return true;
}

void ZX11Connection::SendDragPosition(uint64_t target, int32_t screenX, int32_t screenY)
{
    State& s = *state_;
    if (IsOpen())
        SendClientMessage(s.display, Window(target), s.xdndPosition, long(s.selectionWindow), 0,
                          long((uint32_t(screenX) << 16) | (uint32_t(screenY) & 0xFFFF)), CurrentTime,
                          long(s.xdndActionCopy));
}

void ZX11Connection::SendDragDrop(uint64_t target)
{
    State& s = *state_;
    if (IsOpen())
        SendClientMessage(s.display, Window(target), s.xdndDrop, long(s.selectionWindow), 0, CurrentTime, 0, 0);
}

void ZX11Connection::SendDragLeave(uint64_t target)
{
    State& s = *state_;
    if (IsOpen())
        SendClientMessage(s.display, Window(target), s.xdndLeave, long(s.selectionWindow), 0, 0, 0, 0);
}

int32_t ZX11Connection::GetDragStatus() const { return state_->dragStatus; }

int32_t ZX11Connection::GetDragFinished() const { return state_->dragFinished; }
}  // namespace platform
