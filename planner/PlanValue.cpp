#include "planner/PlanValue.h"

#include "planner/PlanResult.h"
#include "planner/PlanText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace clop
{

namespace
{
constexpr int maxDepth = 64; // as plainJsonText
constexpr double maxSafeInteger = 9007199254740991.0;
constexpr std::size_t maxCached = 64;

// Text that the plan's reader takes as it stands: no character the writer escapes, none it refuses.
bool isPlain(const char* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\')
            return false;
    }
    return true;
}

using Node = PlanTree::Node;
using Tag = PlanTree::Tag;

// An integer as the reader reads its digits: an int, or an int64 from a magnitude of 2^31 on.
Node integerNode(std::int64_t value)
{
    const auto magnitude = value < 0 ? -value : value;
    Node node;
    node.tag = (magnitude >> 31) != 0 ? Tag::int64 : Tag::int32;
    node.integer = value;
    return node;
}

// The node of a number var as the plan's reader gives it.
bool nodeOf(const juce::var& number, Node& out)
{
    out = Node();
    if (number.isInt())
        out = integerNode(static_cast<int>(number));
    else if (number.isInt64())
    {
        out.tag = Tag::int64;
        out.integer = static_cast<juce::int64>(number);
    }
    else if (number.isDouble())
    {
        out.tag = Tag::float64;
        out.real = static_cast<double>(number);
    }
    else if (!number.isVoid())
        return false;
    return true;
}

struct Builder
{
    JSContext* context;
    JSValue objectPrototype;
    JSValue arrayPrototype;
    JSAtom toJson;
    PlanTree& tree;
    // Member names by atom, held until the builder is done so that none can be reused meanwhile; tried
    // from the one after the last found, as objects list their members in one order.
    std::vector<std::pair<JSAtom, std::uint32_t>> names;
    std::size_t lastName = 0;
    std::vector<std::pair<std::string, std::uint32_t>> strings;
    std::vector<JSAtom> atomOfName; // by name index
    std::map<std::vector<std::uint32_t>, std::uint32_t> kindOfNames;
    // The nodes of the array or object being built at each depth, and an object's member names: an
    // element's own elements go to the tree before it, so that each list lands in the tree in one piece.
    // An object is expected to be of the kind of the last one at its depth, so that its members' names are
    // found by comparing one atom each.
    struct Level
    {
        std::vector<Node> nodes;
        std::vector<std::uint32_t> names;
        std::uint32_t kind = noKind;
    };
    static constexpr std::uint32_t noKind = static_cast<std::uint32_t>(-1);
    std::vector<Level> levels = std::vector<Level>(maxDepth + 2); // never resized: references stay
    std::string scratch;

    Builder(JSContext* engine, JSValue objects, JSValue arrays, JSAtom toJsonName, PlanTree& into)
        : context(engine), objectPrototype(objects), arrayPrototype(arrays), toJson(toJsonName), tree(into)
    {
    }
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    ~Builder()
    {
        for (const auto& [atom, index] : names)
            JS_FreeAtom(context, atom);
    }

    // The index of a member's name, or false when the reader would not take it as it stands.
    bool name(JSAtom atom, std::uint32_t& index)
    {
        for (std::size_t tried = 0, count = names.size(); tried < count; ++tried)
        {
            const auto at = (lastName + 1 + tried) % count;
            if (names[at].first == atom)
            {
                lastName = at;
                index = names[at].second;
                return true;
            }
        }
        const char* text = JS_AtomToCString(context, atom);
        if (text == nullptr)
            return false;
        const auto length = std::char_traits<char>::length(text);
        const bool plain = length > 0 && isPlain(text, length);
        if (plain)
        {
            index = static_cast<std::uint32_t>(tree.names.size());
            tree.names.emplace_back(juce::String::fromUTF8(text, static_cast<int>(length)));
        }
        JS_FreeCString(context, text);
        if (!plain)
            return false;
        names.emplace_back(JS_DupAtom(context, atom), index);
        atomOfName.push_back(atom);
        lastName = names.size() - 1;
        return true;
    }

    // A number as the reader reads the writer's text of it. Integers read as integers; other doubles of
    // 0.01 or more read back exactly, their shortest digits (at most 17) being within what the reader
    // keeps; smaller ones may have more digits than it keeps after the point, so their text is read.
    bool number(double d, Node& out)
    {
        if (!std::isfinite(d))
        {
            out = Node(); // written as null
            return true;
        }
        const double magnitude = std::fabs(d);
        if (magnitude <= maxSafeInteger && static_cast<double>(static_cast<std::int64_t>(d)) == d)
        {
            out = integerNode(static_cast<std::int64_t>(d));
            return true;
        }
        if (magnitude >= 0.01 && magnitude <= maxSafeInteger)
        {
            out = Node();
            out.tag = Tag::float64;
            out.real = d;
            return true;
        }
        scratch.clear();
        appendPlanNumber(scratch, d);
        juce::var read;
        return readPlanNumber(scratch, read) && nodeOf(read, out);
    }

    bool string(JSValueConst value, Node& out)
    {
        std::size_t length = 0;
        const char* text = JS_ToCStringLen(context, &length, value);
        if (text == nullptr)
            return false;
        const bool plain = isPlain(text, length);
        if (plain)
        {
            out = Node();
            out.tag = Tag::string;
            out.index = stringFor(std::string_view(text, length));
        }
        JS_FreeCString(context, text);
        return plain;
    }

    std::uint32_t stringFor(std::string_view text)
    {
        for (const auto& [seen, index] : strings)
            if (seen == text)
                return index;
        const auto index = static_cast<std::uint32_t>(tree.strings.size());
        tree.strings.push_back(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
        if (strings.size() < maxCached)
            strings.emplace_back(std::string(text), index);
        return index;
    }

    bool build(JSValueConst value, int depth, Node& out)
    {
        switch (JS_VALUE_GET_TAG(value))
        {
        case JS_TAG_INT:
            out = integerNode(JS_VALUE_GET_INT(value));
            return true;
        case JS_TAG_FLOAT64:
            return number(JS_VALUE_GET_FLOAT64(value), out);
        case JS_TAG_BOOL:
            out = Node();
            out.tag = Tag::boolean;
            out.integer = JS_VALUE_GET_BOOL(value) != 0 ? 1 : 0;
            return true;
        case JS_TAG_NULL:
            out = Node();
            return true;
        case JS_TAG_STRING:
            return string(value, out);
        case JS_TAG_OBJECT:
            return depth < maxDepth && object(value, depth + 1, out);
        default:
            return false;
        }
    }

    PlainKind kindOf(JSValueConst value) const
    {
        return plainKindOf(context, value, {arrayPrototype, objectPrototype, toJson});
    }

    bool object(JSValueConst value, int depth, Node& out)
    {
        switch (kindOf(value))
        {
        case PlainKind::array:
            return array(value, depth, out);
        case PlainKind::members:
            return members(value, depth, out);
        case PlainKind::other:
            break;
        }
        return false;
    }

    Level& levelAt(int depth)
    {
        auto& level = levels[static_cast<std::size_t>(depth)];
        level.nodes.clear();
        level.names.clear();
        return level;
    }

    // Moves a finished list into the tree and returns where it begins.
    std::uint64_t place(const std::vector<Node>& list)
    {
        const auto first = static_cast<std::uint64_t>(tree.nodes.size());
        tree.nodes.insert(tree.nodes.end(), list.begin(), list.end());
        return first;
    }

    bool array(JSValueConst value, int depth, Node& out)
    {
        const JSValue lengthValue = JS_GetPropertyStr(context, value, "length");
        std::int64_t length = 0;
        const bool counted = JS_ToInt64(context, &length, lengthValue) == 0;
        JS_FreeValue(context, lengthValue);
        if (!counted || length > 0xffffffff)
            return false;
        auto& level = levelAt(depth);
        level.nodes.reserve(static_cast<std::size_t>(std::min<std::int64_t>(length, 1 << 20)));
        for (std::int64_t i = 0; i < length; ++i)
        {
            const JSValue element = JS_GetPropertyUint32(context, value, static_cast<std::uint32_t>(i));
            auto& built = level.nodes.emplace_back();
            bool ok = true;
            if (JS_IsException(element))
                ok = false;
            else if (!isSkippedInJson(context, element)) // a skipped element is written as null
                ok = build(element, depth, built);
            JS_FreeValue(context, element);
            if (!ok)
                return false;
            // The first element's size stands for the rest's, so that the tree grows once for a long list.
            if (i == 0 && built.tag == Tag::object)
            {
                const auto needed = tree.nodes.size() +
                                    static_cast<std::size_t>(length) * (tree.kinds[built.index].size() + 1);
                if (needed > tree.nodes.capacity()) // never below the vector's own growth
                    tree.nodes.reserve(std::max(needed, 2 * tree.nodes.capacity()));
            }
        }
        out = Node();
        out.tag = Tag::array;
        out.index = static_cast<std::uint32_t>(length);
        out.first = place(level.nodes);
        return true;
    }

    std::uint32_t kindFor(const std::vector<std::uint32_t>& memberNames)
    {
        const auto [at, added] =
            kindOfNames.emplace(memberNames, static_cast<std::uint32_t>(tree.kinds.size()));
        if (added)
            tree.kinds.push_back(memberNames);
        return at->second;
    }

    bool members(JSValueConst value, int depth, Node& out)
    {
        JSPropertyEnum* enumerated = nullptr;
        std::uint32_t count = 0;
        if (JS_GetOwnPropertyNames(context, &enumerated, &count, value,
                                   JS_GPN_STRING_MASK | JS_GPN_ENUM_ONLY) != 0)
            return false;
        auto& level = levelAt(depth);
        level.nodes.reserve(count);
        bool expected = level.kind != noKind;
        bool ok = true;
        for (std::uint32_t i = 0; i < count && ok; ++i)
        {
            const JSValue member = JS_GetProperty(context, value, enumerated[i].atom);
            if (JS_IsException(member))
                ok = false;
            else if (!isSkippedInJson(context, member))
            {
                std::uint32_t nameIndex = 0;
                const auto k = level.names.size();
                if (expected && k < tree.kinds[level.kind].size() &&
                    atomOfName[tree.kinds[level.kind][k]] == enumerated[i].atom)
                    nameIndex = tree.kinds[level.kind][k];
                else
                {
                    expected = false;
                    ok = name(enumerated[i].atom, nameIndex);
                }
                // Built in place: a member's value goes nowhere else, and nothing deeper adds to this level.
                if (ok)
                {
                    level.names.push_back(nameIndex);
                    ok = build(member, depth, level.nodes.emplace_back());
                }
            }
            JS_FreeValue(context, member);
        }
        for (std::uint32_t i = 0; i < count; ++i)
            JS_FreeAtom(context, enumerated[i].atom);
        js_free(context, enumerated);
        if (!ok)
            return false;
        if (!expected || level.names.size() != tree.kinds[level.kind].size())
            level.kind = kindFor(level.names);
        out = Node();
        out.tag = Tag::object;
        out.index = level.kind;
        out.first = place(level.nodes);
        return true;
    }
};
} // namespace

std::shared_ptr<PlanTree> plainPlanTree(JSContext* context, JSValueConst value)
{
    if (!JS_IsObject(value))
        return nullptr;
    auto tree = std::make_shared<PlanTree>();
    const JSValue object = JS_NewObject(context);
    const JSValue array = JS_NewArray(context);
    bool built = false;
    {
        Builder builder(context, JS_GetPrototype(context, object), JS_GetPrototype(context, array),
                        JS_NewAtom(context, "toJSON"), *tree);
        JS_FreeValue(context, object);
        JS_FreeValue(context, array);
        // The reader takes only an object at the top; the text of anything else goes to the framework.
        built = builder.kindOf(value) == PlainKind::members && builder.members(value, 1, tree->root);
        JS_FreeValue(context, builder.objectPrototype);
        JS_FreeValue(context, builder.arrayPrototype);
        JS_FreeAtom(context, builder.toJson);
    }
    if (!built)
    {
        JS_FreeValue(context, JS_GetException(context));
        return nullptr;
    }
    return tree;
}

} // namespace clop
