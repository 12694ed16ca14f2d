#include "library/core/strings/ZKeywordTable.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
inline uint32_t HashStep(uint32_t h, int32_t c, int32_t i)
{
    if (c >= 'A' && c <= 'Z')
        c += 32;
    const int32_t s = static_cast<int8_t>(static_cast<uint8_t>(c & 0xFF));
    return h ^ (uint32_t(s) * uint32_t(i + 5));
}
}

uint32_t zkeyword_detail::Hash(const ZString& text, int32_t n)
{
    uint32_t h = 1;
    for (int32_t i = 0; i < n; ++i)
    {
        // 8-bit characters count as signed bytes, UTF-16 units as they are; the low 8 bits agree.
        const int32_t c =
            text.IsLiteral() ? int32_t(static_cast<signed char>(text.LiteralText()[i])) : int32_t(text.WideText()[i]);
        h = HashStep(h, c, i);
    }
    return h;
}

uint32_t zkeyword_detail::Hash(const char* text, int32_t n)
{
    uint32_t h = 1;
    for (int32_t i = 0; i < n; ++i)
        h = HashStep(h, int32_t(static_cast<signed char>(text[i])), i);
    return h;
}

void zkeyword_detail::Build(const char* const* names, int32_t count, int32_t* slot, int32_t* next, int32_t& prefix)
{
    std::vector<int32_t> lengths(size_t(count), 0);
    int32_t maxLength = 0;
    for (int32_t k = 0; k < count; ++k)
    {
        lengths[size_t(k)] = names[k] != nullptr ? int32_t(std::strlen(names[k])) : 0;
        maxLength = std::max(maxLength, lengths[size_t(k)]);
    }

    std::vector<int32_t> bucket(size_t(count), 0);
    std::vector<int32_t> load(size_t(count), 0);
    auto computeBuckets = [&](int32_t t)
    {
        std::fill(load.begin(), load.end(), 0);
        for (int32_t k = 0; k < count; ++k)
        {
            // A missing name (a gap in the list) takes no slot.
            if (names[k] == nullptr)
                continue;
            bucket[size_t(k)] = int32_t(Hash(names[k], std::min(t, lengths[size_t(k)])) % uint32_t(count));
            ++load[size_t(bucket[size_t(k)])];
        }
    };

    // Shortest prefix whose buckets are nearly collision-free; else the best cost found.
    int32_t bestPrefix = 1;
    int32_t bestScore = 2147483647;
    bool settled = false;
    for (int32_t t = 1; t <= maxLength; ++t)
    {
        computeBuckets(t);
        int32_t longest = 0;
        int32_t occupied = 0;
        for (int32_t b = 0; b < count; ++b)
        {
            longest = std::max(longest, load[size_t(b)]);
            occupied += std::max(load[size_t(b)], 1);
        }
        const int32_t cost = (occupied - count) * longest;
        if (cost + t < bestScore)
        {
            if (longest < 3)
            {
                prefix = t;
                settled = true;
                break;
            }
            bestPrefix = t;
            bestScore = cost + t / 4;
        }
    }
    if (!settled)
    {
        prefix = bestPrefix;
        computeBuckets(prefix);
    }

    // First come sits in its home slot; the rest take the next free slots, chained behind home.
    std::vector<bool> taken(size_t(count), false);
    std::vector<bool> placed(size_t(count), false);
    for (int32_t s = 0; s < count; ++s)
        next[s] = count;
    for (int32_t k = 0; k < count; ++k)
        placed[size_t(k)] = names[k] == nullptr;
    for (int32_t k = 0; k < count; ++k)
    {
        if (placed[size_t(k)])
            continue;
        const int32_t home = bucket[size_t(k)];
        if (!taken[size_t(home)])
        {
            slot[home] = k;
            taken[size_t(home)] = true;
            placed[size_t(k)] = true;
        }
    }
    int32_t cursor = 0;
    for (int32_t k = 0; k < count; ++k)
    {
        if (placed[size_t(k)])
            continue;
        while (taken[size_t(cursor)])
            ++cursor;
        const int32_t s = cursor;
        const int32_t home = bucket[size_t(k)];
        next[s] = next[home];
        next[home] = s;
        slot[s] = k;
        taken[size_t(s)] = true;
        cursor = s + 1;
    }
}

