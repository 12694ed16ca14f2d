#include "tools/host/ZHostCommand.h"

#include "library/core/ZException.h"
#include "tools/host/ZAaxHostedPlugin.h"
#include "tools/host/ZEditorSession.h"
#include "tools/host/ZRenderReport.h"
#include "tools/host/ZRenderSession.h"
#include "tools/host/ZVst2HostedPlugin.h"
#include "tools/host/ZVst2Preset.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <utility>

namespace
{
const char* const kUsage = R"(usage: aurovane-host PLUGIN.so|PLUGIN.vst3|aax:PLUGIN.so [options]

Loads a VST 2 plug-in (a shared object), a VST 3 plug-in (a bundle) or, with "aax:" before the shared object's
path, the module's AAX face through its exported entry points as a DAW does and renders through it.

What to render (one of):
  --input FILE            a WAV, AIFF, FLAC or MP3 file (its rate unless --rate is given)
  --impulse               a unit impulse (default), analysed as an impulse response
  --noise SECONDS         white noise at -6 dBFS
  --sine HZ               a sine at -6 dBFS, --length seconds long
Rendering:
  --length SECONDS        length of the impulse render and of the sine (default 4)
  --tail SECONDS          silence rendered after the input (default 0; 2 for files and noise)
  --rate HZ               sample rate (default 48000)
  --block N               block size (default 512)
  --random-blocks MIN     random block sizes between MIN and --block (seeded)
  --seed N                seed of the random block sizes and the noise (default 1)
  --realtime              tell the plug-in it runs in real time (default: offline)
  --midi FRAME:B0:B1:B2   a MIDI message at an absolute frame (bytes decimal or 0x hex); repeatable
AAX (aax:PLUGIN.so):
  --audiosuite            render through the AudioSuite component: offline, as a clip, the latency taken out
  --sidechain FILE        the first channel of a WAV, AIFF, FLAC or MP3 file keys the side-chain input
Parameters and state:
  --set NAME=VALUE        a parameter by name or index: a normalised value from 0 to 1, or the value as the
                          plug-in shows it (Time=2.5s, Wet=-6dB, Mode=Room); repeatable
  --set-shown NAME=TEXT   the value as the plug-in shows it, also a bare number (Density=12); repeatable
  --automate FRAME:NAME=VALUE
                          the parameter steps to VALUE at an absolute frame while rendering; repeatable
  --list                  list the parameters with their texts
  --programs              list the programs (the plug-in's presets) by number
  --program N             choose program N as the host's program list does (after a loaded state or preset)
  --load-state FILE       load a state chunk saved with --save-state
  --save-state FILE       save the state after the render (in editor mode after the editors close)
  --load-preset FILE.fxp  load a VST 2 preset
  --save-preset FILE.fxp  save the current program as a VST 2 preset
Editor (on $DISPLAY; nothing is rendered unless --play is given):
  --editor                open the plug-in's editor as a DAW does, in a window of the host's own, serve the
                          format's loop (VST 2 effEditIdle, the VST 3 run loop), report the size and the edits
  --play                  while the editor is open, the input (--input, --noise, --sine or the impulse) loops
                          through the plug-in on an audio thread of the host's own, in real time at --rate in
                          blocks of --block, as a DAW plays: meters and analysers in the editor show it
  --played MS             serve the editor while the host's audio thread plays MS more of audio (with --play)
  --automate FRAME:NAME=VALUE
                          with --play: the audio thread plays it at frames counted from its first block (VST 2
                          setParameter before the block, VST 3 a point in it) as a DAW plays a lane; repeatable
  --screenshot FILE.png   the host's window with the editor in it
  --screen FILE.png       the whole screen at this step (the editor's menus and boxes are windows of their own)
  --click [KEYS+]X,Y      a click at a point of the editor; repeatable, in order with the other steps. KEYS:
                          Ctrl, Alt and Shift joined by "+", held on the display's keyboard through the click
                          (--click Ctrl+776,24: a Ctrl-click)
  --right-click [KEYS+]X,Y
                          a right-button click at a point of the editor
  --move X,Y              the pointer moved to a point of the editor (over one of its menus or boxes too)
  --press KEY             a key pressed on the display's keyboard, to the window under the pointer: Down, Up,
                          Left, Right, Return, Escape, Tab, F1, Shift, a character, or a keysym as #N
  --type TEXT             the text typed on the display's keyboard (printable ASCII, a key press each)
  --find X,Y              the parameter the host's parameter finder gets at a point (VST 3 IParameterFinder)
  --drag X,Y,DX,DY        a left-button drag from a point by an offset
  --key KEY               a key the host hands the editor: one character, or a VST virtual key number as #N
  --wait MS               serve the editor this long before the next step
  --settle N              until the display shows N top-level windows more than before the steps (a menu or
                          box open: 1, all closed again: 0), five seconds at most
  --shown NAME            until a window of that name (WM_NAME) shows, as the title of a dialog or box the
                          editor opened ("Save settings", "Error"); the session fails after five seconds
  --editor-time MS        how long the editor stays open after the steps (default 500)
  --editor-cycles N       open and close the editor N times (the steps and the screenshot in the first)
  --read-clipboard FILE   the CLIPBOARD selection's text, read as another program of the display reads it
                          (its owner answers from its event loop), saved to FILE
  --instances N           N instances of the plug-in in this host (1 to 4, default 1), as a DAW holds two in
                          a session: their editors open at once, each in a window of the host's own, stacked
                          from the top of the screen; --set, --load-state, the sizes, the screenshot and --play
                          are the first instance's, the others start at their defaults
  --instance K            the following steps address instance K's editor (default 1): pointer positions in
                          its window, --key and --find to it; a following --save-state saves its state
Results:
  --output FILE           the rendered audio: FILE.wav (32-bit float) or FILE.flac (24-bit)
  --report FILE.json      plug-in, render and impulse-response figures
  --pictures PREFIX       PREFIX-waveform.png, PREFIX-decay.png, PREFIX-spectrogram.png
  --analyse               analyse the output as an impulse response even when the input is not one
  --quiet                 no progress
)";

[[noreturn]] void Usage(const std::string& text)
{
    throw ZException(ZString::FromCString((text + " (--help lists the options)").c_str()), kErrorInvalidArgument);
}

double ParseNumber(const std::string& option, const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(value))
        Usage(option + " needs a number, not \"" + text + "\"");
    return value;
}

int32_t ParseInteger(const std::string& option, const std::string& text, int64_t low, int64_t high)
{
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (text.empty() || end == nullptr || *end != '\0' || value < low || value > high)
        Usage(option + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
              ", not \"" + text + "\"");
    return int32_t(value);
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(uint8_t(c)));
    return text;
}

