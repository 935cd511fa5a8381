/*
 * Pairs the English and Polish wording of each status message and turns the chosen one into a
 * juce::String only when text() is called. The pairs are compile-time constants, so a Message can
 * be kept and shown later in whichever language holds then.
 */
#pragma once

#include <juce_core/juce_core.h>

namespace clop
{

// A user-visible text in both interface languages; the editor picks one when it shows it.
struct Message
{
    const char* english;
    const char* polish;

    juce::String text(bool polishInterface) const
    {
        // Polish letters take more than one byte here, so the bytes must be decoded as UTF-8.
        return juce::String::fromUTF8(polishInterface ? polish : english);
    }
};

namespace messages
{
// Texts.h holds these nine messages too, with the same wording; a change here does not reach them.
inline constexpr Message unableToReadBank{"Unable to read sounds.bin", "Błąd odczytu sounds.bin"};
inline constexpr Message skippedFilesPrefix{"Skipped files: ", "Pominięte pliki: "};
inline constexpr Message renderErrorPrefix{"Render error: ", "Błąd renderu: "};
inline constexpr Message savedPrefix{"Saved: ", "Zapisano: "};
inline constexpr Message writeFailed{"Write failed.", "Błąd zapisu."};
inline constexpr Message audioExportFailed{"Audio export failed.", "Błąd zapisu pliku audio."};
inline constexpr Message presetSaved{"Settings and sample list saved.",
                                     "Zapisano ustawienia i listę próbek."};
inline constexpr Message presetFileError{"Preset file error.", "Błąd pliku presetu."};
inline constexpr Message missingCustomSamples{"Add missing custom samples and reload the preset.",
                                              "Wczytaj brakujące własne próbki i ponów wczytanie presetu."};
} // namespace messages

} // namespace clop
