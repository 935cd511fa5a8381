/*
 * Builds a PlanResult, with its typed hit and saddle records, from a planner's output in one of
 * three forms: JSON text, a parsed juce::var or a compact PlanTree. Text goes through PlanReader,
 * a fast reader for the plain form, with juce::JSON::parse as the fallback. Both parsed forms feed
 * the same record builders, hitFrom and saddleEventFrom, through an accessor that maps a member
 * number to its value. The generic JSON stays reachable through json(); for a plan made from a
 * tree it is built on the first read, under a mutex.
 */
#include "planner/PlanResult.h"

#include "planner/PlanTree.h"

#include <array>
#include <mutex>
#include <optional>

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
    // Keeps a pointer into the object's properties without owning them, so the object must outlive
    // this view.
    explicit Members(const juce::var& value)
    {
        if (auto* object = value.getDynamicObject())
            members = &object->getProperties();
    }

    const juce::var& operator[](const juce::Identifier& name) const
    {
        // Static, so the reference returned for an absent member stays valid.
        static const juce::var absent;
        const auto* found = members != nullptr ? members->getVarPointer(name) : nullptr;
        return found != nullptr ? *found : absent;
    }

private:
    const juce::NamedValueSet* members = nullptr;
};

double number(const juce::var& value, double fallback = 0.0)
{
    // JSON null arrives as a void var, so null and an absent member both give the fallback.
    return value.isVoid() || value.isUndefined() ? fallback : static_cast<double>(value);
}

int integer(const juce::var& value)
{
    return static_cast<int>(value);
}

bool flag(const juce::var& value)
{
    return static_cast<bool>(value);
}

juce::String text(const juce::var& value)
{
    return value.toString();
}

// A member's node in the compact form (nullptr when absent), read as its generic value would be read; the
// common types directly, the others through that value.
struct NodeOf
{
    // Borrowed, like the node: a NodeOf must not outlive its tree.
    const PlanTree& tree;
    const PlanTree::Node* node;

    juce::var value() const { return node != nullptr ? tree.value(*node) : juce::var(); }
};

double number(const NodeOf& member, double fallback = 0.0)
{
    // Null is caught here to agree with the generic overload, which sees it as void and gives the
    // fallback too.
    if (member.node == nullptr || member.node->tag == PlanTree::Tag::null)
        return fallback;
    if (member.node->tag == PlanTree::Tag::float64)
        return member.node->real;
    if (member.node->tag == PlanTree::Tag::int32)
        return static_cast<double>(static_cast<int>(member.node->integer));
    // Remaining tags take the slower way through a generic value, so their conversion is the one
    // var itself makes.
    return number(member.value(), fallback);
}

int integer(const NodeOf& member)
{
    if (member.node != nullptr && member.node->tag == PlanTree::Tag::int32)
        return static_cast<int>(member.node->integer);
    return integer(member.value());
}

bool flag(const NodeOf& member)
{
    if (member.node == nullptr)
        return false;
    return member.node->tag == PlanTree::Tag::boolean ? member.node->integer != 0 : flag(member.value());
}

juce::String text(const NodeOf& member)
{
    if (member.node != nullptr && member.node->tag == PlanTree::Tag::string)
        return member.tree.strings[member.node->index];
    return text(member.value());
}

// The members the records read, in the order of `Hit` and `SaddleEvent`.
enum HitMember
{
    // These numbers index the array in hitMemberNames, so both lists must change together and in
    // the same order.
    hitTime,
    hitSampleIndex,
    hitGain,
    hitRate,
    hitPan,
    hitFilterFreq,
    hitTransient,
    hitBody,
    hitMassRatio,
    hitPreserveTexture,
    hitClean,
    hitGait,
    hitMemberCount
};

enum SaddleMember
{
    // Paired by position with saddleMemberNames in the same way.
    saddleTime,
    saddleGait,
    saddleSliceIndex,
    saddleRate,
    saddleGain,
    saddlePan,
    saddleDuration,
    saddleMemberCount
};