int32_t zkeyword_detail::Find(const char* const* names, int32_t count, const int32_t* slot, const int32_t* next,
                              int32_t prefix, const ZString& text)
{
    const int32_t n = std::min(text.Length(), prefix);
    int32_t s = int32_t(Hash(text, n) % uint32_t(count));
    for (;;)
    {
        const int32_t k = slot[s];
        // A slot nobody took holds entry 0, which may be a gap.
        if (names[k] != nullptr && CompareTextNoCase(text, names[k]) == 0)
            return k;
        s = next[s];
        if (s == count)
            return -1;
    }
}

ZKeywordTable<2>& ZKeywords::SmoothingType()
{
    static constexpr const char* kNames[] = {"Mode 1", "Mode 2"};
    static ZKeywordTable<2> table(kNames);
    return table;
}

ZKeywordTable<2>& ZKeywords::Trigger()
{
    static constexpr const char* kNames[] = {"MIDI", "Audio"};
    static ZKeywordTable<2> table(kNames);
    return table;
}

ZKeywordTable<2>& ZKeywords::Domain()
{
    static constexpr const char* kNames[] = {"Off", "Linear frequency"};
    static ZKeywordTable<2> table(kNames);
    return table;
}

ZKeywordTable<2>& ZKeywords::GeneratorMode()
{
    static constexpr const char* kNames[] = {"Normal", "Harmonics"};
    static ZKeywordTable<2> table(kNames);
    return table;
}

ZKeywordTable<2>& ZKeywords::AdaptionAlgorithm()
{
    static constexpr const char* kNames[] = {"Default", "Optimized"};
    static ZKeywordTable<2> table(kNames);
    return table;
}

ZKeywordTable<3>& ZKeywords::ColorizeAlgorithm()
{
    static constexpr const char* kNames[] = {"Full brightness", "Linear brightness", "Brightness only saturated"};
    static ZKeywordTable<3> table(kNames);
    return table;
}

ZKeywordTable<3>& ZKeywords::Smoothness()
{
    static constexpr const char* kNames[] = {"Smooth", "Steps", "Change on MIDI note"};
    static ZKeywordTable<3> table(kNames);
    return table;
}

ZKeywordTable<3>& ZKeywords::TVOBy()
{
    static constexpr const char* kNames[] = {"Note-on velocity", "Constant", "Length"};
    static ZKeywordTable<3> table(kNames);
    return table;
}

ZKeywordTable<3>& ZKeywords::PitchDetectionMode()
{
    static constexpr const char* kNames[] = {"Robust", "Spectrum", "Loudest frequency"};
    static ZKeywordTable<3> table(kNames);
    return table;
}

ZKeywordTable<3>& ZKeywords::DetectionMode()
{
    static constexpr const char* kNames[] = {"Quick", "Accurate by detection", "Accurate by pitch"};
    static ZKeywordTable<3> table(kNames);
    return table;
}

ZKeywordTable<3>& ZKeywords::HorizontalAlign()
{
    static constexpr const char* kNames[] = {"Left", "Center", "Right"};
    static ZKeywordTable<3> table(kNames);
    return table;
}

ZKeywordTable<3>& ZKeywords::VerticalAlign()
{
    static constexpr const char* kNames[] = {"Top", "Center", "Bottom"};
    static ZKeywordTable<3> table(kNames);
    return table;
}

ZKeywordTable<3>& ZKeywords::CheckState()
{
    static constexpr const char* kNames[] = {"off", "on", "grayed"};
    static ZKeywordTable<3> table(kNames);
    return table;
}

