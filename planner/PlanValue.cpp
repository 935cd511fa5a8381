#include "planner/PlanValue.h"

#include "planner/PlanResult.h"
#include "planner/PlanText.h"

#include <cmath>
#include <cstdint>
#include <deque>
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

// An integer as the reader reads its digits: an int, or an int64 from a magnitude of 2^31 on.
juce::var integer(std::int64_t value)
{
    const auto magnitude = value < 0 ? -value : value;
    return (magnitude >> 31) != 0 ? juce::var(static_cast<juce::int64>(value))
                                  : juce::var(static_cast<int>(value));
}

struct Builder
{
    JSContext* context;
    JSValue objectPrototype;
    JSValue arrayPrototype;
    JSAtom toJson;
    // Member names by atom, held until the builder is done so that none can be reused meanwhile; tried
    // from the one after the last found, as objects list their members in one order. A deque, so that a
    // name found stays in place while the member's value (which may add names) is built.
    std::deque<std::pair<JSAtom, juce::Identifier>> names;
    std::size_t lastName = 0;
    std::vector<std::pair<std::string, juce::String>> strings;
    std::string scratch;

    ~Builder()
    {
        for (const auto& [atom, identifier] : names)
            JS_FreeAtom(context, atom);
    }

    // The name of a member, or nullptr when the reader would not take it as it stands.
    const juce::Identifier* name(JSAtom atom)
    {
        for (std::size_t tried = 0, count = names.size(); tried < count; ++tried)
        {
            const auto at = (lastName + 1 + tried) % count;
            if (names[at].first == atom)
            {
                lastName = at;
                return &names[at].second;
            }
        }
        const char* text = JS_AtomToCString(context, atom);
        if (text == nullptr)
            return nullptr;
        const auto length = std::char_traits<char>::length(text);
        const bool plain = length > 0 && isPlain(text, length);
        juce::Identifier identifier;
        if (plain)
            identifier = juce::Identifier(juce::String::fromUTF8(text, static_cast<int>(length)));
        JS_FreeCString(context, text);
        if (!plain)
            return nullptr;
        names.emplace_back(JS_DupAtom(context, atom), std::move(identifier));
        lastName = names.size() - 1;
        return &names.back().second;
    }

    // A number as the reader reads the writer's text of it. Integers read as integers; other doubles of
    // 0.01 or more read back exactly, their shortest digits (at most 17) being within what the reader
    // keeps; smaller ones may have more digits than it keeps after the point, so their text is read.
    bool number(double d, juce::var& out)
    {
        if (!std::isfinite(d))
        {
            out = juce::var(); // written as null
            return true;
        }
        const double magnitude = std::fabs(d);
        if (magnitude <= maxSafeInteger && static_cast<double>(static_cast<std::int64_t>(d)) == d)
        {
            out = integer(static_cast<std::int64_t>(d));
            return true;
        }
        if (magnitude >= 0.01 && magnitude <= maxSafeInteger)
        {
            out = juce::var(d);
            return true;
        }
        scratch.clear();
        appendPlanNumber(scratch, d);
        return readPlanNumber(scratch, out);
    }

    bool string(JSValueConst value, juce::var& out)
    {
        std::size_t length = 0;
        const char* text = JS_ToCStringLen(context, &length, value);
        if (text == nullptr)
            return false;
        const bool plain = isPlain(text, length);
        if (plain)
            out = stringFor(std::string_view(text, length));
        JS_FreeCString(context, text);
        return plain;
    }

    juce::String stringFor(std::string_view text)
    {
        for (const auto& [seen, string] : strings)
            if (seen == text)
                return string;
        auto string = juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
        if (strings.size() < maxCached)
            strings.emplace_back(std::string(text), string);
        return string;
    }

    bool hasPrototype(JSValueConst value, JSValueConst prototype) const
    {
        const JSValue own = JS_GetPrototype(context, value);
        const bool same = JS_VALUE_GET_PTR(own) == JS_VALUE_GET_PTR(prototype);
        JS_FreeValue(context, own);
        return same;
    }

    bool isSkipped(JSValueConst value) const
    {
        return JS_IsUndefined(value) || JS_IsSymbol(value) || JS_IsFunction(context, value);
    }

    bool build(JSValueConst value, int depth, juce::var& out)
    {
        switch (JS_VALUE_GET_TAG(value))
        {
        case JS_TAG_INT:
            out = integer(JS_VALUE_GET_INT(value));
            return true;
        case JS_TAG_FLOAT64:
            return number(JS_VALUE_GET_FLOAT64(value), out);
        case JS_TAG_BOOL:
            out = juce::var(JS_VALUE_GET_BOOL(value) != 0);
            return true;
        case JS_TAG_NULL:
            out = juce::var();
            return true;
        case JS_TAG_STRING:
            return string(value, out);
        case JS_TAG_OBJECT:
            return depth < maxDepth && object(value, depth + 1, out);
        default:
            return false;
        }
    }

