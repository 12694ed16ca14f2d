#pragma once
// The golden-picture check of the drawing and text tests: a picture, shown opaque (the pictures are about colour;
// alpha is checked elsewhere) and scaled up so that single pixels show, compared pixel for pixel with the PNG in a
// folder a reviewer can look at. AUROVANE_UPDATE_GOLDEN=1 writes the PNG from the picture instead.

#include "tests/support/ZTestPng.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace testsupport
{
// With AUROVANE_UPDATE_GOLDEN=1 writes the picture as the golden and answers false; else reads the golden (a
// failure when it is missing or of another size) and answers whether the comparison is to be made.
inline bool ReadGoldenOrUpdate(const std::string& path, const TestPicture& picture, TestPicture& golden)
{
    const char* update = std::getenv("AUROVANE_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1")
    {
        EXPECT_TRUE(WritePng(path, picture)) << path;
        return false;
    }
    if (!ReadPng(path, golden))
    {
        ADD_FAILURE() << path << " is missing or not ours";
        return false;
    }
    EXPECT_EQ(golden.width, picture.width);
    EXPECT_EQ(golden.height, picture.height);
    return golden.width == picture.width && golden.height == picture.height;
}

inline void ExpectGoldenPicture(TestPicture picture, int32_t scale, const std::string& folder, const char* name)
{
    for (uint32_t& p : picture.pixels)
        p |= 0xFF000000u;
    const TestPicture scaled = ScalePicture(picture, scale);
    TestPicture golden;
    if (!ReadGoldenOrUpdate(folder + "/" + name, scaled, golden))
        return;
    int32_t differing = 0;
    for (size_t i = 0; i < scaled.pixels.size(); ++i)
        differing += scaled.pixels[i] != golden.pixels[i];
    EXPECT_EQ(differing, 0) << name << ": pixels differ from the golden picture";
}
// The same against a picture from a real X server: a pixel counts as differing when a channel is off by more than
// channelTolerance, and at most maxDiffering of the pixels may.
inline void ExpectGoldenPictureWithin(TestPicture picture, const std::string& folder, const char* name,
                                      int32_t channelTolerance, double maxDiffering)
{
    for (uint32_t& p : picture.pixels)
        p |= 0xFF000000u;
    TestPicture golden;
    if (!ReadGoldenOrUpdate(folder + "/" + name, picture, golden))
        return;
    size_t differing = 0;
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        for (int32_t shift = 0; shift < 24; shift += 8)
        {
            const int32_t a = int32_t(picture.pixels[i] >> shift & 0xFF), b = int32_t(golden.pixels[i] >> shift & 0xFF);
            if (std::abs(a - b) > channelTolerance)
            {
                ++differing;
                break;
            }
        }
    EXPECT_LE(double(differing), maxDiffering * double(picture.pixels.size()))
        << name << ": " << differing << " pixels differ from the golden picture";
}
}  // namespace testsupport