ZKeywordTable<3>& ZKeywords::DynamicsMode()
{
    static constexpr const char* kNames[] = {"Filtered compensated", "Filtered", "Entire spectrum"};
    static ZKeywordTable<3> table(kNames);
    return table;
}

ZKeywordTable<3>& ZKeywords::DynamicsShape()
{
    static constexpr const char* kNames[] = {"Linear", "Squared", "Logarithmic"};
    static ZKeywordTable<3> table(kNames);
    return table;
}

ZKeywordTable<3>& ZKeywords::LimiterMode()
{
    static constexpr const char* kNames[] = {"Manual", "Automatic output gain compensation",
                                             "Automatic threshold compensation"};
    static ZKeywordTable<3> table(kNames);
    return table;
}

ZKeywordTable<4>& ZKeywords::FollowerMode()
{
    static constexpr const char* kNames[] = {"Linear", "Squared", "Logarithmic", "Direct"};
    static ZKeywordTable<4> table(kNames);
    return table;
}

ZKeywordTable<4>& ZKeywords::TransientMode()
{
    static constexpr const char* kNames[] = {"Enhanced", "Basic", "Enhanced (attack only)", "Basic (attack only)"};
    static ZKeywordTable<4> table(kNames);
    return table;
}

ZKeywordTable<9>& ZKeywords::WindowType()
{
    static constexpr const char* kNames[] = {"Rectangular", "Hamming",  "Hann",  "Blackman", "Cosine",
                                             "Lanczos",     "Bartlett", "Gauss", "Kaiser"};
    static ZKeywordTable<9> table(kNames);
    return table;
}

ZKeywordTable<4>& ZKeywords::AnalyzerChannelMode()
{
    static constexpr const char* kNames[] = {"Left", "Right", "Mix", "Left and right"};
    static ZKeywordTable<4> table(kNames);
    return table;
}

ZKeywordTable<4>& ZKeywords::Inversion()
{
    static constexpr const char* kNames[] = {"Not inverted", "Inverted", "By the parent", "Automatic"};
    static ZKeywordTable<4> table(kNames);
    return table;
}

ZKeywordTable<4>& ZKeywords::CaptionType()
{
    static constexpr const char* kNames[] = {"none", "small", "normal", "large"};
    static ZKeywordTable<4> table(kNames);
    return table;
}

ZKeywordTable<5>& ZKeywords::ModulatorMode()
{
    static constexpr const char* kNames[] = {"Normal", "Envelope", "MIDI Envelope", "Random", "Pitch"};
    static ZKeywordTable<5> table(kNames);
    return table;
}

ZKeywordTable<5>& ZKeywords::ImageFill()
{
    static constexpr const char* kNames[] = {"Stretch", "HPattern", "VPattern", "Pattern", "Disabled"};
    static ZKeywordTable<5> table(kNames);
    return table;
}

ZKeywordTable<5>& ZKeywords::MessageIcon()
{
    static constexpr const char* kNames[] = {"yes", "no", "notice", "question", "exclamation"};
    static ZKeywordTable<5> table(kNames);
    return table;
}

ZKeywordTable<5>& ZKeywords::RichTextColor()
{
    static constexpr const char* kNames[] = {"text", "shape", "red", "green", "blue"};
    static ZKeywordTable<5> table(kNames);
    return table;
}

ZKeywordTable<5>& ZKeywords::ModalValue()
{
    static constexpr const char* kNames[] = {"none", "ok", "cancel", "yes", "no"};
    static ZKeywordTable<5> table(kNames);
    return table;
}

ZKeywordTable<7>& ZKeywords::ModulatorAction()
{
    static constexpr const char* kNames[] = {"Start single", "Start", "Start forced", "Start legato",
                                             "Stop single",  "Stop",  "Ignore"};
    static ZKeywordTable<7> table(kNames);
    return table;
}

