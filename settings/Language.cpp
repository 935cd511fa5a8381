/*
 * Chooses the interface language and keeps it in language.txt. A default File as the data folder
 * yields a default File here too, which makes reading report no stored choice and writing do
 * nothing.
 */
#include "settings/Language.h"

namespace clop
{

bool chooseLanguage(const std::optional<juce::String>& fileText, const juce::String& systemLanguage)
{
    // An existing file settles the choice whatever it holds: "pl" followed by a line break means
    // English.
    if (fileText)
        return *fileText == "pl";
    const auto code = systemLanguage.isEmpty() ? juce::String("en") : systemLanguage;
    return code.startsWithIgnoreCase("pl");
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
    // Present but empty, unlike the missing file above: chooseLanguage then picks English instead
    // of asking the system language.
    if (!file.loadFileAsData(bytes))
        return juce::String();
    // Not createStringFromData: that would drop a byte-order mark and let "\xEF\xBB\xBFpl" pass as "pl".
    return juce::String::fromUTF8(static_cast<const char*>(bytes.getData()),
                                  static_cast<int>(bytes.getSize()));
}

// Writes no byte-order mark and no line end, because chooseLanguage compares the whole content
// with "pl".
void writeLanguageFile(const juce::File& dataFolder, bool polish)
{
    const auto file = languageFileIn(dataFolder);
    if (file == juce::File())
        return;
    (void)dataFolder.createDirectory();
    (void)file.replaceWithText(polish ? "pl" : "en", false, false, nullptr);
}

} // namespace clop
