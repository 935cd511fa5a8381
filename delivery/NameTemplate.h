#pragma once

#include "model/ParameterSet.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace clop::delivery
{

// The values a file-name template can name. Text fields are written in lower case with spaces as '-'
// ("Light horse" gives light-horse).
struct NameFields
{
    juce::String gait;      // "walk"
    juce::String surface;   // "gravel", or "none"
    juce::String character; // "Light horse"
    juce::String mode;      // "canter-gallop", or "none"
    std::int64_t seed = 0;
    int variation = 1;     // from 1
    double duration = 0.0; // seconds, written with one decimal: 8.0
};

// The fields of a clip rendered from `settings` as its `variation`th (from 1).
NameFields nameFieldsOf(const ParameterSet& settings, int variation);

// The base name (no extension) a template gives for one clip, or why the template is refused. Fields are
// {gait} {surface} {character} {mode} {seed} {variation} {duration}, each with an optional width padded
// with zeros, {seed:06}; "{{" and "}}" are literal braces. The name is one file name: no '/', not empty,
// not "." or "..".
struct ExpandedName
{
    juce::String name;
    juce::String error; // empty when the template is good

    bool ok() const { return error.isEmpty(); }
};

ExpandedName expandNameTemplate(const juce::String& pattern, const NameFields& fields);

// Why a template can never give a good name (a syntax error, an unknown field), or nullopt: checked once,
// before any clip is rendered.
std::optional<juce::String> nameTemplateError(const juce::String& pattern);

} // namespace clop::delivery
