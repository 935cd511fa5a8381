/*
 * Turns the command line into a CliOptions and supplies the help and listing texts. parseOptions
 * walks the arguments once from left to right, stores what it accepts and stops at the first
 * problem with a message for the user; rules between options are checked after the walk, so they
 * hold whatever the order on the line. Settings and flags are only collected here, in the order
 * given, and not applied to a clip. Numeric dial and loudness values pass through numberFrom,
 * which refuses text that is not wholly a number. The listing draws names and ranges from shared
 * tables where it can, while the help is fixed text that has to be kept in step by hand.
 */
#include "cli/CliOptions.h"
#include "settings/Texts.h"

#include "audio/output/SafeWrite.h"
#include "delivery/BatchShard.h"
#include "delivery/NameTemplate.h"
#include "settings/DurationText.h"
#include "settings/ExportFormats.h"
#include "settings/ParameterLists.h"
#include "settings/ParameterTable.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace clop::cli
{

namespace
{
// The flags that take no value; each also has a "--no-" form that switches it off.
constexpr std::array<const char*, 7> flagNames{"loop", "saddle", "separate", "start",
                                               "stop", "left",   "normalize"};

// ASCII digits only, so a sign, a space or an empty text is refused. The size is not limited here:
// the callers that read a seed or a count bound the length themselves before converting.
bool isWholeNumber(const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly("0123456789");
}

// Keeps the order of the names, so a position in the result is also the index in the source array;
// listText prints those positions.
template <size_t N> juce::StringArray toArray(const std::array<const char*, N>& names)
{
    juce::StringArray list;
    for (const auto* name : names)
        list.add(name);
    return list;
}

// A decimal number and nothing else: optional sign, digits with at most one point, an optional exponent.
// Anything the framework would read as a prefix or as zero ("e5", "1.5.5", "-") is refused.
std::optional<double> strictNumber(const juce::String& text)
{
    // The scan works on UTF-8 bytes. No byte of a multi-byte character equals an ASCII digit, sign
    // or point, so such a character stops the scan and fails the end check.
    const auto utf8 = text.toStdString();
    size_t i = 0;
    // Moves the shared position past a run of digits and returns how many there were, so that
    // callers can tell "no digits" from "some digits".
    const auto digitsFrom = [&utf8, &i]
    {
        const auto start = i;
        while (i < utf8.size() && utf8[i] >= '0' && utf8[i] <= '9')
            ++i;
        return i - start;
    };
    if (i < utf8.size() && (utf8[i] == '+' || utf8[i] == '-'))
        ++i;
    // Digits on both sides of the point are added up, so "5." and ".5" both pass with a count of
    // 1, while "." or a lone sign ends with 0 and is refused.
    auto mantissa = digitsFrom();
    if (i < utf8.size() && utf8[i] == '.')
    {
        ++i;
        mantissa += digitsFrom();
    }
    if (mantissa == 0)
        return std::nullopt;
    // Once an "e" is seen at least one digit must follow: "2e1" is 20, but "2e" and "2e+" are
    // refused.
    if (i < utf8.size() && (utf8[i] == 'e' || utf8[i] == 'E'))
    {
        ++i;
        if (i < utf8.size() && (utf8[i] == '+' || utf8[i] == '-'))
            ++i;
        if (digitsFrom() == 0)
            return std::nullopt;
    }
    // Whatever is left over makes the text invalid. For "1.5.5" the scan stops at the second
    // point, position 3 of 5, and the text is refused.
    if (i != utf8.size())
        return std::nullopt;
    // The form is already checked, so strtod cannot stop early on a stray character or accept
    // words such as "inf" or hexadecimal. A well-formed number can still be too large: "1e999"
    // becomes infinity and is refused here.
    const double value = std::strtod(utf8.c_str(), nullptr);
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// A number exactly as the help shows it, with nothing around it; a duration may also be m:ss.hh (or m:ss,hh),
// digits only.
std::optional<double> numberFrom(const juce::String& key, const juce::String& text)
{
    // Only the duration key may hold a colon. For other keys the text goes to strictNumber, which
    // refuses it at the colon.
    if (key == "duration" && text.containsChar(':'))
    {
        // The duration dial's reading: minutes ignored, "," as a decimal point; both parts must be numbers.
        const auto minutes = text.upToFirstOccurrenceOf(":", false, false);
        // The comma is replaced in this copy only, for the check; parseDuration is given the text
        // as typed. "0:08,5" splits into minutes "0", whole "08" and fraction "5".
        const auto seconds = text.fromFirstOccurrenceOf(":", false, false).replace(",", ".");
        const auto whole = seconds.upToFirstOccurrenceOf(".", false, false);
        const auto fraction = seconds.fromFirstOccurrenceOf(".", false, false);
        // A fraction is demanded only when there is a point: "1:30" passes and "1:30." is refused.
        // A second colon, as in "1:2:3", stays in the seconds part and fails the digits test.
        if (!isWholeNumber(minutes) || !isWholeNumber(whole) ||
            (seconds.containsChar('.') && !isWholeNumber(fraction)))
            return std::nullopt;
        return parseDuration(text);
    }
    return strictNumber(text);
}
} // namespace

// Turns a path as typed into a File: "-" stands for standard output, a leading "/" is absolute,
// and the rest is relative to the working directory. "~x" becomes "./~x", a file of that literal
// name in the current folder.
juce::File pathArgument(const juce::String& text)
{
    if (text == "-")
        return standardOutputFile();
    if (text.startsWithChar('/'))
        return juce::File(text);
    // The framework would expand a leading "~" itself; the shell has already done whatever it should.
    return juce::File::getCurrentWorkingDirectory().getChildFile(text.startsWithChar('~') ? "./" + text
                                                                                          : text);
}

// Returns the message to show, or nullopt when the whole line was accepted. After an error the
// options may be partly filled. When an option is repeated, a single value is overwritten by the
// later one, while settings, flags and recordings accumulate. --help and --list do not end the
// walk, so a bad argument after them is still an error.
std::optional<juce::String> parseOptions(const juce::StringArray& args, CliOptions& options)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Takes the next argument as this option's value and moves i past it, so the loop does not
        // meet it again as an option. A value may start with "-", which is what lets "--out -" and
        // "--loudness -23" work. At the end of the line i stays put and the result is empty.
        const auto value = [&]() -> std::optional<juce::String>
        {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        // arg is a reference bound before value() moves i, so it still names the option: "--seed
        // needs a seed from 0 to 2147483647."
        const auto need = [&](const char* what) { return arg + " needs " + what + "."; };
        // A file or folder argument: present and not empty (an empty name would silently mean "here").
        const auto pathValue = [&]() -> std::optional<juce::String>
        {
            auto text = value();
            return text && text->isNotEmpty() ? text : std::nullopt;
        };

        // Shared by the options whose value is looked up in a list: the look function turns the
        // text into an index or nothing. "--gait pony" gives "Unknown gait: pony (see --list)."
        // The target is assigned before the check, so a failed lookup leaves it empty even if an
        // earlier option had filled it.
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

        // Only the indexOption branches fill this; the others return their message directly. It is
        // tested once, after the chain of branches.
        std::optional<juce::String> error;
        // The arguments that may stand beside --scene, in both spellings where there are two. An
        // option left out of this list is refused with a scene, so a new output option that suits
        // scenes has to be added here as well.
        static const juce::StringArray sceneCompatible{"--out", "-o", "--name", "--no-clobber", "--format",
                                                       "--markers", "--plan-json", "--loudness", "--true-peak",
                                                       "--limit", "--bext", "--jobs", "--separate", "--no-separate", "--scene",
                                                       "-h", "--help", "--list"};
        // Noted whether or not a scene has been seen, because --scene may come later on the line;
        // the conflict is decided after the loop. Option values do not get here, since value() has
        // already stepped over them.
        if (!sceneCompatible.contains(arg))
            options.clipOptions.addIfNotAlreadyThere(arg.startsWith("-") ? arg : "a preset (" + arg + ")");
        if (arg == "-h" || arg == "--help")
            options.help = true;
        else if (arg == "--list")
            options.list = true;
        else if (arg == "--preset")
        {
            // Replaces a preset given earlier, by this option or as a bare name. A bare name that
            // comes after it is refused, because the preset is then no longer empty.
            const auto text = pathValue();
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
            // The length is tested first: ten digits fit easily into 64 bits, so the comparison
            // with 2147483647 is exact. 2147483648 fails on its value, and eleven characters fail
            // on length even when they are leading zeros.
            const auto text = value();
            if (!text || !isWholeNumber(*text) || text->length() > 10 ||
                text->getLargeIntValue() > 0x7fffffff)
                return need("a seed from 0 to 2147483647");
            options.seed = text->getIntValue();
        }
        else if (arg == "--set")
        {
            // Split at the first "=", so a further one lands in the value and fails as a number,
            // as does the empty value of "tempo=".
            const auto text = value();
            if (!text || !text->containsChar('='))
                return need("key=value");
            const auto key = text->upToFirstOccurrenceOf("=", false, false);
            // The key is checked before the number, so a misspelt key is reported as such even
            // when its value is bad too.
            if (findParameter(key.toStdString()) == nullptr)
                return "Unknown setting: " + key + " (see --list).";
            const auto number = numberFrom(key, text->fromFirstOccurrenceOf("=", false, false));
            if (!number)
                return "Not a number: " + *text;
            // Range and step are not checked here. A repeated key adds a second entry behind the
            // first instead of replacing it.
            options.settings.emplace_back(key, *number);
        }
        else if (arg == "--add")
        {
            // Files up to the next option: anything starting with "-" ends the list.
            int added = 0;
            while (i + 1 < args.size() && !args[i + 1].startsWith("-"))
            {
                // An empty name does not start with "-", so it would otherwise be taken as a file.
                if (args[i + 1].isEmpty())
                    return need("audio file names that are not empty");
                options.recordings.add(args[++i]), ++added;
            }
            // Counts the files of this --add alone, so a second --add without files is an error
            // even when the first one had some. The loop leaves i on the last file taken, and the
            // outer loop then moves on to the option that ended the list.
            if (added == 0)
                return need("at least one audio file");
        }
        else if (arg == "--split")
            options.split = true;
        else if (arg == "--out" || arg == "-o")
        {
            // Stored as typed, "-" included; nothing here looks at whether the path exists.
            const auto text = pathValue();
            if (!text)
                return need("a folder or file name");
            options.out = *text;
        }
        else if (arg == "--variations")
        {
            // The limit of four characters is what enforces the maximum of 9999 and keeps
            // getIntValue from overflowing. "10000" is refused, and so is "00012"; "0" fails the
            // last test.
            const auto text = value();
            if (!text || !isWholeNumber(*text) || text->length() > 4 || text->getIntValue() < 1)
                return need("a count from 1 to 9999");
            options.variations = text->getIntValue();
        }
        else if (arg == "--plan-json")
        {
            const auto text = pathValue();
            if (!text)
                return need("a file name");
            options.planJson = *text;
        }
        else if (arg == "--markers")
            options.markers = true;
        else if (arg == "--jobs")
        {
            // Checked in the same way as --variations; "0" is refused and not read as a wish for
            // the default number of workers.
            const auto text = value();
            if (!text || !isWholeNumber(*text) || text->length() > 4 || text->getIntValue() < 1)
                return need("a worker count from 1 to 9999");
            options.jobs = text->getIntValue();
        }
        else if (arg == "--loudness" || arg == "--true-peak")
        {
            // Both options take a decimal number and differ only in range, message and
            // destination, so one flag selects all three.
            const bool target = arg == "--loudness";
            const auto text = value();
            // No key is passed on, so the m:ss form of a duration is not accepted here and "1:30"
            // is refused.
            const auto number = text ? numberFrom({}, *text) : std::nullopt;
            // Both ends are included: -70 and -1 are valid loudness targets and 0 is a valid
            // ceiling, while a ceiling of 0.5 is refused. The help and the listing repeat these
            // numbers and have to change with them.
            const double low = target ? -70.0 : -20.0, high = target ? -1.0 : 0.0;
            if (!number || *number < low || *number > high)
                return need(target ? "a loudness from -70 to -1 LUFS" : "a ceiling from -20 to 0 dBTP");
            if (target)
                options.loudness = *number;
            else
                options.truePeak = *number;
        }
        else if (arg == "--limit")
            options.limit = true;
        else if (arg == "--no-clobber")
            options.noClobber = true;
        else if (arg == "--loop-points")
            options.loopPoints = true;
        else if (arg == "--bext")
            options.bext = true;
        else if (arg == "--name")
        {
            // Uses value() and not pathValue(), so an empty template is also left to
            // nameTemplateError to judge.
            const auto text = value();
            if (!text)
                return need("a file-name template");
            // Checked while parsing, so a faulty template is reported with its reason before a
            // clip is rendered.
            if (const auto problem = delivery::nameTemplateError(*text))
                return "--name " + *text + ": " + *problem;
            options.name = *text;
        }
        else if (arg == "--batch")
        {
            const auto text = pathValue();
            if (!text)
                return need("a manifest file");
            options.batch = *text;
        }
        else if (arg == "--shard")
        {
            // parseShard serves only as a check at this point; the text itself is stored.
            const auto text = value();
            if (!text || !delivery::parseShard(*text))
                return need("I/N with 0 <= I < N, such as 0/3");
            options.shard = *text;
        }
        else if (arg == "--scene")
        {
            const auto text = pathValue();
            if (!text)
                return need("a scene file");
            options.scene = *text;
        }
        else if (arg == "--save-preset")
        {
            const auto text = pathValue();
            if (!text)
                return need("a file name");
            options.savePreset = *text;
        }
        else if (arg.startsWith("--"))
        {
            // This branch must stay below the named options. "--no-clobber" starts with "--no-"
            // and would be read here as switching off a flag called "clobber", and "--limit" or
            // "--loop-points" would be refused as unknown flags.
            const bool off = arg.startsWith("--no-");
            // Drops the five characters of "--no-" or the two of "--": "--no-saddle" gives saddle
            // switched off and "--saddle" gives saddle switched on. A bare "--" leaves an empty
            // name and is refused.
            const auto name = arg.substring(off ? 5 : 2);
            if (!toArray(flagNames).contains(name))
                return "Unknown option: " + arg + " (see --help).";
            // Both entries are kept when a flag is given twice, as in "--loop --no-loop", in the
            // order typed.
            options.flags.emplace_back(name, !off);
        }
        else if (arg.startsWith("-"))
            return "Unknown option: " + arg + " (see --help).";
        else if (arg.isEmpty())
            return juce::String("Unexpected empty argument (see --help).");
        else if (options.preset.isEmpty())
            options.preset = arg; // a bare file name is the preset to start from
        else
            return "Unexpected argument: " + arg + " (see --help).";

        // Carries a failed list lookup out of the loop.
        if (error)
            return error;
    }
    // Tested after the loop so that "--limit --loudness -23" works as well as the other order.
    if (options.limit && !options.loudness)
        return juce::String("--limit needs --loudness.");
    // A shard is a share of a manifest's lines, so without --batch there is nothing to divide.
    if (options.shard.isNotEmpty() && options.batch.isEmpty())
        return juce::String("--shard needs --batch.");
    // Names the first clip option on the line: "--gait trot --scene a.clopscene" is refused with
    // "--gait". A bare preset appears as "a preset (name)".
    if (options.scene.isNotEmpty() && !options.clipOptions.isEmpty())
        return "--scene cannot be combined with " + options.clipOptions[0] +
               ": the scene file sets up its riders (see --help).";
    return std::nullopt;
}

// The names, ranges and defaults in this text are typed in and not read from the tables, so a
// change to an option, a limit or a list has to be made here too.
juce::String helpText()
{
    // A raw string: line breaks, quotes and backslashes are printed as they stand, and the text
    // starts right after the opening parenthesis so that no blank line comes first. A closing
    // parenthesis directly followed by a double quote would end the literal early.
    return R"(Usage: clopwright-render [PRESET.clopwright] [options]
       clopwright-render --scene SCENE.clopscene [output options]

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
                          range as a dial would; repeatable. Numbers are plain decimals
                          (1.5, -3, 2e1); anything else is an error. duration also takes m:ss.hh
                          and reads it as the duration dial does: only the seconds after the colon
                          count and the minutes are ignored (1:30 is 30 s, 0:08,5 is 8.5 s).
                          Setting a character key makes the character Custom.
  --seed N                the random seed, 0-2147483647 (default: the preset's, else a fresh one)
  --loop, --saddle, --separate, --start, --stop, --left, --normalize
                          switch a flag on: seamless loop, saddle layer, saddle as its own file, start
                          from rest, stop at end, left lead, normalise added recordings.
                          --no-loop, --no-saddle, ... switch it off (switching the saddle layer off also
                          clears --separate and the saddle solo and mute, as in the window)
  --add FILE...           add your own recordings (wav, aif, aiff, flac, mp3) after the built-in samples;
                          the list ends at the next argument that starts with -
  --split                 cut the added recordings into one sample per impact

Output
  --format NAME           wav-48k-24 (default), wav-48k-16, wav-44k-16, mp3-320, mp3-192, mp3-128 (or 0-5)
  --out PATH, -o PATH     an existing folder (or a path ending in /, created if needed): files get the
                          Export button's names, Clopwright-<gait>-<seed>.<ext>; any other path is a file
                          name whose extension is replaced by the format's. With --saddle --separate the
                          saddle layer goes into <name>-saddle.<ext> beside it. A name that starts
                          with a dot keeps it (.take gives .take.wav). "-" writes the one file to
                          standard output; a FIFO or device is written where it is, name unchanged.
  --variations N          render N clips with consecutive seeds; with a file name each gets -<seed>
  --jobs N                render the variations (and a batch's clips) on N workers at once (default: one
                          per core); the files are the same as with --jobs 1 and their paths are printed
                          in seed (and manifest) order
  --markers               footfall markers: in WAV files a cue point per hoof hit where its sample's onset
                          sounds, labelled with hoof and gait ("LF canter"), and per saddle movement
                          ("saddle walk"; in the saddle file when it is separate); for every format a label
                          file beside each audio file, <name>.txt (start, end, label, tab-separated,
                          seconds), as audio editors import it
  --loudness LUFS         normalise each clip to an integrated loudness (EBU R128), -70 to -1, with one
                          gain for the mix and its saddle file; the ceiling below can hold it back
  --true-peak DBTP        the true-peak ceiling for --loudness, -20 to 0 (default -1)
  --limit                 with --loudness: reach the target under the ceiling with a transparent
                          true-peak limiter (look-ahead, 4x oversampled peaks, one gain curve for the mix
                          and its saddle file) instead of holding the gain back; standard error reports the
                          gain and the largest reduction
  --name TEMPLATE         name the written files by a template (the extension follows): {gait}, {surface},
                          {character} (light-horse), {mode}, {seed}, {variation} (from 1), {duration}
                          (8.0), each with an optional zero-padded width, {seed:06}; {{ and }} are braces.
                          With --out, the files go into that folder
  --no-clobber            replace no existing file: the run is refused (exit 2) before anything is
                          written, and a file that appears meanwhile is not replaced either
  --loop-points           in loop-mode WAV files, a smpl chunk with one forward loop over the whole clip
  --bext                  a Broadcast Wave bext chunk in WAV files: gait, surface, character and seed,
                          "Clopwright" and its version, the date and time (UTC; SOURCE_DATE_EPOCH when set)
  --plan-json FILE        write every clip's plan as JSON, enough to render or analyse it again: the
                          settings, the sample list with its features, the lead-in, the planned and the
                          written length, every member the planner gives each hit and saddle event ("time"
                          in seconds of the written file, lead-in included; "planTime" the planner's own)
                          and, with --loudness, the loudness before and after (- for standard output)
  --save-preset FILE      save the settings actually used (after all options and snapping) as a preset
                          (extension .clopwright), to reproduce the render in the window or here

Every file is written completely or not at all: a new file appears, or an old one is replaced, only when
its whole content is on disk; an interrupted run (Ctrl+C, SIGTERM, SIGHUP) leaves no partial file behind.
Paths are taken as given (no ~ expansion). No two outputs may name the same file, and no output may be a
file that is read (the preset or a recording).

The paths of a batch are printed in seed order, each clip's label files after its audio. --loudness
reports every clip's loudness before and after on standard error, and while a batch renders on a
terminal a line there counts the clips done, the time elapsed and the time left.

Batches
  --batch FILE            render the clips of a manifest: one JSON object per line whose members are the
                          clip options above (gait, surface, character, mode, seed, set as an object of
                          dials, saddle, separate, start, stop, left, normalize, loop, format, markers,
                          loudness, limit, true-peak, loop-points, bext, variations, name, plan-json as a
                          name template for the line's own plan JSON). They apply over the command line's
                          options; a line without seed takes --seed (default 1) plus its index from 0. A
                          bad line refuses the whole manifest before anything renders (exit 1)
  --shard I/N             render only the lines whose index modulo N is I (I from 0): N machines each
                          render a disjoint part with the bytes of a single run

Scenes
  --scene FILE            render a scene (.clopscene, JSON) into one clip: one or more riders, each with
                          its clip options as members (gait, surface, character, mode, seed, set, saddle,
                          start, stop, left, normalize) or a "preset" file, an "offset" (s) into the scene
                          and a "gain" (dB); a "path" of surfaces over the rider's time ([{"at": 0,
                          "surface": "dirt"}, {"at": 6.5, "surface": "wood"}]); a "position" of key points
                          ({"at": 0, "azimuth": -80, "distance": 40}: degrees from -90 left to +90 right,
                          metres from 0.5 to 200), interpolated, with level, air absorption and, with
                          "doppler": true, pitch following the distance; and a "room" for the scene: none,
                          outdoor, street, stable or barn. A rider without seed takes the scene's "seed"
                          (default 1) plus its index from 0. Written like a clip, in any --format, with
                          --out, --name, --no-clobber, --markers ("R2 LF gallop wood"), --plan-json (every
                          rider's plans and each hit's surface, azimuth, distance and level), --loudness,
                          --true-peak, --limit, --bext, --separate (the saddle layer in its own file) and
                          --jobs (the threads of its render);
                          the default name is Clopwright-scene-<seed>.<ext>. Clip options (a preset,
                          --gait, --set, flags, --seed, --variations, --batch, ...) are refused beside it
                          (exit 2); a bad scene file is refused whole before anything is written (exit 1)

Information
  --list                  list surfaces, characters, modes, formats and every setting with its range
  -h, --help              this text

Options are applied in this order, whatever their order on the line: --add, preset, --surface,
--character, --gait, --mode, --set, flags, --seed, --format. The paths of the written files are printed
on standard output, one per line (on standard error when an output goes to standard output). Errors go
to standard error with a non-zero exit status (1: render, file or bank error, or standard output could not
be written; 2: bad command line; 128 + N: stopped by signal N).
)";
}

