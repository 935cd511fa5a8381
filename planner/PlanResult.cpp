#include "planner/PlanResult.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace clop
{

namespace
{
// The members of a parsed object, looked up without finding the object again for each one; none when it
// is not an object.
class Members
{
public:
    explicit Members(const juce::var& value)
    {
        if (auto* object = value.getDynamicObject())
            members = &object->getProperties();
    }

    const juce::var& operator[](const juce::Identifier& name) const
    {
        static const juce::var absent;
        const auto* found = members != nullptr ? members->getVarPointer(name) : nullptr;
        return found != nullptr ? *found : absent;
    }

private:
    const juce::NamedValueSet* members = nullptr;
};

double number(const Members& object, const juce::Identifier& name, double fallback = 0.0)
{
    const auto& value = object[name];
    return value.isVoid() || value.isUndefined() ? fallback : static_cast<double>(value);
}

Hit hitFromJson(const juce::var& json)
{
    const Members v(json);
    static const juce::Identifier time("time"), sampleIndex("sampleIndex"), gain("gain"), rate("rate"),
        pan("pan"), filterFreq("filterFreq"), transient("transient"), body("body"), massRatio("massRatio"),
        preserveTexture("preserveTexture"), clean("clean"), gait("gait");
    Hit hit;
    hit.time = number(v, time);
    hit.sampleIndex = static_cast<int>(v[sampleIndex]);
    hit.gain = number(v, gain);
    hit.rate = number(v, rate);
    hit.pan = number(v, pan);
    hit.filterFreq = number(v, filterFreq);
    hit.transient = number(v, transient);
    hit.body = number(v, body);
    hit.massRatio = number(v, massRatio);
    hit.preserveTexture = number(v, preserveTexture);
    hit.clean = static_cast<bool>(v[clean]);
    hit.gait = v[gait].toString();
    return hit;
}

SaddleEvent saddleEventFromJson(const juce::var& json)
{
    const Members v(json);
    static const juce::Identifier time("time"), gait("gait"), sliceIndex("sliceIndex"), rate("rate"),
        gain("gain"), pan("pan"), duration("duration");
    SaddleEvent event;
    event.time = number(v, time);
    event.gait = v[gait].toString();
    event.sliceIndex = static_cast<int>(v[sliceIndex]);
    event.rate = number(v, rate);
    event.gain = number(v, gain);
    event.pan = number(v, pan);
    event.duration = number(v, duration);
    return event;
}
} // namespace

PlanResult planResultFromJson(const juce::var& json)
{
    PlanResult result;
    result.json = json;
    result.duration = number(Members(json), "duration");
    if (const auto* hits = json["hits"].getArray())
    {
        result.hits.reserve(static_cast<std::size_t>(hits->size()));
        for (const auto& hit : *hits)
            result.hits.push_back(hitFromJson(hit));
    }
    if (const auto* saddle = json["saddle"].getArray())
    {
        result.saddle.reserve(static_cast<std::size_t>(saddle->size()));
        for (const auto& event : *saddle)
            result.saddle.push_back(saddleEventFromJson(event));
    }
    return result;
}

namespace
{
// Reads the plan's own text: no white space, no escapes, ASCII only. read() returns false wherever the text
// leaves that form, and the caller hands the whole text to juce::JSON::parse instead.
class PlanReader
{
public:
    explicit PlanReader(const char* text) : p(text) {}

    bool readLoneNumber(juce::var& out) { return readNumber(out) && *p == '\0'; }

    bool read(juce::var& out)
    {
        if (*p != '{')
            return false;
        // juce::JSON::parse reads one object and ignores whatever follows it.
        return readValue(out, 0);
    }

private:
    static constexpr int maxDepth = 256;
    static constexpr std::size_t maxCached = 64;

    const char* p;
    std::vector<std::pair<std::string_view, juce::Identifier>> names;
    std::size_t lastName = 0;
    std::vector<std::pair<std::string_view, juce::String>> strings;

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool readValue(juce::var& out, int depth)
    {
        switch (*p)
        {
        case '{':
            return depth < maxDepth && readObject(out, depth + 1);
        case '[':
            return depth < maxDepth && readArray(out, depth + 1);
        case '"':
        {
            std::string_view text;
            if (!readQuoted(text))
                return false;
            out = stringFor(text);
            return true;
        }
        case 't':
            return readWord("true", juce::var(true), out);
        case 'f':
            return readWord("false", juce::var(false), out);
        case 'n':
            return readWord("null", juce::var(), out);
        default:
            return readNumber(out);
        }
    }

    bool readWord(const char* word, juce::var value, juce::var& out)
    {
        const auto length = std::strlen(word);
        if (std::strncmp(p, word, length) != 0)
            return false;
        p += length;
        out = std::move(value);
        return true;
    }

    // The text between double quotes, which must hold no escape, control or non-ASCII character.
    bool readQuoted(std::string_view& text)
    {
        const char* start = ++p;
        for (;; ++p)
        {
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"')
                break;
            if (c < 0x20 || c >= 0x80 || c == '\\')
                return false;
        }
        text = std::string_view(start, static_cast<std::size_t>(p - start));
        ++p;
        return true;
    }

    // Equal texts share one String (and one pooled Identifier), as a plan repeats a few dozen of them.
    juce::String stringFor(std::string_view text)
    {
        for (const auto& [seen, string] : strings)
            if (seen == text)
                return string;
        auto string = juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
        if (strings.size() < maxCached)
            strings.emplace_back(text, string);
        return string;
    }

    // Objects of one kind list their members in one order, so the name after the last one found is tried
    // first.
    juce::Identifier identifierFor(std::string_view text)
    {
        const auto count = names.size();
        for (std::size_t k = 0; k < count; ++k)
        {
            const auto at = (lastName + 1 + k) % count;
            if (names[at].first == text)
            {
                lastName = at;
                return names[at].second;
            }
        }
        juce::Identifier identifier(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
        if (count < maxCached)
        {
            names.emplace_back(text, identifier);
            lastName = count;
        }
        return identifier;
    }

    bool readObject(juce::var& out, int depth)
    {
        auto* object = new juce::DynamicObject();
        juce::var result(object);
        auto& properties = object->getProperties();
        ++p;
        if (*p == '}')
        {
            ++p;
            out = std::move(result);
            return true;
        }
        for (;;)
        {
            std::string_view name;
            if (*p != '"' || !readQuoted(name) || name.empty() || *p != ':')
                return false;
            ++p;
            juce::var value;
            if (!readValue(value, depth))
                return false;
            properties.set(identifierFor(name), std::move(value));
            if (*p == ',')
            {
                ++p;
                continue;
            }
            if (*p != '}')
                return false;
            ++p;
            break;
        }
        out = std::move(result);
        return true;
    }

    bool readArray(juce::var& out, int depth)
    {
        juce::Array<juce::var> elements;
        ++p;
        if (*p == ']')
        {
            ++p;
            out = juce::var(std::move(elements));
            return true;
        }
        for (;;)
        {
            juce::var value;
            if (!readValue(value, depth))
                return false;
            elements.add(std::move(value));
            if (*p == ',')
            {
                ++p;
                continue;
            }
            if (*p != ']')
                return false;
            ++p;
            break;
        }
        out = juce::var(std::move(elements));
        return true;
    }

    // The number as juce::JSON reads it: digits alone are an int, or an int64 from 2^31 on; with a point or
    // an exponent, the digits go through the same buffer as JUCE's readDoubleValue (at most 18 significant
    // figures, zeros after the point counted) into a correctly rounded conversion.
    bool readNumber(juce::var& out)
    {
        const bool negative = *p == '-';
        if (negative)
            ++p;
        if (!isDigit(*p))
            return false;
        const char* start = p;
        while (isDigit(*p))
            ++p;
        if (*p != '.' && *p != 'e' && *p != 'E')
        {
            if (p - start > 18)
                return false;
            std::int64_t magnitude = 0;
            for (const char* q = start; q < p; ++q)
                magnitude = magnitude * 10 + (*q - '0');
            const auto value = negative ? -magnitude : magnitude;
            out = (magnitude >> 31) != 0 ? juce::var(static_cast<juce::int64>(value))
                                         : juce::var(static_cast<int>(value));
            return true;
        }
        p = start;
        double value = 0;
        if (!readDouble(value))
            return false;
        out = juce::var(negative ? -value : value);
        return true;
    }

    bool readDouble(double& value)
    {
        constexpr int maxSignificantDigits = 17 + 1;
        char buffer[64];
        int length = 0;
        buffer[length++] = '0'; // so the buffer never starts with the point
        int numSigFigs = 0, extraExponent = 0;
        bool decimalPointFound = false, leadingZeros = false;
        for (;;)
        {
            if (isDigit(*p))
            {
                const int digit = *p++ - '0';
                if (decimalPointFound)
                {
                    if (numSigFigs >= maxSignificantDigits)
                        continue;
                }
                else
                {
                    if (numSigFigs >= maxSignificantDigits)
                    {
                        if (++extraExponent > 300)
                            return false;
                        continue;
                    }
                    if (numSigFigs == 0 && digit == 0)
                    {
                        leadingZeros = true;
                        continue;
                    }
                }
                buffer[length++] = static_cast<char>('0' + digit);
                numSigFigs++;
            }
            else if (!decimalPointFound && *p == '.')
            {
                if (!isDigit(p[1]))
                    return false;
                ++p;
                buffer[length++] = '.';
                decimalPointFound = true;
            }
            else
            {
                break;
            }
        }
        if (!leadingZeros && numSigFigs == 0)
            return false;

        int exponent = extraExponent;
        if (*p == 'e' || *p == 'E')
        {
            ++p;
            bool positive = true;
            if (*p == '-' || *p == '+')
                positive = *p++ == '+';
            if (!isDigit(*p))
                return false;
            int written = 0, digits = 0;
            for (; isDigit(*p); ++p)
                if (++digits > 6)
                    return false;
                else
                    written = written * 10 + (*p - '0');
            exponent = extraExponent + (positive ? written : -written);
            if (exponent < std::numeric_limits<double>::min_exponent10 - 1)
            {
                value = 0.0;
                return true;
            }
            if (exponent > std::numeric_limits<double>::max_exponent10 + 1)
            {
                value = std::numeric_limits<double>::infinity();
                return true;
            }
        }
        if (exponent != 0)
            length += std::snprintf(buffer + length, sizeof(buffer) - static_cast<std::size_t>(length), "e%d",
                                    exponent);
        const auto parsed = std::from_chars(buffer, buffer + length, value);
        return parsed.ec == std::errc() && parsed.ptr == buffer + length;
    }
};
} // namespace

juce::var parsePlanText(const juce::String& text)
{
    juce::var result;
    if (PlanReader(text.toRawUTF8()).read(result))
        return result;
    return juce::JSON::parse(text);
}

bool readPlanNumber(const std::string& text, juce::var& out)
{
    return PlanReader(text.c_str()).readLoneNumber(out);
}

PlanResult planFromJson(juce::var json)
{
    const auto* hits = json["hits"].getArray();
    if (hits == nullptr || hits->isEmpty())
        throw std::runtime_error("Empty schedule");
    return planResultFromJson(json);
}

PlanResult planFromText(juce::String text)
{
    auto result = planFromJson(parsePlanText(text));
    result.text = std::move(text);
    return result;
}

} // namespace clop
