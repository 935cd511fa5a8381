#include "planner/PlannerHost.h"

#include "planner/PlanText.h"
#include "settings/ParameterLists.h"

extern "C"
{
#include <quickjs.h>
}

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace clop
{

namespace embedded
{
extern const unsigned char gaitScriptText[];
extern const std::size_t gaitScriptTextSize;
} // namespace embedded

namespace
{
constexpr std::size_t plannerStackLimit = 0x100000;   // 1 MiB
constexpr std::size_t plannerMemoryLimit = 0x8000000; // 128 MiB

template <std::size_t N> const char* nameAt(const std::array<const char*, N>& names, int index)
{
    return index >= 0 && index < static_cast<int>(N) ? names[static_cast<std::size_t>(index)] : "";
}

juce::var lengthObject(int length)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("length", length);
    return object;
}

JSValue jsonStringify(JSContext* context)
{
    const JSValue global = JS_GetGlobalObject(context);
    const JSValue json = JS_GetPropertyStr(context, global, "JSON");
    const JSValue stringify = JS_GetPropertyStr(context, json, "stringify");
    JS_FreeValue(context, json);
    JS_FreeValue(context, global);
    return stringify;
}

// Evaluates the program and returns JSON.stringify of its value; `threw` tells whether it ended in an
// exception, and then the text is the exception's. The runtime lives only inside this call and is released,
// string first, on every path.
juce::String evaluate(const juce::String& program, bool& threw)
{
    struct RuntimeDeleter
    {
        void operator()(JSRuntime* runtime) const { JS_FreeRuntime(runtime); }
    };
    struct ContextDeleter
    {
        void operator()(JSContext* context) const { JS_FreeContext(context); }
    };

    std::unique_ptr<JSRuntime, RuntimeDeleter> runtime(JS_NewRuntime());
    if (runtime == nullptr)
        throw std::runtime_error("Unable to start the planner");
    JS_SetMaxStackSize(runtime.get(), plannerStackLimit);
    JS_SetMemoryLimit(runtime.get(), plannerMemoryLimit);
    std::unique_ptr<JSContext, ContextDeleter> context(JS_NewContext(runtime.get()));
    if (context == nullptr)
        throw std::runtime_error("Unable to start the planner");

    const JSValue builtInStringify = jsonStringify(context.get());
    const auto source = program.toStdString();
    JSValue value = JS_Eval(context.get(), source.c_str(), source.size(), "gait.js", JS_EVAL_TYPE_GLOBAL);
    threw = JS_IsException(value);

    // The plan's own writer when the script left JSON.stringify as it was, else the script's stringify.
    const JSValue stringify = jsonStringify(context.get());
    const bool ownWriter = JS_VALUE_GET_PTR(stringify) == JS_VALUE_GET_PTR(builtInStringify);
    JS_FreeValue(context.get(), builtInStringify);
    std::optional<std::string> written;
    if (!threw && ownWriter)
        written = plainJsonText(context.get(), value);
    if (!threw && !written)
    {
        const JSValue json = JS_Call(context.get(), stringify, JS_UNDEFINED, 1, &value);
        JS_FreeValue(context.get(), value);
        value = json;
        threw = JS_IsException(value);
    }
    JS_FreeValue(context.get(), stringify);
    if (threw)
        value = JS_GetException(context.get());

    juce::String text;
    if (written)
    {
        JS_FreeValue(context.get(), value);
        value = JS_UNDEFINED;
        text = juce::String::fromUTF8(written->data(), static_cast<int>(written->size()));
        written.reset();
    }
    else if (const char* utf8 = JS_ToCString(context.get(), value))
    {
        text = juce::String::fromUTF8(utf8);
        JS_FreeCString(context.get(), utf8);
    }
    else
    {
        // The conversion itself failed (for example out of memory); its own exception is dropped.
        JS_FreeValue(context.get(), JS_GetException(context.get()));
    }
    JS_FreeValue(context.get(), value);
    context.reset();
    runtime.reset();
    return text;
}
} // namespace

const juce::String& gaitScript()
{
    static const juce::String script =
        juce::String::fromUTF8(reinterpret_cast<const char*>(embedded::gaitScriptText),
                               static_cast<int>(embedded::gaitScriptTextSize));
    return script;
}

juce::var buildPlanInput(const ParameterSet& settings, const std::vector<juce::var>& sampleFeatures,
                         int saddleSliceCount, int saddleWalkSliceCount)
{
    auto* input = new juce::DynamicObject();
    juce::var inputVar(input);
    for (const auto& [key, value] : settings.values)
        input->setProperty(juce::Identifier(key), value);
    input->setProperty("currentGait", nameAt(gaitNames, settings.gait));
    input->setProperty("seed", settings.seed);
    input->setProperty("transitionMode", nameAt(transitionModeNames, settings.mode));
    input->setProperty("leadSelect", settings.left ? "left" : "right");
    input->setProperty("saddleEnabled", settings.saddle);
    input->setProperty("loopModeCheckbox", settings.loop);
    input->setProperty("motionStart", settings.start);
    input->setProperty("motionStop", settings.stop);

    juce::Array<juce::var> samples;
    samples.ensureStorageAllocated(static_cast<int>(sampleFeatures.size()));
    for (const auto& features : sampleFeatures)
        samples.add(features.clone());
    input->setProperty("samples", samples);
    input->setProperty("saddleSlices", lengthObject(saddleSliceCount));
    input->setProperty("saddleWalkSlices", lengthObject(saddleWalkSliceCount));
    return inputVar;
}

PlanResult runPlannerScript(const juce::String& script, const juce::var& planInput)
{
    const auto program = script + "\nplan(" + juce::JSON::toString(planInput, true, 15) + ")";
    bool threw = false;
    auto text = evaluate(program, threw);
    if (threw)
        throw std::runtime_error(text.toStdString());

    const auto json = parsePlanText(text);
    const auto* hits = json["hits"].getArray();
    if (hits == nullptr || hits->isEmpty())
        throw std::runtime_error("Empty schedule");
    auto result = planResultFromJson(json);
    result.text = std::move(text);
    return result;
}

PlanResult runPlanner(const ParameterSet& settings, const SampleList& samples,
                      const SaddleSlices& saddleSlices)
{
    std::vector<juce::var> features;
    features.reserve(samples.size());
    for (const auto& sample : samples)
        features.push_back(sample->features);
    return runPlannerScript(gaitScript(),
                            buildPlanInput(settings, features, static_cast<int>(saddleSlices[0].size()),
                                           static_cast<int>(saddleSlices[1].size())));
}

} // namespace clop
