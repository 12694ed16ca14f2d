// The artwork generator: draws the product's 37 editor images and writes them as the ZIMG files the product
// embeds, the contact sheet that shows them, and the pictures of the built-in style.
//
//   aurovane-artwork <source root> [--images <folder>] [--sheet <file.png>] [--png <folder>] [--style <folder>]
//                    [--neon <folder>] [--icons <file.inc>] [--cursors <file.inc>] [--icon-sheet <file.png>]
//
// --png writes each image as <name>.png, read back from its encoded file, for a closer look. --style writes the
// built-in style's pictures (TGA files and alpha masks) that tools/gen_builtin_style.py packs into "zstyle", --neon
// those of the style file "Neon" (tools/gen_neon_style.py packs them).
// --icons and --cursors write the tables of the standard icons and of the cursor pictures, --icon-sheet their
// contact sheet.
//
// A file whose bytes are already those generated is left untouched (its time stamp too), so that an unchanged
// image rebuilds nothing. Any error is printed and exits with 1.

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/images/ZPNGFile.h"
#include "library/gui/images/ZZIMGFile.h"
#include "tools/artwork/ZContactSheet.h"
#include "tools/artwork/ZCursorArtwork.h"
#include "tools/artwork/ZIconArtwork.h"
#include "tools/artwork/ZIconSheet.h"
#include "tools/artwork/ZProductArtwork.h"
#include "tools/artwork/ZStyleArtwork.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
bool WriteIfChanged(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.is_open() && !in.bad() && old == bytes)
        return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    return bool(out);
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc % 2 != 0)
    {
        std::fprintf(
            stderr,
            "usage: %s <source root> [--images <folder>] [--sheet <file.png>] [--png <folder>] [--style <folder>] "
            "[--neon <folder>] [--icons <file.inc>] [--cursors <file.inc>] [--icon-sheet <file.png>]\n",
            argv[0]);
        return 1;
    }
    try
    {
        const ZProductArtwork artwork{ZString(argv[1])};
        for (int i = 2; i + 1 < argc; i += 2)
        {
            const std::string option = argv[i], target = argv[i + 1];
            if (option == "--images")
            {
                for (int32_t k = 0; k < ZProductArtwork::kCount; ++k)
                {
                    const std::string path = target + "/" + ZProductArtwork::kImages[k].name + ".zimg";
                    if (!WriteIfChanged(path, artwork.Encode(k)))
                    {
                        std::fprintf(stderr, "could not write %s\n", path.c_str());
                        return 1;
                    }
                }
            }
            else if (option == "--png")
            {
                for (int32_t k = 0; k < ZProductArtwork::kCount; ++k)
                {
                    std::vector<uint8_t> bytes = artwork.Encode(k);
                    ZMemoryStream stream;
                    stream.AttachMemory(bytes.data(), int64_t(bytes.size()));
                    ZBitmap bitmap;
                    ReadZIMG(bitmap, stream);
                    SavePNG(bitmap, ZString((target + "/" + ZProductArtwork::kImages[k].name + ".png").c_str()));
                }
            }
            else if (option == "--style" || option == "--neon")
            {
                const ZStyleLook look = option == "--neon" ? ZStyleLook::Neon : ZStyleLook::BuiltIn;
                for (const ZStylePicture& picture : ZStyleArtwork::Pictures())
                {
                    const std::string path = target + "/" + ZStyleArtwork::FileName(picture);
                    if (!WriteIfChanged(path, ZStyleArtwork::Encode(picture, look)))
                    {
                        std::fprintf(stderr, "could not write %s\n", path.c_str());
                        return 1;
                    }
                }
            }
            else if (option == "--icons" || option == "--cursors")
            {
                const std::string text =
                    option == "--icons" ? ZIconArtwork::WriteTables() : ZCursorArtwork::WriteTable();
                if (!WriteIfChanged(target, std::vector<uint8_t>(text.begin(), text.end())))
                {
                    std::fprintf(stderr, "could not write %s\n", target.c_str());
                    return 1;
                }
            }
            else if (option == "--sheet")
                WriteContactSheet(artwork, ZString(target.c_str()));
            else if (option == "--icon-sheet")
                WriteIconSheet(ZString(target.c_str()));
            else
            {
                std::fprintf(stderr, "unknown option %s\n", option.c_str());
                return 1;
            }
        }
        return 0;
    }
    catch (const ZException& e)
    {
        std::fprintf(stderr, "%s\n", e.GetMessage().ToUTF8String().c_str());
        return 1;
    }
}
