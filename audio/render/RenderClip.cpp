#include "audio/render/RenderClip.h"
#include "model/Decibels.h"

#include "audio/render/HitSynthesis.h"
#include "planner/PlannerHost.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace clop
{
namespace
{

void applyLayerGain(juce::AudioBuffer<float>& layer, float gain)
{
    if (gain == 0.0f)
        layer.clear(); // marked silent, not just zeros
    else if (gain != 1.0f)
        layer.applyGain(gain);
}

// The largest |hoof| + |saddle| over both channels: it bounds each layer and the mix at once.
float combinedPeak(const juce::AudioBuffer<float>& hoof, const juce::AudioBuffer<float>& saddle)
{
    const bool hoofSilent = hoof.hasBeenCleared();
    const bool saddleSilent = saddle.hasBeenCleared();
    const int frames = hoof.getNumSamples();
    float peak = 0.0f;
    if (hoofSilent && saddleSilent)
        return peak;
    for (int channel = 0; channel < 2; ++channel)
    {
        const float* h = hoof.getReadPointer(channel);
        const float* s = saddle.getReadPointer(channel);
        if (saddleSilent)
            for (int i = 0; i < frames; ++i)
                peak = std::max(peak, std::abs(h[i]));
        else if (hoofSilent)
            for (int i = 0; i < frames; ++i)
                peak = std::max(peak, std::abs(s[i]));
        else
            for (int i = 0; i < frames; ++i)
                peak = std::max(peak, std::abs(h[i]) + std::abs(s[i]));
    }
    return peak;
}

} // namespace

ClipGeometry clipGeometry(const PlanResult& plan, const ParameterSet& settings, const SampleList& samples)
{
    if (settings.loop)
        return {0.0, plan.duration}; // one seamless period; tails wrap to the start

    // Early enough that no sample has to start before the clip, long enough for every tail.
    double leadIn = 0.0;
    double end = plan.duration;
    for (const auto& hit : plan.hits)
    {
        const Sample& sample = *samples.at(static_cast<size_t>(hit.sampleIndex));
        leadIn = std::max(leadIn, sample.onset / hit.rate - hit.time);
        const double sampleSeconds = static_cast<double>(sample.audio.getNumSamples()) / sample.sampleRate;
        end = std::max(end, hit.time + (sampleSeconds - sample.onset) / hit.rate);
    }
    if (settings.saddle)
        for (const auto& event : plan.saddle)
            end = std::max(end, event.time + event.duration + 0.1);

    return {leadIn, 0.035 + leadIn + end};
}

RenderPtr mixPlan(const PlanResult& plan, const ParameterSet& settings, const SampleList& samples,
                  const SaddleRecordings& saddleRecordings, const SaddleSlices& saddleSlices)
{
    auto render = std::make_shared<Render>();

    const auto geometry = clipGeometry(plan, settings, samples);
    render->sampleRate = outputSampleRate(settings.format);

    // Also catches a length that is not a number.
    if (!(geometry.length <= 300.0))
        throw std::runtime_error("Duration");
    const auto frames = roundFramesHalfEven(geometry.length * render->sampleRate);
    if (frames < 1)
        throw std::runtime_error("Duration");
    const int n = static_cast<int>(frames);

    // The mix is sized by the copy of the hoof layer below.
    for (auto* buffer : {&render->hoofLayer, &render->saddleLayer})
    {
        buffer->setSize(2, n);
        buffer->clear();
    }

    for (const auto& hit : plan.hits)
        renderHit(render->hoofLayer, *samples.at(static_cast<size_t>(hit.sampleIndex)), hit, settings,
                  geometry.leadIn);

    if (settings.saddle)
    {
        for (const auto& event : plan.saddle)
        {
            const size_t recordingIndex = event.isWalk() ? 1 : 0;
            const double sliceStart = saddleSlices[recordingIndex].at(static_cast<size_t>(event.sliceIndex));
            const auto& recording = saddleRecordings[recordingIndex];
            if (recording == nullptr)
                throw std::runtime_error("saddle");
            renderHit(render->saddleLayer, *recording, event, settings, sliceStart, geometry.leadIn);
        }
    }

    const double masterVolume = settings.value("masterVolume");
    const double hoofVolume = settings.value("hoofVolume");
    const double saddleVolume = settings.value("saddleVolume");

    if (settings.hm || (settings.saddle && settings.ss && !settings.hs))
        render->hoofLayer.clear();
    else
        applyLayerGain(render->hoofLayer, gainFromDecibels(hoofVolume + masterVolume));

    if (settings.sm || (settings.hs && !settings.ss))
        render->saddleLayer.clear();
    else
        applyLayerGain(render->saddleLayer, gainFromDecibels(saddleVolume + masterVolume));

    render->mix.makeCopyOf(render->hoofLayer);
    for (int channel = 0; channel < 2; ++channel)
        render->mix.addFrom(channel, 0, render->saddleLayer, channel, 0, n);

    limitPeak(*render);
    return render;
}

void limitPeak(Render& render)
{
    const float peak = combinedPeak(render.hoofLayer, render.saddleLayer);
    if (peak > 0.98f)
    {
        const float scale = 0.98f / peak;
        for (auto* buffer : {&render.hoofLayer, &render.saddleLayer, &render.mix})
            buffer->applyGain(scale);
    }
}

RenderPtr renderClip(const ParameterSet& settings, const SampleList& samples,
                     const SaddleRecordings& saddleRecordings, const SaddleSlices& saddleSlices)
{
    const auto plan = runPlanner(settings, samples, saddleSlices);
    return mixPlan(plan, settings, samples, saddleRecordings, saddleSlices);
}

RenderPtr renderClip(const ParameterSet& settings, const SampleList& samples, const SoundBank& bank)
{
    return renderClip(settings, samples, bank.saddleRecording, bank.saddleSlices);
}

} // namespace clop