const std::array<juce::Identifier, hitMemberCount>& hitMemberNames()
{
    // The compiler does not check the order, and a name left out would just leave an empty
    // Identifier at the end of the array. Built once, because making an Identifier looks its text
    // up in a shared pool.
    static const std::array<juce::Identifier, hitMemberCount> names{
        "time",      "sampleIndex",     "gain",  "rate", "pan", "filterFreq", "transient", "body",
        "massRatio", "preserveTexture", "clean", "gait"};
    return names;
}

const std::array<juce::Identifier, saddleMemberCount>& saddleMemberNames()
{
    static const std::array<juce::Identifier, saddleMemberCount> names{"time", "gait", "sliceIndex", "rate",
                                                                       "gain", "pan",  "duration"};
    return names;
}

// `v(k)` is the value of member k (void when absent).
template <typename Member> Hit hitFrom(const Member& v)
{
    // All fields are assigned, so the defaults declared in Hit do not survive: a member the plan
    // lacks reads as 0, false or empty text.
    Hit hit;
    hit.time = number(v(hitTime));
    hit.sampleIndex = integer(v(hitSampleIndex));
    hit.gain = number(v(hitGain));
    hit.rate = number(v(hitRate));
    hit.pan = number(v(hitPan));
    hit.filterFreq = number(v(hitFilterFreq));
    hit.transient = number(v(hitTransient));
    hit.body = number(v(hitBody));
    hit.massRatio = number(v(hitMassRatio));
    hit.preserveTexture = number(v(hitPreserveTexture));
    hit.clean = flag(v(hitClean));
    hit.gait = text(v(hitGait));
    return hit;
}

template <typename Member> SaddleEvent saddleEventFrom(const Member& v)
{
    SaddleEvent event;
    event.time = number(v(saddleTime));
    event.gait = text(v(saddleGait));
    event.sliceIndex = integer(v(saddleSliceIndex));
    event.rate = number(v(saddleRate));
    event.gain = number(v(saddleGain));
    event.pan = number(v(saddlePan));
    event.duration = number(v(saddleDuration));
    return event;
}

template <std::size_t N> auto membersOf(const juce::var& json, const std::array<juce::Identifier, N>& names)
{
    // The accessor holds the names by reference and points into `json`; the names are static
    // arrays, and the record must stay alive while the accessor is used.
    return [v = Members(json), &names](int k) -> const juce::var&
    { return v[names[static_cast<std::size_t>(k)]]; };
}

// Where each record member lies in an object kind's member list, found once per kind.
template <std::size_t N> class KindMembers
{
public:
    KindMembers(const PlanTree& of, const std::array<juce::Identifier, N>& read) : tree(of), names(read) {}

    auto of(const PlanTree::Node& node)
    {
        // Stays null for a node that is not an object; all its members then read as absent.
        const std::array<int, N>* at = nullptr;
        if (node.tag == PlanTree::Tag::object)
        {
            // For an object node, `index` is its kind, a position in tree.kinds. The table grows
            // when a higher kind turns up.
            if (node.index >= slots.size())
                slots.resize(node.index + 1);
            auto& found = slots[node.index];
            // An empty optional means the kind was not searched yet; -1 inside a filled one means
            // it was searched and lacks that member. Hits of one kind therefore pay for the name
            // comparison once.
            if (!found)
            {
                found.emplace();
                const auto& memberNames = tree.kinds[node.index];
                for (std::size_t k = 0; k < N; ++k)
                {
                    (*found)[k] = -1;
                    // Runs to the end without stopping at a match, so of two members with the same
                    // name the later one counts.
                    for (std::size_t i = 0; i < memberNames.size(); ++i)
                        if (tree.names[memberNames[i]] == names[k])
                            (*found)[k] = static_cast<int>(i);
                }
            }
            at = &*found;
        }
        // `at` points into `slots`, which a later call may resize and move. Use the accessor up
        // before calling of() again, as planFromTree does by building each record in the same
        // expression.
        return [this, at, first = node.first](int k)
        {
            const int i = at != nullptr ? (*at)[static_cast<std::size_t>(k)] : -1;
            // An object's member nodes lie in a row from `first`: with first 100, a member in
            // place 3 of its kind is node 103.
            return NodeOf{tree, i < 0 ? nullptr : &tree.nodes[first + static_cast<std::size_t>(i)]};
        };
    }

private:
    const PlanTree& tree;
    const std::array<juce::Identifier, N>& names;
    std::vector<std::optional<std::array<int, N>>> slots;
};
} // namespace

