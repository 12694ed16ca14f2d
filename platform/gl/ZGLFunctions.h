#pragma once
// The fixed-function OpenGL calls the GL drawer makes, behind our own names so that only platform/ includes the
// GL headers. The constants carry OpenGL's own numbers. A context must be current for every call.
#include <cstdint>
#include <string>

namespace platform::gl
{
// Primitives.
constexpr uint32_t kPoints = 0x0000, kLines = 0x0001, kLineLoop = 0x0002, kLineStrip = 0x0003, kTriangles = 0x0004,
                   kTriangleStrip = 0x0005, kTriangleFan = 0x0006, kQuads = 0x0007, kPolygon = 0x0009;
// Blend factors.
constexpr uint32_t kZero = 0, kOne = 1, kSrcColor = 0x0300, kOneMinusSrcColor = 0x0301, kSrcAlpha = 0x0302,
                   kOneMinusSrcAlpha = 0x0303, kOneMinusDstColor = 0x0307;
// Capabilities.
constexpr uint32_t kBlend = 0x0BE2, kScissorTest = 0x0C11, kDepthTest = 0x0B71, kStencilTest = 0x0B90,
                   kPointSmooth = 0x0B10, kLineSmooth = 0x0B20, kPolygonSmooth = 0x0B41, kTexture2D = 0x0DE1;
constexpr uint32_t kLineSmoothHint = 0x0C52, kPolygonSmoothHint = 0x0C53, kNicest = 0x1102;
// Textures.
constexpr uint32_t kRGBA = 0x1908, kRGB = 0x1907, kAlpha = 0x1906, kBGRA = 0x80E1, kUnsignedByte = 0x1401;
constexpr uint32_t kNearest = 0x2600, kLinear = 0x2601, kRepeat = 0x2901, kClampToEdge = 0x812F;
constexpr uint32_t kMagFilter = 0x2800, kMinFilter = 0x2801, kWrapS = 0x2802, kWrapT = 0x2803;
constexpr uint32_t kMaxTextureSize = 0x0D33;

// Frame state.
void SetCapability(uint32_t capability, bool on);
void Hint(uint32_t target, uint32_t mode);
void Viewport(int32_t x, int32_t y, int32_t width, int32_t height);
void Scissor(int32_t x, int32_t y, int32_t width, int32_t height);
void ClearToColor(float red, float green, float blue, float alpha);
// Projection: orthographic over the logical size with y downwards; model-view: translated.
void SetOrthographic(double width, double height);
void SetModelViewTranslation(float x, float y);
void ModulateTextures();
// Vertex array on, colour array off (the drawer's resting state).
void SetClientArrays(bool vertices, bool colours);
void Flush();
void Finish();
uint32_t GetError();
int32_t GetInteger(uint32_t name);
// GLU's text for an error code.
std::string ErrorText(uint32_t code);

// Immediate mode.
void BlendFunc(uint32_t source, uint32_t destination);
void LineWidth(float width);
void Begin(uint32_t primitive);
void End();
void Color(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
void Vertex(int32_t x, int32_t y);
void Vertex(float x, float y);
void TexCoord(double u, double v);
// Arrays: pairs of floats, and colours as bytes R, G, B, A; strides in bytes (0: packed).
void VertexPointer(const float* pairs, int32_t strideBytes);
void ColorPointer(const uint32_t* colours);
void DrawArrays(uint32_t primitive, int32_t first, int32_t count);

// Textures.
uint32_t GenTexture();
void DeleteTextures(int32_t count, const uint32_t* names);
void BindTexture(uint32_t name);
void TexImage(uint32_t internalFormat, int32_t width, int32_t height, uint32_t format, const void* pixels);
void TexParameter(uint32_t name, int32_t value);
// Reads the current read buffer (the front buffer: the last presented frame) as BGRA rows, bottom row first.
void ReadPixelsBGRA(int32_t width, int32_t height, void* pixels, bool front);

// Framebuffer objects (bound through the extension loader; only after InitExtensions).
uint32_t GenFramebuffer();
void DeleteFramebuffer(uint32_t name);
void BindFramebuffer(uint32_t name);
// Attaches the texture as colour attachment 0 of the bound framebuffer, selects it for drawing and tells
// whether the framebuffer is complete.
bool AttachColorTexture(uint32_t texture);
}  // namespace platform::gl