// "wav" or "flac" by the name's extension; empty for any other.
std::string OutputFormat(const std::string& path)
{
    const size_t dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : Lower(path.substr(dot + 1));
    if (path.find('/', dot == std::string::npos ? 0 : dot) != std::string::npos)
        return std::string();
    return extension == "wav" || extension == "wave" ? "wav" : extension == "flac" ? "flac" : std::string();
}

constexpr int32_t kMaxInputChannels = 64;

int32_t FindParameter(ZHostedPlugin& plugin, const std::string& key)
{
    const bool digits =
        !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return std::isdigit(uint8_t(c)); });
    if (digits)
    {
        const int32_t index = ParseInteger("--set", key, 0, plugin.GetParameterCount() - 1);
        return index;
    }
    for (int32_t i = 0; i < plugin.GetParameterCount(); ++i)
        if (Lower(plugin.GetParameterName(i)) == Lower(key))
            return i;
    Usage("no parameter is named \"" + key + "\"");
}

std::string Fixed(double value, int32_t decimals)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

// No late energy at all (a dry impulse) gives an unbounded clarity.
std::string Clarity(double db) { return db >= 300.0 ? std::string("unbounded") : Fixed(db, 1) + " dB"; }

struct Options
{
    std::string plugin;
    std::string input;
    bool impulse = true;
    double noiseSeconds = 0;
    double sineHz = 0;
    double length = 4.0;
    double tail = -1;
    bool analyse = false;
    bool list = false;
    bool programs = false;
    int32_t program = -1;
    bool quiet = false;
    struct Set
    {
        std::string name;
        std::string text;
        double value;  // normalised; below 0 when the text is to be read as the plug-in shows it
    };
    std::vector<Set> sets;
    struct Change
    {
        int64_t frame;
        std::string key;
        double value;
    };
    std::vector<Change> automation;
    std::string loadState, saveState, loadPreset, savePreset, output, report, pictures;
    ZRenderSettings settings;
    bool rateGiven = false;
    bool audioSuite = false;
    std::string sideChain;
    bool editor = false;
    bool play = false;
    ZEditorOptions editorOptions;
    int32_t instances = 1;
    int32_t instance = 0;  // the one the following steps address
    std::vector<std::pair<int32_t, std::string>> moreStates;  // the further instances' --save-state files
};

// "X,Y" or more numbers separated by commas.
// The X keysym of a --press key: a name, a printable character (its Latin-1 keysym) or #N.
uint32_t ParseKeysym(const std::string& text)
{
    static const std::pair<const char*, uint32_t> kNames[] = {
        {"Down", 0xff54},   {"Up", 0xff52},  {"Left", 0xff51}, {"Right", 0xff53}, {"Return", 0xff0d},
        {"Escape", 0xff1b}, {"Tab", 0xff09}, {"F1", 0xffbe},   {"Shift", 0xffe1},
    };
    for (const auto& [name, keysym] : kNames)
        if (text == name)
            return keysym;
    if (text.size() > 1 && text[0] == '#')
        return uint32_t(ParseInteger("--press", text.substr(1), 1, 0x1fffffff));
    if (text.size() == 1 && uint8_t(text[0]) >= 0x20 && uint8_t(text[0]) < 0x7f)
        return uint8_t(text[0]);
    Usage("--press needs a key name, one character or #N");
}

