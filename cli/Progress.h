#pragma once

#include <juce_core/juce_core.h>

#include <chrono>

namespace clop::cli
{

// The batch's progress line on standard error ("Rendered 3 of 32, 0:04 elapsed, about 0:38 left"),
// redrawn in place. Only on a terminal: on a pipe or a log it stays silent, so output there is clean.
class Progress
{
public:
    explicit Progress(int total, bool enabled = defaultEnabled());
    ~Progress();

    // Clips finished so far; redraws the line.
    void update(int done);
    // Clears the line so that a line can be printed in its place; the next update draws it again.
    void clear();

    bool enabled() const { return active; }

    // The line's text, for `done` of `total` after `elapsed` seconds.
    static juce::String text(int done, int total, double elapsed);
    // True when standard error is a terminal.
    static bool defaultEnabled();

private:
    int total = 0;
    bool active = false;
    bool shown = false;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

} // namespace clop::cli
