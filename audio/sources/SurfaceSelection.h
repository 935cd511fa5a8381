#pragma once

#include "audio/sources/SoundBank.h"
#include "settings/Texts.h"

#include <optional>

namespace clop
{

// The sample list after choosing a surface: its built-in samples, then the user's imported samples of the
// current list in their order (the previous surface's built-in samples are dropped). Any failure, whatever
// its kind, gives nullopt and the caller keeps its list and surface; the editor then shows
// texts::unableToReadBank. The editor calls this only when an entry is selected.
std::optional<SampleList> selectSurfaceSamples(const SoundBank& bank, int surfaceIndex, bool normalize,
                                               const SampleList& current);

} // namespace clop
