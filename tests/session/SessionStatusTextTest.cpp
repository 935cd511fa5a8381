/*
 * Drives a session through exports, drags, preset files, imports and surface choices, and compares
 * its message, pending flag and status line in English and Polish. Each test fills a table of
 * cases, and check() runs a row once per language on a new session. The render queue there throws
 * its work away, so a requested render stays pending unless the row delivers one through
 * install(). The bank, player, clock and temporary folder belong to the fixture, so files written
 * by one row are still there for the next.
 */
#include "tests/session/SessionTestSupport.h"

namespace clop::sessiontest
{
namespace
{

// Every way a file operation of the window can end, in both languages: what the status message and the
// status line read afterwards. The files are real, so each text comes through the whole road.
class SessionStatusTexts : public SessionTest
{
protected:
    struct Case
    {
        const char* name;
        std::function<void(Session&)> act;
        const char* english; // the status message afterwards
        const char* polish;
        bool pendingAfter = false; // a render is due, so the line reads "Rendering…" instead
        bool brokenBank = false;
    };

    // Answers with the session's current generation, so the render counts as the one it waits for.
    // Static, so that actions without a captured `this` can call it.
    static void install(Session& s, RenderPtr rendered = fakeRender())
    {
        s.deliverRender({s.renderGeneration(), std::move(rendered), {}});
    }

    juce::File text(const juce::String& name, const char* content)
    {
        return temp.write(name, juce::MemoryBlock(content, std::strlen(content)));
    }

    // A non-empty folder where a file should go: it cannot be replaced by one.
    juce::File blockedFolder(const juce::String& name)
    {
        const auto folder = temp.folder.getChildFile(name);
        folder.createDirectory();
        folder.getChildFile("keep").create();
        return folder;
    }

