/*
 * Keeps the interface wording as compile-time pairs of UTF-8 literals, one English and one Polish.
 * A caller passes the current language flag to text for a single string, or to items for a list
 * cut at the "|" marks. Neither call remembers the language, so after a switch a control keeps its
 * old wording until its owner asks again. List entries carry no identifier beyond their position,
 * so both languages must hold the same number of items in the same order.
 */
#pragma once

#include <juce_core/juce_core.h>

namespace clop
{

// One interface text in both languages; the interface picks one at the moment it shows it. Lists shown in a
// combo box or on a row of buttons are one "|"-separated text per language.
struct BilingualText
{
    // Points at a string literal, which lives as long as the program; the struct owns and frees
    // nothing. The same holds for the Polish pointer.
    const char* english;
    const char* polish;

    juce::String text(bool polishInterface) const
    {
        // The literals hold characters outside ASCII, such as "ł", "→" and "…". The plain const
        // char* constructor of juce::String is meant for ASCII, so the bytes are decoded
        // explicitly as UTF-8.
        return juce::String::fromUTF8(polishInterface ? polish : english);
    }

    juce::StringArray items(bool polishInterface) const
    {
        // The empty last argument means that no character acts as a quote, so a quotation mark in
        // a text can't hide a separator. Spaces are kept: "Walk → Trot" stays one item. For gaits,
        // index 2 gives "Canter" or "Galop". A doubled "|" would produce an empty item and shift
        // those after it.
        return juce::StringArray::fromTokens(text(polishInterface), "|", {});
    }
};

// Every text the interface shows, grouped by where it appears. Texts that read the same in both languages
// are still pairs, so that every place chooses the same way.
namespace texts
{
// Combo-box items and the gait buttons (the format items are the export-format table's labels).
inline constexpr BilingualText gaits{"Walk|Trot|Canter|Gallop", "Stęp|Kłus|Galop|Cwał"};
// The position is the surface number: 0 is Dirt and 8 is Wood, the same order that the bank tests
// use. Moving an item here without moving its recordings would show the wrong name for a sound.
inline constexpr BilingualText surfaces{"Dirt|Grass|Gravel|Mud|Sand|Snow|Stone|Water|Wood",
                                        "Ziemia|Trawa|Żwir|Błoto|Piasek|Śnieg|Kamień|Woda|Drewno"};
// Kept apart from the surfaces list, where an extra first item would push Dirt from 0 to 1.
inline constexpr BilingualText noSurface{"Choose surface", "Wybierz podłoże"};
// Eleven items: indices 0 to 9 are the presets that applyCharacter accepts, and index 10 is
// Custom, matching customCharacter. A new preset must go before Custom and raise both constants.
inline constexpr BilingualText characters{
    "Clean|Realistic|Light horse|Heavy horse|Sport horse|Young|Tired|Calm|Aggressive|Cinematic|Custom",
    "Czysty|Realistyczny|Lekki koń|Ciężki koń|Sportowy|Młody|Zmęczony|Spokojny|Agresywny|Filmowy|Własne"};
// Adjacent literals join into one string, so the "|" that ends the first line is a real separator.
// Without it the last two of the eight items would merge into "SaddleExport format".
inline constexpr BilingualText sections{
    "Gait dynamics|Biomechanics|Mass and impact|Naturalness|Tempo and transitions|Start and stop|Saddle|"
    "Export format",
    "Dynamika chodu|Biomechanika|Masa i kontakt|Naturalność|Tempo i przejścia|Start i zatrzymanie|Siodło|"
    "Format eksportu"};
// Index 0 must stay None, because selectTransitionMode treats the other modes differently: they
// also set a gait and tempo.
inline constexpr BilingualText transitionModes{
    "None|Walk → Trot|Trot → Canter|Canter → Gallop|Walk → Trot → Canter|Full sequence",
    "Brak|Stęp → Kłus|Kłus → Galop|Galop → Cwał|Stęp → Kłus → Galop|Pełna sekwencja"};

// Button texts.
inline constexpr BilingualText samplesButton{"Samples", "Próbki"};
inline constexpr BilingualText polishButton{"PL", "PL"};
inline constexpr BilingualText englishButton{"EN", "EN"};
inline constexpr BilingualText addSamplesButton{"+ Add samples", "+ Dodaj próbki"};
inline constexpr BilingualText removeAllButton{"Remove all", "Usuń wszystkie"};
inline constexpr BilingualText normalizeButton{"Normalize new samples", "Normalizuj nowe próbki"};
inline constexpr BilingualText prevPageButton{"<", "<"};
inline constexpr BilingualText nextPageButton{">", ">"};
inline constexpr BilingualText savePresetButton{"Save preset", "Zapisz preset"};
inline constexpr BilingualText loadPresetButton{"Load", "Wczytaj"};
inline constexpr BilingualText play{"Play", "Start"};
inline constexpr BilingualText pause{"Pause", "Pauza"};
inline constexpr BilingualText stopButton{"Stop", "Stop"};
inline constexpr BilingualText loopButton{"Loop", "Pętla"};
inline constexpr BilingualText rerollButton{"Reroll", "Losuj ponownie"};
inline constexpr BilingualText exportButton{"Export", "Eksportuj"};
inline constexpr BilingualText resetButton{"Reset", "Domyślne"};
inline constexpr BilingualText saddleButton{"Saddle movement", "Ruch siodła"};
inline constexpr BilingualText separateSaddleButton{"Separate saddle file", "Siodło jako osobny plik"};
inline constexpr BilingualText startFromRestButton{"Start from rest", "Start ze spoczynku"};
inline constexpr BilingualText stopAtEndButton{"Stop at end", "Zatrzymanie na końcu"};
inline constexpr BilingualText rightLead{"Right lead", "Prawa noga prowadząca"};
inline constexpr BilingualText leftLead{"Left lead", "Lewa noga prowadząca"};
inline constexpr BilingualText soloButton{"S", "S"};
inline constexpr BilingualText muteButton{"M", "M"};
inline constexpr BilingualText naturalnessTabButton{"Naturalness", "Naturalność"};
inline constexpr BilingualText transitionsTabButton{"Transitions", "Przejścia"};

// Painted texts.
inline constexpr BilingualText title{"Clopwright", "Clopwright"};
inline constexpr BilingualText characterCaption{"Character:", "Charakter:"};
inline constexpr BilingualText samplesHeading{"Samples", "Próbki"};
inline constexpr BilingualText surfaceCaption{"Surface:", "Powierzchnia:"};
inline constexpr BilingualText parametersHeading{"Parameters", "Parametry"};
inline constexpr BilingualText hooves{"Hooves", "Kopyta"};
inline constexpr BilingualText saddle{"Saddle", "Siodło"};
inline constexpr BilingualText master{"Master", "Master"};
inline constexpr BilingualText durationCaption{"Duration:", "Czas trwania:"};
inline constexpr BilingualText variationCaption{"Variation:", "Wariacja:"};
inline constexpr BilingualText rendering{"Rendering…", "Renderowanie…"};
inline constexpr BilingualText nothingToRender{"Choose a surface or add samples.",
                                               "Wybierz podłoże lub dodaj próbki."};
inline constexpr BilingualText dragToDaw{"Drag to DAW", "Przeciągnij do DAW"};
inline constexpr BilingualText deleteMark{"×", "×"};
inline constexpr BilingualText ellipsis{"…", "…"};

// Dialogs and file choosers.
inline constexpr BilingualText selectRecordingsTitle{"Select recordings", "Wybierz nagrania"};
// The patterns are separated by ";", as JUCE's file chooser expects, so this is fetched with text;
// items would return it as one piece.
inline constexpr BilingualText recordingsFilter{"*.wav;*.aif;*.aiff;*.flac;*.mp3",
                                                "*.wav;*.aif;*.aiff;*.flac;*.mp3"};
inline constexpr BilingualText addSamplesTitle{"Add samples", "Dodaj próbki"};
inline constexpr BilingualText splitQuestion{"Split the recordings into individual impacts?",
                                             "Czy podzielić nagrania na pojedyncze uderzenia?"};
inline constexpr BilingualText splitAnswer{"Split", "Podziel"};
inline constexpr BilingualText oneHitPerFileAnswer{"One hit per file", "Pojedyncze pliki"};
inline constexpr BilingualText cancelAnswer{"Cancel", "Anuluj"};
inline constexpr BilingualText savePresetTitle{"Save preset", "Zapisz preset"};
inline constexpr BilingualText loadPresetTitle{"Load preset", "Wczytaj preset"};
inline constexpr BilingualText presetFilter{"*.clopwright", "*.clopwright"};
inline constexpr BilingualText exportTitle{"Export", "Eksportuj"};
// Asked when the name written differs from the name chosen (its extension replaced or added) and a file of
// that name exists: the chooser only asked about the name as typed. The file's name goes between the marks.
inline constexpr BilingualText replaceQuestionOpen{"“", "Plik „"};
// Follows the file name directly. For trot.wav the English pair reads “trot.wav” already exists,
// and the Polish one Plik „trot.wav” już istnieje, so the noun Plik has to sit in the opening
// half.
inline constexpr BilingualText replaceQuestionClose{"” already exists. Replace it?",
                                                    "” już istnieje. Zastąpić go?"};
inline constexpr BilingualText replaceAnswer{"Replace", "Zastąp"};

// Status messages.
inline constexpr BilingualText unableToReadBank{"Unable to read sounds.bin", "Błąd odczytu sounds.bin"};
// The trailing space separates the prefix from whatever is appended; the other prefixes below end
// the same way.
inline constexpr BilingualText skippedFilesPrefix{"Skipped files: ", "Pominięte pliki: "};
inline constexpr BilingualText presetSaved{"Settings and sample list saved.",
                                           "Zapisano ustawienia i listę próbek."};
inline constexpr BilingualText missingCustomSamples{
    "Add missing custom samples and reload the preset.",
    "Wczytaj brakujące własne próbki i ponów wczytanie presetu."};
inline constexpr BilingualText presetFileError{"Preset file error.", "Błąd pliku presetu."};
inline constexpr BilingualText writeFailed{"Write failed.", "Błąd zapisu."};
inline constexpr BilingualText audioExportFailed{"Audio export failed.", "Błąd zapisu pliku audio."};
inline constexpr BilingualText savedPrefix{"Saved: ", "Zapisano: "};
inline constexpr BilingualText noAudioOutput{"No audio output: playback is silent.",
                                             "Brak wyjścia audio: odtwarzanie bez dźwięku."};
inline constexpr BilingualText renderErrorPrefix{"Render error: ", "Błąd renderu: "};
} // namespace texts

} // namespace clop