// Accepts a plan without hits and leaves the list empty; planFromJson is the entry that refuses
// one.
PlanResult planResultFromJson(const juce::var& json)
{
    PlanResult result;
    result.setJson(json);
    result.duration = number(Members(json)["duration"]);
    if (const auto* hits = json["hits"].getArray())
    {
        result.hits.reserve(static_cast<std::size_t>(hits->size()));
        for (const auto& hit : *hits)
            result.hits.push_back(hitFrom(membersOf(hit, hitMemberNames())));
    }
    if (const auto* saddle = json["saddle"].getArray())
    {
        result.saddle.reserve(static_cast<std::size_t>(saddle->size()));
        for (const auto& event : *saddle)
            result.saddle.push_back(saddleEventFrom(membersOf(event, saddleMemberNames())));
    }
    return result;
}

// The parsed result, given, or built from the compact form on the first read.
class PlanResult::Json
{
public:
    explicit Json(juce::var given) : value(std::move(given)) {}
    explicit Json(std::shared_ptr<const PlanTree> compact) : tree(std::move(compact)) {}

    const juce::var& get()
    {
        const std::lock_guard lock(mutex);
        // A tree still held means the value is not built. Dropping it afterwards frees the compact
        // form and ensures `value` is assigned just once, so references handed out earlier stay
        // valid after the lock is released.
        if (tree != nullptr)
        {
            value = tree->value();
            tree.reset();
        }
        return value;
    }

    // The compact form while the value is not built yet.
    std::shared_ptr<const PlanTree> unbuilt()
    {
        const std::lock_guard lock(mutex);
        // Returns a shared copy, so the caller's tree survives even if another thread calls get()
        // and drops this one meanwhile.
        return tree;
    }

private:
    std::mutex mutex;
    std::shared_ptr<const PlanTree> tree;
    juce::var value; // set once; never changed after it is handed out
};

// Const for callers, yet the first call on a plan made from a tree builds the whole value; the
// lock in get() makes concurrent first calls wait for one build.
const juce::var& PlanResult::json() const
{
    static const juce::var none;
    return parsed != nullptr ? parsed->get() : none;
}

void PlanResult::setJson(juce::var json)
{
    // Makes a new holder instead of changing the old one, so whoever shares the old one keeps its
    // value and references.
    parsed = std::make_shared<Json>(std::move(json));
}

// Replaces the JSON by {"hits": [...]} with the named members alone; the typed hits, saddle and
// duration are not touched. It reads from the tree while that is still unbuilt, which spares
// building the full value just to discard most of it.
void PlanResult::keepOnlyHitMembers(std::initializer_list<juce::Identifier> names)
{
    juce::Array<juce::var> labels;
    const auto keep = [&](const auto& has, const auto& get)
    {
        auto* label = new juce::DynamicObject();
        for (const auto& name : names)
            if (has(name))
                label->setProperty(name, get(name));
        // Added even when none of the names was found, so entry i still belongs to hit i.
        labels.add(juce::var(label));
    };
    const auto tree = parsed != nullptr ? parsed->unbuilt() : nullptr;
    if (tree != nullptr)
    {
        static const juce::Identifier hitsName("hits");
        const auto* list = tree->member(tree->root, hitsName);
        if (list != nullptr && list->tag == PlanTree::Tag::array)
        {
            labels.ensureStorageAllocated(static_cast<int>(list->index));
            for (std::uint32_t i = 0; i < list->index; ++i)
            {
                const auto& hit = tree->nodes[list->first + i];
                // `get` dereferences the member without a test, which holds because `keep` calls
                // it only after `has` returned true.
                keep([&](const juce::Identifier& name) { return tree->member(hit, name) != nullptr; },
                     [&](const juce::Identifier& name) { return tree->value(*tree->member(hit, name)); });
            }
        }
    }
    else if (const auto* list = json()["hits"].getArray())
    {
        labels.ensureStorageAllocated(list->size());
        for (const auto& hit : *list)
        {
            const auto* members = hit.getDynamicObject();
            keep([&](const juce::Identifier& name)
                 { return members != nullptr && members->hasProperty(name); },
                 [&](const juce::Identifier& name) { return members->getProperty(name); });
        }
    }
    auto* kept = new juce::DynamicObject();
    kept->setProperty("hits", labels);
    // Comes last because in the second branch `list` points into the value that this call may
    // release.
    setJson(juce::var(kept));
}

