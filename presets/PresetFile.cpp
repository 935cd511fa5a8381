/*
 * Turns settings and sample names into JSON text on disk and back again. Saving builds one object
 * from the parameter table, the selections and the flags, and hands its text to writeFileSafely.
 * Loading goes through four stages, each with its own failure status: a bounded read of the bytes,
 * a strict parse, a shape check with clamping, and a rebuild of the sample list. Samples are
 * stored by name alone, so a load resolves them against the surface's built-ins and the caller's
 * current samples. Results come back as outcome values, and the caller's own list is only read.
 */
#include "presets/PresetFile.h"
#include "settings/ParameterDefaults.h"

#include "audio/output/NativePath.h"
#include "audio/output/SafeWrite.h"
#include "audio/sources/SoundBank.h"
#include "presets/StrictJson.h"
#include "settings/ParameterTable.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace clop
{

namespace
{
// JUCE's conversion reads exponent digits into 32 bits without checks.
constexpr int maximumExponentDigits = 9;

bool isDigit(juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

// Counts the digits of a run starting at p, ignoring leading zeros, and moves p past it.
int significantDigits(juce::String::CharPointerType& p)
{
    // Leading zeros do not count because they add nothing to the value: "007" gives 1, "100" gives
    // 3 and "000" gives 0.
    int count = 0;
    for (; isDigit(*p); ++p)
        if (count > 0 || *p != '0')
            ++count;
    return count;
}

// The framework's reading of a text as a number, except that an exponent too long to read gives NaN.
double stringToNumber(const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == 'e' || c == 'E')
        {
            if (*p == '+' || *p == '-')
                ++p;
            // "1e0000000005" has one significant digit and is converted, while "1e1234567890" has
            // ten and gives NaN, which the callers turn into a default or 0.
            if (significantDigits(p) > maximumExponentDigits)
                return std::numeric_limits<double>::quiet_NaN();
        }
    }
    return text.getDoubleValue();
}

// A member read as a number the way the framework converts values (absent or non-numeric reads as 0).
double numberOf(const juce::var& value)
{
    // Text goes through the exponent check first, so a quoted "12" still reads as 12. Booleans
    // read as 1 or 0.
    if (value.isString())
        return stringToNumber(value.toString());
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return (double)value;
    return 0.0;
}

// A member read as an integer: fractions truncated toward zero, saturated to the 32-bit range.
int integerOf(const juce::var& value)
{
    if (value.isInt())
        return (int)value;
    const double number = numberOf(value);
    if (std::isnan(number))
        return 0;
    // The limits are applied before the cast, since casting a double outside int's range is
    // undefined. So 2.9 gives 2, -2.9 gives -2 and 3000000000 gives 2147483647.
    return (int)juce::jlimit((double)std::numeric_limits<int>::min(), (double)std::numeric_limits<int>::max(),
                             std::trunc(number));
}

// Values below 1 can print with up to 20 decimals in JUCE's shortest round-trip form; cap them at 15.
double withAtMost15Decimals(double value)
{
    if (std::abs(value) >= 1.0 || !std::isfinite(value))
        return value;
    // Scaling by ten to the fifteenth, rounding and scaling back drops the later digits:
    // 0.12345678901234567 becomes 0.123456789012346.
    return std::round(value * 1.0e15) / 1.0e15;
}

PresetLoadOutcome failure(PresetLoadStatus status, const juce::String& detail)
{
    PresetLoadOutcome outcome;
    outcome.status = status;
    outcome.failureDetail = detail;
    return outcome;
}

void setReason(juce::String* reason, const juce::String& text)
{
    // Callers pass their optional pointer straight through, so null simply means that nobody wants
    // the text.
    if (reason != nullptr)
        *reason = text;
}
} // namespace

juce::File presetFileFor(const juce::File& chosen)
{
    return targetWithExtension(chosen, presetExtension);
}

int normalisedSeed(int seed)
{
    // Clears the top bit instead of taking the absolute value: 5 stays 5, -1 becomes 2147483647
    // and the smallest int becomes 0. Applying it twice changes nothing more.
    return seed & 0x7fffffff;
}

