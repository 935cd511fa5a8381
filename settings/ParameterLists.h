#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace clop
{

// A fixed list shown in a combo box or on buttons, as one "|"-separated text per language.
struct BilingualList
{
    const char* english;
    const char* polish;

    juce::StringArray items(bool polishInterface) const
    {
        return juce::StringArray::fromTokens(juce::String::fromUTF8(polishInterface ? polish : english), "|",
                                             {});
    }
};

// Names that travel to the planner and the sound bank, by index.
inline constexpr std::array<const char*, 4> gaitNames{"walk", "trot", "canter", "gallop"};
inline constexpr std::array<const char*, 9> surfaceNames{"dirt", "grass", "gravel", "mud", "sand",
                                                         "snow", "stone", "water",  "wood"};
inline constexpr std::array<const char*, 6> transitionModeNames{
    "none", "walk-trot", "trot-canter", "canter-gallop", "walk-trot-canter", "custom"};

// The tempo that choosing a gait sets, in BPM; the planner's default tempi carry the same numbers.
inline constexpr std::array<int, 4> gaitTempi{45, 76, 94, 135};

inline constexpr BilingualList gaitTexts{"Walk|Trot|Canter|Gallop", "Stęp|Kłus|Galop|Cwał"};
inline constexpr BilingualList surfaceTexts{"Dirt|Grass|Gravel|Mud|Sand|Snow|Stone|Water|Wood",
                                            "Ziemia|Trawa|Żwir|Błoto|Piasek|Śnieg|Kamień|Woda|Drewno"};
inline constexpr BilingualList noSurfaceText{"Choose surface", "Wybierz podłoże"};
inline constexpr BilingualList transitionModeTexts{
    "None|Walk → Trot|Trot → Canter|Canter → Gallop|Walk → Trot → Canter|Full sequence",
    "Brak|Stęp → Kłus|Kłus → Galop|Galop → Cwał|Stęp → Kłus → Galop|Pełna sekwencja"};
inline constexpr BilingualList characterTexts{
    "Clean|Realistic|Light horse|Heavy horse|Sport horse|Young|Tired|Calm|Aggressive|Cinematic|Custom",
    "Czysty|Realistyczny|Lekki koń|Ciężki koń|Sportowy|Młody|Zmęczony|Spokojny|Agresywny|Filmowy|Własne"};
inline constexpr BilingualList exportFormatTexts{
    "WAV 48 kHz / 24 bit|WAV 48 kHz / 16 bit|WAV 44.1 kHz / 16 bit|MP3 320 kb/s|MP3 192 kb/s|MP3 128 kb/s",
    "WAV 48 kHz / 24 bit|WAV 48 kHz / 16 bit|WAV 44,1 kHz / 16 bit|MP3 320 kb/s|MP3 192 kb/s|MP3 128 kb/s"};
inline constexpr BilingualList sectionTexts{"Gait dynamics|Biomechanics|Mass and impact|Naturalness|Tempo "
                                            "and transitions|Start and stop|Saddle|Export "
                                            "format",
                                            "Dynamika chodu|Biomechanika|Masa i kontakt|Naturalność|Tempo i "
                                            "przejścia|Start i zatrzymanie|Siodło|Format "
                                            "eksportu"};
inline constexpr BilingualList leadTexts{"Right lead|Left lead",
                                         "Prawa noga prowadząca|Lewa noga prowadząca"};

// The dials of each section, as space-separated key lists (split on " " when the layout is computed).
inline constexpr std::array<const char*, 8> sectionKeyLists{
    "energy jitter",
    "speed strideLength cycleCorrelation dissociation suspension cycleStability",
    "mass transient body",
    "panStrength volJitter pitchJitter tempoDrift",
    "tempoChange tempoChangeTime transitionAt transitionDur",
    "motionStartTime motionStopTime",
    "",
    "",
};
inline constexpr int defaultSection = 1;

// The keys of one section, split on " " (an empty list for sections without dials).
juce::StringArray sectionKeys(int section);

inline constexpr int exportFormatCount = 6;

} // namespace clop
