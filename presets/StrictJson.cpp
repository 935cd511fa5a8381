/*
 * Parses JSON text by recursive descent in one pass, building juce values and stopping at the
 * first fault. parseStrictJson turns its input into UTF-8 bytes without a leading byte order mark,
 * then runs a Parser over them. The parser's methods share one cursor: a method that reads a
 * construct is entered with the cursor on its first byte and leaves it just past the last. A fault
 * is thrown as a byte offset and a message, and parseStrictJson catches it and converts the offset
 * into a line and a character column.
 */
#include "presets/StrictJson.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace clop
{
namespace
{
// Bounds the recursion through parseValue, parseObject and parseArray, so that deeply nested input
// ends in a fault rather than an exhausted stack. The outermost container has depth 1, so 256
// nested brackets pass and the 257th is refused.
constexpr int maximumNesting = 256;

// The offset counts bytes in the parser's text, not characters. The message is not owned: it is a
// string literal or points into the Parser's repeatedMember, so the Parser has to live until the
// fault has been handled.
struct Fault
{
    size_t at;
    const char* what;
};

class Parser
{
public:
    Parser(const std::string& bytes, bool refuseRepeats) : text(bytes), refuseRepeatedMembers(refuseRepeats) {}

    juce::var document()
    {
        skipSpace();
        auto value = parseValue(0);
        skipSpace();
        if (at != text.size())
            throw Fault{at, "unexpected text after the value"};
        return value;
    }

private:
    const std::string& text;
    bool refuseRepeatedMembers = false;
    size_t at = 0;
    std::string repeatedMember; // the message of the last repeated-member fault, kept alive for Fault

    bool atEnd() const { return at >= text.size(); }
    // A zero byte in the text looks the same as the end here, so callers pair peek() with atEnd()
    // to tell the two apart.
    char peek() const { return atEnd() ? '\0' : text[at]; }

    void skipSpace()
    {
        while (!atEnd() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            ++at;
    }

    void expect(char c, const char* what)
    {
        if (peek() != c || atEnd())
            throw Fault{at, what};
        ++at;
    }

    // Moves the cursor only on a full match, so the words can be tried in turn. What follows the
    // word is left to the caller: "truex" yields true and then faults at the x as unexpected text.
    bool literal(const char* word)
    {
        const std::string w(word);
        if (text.compare(at, w.size(), w) != 0)
            return false;
        at += w.size();
        return true;
    }

    juce::var parseValue(int depth)
    {
        if (atEnd())
            throw Fault{at, "unexpected end of text"};
        const char c = peek();
        if (c == '{')
            return parseObject(depth + 1);
        if (c == '[')
            return parseArray(depth + 1);
        if (c == '"')
            return parseString();
        if (c == '-' || (c >= '0' && c <= '9'))
            return parseNumber();
        if (literal("true"))
            return true;
        if (literal("false"))
            return false;
        if (literal("null"))
            return {};
        throw Fault{at, "expected a value"};
    }

    juce::var parseObject(int depth)
    {
        if (depth > maximumNesting)
            throw Fault{at, "nested too deeply"};
        ++at;
        auto* object = new juce::DynamicObject();
        // The var takes a reference to the new object at once, so a fault thrown while a member is
        // read still releases it.
        juce::var result(object);
        skipSpace();
        if (peek() == '}' && !atEnd())
        {
            ++at;
            return result;
        }
        for (;;)
        {
            // Reached after a comma as well, so a trailing comma as in {"a":1,} faults at the
            // closing brace, where a name is required.
            skipSpace();
            if (peek() != '"' || atEnd())
                throw Fault{at, "expected a member name"};
            const auto nameAt = at;
            const auto name = parseString().toString();
            // Checked before the value is read, and reported at the opening quote of the second
            // name, because the cursor is already past it.
            if (refuseRepeatedMembers && name.isNotEmpty() && object->hasProperty(juce::Identifier(name)))
            {
                repeatedMember = ("member \"" + name + "\" given twice").toStdString();
                throw Fault{nameAt, repeatedMember.c_str()};
            }
            skipSpace();
            expect(':', "expected ':'");
            skipSpace();
            auto value = parseValue(depth);
            if (name.isNotEmpty()) // the framework's identifiers cannot be empty; no preset member is
                object->setProperty(juce::Identifier(name), std::move(value));
            skipSpace();
            if (peek() == ',' && !atEnd())
            {
                ++at;
                continue;
            }
            expect('}', "expected ',' or '}'");
            return result;
        }
    }

    juce::var parseArray(int depth)
    {
        if (depth > maximumNesting)
            throw Fault{at, "nested too deeply"};
        ++at;
        juce::Array<juce::var> items;
        skipSpace();
        if (peek() == ']' && !atEnd())
        {
            ++at;
            return items;
        }
        for (;;)
        {
            skipSpace();
            items.add(parseValue(depth));
            skipSpace();
            if (peek() == ',' && !atEnd())
            {
                ++at;
                continue;
            }
            expect(']', "expected ',' or ']'");
            return items;
        }
    }

    // Each digit shifts the earlier ones up by four bits: 00e9 goes 0, 0, 0xe, 0xe9. The cursor
    // ends past the fourth digit.
    unsigned hexQuad()
    {
        unsigned value = 0;
        for (int i = 0; i < 4; ++i, ++at)
        {
            const char c = peek();
            if (atEnd())
                throw Fault{at, "unexpected end of text"};
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= (unsigned)(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= (unsigned)(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= (unsigned)(c - 'A' + 10);
            else
                throw Fault{at, "expected four hexadecimal digits"};
        }
        return value;
    }

    // Writes one code point as one to four bytes: the lead byte holds the top bits and each
    // following byte six more, so 0xe9 gives 0xc3 0xa9. Surrogates are not checked for here; the
    // caller must replace them first.
    static void appendUtf8(std::string& out, unsigned code)
    {
        if (code < 0x80)
            out += (char)code;
        else if (code < 0x800)
        {
            out += (char)(0xc0 | (code >> 6));
            out += (char)(0x80 | (code & 0x3f));
        }
        else if (code < 0x10000)
        {
            out += (char)(0xe0 | (code >> 12));
            out += (char)(0x80 | ((code >> 6) & 0x3f));
            out += (char)(0x80 | (code & 0x3f));
        }
        else
        {
            out += (char)(0xf0 | (code >> 18));
            out += (char)(0x80 | ((code >> 12) & 0x3f));
            out += (char)(0x80 | ((code >> 6) & 0x3f));
            out += (char)(0x80 | (code & 0x3f));
        }
    }

    juce::var parseString()
    {
        const auto start = at;
        ++at;
        std::string out;
        for (;;)
        {
            if (atEnd())
                throw Fault{start, "unterminated string"};
            // Without the unsigned cast, bytes from 0x80 up would be negative where char is
            // signed, and would be refused below as control characters.
            const auto c = (unsigned char)text[at];
            if (c == '"')
            {
                ++at;
                break;
            }
            if (c < 0x20)
                throw Fault{at, "control character in a string"};
            if (c != '\\')
            {
                // Multi-byte UTF-8 sequences are copied byte by byte; their bytes are 0x80 or
                // more, so none can be mistaken for a quote or a backslash.
                out += (char)c;
                ++at;
                continue;
            }
            ++at;
            const char e = peek();
            if (atEnd())
                throw Fault{start, "unterminated string"};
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
                unsigned code = hexQuad();
                // A high surrogate joins a low one from the next escape: d83d and de00 give
                // 0x10000 + (0x3d << 10) + 0x200 = 0x1f600. If the second escape is not a low
                // surrogate, the cursor goes back so that it is read on its own: d800 and 0041
                // become U+FFFD and then A.
                if (code >= 0xd800 && code < 0xdc00 && text.compare(at, 2, "\\u") == 0)
                {
                    const auto back = at;
                    at += 2;
                    const unsigned low = hexQuad();
                    if (low >= 0xdc00 && low < 0xe000)
                        code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                    else
                        at = back;
                }
                if (code >= 0xd800 && code < 0xe000)
                    code = 0xfffd; // a lone surrogate stands for no character
                appendUtf8(out, code);
                break;
            }
            default:
                throw Fault{at - 1, "invalid escape in a string"};
            }
        }
        return juce::String::fromUTF8(out.data(), (int)out.size());
    }

    // Scans the number's grammar first and converts afterwards, since std::from_chars alone would
    // accept forms that JSON forbids, such as "inf" or leading zeros.
    juce::var parseNumber()
    {
        const auto start = at;
        const auto digits = [this]
        {
            const auto from = at;
            while (!atEnd() && text[at] >= '0' && text[at] <= '9')
                ++at;
            return at - from;
        };
        if (peek() == '-')
            ++at;
        // A leading zero may be followed by a fraction or an exponent but not by another digit:
        // 0.5 passes, 01 faults at the 1.
        if (peek() == '0' && !atEnd())
        {
            ++at;
            if (peek() >= '0' && peek() <= '9' && !atEnd())
                throw Fault{at, "a number cannot have leading zeros"};
        }
        else if (digits() == 0)
            throw Fault{at, "expected a number"};
        bool integral = true;
        if (peek() == '.' && !atEnd())
        {
            ++at;
            integral = false;
            if (digits() == 0)
                throw Fault{at, "expected a digit after the decimal point"};
        }
        bool negativeExponent = false;
        if ((peek() == 'e' || peek() == 'E') && !atEnd())
        {
            ++at;
            integral = false;
            if (peek() == '+' || peek() == '-')
                negativeExponent = text[at++] == '-';
            if (digits() == 0)
                throw Fault{at, "expected a digit in the exponent"};
        }
        const char* first = text.data() + start;
        const char* last = text.data() + at;
        if (integral)
        {
            std::int64_t value = 0;
            // An integer too large for int64, such as 9223372036854775808, fails here and falls
            // through to be read as a double.
            const auto [end, error] = std::from_chars(first, last, value);
            if (error == std::errc() && end == last)
            {
                if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
                    return (int)value;
                return (juce::int64)value;
            }
        }
        double value = 0.0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (error == std::errc::result_out_of_range)
        {
            const bool tiny = negativeExponent;
            // from_chars leaves value unwritten when the number is out of range, so a replacement
            // is set here. It has no sign yet, and the minus is put back from the text: -1e400
            // gives minus infinity.
            value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
            if (text[start] == '-')
                value = -value;
        }
        else if (error != std::errc() || end != last)
            throw Fault{start, "expected a number"};
        return value;
    }
};
} // namespace

juce::String StrictJsonResult::describe() const
{
    return error.isEmpty() ? juce::String() : "line " + juce::String(line) + ": " + error;
}

StrictJsonResult parseStrictJson(const juce::String& raw, bool refuseRepeatedMembers)
{
    const auto* rawBytes = raw.toRawUTF8();
    const auto size = (int)raw.getNumBytesAsUTF8();
    // Text that is not UTF-8 is read as 8-bit text, as the framework reads file content.
    const auto text = juce::CharPointer_UTF8::isValidString(rawBytes, size)
                          ? raw
                          : juce::String::createStringFromData(rawBytes, size);
    std::string bytes(text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (bytes.compare(0, 3, "\xef\xbb\xbf") == 0)
        bytes.erase(0, 3);

    StrictJsonResult result;
    Parser parser(bytes, refuseRepeatedMembers); // outlives the fault, whose text it may hold
    try
    {
        result.value = parser.document();
    }
    catch (const Fault& fault)
    {
        result.line = 1;
        result.column = 1;
        for (size_t i = 0; i < fault.at && i < bytes.size(); ++i)
        {
            if (bytes[i] == '\n')
            {
                ++result.line;
                result.column = 1;
            }
            else if (((unsigned char)bytes[i] & 0xc0) != 0x80) // continuation bytes share a character
            {
                ++result.column;
            }
        }
        result.error = fault.what;
    }
    return result;
}

} // namespace clop
