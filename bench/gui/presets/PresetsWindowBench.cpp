// The presets window at scale, 10 000 presets in 500 folders, offscreen with the built-in style: opening (the
// document read, the folder tree and the list built, the window laid out, shown and its first frame painted) and one
// page of scrolling through a list of all 10 000 presets (a search every preset matches: Page Down and the paint of
// the list). Beside them the loop a programmer writes with pugixml and cairo: the same document read as XML text and
// a first page of folder names and rows drawn, and one page of rows drawn. Interleaved in alternating batches; the
// least time of each is kept. Counters: milliseconds per open and per page, and the ratios peer / ours (above 1:
// ours is faster). The budget for opening is 200 ms.
//
//   build/bench/bench/PresetsWindowBench
#include "bench/ZBenchBatch.h"
#include "bench/ZBenchSandbox.h"
#include "bench/params/ZBenchPresetDocument.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/presets/ZPresetListBox.h"
#include "library/gui/presets/ZPresetsWindow.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/styles/ZWindowsModule.h"
#include "library/gui/text/ZFont.h"
#include "library/gui/window/ZInputEvent.h"
#include "library/gui/window/ZOffscreenWindowSystem.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/params/parameters/ZPresetable.h"
#include "library/params/presets/ZPresetManager.h"
#include "library/runtime/ZModule.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A namespace-scope object, constructed before main runs any benchmark and so before the folder
// lookups in the functions below.
benchsandbox::Root sandbox;

// A page of 400 pixels holds 400 / 18 = 22 whole rows, plus part of a 23rd that CairoRows also
// draws.
constexpr int32_t kPageWidth = 400, kPageHeight = 400, kRowHeight = 18;

// The document as the manager's file and as XML text for the peer.
const std::string& DocumentText()
{
    // The static runs this once per process, however often the benchmark is entered. Besides
    // returning the text it writes the presets file, so DocumentText must be called before a
    // manager is given its target.
    static const std::string text = []
    {
        ZXMLNode root("Benchwindow");
        benchpresets::BuildDocument(root);
        CreateDirectoryPath(GetSystemFolder(kFolderUserData));
        // The file's name matches the "Benchwindow" passed to SetTarget; change both together.
        ZXMLDocument::SaveToFile(root, CombinePath(GetSystemFolder(kFolderUserData), "Benchwindow.presets"), false);
        const std::string textPath = GetSystemFolder(kFolderUserData).ToUTF8String() + "/window.xml";
        ZXMLDocument::SaveXMLTextToFile(root, ZString::FromCString(textPath.c_str()), false);
        std::string bytes;
        FILE* file = std::fopen(textPath.c_str(), "rb");
        char buffer[65536];
        // Appends exactly the n bytes read each time, so a short last block adds nothing stale
        // from the buffer.
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.append(buffer, n);
        std::fclose(file);
        return bytes;
    }();
    return text;
}

