#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace clop
{

// A plan's value copied out of the engine into a compact form while the runtime lives: each member name
// once, each object kind's member list once, and the values in one array. The generic value (value()),
// tens of thousands of objects on a long plan, is the dear part, so it is built only for a reader that
// needs it; the typed records are read from the compact form directly.
struct PlanTree
{
    enum class Tag : std::uint8_t
    {
        null,
        boolean,
        int32,
        int64,
        float64,
        string,
        array,
        object
    };

    struct Node
    {
        Tag tag = Tag::null;
        // array: its element count; object: its kind; string: its index in `strings`
        std::uint32_t index = 0;
        union
        {
            std::int64_t integer = 0; // boolean, int32, int64
            double real;              // float64
            std::uint64_t first;      // array, object: the node of the first element or member
        };
    };

    Node root;               // an object
    std::vector<Node> nodes; // the elements of an array and the members of an object lie side by side
    std::vector<juce::Identifier> names;
    std::vector<std::vector<std::uint32_t>> kinds; // each object kind's member names, in order
    std::vector<juce::String> strings;

    // The value as the generic JSON value: the same members in the same order, and ints, 64-bit ints and
    // doubles exactly where parsePlanText gives them.
    juce::var value(const Node& node) const;
    juce::var value() const { return value(root); }

    // The node of an object's member, or nullptr.
    const Node* member(const Node& object, const juce::Identifier& name) const;
};

// The plan's value as the engine handed it over: the compact form where the value allows it, else the
// generic value parsed from its text.
struct PlanValue
{
    std::shared_ptr<const PlanTree> tree;
    juce::var json;
};

} // namespace clop
