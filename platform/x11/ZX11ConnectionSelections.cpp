// The CLIPBOARD selection: owning it, answering other clients' requests, and reading another owner's data.
#include "platform/x11/ZX11Connection.h"

#include "platform/x11/ZX11ConnectionState.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace platform
{

namespace
{
// The largest property one request may carry (bytes), with room for the request's own header.
size_t X11LargestProperty(Display* display)
{
    long words = XExtendedMaxRequestSize(display);
    if (words == 0)
        words = XMaxRequestSize(display);
    return words > 64 ? size_t(words - 64) * 4 : 0;
}

Bool X11IsSelectionAnswer(Display*, XEvent* event, XPointer window)
{
    return event->type == SelectionNotify && event->xselection.requestor == *reinterpret_cast<Window*>(window);
}

Bool X11IsSelectionRequest(Display*, XEvent* event, XPointer) { return event->type == SelectionRequest; }
}  // namespace

void ZX11Connection::State::MakeSelectionWindow()
{
    if (selectionWindow != 0)
        return;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    selectionWindow = XCreateWindow(display, RootWindow(display, screen), -10, -10, 1, 1, 0, 0, InputOnly,
                                    CopyFromParent, CWOverrideRedirect, &attributes);
}

bool ZX11Connection::SetClipboard(const std::vector<std::pair<std::string, std::string>>& targets)
{
    State& s = *state_;
    if (!IsOpen())
        return false;
    s.MakeSelectionWindow();
    s.clipboardData.clear();
    for (const auto& [name, bytes] : targets)
        s.clipboardData.emplace_back(XInternAtom(s.display, name.c_str(), False), bytes);
    XSetSelectionOwner(s.display, s.clipboard, s.selectionWindow, CurrentTime);
    const bool owned = XGetSelectionOwner(s.display, s.clipboard) == s.selectionWindow;
    if (!owned)
        s.clipboardData.clear();
    return owned;
}

bool ZX11Connection::OwnsClipboard() const
{
    const State& s = *state_;
    return IsOpen() && s.selectionWindow != 0 && !s.clipboardData.empty() &&
           XGetSelectionOwner(s.display, s.clipboard) == s.selectionWindow;
}

void ZX11Connection::AnswerSelectionRequest(const void* record)
{
    State& s = *state_;
    const XSelectionRequestEvent& request = *static_cast<const XSelectionRequestEvent*>(record);
    XSelectionEvent answer{};
    answer.type = SelectionNotify;
    answer.display = request.display;
    answer.requestor = request.requestor;
    answer.selection = request.selection;
    answer.target = request.target;
    answer.time = request.time;
    answer.property = None;
    // Old clients name no property: the target serves as one.
    const Atom property = request.property != None ? request.property : request.target;
    if (request.selection == s.xdndSelection && request.owner == s.selectionWindow && request.target == s.uriList &&
        !s.dragOffer.empty())
    {
        XChangeProperty(s.display, request.requestor, property, s.uriList, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(s.dragOffer.data()), int(s.dragOffer.size()));
        answer.property = property;
    }
    else if (request.selection == s.clipboard && request.owner == s.selectionWindow && !s.clipboardData.empty())
    {
        if (request.target == s.targets)
        {
            std::vector<Atom> atoms{s.targets};
            for (const auto& [atom, bytes] : s.clipboardData)
                atoms.push_back(atom);
            XChangeProperty(s.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
            answer.property = property;
        }
        else
            for (const auto& [atom, bytes] : s.clipboardData)
                // Data beyond one request would need the incremental protocol: refused instead.
                if (atom == request.target && bytes.size() <= X11LargestProperty(s.display))
                {
                    XChangeProperty(s.display, request.requestor, property, atom, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
                    answer.property = property;
                    break;
                }
    }
    XSendEvent(s.display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&answer));
    XFlush(s.display);
}

ZX11SelectionResult ZX11Connection::ReadClipboard(const std::string& target, std::string& bytes, int32_t timeoutMs)
{
    State& s = *state_;
    bytes.clear();
    if (!IsOpen())
        return ZX11SelectionResult::Failed;
    const Atom targetAtom = XInternAtom(s.display, target.c_str(), False);
    const Window owner = XGetSelectionOwner(s.display, s.clipboard);
    if (owner == None)
        return ZX11SelectionResult::NoOwner;
    if (owner == s.selectionWindow && s.selectionWindow != 0)
    {
        for (const auto& [atom, data] : s.clipboardData)
            if (atom == targetAtom)
            {
                bytes = data;
                return ZX11SelectionResult::Ok;
            }
        return ZX11SelectionResult::Refused;
    }
    s.MakeSelectionWindow();
    XDeleteProperty(s.display, s.selectionWindow, s.selectionProperty);
    XConvertSelection(s.display, s.clipboard, targetAtom, s.selectionProperty, s.selectionWindow, CurrentTime);
    XFlush(s.display);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    XEvent event;
    Window self = s.selectionWindow;
    for (;;)
    {
        if (XCheckIfEvent(s.display, &event, X11IsSelectionAnswer, reinterpret_cast<XPointer>(&self)))
        {
            if (event.xselection.target == targetAtom)
                break;
            continue;  // the late answer of an earlier request
        }
        // Another of our connections may be the owner's peer; our own clipboard keeps answering meanwhile.
        while (XCheckIfEvent(s.display, &event, X11IsSelectionRequest, nullptr))
            AnswerSelectionRequest(&event.xselectionrequest);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || s.failed)
            return s.failed ? ZX11SelectionResult::Failed : ZX11SelectionResult::TimedOut;
        pollfd fd{ConnectionNumber(s.display), POLLIN, 0};
        poll(&fd, 1, int(std::min<long long>(left, INT_MAX)));
    }
    if (event.xselection.property == None)
        return ZX11SelectionResult::Refused;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(s.display, s.selectionWindow, s.selectionProperty, 0, LONG_MAX / 4, True, AnyPropertyType,
                           &type, &format, &count, &after, &data) != Success)
        return ZX11SelectionResult::Refused;
    ZX11SelectionResult result = ZX11SelectionResult::Ok;
    if (type == s.incr)
        result = ZX11SelectionResult::TooLarge;
    else if (data != nullptr && format == 8)
        bytes.assign(reinterpret_cast<const char*>(data), count);
    else if (data != nullptr && count > 0)
        result = ZX11SelectionResult::Refused;  // not a byte string
    if (data != nullptr)
        XFree(data);
    return result;
}
}  // namespace platform