    enum class Kind
    {
        array,
        members,
        other
    };

    Kind kindOf(JSValueConst value) const
    {
        if (JS_IsFunction(context, value))
            return Kind::other;
        const JSValue method = JS_GetProperty(context, value, toJson);
        const bool customised = !JS_IsUndefined(method);
        JS_FreeValue(context, method);
        if (customised)
            return Kind::other;
        if (hasPrototype(value, arrayPrototype) && JS_IsArray(context, value) == 1)
            return Kind::array;
        if (hasPrototype(value, objectPrototype))
            return Kind::members;
        return Kind::other;
    }

    bool object(JSValueConst value, int depth, juce::var& out)
    {
        switch (kindOf(value))
        {
        case Kind::array:
            return array(value, depth, out);
        case Kind::members:
            return members(value, depth, out);
        case Kind::other:
            break;
        }
        return false;
    }

    bool array(JSValueConst value, int depth, juce::var& out)
    {
        const JSValue lengthValue = JS_GetPropertyStr(context, value, "length");
        std::int64_t length = 0;
        const bool counted = JS_ToInt64(context, &length, lengthValue) == 0;
        JS_FreeValue(context, lengthValue);
        if (!counted)
            return false;
        juce::Array<juce::var> elements;
        elements.ensureStorageAllocated(static_cast<int>(std::min<std::int64_t>(length, 1 << 24)));
        for (std::int64_t i = 0; i < length; ++i)
        {
            const JSValue element = JS_GetPropertyUint32(context, value, static_cast<std::uint32_t>(i));
            juce::var built;
            bool ok = true;
            if (JS_IsException(element))
                ok = false;
            else if (!isSkipped(element)) // a skipped element is written as null
                ok = build(element, depth, built);
            JS_FreeValue(context, element);
            if (!ok)
                return false;
            elements.add(std::move(built));
        }
        out = juce::var(std::move(elements));
        return true;
    }

    bool members(JSValueConst value, int depth, juce::var& out)
    {
        JSPropertyEnum* enumerated = nullptr;
        std::uint32_t count = 0;
        if (JS_GetOwnPropertyNames(context, &enumerated, &count, value,
                                   JS_GPN_STRING_MASK | JS_GPN_ENUM_ONLY) != 0)
            return false;
        auto* built = new juce::DynamicObject();
        juce::var result(built);
        auto& properties = built->getProperties();
        bool ok = true;
        for (std::uint32_t i = 0; i < count && ok; ++i)
        {
            const JSValue member = JS_GetProperty(context, value, enumerated[i].atom);
            if (JS_IsException(member))
                ok = false;
            else if (!isSkipped(member))
            {
                const auto* identifier = name(enumerated[i].atom);
                juce::var memberValue;
                ok = identifier != nullptr && build(member, depth, memberValue);
                if (ok)
                    properties.set(*identifier, std::move(memberValue));
            }
            JS_FreeValue(context, member);
        }
        for (std::uint32_t i = 0; i < count; ++i)
            JS_FreeAtom(context, enumerated[i].atom);
        js_free(context, enumerated);
        if (ok)
            out = std::move(result);
        return ok;
    }
};
} // namespace

std::optional<juce::var> plainJsonValue(JSContext* context, JSValueConst value)
{
    if (!JS_IsObject(value))
        return std::nullopt;
    const JSValue object = JS_NewObject(context);
    const JSValue array = JS_NewArray(context);
    std::optional<juce::var> result;
    {
        Builder builder{context,
                        JS_GetPrototype(context, object),
                        JS_GetPrototype(context, array),
                        JS_NewAtom(context, "toJSON"),
                        {},
                        0,
                        {},
                        {}};
        JS_FreeValue(context, object);
        JS_FreeValue(context, array);
        // The reader takes only an object at the top; the text of anything else goes to the framework.
        juce::var built;
        if (builder.kindOf(value) == Builder::Kind::members && builder.members(value, 1, built))
            result = std::move(built);
        JS_FreeValue(context, builder.objectPrototype);
        JS_FreeValue(context, builder.arrayPrototype);
        JS_FreeAtom(context, builder.toJson);
    }
    if (!result)
        JS_FreeValue(context, JS_GetException(context));
    return result;
}

} // namespace clop
