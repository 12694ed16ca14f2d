#pragma once
// The render host's editor steps as the editor tests script them, where their screens go, the fixture of the
// editor sessions in a private Xvfb, and the PNG files the editor writes read back.
#include "platform/image/ZPngCodec.h"
#include "tests/support/ZEditorDisplayTest.h"
#include "tools/host/ZEditorSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace editorsteps
{
inline ZEditorStep Step(ZEditorStep::Kind kind, int32_t x = 0, int32_t y = 0, int32_t dx = 0, int32_t dy = 0)
{
    ZEditorStep step;
    step.kind = kind;
    step.x = x;
    step.y = y;
    step.dx = dx;
    step.dy = dy;
    return step;
}

inline ZEditorStep Press(uint32_t keysym)
{
    ZEditorStep step;
    step.kind = ZEditorStep::Kind::Press;
    step.keysym = keysym;
    return step;
}

// The text typed on the display's keyboard ("\r": Return, tapped).
inline ZEditorStep Type(const std::string& text)
{
    ZEditorStep step;
    step.kind = ZEditorStep::Kind::Type;
    step.path = text;
    return step;
}

inline ZEditorStep Screen(const std::string& path)
{
    ZEditorStep step;
    step.kind = ZEditorStep::Kind::Screen;
    step.path = path;
    return step;
}

// Until the display holds more top-level windows than before the steps by the count (a menu open: 1), 5 s at most.
// Until the display holds `more` top-level windows more than before the steps, `shown` of them mapped (all when -1).
// Until the host's window is width x height (five seconds at most).
inline ZEditorStep Sized(int32_t width, int32_t height)
{
    ZEditorStep step;
    step.kind = ZEditorStep::Kind::Sized;
    step.dx = width;
    step.dy = height;
    step.ms = 5000;
    return step;
}

inline ZEditorStep Settle(int32_t more, int32_t shown = -1)
{
    ZEditorStep step;
    step.kind = ZEditorStep::Kind::Settle;
    step.dx = more;
    step.dy = shown < 0 ? more : shown;
    step.ms = 5000;
    return step;
}

// Until a window of the name (a dialog's title) shows on the screen, five seconds at most (the session fails after).
inline ZEditorStep Shown(const std::string& name)
{
    ZEditorStep step;
    step.kind = ZEditorStep::Kind::Shown;
    step.path = name;
    step.ms = 5000;
    return step;
}

inline ZEditorStep Wait(int32_t ms)
{
    ZEditorStep step;
    step.kind = ZEditorStep::Kind::Wait;
    step.ms = ms;
    return step;
}

constexpr uint32_t kKeyDown = 0xff54, kKeyReturn = 0xff0d, kKeyShift = 0xffe1, kKeyF1 = 0xffbe, kKeyEscape = 0xff1b,
                   kKeyTab = 0xff09;

// Where the screens of a test go: the folder the pictures are looked at in, else the temporary folder.
inline std::string ScreenPath(const std::string& name)
{
    const char* folder = std::getenv("AUROVANE_SCREENSHOT_DIR");
    const std::filesystem::path base =
        folder != nullptr ? std::filesystem::path(folder) : std::filesystem::temp_directory_path();
    return (base / (name + ".png")).string();
}

// One block of silence, as a DAW plays on: a VST 3 host hands the processor its changes with the audio.
inline void PlayABlock(ZHostedPlugin& plugin)
{
    plugin.Start(48000, 512, false);
    std::vector<float> in[2] = {std::vector<float>(512), std::vector<float>(512)};
    std::vector<float> out[2] = {std::vector<float>(512), std::vector<float>(512)};
    float* ip[2] = {in[0].data(), in[1].data()};
    float* op[2] = {out[0].data(), out[1].data()};
    plugin.Process(ip, op, 512, {});
    plugin.Stop();
}

// Each parameter a third of its range from where it is (wrapping at the top), set by the host, then a block played.
inline void MoveEveryParameter(ZHostedPlugin& plugin)
{
    for (int32_t i = 0; i < plugin.GetParameterCount(); ++i)
        plugin.SetParameter(i, float(std::fmod(double(plugin.GetParameter(i)) + 0.35, 1.0)));
    PlayABlock(plugin);
}

// The public values: the multiparameters, without the program, bypass and MIDI controller parameters a VST 3 host
// is offered besides.
inline std::vector<float> PublicValues(ZHostedPlugin& plugin)
{
    std::vector<float> values;
    for (int32_t i = 0; i < plugin.GetParameterCount(); ++i)
    {
        const std::string name = plugin.GetParameterName(i);
        if (plugin.GetFormat() != "VST 3" || (name != "Program" && name != "Bypass" && name.rfind("MIDI ", 0) != 0))
            values.push_back(plugin.GetParameter(i));
    }
    return values;
}

// Whether a file decodes whole as a PNG (libpng's reader), its size and, when asked, its pixels as 0x00RRGGBB.
inline bool DecodesAsPng(const std::string& path, uint32_t& width, uint32_t& height,
                         std::vector<uint32_t>* rgb = nullptr)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    struct Reader final : platform::ZPngReadTarget
    {
        const std::vector<uint8_t>& bytes;
        size_t at = 0;
        std::vector<uint8_t> pixels;
        platform::ZPngHeader header;
        bool indexed = false;
        explicit Reader(const std::vector<uint8_t>& b) : bytes(b) {}
        int64_t ReadBytes(uint8_t* buffer, size_t count) noexcept override
        {
            const size_t n = std::min(count, bytes.size() - at);
            std::copy_n(bytes.data() + at, n, buffer);
            at += n;
            return int64_t(n);
        }
        platform::ZPngPixels BeginPixels(const platform::ZPngHeader& h, bool isIndexed,
                                         const uint32_t*) noexcept override
        {
            header = h;
            indexed = isIndexed;
            const size_t stride = size_t(h.width) * (isIndexed ? 1 : 4);
            pixels.assign(stride * h.height, 0);
            return platform::ZPngPixels{pixels.data(), ptrdiff_t(stride)};
        }
    } reader(bytes);
    if (platform::ReadPng(reader) != platform::ZPngResult::kOk)
        return false;
    width = reader.header.width;
    height = reader.header.height;
    if (rgb != nullptr)
    {
        // Four bytes per pixel in the order blue, green, red, alpha (an indexed picture is no editor's).
        if (reader.indexed)
            return false;
        rgb->clear();
        for (size_t i = 0; i + 3 < reader.pixels.size(); i += 4)
            rgb->push_back(uint32_t(reader.pixels[i]) | uint32_t(reader.pixels[i + 1]) << 8 |
                           uint32_t(reader.pixels[i + 2]) << 16);
    }
    return true;
}

class EditorSessionTest : public testsupport::EditorDisplayTest
{
protected:
    ZEditorOptions Options() const
    {
        ZEditorOptions options;
        options.display = server_->GetDisplayName();
        options.openMs = 50;
        return options;
    }
};
}  // namespace editorsteps
