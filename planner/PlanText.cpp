/*
 * Turns a QuickJS value into compact JSON text by walking it directly, in the form JSON.stringify
 * gives for plain data. plainJsonText sets up a Writer with the prototypes of ordinary objects and
 * arrays; its write method picks a path by value tag and recurses through writeObject, while
 * plainKindOf decides which objects are plain enough to handle. The text accumulates in the
 * Writer's one string. Anything outside the handled forms returns false up through the recursion,
 * and the partial text is then dropped and nullopt returned. Numbers follow JavaScript's
 * formatting rules, which appendPlanNumber also offers on its own.
 */
#include "planner/PlanText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace clop
{

namespace
{
// Objects and arrays nest at most this deep: the outermost is entered from depth 0, so a 65th
// level is refused. This also ends the walk of an object that contains itself.
constexpr int maxDepth = 64;
// 2^53 - 1, the end of the range in which a double holds each integer exactly.
constexpr double maxSafeInteger = 9007199254740991.0;

// The engine's own search for the fewest digits that read back as `d`, for the rare values where the
// shortest round trip and the nearest printing of that many digits may part (powers of two).
int engineDigits(double d, char* digits, int& decimalPoint)
{
    // The forced sign keeps the layout fixed: the first digit is at index 1 and the rest start at
    // index 3. For count 2, "+1.5e+02" has its exponent at index 5 (count + 2 + 1); for count 1
    // there is no point, so it is one place earlier. The exponent 2 gives decimalPoint 3, the
    // number of digits before the point.
    char printed[128];
    const auto print = [&](int count)
    {
        std::snprintf(printed, sizeof(printed), "%+.*e", count - 1, d);
        digits[0] = printed[1];
        if (count > 1)
            std::memcpy(digits + 1, printed + 3, static_cast<std::size_t>(count - 1));
        digits[count] = '\0';
        decimalPoint = std::atoi(printed + count + 2 + (count > 1)) + 1;
    };
    // Seventeen significant digits are enough to read any double back exactly, so the search
    // always has a valid upper end.
    int low = 1, high = 17;
    while (low < high)
    {
        int count = (low + high) / 2;
        print(count);
        if (std::strtod(printed, nullptr) == d)
        {
            // Trailing zeros add nothing to the value, so the bound can drop below the count just
            // tried.
            while (count >= 2 && digits[count - 1] == '0')
                count--;
            high = count;
        }
        else
        {
            low = count + 1;
        }
    }
    // The last count tried may not be the one chosen, so the digits and decimalPoint are printed
    // afresh.
    print(high);
    return high;
}

// Splits a scientific to_chars result ("d.ddde+XX") into its digits and decimal point position.
int scientificDigits(const char* text, const char* end, char* digits, int& decimalPoint)
{
    int count = 0;
    const char* p = text;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            digits[count++] = *p;
    digits[count] = '\0';
    // The text is not terminated: read the exponent within it.
    int exponent = 0;
    // p stands on the 'e', with the sign after it and the exponent's digits from p + 2: "1.5e-07"
    // yields digits "15" and decimalPoint -6.
    const bool negative = p + 1 < end && p[1] == '-';
    for (const char* q = p + 2; q < end; ++q)
        exponent = exponent * 10 + (*q - '0');
    decimalPoint = (negative ? -exponent : exponent) + 1;
    return count;
}

// Looks only at the 52 fraction bits, so zero passes too; appendNumber has already written zero as
// an integer by then. At a power of two the neighbouring double below is nearer than the one
// above, which is why the shortest and the nearest digits can differ there.
bool isPowerOfTwo(double d)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof(bits));
    return (bits & ((std::uint64_t{1} << 52) - 1)) == 0;
}

