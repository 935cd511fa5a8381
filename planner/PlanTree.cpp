/*
 * Expands the compact plan into juce::var and looks up single members in it. The node of an array
 * or object gives the start of an unbroken run in `nodes`, and an object's kind names that run
 * position by position. value() recurses through these runs, while member() scans one kind's names
 * and copies nothing.
 */
#include "planner/PlanTree.h"

namespace clop
{

juce::var PlanTree::value(const PlanTree::Node& node) const
{
    switch (node.tag)
    {
    case PlanTree::Tag::null:
        return {};
    case PlanTree::Tag::boolean:
        return juce::var(node.integer != 0);
    case PlanTree::Tag::int32:
        return juce::var(static_cast<int>(node.integer));
    case PlanTree::Tag::int64:
        return juce::var(static_cast<juce::int64>(node.integer));
    case PlanTree::Tag::float64:
        return juce::var(node.real);
    case PlanTree::Tag::string:
        return juce::var(strings[node.index]);
    case PlanTree::Tag::array:
    {
        juce::Array<juce::var> elements;
        elements.ensureStorageAllocated(static_cast<int>(node.index));
        for (std::uint32_t i = 0; i < node.index; ++i)
            elements.add(value(nodes[node.first + i]));
        return juce::var(std::move(elements));
    }
    case PlanTree::Tag::object:
    {
        auto* object = new juce::DynamicObject();
        // Takes the reference before any member is built, so the object is freed if a nested
        // value() throws.
        juce::var result(object);
        auto& properties = object->getProperties();
        const auto& memberNames = kinds[node.index];
        for (std::size_t i = 0; i < memberNames.size(); ++i)
            properties.set(names[memberNames[i]], value(nodes[node.first + i]));
        return result;
    }
    }
    return {};
}

const PlanTree::Node* PlanTree::member(const PlanTree::Node& object, const juce::Identifier& name) const
{
    if (object.tag != PlanTree::Tag::object)
        return nullptr;
    const auto& memberNames = kinds[object.index];
    // Position is the only link between name and value: the name at place 2 belongs to nodes[first
    // + 2].
    for (std::size_t i = 0; i < memberNames.size(); ++i)
        if (names[memberNames[i]] == name)
            return &nodes[object.first + i];
    return nullptr;
}

} // namespace clop
