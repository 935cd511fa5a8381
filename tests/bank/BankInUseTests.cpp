// The shipped bank heard the way the program plays it: a Realistic canter on every surface rendered
// through the planner and the mixer, checked for the silence between strides and for a saddle layer that
// sits under the hooves.
#include "audio/render/RenderClip.h"
#include "audio/sources/SoundBank.h"
#include "audio/sources/SurfaceSelection.h"
#include "planner/PlannerHost.h"
#include "settings/ParameterDefaults.h"
#include "settings/ParameterOps.h"
#include "tools/bankgen/Descriptors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
using namespace clop;

constexpr int kCanter = 2, kRealistic = 1, kDirt = 0;

SoundBank& bank()
{
    static SoundBank instance(juce::File(CLOPWRIGHT_BIN_DIR).getChildFile("sounds.bin"),
                              builtInBankDirectory());
    return instance;
}

ParameterSet canterOn(int surface, bool saddle, int seed = 1013)
{
    auto settings = makeDefaultParameterSet();
    applyCharacter(settings, kRealistic);
    selectGait(settings, kCanter); // the gait's default tempo
    settings.terrain = surface;
    settings.seed = seed;
    settings.saddle = saddle;
    settings.values["duration"] = 6.0;
    return settings;
}

struct Canter
{
    RenderPtr render;
    std::vector<double> hitTimes; // seconds in the clip, sorted
};

Canter renderCanter(int surface, bool saddle, int seed = 1013)
{
    const auto settings = canterOn(surface, saddle, seed);
    const auto samples = selectSurfaceSamples(bank(), surface, false, {});
    if (!samples)
        return {};
    if (saddle)
        bank().ensureSaddleBank();
    Canter canter;
    canter.render = renderClip(settings, *samples, bank());
    // The same seed plans the same hits; they land where the clip's lead-in puts them.
    const auto plan = runPlanner(settings, *samples, bank().saddleSlices);
    const double leadIn = clipGeometry(plan, settings, *samples).leadIn;
    for (const auto& hit : plan.hits)
        canter.hitTimes.push_back(hit.time + leadIn);
    std::sort(canter.hitTimes.begin(), canter.hitTimes.end());
    return canter;
}

// One canter per surface, rendered once for every test of this file.
const std::array<Canter, 9>& canters()
{
    static const auto all = []
    {
        std::array<Canter, 9> result;
        for (int s = 0; s < 9; ++s)
            result[size_t(s)] = renderCanter(s, false);
        return result;
    }();
    return all;
}

// 10 ms RMS over both channels, every millisecond.
std::vector<double> levels(const juce::AudioBuffer<float>& audio, int rate)
{
    const int window = rate / 100, hop = rate / 1000;
    std::vector<double> sum(size_t(audio.getNumSamples()) + 1, 0.0);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        double e = 0.0;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            e += double(audio.getSample(c, i)) * audio.getSample(c, i);
        sum[size_t(i) + 1] = sum[size_t(i)] + e / audio.getNumChannels();
    }
    std::vector<double> out;
    for (int start = 0; start + window <= audio.getNumSamples(); start += hop)
        out.push_back(std::sqrt((sum[size_t(start + window)] - sum[size_t(start)]) / window));
    return out;
}

// Strides: runs of beats with gaps under 250 ms between them (a canter's beats lie ~100 ms apart, its
// strides ~650 ms).
std::vector<std::vector<double>> stridesOf(const std::vector<double>& hits)
{
    std::vector<std::vector<double>> strides;
    for (double t : hits)
        if (strides.empty() || t - strides.back().back() > 0.25)
            strides.push_back({t});
        else
            strides.back().push_back(t);
    return strides;
}
// For every stride after the first: how far (dB) the quietest 50 ms stretch between its predecessor's last
// beat and its own first beat lies under the predecessor's loudest 10 ms. A stretch is 41 windows of 10 ms,
// 1 ms apart, judged by its loudest window.
std::vector<double> gapDepthsDb(const juce::AudioBuffer<float>& audio, int rate,
                                const std::vector<double>& hits)
{
    const auto level = levels(audio, rate); // entry k: 10 ms from k ms on
    const auto strides = stridesOf(hits);
    auto ms = [&](double t) { return std::clamp(long(std::lround(t * 1000.0)), 0L, long(level.size())); };
    std::vector<double> depths;
    for (size_t k = 1; k < strides.size(); ++k)
    {
        const auto& before = strides[k - 1];
        double loudest = 0.0;
        for (long i = ms(before.front()); i < ms(before.back() + 0.1); ++i)
            loudest = std::max(loudest, level[size_t(i)]);
        double quietest = 1e300;
        for (long a = ms(before.back()); a + 40 < ms(strides[k].front() - 0.012); ++a)
            quietest = std::min(quietest, *std::max_element(level.begin() + a, level.begin() + a + 41));
        depths.push_back(20.0 * std::log10(std::max(quietest, 1e-30) / loudest));
    }
    return depths;
}
} // namespace