ZKeywordTable<7>& ZKeywords::ThreadPriority()
{
    static constexpr const char* kNames[] = {"Idle", "Lowest", "Low", "Normal", "High", "Highest", "Critical"};
    static ZKeywordTable<7> table(kNames);
    return table;
}

ZKeywordTable<8>& ZKeywords::CrossoverMode()
{
    static constexpr const char* kNames[] = {"6dB/oct A", "6dB/oct B", "12dB/oct", "24dB/oct",
                                             "48dB/oct",  "72dB/oct",  "96dB/oct", "120dB/oct"};
    static ZKeywordTable<8> table(kNames);
    return table;
}

ZKeywordTable<8>& ZKeywords::FontStyle()
{
    static constexpr const char* kNames[] = {"normal", "bold",   "italic", "small",
                                             "large1", "large2", "large3", "large4"};
    static ZKeywordTable<8> table(kNames);
    return table;
}

ZKeywordTable<8>& ZKeywords::ElementOrientation()
{
    static constexpr const char* kNames[] = {
        "Vertical",   "Vertical inverted",   "Vertical double",   "Vertical double inverted",
        "Horizontal", "Horizontal inverted", "Horizontal double", "Horizontal double inverted"};
    static ZKeywordTable<8> table(kNames);
    return table;
}

ZKeywordTable<8>& ZKeywords::DetectorSpeed()
{
    static constexpr const char* kNames[] = {"Slowest", "Slow",    "Medium", "Fast",
                                             "Fastest", "Extreme", "Custom", "Custom (logarithmic)"};
    static ZKeywordTable<8> table(kNames);
    return table;
}

ZKeywordTable<8>& ZKeywords::CornerTarget()
{
    static constexpr const char* kNames[] = {"corner0", "corner1", "corner2", "corner3",
                                             "left",    "top",     "right",   "bottom"};
    static ZKeywordTable<8> table(kNames);
    return table;
}

ZKeywordTable<8>& ZKeywords::ADSRTempoSync()
{
    static constexpr const char* kNames[] = {
        "Off", "Straight", "Straight & Triplets (4)", "Straight & Triplets (8)", "Straight & Triplets (16)", "1/16",
        "1/8", "1/4"};
    static ZKeywordTable<8> table(kNames);
    return table;
}

ZKeywordTable<10>& ZKeywords::FilterType()
{
    static constexpr const char* kNames[] = {"Peak",     "PeakAnalog", "LowShelf",  "HighShelf", "LowPass",
                                             "HighPass", "LowPass6",   "HighPass6", "BandPass",  "Notch"};
    static ZKeywordTable<10> table(kNames);
    return table;
}

ZKeywordTable<11>& ZKeywords::NoteControllerMode()
{
    static constexpr const char* kNames[] = {
        "Key",    "Key (in octave)",      "Linear",   "Logarithmic",   "On/Off",        "On/Off (all octaves)",
        "Switch", "Switch (all octaves)", "Velocity", "Velocity (on)", "Velocity (off)"};
    static ZKeywordTable<11> table(kNames);
    return table;
}

ZKeywordTable<11>& ZKeywords::ElementShape()
{
    static constexpr const char* kNames[] = {"Normal",
                                             "Round",
                                             "Round exterior",
                                             "Round left line",
                                             "Round right line",
                                             "Round left & right line",
                                             "Round top line",
                                             "Round bottom line",
                                             "Round top & bottom line",
                                             "Triangle",
                                             "Triangle exterior"};
    static ZKeywordTable<11> table(kNames);
    return table;
}

ZKeywordTable<11>& ZKeywords::Alignment()
{
    static constexpr const char* kNames[] = {"center,center", "left,center", "right,center", "yyy",
                                             "center,top",    "left,top",    "right,top",    "xxx",
                                             "center,bottom", "left,bottom", "right,bottom"};
    static ZKeywordTable<11> table(kNames);
    return table;
}

