#pragma once

// Shared helpers for the gait planner tests: settings, sample features and a plan run through the host,
// exactly as the product runs the planner script (QuickJS via runPlannerScript).

#include "model/ParameterSet.h"
#include "planner/PlannerHost.h"
#include "settings/ParameterDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace clop::gaittest
{

struct Features
{
    double strength = 0.5, bright = 0.5, low = 0.5, attack = 0.5, tail = 0.5, rustle = 0.5;
};

inline juce::var featureObject(const Features& f)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("strength", f.strength);
    object->setProperty("bright", f.bright);
    object->setProperty("low", f.low);
    object->setProperty("attack", f.attack);
    object->setProperty("tail", f.tail);
    object->setProperty("rustle", f.rustle);
    return juce::var(object);
}

// `count` samples with spread-out strengths and timbres.
inline std::vector<juce::var> spreadFeatures(int count)
{
    std::vector<juce::var> list;
    for (int i = 0; i < count; ++i)
    {
        Features f;
        f.strength = 0.1 + 0.9 * (i + 1) / count;
        f.bright = ((i * 7) % count) / double(count);
        f.low = ((i * 5 + 3) % count) / double(count);
        f.attack = ((i * 3 + 1) % count) / double(count);
        f.tail = ((i * 11 + 2) % count) / double(count);
        f.rustle = ((i * 13 + 5) % count) / double(count);
        list.push_back(featureObject(f));
    }
    return list;
}

// `count` copies of one feature set.
inline std::vector<juce::var> uniformFeatures(int count, const Features& f)
{
    std::vector<juce::var> list;
    for (int i = 0; i < count; ++i)
        list.push_back(featureObject(f));
    return list;
}

// The table defaults with a fixed seed, so every test is reproducible.
inline ParameterSet baseSettings(int seed = 20240611)
{
    auto settings = makeDefaultParameterSet();
    settings.seed = seed;
    return settings;
}

inline PlanResult runPlan(const ParameterSet& settings, const std::vector<juce::var>& features,
                          int saddleSlices = 24, int saddleWalkSlices = 12)
{
    return runPlannerScript(gaitScript(), buildPlanInput(settings, features, saddleSlices, saddleWalkSlices));
}

inline PlanResult runPlan(const ParameterSet& settings)
{
    return runPlan(settings, spreadFeatures(16));
}

// The script's working members of hit i (foot, beat, stanceDuration, tempo, terminalContact, ...).
inline const juce::var& hitJson(const PlanResult& result, int i)
{
    return result.json()["hits"][i];
}

inline juce::String footOf(const PlanResult& result, int i)
{
    return hitJson(result, i)["foot"].toString();
}

inline int beatOf(const PlanResult& result, int i)
{
    return static_cast<int>(hitJson(result, i)["beat"]);
}

inline double member(const PlanResult& result, int i, const char* name)
{
    return static_cast<double>(hitJson(result, i)[name]);
}

// Hit indexes grouped by cycle, each group in time order.
inline std::map<int, std::vector<int>> hitsByBeat(const PlanResult& result)
{
    std::map<int, std::vector<int>> groups;
    for (int i = 0; i < static_cast<int>(result.hits.size()); ++i)
        groups[beatOf(result, i)].push_back(i);
    return groups;
}

// The first hit of `foot` in cycle `beat`, or -1.
inline int hitOf(const PlanResult& result, int beat, const char* foot)
{
    for (int i = 0; i < static_cast<int>(result.hits.size()); ++i)
        if (beatOf(result, i) == beat && footOf(result, i) == foot)
            return i;
    return -1;
}

inline double smoothstep01(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

inline double motionCurve(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return x < 0.5 ? 2 * x * x : 1 - (2 - 2 * x) * (2 - 2 * x) / 2;
}

} // namespace clop::gaittest
