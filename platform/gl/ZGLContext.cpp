#include "platform/gl/ZGLContext.h"

// GLEW first: it must come before any other GL header.
#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>

#include <mutex>
#include <vector>

namespace platform::gl
{
namespace
{
struct GlobalState
{
    std::string displayName;
    Display* display = nullptr;
    GLXFBConfig config = nullptr;
    GLXPbuffer pbuffer = 0;
    GLXContext context = nullptr;
    bool extensions = false;
    bool framebufferObjects = false;
    bool failed = false;  // the server went away: nothing is drawn any more, only released
};

GlobalState& Global()
{
    static GlobalState state;
    return state;
}

// A broken connection ends the process in Xlib's own handling. The GL connection's breaking returns to the
// caller instead (the editor's window system reports it and closes its windows); other displays keep the
// handling they had.
int (*glPreviousIOHandler)(Display*) = nullptr;

int OnGLIOError(Display* display)
{
    if (display == Global().display)
        return 0;
    return glPreviousIOHandler != nullptr ? glPreviousIOHandler(display) : 0;
}

void OnGLIOErrorExit(Display* display, void*)
{
    if (display == Global().display)
        Global().failed = true;
}

// The display is there and its server still answers (releasing works either way: Xlib drops what it cannot send).
bool GlobalUsable() { return Global().display != nullptr && !Global().failed; }

// X errors of the GL connection while a risky request runs: counted here instead of ending the process or
// reaching the window system's own error record. Other displays' errors go to the handler that was there.
int (*glPreviousHandler)(Display*, XErrorEvent*) = nullptr;
int glTrappedErrors = 0;
std::string glTrappedText;

int TrapGLError(Display* display, XErrorEvent* error)
{
    if (display != Global().display && glPreviousHandler != nullptr)
        return glPreviousHandler(display, error);
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof(text));
    ++glTrappedErrors;
    glTrappedText = text;
    return 0;
}

// Runs a request with the trap in place and waits for its errors; false with the X error's text when one came.
template <class Body>
bool Trapped(Body&& body, std::string& error)
{
    glTrappedErrors = 0;
    glTrappedText.clear();
    glPreviousHandler = XSetErrorHandler(&TrapGLError);
    const bool ok = body();
    XSync(Global().display, False);
    XSetErrorHandler(glPreviousHandler);
    if (glTrappedErrors > 0)
    {
        error = glTrappedText;
        return false;
    }
    return ok;
}

// Whether the window still exists. A host that destroys our parent takes our window with it, and Mesa's software
// path, asked to draw into or show such a window, takes the drawable's size from its failed query and copies out
// of bounds (a crash inside glXSwapBuffers). One round trip; its error goes to the trap, not to another handler.
bool WindowExists(uint64_t windowId)
{
    glTrappedErrors = 0;
    glPreviousHandler = XSetErrorHandler(&TrapGLError);
    Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    const Status found =
        XGetGeometry(Global().display, Window(windowId), &root, &x, &y, &width, &height, &border, &depth);
    XSetErrorHandler(glPreviousHandler);
    return found != 0 && glTrappedErrors == 0;
}

// The GL driver stays loaded once loaded, as the GL library itself: closing the last display would unload it,
// and loading it again at the next editor costs time and leaves the driver's own bookkeeping unreachable.
void KeepDriverLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*)
        {
            const char* name = info->dlpi_name;
            if (name != nullptr && std::strstr(name, "_dri.so") != nullptr)
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

int ConfigAttribute(Display* display, GLXFBConfig config, int attribute)
{
    int value = 0;
    glXGetFBConfigAttrib(display, config, attribute, &value);
    return value;
}
}  // namespace

