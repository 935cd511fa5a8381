#include "cli/CliOptions.h"
#include "settings/Texts.h"

#include "settings/DurationText.h"
#include "settings/ExportFormats.h"
#include "settings/ParameterLists.h"
#include "settings/ParameterTable.h"

#include <array>

namespace clop::cli
{

namespace
{
constexpr std::array<const char*, 6> formatNames{"wav-48k-24", "wav-48k-16", "wav-44k-16",
                                                 "mp3-320",    "mp3-192",    "mp3-128"};

// The flags that take no value; each also has a "--no-" form that switches it off.
constexpr std::array<const char*, 7> flagNames{"loop", "saddle", "separate", "start",
                                               "stop", "left",   "normalize"};

juce::String folded(const juce::String& text)
{
    juce::String out;
    const auto lower = text.toLowerCase();
    for (auto p = lower.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (juce::CharacterFunctions::isLetterOrDigit(c))
            out << juce::String::charToString(c);
    }
    return out;
}

bool isWholeNumber(const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly("0123456789");
}

// A name or an index into a list of names; extra spellings (the English texts) are accepted too.
std::optional<int> lookUp(const juce::String& text, const juce::StringArray& names,
                          const juce::StringArray& texts)
{
    if (isWholeNumber(text))
    {
        const int index = text.getIntValue();
        return text.length() < 4 && index < names.size() ? std::optional<int>(index) : std::nullopt;
    }
    const auto wanted = folded(text);
    for (int i = 0; i < names.size(); ++i)
        if (wanted == folded(names[i]) || (i < texts.size() && wanted == folded(texts[i])))
            return i;
    return std::nullopt;
}

template <size_t N> juce::StringArray toArray(const std::array<const char*, N>& names)
{
    juce::StringArray list;
    for (const auto* name : names)
        list.add(name);
    return list;
}

std::optional<double> numberFrom(const juce::String& key, const juce::String& text)
{
    const auto trimmed = text.trim();
    if (key == "duration" && trimmed.containsChar(':'))
        return parseDuration(trimmed);
    if (trimmed.isEmpty() || !trimmed.containsOnly("0123456789.-+eE"))
        return std::nullopt;
    const double value = trimmed.getDoubleValue();
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}
} // namespace

std::optional<int> gaitIndex(const juce::String& text)
{
    return lookUp(text, toArray(gaitNames), texts::gaits.items(false));
}

std::optional<int> surfaceIndex(const juce::String& text)
{
    if (folded(text) == "none")
        return -1;
    return lookUp(text, toArray(surfaceNames), texts::surfaces.items(false));
}

std::optional<int> characterIndex(const juce::String& text)
{
    auto names = texts::characters.items(false);
    names.removeRange(customCharacter, 1); // Custom is a state, not a preset one can choose
    return lookUp(text, names, {});
}

std::optional<int> modeIndex(const juce::String& text)
{
    return lookUp(text, toArray(transitionModeNames), texts::transitionModes.items(false));
}

std::optional<int> formatIndex(const juce::String& text)
{
    return lookUp(text, toArray(formatNames), exportFormatLabels(false));
}

juce::String formatName(int format)
{
    return formatNames[(size_t)juce::jlimit(0, 5, format)];
}

std::optional<juce::String> parseOptions(const juce::StringArray& args, CliOptions& options)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto value = [&]() -> std::optional<juce::String>
        {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        const auto need = [&](const char* what) { return arg + " needs " + what + "."; };

        const auto indexOption = [&](std::optional<int>& target,
                                     std::optional<int> (*look)(const juce::String&),
                                     const char* what) -> std::optional<juce::String>
        {
            const auto text = value();
            if (!text)
                return need(what);
            target = look(*text);
            if (!target)
                return "Unknown " + juce::String(what) + ": " + *text + " (see --list).";
            return std::nullopt;
        };

        std::optional<juce::String> error;
        if (arg == "-h" || arg == "--help")
            options.help = true;
        else if (arg == "--list")
            options.list = true;
        else if (arg == "--preset")
        {
            const auto text = value();
            if (!text)
                return need("a preset file");
            options.preset = *text;
        }
        else if (arg == "--gait")
            error = indexOption(options.gait, gaitIndex, "gait");
        else if (arg == "--surface")
            error = indexOption(options.surface, surfaceIndex, "surface");
        else if (arg == "--character")
            error = indexOption(options.character, characterIndex, "character");
        else if (arg == "--mode")
            error = indexOption(options.mode, modeIndex, "mode");
        else if (arg == "--format")
            error = indexOption(options.format, formatIndex, "format");
        else if (arg == "--seed")
        {
            const auto text = value();
            if (!text || !isWholeNumber(*text) || text->length() > 10 ||
                text->getLargeIntValue() > 0x7fffffff)
                return need("a seed from 0 to 2147483647");
            options.seed = text->getIntValue();
        }
        else if (arg == "--set")
        {
            const auto text = value();
            if (!text || !text->containsChar('='))
                return need("key=value");
            const auto key = text->upToFirstOccurrenceOf("=", false, false).trim();
            if (findParameter(key.toStdString()) == nullptr)
                return "Unknown setting: " + key + " (see --list).";
            const auto number = numberFrom(key, text->fromFirstOccurrenceOf("=", false, false));
            if (!number)
                return "Not a number: " + *text;
            options.settings.emplace_back(key, *number);
        }
        else if (arg == "--add")
        {
            int added = 0;
            while (i + 1 < args.size() && !args[i + 1].startsWith("--"))
                options.recordings.add(args[++i]), ++added;
            if (added == 0)
                return need("at least one audio file");
        }
        else if (arg == "--split")
            options.split = true;
        else if (arg == "--out" || arg == "-o")
        {
            const auto text = value();
            if (!text)
                return need("a folder or file name");
            options.out = *text;
        }
        else if (arg == "--variations")
        {
            const auto text = value();
            if (!text || !isWholeNumber(*text) || text->length() > 4 || text->getIntValue() < 1)
                return need("a count from 1 to 9999");
            options.variations = text->getIntValue();
        }
        else if (arg == "--plan-json")
        {
            const auto text = value();
            if (!text)
                return need("a file name");
            options.planJson = *text;
        }
        else if (arg == "--save-preset")
        {
            const auto text = value();
            if (!text)
                return need("a file name");
            options.savePreset = *text;
        }
        else if (arg.startsWith("--"))
        {
            const bool off = arg.startsWith("--no-");
            const auto name = arg.substring(off ? 5 : 2);
            if (!toArray(flagNames).contains(name))
                return "Unknown option: " + arg + " (see --help).";
            options.flags.emplace_back(name, !off);
        }
        else if (options.preset.isEmpty())
            options.preset = arg; // a bare file name is the preset to start from
        else
            return "Unexpected argument: " + arg + " (see --help).";

        if (error)
            return error;
    }
    return std::nullopt;
}