void appendNumber(std::string& out, double d)
{
    if (!std::isfinite(d))
    {
        out += "null";
        return;
    }
    // The range is tested before the cast because converting a double that does not fit in 64 bits
    // is undefined. Negative zero also ends here and comes out as "0".
    if (d >= -maxSafeInteger && d <= maxSafeInteger && static_cast<double>(static_cast<std::int64_t>(d)) == d)
    {
        out += std::to_string(static_cast<std::int64_t>(d));
        return;
    }
    const bool negative = d < 0;
    const double magnitude = negative ? -d : d;
    char digits[32];
    int decimalPoint = 0;
    int count = 0;
    {
        char shortest[48], nearest[48];
        const auto a =
            std::to_chars(shortest, shortest + sizeof(shortest), magnitude, std::chars_format::scientific);
        count = scientificDigits(shortest, a.ptr, digits, decimalPoint);
        // The engine prints the nearest `count` digits; they are the shortest round trip unless they differ.
        const auto b = std::to_chars(nearest, nearest + sizeof(nearest), magnitude,
                                     std::chars_format::scientific, count - 1);
        if (isPowerOfTwo(magnitude) || std::string_view(shortest, a.ptr) != std::string_view(nearest, b.ptr))
            count = engineDigits(magnitude, digits, decimalPoint);
    }

    if (negative)
        out += '-';
    const int n = decimalPoint, k = count;
    // From here on the value is 0.d1d2... times 10^n, with k digits. Digits "15" with n = 3 give
    // "150", and with n = 1 give "1.5".
    if (n >= 1 && n <= 21)
    {
        if (k <= n)
        {
            out.append(digits, static_cast<std::size_t>(k));
            out.append(static_cast<std::size_t>(n - k), '0');
        }
        else
        {
            out.append(digits, static_cast<std::size_t>(n));
            out += '.';
            out.append(digits + n, static_cast<std::size_t>(k - n));
        }
    }
    else if (n >= -5 && n <= 0)
    {
        // Digits "15" with n = -5 give "0.0000015"; one decimal place smaller, n = -6 falls to the
        // exponent form "1.5e-7".
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out.append(digits, static_cast<std::size_t>(k));
    }
    else
    {
        out += digits[0];
        if (k > 1)
        {
            out += '.';
            out.append(digits + 1, static_cast<std::size_t>(k - 1));
        }
        out += 'e';
        // std::to_string supplies the minus sign itself, so only the plus has to be added, as in
        // "1e+21".
        if (n - 1 >= 0)
            out += '+';
        out += std::to_string(n - 1);
    }
}

