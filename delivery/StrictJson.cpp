#include "delivery/StrictJson.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace clop::delivery
{
namespace
{

constexpr int deepestNesting = 64;

struct Failure
{
    size_t at;
    juce::String what;
};

class Parser
{
public:
    explicit Parser(const std::string& utf8) : text(utf8) {}

    juce::var document()
    {
        skipSpace();
        auto value = parseValue(0);
        skipSpace();
        if (at < text.size())
            fail("unexpected text after the value");
        return value;
    }

private:
    const std::string& text;
    size_t at = 0;

    [[noreturn]] void fail(const juce::String& what) const { throw Failure{at, what}; }

    char peek() const { return at < text.size() ? text[at] : '\0'; }

    void skipSpace()
    {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            ++at;
    }

    void expect(char c, const char* what)
    {
        if (peek() != c)
            fail(juce::String("expected ") + what);
        ++at;
    }

    juce::var parseValue(int depth)
    {
        if (depth > deepestNesting)
            fail("nested too deeply");
        switch (peek())
        {
        case '{':
            return parseObject(depth);
        case '[':
            return parseArray(depth);
        case '"':
            return parseString();
        case 't':
            return literal("true", true);
        case 'f':
            return literal("false", false);
        case 'n':
            return literal("null", juce::var());
        default:
            return parseNumber();
        }
    }

    juce::var literal(const char* word, juce::var value)
    {
        const auto length = std::char_traits<char>::length(word);
        if (text.compare(at, length, word) != 0)
            fail("expected a value");
        at += length;
        return value;
    }

    juce::var parseObject(int depth)
    {
        ++at;
        auto* object = new juce::DynamicObject();
        juce::var result(object);
        skipSpace();
        if (peek() == '}')
        {
            ++at;
            return result;
        }
        for (;;)
        {
            skipSpace();
            if (peek() != '"')
                fail("expected a member name in double quotes");
            const auto nameAt = at;
            const auto name = parseString().toString();
            if (object->hasProperty(name))
            {
                at = nameAt;
                fail("member \"" + name + "\" given twice");
            }
            skipSpace();
            expect(':', "':'");
            skipSpace();
            object->setProperty(name, parseValue(depth + 1));
            skipSpace();
            if (peek() == ',')
            {
                ++at;
                continue;
            }
            expect('}', "',' or '}'");
            return result;
        }
    }

    juce::var parseArray(int depth)
    {
        ++at;
        juce::Array<juce::var> items;
        skipSpace();
        if (peek() == ']')
        {
            ++at;
            return items;
        }
        for (;;)
        {
            skipSpace();
            items.add(parseValue(depth + 1));
            skipSpace();
            if (peek() == ',')
            {
                ++at;
                continue;
            }
            expect(']', "',' or ']'");
            return items;
        }
    }

    unsigned hex4()
    {
        unsigned value = 0;
        for (int i = 0; i < 4; ++i, ++at)
        {
            const char c = peek();
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= (unsigned)(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= (unsigned)(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= (unsigned)(c - 'A' + 10);
            else
                fail("expected four hexadecimal digits after \\u");
        }
        return value;
    }

    juce::var parseString()
    {
        ++at; // the opening quote
        std::string out;
        for (;;)
        {
            if (at >= text.size())
                fail("unterminated string");
            const auto c = (unsigned char)text[at];
            if (c == '"')
            {
                ++at;
                return juce::String::fromUTF8(out.data(), (int)out.size());
            }
            if (c < 0x20)
                fail("a control character inside a string");
            if (c != '\\')
            {
                out += (char)c;
                ++at;
                continue;
            }
            ++at;
            const char e = peek();
            ++at;
            switch (e)
            {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u':
            {
                unsigned code = hex4();
                if (code >= 0xd800 && code < 0xdc00)
                {
                    if (text.compare(at, 2, "\\u") != 0)
                        fail("a lone surrogate in \\u escapes");
                    at += 2;
                    const unsigned low = hex4();
                    if (low < 0xdc00 || low >= 0xe000)
                        fail("a lone surrogate in \\u escapes");
                    code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                }
                else if (code >= 0xdc00 && code < 0xe000)
                    fail("a lone surrogate in \\u escapes");
                out += juce::String::charToString((juce::juce_wchar)code).toStdString();
                break;
            }
            default:
                --at;
                fail("an unknown escape in a string");
            }
        }
    }

    juce::var parseNumber()
    {
        const auto start = at;
        const auto digits = [this]
        {
            const auto from = at;
            while (peek() >= '0' && peek() <= '9')
                ++at;
            return at - from;
        };
        if (peek() == '-')
            ++at;
        if (peek() == '0')
            ++at;
        else if (digits() == 0)
        {
            at = start;
            fail("expected a value");
        }
        bool whole = true;
        if (peek() == '.')
        {
            ++at;
            whole = false;
            if (digits() == 0)
                fail("expected digits after '.'");
        }
        if (peek() == 'e' || peek() == 'E')
        {
            ++at;
            whole = false;
            if (peek() == '+' || peek() == '-')
                ++at;
            if (digits() == 0)
                fail("expected digits in the exponent");
        }
        const auto literalText = text.substr(start, at - start);
        if (whole)
        {
            errno = 0;
            const auto value = std::strtoll(literalText.c_str(), nullptr, 10);
            if (errno == 0)
                return juce::var((juce::int64)value);
        }
        const double value = std::strtod(literalText.c_str(), nullptr);
        if (!std::isfinite(value))
        {
            at = start;
            fail("a number too large");
        }
        return value;
    }
};

} // namespace

juce::Result parseStrictJson(const juce::String& text, juce::var& out)
{
    out = juce::var();
    const auto utf8 = text.toStdString();
    try
    {
        out = Parser(utf8).document();
        return juce::Result::ok();
    }
    catch (const Failure& failure)
    {
        // Columns count characters, not bytes, as an editor shows them.
        const auto column = juce::String::fromUTF8(utf8.data(), (int)failure.at).length() + 1;
        return juce::Result::fail("column " + juce::String(column) + ": " + failure.what);
    }
}

} // namespace clop::delivery
