#pragma once
// A private Xvfb server with Mesa's GLX for the OpenGL drawer's tests: one mapped X window per test, a GL drawer
// on it, the screenshot of what the server shows, and the comparison of two pictures within a tolerance. A
// test skips (reported as skipped, with the reason) only when Xvfb or GLX is missing.
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/gl/ZDrawerOpenGL.h"
#include "platform/x11/ZX11Connection.h"
#include "tests/support/ZTestPng.h"
#include "tests/support/ZX11ServerTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace gl_test
{
// How far two pictures differ: pixels whose largest channel difference exceeds the threshold, and the largest
// difference seen.
struct PictureDifference
{
    int32_t differing = 0;
    int32_t largest = 0;
};

inline PictureDifference ComparePictures(const ZBitmap& a, const ZBitmap& b, int32_t threshold)
{
    PictureDifference d;
    for (int32_t y = 0; y < a.GetHeight(); ++y)
        for (int32_t x = 0; x < a.GetWidth(); ++x)
        {
            const uint32_t p = a.PixelAt(x, y), q = b.PixelAt(x, y);
            int32_t most = 0;
            for (int shift = 0; shift < 24; shift += 8)
                most = std::max(most, std::abs(int32_t((p >> shift) & 255) - int32_t((q >> shift) & 255)));
            d.largest = std::max(d.largest, most);
            if (most > threshold)
                ++d.differing;
        }
    return d;
}

// Writes the picture (opaque, doubled) where AUROVANE_SCREENSHOT_DIR names a folder.
inline void SavePicture(const ZBitmap& bitmap, const std::string& name)
{
    const char* folder = std::getenv("AUROVANE_SCREENSHOT_DIR");
    if (folder == nullptr)
        return;
    testsupport::TestPicture picture{bitmap.GetWidth(), bitmap.GetHeight(), {}};
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x)
            picture.pixels.push_back(bitmap.PixelAt(x, y) | 0xFF000000u);
    testsupport::WritePng((std::filesystem::path(folder) / name).string(), testsupport::ScalePicture(picture, 2));
}

class GLTest : public testsupport::X11ServerTest
{
protected:
    static void TearDownTestSuite()
    {
        ZDrawerOpenGL::ShutdownGlobal();
        X11ServerTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        if (server_ == nullptr)
            GTEST_SKIP() << "no X server for the OpenGL tests: " << reason_;
        std::string error;
        ASSERT_TRUE(connection_.Open(server_->GetDisplayName(), error)) << error;
    }
    void TearDown() override
    {
        drawers_.clear();
        for (uint64_t id : windows_)
            connection_.DestroyWindow(id);
        windows_.clear();
        connection_.Close();
    }

    // A mapped top-level window of the size.
    uint64_t MakeWindow(int32_t widthPx, int32_t heightPx)
    {
        platform::ZX11WindowSpec spec;
        spec.widthPx = widthPx;
        spec.heightPx = heightPx;
        const uint64_t id = connection_.CreateWindow(spec);
        windows_.push_back(id);
        connection_.ShowWindow(id, true);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!connection_.IsWindowMapped(id) && std::chrono::steady_clock::now() < end)
            connection_.Wait(20);
        connection_.Sync();
        return id;
    }

    // A GL drawer on a new window; skips when the server has no GLX.
    ZDrawerOpenGL* MakeDrawer(uint64_t window, bool framebuffer, int32_t widthPx, int32_t heightPx)
    {
        drawers_.push_back(std::make_unique<ZDrawerOpenGL>());
        ZDrawerOpenGL& drawer = *drawers_.back();
        if (!drawer.Initialize(server_->GetDisplayName(), window))
        {
            lastError_ = drawer.GetLastError().ToUTF8String();
            return nullptr;
        }
        drawer.SetupSurface(framebuffer, widthPx, heightPx);
        return &drawer;
    }

    // What the server shows in the window, alpha 255.
    ZBitmap Capture(uint64_t window)
    {
        ZDrawerOpenGL::SyncDisplay();
        connection_.Sync();
        std::vector<uint32_t> pixels;
        int32_t w = 0, h = 0;
        ZBitmap shot;
        if (!connection_.CaptureWindow(window, pixels, w, h))
            return shot;
        shot.SetSize(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                shot.PixelAt(x, y) = pixels[size_t(y) * size_t(w) + size_t(x)] | 0xFF000000u;
        return shot;
    }

    platform::ZX11Connection connection_;
    std::vector<uint64_t> windows_;
    std::vector<std::unique_ptr<ZDrawerOpenGL>> drawers_;
    std::string lastError_;
};
}  // namespace gl_test

// Skips the test when the server has no GLX at all; any other failure to start fails the test.
#define GL_DRAWER_OR_SKIP(drawer, window, framebuffer, w, h)                                                           \
    ZDrawerOpenGL* drawer = MakeDrawer(window, framebuffer, w, h);                                                     \
    if (drawer == nullptr && lastError_.find("has no GLX") != std::string::npos)                                       \
        GTEST_SKIP() << "no GLX on the X server: " << lastError_;                                                      \
    ASSERT_NE(drawer, nullptr) << lastError_;
