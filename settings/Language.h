#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace clop
{

// The start-up language: the remembered file's text when there is one (only exactly "pl" means Polish,
// nothing trimmed), else the system's language code (Polish when it starts with "pl", ignoring case; "en"
// when the system gives none). True means Polish.
bool chooseLanguage(const std::optional<juce::String>& fileText, const juce::String& systemLanguage);

// The value of an environment variable; empty when it is unset.
using EnvironmentLookup = std::function<juce::String(const char* name)>;

// The user's message language as an ISO 639 code ("pl", "en"), found in the POSIX locale environment the
// way gettext finds it: the locale is the first non-empty of LC_ALL, LC_MESSAGES and LANG; unless that is
// the C or POSIX locale, the first entry of LANGUAGE comes before it. The C locale speaks English. Only
// when all four are unset or empty is askFramework consulted (it gives a code, or nothing).
juce::String systemLanguageCode(const EnvironmentLookup& environment,
                                const std::function<juce::String()>& askFramework);

// The same for this process's environment, with the framework's user-language query as the last resort.
juce::String systemLanguageCode();

// ClopwrightNative in the user's application data folder.
juce::File defaultDataFolder();

// language.txt in the data folder; a default File for a default (unset) folder.
juce::File languageFileIn(const juce::File& dataFolder);

// The whole text of the language file, byte for byte (a byte-order mark is kept, so it never reads as
// "pl"); none when the file does not exist.
std::optional<juce::String> readLanguageFile(const juce::File& dataFolder);

// Creates the folder and replaces the file's content with exactly "pl" or "en": 8-bit text, no byte-order
// mark, no line end. Failures are ignored: the language then holds for this run only. A default (unset)
// folder writes nothing.
void writeLanguageFile(const juce::File& dataFolder, bool polish);

} // namespace clop
