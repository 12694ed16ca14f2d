/*
 * Captures a control's window, forces every pixel opaque and stores it as a numbered PNG in a
 * folder named after the product. Save is the wrapper that turns a ZException from Write into a
 * warning box.
 */
#include "library/gui/shell/ZWindowScreenshot.h"

#include "library/core/ZException.h"
#include "library/core/ZSystem.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/images/ZPNGFile.h"
#include "library/gui/runtime/ZControl.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/runtime/ZModule.h"

ZString ZWindowScreenshot::ProductTitle(const ZString& moduleTitle)
{
    static const ZString kWord("Tessaline ");
    ZString title = moduleTitle;
    // The search resumes at the same position because the deletion moves the following text there,
    // so a word repeated back to back is removed as well.
    for (int32_t at = title.FindNoCase(kWord, 0); at >= 0; at = title.FindNoCase(kWord, at))
        title.Delete(at, kWord.Length());
    return title;
}

ZString ZWindowScreenshot::Write(ZControl& control, const ZString& moduleTitle)
{
    const ZString root = ZModule::GetDataPath_File_UserShared(ZString("SCREENSHOTS"), false);
    ZBitmap image;
    control.TakeWindowScreenshot(image);
    // As shown on screen: opaque.
    if (uint32_t* pixels = image.GetPixels())
        for (int64_t i = 0, n = int64_t(image.GetWidth()) * image.GetHeight(); i < n; ++i)
            pixels[i] |= 0xFF000000u;
    const ZString title = ProductTitle(moduleTitle);
    // Without a title there is no product folder: the files are named after the screenshot root itself.
    ZString base = root;
    // The title serves twice, as folder and as file prefix: "Foo" gives Foo/Foo00.png under the
    // root.
    if (!title.IsEmpty())
    {
        const ZString folder = CombinePath(root, title);
        CreateDirectoryPath(folder);
        base = CombinePath(folder, title);
    }
    ZString path;
    // The lowest free number wins, so with 00, 01 and 03 present the next file is 02.
    for (int32_t n = 0; n < 100; ++n)
    {
        path = base + ZString::FromInteger(n, 10, 2, u'0') + ZString(".png");
        if (!FileExists(path))
            break;
    }
    // With all hundred taken the last one is written again.
    SavePNG(image, path);
    return path;
}

void ZWindowScreenshot::Save(ZControl& control, const ZModule* module)
{
    try
    {
        Write(control, module != nullptr ? module->GetTitle() : ZString());
    }
    catch (const ZException& e)
    {
        ShowWarningMessage(e.GetMessage());
    }
}