PlanResult planFromTree(std::shared_ptr<const PlanTree> tree)
{
    static const juce::Identifier hitsName("hits"), saddleName("saddle"), durationName("duration");
    // For an array node, `index` is the element count and `first` the place of its first element:
    // first 40 and index 3 mean nodes 40, 41 and 42.
    const auto* hits = tree->member(tree->root, hitsName);
    // A plan without hits is an error here, with the same text as in planFromJson, so callers see
    // one behaviour for both forms.
    if (hits == nullptr || hits->tag != PlanTree::Tag::array || hits->index == 0)
        throw std::runtime_error("Empty schedule");
    PlanResult result;
    const auto* duration = tree->member(tree->root, durationName);
    result.duration = duration != nullptr ? number(tree->value(*duration)) : 0.0;

    // One lookup table serves the whole loop; a table per hit would repeat the name search each
    // time.
    KindMembers hitMembers(*tree, hitMemberNames());
    result.hits.reserve(hits->index);
    for (std::uint32_t i = 0; i < hits->index; ++i)
        result.hits.push_back(hitFrom(hitMembers.of(tree->nodes[hits->first + i])));
    const auto* saddle = tree->member(tree->root, saddleName);
    if (saddle != nullptr && saddle->tag == PlanTree::Tag::array)
    {
        KindMembers saddleMembers(*tree, saddleMemberNames());
        result.saddle.reserve(saddle->index);
        for (std::uint32_t i = 0; i < saddle->index; ++i)
            result.saddle.push_back(saddleEventFrom(saddleMembers.of(tree->nodes[saddle->first + i])));
    }
    // The tree is handed over last, since `hits`, `saddle` and `hitMembers` all refer into it.
    result.parsed = std::make_shared<PlanResult::Json>(std::move(tree));
    return result;
}

PlanResult planFromValue(PlanValue value)
{
    // A tree wins when the value carries one; `json` is then ignored.
    return value.tree != nullptr ? planFromTree(std::move(value.tree)) : planFromJson(std::move(value.json));
}

namespace
{
// Reads the plan's own text: no white space, no escapes, ASCII only. read() returns false wherever the text
// leaves that form, and the caller hands the whole text to juce::JSON::parse instead.
class PlanReader
{
public:
    // Does not copy the text. The cached string_views point into it as well, so it must outlive
    // the reader, and it must end in a zero, which is what stops the scans.
    explicit PlanReader(const char* text) : p(text) {}

    // The number must fill the whole text: "12" is accepted, "12 " and "12,3" are not.
    bool readLoneNumber(juce::var& out) { return readNumber(out) && *p == '\0'; }

    bool read(juce::var& out)
    {
        if (*p != '{')
            return false;
        // juce::JSON::parse reads one object and ignores whatever follows it.
        return readValue(out, 0);
    }

private:
    // Bounds the recursion. Deeper nesting makes read() return false, which leaves the text to the
    // fallback.
    static constexpr int maxDepth = 256;
    // Bounds the linear searches through both caches. Further texts are still read, each time as a
    // new String or Identifier.
    static constexpr std::size_t maxCached = 64;

