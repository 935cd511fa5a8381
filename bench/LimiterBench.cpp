// The true-peak limiter and the loudness search under a ceiling on the longest clip (300 s at 48 kHz): a
// walk-like train of sharp knocks that needs several dB of limiting for -23 LUFS under -1 dBTP.

#include "audio/output/LimitedLoudness.h"
#include "audio/output/TruePeakLimiter.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace clop
{
namespace
{

// Builds 900 knocks, three a second. Each lasts 4800 frames and starts 16000 after the last, so
// they never overlap, and the loop's bound keeps the final one inside the buffer.
Render longWalk()
{
    constexpr int rate = 48000;
    const int frames = 300 * rate;
    Render render;
    render.sampleRate = rate;
    render.hoofLayer.setSize(2, frames);
    render.hoofLayer.clear();
    render.saddleLayer.setSize(2, frames);
    render.saddleLayer.clear();
    // The fixed seed gives every benchmark the same clip.
    juce::Random random(3);
    for (int start = rate / 20, hit = 0; start < frames - rate / 10; start += rate / 3, ++hit)
        for (int i = 0; i < rate / 10; ++i)
        {
            const double t = (double)i / rate;
            // The level climbs from 0.6 to 0.96 over ten hits and starts again. A noise burst
            // fading within milliseconds gives the sharp peak, over a slower tone of about 180 Hz.
            const float value = (0.6f + 0.04f * (float)(hit % 10)) *
                                (float)(std::exp(-t / 0.002) * (random.nextFloat() * 2.0f - 1.0f) +
                                        0.3 * std::exp(-t / 0.03) * std::sin(1130.0 * t));
            for (int c = 0; c < 2; ++c)
                render.hoofLayer.setSample(c, start + i, value);
        }
    render.mix.makeCopyOf(render.hoofLayer);
    return render;
}

void BM_TruePeakDetection300s(benchmark::State& state)
{
    const auto render = longWalk();
    for (auto _ : state)
    {
        // Built inside the loop, so the constructor's work is timed too.
        TruePeakLimiter limiter({&render.mix}, render.sampleRate);
        benchmark::DoNotOptimize(limiter.largestPeak());
    }
}
BENCHMARK(BM_TruePeakDetection300s)->Unit(benchmark::kMillisecond);

void BM_GainCurve300s(benchmark::State& state)
{
    const auto render = longWalk();
    // Built once outside the loop, so only the curve is timed.
    const TruePeakLimiter limiter({&render.mix}, render.sampleRate);
    for (auto _ : state)
        benchmark::DoNotOptimize(limiter.curveFor(4.0, 0.89).largestReductionDb);
}
BENCHMARK(BM_GainCurve300s)->Unit(benchmark::kMillisecond);

void BM_LimitedLoudness300s(benchmark::State& state)
{
    const auto original = longWalk();
    int passes = 0;
    for (auto _ : state)
    {
        // The call changes its render, so each iteration starts from a fresh copy, made off the
        // clock.
        state.PauseTiming();
        Render render = original;
        state.ResumeTiming();
        passes = normaliseLoudnessWithLimit(render, -23.0, -1.0, false).passes;
    }
    state.counters["passes"] = passes;
}
BENCHMARK(BM_LimitedLoudness300s)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace clop
