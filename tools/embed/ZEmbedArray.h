#pragma once
// The C++ text of a constant byte array, shared by the build-time converters.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

// "const unsigned char <name>[] = {...};" with 24 bytes a line; prefix goes before "const" (e.g. "static ").
inline std::string EmbedArrayText(const std::string& prefix, const std::string& name, const uint8_t* bytes,
                                  int64_t size)
{
    std::string text = prefix + "const unsigned char " + name + "[] = {";
    char item[16];
    for (int64_t i = 0; i < size; ++i)
    {
        std::snprintf(item, sizeof(item), "%s%u,", i % 24 == 0 ? "\n    " : "", unsigned(bytes[i]));
        text += item;
    }
    return text + "\n};\n";
}

// Writes the text as the whole file; false (with a message printed) when that fails.
inline bool WriteEmbedFile(const char* path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out)
        std::fprintf(stderr, "could not write %s\n", path);
    return bool(out);
}