juce::String helpText()
{
    return R"(Usage: clopwright-render [PRESET.clopwright] [options]

Renders a clip of horse hooves with the same planner, samples and mixing as the Clopwright window and
writes it exactly as the window's Export button does. Without options it renders the Realistic walk on
dirt (8 s) with a fresh random seed into the current folder and prints the file's path.

Starting point
  PRESET, --preset FILE   start from a preset saved by the window or by --save-preset. Its sample list
                          is rebuilt by name from the built-in samples of its surface and the files given
                          with --add; a name that matches nothing is reported and left out.

Sound
  --gait NAME             walk, trot, canter or gallop (or 0-3); sets the gait's tempo, as the buttons do
  --surface NAME          dirt, grass, gravel, mud, sand, snow, stone, water, wood (or 0-8), or none to
                          use only recordings given with --add
  --character NAME        Clean, Realistic, "Light horse", "Heavy horse", "Sport horse", Young, Tired, Calm,
                          Aggressive, Cinematic (or 0-9); case, spaces and dashes do not matter
  --mode NAME             transitions: none, walk-trot, trot-canter, canter-gallop, walk-trot-canter,
                          custom (the full sequence), or 0-5; modes other than none set the starting gait
  --set KEY=VALUE         any numeric setting (see --list), snapped to its dial step and clamped to its
                          range as a dial would; repeatable. duration also takes m:ss.hh.
                          Setting a character key makes the character Custom.
  --seed N                the random seed, 0-2147483647 (default: the preset's, else a fresh one)
  --loop, --saddle, --separate, --start, --stop, --left, --normalize
                          switch a flag on: seamless loop, saddle layer, saddle as its own file, start
                          from rest, stop at end, left lead, normalise added recordings.
                          --no-loop, --no-saddle, ... switch it off (switching the saddle layer off also
                          clears --separate and the saddle solo and mute, as in the window)
  --add FILE...           add your own recordings (wav, aif, aiff, flac, mp3) after the built-in samples
  --split                 cut the added recordings into one sample per impact

Output
  --format NAME           wav-48k-24 (default), wav-48k-16, wav-44k-16, mp3-320, mp3-192, mp3-128 (or 0-5)
  --out PATH, -o PATH     an existing folder (or a path ending in /, created if needed): files get the
                          Export button's names, Clopwright-<gait>-<seed>.<ext>; any other path is a file
                          name whose extension is replaced by the format's. With --saddle --separate the
                          saddle layer goes into <name>-saddle.<ext> beside it.
  --variations N          render N clips with consecutive seeds; with a file name each gets -<seed>
  --plan-json FILE        write the planned events of every clip as JSON: hit times (seconds in the
                          written file, lead-in included), sample names, gains and the saddle events
  --save-preset FILE      save the settings actually used (after all options and snapping) as a preset
                          (extension .clopwright), to reproduce the render in the window or here

Information
  --list                  list surfaces, characters, modes, formats and every setting with its range
  -h, --help              this text

Options are applied in this order, whatever their order on the line: --add, preset, --surface,
--character, --gait, --mode, --set, flags, --seed, --format. The paths of the written files are printed
on standard output, one per line. Errors go to standard error with a non-zero exit status
(1: render, file or bank error; 2: bad command line).
)";
}

