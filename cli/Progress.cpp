/*
 * Keeps one status line on standard error. update() composes it with text() and marks it shown,
 * clear() erases it only while it is shown, and the destructor clears it so that the shell's next
 * output starts on an empty line.
 */
#include "cli/Progress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace clop::cli
{
namespace
{

// Minutes are not carried into hours: 3725 s reads "62:05".
juce::String clock(double seconds)
{
    const auto whole = (long long)std::llround(std::max(0.0, seconds));
    return juce::String(whole / 60) + ":" + juce::String(whole % 60).paddedLeft('0', 2);
}

} // namespace

Progress::Progress(int totalClips, bool enabled) : total(totalClips), active(enabled && totalClips > 1) {}

Progress::~Progress()
{
    clear();
}

bool Progress::defaultEnabled()
{
    return isatty(STDERR_FILENO) == 1;
}

juce::String Progress::text(int done, int total, double elapsed)
{
    auto line =
        "Rendered " + juce::String(done) + " of " + juce::String(total) + ", " + clock(elapsed) + " elapsed";
    // Average time per finished clip times the clips left: 10 of 40 after 20 s gives 2 * 30,
    // "1:00". With none done there is no average to divide by.
    if (done > 0 && done < total)
        line << ", about " << clock(elapsed / done * (total - done)) << " left";
    return line;
}

void Progress::update(int done)
{
    if (!active)
        return;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Carriage return, the line, then erase whatever a longer previous line left.
    std::fprintf(stderr, "\r%s\033[K", text(done, total, elapsed).toRawUTF8());
    std::fflush(stderr);
    shown = true;
}

void Progress::clear()
{
    if (!active || !shown)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown = false;
}

} // namespace clop::cli