ZKeywordTable<13>& ZKeywords::EnvelopePointType()
{
    static constexpr const char* kNames[] = {"Mode 1",   "Mode 2",    "Mode 3",   "Free 1", "Double 1",
                                             "Double 2", "Smooth 1",  "Smooth 2", "Stairs", "Pulses",
                                             "Saw",      "Triangles", "Sines"};
    static ZKeywordTable<13> table(kNames);
    return table;
}

ZKeywordTable<13>& ZKeywords::ChannelMode()
{
    static constexpr const char* kNames[] = {"Left + Right",
                                             "Left",
                                             "Right",
                                             "Mono",
                                             "Stereo",
                                             "Mono + Stereo",
                                             "Left + Right (neg)",
                                             "Left & zero Right",
                                             "Right & zero Left",
                                             "Mono & zero Stereo",
                                             "Stereo & zero Mono",
                                             "Surround",
                                             "Ambisonics"};
    static ZKeywordTable<13> table(kNames);
    return table;
}

ZKeywordTable<138>& ZKeywords::StdIcon()
{
    static constexpr const char* kNames[] = {
        "left",       "right",          "up",           "down",          "leftthin",
        "rightthin",  "upthin",         "downthin",     "righttriangle", "lefttriangle",
        "uptriangle", "downtriangle",   "add",          "delete",        "duplicate",
        "report",     "list",           "eye",          "rotate-left",   "rotate-right",
        "reorder",    "sort",           "sortdown",     "minus",         "mul",
        "div",        "close",          "maximize",     "unmaximize",    "minimize",
        "help",       "collapse",       "collapseh",    "fullscreen",    "showpopup",
        "load",       "save",           "saveas",       "download",      "upload",
        "export",     "import",         "directory",    "directoryup",   "drive",
        "ok",         "cancel",         "enable",       "pencil",        "selector",
        "eraser",     "hand",           "aim",          "arrow",         "undo",
        "redo",       "snaphorizontal", "snapvertical", "grid",          "fadeout",
        "fadein",     "lock",           "unlock",       "clipboardcopy", "clipboardpaste",
        "play",       "mute",           "pause",        "record",        "start",
        "stop",       "repeat",         "rewindleft",   "rewindright",   "nextsong",
        "prevsong",   "input",          "sidechain",    "output",        "invertphase",
        "panic",      "sound",          "zoomin",       "zoomout",       "zoomdefault",
        "parallel",   "serial",         "swap",         "feedback",      "bullet1",
        "bullet2",    "bullet3",        "checkboxoff",  "checkboxon",    "checkboxgrayed",
        "www",        "mail",           "message",      "phone",         "video",
        "audio",      "midi",           "facebook",     "twitter",       "youtube",
        "thumbup",    "thumbdown",      "starfull",     "starempty",     "heartfull",
        "heartempty", "presets",        "randomize",    "process",       "settings",
        "menu",       "reset",          "meters",       "metervu",       "analyse",
        "normalize",  "search",         "dragndrop",    "keyboard",      "tap",
        "eq",         "graph",          "clock",        "layout",        "morphing",
        "network",    "link",           "bypass",       "user",          "signal",
        "pin",        "bell",           "stepsequencer"};
    static ZKeywordTable<138> table(kNames);
    return table;
}

