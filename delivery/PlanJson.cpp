/*
 * Describes rendered clips as JSON and writes that JSON as text. planJson gathers one clip's
 * files, settings, samples, hits, saddle events and loudness into a var; planJsonText puts a list
 * of such clips under one root and passes it to writeJson, which recurses through the tree and
 * chooses the layout by depth. Times from the planner are shifted by the clip's lead-in on the
 * way, so they fit the written audio.
 */
#include "delivery/PlanJson.h"

#include "audio/render/RenderClip.h"
#include "presets/PresetFile.h"
#include "settings/ParameterLists.h"

#include <charconv>
#include <cmath>

namespace clop::delivery
{
namespace
{

// Every member of a planner record, with `time` moved to the written file and the planner's own kept.
juce::var eventJson(const juce::var& planned, double leadIn)
{
    // The var takes ownership of the new object at once, so it is released on every way out.
    auto* object = new juce::DynamicObject();
    const juce::var result(object);
    if (auto* members = planned.getDynamicObject())
        for (const auto& member : members->getProperties())
            object->setProperty(member.name, member.value);
    // Read from the planner's record, not from the copy, whose `time` is replaced next. With a
    // lead-in of 0.5, a planned 1.25 is stored as time 1.75 and planTime 1.25.
    const double time = planned["time"];
    object->setProperty("time", time + leadIn);
    object->setProperty("planTime", time);
    return result;
}

juce::var measureJson(const LoudnessMeasure& measure)
{
    // JSON has no infinity: silence is null.
    const auto number = [](double value) { return std::isfinite(value) ? juce::var(value) : juce::var(); };
    auto* object = new juce::DynamicObject();
    object->setProperty("integrated", number(measure.integrated));
    object->setProperty("truePeak", number(measure.truePeak));
    return juce::var(object);
}

juce::var samplesJson(const SampleList& samples)
{
    juce::Array<juce::var> list;
    // List order is kept, because a hit's sampleIndex is a position in this list.
    for (const auto& sample : samples)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty("name", sample->name);
        object->setProperty("builtIn", sample->builtIn);
        object->setProperty("sampleRate", sample->sampleRate);
        object->setProperty("frames", sample->audio.getNumSamples());
        object->setProperty("channels", sample->audio.getNumChannels());
        object->setProperty("onset", sample->onset);
        object->setProperty("features", sample->features);
        list.add(juce::var(object));
    }
    return list;
}

// JUCE's writer keeps 16 significant digits, which loses the last bits of some planned values; a plan that
// is to render the same clip again needs every double back exactly, so numbers are written in their
// shortest form that reads back to the same value.
void writeNumber(juce::MemoryOutputStream& out, double value)
{
    if (!std::isfinite(value))
    {
        out << "null";
        return;
    }
    // The shortest form of a double takes at most 24 characters, so 32 are enough. to_chars adds
    // no terminator, hence the write by length. A whole value gets no decimal point: 8.0 is
    // written as 8.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof(text), value);
    out.write(text, (size_t)(end.ptr - text));
}

void newLine(juce::MemoryOutputStream& out, int depth)
{
    out << "\n" << juce::String::repeatedString("  ", depth);
}

// Objects are laid out over lines down to the clip, and arrays of objects one element a line; the records
// inside (a hit, a sample) stay on one line each.
void writeJson(juce::MemoryOutputStream& out, const juce::var& value, int depth)
{
    if (value.isVoid() || value.isUndefined())
        out << "null";
    else if (value.isBool())
        out << ((bool)value ? "true" : "false");
    else if (value.isInt() || value.isInt64())
        out << juce::String((juce::int64)value);
    else if (value.isDouble())
        writeNumber(out, (double)value);
    else if (const auto* array = value.getArray())
    {
        // Depths run: root 0, the "clips" array 1, a clip 2, its members 3, a hit or sample 4. So
        // "hits" at depth 3 puts one element on a line, while "files", an array of strings, stays
        // on one line. The first element decides for the whole array.
        const bool spread = depth < 4 && !array->isEmpty() && (*array)[0].isObject();
        out << "[";
        for (int i = 0; i < array->size(); ++i)
        {
            if (i > 0)
                out << (spread ? "," : ", ");
            if (spread)
                newLine(out, depth + 1);
            writeJson(out, (*array)[i], depth + 1);
        }
        if (spread)
            newLine(out, depth);
        out << "]";
    }
    else if (auto* object = value.getDynamicObject())
    {
        // The root (0) and a clip (2) are spread; "settings" and "loudness" at depth 3 and a hit
        // at 4 are not.
        const bool spread = depth < 3;
        out << "{";
        bool first = true;
        for (const auto& member : object->getProperties())
        {
            if (!first)
                out << (spread ? "," : ", ");
            first = false;
            if (spread)
                newLine(out, depth + 1);
            // Going through JSON::toString quotes the name and escapes what needs it.
            out << juce::JSON::toString(member.name.toString()) << ": ";
            writeJson(out, member.value, depth + 1);
        }
        if (spread)
            newLine(out, depth);
        out << "}";
    }
    else
        out << juce::JSON::toString(value.toString()); // strings, and anything else as its text
}

} // namespace

