// Build-time converter: the product's image files, byte for byte, as constant arrays in a C++ source.
//
//   aurovane_embed_images <output.cpp> <symbol> <file>...
//
// The output defines, in the order of the files, `extern const unsigned char* const <symbol>[]` and
// `extern const long long <symbol>Sizes[]`. A file that cannot be read, or
// an unwritable output, is printed and exits with 1.

#include "tools/embed/ZEmbedArray.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: %s <output.cpp> <symbol> <file>...\n", argv[0]);
        return 1;
    }
    const std::string symbol = argv[2];
    std::string text = "// Generated from the product's image files by aurovane_embed_images. Do not edit.\n";
    text += "extern const unsigned char* const " + symbol + "[];\n";
    text += "extern const long long " + symbol + "Sizes[];\n";
    std::string pointers, sizes;
    for (int i = 3; i < argc; ++i)
    {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.is_open() || in.bad() || bytes.empty())
        {
            std::fprintf(stderr, "could not read %s\n", argv[i]);
            return 1;
        }
        const std::string name = symbol + "Image" + std::to_string(i - 3);
        text +=
            "// " + std::string(argv[i]) + "\n" + EmbedArrayText("static ", name, bytes.data(), int64_t(bytes.size()));
        pointers += "    " + name + ",\n";
        sizes += "    " + std::to_string(bytes.size()) + ",\n";
    }
    text += "const unsigned char* const " + symbol + "[] = {\n" + pointers + "};\n";
    text += "const long long " + symbol + "Sizes[] = {\n" + sizes + "};\n";
    return WriteEmbedFile(argv[1], text) ? 0 : 1;
}