TEST(BankInUse, CanterFallsSilentBeforeEveryStride)
{
    const char* names[] = {"dirt", "grass", "gravel", "mud", "sand", "snow", "stone", "water", "wood"};
    for (int s = 0; s < 9; ++s)
    {
        SCOPED_TRACE(names[s]);
        const auto& canter = canters()[size_t(s)];
        ASSERT_NE(canter.render, nullptr);
        ASSERT_GE(stridesOf(canter.hitTimes).size(), 5u);
        const auto depths = gapDepthsDb(canter.render->hoofLayer, canter.render->sampleRate, canter.hitTimes);
        for (size_t k = 0; k < depths.size(); ++k)
            EXPECT_LE(depths[k], -35.0) << "stride " << k + 1;
    }
}

// The creak moves with the body between the beats, quietly: with the saddle on at the default volumes, the
// mix still falls 40 dB under the hooves before every stride.
TEST(BankInUse, SaddleKeepsTheCanterGapsQuietOnDirt)
{
    for (int seed = 1; seed <= 10; ++seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const auto canter = renderCanter(kDirt, true, seed);
        ASSERT_NE(canter.render, nullptr);
        ASSERT_GE(stridesOf(canter.hitTimes).size(), 5u);
        const auto depths = gapDepthsDb(canter.render->mix, canter.render->sampleRate, canter.hitTimes);
        for (size_t k = 0; k < depths.size(); ++k)
            EXPECT_LE(depths[k], -40.0) << "stride " << k + 1;
    }
}

TEST(BankInUse, SaddleSitsUnderTheHoovesOnDirt)
{
    const auto canter = renderCanter(kDirt, true);
    ASSERT_NE(canter.render, nullptr);
    const double rate = canter.render->sampleRate;
    auto spectrum = [&](const juce::AudioBuffer<float>& layer)
    {
        std::vector<double> power(1025, 0.0);
        for (int c = 0; c < layer.getNumChannels(); ++c)
        {
            std::vector<double> x(layer.getReadPointer(c), layer.getReadPointer(c) + layer.getNumSamples());
            const auto p = bankdesc::powerSpectrum(x, 0, x.size());
            for (size_t b = 0; b < p.size(); ++b)
                power[b] += p[b];
        }
        return power;
    };
    const auto saddle = spectrum(canter.render->saddleLayer);
    const auto hoof = spectrum(canter.render->hoofLayer);
    auto band = [&](const std::vector<double>& p, double lo, double hi)
    {
        double e = 0.0;
        for (size_t b = 1; b < p.size(); ++b)
        {
            const double hz = double(b) * rate / 2048.0;
            e += hz >= lo && hz < hi ? p[b] : 0.0;
        }
        return e;
    };
    const double total = band(saddle, 0.0, rate);
    ASSERT_GT(total, 0.0);
    EXPECT_GE(band(saddle, 80.0, 500.0) / total, 0.15) << "creak share";
    for (double lo : {2000.0, 4000.0, 8000.0, 16000.0})
        EXPECT_LT(band(saddle, lo, 2.0 * lo), band(hoof, lo, 2.0 * lo))
            << "octave from " << lo << " Hz: saddle " << band(saddle, lo, 2.0 * lo) << ", hoof "
            << band(hoof, lo, 2.0 * lo);
}
