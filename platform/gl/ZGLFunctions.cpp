/*
 * Forwards drawing, texture and framebuffer calls to the current OpenGL context, filling in fixed
 * arguments such as the 2D texture target and byte-sized channels. No state is kept on this side,
 * so what a call does depends on what was set or bound before it: a texture before TexImage or
 * TexParameter, a framebuffer before AttachColorTexture.
 */
#include "platform/gl/ZGLFunctions.h"

// GLEW first: it must come before any other GL header.
#include <GL/glew.h>
#include <GL/glu.h>

namespace platform::gl
{
void SetCapability(uint32_t capability, bool on)
{
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

void Hint(uint32_t target, uint32_t mode) { glHint(target, mode); }
void Viewport(int32_t x, int32_t y, int32_t width, int32_t height) { glViewport(x, y, width, height); }
void Scissor(int32_t x, int32_t y, int32_t width, int32_t height) { glScissor(x, y, width, height); }

// With the scissor test on, only the scissor rectangle is cleared.
void ClearToColor(float red, float green, float blue, float alpha)
{
    glClearColor(red, green, blue, alpha);
    glClear(GL_COLOR_BUFFER_BIT);
}

void SetOrthographic(double width, double height)
{
    glMatrixMode(GL_PROJECTION);
    // glOrtho multiplies the current matrix, so without the reset repeated calls would compound.
    // Passing height as the bottom edge turns y downwards: at 800 by 600, (0, 0) lands top left
    // and (800, 600) bottom right.
    glLoadIdentity();
    glOrtho(0, width, height, 0, 0, 1);
}

void SetModelViewTranslation(float x, float y)
{
    glMatrixMode(GL_MODELVIEW);
    // The offset replaces the previous one instead of adding to it; zero for both just restores
    // the identity.
    glLoadIdentity();
    if (x != 0 || y != 0)
        glTranslatef(x, y, 0);
}

void ModulateTextures() { glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE); }

void SetClientArrays(bool vertices, bool colours)
{
    if (vertices)
        glEnableClientState(GL_VERTEX_ARRAY);
    else
        glDisableClientState(GL_VERTEX_ARRAY);
    if (colours)
        glEnableClientState(GL_COLOR_ARRAY);
    else
        glDisableClientState(GL_COLOR_ARRAY);
}

void Flush() { glFlush(); }
void Finish() { glFinish(); }
uint32_t GetError() { return glGetError(); }

int32_t GetInteger(uint32_t name)
{
    // An invalid name writes nothing and so yields 0. The name must denote a single value, as
    // there is room for one only.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

std::string ErrorText(uint32_t code)
{
    const GLubyte* text = gluErrorString(code);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string("unknown error");
}

void BlendFunc(uint32_t source, uint32_t destination) { glBlendFunc(source, destination); }
void LineWidth(float width) { glLineWidth(width); }
void Begin(uint32_t primitive) { glBegin(primitive); }
void End() { glEnd(); }
void Color(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) { glColor4ub(red, green, blue, alpha); }
void Vertex(int32_t x, int32_t y) { glVertex2i(x, y); }
void Vertex(float x, float y) { glVertex2f(x, y); }
void TexCoord(double u, double v) { glTexCoord2d(u, v); }
// Only the address is recorded; the floats are read at DrawArrays and must stay alive until then.
void VertexPointer(const float* pairs, int32_t strideBytes) { glVertexPointer(2, GL_FLOAT, strideBytes, pairs); }
// Bytes are taken in memory order, so on a little-endian machine opaque red is 0xFF0000FF.
void ColorPointer(const uint32_t* colours) { glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours); }
void DrawArrays(uint32_t primitive, int32_t first, int32_t count) { glDrawArrays(primitive, first, count); }

uint32_t GenTexture()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

void DeleteTextures(int32_t count, const uint32_t* names) { glDeleteTextures(count, names); }
void BindTexture(uint32_t name) { glBindTexture(GL_TEXTURE_2D, name); }

void TexImage(uint32_t internalFormat, int32_t width, int32_t height, uint32_t format, const void* pixels)
{
    // Rows are tightly packed. Under the default alignment of 4, a 5-pixel alpha row would be read
    // as 8 bytes and the image would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
}

void TexParameter(uint32_t name, int32_t value) { glTexParameteri(GL_TEXTURE_2D, name, value); }

void ReadPixelsBGRA(int32_t width, int32_t height, void* pixels, bool front)
{
    glReadBuffer(front ? GL_FRONT : GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The destination needs width * height * 4 bytes.
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
}

uint32_t GenFramebuffer()
{
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    return name;
}

void DeleteFramebuffer(uint32_t name)
{
    GLuint n = name;
    glDeleteFramebuffers(1, &n);
}

void BindFramebuffer(uint32_t name) { glBindFramebuffer(GL_FRAMEBUFFER, name); }

bool AttachColorTexture(uint32_t texture)
{
    // BindFramebuffer sets both the draw and read targets, and checking GL_FRAMEBUFFER examines
    // the draw one, so attachment and check concern the same object.
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &buffer);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}
}  // namespace platform::gl