ZKeywordTable<50>& ZKeywords::StyleMetric()
{
    static constexpr const char* kNames[] = {
        "XSpaceInZContent",
        "YSpaceInZContent",
        "XBorderInZContent",
        "YBorderInZContent",
        "DefLayoutSpace",
        "DefGridLayoutSpace",
        "ScrollerLayoutSpace",
        "LabelSpace",
        "DefaultListBoxItemHeight",
        "ListBoxItemCheckBoxSize",
        "DefaultTreeItemHeight",
        "TreeItemCheckBoxSize",
        "TabSetLeftSize",
        "TabSetRightSize",
        "TabSetOverlapSize",
        "MenuBarLeftSize",
        "MenuBarRightSize",
        "MenuBarOverlapSize",
        "MaxStdIconSizeX",
        "MaxStdIconSizeY",
        "MaxStdBitmapSizeX",
        "MaxStdBitmapSizeY",
        "HSplitterSize",
        "VSplitterSize",
        "WindowBorderSizeX",
        "WindowBorderSizeY",
        "NoColor2ForTextAndShapes",
        "AutoColorInvertLimit",
        "AutoColorInvertPhysical",
        "BarMeterLineSize",
        "BarMeterAlpha",
        "BarMeterBackgroundAlpha",
        "BarMeterColorize",
        "BarMeterMinLightness",
        "SelectorGradient",
        "SelectorAlpha",
        "ValueButtonAlpha",
        "ValueButtonColorize",
        "GraphGridAlpha",
        "GraphGridSmallAlpha",
        "GraphUnitsAlpha",
        "PointGraphAlpha",
        "PointGraphAxisAlpha",
        "UnitAlphaValueButton",
        "UnitAlphaSwitcher",
        "UnitAlphaTracker",
        "UnitAlphaProgressBar",
        "UnitColorizeValueButton",
        "UnitColorizeSwitcher",
        "UnitColorizeTracker",
    };
    static ZKeywordTable<50> table(kNames);
    return table;
}

ZKeywordTable<16>& ZKeywords::StdCursor()
{
    // Kinds 14 and 15 (the drag cursors) have no name.
    static constexpr const char* kNames[] = {"arrow",   "wait",   "cross",     "ibeam", "link", "no",
                                             "pen",     "eraser", "selection", "move",  "size", "arrowud",
                                             "arrowlr", "hollow", nullptr,     nullptr};
    static ZKeywordTable<16> table(kNames);
    return table;
}

ZKeywordTable<142>& ZKeywords::Language()
{
    // "Default" and "C", then the languages in alphabetical order, "Nynorsk" last.
    static constexpr const char* kNames[] = {
        "Default",     "C",          "Abkhazian",   "Afan",      "Afar",          "Afrikaans",
        "Albanian",    "Amharic",    "Arabic",      "Armenian",  "Assamese",      "Aymara",
        "Azerbaijani", "Bashkir",    "Basque",      "Bengali",   "Bhutani",       "Bihari",
        "Bislama",     "Breton",     "Bulgarian",   "Burmese",   "Byelorussian",  "Cambodian",
        "Catalan",     "Chinese",    "Corsican",    "Croatian",  "Czech",         "Danish",
        "Dutch",       "English",    "Esperanto",   "Estonian",  "Faroese",       "Fiji",
        "Finnish",     "French",     "Frisian",     "Gaelic",    "Galician",      "Georgian",
        "German",      "Greek",      "Greenlandic", "Guarani",   "Gujarati",      "Hausa",
        "Hebrew",      "Hindi",      "Hungarian",   "Icelandic", "Indonesian",    "Interlingua",
        "Interlingue", "Inuktitut",  "Inupiak",     "Irish",     "Italian",       "Japanese",
        "Javanese",    "Kannada",    "Kashmiri",    "Kazakh",    "Kinyarwanda",   "Kirghiz",
        "Korean",      "Kurdish",    "Kurundi",     "Laothian",  "Latin",         "Latvian",
        "Lingala",     "Lithuanian", "Macedonian",  "Malagasy",  "Malay",         "Malayalam",
        "Maltese",     "Maori",      "Marathi",     "Moldavian", "Mongolian",     "Nauru",
        "Nepali",      "Norwegian",  "Occitan",     "Oriya",     "Pashto",        "Persian",
        "Polish",      "Portuguese", "Punjabi",     "Quechua",   "RhaetoRomance", "Romanian",
        "Russian",     "Samoan",     "Sangho",      "Sanskrit",  "Serbian",       "SerboCroatian",
        "Sesotho",     "Setswana",   "Shona",       "Sindhi",    "Singhalese",    "Siswati",
        "Slovak",      "Slovenian",  "Somali",      "Spanish",   "Sundanese",     "Swahili",
        "Swedish",     "Tagalog",    "Tajik",       "Tamil",     "Tatar",         "Telugu",
        "Thai",        "Tibetan",    "Tigrinya",    "Tonga",     "Tsonga",        "Turkish",
        "Turkmen",     "Twi",        "Uigur",       "Ukrainian", "Urdu",          "Uzbek",
        "Vietnamese",  "Volapuk",    "Welsh",       "Wolof",     "Xhosa",         "Yiddish",
        "Yoruba",      "Zhuang",     "Zulu",        "Nynorsk"};
    static ZKeywordTable<142> table(kNames);
    return table;
}