// A page of texts from the first, one per row, with the current row's bar.
void CairoRows(cairo_t* cr, const std::vector<std::string>& rows, size_t first, int32_t left)
{
    cairo_select_font_face(cr, "sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 13);
    // Stops at the page's bottom or at the end of the list, whichever comes first. Rows start at y
    // = 0, 18 and so on up to 396, so a start near the end of the list draws a shorter page.
    for (size_t i = first, y = 0; i < rows.size() && int32_t(y) < kPageHeight; ++i, y += kRowHeight)
    {
        if (i == first)
        {
            cairo_set_source_rgb(cr, 0.2, 0.4, 0.7);
            cairo_rectangle(cr, left, double(y), kPageWidth / 2, kRowHeight);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        // Cairo places text by its baseline, here 5 pixels above the row's bottom: y = 13 for the
        // first row, 31 for the second.
        cairo_move_to(cr, left + 4, double(y) + kRowHeight - 5);
        cairo_show_text(cr, rows[i].c_str());
    }
}

void Clear(cairo_t* cr)
{
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
    cairo_paint(cr);
}

// Debian's Roboto (fonts-roboto-unhinted), the one font of the sandbox's fonts folder, as the tests have it.
constexpr const char* kRoboto = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";

// The framework may enter this function several times while it looks for enough iterations to fill
// the minimum time, so the set-up has to be repeatable and every Acquire and InitLibrary is
// matched at the end.
void BM_PresetsWindow(benchmark::State& state)
{
    if (!std::filesystem::exists(kRoboto))
    {
        state.SkipWithError("fonts-roboto-unhinted is not installed");
        return;
    }
    const std::string fonts = ZModule::GetDataPath_Global("Fonts").ToUTF8String();
    std::filesystem::create_directories(fonts);
    // Overwriting matters on a second entry: without it copy_file would throw because the font is
    // already there.
    std::filesystem::copy_file(kRoboto, fonts + "/Roboto-Regular.ttf",
                               std::filesystem::copy_options::overwrite_existing);
    ZFont::InitLibrary();
    InstallBuiltInResources();
    const std::string& text = DocumentText();
    // The block that follows keeps all controls, managers and the module inside the span between
    // Acquire and Release.
    ZWindows& root = ZWindows::Acquire();
    {
        auto owned = std::make_unique<ZOffscreenWindowSystem>();
        // Ownership moves to the root on the next line, so this reference is taken first and is
        // used for creating windows and moving the clock.
        ZOffscreenWindowSystem& system = *owned;
        root.SetWindowSystem(std::move(owned));
        ZWindowsModule module;
        module.StartGUI(nullptr);
        ZStyle* style = module.GetDefaultStyle();
        ZControl editor(nullptr, ZString("editor"));
        editor.SetRoot(&root);
        editor.SetWindowControl(true);
        editor.SetControlType(ZControlType::Window);
        editor.SetBounds(0, 0, 400, 300);
        editor.GetPaintHook().SetStyle(style);
        const uint64_t editorId = system.CreateWindowFor(editor, ZNativeWindowOptions{});
        system.ShowNativeWindow(editorId, true);
        // Advances the offscreen clock by one interval of the root instead of waiting in real
        // time; this is what lets an opened window paint its first frame within the measurement.
        const auto tick = [&] { system.AdvanceClock(root.GetIntervalMs()); };

        // Declared before both managers, which hold its address, so it outlives them.
        benchpresets::SinkTarget target;
        ZPresetManager manager;
        manager.SetTarget(&target, nullptr, ZString("Benchwindow"), ZString());
        // The window whose list is scrolled: every preset found.
        ZPresetManager scrolled;
        scrolled.SetTarget(&target, nullptr, ZString("Benchwindow"), ZString());
        ShowPresetsWindow(scrolled, editor, false);
        tick();
        ZPresetsWindow& window = *ZPresetsWindow::Of(scrolled);
        window.GetSearchField()->SetText(ZString("Author"));
        window.RefreshPresetList();
        ZPresetListBox& list = window.GetList();
        // Read after the refresh, so it counts the search's results; the paging below uses it to
        // find the last row.
        const int32_t listed = list.GetCount();
        ZBitmap picture(list.GetWidth(), list.GetHeight());
        ZDrawerToZBitmap drawer(picture);
        drawer.SetStyle(style, &list);
        ZInputEvent pageDown;
        pageDown.kind = ZInputKind::KeyDown;
        pageDown.virtualKey = kVirtualKeyPageDown;

        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPageWidth, kPageHeight);
        cairo_t* cr = cairo_create(surface);
        // The names are copied out before the document is destroyed at the end of the inner block.
        // This parse is not timed, since it only prepares the peer's scrolling.
        std::vector<std::string> allRows;
        {
            pugi::xml_document document;
            document.load_buffer(text.data(), text.size());
            for (pugi::xml_node folder : document.first_child().children("Directory"))
                for (pugi::xml_node preset : folder.children("preset"))
                    allRows.emplace_back(preset.attribute("name").value());
        }

        double open = 1e300, peerOpen = 1e300, page = 1e300, peerPage = 1e300;
        size_t peerFirst = 0;
        int round = 0;
        for (auto _ : state)
        {
            for (int k = 0; k < 4; ++k)
            {
                // Rotates the order: round 0 runs 0, 1, 2, 3 and round 1 runs 1, 2, 3, 0, so over
                // four rounds each case goes first once and none keeps a favoured place.
                switch ((round + k) % 4)
                {
                case 0:
                    benchbatch::KeepLeast(open, 1,
                                          [&]
                                          {
                                              ShowPresetsWindow(manager, editor, false);
                                              tick();
                                          });
                    // Outside the timed lambda, so its cost stays out of open_ms.
                    manager.SetPart(nullptr);
                    break;
                case 1:
                    benchbatch::KeepLeast(peerOpen, 1,
                                          [&]
                                          {
                                              // Parsed afresh on each run, because the opening it
                                              // is compared with includes reading the document.
                                              pugi::xml_document document;
                                              document.load_buffer(text.data(), text.size());
                                              std::vector<std::string> folders, rows;
                                              for (pugi::xml_node folder : document.first_child().children("Directory"))
                                                  folders.emplace_back(folder.attribute("Name").value());
                                              std::stable_sort(folders.begin(), folders.end());
                                              // Takes the presets of the first folder in document
                                              // order, which need not be the first of the sorted
                                              // names; sorting touches only the copied strings.
                                              for (pugi::xml_node preset :
                                                   document.first_child().first_child().children("preset"))
                                                  rows.emplace_back(preset.attribute("name").value());
                                              Clear(cr);
                                              CairoRows(cr, folders, 0, 0);
                                              CairoRows(cr, rows, 0, kPageWidth / 2);
                                              cairo_surface_flush(surface);
                                          });
                    break;
                case 2:
                    benchbatch::KeepLeast(
                        page, 8,
                        [&]
                        {
                            // At the last row Page Down has nowhere to go, so the selection
                            // returns to the top first and each run still moves a page.
                            if (list.GetCurrent() >= listed - 1)
                                list.SelectIndex(0, false);
                            list.OnInputEvent(pageDown);
                            list.Paint(drawer, ZRect{0, 0, list.GetWidth() - 1, list.GetHeight() - 1});
                        });
                    break;
                default:
                    benchbatch::KeepLeast(peerPage, 8,
                                          [&]
                                          {
                                              // Steps by 400 / 18 = 22 rows and wraps: 9988 + 22 =
                                              // 10010 becomes 10 with 10 000 rows. The remainder
                                              // needs allRows to be non-empty.
                                              peerFirst = (peerFirst + kPageHeight / kRowHeight) % allRows.size();
                                              Clear(cr);
                                              CairoRows(cr, allRows, peerFirst, 0);
                                              cairo_surface_flush(surface);
                                          });
                    break;
                }
                // Makes the compiler treat memory as read and written here, so drawing whose
                // pixels nobody looks at is not dropped.
                benchmark::ClobberMemory();
            }
            ++round;
        }
        // Nanoseconds to milliseconds: 150,000,000 becomes 150. The ratios need no conversion, as
        // both sides share the unit.
        state.counters["open_ms"] = open * 1e-6;
        state.counters["peer_open_ms"] = peerOpen * 1e-6;
        state.counters["peer/ours_open"] = peerOpen / open;
        state.counters["page_ms"] = page * 1e-6;
        state.counters["peer_page_ms"] = peerPage * 1e-6;
        state.counters["peer/ours_page"] = peerPage / page;
        // Reported so that a search matching fewer presets than intended shows up beside the page
        // times, which would then describe a shorter list.
        state.counters["rows_listed"] = double(listed);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        // This manager's window stayed in use through the whole loop, so it gets this call only
        // now, while the editor, the style and the window system still exist.
        scrolled.SetPart(nullptr);
        editor.GetPaintHook().SetStyle(nullptr);
    }
    // Runs after the block has destroyed the controls, managers and module that relied on the root
    // and the font library.
    ZWindows::Release();
    ZFont::DoneLibrary();
}
}  // namespace

BENCHMARK(BM_PresetsWindow)->MinTime(3.0)->Unit(benchmark::kMillisecond);
