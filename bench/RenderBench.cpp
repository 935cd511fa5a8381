// Planner time, synthesis time and real-time factor of three representative renders: the default clip
// (Realistic walk on dirt, 8 s), a 30 s gallop with start, stop and the saddle layer at 48 kHz, and the
// dearest dials at 30 s. Synthesis runs with the voices in parallel (as the programs do) and one after
// another. Uses the built sounds.bin beside the executable when it is there, otherwise synthetic impacts of
// the same shape.

#include "audio/output/AudioFileWriter.h"
#include "audio/render/HitSynthesis.h"
#include "audio/render/RenderClip.h"
#include "audio/render/VoiceKernel.h"
#include "audio/sources/SaddleSlicing.h"
#include "audio/sources/SampleAnalysis.h"
#include "audio/sources/SoundBank.h"
#include "planner/PlannerHost.h"
#include "settings/ParameterDefaults.h"
#include "settings/ParameterOps.h"
#include "tests/render/RenderCases.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace clop
{
namespace
{

float noise(juce::Random& random)
{
    return random.nextFloat() * 2.0f - 1.0f;
}

SampleList syntheticSurface()
{
    SampleList samples;
    juce::Random random(7);
    for (int s = 0; s < 16; ++s)
    {
        auto sample = std::make_shared<Sample>();
        sample->name = "synthetic" + juce::String(s);
        const int frames = 16800 + 1200 * s; // 0.35 ... 0.73 s
        sample->audio.setSize(2, frames);
        const double decay = 18.0 + 2.0 * s;
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / 48000.0 - 0.012;
            const float envelope = t < 0.0 ? 0.0f : static_cast<float>(0.8 * std::exp(-decay * t));
            for (int c = 0; c < 2; ++c)
                sample->audio.setSample(c, i, envelope * noise(random));
        }
        sample->sampleRate = 48000.0;
        analyse(*sample);
        samples.push_back(std::move(sample));
    }
    return samples;
}

void syntheticSaddle(SaddleRecordings& recordings, SaddleSlices& slices)
{
    juce::Random random(11);
    for (int r = 0; r < 2; ++r)
    {
        auto recording = std::make_shared<Sample>();
        recording->name = r == 0 ? "saddle" : "saddle_walk";
        const int frames = 48000 * 40;
        recording->audio.setSize(2, frames);
        for (int i = 0; i < frames; ++i)
        {
            // Bursts of rustle every 0.4 s.
            const double phase = std::fmod(i / 48000.0, 0.4);
            const float envelope = static_cast<float>(0.3 * std::exp(-12.0 * phase));
            for (int c = 0; c < 2; ++c)
                recording->audio.setSample(c, i, envelope * noise(random));
        }
        recording->sampleRate = 48000.0;
        slices[static_cast<size_t>(r)] = findSaddleSlices(recording->audio, 48000.0, saddleRuleFor(r));
        recordings[static_cast<size_t>(r)] = std::move(recording);
    }
}

// The sources shared by every benchmark, loaded once.
struct Sources
{
    std::unique_ptr<SoundBank> bank = std::make_unique<SoundBank>();
    SampleList dirt;
    SaddleRecordings saddleRecordings;
    SaddleSlices saddleSlices;
    bool fromBank = false;

    Sources()
    {
        try
        {
            dirt = bank->loadSurfaceSamples(0, false);
            bank->ensureSaddleBank();
            saddleRecordings = bank->saddleRecording;
            saddleSlices = bank->saddleSlices;
            fromBank = !dirt.empty();
        }
        catch (const std::exception&)
        {
            fromBank = false;
        }
        if (!fromBank)
        {
            dirt = syntheticSurface();
            syntheticSaddle(saddleRecordings, saddleSlices);
        }
    }

    static const Sources& get()
    {
        static const Sources sources;
        return sources;
    }
};

using namespace clop::cases;

double clipSeconds(const RenderPtr& render)
{
    return static_cast<double>(render->mix.getNumSamples()) / render->sampleRate;
}

// Output frames the events play (before early stops), to relate synthesis time to the work done.
double voiceFrames(const Sources& sources, const PlanResult& plan, const ParameterSet& settings)
{
    double seconds = 0.0;
    for (const auto& hit : plan.hits)
    {
        const auto& sample = *sources.dirt.at(static_cast<size_t>(hit.sampleIndex));
        seconds += sample.audio.getNumSamples() / sample.sampleRate / hit.rate;
    }
    if (settings.saddle)
        for (const auto& event : plan.saddle)
            seconds += std::min(event.duration, (event.isWalk() ? 1.48 : 0.78) / event.rate);
    return seconds * (settings.format <= 1 ? 48000.0 : 44100.0);
}

void reportSources(benchmark::State& state, const Sources& sources, const PlanResult& plan,
                   const ParameterSet& settings)
{
    state.SetLabel(sources.fromBank ? "sounds.bin" : "synthetic samples");
    state.counters["hits"] = static_cast<double>(plan.hits.size());
    state.counters["saddleEvents"] = static_cast<double>(plan.saddle.size());
    state.counters["voiceFrames"] = voiceFrames(sources, plan, settings);
}

void planner(benchmark::State& state, ParameterSet (*makeSettings)())
{
    const auto& sources = Sources::get();
    const auto settings = makeSettings();
    PlanResult plan;
    for (auto _ : state)
    {
        plan = runPlanner(settings, sources.dirt, sources.saddleSlices);
        benchmark::DoNotOptimize(plan.hits.data());
    }
    reportSources(state, sources, plan, settings);
}

void synthesis(benchmark::State& state, ParameterSet (*makeSettings)(), VoiceRendering voices)
{
    const auto& sources = Sources::get();
    const auto settings = makeSettings();
    const auto plan = runPlanner(settings, sources.dirt, sources.saddleSlices);
    RenderPtr render;
    for (auto _ : state)
    {
        render =
            mixPlan(plan, settings, sources.dirt, sources.saddleRecordings, sources.saddleSlices, voices);
        benchmark::DoNotOptimize(render.get());
    }
    reportSources(state, sources, plan, settings);
    state.counters["clipSeconds"] = clipSeconds(render);
    state.counters["realTime"] =
        benchmark::Counter(clipSeconds(render), benchmark::Counter::kIsIterationInvariantRate);
}

// The whole render as the job runs it (the saddle bank is already loaded, as on every render but the first).
void endToEnd(benchmark::State& state, ParameterSet (*makeSettings)())
{
    const auto& sources = Sources::get();
    const auto settings = makeSettings();
    RenderPtr render;
    for (auto _ : state)
    {
        render = renderClip(settings, sources.dirt, sources.saddleRecordings, sources.saddleSlices);
        benchmark::DoNotOptimize(render.get());
    }
    state.SetLabel(sources.fromBank ? "sounds.bin" : "synthetic samples");
    state.counters["clipSeconds"] = clipSeconds(render);
    // Seconds of clip rendered per second of wall time.
    state.counters["realTime"] =
        benchmark::Counter(clipSeconds(render), benchmark::Counter::kIsIterationInvariantRate);
}

// The floor a render is measured against: writing a clip of the same length and format with no synthesis
// (zeros through the export writer).
void writeWithoutSynthesis(benchmark::State& state, ParameterSet (*makeSettings)())
{
    const auto& sources = Sources::get();
    const auto settings = makeSettings();
    const auto plan = runPlanner(settings, sources.dirt, sources.saddleSlices);
    const auto geometry = clipGeometry(plan, settings, sources.dirt);
    const int frames =
        static_cast<int>(roundFramesHalfEven(geometry.length * outputSampleRate(settings.format)));
    juce::AudioBuffer<float> silence(2, frames);
    silence.clear();
    silence.setNotClear(); // written as samples, as a rendered mix would be
    const juce::TemporaryFile file(".wav");
    for (auto _ : state)
        benchmark::DoNotOptimize(writeAudioFile(file.getFile(), silence, settings.format));
    state.counters["clipSeconds"] = geometry.length;
}

// One event of one second into a layer, per output frame: the inner loop on its own.
void oneEvent(benchmark::State& state, bool saddleEvent)
{
    juce::Random random(3);
    Sample sample;
    sample.audio.setSize(2, 48000 * 4);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < sample.audio.getNumSamples(); ++i)
            sample.audio.setSample(c, i, 0.5f * noise(random));
    auto settings = makeDefaultParameterSet();
    juce::AudioBuffer<float> layer(2, 48000 * 2);
    layer.clear();

    Hit hit;
    hit.time = 0.1;
    hit.gain = 0.8;
    hit.rate = 0.93;
    hit.pan = 0.3;
    hit.filterFreq = 9000.0;
    hit.transient = 1.5;
    hit.body = 1.2;
    hit.massRatio = 1.1;
    hit.preserveTexture = 0.4;
    SaddleEvent event;
    event.time = 0.1;
    event.gait = "gallop";
    event.rate = 1.0;
    event.gain = 0.5;
    event.duration = 1.0;
    sample.audio.setSize(2, saddleEvent ? 48000 * 4 : 44640, true); // both play 48000 output frames

    for (auto _ : state)
    {
        if (saddleEvent)
            renderHit(layer, sample, event, settings, 0.5, 0.0);
        else
            renderHit(layer, sample, hit, settings, 0.0);
        benchmark::ClobberMemory();
    }
    const double frames = saddleEvent ? 0.78 * 48000.0 : 48000.0;
    state.SetItemsProcessed(static_cast<std::int64_t>(static_cast<double>(state.iterations()) * frames));
}

