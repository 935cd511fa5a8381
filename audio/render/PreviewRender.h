#pragma once

#include "model/Render.h"
#include "model/Sample.h"

namespace clop
{

// The Render that previews one sample: its mix is a copy of the sample's audio with the sample's own channel
// count (the player spreads a single channel over both outputs), its rate the sample's rate truncated to an
// integer. The layers stay empty.
RenderPtr makePreviewRender(const Sample& sample);

} // namespace clop