// Returns false at the first byte outside ASCII, leaving the opening quote and the earlier
// characters in `out`; a caller must then discard that text.
bool appendQuoted(std::string& out, const char* text, std::size_t length)
{
    out += '"';
    for (std::size_t i = 0; i < length; ++i)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80)
            return false;
        switch (c)
        {
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (c < 32)
            {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                out += escaped;
            }
            else
            {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return true;
}

// Holds the state of one walk. The destructor releases only the cached name atoms; the prototypes
// and the toJson atom are released by plainJsonText, and the context must outlive the Writer.
struct Writer
{
    JSContext* context;
    JSValue objectPrototype;
    JSValue arrayPrototype;
    JSAtom toJson;
    std::string out;
    // Every member name written, quoted and followed by its colon, by atom: a plan repeats the same few
    // names on every hit. The atoms are held until the writer is done, so none can be reused meanwhile.
    std::vector<std::pair<JSAtom, std::string>> quotedNames;
    std::size_t lastName = 0;

    ~Writer()
    {
        for (const auto& [atom, text] : quotedNames)
            JS_FreeAtom(context, atom);
    }

    // Appends the quoted name of `atom` and a colon; false when it cannot be written.
    bool appendName(JSAtom atom)
    {
        // Members come in the same order object after object: try the one after the last name first.
        for (std::size_t tried = 0, count = quotedNames.size(); tried < count; ++tried)
        {
            // The search wraps round and reaches lastName itself last. With three names cached and
            // lastName at 2, index 0 is tried first, which suits the start of the next object.
            const auto at = (lastName + 1 + tried) % count;
            if (quotedNames[at].first == atom)
            {
                lastName = at;
                out += quotedNames[at].second;
                return true;
            }
        }
        const char* name = JS_AtomToCString(context, atom);
        if (name == nullptr)
            return false;
        // The name is quoted into its own string first, so a refused name is neither cached nor
        // added to the output.
        std::string quoted;
        const bool ok = appendQuoted(quoted, name, std::strlen(name));
        JS_FreeCString(context, name);
        if (!ok)
            return false;
        quoted += ':';
        out += quoted;
        // The caller frees its own reference to the atom after the loop over members, so the cache
        // takes a second one.
        quotedNames.emplace_back(JS_DupAtom(context, atom), std::move(quoted));
        lastName = quotedNames.size() - 1;
        return true;
    }

    bool write(JSValueConst value, int depth)
    {
        switch (JS_VALUE_GET_TAG(value))
        {
        case JS_TAG_INT:
            out += std::to_string(JS_VALUE_GET_INT(value));
            return true;
        case JS_TAG_FLOAT64:
            appendNumber(out, JS_VALUE_GET_FLOAT64(value));
            return true;
        case JS_TAG_BOOL:
            out += JS_VALUE_GET_BOOL(value) ? "true" : "false";
            return true;
        case JS_TAG_NULL:
            out += "null";
            return true;
        case JS_TAG_STRING:
            return writeString(value);
        case JS_TAG_OBJECT:
            // The depth test comes first, so nothing of an object that is too deep gets read.
            return depth < maxDepth && writeObject(value, depth + 1);
        default:
            return false;
        }
    }

    bool writeString(JSValueConst value)
    {
        // The explicit length lets a zero character inside the string be escaped instead of ending
        // it.
        std::size_t length = 0;
        const char* text = JS_ToCStringLen(context, &length, value);
        if (text == nullptr)
            return false;
        const bool ok = appendQuoted(out, text, length);
        JS_FreeCString(context, text);
        return ok;
    }

    // Both prototypes and the toJson atom are lent to plainKindOf, which does not release them.
    bool writeObject(JSValueConst value, int depth)
    {
        switch (plainKindOf(context, value, {arrayPrototype, objectPrototype, toJson}))
        {
        case PlainKind::array:
            return writeArray(value, depth);
        case PlainKind::members:
            return writeMembers(value, depth);
        case PlainKind::other:
            break;
        }
        return false;
    }

    bool writeArray(JSValueConst value, int depth)
    {
        const JSValue lengthValue = JS_GetPropertyStr(context, value, "length");
        std::int64_t length = 0;
        const bool counted = JS_ToInt64(context, &length, lengthValue) == 0;
        JS_FreeValue(context, lengthValue);
        if (!counted)
            return false;
        out += '[';
        for (std::int64_t i = 0; i < length; ++i)
        {
            if (i > 0)
                out += ',';
            const JSValue element = JS_GetPropertyUint32(context, value, static_cast<std::uint32_t>(i));
            bool ok = true;
            // An exception must be caught before the skip test, as it stands for a failed read and
            // not for a value. Undefined elements, symbols and functions become null so that later
            // elements keep their positions: [1, undefined, 2] gives [1,null,2].
            if (JS_IsException(element))
                ok = false;
            else if (isSkippedInJson(context, element))
                out += "null";
            else
                ok = write(element, depth);
            JS_FreeValue(context, element);
            if (!ok)
                return false;
        }
        out += ']';
        return true;
    }

    bool writeMembers(JSValueConst value, int depth)
    {
        JSPropertyEnum* names = nullptr;
        std::uint32_t count = 0;
        // Symbol keys and non-enumerable members are left out, as JSON.stringify does.
        if (JS_GetOwnPropertyNames(context, &names, &count, value, JS_GPN_STRING_MASK | JS_GPN_ENUM_ONLY) !=
            0)
            return false;
        bool ok = true;
        bool first = true;
        out += '{';
        for (std::uint32_t i = 0; i < count && ok; ++i)
        {
            const JSValue member = JS_GetProperty(context, value, names[i].atom);
            if (JS_IsException(member))
                ok = false;
            else if (!isSkippedInJson(context, member))
            {
                // The comma depends on what has been written, not on the index, so skipped members
                // leave no gap: {a: undefined, b: 1} gives {"b":1}.
                if (!first)
                    out += ',';
                first = false;
                ok = appendName(names[i].atom) && write(member, depth);
            }
            JS_FreeValue(context, member);
        }
        // Runs over the whole list even when the loop above stopped early, since each atom in it
        // and the array itself are owned here.
        for (std::uint32_t i = 0; i < count; ++i)
            JS_FreeAtom(context, names[i].atom);
        js_free(context, names);
        out += '}';
        return ok;
    }
};
} // namespace