ZKeywordTable<241>& ZKeywords::Country()
{
    static constexpr const char* kNames[] = {"Default",
                                             "Afghanistan",
                                             "Albania",
                                             "Algeria",
                                             "AmericanSamoa",
                                             "Andorra",
                                             "Angola",
                                             "Anguilla",
                                             "Antarctica",
                                             "AntiguaAndBarbuda",
                                             "Argentina",
                                             "Armenia",
                                             "Aruba",
                                             "Australia",
                                             "Austria",
                                             "Azerbaijan",
                                             "Bahamas",
                                             "Bahrain",
                                             "Bangladesh",
                                             "Barbados",
                                             "Belarus",
                                             "Belgium",
                                             "Belize",
                                             "Benin",
                                             "Bermuda",
                                             "Bhutan",
                                             "Bolivia",
                                             "BosniaAndHerzegowina",
                                             "Botswana",
                                             "BouvetIsland",
                                             "Brazil",
                                             "BritishIndianOceanTerritory",
                                             "BruneiDarussalam",
                                             "Bulgaria",
                                             "BurkinaFaso",
                                             "Burundi",
                                             "Cambodia",
                                             "Cameroon",
                                             "Canada",
                                             "CapeVerde",
                                             "CaymanIslands",
                                             "CentralAfricanRepublic",
                                             "Chad",
                                             "Chile",
                                             "China",
                                             "ChristmasIsland",
                                             "CocosIslands",
                                             "Colombia",
                                             "Comoros",
                                             "DemocraticRepublicOfCongo",
                                             "PeoplesRepublicOfCongo",
                                             "CookIslands",
                                             "CostaRica",
                                             "IvoryCoast",
                                             "Croatia",
                                             "Cuba",
                                             "Cyprus",
                                             "CzechRepublic",
                                             "Denmark",
                                             "Djibouti",
                                             "Dominica",
                                             "DominicanRepublic",
                                             "EastTimor",
                                             "Ecuador",
                                             "Egypt",
                                             "ElSalvador",
                                             "EquatorialGuinea",
                                             "Eritrea",
                                             "Estonia",
                                             "Ethiopia",
                                             "FalklandIslands",
                                             "FaroeIslands",
                                             "Fiji",
                                             "Finland",
                                             "France",
                                             "MetropolitanFrance",
                                             "FrenchGuiana",
                                             "FrenchPolynesia",
                                             "FrenchSouthernTerritories",
                                             "Gabon",
                                             "Gambia",
                                             "Georgia",
                                             "Germany",
                                             "Ghana",
                                             "Gibraltar",
                                             "Greece",
                                             "Greenland",
                                             "Grenada",
                                             "Guadeloupe",
                                             "Guam",
                                             "Guatemala",
                                             "Guinea",
                                             "GuineaBissau",
                                             "Guyana",
                                             "Haiti",
                                             "HeardAndMcDonaldIslands",
                                             "Honduras",
                                             "HongKong",
                                             "Hungary",
                                             "Iceland",
                                             "India",
                                             "Indonesia",
                                             "Iran",
                                             "Iraq",
                                             "Ireland",
                                             "Israel",
                                             "Italy",
                                             "Jamaica",
                                             "Japan",
                                             "Jordan",
                                             "Kazakhstan",
                                             "Kenya",
                                             "Kiribati",
                                             "DemocraticRepublicOfKorea",
                                             "RepublicOfKorea",
                                             "Kuwait",
                                             "Kyrgyzstan",
                                             "Lao",
                                             "Latvia",
                                             "Lebanon",
                                             "Lesotho",
                                             "Liberia",
                                             "LibyanArabJamahiriya",
                                             "Liechtenstein",
                                             "Lithuania",
                                             "Luxembourg",
                                             "Macau",
                                             "Macedonia",
                                             "Madagascar",
                                             "Malawi",
                                             "Malaysia",
                                             "Maldives",
                                             "Mali",
                                             "Malta",
                                             "MarshallIslands",
                                             "Martinique",
                                             "Mauritania",
                                             "Mauritius",
                                             "Mayotte",
                                             "Mexico",
                                             "Micronesia",
                                             "Moldova",
                                             "Monaco",
                                             "Mongolia",
                                             "Montserrat",
                                             "Morocco",
                                             "Mozambique",
                                             "Myanmar",
                                             "Namibia",
                                             "Nauru",
                                             "Nepal",
                                             "Netherlands",
                                             "NetherlandsAntilles",
                                             "NewCaledonia",
                                             "NewZealand",
                                             "Nicaragua",
                                             "Niger",
                                             "Nigeria",
                                             "Niue",
                                             "NorfolkIsland",
                                             "NorthernMarianaIslands",
                                             "Norway",
                                             "Oman",
                                             "Pakistan",
                                             "Palau",
                                             "PalestinianTerritory",
                                             "Panama",
                                             "PapuaNewGuinea",
                                             "Paraguay",
                                             "Peru",
                                             "Philippines",
                                             "Pitcairn",
                                             "Poland",
                                             "Portugal",
                                             "PuertoRico",
                                             "Qatar",
                                             "Reunion",
                                             "Romania",
                                             "RussianFederation",
                                             "Rwanda",
                                             "SaintKittsAndNevis",
                                             "StLucia",
                                             "StVincentAndTheGrenadines",
                                             "Samoa",
                                             "SanMarino",
                                             "SaoTomeAndPrincipe",
                                             "SaudiArabia",
                                             "Senegal",
                                             "Seychelles",
                                             "SierraLeone",
                                             "Singapore",
                                             "Slovakia",
                                             "Slovenia",
                                             "SolomonIslands",
                                             "Somalia",
                                             "SouthAfrica",
                                             "SouthGeorgiaAndTheSouthSandwichIslands",
                                             "Spain",
                                             "SriLanka",
                                             "StHelena",
                                             "StPierreAndMiquelon",
                                             "Sudan",
                                             "Suriname",
                                             "SvalbardAndJanMayenIslands",
                                             "Swaziland",
                                             "Sweden",
                                             "Switzerland",
                                             "SyrianArabRepublic",
                                             "Taiwan",
                                             "Tajikistan",
                                             "Tanzania",
                                             "Thailand",
                                             "Togo",
                                             "Tokelau",
                                             "Tonga",
                                             "TrinidadAndTobago",
                                             "Tunisia",
                                             "Turkey",
                                             "Turkmenistan",
                                             "TurksAndCaicosIslands",
                                             "Tuvalu",
                                             "Uganda",
                                             "Ukraine",
                                             "UnitedArabEmirates",
                                             "UnitedKingdom",
                                             "UnitedStates",
                                             "UnitedStatesMinorOutlyingIslands",
                                             "Uruguay",
                                             "Uzbekistan",
                                             "Vanuatu",
                                             "VaticanCityState",
                                             "Venezuela",
                                             "VietNam",
                                             "BritishVirginIslands",
                                             "USVirginIslands",
                                             "WallisAndFutunaIslands",
                                             "WesternSahara",
                                             "Yemen",
                                             "Yugoslavia",
                                             "Zambia",
                                             "Zimbabwe"};
    static ZKeywordTable<241> table(kNames);
    return table;
}
