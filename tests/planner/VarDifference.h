/*
 * Walks two juce::var trees in step and names the first place where they part. The kinds are
 * compared before anything else, so the later branches can treat b as the type a has. Arrays and
 * objects recurse with a longer path, and a mismatch reads like "$.hits[0].time: int vs double".
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <string>

namespace clop::test
{

// Empty when equal, else where and how the two differ.
inline std::string difference(const juce::var& a, const juce::var& b, const std::string& at = "$")
{
    const auto kind = [](const juce::var& v)
    {
        if (v.isVoid())
            return "void";
        if (v.isBool())
            return "bool";
        if (v.isInt())
            return "int";
        if (v.isInt64())
            return "int64";
        if (v.isDouble())
            return "double";
        if (v.isString())
            return "string";
        if (v.isArray())
            return "array";
        if (v.getDynamicObject() != nullptr)
            return "object";
        return "other";
    };
    if (std::strcmp(kind(a), kind(b)) != 0)
        return at + ": " + kind(a) + " vs " + kind(b);
    if (a.isDouble())
    {
        // Bits are compared, not values: 0.0 and -0.0 differ here though == calls them equal, and
        // a NaN matches a NaN with the same bits.
        const double x = a, y = b;
        return std::memcmp(&x, &y, sizeof x) == 0 ? ""
                                                  : at + ": " + juce::String(x, 17).toStdString() + " vs " +
                                                        juce::String(y, 17).toStdString();
    }
    if (const auto* array = a.getArray())
    {
        const auto* other = b.getArray();
        // Equal lengths are settled first, which keeps the index into the other array in range
        // below.
        if (array->size() != other->size())
            return at + ": length";
        for (int i = 0; i < array->size(); ++i)
            if (auto d = difference((*array)[i], (*other)[i], at + "[" + std::to_string(i) + "]"); !d.empty())
                return d;
        return "";
    }
    if (auto* object = a.getDynamicObject())
    {
        const auto& mine = object->getProperties();
        const auto& theirs = b.getDynamicObject()->getProperties();
        if (mine.size() != theirs.size())
            return at + ": member count";
        for (int i = 0; i < mine.size(); ++i)
        {
            const auto name = mine.getName(i).toString().toStdString();
            // Members are matched by position, so the same names in another order count as a
            // difference.
            if (name != theirs.getName(i).toString().toStdString())
                return at + ": member " + std::to_string(i) + " is " + name;
            if (auto d = difference(*mine.getVarPointerAt(i), *theirs.getVarPointerAt(i), at + "." + name);
                !d.empty())
                return d;
        }
        return "";
    }
    return a == b ? "" : at + ": " + a.toString().toStdString() + " vs " + b.toString().toStdString();
}

} // namespace clop::test
