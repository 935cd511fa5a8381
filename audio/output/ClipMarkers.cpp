#include "audio/output/ClipMarkers.h"

#include "audio/render/HitSynthesis.h"
#include "settings/ParameterLists.h"

#include <algorithm>

namespace clop
{
namespace
{

std::int64_t placeFrame(std::int64_t frame, std::int64_t clipFrames, bool loop)
{
    // % keeps the sign of its left operand, hence the second step: in a clip of 48000 frames,
    // 48500 becomes 500 and -200 becomes 47800.
    if (loop)
        return ((frame % clipFrames) + clipFrames) % clipFrames; // a tail that passes the end wraps
    return std::clamp<std::int64_t>(frame, 0, clipFrames - 1);
}

juce::String hitGait(const Hit& hit, const ParameterSet& settings)
{
    // Across a transition each hit names the gait of its own cycle; a plan without it falls back to the
    // clip's gait.
    if (hit.gait.isNotEmpty())
        return hit.gait;
    return gaitNames[(size_t)juce::jlimit(0, (int)gaitNames.size() - 1, settings.gait)];
}

// A region placed in the file: in a loop one that runs past the end goes on at the start, so it becomes
// two regions (the end of the file, then the start), both with the label; otherwise it is cut at the end.
void addRegion(std::vector<Marker>& markers, std::int64_t start, std::int64_t length, std::int64_t clipFrames,
               bool loop, const juce::String& label)
{
    start = placeFrame(start, clipFrames, loop);
    length = std::max<std::int64_t>(0, length);
    if (!loop)
    {
        markers.push_back({start, std::min(length, clipFrames - start), label});
        return;
    }
    length = std::min(length, clipFrames); // a region longer than the loop covers all of it once
    const auto first = std::min(length, clipFrames - start);
    markers.push_back({start, first, label});
    if (length > first)
        markers.push_back({0, length - first, label});
}

void sortByFrame(std::vector<Marker>& markers)
{
    // Stable, so markers on the same frame keep the order they were added in.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const Marker& a, const Marker& b) { return a.frame < b.frame; });
}

} // namespace

ClipMarkers clipMarkers(const PlanResult& plan, const ParameterSet& settings, const SampleList& samples,
                        const SaddleRecordings& saddleRecordings, const SaddleSlices& saddleSlices,
                        const Render& render)
{
    ClipMarkers markers;
    const std::int64_t clipFrames = render.mix.getNumSamples();
    if (clipFrames < 1)
        return markers;

    const double outputRate = render.sampleRate;
    const double leadIn = clipGeometry(plan, settings, samples).leadIn;
    const auto* hitsJson = plan.json()["hits"].getArray();

    if (!render.hoofLayer.hasBeenCleared())
    {
        for (size_t i = 0; i < plan.hits.size(); ++i)
        {
            const auto& hit = plan.hits[i];
            const Sample& sample = *samples.at(static_cast<size_t>(hit.sampleIndex));
            // The render's own frame arithmetic: a voice's first frame is rounded once and its source then
            // advances by a fixed step per output frame, so the onset sounds round(onset / rate × P) frames
            // on.
            const double onsetDelay = sample.onset / hit.rate;
            const auto first = roundFramesHalfEven((hit.time + leadIn - onsetDelay) * outputRate);
            const auto onset = first + roundFramesHalfEven(onsetDelay * outputRate);

            const juce::var hitJson =
                hitsJson != nullptr && (int)i < hitsJson->size() ? (*hitsJson)[(int)i] : juce::var();
            auto label = hitGait(hit, settings);
            if (const auto foot = hitJson["foot"].toString(); foot.isNotEmpty())
                label = foot + " " + label;
            markers.hoof.push_back({placeFrame(onset, clipFrames, settings.loop), 0, label});
        }
    }

    if (settings.saddle && !render.saddleLayer.hasBeenCleared())
    {
        for (const auto& event : plan.saddle)
        {
            const size_t recordingIndex = event.isWalk() ? 1 : 0;
            const auto& slices = saddleSlices[recordingIndex];
            const auto& recording = saddleRecordings[recordingIndex];
            std::int64_t length = 0;
            if (recording != nullptr && event.sliceIndex >= 0 && (size_t)event.sliceIndex < slices.size() &&
                event.rate > 0.0)
            {
                // The same play length the synthesis gives a saddle slice.
                const double sliceStart = slices[(size_t)event.sliceIndex];
                const double available =
                    (recording->audio.getNumSamples() / recording->sampleRate - sliceStart) / event.rate;
                const double cap = (event.isWalk() ? 1.48 : 0.78) / event.rate;
                const double seconds = std::max(0.0, std::min({available, event.duration, cap}));
                length = roundFramesHalfEven(seconds * outputRate);
            }
            const auto start = roundFramesHalfEven((event.time + leadIn) * outputRate);
            addRegion(markers.saddle, start, length, clipFrames, settings.loop, "saddle " + event.gait);
        }
    }

    sortByFrame(markers.hoof);
    sortByFrame(markers.saddle);
    return markers;
}

std::vector<Marker> mergedMarkers(const ClipMarkers& markers)
{
    auto all = markers.hoof;
    // Hoof markers go in first, so the stable sort keeps them ahead of saddle markers on the same
    // frame.
    all.insert(all.end(), markers.saddle.begin(), markers.saddle.end());
    sortByFrame(all);
    return all;
}

} // namespace clop
