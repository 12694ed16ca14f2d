/*
 * Builds an analyser or tuner from a layout element and installs its feed in the plug-in
 * definition. Both builders check the slot number first, set up a feed they own alone, create the
 * control that shows it, and take the feed lock only to hand the feed over. An exception before
 * the hand-over therefore frees the new feed and leaves the slot untouched.
 */
#include "library/gui/analysers/ZAnalysisElements.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/strings/ZBinaryText.h"
#include "library/gui/analysers/ZAnalyzerGraph.h"
#include "library/gui/analysers/ZTunerDisplay.h"
#include "library/io/xml/ZXMLDocument.h"

#include <memory>

namespace
{
int32_t ReadSource(ZXMLNode& element, const char* invalid)
{
    const int32_t source = element.GetRequiredAttribute(ZXMLKey("source")).ToInt32();
    // The attribute counts from 1, while the callers pass source - 1 as the slot index.
    if (source < 1 || source > ZPluginDefinition::kFeedSlots)
        throw ZException(ZString(invalid));
    return source;
}

// An optional '-' and decimal digits; what follows them is ignored.
int32_t ReadNote(const ZString& text, int32_t from, int32_t to)
{
    // Parses text[from, to): " -12x" gives -12, and a piece without digits gives 0.
    while (from < to && text[from] == u' ')
        ++from;
    const bool negative = from < to && text[from] == u'-';
    int32_t value = 0;
    for (int32_t i = from + (negative ? 1 : 0); i < to && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = value * 10 + int32_t(text[i] - u'0');
    return negative ? -value : value;
}
}  // namespace

ZControl& ZAnalysisElements::BuildAnalyzer(ZControl& window, ZXMLNode& element, ZPluginDefinition& definition)
{
    const int32_t source = ReadSource(element, "Analyzer has invalid source.");
    auto feed = std::make_unique<ZAnalyzerFeed>();
    ZAnalyzer& analyzer = feed->GetAnalyzer();
    analyzer.Source = 2;
    analyzer.Alpha = analyzer.DefaultAlpha = 0.75f;
    // Bits 0x24 end up set and bits 0x12 clear, with the others kept: 0xFF becomes 0xED.
    analyzer.DisplayOptions = uint8_t((analyzer.DisplayOptions & ~0x36u) | 0x24u);
    if (!element.GetValue().IsEmpty())
    {
        ZMemoryStream stream;
        WriteBinaryText(stream, element.GetValue().ToString(), true);
        // Writing left the position at the end of the stream, so it goes back to the start for the
        // XML loader to read.
        stream.Seek(0, ZStream::kSeekStart);
        ZXMLNode settings;
        ZXMLDocument::Load(settings, stream);
        analyzer.Store(ZStoreContext{0, &settings});
        // A stored analyser without a signal selection keeps the element's.
        if (settings.FindAttribute(ZXMLKey("Source")) == nullptr)
            analyzer.Source = 2;
    }
    // The control is made while feed still owns the object; after the move below the local pointer
    // is null, and only the graph reference is used.
    ZAnalyzerGraph& graph = feed->CreateGraphControl(window);
    const ZLockGuard guard = ZLockGuard::Wait(definition.GetFeedLock());
    definition.SetAnalyzer(source - 1, std::move(feed));
    return graph;
}

ZControl& ZAnalysisElements::BuildTuner(ZControl& window, ZXMLNode& element, ZPluginDefinition& definition)
{
    const int32_t source = ReadSource(element, "Tuner has invalid source.");
    auto feed = std::make_unique<ZTunerFeed>();
    ZTunerSettings& settings = feed->GetSettings();
    const ZString notes = element.GetAttributeText(ZXMLKey("notes"), ZString());
    if (element.FindAttribute(ZXMLKey("notes")) != nullptr)
    {
        // The first six numbers; the seventh and eighth strings keep their notes.
        int32_t field = 0, from = 0;
        // Running to i == Length() closes the last number, which has no comma after it: "40,45"
        // stores 40 at i = 2 and 45 at i = 5. Fewer than six numbers leave the remaining strings
        // as they were.
        for (int32_t i = 0; i <= notes.Length() && field < 6; ++i)
            if (i == notes.Length() || notes[i] == u',')
            {
                settings.stringNotes[size_t(field++)] = ReadNote(notes, from, i);
                from = i + 1;
            }
        // Must follow the loop, so that the limits are updated with the new notes in place.
        feed->GetPolyTuner().UpdateFrequencyLimits();
    }
    const bool poly = element.FindAttribute(ZXMLKey("polytuner")) != nullptr &&
                      element.GetAttributeText(ZXMLKey("polytuner"), ZString("0")).ToDouble() != 0.0;
    feed->monoDisplay = !poly;
    // The display refers to the feed object itself. Moving the unique_ptr later does not change
    // that object's address, so the reference survives the hand-over.
    auto* display = new ZTunerDisplay(&window, *feed);
    display->displayFlags = uint8_t((display->displayFlags & ~ZTunerDisplay::kSideBySide) | ZTunerDisplay::kSizedFonts);
    if (!poly)
        display->displayFlags |= ZTunerDisplay::kNoPolyView;
    display->SetControlType(ZControlType::NoBackground);
    const ZLockGuard guard = ZLockGuard::Wait(definition.GetFeedLock());
    definition.SetTuner(source - 1, std::move(feed));
    return *display;
}