bool InitGlobal(const std::string& displayName, ZGLGlobalStep& failedStep, std::string& error)
{
    GlobalState& g = Global();
    failedStep = ZGLGlobalStep::NoFailure;
    if (g.context != nullptr && g.displayName == displayName)
        return true;
    if (g.display != nullptr)
        ShutdownGlobal();
    static std::once_flag threads;
    std::call_once(threads, [] { XInitThreads(); });
    g.display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    int errorBase = 0, eventBase = 0;
    if (g.display == nullptr || !glXQueryExtension(g.display, &errorBase, &eventBase))
    {
        failedStep = ZGLGlobalStep::OpenDisplay;
        error = g.display == nullptr ? "The X display cannot be opened." : "The X display has no GLX.";
        ShutdownGlobal();
        return false;
    }
    static std::once_flag ioHandler;
    std::call_once(ioHandler, [] { glPreviousIOHandler = XSetIOErrorHandler(&OnGLIOError); });
    XSetIOErrorExitHandler(g.display, &OnGLIOErrorExit, nullptr);
    g.displayName = displayName;
    const int wanted[] = {GLX_DRAWABLE_TYPE,
                          GLX_WINDOW_BIT | GLX_PBUFFER_BIT,
                          GLX_RENDER_TYPE,
                          GLX_RGBA_BIT,
                          GLX_DOUBLEBUFFER,
                          True,
                          GLX_RED_SIZE,
                          8,
                          GLX_GREEN_SIZE,
                          8,
                          GLX_BLUE_SIZE,
                          8,
                          None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(g.display, DefaultScreen(g.display), wanted, &count);
    if (configs == nullptr || count == 0)
    {
        if (configs != nullptr)
            XFree(configs);
        failedStep = ZGLGlobalStep::ChooseFormat;
        error = "No RGBA double-buffered GLX configuration.";
        return false;
    }
    g.config = configs[0];
    XFree(configs);
    const int size[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
    if (!Trapped([&] { return (g.pbuffer = glXCreatePbuffer(g.display, g.config, size)) != 0; }, error))
    {
        failedStep = ZGLGlobalStep::CreateSurface;
        g.pbuffer = 0;
        if (error.empty())
            error = "glXCreatePbuffer failed.";
        return false;
    }
    if (!Trapped(
            [&]
            { return (g.context = glXCreateNewContext(g.display, g.config, GLX_RGBA_TYPE, nullptr, True)) != nullptr; },
            error))
    {
        failedStep = ZGLGlobalStep::CreateContext;
        if (error.empty())
            error = "glXCreateNewContext failed.";
        return false;
    }
    KeepDriverLoaded();
    return true;
}

bool HasGlobal() { return Global().context != nullptr; }

bool MakeGlobalCurrent()
{
    GlobalState& g = Global();
    if (g.context == nullptr || g.failed)
        return false;
    return glXMakeContextCurrent(g.display, g.pbuffer, g.pbuffer, g.context) == True;
}

void ShutdownGlobal()
{
    GlobalState& g = Global();
    if (g.display != nullptr)
    {
        glXMakeCurrent(g.display, None, nullptr);
        if (g.context != nullptr)
            glXDestroyContext(g.display, g.context);
        if (g.pbuffer != 0)
            glXDestroyPbuffer(g.display, g.pbuffer);
        XCloseDisplay(g.display);
    }
    g = GlobalState{};
}

void ReleaseCurrent()
{
    if (Global().display != nullptr)
        glXMakeCurrent(Global().display, None, nullptr);
}

void SyncGlobal()
{
    if (GlobalUsable())
        XSync(Global().display, False);
}

bool ZGLWindowContext::Create(uint64_t windowId, Step& failedStep, std::string& error)
{
    Destroy();
    GlobalState& g = Global();
    failedStep = Step::PixelFormat;
    if (g.context == nullptr || g.failed)
    {
        error = "No global context.";
        return false;
    }
    XWindowAttributes attributes{};
    if (!Trapped([&] { return XGetWindowAttributes(g.display, Window(windowId), &attributes) != 0; }, error))
    {
        if (error.empty())
            error = "The window does not exist.";
        return false;
    }
    // The configuration of the window's own visual: a context can only draw into windows of its visual.
    const VisualID visual = XVisualIDFromVisual(attributes.visual);
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(g.display, DefaultScreen(g.display), &count);
    GLXFBConfig chosen = nullptr;
    for (int i = 0; i < count && chosen == nullptr; ++i)
    {
        if (VisualID(ConfigAttribute(g.display, configs[i], GLX_VISUAL_ID)) == visual &&
            ConfigAttribute(g.display, configs[i], GLX_DOUBLEBUFFER) == True &&
            (ConfigAttribute(g.display, configs[i], GLX_RENDER_TYPE) & GLX_RGBA_BIT) != 0 &&
            (ConfigAttribute(g.display, configs[i], GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) != 0)
            chosen = configs[i];
    }
    if (configs != nullptr)
        XFree(configs);
    if (chosen == nullptr)
    {
        error = "The window's visual has no double-buffered GL configuration.";
        return false;
    }
    GLXContext context = nullptr;
    const bool made = Trapped(
        [&] { return (context = glXCreateNewContext(g.display, chosen, GLX_RGBA_TYPE, g.context, True)) != nullptr; },
        error);
    if (!made)
    {
        // Tell a context that cannot be made at all from one that cannot share.
        std::string alone;
        GLXContext probe = nullptr;
        const bool unshared = Trapped(
            [&] { return (probe = glXCreateNewContext(g.display, chosen, GLX_RGBA_TYPE, nullptr, True)) != nullptr; },
            alone);
        if (probe != nullptr)
            glXDestroyContext(g.display, probe);
        failedStep = unshared ? Step::Share : Step::CreateContext;
        if (error.empty())
            error = "glXCreateNewContext failed.";
        return false;
    }
    // The first make-current finds a visual mismatch the creation could not see.
    if (!Trapped([&] { return glXMakeCurrent(g.display, Window(windowId), context) == True; }, error))
    {
        glXMakeCurrent(g.display, None, nullptr);
        glXDestroyContext(g.display, context);
        failedStep = Step::CreateContext;
        if (error.empty())
            error = "glXMakeCurrent failed.";
        return false;
    }
    glXMakeCurrent(g.display, None, nullptr);
    context_ = context;
    window_ = windowId;
    failedStep = Step::NoFailure;
    return true;
}

void ZGLWindowContext::Destroy()
{
    GlobalState& g = Global();
    if (context_ != nullptr && g.display != nullptr)
    {
        if (glXGetCurrentContext() == static_cast<GLXContext>(context_))
            glXMakeCurrent(g.display, None, nullptr);
        glXDestroyContext(g.display, static_cast<GLXContext>(context_));
    }
    context_ = nullptr;
    window_ = 0;
}

bool ZGLWindowContext::MakeCurrent()
{
    if (context_ == nullptr || !GlobalUsable() || !WindowExists(window_))
        return false;
    return glXMakeCurrent(Global().display, Window(window_), static_cast<GLXContext>(context_)) == True;
}

void ZGLWindowContext::SwapBuffers()
{
    if (context_ != nullptr && GlobalUsable() && WindowExists(window_))
        glXSwapBuffers(Global().display, Window(window_));
}

bool InitExtensions()
{
    GlobalState& g = Global();
    if (!g.extensions)
    {
        glewExperimental = GL_TRUE;
        if (glewInit() != GLEW_OK)
            return false;
        glGetError();  // the loader may leave an error behind
        g.extensions = true;
        g.framebufferObjects = GLEW_ARB_framebuffer_object != 0 && glGenFramebuffers != nullptr;
    }
    return true;
}

bool HasFramebufferObjects() { return Global().extensions && Global().framebufferObjects; }
}  // namespace platform::gl
