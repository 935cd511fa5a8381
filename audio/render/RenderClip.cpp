#include "audio/render/RenderClip.h"
#include "model/Decibels.h"
#include "model/FreeMemory.h"

#include "audio/render/HitSynthesis.h"
#include "audio/render/LayerMemory.h"
#include "audio/render/ParallelVoices.h"
#include "audio/sources/WorkerPool.h"
#include "planner/PlannerHost.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <functional>
#include <stdexcept>
#include <vector>

namespace clop
{
namespace
{

// The largest |hoof| + |saddle| over both channels of frames [begin, end): it bounds each layer and the mix
// at once. A silent layer counts as zeros.
float combinedPeak(const Render& render, int begin, int end)
{
    const bool hoofSilent = render.hoofLayer.hasBeenCleared();
    const bool saddleSilent = render.saddleLayer.hasBeenCleared();
    float peak = 0.0f;
    if (hoofSilent && saddleSilent)
        return peak;
    for (int channel = 0; channel < 2; ++channel)
    {
        const float* h = render.hoofLayer.getReadPointer(channel);
        const float* s = render.saddleLayer.getReadPointer(channel);
        if (saddleSilent)
            for (int i = begin; i < end; ++i)
                peak = std::max(peak, std::abs(h[i]));
        else if (hoofSilent)
            for (int i = begin; i < end; ++i)
                peak = std::max(peak, std::abs(s[i]));
        else
            for (int i = begin; i < end; ++i)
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

namespace
{

// Every event resolved; the error the serial render would meet first is the one thrown. A long plan is
// resolved on the worker pool, a stretch of events at a time: its filters' coefficients are worked out
// per voice and, on the dearest clips, took milliseconds on one thread.
std::vector<LayerVoice> resolveVoices(const PlanResult& plan, const ParameterSet& settings,
                                      const SampleList& samples, const SaddleRecordings& saddleRecordings,
                                      const SaddleSlices& saddleSlices, double leadIn,
                                      VoiceRendering rendering)
{
    const size_t hits = plan.hits.size();
    std::vector<LayerVoice> voices(hits + (settings.saddle ? plan.saddle.size() : 0));
    const auto resolve = [&](size_t v)
    {
        if (v < hits)
        {
            const auto& hit = plan.hits[v];
            voices[v] = {hitVoice(*samples.at(static_cast<size_t>(hit.sampleIndex)), hit, settings, leadIn),
                         0};
            return;
        }
        const auto& event = plan.saddle[v - hits];
        const size_t recordingIndex = event.isWalk() ? 1 : 0;
        const double sliceStart = saddleSlices[recordingIndex].at(static_cast<size_t>(event.sliceIndex));
        const auto& recording = saddleRecordings[recordingIndex];
        if (recording == nullptr)
            throw std::runtime_error("saddle");
        voices[v] = {saddleVoice(*recording, event, settings, sliceStart, leadIn), 1};
    };

    constexpr size_t stretch = 1024;
    if (rendering == VoiceRendering::serial || voices.size() <= 2 * stretch)
    {
        for (size_t v = 0; v < voices.size(); ++v)
            resolve(v);
        return voices;
    }
    // Each stretch stops at its first error; the first error of the earliest stretch is the serial one.
    const size_t stretches = (voices.size() + stretch - 1) / stretch;
    std::vector<std::exception_ptr> errors(stretches);
    WorkerPool::shared().run(stretches,
                             [&](size_t s, size_t)
                             {
                                 try
                                 {
                                     for (size_t v = s * stretch;
                                          v < std::min(voices.size(), (s + 1) * stretch); ++v)
                                         resolve(v);
                                 }
                                 catch (...)
                                 {
                                     errors[s] = std::current_exception();
                                 }
                             });
    for (const auto& error : errors)
        if (error != nullptr)
            std::rethrow_exception(error);
    return voices;
}

// Calls body(begin, end) over [0, frames) in blocks, on the worker pool unless the voices are played one by
// one. Where the blocks first touch fresh memory, the system's zeroing of each page is most of the work,
// and it is shared out over the cores this way.
constexpr int blockFrames = 1 << 17;

// A buffer at least this large makes a render long enough to hand freed memory back before mixing.
constexpr size_t trimBufferBytes = size_t{16} << 20;

void forEachBlock(int frames, VoiceRendering rendering, const std::function<void(int, int)>& body)
{
    if (rendering == VoiceRendering::serial || frames <= blockFrames)
    {
        body(0, frames);
        return;
    }
    WorkerPool::shared().run(static_cast<size_t>((frames + blockFrames - 1) / blockFrames),
                             [&](size_t block, size_t)
                             {
                                 const int begin = static_cast<int>(block) * blockFrames;
                                 body(begin, std::min(frames, begin + blockFrames));
                             });
}

// Which layers (0 hoof, 1 saddle) any voice plays into.
std::array<bool, 2> soundingLayers(const std::vector<LayerVoice>& voices)
{
    std::array<bool, 2> sounds{};
    for (const auto& v : voices)
        sounds[static_cast<size_t>(v.layer)] = true;
    return sounds;
}

// `scratch` is memory nothing reads until the voices have been played (the mix's).
void playVoices(const std::vector<LayerVoice>& voices, const std::array<bool, 2>& sounds, Render& render,
                VoiceRendering rendering, const std::atomic<bool>* cancel, float* scratch,
                size_t scratchFloats)
{
    const std::array<juce::AudioBuffer<float>*, 2> layers{&render.hoofLayer, &render.saddleLayer};

    // Without workers the pool runs everything on this thread, still in packs of voices.
    auto& pool = WorkerPool::shared();
    if (rendering == VoiceRendering::serial || voices.size() < 2)
    {
        // A layer that sounds is written through once before the voices add into it: pages that are first
        // read and then written cost a second fault each. A layer nothing plays into stays untouched and
        // marked silent.
        for (size_t l = 0; l < 2; ++l)
            if (sounds[l])
                for (int c = 0; c < layers[l]->getNumChannels(); ++c)
                    juce::FloatVectorOperations::clear(layers[l]->getWritePointer(c),
                                                       layers[l]->getNumSamples());
        for (const auto& v : voices)
        {
            throwIfCancelled(cancel);
            playVoice(*layers[static_cast<size_t>(v.layer)], v.voice);
        }
        return;
    }
    // The layers are fresh memory: the voices' threads write them through first, each its own frames.
    playVoicesInParallel(voices, layers, pool, cancel, scratch, scratchFloats, true);
}

// Scales all three buffers by 0.98 / peak when the peak exceeds 0.98, as the framework's own gain would.
void scaleToCeiling(Render& render, float peak, VoiceRendering rendering)
{
    if (!(peak > 0.98f))
        return;
    const float scale = 0.98f / peak;
    const std::array<juce::AudioBuffer<float>*, 3> buffers{&render.hoofLayer, &render.saddleLayer,
                                                           &render.mix};
    if (scale == 0.0f) // an infinite peak: the framework clears rather than multiplying by zero
    {
        for (auto* buffer : buffers)
            buffer->applyGain(scale);
        return;
    }
    std::vector<float*> channels;
    for (auto* buffer : buffers)
        if (!buffer->hasBeenCleared())
            for (int c = 0; c < buffer->getNumChannels(); ++c)
                channels.push_back(buffer->getWritePointer(c));
    forEachBlock(render.mix.getNumSamples(), rendering,
                 [&](int begin, int end)
                 {
                     for (auto* channel : channels)
                         juce::FloatVectorOperations::multiply(channel + begin, scale, end - begin);
                 });
}

// The layers' gains, mix = hoof + saddle and the peak limit. A gain of 0 marks its layer silent; a silent
// layer adds as silence, and the mix is silent only when both are. The gains, the mix and the peak are one
// pass over the clip, a few thousand frames at a time, while those frames are still in the cache.
void finishLayers(Render& render, int frames, VoiceRendering rendering, float hoofGain, float saddleGain)
{
    if (hoofGain == 0.0f)
        render.hoofLayer.clear();
    if (saddleGain == 0.0f)
        render.saddleLayer.clear();
    const bool hoofSilent = render.hoofLayer.hasBeenCleared();
    const bool saddleSilent = render.saddleLayer.hasBeenCleared();
    if (hoofSilent && saddleSilent)
    {
        render.mix.clear();
        return;
    }
    // Write pointers are taken here, on one thread, and only of layers that sound: taking one marks its
    // buffer as holding sound.
    std::array<std::array<float*, 2>, 2> layer{};
    if (!hoofSilent)
        layer[0] = {render.hoofLayer.getWritePointer(0), render.hoofLayer.getWritePointer(1)};
    if (!saddleSilent)
        layer[1] = {render.saddleLayer.getWritePointer(0), render.saddleLayer.getWritePointer(1)};
    const std::array<float*, 2> mixed{render.mix.getWritePointer(0), render.mix.getWritePointer(1)};
    const std::array<float, 2> gain{hoofGain, saddleGain};

    std::vector<float> blockPeaks(static_cast<size_t>((frames + blockFrames - 1) / blockFrames), 0.0f);
    forEachBlock(frames, rendering,
                 [&](int begin, int end)
                 {
                     constexpr int stepFrames = 4096;
                     float peak = 0.0f;
                     for (int at = begin; at < end; at += stepFrames)
                     {
                         const int count = std::min(end - at, stepFrames);
                         for (size_t channel = 0; channel < 2; ++channel)
                         {
                             for (size_t l = 0; l < 2; ++l)
                                 if (layer[l][channel] != nullptr && gain[l] != 1.0f)
                                     juce::FloatVectorOperations::multiply(layer[l][channel] + at, gain[l],
                                                                           count);
                             float* out = mixed[channel] + at;
                             if (saddleSilent)
                                 juce::FloatVectorOperations::copy(out, layer[0][channel] + at, count);
                             else if (hoofSilent)
                                 juce::FloatVectorOperations::copy(out, layer[1][channel] + at, count);
                             else
                                 juce::FloatVectorOperations::add(out, layer[0][channel] + at,
                                                                  layer[1][channel] + at, count);
                         }
                         peak = std::max(peak, combinedPeak(render, at, at + count));
                     }
                     blockPeaks[static_cast<size_t>(begin / blockFrames)] = peak;
                 });
    scaleToCeiling(render, *std::max_element(blockPeaks.begin(), blockPeaks.end()), rendering);
}

} // namespace

RenderPtr mixPlan(const PlanResult& plan, const ParameterSet& settings, const SampleList& samples,
                  const SaddleRecordings& saddleRecordings, const SaddleSlices& saddleSlices,
                  VoiceRendering rendering, const std::atomic<bool>* cancel)
{
    throwIfCancelled(cancel);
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

    auto voices =
        resolveVoices(plan, settings, samples, saddleRecordings, saddleSlices, geometry.leadIn, rendering);
    throwIfCancelled(cancel);

    // Each buffer is sized once, at its final size. The mix and every layer a voice plays into share one
    // zeroed block; a layer nothing plays into is marked silent before it is sized, so its own memory comes
    // zeroed from the allocator and is never touched.
    const auto sounds = soundingLayers(voices);
    const size_t stride = (static_cast<size_t>(n) + 15) & ~size_t{15}; // channels start 64-byte aligned
    // On a long clip, what the caller freed before mixing (the plan's text and parsed form, tens of
    // megabytes) goes back to the system before the layers are touched: the voices' strips use the mix's
    // memory, so the layers and the strips are where such a render peaks. On a short one the trim would
    // cost more than it saves.
    if (2 * stride * sizeof(float) >= trimBufferBytes)
        releaseFreeMemory();
    float* block = nullptr;
    render->storage = mapZeroedFloats(2 * stride * (1u + sounds[0] + sounds[1]), block);
    float* const mixMemory = block; // the mix is written whole after the voices, so they may use it first
    const auto refer = [&](juce::AudioBuffer<float>& buffer)
    {
        float* const channels[2] = {block, block + stride};
        buffer.setDataToReferTo(channels, 2, n);
        block += 2 * stride;
    };
    refer(render->mix);
    for (size_t l = 0; l < 2; ++l)
    {
        auto& layer = l == 0 ? render->hoofLayer : render->saddleLayer;
        if (sounds[l])
            refer(layer);
        else
        {
            layer.clear();
            layer.setSize(2, n);
        }
    }

    playVoices(voices, sounds, *render, rendering, cancel, mixMemory, 2 * stride);
    throwIfCancelled(cancel);
    // The resolved voices go back to the system before the mix is filled.
    voices = {};
    releaseFreeMemory();

    const double masterVolume = settings.value("masterVolume");
    const double hoofVolume = settings.value("hoofVolume");
    const double saddleVolume = settings.value("saddleVolume");
    const bool hoofMuted = settings.hm || (settings.saddle && settings.ss && !settings.hs);
    const bool saddleMuted = settings.sm || (settings.hs && !settings.ss);
    finishLayers(*render, n, rendering, hoofMuted ? 0.0f : gainFromDecibels(hoofVolume + masterVolume),
                 saddleMuted ? 0.0f : gainFromDecibels(saddleVolume + masterVolume));
    return render;
}

void limitPeak(Render& render)
{
    scaleToCeiling(render, combinedPeak(render, 0, render.hoofLayer.getNumSamples()), VoiceRendering::serial);
}

RenderPtr renderClip(const ParameterSet& settings, const SampleList& samples,
                     const SaddleRecordings& saddleRecordings, const SaddleSlices& saddleSlices,
                     VoiceRendering voices, const std::atomic<bool>* cancel)
{
    auto plan = runPlanner(settings, samples, saddleSlices);
    // On long clips the parsed result and its text are tens of megabytes that mixing never reads.
    plan.setJson({});
    plan.text = juce::String();
    return mixPlan(plan, settings, samples, saddleRecordings, saddleSlices, voices, cancel);
}

RenderPtr renderClip(const ParameterSet& settings, const SampleList& samples, const SoundBank& bank,
                     VoiceRendering voices, const std::atomic<bool>* cancel)
{
    return renderClip(settings, samples, bank.saddleRecording, bank.saddleSlices, voices, cancel);
}

} // namespace clop