// The keys held through a click, named before its point ("Ctrl+Alt+X,Y"), as keysyms; the point is left in text.
std::vector<uint32_t> ParseHeldKeys(const std::string& option, std::string& text)
{
    static const std::pair<const char*, uint32_t> kNames[] = {{"Ctrl", 0xffe3}, {"Alt", 0xffe9}, {"Shift", 0xffe1}};
    std::vector<uint32_t> held;
    for (size_t plus = text.find('+'); plus != std::string::npos; plus = text.find('+'))
    {
        const std::string name = text.substr(0, plus);
        const auto known =
            std::find_if(std::begin(kNames), std::end(kNames), [&](const auto& entry) { return name == entry.first; });
        if (known == std::end(kNames))
            Usage(option + " holds Ctrl, Alt or Shift, not \"" + name + "\"");
        if (std::find(held.begin(), held.end(), known->second) == held.end())
            held.push_back(known->second);
        text = text.substr(plus + 1);
    }
    return held;
}

std::vector<int32_t> ParseIntegers(const std::string& option, const std::string& text, size_t count)
{
    std::vector<int32_t> values;
    size_t start = 0;
    while (values.size() < count)
    {
        const size_t comma = text.find(',', start);
        values.push_back(
            ParseInteger(option, text.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
                         -100000, 100000));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (values.size() != count)
        Usage(option + " needs " + std::to_string(count) + " numbers separated by commas");
    return values;
}

// A step of the editor session, to the instance the last --instance named.
void AddStep(Options& o, ZEditorStep step)
{
    step.instance = o.instance;
    o.editorOptions.steps.push_back(std::move(step));
}

Options Parse(const std::vector<std::string>& args)
{
    Options o;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        const auto next = [&]() -> const std::string&
        {
            if (i + 1 >= args.size())
                Usage(a + " needs a value");
            return args[++i];
        };
        if (a == "--input")
        {
            o.input = next();
            o.impulse = false;
        }
        else if (a == "--impulse")
            o.impulse = true;
        else if (a == "--noise")
        {
            o.noiseSeconds = ParseNumber(a, next());
            if (o.noiseSeconds <= 0 || o.noiseSeconds > 36000)
                Usage("--noise needs more than 0 and at most 36000 seconds");
            o.impulse = false;
        }
        else if (a == "--sine")
        {
            o.sineHz = ParseNumber(a, next());
            if (o.sineHz <= 0)
                Usage("--sine needs a frequency above 0 Hz");
            o.impulse = false;
        }
        else if (a == "--length")
        {
            o.length = ParseNumber(a, next());
            if (o.length <= 0 || o.length > 3600)
                Usage("--length needs more than 0 and at most 3600 seconds");
        }
        else if (a == "--tail")
        {
            o.tail = ParseNumber(a, next());
            if (o.tail < 0 || o.tail > 3600)
                Usage("--tail needs 0 to 3600 seconds");
        }
        else if (a == "--rate")
        {
            o.settings.sampleRate = ParseNumber(a, next());
            CheckRenderRate(o.settings.sampleRate);
            o.rateGiven = true;
        }
        else if (a == "--block")
            o.settings.blockSize = ParseInteger(a, next(), 1, 1 << 20);
        else if (a == "--random-blocks")
            o.settings.minBlock = ParseInteger(a, next(), 1, 1 << 20);
        else if (a == "--seed")
            o.settings.seed = uint32_t(ParseInteger(a, next(), 0, INT32_MAX));
        else if (a == "--realtime")
            o.settings.offline = false;
        else if (a == "--midi")
        {
            const std::string text = next();
            ZRenderMidiEvent event;
            size_t start = 0;
            for (int32_t field = 0; field < 4; ++field)
            {
                const size_t colon = text.find(':', start);
                const std::string part =
                    text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
                if (field == 0)
                    event.frame = ParseInteger(a, part, 0, INT32_MAX);
                else
                    event.bytes[field - 1] = uint8_t(ParseInteger(a, part, 0, 255));
                if (colon == std::string::npos)
                {
                    if (field < 1)
                        Usage("--midi needs FRAME:BYTE[:BYTE[:BYTE]]");
                    break;
                }
                start = colon + 1;
            }
            o.settings.midi.push_back(event);
        }
        else if (a == "--set" || a == "--set-shown")
        {
            const bool shown = a == "--set-shown";
            const std::string text = next();
            const size_t equals = text.rfind('=');
            if (equals == std::string::npos || equals == 0)
                Usage(a + " needs NAME=VALUE");
            // A bare number is a normalised value; anything else is read as the plug-in shows its values. A value
            // shown without a unit ("Density = 12") needs --set-shown: as a bare number it would be normalised.
            const std::string value = text.substr(equals + 1);
            char* end = nullptr;
            const double number = std::strtod(value.c_str(), &end);
            const bool bare = !shown && !value.empty() && end != nullptr && *end == '\0';
            if (bare && !(number >= 0 && number <= 1))
                Usage("--set takes normalised values from 0 to 1, or the value as the plug-in shows it with its "
                      "unit (Time=2.5s); --set-shown takes a value shown without one (Density=12)");
            if (value.empty())
                Usage(a + " needs NAME=VALUE");
            o.sets.push_back({text.substr(0, equals), value, bare ? number : -1.0});
        }
        else if (a == "--automate")
        {
            const std::string text = next();
            const size_t colon = text.find(':');
            const size_t equals = text.rfind('=');
            if (colon == std::string::npos || equals == std::string::npos || equals < colon + 2)
                Usage("--automate needs FRAME:NAME=VALUE");
            const int64_t frame = ParseInteger(a, text.substr(0, colon), 0, INT32_MAX);
            const double value = ParseNumber(a, text.substr(equals + 1));
            if (value < 0 || value > 1)
                Usage("--automate takes normalised values from 0 to 1");
            o.automation.push_back({frame, text.substr(colon + 1, equals - colon - 1), value});
        }
        else if (a == "--audiosuite")
            o.audioSuite = true;
        else if (a == "--sidechain")
            o.sideChain = next();
        else if (a == "--list")
            o.list = true;
        else if (a == "--programs")
            o.programs = true;
        else if (a == "--program")
            o.program = ParseInteger(a, next(), 0, 1 << 20);
        else if (a == "--editor")
            o.editor = true;
        else if (a == "--play")
            o.play = true;
        else if (a == "--played")
        {
            ZEditorStep step;
            step.kind = ZEditorStep::Kind::Played;
            step.ms = ParseInteger(a, next(), 0, 3600000);
            AddStep(o, step);
        }
        else if (a == "--screenshot")
            o.editorOptions.screenshot = next();
        else if (a == "--find")
        {
            const std::vector<int32_t> v = ParseIntegers(a, next(), 2);
            ZEditorStep step;
            step.kind = ZEditorStep::Kind::Find;
            step.x = v[0];
            step.y = v[1];
            AddStep(o, step);
        }
        else if (a == "--click" || a == "--drag" || a == "--right-click" || a == "--move")
        {
            const bool drag = a == "--drag";
            const bool click = a == "--click" || a == "--right-click";
            std::string point = next();
            ZEditorStep step;
            if (click)
                step.held = ParseHeldKeys(a, point);
            const std::vector<int32_t> v = ParseIntegers(a, point, drag ? 4 : 2);
            step.kind = drag                   ? ZEditorStep::Kind::Drag
                        : a == "--right-click" ? ZEditorStep::Kind::RightClick
                        : a == "--move"        ? ZEditorStep::Kind::Move
                                               : ZEditorStep::Kind::Click;
            step.x = v[0];
            step.y = v[1];
            if (drag)
            {
                step.dx = v[2];
                step.dy = v[3];
            }
            AddStep(o, step);
        }
        else if (a == "--key")
        {
            const std::string text = next();
            ZEditorStep step;
            step.kind = ZEditorStep::Kind::Key;
            if (text.size() > 1 && text[0] == '#')
                step.virtualKey = ParseInteger(a, text.substr(1), 1, 255);
            else if (text.size() == 1)
                step.character = uint8_t(text[0]);
            else
                Usage("--key needs one character or #N");
            AddStep(o, step);
        }
        else if (a == "--press")
        {
            ZEditorStep step;
            step.kind = ZEditorStep::Kind::Press;
            step.keysym = ParseKeysym(next());
            AddStep(o, step);
        }
        else if (a == "--type")
        {
            ZEditorStep step;
            step.kind = ZEditorStep::Kind::Type;
            step.path = next();
            for (const char c : step.path)
                if (uint8_t(c) < 0x20 || uint8_t(c) >= 0x7f)
                    Usage("--type types printable ASCII characters");
            AddStep(o, step);
        }
        else if (a == "--screen")
        {
            ZEditorStep step;
            step.kind = ZEditorStep::Kind::Screen;
            step.path = next();
            AddStep(o, step);
        }
        else if (a == "--wait")
        {
            ZEditorStep step;
            step.kind = ZEditorStep::Kind::Wait;
            step.ms = ParseInteger(a, next(), 0, 600000);
            AddStep(o, step);
        }
        else if (a == "--settle")
        {
            ZEditorStep step;
            step.kind = ZEditorStep::Kind::Settle;
            step.dx = ParseInteger(a, next(), 0, 100);
            step.dy = step.dx;
            step.ms = 5000;
            AddStep(o, step);
        }
        else if (a == "--shown")
        {
            ZEditorStep step;
            step.kind = ZEditorStep::Kind::Shown;
            step.path = next();
            step.ms = 5000;
            AddStep(o, step);
        }
        else if (a == "--editor-time")
            o.editorOptions.openMs = ParseInteger(a, next(), 0, 3600000);
        else if (a == "--editor-cycles")
            o.editorOptions.cycles = ParseInteger(a, next(), 1, 100000);
        else if (a == "--analyse")
            o.analyse = true;
        else if (a == "--quiet")
            o.quiet = true;
        else if (a == "--load-state")
            o.loadState = next();
        else if (a == "--save-state")
        {
            if (o.instance == 0)
                o.saveState = next();
            else
                o.moreStates.emplace_back(o.instance, next());
        }
        else if (a == "--instances")
            o.instances = ParseInteger(a, next(), 1, 4);
        else if (a == "--instance")
            o.instance = ParseInteger(a, next(), 1, 4) - 1;
        else if (a == "--read-clipboard")
        {
            ZEditorStep step;
            step.kind = ZEditorStep::Kind::ReadClipboard;
            step.path = next();
            AddStep(o, step);
        }
        else if (a == "--load-preset")
            o.loadPreset = next();
        else if (a == "--save-preset")
            o.savePreset = next();
        else if (a == "--output")
        {
            o.output = next();
            if (OutputFormat(o.output).empty())
                Usage("--output writes .wav (32-bit float) or .flac (24-bit) files, not \"" + o.output + "\"");
        }
        else if (a == "--report")
            o.report = next();
        else if (a == "--pictures")
            o.pictures = next();
        else if (!a.empty() && a[0] == '-')
            Usage("unknown option " + a);
        else if (o.plugin.empty())
            o.plugin = a;
        else
            Usage("more than one plug-in given");
    }
    if (o.plugin.empty())
        Usage("no plug-in given");
    if (o.instances > 1 && !o.editor)
        Usage("--instances needs --editor");
    for (const ZEditorStep& step : o.editorOptions.steps)
        if (step.instance >= o.instances)
            Usage("--instance " + std::to_string(step.instance + 1) + " needs --instances " +
                  std::to_string(step.instance + 1) + " or more");
    for (const auto& [instance, path] : o.moreStates)
        if (instance >= o.instances)
            Usage("--instance " + std::to_string(instance + 1) + " needs --instances " + std::to_string(instance + 1) +
                  " or more");
    if (o.settings.minBlock > o.settings.blockSize)
        Usage("--random-blocks must not exceed --block");
    if (o.play && !o.editor)
        Usage("--play needs --editor");
    if (o.editor && !o.play && !o.automation.empty())
        Usage("--automate with --editor needs --play: the host's audio thread plays the automation");
    if (!o.play && std::any_of(o.editorOptions.steps.begin(), o.editorOptions.steps.end(),
                               [](const ZEditorStep& step) { return step.kind == ZEditorStep::Kind::Played; }))
        Usage("--played needs --play");
    return o;
}