juce::String listText()
{
    juce::String text;
    const auto section =
        [&text](const char* title, const juce::StringArray& names, const juce::StringArray& texts)
    {
        text << title << "\n";
        for (int i = 0; i < names.size(); ++i)
            text << "  " << i << "  " << names[i].paddedRight(' ', 18) << texts[i] << "\n";
        text << "\n";
    };

    section("Gaits", toArray(gaitNames), texts::gaits.items(false));
    section("Surfaces", toArray(surfaceNames), texts::surfaces.items(false));
    auto characters = texts::characters.items(false);
    characters.removeRange(customCharacter, 1);
    section("Characters", characters, characters);
    section("Transition modes", toArray(transitionModeNames), texts::transitionModes.items(false));
    section("Formats", toArray(formatNames), exportFormatLabels(false));

    text << "Settings (--set KEY=VALUE)\n";
    text << "  " << juce::String("key").paddedRight(' ', 18) << juce::String("min").paddedLeft(' ', 8)
         << juce::String("max").paddedLeft(' ', 8) << juce::String("step").paddedLeft(' ', 8)
         << juce::String("default").paddedLeft(' ', 9) << "  label\n";
    for (const auto& [key, spec] : parameterTable())
    {
        auto label = dialLabel(key, false);
        if (label.isEmpty())
            label = key == "tempo" ? "Tempo (BPM)" : key == "duration" ? "Duration (s)" : "Volume (dB)";
        text << "  " << juce::String(key).paddedRight(' ', 18)
             << juce::String(spec.minimum).paddedLeft(' ', 8) << juce::String(spec.maximum).paddedLeft(' ', 8)
             << juce::String(spec.step).paddedLeft(' ', 8)
             << juce::String(spec.defaultValue).paddedLeft(' ', 9) << "  " << label << "\n";
    }
    return text;
}

} // namespace clop::cli
