/*
 * Decides whether the interface starts in Polish or English, and remembers the choice in a small
 * text file. The file's text, if there is a file, goes to chooseLanguage together with the
 * system's language code, which serves only when no file exists. That code comes from the locale
 * environment, with the framework as the last resort. The environment and the framework query are
 * passed in as functions, so the lookup can run without the real process environment.
 */
#include "settings/Language.h"

#include <cstdlib>

namespace clop
{

bool chooseLanguage(const std::optional<juce::String>& fileText, const juce::String& systemLanguage)
{
    // A file that exists settles the matter: "pl" followed by a line end, or an empty text, means
    // English even on a Polish system.
    if (fileText)
        return *fileText == "pl";
    const auto code = systemLanguage.isEmpty() ? juce::String("en") : systemLanguage;
    return code.startsWithIgnoreCase("pl");
}

namespace
{

// The dot or "@" is part of the test, so "C.UTF-8" matches but another name that merely begins
// with C does not.
bool isCLocale(const juce::String& locale)
{
    return locale == "C" || locale == "POSIX" || locale.startsWith("C.") || locale.startsWith("C@");
}

// "pl_PL.UTF-8@euro" -> "pl".
juce::String languageOf(const juce::String& locale)
{
    return locale.upToFirstOccurrenceOf("_", false, false)
        .upToFirstOccurrenceOf(".", false, false)
        .upToFirstOccurrenceOf("@", false, false)
        .toLowerCase();
}

} // namespace

juce::String systemLanguageCode(const EnvironmentLookup& environment,
                                const std::function<juce::String()>& askFramework)
{
    juce::String locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (locale = environment(name); locale.isNotEmpty())
            break;
    const auto priority = environment("LANGUAGE");
    // LANGUAGE alone is enough to go on: with no locale set and LANGUAGE=pl the result is "pl".
    if (locale.isEmpty() && priority.isEmpty())
        return askFramework ? askFramework() : juce::String();
    // Must come before LANGUAGE is read: LANG=C with LANGUAGE=pl gives "en".
    if (isCLocale(locale))
        return "en";
    // Empty entries are passed over, so ":pl:en" gives "pl".
    for (const auto& entry : juce::StringArray::fromTokens(priority, ":", ""))
        if (entry.isNotEmpty())
            return languageOf(entry);
    return languageOf(locale);
}

juce::String systemLanguageCode()
{
    // getenv returns null for an unset variable, which fromUTF8 turns into an empty string.
    return systemLanguageCode([](const char* name) { return juce::String::fromUTF8(std::getenv(name)); },
                              [] { return juce::SystemStats::getUserLanguage(); });
}

juce::File defaultDataFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("ClopwrightNative");
}

juce::File languageFileIn(const juce::File& dataFolder)
{
    if (dataFolder == juce::File())
        return {};
    return dataFolder.getChildFile("language.txt");
}

std::optional<juce::String> readLanguageFile(const juce::File& dataFolder)
{
    const auto file = languageFileIn(dataFolder);
    if (file == juce::File() || !file.existsAsFile())
        return std::nullopt;
    juce::MemoryBlock bytes;
    // An unreadable file gives an empty text, not nullopt, so chooseLanguage picks English without
    // asking the system.
    if (!file.loadFileAsData(bytes))
        return juce::String();
    // Not createStringFromData: that would drop a byte-order mark and let "\xEF\xBB\xBFpl" pass as "pl".
    return juce::String::fromUTF8(static_cast<const char*>(bytes.getData()),
                                  static_cast<int>(bytes.getSize()));
}

void writeLanguageFile(const juce::File& dataFolder, bool polish)
{
    const auto file = languageFileIn(dataFolder);
    if (file == juce::File())
        return;
    (void)dataFolder.createDirectory();
    (void)file.replaceWithText(polish ? "pl" : "en", false, false, nullptr);
}

} // namespace clop
