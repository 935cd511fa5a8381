#include "session/Session.h"

#include "audio/render/PreviewRender.h"
#include "settings/Texts.h"

namespace clop
{

ViewUpdate Session::togglePlay()
{
    if (render.currentRender == nullptr)
        return ViewUpdate::none;
    // A preview is another render to the player, so this starts the current render from its beginning.
    preview = -1;
    player.toggle(render.currentRender, parameters.loop);
    return ViewUpdate::repaint;
}

ViewUpdate Session::stopPlayback()
{
    player.stop();
    preview = -1;
    return ViewUpdate::repaint;
}

ViewUpdate Session::previewSample(int index)
{
    if (index < 0 || index >= static_cast<int>(sampleList.size()))
        return ViewUpdate::none;
    if (index == preview && player.isPlaying())
    {
        player.stop();
        preview = -1;
        return ViewUpdate::repaint;
    }
    // A fresh render always starts from its beginning; previews never loop.
    player.toggle(makePreviewRender(*sampleList[static_cast<size_t>(index)]), false);
    preview = index;
    return ViewUpdate::repaint;
}

juce::String Session::playButtonText() const
{
    const bool playingRender = player.isPlaying() && preview < 0;
    return (playingRender ? texts::pause : texts::play).text(polishInterface);
}

double Session::playClock() const
{
    return preview >= 0 ? 0.0 : player.clock();
}

} // namespace clop
