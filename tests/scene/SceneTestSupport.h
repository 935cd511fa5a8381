/*
 * Shared helpers that build a rider, render a scene with the built-in sounds and measure the
 * result. The rendering helpers all go through bank(), so one SoundBank serves a whole test
 * program and its saddle data is loaded before the first use. The measuring helpers work on plain
 * sample buffers and treat frames outside them as silence.
 */
#pragma once

#include "audio/sources/SoundBank.h"
#include "audio/sources/WorkerPool.h"
#include "scene/Scene.h"
#include "scene/SceneRender.h"
#include "settings/ParameterDefaults.h"
#include "settings/ParameterOps.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <vector>

namespace clop::scene::test
{

// The built-in bank, with its saddle recordings loaded once for every test.
inline SoundBank& bank()
{
    static SoundBank instance;
    // The comma expression runs ensureSaddleBank for its effect and yields true. As a static
    // initialiser it runs on the first call and not again.
    static const bool saddleLoaded = (instance.ensureSaddleBank(), true);
    (void)saddleLoaded;
    return instance;
}

inline SceneSamplesSource builtIns()
{
    return [](int surface, bool normalise) { return bank().loadSurfaceSamples(surface, normalise); };
}

// A rider on one surface, in front at 1 m.
inline Rider rider(int gait, int surface, double duration, int seed)
{
    Rider r;
    r.settings = makeDefaultParameterSet();
    // The gait is selected before the single fields are set, so the values below win over whatever
    // it writes.
    selectGait(r.settings, gait);
    r.settings.terrain = surface;
    r.settings.values["duration"] = duration;
    r.settings.seed = seed;
    r.settings.format = 0;
    // The path repeats the surface stored in settings.terrain; a test that changes one should keep
    // the other in step.
    r.path = {{0.0, surface}};
    r.position = {PositionKey{}};
    return r;
}

inline SceneRender render(const Scene& scene, WorkerPool& pool = WorkerPool::shared())
{
    return renderScene(scene, 0, builtIns(), bank().saddleRecording, bank().saddleSlices, pool);
}

// Energy of one channel over [begin, end).
inline double energyOf(const juce::AudioBuffer<float>& buffer, int channel, int begin, int end)
{
    double sum = 0.0;
    // The range is clamped to the buffer, so an empty or outlying range gives 0.
    for (int i = std::max(0, begin); i < std::min(end, buffer.getNumSamples()); ++i)
        sum += (double)buffer.getSample(channel, i) * buffer.getSample(channel, i);
    return sum;
}

inline double decibels(double energyRatio)
{
    // The floor keeps the logarithm finite: zero energy gives -300 dB.
    return 10.0 * std::log10(std::max(energyRatio, 1e-30));
}

// Power spectrum of `size` (a power of two) frames of the two channels summed, from `begin`, Hann window.
inline std::vector<double> powerSpectrum(const juce::AudioBuffer<float>& buffer, int begin, int size)
{
    std::vector<std::complex<double>> x((size_t)size);
    for (int i = 0; i < size; ++i)
    {
        const int at = begin + i;
        const double v = at >= 0 && at < buffer.getNumSamples()
                             ? (double)buffer.getSample(0, at) + buffer.getSample(1, at)
                             : 0.0;
        x[(size_t)i] = v * (0.5 - 0.5 * std::cos(juce::MathConstants<double>::twoPi * i / size));
    }
    // Bit-reversal reordering, which the in-place passes below need. With size 8, index 1 (001)
    // trades places with 4 (100); i < j makes each pair swap once, not back again.
    for (size_t i = 1, j = 0; i < x.size(); ++i)
    {
        size_t bit = x.size() >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    // Each pass joins neighbouring transforms of len / 2 values into one of len, with wk stepping
    // through the roots of unity.
    for (size_t len = 2; len <= x.size(); len <<= 1)
    {
        const auto w = std::polar(1.0, -juce::MathConstants<double>::twoPi / (double)len);
        for (size_t i = 0; i < x.size(); i += len)
        {
            std::complex<double> wk = 1.0;
            for (size_t k = 0; k < len / 2; ++k, wk *= w)
            {
                const auto a = x[i + k], b = x[i + k + len / 2] * wk;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
            }
        }
    }
    // The input is real, so the upper half would mirror this one. Bin k lies at k * rate / size
    // Hz, and the power is not divided by size.
    std::vector<double> power((size_t)size / 2);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm(x[k]);
    return power;
}

} // namespace clop::scene::test
