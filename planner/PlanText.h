#pragma once

extern "C"
{
#include <quickjs.h>
}

#include <optional>
#include <string>

namespace clop
{

// The JSON text that the engine's JSON.stringify(value) gives, written directly for the plain data a plan
// is made of (plain objects and arrays, numbers, booleans, null, ASCII strings): the engine's own stringify
// spends most of its time finding each number's shortest digits by repeated printing and parsing.
// Returns nothing, and leaves no pending exception, when the value holds anything else (other prototypes,
// toJSON, non-ASCII text, cycles); the caller then asks the engine.
std::optional<std::string> plainJsonText(JSContext* context, JSValueConst value);

// Appends one number as plainJsonText writes it.
void appendPlanNumber(std::string& out, double value);

// How both direct readers of a plan sort a value: an array or an object of the engine's own prototype and
// without toJSON is plain data; anything else is left to the engine's stringify.
enum class PlainKind
{
    array,
    members,
    other
};
struct PlainPrototypes
{
    JSValueConst array;
    JSValueConst object;
    JSAtom toJson;
};
PlainKind plainKindOf(JSContext* context, JSValueConst object, const PlainPrototypes& prototypes);

// A member that the engine's stringify leaves out of objects (and writes as null in arrays).
bool isSkippedInJson(JSContext* context, JSValueConst value);

} // namespace clop
