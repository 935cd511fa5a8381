/*
 * Applies the user's actions to the session's settings, language and sample paging, and answers
 * each with what the view must redraw. Edits to the Parameter set go through free functions that
 * report a ParameterChange, which afterChange turns into a scheduled render, a plain refresh or
 * nothing. Paging works on indices from 0, and its upper bound follows from the sample count and
 * the rows per page.
 */
#include "session/Session.h"

#include "settings/Language.h"
#include "settings/ParameterDefaults.h"
#include "settings/ParameterLists.h"

namespace clop
{

Session::Session(SoundBank& soundBank, Player& output, Clock now, JobRunner runner, juce::File dataFolder,
                 juce::File rendersFolder)
    : bank(soundBank), player(output), clock(std::move(now)), runJob(std::move(runner)),
      dataDirectory(std::move(dataFolder)), rendersDirectory(std::move(rendersFolder)),
      parameters(makeDefaultParameterSet()), currentSection(defaultSection)
{
}

// --- Language ---

ViewUpdate Session::startUpLanguage(const juce::String& systemLanguage)
{
    return applyLanguage(chooseLanguage(readLanguageFile(dataDirectory), systemLanguage));
}

ViewUpdate Session::applyLanguage(bool polish)
{
    polishInterface = polish;
    writeLanguageFile(dataDirectory, polish);
    // A message in the old language would otherwise stay on screen.
    render.status.clear();
    return ViewUpdate::refresh;
}

juce::File Session::languageFile() const
{
    return languageFileIn(dataDirectory);
}

// --- The Parameter set ---

ViewUpdate Session::afterChange(ParameterChange change)
{
    switch (change)
    {
    case ParameterChange::none:
        return ViewUpdate::none;
    case ParameterChange::refreshOnly:
        return ViewUpdate::refresh;
    // Scheduling comes before the return, so the view refreshes against state already marked
    // stale.
    case ParameterChange::render:
        scheduleRender();
        return ViewUpdate::refresh;
    }
    return ViewUpdate::none;
}

ViewUpdate Session::setValue(const std::string& key, double value)
{
    return afterChange(setParameterValue(parameters, key, value));
}

ViewUpdate Session::applyCharacter(int characterIndex)
{
    // The clop:: prefix is needed here and in the wrappers below: inside the class the bare name
    // finds the member, which hides the free function.
    return afterChange(clop::applyCharacter(parameters, characterIndex));
}

ViewUpdate Session::selectGait(int gaitIndex)
{
    return afterChange(clop::selectGait(parameters, gaitIndex));
}

ViewUpdate Session::selectTransitionMode(int modeIndex)
{
    return afterChange(clop::selectTransitionMode(parameters, modeIndex));
}

ViewUpdate Session::selectExportFormat(int formatIndex)
{
    return afterChange(clop::selectExportFormat(parameters, formatIndex));
}

ViewUpdate Session::rerollSeed()
{
    return afterChange(clop::rerollSeed(parameters, seedGenerator));
}

ViewUpdate Session::resetSection()
{
    return afterChange(clop::resetSection(parameters, visibleDialKeys()));
}

ViewUpdate Session::toggleFlag(ParameterFlag flag)
{
    const auto change = clop::toggleFlag(parameters, flag);
    // The files of the last drag hold one file or two; after a split change they no longer match.
    if (flag == ParameterFlag::separate)
        dragged.clear();
    return afterChange(change);
}

// --- Presentation ---

ViewUpdate Session::setSection(int newSection)
{
    currentSection = juce::jlimit(0, 7, newSection);
    return ViewUpdate::refresh;
}

ViewUpdate Session::toggleSamplesPanel()
{
    panelVisible = !panelVisible;
    return ViewUpdate::refresh;
}

ViewUpdate Session::previousPage()
{
    page = page < 2 ? 0 : page - 1;
    return ViewUpdate::repaint;
}

ViewUpdate Session::nextPage()
{
    // Moves on only if the next page would hold a sample: with 10 samples and 4 rows, page 1
    // advances since 8 < 10, but page 2 stays since 12 is not.
    if ((page + 1) * rowsPerPage < static_cast<int>(sampleList.size()))
        ++page;
    return ViewUpdate::repaint;
}

void Session::setSamplesPerPage(int rows)
{
    // At least one row, because clampPage divides by this value.
    rowsPerPage = juce::jmax(1, rows);
    clampPage();
}

void Session::clampPage()
{
    const int count = static_cast<int>(sampleList.size());
    // The last page is (count - 1) / rowsPerPage: 8 samples at 4 rows give page 1, 9 give page 2.
    // An empty list with one row gives -1, which the inner jmax lifts to 0 to keep the limits in
    // order.
    page = juce::jlimit(0, juce::jmax(0, (count - 1) / rowsPerPage), page);
}

void Session::setStatusMessage(const juce::String& text)
{
    render.status = text;
}

juce::StringArray Session::visibleDialKeys() const
{
    return sectionKeys(currentSection);
}

} // namespace clop
