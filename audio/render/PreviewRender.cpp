/*
 * Wraps a lone sample as a Render, with no planning or mixing.
 */
#include "audio/render/PreviewRender.h"

namespace clop
{

RenderPtr makePreviewRender(const Sample& sample)
{
    auto preview = std::make_shared<Render>();
    // Copies the frames themselves, so the preview can outlive the sample.
    preview->mix.makeCopyOf(sample.audio);
    preview->sampleRate = static_cast<int>(sample.sampleRate);
    return preview;
}

} // namespace clop