juce::var loudnessJson(const ClipLoudness& loudness)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("target", loudness.target);
    object->setProperty("ceiling", loudness.ceiling);
    object->setProperty("before", measureJson(loudness.outcome.before));
    object->setProperty("after", measureJson(loudness.outcome.after));
    object->setProperty("gain", loudness.outcome.gainDecibels);
    object->setProperty("limited", loudness.outcome.limited);
    object->setProperty("normalised", loudness.outcome.measurable);
    // Present only when the limiter was chosen, so a reader can tell "no limiter" from a cut of 0
    // dB.
    if (loudness.limiter)
        object->setProperty("largestReduction", loudness.largestReductionDb);
    return juce::var(object);
}

juce::var planJson(const PlanResult& plan, const ParameterSet& settings, const SampleList& samples,
                   const Render& render, const juce::Array<juce::File>& files,
                   const std::optional<ClipLoudness>& loudness)
{
    const double leadIn = clipGeometry(plan, settings, samples).leadIn;
    // The cast keeps this from being an integer division: 456000 frames at 48000 give 9.5 seconds,
    // not 9.
    const double written = (double)render.mix.getNumSamples() / render.sampleRate;

    auto* clip = new juce::DynamicObject();
    // Owns the clip from here on, so the object is released if samples.at below throws.
    const juce::var result(clip);
    juce::Array<juce::var> fileNames;
    for (const auto& file : files)
        fileNames.add(file.getFullPathName());
    clip->setProperty("files", fileNames);
    clip->setProperty("seed", settings.seed);
    clip->setProperty("gait", gaitNames[(size_t)juce::jlimit(0, (int)gaitNames.size() - 1, settings.gait)]);
    clip->setProperty("loop", settings.loop);
    clip->setProperty("sampleRate", render.sampleRate);
    clip->setProperty("frames", render.mix.getNumSamples());
    clip->setProperty("leadIn", leadIn);
    clip->setProperty("duration", plan.duration);
    clip->setProperty("writtenDuration", written);
    // Sample tails, saddle ends and the closing 35 ms past the planned end (0 in loop mode).
    clip->setProperty("tail", settings.loop ? 0.0 : written - leadIn - plan.duration);
    // The preset's own members, with the values exactly as rendered (a preset keeps 15 decimals).
    auto settingsJson = juce::JSON::parse(presetText(settings, samples));
    // Overwrites the values read back from the preset text with the doubles in memory; writeNumber
    // then keeps them exact.
    if (auto* members = settingsJson.getDynamicObject())
        for (const auto& [key, value] : settings.values)
            members->setProperty(juce::Identifier(key.c_str()), value);
    clip->setProperty("settings", settingsJson);
    clip->setProperty("samples", samplesJson(samples));

    juce::Array<juce::var> hits;
    const auto* plannedHits = plan.json()["hits"].getArray();
    // plan.hits and the planner's own records are paired by position, so both must keep the same
    // order and length. A hit without a record still gets an object, holding just its sample name,
    // so the output has one entry per hit.
    for (size_t i = 0; i < plan.hits.size(); ++i)
    {
        const auto& hit = plan.hits[i];
        auto json = plannedHits != nullptr && (int)i < plannedHits->size()
                        ? eventJson((*plannedHits)[(int)i], leadIn)
                        : juce::var(new juce::DynamicObject());
        // `at` throws std::out_of_range for an index outside the list; a negative one becomes a
        // huge size_t and throws as well.
        json.getDynamicObject()->setProperty("sample", samples.at((size_t)hit.sampleIndex)->name);
        hits.add(json);
    }
    clip->setProperty("hits", hits);

    juce::Array<juce::var> saddle;
    // With the saddle switched off, planned events are left out, but the "saddle" member is still
    // written, as an empty array.
    if (settings.saddle)
        if (const auto* plannedSaddle = plan.json()["saddle"].getArray())
            for (const auto& event : *plannedSaddle)
                saddle.add(eventJson(event, leadIn));
    clip->setProperty("saddle", saddle);

    if (loudness)
        clip->setProperty("loudness", loudnessJson(*loudness));
    return result;
}

juce::String planJsonText(const juce::Array<juce::var>& clips)
{
    auto* root = new juce::DynamicObject();
    const juce::var json(root);
    root->setProperty("clips", clips);
    // Written by writeJson instead of JUCE's own writer, for the exact numbers and the line
    // layout.
    juce::MemoryOutputStream out;
    writeJson(out, json, 0);
    out << "\n";
    return out.toUTF8();
}

} // namespace clop::delivery
