/*
 * Feeds systemLanguageCode() a fake environment and a fake framework answer, so the result does
 * not depend on the machine, and passes the code on to chooseLanguage(), which is true for Polish.
 */
#include "settings/Language.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace clop
{
namespace
{

TEST(SystemLanguage, ComesFromTheLocaleEnvironmentAsGettextReadsIt)
{
    struct Case
    {
        std::map<std::string, juce::String> environment;
        const char* code;
    };
    // LC_ALL goes before LC_MESSAGES and that before LANG; LANGUAGE overrides them through its
    // first non-empty entry, unless the locale is C or POSIX, which means English. So "pl:en" with
    // en_US.UTF-8 gives pl, but "pl" with C gives en.
    const Case cases[] = {
        {{{"LANG", "pl_PL.UTF-8"}}, "pl"},
        {{{"LANG", "pl_PL"}}, "pl"},
        {{{"LANG", "pl"}}, "pl"},
        {{{"LANGUAGE", "pl:en"}, {"LANG", "en_US.UTF-8"}}, "pl"},
        {{{"LANGUAGE", "pl"}, {"LANG", "C"}}, "en"},
        {{{"LANGUAGE", "pl"}, {"LANG", "C.UTF-8"}}, "en"},
        {{{"LANGUAGE", "pl"}, {"LANG", "POSIX"}}, "en"},
        {{{"LC_ALL", "C"}, {"LANG", "pl_PL.UTF-8"}}, "en"},
        {{{"LANG", "de_DE.UTF-8"}}, "de"},
        {{{"LC_MESSAGES", "pl_PL.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "pl"},
        {{{"LC_ALL", "pl_PL@euro"}, {"LC_MESSAGES", "de_DE"}}, "pl"},
        // An empty variable counts as unset, and so does an empty entry of LANGUAGE.
        {{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "pl_PL.UTF-8"}}, "pl"},
        {{{"LANGUAGE", ":de"}, {"LANG", "pl_PL.UTF-8"}}, "de"},
        {{{"LANGUAGE", "pl_PL"}}, "pl"},
    };
    for (const auto& c : cases)
    {
        int asked = 0;
        const auto code = systemLanguageCode(
            [&](const char* name)
            {
                // A variable missing from the map reads as an empty string, the same as unset.
                const auto found = c.environment.find(name);
                return found == c.environment.end() ? juce::String() : found->second;
            },
            [&]
            {
                // The count catches a needless question in the pl rows, where the answer alone
                // would look right.
                ++asked;
                return juce::String("pl");
            });
        std::string shown;
        for (const auto& [name, value] : c.environment)
            shown += name + "=" + value.toStdString() + " ";
        SCOPED_TRACE(shown);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(chooseLanguage(std::nullopt, code), juce::String(c.code) == "pl");
    }
}

TEST(SystemLanguage, AsksTheFrameworkOnlyWhenTheEnvironmentSaysNothing)
{
    const auto empty = [](const char*) { return juce::String(); };
    EXPECT_EQ(systemLanguageCode(empty, [] { return juce::String("pl"); }), "pl");
    EXPECT_EQ(systemLanguageCode(empty, [] { return juce::String(); }), "");
    // An empty code falls back to English.
    EXPECT_FALSE(chooseLanguage(std::nullopt, systemLanguageCode(empty, [] { return juce::String(); })));
}

} // namespace
} // namespace clop
