#pragma once

extern "C"
{
#include <quickjs.h>
}

#include "planner/PlanTree.h"

#include <memory>

namespace clop
{

// The compact form of parsePlanText(plainJsonText(value)), value for value and type for type, read
// straight from the engine's values without the text between: on a long plan the text is megabytes.
// Returns nullptr, and leaves no pending exception, wherever the text route would leave the plain form
// (anything plainJsonText refuses, or text that parsePlanText hands to the framework's parser); the caller
// then takes that route.
std::shared_ptr<PlanTree> plainPlanTree(JSContext* context, JSValueConst value);

} // namespace clop