void appendPlanNumber(std::string& out, double value)
{
    appendNumber(out, value);
}

// An empty result means only that this writer does not handle the value; no exception is left
// pending in the context in that case.
std::optional<std::string> plainJsonText(JSContext* context, JSValueConst value)
{
    if (!JS_IsObject(value))
        return std::nullopt;
    // A fresh object and array supply the context's own default prototypes. The prototype
    // references are held separately, so both helpers can be freed before the walk.
    const JSValue object = JS_NewObject(context);
    const JSValue array = JS_NewArray(context);
    Writer writer{context,
                  JS_GetPrototype(context, object),
                  JS_GetPrototype(context, array),
                  JS_NewAtom(context, "toJSON"),
                  {},
                  {},
                  0};
    JS_FreeValue(context, object);
    JS_FreeValue(context, array);
    const bool ok = writer.write(value, 0);
    JS_FreeValue(context, writer.objectPrototype);
    JS_FreeValue(context, writer.arrayPrototype);
    JS_FreeAtom(context, writer.toJson);
    if (!ok)
    {
        // Taking the exception clears it from the context, so a failed read does not surface in a
        // later, unrelated call.
        JS_FreeValue(context, JS_GetException(context));
        return std::nullopt;
    }
    // A member is not moved implicitly on return, so without the move the whole text would be
    // copied. The Writer's destructor runs after this.
    return std::move(writer.out);
}

namespace
{
// Compares identity, not shape: the immediate prototype must be the very same object, so instances
// of classes and objects made with a null prototype do not match.
bool hasPrototype(JSContext* context, JSValueConst value, JSValueConst prototype)
{
    const JSValue own = JS_GetPrototype(context, value);
    const bool same = JS_VALUE_GET_PTR(own) == JS_VALUE_GET_PTR(prototype);
    JS_FreeValue(context, own);
    return same;
}
} // namespace

// Checks whether generic member or element writing would give the right text. An object of a
// class, such as a Date, ends as `other` because its prototype differs.
PlainKind plainKindOf(JSContext* context, JSValueConst object, const PlainPrototypes& prototypes)
{
    if (JS_IsFunction(context, object))
        return PlainKind::other;
    // The lookup follows the prototype chain, so an inherited toJSON counts as well. A getter that
    // throws also yields something other than undefined and leads to `other`.
    const JSValue method = JS_GetProperty(context, object, prototypes.toJson);
    const bool customised = !JS_IsUndefined(method);
    JS_FreeValue(context, method);
    if (customised)
        return PlainKind::other;
    // Both tests are needed: an ordinary object created with Array.prototype as its prototype
    // passes the first but is no array. Comparing with 1 also keeps an error result from counting
    // as true.
    if (hasPrototype(context, object, prototypes.array) && JS_IsArray(context, object) == 1)
        return PlainKind::array;
    if (hasPrototype(context, object, prototypes.object))
        return PlainKind::members;
    return PlainKind::other;
}

// The kinds of value JSON has no form for. writeMembers drops such a member with its name, while
// writeArray puts null in its place.
bool isSkippedInJson(JSContext* context, JSValueConst value)
{
    return JS_IsUndefined(value) || JS_IsSymbol(value) || JS_IsFunction(context, value);
}

} // namespace clop
