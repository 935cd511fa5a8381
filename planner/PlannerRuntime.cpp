#include "planner/PlannerRuntime.h"

#include "planner/PlanResult.h"
#include "planner/PlanText.h"
#include "planner/PlanValue.h"
#include "planner/PlannerHeap.h"
#include "planner/PlannerScriptError.h"

extern "C"
{
#include <quickjs.h>
}

#include <optional>
#include <stdexcept>
#include <string>

namespace clop
{
namespace
{
constexpr std::size_t plannerStackLimit = 0x100000;   // 1 MiB
constexpr std::size_t plannerMemoryLimit = 0x8000000; // 128 MiB
// The engine frees nearly everything by reference counting, and a plan leaves almost no cycles behind, so
// cycle collection from the engine's default 256 KiB on only rescans a growing heap. Later collections
// come at one and a half times the heap after the last one, as by default.
constexpr std::size_t plannerFirstCollection = 0x2000000; // 32 MiB

// Looks the function up afresh, so after the script has run this finds whatever the script left
// there. The caller owns the result and must free it.
JSValue jsonStringify(JSContext* context)
{
    const JSValue global = JS_GetGlobalObject(context);
    const JSValue json = JS_GetPropertyStr(context, global, "JSON");
    const JSValue stringify = JS_GetPropertyStr(context, json, "stringify");
    JS_FreeValue(context, json);
    JS_FreeValue(context, global);
    return stringify;
}

// A value's text; empty when even that conversion fails (for example out of memory).
juce::String textOf(JSContext* context, JSValueConst value)
{
    juce::String text;
    if (const char* utf8 = JS_ToCString(context, value))
    {
        text = juce::String::fromUTF8(utf8);
        JS_FreeCString(context, utf8);
    }
    else
        JS_FreeValue(context, JS_GetException(context)); // the conversion's own exception is dropped
    return text;
}

// The line of gait.js named by the innermost frame of an error's stack ("    at f (gait.js:12)" or, for a
// syntax error, "    at gait.js:12"), or 0.
int stackLine(JSContext* context, JSValueConst exception)
{
    if (!JS_IsObject(exception))
        return 0;
    const JSValue stack = JS_GetPropertyStr(context, exception, "stack");
    if (JS_IsException(stack))
        JS_FreeValue(context, JS_GetException(context)); // a stack that cannot be read names no place
    const auto text = JS_IsString(stack) ? textOf(context, stack) : juce::String();
    JS_FreeValue(context, stack);
    const auto at = text.indexOf("gait.js:");
    return at < 0 ? 0 : text.substring(at + 8).getIntValue();
}

struct ScriptException
{
    juce::String text;
    int line = 0;
};

ScriptException takeException(JSContext* context)
{
    const JSValue exception = JS_GetException(context);
    ScriptException taken{textOf(context, exception), stackLine(context, exception)};
    JS_FreeValue(context, exception);
    return taken;
}

} // namespace

struct PlannerRuntime::Engine
{
    struct RuntimeDeleter
    {
        void operator()(JSRuntime* runtime) const { JS_FreeRuntime(runtime); }
    };
    struct ContextDeleter
    {
        void operator()(JSContext* context) const { JS_FreeContext(context); }
    };

    // Declared in this order so that the context goes first, and the heap last.
    PlannerHeap heap;
    std::unique_ptr<JSRuntime, RuntimeDeleter> runtime;
    std::unique_ptr<JSContext, ContextDeleter> context;
    JSValue builtInStringify = JS_UNDEFINED; // JSON.stringify as it was before the script ran
    juce::String script;                     // kept (shared, not copied) to name an error's place
    std::vector<NativeFunction> natives;
    std::optional<ScriptException> scriptError;

    // Calls plan(input) once and returns the text of its value, or, given `parsed`, sets that to the value
    // parsed straight from the engine's values where it can (and returns no text).
    juce::String call(const juce::var& planInput, std::shared_ptr<PlanTree>* parsed);

    [[noreturn]] void fail(const ScriptException& error) const
    {
        throw PlannerScriptError(error.text.toStdString(), scriptPlace(script, error.line));
    }