    void check(const Case& c)
    {
        // The built-in directory paired with a file that was never written, so reading samples
        // fails. Declared outside the loop to outlive both sessions.
        SoundBank broken(temp.folder.getChildFile("missing.bin"), builtInBankDirectory());
        for (const bool polish : {false, true})
        {
            const auto where = juce::String(c.name) + (polish ? " (pl)" : " (en)");
            // A folder of its own for each session, because one row puts a plain file at this path
            // and would block the drags of the others.
            const auto renders = temp.folder.getChildFile("renders").getChildFile(juce::Uuid().toString());
            Session s(
                c.brokenBank ? broken : bank, player, [this] { return now; }, [](Session::RenderWork) {},
                temp.folder.getChildFile("data"), renders);
            s.applyLanguage(polish);
            c.act(s);

            const auto message = juce::String::fromUTF8(polish ? c.polish : c.english);
            EXPECT_EQ(s.statusMessage(), message) << where;
            EXPECT_EQ(s.renderPending(), c.pendingAfter) << where;
            // A pending render hides the message: the "saved" preset row expects a message and
            // also a pending render, so the line reads "Rendering…". Without either, an empty
            // sample list brings up the hint.
            auto line = message;
            if (c.pendingAfter)
                line = juce::String::fromUTF8(polish ? "Renderowanie…" : "Rendering…");
            else if (message.isEmpty() && s.samples().empty())
                line = juce::String::fromUTF8(polish ? "Wybierz podłoże lub dodaj próbki."
                                                     : "Choose a surface or add samples.");
            EXPECT_EQ(s.statusLine(), line) << where;
        }
    }
};

TEST_F(SessionStatusTexts, ExportAndDrag)
{
    const Case cases[] = {
        {"Export without a render", [&](Session& s) { s.exportToFile(temp.folder.getChildFile("x.wav")); },
         "", ""},
        {"Export saved under the format's extension",
         [&](Session& s)
         {
             install(s);
             s.exportToFile(temp.folder.getChildFile("out.txt"));
         },
         "Saved: out.wav", "Zapisano: out.wav"},
        {"Export over a file that cannot be replaced",
         [&](Session& s)
         {
             install(s);
             s.exportToFile(blockedFolder("take.wav"));
         },
         "Audio export failed.", "Błąd zapisu pliku audio."},
        {"drag without a render", [](Session& s) { EXPECT_TRUE(s.prepareDrag().isEmpty()); }, "", ""},
        {"drag written",
         [](Session& s)
         {
             install(s);
             EXPECT_EQ(s.prepareDrag().size(), 1);
         },
         "", ""},
        {"drag folder cannot be made",
         [](Session& s)
         {
             // Has to come before prepareDrag(), which then finds a plain file at the path and
             // cannot make the folder.
             s.rendersFolder().create(); // a file where the renders folder should be
             install(s);
             EXPECT_TRUE(s.prepareDrag().isEmpty());
         },
         "Write failed.", "Błąd zapisu."},
        {"drag of a render that cannot be written",
         [](Session& s)
         {
             // Here the folder can be made and the writing of the audio fails, hence a different
             // message from the row above.
             install(s, std::make_shared<Render>()); // buffers without channels
             EXPECT_TRUE(s.prepareDrag().isEmpty());
         },
         "Audio export failed.", "Błąd zapisu pliku audio."},
    };
    for (const auto& c : cases)
        check(c);
}

TEST_F(SessionStatusTexts, PresetFiles)
{
    // A preset saved with dirt's built-ins and one imported recording, which the loading session may lack.
    const auto savedWith = [&](Session& s, bool withOwn)
    {
        // Choosing a surface gives the preset samples to list and leaves a render pending, which
        // is why the "saved" row expects one.
        s.chooseSurface(0);
        if (withOwn)
            s.addRecordings({writeTake("kopyto.wav", 1).getFullPathName()}, SplitAnswer::oneHitPerFile);
        // The name ends in .txt but the returned path in .clopwright: the loading rows work only
        // if savePreset() replaces the extension.
        const auto chosen = temp.folder.getChildFile(juce::Uuid().toString() + ".txt");
        s.savePreset(chosen);
        return chosen.withFileExtension(".clopwright");
    };
    // Captures the file by value because the action runs later, in check(). The file itself is
    // written while the table is built.
    const auto loads = [](juce::File file) { return [file](Session& s) { s.loadPreset(file); }; };

    // The failing files stop at different points: not there, not a file, not parseable, not an
    // object, no tempo, unreadable samples. Each gives the same message and leaves no render
    // pending.
    const Case cases[] = {
        {"saved", [&](Session& s) { savedWith(s, false); }, "Settings and sample list saved.",
         "Zapisano ustawienia i listę próbek.", true},
        {"save into a folder", [&](Session& s) { s.savePreset(blockedFolder("presets.clopwright")); },
         "Preset file error.", "Błąd pliku presetu."},
        {"loaded with every sample",
         [&](Session& s)
         {
             const auto file = savedWith(s, false);
             s.removeAll();
             s.loadPreset(file);
         },
         "", "", true},
        {"loaded with a sample missing",
         [&](Session& s)
         {
             // The imported take is gone after removeAll(), but the built-in samples load, so a
             // render is still pending beside the message.
             const auto file = savedWith(s, true);
             s.removeAll();
             s.loadPreset(file);
         },
         "Add missing custom samples and reload the preset.",
         "Wczytaj brakujące własne próbki i ponów wczytanie presetu.", true},
        {"absent file", loads(temp.folder.getChildFile("absent.clopwright")), "Preset file error.",
         "Błąd pliku presetu."},
        {"a folder", loads(blockedFolder("folder.clopwright")), "Preset file error.", "Błąd pliku presetu."},
        {"not JSON", loads(text("bad.clopwright", "{\"tempo\": --1}")), "Preset file error.",
         "Błąd pliku presetu."},
        {"an array", loads(text("array.clopwright", "[1, 2]")), "Preset file error.", "Błąd pliku presetu."},
        {"no tempo", loads(text("notempo.clopwright", "{\"gait\": 1}")), "Preset file error.",
         "Błąd pliku presetu."},
        {"its surface's samples cannot be read",
         loads(text("mud.clopwright", "{\"tempo\": 60, \"terrain\": 3}")), "Preset file error.",
         "Błąd pliku presetu.", false, true},
    };
    for (const auto& c : cases)
        check(c);
}

TEST_F(SessionStatusTexts, RecordingsAndSurfaces)
{
    const auto take = writeTake("take.wav", 2).getFullPathName();
    const auto junk = text("notes.txt", "not audio").getFullPathName();
    const auto adds = [](juce::StringArray paths, SplitAnswer answer)
    { return [paths, answer](Session& s) { s.addRecordings(paths, answer); }; };

    // Two of the three paths in the "some skipped" row are refused, the text file and the relative
    // path, while the take still starts a render. With only the text file, nothing is added and no
    // render is pending.
    const Case cases[] = {
        {"import cancelled", adds({take}, SplitAnswer::cancel), "", ""},
        {"every recording used", adds({take}, SplitAnswer::split), "", "", true},
        {"some skipped", adds({junk, take, "relative.wav"}, SplitAnswer::oneHitPerFile), "Skipped files: 2",
         "Pominięte pliki: 2", true},
        {"none usable", adds({junk}, SplitAnswer::split), "Skipped files: 1", "Pominięte pliki: 1"},
        {"surface chosen", [](Session& s) { s.chooseSurface(2); }, "", "", true},
        {"bank unreadable", [](Session& s) { s.chooseSurface(2); }, "Unable to read sounds.bin",
         "Błąd odczytu sounds.bin", false, true},
    };
    for (const auto& c : cases)
        check(c);
}

} // namespace
} // namespace clop::sessiontest
