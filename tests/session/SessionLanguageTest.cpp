/*
 * Checks where the language comes from at start-up, that the choice is written back, and that
 * switching it later leaves the sound alone. A language file, if there is one, decides by itself;
 * the system language counts only without one. Each start-up case has its own data folder and
 * session, so no case sees what another wrote.
 */
#include "presets/PresetFile.h"
#include "settings/Language.h"
#include "tests/session/SessionTestSupport.h"

namespace clop::sessiontest
{
namespace
{

TEST_F(SessionTest, LanguageAtStartUpComesFromTheFileElseTheSystemAndIsWrittenBack)
{
    struct Case
    {
        std::optional<const char*> file; // bytes of language.txt, none for no file
        const char* system;
        bool polish;
    };
    // The file means Polish only if its bytes are exactly "pl": a line end, a capital, a space or
    // a byte order mark all give English, even on a Polish system. The system language is read
    // more loosely, so "PL-pl" counts as Polish.
    const Case cases[] = {
        {std::nullopt, "pl", true},  {std::nullopt, "PL-pl", true},
        {std::nullopt, "de", false}, {std::nullopt, "", false},
        {"pl", "de", true},          {"pl\r\n", "pl", false},
        {"PL", "pl", false},         {" pl", "pl", false},
        {"", "pl", false},           {"\xEF\xBB\xBFpl", "pl", false},
        {"en", "pl", false},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // Set before n++ below, so a failure reports the same number as the case's data folder.
        SCOPED_TRACE(n);
        // A fresh, not yet existing data folder for every case.
        const auto folder = temp.folder.getChildFile("data" + juce::String(n++));
        Player casePlayer;
        Session fresh(
            bank, casePlayer, [] { return juce::int64{0}; }, [](Session::RenderWork) {}, folder, {});
        // Without a file the folder is not made here either, so the session has to create it to
        // write its choice.
        if (c.file)
        {
            folder.createDirectory();
            // replaceWithData deletes the file for no bytes; an empty file must still exist.
            ASSERT_TRUE(fresh.languageFile().create().wasOk());
            fresh.languageFile().appendData(*c.file, strlen(*c.file));
        }
        EXPECT_EQ(fresh.startUpLanguage(c.system), ViewUpdate::refresh);
        EXPECT_EQ(fresh.polish(), c.polish);
        juce::MemoryBlock written;
        ASSERT_TRUE(fresh.languageFile().loadFileAsData(written));
        // Read back as the whole content: files with other bytes, such as "PL", are replaced by
        // plain "en".
        EXPECT_EQ(written.toString(), c.polish ? "pl" : "en");
    }
}

TEST_F(SessionTest, AnUnwritableDataFolderStillAppliesTheLanguage)
{
    // A folder cannot exist beneath a plain file, so the write must fail while the choice still
    // holds for the running session.
    const auto blocker = temp.write("file", juce::MemoryBlock("x", 1));
    Session fresh(
        bank, player, [] { return juce::int64{0}; }, [](Session::RenderWork) {}, blocker.getChildFile("data"),
        {});
    fresh.startUpLanguage("pl");
    EXPECT_TRUE(fresh.polish());
    EXPECT_FALSE(fresh.languageFile().exists());
}

TEST_F(SessionTest, SwitchingLanguageWhilePlayingKeepsPlayingAndClearsTheStatus)
{
    chooseDirt();
    tickAt(now + 90);
    finishFake();
    session.togglePlay();
    session.setStatusMessage("Saved: x.wav");
    const auto render = session.currentRender();
    const int generation = session.renderGeneration();
    // The preset text puts settings and sample names into one string, so a single comparison
    // covers both.
    const auto settings = presetText(session.params(), session.samples());

    EXPECT_EQ(session.applyLanguage(true), ViewUpdate::refresh);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(session.currentRender(), render);
    EXPECT_EQ(session.renderGeneration(), generation);
    EXPECT_FALSE(session.renderPending());
    // Far beyond the 90 ms wait and still no job starts, so the switch scheduled nothing, not even
    // late.
    EXPECT_EQ(tickAt(now + 1000), 0u);
    EXPECT_EQ(session.statusMessage(), "");
    EXPECT_EQ(presetText(session.params(), session.samples()), settings);
    EXPECT_EQ(session.playButtonText(), "Pauza");
}

} // namespace
} // namespace clop::sessiontest