    const char* p;
    std::vector<std::pair<std::string_view, juce::Identifier>> names;
    std::size_t lastName = 0;
    std::vector<std::pair<std::string_view, juce::String>> strings;

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Reads one value at `p` and leaves `p` just behind it. `depth` is the number of containers
    // around the value.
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
        // strncmp stops at the terminator, so a text cut off in mid-word is not read past its end.
        // Letters after the word, as in "truex", are refused by the enclosing object or array,
        // which expects a comma or its closing bracket.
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
            // The terminating zero is below 0x20 too, so a string that is never closed ends here.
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
            // With 12 names and lastName 4 the search starts at 5 and wraps from 11 to 0. An empty
            // cache skips the loop, so there is no division by zero.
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
            // The new entry sits at the old count and becomes the last one found.
            lastName = count;
        }
        return identifier;
    }

    bool readObject(juce::var& out, int depth)
    {
        auto* object = new juce::DynamicObject();
        // Owns the object from the start, so the early returns below release it.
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
            // Also refuses a trailing comma: after "," the loop comes back here and finds "}"
            // instead of a quote.
            if (*p != '"' || !readQuoted(name) || name.empty() || *p != ':')
                return false;
            ++p;
            juce::var value;
            if (!readValue(value, depth))
                return false;
            // A repeated name replaces the earlier value.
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
            // After a trailing comma this meets "]", which readNumber refuses.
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
            // Eighteen digits stay below 10^18 and fit an int64, so the sum below cannot overflow;
            // longer integers go to the fallback.
            if (p - start > 18)
                return false;
            std::int64_t magnitude = 0;
            for (const char* q = start; q < p; ++q)
                magnitude = magnitude * 10 + (*q - '0');
            const auto value = negative ? -magnitude : magnitude;
            // The test looks at the magnitude: 2147483647 becomes an int, 2147483648 an int64, and
            // so does -2147483648, although it would fit an int.
            out = (magnitude >> 31) != 0 ? juce::var(static_cast<juce::int64>(value))
                                         : juce::var(static_cast<int>(value));
            return true;
        }
        // Back to the first digit, because readDouble reads the whole number itself; the sign is
        // applied afterwards.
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
                    // Further decimals are dropped; they do not shift the magnitude, so the
                    // exponent stays as it is.
                    if (numSigFigs >= maxSignificantDigits)
                        continue;
                }
                else
                {
                    if (numSigFigs >= maxSignificantDigits)
                    {
                        // An integer digit that is dropped still counts as a power of ten: a
                        // 20-digit integer part keeps 18 digits and gets e2.
                        if (++extraExponent > 300)
                            return false;
                        continue;
                    }
                    // Zeros in front are skipped and use up none of the 18 figures; "000.05"
                    // leaves 0.05 in the buffer.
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
                // "5." and "5.e3" are not in the plain form and go to the fallback.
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
            // At most six digits, so `written` stays within 999999 and cannot overflow.
            for (; isDigit(*p); ++p)
                if (++digits > 6)
                    return false;
                else
                    written = written * 10 + (*p - '0');
            exponent = extraExponent + (positive ? written : -written);
            // For a double the limits are -307 and 308: 1e-308 is still converted below, while
            // 1e-309 gives 0 and 1e310 gives infinity.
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
        // The buffer holds at most 20 characters so far (the zero, 18 figures and the point),
        // which leaves ample room for the exponent.
        if (exponent != 0)
            length += std::snprintf(buffer + length, sizeof(buffer) - static_cast<std::size_t>(length), "e%d",
                                    exponent);
        const auto parsed = std::from_chars(buffer, buffer + length, value);
        // A value out of range, such as 1e309, or characters left over make this false, and the
        // fallback decides.
        return parsed.ec == std::errc() && parsed.ptr == buffer + length;
    }
};
} // namespace

juce::var parsePlanText(const juce::String& text)
{
    juce::var result;
    if (PlanReader(text.toRawUTF8()).read(result))
        return result;
    // Starts again from the beginning of the text; nothing the fast reader had built is used.
    return juce::JSON::parse(text);
}

bool readPlanNumber(const std::string& text, juce::var& out)
{
    return PlanReader(text.c_str()).readLoneNumber(out);
}

PlanResult planFromJson(juce::var json)
{
    // Text that could not be parsed arrives as a void var, which has no "hits", so it ends in the
    // same exception as an empty plan.
    const auto* hits = json["hits"].getArray();
    if (hits == nullptr || hits->isEmpty())
        throw std::runtime_error("Empty schedule");
    return planResultFromJson(json);
}

PlanResult planFromText(juce::String text)
{
    auto result = planFromJson(parsePlanText(text));
    // Moved only after parsing, which still needs the text.
    result.text = std::move(text);
    return result;
}

} // namespace clop
