#pragma once
// OpenGL on an X server through GLX: one process-wide global context on a 1x1 pbuffer that owns the shared
// objects (textures), and per-window contexts created sharing its objects. The GL layer keeps its own connection
// to the server, so a GL failure (a visual without GL, a refused context) never counts as an error of the
// window system's connection. GUI thread only: a context is current only between MakeCurrent and Release.
#include <cstdint>
#include <string>

namespace platform::gl
{
// Opens the connection and makes the global context on first use; later calls with the same display only say
// whether it exists. Another display shuts the old global state down first. On failure the error names the step
// that failed (the caller's texts are the ones that reach the user).
enum class ZGLGlobalStep : int32_t
{
    NoFailure,
    OpenDisplay,  // no connection to the server, or the server has no GLX
    ChooseFormat,  // no RGBA double-buffered configuration
    CreateSurface,  // the pbuffer of the global context
    CreateContext,  // the global context itself
};
bool InitGlobal(const std::string& displayName, ZGLGlobalStep& failedStep, std::string& error);
bool HasGlobal();
// Makes the global context current on its pbuffer (for work outside any window: deleting textures at shutdown).
bool MakeGlobalCurrent();
// Destroys the global context and closes the connection. Contexts of windows must be gone first.
void ShutdownGlobal();
// Makes no context current.
void ReleaseCurrent();
// Waits until the server has done everything the GL connection sent (a swap has reached the window).
void SyncGlobal();

// The context of one X window. The window must use a visual that GLX offers with double buffering.
class ZGLWindowContext
{
public:
    enum class Step : int32_t
    {
        NoFailure,
        PixelFormat,  // the window's visual has no GL configuration
        CreateContext,  // the context could not be made
        Share,  // the context could not share the global context's objects
    };

    ZGLWindowContext() = default;
    ~ZGLWindowContext() { Destroy(); }
    ZGLWindowContext(const ZGLWindowContext&) = delete;
    ZGLWindowContext& operator=(const ZGLWindowContext&) = delete;

    bool Create(uint64_t windowId, Step& failedStep, std::string& error);
    void Destroy();
    bool HasContext() const { return context_ != nullptr; }
    bool MakeCurrent();
    void SwapBuffers();

private:
    void* context_ = nullptr;
    uint64_t window_ = 0;
};

// Extension entry points (GLEW), bound once a context is current; false when the loader failed.
bool InitExtensions();
bool HasFramebufferObjects();
}  // namespace platform::gl
