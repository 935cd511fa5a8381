#include "planner/PlanResult.h"

namespace clop
{

namespace
{
double number(const juce::var& object, const juce::Identifier& name, double fallback = 0.0)
{
    const auto& value = object[name];
    return value.isVoid() || value.isUndefined() ? fallback : static_cast<double>(value);
}

Hit hitFromJson(const juce::var& v)
{
    static const juce::Identifier time("time"), sampleIndex("sampleIndex"), gain("gain"), rate("rate"),
        pan("pan"), filterFreq("filterFreq"), transient("transient"), body("body"), massRatio("massRatio"),
        preserveTexture("preserveTexture"), clean("clean");
    Hit hit;
    hit.time = number(v, time);
    hit.sampleIndex = static_cast<int>(v[sampleIndex]);
    hit.gain = number(v, gain);
    hit.rate = number(v, rate);
    hit.pan = number(v, pan);
    hit.filterFreq = number(v, filterFreq);
    hit.transient = number(v, transient);
    hit.body = number(v, body);
    hit.massRatio = number(v, massRatio);
    hit.preserveTexture = number(v, preserveTexture);
    hit.clean = static_cast<bool>(v[clean]);
    return hit;
}

SaddleEvent saddleEventFromJson(const juce::var& v)
{
    static const juce::Identifier time("time"), gait("gait"), sliceIndex("sliceIndex"), rate("rate"),
        gain("gain"), pan("pan"), duration("duration");
    SaddleEvent event;
    event.time = number(v, time);
    event.gait = v[gait].toString();
    event.sliceIndex = static_cast<int>(v[sliceIndex]);
    event.rate = number(v, rate);
    event.gain = number(v, gain);
    event.pan = number(v, pan);
    event.duration = number(v, duration);
    return event;
}
} // namespace

PlanResult planResultFromJson(const juce::var& json)
{
    PlanResult result;
    result.json = json;
    result.duration = number(json, "duration");
    if (const auto* hits = json["hits"].getArray())
    {
        result.hits.reserve(static_cast<std::size_t>(hits->size()));
        for (const auto& hit : *hits)
            result.hits.push_back(hitFromJson(hit));
    }
    if (const auto* saddle = json["saddle"].getArray())
    {
        result.saddle.reserve(static_cast<std::size_t>(saddle->size()));
        for (const auto& event : *saddle)
            result.saddle.push_back(saddleEventFromJson(event));
    }
    return result;
}

} // namespace clop
