#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace clop
{

// Starts a system drag of files out of source's window. The files are ours to give away, so the drop is
// performed whatever the target answers: copy, move, link or ask (file managers answer move or ask by
// default, which the framework's own X11 drag takes for a refusal). On X11 this is our own drag source
// on a connection of its own; elsewhere, or when it cannot start, the framework's drag as a copy.
// Returns whether a drag started. One drag at a time: a call while one runs does nothing.
bool startExternalFileDrag(const juce::StringArray& files, juce::Component& source);

// text/uri-list for the paths: one file:// URI a line, CR LF, every byte but the unreserved ones and "/"
// percent-encoded.
juce::String fileUriList(const juce::StringArray& paths);

} // namespace clop