std::optional<juce::MemoryBlock> readPresetFileBytes(const juce::File& file, juce::String* reason)
{
    // Opened without blocking so that a FIFO with no writer cannot hang the caller; the checks then run on
    // the open file itself, so nothing can be swapped in between.
    const int fd = open(nativePathOf(file).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
    {
        setReason(reason, juce::String::fromUTF8(std::strerror(errno)));
        return std::nullopt;
    }
    std::optional<juce::MemoryBlock> bytes;
    struct stat info = {};
    const bool isFile = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // Set ahead of the checks so that both size refusals below share it. It is therefore filled in
    // even when the read succeeds, and means something only when no bytes are returned.
    setReason(reason, !isFile ? "not a regular file" : "larger than 1 MiB");
    if (isFile && info.st_size <= maximumPresetFileBytes)
    {
        // One byte more than the limit, so that a file which grew after fstat shows itself: a
        // total of 1048577 can only mean that it is too large.
        juce::MemoryBlock block((size_t)maximumPresetFileBytes + 1);
        size_t total = 0;
        bool ok = true;
        // read() may return fewer bytes than asked for, so it is repeated until the end of the
        // file or a full buffer.
        while (total < block.getSize())
        {
            const auto got = read(fd, static_cast<char*>(block.getData()) + total, block.getSize() - total);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
            {
                // Zero is the end of the file and counts as success; a negative result is a real
                // error, as an interrupted call was already retried above.
                ok = got == 0;
                break;
            }
            total += (size_t)got;
        }
        if (!ok)
            setReason(reason, juce::String::fromUTF8(std::strerror(errno)));
        if (ok && total <= (size_t)maximumPresetFileBytes) // a file that grew past the limit is refused too
        {
            // Trims the block to the bytes actually read, so that the unused tail is not decoded
            // as text.
            block.setSize(total);
            bytes = std::move(block);
        }
    }
    close(fd);
    return bytes;
}

juce::String presetText(const ParameterSet& settings, const SampleList& samples)
{
    auto* object = new juce::DynamicObject();
    // The var takes shared ownership of the object, which keeps the raw pointer used below valid
    // until this function returns.
    const juce::var root(object);

    for (const auto& [key, spec] : parameterTable())
    {
        const auto found = settings.values.find(key);
        // A key absent from the settings is written with its table default, so the file holds a
        // member for every table entry.
        const double value = found != settings.values.end() ? found->second : spec.defaultValue;
        object->setProperty(juce::Identifier(key.c_str()), withAtMost15Decimals(value));
    }

    object->setProperty("gait", settings.gait);
    object->setProperty("terrain", settings.terrain);
    object->setProperty("character", settings.character);
    object->setProperty("mode", settings.mode);
    object->setProperty("format", settings.format);
    object->setProperty("seed", settings.seed);
    object->setProperty("loop", settings.loop);
    object->setProperty("saddle", settings.saddle);
    object->setProperty("separate", settings.separate);
    object->setProperty("left", settings.left);
    object->setProperty("start", settings.start);
    object->setProperty("stop", settings.stop);
    object->setProperty("normalize", settings.normalize);
    object->setProperty("hm", settings.hm);
    object->setProperty("hs", settings.hs);
    object->setProperty("sm", settings.sm);
    object->setProperty("ss", settings.ss);

    juce::Array<juce::var> names;
    for (const auto& sample : samples)
        if (sample != nullptr)
            names.add(sample->name);
    object->setProperty("samples", names);

    // The multi-line layout uses the platform-independent CR LF that JUCE writes for new lines.
    return juce::JSON::toString(root, false, 15);
}

PresetSaveOutcome savePresetFile(const juce::File& chosen, const ParameterSet& settings,
                                 const SampleList& samples)
{
    // Starts as failed with the target already filled in, so an early return still tells the
    // caller which file was meant.
    PresetSaveOutcome outcome{PresetSaveStatus::failed, presetFileFor(chosen), {}};
    if (isFolderNatively(chosen))
    {
        // A folder's name with the extension would land beside it, in its parent.
        outcome.failureDetail = chosen.getFullPathName() + ": is a folder";
        return outcome;
    }
    try
    {
        // Every line end CR LF, whatever the JSON writer produced.
        const auto text = presetText(settings, samples).replace("\r\n", "\n").replace("\n", "\r\n");
        const auto result = writeFileSafely(outcome.file, text);
        if (result.wasOk())
            outcome.status = PresetSaveStatus::saved;
        outcome.failureDetail = result.getErrorMessage();
    }
    catch (...)
    {
        outcome.status = PresetSaveStatus::failed;
    }
    return outcome;
}

std::optional<juce::var> parsePresetJson(const juce::String& text, juce::String* reason)
{
    auto parsed = parseStrictJson(text);
    if (!parsed.value)
        setReason(reason, parsed.describe());
    return parsed.value;
}

// Tests the same conditions as presetSettingsFromJson, so whenever that returns nothing this has a
// text to explain it. Keep the two in step.
juce::String presetShapeProblem(const juce::var& json)
{
    if (json.getDynamicObject() == nullptr || json.isArray())
        return "not a JSON object";
    if (!json.getDynamicObject()->hasProperty("tempo"))
        return "no tempo member";
    return {};
}

std::optional<ParameterSet> presetSettingsFromJson(const juce::var& json)
{
    auto* object = json.getDynamicObject();
    if (object == nullptr || json.isArray() || !object->hasProperty("tempo"))
        return std::nullopt;

    auto settings = makeDefaultParameterSet();

    for (const auto& [key, spec] : parameterTable())
    {
        const juce::Identifier id(key.c_str());
        // An absent key must be skipped here, because numberOf would read it as 0 and the clamp
        // would then replace the default.
        if (!object->hasProperty(id))
            continue;
        const double value = numberOf(object->getProperty(id));
        if (!std::isnan(value)) // NaN cannot be clamped; it leaves the default like a missing key
            settings.values[key] = juce::jlimit(spec.minimum, spec.maximum, value);
    }

    // A missing member reads as 0 or false here, so selections and flags do not keep their
    // defaults as the table values above do.
    const auto integer = [object](const char* name) { return integerOf(object->getProperty(name)); };
    const auto flag = [object](const char* name) { return (bool)object->getProperty(name); };

    settings.gait = juce::jlimit(0, 3, integer("gait"));
    const int terrain = integer("terrain");
    // Every negative number becomes -1, which readPreset takes as no surface to load; 12 becomes
    // 8, the last surface.
    settings.terrain = terrain < 0 ? -1 : juce::jmin(terrain, 8);
    settings.character = juce::jlimit(0, 10, integer("character"));
    settings.mode = juce::jlimit(0, 5, integer("mode"));
    settings.format = juce::jlimit(0, 5, integer("format"));
    // Saturation comes before the sign bit is dropped, so 3000000000 becomes 2147483647 rather
    // than wrapping to another seed.
    settings.seed = normalisedSeed(integer("seed"));
    settings.loop = flag("loop");
    settings.saddle = flag("saddle");
    settings.separate = flag("separate");
    settings.left = flag("left");
    settings.start = flag("start");
    settings.stop = flag("stop");
    settings.normalize = flag("normalize");
    settings.hm = flag("hm");
    settings.hs = flag("hs");
    settings.sm = flag("sm");
    settings.ss = flag("ss");
    return settings;
}

PresetLoadOutcome readPreset(const juce::String& text, const SampleList& currentSamples,
                             const SurfaceSamplesSource& builtIns)
{
    try
    {
        juce::String reason;
        const auto json = parsePresetJson(text, &reason);
        if (!json)
            return failure(PresetLoadStatus::notJson, reason);
        auto settings = presetSettingsFromJson(*json);
        if (!settings)
            return failure(PresetLoadStatus::notPreset, presetShapeProblem(*json));

        SampleList pool;
        // Without a surface the pool holds only the caller's own samples, and no source is needed.
        if (settings->terrain >= 0)
        {
            if (!builtIns)
                return failure(PresetLoadStatus::samplesUnavailable, "no built-in samples to load");
            pool = builtIns(settings->terrain, settings->normalize);
        }
        // The caller's built-ins are left out, since those of the loaded surface, made with the
        // loaded normalise flag, take their place.
        for (const auto& sample : currentSamples)
            if (sample != nullptr && !sample->builtIn)
                pool.push_back(sample);

        PresetLoadOutcome outcome;
        bool sampleMissing = false;
        // If the member is absent or not an array, the list stays empty and the preset still
        // counts as loaded.
        if (const auto* names = (*json)["samples"].getArray())
        {
            for (const auto& entry : *names)
            {
                const auto name = entry.toString();
                // The first match wins, so a built-in is preferred to a user sample of the same
                // name.
                const auto match = std::find_if(pool.begin(), pool.end(),
                                                [&name](const SamplePtr& sample)
                                                { return sample != nullptr && sample->name == name; });
                if (match == pool.end())
                {
                    sampleMissing = true;
                    continue;
                }
                outcome.samples.push_back(*match);
                // Each pool entry serves one name only: with a single "A" in the pool, the list
                // "A", "A" yields one sample and marks one missing. The copy above must come
                // first, as erasing invalidates the iterator.
                pool.erase(match);
            }
        }

        outcome.status = sampleMissing ? PresetLoadStatus::loadedSamplesMissing : PresetLoadStatus::loaded;
        outcome.settings = std::move(*settings);
        return outcome;
    }
    catch (...)
    {
        // Undecodable built-ins, running out of memory: the caller keeps everything it had.
        return failure(PresetLoadStatus::samplesUnavailable, "the samples it names could not be loaded");
    }
}

PresetLoadOutcome loadPresetFile(const juce::File& file, const SampleList& currentSamples,
                                 const SurfaceSamplesSource& builtIns)
{
    try
    {
        juce::String reason;
        const auto bytes = readPresetFileBytes(file, &reason);
        if (!bytes)
            return failure(PresetLoadStatus::unreadable, reason);
        // Decoded as File::loadFileAsString does: byte-order marks honoured, invalid UTF-8 read as 8-bit
        // text.
        return readPreset(juce::String::createStringFromData(bytes->getData(), (int)bytes->getSize()),
                          currentSamples, builtIns);
    }
    catch (...)
    {
        return failure(PresetLoadStatus::unreadable, "could not be read");
    }
}

SurfaceSamplesSource surfaceSamplesOf(const SoundBank& bank)
{
    return [&bank](int surface, bool normalise) { return bank.loadSurfaceSamples(surface, normalise); };
}

PresetLoadOutcome loadPresetFile(const juce::File& file, const SampleList& currentSamples,
                                 const SoundBank& bank)
{
    // The source holds the bank by reference, but it is used only during this call, so the bank
    // need not live longer than that.
    return loadPresetFile(file, currentSamples, surfaceSamplesOf(bank));
}

} // namespace clop