// Builds the text for --list. The number before each name is its position in the list, the form
// the help offers as an alternative to the name.
juce::String listText()
{
    juce::String text;
    // Names and descriptions are matched by position, so both arrays must have the same order. The
    // loop follows the names; JUCE returns an empty string for an index past the end, so a missing
    // description leaves a blank. Padding to 18 is a minimum: a longer name is not cut but pushes
    // its description to the right.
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
    // The Custom entry is taken out because it is not picked by name but results from changing a
    // character setting. The shortened list fills both columns, so they cannot get out of step.
    auto characters = texts::characters.items(false);
    characters.removeRange(customCharacter, 1);
    section("Characters", characters, characters);
    section("Transition modes", toArray(transitionModeNames), texts::transitionModes.items(false));
    juce::StringArray formats;
    // The six formats are the indices 0 to 5 that the help names; a further format needs a higher
    // bound here to be listed.
    for (int f = 0; f < 6; ++f)
        formats.add(formatName(f));
    section("Formats", formats, exportFormatLabels(false));

    // The label patterns are written out by hand, so they have to follow the code that names the
    // markers.
    text << "Markers (--markers)\n"
         << "  hoof hits         LF, RF, LH, RH (left or right, fore or hind) and the gait: \"LF canter\"\n"
         << "  saddle movements  \"saddle \" and the gait: \"saddle walk\" (regions over the slice played)\n"
         << "  label file        <audio name>.txt beside each audio file: start, end, label (seconds)\n\n";
    // The rooms and limits are typed in here and again in the help; both have to follow the scene
    // format when it changes.
    text << "Scenes (--scene FILE)\n"
         << "  rooms             none, outdoor, street, stable, barn\n"
         << "  azimuth           -90 (left) ... +90 (right) degrees\n"
         << "  distance          0.5 ... 200 m (level relative to 1 m)\n"
         << "  markers           the rider, hoof, gait and surface: \"R2 LF gallop wood\"\n\n";
    // The same limits as in the --loudness and --true-peak branch of parseOptions, repeated by
    // hand.
    text << "Loudness (--loudness LUFS, --true-peak DBTP)\n"
         << "  --loudness        -70 ... -1 LUFS, EBU R128 integrated loudness of the mix\n"
         << "  --true-peak       -20 ... 0 dBTP, default -1\n\n";
    text << "Settings (--set KEY=VALUE)\n";
    // The widths 18, 8, 8, 8 and 9 must match those used for the rows below, or the headings no
    // longer stand over their columns.
    text << "  " << juce::String("key").paddedRight(' ', 18) << juce::String("min").paddedLeft(' ', 8)
         << juce::String("max").paddedLeft(' ', 8) << juce::String("step").paddedLeft(' ', 8)
         << juce::String("default").paddedLeft(' ', 9) << "  label\n";
    // Each entry of the parameter table gets a row, so a setting added there is listed without a
    // change here.
    for (const auto& [key, spec] : parameterTable())
    {
        // A setting without a dial label gets one here: tempo and duration by key, and what
        // remains is called the volume. A new setting that has no dial label needs its own case,
        // or it would be listed as "Volume (dB)".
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