// One block of silence, as a DAW's engine runs while its user sets values: a VST 3 host hands the plug-in the
// values it set with the audio, so that its editor opens showing them.
void PlaySilentBlock(ZHostedPlugin& plugin, const ZRenderSettings& settings)
{
    const int32_t n = settings.blockSize;
    std::vector<std::vector<float>> in(size_t(std::max(1, plugin.GetInputCount())), std::vector<float>(size_t(n)));
    std::vector<std::vector<float>> out(size_t(std::max(1, plugin.GetOutputCount())), std::vector<float>(size_t(n)));
    std::vector<float*> ip, op;
    for (auto& channel : in)
        ip.push_back(channel.data());
    for (auto& channel : out)
        op.push_back(channel.data());
    plugin.Start(settings.sampleRate, n, false);
    plugin.Process(ip.data(), op.data(), n, {});
    plugin.Stop();
}

// The parameters with their texts and normalised values.
void ListParameters(ZHostedPlugin& plugin, std::ostream& out)
{
    for (int32_t i = 0; i < plugin.GetParameterCount(); ++i)
    {
        std::string label = plugin.GetParameterLabel(i);
        const std::string display = plugin.GetParameterDisplay(i);
        // A unit the text already ends with (VST 3 names it apart as well) is not shown twice.
        if (display.size() >= label.size() && display.compare(display.size() - label.size(), label.size(), label) == 0)
            label.clear();
        out << "  " << i << "  " << plugin.GetParameterName(i) << " = " << display << (label.empty() ? "" : " " + label)
            << "  (" << Fixed(plugin.GetParameter(i), 4) << ")\n";
    }
}

