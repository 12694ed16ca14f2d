// A description with every element of the value controls, scroll bars, edits, the drop-down, the piano and the
// tab set builds a window that the built-in style paints offscreen. AUROVANE_CONTROLS_GALLERY=<file.png> writes
// the picture to look at.
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/controls/scroll/ZScrollElements.h"
#include "library/gui/controls/values/ZValueElements.h"
#include "library/gui/images/ZPNGFile.h"
#include "library/gui/runtime/ZControlElementRegistry.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/gui/controls/ZStyledControlFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// The ids here are the names the test below looks up, so an element added to this text is checked
// only once its id joins that list. Band carries a maxvalue beside its value, 20 and 70 in 0 to
// 100, so it is loaded with two values where the other trackers have one.
const char* const kGallery = R"(<window>
  <vertical layoutspace="6">
    <control controltype="nobackground" layoutratioy="0"><horizontal layoutspace="6">
      <knob id="Decay" label="Decay" minclientsizex="90" minclientsizey="60"><value type="double" min="0" max="1" default="0.3" value="0.7"/></knob>
      <rotator id="Size" label="Size" minclientsizex="90" minclientsizey="60"><value type="double" min="0" max="1" default="0.5" value="0.25"/></rotator>
      <vtracker id="Mix" minclientsizex="30" minclientsizey="90"><value type="double" min="0" max="100" value="60"/></vtracker>
    </horizontal></control>
    <tracker id="Width" minclientsizex="220" minclientsizey="22"><value type="double" min="0" max="1" value="0.4"/></tracker>
    <tracker id="Band" minclientsizex="220" minclientsizey="22"><value type="int" min="0" max="100" value="20"/><maxvalue type="int" min="0" max="100" value="70"/></tracker>
    <control controltype="nobackground" layoutratioy="0"><horizontal layoutspace="6">
      <valuebutton id="Pre" minclientsizex="80" minclientsizey="20"><value type="int" min="0" max="500" value="120"/></valuebutton>
      <switcher id="Mode" minclientsizex="80" minclientsizey="20"><value type="int" min="0" max="4" value="2"/></switcher>
    </horizontal></control>
    <scrollbar id="HBar" vertical="0" mmin="0" mmax="99" pagesize="25" position="30" minclientsizey="14"/>
    <zoomer id="Zoom" vertical="0" mmin="0" mmax="10" pagesize="4" position="5" minclientsizey="14"/>
  </vertical>
</window>)";

// Adds nothing to the fixture, which supplies the styled window and the screen; it only gives the
// suite its own name.
class ControlsGalleryTest : public controltest::StyledControlFixture
{
};

TEST_F(ControlsGalleryTest, ADescriptionOfTheControlsBuildsAWindowTheStylePaints)
{
    // Both registrations come before the window loads the description, which names elements of
    // both groups.
    RegisterValueElements();
    RegisterScrollElements();
    ZXMLNode description;
    ZMemoryStream source;
    // A named local, because the stream is attached to its bytes and they have to stay valid until
    // Load has read them.
    const std::string text = kGallery;
    source.AttachMemory(const_cast<char*>(text.data()), int64_t(text.size()));
    ZXMLDocument::Load(description, source);

    ZControl& window = MakeStyledWindow(360, 260);
    window.LoadFromXML(description);
    OpenStyled(window);
    for (const char* name : {"Decay", "Size", "Mix", "Width", "Band", "Pre", "Mode", "HBar", "Zoom"})
    {
        SCOPED_TRACE(name);
        ZControl* control = window.FindChild(ZString(name));
        // A missing control ends the test here, since the lines below dereference it; the picture
        // is then not written either. The EXPECT checks let the loop go on to the next name.
        ASSERT_NE(control, nullptr);
        EXPECT_GT(control->GetWidth(), 0);
        EXPECT_GT(control->GetHeight(), 0);
        // The control's element stands out of the window's background somewhere.
        const ZPoint o = control->GetOriginInWindow();
        // The pixel near the window's top-left corner stands for the background, so no control may
        // cover it.
        const uint32_t background = Screen().PixelAt(2, 2);
        int32_t differing = 0;
        // The loop runs in the control's own coordinates, moved by its origin in the window; each
        // pixel that is not exactly the background colour adds one.
        for (int32_t y = 0; y < control->GetHeight(); ++y)
            for (int32_t x = 0; x < control->GetWidth(); ++x)
                differing += Screen().PixelAt(o.x + x, o.y + y) != background;
        // More than a twentieth of the area has to differ: at 80 x 20 that is 1600 / 20 = 80, so
        // at least 81 pixels.
        EXPECT_GT(differing, control->GetWidth() * control->GetHeight() / 20);
    }
    // Without the variable getenv returns null and nothing is written.
    if (const char* path = std::getenv("AUROVANE_CONTROLS_GALLERY"))
        SavePNG(Screen(), ZString(path, int32_t(std::char_traits<char>::length(path))));
}
}  // namespace
