/*
 * Keeps the numeric settings in one list of rows and derives the other views from it: the sorted
 * table of ranges and defaults, the dial labels, and the labelled keys in row order. The character
 * presets form a second table, whose keys must also exist as rows because applying a preset writes
 * them into the same value map. Each derived table is built on first use and never changed
 * afterwards, so the references and pointers handed out stay valid while the program runs.
 */
#include "settings/ParameterTable.h"

#include <algorithm>
#include <cmath>

namespace clop
{

namespace
{
struct Row
{
    const char* key;
    // Four neighbouring numbers of one type, so the compiler cannot catch a swap: mass reads 100,
    // 1500, 10, 500, which is a range of 100 to 1500 in steps of 10, starting at 500.
    double minimum, maximum, step, defaultValue;
    const char* english; // nullptr: no label of its own
    const char* polish;
};

// The labelled rows are listed in the editor's label-map order; the map re-sorts them by key.
constexpr Row rows[] = {
    {"energy", 5, 220, 1, 58, "Intensity", "Intensywność"},
    {"jitter", 0, 100, 1, 7, "Humanization", "Humanizacja"},
    {"speed", 20, 240, 1, 100, "Speed (%)", "Prędkość (%)"},
    {"strideLength", 40, 180, 1, 100, "Stride length (%)", "Długość kroku (%)"},
    {"cycleCorrelation", 0, 100, 1, 84, "Correlation", "Spójność ruchu"},
    {"dissociation", 0, 120, 1, 6, "Dissociation (ms)", "Rozdzielenie (ms)"},
    {"suspension", 0, 80, 1, 0, "Suspension (%)", "Zawieszenie (%)"},
    {"cycleStability", 0, 100, 1, 88, "Cycle stability", "Stabilność cyklu"},
    {"mass", 100, 1500, 10, 500, "Mass (kg)", "Masa (kg)"},
    {"sampleVariant", 0, 100, 1, 48, "Variation", "Wariacja"},
    {"transient", 0, 200, 1, 18, "Attack", "Atak"},
    {"body", 0, 200, 1, 42, "Body", "Ciężar uderzenia"},
    {"panStrength", 0, 100, 1, 0, "Stereo width", "Panorama"},
    {"volJitter", 0, 100, 1, 13, "Volume variation", "Zmienność głośności"},
    {"pitchJitter", 0, 50, 1, 3, "Pitch variation", "Zmienność wysokości"},
    {"tempoDrift", 0, 50, 1, 5, "Tempo drift", "Wahania tempa"},
    {"tempoChange", -85, 85, 1, 0, "Tempo change (%)", "Zmiana tempa (%)"},
    {"tempoChangeTime", 0.2, 15, 0.1, 1, "Change duration (s)", "Czas zmiany (s)"},
    {"transitionAt", 0, 30, 0.5, 0, "First transition (s)", "Pierwsze przejście (s)"},
    {"transitionDur", 0.3, 12, 0.1, 1, "Transition duration (s)", "Czas przejścia (s)"},
    {"motionStartTime", 3, 15, 0.5, 6, "Start duration (s)", "Rozbieg (s)"},
    {"motionStopTime", 3, 15, 0.5, 6, "Stop duration (s)", "Hamowanie (s)"},
    {"tempo", 20, 220, 1, 45, nullptr, nullptr},
    {"duration", 2, 30, 0.01, 8, nullptr, nullptr},
    {"hoofVolume", -24, 6, 0.5, 0, nullptr, nullptr},
    {"saddleVolume", -24, 6, 0.5, -6, nullptr, nullptr},
    {"masterVolume", -24, 6, 0.5, 0, nullptr, nullptr},
};

// The English text alone decides, so a row must set both labels or neither.
bool inLabelMap(const Row& row)
{
    return row.english != nullptr;
}

const Row* findRow(const std::string& key)
{
    // Comparing a std::string with a C string compares the characters, not the addresses.
    for (const auto& row : rows)
        if (key == row.key)
            return &row;
    return nullptr;
}

// Pairs 14 bare numbers with their keys by position. A longer list does not compile, but a shorter
// one is filled up with zeros, so a forgotten number would shift the later values and leave
// tempoDrift at 0.
CharacterPreset makePreset(const double (&v)[14])
{
    // This order must match the column order described in characterPresets(); changing one alone
    // assigns values to the wrong keys.
    static constexpr const char* keys[14] = {
        "jitter",     "speed",          "strideLength", "cycleCorrelation", "dissociation",
        "suspension", "cycleStability", "mass",         "sampleVariant",    "transient",
        "body",       "volJitter",      "pitchJitter",  "tempoDrift"};
    CharacterPreset preset;
    for (int i = 0; i < 14; ++i)
        preset[keys[i]] = v[i];
    return preset;
}
} // namespace

const std::map<std::string, ParameterSpec>& parameterTable()
{
    static const auto table = []
    {
        std::map<std::string, ParameterSpec> t;
        // Keys must be unique among the rows: a repeated one would replace the earlier entry here,
        // while findRow would still return the first row.
        for (const auto& row : rows)
            t[row.key] = ParameterSpec{row.key, row.minimum, row.maximum, row.step, row.defaultValue};
        return t;
    }();
    return table;
}

const ParameterSpec* findParameter(const std::string& key)
{
    const auto& table = parameterTable();
    const auto it = table.find(key);
    return it == table.end() ? nullptr : &it->second;
}

double snapToDialGrid(const ParameterSpec& spec, double value)
{
    // The same rule as the slider's range: nearest grid point from the minimum, then clamped.
    if (!std::isfinite(value))
        value = std::isnan(value) ? spec.defaultValue : (value > 0 ? spec.maximum : spec.minimum);
    double snapped = value;
    // Halves round up: for mass, 345 lies 24.5 steps above 100, which becomes 25 steps and gives
    // 350. Counting from the minimum matters when it is no multiple of the step.
    if (spec.step > 0.0)
        snapped = spec.minimum + spec.step * std::floor((value - spec.minimum) / spec.step + 0.5);
    // Clamping comes last because rounding can leave the range: a mass of 2000 is on the grid, but
    // ends as 1500.
    return std::clamp(snapped, spec.minimum, spec.maximum);
}

juce::String dialLabel(const std::string& key, bool polish)
{
    const Row* row = findRow(key);
    // Unknown keys and rows without labels leave here, so the null label pointers are never
    // decoded.
    if (row == nullptr || !inLabelMap(*row))
        return {};
    return juce::String::fromUTF8(polish ? row->polish : row->english);
}

const std::array<const char*, 22>& labelledDialKeys()
{
    static const auto keys = []
    {
        // The size must equal the number of labelled rows. The index below is not checked, so a
        // further labelled row needs a larger array here and in the header; with fewer rows the
        // last entries would stay null.
        std::array<const char*, 22> k{};
        std::size_t n = 0;
        for (const auto& row : rows)
            if (inLabelMap(row))
                k[n++] = row.key;
        return k;
    }();
    return keys;
}

// The position is the character index, so the order must match the names in texts::characters.
// Realistic (index 1) repeats the table defaults of its 14 keys, so a change to such a default
// probably belongs in both places.
const std::array<CharacterPreset, characterCount>& characterPresets()
{
    // Columns: jitter, speed, strideLength, cycleCorrelation, dissociation, suspension, cycleStability, mass,
    // sampleVariant, transient, body, volJitter, pitchJitter, tempoDrift.
    static const std::array<CharacterPreset, characterCount> presets = {
        makePreset({7, 100, 100, 100, 0, 0, 100, 500, 0, 0, 0, 0, 0, 0}),     // Clean
        makePreset({7, 100, 100, 84, 6, 0, 88, 500, 48, 18, 42, 13, 3, 5}),   // Realistic
        makePreset({60, 98, 96, 82, 4, 8, 84, 340, 35, 24, 28, 14, 2, 7}),    // Light horse
        makePreset({55, 96, 102, 80, 7, 4, 84, 800, 32, 14, 62, 15, 2, 8}),   // Heavy horse
        makePreset({45, 105, 102, 90, 4, 12, 91, 520, 30, 30, 43, 11, 2, 6}), // Sport horse
        makePreset({70, 104, 98, 76, 8, 10, 78, 430, 42, 28, 36, 20, 3, 11}), // Young
        makePreset({65, 91, 98, 74, 10, 3, 74, 520, 35, 12, 45, 21, 3, 12}),  // Tired
        makePreset({52, 96, 100, 87, 4, 4, 89, 500, 28, 14, 38, 12, 2, 7}),   // Calm
        makePreset({62, 108, 102, 80, 6, 10, 82, 600, 40, 38, 56, 19, 3, 9}), // Aggressive
        makePreset({58, 100, 100, 83, 6, 8, 85, 600, 38, 34, 65, 16, 2, 8}),  // Cinematic
    };
    return presets;
}

bool isCharacterKey(const std::string& key)
{
    // Any preset would do, since makePreset gives them all the same 14 keys.
    const auto& any = characterPresets()[0];
    return any.find(key) != any.end();
}

} // namespace clop