// What to render: the file (its rate unless one was given), the noise, the sine or the impulse; sets the tail.
ZChannels MakeRenderInput(Options& o, ZHostedPlugin& plugin)
{
    ZChannels input;
    if (!o.input.empty())
    {
        double fileRate = 48000.0;
        try
        {
            input = LoadAudio(o.input, fileRate);
        }
        catch (const ZException& e)
        {
            // The reader's reason, after the file's name (its own message may not name it).
            const std::string reason = e.GetMessage().ToUTF8String();
            if (reason.find(o.input) != std::string::npos)
                throw;
            throw ZException(ZString::FromCString((o.input + ": " + reason).c_str()), kErrorInvalidData);
        }
        // A file the reader found no samples in (bytes that are no audio, a header without data) is refused
        // rather than rendered as silence.
        if (input.empty() || input[0].empty())
            throw ZException(ZString::FromCString((o.input + " holds no audio samples.").c_str()), kErrorInvalidData);
        if (input.size() > size_t(kMaxInputChannels))
            throw ZException(
                ZString::FromCString((o.input + " has " + std::to_string(input.size()) +
                                      " channels; the host takes up to " + std::to_string(kMaxInputChannels) + ".")
                                         .c_str()),
                kErrorInvalidData);
        if (!o.rateGiven)
            o.settings.sampleRate = fileRate;
    }
    else if (o.noiseSeconds > 0)
        input = MakeNoise(std::max(1, plugin.GetInputCount()), int64_t(o.noiseSeconds * o.settings.sampleRate),
                          o.settings.seed, 0.5f);
    else if (o.sineHz > 0)
    {
        if (o.sineHz >= o.settings.sampleRate / 2.0)
            Usage("--sine needs a frequency below half the sample rate");
        input = MakeSine(std::max(1, plugin.GetInputCount()), int64_t(o.length * o.settings.sampleRate),
                         o.sineHz / o.settings.sampleRate, 0.5f);
    }
    else
        input = MakeImpulse(std::max(1, plugin.GetInputCount()), int64_t(o.length * o.settings.sampleRate));
    o.settings.tailSeconds = o.tail >= 0 ? o.tail : o.impulse ? 0.0 : 2.0;
    return input;
}
}

int RunHostCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty() || args[0] == "--help" || args[0] == "-h")
    {
        (args.empty() ? err : out) << kUsage;
        return args.empty() ? 2 : 0;
    }
    try
    {
        Options o = Parse(args);
        const std::unique_ptr<ZHostedPlugin> hosted = OpenHostedPlugin(o.plugin);
        ZHostedPlugin& plugin = *hosted;
        auto* aaxPlugin = dynamic_cast<ZAaxHostedPlugin*>(hosted.get());
        if (aaxPlugin == nullptr && (o.audioSuite || !o.sideChain.empty()))
            throw ZException(ZString("--audiosuite and --sidechain need an AAX plug-in (aax:PLUGIN.so)."),
                             kErrorInvalidArgument);
        if (o.audioSuite)
            aaxPlugin->UseAudioSuite();
        if (!o.sideChain.empty())
        {
            if (!aaxPlugin->HasSideChain())
                throw ZException(ZString("The plug-in has no side-chain input."), kErrorInvalidArgument);
            double keyRate = 0;
            ZChannels key = LoadAudio(o.sideChain, keyRate);
            if (key.empty() || key[0].empty())
                throw ZException(ZString::FromCString((o.sideChain + " holds no audio samples.").c_str()),
                                 kErrorInvalidData);
            aaxPlugin->SetSideChain(std::move(key[0]));
        }
        auto* vst2Plugin = dynamic_cast<ZVst2HostedPlugin*>(hosted.get());
        if (vst2Plugin == nullptr && (!o.loadPreset.empty() || !o.savePreset.empty()))
            throw ZException(ZString("VST 2 presets (.fxp) need a VST 2 plug-in; use --load-state and --save-state."),
                             kErrorInvalidArgument);
        const ZPluginDescription description = DescribePlugin(plugin);
        out << description.name << " (" << description.vendor << ", " << description.format << ", id "
            << description.uniqueId << ", " << description.category << "): " << description.inputs << " in, "
            << description.outputs << " out, " << description.parameters << " parameters\n";
        if (o.audioSuite)
            out << "AudioSuite component: the clip is rendered offline with the latency taken out\n";
        if (!o.sideChain.empty())
            out << "side-chain keyed by " << o.sideChain << "\n";

        if (!o.loadState.empty())
        {
            if (!plugin.SetState(ReadBinaryFile(o.loadState)))
                throw ZException(
                    ZString::FromCString(("The plug-in did not accept the state " + o.loadState + ".").c_str()),
                    kErrorInvalidData);
            out << "state loaded from " << o.loadState << "\n";
        }
        if (!o.loadPreset.empty())
        {
            LoadFxpPreset(plugin, o.loadPreset);
            out << "preset loaded from " << o.loadPreset << "\n";
        }
        if (o.programs)
            for (int32_t i = 0; i < plugin.GetProgramCount(); ++i)
                out << "  program " << i << "  " << plugin.GetProgramName(i) << "\n";
        if (o.program >= 0)
        {
            if (!plugin.SetProgram(o.program))
                throw ZException(ZString::FromCString(("The plug-in has no program " + std::to_string(o.program) +
                                                       " (it offers " + std::to_string(plugin.GetProgramCount()) + ").")
                                                          .c_str()),
                                 kErrorInvalidArgument);
            out << "program " << o.program << " " << plugin.GetProgramName(o.program) << "\n";
        }
        for (const Options::Set& set : o.sets)
        {
            const int32_t index = FindParameter(plugin, set.name);
            float value = float(set.value);
            if (set.value < 0 && !plugin.ParameterFromText(index, set.text, value))
                Usage("--set: " + plugin.GetParameterName(index) + " shows no value \"" + set.text + "\"");
            plugin.SetParameter(index, value);
        }
        for (const Options::Change& change : o.automation)
            o.settings.automation.push_back({change.frame, FindParameter(plugin, change.key), float(change.value)});

        if (o.editor)
        {
            if (o.play)
            {
                o.editorOptions.play = MakeRenderInput(o, plugin);
                o.editorOptions.playRate = o.settings.sampleRate;
                o.editorOptions.playBlock = o.settings.blockSize;
                o.editorOptions.automation = o.settings.automation;
            }
            else if (!o.sets.empty())
                PlaySilentBlock(plugin, o.settings);
            // The further instances, fresh as a DAW's new plug-in slot makes them.
            std::vector<std::unique_ptr<ZHostedPlugin>> more;
            std::vector<ZHostedPlugin*> instances{&plugin};
            for (int32_t k = 1; k < o.instances; ++k)
            {
                more.push_back(OpenHostedPlugin(o.plugin));
                instances.push_back(more.back().get());
            }
            const ZEditorResult r = RunEditorSession(instances, o.editorOptions);
            out << "editor: " << r.reportedWidth << " x " << r.reportedHeight << " reported, " << r.windowWidth << " x "
                << r.windowHeight << " shown in the host's window (" << r.childWindows << " child window"
                << (r.childWindows == 1 ? "" : "s") << " while open, " << r.childWindowsAfterClose
                << " after close), first frame after " << Fixed(r.firstFrameMs, 1) << " ms\n";
            if (r.residentBeforeKb > 0 && r.residentOpenKb > 0)
                out << "resident memory: " << Fixed(double(r.residentBeforeKb) / 1024.0, 1)
                    << " MiB before the editor opened, "
                    << Fixed(double(r.residentOpenKb - r.residentBeforeKb) / 1024.0, 1) << " MiB more while open\n";
            if (r.glContexts >= 0)
                out << "GLX contexts of this process while open: " << r.glContexts
                    << (r.glContexts > 0 ? " (drawn through OpenGL)\n" : " (drawn in software)\n");
            for (size_t k = 0; k < r.keysUsed.size(); ++k)
                out << "key " << k + 1 << (r.keysUsed[k] ? ": used by the editor\n" : ": left to the host\n");
            for (size_t k = 0; k < r.found.size(); ++k)
            {
                const int32_t index = r.found[k];
                out << "find " << k + 1 << ": ";
                if (index == -2)
                    out << "the format has no parameter finder\n";
                else if (index < 0 || index >= plugin.GetParameterCount())
                    out << "no parameter\n";
                else
                    out << "parameter " << index << " " << plugin.GetParameterName(index) << "\n";
            }
            // The first instance's edits as they always were; the others' after their instance's number.
            const auto printEdits = [&](size_t k, const std::vector<ZHostedPlugin::Edit>& edits)
            {
                ZHostedPlugin& from = *instances[k];
                const std::string prefix = k == 0 ? std::string() : "instance " + std::to_string(k + 1) + ": ";
                for (const ZHostedPlugin::Edit& edit : edits)
                {
                    const std::string name = edit.index >= 0 && edit.index < from.GetParameterCount()
                                                 ? from.GetParameterName(edit.index)
                                                 : std::to_string(edit.index);
                    out << prefix;
                    if (edit.kind == 'b')
                        out << "edit begin " << name << "\n";
                    else if (edit.kind == 'e')
                        out << "edit end " << name << "\n";
                    else if (edit.kind == 'l')
                        out << "latency changed to " << int64_t(edit.value) << " samples\n";
                    else
                        out << "edit perform " << name << " " << Fixed(edit.value, 6) << "\n";
                }
                if (edits.empty())
                    out << prefix << "no edits\n";
            };
            printEdits(0, r.edits);
            for (size_t k = 0; k < r.moreEdits.size(); ++k)
                printEdits(k + 1, r.moreEdits[k]);
            for (size_t k = 0; k < r.clipboardTexts.size(); ++k)
                out << "clipboard " << k + 1 << ": " << r.clipboardTexts[k].size() << " bytes read\n";
            out << "top-level windows: " << r.topLevelBefore << " before the steps";
            for (const int32_t count : r.topLevelAtScreens)
                out << ", " << count;
            out << (r.topLevelAtScreens.empty() ? "\n" : " at the screens\n");
            if (o.play)
                out << "played " << Fixed(double(r.playedFrames) / o.settings.sampleRate, 3) << " s at "
                    << Fixed(o.settings.sampleRate, 0) << " Hz in " << r.playedBlocks
                    << " blocks while the editor was open"
                    << (o.automation.empty() ? std::string()
                                             : ", " + std::to_string(r.automatedChanges) + " automation points")
                    << "\n";
            if (!o.editorOptions.screenshot.empty())
                out << "screenshot " << o.editorOptions.screenshot << "\n";
            for (size_t k = 0; k < instances.size() && o.list; ++k)
            {
                if (instances.size() > 1)
                    out << "instance " << k + 1 << ":\n";
                ListParameters(*instances[k], out);
            }
            if (!o.saveState.empty())
            {
                WriteBinaryFile(o.saveState, plugin.GetState());
                out << "state saved to " << o.saveState << "\n";
            }
            for (const auto& [k, path] : o.moreStates)
            {
                WriteBinaryFile(path, instances[size_t(k)]->GetState());
                out << "state of instance " << k + 1 << " saved to " << path << "\n";
            }
            return 0;
        }

        // Rate and block size are announced before the lists, so that texts and latency are those of the render.
        const ZChannels input = MakeRenderInput(o, plugin);

        if (o.list)
            ListParameters(plugin, out);

        const double totalSeconds =
            double(input.empty() ? 0 : input[0].size()) / o.settings.sampleRate + o.settings.tailSeconds;
        if (!o.quiet && totalSeconds >= 10.0)
            o.settings.progress = [&err](double fraction) {
                err << "\rrendering " << int32_t(fraction * 100.0 + 0.5) << "%" << (fraction >= 1.0 ? "\n" : "")
                    << std::flush;
            };
        const ZRenderResult render = o.audioSuite ? RenderAudioSuiteClip(*aaxPlugin, input, o.settings)
                                                  : RenderThrough(plugin, input, o.settings);
        out << "latency " << plugin.GetLatency() << " frames, tail " << DescribeTail(description.tailFrames) << "\n";
        out << "rendered " << Fixed(render.audioSeconds, 3) << " s at " << Fixed(o.settings.sampleRate, 0) << " Hz in "
            << render.blocks << " blocks; CPU " << Fixed(render.cpuSeconds, 3)
            << " s = " << Fixed(render.realTimeFactor, 1) << " x real time\n";
        out << "first block " << Fixed(render.firstBlockSeconds * 1000.0, 3) << " ms";
        if (render.longestBlockFrames > 0)
            out << "; longest after it " << Fixed(render.longestBlockSeconds * 1000.0, 3) << " ms, a block of "
                << render.longestBlockFrames << " frames at "
                << Fixed(double(render.longestBlockFrame) / o.settings.sampleRate, 3) << " s (a block of "
                << o.settings.blockSize << " is " << Fixed(o.settings.blockSize * 1000.0 / o.settings.sampleRate, 3)
                << " ms of audio)";
        out << "\n";

        std::unique_ptr<ZImpulseResponseReport> analysis;
        std::unique_ptr<ZImpulseResponseReport> late;
        if (o.impulse || o.analyse)
        {
            try
            {
                analysis = std::make_unique<ZImpulseResponseReport>(AnalyseRender(render, o.settings.sampleRate));
            }
            catch (const ZException& e)
            {
                err << "aurovane-host: no impulse-response analysis: " << e.GetMessage().ToUTF8String() << "\n";
            }
            if (analysis != nullptr)
            {
                late = std::make_unique<ZImpulseResponseReport>();
                if (!AnalyseLateDecay(render, o.settings.sampleRate, *analysis, kLateDecaySkipSeconds, *late))
                    late.reset();
            }
        }
        if (analysis != nullptr)
        {
            const ZImpulseResponseReport& r = *analysis;
            out << "RT60 "
                << (r.reverbTimeSeconds > 0 ? Fixed(r.reverbTimeSeconds, 3) + " s" : std::string("not measurable"))
                << " (T30 " << (r.t30.valid ? Fixed(r.t30.reverbTimeSeconds, 3) : std::string("-")) << ", T20 "
                << (r.t20.valid ? Fixed(r.t20.reverbTimeSeconds, 3) : std::string("-")) << ", EDT "
                << (r.edt.valid ? Fixed(r.edt.reverbTimeSeconds, 3) : std::string("-")) << "), C50 " << Clarity(r.c50Db)
                << ", C80 " << Clarity(r.c80Db) << "\n";
            out << "Echo density " << Fixed(ZImpulseResponseAnalysis::EchoDensityAt(r.echoDensity, 0.05), 2) << " / "
                << Fixed(ZImpulseResponseAnalysis::EchoDensityAt(r.echoDensity, 0.1), 2) << " / "
                << Fixed(ZImpulseResponseAnalysis::EchoDensityAt(r.echoDensity, 0.2), 2)
                << " at 50 / 100 / 200 ms, smooth tail "
                << (r.echoDensityRiseSeconds >= 0.0 ? "from " + Fixed(r.echoDensityRiseSeconds * 1000.0, 0) + " ms"
                                                    : std::string("not reached"))
                << ", tail IACC " << (r.hasCrossCorrelation ? Fixed(r.tailCrossCorrelation, 2) : std::string("-"))
                << "\n";
        }
        if (late != nullptr)
        {
            const ZImpulseResponseReport& r = *late;
            out << "Late decay from " << Fixed(kLateDecaySkipSeconds * 1000.0, 0) << " ms: T30 "
                << (r.t30.valid ? Fixed(r.t30.reverbTimeSeconds, 3) + " s" : std::string("-"));
            for (const ZOctaveBandDecay& band : r.bands)
                if (band.centreHz > 200.0 && band.centreHz < 5000.0)
                    out << ", " << Fixed(band.centreHz, 0) << " Hz "
                        << (band.t30.valid ? Fixed(band.t30.reverbTimeSeconds, 3) : std::string("-"));
            out << "\n";
        }
        if (!o.output.empty())
        {
            SaveAudio(o.output, render.output, o.settings.sampleRate);
            out << "output written to " << o.output << "\n";
        }
        if (!o.report.empty())
        {
            WriteTextFile(o.report, FormatReport(description, o.settings, render, analysis.get(), late.get()));
            out << "report written to " << o.report << "\n";
        }
        if (!o.pictures.empty())
        {
            if (analysis == nullptr)
                err << "aurovane-host: pictures need an impulse response (--impulse or --analyse)\n";
            else
                for (const std::string& path :
                     SavePictures(o.pictures, render.output, o.settings.sampleRate, *analysis))
                    out << "picture written to " << path << "\n";
        }
        if (!o.saveState.empty())
        {
            WriteBinaryFile(o.saveState, plugin.GetState());
            out << "state saved to " << o.saveState << "\n";
        }
        if (!o.savePreset.empty())
        {
            SaveFxpPreset(plugin, vst2Plugin->UsesChunks(), description.name, o.savePreset);
            out << "preset saved to " << o.savePreset << "\n";
        }
        return 0;
    }
    catch (const ZException& e)
    {
        err << "aurovane-host: " << e.GetMessage().ToUTF8String() << "\n";
        return 1;
    }
}
