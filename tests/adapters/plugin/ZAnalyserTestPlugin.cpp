// The plug-in module the render host's editor tests load to see a running render in the editor: the product
// itself (its definition, state, parameters and sound), whose editor is built from a layout of its own holding a
// spectrum analyser of the output and a tuner of the input instead of the product's controls.
//
// The module's entry points call CreateProductPlugin; the linker hands those calls to CreateAnalyserTestPlugin
// (tests/CMakeLists.txt wraps the symbol), so that the product's own factory stays as it is.
#include "library/adapters/ZProductFactory.h"
#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/presets/dialogs/ZEditorEntries.h"
#include "library/gui/shell/ZCustomEditorWindow.h"
#include "library/gui/shell/ZPluginGUI.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "product/CustomPlugin.h"

#include <memory>
#include <string>

namespace
{
// In the background image's pixels (2048 x 1024): the analyser across the lower half, the tuner above its right.
constexpr const char* kLayout = "<p><control type=\"analyzer\" source=\"1\" pos=\"40,560\" size=\"1968,440\"/>"
                                "<control type=\"tuner\" source=\"2\" pos=\"1560,380\" size=\"440,140\"/></p>";

class ZAnalyserTestPlugin : public CustomPlugin
{
public:
    explicit ZAnalyserTestPlugin(const ZPluginCreateInfo& record) : CustomPlugin(record)
    {
        std::string text(kLayout);
        ZMemoryStream source;
        source.AttachMemory(text.data(), int64_t(text.size()));
        ZXMLDocument::Load(layout_, source);
    }

    std::unique_ptr<ZPluginEditorContents> CreateGUI(const ZString& name) override
    {
        RegisterImages();
        InstallEditorEntries();
        auto window = std::make_unique<ZCustomEditorWindow>(*this, name);
        const ZPluginGUIScope gui;
        window->BuildGUI(&layout_);
        return window;
    }

private:
    ZXMLNode layout_;
};
}  // namespace

ZAudioPlugin* CreateAnalyserTestPlugin(const ZPluginCreateInfo& record) __asm__(
    "__wrap__Z19CreateProductPluginRK17ZPluginCreateInfo");

ZAudioPlugin* CreateAnalyserTestPlugin(const ZPluginCreateInfo& record)
{
    InstallProductModules();
    return new ZAnalyserTestPlugin(record);
}
