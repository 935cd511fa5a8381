/*
 * Turns a scene's JSON text into a Scene or a one-line reason for refusing it. readSceneFile
 * checks and reads the file, readScene parses the text, and readSceneObject walks the result,
 * calling readRider for each rider. A rider's clip options go through the batch manifest reader,
 * while its scene-only members are read here. The helpers stop at the first bad value by throwing
 * a Refusal that carries the member's path, and readScene catches it and puts the file name in
 * front.
 */
#include "scene/SceneFile.h"

#include "delivery/BatchManifest.h"
#include "delivery/OptionNames.h"
#include "delivery/StrictJson.h"
#include "presets/PresetFile.h"
#include "settings/ParameterDefaults.h"
#include "settings/ParameterLists.h"
#include "settings/ParameterOps.h"
#include "settings/ParameterTable.h"

#include <fcntl.h>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>

namespace clop::scene
{
namespace
{

constexpr int mostRiders = 64;
constexpr int mostKeyPoints = 4096;

// A refusal travels as an exception from wherever it is found, so no half-read scene survives it.
struct Refusal
{
    juce::String where;
    juce::String what;
};

[[noreturn]] void refuse(const juce::String& where, const juce::String& what)
{
    throw Refusal{where, what};
}

// A var converts text and booleans to numbers without complaint, so the type is tested first. The
// finite test matters to numberIn: NaN is neither below the low bound nor above the high one and
// would pass both comparisons.
bool isNumber(const juce::var& value)
{
    return (value.isInt() || value.isInt64() || value.isDouble()) && std::isfinite((double)value);
}

double numberIn(const juce::var& value, double low, double high, const juce::String& unit,
                const juce::String& where)
{
    if (!isNumber(value) || (double)value < low || (double)value > high)
        refuse(where, "a number from " + juce::String(low) + " to " + juce::String(high) + unit);
    return (double)value;
}

// The reference points at the object held by the var, so the parsed tree has to stay alive while
// it is used.
juce::DynamicObject& objectAt(const juce::var& value, const juce::String& where, const juce::String& example)
{
    auto* object = value.getDynamicObject();
    if (object == nullptr || value.isArray())
        refuse(where, "an object, " + example);
    return *object;
}

// Refuses an empty list as well as a value that is no list, so readers can rely on a first entry:
// readRider takes rider.path.front() without a test.
const juce::Array<juce::var>& arrayAt(const juce::var& value, const juce::String& where, int most,
                                      const juce::String& example)
{
    const auto* array = value.getArray();
    if (array == nullptr || array->isEmpty())
        refuse(where, "a list of one or more, " + example);
    if (array->size() > most)
        refuse(where, "at most " + juce::String(most) + " entries");
    return *array;
}

// Stops at the first member not listed, so that a misspelt name is reported instead of being
// silently ignored.
void onlyMembers(juce::DynamicObject& object, const juce::StringArray& allowed, const juce::String& where)
{
    for (const auto& [key, value] : object.getProperties())
        if (!allowed.contains(key.toString()))
            refuse(where + "." + key.toString(), "unknown member (expected " + allowed.joinIntoString(", ") + ")");
}

// Members of a rider that only a scene has; the rest are clip options.
const juce::StringArray sceneMembers{"preset", "offset", "gain", "path", "position", "doppler"};
// Clip options that belong to the scene's file as a whole, given on the command line.
const juce::StringArray fileOptions{"loop",   "separate",    "format", "markers",    "loudness", "limit",
                                    "true-peak", "loop-points", "bext", "variations", "name",     "plan-json"};

std::vector<PathSegment> readPath(const juce::var& value, const juce::String& where)
{
    std::vector<PathSegment> path;
    const auto& items = arrayAt(value, where, mostKeyPoints, "[{\"at\": 0, \"surface\": \"dirt\"}]");
    for (int i = 0; i < items.size(); ++i)
    {
        const auto here = where + "[" + juce::String(i) + "]";
        auto& object = objectAt(items[i], here, "{\"at\": 6.5, \"surface\": \"wood\"}");
        onlyMembers(object, {"at", "surface"}, here);
        if (!object.hasProperty("at") || !object.hasProperty("surface"))
            refuse(here, "needs both \"at\" and \"surface\"");
        PathSegment segment;
        segment.at = numberIn(object.getProperty("at"), 0.0, 300.0, " s", here + ".at");
        const auto surface = object.getProperty("surface");
        const auto index = surface.isString() ? delivery::surfaceIndex(surface.toString()) : std::nullopt;
        if (!index || *index < 0)
            refuse(here + ".surface", "unknown surface \"" + surface.toString() + "\" (see --list)");
        segment.surface = *index;
        // Times must strictly rise, so equal ones are refused too: with 0, 6.5 and 6.5 the refusal
        // names path[2].at.
        if (!path.empty() && !(segment.at > path.back().at))
            refuse(here + ".at", "later than the segment before it");
        path.push_back(segment);
    }
    return path;
}

std::vector<PositionKey> readPosition(const juce::var& value, const juce::String& where)
{
    std::vector<PositionKey> keys;
    const auto& items =
        arrayAt(value, where, mostKeyPoints, "[{\"at\": 0, \"azimuth\": -80, \"distance\": 40}]");
    for (int i = 0; i < items.size(); ++i)
    {
        const auto here = where + "[" + juce::String(i) + "]";
        auto& object = objectAt(items[i], here, "{\"at\": 5, \"azimuth\": 0, \"distance\": 3}");
        onlyMembers(object, {"at", "azimuth", "distance"}, here);
        if (!object.hasProperty("at"))
            refuse(here, "needs \"at\"");
        // A key that omits azimuth or distance takes the struct's defaults, 0 degrees and 1 m, not
        // the values of the key before it. After azimuth -80 at 40 m, {"at": 5} means straight
        // ahead at 1 m.
        PositionKey key;
        key.at = numberIn(object.getProperty("at"), 0.0, 300.0, " s", here + ".at");
        if (object.hasProperty("azimuth"))
            key.azimuth = numberIn(object.getProperty("azimuth"), -90.0, 90.0, " degrees", here + ".azimuth");
        if (object.hasProperty("distance"))
            key.distance = numberIn(object.getProperty("distance"), 0.5, 200.0, " m", here + ".distance");
        if (!keys.empty() && !(key.at > keys.back().at))
            refuse(here + ".at", "later than the key point before it");
        keys.push_back(key);
    }
    return keys;
}

ParameterSet presetSettings(const juce::var& value, const juce::File& folder, const juce::String& where)
{
    if (!value.isString() || value.toString().isEmpty())
        refuse(where, "a preset file's path");
    // A relative path is resolved against folder, while an absolute one stands as given.
    const auto file = folder.getChildFile(value.toString());
    const auto bytes = readPresetFileBytes(file);
    if (!bytes)
        refuse(where, file.getFullPathName() + ": not a readable regular file of at most 1 MiB");
    const auto text = juce::String::createStringFromData(bytes->getData(), (int)bytes->getSize());
    // Stays empty both when the text does not parse and when the JSON is no preset, so the two
    // share one refusal.
    std::optional<ParameterSet> settings;
    if (const auto json = parsePresetJson(text))
        settings = presetSettingsFromJson(*json);
    if (!settings)
        refuse(where, file.getFullPathName() + ": not a preset file");
    return *settings;
}

std::optional<ParameterFlag> flagNamed(const juce::String& name)
{
    static const std::pair<const char*, ParameterFlag> flags[] = {
        {"saddle", ParameterFlag::saddle}, {"start", ParameterFlag::start}, {"stop", ParameterFlag::stop},
        {"left", ParameterFlag::left},     {"normalize", ParameterFlag::normalize}};
    for (const auto& [flagName, flag] : flags)
        if (name == flagName)
            return flag;
    return std::nullopt;
}

// Builds the rider in layers, later ones writing over earlier ones: preset or defaults, surface,
// character, gait, mode, dials, flags, seed. Dials come after character, gait and mode so that the
// values given by hand stand. The scene-only members follow, and a path then sets the terrain once
// more.
Rider readRider(const juce::var& value, int index, int sceneSeed, const juce::File& folder)
{
    const auto where = "riders[" + juce::String(index) + "]";
    auto& object = objectAt(value, where, "{\"gait\": \"gallop\", \"offset\": 0, ...}");

    // The clip options are read exactly as a batch line reads them, so they mean the same in both.
    auto options = std::make_unique<juce::DynamicObject>();
    for (const auto& [key, member] : object.getProperties())
    {
        const auto name = key.toString();
        if (fileOptions.contains(name))
            refuse(where + "." + name, "not a rider's option: give it for the whole scene on the command line");
        // A name in neither list goes on to the manifest reader, so a new scene-only member has to
        // be added to sceneMembers or it would be taken for a clip option.
        if (!sceneMembers.contains(name))
            options->setProperty(key, member);
    }
    // The manifest is read by lines, so the options are written without line breaks. release()
    // passes the object to the var, which then owns it.
    const auto line = juce::JSON::toString(juce::var(options.release()), true);
    // Added as unsigned and masked to 31 bits, so the sum cannot overflow or turn negative: scene
    // seed 1 gives 1, 2, 3 and so on, and 2147483647 gives the second rider 0.
    const auto seedOfRider = (int)(((unsigned)sceneSeed + (unsigned)index) & 0x7fffffffu);
    const auto manifest = delivery::readManifest(line, "", seedOfRider);
    if (!manifest.ok())
    {
        // Drops the message up to the batch line number, which means nothing in a scene, since
        // where already names the rider. If that marker is absent the result is empty and the
        // whole message is used.
        const auto reason = manifest.error.fromFirstOccurrenceOf(": line 1: ", false, false);
        refuse(where, reason.isEmpty() ? manifest.error : reason);
    }
    const auto& clip = manifest.clips.front();

    Rider rider;
    auto& settings = rider.settings;
    settings = object.hasProperty("preset") ? presetSettings(object.getProperty("preset"), folder, where + ".preset")
                                            : makeDefaultParameterSet();
    // Without a preset a rider starts on surface 0, so it may leave out both surface and path. A
    // preset's negative terrain is kept, and is refused further down unless something replaces it.
    if (!object.hasProperty("preset"))
        settings.terrain = 0;
    if (clip.surface)
        settings.terrain = *clip.surface;
    if (clip.character)
        applyCharacter(settings, *clip.character);
    if (clip.gait)
        selectGait(settings, *clip.gait);
    if (clip.mode)
        selectTransitionMode(settings, *clip.mode);
    for (const auto& [key, dial] : clip.settings)
        setParameterValue(settings, key.toStdString(),
                          snapToDialGrid(*findParameter(key.toStdString()), dial));
    // Toggling only on a difference lets "saddle": true leave a preset's saddle on; an
    // unconditional toggle would switch it off.
    for (const auto& [name, on] : clip.flags)
        if (const auto flag = flagNamed(name); flag && flagOf(settings, *flag) != on)
            toggleFlag(settings, *flag);
    settings.seed = clip.seed;
    settings.loop = false; // a rider's clip is placed in the scene's time line, never looped
    settings.separate = false;

    if (object.hasProperty("offset"))
        rider.offset = numberIn(object.getProperty("offset"), 0.0, 300.0, " s", where + ".offset");
    if (object.hasProperty("gain"))
        rider.gainDb = numberIn(object.getProperty("gain"), -100.0, 24.0, " dB", where + ".gain");
    if (object.hasProperty("doppler"))
    {
        const auto doppler = object.getProperty("doppler");
        if (!doppler.isBool())
            refuse(where + ".doppler", "true or false");
        rider.doppler = (bool)doppler;
    }
    if (object.hasProperty("path"))
    {
        if (clip.surface)
            refuse(where + ".surface", "give either \"surface\" or \"path\"");
        rider.path = readPath(object.getProperty("path"), where + ".path");
        // Keeps terrain equal to the surface of the first segment. The other branch keeps the same
        // rule by building a one-segment path from terrain.
        settings.terrain = rider.path.front().surface;
    }
    else
    {
        if (settings.terrain < 0)
            refuse(where, "needs a surface or a path");
        rider.path = {{0.0, settings.terrain}};
    }
    // Without key points the rider stays straight ahead at 1 m throughout, as a single key holds
    // before and after its time.
    rider.position = object.hasProperty("position")
                         ? readPosition(object.getProperty("position"), where + ".position")
                         : std::vector<PositionKey>{PositionKey{}};
    return rider;
}

Scene readSceneObject(const juce::var& parsed, const juce::File& folder)
{
    auto& object = objectAt(parsed, "scene", "{\"riders\": [...], \"room\": \"none\"}");
    onlyMembers(object, {"riders", "room", "seed"}, "scene");
    Scene scene;
    // The seed is read before the riders, wherever it stands in the text, because readRider
    // derives each rider's default seed from it.
    if (object.hasProperty("seed"))
    {
        const auto seed = object.getProperty("seed");
        // Compared as int64 before narrowing, since 4294967297 cut down to an int would pass as 1.
        // A value held as a double is refused.
        if (!(seed.isInt() || seed.isInt64()) || (juce::int64)seed < 0 ||
            (juce::int64)seed > std::numeric_limits<int>::max())
            refuse("seed", "a whole number from 0 to 2147483647");
        scene.seed = (int)(juce::int64)seed;
    }
    if (object.hasProperty("room"))
    {
        const auto room = object.getProperty("room").toString();
        bool known = false;
        // The index is cast straight to Room, so roomNames must keep the order of the enum:
        // "stable" is entry 3 and Room::stable is 3.
        for (int i = 0; i < (int)std::size(roomNames); ++i)
            if (object.getProperty("room").isString() && room == roomNames[i])
            {
                scene.room = (Room)i;
                known = true;
            }
        if (!known)
            refuse("room", "unknown room \"" + room + "\" (none, outdoor, street, stable or barn)");
    }
    if (!object.hasProperty("riders"))
        refuse("scene", "needs \"riders\": [...]");
    const auto& riders = arrayAt(object.getProperty("riders"), "riders", mostRiders, "[{\"gait\": \"gallop\"}]");
    for (int i = 0; i < riders.size(); ++i)
        scene.riders.push_back(readRider(riders[i], i, scene.seed, folder));
    return scene;
}

// "column 17" of the whole text as a line and a column of that line.
juce::String placeOf(const juce::String& text, const juce::String& parserMessage)
{
    if (!parserMessage.startsWith("column "))
        return parserMessage;
    const int column = parserMessage.fromFirstOccurrenceOf("column ", false, false).getIntValue();
    const auto what = parserMessage.fromFirstOccurrenceOf(": ", false, false);
    int line = 1, lineStart = 0;
    auto p = text.getCharPointer();
    for (int i = 0; i < column - 1 && !p.isEmpty(); ++i, ++p)
        if (*p == '\n')
        {
            ++line;
            lineStart = i + 1;
        }
    return "line " + juce::String(line) + ", column " + juce::String(column - lineStart) + ": " + what;
}

} // namespace

SceneReadResult readScene(const juce::String& text, const juce::String& fileName, const juce::File& folder)
{
    auto body = text;
    if (body.startsWithChar((juce::juce_wchar)0xfeff))
        body = body.substring(1);
    juce::var parsed;
    if (const auto result = delivery::parseStrictJson(body, parsed); result.failed())
        return {std::nullopt, fileName + ": not JSON: " + placeOf(body, result.getErrorMessage())};
    try
    {
        return {readSceneObject(parsed, folder), {}};
    }
    catch (const Refusal& refusal)
    {
        return {std::nullopt, fileName + ": " + refusal.where + ": " + refusal.what};
    }
}

SceneReadResult readSceneFile(const juce::File& file)
{
    const auto name = file.getFullPathName();
    // stat comes first so that a missing file, a non-regular one and an oversized one each get
    // their own message; the read below reports a failure only by returning nothing.
    struct stat info = {};
    if (stat(name.toRawUTF8(), &info) != 0)
        return {std::nullopt, name + ": " + juce::String::fromUTF8(std::strerror(errno))};
    if (!S_ISREG(info.st_mode))
        return {std::nullopt, name + ": not a regular file"};
    if (info.st_size > maximumPresetFileBytes)
        return {std::nullopt, name + ": larger than 1 MiB"};
    // Opened without blocking, and checked again on the open file, in case something was swapped in.
    const auto bytes = readPresetFileBytes(file);
    if (!bytes)
        return {std::nullopt, name + ": cannot be read (a regular file of at most 1 MiB)"};
    // Preset paths inside the scene are taken relative to the scene file's own folder.
    return readScene(juce::String::createStringFromData(bytes->getData(), (int)bytes->getSize()), name,
                     file.getParentDirectory());
}

} // namespace clop::scene