    // Runs before the members are destroyed, while the context needed for freeing is still alive.
    // The context is null when the constructor threw before making one.
    ~Engine()
    {
        if (context != nullptr)
            JS_FreeValue(context.get(), builtInStringify);
    }
};

namespace
{
JSValue callNative(JSContext* context, JSValueConst, int argc, JSValueConst* argv, int magic)
{
    const auto& natives =
        *static_cast<const std::vector<PlannerRuntime::NativeFunction>*>(JS_GetContextOpaque(context));
    std::vector<double> arguments(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i)
        if (JS_ToFloat64(context, &arguments[static_cast<std::size_t>(i)], argv[i]) != 0)
            return JS_EXCEPTION;
    return JS_NewFloat64(context, natives[static_cast<std::size_t>(magic)].call(arguments));
}
} // namespace

PlannerRuntime::PlannerRuntime(const juce::String& script, std::vector<NativeFunction> natives)
    : engine(std::make_unique<Engine>())
{
    engine->runtime.reset(engine->heap.newRuntime());
    if (engine->runtime == nullptr)
        throw std::runtime_error("Unable to start the planner");
    JS_SetMaxStackSize(engine->runtime.get(), plannerStackLimit);
    JS_SetMemoryLimit(engine->runtime.get(), plannerMemoryLimit);
    JS_SetGCThreshold(engine->runtime.get(), plannerFirstCollection);
    engine->context.reset(JS_NewContext(engine->runtime.get()));
    if (engine->context == nullptr)
        throw std::runtime_error("Unable to start the planner");
    auto* context = engine->context.get();

    engine->builtInStringify = jsonStringify(context);
    engine->script = script;
    engine->natives = std::move(natives);
    if (!engine->natives.empty())
    {
        JS_SetContextOpaque(context, &engine->natives);
        const JSValue global = JS_GetGlobalObject(context);
        for (std::size_t i = 0; i < engine->natives.size(); ++i)
            JS_SetPropertyStr(context, global, engine->natives[i].name.c_str(),
                              JS_NewCFunctionMagic(context, callNative, engine->natives[i].name.c_str(), 0,
                                                   JS_CFUNC_generic_magic, static_cast<int>(i)));
        JS_FreeValue(context, global);
    }
    const auto source = script.toStdString();
    const JSValue value = JS_Eval(context, source.c_str(), source.size(), "gait.js", JS_EVAL_TYPE_GLOBAL);
    if (JS_IsException(value))
        engine->scriptError = takeException(context);
    JS_FreeValue(context, value);
}

// Defined here, where Engine is complete, because unique_ptr cannot delete an incomplete type.
PlannerRuntime::~PlannerRuntime() = default;

juce::String PlannerRuntime::callPlan(const juce::var& planInput)
{
    return engine->call(planInput, nullptr);
}

PlanValue PlannerRuntime::callPlanValue(const juce::var& planInput)
{
    std::shared_ptr<PlanTree> tree;
    const auto text = engine->call(planInput, &tree);
    if (tree != nullptr)
        return {std::move(tree), {}};
    return {nullptr, parsePlanText(text)};
}

juce::String PlannerRuntime::Engine::call(const juce::var& planInput, std::shared_ptr<PlanTree>* parsed)
{
    if (scriptError)
        fail(*scriptError);
    auto* const jsContext = context.get();

    const auto call = "plan(" + juce::JSON::toString(planInput, true, 15) + ")";
    const auto source = call.toStdString();
    JSValue value = JS_Eval(jsContext, source.c_str(), source.size(), "gait.js", JS_EVAL_TYPE_GLOBAL);
    bool threw = JS_IsException(value);

    // The plan's own writer when the script left JSON.stringify as it was, else the script's stringify.
    const JSValue stringify = jsonStringify(jsContext);
    const bool ownWriter = JS_VALUE_GET_PTR(stringify) == JS_VALUE_GET_PTR(builtInStringify);
    if (!threw && ownWriter && parsed != nullptr)
    {
        *parsed = plainPlanTree(jsContext, value);
        if (*parsed != nullptr)
        {
            JS_FreeValue(jsContext, stringify);
            JS_FreeValue(jsContext, value);
            return {};
        }
    }
    std::optional<std::string> written;
    if (!threw && ownWriter)
        written = plainJsonText(jsContext, value);
    if (!threw && !written)
    {
        const JSValue json = JS_Call(jsContext, stringify, JS_UNDEFINED, 1, &value);
        JS_FreeValue(jsContext, value);
        value = json;
        threw = JS_IsException(value);
    }
    JS_FreeValue(jsContext, stringify);
    if (threw)
        fail(takeException(jsContext));

    const auto text = written ? juce::String::fromUTF8(written->data(), static_cast<int>(written->size()))
                              : textOf(jsContext, value);
    JS_FreeValue(jsContext, value);
    return text;
}

} // namespace clop