// A full pack of voices side by side into strips, per voice frame: the kernel on its own. Eight centred mono
// hits (one lane each) or four panned ones (two lanes each), one second of output each.
void onePack(benchmark::State& state, bool centred)
{
    juce::Random random(5);
    Sample sample;
    sample.audio.setSize(1, 44640);
    for (int i = 0; i < sample.audio.getNumSamples(); ++i)
        sample.audio.setSample(0, i, 0.5f * noise(random));
    sample.sampleRate = 48000.0;
    const auto settings = makeDefaultParameterSet();
    std::vector<Voice> voices;
    while (static_cast<int>(voices.size()) * (centred ? 1 : 2) < kernelLanes)
    {
        Hit hit;
        hit.gain = 0.8;
        hit.rate = 0.93;
        hit.pan = centred ? 0.0 : 0.3;
        hit.filterFreq = 9000.0 + 100.0 * static_cast<double>(voices.size());
        hit.transient = 1.5;
        hit.body = 1.2;
        hit.massRatio = 1.1;
        voices.push_back(hitVoice(sample, hit, settings, 0.0));
    }
    std::vector<const Voice*> pointers;
    std::vector<std::vector<float>> memory(2 * voices.size(), std::vector<float>(48000));
    std::vector<VoiceStrip> strips(voices.size());
    for (size_t v = 0; v < voices.size(); ++v)
    {
        pointers.push_back(&voices[v]);
        strips[v].channel[0] = memory[2 * v].data();
        strips[v].channel[1] = centred ? strips[v].channel[0] : memory[2 * v + 1].data();
    }
    for (auto _ : state)
    {
        renderVoicePack(pointers.data(), pointers.size(), 48000 * 2, strips.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(voices.size()) * 48000);
}

BENCHMARK_CAPTURE(oneEvent, hit, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(onePack, centredHits, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(onePack, pannedHits, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(oneEvent, saddle, true)->Unit(benchmark::kMicrosecond);
// Wall time is what the user waits for; the workers' time does not show in the calling thread's CPU time.
BENCHMARK_CAPTURE(planner, defaultClip, defaultClip)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(synthesis, defaultClip, defaultClip, VoiceRendering::parallel)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(synthesis, defaultClipSerial, defaultClip, VoiceRendering::serial)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(endToEnd, defaultClip, defaultClip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(planner, gallop30sWithSaddle, gallopWithSaddle)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(synthesis, gallop30sWithSaddle, gallopWithSaddle, VoiceRendering::parallel)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(synthesis, gallop30sWithSaddleSerial, gallopWithSaddle, VoiceRendering::serial)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(endToEnd, gallop30sWithSaddle, gallopWithSaddle)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Read the gallop's synthesis against this: the same clip written with no synthesis.
BENCHMARK_CAPTURE(writeWithoutSynthesis, gallop30sWithSaddle, gallopWithSaddle)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(planner, dearestDials, dearestDials)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(synthesis, dearestDials, dearestDials, VoiceRendering::parallel)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(synthesis, dearestDialsSerial, dearestDials, VoiceRendering::serial)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace
} // namespace clop
