#include "tools/host/ZVst2Preset.h"

#include "library/core/ZException.h"
#include "tools/host/ZRenderReport.h"

#include <cstring>

namespace
{
[[noreturn]] void Fail(const std::string& text)
{
    throw ZException(ZString::FromCString(text.c_str()), kErrorInvalidData);
}

void PutBig(std::vector<uint8_t>& out, uint32_t value)
{
    for (int32_t shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

uint32_t GetBig(const std::vector<uint8_t>& in, size_t at)
{
    if (at + 4 > in.size())
        Fail("The preset file is damaged.");
    return (uint32_t(in[at]) << 24) | (uint32_t(in[at + 1]) << 16) | (uint32_t(in[at + 2]) << 8) | in[at + 3];
}

uint32_t Code(const char* text)
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) | (uint32_t(uint8_t(text[2])) << 8) |
           uint8_t(text[3]);
}

uint32_t IdOf(ZHostedPlugin& plugin)
{
    const std::string id = plugin.GetUniqueId();
    return id.size() == 4 ? Code(id.c_str()) : 0;
}

constexpr size_t kHeader = 56;  // through the program name
}

void SaveFxpPreset(ZHostedPlugin& plugin, bool usesChunks, const std::string& name, const std::string& path)
{
    std::vector<uint8_t> body;
    const std::vector<uint8_t> state = usesChunks ? plugin.GetState() : std::vector<uint8_t>();
    if (usesChunks)
    {
        PutBig(body, uint32_t(state.size()));
        body.insert(body.end(), state.begin(), state.end());
    }
    else
        for (int32_t i = 0; i < plugin.GetParameterCount(); ++i)
        {
            const float value = plugin.GetParameter(i);
            uint32_t word;
            std::memcpy(&word, &value, 4);
            PutBig(body, word);
        }
    std::vector<uint8_t> file;
    PutBig(file, Code("CcnK"));
    PutBig(file, uint32_t(kHeader - 8 + body.size()));
    PutBig(file, Code(usesChunks ? "FPCh" : "FxCk"));
    PutBig(file, 1);
    PutBig(file, IdOf(plugin));
    PutBig(file, 1);
    PutBig(file, uint32_t(plugin.GetParameterCount()));
    char programName[28] = {};
    std::strncpy(programName, name.c_str(), sizeof(programName) - 1);
    file.insert(file.end(), programName, programName + sizeof(programName));
    file.insert(file.end(), body.begin(), body.end());
    WriteBinaryFile(path, file);
}

void LoadFxpPreset(ZHostedPlugin& plugin, const std::string& path)
{
    const std::vector<uint8_t> file = ReadBinaryFile(path);
    if (file.size() < kHeader || GetBig(file, 0) != Code("CcnK"))
        Fail(path + " is not a VST 2 preset.");
    if (size_t(GetBig(file, 4)) + 8 > file.size())
        Fail("The preset file is damaged.");
    if (GetBig(file, 16) != IdOf(plugin))
        Fail("The preset belongs to another plug-in.");
    const uint32_t kind = GetBig(file, 8);
    if (kind == Code("FPCh"))
    {
        const uint32_t size = GetBig(file, kHeader);
        if (size == 0 || kHeader + 4 + size_t(size) > file.size())
            Fail("The preset file is damaged.");
        const std::vector<uint8_t> chunk(file.begin() + kHeader + 4, file.begin() + kHeader + 4 + size);
        if (!plugin.SetState(chunk))
            Fail("The plug-in did not accept the preset.");
        return;
    }
    if (kind != Code("FxCk"))
        Fail(path + " is not a VST 2 program preset.");
    const uint32_t count = GetBig(file, 24);
    if (count != uint32_t(plugin.GetParameterCount()) || kHeader + size_t(count) * 4 > file.size())
        Fail("The preset file is damaged.");
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t word = GetBig(file, kHeader + i * 4);
        float value;
        std::memcpy(&value, &word, 4);
        plugin.SetParameter(int32_t(i), value);
    }
}
